// The surfaces' stack as the back-end is told it: the order of the
// top-level windows after every change, bought with few restacks, each of
// which an X server and its window manager answer with traffic.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/input.h"
#include "platform_fixture.h"

using namespace platform_test;

namespace {

constexpr win::UINT kInPlace = win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;

class StackingTest : public WindowTest {
 protected:
  win::test::HeadlessState& headless = win::test::Headless();

  static win::HWND open(int n, int x = 10) {
    return make(("w" + std::to_string(n)).c_str(), win::WS_POPUP | win::WS_VISIBLE, nullptr, x);
  }
  // The windows that have a surface, the top first: as the window manager
  // orders them, and as the back-end stacks them.
  std::vector<win::HWND> order(win::HWND any) const {
    std::vector<win::HWND> found;
    for (win::HWND h = win::GetWindow(any, win::GW_HWNDFIRST); h; h = win::GetWindow(h, win::GW_HWNDNEXT))
      if (headless.surfaces.count(h)) found.push_back(h);
    return found;
  }
  std::vector<win::HWND> stack() const {
    std::vector<win::HWND> found;
    for (win::HWND h : headless.stack)
      if (Recorder::names.count(h)) found.push_back(h);
    return found;
  }

  // Opens n windows one after another, then brings them forward in another
  // order, as a saved layout comes back: the restacks that cost.
  int restore(int n) {
    std::vector<win::HWND> opened, raised;
    int before = headless.restacks;
    for (int i = 0; i < n; ++i) opened.push_back(open(i));
    for (int i = 0; i < n; ++i) {
      raised.push_back(opened[static_cast<std::size_t>((i * 7) % n)]);
      int was = headless.restacks;
      win::SetWindowPos(raised.back(), win::HWND_TOP, 0, 0, 0, 0, kInPlace);
      // The others keep their places: the one brought forward is raised.
      EXPECT_EQ(headless.restacks - was, 1) << "window " << (i * 7) % n;
    }
    EXPECT_EQ(stack(), std::vector<win::HWND>(raised.rbegin(), raised.rend()));
    EXPECT_EQ(stack(), order(opened.front()));
    int cost = headless.restacks - before;
    for (win::HWND h : opened) win::DestroyWindow(h);
    return cost;
  }
};

}  // namespace

TEST_F(StackingTest, ALayoutBroughtBackCostsRestacksInProportionToItsWindows) {
  int small = restore(25), large = restore(100);
  // At most three per window: placed as its surface comes, raised as it
  // becomes active, raised once more as the layout comes back. Raising
  // every window above the old place of the one raised costs thousands.
  EXPECT_LE(small, 3 * 25);
  EXPECT_LE(large, 3 * 100);
  EXPECT_LE(large, 5 * small);
}

TEST_F(StackingTest, TheStackFollowsTheOrderThroughMixedChanges) {
  // Windows raised, lowered, put after others, activated, hidden and
  // shown, minimized, owned and freed, closed and opened, moved on and off
  // the screen (no surface until they first come onto it).
  std::vector<win::HWND> w;
  int made = 0;
  auto another = [&] {
    int n = made++;
    return open(n, n % 5 == 4 ? 3000 : 10);
  };
  for (int i = 0; i < 12; ++i) w.push_back(another());
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  for (int step = 0; step < 400; ++step) {
    win::HWND a = w[next(12)], b = w[next(12)];
    auto kind = next(9);
    if (kind == 0) win::SetWindowPos(a, win::HWND_TOP, 0, 0, 0, 0, kInPlace);
    if (kind == 1) win::SetWindowPos(a, win::HWND_BOTTOM, 0, 0, 0, 0, kInPlace);
    if (kind == 2 && a != b) win::SetWindowPos(a, b, 0, 0, 0, 0, kInPlace);
    if (kind == 3) win::SetActiveWindow(a);
    if (kind == 4) win::ShowWindow(a, win::IsWindowVisible(a) ? win::SW_HIDE : win::SW_SHOWNA);
    if (kind == 5) win::ShowWindow(a, win::IsIconic(a) ? win::SW_RESTORE : win::SW_MINIMIZE);
    // Cycles are refused.
    if (kind == 6) win::SetWindowLongPtrA(a, win::GWLP_HWNDPARENT, next(3) ? reinterpret_cast<win::LONG_PTR>(b) : 0);
    if (kind == 7) win::SetWindowPos(a, nullptr, next(2) ? 3000 : 40, 30, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    if (kind == 8) {
      // The windows it owned close with it: each is opened again.
      win::DestroyWindow(a);
      for (win::HWND& h : w)
        if (!win::IsWindow(h)) h = another();
    }
    ASSERT_EQ(stack(), order(w[0])) << "step " << step << ", change " << kind;
  }
}

// A window the display activates comes to the top of the order that the
// window under the pointer and the next window active follow: a window
// manager raised it itself (only a window it owns is raised over it);
// without one the program raises it.
TEST_F(StackingTest, AWindowTheDisplayActivatesIsOnTopOfTheOrder) {
  struct Row {
    const char* display;
    bool raised;   // the window manager raised the window it activated
    int restacks;  // asked for a window that owns another
  };
  for (const Row& row : {Row{"a window manager", true, 1}, Row{"no window manager", false, 2}}) {
    SCOPED_TRACE(row.display);
    // Each over the one before, all over (150, 30); the last owns one beside them.
    win::HWND low = open(0, 10), mid = open(1, 60), top = open(2, 110);
    win::HWND owned = make("owned", win::WS_POPUP | win::WS_VISIBLE, top, 500);
    const auto bring = [&](win::HWND h) {
      if (row.raised) {
        auto& shown = headless.stack;
        shown.erase(std::remove(shown.begin(), shown.end(), h), shown.end());
        shown.insert(shown.begin(), h);
      }
      const int was = headless.restacks;
      win::backend::InputActivated(h, row.raised);
      EXPECT_EQ(win::GetActiveWindow(), h);
      EXPECT_EQ(win::WindowFromPoint({150, 30}), h);
      EXPECT_EQ(stack(), order(h));
      return headless.restacks - was;
    };
    EXPECT_EQ(bring(mid), row.restacks - 1);
    EXPECT_EQ(bring(low), row.restacks - 1);
    // Gone, it leaves the activation to the window the display put next.
    win::ShowWindow(low, win::SW_HIDE);
    EXPECT_EQ(win::GetActiveWindow(), mid);
    EXPECT_EQ(bring(top), row.restacks);
    EXPECT_EQ(win::GetWindow(top, win::GW_HWNDPREV), owned);
    for (win::HWND h : {owned, top, mid, low}) win::DestroyWindow(h);
  }
}

// A surface another program destroys (its X window, by xdotool windowclose)
// is the user's close, as a window manager's close button asks it, where
// the display offers one; a bare pop-up has none. A window still shown once
// the program is idle gets a new surface, in its place in the stack; one
// its close hid or destroyed gets none.
TEST_F(StackingTest, ASurfaceAnotherProgramDestroysIsTheUsersClose) {
  struct Row {
    const char* window;
    bool closable;
    const char* onClose;  // what the window does with the close: "destroy", "hide" or "keep"
    bool shownAfter;
  };
  const Row rows[] = {{"a window its close destroys", true, "destroy", false},
                      {"a window its close hides", true, "hide", false},
                      {"a window that refuses the close", true, "keep", true},
                      {"a bare pop-up", false, "-", true}};
  static int closes;
  static const Row* now;
  win::UseVirtualClock(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.window);
    now = &row;
    closes = 0;
    Recorder::action = [](win::HWND h, win::UINT m, win::WPARAM, win::LPARAM) {
      if (m != win::WM_CLOSE) return;
      ++closes;
      if (std::string(now->onClose) == "hide") win::ShowWindow(h, win::SW_HIDE);
    };
    if (std::string(row.onClose) != "destroy") Recorder::answers[win::WM_CLOSE] = 0;
    win::HWND low = open(0), lost = open(1), top = open(2);
    win::test::DestroySurfaceElsewhere(lost, row.closable);
    EXPECT_EQ(headless.surfaces.count(lost), 0u);
    // The program goes idle once it has taken what came.
    win::SetTimer(nullptr, 1, 1, nullptr);
    for (int i = 0; i < 2; ++i) {
      win::MSG m;
      while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageA(&m);
      win::WaitMessage();
    }
    win::KillTimer(nullptr, 1);
    EXPECT_EQ(closes, row.closable ? 1 : 0);
    EXPECT_EQ(win::IsWindow(lost) != 0, std::string(row.onClose) != "destroy");
    EXPECT_EQ(headless.surfaces.count(lost), row.shownAfter ? 1u : 0u);
    if (row.shownAfter) {
      EXPECT_EQ(headless.surfaces[lost].state, win::backend::SurfaceState::normal);
      EXPECT_EQ(stack(), order(low));
      EXPECT_EQ(stack(), (std::vector<win::HWND>{top, lost, low}));
    }
    Recorder::answers.clear();
    Recorder::action = nullptr;
    for (win::HWND h : {top, lost, low})
      if (win::IsWindow(h)) win::DestroyWindow(h);
  }
  win::UseVirtualClock(false);
}
