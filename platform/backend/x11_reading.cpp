// Kept apart from the other X11 files: the extension interface it needs
// (Xlibint.h) defines min and max as macros.
#include "platform/backend/x11_reading.h"

#include <X11/Xlibint.h>

namespace win::backend::x11 {

namespace {

using Converter = Bool (*)(Display*, XEvent*, xEvent*);

Converter original[LASTEvent] = {};
ReadHook readHook = nullptr;
int queuedLimit = 0;

// Xlib's own conversion first; a false answer leaves the event out of the
// queue, as Xlib's compression of extension events does.
Bool converted(Display* d, XEvent* re, xEvent* wire) {
  const int type = wire->u.u.type & 0x7f;
  if (!original[type] || !original[type](d, re, wire)) return False;
  if (d->qlen < queuedLimit || !readHook) return True;
  return readHook(*re) ? False : True;
}

}  // namespace

void takeWhileReading(Display* d, const int* types, int count, int queued, ReadHook hook) {
  readHook = hook;
  queuedLimit = queued;
  for (int i = 0; i < count; ++i) {
    const int type = types[i];
    if (type <= 0 || type >= LASTEvent || original[type]) continue;
    original[type] = XESetWireToEvent(d, type, converted);
  }
}

XEvent* newestQueued(Display* d) { return d->tail ? &d->tail->event : nullptr; }

}  // namespace win::backend::x11
