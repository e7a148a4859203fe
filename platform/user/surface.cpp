// Surfaces: the back-end's side of the visible top-level windows.
#include "platform/backend/backend.h"
#include "platform/user/internal.h"

#include <algorithm>
#include <vector>

namespace win::internal {
namespace {

bool meetsScreen(const RECT& r) {
  SIZE s = backend::Current().ScreenSize();
  return r.right > 0 && r.bottom > 0 && r.left < s.cx && r.top < s.cy && r.right > r.left && r.bottom > r.top;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

HWND surfaceOf(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w && w->hasSurface ? hwnd : nullptr;
}

// The nearest window above this one in the z-order that has a surface.
HWND surfaceAbove(HWND hwnd) {
  HWND above = nullptr;
  for (HWND h : topLevelOrder()) {
    if (h == hwnd) return above;
    if (surfaceOf(h)) above = h;
  }
  return nullptr;
}

// The surfaces as the back-end was told to stack them, the top first. A
// new surface is not among them: a window manager maps it where it likes,
// so it has a place here only once it was raised.
std::vector<HWND>& toldOrder() {
  static std::vector<HWND> order;
  return order;
}

void forgetPlace(HWND surface) {
  auto& told = toldOrder();
  told.erase(std::remove(told.begin(), told.end(), surface), told.end());
}

// What RestackSurface did, as its contract says; below a surface of no
// known place, its place is unknown too.
void notePlace(HWND surface, HWND above) {
  forgetPlace(surface);
  auto& told = toldOrder();
  if (!above) {
    told.insert(told.begin(), surface);
  } else if (auto at = std::find(told.begin(), told.end(), above); at != told.end()) {
    told.insert(at + 1, surface);
  }
}

// Windows whose surface the display lost while they had one.
std::vector<HWND>& lostSurfaces() {
  static std::vector<HWND> lost;
  return lost;
}

}  // namespace

void syncSurface(Window& w, bool again) {
  if (!isTopLevel(w)) return;
  backend::Backend& b = backend::Current();
  bool visible = (w.style & WS_VISIBLE) != 0;
  using backend::SurfaceState;
  SurfaceState state = !visible      ? SurfaceState::hidden
                       : w.minimized ? SurfaceState::minimized
                       : w.maximized ? SurfaceState::maximized
                                     : SurfaceState::normal;
  if (!w.hasSurface) {
    // A surface appears once the window is visible on the screen.
    if (!visible || !meetsScreen(w.rect)) return;
    // The owner goes as it is: one with no surface (a hidden window)
    // still makes a dialog owned.
    b.CreateSurface(w.handle, {w.style, w.exStyle, w.owner, w.rect, w.title, again});
    w.hasSurface = true;
    w.surfaceState = SurfaceState::hidden;
    w.surfaceRect = w.rect;
    w.surfaceAbove = surfaceAbove(w.handle);
    b.RestackSurface(w.handle, w.surfaceAbove);
    if (w.modal) b.SetSurfaceModal(w.handle, true);
  }
  if (!sameRect(w.rect, w.surfaceRect)) {
    w.surfaceRect = w.rect;
    b.MoveSurface(w.handle, w.rect);
  }
  if (HWND above = surfaceAbove(w.handle); above != w.surfaceAbove) {
    w.surfaceAbove = above;
    b.RestackSurface(w.handle, above);
    notePlace(w.handle, above);
  }
  if (state != w.surfaceState) {
    w.surfaceState = state;
    b.ShowSurface(w.handle, state, w.handle == activeWindow());
  }
}

// A window manager drops a request to go below a window that is not its
// frame's sibling (every managed window has a frame of its own), so only
// raises are asked, the lowest first. The surfaces at the bottom of the
// order that already stand in it, as the back-end was told, stay; from the
// lowest one that does not, each is raised: one raise for a window brought
// to the top, not one for every window above its old place.
void syncStacking() {
  std::vector<Window*> wanted;  // the top first
  for (HWND h : topLevelOrder())
    if (Window* w = findWindow(h); w && w->hasSurface) wanted.push_back(w);
  auto& told = toldOrder();
  std::size_t raised = 0;  // how many of the top of `wanted` go up
  for (std::size_t i = wanted.size(), next = told.size(); i-- > 0;) {
    while (next > 0 && told[next - 1] != wanted[i]->handle) --next;
    if (next == 0) {
      raised = i + 1;
      break;
    }
    --next;
  }
  for (std::size_t i = raised; i-- > 0;) {
    backend::Current().RestackSurface(wanted[i]->handle, nullptr);
    notePlace(wanted[i]->handle, nullptr);
  }
  HWND above = nullptr;
  for (Window* w : wanted) {
    w->surfaceAbove = above;
    above = w->handle;
  }
}

void surfaceRaised(HWND hwnd) {
  if (surfaceOf(hwnd)) notePlace(hwnd, nullptr);
}

void dropSurface(Window& w) {
  if (!w.hasSurface) return;
  w.hasSurface = false;
  forgetPlace(w.handle);
  backend::Current().DestroySurface(w.handle);
}

void surfaceLost(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (!w || !w->hasSurface) return;
  w->hasSurface = false;
  forgetPlace(hwnd);
  lostSurfaces().push_back(hwnd);
}

// Not at once: the close the loss stands for may hide or destroy the
// window, and a new surface meanwhile would flash on the screen.
void restoreLostSurfaces() {
  if (lostSurfaces().empty()) return;
  std::vector<HWND> lost;
  lost.swap(lostSurfaces());
  bool restored = false;
  for (HWND h : lost)
    if (Window* w = findWindow(h); w && !w->hasSurface) {
      syncSurface(*w, true);
      restored = restored || w->hasSurface;
    }
  // A new surface is shown on top: the windows above it go up again.
  if (restored) syncStacking();
}

}  // namespace win::internal

namespace win {

void SetWindowModal(HWND hwnd, BOOL modal) {
  internal::Window* w = internal::checkWindow(hwnd);
  if (!w || w->modal == (modal != 0)) return;
  w->modal = modal != 0;
  if (w->hasSurface) backend::Current().SetSurfaceModal(hwnd, w->modal);
}

}  // namespace win
