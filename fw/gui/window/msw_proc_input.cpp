// The window procedure's input: pointer motion with enter and leave,
// presses with click counting, grabs and the modal rules, forwarding of
// presses that closed a modal window, and keys with their characters.
#include <cstdlib>

#include "fw/core/sys.h"
#include "fw/gui/window/msw_proc_internal.h"

namespace {

// Shorthand for the procedure's shared state record. Every helper below reads and writes this same
// record, so click, grab, pointer and key state carry over from one message to the next.
vwindowMSWProcState& P() { return _vwindowMSWProc(); }

// Each half of lParam is sign-extended from 16 bits, so a point left of or above the client area
// comes out negative: a low half of 0xFFFE gives -2, not 65534.
int low16(win::LPARAM v) { return static_cast<std::int16_t>(v & 0xFFFF); }
int high16(win::LPARAM v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }
// Packs x into the low 16 bits and y into the high 16 bits, cutting each to 16 bits. It reverses
// low16/high16 for values in -32768..32767: x -2, y 5 gives 0x0005FFFE.
win::LPARAM pointParam(int x, int y) {
  return static_cast<win::LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}
// Mask of the three button flags in a mouse message's wParam; a move carrying any of them is a
// drag.
constexpr win::WPARAM kAnyButton = win::MK_LBUTTON | win::MK_MBUTTON | win::MK_RBUTTON;

// Turns a top-down client row into the framework's bottom-up row: with a height of 100, row 0
// becomes 99 and row 99 becomes 0.
int flipped(vwindow* w, int y) { return w->rect.height - y - 1; }

// ---- Pointer motion ---------------------------------------------------------------------

bool spurious(win::POINT screen, win::WPARAM flags) {
  // A move is spurious when it lands exactly on the last recorded screen point. It is also
  // spurious when the countdown still runs, a button is held and the move is within half the
  // double-click size of that point. With halfClickWidth 2 and ncPoint (100,50), a drag to
  // (102,49) is spurious and (103,50) is not.
  vwindowMSWProcState& p = P();
  if (screen.x == p.ncPoint.x && screen.y == p.ncPoint.y) return true;
  return p.ncCountdown > 0 && (flags & kAnyButton) && std::abs(screen.x - p.ncPoint.x) <= p.halfClickWidth &&
         std::abs(screen.y - p.ncPoint.y) <= p.halfClickHeight;
}

// Leave to the window the pointer was over, enter to the new one.
void crossing(vwindow* w, win::POINT screen, int x, int y, std::uint32_t mods, int held) {
  vwindowMSWProcState& p = P();
  // The handle under the screen point can differ from hwnd, for example while a grab sends the
  // moves to w.
  win::HWND under = win::WindowFromPoint(screen);
  // Enter and leave fire only when the handle under the pointer changes.
  if (under == p.pointerHwnd) return;
  vwindow* old = p.pointerWindow;
  vwindow* now = _vwindowMSWLookup(under);
  // The state changes before either dispatch, so a handler that causes another move finds the same
  // handle and does not fire again.
  p.pointerHwnd = under;
  p.pointerWindow = now;
  // The leave goes only to a window still open. Both events carry w's coordinates, flipped by w's
  // height, not coordinates in old's or now's own space.
  if (old && vwindowIsOpen(old)) veventDispatch(veventCreateLeave(old, x, flipped(w, y), mods, held, p.clickCount));
  if (now) veventDispatch(veventCreateEnter(now, x, flipped(w, y), mods, held, p.clickCount));
}

// Peeks, without removing anything, for another queued move for this handle with a button down. If
// one is waiting, this drag is not the last one of its run.
bool moreDragWaiting(win::HWND hwnd) {
  win::MSG m;
  return win::PeekMessageA(&m, hwnd, win::WM_MOUSEMOVE, win::WM_MOUSEMOVE, win::PM_NOREMOVE) &&
         (m.wParam & kAnyButton);
}

// ---- Presses ------------------------------------------------------------------------------

int buttonNumber(win::UINT message) {
  // Middle is 1 and right is 2; every other message, the left button's included, gives 0. The
  // result indexes kButtonBits.
  switch (message) {
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP: return 1;
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP: return 2;
    default: return 0;
  }
}

// The modifier bit added to a press event for its button, indexed by buttonNumber.
constexpr std::uint32_t kButtonBits[] = {16, 32, 64};

// Same window, within the interval and half the double-click size: one
// more click, never past what the event's 8-bit field holds.
int countClick(win::HWND hwnd, int x, int y, win::DWORD time) {
  vwindowMSWProcState& p = P();
  // Dividing by 1000000 brings the interval to the millisecond scale of GetMessageTime.
  auto interval = static_cast<win::DWORD>(veventGetDoubleClickInterval() / 1000000);
  // The DWORD subtraction still works when the tick counter wraps: a clickTime of 0xFFFFFF00 and a
  // time of 0x00000010 give 0x110, which is 272 ms.
  bool again = p.clickCount > 0 && hwnd == p.clickHwnd && static_cast<win::DWORD>(time - p.clickTime) <= interval &&
               std::abs(x - p.clickX) <= p.halfClickWidth && std::abs(y - p.clickY) <= p.halfClickHeight;
  if (again) {
    // The count stops at 255, the most the event's 8-bit field holds.
    if (p.clickCount < 255) ++p.clickCount;
  } else {
    // A new series starts here. Later clicks are measured against this first press's position, not
    // against the previous click.
    p.clickCount = 1;
    p.clickHwnd = hwnd;
    p.clickX = x;
    p.clickY = y;
  }
  // The time is updated on every click, so the interval runs from the previous click while the
  // distance runs from the series' first click.
  p.clickTime = time;
  return p.clickCount;
}

win::LRESULT press(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  vwindowMSWProcState& p = P();
  int x = low16(lParam), y = high16(lParam);
  int held = 0;
  // held is the count of buttons reported as held. The grab below is taken only when it is 0, and
  // the event reports held + 1, which includes this button.
  std::uint32_t mods = vwindowMSWButtonModifiers(message, wParam, nullptr, &held);
  win::POINT screen{x, y};
  win::ClientToScreen(hwnd, &screen);
  vwindow* modal = vwindowMSWGetCurrentModal();
  win::HWND under = nullptr;
  bool outside = false;
  if (modal) {
    under = win::WindowFromPoint(screen);
    vwindow* uw = _vwindowMSWLookup(under);
    // With a modal window up, the press is outside when the window under the point is neither this
    // handle nor w and is either not a framework window or one that accepts focus. A click on
    // another application's window is therefore outside.
    outside = under != hwnd && uw != w && (!uw || (uw->flags & vwindowACCEPTS_FOCUS));
  }
  // A first press inside takes the button grab for w. Any grab held by a different window is
  // released first, so only one window holds it at a time.
  if (!outside && held == 0) {
    if (p.buttonGrab && p.buttonGrab != w) vwindowMSWButtonRelease(p.buttonGrab);
    vwindowMSWButtonGrab(w);
    p.buttonGrab = w;
    p.buttonGrabHwnd = hwnd;
  }
  int button = buttonNumber(message);
  // Outside presses are counted too.
  int clicks = countClick(hwnd, x, y, static_cast<win::DWORD>(win::GetMessageTime()));
  // The event goes to w whether the press is outside or not.
  veventDispatch(veventCreateButtonDown(w, x, flipped(w, y), mods | kButtonBits[button], held + 1, clicks, button));
  if (!outside) return _vwindowMSWDefault(hwnd, message, wParam, lParam);
  // An outside press is delivered again to the window under the point only if dispatching it
  // changed the modal window. Otherwise it is swallowed and 0 is returned.
  if (vwindowMSWGetCurrentModal() != modal && under) _vwindowMSWForwardClick(message, wParam, screen, under);
  return 0;
}

win::LRESULT release(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  vwindowMSWProcState& p = P();
  // This is the release paired with a forwarded press. The flag is cleared and no event is
  // dispatched; on an old system the release is posted back to hwnd.
  if (p.forwardedClick) {
    p.forwardedClick = false;
    if (_vwindowMSWOldSystem()) win::PostMessageA(hwnd, message, wParam, lParam);
    return 0;
  }
  int held = 0;
  std::uint32_t mods = vwindowMSWButtonModifiers(message, wParam, nullptr, &held);
  int button = buttonNumber(message);
  // A release numbered 0, which is the left button, ends the countdown of spurious moves.
  if (button == 0) p.ncCountdown = 0;
  // The grab fields are cleared before vwindowMSWButtonRelease runs, so a nested call meets no
  // grab.
  if (held == 0 && p.buttonGrab) {
    vwindow* g = p.buttonGrab;
    p.buttonGrab = nullptr;
    p.buttonGrabHwnd = nullptr;
    vwindowMSWButtonRelease(g);
  }
  int x = low16(lParam), y = high16(lParam);
  // The release of a press the modal window refused ends nothing there.
  if (!vwindowMSWBlockedBy(w)) veventDispatch(veventCreateButtonUp(w, x, flipped(w, y), mods, held, p.clickCount, button));
  return _vwindowMSWDefault(hwnd, message, wParam, lParam);
}

// ---- Keys -----------------------------------------------------------------------------------

std::uint8_t keyByte(win::LPARAM lParam) {
  // Builds the byte in the layout the state record documents.
  std::uint8_t b = 0;
  // Bit 29 of lParam is the context code, which is set while Alt is down.
  if (lParam & (1 << 29)) b |= 32;
  // The low bit of GetKeyState is the toggle state, so this tests whether Caps Lock is on.
  if (win::GetKeyState(static_cast<int>(win::VK_CAPITAL)) & 1) b |= 64;
  // A negative GetKeyState means the key is down.
  if (win::GetKeyState(static_cast<int>(win::VK_SHIFT)) < 0) b |= 16;
  if (win::GetKeyState(static_cast<int>(win::VK_CONTROL)) < 0) b |= 8;
  return b;
}

// The modifiers as of the previous key message; then this one's are kept.
std::uint32_t takeModifiers(win::LPARAM lParam) {
  vwindowMSWProcState& p = P();
  std::uint32_t mods = vwindowMSWKeyModifiers(p.keyByte, lParam);
  p.keyByte = keyByte(lParam);
  return mods;
}

void pointerIn(vwindow* w, win::HWND hwnd, int* x, int* y) {
  // The position at the time of the message, not the current one, as two signed 16-bit halves. It
  // is converted to client coordinates and flipped.
  win::DWORD pos = win::GetMessagePos();
  win::POINT pt{static_cast<std::int16_t>(pos & 0xFFFF), static_cast<std::int16_t>(pos >> 16)};
  win::ScreenToClient(hwnd, &pt);
  *x = static_cast<std::int16_t>(pt.x);
  *y = static_cast<std::int16_t>(flipped(w, pt.y));
}

// Bits 16-23 of lParam hold the scan code, 0..255, which is why scans has 256 entries.
int scanOf(win::LPARAM lParam) { return static_cast<int>((lParam >> 16) & 0xFF); }

// Only the low byte of the character is kept.
int toFramework(win::WPARAM c) { return static_cast<int>(c & 0xFF); }

win::LRESULT keyDown(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  vwindowMSWProcState& p = P();
  // The modifiers come from the previous key message's byte; this message's byte is stored for the
  // next one.
  std::uint32_t mods = takeModifiers(lParam);
  auto vk = static_cast<win::UINT>(wParam);
  // Alt+Tab arrives as a system key, and its Alt is dropped from the event.
  if (message == win::WM_SYSKEYDOWN && vk == win::VK_TAB) mods &= ~veventMOD_ALT;
  // Bit 24 of lParam is the extended-key flag.
  std::uint32_t key = vwindowMSWKeyCode(vk, (lParam >> 24) & 1);
  // Letters are lowered unless Shift is held, so 'A' becomes 'a'. Caps Lock plays no part here.
  if (key >= 'A' && key <= 'Z' && !(mods & veventMOD_SHIFT)) key += 'a' - 'A';
  win::MSG m;
  // Looks for a character message from the same keystroke. The range runs from WM_CHAR to
  // WM_SYSDEADCHAR, and the identical lParam ties that message to this press.
  bool waiting = win::PeekMessageA(&m, hwnd, win::WM_CHAR, win::WM_SYSDEADCHAR, win::PM_NOREMOVE) && m.lParam == lParam;
  int character = waiting ? toFramework(m.wParam) : 0;
  // When there is no key code and Control is held, the unshifted character comes from the key map.
  // Otherwise the translated character is used.
  if (key == 0) {
    win::UINT c = (mods & veventMOD_CONTROL) ? win::MapVirtualKeyA(vk, win::MAPVK_VK_TO_CHAR) : 0;
    key = static_cast<std::uint32_t>(c ? toFramework(c) : character);
  }
  int x, y;
  pointerIn(w, hwnd, &x, &y);
  // Only a plain WM_CHAR is shown; dead and system characters give 0.
  int shown = waiting && m.message == win::WM_CHAR ? character : 0;
  vwindowMSWProcState::Scan& s = p.scans[scanOf(lParam)];
  // The record lets _vwindowMSWChar skip a second event for the same keystroke. It also gives the
  // key up the key and character of its press; result is filled in after dispatch.
  s = {static_cast<std::uint8_t>(character), waiting, static_cast<std::uint16_t>(key), 0};
  int handled = veventDispatch(veventCreateKeyDown(w, x, y, vk, mods, key, shown));
  // Alt+F6 in a modal window counts as handled and so never reaches default processing.
  if (message == win::WM_SYSKEYDOWN && vk == win::VK_F6 && (w->flags & vwindowMODAL)) handled = 1;
  p.scans[scanOf(lParam)].result = handled;
  return handled ? 0 : _vwindowMSWDefault(hwnd, message, wParam, lParam);
}

win::LRESULT keyUp(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  std::uint32_t mods = takeModifiers(lParam);
  // The press's record supplies the key and the character. Clearing it keeps them from reaching a
  // later press with the same scan code.
  vwindowMSWProcState::Scan& s = P().scans[scanOf(lParam)];
  std::uint32_t key = s.key;
  int character = s.character;
  s = {};
  int x, y;
  pointerIn(w, hwnd, &x, &y);
  int handled = veventDispatch(veventCreateKeyUp(w, x, y, static_cast<std::uint32_t>(wParam), mods, key, character));
  return handled ? 0 : _vwindowMSWDefault(hwnd, message, wParam, lParam);
}

}  // namespace

win::LRESULT _vwindowMSWMouseMove(vwindow* w, win::HWND hwnd, win::WPARAM wParam, win::LPARAM lParam) {
  vwindowMSWProcState& p = P();
  int x = low16(lParam), y = high16(lParam);
  win::POINT screen{x, y};
  win::ClientToScreen(hwnd, &screen);
  // A spurious move only counts down and goes to default processing; it dispatches no event.
  if (spurious(screen, wParam)) {
    if (p.ncCountdown > 0) --p.ncCountdown;
    return _vwindowMSWDefault(hwnd, win::WM_MOUSEMOVE, wParam, lParam);
  }
  // A real move ends the countdown and becomes the new reference point.
  p.ncCountdown = 0;
  p.ncPoint = screen;
  int kind;
  if (!(wParam & kAnyButton)) {
    // Plain motion goes only to windows that ask for it; drags always go.
    if (!(w->flags & vwindowWANTS_MOTION)) return _vwindowMSWDefault(hwnd, win::WM_MOUSEMOVE, wParam, lParam);
    kind = veventPOINTER_MOTION;
  } else {
    kind = moreDragWaiting(hwnd) ? veventPOINTER_DRAG : veventPOINTER_DRAG_LAST;
  }
  int held = 0;
  std::uint32_t mods = vwindowMSWButtonModifiers(win::WM_MOUSEMOVE, wParam, nullptr, &held);
  // Enter and leave are dispatched before the motion event.
  crossing(w, screen, x, y, mods, held);
  veventDispatch(veventCreatePointerMotion(kind, w, x, flipped(w, y), mods, held, p.clickCount));
  return _vwindowMSWDefault(hwnd, win::WM_MOUSEMOVE, wParam, lParam);
}

win::LRESULT _vwindowMSWButton(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  // The three down messages take the press path; every other message passed here takes the release
  // path.
  bool down = message == win::WM_LBUTTONDOWN || message == win::WM_MBUTTONDOWN || message == win::WM_RBUTTONDOWN;
  return down ? press(w, hwnd, message, wParam, lParam) : release(w, hwnd, message, wParam, lParam);
}

void _vwindowMSWReleaseHeldPress() {
  vwindowMSWProcState& p = P();
  vwindow* w = p.buttonGrab;
  win::HWND hwnd = p.buttonGrabHwnd;
  if (!w) return;
  // A grab whose window has closed, lost its native part or changed handle is dropped with no
  // events and no vwindowMSWButtonRelease.
  if (!vwindowIsOpen(w) || !w->native || w->native->hwnd != hwnd) {
    p.buttonGrab = nullptr;
    p.buttonGrabHwnd = nullptr;
    return;
  }
  struct Button {
    int key;
    win::UINT release;
    win::WPARAM held;
  };
  constexpr Button kButtons[] = {{win::VK_LBUTTON, win::WM_LBUTTONUP, win::MK_LBUTTON},
                                 {win::VK_MBUTTON, win::WM_MBUTTONUP, win::MK_MBUTTON},
                                 {win::VK_RBUTTON, win::WM_RBUTTONUP, win::MK_RBUTTON}};
  win::WPARAM held = 0;
  // Only the buttons still physically down are collected.
  for (const Button& b : kButtons)
    if (win::GetKeyState(b.key) < 0) held |= b.held;
  // Its release already on its way: the left button's stands for it.
  if (!held) held = win::MK_LBUTTON;
  // Shift and Control are set the way a mouse message's wParam carries them.
  win::WPARAM keys = (win::GetKeyState(win::VK_SHIFT) < 0 ? win::MK_SHIFT : 0) |
                     (win::GetKeyState(win::VK_CONTROL) < 0 ? win::MK_CONTROL : 0);
  win::POINT at{};
  win::GetCursorPos(&at);
  win::ScreenToClient(hwnd, &at);
  // Cleared so that release() does not take these releases for the pair of a forwarded press.
  p.forwardedClick = false;
  // Each held button's flag is removed before its release, so each release reports only the
  // buttons still down. With left and right held: WM_LBUTTONUP carries MK_RBUTTON, then
  // WM_RBUTTONUP carries 0.
  for (const Button& b : kButtons) {
    if (!(held & b.held)) continue;
    held &= ~b.held;
    // Stops once a handler has ended the grab or closed the window.
    if (p.buttonGrab != w || !vwindowIsOpen(w)) break;
    release(w, hwnd, b.release, held | keys, pointParam(at.x, at.y));
  }
  // A grab that survived the releases is ended here.
  if (p.buttonGrab == w) {
    p.buttonGrab = nullptr;
    p.buttonGrabHwnd = nullptr;
    vwindowMSWButtonRelease(w);
  }
}

win::LRESULT _vwindowMSWMouseActivate(vwindow* w, win::HWND hwnd, win::WPARAM wParam, win::LPARAM lParam) {
  // A blocked window hands activation to the modal window, with no beep, and the click is eaten.
  if (vwindow* modal = vwindowMSWBlockedBy(w)) {
    _vwindowMSWTurnToModal(modal, false);
    return win::MA_NOACTIVATEANDEAT;
  }
  // A window that does not accept focus is not activated, but it still gets the click.
  if (!(w->flags & vwindowACCEPTS_FOCUS)) return win::MA_NOACTIVATE;
  return _vwindowMSWDefault(hwnd, win::WM_MOUSEACTIVATE, wParam, lParam);
}

// The answer to input refused by the modal window: the modal window is
// made active; the beep comes when it already was (or for the root, or
// always when asked).
void _vwindowMSWTurnToModal(vwindow* modal, bool beep) {
  win::HWND modalHwnd = modal != vwindowGetRoot() && modal->native ? modal->native->hwnd : nullptr;
  if (modalHwnd && win::GetActiveWindow() != modalHwnd)
    win::SetActiveWindow(modalHwnd);
  else
    beep = true;
  if (beep) vwindowBeep();
}

namespace {
// Climbs while the style has WS_CHILD and returns the first ancestor that is not a child, or null
// if the chain ends first.
win::HWND topLevelOf(win::HWND h) {
  while (h && (win::GetWindowLongPtrA(h, win::GWL_STYLE) & win::WS_CHILD)) h = win::GetParent(h);
  return h;
}
}  // namespace

// A window manager activates whatever the user clicks or picks; only the
// modal window may then keep the keyboard. A modal window being opened is
// active before it goes on the stack.
bool _vwindowMSWKeepModalActive(vwindow* w, win::HWND hwnd) {
  vwindow* modal = vwindowMSWBlockedBy(w);
  if (!modal || modal == vwindowGetRoot() || !modal->native) return false;
  win::HWND target = topLevelOf(modal->native->hwnd);
  // Nothing changes when the modal's top-level window is the one being activated, or when it is
  // hidden or minimized.
  if (!target || target == topLevelOf(hwnd) || !win::IsWindowVisible(target) || win::IsIconic(target)) return false;
  win::SetActiveWindow(target);
  return true;
}

void _vwindowMSWForwardClick(win::UINT message, win::WPARAM wParam, win::POINT screen, win::HWND target) {
  vwindowMSWProcState& p = P();
  vwindow* tw = _vwindowMSWLookup(target);
  // A target that is not a framework window is forwarded only on an old system.
  if (!tw && !_vwindowMSWOldSystem()) return;
  // Delivered again, the press meets the check it would have met first
  // time: the framework window it lands in (or the one holding the
  // platform's window it lands in) may be one the modal window blocks.
  for (win::HWND h = target; h; h = win::GetParent(h))
    if (vwindow* holder = _vwindowMSWLookup(h)) {
          if (vwindow* blocking = vwindowMSWBlockedBy(holder)) return _vwindowMSWTurnToModal(blocking, false);
      break;
    }
  // Asks the target which part of it lies under the screen point.
  auto hit = win::SendMessageA(target, win::WM_NCHITTEST, 0, pointParam(screen.x, screen.y));
  vwindow* modal = vwindowMSWGetCurrentModal();
  // A non-client hit, or a target that is not a framework window, is turned into a client press on
  // the modal window while one is up. If the modal window holds a grab, the press is dropped
  // instead.
  if ((hit != win::HTCLIENT || !tw) && modal && modal->native) {
    if (modal->native->flags & vwindowMSW_GRAB) return;
    target = modal->native->hwnd;
    tw = modal;
    hit = win::HTCLIENT;
  }
  win::LPARAM lParam;
  if (hit != win::HTCLIENT) {
    // Uses the same offset between each button-down message and its non-client counterpart.
    // Non-client messages carry the hit code and screen coordinates.
    message = message - win::WM_LBUTTONDOWN + win::WM_NCLBUTTONDOWN;
    wParam = static_cast<win::WPARAM>(hit);
    lParam = pointParam(screen.x, screen.y);
  } else {
    win::POINT c = screen;
    win::ScreenToClient(target, &c);
    // Client messages take client coordinates in the target.
    lParam = pointParam(c.x, c.y);
  }
  // A document window is activated through its parent with WM_MDIACTIVATE; any other target is
  // activated directly.
  if (tw && tw->native && tw->native->nativeKind == vwindowMSW_KIND_DOCUMENT)
    win::SendMessageA(win::GetParent(target), win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(target), 0);
  else
    win::SetActiveWindow(target);
  // When the hit is in the client area of a framework window and no modal window is left, the
  // press is sent synchronously. Pending events are then processed at buttonPriority.
  if (hit == win::HTCLIENT && tw && !vwindowMSWGetCurrentModal()) {
    win::SendMessageA(target, message, wParam, lParam);
    veventProcessPending(1, p.buttonPriority);
    return;
  }
  // Otherwise the press is posted, a WM_USER + 3 goes to the task window, and forwardedClick makes
  // release() swallow the matching release.
  win::PostMessageA(target, message, wParam, lParam);
  win::PostMessageA(vsysGetTaskWindow(), win::WM_USER + 3, 0, 0);
  p.forwardedClick = true;
}

win::LRESULT _vwindowMSWKey(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  // Key down and system key down go to keyDown; every other key message goes to keyUp.
  if (message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN) return keyDown(w, hwnd, message, wParam, lParam);
  return keyUp(w, hwnd, message, wParam, lParam);
}

win::LRESULT _vwindowMSWChar(vwindow* w, win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  vwindowMSWProcState::Scan& s = P().scans[scanOf(lParam)];
  // The press already reported this character, so this message only answers with that press's
  // result.
  if (s.hasCharacter) return s.result ? 0 : _vwindowMSWDefault(hwnd, message, wParam, lParam);
  int character = toFramework(wParam);
  // A character below 32 is looked up as a key code; 32 and above is its own key.
  std::uint32_t key = character < 32 ? vwindowMSWKeyCode(static_cast<win::UINT>(character), false)
                                     : static_cast<std::uint32_t>(character);
  int x, y;
  pointerIn(w, hwnd, &x, &y);
  int shown = message == win::WM_CHAR ? character : 0;
  // A key-down with virtual key 0: the event carries only the character. It reads the stored
  // modifier byte without replacing it.
  int handled = veventDispatch(veventCreateKeyDown(w, x, y, 0, vwindowMSWKeyModifiers(P().keyByte, lParam), key, shown));
  return handled ? 0 : _vwindowMSWDefault(hwnd, message, wParam, lParam);
}
