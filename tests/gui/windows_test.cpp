// The window records: numbers, the passes over all windows and a file
// loaded into a text in blocks; a window command naming an open window.
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/gui/frontend.h"
#include "gui_support.h"
#include "tests/gui/gui_window_support.h"

namespace {

using Records = GuiFixture;

// Each fake record's callbacks append to this log in call order; it outlives a single test, so
// every test that reads it clears it first.
std::vector<std::string> calls;

// Stands for a framework window: only compared, never called.
vwindow* fake_window(int i) {
  // Sixteen distinct addresses serve as window handles; make() wraps its counter modulo 16, so a
  // seventeenth record would share a handle with the first.
  static char windows[16];
  return reinterpret_cast<vwindow*>(&windows[i]);
}

// Renders a record as kind/device/number, so a kind 5 window of device 2 numbered 1 reads "5/2/1".
std::string name_of(const gui::sim_window* r) {
  return std::to_string(r->kind) + "/" + std::to_string(r->device) + "/" + std::to_string(r->number);
}

// Records carry logging callbacks; close also frees the record, which is how a close pass takes it
// off the record list.
gui::sim_window* make(int kind, int device, int number) {
  static int next = 0;
  gui::sim_window* r = gui::window_record_new(kind, device, number, fake_window(next++ % 16));
  r->refresh = [](gui::sim_window* w, int busy) { calls.push_back("refresh " + name_of(w) + " " + std::to_string(busy)); };
  r->update = [](gui::sim_window* w) { calls.push_back("update " + name_of(w)); };
  r->close = [](gui::sim_window* w) {
    calls.push_back("close " + name_of(w));
    gui::window_record_free(w);
  };
  return r;
}

TEST_F(Records, NumbersAreReusedPerKindAndDevice) {
  // The first free number is 1, then 2, so two opens leave 3 as the next free number for device 0.
  for (int i = 0; i < 2; ++i) make(gui::SIMWIN_MEMORY, 0, gui::window_number_free(0, gui::SIMWIN_MEMORY));
  EXPECT_EQ(gui::window_number_free(0, gui::SIMWIN_MEMORY), 3);
  EXPECT_EQ(gui::window_number_free(1, gui::SIMWIN_MEMORY), 1) << "another device";
  EXPECT_EQ(gui::window_number_free(-2, gui::SIMWIN_MEMORY), 3) << "any device";
  // Closing number 1 leaves a gap below 2, and the next free number fills that gap rather than
  // going to 3.
  gui::window_find(gui::SIMWIN_MEMORY, 0, 1)->close(gui::window_find(gui::SIMWIN_MEMORY, 0, 1));
  EXPECT_EQ(gui::window_number_free(0, gui::SIMWIN_MEMORY), 1);
  EXPECT_EQ(gui::window_title(gui::SIMWIN_MEMORY, 3, 2, "x:$0010"), "Dv03 Memory Win2 x:$0010");
  EXPECT_EQ(gui::window_title(gui::SIMWIN_SESSION, 0, 0), "Dv00 Session");
  EXPECT_EQ(gui::window_title(gui::SIMWIN_LIST, -1, 4, "a.lst"), "List Win4 a.lst");
}

TEST_F(Records, UpdateTakesTheUnboundWindowsRefreshDoesNot) {
  calls.clear();
  make(gui::SIMWIN_COMMAND, -1, 0);
  make(gui::SIMWIN_REGISTER, 3, 1);
  make(gui::SIMWIN_REGISTER, 2, 1);
  // Device 3's window and the unbound (-1) one are updated, newest first; device 2's window is
  // skipped.
  gui::window_update_all(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"update 11/3/1", "update 3/-1/0"}));
  calls.clear();
  // Refresh with a device takes only that device's windows, not the unbound one, and passes the
  // busy flag through as given.
  gui::window_refresh_all(1, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"refresh 11/3/1 1"}));
  calls.clear();
  // Device -2 takes every window, so all three refresh.
  gui::window_refresh_all(0, -2);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(Records, AnUpdateThatReportsAnErrorEndsThePass) {
  calls.clear();
  make(gui::SIMWIN_WATCH, 0, 1)->update = [](gui::sim_window*) {
    calls.push_back("failing");
    error_report("Invalid parameter");
  };
  make(gui::SIMWIN_WATCH, 0, 2)->update = [](gui::sim_window*) {
    calls.push_back("failing");
    error_report("Invalid parameter");
  };
  // Answers the error dialog the first failing update raises; the second watch window's update
  // must then never run.
  gui::script_answer(gui::ANSWER_OK);
  gui::window_update_all(-2);
  EXPECT_EQ(calls, std::vector<std::string>{"failing"});
}

TEST_F(Records, CloseAllClosesTheMainWindowLast) {
  calls.clear();
  make(gui::SIMWIN_MAIN, -1, -1);
  make(gui::SIMWIN_SESSION, -1, 0);
  make(gui::SIMWIN_SOURCE, 0, 0);
  make(gui::SIMWIN_SOURCE, 1, 0);
  // Device 1 closes only its own window; the unbound main and session windows and dv0's source
  // stay.
  gui::window_close_all(1);
  EXPECT_EQ(calls, std::vector<std::string>{"close 14/1/0"});
  calls.clear();
  gui::window_close_all(-2);
  EXPECT_EQ(calls, (std::vector<std::string>{"close 14/0/0", "close 13/-1/0", "close 6/-1/-1"}));
  EXPECT_TRUE(gui::window_records().empty());
}

// The snapshot runs newest first; closing the newest also closes the one
// opened before it, whose cell must then be skipped.
TEST_F(Records, ASnapshotCellWhoseWindowWasClosedIsSkipped) {
  calls.clear();
  // Static, so the captureless close lambda below can reach the older record.
  static gui::sim_window* older;
  older = make(gui::SIMWIN_INPUT, 0, 0);
  // Closing the output window also closes and frees the input window, which is still in the
  // snapshot close_all took, so that cell must be skipped rather than closed twice.
  make(gui::SIMWIN_OUTPUT, 0, 0)->close = [](gui::sim_window* w) {
    calls.push_back("close " + name_of(w));
    older->close(older);
    gui::window_record_free(w);
  };
  gui::window_close_all(-2);
  EXPECT_EQ(calls, (std::vector<std::string>{"close 9/0/0", "close 4/0/0"}));
  EXPECT_TRUE(gui::window_records().empty());
}

TEST_F(Records, PlacementFollowsTheGreatestNumberOfTheKind) {
  make(gui::SIMWIN_WATCH, 0, 2);
  gui::sim_window* three = make(gui::SIMWIN_WATCH, 0, 3);
  make(gui::SIMWIN_WATCH, 0, 1);
  gui::sim_window* fresh = make(gui::SIMWIN_WATCH, 0, 4);
  // Number 3 is the greatest other watch number, so it is the reference even though number 1 was
  // opened after it.
  EXPECT_EQ(gui::window_place_reference(fresh), three);
  make(gui::SIMWIN_STACK, 0, 0);
  gui::sim_window* dv2 = make(gui::SIMWIN_STACK, 2, 0);
  make(gui::SIMWIN_STACK, 1, 0);
  // Among stack windows, all numbered 0, dv2's is the reference, not the newer dv1's; a lone calls
  // window has none.
  EXPECT_EQ(gui::window_place_reference(make(gui::SIMWIN_STACK, 3, 0)), dv2);
  EXPECT_EQ(gui::window_place_reference(make(gui::SIMWIN_CALLS, 0, 0)), nullptr);
}

TEST_F(Records, TextFilesLoadInBlocksCutAfterTheLastLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> blocks;
  };
  // 7700 bytes cut after the last line end inside the first block give 7600 then 100; a 10000-byte
  // line with no line end is split at 7680 with a line end added, giving 7681, then 2320 z's plus
  // "\nend\n" for 2325.
  const std::string line(99, 'a');  // 100 bytes with its line end
  std::string exact;
  for (int i = 0; i < 77; ++i) exact += line + "\n";  // 7700 bytes
  std::string fits;
  for (int i = 0; i < 76; ++i) fits += line + "\n";  // 7600 bytes
  const std::string longest(10000, 'z');
  const Case cases[] = {
      {"short", "one\ntwo", {7}},
      {"over_a_block", exact, {7600, 100}},
      {"one_block", fits, {7600}},
      {"long_line", longest + "\nend\n", {7681, 2320 + 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_file(std::string("load_") + c.name, c.text);
    struct sink {
      std::vector<std::size_t> sizes;
      std::string text;
    } got;
    // The callback gets the sink back through the item pointer and records each block's size and
    // bytes.
    ASSERT_TRUE(gui::text_file_load(path.c_str(), [](void* item, const char* bytes, std::size_t n) {
      auto* s = static_cast<sink*>(item);
      s->sizes.push_back(n);
      s->text.append(bytes, n);
    }, &got));
    EXPECT_EQ(got.sizes, c.blocks);
    for (std::size_t n : got.sizes) EXPECT_LE(n, gui::TEXT_LOAD_BLOCK + 1);
    if (c.text.size() < 10000) EXPECT_EQ(got.text, c.text);
    else EXPECT_EQ(got.text, longest.substr(0, 7680) + "\n" + longest.substr(7680) + "\nend\n");
  }
  // An unopenable path yields false, and the callback is never reached.
  EXPECT_FALSE(gui::text_file_load("/nonexistent/file", [](void*, const char*, std::size_t) {}, nullptr));

  // A raise out of the append (a text past its size) closes the file.
  const std::string path = temp_file("load_raises", "line\n");
  const auto open_files = [] {
    // Counts this process's open descriptors through the Linux /proc file system.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto before = open_files();
  // Repeating the throwing load three times would raise the count by three if the file stayed open
  // after each throw.
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(gui::text_file_load(path.c_str(), [](void*, const char*, std::size_t) { throw std::length_error("full"); },
                                     nullptr),
                 std::length_error);
  EXPECT_EQ(open_files(), before);
}

}  // namespace

namespace {

struct Forward : GuiWindowFixture {
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::register_window_kinds();
  }
  // Whether the keyboard is in the window or one of its items.
  static bool has_keyboard(const gui::sim_window* w) {
    // Focus on a child control such as an in-cell editor still counts as the window having the
    // keyboard.
    const win::HWND h = w->window->native->hwnd, focus = win::GetFocus();
    return focus != nullptr && (focus == h || win::IsChild(h, focus));
  }
};

// A window command naming a window that is open brings it forward with the
// keyboard, taken from the window opened after it.
TEST_F(Forward, AWindowCommandNamingAnOpenWindowActivatesIt) {
  struct Row {
    const char* command;
    int kind;
  };
  const Row rows[] = {
      {"wasm", gui::SIMWIN_ASSEMBLY},    {"wregister win1", gui::SIMWIN_REGISTER}, {"wstack", gui::SIMWIN_STACK},
      {"wcalls", gui::SIMWIN_CALLS},     {"wbreakpoint", gui::SIMWIN_BREAKPOINTS}, {"winput", gui::SIMWIN_INPUT},
      {"wcommand", gui::SIMWIN_COMMAND}, {"wsession", gui::SIMWIN_SESSION}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    gui::command_submit(row.command);
    // Opening a memory window afterwards takes the keyboard away from the row's window, so the
    // repeated command below must bring it back.
    gui::command_submit("wmemory x $80");
    settle();
    const gui::sim_window* w = gui::window_find(row.kind, -2);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(has_keyboard(w));
    gui::command_submit(row.command);
    settle();
    EXPECT_TRUE(has_keyboard(w));
  }
}

}  // namespace
