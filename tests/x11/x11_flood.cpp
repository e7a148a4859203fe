// Another program on the X display that floods a window with events:
//
//   x11_flood WINDOW [RATE [KIND [paced]]]
//
// WINDOW is the window's id (decimal or 0x hex); RATE the events a second,
// 0 or none for as fast as the connection takes them. KIND is what goes:
//
//   expose    exposures and pointer motion, in turn (sent events, as any
//             client may send them); the default
//   client    client messages of a protocol the window does not know
//   property  changes of a property of the window's (the server tells them)
//   resize    the window made up to 31 pixels wider and 15 taller, a pixel
//             more each time (the server tells the new sizes, and exposes
//             what grew)
//   key       Shift pressed and released (sent events), which types nothing
//
// Prints "sent N" on its standard output each time another 20,000 have
// gone to the server (each count once the server has taken them in; paced,
// each thousand once the window manager has handled them too), and
// ends with status 0 when the window or the server goes, or at SIGTERM.
// A window it resized is left at its size from before.
//
// paced: each thousand waits until the window manager has handled those
// before it (it answers a request for a window's frame extents in turn with
// the resizes of the windows it manages, which go to it), and so does the
// end, once the size from before is asked back. Unpaced, the manager reads
// the whole flood into its queue and is still resizing the window minutes
// after the flood ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

volatile std::sig_atomic_t stop = 0;

// The window gone (BadWindow) ends the flood, as the server going does.
int onError(Display*, XErrorEvent*) { std::exit(0); }
int onIoError(Display*) { std::exit(0); }

enum class Kind { expose, client, property, resize, key };

// The window manager's answers to the requests for the frame extents of
// a window of ours: each one answered has been handled after every request
// sent before it.
class Fence {
 public:
  explicit Fence(Display* d)
      : d_(d),
        probe_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)),
        request_(XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False)),
        extents_(XInternAtom(d, "_NET_FRAME_EXTENTS", False)) {
    XSelectInput(d, probe_, PropertyChangeMask);
  }

  // Until the manager has handled all sent so far, or (stoppable) a
  // terminate signal comes.
  void pass(bool stoppable) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe_;
    e.xclient.message_type = request_;
    e.xclient.format = 32;
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d_);
    ++asked_;
    while (answered_ < asked_ && !(stoppable && stop)) {
      if (XPending(d_) == 0) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 100);  // a signal ends it at once
        continue;
      }
      XNextEvent(d_, &e);
      if (e.type == PropertyNotify && e.xproperty.window == probe_ && e.xproperty.atom == extents_ &&
          e.xproperty.state == PropertyNewValue)
        ++answered_;
    }
  }

 private:
  Display* d_;
  Window probe_;
  Atom request_, extents_;
  unsigned long asked_ = 0, answered_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_flood WINDOW [RATE [expose|client|property|resize|key]]\n");
    return 2;
  }
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const long rate = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  const char* kinds[] = {"expose", "client", "property", "resize", "key"};
  int k = 0;
  while (argc > 3 && k < 5 && std::strcmp(argv[3], kinds[k]) != 0) ++k;
  if (k == 5) {
    std::fprintf(stderr, "x11_flood: no kind of flood \"%s\"\n", argv[3]);
    return 2;
  }
  const auto kind = static_cast<Kind>(k);
  const bool paced = argc > 4 && std::strcmp(argv[4], "paced") == 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_flood: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(onError);
  XSetIOErrorHandler(onIoError);
  std::signal(SIGTERM, [](int) { stop = 1; });
  XWindowAttributes was{};
  if (kind == Kind::resize && !XGetWindowAttributes(d, target, &was)) return 0;
  const Atom flood = XInternAtom(d, "X11_FLOOD", False);
  const unsigned shift = XKeysymToKeycode(d, XK_Shift_L);
  XEvent e{};
  Fence fence(d);
  // Batches of a thousand; at a rate, each batch waits for its time.
  constexpr long kBatch = 1000, kReport = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (long sent = 0; !stop;) {
    for (long i = 0; i < kBatch; ++i, ++sent) {
      switch (kind) {
        case Kind::expose:
          if (sent % 2 == 0) {
            e = {};
            e.xexpose.type = Expose;
            e.xexpose.window = target;
            // Spread over the window, so that merged ones cover more than one.
            e.xexpose.x = static_cast<int>(sent % 16) * 10;
            e.xexpose.y = static_cast<int>(sent / 16 % 16) * 10;
            e.xexpose.width = 40;
            e.xexpose.height = 20;
            XSendEvent(d, target, False, ExposureMask, &e);
          } else {
            e = {};
            e.xmotion.type = MotionNotify;
            e.xmotion.window = target;
            e.xmotion.root = DefaultRootWindow(d);
            e.xmotion.x = e.xmotion.x_root = static_cast<int>(sent % 200) + 50;
            e.xmotion.y = e.xmotion.y_root = 60;
            e.xmotion.same_screen = True;
            XSendEvent(d, target, False, PointerMotionMask, &e);
          }
          break;
        case Kind::client:
          e = {};
          e.xclient.type = ClientMessage;
          e.xclient.window = target;
          e.xclient.message_type = flood;
          e.xclient.format = 32;
          e.xclient.data.l[0] = sent;
          XSendEvent(d, target, False, NoEventMask, &e);
          break;
        case Kind::property: {
          const long value = sent;
          XChangeProperty(d, target, flood, XA_CARDINAL, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&value), 1);
          break;
        }
        case Kind::resize:
          // Each size a new one for a while: merged, the last still differs.
          XResizeWindow(d, target, static_cast<unsigned>(was.width + sent % 32),
                        static_cast<unsigned>(was.height + sent / 32 % 16));
          break;
        case Kind::key:
          e = {};
          e.xkey.type = sent % 2 == 0 ? KeyPress : KeyRelease;
          e.xkey.window = target;
          e.xkey.root = DefaultRootWindow(d);
          e.xkey.keycode = shift;
          e.xkey.state = sent % 2 == 0 ? 0 : ShiftMask;
          e.xkey.same_screen = True;
          XSendEvent(d, target, False, sent % 2 == 0 ? KeyPressMask : KeyReleaseMask, &e);
          break;
      }
    }
    XFlush(d);
    if (paced) fence.pass(true);
    if (sent % (paced ? kBatch : kReport) == 0) {
      // A round trip: the server has taken every one sent (and told an
      // error for a window gone).
      XSync(d, False);
      std::printf("sent %ld\n", sent);
      std::fflush(stdout);
    }
    if (rate > 0)
      std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / rate));
  }
  if (kind == Kind::resize) XResizeWindow(d, target, static_cast<unsigned>(was.width), static_cast<unsigned>(was.height));
  if (paced) fence.pass(false);
  XCloseDisplay(d);
  return 0;
}
