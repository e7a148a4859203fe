// Another program on the X display that floods a window with events:
//
//   x11_flood WINDOW [RATE [KIND]]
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
// gone to the server (each count once the server has taken them in), and
// ends with status 0 when the window or the server goes, or at SIGTERM.
// A window it resized is left at its size from before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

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
    if (sent % kReport == 0) {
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
  XCloseDisplay(d);
  return 0;
}
