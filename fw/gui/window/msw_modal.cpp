// The modal stack and pointer grabs, the pointer and cursor areas, key
// bindings, placement and the small entries of the window-system layer.
#include <cstring>
#include <utility>

#include "fw/gui/graphics/rect.h"
#include "fw/gui/window/cursor.h"
#include "fw/gui/window/msw_proc_internal.h"

namespace {

// Every entry below reaches the one process-wide state record through this accessor, so the modal
// stack, its top and the capture setting are shared by all windows.
vwindowMSWState& S() { return _vwindowMSW(); }

// Marked noreturn so callers such as findArea can end on a raise without a return value.
[[noreturn]] void raise(const vexClass* cls, const char* message) {
  _vexGenerate(cls, vexSetMessage, message, vexEnd);
}

// Starts the layer before the check, then raises Arg-not-open "Not Open" for a null window, a
// closed one, or one without a native side; callers may use the result without a null test.
vwindowMSWNative* openNative(vwindow* w) {
  vwindowEnsureStartup();
  if (!w || !vwindowIsOpen(w) || !w->native) raise(&vexArgNotOpenClass, "Not Open");
  return w->native;
}

// ---- The modal stack ------------------------------------------------------------------

void push(vwindow* w) {
  vwindowMSWState& s = S();
  // Capacity doubles from 4 (0, 4, 8, 16), so the stack array is reallocated only when full.
  if (s.modalCount == s.modalCapacity) {
    s.modalCapacity = s.modalCapacity ? s.modalCapacity * 2 : 4;
    s.modal = static_cast<vwindow**>(vmemRealloc(s.modal, sizeof(vwindow*) * static_cast<std::size_t>(s.modalCapacity)));
  }
  s.modal[s.modalCount++] = w;
  // The current modal always tracks the top entry, grabs included.
  s.currentModal = w;
}

// Searches from the top, so if a window appears twice only its upper entry goes; memmove keeps the
// order of the entries above it. An absent window raises Value before anything changes.
void removeFromStack(vwindow* w) {
  vwindowMSWState& s = S();
  int i = s.modalCount - 1;
  while (i >= 0 && s.modal[i] != w) --i;
  if (i < 0) raise(&vexValueClass, "window is not on the modal stack");
  std::memmove(s.modal + i, s.modal + i + 1, sizeof(vwindow*) * static_cast<std::size_t>(s.modalCount - i - 1));
  --s.modalCount;
  s.currentModal = s.modalCount ? s.modal[s.modalCount - 1] : nullptr;
}

// Entries without a native side are skipped; modal entries without the grab flag never count as
// grabs.
vwindow* topGrab() {
  vwindowMSWState& s = S();
  for (int i = s.modalCount - 1; i >= 0; --i)
    if (s.modal[i]->native && (s.modal[i]->native->flags & vwindowMSW_GRAB)) return s.modal[i];
  return nullptr;
}

// After the top grab went: capture follows the next grabbing window down.
void handCaptureDown() {
  // Without native capture the layer never set capture, so there is nothing to hand on.
  if (!S().nativeCapture) return;
  if (vwindow* next = topGrab())
    win::SetCapture(next->native->hwnd);
  else
    win::ReleaseCapture();
}

// ---- Cursor areas -----------------------------------------------------------------------

int findArea(vwindowMSWNative* n, vobject* cursor, const vrect* r) {
  // Matches both the cursor object and an equal rectangle, first match first; no match raises Arg,
  // which makes remove and move of an unknown area fail.
  for (int i = 0; i < n->cursorAreaCount; ++i)
    if (n->cursorAreas[i].cursor == cursor && vrectEqual(&n->cursorAreas[i].rect, r)) return i;
  raise(&vexArgClass, "no such cursor area");
}

// Framework y counts from the bottom: in a window 100 high, client row 0 becomes y 99. If the
// pointer position cannot be read or converted, the cursor is left as it is.
void updateCursor(vwindow* w) {
  win::POINT p;
  if (!win::GetCursorPos(&p) || !win::ScreenToClient(w->native->hwnd, &p)) return;
  vwindowMSWSetCursorAt(w, p.x, w->rect.height - p.y - 1);
}

// ---- Key bindings -------------------------------------------------------------------------

const void* keyOf(std::uint32_t key) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(key) + 1); }

// Dictionaries are made on first request, hashed by pointer, and kept in the native side.
vdict* made(vdict** d) {
  if (!*d) *d = vdictCreate(vdictHashPointer);
  return *d;
}

}  // namespace

// ---- Modal state and grabs -------------------------------------------------------------------

void vwindowMSWBeginModal(vwindow* w) {
  vwindowMSWNative* n = openNative(w);
  // While modal grabs are on, becoming modal is a grab instead, and vwindowMSWEndModal undoes it
  // with an ungrab.
  if (S().modalGrab) return vwindowGrab(w);
  push(w);
  // The grab bit is cleared so the window blocks others rather than taking input by capture.
  n->flags = (n->flags | vwindowMSW_MODAL) & ~vwindowMSW_GRAB;
  win::SetWindowModal(n->hwnd, 1);
}

void vwindowMSWEndModal(vwindow* w) {
  vwindowMSWNative* n = openNative(w);
  // Cleared before either branch, so the passage closes whether the modal state ends as an ungrab
  // or a stack removal.
  n->modalPassage = nullptr;
  if (n->flags & vwindowMSW_GRAB) return vwindowUngrab(w);
  removeFromStack(w);
  n->flags &= ~vwindowMSW_MODAL;
  win::SetWindowModal(n->hwnd, 0);
}

// Only the modal window is checked; the free window may be anything, including null.
void vwindowMSWSetModalPassage(vwindow* modal, vwindow* free) { openNative(modal)->modalPassage = free; }

void vwindowGrab(vwindow* w) {
  vwindowMSWNative* n = openNative(w);
  // A window already modal cannot also grab, and a grab does not nest on one window.
  if (n->flags & (vwindowMSW_MODAL | vwindowMSW_GRAB)) raise(&vexArgGrabClass, "already grabbing");
  push(w);
  n->flags |= vwindowMSW_MODAL | vwindowMSW_GRAB;
  if (S().nativeCapture) win::SetCapture(n->hwnd);
}

void vwindowUngrab(vwindow* w) {
  vwindowMSWNative* n = openNative(w);
  if (!(n->flags & vwindowMSW_GRAB)) raise(&vexArgGrabClass, "not grabbing");
  // Taken before the removal, since afterwards topGrab would name the next grab down.
  bool wasTop = topGrab() == w;
  removeFromStack(w);
  n->flags &= ~(vwindowMSW_MODAL | vwindowMSW_GRAB);
  // The ungrab forgets any gesture end, so a later loss of activation does not call it.
  n->gestureEnd = nullptr;
  // Removing a grab below the top leaves capture with the top grab.
  if (wasTop) handCaptureDown();
}

void vwindowBlockGrabs() { ++S().grabBlocks; }

// The count nests; an unblock with no block pending raises "not grabbing".
void vwindowUnblockGrabs() {
  if (S().grabBlocks == 0) raise(&vexArgGrabClass, "not grabbing");
  --S().grabBlocks;
}

vwindow* vwindowMSWGetTopGrab() { return topGrab(); }
vwindow* vwindowMSWGetCurrentModal() { return S().currentModal; }

// Grab entries are passed over, so a press's or menu's grab above a modal window does not hide it.
vwindow* vwindowMSWGetBlockingModal() {
  vwindowMSWState& s = S();
  for (int i = s.modalCount - 1; i >= 0; --i)
    if (s.modal[i]->native && !(s.modal[i]->native->flags & vwindowMSW_GRAB)) return s.modal[i];
  return nullptr;
}

vwindow* vwindowMSWBlockedBy(vwindow* w) {
  vwindowMSWState& s = S();
  // A window flagged modal by the framework whose native side is not yet modal is on its way onto
  // the stack and stays free.
  if (!w || (w->native && (w->flags & vwindowMODAL) && !(w->native->flags & vwindowMSW_MODAL))) return nullptr;
  vwindow* root = vwindowGetRoot();
  // Walks down from the top: the root blocks everything once reached; w or any ancestor of it
  // being the entry frees it; a passage skips only that entry, so modal windows below it still
  // block; grabs are skipped. Example: stack [A modal, B grab], w outside both: B is skipped, A is
  // returned.
  for (int i = s.modalCount - 1; i >= 0; --i) {
    vwindow* m = s.modal[i];
    if (m == root) return root;
    for (vwindow* in = w; in; in = in->parent)
      if (in == m) return nullptr;
    if (m->native && m->native->modalPassage == w) continue;
    // A grab (a press's, a menu's) takes its input by capture; it keeps no window from it.
    if (!m->native || !(m->native->flags & vwindowMSW_GRAB)) return m;
  }
  return nullptr;
}

void vwindowMSWButtonGrab(vwindow* w) {
  vwindowMSWNative* n = openNative(w);
  // Already grabbing: the grab stays and savedFlags keeps what it held before that grab.
  if (n->flags & vwindowMSW_GRAB) return;
  n->savedFlags = n->flags;
  // A modal window keeps its place on the stack instead of being pushed a second time.
  if (!(n->flags & vwindowMSW_MODAL)) push(w);
  n->flags |= vwindowMSW_MODAL | vwindowMSW_GRAB | vwindowMSW_BUTTON_GRAB;
  if (S().nativeCapture) win::SetCapture(n->hwnd);
}

void vwindowMSWButtonRelease(vwindow* w) {
  if (!w || !w->native || !(w->native->flags & vwindowMSW_BUTTON_GRAB)) return;
  vwindowMSWNative* n = w->native;
  bool wasTop = topGrab() == w;
  // Only a window that was not modal before the press leaves the stack, matching the push in
  // vwindowMSWButtonGrab.
  if (!(n->savedFlags & vwindowMSW_MODAL)) removeFromStack(w);
  constexpr std::uint32_t kept = vwindowMSW_MODAL | vwindowMSW_GRAB | vwindowMSW_BUTTON_GRAB;
  // Only the three grab bits are restored; other flags changed during the press stay. Example:
  // saved MODAL without GRAB leaves MODAL set and both grab bits clear.
  n->flags = (n->flags & ~kept) | (n->savedFlags & kept);
  if (wasTop) handCaptureDown();
}

void vwindowMSWSetGestureEnd(vwindow* w, vwindowMSWGestureEnd end) { openNative(w)->gestureEnd = end; }

// ---- The program losing the activation ---------------------------------------------------------

namespace {

// Guards against a nested call from inside an end procedure and answers vwindowMSWEndingGestures.
bool ending = false;

// The topmost grab still held for a gesture; its end is taken from it, so
// that an end that leaves its grab is not asked again.
vwindowMSWGestureEnd takeTopGestureEnd(vwindow** of) {
  vwindowMSWState& s = S();
  for (int i = s.modalCount - 1; i >= 0; --i) {
    vwindowMSWNative* n = s.modal[i]->native;
    if (n && (n->flags & vwindowMSW_GRAB) && n->gestureEnd) {
      *of = s.modal[i];
      // The end is cleared as it is taken, so the loop cannot call the same end twice and stops
      // once no grab holds one.
      return std::exchange(n->gestureEnd, nullptr);
    }
  }
  return nullptr;
}

}  // namespace

// Decided here alone, for every back-end, look and gesture: a grab held on
// would take the other program's presses (under X11 the pointer's), and a
// gesture half done would wait for a release that goes elsewhere.
void vwindowMSWProgramDeactivated() {
  // The scope object clears the flag on return and on a raise alike.
  if (ending || !vwindowMSWIsStarted()) return;
  struct Scope {
    Scope() { ending = true; }
    ~Scope() { ending = false; }
  } scope;
  vwindow* w = nullptr;
  while (vwindowMSWGestureEnd end = takeTopGestureEnd(&w)) {
    end(w);
    // An end that left its grab standing: the grab goes all the same.
    vwindowMSWState& s = S();
    // The window is looked for on the stack with its grab bit still set, so an end that ungrabbed
    // or closed it is not ungrabbed again, which would raise "not grabbing".
    for (int i = s.modalCount - 1; i >= 0; --i)
      if (s.modal[i] == w && w->native && (w->native->flags & vwindowMSW_GRAB)) {
        vwindowUngrab(w);
        break;
      }
  }
  _vwindowMSWReleaseHeldPress();
  // The platform's own loops hold the pointer by capture alone; a grab kept
  // keeps it.
  vwindow* kept = topGrab();
  // Capture belongs to the top grab only under native capture; otherwise no window should hold it.
  win::HWND keep = kept && S().nativeCapture ? kept->native->hwnd : nullptr;
  // Capture already where it belongs is left untouched; anything else holding it, such as the
  // platform's move or size loop, is made to let go.
  if (win::GetCapture() == keep) return;
  if (keep) win::SetCapture(keep);
  else win::ReleaseCapture();
}

int vwindowMSWEndingGestures() { return ending ? 1 : 0; }

// ---- The pointer ----------------------------------------------------------------------------

void vwindowGetPointer(vwindow* w, int* x, int* y) {
  vwindowEnsureStartup();
  win::POINT p{};
  win::GetCursorPos(&p);
  // The root and windows without a native side are answered in screen coordinates.
  if (w && w->native && w != vwindowGetRoot()) win::ScreenToClient(w->native->hwnd, &p);
  // A null window uses the screen height: with a screen 768 high, pointer row 0 gives y 767.
  int height = w ? w->rect.height : S().display.screenHeight;
  *x = p.x;
  *y = height - p.y - 1;
}

void vwindowWarpPointer(vwindow* w, int x, int y) {
  vwindowEnsureStartup();
  win::POINT p{};
  // With no window the move is relative and y upward: (5, 3) moves the pointer 5 right and 3 up,
  // hence p.y - y.
  if (!w) {
    win::GetCursorPos(&p);
    win::SetCursorPos(p.x + x, p.y - y);
    return;
  }
  p = {x, w->rect.height - y - 1};
  if (w->native && w != vwindowGetRoot()) win::ClientToScreen(w->native->hwnd, &p);
  win::SetCursorPos(p.x, p.y);
}

vwindow* vwindowGetPointerWindow() {
  vwindowEnsureStartup();
  win::POINT screen{};
  win::GetCursorPos(&screen);
  // Climbs from the deepest native window to the first one in the registry; unregistered native
  // children are passed over. A pointer outside that window's client area, on its frame for
  // example, answers the root.
  for (win::HWND h = win::WindowFromPoint(screen); h; h = win::GetParent(h)) {
    vwindow* w = vwindowFindFromMSWWindow(h);
    if (!w) continue;
    win::POINT p = screen;
    win::ScreenToClient(h, &p);
    if (p.x >= 0 && p.y >= 0 && p.x < w->rect.width && p.y < w->rect.height) return w;
    break;
  }
  return vwindowGetRoot();
}

// The cursor object's native cursor comes from the graphics' native
// images; until they exist an area carries none and the window's own
// cursor shows.
void vwindowAddCursorRect(vwindow* w, vobject* cursor, const vrect* r) {
  vwindowMSWNative* n = openNative(w);
  // Grows by doubling from 4; equal areas may be added more than once.
  if (n->cursorAreaCount == n->cursorAreaCapacity) {
    n->cursorAreaCapacity = n->cursorAreaCapacity ? n->cursorAreaCapacity * 2 : 4;
    n->cursorAreas = static_cast<vwindowMSWCursorArea*>(
        vmemRealloc(n->cursorAreas, sizeof(vwindowMSWCursorArea) * static_cast<std::size_t>(n->cursorAreaCapacity)));
  }
  n->cursorAreas[n->cursorAreaCount++] = {cursor, *r, vcursorGetMSWCursor(cursor)};
  // The pointer's cursor is refreshed at once, so a change under a still pointer shows.
  updateCursor(w);
}

void vwindowRemoveCursorRect(vwindow* w, vobject* cursor, const vrect* r) {
  vwindowMSWNative* n = openNative(w);
  int i = findArea(n, cursor, r);
  // Order is kept because vwindowMSWCursorAt prefers the area added last.
  std::memmove(n->cursorAreas + i, n->cursorAreas + i + 1,
               sizeof(vwindowMSWCursorArea) * static_cast<std::size_t>(n->cursorAreaCount - i - 1));
  --n->cursorAreaCount;
  updateCursor(w);
}

void vwindowMoveCursorRect(vwindow* w, vobject* cursor, const vrect* from, const vrect* to) {
  vwindowMSWNative* n = openNative(w);
  // The area keeps its place in the list and so its priority.
  n->cursorAreas[findArea(n, cursor, from)].rect = *to;
  updateCursor(w);
}

win::HCURSOR vwindowMSWCursorAt(vwindow* w, int x, int y) {
  vwindowMSWNative* n = w->native;
  // Without a native side it answers null and the shown cursor is not changed.
  if (!n) return nullptr;
  win::HCURSOR c = n->cursor;
  // A busy window ignores its areas and shows its own cursor; otherwise the latest added area
  // containing the point wins, and areas without a native cursor are passed over.
  if (!(w->flags & vwindowBUSY))
    for (int i = n->cursorAreaCount - 1; i >= 0; --i)
      if (n->cursorAreas[i].native && vrectContainsPoint(&n->cursorAreas[i].rect, x, y)) {
        c = n->cursorAreas[i].native;
        break;
      }
  return c;
}

void vwindowMSWSetCursorAt(vwindow* w, int x, int y) {
  // A null cursor leaves the shown one in place.
  if (win::HCURSOR c = vwindowMSWCursorAt(w, x, y)) win::SetCursor(c);
}

// ---- Key bindings ---------------------------------------------------------------------------------

vdict* vwindowMSWGetKeyDict(vwindow* w) { return made(&openNative(w)->keyDict); }
vdict* vwindowMSWGetOverrideKeyDict(vwindow* w) { return made(&openNative(w)->overrideKeyDict); }

// Keys are stored offset by one so key 0 is not a null pointer; the window's own binding wins over
// its class's. The lookup makes the window's dictionary if none exists and raises "Not Open" for a
// closed window.
void* vwindowLookupKeyBinding(vwindow* w, std::uint32_t key) {
  if (void* v = vdictGet(vwindowMSWGetKeyDict(w), keyOf(key))) return v;
  return vdictGet(vwindowClassOf(w)->keyBindings, keyOf(key));
}

void* vwindowLookupKeyOverride(vwindow* w, std::uint32_t key) {
  return vdictGet(vwindowMSWGetOverrideKeyDict(w), keyOf(key));
}

// ---- Placement ---------------------------------------------------------------------------------------

namespace {
// The outer frame in framework terms, y upward. Example: rect (100, 50, 200, 150) with insets left
// 4, right 4, top 30, bottom 4 gives (96, 46, 208, 184).
vrect frameOf(vwindow* w) {
  vwindowMSWNative* n = w->native;
  if (!n || w == vwindowGetRoot()) return w->rect;
  return vrect{static_cast<std::int16_t>(w->rect.x - n->insetLeft), static_cast<std::int16_t>(w->rect.y - n->insetBottom),
               static_cast<std::int16_t>(w->rect.width + n->insetLeft + n->insetRight),
               static_cast<std::int16_t>(w->rect.height + n->insetTop + n->insetBottom)};
}

void setRect(vwindow* w, const vrect& r) {
  // A class's own rectangle hook takes over the whole change.
  if (vwindowClassRec* c = vwindowClassOf(w); c->setRect) return c->setRect(w, &r);
  w->rect = r;
  if (w->native) vwindowMSWMoveResize(w);
}
}  // namespace

void vwindowPlace(vwindow* w, vwindow* base, int horizontal, int vertical) {
  vwindowEnsureStartup();
  if (!base) base = vwindowGetRoot();
  // Outer frames are aligned, so title bars and borders count in the placement.
  vrect frame = frameOf(w), bounds = frameOf(base), placed;
  vrectAlign(&frame, &bounds, horizontal, vertical, &placed);
  vwindowMSWNative* n = w->native;
  int left = n ? n->insetLeft : 0, bottom = n ? n->insetBottom : 0;
  // Insets are added back to reach the client rectangle: placed x 96 with left inset 4 gives x
  // 100. The size never changes.
  setRect(w, vrect{static_cast<std::int16_t>(placed.x + left), static_cast<std::int16_t>(placed.y + bottom), w->rect.width,
                   w->rect.height});
}

// ---- Small entries ------------------------------------------------------------------------------------

win::HWND vwindowGetMSWWindow(vwindow* w) { return w && w->native ? w->native->hwnd : nullptr; }
int vwindowGetMSWKind(vwindow* w) { return w && w->native ? int{w->native->nativeKind} : int{vwindowMSW_KIND_PLAIN}; }

win::HWND vwindowGetMSWMDIClient(vwindow* w) { return w->extension ? w->extension->mdiClient : nullptr; }

void vwindowSetMSWMDIClient(vwindow* w, win::HWND client, std::intptr_t value) {
  vwindowExtension* x = vwindowGetExtension(w);
  x->mdiClient = client;
  x->mdiValue = value;
  // The cached kind of the native window is forgotten so the new client is seen.
  if (w->native) vwindowMSWForgetCachedKind(w->native->hwnd);
  // Classes of even index keep the client in the frame's first window word.
  if (w->native && w->native->nativeKind != vwindowMSW_KIND_PLAIN)
    win::SetWindowLongPtrA(w->native->hwnd, 0, reinterpret_cast<win::LONG_PTR>(client));
}

void vwindowSetMSWMenuProc(vwindow* w, vwindowMSWMenuProc proc) {
  // Without a native side the setting is dropped, not kept for a later open.
  if (w->native) w->native->menuProc = proc;
}
void vwindowSetMSWMenuBar(vwindow* w, vobject* bar) {
  if (w->native) w->native->menuBar = bar;
}
vobject* vwindowGetMSWMenuBar(vwindow* w) { return w->native ? w->native->menuBar : nullptr; }
void vwindowSetMSWChildMenuBar(vwindow* w, vobject* bar) {
  if (w->native) w->native->childMenuBar = bar;
}
vobject* vwindowGetMSWChildMenuBar(vwindow* w) { return w->native ? w->native->childMenuBar : nullptr; }

vwindow* vwindowMSWGetFocus() {
  vwindowEnsureStartup();
  // Null when focus is on no registered window.
  return vwindowFindFromMSWWindow(win::GetFocus());
}

void vwindowMSWGetResolution(double* x, double* y) {
  const vwindowMSWDisplay* d = vwindowMSWGetDisplay();
  *x = d->pixelsPerInchX;
  *y = d->pixelsPerInchY;
}

// The offset is in framework terms: y grows upward.
void vwindowMSWMoveBy(vwindow* w, int dx, int dy) {
  if (!w->native) return;
  win::RECT r;
  win::HWND h = w->native->hwnd;
  win::GetWindowRect(h, &r);
  // GetWindowRect answers screen coordinates, but MoveWindow takes a child's position in its
  // parent's client coordinates, so a child's rectangle is converted first.
  if (win::GetWindowLongPtrA(h, win::GWL_STYLE) & win::WS_CHILD) {
    win::POINT p{r.left, r.top};
    win::ScreenToClient(win::GetParent(h), &p);
    r = {p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
  }
  // Native y grows downward, so dy 10 moves the window 10 pixels up; the size is kept and the
  // window repainted.
  win::MoveWindow(w->native->hwnd, r.left + dx, r.top - dy, r.right - r.left, r.bottom - r.top, 1);
}
