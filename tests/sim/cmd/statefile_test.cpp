// State files: a busy state of several devices reloads to the same file,
// and a file refused anywhere leaves every device as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/sim/cmd/cmd_fixture.h"
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/cmd/breakpoints.h"
#include "sim/cmd/commands.h"
#include "sim/cmd/logs.h"
#include "sim/cmd/statefile.h"
#include "sim/cmd/streams.h"
#include "sim/cmd/watch.h"
#include "sim/engine/core/runloop.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_inst.h"
#include "sim/engine/device/device_type.h"
#include "sim/engine/periph/periph.h"
#include "sim/engine/device/regaccess.h"
#include "sim/prof/profiler.h"
#include "tests/support/child_process.h"

namespace {

class state_file : public cmd_files {
 protected:
  // Writes the whole simulator to NAME and gives the text.
  std::string saved(const std::string& name) {
    EXPECT_EQ(save_state_file(path(name).c_str(), 0, DEVICE_MAX - 1), 0);
    return read_file(name);
  }
  void busy() {
    search_path.clear();  // kept by the process across tests
    run("path + /tmp");
    run("path + /usr");
    run("device dv3 73583");
    run("device dv5 73547");
    // Every space of device 0, breakpoints of several kinds, display tags.
    for (const char* space : {"p", "x", "pe", "pi", "pr", "xe", "xi"})
      run((std::string("change ") + space + ":$30 $1" + space).c_str());
    run("change xe:$12345 $77 pe:$20100 $66 x0 $12 r1 $34 pc $20");
    run("break p:$20");
    run("break dr x:$10");
    run("break #9 cyc>=1000");
    run("break #3 p:$1 x evaluate d a0");
    run("break r1==$34");
    run("asm p:0 move #1,x0");
    run("radix h");
    execute_command_line(3, "change x:$5 $55 p:$7 $99 xe:$400 $3");
    execute_command_line(3, "break p:$7");
    make_device_current(0);
    // Logs, memory display radixes, the target's files and redirections.
    run("log s sess -o");
    run("log v");
    run("radix d x:$0..$10");
    run("redirect stdout out -o");
    write_file("in.cio", "abcdef");
    run("redirect stdin in");
    std::fgetc(redirect_file(0, REDIRECT_STDIN));
    const int file = hio_open(path("t.dat"), O_RDWR | O_CREAT | O_TRUNC, 0640);
    ASSERT_EQ(file, 3);
    cur_state->hio.hio_text_mode[3] = 0;
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(hio_write(file, bytes, 3), 3);
    cur_state->hio.hio_state = HIO_WRITE_DATA;
    cur_state->hio.hio_saved[0] = 3;
    cur_state->hio.reply.words = {7, 0};
    // Streams part way through their files, and watches of every kind.
    write_file("groups.io", "( 1 2 3 ) # 3 9\n");
    run("input x:$11 groups");
    run("output x:$200 outv -o");
    run("output x:$201 term");
    run("asm p:$40 move x:(r2),y0");
    run("asm p:$41 move y0,x:(r3)+");
    run("asm p:$42 jmp $40");
    run("change pc $40 r2 $11 r3 $200");
    steps(4);
    for (const char* w : {"watch r0", "watch h x:0", "watch #4 d 1+2", "watch f 0.25", "watch {5}", "break {0}"})
      run(w);
  }
  // Runs the current device that many instructions.
  static void steps(int n) {
    run(("step " + std::to_string(n)).c_str());
    for (int guard = 0; device_states[0]->running != 0 && guard < 100; ++guard) run_device_slice(1);
    make_device_current(0);
  }
  static std::vector<uint32_t> words(uint32_t from, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      uint32_t w = 0;
      read_device_memory(0, SPACE_X, from + static_cast<uint32_t>(i), &w);
      out.push_back(w);
    }
    return out;
  }
};

TEST_F(state_file, ABusyStateReloadsToTheSameFile) {
  busy();
  const std::string first = saved("a.sim");
  ASSERT_EQ(first.substr(0, 4), "711\n");
  for (const char* part : {"^/tmp,/usr\n", "\n^r1==$34\n^\n", "\n^cyc>=1000\n", "evaluate d a0\n", "\n3 4\n",
                           "\n2300\n4\n",
                           "[afi ufi]\n\n4 4\n", "\n1 0 10\n", "groups.io\n^x:$11\n", "\n5\n^{5}\n0 -1 0 0\n0\n"})
    EXPECT_NE(first.find(part), std::string::npos) << part;
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  const std::string second = saved("b.sim");
  std::size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  EXPECT_EQ(second.size(), first.size());
  EXPECT_EQ(at, first.size()) << first.substr(at > 300 ? at - 300 : 0, 400) << "\n----\n"
                              << second.substr(at > 300 ? at - 300 : 0, 400);
  // The state itself came back, not only its text.
  uint32_t word = 0;
  ASSERT_EQ(read_device_memory(0, SPACE_XE, 0x12345, &word), 1);
  EXPECT_EQ(word, 0x77u);
  ASSERT_EQ(read_device_memory(3, SPACE_X, 5, &word), 1);
  EXPECT_EQ(word, 0x55u);
  EXPECT_EQ(device_insts[5]->type, find_type_index("73547"));
  EXPECT_EQ(device_insts[1], nullptr);
  // The files are open again where they were, the logs going on.
  make_device_current(0);
  const uint8_t more[] = {4};
  EXPECT_EQ(hio_write(3, more, 1), 1);
  EXPECT_EQ(read_file("t.dat"), "\x01\x02\x03\x04");
  EXPECT_EQ(std::fgetc(redirect_file(0, REDIRECT_STDIN)), 'b');
  EXPECT_EQ(redirect_name(0, REDIRECT_STDOUT), path("out.cio"));
  EXPECT_EQ(session_log_path(0), path("sess.log"));
  EXPECT_EQ(status_line_logging(0), 1);
}

// A run from the loaded state goes on as the saved one went on: the
// input stream where it was in its repeat group, the output file written
// from where it stood.
TEST_F(state_file, StreamsGoOnAfterALoadAsBefore) {
  busy();
  saved("a.sim");
  steps(20);
  const std::vector<uint32_t> went_on = words(0x200, 12);
  const std::string written = read_file("outv.io");
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  EXPECT_EQ(device_watches(0)->entries.size(), 5u);
  const break_rec* c_break = device_states[0]->breakpoints;
  while (c_break != nullptr && c_break->kind != BK_C_EXPRESSION) c_break = c_break->next;
  ASSERT_NE(c_break, nullptr);
  EXPECT_NE(c_break->c_expr, nullptr);  // compiled again: it can hit
  steps(20);
  EXPECT_EQ(words(0x200, 12), went_on);
  EXPECT_EQ(went_on[9], 9u);  // past the group's three passes
  run("output off");  // flushes the file
  EXPECT_EQ(read_file("outv.io"), written);
}

// Every file whose place a save records goes on where its bytes went,
// over two loads: write, save, load, write, save, load, write leaves it as
// the same writes with no save and no load do, and a reader reads on, the
// sessions in this process or each in a process of its own, as a user's
// are. The target's file and the redirected stdout and stdin guard the
// files whose handles were in step.
TEST_F(state_file, EveryFileGoesOnWhereItStoodOverTwoLoads) {
  const auto by_stream = [](const char* line) {
    return [line] {
      run("asm p:0 move x0,x:$200");
      run(line);
    };
  };
  const auto stream_writes = [](const char* value) {
    run((std::string("change pc 0 x0 $") + value).c_str());
    steps(1);
    return true;
  };
  const auto target_writes = [](int number) {
    return [number](const char* value) {
      const std::string line = std::string(value) + "\n";
      const long n = static_cast<long>(line.size());
      return hio_write(number, reinterpret_cast<const uint8_t*>(line.data()), n) == n;
    };
  };
  const struct {
    const char* what;
    const char* file;
    std::function<void()> open;
    std::function<bool(const char*)> write;  // a reader reads the value and compares
  } writers[] = {
      {"an output stream", "o.io", by_stream("output x:$200 o -o"), stream_writes},
      {"a timed output stream", "o.tio", by_stream("output t x:$200 o -o"), stream_writes},
      {"an output stream appending", "o.io",
       [&] {
         write_file("o.io", "kept\n");
         by_stream("output x:$200 o -a")();
       },
       stream_writes},
      {"the target's write file", "t.dat",
       [this] { EXPECT_EQ(hio_open(path("t.dat"), O_WRONLY | O_CREAT | O_TRUNC, 0644), 3); }, target_writes(3)},
      {"the redirected stdout", "out.cio", [] { run("redirect stdout out -o"); }, target_writes(1)},
      {"the redirected stdin", "in.cio",
       [this] {
         write_file("in.cio", "a1b2c3");
         run("redirect stdin in");
       },
       [](const char* value) {
         uint8_t got[2] = {};
         return hio_read(0, got, 2) == 2 && std::memcmp(got, value, 2) == 0;
       }},
  };
  const char* const values[] = {"a1", "b2", "c3"};
  const char* const states[] = {"a.sim", "b.sim"};
  // Session n: the writer opened or the state of session n-1 loaded, a
  // value written, the state saved for the next; what went wrong, "" if
  // nothing.
  const auto session = [&](const auto& w, int n, bool saves) -> std::string {
    if (n == 0) w.open();
    else if (saves && load_state_file(path(states[n - 1]).c_str()) != 0) return "load refused";
    make_device_current(0);
    if (!w.write(values[n])) return "not written";
    if (saves && n < 2 && save_state_file(path(states[n]).c_str(), 0, DEVICE_MAX - 1) != 0) return "save failed";
    return "";
  };
  const auto fresh = [this] {
    free_all_devices();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    device_insts[0]->work_dir = dir();
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry);
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(session(w, n, false), "");
    const std::string straight = read_file(w.file);
    std::size_t at = 0;
    for (const char* value : values) {
      at = straight.find(value, at);
      EXPECT_NE(at, std::string::npos) << value << " in " << straight;
    }
    fresh();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(session(w, n, true), "");
    EXPECT_EQ(read_file(w.file), straight) << "in one process";
    fresh();
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(child_process::in_child([&](std::string& failures) { failures = session(w, n, true); }), "");
    EXPECT_EQ(read_file(w.file), straight) << "each session a process";
    fresh();
  }
}

// An output file that cannot be opened again leaves its stream writing to
// the session, and listed so.
TEST_F(state_file, AnOutputFileGoneAtALoadIsListedAsTheSession) {
  busy();
  saved("a.sim");
  run("output off");
  std::filesystem::remove(scratch / "outv.io");
  recorded().clear();
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  run("output");
  EXPECT_EQ(output(), "{Error opening:" + path("outv.io") + "}\noutput\n1. Untimed writes of x:$200 to   term\n" +
                          "2. Untimed writes of x:$201 to   term\n");
}

// A target's file that cannot be opened again is reported once and left
// closed: the state saved after that load reloads to the same file.
TEST_F(state_file, ATargetsFileGoneAtALoadIsLeftClosed) {
  busy();
  saved("a.sim");
  std::filesystem::remove(scratch / "t.dat");
  std::filesystem::create_directory(scratch / "t.dat");  // reopening it for writing fails
  recorded().clear();
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  EXPECT_EQ(output(), "{Error opening:" + path("t.dat") + "}\n");
  make_device_current(0);
  const uint8_t more[] = {4};
  EXPECT_EQ(hio_write(3, more, 1), -1);
  const std::string after = saved("b.sim");
  EXPECT_EQ(after.find(path("t.dat")), std::string::npos);
  recorded().clear();
  ASSERT_EQ(load_state_file(path("b.sim").c_str()), 0);
  EXPECT_EQ(output().find("Error opening"), std::string::npos) << output();
  EXPECT_EQ(saved("c.sim"), after);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The text with the token `index` (from 0) after the first `header` put as `to`.
std::string field_replaced(std::string text, const std::string& header, int index, const std::string& to) {
  std::size_t at = text.find(header);
  EXPECT_NE(at, std::string::npos) << header;
  if (at == std::string::npos) return text;
  at += header.size();
  for (int i = 0; i <= index; ++i) {
    at = text.find_first_not_of(" \n", at);
    const std::size_t end = text.find_first_of(" \n", at);
    if (i == index) return text.replace(at, end - at, to);
    at = end;
  }
  return text;
}

// A page of one repeated value covers every word up to the next page, and
// stays one page.
TEST_F(state_file, AUniformPageFillsItsWholeRun) {
  run("change xe:$2345 $77");
  write_file("u.sim", replaced(saved("a.sim"), "\n2400\n2\n0 ", "\n2400\n2\n7 "));
  ASSERT_EQ(load_state_file(path("u.sim").c_str()), 0);
  for (uint32_t address : {0x2400u, 0x8000u, 0xffffu}) {
    uint32_t word = 0;
    ASSERT_EQ(read_device_memory(0, SPACE_XE, address, &word), 1);
    EXPECT_EQ(word, 7u) << address;
  }
  EXPECT_NE(saved("b.sim").find("\n2400\n2\n7 "), std::string::npos);
}

// The profiler companion a state names.
std::string companion_in(const std::string& state) {
  const std::string header = "\n[profiler]\n";
  const std::size_t at = state.find(header);
  if (at == std::string::npos) return {};
  const std::size_t from = at + header.size();
  return state.substr(from, state.find('\n', from) - from);
}

// The profile with the first element of a routine's list put as `to`
// (lists in order: entries, call sites, callers, callees), in the first
// routine whose list holds one.
std::string routine_list_replaced(const std::string& profile, int list, const std::string& to) {
  const std::size_t end = profile.find("\nedges");
  for (std::size_t at = profile.find("\nroutines\n"); at < end; at = profile.find('\n', at + 1)) {
    const std::size_t stop = profile.find('\n', at + 1);
    std::istringstream line(profile.substr(at + 1, stop - at - 1));
    std::vector<std::string> words{std::istream_iterator<std::string>(line), std::istream_iterator<std::string>()};
    if (words.size() < 8 || words[0][0] == '^') continue;
    std::size_t k = 8;  // the fields before the lists
    for (int l = 0; l < list && k < words.size(); ++l) k += 1 + std::stoul(words[k]);
    if (k + 1 >= words.size() || words[k] == "0") continue;
    words[k + 1] = to;
    std::string text;
    for (const std::string& w : words) text += " " + w;
    return profile.substr(0, at + 1) + text + profile.substr(stop);
  }
  ADD_FAILURE() << "no routine's list " << list << " holds an element";
  return profile;
}

TEST_F(state_file, RefusedFilesChangeNothing) {
  busy();
  const std::string good = saved("good.sim");
  run("change x:$10 $4321");
  const std::string before = saved("before.sim");
  // A state with a profile under way of a program whose main calls sub,
  // stopped three times, and its companion; then the state as before.
  install_profiler();
  run("asm p:$60 jsr $70");
  run("asm p:$62 jmp $60");
  run("asm p:$70 move x0,y0");
  run("asm p:$71 rts");
  run("log p prof -o");
  run("change pc $60");
  for (int stop = 0; stop < 3; ++stop) steps(3);
  const std::string profiled = saved("profiled.sim");
  const std::string companion = companion_in(profiled);
  const std::string profile = read_file(companion);
  ASSERT_NE(profile.find("\nnames -1 0 1\n^"), std::string::npos) << "no program: the report's name first";
  const std::string device_line = profile.substr(0, profile.find('\n') + 1);
  const std::string report = device_line.substr(device_line.find('/'));
  ASSERT_EQ(load_state_file(path("before.sim").c_str()), 0);
  const std::size_t viewdev = good.rfind("[viewdev]");
  const std::size_t second = good.find("[devindex devtype]\n1 ");
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string> companion = {};  // what the companion the text names holds
    const char* cause = nullptr;   // why the companion is refused
  } refused[] = {
      {"cut short while written", "708" + good.substr(3)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut in the last device", good.substr(0, viewdev)},
      {"an unknown type", good.substr(0, second) + "[devindex devtype]\n1 9\n"},
      {"a device number out of range", good.substr(0, second) + "[devindex devtype]\n40 -1\n"},
      {"the current device is an empty slot", good.substr(0, viewdev) + "[viewdev]\n 1\n"},
      {"a word too wide", replaced(good, "[regattr]\n\n", "[regattr]\n\n1ffffffff")},
      {"a stream in a space that does not exist", replaced(good, "^x:$11\n0 1 11", "^x:$11\n0 99 11")},
      {"a watch of a register that does not exist", replaced(good, "\n1\n^r0\n1 -1 0", "\n1\n^r0\n1 -1 99")},
      {"a target file slot beyond the table", replaced(good, "[afi ufi]\n\n4 4", "[afi ufi]\n\n21 4")},
      {"a sparse word wider than 16 bits", replaced(good, "\n2400\n2\n0 ", "\n2400\n2\n10000 ")},
      {"sparse pages out of order", replaced(good, "\n2400\n2\n0 ", "\n2200\n2\n0 ")},
      {"a default radix with no letter", field_replaced(good, "[sv_var.stat]", 7, "5")},
      {"a breakpoint kind that does not exist", field_replaced(good, "[breakpoint info]", 1, "99")},
      {"a breakpoint action that does not exist", field_replaced(good, "[breakpoint info]", 3, "77")},
      {"a core state the core never enters", field_replaced(good, "[global signals]", 4, "100")},
      {"no core state at all", field_replaced(good, "[global signals]", 4, "ffffffff")},
      {"a profile cut short", profiled, profile.substr(0, profile.find("\nsymbols")), "cut short"},
      {"a profile's count beyond the file", profiled, field_replaced(profile, "\nsizes", 1, "99999999"),
       "more entries than the file holds"},
      {"a profile's table of another size", profiled, replaced(profile, "\nclasses\n 200 ", "\nclasses\n 300 "),
       "a table of another size"},
      {"a profile's index beyond its table", profiled, field_replaced(profile, "\nnames", 0, "99"),
       "a value out of range"},
      {"a profile's class beyond the table", profiled, field_replaced(profile, "\ncode", 5, "200"),
       "a value out of range"},
      {"a profile's routine merged into itself", profiled, field_replaced(profile, "\nroutines\n^", 8, "0"),
       "tables that do not hold together"},
      {"a profile of another format", profiled, replaced(profile, "tables 0 1\n", "tables 0 2\n"), "not a profile"},
      {"a none among a routine's entries", profiled, routine_list_replaced(profile, 0, "-1"), "a value out of range"},
      {"a none among a routine's call sites", profiled, routine_list_replaced(profile, 1, "-1"),
       "a value out of range"},
      {"a none among a routine's callers", profiled, routine_list_replaced(profile, 2, "-1"), "a value out of range"},
      {"a none among a routine's callees", profiled, routine_list_replaced(profile, 3, "-1"), "a value out of range"},
      {"a profile's report another than its device's", profiled,
       replaced(profile, "\nnames -1 0 1\n", "\nnames -1 1 1\n"), "tables that do not hold together"},
      {"a profile's report opened in another mode", profiled, replaced(profile, "\n^w\n", "\n^a\n"),
       "tables that do not hold together"},
      {"a profile's data symbols that overlap", profiled,
       replaced(field_replaced(profile, "\nsizes", 3, "2"), "\nsymbols\n", "\nsymbols\n 0 1 0 16 0\n 0 1 8 24 0\n"),
       "tables that do not hold together"},
      {"a profile's data symbols wider together than their space", profiled,
       replaced(field_replaced(profile, "\nsizes", 3, "3"), "\nsymbols\n",
                "\nsymbols\n 0 2 0 65536 0\n 0 2 0 65536 0\n 0 2 0 65536 0\n"),
       "tables that do not hold together"},
      {"a profile's data symbol past its space", profiled,
       replaced(field_replaced(profile, "\nsizes", 3, "1"), "\nsymbols\n", "\nsymbols\n 0 2 65530 65540 0\n"),
       "a value out of range"},
      {"an empty profile", profiled, "", "cut short"},
      {"a profile cut between two devices", profiled, profile.substr(0, profile.find("\ndevice 3 ") + 1), "cut short"},
      {"a profile cut in its report's name", profiled, profile.substr(0, profile.find(".log\n")), "cut short"},
      {"a profile for a device the state does not make", profiled, profile + "device 7 0 0 0 \n",
       "tables that do not hold together"},
      {"a report's name with a carriage return", profiled, replaced(profile, ".log\n", ".log\r\n"),
       "a value out of range"},
      {"a report's name with a NUL", profiled, replaced(profile, ".log\n", std::string(".l\0g\n", 5)),
       "a value out of range"},
      {"a profiling device's report with no name", profiled, replaced(profile, report, "\n"), "a value out of range"},
      {"tables of a device that does not profile", profiled, replaced(profile, "device 0 1 ", "device 0 0 "),
       "tables that do not hold together"},
  };
  for (const auto& r : refused) {
    write_file("bad.sim", r.text);
    if (r.companion) write_file(companion, *r.companion);
    recorded().clear();
    EXPECT_EQ(load_state_file(path("bad.sim").c_str()), 1) << r.what;
    if (r.cause != nullptr) {
      EXPECT_EQ(recorded().errors,
                std::vector<std::string>{"Error reading file:" + path(companion) + " (" + r.cause + ")"})
          << r.what;
    }
    EXPECT_EQ(saved("after.sim"), before) << r.what;
  }
  // A profile under way goes on as it was.
  run("log p prof -o");
  run("change pc $60");
  steps(2);
  const uint32_t counted = profiler_tables(0)->instructions;
  ASSERT_EQ(counted, 2u);
  EXPECT_EQ(load_state_file(path("bad.sim").c_str()), 1);
  EXPECT_EQ(device_states[0]->profile.on, 1);
  EXPECT_EQ(profiler_tables(0)->instructions, counted);
  close_all_logs();
}

// Files without a position: FIFOs at the names a state holds. Readers held
// at their other ends stay open until the devices writing to them are gone.
class fifo_state : public state_file {
 protected:
  std::vector<int> readers;
  void TearDown() override {
    close_all_logs();
    state_file::TearDown();
    for (int fd : readers) close(fd);
  }
  void fifo(const std::string& name) {
    std::filesystem::remove(scratch / name);
    ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0) << name;
  }
  // A FIFO that a program reads, as a writer needs one.
  int read_end(const std::string& name) {
    fifo(name);
    const int fd = open(path(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    readers.push_back(fd);
    return fd;
  }
  static uint32_t r1() {
    int row = 0, reg = 0;
    uint32_t value[3] = {};
    EXPECT_NE(lookup_register(0, "r1", &row, &reg), 0);
    read_register(0, row, reg, value);
    return value[0];
  }
  static uint32_t x5() {
    uint32_t word = 0;
    read_device_memory(0, SPACE_X, 5, &word);
    return word;
  }
  static int breakpoints() {
    int n = 0;
    for (const break_rec* b = device_states[0]->breakpoints; b != nullptr; b = b->next) ++n;
    return n;
  }
  static const hio_file* target_file(int number) {
    const auto& files = device_states[0]->hio.files;
    return static_cast<std::size_t>(number) < files.size() ? &files[static_cast<std::size_t>(number)] : nullptr;
  }
  static const io_stream* stream(int list) { return device_states[0]->streams[list]; }
  // Loads NAME after the marks are gone: they must come back from the file.
  void loads_whole(const std::string& name) {
    run("change r1 0 x:$5 0");
    run("break off");
    ASSERT_EQ(load_state_file(path(name).c_str()), 0) << name << " was refused";
    make_device_current(0);
    EXPECT_EQ(r1(), 0x34u);
    EXPECT_EQ(x5(), 0x55u);
    EXPECT_EQ(breakpoints(), 1);
  }
};

// Each kind of file a state names, on a FIFO when saved: the state loads
// back whole, the file open again where it can be, twice over (the second
// save is of the state the first load made).
TEST_F(fifo_state, EveryFileOnAFifoLoadsBackWhole) {
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<void()> check;
  } cases[] = {
      {"redirected stdin with no writer",
       [this] {
         fifo("in.cio");
         run("redirect stdin in");
       },
       [this] {
         EXPECT_EQ(redirect_name(0, REDIRECT_STDIN), path("in.cio"));
         EXPECT_NE(redirect_file(0, REDIRECT_STDIN), nullptr);
       }},
      {"redirected stdout with a reader",
       [this] {
         read_end("out.cio");
         run("redirect stdout out -o");
       },
       [this] {
         EXPECT_EQ(redirect_name(0, REDIRECT_STDOUT), path("out.cio"));
         EXPECT_NE(redirect_file(0, REDIRECT_STDOUT), nullptr);
       }},
      {"a stdin redirection that a load opened again on a FIFO",
       [this] {
         write_file("in.cio", "abc");
         run("redirect stdin in");
         std::fgetc(redirect_file(0, REDIRECT_STDIN));
         saved("before.sim");
         fifo("in.cio");
         ASSERT_EQ(load_state_file(path("before.sim").c_str()), 0);
         make_device_current(0);
       },
       [this] { EXPECT_EQ(redirect_name(0, REDIRECT_STDIN), path("in.cio")); }},
      {"a target's read file with no writer",
       [this] {
         fifo("r.fifo");
         ASSERT_EQ(hio_open(path("r.fifo"), O_RDONLY, 0), 3);
       },
       [this] {
         ASSERT_NE(target_file(3), nullptr);
         EXPECT_EQ(target_file(3)->name, path("r.fifo"));
         EXPECT_GE(target_file(3)->handle, 0);
       }},
      {"a target's write file with a reader",
       [this] {
         read_end("w.fifo");
         ASSERT_EQ(hio_open(path("w.fifo"), O_WRONLY, 0), 3);
       },
       [this] {
         // What the target writes after the load reaches the reader.
         const uint8_t byte[] = {'z'};
         EXPECT_EQ(hio_write(3, byte, 1), 1);
         char got[8] = {};
         EXPECT_EQ(read(readers[0], got, sizeof got), 1);
         EXPECT_EQ(got[0], 'z');
       }},
      {"an input stream whose file became a FIFO",
       [this] {
         write_file("v.io", "1 2 3\n");
         run("input x:$11 v");
         fifo("v.io");
       },
       [this] {
         // An input is read whole at its opening: a FIFO is refused it.
         EXPECT_NE(output().find("{Error opening:" + path("v.io") + "}"), std::string::npos) << output();
         ASSERT_NE(stream(SL_IN_UNTIMED), nullptr);
       }},
      {"an output stream with a reader",
       [this] {
         read_end("w.io");
         run("output x:$200 w -o");
       },
       [this] {
         ASSERT_NE(stream(SL_OUT_UNTIMED), nullptr);
         EXPECT_EQ(stream(SL_OUT_UNTIMED)->file_name, path("w.io"));
         EXPECT_NE(stream(SL_OUT_UNTIMED)->file, nullptr);
       }},
      {"the session log with a reader",
       [this] {
         read_end("s.log");
         run("log s s -o");
       },
       [this] { EXPECT_EQ(session_log_path(0), path("s.log")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorded().clear();
    run("change r1 $34 x:$5 $55");
    run("break p:$20");
    c.make();
    saved("a.sim");
    loads_whole("a.sim");
    c.check();
    saved("b.sim");
    loads_whole("b.sim");
    c.check();
    // Back to a device of no files for the next kind, each written file
    // closed while its reader is there.
    run("output off");
    close_all_logs();
    free_all_devices();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    device_insts[0]->work_dir = dir();
    for (int fd : readers) close(fd);
    readers.clear();
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry);
  }
}

// Files written before held -1 for a target's file or a redirection on a
// FIFO, and all ones for an output stream on one: they load, each file
// opened again without a seek.
TEST_F(fifo_state, OlderFilesWithoutPositionsLoad) {
  run("change r1 $34 x:$5 $55");
  run("break p:$20");
  fifo("in.cio");
  run("redirect stdin in");
  fifo("r.fifo");
  ASSERT_EQ(hio_open(path("r.fifo"), O_RDONLY, 0), 3);
  read_end("w.io");
  run("output x:$200 w -o");
  std::string text = saved("new.sim");
  for (const char* name : {"in.cio", "r.fifo"})
    text = replaced(text, "^" + path(name) + "\n0\n", "^" + path(name) + "\n-1\n");
  text = field_replaced(text, "\n^x:$200\n", 9, "ffffffffffffffff");
  write_file("old.sim", text);
  loads_whole("old.sim");
  EXPECT_NE(redirect_file(0, REDIRECT_STDIN), nullptr);
  ASSERT_NE(target_file(3), nullptr);
  EXPECT_GE(target_file(3)->handle, 0);
  ASSERT_NE(stream(SL_OUT_UNTIMED), nullptr);
  EXPECT_NE(stream(SL_OUT_UNTIMED)->file, nullptr);
  // Saved again, the file holds positions a later load takes.
  const std::string again = saved("again.sim");
  EXPECT_EQ(again.find("ffffffffffffffff"), std::string::npos);
  EXPECT_NE(again.find("^" + path("in.cio") + "\n0\n"), std::string::npos);
  run("output off");
}

// A FIFO at the profiler companion's name holds no load: the load reports
// it once and brings the rest back. Should the open wait all the same, the
// guard opens the FIFO's other end after a while, so that the test ends.
TEST_F(fifo_state, AFifoAtTheProfilerCompanionHoldsNoLoad) {
  install_profiler();
  run("change r1 $34 x:$5 $55");
  run("break p:$20");
  run("log p prof -o");
  const std::string text = saved("st.sim");
  const std::string header = "\n[profiler]\n";
  const std::size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos);
  const std::string companion = text.substr(at + header.size(), text.find('\n', at + header.size()) - at - header.size());
  ASSERT_EQ(companion.substr(0, 2), "pf") << companion;
  fifo(companion);
  recorded().clear();
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, released = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> held(lock);
    if (ended.wait_for(held, std::chrono::seconds(60), [&] { return done; })) return;
    released = true;
    const int fd = open(path(companion).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  });
  const auto stop_guard = [&] {
    {
      std::lock_guard<std::mutex> held(lock);
      done = true;
    }
    ended.notify_one();
    guard.join();
  };
  run("change r1 0 x:$5 0");
  run("break off");
  const int status = load_state_file(path("st.sim").c_str());
  stop_guard();
  EXPECT_FALSE(released) << "the load waited for a writer at the companion";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r1(), 0x34u);
  EXPECT_EQ(x5(), 0x55u);
  EXPECT_EQ(breakpoints(), 1);
  const std::string report = "{Error opening:" + path(companion) + "}";
  const std::string said = output();
  const std::size_t first = said.find(report);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(report, first + 1), std::string::npos) << said;
}

// A load opens a stream's FIFO once, for writing alone: its reader, which
// waits for a writer as `cat` does, must not see one come and go (it takes
// that as the end) before the one that writes the values.
TEST_F(fifo_state, ALoadOpensAStreamsFifoOnceForWriting) {
  const int reader = read_end("o.io");
  run("asm p:0 move x0,x:$200");
  run("change pc 0 x0 $7");
  run("output x:$200 o -o");
  saved("s.sim");
  run("output off");  // as when the program that saved it has ended
  char drained[64];
  while (read(reader, drained, sizeof drained) > 0) {
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, path("o.io").c_str(), IN_OPEN | IN_CLOSE), 0);
  ASSERT_EQ(load_state_file(path("s.sim").c_str()), 0);
  std::vector<uint32_t> seen;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(events + at)->len)
      seen.push_back(reinterpret_cast<inotify_event*>(events + at)->mask);
  close(watch);
  EXPECT_EQ(seen, std::vector<uint32_t>{IN_OPEN}) << "each open and close of the FIFO during the load";
  ASSERT_NE(stream(SL_OUT_UNTIMED), nullptr);
  ASSERT_NE(stream(SL_OUT_UNTIMED)->file, nullptr);
  // Written as the other writers of a FIFO write once it is open: without
  // waiting in the kernel, so that a reader that stops is waited for in
  // slices that a stop request ends.
  const int flags = fcntl(fileno(stream(SL_OUT_UNTIMED)->file), F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
  EXPECT_NE(flags & O_NONBLOCK, 0);
  make_device_current(0);
  steps(1);
  run("output off");
  char got[64] = {};
  EXPECT_GT(read(reader, got, sizeof got - 1), 0);
  EXPECT_NE(std::string(got).find('7'), std::string::npos) << got;
}

// A target's file that is a folder at a load is reported and left closed,
// whatever it was opened for (a folder opens for reading).
TEST_F(state_file, ATargetsFileThatIsAFolderNowIsLeftClosed) {
  for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
    SCOPED_TRACE(flags);
    std::filesystem::remove_all(scratch / "t.dat");
    write_file("t.dat", "abc");
    const int number = hio_open(path("t.dat"), flags, 0);
    ASSERT_GE(number, 3);
    saved("a.sim");
    std::filesystem::remove(scratch / "t.dat");
    std::filesystem::create_directory(scratch / "t.dat");
    recorded().clear();
    ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
    EXPECT_EQ(output(), "{Error opening:" + path("t.dat") + "}\n");
    make_device_current(0);
    uint8_t byte[1] = {};
    EXPECT_EQ(hio_read(number, byte, 1), -1);
    EXPECT_EQ(saved("b.sim").find(path("t.dat")), std::string::npos);
  }
}

TEST_F(state_file, EmptySlotsAndAnEmptyActionSurvive) {
  run("break p:$10");
  const std::string first = saved("a.sim");
  EXPECT_NE(first.find("[devindex devtype]\n7 -1\n"), std::string::npos);
  EXPECT_NE(first.find("\n^\n^\n"), std::string::npos);  // no session log, no action text
  run("device dv7 73521");
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  EXPECT_EQ(device_insts[7], nullptr);
  EXPECT_EQ(saved("b.sim"), first);
}

}  // namespace

// A core in a state that ends no instruction (loaded from an older file, or
// set by hand) still stops at a stop request, on either engine, and runs on
// from there once its state is whole again.
TEST_F(state_file, AStopEndsARunThatEndsNoInstruction) {
  for (const bool cycle_engine : {true, false}) {
    SCOPED_TRACE(cycle_engine ? "cycle engine" : "fast engine");
    recorded().clear();
    run("reset");
    cur_state->cycle_engine_only = cycle_engine ? 1 : 0;
    cur_inst->device_words[DW_CORE_STATE_CODE] = 0x100;
    run("step 3");
    for (int slice = 0; slice < 20; ++slice) run_device_slice(RUN_SLICE_ROUNDS);
    make_device_current(0);
    ASSERT_EQ(cur_state->running, 1);
    const uint32_t instructions = cur_inst->instructions;
    stop_request = 1;
    for (int slice = 0; slice < 5 && device_states[0]->running != 0; ++slice) run_device_slice(RUN_SLICE_ROUNDS);
    make_device_current(0);
    EXPECT_EQ(cur_state->running, 0);
    EXPECT_EQ(stop_request, 0);
    EXPECT_NE(output().find("{SIMULATION ABORTED}"), std::string::npos) << output();
    EXPECT_EQ(cur_inst->instructions, instructions);
    // A later stop request is honoured as promptly.
    run("go");
    stop_request = 1;
    for (int slice = 0; slice < 5 && device_states[0]->running != 0; ++slice) run_device_slice(RUN_SLICE_ROUNDS);
    make_device_current(0);
    EXPECT_EQ(cur_state->running, 0);
  }
}

// The device's own time goes into the file: a device whose count was
// written (set back, then forward) runs on after a load with its timer and
// its ports as it ran on before; a file of the older form, without that
// time, still loads, with the count as the device's time.
TEST_F(state_file, TheDevicesOwnTimeComesBackWithTheCount) {
  for (const char* line : {"change pc $100 tpr $400 tctr $400 cra0 $6007 crb0 $3030 pcc $3ff", "change tcr $8001",
                           "step 101 cy", "change cyc 3", "step 33 cy", "change cyc 70001"}) {
    run(line);
    for (int guard = 0; device_states[0]->running != 0 && guard < 100; ++guard) run_device_slice(1);
    make_device_current(0);
  }
  const std::string text = saved("a.sim");
  auto went_on = [&] {
    run("step 250 cy");
    for (int guard = 0; device_states[0]->running != 0 && guard < 100; ++guard) run_device_slice(1);
    make_device_current(0);
    std::vector<uint32_t> seen;
    for (const char* name : {"tctr", "tcr", "ssr0", "cyc"}) {
      int row = 0, reg = 0;
      uint32_t value[3] = {0, 0, 0};
      EXPECT_NE(lookup_register(0, name, &row, &reg), 0) << name;
      read_register(0, row, reg, value);
      seen.push_back(value[0]);
    }
    return seen;
  };
  const std::vector<uint32_t> before = went_on();
  EXPECT_NE(before[0], 0x400u);
  ASSERT_EQ(load_state_file(path("a.sim").c_str()), 0);
  EXPECT_EQ(went_on(), before);
  // The older form: the line of pc, count and flags ends at the abort word.
  const std::size_t header = text.find("[reg_exec,reg_cycl,reg_icnt,flg_stat]");
  ASSERT_NE(header, std::string::npos);
  const std::size_t line = text.find_first_not_of('\n', text.find('\n', header));
  const std::size_t end = text.find('\n', line);
  std::string fields = text.substr(line, end - line);
  ASSERT_EQ(std::count(fields.begin(), fields.end(), ' '), 6) << fields;
  fields.erase(fields.rfind(' ', fields.rfind(' ') - 1));
  write_file("old.sim", text.substr(0, line) + fields + text.substr(end));
  ASSERT_EQ(load_state_file(path("old.sim").c_str()), 0);
  EXPECT_EQ(device_insts[0]->cycles, 70001u);
  EXPECT_EQ(device_time(*device_insts[0]), 70001u);
}

namespace {

// Saving over a state removes the profiler companion the replaced state
// named, unless a copy of that state in its folder, under any name, still
// names it, also past a search path many blocks long. Files that only
// begin as a state does cost no more than they hold.
TEST_F(state_file, ASaveOverAStateKeepsTheCompanionOfACopy) {
  install_profiler();
  search_path.clear();
  run("log p prof -o");
  write_file("short.sim", "711\n\n[x]\n\n[source_path]\n2000000000\n^/p");
  std::filesystem::create_directory(scratch / "folder.sim");
  for (const std::string& search : {std::string(), "/" + std::string(100000, 'p')}) {
    SCOPED_TRACE(search.size());
    search_path = search;
    const std::string first = saved("a.sim");
    const std::string kept = companion_in(first);
    ASSERT_EQ(kept.substr(0, 2), "pf") << kept;
    write_file("backup", first);
    const std::string second = saved("a.sim");
    EXPECT_TRUE(std::filesystem::exists(scratch / kept));
    recorded().clear();
    ASSERT_EQ(load_state_file(path("backup").c_str()), 0);
    EXPECT_EQ(output().find("Error opening"), std::string::npos) << output();
    EXPECT_NE(device_states[0]->profile.on, 0);
    // With no copy left, the replaced companion goes with its state.
    std::filesystem::remove(scratch / "backup");
    saved("a.sim");
    const std::string gone = companion_in(second);
    ASSERT_EQ(gone.substr(0, 2), "pf") << gone;
    EXPECT_FALSE(std::filesystem::exists(scratch / gone));
  }
  close_all_logs();
  search_path.clear();
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `save s a -o` in a child (as nobody when `drop` and the tests run
// as root, so that modes refuse as they do a user); what it found wrong
// against the errors it should report, "" when nothing.
std::string save_in_child(bool drop, rlim_t file_limit, const std::vector<std::string>& errors) {
  return child_process::in_child(
      [&](std::string& failures) {
        recorded().clear();
        execute_command_line(0, "save s a -o");
        const std::vector<std::string>& seen = recorded().errors;
        bool as_told = seen.size() == errors.size();
        for (std::size_t i = 0; as_told && i < errors.size(); ++i) as_told = seen[i].rfind(errors[i], 0) == 0;
        if (as_told) return;
        failures = "reported:";
        for (const std::string& e : seen) failures += " {" + e + "}";
      },
      {.unprivileged = drop, .file_limit = file_limit});
}

// A copy the saving user cannot read (another user's, or mode 000) may
// name the replaced companion, which stays: the copy, readable again,
// loads with its profile. A companion the saver cannot read is itself no
// copy: with no copy left it goes with its state.
TEST_F(state_file, ACopyTheSaverCannotReadKeepsTheCompanion) {
  install_profiler();
  search_path.clear();
  run("log p prof -o");
  const std::string kept = companion_in(saved("a.sim"));
  ASSERT_EQ(kept.substr(0, 2), "pf") << kept;
  write_file("backup", read_file("a.sim"));
  ASSERT_EQ(chmod(path("backup").c_str(), 0), 0);
  // As root the saver is nobody, in a folder of its own, among root's
  // files, the state shared with it.
  if (child_process::as_root()) {
    ASSERT_EQ(chown(scratch.c_str(), child_process::NOBODY, child_process::NOBODY), 0);
  }
  ASSERT_EQ(chmod(path("a.sim").c_str(), 0666), 0);
  EXPECT_EQ(save_in_child(true, RLIM_INFINITY, {}), "");
  EXPECT_TRUE(std::filesystem::exists(scratch / kept));
  ASSERT_EQ(chmod(path("backup").c_str(), 0644), 0);
  recorded().clear();
  ASSERT_EQ(load_state_file(path("backup").c_str()), 0);
  EXPECT_EQ(output().find("Error opening"), std::string::npos) << output();
  EXPECT_NE(device_states[0]->profile.on, 0);

  std::filesystem::remove(scratch / "backup");
  std::filesystem::remove(scratch / kept);
  const std::string gone = companion_in(saved("a.sim"));
  ASSERT_EQ(gone.substr(0, 2), "pf") << gone;
  ASSERT_EQ(chmod(path("a.sim").c_str(), 0666), 0);
  EXPECT_EQ(save_in_child(true, RLIM_INFINITY, {}), "");
  EXPECT_FALSE(std::filesystem::exists(scratch / gone));
  close_all_logs();
}

// A save that cannot make the profiler's companion, or write the
// profiler's part on it, is refused and says why: the older state and
// its companion stay as they were, and no new companion is left.
TEST_F(state_file, ASaveThatCannotKeepTheProfilesIsRefused) {
  install_profiler();
  search_path.clear();
  run("log p prof -o");
  const std::string state = path("a.sim");
  struct refused_case {
    const char* what;
    bool read_only_folder;
    rlim_t file_limit;                // 0: no file can grow
    bool on_a_device;                 // the state is a link to /dev/null
    std::vector<std::string> errors;  // what the save reports, each a message's beginning
  };
  const refused_case cases[] = {
      {"a folder the saver cannot write", true, RLIM_INFINITY, false,
       {"Error opening file. (folder not writable)", "Error writing file:" + state}},
      {"a companion that cannot grow", false, 0, false,
       {"Error writing file:" + dir() + "pf", "Error writing file:" + state}},
      {"a companion that cannot grow, the state on a device", false, 0, true,
       {"Error writing file:" + dir() + "pf", "Error writing file:" + state}},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(scratch / "a.sim");
    const std::string text = saved("a.sim");
    const std::string old_companion = companion_in(text);
    ASSERT_EQ(old_companion.substr(0, 2), "pf") << old_companion;
    const std::string profile = read_file(old_companion);
    // A state the saver may write, in a folder it may not (as root: root's).
    if (c.on_a_device) {
      std::filesystem::remove(scratch / "a.sim");
      std::filesystem::create_symlink("/dev/null", scratch / "a.sim");
    } else {
      ASSERT_EQ(chmod(state.c_str(), 0666), 0);
    }
    if (c.read_only_folder) {
      ASSERT_EQ(chmod(scratch.c_str(), child_process::as_root() ? 0755 : 0555), 0);
    }
    const std::set<std::string> before = names_in(scratch);
    EXPECT_EQ(save_in_child(c.read_only_folder, c.file_limit, c.errors), "");
    ASSERT_EQ(chmod(scratch.c_str(), 0700), 0);
    EXPECT_EQ(names_in(scratch), before);
    if (!c.on_a_device) {
      EXPECT_TRUE(read_file("a.sim") == text) << "the older state changed";
    }
    EXPECT_EQ(read_file(old_companion), profile);
  }
  std::filesystem::remove(scratch / "a.sim");
  close_all_logs();
}

}  // namespace
