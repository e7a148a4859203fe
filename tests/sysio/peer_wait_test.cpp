// The one waiting write: a FIFO whose reader opened it and then stopped
// reading is waited for in slices that ask the stop check, and a stop
// ends the write with everything before it in the FIFO, in order; a write
// the check itself makes goes after the waiting one. Each case runs in a
// child that a hang ends (the write blocked in the kernel before).
#include "sysio/peer_wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sysio/file_write.h"
#include "sysio/open_nonblocking.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

#define CHILD_CHECK(failures, condition) \
  if (!(condition)) (failures) += std::string(#condition) + " (line " + std::to_string(__LINE__) + ")\n"

// What the stop check of a case sees and does.
struct waiting_case_state {
  int reader = -1;  // the FIFO's paused reader
  int writer = -1;  // the descriptor written, for a write queued by the check
  int asked = 0;
  bool queue_and_drain = false;  // queues a write and lets the reader read, instead of stopping
  std::string drained;
};
waiting_case_state state;

void drain(std::string& into) {
  char buffer[65536];
  for (ssize_t n; (n = read(state.reader, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

// Asked only while a write waits: the user's stop comes then.
bool stop_check() {
  if (state.asked++ == 0 && state.queue_and_drain) {
    // A window event handled during the wait writes to the same file.
    const bool taken = write_waiting(state.writer, "queued\n");
    if (!taken) return true;
  }
  if (!state.queue_and_drain) return true;
  drain(state.drained);
  return false;
}

std::string big_text() {
  std::string text;
  for (int line = 0; text.size() < (1u << 20); ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

class peer_wait : public ::testing::Test {
 protected:
  fs::path scratch;
  void SetUp() override {
    char name[] = "/tmp/peer_wait_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
  }
  void TearDown() override { fs::remove_all(scratch); }
};

TEST_F(peer_wait, AReaderThatStopsIsWaitedForUntilAStop) {
  enum class writer { waiting_write, whole_file, queued_behind };
  const struct {
    const char* what;
    writer how;
  } cases[] = {
      {"a log's or stream's write to a FIFO", writer::waiting_write},
      {"a save to a FIFO", writer::whole_file},
      {"a write the stop check asks for goes after the waiting one", writer::queued_behind},
  };
  const std::string text = big_text();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (scratch / "out").string();
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string failures = child_process::in_child([&](std::string& failures) {
      install_peer_wait_stop({.asked = stop_check, .slice_ms = nullptr});
      state = {};
      state.queue_and_drain = c.how == writer::queued_behind;
      state.reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      std::string read_back;
      std::size_t sent = 0;
      if (c.how == writer::whole_file) {
        const file_write_result written = write_whole_file(path, text);
        CHILD_CHECK(failures, written.kind == file_write_result::not_written);
        CHILD_CHECK(failures, written.message(path) == "Error writing file:" + path + " (Interrupted system call)");
      } else {
        std::FILE* file = open_file_nonblocking(path.c_str(), "w", true);
        CHILD_CHECK(failures, file != nullptr);
        if (file == nullptr) return;
        state.writer = fileno(file);
        errno = 0;
        const bool whole = write_waiting(state.writer, text, &sent);
        const int error = errno;
        if (c.how == writer::waiting_write) {
          CHILD_CHECK(failures, !whole && error == EINTR);
          CHILD_CHECK(failures, sent > 0 && sent < text.size());
        } else {
          CHILD_CHECK(failures, whole && sent == text.size());
        }
        std::fclose(file);
      }
      // The writer has gone: the reader takes what went, to the end.
      read_back = state.drained;
      drain(read_back);
      close(state.reader);
      if (c.how == writer::queued_behind) {
        CHILD_CHECK(failures, read_back == text + "queued\n");
      } else {
        CHILD_CHECK(failures, state.asked == 1);
        CHILD_CHECK(failures, read_back.size() >= 4096 && read_back.size() < text.size());
        CHILD_CHECK(failures, text.compare(0, read_back.size(), read_back) == 0);
        CHILD_CHECK(failures, c.how == writer::whole_file || read_back.size() == sent);
      }
    });
    EXPECT_EQ(failures, "");
  }
}

}  // namespace
