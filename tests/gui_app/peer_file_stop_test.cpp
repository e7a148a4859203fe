// Stop in the GUI while the target waits on another program through the
// host file service: a read of a FIFO whose writer says nothing and a
// write to a full FIFO whose reader has paused end on Stop, answered -1,
// and the run stops. The simulator's own writes to such a FIFO (a stream,
// the session log) end on Stop and on Quit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fw/core/event.h"
#include "frontends/gui/dialogs.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/road.h"
#include "frontends/gui/session.h"
#include "sim/asm/asm.h"
#include "sim/cmd/dispatch.h"
#include "sim/engine/core/runloop.h"
#include "sim/engine/device/device_inst.h"
#include "sim/engine/device/memory.h"
#include "sim/frontend/frontend.h"
#include "sysio/peer_wait.h"
#include "tests/gui_app/front_end_support.h"
#include "tests/sim/cdb/coff_writer.h"

using namespace front_end_test;

namespace {

constexpr uint32_t SEND = 0x200, RECEIVE = 0x210, CODE = 0x40;
constexpr int MENU_STOP = 101;

std::string hexw(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "$%x", v);
  return text;
}

// A program that opens x:$a3's name with x:$a0's request, then reads or
// writes four words of it (x:$30's request, x:$34's words) and takes the
// count and error into x:$48; it ends in a loop, whose address it returns.
uint32_t write_program(const std::string& path, const std::string& name, bool write) {
  std::vector<std::string> code{"move #>$80,r2"};
  auto call = [&](uint32_t routine, uint32_t buffer, uint32_t count) {
    code.push_back("move #>" + hexw(buffer) + ",x0");
    code.push_back("move x0,x:$7f");
    code.push_back("move #>" + hexw(count) + ",x0");
    code.push_back("move x0,x:$7e");
    code.push_back("jsr " + hexw(routine));
  };
  call(SEND, 0xa0, 3);
  call(SEND, 0xa3, static_cast<uint32_t>(name.size()));
  call(RECEIVE, 0x40, 0);
  code.push_back("move x:$40,x0");
  code.push_back("move x0,x:$31");
  call(SEND, 0x30, 3);
  if (write) call(SEND, 0x34, 4);
  else call(RECEIVE, 0x50, 0);
  call(RECEIVE, 0x48, 0);
  code.push_back("jmp *");

  test_coff c;
  uint32_t end = 0;
  auto section = [&](const std::vector<std::string>& lines, uint32_t at) {
    test_section s{".txt", at, 0, 0x20, {}};
    for (const std::string& line : lines) {
      end = at;
      const int n = assemble_line(line.c_str(), at);
      ASSERT_GT(n, 0) << line;
      for (int i = 0; i < n; ++i) s.raw.push_back(asm_words[static_cast<std::size_t>(i)]);
      at += static_cast<uint32_t>(n);
    }
    c.sections.push_back(s);
  };
  section(code, CODE);
  const uint32_t loop = end;
  section({"rts"}, SEND);
  section({"rts"}, RECEIVE);
  std::vector<uint32_t> open{0, write ? 1u : 0u, static_cast<uint32_t>(name.size())};
  open.insert(open.end(), name.begin(), name.end());
  c.sections.push_back({".dat", 0xa0, 1, 0x40, open});
  c.sections.push_back({".dat", 0x30, 1, 0x40, {write ? 3u : 2u, 0, 4, 0, 'a', 'b', 'c', 'd'}});
  c.symbol("__send", SEND, 0, 3, 0, 2);
  c.symbol("__receive", RECEIVE, 0, 4, 0, 2);
  c.write(path);
  return loop;
}

struct PeerFileStop : ::testing::Test {
  std::string dir;
  void SetUp() override {
    // As the program: a reader gone is a failed write, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    std::string pattern = ::testing::TempDir() + "peer_stop_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    start({});
    run_until(6100);
    ASSERT_NE(gui::main_window(), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// `other` ends what would hold the run for good, after a while, so that a
// wait that Stop does not end fails the test instead of holding it.
void run_with_stop(const std::function<void()>& other) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread helper([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) other();
  });
  // The user presses Stop while the target waits: the only event loop
  // that can see it runs inside the wait.
  veventPost(veventCreateClient([](vevent*) { return gui::menu_dispatch_selector(MENU_STOP); }, nullptr));
  execute_command_line(0, "go");
  for (int guard = 0; device_states[0]->running != 0 && guard < 1000; ++guard) run_device_slice(64);
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  helper.join();
}

TEST_F(PeerFileStop, StopEndsAWaitOnAFifoAndTheTargetIsAnsweredMinusOne) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write to a full FIFO" : "read of a silent FIFO");
    const std::string fifo = dir + (write ? "/full.fifo" : "/silent.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read: the writer is there and says nothing. Write: the reader has
    // paused and the FIFO is full.
    const int peer = open(fifo.c_str(), (write ? O_RDONLY : O_RDWR) | O_NONBLOCK);
    ASSERT_GE(peer, 0);
    if (write) {
      const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      ASSERT_GE(filler, 0);
      const std::vector<char> block(4096, 'x');
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      while (::write(filler, block.data(), 1) > 0) {
      }
      close(filler);
    }
    const std::string program = dir + (write ? "/write.cld" : "/read.cld");
    const uint32_t loop = write_program(program, fifo, write);
    gui::command_submit(("load " + program).c_str());
    gui::command_submit(("change pc " + hexw(CODE)).c_str());
    run_with_stop([&] {
      // Frees the wait: the reader drains, or the writer speaks.
      std::vector<char> bytes(1 << 16);
      if (write) while (read(peer, bytes.data(), bytes.size()) > 0) {}
      else (void)!::write(peer, "wxyz", 4);
    });
    EXPECT_EQ(device_states[0]->running, 0);
    // The target takes the answer when the run goes on.
    execute_command_line(0, "go");
    for (int guard = 0; device_insts[0]->pc != loop && guard < 1000; ++guard) run_device_slice(64);
    device_states[0]->running = 0;
    uint32_t count = 0;
    mem_read_word(SPACE_X, 0x48, &count);
    EXPECT_EQ(count, 0xFFFFu);
    close(peer);
  }
}

// A FIFO whose reader opened it and stopped reading: a stream's write in a
// run, or a session log's at idle, waits for it; Stop (or Quit, answered
// Ok) pressed while it waits is taken by that wait, the run or command
// ends, the loss is said, the file is closed and the reader finds every
// line written before, whole and in order.
constexpr int MENU_QUIT = 27;
int stop_selector = MENU_STOP;
int asked_while_waiting = 0;
bool (*gui_stop_check)() = nullptr;
// Told when the press is made, so that the guard below counts from it.
std::function<void()> pressed;
bool press_while_waiting() {
  if (asked_while_waiting++ == 0) {
    veventPost(veventCreateClient([](vevent*) { return gui::menu_dispatch_selector(stop_selector); }, nullptr));
    if (pressed) pressed();
  }
  return gui_stop_check();
}

TEST_F(PeerFileStop, StopOrQuitEndsAWriteToAFifoWhoseReaderStopped) {
  struct reader_case {
    const char* what;
    const char* open;  // opens the log or stream on the FIFO, named after it
    bool in_run;
    int selector;
  };
  const reader_case cases[] = {
      {"an output stream in a run, Stop", "output x:$601 %s -o", true, MENU_STOP},
      {"the session log at idle, Stop", "log s %s -o", false, MENU_STOP},
      {"an output stream in a run, Quit", "output x:$601 %s -o", true, MENU_QUIT},
  };
  int row = 0;
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.what);
    start({});
    run_until(6100);
    const std::string fifo = dir + "/o" + std::to_string(++row) + (c.in_run ? ".io" : ".log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A page of room: the session log fills it in a few hundred lines.
    const int room = fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    char line[512];
    std::snprintf(line, sizeof line, c.open, fifo.c_str());
    // What the session says, as a script reads it.
    std::FILE* said = std::tmpfile();
    ASSERT_NE(said, nullptr);
    gui::set_transcript(said);
    gui::command_submit(line);
    gui::script_reset();
    if (c.selector == MENU_QUIT) gui::script_answer(gui::ANSWER_OK);
    stop_selector = c.selector;
    asked_while_waiting = 0;
    gui_stop_check = install_peer_wait_stop({.asked = press_while_waiting, .slice_ms = nullptr}).asked;
    // A wait that Stop does not end is ended a good while after the press
    // (the reader goes), so that it fails the test instead of holding it;
    // a slow host only makes the filling slower, which is not counted.
    std::atomic<int> reading{reader};
    std::mutex m;
    std::condition_variable cv;
    bool done = false, made = false;
    pressed = [&] {
      {
        std::lock_guard<std::mutex> lock(m);
        made = true;
      }
      cv.notify_one();
    };
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      // A write that waits where Stop cannot reach is held longer still.
      if (!cv.wait_for(lock, std::chrono::seconds(600), [&] { return done || made; }) ||
          !cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) close(reading.exchange(-1));
    });
    int typed = 0;
    if (c.in_run) {
      for (const char* l : {"asm p:$100 move #$0,r1", "asm p:$102 lea (r1)+,r1", "asm p:$103 move r1,x0",
                            "asm p:$104 move x0,x:$601", "asm p:$106 jmp $102", "change pc $100"})
        gui::command_submit(l);
      execute_command_line(0, "go");
      for (int guard = 0; device_states[0]->running != 0 && guard < 100000; ++guard) run_device_slice(64);
      EXPECT_EQ(device_states[0]->running, 0);
    } else {
      for (; session_logs[0] != nullptr && typed < 100000; ++typed)
        gui::command_submit(("; line " + std::to_string(typed)).c_str());
    }
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_one();
    watchdog.join();
    pressed = nullptr;
    install_peer_wait_stop({.asked = gui_stop_check, .slice_ms = nullptr});
    EXPECT_EQ(asked_while_waiting > 0, true);
    EXPECT_EQ(quitting, c.selector == MENU_QUIT ? 1 : 0);
    run_until(elapsed() + 1000);
    gui::set_transcript(nullptr);
    std::string session;
    std::rewind(said);
    for (int ch; (ch = std::fgetc(said)) != EOF;) session += static_cast<char>(ch);
    std::fclose(said);
    const std::string lost = "{Error writing file:" + fifo + " (Interrupted system call)}\n";
    const std::size_t at = session.find(lost);
    EXPECT_NE(at, std::string::npos) << session;
    EXPECT_EQ(session.find(lost, at + 1), std::string::npos) << session;
    // The writer has gone: the reader reads to the end.
    std::string got;
    char buffer[65536];
    ssize_t n = 0;
    ASSERT_EQ(reading.load(), reader) << "Stop or Quit did not end the wait";
    while ((n = read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "the file stayed open";
    close(reader);
    std::string expected;
    for (int i = 0; c.in_run ? expected.size() < got.size() : i < typed - 1; ++i) {
      std::snprintf(line, sizeof line, c.in_run ? "%04x\n" : "; line %d\n", c.in_run ? i + 1 : i);
      expected += line;
    }
    EXPECT_EQ(got, expected);
    EXPECT_GT(got.size() + 64, static_cast<std::size_t>(room)) << "the FIFO was not filled";
  }
}

}  // namespace
