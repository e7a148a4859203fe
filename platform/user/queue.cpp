// The message queue: posted messages, input, timers, and the wait.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <deque>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/user/internal.h"
#include "platform/user/menu.h"
#include "platform/win/message_info.h"

namespace win {
namespace {

// Post what ready wait descriptors stand for (socket notifications, DDE).
std::vector<void (*)()> descriptorWatchers;

// Goes by index rather than by iterator, so a watcher that registers another (push_back may
// reallocate) does not break the loop, and the new watcher runs in the same pass. Peek and every
// round of WaitMessage call this before looking at the queue.
void runDescriptorWatchers() {
  for (std::size_t i = 0; i < descriptorWatchers.size(); ++i) descriptorWatchers[i]();
}

// Called with each dispatched message that has no live window, and after the window procedure
// returns for the rest.
std::vector<void (*)(const MSG*)> dispatchWatchers;

void runDispatchWatchers(const MSG* msg) {
  for (std::size_t i = 0; i < dispatchWatchers.size(); ++i) dispatchWatchers[i](msg);
}

using internal::findWindow;

struct Queued {
  MSG msg;
};

// due is an absolute time on the GetTickCount64 clock; period is added to the time of taking to
// set the next due time.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  ULONGLONG due;
  UINT period;
  TIMERPROC proc;
};

// The single queue state of the process, reached only through q().
struct QueueState {
  std::deque<Queued> posted;
  std::vector<Timer> timers;
  bool quitPending = false;
  int quitCode = 0;
  // WaitMessage returns for arrivals after the last Get or Peek, and for
  // timers that fell due after it.
  std::uint64_t arrivals = 0, seenArrivals = 0;
  // Time of the last Peek; newlyDueTimer ignores timers due at or before it, because that Peek
  // already saw them.
  ULONGLONG lastLook = 0;
  DWORD lastTime = 0;
  POINT lastPos{0, 0};
  LPARAM lastExtraInfo = 0;
  // Source of ids for timers without a window; it starts at 1, and SetTimer skips 0 and ids
  // already in use.
  UINT_PTR nextTimerId = 1;
  std::vector<int> descriptors;
  // Read end is polled by WaitMessage and write end is used by WakeFromSignal; both stay -1 until
  // PrepareWake succeeds.
  int wakePipe[2] = {-1, -1};
};

QueueState& q() {
  static QueueState state;
  return state;
}

// A window filter takes the window and its descendants; (HWND)-1 takes
// only messages without a window.
bool windowMatches(HWND message, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(~std::uintptr_t{0})) return message == nullptr;
  return message == filter || IsChild(filter, message);
}

bool rangeMatches(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

// Takes the first matching message of a list, dropping those of windows
// that died since they were queued.
bool takeFrom(std::deque<Queued>& list, MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
  for (auto it = list.begin(); it != list.end();) {
    // Messages with no window are kept; only those naming a window that no longer exists are
    // dropped, even when they would not match the filter.
    if (it->msg.hwnd && !findWindow(it->msg.hwnd)) {
      it = list.erase(it);
      continue;
    }
    if (windowMatches(it->msg.hwnd, hwnd) && rangeMatches(it->msg.message, lo, hi)) {
      *out = it->msg;
      if (remove) list.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// Takes the earliest due timer that passes the window filter. The timer stays in the list: taking
// it sets the next due time from now, so missed periods fold into one WM_TIMER (period 100, due
// 1000, taken at 1350 gives next due 1450). lParam carries the procedure for DispatchMessageA.
bool takeTimer(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove, ULONGLONG now) {
  if (!rangeMatches(WM_TIMER, lo, hi)) return false;
  Timer* best = nullptr;
  for (Timer& t : q().timers)
    if (t.due <= now && windowMatches(t.hwnd, hwnd) && (!best || t.due < best->due)) best = &t;
  if (!best) return false;
  *out = {best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
          internal::pointerPosition()};
  if (remove) best->due = now + best->period;
  return true;
}

// The pipe is non-blocking, so this reads until read fails with nothing left, and one wake does
// not make later polls return at once.
void drainPipe() {
  char buf[64];
  while (read(q().wakePipe[0], buf, sizeof buf) > 0) {
  }
}

// Due timers that fell due after the last look; and the next deadline.
bool newlyDueTimer(ULONGLONG now, ULONGLONG* next) {
  bool any = false, due = false;
  for (const Timer& t : q().timers) {
    // A timer counts when it is due now but was not yet due at the last Peek. next gets the
    // earliest due time among the counted timers, including those not yet due, and 0 when there
    // are none.
    if (t.due <= q().lastLook) continue;  // seen at the last look and left
    if (t.due <= now) due = true;
    if (!any || t.due < *next) *next = t.due;
    any = true;
  }
  if (!any) *next = 0;
  return due;
}

}  // namespace

namespace internal {

POINT& pointerPosition() {
  static POINT p{0, 0};
  return p;
}

bool& pointerElsewhere() {
  static bool elsewhere = false;
  return elsewhere;
}

// WaitMessage returns once this counter differs from the value the last Peek recorded.
void noteArrival() { ++q().arrivals; }

bool messageMatches(HWND hwnd, UINT message, HWND filter, UINT lo, UINT hi) {
  return windowMatches(hwnd, filter) && rangeMatches(message, lo, hi);
}

// Matches the window exactly: messages and timers of its children stay.
void forgetWindowMessages(HWND hwnd) {
  auto& s = q();
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const Queued& m) { return m.msg.hwnd == hwnd; }),
                 s.posted.end());
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 s.timers.end());
}

}  // namespace internal

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, message, wParam, lParam, GetTickCount(), internal::pointerPosition()};
  // One copy for each top-level window, but only one arrival is counted.
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : internal::topLevelOrder()) {
      m.hwnd = h;
      q().posted.push_back({m});
    }
  } else {
    // A null window is allowed and queues a message with no window.
    if (hwnd && !internal::checkWindow(hwnd)) return 0;
    q().posted.push_back({m});
  }
  internal::noteArrival();
  return 1;
}

// Matches window, message and wParam exactly; lParam is not compared.
void ForgetPostedMessages(HWND hwnd, UINT message, WPARAM wParam) {
  auto& posted = q().posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(),
                              [&](const Queued& m) {
                                return m.msg.hwnd == hwnd && m.msg.message == message && m.msg.wParam == wParam;
                              }),
               posted.end());
}

// The quit is a flag, not a queued message, so a second call only replaces the code, and Peek
// gives WM_QUIT only when no posted message matches.
void PostQuitMessage(int exitCode) {
  q().quitPending = true;
  q().quitCode = exitCode;
  internal::noteArrival();
}

// Looks in a fixed order: posted messages, quit, input, paint, then timers. seenArrivals and
// lastLook are set on every call, found or not, which lets WaitMessage block until something newer
// comes.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  if (!msg) return 0;
  backend::Current().Pump();
  runDescriptorWatchers();
  QueueState& s = q();
  ULONGLONG now = GetTickCount64();
  s.seenArrivals = s.arrivals;
  s.lastLook = now;
  bool take = (remove & PM_REMOVE) != 0;
  bool found = takeFrom(s.posted, msg, hwnd, lo, hi, take);
  if (!found && s.quitPending && rangeMatches(WM_QUIT, lo, hi)) {
    *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, static_cast<DWORD>(now), internal::pointerPosition()};
    if (take) s.quitPending = false;
    found = true;
  }
  LPARAM extraInfo = 0;
  // Extra info comes only from input; every other kind of message records 0.
  if (!found && (found = internal::takeInput(msg, hwnd, lo, hi, take))) extraInfo = internal::takenExtraInfo();
  if (!found) {
    internal::paintMenuLines();  // the non-client part first, as WM_NCPAINT would
    // takePaint has no remove argument, so paint messages are made whatever the caller asked for.
    found = internal::takePaint(msg, hwnd, lo, hi);
  }
  if (!found) found = takeTimer(msg, hwnd, lo, hi, take, now);
  if (!found) return 0;
  // The time, position and extra info that GetMessageTime and its companions report change only
  // when a message was found.
  s.lastTime = msg->time;
  s.lastPos = msg->pt;
  s.lastExtraInfo = extraInfo;
  return 1;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
  // Returns -1 for a window filter that names no window, and again after any wait during which
  // that window was destroyed.
  if (hwnd && hwnd != reinterpret_cast<HWND>(~std::uintptr_t{0}) && !internal::checkWindow(hwnd)) return -1;
  while (!PeekMessageA(msg, hwnd, lo, hi, PM_REMOVE)) {
    WaitMessage();
    if (hwnd && hwnd != reinterpret_cast<HWND>(~std::uintptr_t{0}) && !findWindow(hwnd)) return -1;
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a procedure calls that procedure instead of the window procedure, and only while
  // a timer with the same window, id and procedure still exists. A kill, or a reset with another
  // procedure, between Peek and dispatch therefore calls nothing.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only the procedure of a live timer is called.
    for (const Timer& t : q().timers)
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        break;
      }
    return 0;
  }
  internal::Window* w = msg->hwnd ? internal::checkWindow(msg->hwnd) : nullptr;
  // A message with no window, or whose window died, goes only to the dispatch watchers.
  if (!w) {
    runDispatchWatchers(msg);
    return 0;
  }
  WNDPROC proc = w->proc;
  int& depth = internal::sendDepth();
  ++depth;
  internal::traceMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
  MSG copy = *msg;  // the procedure may reuse the caller's record
  LRESULT r = proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  --depth;
  // Watchers get the copy made before the call, so they see the message as dispatched.
  runDispatchWatchers(&copy);
  return r;
}

LONG GetMessageTime() { return static_cast<LONG>(q().lastTime); }
LPARAM GetMessageExtraInfo() { return q().lastExtraInfo; }

DWORD GetMessagePos() {
  // MAKELPARAM puts x in the low word and y in the high word.
  return static_cast<DWORD>(MAKELPARAM(q().lastPos.x, q().lastPos.y));
}

void PrepareWake() {
  QueueState& s = q();
  // Does nothing once the pipe exists. After a failure both ends are -1: WakeFromSignal then skips
  // the write, and poll ignores the negative descriptor.
  if (s.wakePipe[0] >= 0) return;
  if (pipe2(s.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) s.wakePipe[0] = s.wakePipe[1] = -1;
}

volatile std::sig_atomic_t signalWakes = 0;

unsigned SignalWakeCount() { return static_cast<unsigned>(signalWakes); }

namespace {
int (*quitTest)() = nullptr;
}  // namespace

void SetQuitTest(int (*test)()) { quitTest = test; }
bool internal::quitOnItsWay() { return quitTest != nullptr && quitTest() != 0; }

void WakeFromSignal() {
  // Touches only a sig_atomic_t and write(), and restores errno, because it may run inside a
  // signal handler.
  signalWakes = signalWakes + 1;
  int fd = q().wakePipe[1];
  if (fd < 0) return;
  int saved = errno;
  ssize_t n = write(fd, "w", 1);
  (void)n;
  errno = saved;
}

void AddDescriptorWatcher(void (*watcher)()) {
  if (std::find(descriptorWatchers.begin(), descriptorWatchers.end(), watcher) == descriptorWatchers.end())
    descriptorWatchers.push_back(watcher);
}

void AddDispatchWatcher(void (*watcher)(const MSG*)) {
  if (std::find(dispatchWatchers.begin(), dispatchWatchers.end(), watcher) == dispatchWatchers.end())
    dispatchWatchers.push_back(watcher);
}

// Duplicates are kept; RemoveWaitDescriptor drops every copy.
void AddWaitDescriptor(int fd) { q().descriptors.push_back(fd); }

void RemoveWaitDescriptor(int fd) {
  auto& d = q().descriptors;
  d.erase(std::remove(d.begin(), d.end(), fd), d.end());
}

namespace internal {
// A clock that waits move instead of sleeping (clock.cpp).
bool clockMovesOnWaits();
void advanceVirtualClock(ULONGLONG to);
}  // namespace internal

BOOL WaitMessage() {
  PrepareWake();
  QueueState& s = q();
  backend::Backend& b = backend::Current();
  for (;;) {
    b.Pump();
    runDescriptorWatchers();
    // Anything posted since the last Peek, even if that Peek's filter skipped it, ends the wait.
    if (s.arrivals != s.seenArrivals) return 1;
    ULONGLONG now = GetTickCount64(), next = 0;
    if (newlyDueTimer(now, &next)) return 1;
    // Idle: a window shown whose surface the display lost gets a new one.
    internal::restoreLostSurfaces();

    std::vector<pollfd> fds{{s.wakePipe[0], POLLIN, 0}};
    int backendFd = b.Descriptor();
    if (backendFd >= 0) fds.push_back({backendFd, POLLIN, 0});
    for (int fd : s.descriptors) fds.push_back({fd, POLLIN, 0});

    // A clock that waits move looks at what is ready now and then moves
    // to the deadline instead of sleeping.
    bool moveClock = next && internal::clockMovesOnWaits();
    // -1 blocks with no timer pending, 0 only looks when the clock moves, and otherwise it waits
    // until the deadline, capped at 2^30 ms. next is always after now here, since a counted timer
    // already due would have returned above (next 5000, now 4700 gives 300).
    int timeout = !next ? -1 : moveClock ? 0 : static_cast<int>(std::min<ULONGLONG>(next - now, 1u << 30));
    b.Flush();
    // Flushing to the back-end may read events that count as arrivals.
    if (s.arrivals != s.seenArrivals) return 1;  // read while sending
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) return 0;
    // EINTR counts as a wake like a readable pipe, so a signal ends the wait; other poll errors
    // return 0.
    if (n < 0 || (fds[0].revents & POLLIN)) {
      if (n > 0) drainPipe();
      return 1;  // woken: the caller looks at its own state
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // Back-end readiness only leads to another round, where Pump reads it.
      if (backendFd >= 0 && i == 1) continue;  // pumped at the top of the loop
      return 1;
    }
    // Moves to the deadline, so the next round finds the timer newly due.
    if (moveClock) internal::advanceVirtualClock(next);
  }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  if (hwnd && !internal::checkWindow(hwnd)) return 0;
  QueueState& s = q();
  auto same = [&](UINT_PTR key) {
    return std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == key; });
  };
  // Without a window, an id that no window-less timer uses is replaced by a fresh one; an id in
  // use resets that timer.
  if (!hwnd && same(id) == s.timers.end()) {
    // Without a window the id is ours to choose.
    do {
      id = s.nextTimerId++;
    } while (id == 0 || same(id) != s.timers.end());
  }
  // At least a millisecond: a due timer must not spin the loop.
  milliseconds = std::clamp<UINT>(milliseconds, 1, 0x7FFFFFFF);
  Timer t{hwnd, id, GetTickCount64() + milliseconds, milliseconds, proc};
  // Resetting an existing timer replaces its period, due time and procedure.
  if (auto it = same(id); it != s.timers.end())
    *it = t;
  else
    s.timers.push_back(t);
  return id;
}

// WM_TIMER is made from the list at Peek time, so removal stops further ones; one already taken
// still reaches DispatchMessageA, which then calls no procedure.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = q().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  timers.erase(it);
  return 1;
}

}  // namespace win
