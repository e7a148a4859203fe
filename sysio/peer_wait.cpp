#include "sysio/peer_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

peer_wait_stop installed;

// The writes waiting on a peer, innermost last, with the bytes that the
// stop check wrote to the same descriptor meanwhile.
struct write_under_way {
  int fd;
  std::string queued;
};
thread_local std::vector<write_under_way> under_way;

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool stop_asked() { return installed.asked != nullptr && installed.asked(); }

int slice_ms() {
  const int ms = installed.slice_ms != nullptr ? installed.slice_ms() : 0;
  return ms > 0 ? ms : PEER_SLICE_MS;
}

// Writes what `fd` takes of `bytes` from `sent` on: true when all went,
// false with errno set when a write failed or would wait.
bool write_what_goes(int fd, std::string_view bytes, std::size_t& sent) {
  while (sent < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

// The whole of `bytes`, waiting for the peer whenever it takes no more.
bool write_through(int fd, std::string_view bytes, std::size_t& sent) {
  while (!write_what_goes(fd, bytes, sent)) {
    if (!would_block(errno) || !wait_for_peer(fd, POLLOUT)) return false;
  }
  return true;
}

}  // namespace

peer_wait_stop install_peer_wait_stop(const peer_wait_stop& stop) {
  const peer_wait_stop before = installed;
  installed = stop;
  return before;
}

bool own_peer_waits(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)))
    return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_NONBLOCK) != 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0);
}

bool wait_for_peer(int fd, short events) {
  for (;;) {
    if (stop_asked()) {
      errno = EINTR;
      return false;
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, slice_ms());
    // Ready, hung up or failed: the call itself says which.
    if (n > 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

bool write_waiting(int fd, std::string_view bytes, std::size_t* sent) {
  std::size_t went = 0;
  if (sent != nullptr) *sent = 0;
  for (write_under_way& w : under_way) {
    if (w.fd != fd) continue;
    // Asked for by the stop check while this descriptor's write waits:
    // after that write's bytes, which are not all there yet.
    w.queued.append(bytes);
    if (sent != nullptr) *sent = bytes.size();
    return true;
  }
  if (write_what_goes(fd, bytes, went)) {
    if (sent != nullptr) *sent = went;
    return true;
  }
  if (!would_block(errno)) {
    if (sent != nullptr) *sent = went;
    return false;
  }
  const std::size_t at = under_way.size();
  under_way.push_back({fd, {}});
  bool whole = write_through(fd, bytes, went);
  if (sent != nullptr) *sent = went;
  // What was queued meanwhile, and what was queued while that waited.
  while (whole && !under_way[at].queued.empty()) {
    const std::string queued = std::move(under_way[at].queued);
    under_way[at].queued.clear();
    std::size_t done = 0;
    whole = write_through(fd, queued, done);
  }
  const int error = errno;
  under_way.erase(under_way.begin() + static_cast<std::ptrdiff_t>(at));
  errno = error;
  return whole;
}
