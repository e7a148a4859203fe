// Another program on the X display that floods a window with exposures
// (sent events, as any client may send them):
//
//   x11_flood WINDOW [RATE]
//
// WINDOW is the window's id (decimal or 0x hex); RATE the events a second,
// 0 or none for as fast as the connection takes them. Prints "sent N" on
// its standard output each time another 100,000 have gone to the server
// (each count once the server has taken them in), and ends with status 0
// when the window or the server goes, or at SIGTERM.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

volatile std::sig_atomic_t stop = 0;

// The window gone (BadWindow) ends the flood, as the server going does.
int onError(Display*, XErrorEvent*) { std::exit(0); }
int onIoError(Display*) { std::exit(0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_flood WINDOW [RATE]\n");
    return 2;
  }
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const long rate = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_flood: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(onError);
  XSetIOErrorHandler(onIoError);
  std::signal(SIGTERM, [](int) { stop = 1; });
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.window = target;
  e.xexpose.width = 40;
  e.xexpose.height = 20;
  // Batches of a thousand; at a rate, each batch waits for its time.
  constexpr long kBatch = 1000, kReport = 100000;
  const auto start = std::chrono::steady_clock::now();
  for (long sent = 0; !stop;) {
    for (long i = 0; i < kBatch; ++i, ++sent) {
      // Spread over the window, so that merged ones cover more than one.
      e.xexpose.x = static_cast<int>(sent % 16) * 10;
      e.xexpose.y = static_cast<int>(sent / 16 % 16) * 10;
      XSendEvent(d, target, False, ExposureMask, &e);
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
  XCloseDisplay(d);
  return 0;
}
