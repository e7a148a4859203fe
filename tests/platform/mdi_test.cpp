// The multiple-document client: documents made, activated, cycled, closed,
// maximized and laid out, and the frame's and documents' default
// processing.
#include "platform_fixture.h"
#include "platform/user/menu.h"
#include "tests/support/png_compare.h"

using namespace platform_test;

namespace {

// Checks the platform's multiple-document client by driving a frame window, its MDICLIENT and a
// registered document class through messages, synthetic keys and pointer input. The checks cover
// creating, activating, cycling, maximizing, minimizing, arranging, moving, scrolling and closing
// documents, read back through traces, rectangles, hit codes, menus and pixels. Mdi holds the
// window procedures and the static state they share with the tests. MdiTest::SetUp resets that
// state, registers both classes and builds a 600 x 400 frame and client before each test. Its
// helpers create documents through WM_MDICREATE, name the active one and pump messages through the
// client's system accelerators.
constexpr const char* kFrameClass = "MdiTestFrame";
constexpr const char* kDocClass = "MdiTestDoc";

// Static procedures and the static state they share with the fixture and the tests. SetUp resets
// the state, except client, which it replaces, and clientProc, which only tests set.
struct Mdi {
  // Replaced in SetUp once the client exists; the frame procedure, the helpers and the tests all
  // read it from here.
  static inline win::HWND client = nullptr;
  // The MDICLIENT class procedure, filled from GetClassInfoA by the tests that need it. subclass
  // forwards every message to it, so it must be set before subclass is installed.
  static inline win::WNDPROC clientProc = nullptr;
  // Null, as SetUp leaves it, lets every position change through unchanged.
  static inline const win::RECT* pinned = nullptr;  // where the test's subclass keeps the client
  // Each entry is the title and the lParam from the MDICREATESTRUCTA joined by a space, as "one
  // 7".
  static inline std::vector<std::string> created;    // what WM_CREATE carried
  // When false, doc answers WM_CLOSE with 0, so a document stays open until a test calls
  // DefMDIChildProcA for it directly.
  static inline bool closeToDefault = false;         // WM_CLOSE closes, as a plain document would
  // One name per WM_LBUTTONDOWN, in arrival order; cleared in SetUp.
  static inline std::vector<std::string> presses;    // documents that received a press in their client area

  // Records the window's name at WM_NCCREATE so traces and active() can name it, and passes every
  // message, with the current client, to DefFrameProcA.
  static win::LRESULT frame(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == win::WM_NCCREATE) Recorder::names[h] = reinterpret_cast<const win::CREATESTRUCTA*>(l)->lpszName;
    return win::DefFrameProcA(h, client, m, w, l);
  }
  // Records the name and the creation request, refuses WM_CLOSE unless closeToDefault is set,
  // counts presses, paints nothing itself and leaves the rest to DefMDIChildProcA.
  static win::LRESULT doc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == win::WM_NCCREATE) Recorder::names[h] = reinterpret_cast<const win::CREATESTRUCTA*>(l)->lpszName;
    if (m == win::WM_CREATE) {
      // A document made through WM_MDICREATE gets the MDICREATESTRUCTA that create() built as its
      // creation parameter, so its title and lParam arrive unchanged.
      auto* mcs = static_cast<const win::MDICREATESTRUCTA*>(reinterpret_cast<const win::CREATESTRUCTA*>(l)->lpCreateParams);
      created.push_back(std::string(mcs->szTitle) + " " + std::to_string(mcs->lParam));
    }
    if (m == win::WM_CLOSE && !closeToDefault) return 0;  // as the framework: closing is its own decision
    // Recorded before default processing, so a press counts whether or not it also activated the
    // document.
    if (m == win::WM_LBUTTONDOWN) presses.push_back(Recorder::name(h));
    // A minimized document goes on to DefMDIChildProcA for its painting. Any other document
    // validates its area without drawing anything.
    if (m == win::WM_PAINT && !win::IsIconic(h)) {
      win::PAINTSTRUCT ps;
      win::BeginPaint(h, &ps);
      win::EndPaint(h, &ps);
      return 0;
    }
    return win::DefMDIChildProcA(h, m, w, l);
  }
  // The subclass of the framework's main view: the client stays where its
  // view puts it.
  static win::LRESULT subclass(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    // Overwrites the position and size of every change with the pinned rectangle, so the client
    // ends at the pinned place whatever DefFrameProcA asked for.
    if (m == win::WM_WINDOWPOSCHANGING && pinned) {
      auto* pos = reinterpret_cast<win::WINDOWPOS*>(l);
      pos->x = pinned->left, pos->y = pinned->top;
      pos->cx = pinned->right - pinned->left, pos->cy = pinned->bottom - pinned->top;
    }
    // Every message, changed or not, then goes to the class procedure saved in clientProc.
    return win::CallWindowProcA(clientProc, h, m, w, l);
  }
};

// Each test gets a fresh frame, client and pair of classes. TearDown destroys the frame, and its
// child windows go with it, before the classes are unregistered.
class MdiTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The shared statics outlive each test, so they are cleared here before any window can write
    // to them.
    Mdi::created.clear();
    Mdi::presses.clear();
    Mdi::pinned = nullptr;
    Mdi::closeToDefault = false;
    // The two classes differ only in procedure and name.
    for (auto [name, proc] : {std::pair{kFrameClass, &Mdi::frame}, std::pair{kDocClass, &Mdi::doc}}) {
      win::WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      // The usual system-colour brush convention: the colour index plus one, cast to a brush.
      wc.hbrBackground = reinterpret_cast<win::HBRUSH>(std::uintptr_t{win::COLOR_WINDOW + 1});
      // A fatal failure here ends SetUp, and gtest then skips the test body.
      ASSERT_NE(win::RegisterClassA(&wc), 0);
    }
    // 600 x 400 at the screen's origin; the client below gets the same size, and the expected
    // rectangles throughout rely on it.
    frame = win::CreateWindowExA(0, kFrameClass, "frame", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
    // No window menu; the first document gets identifier 100 and the next 101, as the first test
    // checks.
    win::CLIENTCREATESTRUCT ccs{nullptr, 100};
    // MDICLIENT takes the CLIENTCREATESTRUCT as its creation parameter.
    Mdi::client = win::CreateWindowExA(0, "MDICLIENT", nullptr, 0x52300001, 0, 0, 600, 400, frame, nullptr, nullptr,
                                       &ccs);
    ASSERT_NE(Mdi::client, nullptr);
    // The client has no title, so its trace name is set by hand.
    Recorder::names[Mdi::client] = "client";
  }
  void TearDown() override {
    // Some tests may already have destroyed the frame, so IsWindow guards the call; the classes
    // stay registered until the frame and its windows are gone.
    if (win::IsWindow(frame)) win::DestroyWindow(frame);
    WindowTest::TearDown();
    win::UnregisterClassA(kFrameClass, nullptr);
    win::UnregisterClassA(kDocClass, nullptr);
  }
  // Asks the client for a document and returns the handle WM_MDICREATE gives back. The RECT is
  // read as x, y, width and height, not as edges: {10, 20, 200, 100} is a 200 x 100 document at
  // 10,20, and the default leaves all four to the client.
  win::HWND create(const char* title, win::DWORD style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                   win::RECT r = {win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT}) {
    // lParam is the number of creations recorded so far plus 7, so in each test the first document
    // carries 7 and the second 8.
    win::MDICREATESTRUCTA mcs{kDocClass, title, nullptr, r.left, r.top, r.right, r.bottom, style,
                              static_cast<win::LPARAM>(Mdi::created.size() + 7)};
    return reinterpret_cast<win::HWND>(
        win::SendMessageA(Mdi::client, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mcs)));
  }
  // Names the active document as the trace names it, adding " maximized" when WM_MDIGETACTIVE sets
  // the flag through its lParam.
  static std::string active() {
    win::BOOL zoomed = 0;
    auto h = reinterpret_cast<win::HWND>(
        win::SendMessageA(Mdi::client, win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&zoomed)));
    return Recorder::name(h) + (zoomed ? " maximized" : "");
  }
  // Window rectangle in screen coordinates as "left,top widthxheight", for example "10,20
  // 200x100".
  static std::string rectOf(win::HWND h) {
    win::RECT r{};
    win::GetWindowRect(h, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
  }
  // The held keys go down in list order and come up in the same order after the key itself. The
  // queue is then pumped, so the result can be checked on return.
  static void key(win::UINT vk, std::initializer_list<win::UINT> held = {}) {
    for (win::UINT h : held) win::test::KeyDown(h);
    win::test::KeyDown(vk);
    win::test::KeyUp(vk);
    for (win::UINT h : held) win::test::KeyUp(h);
    pump();
  }
  // Drains the queue without blocking. Each message goes to TranslateMDISysAccel first, so
  // Ctrl+F6, Ctrl+F4 and similar keys become commands to the active document instead of being
  // dispatched as plain keys.
  static void pump() {
    win::MSG msg;
    while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE))
      if (!win::TranslateMDISysAccel(Mdi::client, &msg)) {
        win::TranslateMessage(&msg);
        win::DispatchMessageA(&msg);
      }
  }
  // Created in SetUp; a test may destroy it, which TearDown allows for.
  win::HWND frame = nullptr;
};

TEST_F(MdiTest, CreatingTwoDocumentsActivatesEachInTurn) {
  win::WNDCLASSA wc{};
  ASSERT_TRUE(win::GetClassInfoA(nullptr, "MDICLIENT", &wc));
  Mdi::clientProc = wc.lpfnWndProc;
  // Nothing has replaced the client's procedure before the trace starts.
  EXPECT_EQ(win::GetWindowLongPtrA(Mdi::client, win::GWLP_WNDPROC), reinterpret_cast<win::LONG_PTR>(wc.lpfnWndProc));
  win::test::StartTrace();
  win::HWND one = create("one");
  win::HWND two = create("two");
  std::string trace = stopTrace();
  // The trace of both creations must match the stored golden file.
  EXPECT_EQ(trace, golden("mdi_create.trace", trace));
  EXPECT_EQ(Mdi::created, (std::vector<std::string>{"one 7", "two 8"})) << "WM_CREATE carries the request";
  EXPECT_EQ(win::GetParent(one), Mdi::client);
  // Identifiers count up from the 100 given in SetUp, so the second document has 101.
  EXPECT_EQ(win::GetWindowLongPtrA(two, win::GWLP_ID), 101);
  EXPECT_EQ(active(), "two");
  EXPECT_EQ(win::GetFocus(), two);
  // Three quarters of the 600 x 400 client is 450 x 300; the next cascade place is 23 further down
  // and to the right.
  EXPECT_EQ(rectOf(one), "0,0 450x300") << "the first cascade place, three quarters of the client";
  EXPECT_EQ(rectOf(two), "23,23 450x300");
}

// A press in the client area of a document that is not the active one
// makes it active and still reaches it, inside an active frame; a press
// in the active document activates nothing.
TEST_F(MdiTest, APressInAnInactiveDocumentActivatesItAndReachesIt) {
  win::HWND one = create("one");
  win::HWND two = create("two");
  ASSERT_EQ(active(), "two");
  ASSERT_EQ(win::GetActiveWindow(), frame);
  // The strip of one's client area left of two.
  win::POINT inOne{4, 100};
  // 4,100 in one's client coordinates, turned into screen coordinates for the click.
  win::ClientToScreen(one, &inOne);
  win::RECT twoRect{};
  win::GetWindowRect(two, &twoRect);
  // two starts further right, so this point is one's own and not covered by two.
  ASSERT_LT(inOne.x, twoRect.left);
  win::test::Click(inOne);
  pump();
  EXPECT_EQ(active(), "one");
  EXPECT_EQ(win::GetFocus(), one);
  EXPECT_EQ(Mdi::presses, (std::vector<std::string>{"one"}));
  win::test::StartTrace();
  // With more than the double-click time between them, the second press is a plain press and not a
  // double click.
  win::test::AdvanceClock(win::GetDoubleClickTime() + 1);
  win::test::Click(inOne);
  pump();
  const std::string trace = stopTrace();
  // A press in the document that is already active brings no activation query at all.
  EXPECT_EQ(trace.find("WM_MOUSEACTIVATE"), std::string::npos) << trace;
  EXPECT_EQ(active(), "one");
  EXPECT_EQ(Mdi::presses, (std::vector<std::string>{"one", "one"}));
}

TEST_F(MdiTest, MaximizedStatePassesToNewAndActivatedDocuments) {
  win::HWND one = create("one", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  ASSERT_EQ(rectOf(one), "10,20 200x100");
  // Maximized through the system command, as the box would do it.
  win::SendMessageA(one, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
  EXPECT_EQ(active(), "one maximized");
  // The 600 x 400 client plus the frame: 4 on each side and 23 on top give -4,-23, and 600 + 8 by
  // 400 + 27 gives 608 x 427.
  EXPECT_EQ(rectOf(one), "-4,-23 608x427") << "the frame outside the client";
  win::HWND two = create("two");
  // A new document opens maximized because the active one was.
  EXPECT_EQ(active(), "two maximized");
  EXPECT_TRUE(win::IsZoomed(two));
  EXPECT_FALSE(win::IsZoomed(one)) << "the one left is restored";
  // Activating one moves the maximized state back to it.
  win::SendMessageA(Mdi::client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(one), 0);
  EXPECT_EQ(active(), "one maximized");
  // The client resized: the maximized one fills it still.
  win::SetWindowPos(frame, nullptr, 0, 0, 500, 300, win::SWP_NOMOVE | win::SWP_NOZORDER);
  // 500 + 8 by 300 + 27, from the same corner.
  EXPECT_EQ(rectOf(one), "-4,-23 508x327");
  win::SendMessageA(one, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  EXPECT_EQ(active(), "one");
  // The rectangle from before the first maximize survives both hand-overs.
  EXPECT_EQ(rectOf(one), "10,20 200x100") << "restored exactly";
}

// The active document under a sibling opened without the activation: once
// maximized it is the top one, by the box or by the client's message; a
// restore leaves the order as it is.
TEST_F(MdiTest, AMaximizedDocumentComesAboveItsSiblings) {
  // Once by the system command and once by WM_MDIMAXIMIZE; each round makes and destroys its own
  // pair, so both rounds start alike.
  for (bool byMessage : {false, true}) {
    SCOPED_TRACE(byMessage ? "WM_MDIMAXIMIZE" : "SC_MAXIMIZE");
    win::HWND one = create("one", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
    win::HWND two = create("two", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {60, 40, 200, 100});
    win::SendMessageA(Mdi::client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(one), 0);
    // two goes to the top of the client's children without becoming active, so the active document
    // lies under it.
    win::SetWindowPos(two, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    // GW_CHILD gives the topmost child.
    ASSERT_EQ(win::GetWindow(Mdi::client, win::GW_CHILD), two);
    ASSERT_EQ(active(), "one");
    if (byMessage)
      win::SendMessageA(Mdi::client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(one), 0);
    else
      win::SendMessageA(one, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    EXPECT_EQ(active(), "one maximized");
    EXPECT_EQ(win::GetWindow(Mdi::client, win::GW_CHILD), one);
    win::SendMessageA(one, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    // After the restore, one stays on top with two directly under it.
    EXPECT_EQ(win::GetWindow(Mdi::client, win::GW_CHILD), one);
    EXPECT_EQ(win::GetWindow(one, win::GW_HWNDNEXT), two);
    win::DestroyWindow(one);
    win::DestroyWindow(two);
  }
}

TEST_F(MdiTest, KeysCycleAndClose) {
  // c, created last, is active to begin with.
  win::HWND docs[3] = {create("a"), create("b"), create("c")};
  std::string seen = active();
  // Each Ctrl+F6 moves to the next document: from c to b, to a, and back to c.
  for (int i = 0; i < 3; ++i) {
    key(win::VK_F6, {win::VK_CONTROL});
    seen += " " + active();
  }
  EXPECT_EQ(seen, "c b a c");
  // Ctrl+Shift+Tab goes the other way, from c straight to a.
  key(win::VK_TAB, {win::VK_CONTROL, win::VK_SHIFT});
  EXPECT_EQ(active(), "a") << "the previous: the bottom one";
  key(win::VK_F6, {win::VK_CONTROL, win::VK_MENU});
  EXPECT_EQ(active(), "a") << "not with Alt";
  win::test::StartTrace();
  key(win::VK_F4, {win::VK_CONTROL});
  std::string trace = stopTrace();
  // The trace names a as receiving both a system command and a WM_CLOSE.
  EXPECT_NE(trace.find("sent a WM_SYSCOMMAND f060 73"), std::string::npos) << trace;
  EXPECT_NE(trace.find("sent a WM_CLOSE"), std::string::npos) << trace;
  // closeToDefault is false here, so doc answers WM_CLOSE with 0 and a survives.
  EXPECT_TRUE(win::IsWindow(docs[0])) << "the document decides";
  // Default processing of WM_CLOSE then destroys it.
  win::DefMDIChildProcA(docs[0], win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win::IsWindow(docs[0]));
  EXPECT_NE(active(), "null") << "the next one is active";
  (void)docs;
}

TEST_F(MdiTest, CascadeAndTileGiveExactRectangles) {
  win::HWND docs[3] = {create("a"), create("b"), create("c")};
  win::SendMessageA(Mdi::client, win::WM_MDICASCADE, 0, 0);
  // Cascade steps each document 23 down and to the right of the last; all three get the same size.
  EXPECT_EQ(rectOf(docs[0]) + " | " + rectOf(docs[1]) + " | " + rectOf(docs[2]),
            "0,0 554x354 | 23,23 554x354 | 46,46 554x354");
  win::SendMessageA(Mdi::client, win::WM_MDITILE, win::MDITILE_VERTICAL, 0);
  // Listed c, b, a. Vertical tiling stacks c over b in the left 300 columns, 200 high each, and
  // gives a the whole right column, 400 high.
  EXPECT_EQ(rectOf(docs[2]) + " | " + rectOf(docs[1]) + " | " + rectOf(docs[0]),
            "0,0 300x200 | 0,200 300x200 | 300,0 300x400");
  win::SendMessageA(Mdi::client, win::WM_MDITILE, win::MDITILE_HORIZONTAL, 0);
  // Horizontal tiling puts c and b side by side in the top half, and a across the whole width
  // below.
  EXPECT_EQ(rectOf(docs[2]) + " | " + rectOf(docs[1]) + " | " + rectOf(docs[0]),
            "0,0 300x200 | 300,0 300x200 | 0,200 600x200");
}

TEST_F(MdiTest, TheFrameSizesTheClientAndASubclassPinsIt) {
  win::SetWindowPos(frame, nullptr, 0, 0, 500, 300, win::SWP_NOMOVE | win::SWP_NOZORDER);
  // The client follows the frame to 500 x 300.
  EXPECT_EQ(rectOf(Mdi::client), "0,0 500x300");
  win::WNDCLASSA wc{};
  win::GetClassInfoA(nullptr, "MDICLIENT", &wc);
  // clientProc must hold the class procedure before the subclass goes in, because subclass
  // forwards every message there.
  Mdi::clientProc = wc.lpfnWndProc;
  win::SetWindowLongPtrA(Mdi::client, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&Mdi::subclass));
  // As edges: 400 x 200 at 10,30. view lives to the end of the test, and SetUp clears pinned
  // before the next one.
  const win::RECT view{10, 30, 410, 230};
  Mdi::pinned = &view;
  win::SetWindowPos(frame, nullptr, 0, 0, 700, 500, win::SWP_NOMOVE | win::SWP_NOZORDER);
  // The frame asked for 700 x 500 and the subclass kept the pinned place.
  EXPECT_EQ(rectOf(Mdi::client), "10,30 400x200");
  auto focusFrame = [&] {
    // Clearing focus first means the second call always moves focus onto the frame.
    win::SetFocus(nullptr);
    win::SetFocus(frame);
  };
  focusFrame();
  // With no document, the frame hands its focus on to the client.
  EXPECT_EQ(win::GetFocus(), Mdi::client) << "no document: the client";
  win::HWND a = create("a");
  focusFrame();
  // With a document, the focus goes on to the active document.
  EXPECT_EQ(win::GetFocus(), a);
}

TEST_F(MdiTest, DocumentsHaveThePlatformsFrameWhateverTheirStyle) {
  // Which styles AdjustWindowRectEx gives a frame: only a child with a caption gets the document
  // frame, 4 on each side and 23 on top; the other styles leave the 100 x 50 rectangle as it was.
  struct Case {
    win::DWORD style;
    win::RECT expected;
  } cases[] = {
      {win::WS_CHILD | win::WS_CAPTION, {-4, -23, 104, 54}},
      {win::WS_CHILD, {0, 0, 100, 50}},
      {win::WS_POPUP | win::WS_CAPTION, {0, 0, 100, 50}},
      {win::WS_OVERLAPPEDWINDOW, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    win::RECT r{0, 0, 100, 50};
    win::AdjustWindowRectEx(&r, c.style, 0, 0);
    EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
    EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
    EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
  }
  // A popup style still gets the document frame: 108 x 77 less 8 and 27 leaves the 100 x 50 client
  // checked next.
  win::HWND bare = create("bare", win::WS_POPUP | win::WS_VISIBLE, {10, 20, 108, 77});
  win::RECT client{};
  win::GetClientRect(bare, &client);
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 50);
  win::SendMessageA(bare, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
  win::GetClientRect(bare, &client);
  win::POINT origin{0, 0};
  win::ClientToScreen(bare, &origin);
  EXPECT_EQ(client.right, 600) << "maximized, its client is the whole client";
  EXPECT_EQ(client.bottom, 400);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  // Every style bit, as the framework asks for a document without a
  // caption of its own: every part of the frame and none of the states.
  win::SendMessageA(bare, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  // Every bit set in the style; the next checks show the document comes up neither maximized,
  // minimized, visible nor disabled.
  win::HWND all = create("all", 0xFFFFFFFFu, {10, 20, 200, 100});
  EXPECT_FALSE(win::IsZoomed(all) || win::IsIconic(all) || win::IsWindowVisible(all));
  EXPECT_FALSE(win::GetWindowLongPtrA(all, win::GWL_STYLE) & win::WS_DISABLED);
  win::ShowWindow(all, win::SW_SHOW);
  // At 10 below the top edge. x 4 is the system box. 200 - 4 - 18 - 2 - 9 = 167 is the middle of
  // the maximize button: past the border, the 18-wide close button and a gap of 2, then half a
  // button. 200 - 4 - 9 = 187 is the close button's middle.
  for (auto [x, code] : {std::pair{4, win::HTSYSMENU}, {200 - 4 - 18 - 2 - 9, win::HTMAXBUTTON}, {200 - 4 - 9, win::HTCLOSE}})
    EXPECT_EQ(win::SendMessageA(all, win::WM_NCHITTEST, 0, win::MAKELPARAM(10 + x, 20 + 10)), code) << x;
}

TEST_F(MdiTest, HitCodesAtTheEdgesOfEachPart) {
  // Window rectangle 10,20 200x100; each case below is measured from that corner, and the loop
  // adds 10 and 20.
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  // The border is 4 thick (0 to 3), and the resizing corners reach 22 along each edge. Caption
  // rows run down to 22, and the buttons are 18 wide. Minimize (140 to 157) and maximize (158 to
  // 175) touch, while a 2-wide strip of caption, 176 and 177, separates maximize from close (178
  // to 195). 200,50 lies just past the right edge.
  struct Case {
    int x, y;
    win::LRESULT code;
  } cases[] = {
      {0, 50, win::HTLEFT},         {3, 50, win::HTLEFT},          {4, 50, win::HTCLIENT},
      {195, 95, win::HTCLIENT},     {196, 50, win::HTRIGHT},       {199, 50, win::HTRIGHT},
      {100, 0, win::HTTOP},         {100, 3, win::HTTOP},          {100, 96, win::HTBOTTOM},
      {100, 99, win::HTBOTTOM},     {0, 0, win::HTTOPLEFT},        {22, 0, win::HTTOPLEFT},
      {23, 0, win::HTTOP},          {0, 22, win::HTTOPLEFT},       {0, 23, win::HTLEFT},
      {199, 0, win::HTTOPRIGHT},    {177, 0, win::HTTOPRIGHT},     {199, 99, win::HTBOTTOMRIGHT},
      {0, 99, win::HTBOTTOMLEFT},   {4, 4, win::HTSYSMENU},        {21, 21, win::HTSYSMENU},
      {22, 10, win::HTCAPTION},     {139, 10, win::HTCAPTION},     {140, 4, win::HTMINBUTTON},
      {157, 21, win::HTMINBUTTON},  {158, 4, win::HTMAXBUTTON},    {175, 21, win::HTMAXBUTTON},
      {176, 10, win::HTCAPTION},    {177, 10, win::HTCAPTION},     {178, 4, win::HTCLOSE},
      {195, 21, win::HTCLOSE},      {100, 22, win::HTCAPTION},     {100, 23, win::HTCLIENT},
      {200, 50, win::HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::SendMessageA(doc, win::WM_NCHITTEST, 0, win::MAKELPARAM(10 + c.x, 20 + c.y)), c.code)
        << c.x << "," << c.y;
}

TEST_F(MdiTest, ScreenshotOfAnActiveAndAnInactiveDocument) {
  create("Inactive", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {20, 20, 260, 160});
  create("Active document", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {180, 120, 300, 180});
  pump();
  // The frame's image must match the stored PNG under PLATFORM_GOLDEN.
  EXPECT_TRUE(test_support::MatchesPng(win::test::WindowImage(frame, true),
                                       std::string(PLATFORM_GOLDEN) + "/mdi_documents.png"));
}

// The move/size loop and the caption buttons, by the pointer.
TEST_F(MdiTest, DraggingTheCaptionAndTheBorderAndPressingTheButtons) {
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  win::test::StartTrace();
  // 100,30 is inside the caption, 90 to the right of and 10 below the corner.
  win::test::MouseDown({100, 30});
  win::test::MouseMove({130, 70});
  // The release lies 40,50 from the press, which moves the document from 10,20 to 50,70, whatever
  // the pointer did in between.
  win::test::MouseUp({140, 80});
  pump();
  std::string trace = stopTrace();
  EXPECT_EQ(rectOf(doc), "50,70 200x100") << "moved by the pointer's offset";
  std::string loop;
  // One mark per message the document must receive: "+" when the trace has it sent to doc, "-"
  // when it does not.
  for (const char* m : {"WM_SYSCOMMAND f012", "WM_ENTERSIZEMOVE", "WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGED",
                        "WM_EXITSIZEMOVE"})
    loop += trace.find(std::string("sent doc ") + m) != std::string::npos ? "+" : "-";
  EXPECT_EQ(loop, "+++++") << trace;
  EXPECT_LT(trace.find("WM_ENTERSIZEMOVE"), trace.find("WM_EXITSIZEMOVE"));

  // The bottom-right corner, then Escape gives the old rectangle back.
  win::test::MouseDown({249, 169});
  // The press at 249,169 is the window's last pixel (50 + 200 - 1, 70 + 100 - 1), the bottom-right
  // corner. A release 20 to the right and 10 down grows it to 220 x 110.
  win::test::MouseUp({269, 179});
  pump();
  EXPECT_EQ(rectOf(doc), "50,70 220x110");
  // 50,100 is on the left border; Escape during the drag cancels the resize.
  win::test::MouseDown({50, 100});
  win::test::MouseMove({20, 100});
  win::test::KeyDown(win::VK_ESCAPE);
  win::test::KeyUp(win::VK_ESCAPE);
  win::test::MouseUp({20, 100});
  pump();
  EXPECT_EQ(rectOf(doc), "50,70 220x110") << "Escape";

  // Maximize: press and release on the button; a release elsewhere does nothing.
  win::test::MouseDown({50 + 220 - 4 - 18 - 2 - 9, 80});
  win::test::MouseUp({10, 300});
  pump();
  EXPECT_FALSE(win::IsZoomed(doc));
  // A press and a release both on the button do maximize.
  win::test::Click({50 + 220 - 4 - 18 - 2 - 9, 80});
  pump();
  EXPECT_TRUE(win::IsZoomed(doc));
}

TEST_F(MdiTest, ARefusedMoveStartsNoLoop) {
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  // As the framework does for a window that may not move.
  win::SetWindowLongPtrA(doc, win::GWLP_WNDPROC,
                         reinterpret_cast<win::LONG_PTR>(+[](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                           // The low four bits of the command are masked off before the
                           // comparison, so any command that matches SC_MOVE in its upper bits is
                           // refused.
                           if (m == win::WM_SYSCOMMAND && (w & 0xFFF0) == win::SC_MOVE) return win::LRESULT{0};
                           // Every other message goes to the usual document procedure.
                           return Mdi::doc(h, m, w, l);
                         }));
  win::test::StartTrace();
  win::test::MouseDown({100, 30});
  win::test::MouseUp({140, 80});
  pump();
  std::string trace = stopTrace();
  // A refused move starts no move loop, and the window stays where it was.
  EXPECT_EQ(trace.find("WM_ENTERSIZEMOVE"), std::string::npos) << trace;
  EXPECT_EQ(rectOf(doc), "10,20 200x100");
}

// ---- Icons, the maximized document on the menu line, the system menu ------------------------

std::string menuText(win::HMENU m, win::UINT id) {
  // Reads the platform's own menu record. A handle it does not know, or an identifier not on the
  // menu, gives an empty string.
  if (win::internal::Menu* menu = win::internal::findMenu(m))
    for (const win::internal::MenuItem& item : menu->items)
      if (item.id == id) return item.text;
  return "";
}

// Middle of the window rectangle in screen coordinates, rounded down by integer division.
win::POINT centreOf(win::HWND h) {
  win::RECT r{};
  win::GetWindowRect(h, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void writePng(const win::test::Image& image, const char* name) {
  // Writes only when MDI_PNG is set. The name is appended to the value as it stands, so a
  // directory value needs its own trailing separator.
  if (const char* out = std::getenv("MDI_PNG")) win::test::WritePng(std::string(out) + name, image);
}

// Minimized, documents are 36 x 36 frameless icons in cells along the
// client's bottom; restored, they get their rectangles back exactly.
TEST_F(MdiTest, MinimizedDocumentsAreIconsInARowAlongTheBottom) {
  win::HWND a = create("a", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  win::HWND b = create("b", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {30, 40, 200, 100});
  win::HWND c = create("c", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {50, 60, 200, 100});
  // Top of the icon row: the 400 of the client, less an icon's 36, less the menu-height metric.
  const int row = 400 - 36 - win::GetSystemMetrics(win::SM_CYMENU);
  // Cells start at 20 and are 76 apart: the second at 96, the third at 172.
  const std::string cell0 = "20," + std::to_string(row) + " 36x36", cell1 = "96," + std::to_string(row) + " 36x36";
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  win::SendMessageA(b, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  EXPECT_EQ(rectOf(a) + " | " + rectOf(b), cell0 + " | " + cell1);
  win::RECT client{};
  win::GetClientRect(a, &client);
  // Width and height folded into one number, 36 * 100 + 36 = 3636, so a single comparison checks
  // both.
  EXPECT_EQ(client.right * 100 + client.bottom, 36 * 100 + 36) << "no frame";
  win::POINT p = centreOf(a);
  // Anywhere on an icon counts as its caption.
  EXPECT_EQ(win::SendMessageA(a, win::WM_NCHITTEST, 0, win::MAKELPARAM(p.x, p.y)), win::HTCAPTION);
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  EXPECT_EQ(rectOf(a), "10,20 200x100") << "restored exactly";
  win::GetClientRect(a, &client);
  // Back in its frame: 200 - 8 = 192 across and 100 - 27 = 73 down, folded as 192073.
  EXPECT_EQ(client.right * 1000 + client.bottom, 192 * 1000 + 73) << "the frame back";
  win::SendMessageA(c, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  // Restoring a freed the first cell, so c takes it.
  EXPECT_EQ(rectOf(c), cell0) << "the first free cell";
  // Arranged, in order from the bottom of the z-order (a, maximized, went
  // to the top); a maximized one minimized restores to maximized, then to
  // its own rectangle.
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  // b holds the cell at 96 and c the one at 20, so a takes the third cell at 172.
  EXPECT_EQ(rectOf(a), "172," + std::to_string(row) + " 36x36");
  // Arranging places icons from the bottom of the stacking order: b at 20, c at 96, and a, raised
  // when it was maximized, last at 172.
  win::SendMessageA(Mdi::client, win::WM_MDIICONARRANGE, 0, 0);
  EXPECT_EQ(rectOf(a) + " | " + rectOf(b) + " | " + rectOf(c),
            "172," + std::to_string(row) + " 36x36 | " + cell0 + " | " + cell1);
  // The first restore brings back the maximized state, and the second brings back the 10,20
  // rectangle.
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  EXPECT_TRUE(win::IsZoomed(a));
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  EXPECT_EQ(rectOf(a), "10,20 200x100");
  win::DefMDIChildProcA(b, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(rectOf(c), cell0) << "closing an icon closes the row up";
  // A client 100 shorter moves the row up by 100.
  win::SetWindowPos(frame, nullptr, 0, 0, 600, 300, win::SWP_NOMOVE | win::SWP_NOZORDER);
  EXPECT_EQ(rectOf(c), "20," + std::to_string(row - 100) + " 36x36") << "the row follows the client's bottom";
}

// A click selects an icon, a double click restores it, a click on the
// active one opens its system menu, and a double click through that menu
// restores it.
TEST_F(MdiTest, ClicksOnIconsSelectRestoreAndOpenTheSystemMenu) {
  win::UseVirtualClock(true);
  // Puts more than the double-click time between two clicks, so the second is not taken as a
  // double click.
  auto later = [] { win::test::AdvanceClock(win::GetDoubleClickTime() + 1); };
  win::HWND a = create("a", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  win::HWND b = create("b", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {30, 40, 200, 100});
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  ASSERT_EQ(active(), "b");
  // A click on an icon that is not active only activates it.
  win::test::Click(centreOf(a));
  pump();
  EXPECT_EQ(active(), "a") << "selected";
  EXPECT_TRUE(win::IsIconic(a));
  later();
  win::test::StartTrace();
  // On the active icon the click opens its system menu, and Escape closes it again.
  win::test::Click(centreOf(a));
  win::test::KeyDown(win::VK_ESCAPE);
  win::test::KeyUp(win::VK_ESCAPE);
  pump();
  std::string trace = stopTrace();
  EXPECT_NE(trace.find("sent a WM_INITMENUPOPUP"), std::string::npos) << trace;
  EXPECT_NE(trace.find("WM_EXITMENULOOP"), std::string::npos) << trace;
  EXPECT_TRUE(win::IsIconic(a)) << "Escape only closes the menu";
  later();
  win::POINT at = centreOf(a);
  // Two clicks at the same point with no time between them: the first opens the menu, and the
  // second ends it and counts as a double click, which restores.
  win::test::Click(at);
  win::test::Click(at);
  pump();
  EXPECT_FALSE(win::IsIconic(a)) << "the second press ends the menu and restores";
  EXPECT_EQ(rectOf(a), "10,20 200x100");
  win::SendMessageA(a, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  // With b active, a is an inactive icon again.
  win::SendMessageA(Mdi::client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(b), 0);
  at = centreOf(a);
  // A double click restores an icon that was not active and also activates it.
  win::test::Click(at);
  win::test::Click(at);
  pump();
  EXPECT_FALSE(win::IsIconic(a)) << "a double click on an inactive icon";
  EXPECT_EQ(active(), "a");
  win::UseVirtualClock(false);
}

// A double click on the caption maximizes, another restores; a slow second
// click only starts a move.
TEST_F(MdiTest, ACaptionDoubleClickMaximizesAndRestores) {
  win::UseVirtualClock(true);
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  // The clock moves between these two clicks, so the second one starts a new pair.
  win::test::Click({100, 30});
  win::test::AdvanceClock(win::GetDoubleClickTime() + 1);
  win::test::Click({100, 30});
  pump();
  EXPECT_FALSE(win::IsZoomed(doc)) << "too late";
  // Close enough in time to the click before it, this one completes a double click.
  win::test::Click({100, 30});
  pump();
  EXPECT_TRUE(win::IsZoomed(doc));
  win::SendMessageA(doc, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
  win::test::Click({100, 30});
  // 10 apart across, these two clicks do not make a double click.
  win::test::Click({110, 30});
  pump();
  EXPECT_FALSE(win::IsZoomed(doc)) << "too far";
  win::UseVirtualClock(false);
}

// Maximized, the document's system menu is entry 0 of the frame's menu,
// its buttons sit at the line's end, and the frame's title names it.
TEST_F(MdiTest, AMaximizedDocumentLivesInTheFramesMenuLine) {
  // A two-entry menu for the frame, so the document's entry shows as a third.
  win::HMENU bar = win::CreateMenu();
  win::InsertMenuA(bar, ~0u, win::MF_BYPOSITION | win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(win::CreatePopupMenu()), "&File");
  win::InsertMenuA(bar, ~0u, win::MF_BYPOSITION | win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(win::CreatePopupMenu()), "&Window");
  win::SetMenu(frame, bar);
  win::HWND one = create("one", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  win::HWND two = create("two", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {40, 50, 200, 100});
  EXPECT_EQ(win::GetMenuItemCount(bar), 2);
  win::SendMessageA(two, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
  pump();
  // Maximizing puts the document's system menu in front as the first of three entries.
  EXPECT_EQ(win::GetMenuItemCount(bar), 3);
  EXPECT_EQ(win::GetSubMenu(bar, 0), win::GetSystemMenu(two, 0));
  char title[64] = {};
  win::GetWindowTextA(frame, title, sizeof title);
  // The frame's title gains the document's title in brackets.
  EXPECT_STREQ(title, "frame - [two]");
  win::HMENU system = win::GetSystemMenu(two, 0);
  EXPECT_EQ(menuText(system, win::SC_CLOSE), "&Close\tCtrl+F4");
  EXPECT_EQ(menuText(system, win::SC_NEXTWINDOW), "Nex&t\tCtrl+F6");
  win::test::Image image = win::test::WindowImage(frame, true);
  writePng(image, "mdi_maximized.png");
  EXPECT_TRUE(test_support::MatchesPng(image, std::string(PLATFORM_GOLDEN) + "/mdi_maximized.png"));
  // Another document activated takes the state and the entry over.
  win::SendMessageA(Mdi::client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(one), 0);
  EXPECT_EQ(win::GetMenuItemCount(bar), 3);
  EXPECT_EQ(win::GetSubMenu(bar, 0), win::GetSystemMenu(one, 0));
  win::GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "frame - [one]");
  // A new frame menu carries the entry over; the old one is given back whole.
  win::HMENU other = win::CreateMenu();
  // One plain entry, so together with the document's entry it counts two.
  win::InsertMenuA(other, ~0u, win::MF_BYPOSITION | win::MF_STRING, 5, "&Only");
  // WM_MDISETMENU returns the old menu, which loses the entry and is back to its own two.
  EXPECT_EQ(win::SendMessageA(Mdi::client, win::WM_MDISETMENU, reinterpret_cast<win::WPARAM>(other), 0),
            reinterpret_cast<win::LRESULT>(bar));
  EXPECT_EQ(win::GetMenuItemCount(bar), 2);
  EXPECT_EQ(win::GetMenuItemCount(other), 2);
  EXPECT_EQ(win::GetSubMenu(other, 0), win::GetSystemMenu(one, 0));
  // A title set meanwhile is the frame's own part.
  win::SetWindowTextA(frame, "renamed");
  win::GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "renamed - [one]");
  // The restore button on the line, then the entry and the title go.
  win::RECT frameRect{};
  win::GetWindowRect(frame, &frameRect);
  int b = win::GetSystemMetrics(win::SM_CXSIZE);
  // Middle of the second button from the frame's right edge, halfway down the menu line: 2 in, one
  // button, 2 more, then half a button.
  win::POINT restore{frameRect.right - 2 - b - 2 - b / 2, frameRect.top + win::GetSystemMetrics(win::SM_CYMENU) / 2};
  win::test::Click(restore);
  pump();
  EXPECT_FALSE(win::IsZoomed(one));
  // After the restore the entry goes again, leaving the one plain item.
  EXPECT_EQ(win::GetMenuItemCount(other), 1);
  win::GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "renamed");
  // Destroyed while maximized, a document takes its entry with it.
  win::SendMessageA(one, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
  EXPECT_EQ(win::GetMenuItemCount(other), 2);
  // Destroying a maximized document takes the entry and the bracket off with it.
  win::DestroyWindow(one);
  EXPECT_EQ(win::GetMenuItemCount(other), 1);
  win::GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "renamed");
  // The menus are taken off the frame before they are destroyed.
  win::SetMenu(frame, nullptr);
  win::DestroyMenu(bar);
  win::DestroyMenu(other);
}

// Alt+minus opens the active document's system menu, whose entries go to
// the document; the system box does the same by the pointer.
TEST_F(MdiTest, TheDocumentsSystemMenuByAltMinusAndTheSystemBox) {
  win::HWND a = create("a", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  win::HWND b = create("b", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {40, 50, 200, 100});
  win::SetActiveWindow(frame);
  ASSERT_EQ(active(), "b");
  win::test::StartTrace();
  // Alt held over the minus key opens the active document's system menu, and "t" then picks Next,
  // which activates a.
  win::test::KeyDown(win::VK_MENU);
  win::test::KeyDown(win::VK_OEM_MINUS);
  win::test::KeyUp(win::VK_OEM_MINUS);
  win::test::KeyUp(win::VK_MENU);
  win::test::Type("t");  // Next
  pump();
  std::string trace = stopTrace();
  EXPECT_NE(trace.find("sent b WM_INITMENUPOPUP"), std::string::npos) << trace;
  EXPECT_EQ(active(), "a") << trace;
  win::test::StartTrace();
  // The system box starts 4 in from the corner and is 18 wide, so 9 more reaches its middle.
  win::test::Click({10 + 4 + 9, 20 + 4 + 9});  // a's system box
  win::test::Type("n");                        // Minimize
  pump();
  trace = stopTrace();
  EXPECT_NE(trace.find("sent a WM_INITMENUPOPUP"), std::string::npos) << trace;
  EXPECT_TRUE(win::IsIconic(a)) << trace;
  (void)b;
}

// A caption button is drawn sunken while it is held; the glyph moves one
// pixel down and right.
TEST_F(MdiTest, AHeldCaptionButtonIsDrawnPressed) {
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 200, 100});
  pump();
  // The frame as drawn normally, for comparison.
  win::test::Image up = win::test::WindowImage(doc, true);
  // Marks close as held and repaints the frame directly, then clears the mark so nothing later
  // sees it held.
  win::internal::setPressedButton(doc, win::HTCLOSE);
  win::internal::paintDocumentFrame(doc);
  win::test::Image down = win::test::WindowImage(doc, true);
  win::internal::setPressedButton(doc, win::HTNOWHERE);
  // The pixel at x,y in the row-major image.
  auto at = [](const win::test::Image& i, int x, int y) { return i.px[static_cast<std::size_t>(y * i.width + x)]; };
  // The close button's face: 178..195 across, 4..21 down, less 1 and 2.
  const int left = 200 - 4 - 18 + 1, top = 4 + 2;
  EXPECT_NE(at(up, left, top), at(down, left, top)) << "the top-left edge turns dark";
  int moved = 0;
  // Over an 11 x 9 region inside the face, each pixel of the normal image must reappear one down
  // and one to the right in the held image.
  for (int y = top + 2; y < top + 11; ++y)
    for (int x = left + 2; x < left + 13; ++x) moved += at(up, x, y) != at(down, x + 1, y + 1) ? 1 : 0;
  EXPECT_EQ(moved, 0) << "the cross one pixel down and right";
  writePng(down, "mdi_pressed.png");
}

// The interface end to end by keys and clicks: three documents cycled,
// maximized, restored, minimized to icons, restored and closed.
TEST_F(MdiTest, ThreeDocumentsByKeysAndClicks) {
  win::UseVirtualClock(true);
  auto later = [] { win::test::AdvanceClock(win::GetDoubleClickTime() + 1); };
  // Documents close on WM_CLOSE here, so Ctrl+F4 and the close button really destroy them.
  Mdi::closeToDefault = true;
  win::HMENU bar = win::CreateMenu();
  win::InsertMenuA(bar, ~0u, win::MF_BYPOSITION | win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(win::CreatePopupMenu()), "&File");
  win::InsertMenuA(bar, ~0u, win::MF_BYPOSITION | win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(win::CreatePopupMenu()), "&Window");
  win::SetMenu(frame, bar);
  win::SetActiveWindow(frame);
  win::HWND a = create("a"), b = create("b"), c = create("c");
  pump();
  auto button = [](win::HWND h, int fromRight) {  // a caption button's centre, counted from the close button
    win::RECT r{};
    win::GetWindowRect(h, &r);
    int size = win::GetSystemMetrics(win::SM_CXSIZE);
    // The close button's middle is 4 plus half a button in from the right and down from the top;
    // each further button is one button and a 2-pixel gap further left.
    return win::POINT{r.right - 4 - size / 2 - fromRight * (size + 2), r.top + 4 + size / 2};
  };
  // Alt+minus opens the active document's system menu, and the letter picks an entry from it.
  auto systemKey = [](char letter) {
    win::test::KeyDown(win::VK_MENU);
    win::test::KeyDown(win::VK_OEM_MINUS);
    win::test::KeyUp(win::VK_OEM_MINUS);
    win::test::KeyUp(win::VK_MENU);
    win::test::Type(std::string(1, letter));
    pump();
  };
  // Collects the active document after each stage; the expected string at the end spells out the
  // whole run.
  std::string steps = active();
  auto step = [&] { steps += " " + active(); };
  win::test::StartTrace();
  key(win::VK_F6, {win::VK_CONTROL});
  step();
  key(win::VK_F6, {win::VK_CONTROL});
  step();
  // After two Ctrl+F6 from c, a is active; the button 1 from the right is its maximize button.
  win::test::Click(button(a, 1));  // maximize
  pump();
  step();
  EXPECT_EQ(win::GetMenuItemCount(bar), 3);
  key(win::VK_F6, {win::VK_CONTROL});  // the state goes with the activation
  step();
  win::RECT frameRect{};
  win::GetWindowRect(frame, &frameRect);
  int size = win::GetSystemMetrics(win::SM_CXSIZE);
  // The restore button on the menu line, placed as in the menu-line test.
  win::test::Click({frameRect.right - 2 - size - 2 - size / 2, frameRect.top + win::GetSystemMetrics(win::SM_CYMENU) / 2});
  pump();  // the restore button on the menu line
  step();
  EXPECT_EQ(win::GetMenuItemCount(bar), 2);
  // c, active after the restore, is minimized. Ctrl+F6 then reaches b, which is minimized too and
  // stays active as an icon.
  systemKey('n');  // Alt+minus, Minimize
  key(win::VK_F6, {win::VK_CONTROL});
  systemKey('n');
  step();
  EXPECT_TRUE(win::IsIconic(b) && win::IsIconic(c));
  win::SendMessageA(Mdi::client, win::WM_MDIICONARRANGE, 0, 0);
  pump();
  win::test::Image icons = win::test::WindowImage(frame, true);
  writePng(icons, "mdi_icons.png");
  EXPECT_TRUE(test_support::MatchesPng(icons, std::string(PLATFORM_GOLDEN) + "/mdi_icons.png"));
  later();
  // Two clicks close together on the active icon b restore it.
  win::test::Click(centreOf(b));  // a double click restores
  win::test::Click(centreOf(b));
  pump();
  step();
  EXPECT_FALSE(win::IsIconic(b));
  later();
  // Ctrl+F4 closes b, and a becomes active.
  key(win::VK_F4, {win::VK_CONTROL});
  step();
  // Closing a leaves c, the remaining icon, active.
  win::test::Click(button(a, 0));  // close
  pump();
  step();
  std::string trace;
  {
    // Keeps only the lines that name one of the listed messages, drops the client's own WM_SIZE
    // lines and those sent to windows the trace calls "?", and keeps each line at most once.
    std::string all = stopTrace(), line;
    std::istringstream in(all);
    while (std::getline(in, line))
      for (const char* m : {"WM_MDIACTIVATE", "WM_SYSCOMMAND", "WM_CLOSE", "WM_MDIDESTROY", "WM_DESTROY", "WM_SIZE"})
        if (line.find(m) != std::string::npos && line.find("client WM_SIZE") == std::string::npos &&
            line.find("sent ?") == std::string::npos) {  // not the menus' own windows
          trace += line + "\n";
          break;
        }
  }
  EXPECT_EQ(trace, golden("mdi_scenario.trace", trace));
  // Each word is the active document after one stage, traced step by step in the comments above.
  EXPECT_EQ(steps, "c b a a maximized c maximized c b b a c");
  EXPECT_FALSE(win::IsWindow(a) || win::IsWindow(b));
  EXPECT_TRUE(win::IsIconic(c));
  win::test::Image end = win::test::WindowImage(frame, true);
  writePng(end, "mdi_end.png");
  EXPECT_TRUE(test_support::MatchesPng(end, std::string(PLATFORM_GOLDEN) + "/mdi_end.png"));
  win::SetMenu(frame, nullptr);
  win::DestroyMenu(bar);
  win::UseVirtualClock(false);
}

// A plain child class for panes inside documents.
bool register_pane_class(const char* name) {
  // A class with DefWindowProcA and no background brush. Returns false if registration fails, for
  // example when the name is already registered.
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = name;
  return win::RegisterClassA(&wc) != 0;
}

}  // namespace

// Documents that change places in the stacking order: the one that comes
// out on top is damaged where the other lay over it, down to its own
// children, and the one beneath is left alone.
TEST_F(MdiTest, RestackingShowsTheCoveredPartOfTheDocumentOnTop) {
  constexpr const char* kPaneClass = "MdiTestPane";
  ASSERT_TRUE(register_pane_class(kPaneClass));
  // one spans 0 to 300 across and 0 to 200 down; two, at 100 to 400 and 80 to 280, lies over one's
  // lower right.
  win::HWND one = create("one", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {0, 0, 300, 200});
  win::HWND two = create("two", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {100, 80, 300, 200});
  // The pane is larger than one's client, so it covers all of it and shares its damage.
  win::HWND pane = win::CreateWindowExA(0, kPaneClass, nullptr, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 400, 400, one,
                                        nullptr, nullptr, nullptr);
  ASSERT_NE(pane, nullptr);
  // The common part of the two documents in h's client coordinates.
  auto overlapIn = [&](win::HWND h) {
    win::RECT a{}, b{};
    win::GetWindowRect(one, &a);
    win::GetWindowRect(two, &b);
    // The overlap on the screen: the larger left and top and the smaller right and bottom, here
    // 100,80 to 300,200. It is then clipped to h's client area.
    win::POINT lt{std::max(a.left, b.left), std::max(a.top, b.top)};
    win::POINT rb{std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    win::ScreenToClient(h, &lt);
    win::ScreenToClient(h, &rb);
    win::RECT c{};
    win::GetClientRect(h, &c);
    return win::RECT{std::max(lt.x, c.left), std::max(lt.y, c.top), std::min(rb.x, c.right), std::min(rb.y, c.bottom)};
  };
  auto damage = [](win::HWND h) {
    win::RECT r{};
    // No update region gives "none"; otherwise its bounding box in client coordinates.
    if (!win::GetUpdateRect(h, &r, 0)) return std::string("none");
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  auto text = [](win::RECT r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  // Changes only the stacking order.
  const win::UINT inPlace = win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool oneDamaged, twoDamaged;
  };
  // Each step is an action plus whether one and two should be left with damage after it.
  const Step steps[] = {
      {"activating the covered document", [&] { win::SendMessageA(Mdi::client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(one), 0); }, true, false},
      {"raising the one already on top", [&] { win::SetWindowPos(one, win::HWND_TOP, 0, 0, 0, 0, inPlace); }, false, false},
      {"lowering it to the bottom", [&] { win::SetWindowPos(one, win::HWND_BOTTOM, 0, 0, 0, 0, inPlace); }, false, true},
      {"raising the other without activating", [&] { win::SetWindowPos(one, win::HWND_TOP, 0, 0, 0, 0, inPlace); }, true, false},
  };
  for (const Step& s : steps) {
    // Painting first leaves nothing to update, so any damage after the action comes from the
    // action alone.
    pump();
    ASSERT_EQ(damage(one) + damage(two), "nonenone") << s.what;
    s.act();
    EXPECT_EQ(damage(one), s.oneDamaged ? text(overlapIn(one)) : "none") << s.what;
    // The pane's damage goes with one's.
    EXPECT_EQ(damage(pane), s.oneDamaged ? text(overlapIn(pane)) : "none") << s.what;
    EXPECT_EQ(damage(two), s.twoDamaged ? text(overlapIn(two)) : "none") << s.what;
  }
  win::DestroyWindow(pane);
  win::UnregisterClassA(kPaneClass, nullptr);
}

// A document that lands somewhere else is painted again there, whole and
// with its children: nothing carries its old pixels along.
TEST_F(MdiTest, AMovedDocumentIsPaintedWhereItLands) {
  constexpr const char* kPaneClass = "MdiTestMovedPane";
  ASSERT_TRUE(register_pane_class(kPaneClass));
  // A 300 x 200 document at 10,20 with a 50 x 40 pane at 10,10 inside it.
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 20, 300, 200});
  win::HWND pane = win::CreateWindowExA(0, kPaneClass, nullptr, win::WS_CHILD | win::WS_VISIBLE, 10, 10, 50, 40, doc,
                                        nullptr, nullptr, nullptr);
  ASSERT_NE(pane, nullptr);
  auto damage = [](win::HWND h) {
    win::RECT r{};
    if (!win::GetUpdateRect(h, &r, 0)) return std::string("none");
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  // The whole client rectangle as text, which is the damage a full repaint leaves.
  auto whole = [&](win::HWND h) {
    win::RECT c{};
    win::GetClientRect(h, &c);
    return std::to_string(c.left) + "," + std::to_string(c.top) + "-" + std::to_string(c.right) + "," +
           std::to_string(c.bottom);
  };
  const win::UINT moveOnly = win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE;
  struct Step {
    const char* what;
    std::function<void()> act;
    win::HWND moved;
    bool repainted;
  };
  // A real move repaints the moved window and the pane whole. A move with repainting off, or a
  // move to where the window already is, leaves no damage.
  const Step steps[] = {
      {"moving the document", [&] { win::SetWindowPos(doc, nullptr, 60, 50, 0, 0, moveOnly); }, doc, true},
      {"moving and sizing it by its left edge", [&] { win::MoveWindow(doc, 40, 50, 320, 200, 1); }, doc, true},
      {"moving it without redrawing", [&] { win::MoveWindow(doc, 30, 40, 320, 200, 0); }, doc, false},
      {"putting it where it is", [&] { win::SetWindowPos(doc, nullptr, 30, 40, 0, 0, moveOnly); }, doc, false},
      {"moving a child inside it", [&] { win::SetWindowPos(pane, nullptr, 20, 15, 0, 0, moveOnly); }, pane, true},
  };
  for (const Step& s : steps) {
    pump();
    ASSERT_EQ(damage(doc) + damage(pane), "nonenone") << s.what;
    s.act();
    EXPECT_EQ(damage(s.moved), s.repainted ? whole(s.moved) : "none") << s.what;
    EXPECT_EQ(damage(pane), s.repainted ? whole(pane) : "none") << s.what;
  }
  win::DestroyWindow(pane);
  win::UnregisterClassA(kPaneClass, nullptr);
}

TEST_F(MdiTest, ScrollBarsShowWhileDocumentsLieOutsideAndScrollingReachesThem) {
  // The document reaches 700 across and 500 down, past the 600 x 400 client.
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {400, 300, 300, 200});
  pump();
  auto clientSize = [] {
    win::RECT r{};
    win::GetClientRect(Mdi::client, &r);
    return std::to_string(r.right) + "x" + std::to_string(r.bottom);
  };
  // Each bar takes 16: 600 - 16 = 584 and 400 - 16 = 384.
  EXPECT_EQ(clientSize(), "584x384") << "both bars take their strip";
  const struct {
    win::POINT at;
    win::LRESULT code;
  } hits[] = {{{592, 8}, win::HTVSCROLL},  {{592, 383}, win::HTVSCROLL}, {{8, 392}, win::HTHSCROLL},
              {{583, 392}, win::HTHSCROLL}, {{592, 392}, win::HTBORDER},  {{583, 383}, win::HTCLIENT}};
  for (const auto& h : hits)
    EXPECT_EQ(win::SendMessageA(Mdi::client, win::WM_NCHITTEST, 0, win::MAKELPARAM(h.at.x, h.at.y)), h.code)
        << h.at.x << "," << h.at.y;
  // Painted: the arrow's face and the trough's lighter ground.
  win::test::Image shot = win::test::WindowImage(frame, true);
  // Masking off the top byte compares colour only.
  auto pixel = [&](int x, int y) { return shot.px[static_cast<std::size_t>(y * shot.width + x)] & 0xFFFFFF; };
  EXPECT_EQ(pixel(590, 4), 0xC0C0C0u);
  EXPECT_EQ(pixel(584 + 8, 330), 0xDFDFDFu);

  // The down arrow moves the documents up one step.
  win::test::Click({592, 376});
  pump();
  // One step moves the documents up 19, from 300 to 281.
  EXPECT_EQ(rectOf(doc), "400,281 300x200");
  // Down to the end: the document's height shows whole and that bar goes.
  win::SendMessageA(Mdi::client, win::WM_VSCROLL, win::SB_BOTTOM, 0);
  pump();
  EXPECT_EQ(rectOf(doc), "400,184 300x200");
  EXPECT_EQ(clientSize(), "600x384");
  // The horizontal thumb dragged to the end.
  win::test::MouseDown({500, 392});
  win::test::MouseMove({560, 392});
  win::test::MouseUp({599, 392});
  pump();
  EXPECT_EQ(rectOf(doc), "300,184 300x200");
  EXPECT_EQ(clientSize(), "600x400") << "no document lies outside: no bar";

  // A document maximized shows no bar, whatever lies outside.
  win::HWND far = create("far", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {700, 500, 100, 100});
  pump();
  EXPECT_EQ(clientSize(), "584x384");
  // Maximized, the bars go whatever lies outside.
  win::ShowWindow(far, win::SW_MAXIMIZE);
  pump();
  EXPECT_EQ(clientSize(), "600x400");
}

// An area made larger while its bars show is painted again where the bars
// were: a bar that moves or goes leaves neither its old picture nor an
// unpainted strip behind.
TEST_F(MdiTest, AnAreaMadeLargerRepaintsWhereItsBarsWere) {
  // The same document beyond the client's edges, so both bars show to begin with.
  win::HWND doc = create("doc", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {400, 300, 300, 200});
  pump();
  ASSERT_TRUE(win::internal::mdiScrollShown(Mdi::client));
  struct Size {
    int width, height;
    bool barsAfter;
  };
  // Still too small for the document (the bars move outwards), then large
  // enough (they go).
  for (const Size& s : {Size{660, 440, true}, Size{800, 600, false}}) {
    win::RECT before{};
    // The area before the change; the old bars lay just right of and below it.
    win::GetClientRect(Mdi::client, &before);
    win::MoveWindow(frame, 0, 0, s.width, s.height, 1);
    pump();
    pump();
    EXPECT_EQ(win::internal::mdiScrollShown(Mdi::client), s.barsAfter) << s.width;
    win::test::Image shot = win::test::WindowImage(Mdi::client, true);
    auto pixel = [&](int x, int y) { return shot.px[static_cast<std::size_t>(y * shot.width + x)] & 0xFFFFFF; };
    // The ground colour read at 20,20, which no document covers.
    const std::uint32_t ground = pixel(20, 20);
    // The old vertical bar's strip above the document, and the old
    // horizontal bar's strip left of it: now the area's ground.
    int faults = 0;
    // Strips 16 wide where the old bars lay. They stop above 280 and left of 380, so the document
    // at 400,300 is not part of them.
    for (int y = 0; y < 280 && y < shot.height; ++y)
      for (int x = before.right; x < before.right + 16; ++x) faults += pixel(x, y) != ground;
    for (int x = 0; x < 380; ++x)
      for (int y = before.bottom; y < before.bottom + 16; ++y) faults += pixel(x, y) != ground;
    EXPECT_EQ(faults, 0) << "stale pixels where the bars were, at " << s.width << "x" << s.height;
    // The document's part that came into view is painted: its ground
    // all over what the area now shows of it.
    win::RECT inner{};
    win::GetClientRect(doc, &inner);
    win::POINT at{0, 0};
    win::ClientToScreen(doc, &at);
    win::POINT origin{0, 0};
    win::ClientToScreen(Mdi::client, &origin);
    win::RECT shown{};
    win::GetClientRect(Mdi::client, &shown);
    // The document's own ground, read 2 pixels inside its client's corner and measured from the
    // area's image origin.
    const std::uint32_t paper = pixel(at.x - origin.x + 2, at.y - origin.y + 2);
    int unpainted = 0;
    // Every pixel of the document's client that the area now shows must be that ground, bounded by
    // both the document's and the area's client sizes.
    for (int y = at.y - origin.y; y < at.y - origin.y + inner.bottom && y < shown.bottom; ++y)
      for (int x = at.x - origin.x; x < at.x - origin.x + inner.right && x < shown.right; ++x)
        unpainted += pixel(x, y) != paper;
    EXPECT_EQ(unpainted, 0) << "the document's newly shown part, at " << s.width << "x" << s.height;
  }
}
