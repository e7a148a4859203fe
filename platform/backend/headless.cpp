// The headless back-end: surfaces are records that tests inspect.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/input.h"
#include "platform/win/test.h"

namespace win {
namespace {

// Removes every occurrence of the surface from the stacking order, leaving the order of the rest
// unchanged.
void unstack(test::HeadlessState& s, HWND surface) {
  s.stack.erase(std::remove(s.stack.begin(), s.stack.end(), surface), s.stack.end());
}

// What the back-end holds of a surface goes; false when it held none.
bool forget(test::HeadlessState& s, HWND surface) {
  // The record goes first; the stack, both grabs and the focus are then cleared of the surface
  // even when no record existed.
  const bool had = s.surfaces.erase(surface) != 0;
  unstack(s, surface);
  if (s.grab == surface) s.grab = nullptr;
  if (s.keyboardGrab == surface) s.keyboardGrab = nullptr;
  if (s.focus == surface) s.focus = nullptr;
  return had;
}

class Headless final : public backend::Backend {
 public:
  explicit Headless(test::HeadlessState& s) : s_(s) {}

  SIZE ScreenSize() override { return s_.screen; }

  void CreateSurface(HWND surface, const backend::SurfaceDesc& desc) override {
    // A new record starts hidden with no presentations counted, replacing any record already held
    // for the same handle.
    s_.surfaces[surface] = {desc, backend::SurfaceState::hidden, 0};
    // The new surface goes to the front of the stack, the same place RestackSurface uses when
    // `above` is not in the stack.
    s_.stack.insert(s_.stack.begin(), surface);
  }
  void DestroySurface(HWND surface) override { forget(s_, surface); }
  void ShowSurface(HWND surface, backend::SurfaceState state, bool activate) override {
    if (auto* r = find(surface)) r->state = state;
    if (activate) s_.focus = surface;
  }
  void MoveSurface(HWND surface, const RECT& outer) override {
    if (auto* r = find(surface)) r->desc.outer = outer;
  }
  void RestackSurface(HWND surface, HWND above) override {
    // Counted before the lookup, so restacks of unknown surfaces still show in the count.
    ++s_.restacks;
    if (!find(surface)) return;
    unstack(s_, surface);
    auto at = std::find(s_.stack.begin(), s_.stack.end(), above);
    // The surface goes right after `above`. With stack {A, B, C}, restacking C above A gives {A,
    // C, B}; with an `above` not in the stack, it gives {C, A, B}.
    s_.stack.insert(at == s_.stack.end() ? s_.stack.begin() : at + 1, surface);
  }
  void SetSurfaceTitle(HWND surface, const std::string& title) override {
    if (auto* r = find(surface)) r->desc.title = title;
  }
  void SetSurfaceOwner(HWND surface, HWND owner) override {
    if (auto* r = find(surface)) r->desc.owner = owner;
  }
  void Present(HWND surface, const RECT&, const backend::Pixels&) override {
    if (auto* r = find(surface)) ++r->presents;
  }
  void SetCursor(HCURSOR cursor) override { s_.cursor = cursor; }
  void WarpPointer(POINT screen) override { s_.pointer = screen; }
  void GrabPointer(HWND surface) override { s_.grab = surface; }
  void GrabKeyboard(HWND surface) override { s_.keyboardGrab = surface; }
  void FocusSurface(HWND surface) override { s_.focus = surface; }
  void Beep() override { ++s_.beeps; }
  void OwnClipboard(bool owned) override { s_.ownsClipboard = owned; }
  std::optional<std::string> ForeignClipboardText() override {
    // Reads see the foreign text only while this program does not own the clipboard.
    return s_.ownsClipboard ? std::nullopt : s_.foreignText;
  }
  // There is no descriptor to wait on, and pumping or flushing has nothing to do.
  int Descriptor() override { return -1; }
  void Pump() override {}
  void Flush() override {}
  void Shutdown() override {}

 private:
  test::HeadlessSurface* find(HWND surface) {
    auto it = s_.surfaces.find(surface);
    return it == s_.surfaces.end() ? nullptr : &it->second;
  }
  test::HeadlessState& s_;
};

}  // namespace

void test::DestroySurfaceElsewhere(HWND surface, bool closable) {
  // Acts only when the headless back-end is the current one and held a record of the surface; the
  // core is then told, as a display would tell it.
  if (backend::IsHeadless() && forget(Headless(), surface)) backend::InputSurfaceLost(surface, closable);
}

test::HeadlessState& test::Headless() {
  // Built once, on first use. For example, WEXLIN_SCREEN=800x600 sets the screen to 800 by 600; a
  // value that does not parse, or has a width or height of zero or less, keeps the default.
  static HeadlessState state = [] {
    HeadlessState s;
    int w, h;
    if (const char* size = std::getenv("WEXLIN_SCREEN"); size && std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
      s.screen = {w, h};
    return s;
  }();
  return state;
}

// Calling this creates the back-end if none has been chosen yet.
bool backend::IsHeadless() { return dynamic_cast<Headless*>(&Current()) != nullptr; }

backend::Backend& backend::Current() {
  // Chosen once from the environment; every later call returns the same back-end.
  static std::unique_ptr<Backend> current = [] {
    const char* name = std::getenv("WEXLIN_BACKEND");
    const char* display = std::getenv("DISPLAY");
    std::string error;
    // When X11 is asked for by name, it must open or the program exits with status 1. An error
    // starting with "cannot open" is reported as no X display.
    if (name && std::strcmp(name, "x11") == 0) {
      if (auto x = OpenX11(error)) return x;
      // A display that opened but cannot show our pixels is not "no display".
      if (error.rfind("cannot open", 0) == 0)
        std::fprintf(stderr, "%s: no X display: %s\n", program_invocation_short_name, error.c_str());
      else
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
      std::exit(1);
    }
    // A name that is neither empty nor "headless" gets a warning. Because the next check needs an
    // empty name, such a name never tries X11, even when DISPLAY is set.
    if (name && *name && std::strcmp(name, "headless") != 0)
      std::fprintf(stderr, "WEXLIN_BACKEND=%s is not available; using the headless back-end\n", name);
    if ((!name || !*name) && display && *display) {
      if (auto x = OpenX11(error)) return x;
      // A display that opens but cannot show our pixels is an error; one
      // that does not open leaves the headless back-end.
      if (error.rfind("cannot open", 0) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        std::exit(1);
      }
    }
    // The headless back-end works on the shared test state, so tests read what it records.
    return std::unique_ptr<Backend>(std::make_unique<Headless>(test::Headless()));
  }();
  return *current;
}

}  // namespace win
