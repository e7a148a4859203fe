// Waits on another program at the other end of a descriptor (the reader
// of a FIFO, a terminal, a socket) that the program's stop request ends.
//
// - A descriptor whose calls can wait on a peer is non-blocking: the
//   openers of open_nonblocking.h leave a FIFO or device opened to write
//   so, and `own_peer_waits` makes any other so. A call that would wait
//   then returns EAGAIN, and the wait is the caller's: `wait_for_peer`
//   polls in slices and asks the installed stop check between them, so a
//   stop is seen within a slice whatever the signal handlers restart.
// - `write_waiting` is every writer's write: the whole count, as a
//   blocking write moves it, unless a failure or a stop ends it. A regular
//   file never waits, and a blocking descriptor waits in the kernel as
//   before. A write asked for by the stop check itself (a window event it
//   handles) on a descriptor whose write is waiting is queued behind that
//   write, in order, and written by it.
// - Without an installed stop check a wait lasts until the peer moves.
#pragma once

#include <cstddef>
#include <string_view>

struct peer_wait_stop {
  // Whether a stop is asked for; left for whoever takes the request.
  bool (*asked)() = nullptr;
  // How long (ms) a poll lasts before asking again; 0 or less, or none:
  // PEER_SLICE_MS.
  int (*slice_ms)() = nullptr;
};

// A poll's length when the program sets none: a signal that comes during
// the poll ends it at once, and this bounds the wait for one that came
// just before it.
constexpr int PEER_SLICE_MS = 100;

// Installs the stop check every wait here asks (the program's, at start);
// the one installed before.
peer_wait_stop install_peer_wait_stop(const peer_wait_stop& stop);

// Whether calls on `fd` can wait on another program (a FIFO, a character
// device, a socket); such a descriptor is made non-blocking. A regular
// file is left as it is.
bool own_peer_waits(int fd);

// Until `fd` may take a call for `events` (POLLIN, POLLOUT) again, or a
// stop is asked for: false, errno EINTR, on the stop.
bool wait_for_peer(int fd, short events);

// Writes all of `bytes` to `fd`, waiting for a peer as above: true when
// they went, with whatever was queued behind them. False, errno set
// (EINTR for a stop), when a failure or a stop ended the write; `sent`
// then tells how many of `bytes` went before it, all there in order.
bool write_waiting(int fd, std::string_view bytes, std::size_t* sent = nullptr);
