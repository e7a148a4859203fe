// The X11 back-end on a real X server (x11_smoke.sh starts Xvfb): a window
// shows its buffer pixel for pixel, takes a click and a key injected with
// XTest, carries its title as UTF-8 and turns WM_DELETE_WINDOW into
// WM_CLOSE; a menu opens by a press on its title and gives its command;
// text copied goes to another program and back; a window the server can
// no longer draw is told once on standard error; a window manager's late
// focus leaves the activation where the program put it. A second X
// connection plays the user, a third on a thread of its own another
// program, a fourth the window manager. Exits 0 when all holds.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fw/core/class.h"
#include "fw/core/scribe.h"
#include "fw/core/sys.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window.h"
#include "fw/gui/window/window_event.h"
#include "platform/win.h"
#include "tests/x11/x11_queue.h"
#include "platform/win/test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using x11queue::check;
using x11queue::failures;
using x11queue::got;
using x11queue::received;

win::LRESULT proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
  char line[96];
  auto x = static_cast<short>(win::LOWORD(static_cast<std::uintptr_t>(l)));
  auto y = static_cast<short>(win::HIWORD(static_cast<std::uintptr_t>(l)));
  switch (m) {
    case win::WM_PAINT: {
      // The scene: a background, a fill, a frame, text and an icon with a
      // mask.
      win::PAINTSTRUCT ps;
      win::HDC dc = win::BeginPaint(h, &ps);
      win::RECT fill{10, 10, 90, 50};
      win::HBRUSH red = win::CreateSolidBrush(win::RGB(220, 30, 30));
      win::FillRect(dc, &fill, red);
      win::DeleteObject(red);
      win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 0, 160));
      win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
      win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
      win::Rectangle(dc, 100, 10, 180, 60);
      win::SelectObject(dc, oldBrush);
      win::SelectObject(dc, oldPen);
      win::DeleteObject(pen);
      win::TextOutA(dc, 12, 70, "Hello", 5);
      win::DrawIcon(dc, 120, 70, win::LoadIconA(nullptr, win::IDI_APPLICATION));
      win::EndPaint(h, &ps);
      received.push_back("paint");
      return 0;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
      std::snprintf(line, sizeof line, "%s %d,%d", m == win::WM_LBUTTONDOWN ? "down" : "up", x, y);
      received.push_back(line);
      return 0;
    case win::WM_KEYDOWN:
    case win::WM_CHAR:
      std::snprintf(line, sizeof line, "%s %llx", m == win::WM_KEYDOWN ? "key" : "char",
                    static_cast<unsigned long long>(w));
      received.push_back(line);
      return 0;
    case win::WM_CLOSE:
      received.push_back("close");
      return 0;  // not destroyed
    case win::WM_RENDERFORMAT: {
      // The copied text is rendered when another program asks for it.
      static const char kText[] = "line1\r\nline2 \xe9";
      win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof kText);
      std::memcpy(win::GlobalLock(block), kText, sizeof kText);
      win::GlobalUnlock(block);
      win::SetClipboardData(win::CF_TEXT, block);
      received.push_back("render");
      return 0;
    }
    case win::WM_DESTROYCLIPBOARD:
      received.push_back("clipboard lost");
      return 0;
    default:
      return win::DefWindowProcA(h, m, w, l);
  }
}

// The menu window records its commands.
win::LRESULT menuProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
  if (m == win::WM_COMMAND) received.push_back("command " + std::to_string(win::LOWORD(static_cast<std::uintptr_t>(w))));
  if (m == win::WM_PAINT) received.push_back("menus painted");
  return win::DefWindowProcA(h, m, w, l);
}

using x11queue::pumpUntil;

// The X window whose WM_NAME is `title`, among the root's children.
Window findWindow(Display* d, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name && std::strcmp(name, title) == 0) found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// How many pixels of the X image differ from the buffer (-1: no image).
int differingPixels(XImage* shown, const win::test::Image& buffer) {
  if (!shown) return -1;
  int differ = 0;
  for (int y = 0; y < buffer.height; ++y)
    for (int x = 0; x < buffer.width; ++x)
      if ((XGetPixel(shown, x, y) & 0xFFFFFF) != (buffer.px[static_cast<std::size_t>(y * buffer.width + x)] & 0xFFFFFF))
        ++differ;
  XDestroyImage(shown);
  return differ;
}

win::POINT centreOf(const win::RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void clickAt(Display* user, win::POINT p) {
  XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, 0);
  XTestFakeButtonEvent(user, 1, True, 0);
  XTestFakeButtonEvent(user, 1, False, 0);
  XSync(user, False);
}

// A menu opened by a real press on its title: the open pop-up shows its
// buffer (on the screen too), the keyboard is the menu's until it ends,
// and a click on an entry gives its WM_COMMAND.
Display* menuUser = nullptr;
struct MenuRun {
  win::HWND owner = nullptr;
  win::HMENU file = nullptr;
  win::DWORD start = 0;
  bool checked = false;
} menuRun;

void menuStep(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
  MenuRun& r = menuRun;
  win::RECT entry{};
  if (r.checked || !win::test::MenuEntryRect(r.owner, r.file, 1, &entry)) return;
  Display* user = menuUser;
  win::HWND popup = win::WindowFromPoint(centreOf(entry));
  win::RECT outer{};
  win::GetWindowRect(popup, &outer);
  win::test::Image buffer = win::test::WindowImage(popup, true);
  Window root = DefaultRootWindow(user), xw = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(user, root, root, outer.left + 2, outer.top + 2, &x, &y, &xw);
  auto w = static_cast<unsigned>(buffer.width), h = static_cast<unsigned>(buffer.height);
  int inWindow = xw ? differingPixels(XGetImage(user, xw, 0, 0, w, h, AllPlanes, ZPixmap), buffer) : -1;
  int onScreen = differingPixels(XGetImage(user, root, outer.left, outer.top, w, h, AllPlanes, ZPixmap), buffer);
  // The first presentation may still be on its way.
  if ((inWindow != 0 || onScreen != 0) && win::GetTickCount() - r.start < x11queue::kPatience) return;
  r.checked = true;
  check(inWindow == 0, "the open pop-up shows its buffer (" + std::to_string(inWindow) + " pixels differ)");
  check(onScreen == 0, "the screen shows the open pop-up (" + std::to_string(onScreen) + " pixels differ)");
  XWindowAttributes a{};
  check(xw && XGetWindowAttributes(user, xw, &a) && a.colormap == DefaultColormap(user, DefaultScreen(user)),
        "the pop-up uses the screen's colormap");
  int grab = XGrabKeyboard(user, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (grab == GrabSuccess) XUngrabKeyboard(user, CurrentTime);
  check(grab == AlreadyGrabbed, "the keyboard is the menu's while it tracks");
  clickAt(user, centreOf(entry));
}

void menuCase(Display* user) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = menuProc;
  wc.lpszClassName = "SmokeMenus";
  wc.hbrBackground = win::CreateSolidBrush(win::RGB(255, 255, 255));
  win::RegisterClassA(&wc);
  win::HMENU bar = win::CreateMenu(), file = win::CreatePopupMenu();
  win::InsertMenuA(file, ~0u, win::MF_BYPOSITION, 100, "&Open\tCtrl+O");
  win::InsertMenuA(file, ~0u, win::MF_BYPOSITION, 101, "&Save");
  win::InsertMenuA(file, ~0u, win::MF_BYPOSITION | win::MF_SEPARATOR, 0, nullptr);
  win::InsertMenuA(file, ~0u, win::MF_BYPOSITION, 102, "E&xit");
  win::InsertMenuA(bar, ~0u, win::MF_BYPOSITION | win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(file), "&File");
  win::HWND owner = win::CreateWindowExA(0, "SmokeMenus", "Menus", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 300,
                                         200, 240, 160, nullptr, bar, nullptr, nullptr);
  check(pumpUntil([] { return got("menus painted"); }), "the menu window paints");
  check(pumpUntil([&] { return x11queue::viewable(user, "Menus"); }), "the menu window shows");
  win::RECT title{};
  check(win::test::MenuEntryRect(owner, bar, 0, &title), "the menu line shows File");
  menuUser = user;
  menuRun = {owner, file, win::GetTickCount(), false};
  win::UINT_PTR timer = win::SetTimer(nullptr, 0, 30, menuStep);
  clickAt(user, centreOf(title));
  check(pumpUntil([] { return got("command 101"); }, 2 * x11queue::kPatience), "a click on Save gives WM_COMMAND 101");
  win::KillTimer(nullptr, timer);
  check(menuRun.checked, "the pop-up opened from a press on its title");
  int grab = XGrabKeyboard(user, DefaultRootWindow(user), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  check(grab == GrabSuccess, "the menu gives the keyboard back when it ends");
  if (grab == GrabSuccess) XUngrabKeyboard(user, CurrentTime);
  XSync(user, False);
  win::DestroyWindow(owner);
}

// A framework window takes the click too: its button event counts y from
// the bottom of the client area.
std::string frameworkPress;
int onFrameworkDown(vwindow*, vevent* e) {
  frameworkPress = std::to_string(veventGetX(e)) + "," + std::to_string(veventGetY(e));
  return 1;
}

void frameworkCase(Display* user) {
  vsysStartup();
  vwindowEnsureStartup();
  auto* c = vclassSpawnOf<vwindowClassRec>(vwindowGetDefaultClass());
  vclassSetName(c, vscribeLiteral("smokeWindow"));
  c->handleButtonDown = onFrameworkDown;
  auto* w = static_cast<vwindow*>(vinstanceCreate(c));
  vwindowSetTitleScribe(w, vscribeLiteral("Framework"));
  w->rect = {500, 300, 200, 120};
  vwindowOpen(w);
  check(pumpUntil([&] { return x11queue::viewable(user, "Framework"); }), "the framework window shows");
  win::RECT client{};
  win::GetClientRect(w->native->hwnd, &client);
  win::POINT at{50, 40};
  win::ClientToScreen(w->native->hwnd, &at);
  clickAt(user, at);
  check(pumpUntil([] { return !frameworkPress.empty(); }), "the framework window takes the click");
  std::string expected = "50," + std::to_string(client.bottom - 40 - 1);
  check(frameworkPress == expected, "the framework's button event at " + frameworkPress + ", not " + expected);
  vwindowDestroy(w);
  pumpUntil([&] { return !x11queue::windowTitled(user, "Framework"); });
}

// Two windows shown one after the other before either is mapped: the
// activation goes to the second once and stays there, and so does the X
// focus.
std::vector<std::string> activations;
int activationCloses = 0;
win::LRESULT activationProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
  if (m == win::WM_CLOSE) {
    ++activationCloses;
    return 0;
  }
  if (m == win::WM_ACTIVATE) {
    char title[16] = "";
    win::GetWindowTextA(h, title, sizeof title);
    activations.push_back(std::string(title) + (win::LOWORD(static_cast<std::uintptr_t>(w)) ? " on" : " off"));
  }
  return win::DefWindowProcA(h, m, w, l);
}

void activationCase(Display* user) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = activationProc;
  wc.lpszClassName = "SmokeActivation";
  win::RegisterClassA(&wc);
  win::HWND one = win::CreateWindowExA(0, "SmokeActivation", "One", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 50,
                                       450, 200, 100, nullptr, nullptr, nullptr, nullptr);
  win::HWND two = win::CreateWindowExA(0, "SmokeActivation", "Two", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 300,
                                       450, 200, 100, nullptr, nullptr, nullptr, nullptr);
  Window focus = 0;
  int revert = 0;
  pumpUntil([&] {
    XGetInputFocus(user, &focus, &revert);
    return focus && focus == x11queue::windowTitled(user, "Two") && !activations.empty() &&
           activations.back() == "Two on";
  });
  // A close request sent now comes after every focus change the server has
  // made so far: once it is heard, any late activation would be too.
  x11queue::sendClose(user, x11queue::windowTitled(user, "One"));
  pumpUntil([] { return activationCloses > 0; });
  std::string joined;
  for (const std::string& a : activations) joined += a + "; ";
  check(joined == "One on; One off; Two on; ", "the second window shown keeps the activation: " + joined);
  check(win::GetActiveWindow() == two, "the second window is active");
  XGetInputFocus(user, &focus, &revert);
  check(focus && focus == findWindow(user, "Two"), "the X focus is on the second window");
  win::DestroyWindow(one);
  win::DestroyWindow(two);
}

// A window manager on a connection of its own, served between the
// program's turns: it maps the windows it is asked to while it is not
// busy, giving each the keyboard as it maps it, and answers requests for
// frame extents (with none) when told to.
struct LateManager {
  Display* d = XOpenDisplay(nullptr);
  Atom ask = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
  std::vector<Window> waiting, asking;
  bool busy = false, answering = false;
  int answered = 0;

  LateManager() {
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
    XChangeProperty(d, DefaultRootWindow(d), supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&ask), 1);
    XSync(d, False);
  }
  ~LateManager() {
    XDeleteProperty(d, DefaultRootWindow(d), supported);
    XCloseDisplay(d);
  }
  void serve() {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapRequest) waiting.push_back(e.xmaprequest.window);
      if (e.type == ClientMessage && e.xclient.message_type == ask) asking.push_back(e.xclient.window);
    }
    for (; !busy && !waiting.empty(); waiting.erase(waiting.begin())) {
      XMapWindow(d, waiting.front());
      XSetInputFocus(d, waiting.front(), RevertToParent, CurrentTime);
    }
    for (; answering && !asking.empty(); asking.erase(asking.begin()), ++answered) {
      long none[4] = {0, 0, 0, 0};
      XChangeProperty(d, asking.front(), extents, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(none), 4);
    }
    XSync(d, False);
  }
};

// A window manager that takes two windows the program showed only after
// the program gave the keyboard back to an older one, and focuses each as
// it maps it: the older one keeps the activation and gets the X focus
// back. A focus the manager gives later, as the user asks, is followed.
void lateManagerCase(Display* user) {
  LateManager wm;
  const auto open = [](const char* title, int x) {
    return win::CreateWindowExA(0, "SmokeActivation", title, win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, x, 450, 150,
                                100, nullptr, nullptr, nullptr, nullptr);
  };
  const auto focusIs = [&](const char* title) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(user, &focus, &revert);
    return focus && focus == x11queue::windowTitled(user, title);
  };
  win::HWND older = open("Older", 50);
  check(pumpUntil([&] { return wm.serve(), focusIs("Older"); }), "late manager: the first window takes the keyboard");
  wm.busy = true;
  win::HWND first = open("Late 1", 250), second = open("Late 2", 450);
  win::SetActiveWindow(older);
  check(pumpUntil([&] { return wm.serve(), wm.waiting.size() == 2; }), "late manager: both windows wait to be mapped");
  activations.clear();
  wm.busy = false;
  wm.serve();
  // Answered once the program saw both maps: after the focus given at each.
  wm.answering = true;
  check(pumpUntil([&] { return wm.serve(), wm.answered >= 2; }), "late manager: the program asks twice, once a map");
  const int closes = activationCloses;
  x11queue::sendClose(user, x11queue::windowTitled(user, "Older"));
  pumpUntil([&] { return activationCloses > closes; });
  std::string joined;
  for (const std::string& a : activations) joined += a + "; ";
  check(joined.empty() && win::GetActiveWindow() == older,
        "late manager: the older window keeps the activation: " + joined);
  check(pumpUntil([&] { return focusIs("Older"); }), "late manager: the X focus goes back to the older window");
  XSetInputFocus(wm.d, x11queue::windowTitled(wm.d, "Late 1"), RevertToParent, CurrentTime);
  XSync(wm.d, False);
  check(pumpUntil([&] { return win::GetActiveWindow() == first; }), "late manager: a focus given later activates");
  for (win::HWND h : {second, first, older}) win::DestroyWindow(h);
  pumpUntil([&] { return !x11queue::windowTitled(user, "Older"); });
}

// The user's side of a selection request: the converted property's type
// and bytes (type 0: refused or no answer).
struct Converted {
  Atom type = 0;
  std::string bytes;
};
Converted askSelection(Display* user, Window requestor, const char* target) {
  Atom clipboard = XInternAtom(user, "CLIPBOARD", False), asked = XInternAtom(user, target, False);
  Atom property = XInternAtom(user, "SMOKE_PASTE", False);
  XConvertSelection(user, clipboard, asked, property, requestor, CurrentTime);
  XFlush(user);
  XEvent e{};
  Converted c;
  bool answered = false;
  pumpUntil([&] { return answered = answered || XCheckTypedWindowEvent(user, requestor, SelectionNotify, &e); });
  if (!answered || e.xselection.property == 0) return c;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(user, requestor, property, 0, 1 << 20, True, AnyPropertyType, &c.type, &format, &n, &after, &data);
  if (data) c.bytes.assign(reinterpret_cast<char*>(data), format == 32 ? n * sizeof(long) : n);
  if (data) XFree(data);
  return c;
}

// Another program on a connection and thread of its own: it takes the
// CLIPBOARD with UTF-8 text and serves it until stopped, in pieces of
// `piece` bytes (the incremental transfer) when that is shorter.
class OtherProgram {
 public:
  OtherProgram(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {
    thread_ = std::thread([this] { run(); });
    while (!ready_) std::this_thread::yield();
  }
  ~OtherProgram() {
    stop_ = true;
    thread_.join();
  }
  bool owns() const { return owns_; }

 private:
  void run() {
    Display* d = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    owns_ = XGetSelectionOwner(d, clipboard) == w;
    ready_ = true;
    Window sendingTo = 0;
    Atom sendingAs = 0;
    std::size_t sent = 0;
    auto put = [&](Window to, Atom property, Atom type, int format, const void* data, std::size_t n) {
      XChangeProperty(d, to, property, type, format, PropModeReplace, static_cast<const unsigned char*>(data),
                      static_cast<int>(n));
    };
    while (!stop_) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& rq = e.xselectionrequest;
          XEvent reply{};
          reply.xselection = {SelectionNotify, 0, True, d, rq.requestor, rq.selection, rq.target, 0, rq.time};
          if (rq.target == utf8 && text_.size() > piece_) {
            XSelectInput(d, rq.requestor, PropertyChangeMask);
            long size = static_cast<long>(text_.size());
            put(rq.requestor, rq.property, incr, 32, &size, 1);
            sendingTo = rq.requestor, sendingAs = rq.property, sent = 0;
            reply.xselection.property = rq.property;
          } else if (rq.target == utf8) {
            put(rq.requestor, rq.property, utf8, 8, text_.data(), text_.size());
            reply.xselection.property = rq.property;
          }
          XSendEvent(d, rq.requestor, False, NoEventMask, &reply);
        } else if (e.type == PropertyNotify && e.xproperty.window == sendingTo && e.xproperty.atom == sendingAs &&
                   e.xproperty.state == PropertyDelete) {
          // The reader took a piece: the next one, and an empty one at the end.
          std::size_t n = std::min(piece_, text_.size() - sent);
          put(sendingTo, sendingAs, utf8, 8, text_.data() + sent, n);
          sent += n;
          if (n == 0) sendingTo = 0;
        }
      }
      XFlush(d);
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 10);
    }
    XCloseDisplay(d);
  }

  std::string text_;
  std::size_t piece_;
  std::atomic<bool> ready_{false}, owns_{false}, stop_{false};
  std::thread thread_;
};

std::string pasted(win::HWND hwnd) {
  std::string text = "(none)";
  if (!win::OpenClipboard(hwnd)) return "(not opened)";
  if (const char* p = static_cast<const char*>(win::GlobalLock(static_cast<win::HGLOBAL>(win::GetClipboardData(win::CF_TEXT))))) text = p;
  win::CloseClipboard();
  return text;
}

// Text copied by the program (rendered when asked) is read by another
// program as UTF-8 and Latin-1 with LF line ends; text another program
// copies takes the clipboard from ours and is pasted in 1252 with CRLF,
// whole or in pieces.
void clipboardCase(Display* user, win::HWND hwnd) {
  win::OpenClipboard(hwnd);
  win::EmptyClipboard();
  win::SetClipboardData(win::CF_TEXT, nullptr);
  win::CloseClipboard();
  Window requestor = XCreateSimpleWindow(user, DefaultRootWindow(user), 0, 0, 1, 1, 0, 0, 0);
  Converted targets = askSelection(user, requestor, "TARGETS");
  std::vector<Atom> offered(reinterpret_cast<const Atom*>(targets.bytes.data()),
                            reinterpret_cast<const Atom*>(targets.bytes.data() + targets.bytes.size()));
  Atom utf8 = XInternAtom(user, "UTF8_STRING", False);
  check(targets.type == XA_ATOM && std::count(offered.begin(), offered.end(), utf8) == 1 &&
            std::count(offered.begin(), offered.end(), XA_STRING) == 1,
        "TARGETS offers UTF8_STRING and STRING");
  check(!got("render"), "the text is not rendered before it is asked for");
  Converted asUtf8 = askSelection(user, requestor, "UTF8_STRING");
  check(asUtf8.type == utf8 && asUtf8.bytes == "line1\nline2 \xc3\xa9",
        "another program reads the copied text as UTF-8: \"" + asUtf8.bytes + "\"");
  Converted asLatin1 = askSelection(user, requestor, "STRING");
  check(asLatin1.type == XA_STRING && asLatin1.bytes == "line1\nline2 \xe9",
        "another program reads the copied text as Latin-1: \"" + asLatin1.bytes + "\"");
  check(std::count(received.begin(), received.end(), "render") == 1, "the text is rendered once");
  XDestroyWindow(user, requestor);
  XSync(user, False);

  {
    OtherProgram other("pasted\nline2 \xc3\xbc\xe2\x82\xac\xe2\x86\x92", 1 << 20);
    check(other.owns(), "another program takes the CLIPBOARD");
    check(pumpUntil([] { return got("clipboard lost"); }), "the owner hears WM_DESTROYCLIPBOARD");
    check(win::GetClipboardOwner() == nullptr, "the program no longer owns the clipboard");
    std::string text = pasted(hwnd);
    check(text == "pasted\r\nline2 \xfc\x80?", "another program's text is pasted in 1252: \"" + text + "\"");
  }
  std::string long_;
  for (int i = 0; i < 3000; ++i) long_ += "line " + std::to_string(i) + "\n";
  OtherProgram other(long_, 4000);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  check(pasted(hwnd) == expected, "a text sent in pieces is pasted whole");
}

// Presses that reach the connection while the program draws or asks the
// server for something: showing the drawing waits for the server, and
// sending a request reads what is waiting, so either can take them off the
// connection into Xlib's own queue, where a wait on the connection does
// not see them. They still come at once, not at the next event (the click
// that closes a menu, lost until a key is pressed).
void pressWhileDrawingCase(Display* user, win::HWND hwnd, Window xw) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(user, xw, DefaultRootWindow(user), 0, 0, &rx, &ry, &child);
  XTestFakeMotionEvent(user, DefaultScreen(user), rx + 60, ry + 40, 0);
  XSync(user, False);
  pumpUntil([&] {
    win::POINT at{};
    win::GetCursorPos(&at);
    return at.x == rx + 60 && at.y == ry + 40;
  });
  win::KillTimer(nullptr, 1);  // the pump's ticks would end any wait
  constexpr int kTries = 40;
  for (const char* work : {"drawing", "retitling"}) {
    int late = 0;
    for (int i = 0; i < kTries && !late; ++i) {
      received.clear();
      win::MSG m;
      while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageA(&m);
      win::HDC dc = win::GetDC(hwnd);
      if (work[0] == 'd') {
        win::RECT r{0, 0, 20, 20};
        win::FillRect(dc, &r, static_cast<win::HBRUSH>(win::GetStockObject(i % 2 ? win::BLACK_BRUSH : win::WHITE_BRUSH)));
      } else {
        win::SetWindowTextA(hwnd, i % 2 ? "Smoke \xe9" : "Smoke");
      }
      XTestFakeButtonEvent(user, 1, True, 0);
      XTestFakeButtonEvent(user, 1, False, 0);
      XSync(user, False);
      // Only this timer ends a wait that nothing else would: a press that
      // comes after it had waited for the next event, however slow the host.
      win::SetTimer(nullptr, 2, x11queue::kPatience / 3, nullptr);
      bool timedOut = false;
      while (!got("up 60,40") && !timedOut) {
        win::WaitMessage();
        while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) {
          if (m.message == win::WM_TIMER && m.wParam == 2 && !got("up 60,40")) timedOut = true;
          win::DispatchMessageA(&m);
        }
      }
      win::KillTimer(nullptr, 2);
      win::ReleaseDC(hwnd, dc);
      if (timedOut) ++late;
    }
    check(late == 0, std::string("presses sent while ") + work + " come at once (" + std::to_string(late) + " of " +
                         std::to_string(kTries) + " waited for the next event)");
  }
  win::SetWindowTextA(hwnd, "Smoke \xe9");
}

// Windows another program destroys (xdotool windowclose): each framed one
// hears the close a window manager would ask for, a bare pop-up none; one
// that stays open after it (a pop-up too) shows again in a new window with
// its pixels where it was, one its close destroyed goes. A pop-up shows
// where it is asked, sized as it is shown too, with or without a window
// manager (the frames others get are not its own). The program asks nothing
// of a dead window: its connection meets no error.
Display* destroyingUser = nullptr;
int programErrors = 0;
XErrorHandler platformErrors = nullptr;

int countErrors(Display* d, XErrorEvent* e) {
  if (d != destroyingUser) ++programErrors;
  return platformErrors ? platformErrors(d, e) : 0;
}

// The X window is viewable and shows the window's buffer.
bool showsBuffer(Display* user, Window xw, win::HWND h) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(user, xw, &a) || a.map_state != IsViewable) return false;
  const win::test::Image buffer = win::test::WindowImage(h);
  return differingPixels(XGetImage(user, xw, 0, 0, static_cast<unsigned>(buffer.width),
                                   static_cast<unsigned>(buffer.height), AllPlanes, ZPixmap),
                         buffer) == 0;
}

win::LRESULT closingProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
  if (m == win::WM_CLOSE) received.push_back("close");
  if (m == win::WM_PAINT) {
    // Its pixels are its class brush, which the paint erases with.
    win::PAINTSTRUCT ps;
    win::BeginPaint(h, &ps);
    win::EndPaint(h, &ps);
    return 0;
  }
  return win::DefWindowProcA(h, m, w, l);  // its close destroys it
}

// Where the X window's own area lies on the screen.
win::POINT rootPlace(Display* user, Window xw) {
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(user, xw, DefaultRootWindow(user), 0, 0, &x, &y, &child);
  return {x, y};
}

std::string text(win::POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

bool samePlace(win::POINT a, win::POINT b) { return a.x == b.x && a.y == b.y; }

void destroyedCase(Display* user) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = closingProc;
  wc.lpszClassName = "SmokeClosing";
  wc.hbrBackground = win::CreateSolidBrush(win::RGB(120, 200, 120));
  win::RegisterClassA(&wc);
  destroyingUser = user;
  platformErrors = XSetErrorHandler(countErrors);
  struct Row {
    const char* title;
    const char* windowClass;
    win::DWORD style;
    bool closable, stays;
    bool sizedAsShown;  // given another size before it is mapped
  };
  const Row rows[] = {{"Destroyed, kept open", "Smoke", win::WS_OVERLAPPEDWINDOW, true, true, false},
                      {"Destroyed, closed", "SmokeClosing", win::WS_OVERLAPPEDWINDOW, true, false, false},
                      {"Destroyed pop-up", "Smoke", win::WS_POPUP, false, true, false},
                      {"Destroyed pop-up, sized as it shows", "Smoke", win::WS_POPUP, false, true, true}};
  const win::POINT asked{420, 300};
  for (const Row& row : rows) {
    const std::string what = std::string(row.title) + ": ";
    win::HWND h = win::CreateWindowExA(0, row.windowClass, row.title, row.style | win::WS_VISIBLE, asked.x, asked.y,
                                       160, 90, nullptr, nullptr, nullptr, nullptr);
    if (row.sizedAsShown)
      win::SetWindowPos(h, nullptr, 0, 0, 170, 95, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    const bool popup = row.style == win::WS_POPUP;
    // Shown with all its pixels: nothing is drawn as it is destroyed.
    Window first = 0;
    const bool shown = pumpUntil([&] {
      return (first = x11queue::windowTitled(user, row.title)) && showsBuffer(user, first, h) &&
             (!popup || samePlace(rootPlace(user, first), asked));
    });
    check(shown, what + "shown with its pixels" + (popup ? " at " + text(asked) : "") + ": " +
                     (first ? text(rootPlace(user, first)) : "not shown"));
    if (!first) continue;
    const win::POINT was = rootPlace(user, first);
    received.clear();
    XDestroyWindow(user, first);
    XSync(user, False);
    Window again = 0;
    const auto done = [&] {
      if (!row.stays) return !win::IsWindow(h);
      again = x11queue::windowTitled(user, row.title);
      return again && again != first && showsBuffer(user, again, h) && samePlace(rootPlace(user, again), was);
    };
    const bool ended = pumpUntil(done);
    check(ended, what + (row.stays ? "shown again with its pixels at " + text(was) + ": " +
                                         (again ? text(rootPlace(user, again)) : "not shown")
                                   : "its close destroyed it"));
    check(got("close") == row.closable, what + (row.closable ? "no close heard" : "a close heard"));
    if (win::IsWindow(h)) win::DestroyWindow(h);
  }
  // The window shown last asked the server for its frame: every failure
  // of a request before it has come back by then.
  check(programErrors == 0, std::to_string(programErrors) + " requests of the program failed");
  XSetErrorHandler(platformErrors);
}

// A window the server can no longer draw (destroyed behind the program's
// back) is told on standard error, once however often it is drawn; once
// the program is idle it shows again in a new window with its pixels (by
// then, not in a later case that plays the window manager).
void undrawnCase(Display* user, win::HWND hwnd, Window xw) {
  std::FILE* caught = std::tmpfile();
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fileno(caught), 2);
  const win::POINT was = rootPlace(user, xw);
  XDestroyWindow(user, xw);
  XSync(user, False);
  std::string told;
  auto read = [&] {
    char buffer[512];
    for (ssize_t n; (n = pread(fileno(caught), buffer, sizeof buffer, static_cast<off_t>(told.size()))) > 0;)
      told.append(buffer, static_cast<std::size_t>(n));
    return !told.empty();
  };
  // Each colour unlike the one before, so that each is presented.
  for (int brush : {win::GRAY_BRUSH, win::BLACK_BRUSH, win::WHITE_BRUSH}) {
    win::HDC dc = win::GetDC(hwnd);
    win::RECT r{0, 0, 20, 20};
    win::FillRect(dc, &r, static_cast<win::HBRUSH>(win::GetStockObject(brush)));
    win::ReleaseDC(hwnd, dc);
    pumpUntil(read);
  }
  dup2(saved, 2);
  close(saved);
  std::fclose(caught);
  check(std::count(told.begin(), told.end(), '\n') == 1 && told.find("a window stays undrawn") != std::string::npos,
        "an undrawn window is told once: \"" + told + "\"");
  check(pumpUntil([&] {
          const Window again = findWindow(user, "Smoke \xe9");
          return again && again != xw && showsBuffer(user, again, hwnd) && samePlace(rootPlace(user, again), was);
        }),
        "the window destroyed shows again with its pixels at " + text(was));
}

}  // namespace

// With the argument `destroyed`, under a window manager (x11_smoke.sh
// --wm): only the windows another program destroys.
int main(int argc, char** argv) {
  XInitThreads();  // another program's connection lives on a thread
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Smoke";
  wc.hbrBackground = win::CreateSolidBrush(win::RGB(200, 220, 255));
  win::RegisterClassA(&wc);
  if (argc > 1 && std::strcmp(argv[1], "destroyed") == 0) {
    Display* user = XOpenDisplay(nullptr);
    if (!user || !x11queue::managerFrames(user)) {
      std::fprintf(stderr, "FAILED: no window manager came up\n");
      return 1;
    }
    destroyedCase(user);
    XCloseDisplay(user);
    vsysRunExitHandlers();
    if (failures) return 1;
    std::printf("x11 smoke, destroyed windows under a window manager: all checks hold\n");
    return 0;
  }
  win::HWND hwnd = win::CreateWindowExA(0, "Smoke", "Smoke \xe9", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 40, 30,
                                        200, 120, nullptr, nullptr, nullptr, nullptr);
  check(hwnd != nullptr, "the window opens");
  check(pumpUntil([] { return got("paint"); }), "the window paints");

  Display* user = XOpenDisplay(nullptr);
  if (!user) {
    std::fprintf(stderr, "FAILED: a second connection to the display\n");
    return 1;
  }
  Window xw = 0;
  pumpUntil([&] { return (xw = findWindow(user, "Smoke \xe9")) != 0; });
  check(xw != 0, "the X window is found by its Latin-1 WM_NAME");
  if (!xw) return 1;

  // The pixels on the server are the window's buffer, once its
  // presentation has reached the server.
  win::test::Image buffer = win::test::WindowImage(hwnd);
  auto imageDiffers = [&] {
    return differingPixels(XGetImage(user, xw, 0, 0, static_cast<unsigned>(buffer.width),
                                     static_cast<unsigned>(buffer.height), AllPlanes, ZPixmap),
                           buffer);
  };
  int differ = -1;
  pumpUntil([&] { return (differ = imageDiffers()) == 0; });
  check(differ >= 0, "the window's image reads back");
  check(differ == 0, "the window shows its buffer (" + std::to_string(differ) + " pixels differ)");

  // The title as UTF-8.
  Atom netName = XInternAtom(user, "_NET_WM_NAME", False), utf8 = XInternAtom(user, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(user, xw, netName, 0, 64, False, utf8, &type, &format, &n, &after, &data);
  check(data && std::string(reinterpret_cast<char*>(data), n) == "Smoke \xc3\xa9", "_NET_WM_NAME is UTF-8");
  if (data) XFree(data);

  // A click at (50, 40) of the window and the key "a".
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(user, xw, DefaultRootWindow(user), 0, 0, &rx, &ry, &child);
  XTestFakeMotionEvent(user, DefaultScreen(user), rx + 50, ry + 40, 0);
  XTestFakeButtonEvent(user, 1, True, 0);
  XTestFakeButtonEvent(user, 1, False, 0);
  KeyCode a = XKeysymToKeycode(user, XK_a);
  XTestFakeKeyEvent(user, a, True, 0);
  XTestFakeKeyEvent(user, a, False, 0);
  XSync(user, False);
  check(pumpUntil([] { return got("char 61"); }), "the key arrives");
  std::vector<std::string> input;
  for (const std::string& r : received)
    if (r != "paint") input.push_back(r);
  std::string joined;
  for (const std::string& r : input) joined += r + "; ";
  check(joined == "down 50,40; up 50,40; key 41; char 61; ", "click and key: " + joined);
  pressWhileDrawingCase(user, hwnd, xw);

  // The window manager's close request.
  x11queue::sendClose(user, xw);
  check(pumpUntil([] { return got("close"); }), "WM_DELETE_WINDOW gives WM_CLOSE");
  check(win::IsWindow(hwnd) != 0, "WM_CLOSE does not destroy by itself");

  menuCase(user);
  clipboardCase(user, hwnd);
  frameworkCase(user);
  activationCase(user);
  destroyedCase(user);
  undrawnCase(user, hwnd, xw);
  lateManagerCase(user);

  XCloseDisplay(user);
  win::DestroyWindow(hwnd);
  vsysRunExitHandlers();
  if (failures) return 1;
  std::printf("x11 smoke: all checks hold\n");
  return 0;
}
