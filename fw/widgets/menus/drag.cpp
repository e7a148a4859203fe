/*
 * A pointer drag that carries a picture. vdragStart makes the drag the one current drag, swaps the
 * application's pointer-drag, button-up and button-down handlers for its own, blocks grabs and
 * places the picture's rect at the pointer less the hot spot. Each motion moves the picture
 * window, creating it on the first move, and passes a translated copy of the event to the motion
 * proc. The release ends the drag, which restores the saved handlers and destroys the picture. It
 * then calls the drop proc on the window under the pointer when the point lies inside it, and
 * passes the release on to the saved handler.
 */
#include "fw/widgets/menus/drag.h"

#include <algorithm>
#include <utility>

#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/mswbits.h"
#include "fw/gui/window/window_event.h"

namespace {

// Module slots: each module context spawns its own drag class and picture class on first request.
void** classSlot = nullptr;
void** pictureSlot = nullptr;
// The one drag between vdragStart and vdragEnd; the installed handlers find their drag only
// through this.
vdrag* current = nullptr;
// Runs on each release the drag's handler receives, before the drag is looked up or ended.
void (*preDropHook)(vevent* event) = nullptr;

vdrag* asDrag(vinstance* o) { return static_cast<vdrag*>(o); }
vinstanceClassRec* super() { return vinstanceGetDefaultClass(); }

void init(vinstance* self) {
  super()->init(self);
  vdrag* d = asDrag(self);
  d->draw = nullptr;
  d->drop = nullptr;
  d->motion = nullptr;
  d->source = nullptr;
  d->picture = nullptr;
  d->hotX = d->hotY = 0;
  d->width = d->height = 0;
  d->current = {};
  d->savedMotion = d->savedUp = d->savedDown = nullptr;
}

void destroy(vinstance* self) {
  // Ending first puts the saved handlers back, so the dispatch table never keeps handlers for a
  // destroyed drag.
  if (current == self) vdragEnd(asDrag(self));
  super()->destroy(self);
}

// The picture's window draws the picture over its whole area.
vwindowClassRec* pictureClass() {
  if (!*vmoduleSlot(pictureSlot)) {
    auto* c = vclassSpawnOf<vwindowClassRec>(vwindowGetDefaultClass());
    vclassSetName(c, vscribeLiteral("vdragPicture"));
    c->draw = [](vwindow* w) {
      auto* d = static_cast<vdrag*>(w->data);
      // A picture window with no drag or no draw proc draws nothing.
      if (!d || !d->draw) return;
      // The draw proc gets the window's own area, from its origin.
      vrect r{0, 0, w->rect.width, w->rect.height};
      vdrawGSave();
      d->draw(d, &r);
      vdrawGRestore();
    };
    *static_cast<vwindowClassRec**>(vmoduleBindSlot(pictureSlot, sizeof(vwindowClassRec*))) = c;
  }
  return *static_cast<vwindowClassRec**>(*pictureSlot);
}

// Made at the first move: nothing shows before the pointer moves. It takes
// neither the focus nor the pointer: the window under it gets the drop.
void showPicture(vdrag* d, const vrect& r) {
  if (d->picture) {
    vwindowSetRect(d->picture, &r);
    return;
  }
  auto* w = static_cast<vwindow*>(vinstanceCreate(pictureClass()));
  vwindowClassRec* c = vwindowClassOf(w);
  c->setDecoration(w, 0);
  c->setAcceptsFocus(w, 0);
  // The drag is attached before the window opens, so its first draw finds it.
  c->setData(w, d);
  w->rect = r;
  d->picture = w;
  vwindowOpen(w);
  // Only a window with a native handle gets the extended style, added to the styles it already
  // has.
  if (w->native)
    win::SetWindowLongPtrA(w->native->hwnd, win::GWL_EXSTYLE,
                           win::GetWindowLongPtrA(w->native->hwnd, win::GWL_EXSTYLE) | win::WS_EX_TRANSPARENT);
}

void dropPicture(vdrag* d) {
  // The field is cleared first, so a second call finds null and does nothing.
  vwindow* w = std::exchange(d->picture, nullptr);
  if (!w) return;
  if (vwindowIsOpen(w)) vwindowClose(w);
  vwindowDestroy(w);
}

vrect rectAt(vdrag* d, int x, int y) {
  // The hot spot is the offset of the pointer inside the picture: pointer (100,50), hot (8,4) and
  // size 32x16 give {92,46,32,16}.
  return {std::int16_t(x - d->hotX), std::int16_t(y - d->hotY), std::int16_t(d->width), std::int16_t(d->height)};
}

// Presses during a drag are consumed and never reach the application.
int swallow(vevent*) { return 1; }

int motionHandler(vevent* event) {
  vdrag* d = current;
  if (!d) return 0;
  vwindow* from = veventGetWindow(event);
  int x = veventGetX(event), y = veventGetY(event);
  // The point leaves the event's window the same way vdragStart places the start, so moves and
  // start share coordinates.
  if (from && from != vwindowGetRoot()) vwindowTranslatePoint(from, nullptr, x, y, &x, &y);
  vrect next = rectAt(d, x, y);
  showPicture(d, next);
  d->current = next;
  if (d->motion) {
    vwindow* under = vwindowGetPointerWindow();
    // The motion proc gets a copy in the coordinates of the window under the pointer; with none
    // under it the copy keeps the event's own.
    vevent* local = veventCopy(event);
    if (under) vwindowTranslateEvent(from, under, local);
    d->motion(d, d->source, under, local);
    veventDestroy(local);
  }
  // Returning 1 keeps the application's saved motion handler from running while dragging.
  return 1;
}

int buttonUpHandler(vevent* event) {
  if (preDropHook) preDropHook(event);
  vdrag* d = current;
  if (!d) return 0;
  // The copy outlives vdragEnd, and the drop translates it in place for the target.
  vevent* copy = veventCopy(event);
  veventHandler saved = d->savedUp;
  // The drag is over and its picture window destroyed before the target is looked up and the drop
  // proc runs.
  vdragEnd(d);
  // The release that ends a drag when another program takes the
  // activation is none the user made there: nothing is dropped.
  if (d->source && !vwindowMSWEndingGestures()) {
    vwindow* target = vwindowGetPointerWindow();
    if (target) {
      vwindowTranslateEvent(veventGetWindow(copy), target, copy);
      int x = veventGetX(copy), y = veventGetY(copy);
      // The test is in the target's own coordinates: a target 200 wide takes x from 0 to 199.
      bool inside = x >= 0 && y >= 0 && x < target->rect.width && y < target->rect.height;
      if (inside && target != vwindowGetRoot() && d->drop) {
        // Drawing is bound to the target while the drop proc runs, then bound back to the path
        // device.
        vwindowClassOf(target)->bindDraw(target, 0);
        d->drop(d, d->source, target, copy);
        vdrawBindPathDevice();
      }
    }
  }
  // The application still sees the release.
  if (saved) saved(copy);
  veventDestroy(copy);
  return 1;
}

}  // namespace

vinstanceClassRec* vdragGetDefaultClass() {
  if (!*vmoduleSlot(classSlot)) {
    auto* c = vclassSpawnOf<vinstanceClassRec>(vinstanceGetDefaultClass());
    vclassSetName(c, vscribeLiteral("vdrag"));
    c->instanceSize = sizeof(vdrag);
    c->init = init;
    c->destroy = destroy;
    *static_cast<vinstanceClassRec**>(vmoduleBindSlot(classSlot, sizeof(vinstanceClassRec*))) = c;
  }
  return *static_cast<vinstanceClassRec**>(*classSlot);
}

vdrag* vdragCreate() { return asDrag(vinstanceCreate(vdragGetDefaultClass())); }
void vdragSetDrawProc(vdrag* drag, vdragDrawProc proc) { drag->draw = proc; }
vdrag* vdragGetCurrent() { return current; }
void vdragSetPreDropHook(void (*hook)(vevent* event)) { preDropHook = hook; }

void vdragStart(vdrag* d, vevent* event) {
  // A second start while one drag is current raises a module-state error.
  if (current) vexGenerateMessage(&vexModuleStateClass, "only one drag can take place at a time");
  d->source = veventGetWindow(event);
  current = d;
  veventTable& table = vapplicationGetCurrent()->dispatch;
  // The three handlers are saved before being replaced, and vdragEnd puts them back in the same
  // slots.
  d->savedMotion = table.handlers[veventPOINTER_DRAG_LAST];
  d->savedUp = table.handlers[veventBUTTON_UP];
  d->savedDown = table.handlers[veventBUTTON_DOWN];
  table.handlers[veventPOINTER_DRAG_LAST] = motionHandler;
  table.handlers[veventBUTTON_UP] = buttonUpHandler;
  table.handlers[veventBUTTON_DOWN] = swallow;
  // Grabs stay blocked until vdragEnd unblocks them.
  vwindowBlockGrabs();
  vwindow* root = vwindowGetRoot();
  vwindowOpen(root);
  int x = veventGetX(event), y = veventGetY(event);
  if (d->source && d->source != root) vwindowTranslatePoint(d->source, nullptr, x, y, &x, &y);
  // Only the rect is set here; the picture appears at the first move.
  d->current = rectAt(d, x, y);
}

void vdragEnd(vdrag* d) {
  if (!d) vexGenerateMessage(&vexArgNullClass, "Null");
  // A drag that is not current is left alone, so ending twice, or destroying after the end, does
  // nothing more.
  if (current != d) return;
  veventTable& table = vapplicationGetCurrent()->dispatch;
  table.handlers[veventPOINTER_DRAG_LAST] = d->savedMotion;
  table.handlers[veventBUTTON_UP] = d->savedUp;
  table.handlers[veventBUTTON_DOWN] = d->savedDown;
  current = nullptr;
  // The screen under the picture comes back as its window goes.
  dropPicture(d);
  vwindowUnblockGrabs();
}
