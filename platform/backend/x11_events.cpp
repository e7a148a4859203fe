// The X11 back-end's events: the pump, each event told to the core through
// input.h, keys looked up through the input method and its compositions.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/x11_backend.h"

namespace win::backend::x11 {

void X11::Pump() {
  if (!d_) return;
  // A notice of the old place must not undo a move not yet asked.
  applyMoves();
  fenceRestacks();
  // Asked before every message taken, tens of thousands of times a
  // second while a run goes: the connection is read at most once a
  // millisecond unless Xlib holds events already.
  const auto now = std::chrono::steady_clock::now();
  if (!focusLeft_ && now - lastRead_ < kReadInterval && XEventsQueued(d_, QueuedAlready) == 0) {
    internal::presentDirty();
    // Presenting waits for the server and reads what came meanwhile into
    // Xlib's queue, off the connection a wait polls: those are taken now.
    if (XEventsQueued(d_, QueuedAlready) == 0) return;
  }
  lastRead_ = now;
  // At most a batch of events at a time, and none while the input told
  // waits to be taken: a client that floods us faster than they are served
  // would otherwise keep the pump going, and the input queue growing,
  // without end. Exposures, sizes and places, and pointer motion are merged
  // within the batch; none is taken once a quit is on its way (hundreds of
  // windows restacked leave thousands).
  const bool outer = !pumping_;
  pumping_ = true;
  // Merged events cost little until the batch ends: they count for less.
  int budget = kBatch * kMergedShare;
  const auto more = [&] {
    return budget > 0 && !internal::quitOnItsWay() && internal::inputWaiting() < kInputBacklog && XPending(d_);
  };
  do {
    if (!internal::quitOnItsWay()) noteDestroyed();
    while (more()) {
      XEvent e;
      XNextEvent(d_, &e);
      ++takenSinceScan_;
      budget -= e.type == Expose || e.type == ConfigureNotify || e.type == MotionNotify ? 1 : kMergedShare;
      if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
      // First, whatever becomes of it: under our grab the pointer waits on a press.
      if (e.type == ButtonPress || e.type == ButtonRelease) buttonSeen(e.xbutton, e.type == ButtonPress);
      // The input method takes what it composes.
      if (XFilterEvent(&e, 0)) {
        flushMotion();
        if (e.type == KeyPress) filteredKey(e.xkey);
        continue;
      }
      handle(e);
    }
    flushMerged();
    // Focus that left for another program takes the activation with it;
    // not focus that left with a window another program destroyed (told
    // by now, ahead of the answer): the close that stands for moves the
    // activation on.
    if (focusLeft_) {
      focusLeft_ = false;
      XWindow now = 0;
      int revert = 0;
      XGetInputFocus(d_, &now, &revert);
      noteDestroyed();
      if (!surfaceOf(now) && surfaceOf(focusLeftFrom_) && !dying_.count(focusLeftFrom_)) InputActivated(nullptr);
    }
    internal::presentDirty();
  } while (more());
  if (outer) pumping_ = false;
  // Round trips (the focus asked, a shared image synced) read events into
  // Xlib's queue, where no poll of the descriptor sees them: those left
  // for the next batch keep the wait that follows from sleeping, as input
  // waiting to be taken first does (the connection would wake it at once).
  if (XEventsQueued(d_, QueuedAlready) > 0 || internal::inputWaiting() >= kInputBacklog) internal::noteArrival();
}

// Our windows another program destroyed are noted from the notices in
// what waits to be taken, the connection read first: events that came
// before the notice are then not acted on. A look costs the queue's
// length and reads all the connection holds: a long queue (a flood) is
// looked through again only once what the last look saw has been taken,
// or every batch would cost the whole backlog, and the backlog would grow.
void X11::noteDestroyed() {
  if (XEventsQueued(d_, QueuedAlready) > kShortQueue && takenSinceScan_ < queuedAtScan_) return;
  XEvent none;
  XCheckIfEvent(d_, &none, &X11::isDestroyNotice, reinterpret_cast<XPointer>(this));
  queuedAtScan_ = XEventsQueued(d_, QueuedAlready);
  takenSinceScan_ = 0;
}

Bool X11::isDestroyNotice(Display*, XEvent* e, XPointer self) {
  if (e->type != DestroyNotify || e->xdestroywindow.window != e->xdestroywindow.event) return False;
  auto* x = reinterpret_cast<X11*>(self);
  if (x->surfaceOf(e->xdestroywindow.window)) x->dying_.insert(e->xdestroywindow.window);
  return False;  // taken later, in turn
}

// What a batch merged is told, sizes and places before exposures.
void X11::flushMerged() {
  flushMotion();
  if (merged_.empty()) return;
  std::vector<HWND> told;
  told.swap(merged_);
  for (HWND h : told) {
    Surface* s = find(h);
    if (!s || !s->configuredPending) continue;
    s->configuredPending = false;
    // A place asked and not yet made stays the window's: the window
    // manager's notice of the place it had is out of date.
    if (s->movePending) continue;
    RECT r = s->configured;
    if (s->configuredAsk) r = rootRect(s->window, r.right - r.left, r.bottom - r.top);
    if (r.left == s->outer.left && r.top == s->outer.top && r.right == s->outer.right && r.bottom == s->outer.bottom)
      continue;
    s->outer = r;
    s->askAsFrame = false;
    InputConfigured(h, r);
  }
  for (HWND h : told) {
    Surface* s = find(h);
    if (!s || !s->exposedPending) continue;
    s->exposedPending = false;
    // The buffer holds the window's pixels: only an area it lacks is
    // drawn again.
    const RECT area = s->exposed;
    if (!internal::presentAgain(h, area)) InputExposed(h, area);
  }
}

// The window's exposures in the batch join one, told at its end.
void X11::mergeExposure(HWND h, Surface& s, const XExposeEvent& e) {
  const RECT area{e.x, e.y, e.x + e.width, e.y + e.height};
  const RECT& was = s.exposed;
  s.exposed = s.exposedPending ? RECT{std::min(was.left, area.left), std::min(was.top, area.top),
                                      std::max(was.right, area.right), std::max(was.bottom, area.bottom)}
                               : area;
  if (!s.exposedPending && !s.configuredPending) merged_.push_back(h);
  s.exposedPending = true;
}

namespace {
X11* reader = nullptr;  // the back-end whose display has the reading hook
}  // namespace

X11::~X11() {
  if (reader == this) reader = nullptr;
  Shutdown();
}

// Behind a flood, a read takes in all the server kept for us while we were
// busy. Once Xlib holds kReadLimit events, what the pump would merge is
// merged as it is read (exposures into the window's, a size or a move into
// one queued last), and what it would ignore (client messages and
// property changes that tell us nothing) is dropped: the queue stays
// bounded while the backlog waits in the server. Keys, buttons and
// everything else are queued as ever.
void X11::watchReading() {
  reader = this;
  static constexpr int kTypes[] = {Expose, ConfigureNotify, MotionNotify, ClientMessage, PropertyNotify};
  takeWhileReading(d_, kTypes, static_cast<int>(std::size(kTypes)), kReadLimit, &X11::takenWhileReading);
}

bool X11::takenWhileReading(XEvent& e) {
  X11* x = reader;
  if (!x || !x->d_) return false;
  const HWND h = x->surfaceOf(e.xany.window);
  Surface* s = h ? x->find(h) : nullptr;
  switch (e.type) {
    case Expose:
      if (!s) return false;
      x->mergeExposure(h, *s, e.xexpose);
      return true;
    case ConfigureNotify:
    case MotionNotify: {
      // Sizes and moves in a row join the last queued, as the pump joins
      // them: only one right behind another keeps their order (a size
      // merged into the window's here would be undone by an older one
      // still queued).
      XEvent* last = newestQueued(x->d_);
      if (!last || last->type != e.type || last->xany.window != e.xany.window) return false;
      *last = e;
      return true;
    }
    case ClientMessage:
      return s && e.xclient.message_type != x->wmProtocols_;
    case PropertyNotify:
      return s && e.xproperty.atom != x->wmState_ && e.xproperty.atom != x->frameExtents_;
    default:
      return false;
  }
}

// Only the last of the pointer's moves in a row counts.
void X11::flushMotion() {
  if (!motionPending_) return;
  motionPending_ = false;
  pointerEvent(motion_);
}

void X11::handle(XEvent& e) {
  // Another program destroyed one of our windows (ours leave byWindow_
  // before they go): nothing more is asked of it, not for what came before
  // the notice (acted on, a window mapped would ask for its frame and the
  // keyboard, one unmapped for its state), nor for what the batch merged.
  if (e.type == UnmapNotify && surfaceOf(e.xany.window)) noteDestroyed();
  if (HWND h = surfaceOf(e.xany.window); h && (dying_.count(e.xany.window) != 0 ||
                                               (e.type == DestroyNotify && e.xdestroywindow.window == e.xany.window))) {
    lost(h);
    return;
  }
  // Moves in a row join the last, told before the next input; what acts
  // at once (the focus, a window shown, a state) follows what the batch
  // merged before it.
  if (e.type == MotionNotify) {
    // Our grab's at the root, or in one of our windows.
    if (e.xany.window == root_ || surfaceOf(e.xany.window)) {
      motion_ = e;
      motionPending_ = true;
    }
    return;
  }
  if (e.type == KeyPress || e.type == KeyRelease || e.type == ButtonPress || e.type == ButtonRelease)
    flushMotion();
  else if (e.type != Expose && e.type != ConfigureNotify && e.type != ClientMessage && e.type != shmCompletion_ &&
           (e.type != PropertyNotify || e.xproperty.atom == wmState_ || e.xproperty.atom == frameExtents_ ||
            e.xproperty.atom == stacking_))
    flushMerged();
  if (e.type == shmCompletion_) {
    shmBusy_ = false;
    return;
  }
  if (selectionWindow_ && e.xany.window == selectionWindow_) {
    selectionEvent(e);
    return;
  }
  if (fence_ && e.xany.window == fence_) {
    if (e.type == PropertyNotify && e.xproperty.atom == frameExtents_ && e.xproperty.state == PropertyNewValue)
      ++fencesAnswered_;
    return;
  }
  if (e.xany.window == root_) {
    if (e.type == PropertyNotify && e.xproperty.atom == stacking_) keepOwnedAboveOwners();
    // Our grab's events outside our windows.
    pointerEvent(e);
    return;
  }
  HWND h = surfaceOf(e.xany.window);
  Surface* s = find(h);
  if (!s) return;
  switch (e.type) {
    case Expose:
      mergeExposure(h, *s, e.xexpose);
      break;
    case ConfigureNotify: {
      // Only the latest size and place in the batch counts (a maximization's
      // notices can reach us after its undoing), told at its end. The
      // server's notice gives the place in the parent, on the screen while
      // the root is the parent; the window manager's gives it on the screen
      // once it has framed the window. Otherwise the place is asked then,
      // once for the batch.
      const XConfigureEvent& c = e.xconfigure;
      s->configured = {c.x, c.y, c.x + c.width, c.y + c.height};
      s->configuredAsk = (c.send_event != 0) == (s->parent == 0);
      if (!s->exposedPending && !s->configuredPending) merged_.push_back(h);
      s->configuredPending = true;
      break;
    }
    case ReparentNotify:
      s->parent = e.xreparent.parent == root_ ? 0 : e.xreparent.parent;
      break;
    case MapNotify:
      s->mapped = true;
      // Shown by the program, which has given the keyboard to another
      // window since: a focus the window manager gives it as it maps it
      // comes late.
      if (s->mapPending && s->window != focusFor_ && !s->overrideRedirect) s->mapFence = askFence();
      s->mapPending = false;
      if (!s->framed) {
        s->framed = true;
        if (const auto f = frameExtents(s->window)) s->frame = *f;
        keepFrameOnScreen(*s);
        applyMove(*s);
      }
      if (s->state == SurfaceState::minimized) stateFromWindowManager(h, *s, SurfaceState::normal);
      focusIfWanted(*s);
      break;
    case UnmapNotify:
      s->mapped = false;
      if (s->state != SurfaceState::hidden && iconic(s->window))
        stateFromWindowManager(h, *s, SurfaceState::minimized);
      break;
    case PropertyNotify:
      if (e.xproperty.atom == frameExtents_) {
        // Told as none (or taken away) when the window manager lets a
        // window we hid go: the frame it had stays, and stays the one a
        // window placed meanwhile gets (placed with none, it would run off
        // the screen by the frame once framed).
        const auto f = frameExtents(s->window);
        if (!f || s->state == SurfaceState::hidden) break;
        s->frame = lastFrame_[s->sizable] = *f;
        frameSeen_[s->sizable] = true;
        // Told after the window was shown: its frame may now reach off the screen.
        if (s->framed) {
          keepFrameOnScreen(*s);
          applyMove(*s);
        }
        break;
      }
      if (e.xproperty.atom == wmState_ && s->state != SurfaceState::hidden && s->state != SurfaceState::minimized)
        stateFromWindowManager(h, *s, maximized(s->window) ? SurfaceState::maximized : SurfaceState::normal);
      break;
    case ClientMessage:
      if (e.xclient.message_type == wmProtocols_ && static_cast<Atom>(e.xclient.data.l[0]) == wmDeleteWindow_)
        InputCloseRequested(h);
      break;
    case FocusIn: {
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyPointer) break;
      focusInputContext(*s);
      if (e.xfocus.serial < focusAsked_) break;
      const bool ours = s->window == focusFor_;
      // The keyboard goes back where the program put it last.
      if (!ours && movedOnFrom(*s)) {
        if (HWND chosen = surfaceOf(focusFor_)) FocusSurface(chosen);
        break;
      }
      // A window manager raised the window it focused for the user (a
      // click on its title bar, Alt+Tab, another program's request),
      // unless it took a restack of ours after that: the program raises
      // the window again then.
      InputActivated(h, !ours && s->parent != 0 && restacksTaken());
      break;
    }
    case FocusOut:
      if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyPointer &&
          e.xfocus.detail != NotifyInferior) {
        focusLeft_ = true;
        focusLeftFrom_ = s->window;
        unfocusInputContext(*s);
      }
      break;
    case KeyPress:
    case KeyRelease:
      key(e.xkey, e.type == KeyPress);
      break;
    case ButtonPress:
    case ButtonRelease: pointerEvent(e); break;
    default: break;
  }
}

// Buttons and motion, in screen pixels. Told at the root, they come from
// our grab with the pointer outside our windows: over another program's
// window or a window manager's frame, whichever of ours lies below.
void X11::pointerEvent(const XEvent& e) {
  const bool elsewhere = e.xany.window == root_;
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      // Buttons 4 to 7 are the wheel: dropped.
      constexpr Button kButtons[] = {Button::left, Button::middle, Button::right};
      if (e.xbutton.button < 1 || e.xbutton.button > 3) break;
      pointerState(e.xbutton.state);
      InputButton({e.xbutton.x_root, e.xbutton.y_root}, kButtons[e.xbutton.button - 1], e.type == ButtonPress,
                  elsewhere);
      break;
    }
    case MotionNotify:
      pointerState(e.xmotion.state);
      InputPointerMoved({e.xmotion.x_root, e.xmotion.y_root}, elsewhere);
      break;
    default:
      break;
  }
}

// A window manager raises the window clicked or activated over all others,
// the normal windows it owns (documents the main window owns, which are no
// transients) among them: those go back above it, keeping their order, as
// owned windows stay above their owner. Only raises: every manager honours
// them.
void X11::keepOwnedAboveOwners() {
  std::vector<HWND> order;  // ours on the screen, the bottom first
  if (!shownStacking(order)) return;
  // Raises asked and not all made yet: the stacking told is on its way.
  const auto now = std::chrono::steady_clock::now();
  if (raisingTop_ && now < raisingUntil_ && !order.empty() && order.back() != raisingTop_) return;
  raisingTop_ = nullptr;
  std::vector<HWND> wanted = order, moved;
  // From the top down, each owned one found below its owner goes just
  // above it: the lower ones end below those moved before them.
  for (std::size_t i = wanted.size(); i-- > 0;) {
    Surface* s = find(wanted[i]);
    auto owner = std::find(wanted.begin() + static_cast<std::ptrdiff_t>(i), wanted.end(), s->owner);
    if (!s->normal || owner == wanted.end()) continue;
    HWND h = wanted[i];
    moved.push_back(h);
    wanted.insert(owner + 1, h);
    wanted.erase(wanted.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (moved.empty()) return;
  // From the lowest one moved up, the ones above it raised again after it
  // (a dialog over the owner stays over its documents).
  std::size_t first = wanted.size();
  for (HWND h : moved)
    first = std::min<std::size_t>(first, static_cast<std::size_t>(std::find(wanted.begin(), wanted.end(), h) - wanted.begin()));
  // Raised as our own order has them: the stacking told may lag raises
  // already asked (the program's own, just before), and followed it would
  // put a window activated later under one activated before it.
  const std::vector<HWND>& ours = internal::topLevelOrder();  // the top first
  const auto depth = [&](HWND h) { return std::find(ours.begin(), ours.end(), h) - ours.begin(); };
  std::stable_sort(wanted.begin() + static_cast<std::ptrdiff_t>(first), wanted.end(),
                   [&](HWND a, HWND b) { return depth(a) > depth(b); });
  for (std::size_t i = first; i < wanted.size(); ++i) {
    Surface* s = find(wanted[i]);
    restacked(*s);
    XRaiseWindow(d_, s->window);
  }
  raisingTop_ = wanted.back();
  raisingUntil_ = now + std::chrono::milliseconds(500);
}

// The MK_ state is the display's, whatever went to other programs.
void X11::pointerState(unsigned state) {
  InputAltState((state & Mod1Mask) != 0);
  InputPointerState({(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Button1Mask) != 0,
                     (state & Button2Mask) != 0, (state & Button3Mask) != 0});
}

void X11::key(const XKeyEvent& ev, bool down) {
  XKeyEvent copy = ev;
  KeySym typed = 0;
  std::string text;  // Windows-1252
  Surface* s = find(surfaceOf(ev.window));
  XIC ic = s ? s->ic : nullptr;
  if (down && ic) {
    char buffer[256];
    Status status = 0;
    int n = Xutf8LookupString(ic, &copy, buffer, sizeof buffer, &typed, &status);
    if (status == XBufferOverflow) {
      std::vector<char> big(static_cast<std::size_t>(n) + 1);
      n = Xutf8LookupString(ic, &copy, big.data(), n, &typed, &status);
      text = x11::cp1252FromUtf8(std::string(big.data(), static_cast<std::size_t>(std::max(n, 0))));
    } else if (status == XLookupChars || status == XLookupBoth) {
      text = x11::cp1252FromUtf8(std::string(buffer, static_cast<std::size_t>(std::max(n, 0))));
    }
    if (status != XLookupKeySym && status != XLookupBoth) typed = 0;
  } else {
    char latin1[8];
    int n = XLookupString(&copy, latin1, sizeof latin1, &typed, nullptr);
    auto first = static_cast<unsigned char>(latin1[0]);
    if (n == 1 && (first < 0x80 || first >= 0xA0)) text.assign(1, latin1[0]);
  }
  KeySym plain = XLookupKeysym(&copy, 0);
  if (down) {
    // What ends a composition is committed as one piece of text.
    bool composing = deadPending_ || !preedit_.empty();
    if (!text.empty() && (composing || ev.keycode == 0)) {
      deadPending_ = false;
      preedit_.clear();
      InputCommit(text);
      return;
    }
    if (deadPending_ && !isModifier(plain)) endComposition();
  }
  // The keypad's keysym tells NumLock's state; elsewhere the key counts.
  bool keypad = plain >= 0xFF80 && plain <= 0xFFBD;
  x11::KeyMapping k = x11::keyOfKeysym(static_cast<std::uint32_t>(keypad ? typed : plain));
  if (!k.virtualKey) {
    if (down && !text.empty()) InputCommit(text);  // text of a key the layout here lacks
    return;
  }
  InputLockState((ev.state & LockMask) != 0, (ev.state & Mod2Mask) != 0);
  // A modifier whose release went elsewhere (Alt of an Alt+F4 the window
  // manager took) is up again before this key counts it.
  pointerState(ev.state);
  // Key codes below 97 are set-1 scan codes plus 8; the others take the
  // set-1 code of their key.
  UINT scan = ev.keycode >= 9 && ev.keycode <= 96 ? ev.keycode - 8 : MapVirtualKeyA(k.virtualKey, MAPVK_VK_TO_VSC);
  int character = -1;
  if (down)
    character = text.size() == 1 ? static_cast<unsigned char>(text[0]) : x11::characterOfKeysym(static_cast<std::uint32_t>(typed));
  InputKey(k.virtualKey, scan, k.extended, down, character);
}

// A key the method kept: a dead key starts a composition that shows its
// accent (underlined) until the next key finishes it, unless the
// method shows its compositions itself.
void X11::filteredKey(const XKeyEvent& ev) {
  if (style_ & XIMPreeditCallbacks) return;
  XKeyEvent copy = ev;
  int accent = x11::deadKeyCharacter(static_cast<std::uint32_t>(XLookupKeysym(&copy, 0)));
  if (accent < 0) {
    KeySym shifted = 0;
    char ignored[8];
    XLookupString(&copy, ignored, sizeof ignored, &shifted, nullptr);
    accent = x11::deadKeyCharacter(static_cast<std::uint32_t>(shifted));
  }
  if (accent < 0) {
    // Any other key the method keeps either completes the accent's
    // sequence (the result comes back at once as a key of code 0) or
    // breaks it, and the accent goes.
    XEvent next{};
    if (XEventsQueued(d_, QueuedAlready) > 0) XPeekEvent(d_, &next);
    bool result = next.type == KeyPress && next.xkey.keycode == 0;
    if (deadPending_ && !result) endComposition();
    return;
  }
  deadPending_ = true;
  InputComposition(std::string(1, static_cast<char>(accent)), 1);
}

void X11::CancelComposition() {
  if (!focusIc_) return;
  if (char* left = XmbResetIC(focusIc_)) XFree(left);
  preedit_.clear();
  deadPending_ = false;
}

// Opened in the locale's character type (UTF-8 when the locale names
// another or none), which is then put back: the method keeps what it
// was opened with. Without one, keys are looked up as before.
void X11::openInputMethod() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = now ? now : "C";
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  if (XSupportsLocale()) {
    if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
    im_ = XOpenIM(d_, nullptr, nullptr, nullptr);
    if (!im_ && XSetLocaleModifiers("@im=none")) im_ = XOpenIM(d_, nullptr, nullptr, nullptr);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  if (!im_) return;
  XIMStyles* styles = nullptr;
  if (XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) || !styles) {
    XCloseIM(im_);
    im_ = nullptr;
    return;
  }
  // Composition shown in the text itself first, else none shown by us.
  const XIMStyle wanted[] = {XIMPreeditCallbacks | XIMStatusNothing, XIMPreeditCallbacks | XIMStatusNone,
                             XIMPreeditNothing | XIMStatusNothing, XIMPreeditNothing | XIMStatusNone,
                             XIMPreeditNone | XIMStatusNothing, XIMPreeditNone | XIMStatusNone};
  for (XIMStyle w : wanted)
    for (unsigned short i = 0; !style_ && i < styles->count_styles; ++i)
      if (styles->supported_styles[i] == w) style_ = w;
  XFree(styles);
  if (!style_) {
    XCloseIM(im_);
    im_ = nullptr;
  }
}

// The window's input context, made on first use; null without a method.
XIC X11::contextOf(Surface& s) {
  if (s.ic || !im_) return s.ic;
  if (style_ & XIMPreeditCallbacks) {
    preeditStart_ = {reinterpret_cast<XPointer>(this), &X11::onPreeditStart};
    preeditDone_ = {reinterpret_cast<XPointer>(this), &X11::onPreeditDone};
    preeditDraw_ = {reinterpret_cast<XPointer>(this), &X11::onPreeditDraw};
    preeditCaret_ = {reinterpret_cast<XPointer>(this), &X11::onPreeditCaret};
    XVaNestedList preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &preeditStart_, XNPreeditDoneCallback,
                                                &preeditDone_, XNPreeditDrawCallback, &preeditDraw_,
                                                XNPreeditCaretCallback, &preeditCaret_, nullptr);
    s.ic = XCreateIC(im_, XNInputStyle, style_, XNClientWindow, s.window, XNFocusWindow, s.window,
                     XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
  } else {
    s.ic = XCreateIC(im_, XNInputStyle, style_, XNClientWindow, s.window, XNFocusWindow, s.window, nullptr);
  }
  if (!s.ic) return nullptr;
  long filter = 0;
  if (!XGetICValues(s.ic, XNFilterEvents, &filter, nullptr)) XSelectInput(d_, s.window, kEventMask | filter);
  return s.ic;
}

void X11::focusInputContext(Surface& s) {
  XIC ic = contextOf(s);
  if (ic == focusIc_) return;
  if (focusIc_) {
    endComposition();
    XUnsetICFocus(focusIc_);
  }
  focusIc_ = ic;
  if (ic) XSetICFocus(ic);
}

void X11::unfocusInputContext(Surface& s) {
  if (!s.ic || s.ic != focusIc_) return;
  endComposition();
  XUnsetICFocus(focusIc_);
  focusIc_ = nullptr;
}

// A composition left behind (the keyboard went elsewhere) is dropped.
void X11::endComposition() {
  if (!preedit_.empty() || deadPending_) InputComposition("", 0);
  preedit_.clear();
  deadPending_ = false;
}

int X11::onPreeditStart(XIC, XPointer self, XPointer) {
  reinterpret_cast<X11*>(self)->preedit_.clear();
  return -1;  // no limit on its length
}

void X11::onPreeditDone(XIM, XPointer self, XPointer) {
  auto* x = reinterpret_cast<X11*>(self);
  x->preedit_.clear();
  x->caret_ = 0;
}

void X11::onPreeditDraw(XIM, XPointer self, XPointer data) {
  auto* x = reinterpret_cast<X11*>(self);
  const auto* d = reinterpret_cast<const XIMPreeditDrawCallbackStruct*>(data);
  std::u32string& p = x->preedit_;
  std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(std::max(d->chg_first, 0)), p.size());
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(d->chg_length, 0)), p.size() - first);
  std::u32string put;
  if (d->text && d->text->length > 0) {
    if (d->text->encoding_is_wchar && d->text->string.wide_char)
      for (unsigned short i = 0; i < d->text->length; ++i) put += static_cast<char32_t>(d->text->string.wide_char[i]);
    else if (!d->text->encoding_is_wchar && d->text->string.multi_byte)
      put = x11::codePointsFromUtf8(d->text->string.multi_byte);
  }
  p.replace(first, n, put);
  x->caret_ = std::clamp(d->caret, 0, static_cast<int>(p.size()));
  x->showPreedit();
}

void X11::onPreeditCaret(XIM, XPointer self, XPointer data) {
  auto* x = reinterpret_cast<X11*>(self);
  auto* c = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(data);
  if (c->direction == XIMAbsolutePosition) x->caret_ = std::clamp(c->position, 0, static_cast<int>(x->preedit_.size()));
  c->position = x->caret_;
  x->showPreedit();
}

}  // namespace win::backend::x11
