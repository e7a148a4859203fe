// Events taken as Xlib reads them off the connection. Each read takes all
// the server has for us: after a stall behind a client that floods us,
// that is its whole backlog, queued at once (hundreds of megabytes), and
// kept by Xlib for good. Once the queue holds `queued` events, the hook
// is asked of each event of the kinds named as it is read: true takes it
// (merged or dropped), and it is never queued.
#pragma once
#include <X11/Xlib.h>

namespace win::backend::x11 {

using ReadHook = bool (*)(XEvent& e);

void takeWhileReading(Display* d, const int* types, int count, int queued, ReadHook hook);

// The newest event in Xlib's queue, or null: a hook may merge into it.
XEvent* newestQueued(Display* d);

}  // namespace win::backend::x11
