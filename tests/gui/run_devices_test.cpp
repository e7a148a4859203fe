// Runs of several devices in the GUI: a window's line or double click in
// the middle of a run leaves the run going with every window busy and the
// Command entry off; whatever ends a run or pauses it (a step, a Stop, the
// quit question) leaves the Session title, the prompt and the status bar
// on the shown device, the one the next line runs on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/gui/breakpoint_window.h"
#include "frontends/gui/command_window.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/register_window.h"
#include "frontends/gui/row_window.h"
#include "frontends/gui/session_window.h"
#include "frontends/gui/source_window.h"
#include "frontends/gui/watch_window.h"
#include "sim/cmd/breakpoints.h"
#include "sim/cmd/regfmt.h"
#include "sim/cmd/watch.h"
#include "tests/gui/cld_program.h"
#include "tests/gui/dialog_test_support.h"
#include "tests/gui/gui_window_support.h"

namespace {

constexpr const char* types[] = {"73521", "73547", "73583"};

struct RunDevices : GuiWindowFixture {
  gui::status_bar bar;
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::register_breakpoint_window();
    gui::register_watch_window();
    gui::register_command_window();
    gui::register_session_window();
    gui::main_status_bar = &bar;
  }
  void TearDown() override {
    gui::main_status_bar = nullptr;
    GuiWindowFixture::TearDown();
  }
  static void submit(const std::string& line) {
    gui::command_submit(line.c_str());
    pump();
    settle();
  }
  // Devices 0..devices-1, each looping at $e000; the lines of `own` run
  // with dv1 selected (its windows), the shown device is selected last.
  static void make(int devices, int shown, const std::vector<std::string>& own = {}) {
    for (int d = 0; d < devices; ++d) {
      if (d > 0) submit("device dv" + std::to_string(d) + " " + types[d]);
      submit("device dv" + std::to_string(d));
      submit("asm p:$e000 jmp $e000");
      submit("break p:$e0" + std::to_string(d + 1) + "0");
      if (d == 1)
        for (const std::string& line : own) submit(line);
    }
    submit("device dv" + std::to_string(shown));
    submit("wsession");
    submit("wcommand");
    ASSERT_EQ(shown_device, shown);
  }
  // A few slices of a run that has no end of its own.
  static void slices(int n = 3) {
    for (int i = 0; i < n; ++i) {
      veventProcessPending(1, 0);
      settle();
    }
  }
  static int selector(const char* name) {
    for (int s = 0; s < gui::MENU_SELECTORS; ++s)
      if (gui::menu_table(s).name != nullptr && std::strcmp(gui::menu_table(s).name, name) == 0) return s;
    ADD_FAILURE() << "no menu entry " << name;
    return -1;
  }
  static void menu(const char* name) { gui::menu_dispatch_selector(selector(name)); }
  static std::string session_title() {
    const gui::sim_window* w = gui::window_find(gui::SIMWIN_SESSION, -2);
    return w != nullptr && w->window != nullptr && w->window->title != nullptr ? w->window->title : "";
  }
  static bool entry_enabled() {
    vdialog* d = gui::command_dialog();
    vdialogItem* line = d != nullptr ? vdialogFindItem(d, vnameInternLiteral("Command_Line")) : nullptr;
    return line != nullptr && vdialogItemIsEnabled(line);
  }
  // Busy, or marked inactive as the Session and Command windows are.
  static bool busy(const gui::sim_window* w) {
    return w != nullptr && w->window != nullptr && (w->window->flags & (vwindowBUSY | vwindowMARK)) != 0;
  }
  // Everything names the device `d` and the program is idle on it.
  void expect_idle_on(int d) {
    EXPECT_FALSE(gui::run_chain_live());
    EXPECT_EQ(shown_device, d);
    EXPECT_EQ(cur_device, d);
    EXPECT_EQ(session_title(), "Dv0" + std::to_string(d) + " Session");
    EXPECT_EQ(gui::prompt_text(), std::to_string(d) + ">");
    EXPECT_TRUE(bar.text.empty()) << bar.text;
    EXPECT_TRUE(entry_enabled());
  }
  // A double click as the user makes it, on the list's row.
  static void double_click(const gui::sim_window* w, vlistview* list, int row) {
    auto* window = reinterpret_cast<vwindow*>(w->window);
    // Apart from any click before: a click count of two, not more.
    SimulatedClock::advance(2000);
    win::SetActiveWindow(window->native->hwnd);
    vlistviewScrollToCell(list, row, 0);
    settle();
    vrect r;
    vlistviewGetCellRect(list, row, 0, &r);
    const win::POINT p = screen_point(window, list, r.x - list->rect.x + 4, r.y - list->rect.y + r.height / 2);
    win::test::Click(p);
    win::test::Click(p);
    settle();
  }
  // A double click on a row of the Source window's text, as the user
  // makes it (row 0 is its status line).
  static void source_double_click(const gui::sim_window* w, int row) {
    auto* window = reinterpret_cast<vwindow*>(w->window);
    vdialogItem* text = vdialogFindItem(reinterpret_cast<vdialog*>(w->window), vnameInternLiteral("Source_Text"));
    ASSERT_NE(text, nullptr);
    const int rows = gui::source_window_view(w)->rows;
    ASSERT_GT(rows, row);
    SimulatedClock::advance(2000);
    win::SetActiveWindow(window->native->hwnd);
    settle();
    // Rows run down from the top, each a line high; the middle of one.
    const int height = text->rect.height / rows;
    const win::POINT p = screen_point(window, text, 10, text->rect.height - 1 - (row * height + height / 2));
    win::test::Click(p);
    win::test::Click(p);
    settle();
  }
  // A line typed in the Command window and Return.
  static void type_line(const std::string& line) {
    win::SetActiveWindow(gui::command_dialog()->native->hwnd);
    settle();
    type_keys(line);
    press(0x0D);
  }
};

// The window whose line runs in the middle of the run, as the user gets
// it there or as a window that takes lines while busy gives it.
enum class busy_window { breakpoints, watch, source };
struct busy_case {
  const char* name;
  int devices;
  busy_window window;  // of dv1
  bool user_click;     // a double click on the busy window, else the window's line itself
};
constexpr busy_case busy_cases[] = {
    {"breakpoints, two devices, clicked", 2, busy_window::breakpoints, true},
    {"breakpoints, three devices, clicked", 3, busy_window::breakpoints, true},
    {"watch, two devices, clicked", 2, busy_window::watch, true},
    {"watch, three devices, clicked", 3, busy_window::watch, true},
    {"source, two devices, clicked", 2, busy_window::source, true},
    {"source, three devices, clicked", 3, busy_window::source, true},
    {"breakpoints, two devices, its line", 2, busy_window::breakpoints, false},
    {"breakpoints, three devices, its line", 3, busy_window::breakpoints, false},
    {"watch, three devices, its line", 3, busy_window::watch, false},
};

// The program of the Source window: line 4 holds code.
const char* source_program =
    "; one function\n"
    "main:            ; function\n"
    "  move #2,x0     ; {\n"
    "  nop\n"
    "loop: bra loop   ; }\n";
constexpr int source_line = 4;

TEST_F(RunDevices, AWindowsLineInTheMiddleOfARunLeavesTheRunGoingAndTheProgramBusy) {
  gui::register_source_window();
  cld_program program;
  ASSERT_TRUE(program.build("run_devices", source_program));
  for (const busy_case& c : busy_cases) {
    SCOPED_TRACE(c.name);
    gui::window_close_all(-2);
    settle();
    free_all_devices();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    const bool watch = c.window == busy_window::watch, source = c.window == busy_window::source;
    if (watch) make(c.devices, 0, {"wwatch a1", "wwatch a2"});
    else if (source) make(c.devices, 0, {"path " + program.folder, "load prog.cld", "wsource"});
    else make(c.devices, 0, {"wbreakpoint"});
    gui::sim_window* w = gui::window_find(watch    ? gui::SIMWIN_WATCH
                                          : source ? gui::SIMWIN_SOURCE
                                                   : gui::SIMWIN_BREAKPOINTS,
                                          1);
    ASSERT_NE(w, nullptr);
    auto dv1_items = [&] {
      const gui::device_scope scope(1);
      if (watch) return std::to_string(gui::watch_window_list(w)->entries.size());
      std::string out;
      for (const break_rec* b = cur_state->breakpoints; b != nullptr; b = b->next)
        out += b->enabled != 0 ? "on " : "off ";
      return out;
    };
    auto user_double_click = [&] {
      if (source) return source_double_click(w, source_line - gui::source_window_view(w)->first_line + 1);
      auto* list = watch ? reinterpret_cast<vlistview*>(
                               vdialogFindItem(reinterpret_cast<vdialog*>(w->window), vnameInternLiteral("Watch_List")))
                         : gui::row_window_list(w);
      ASSERT_NE(list, nullptr);
      double_click(w, list, 0);
    };
    const std::string before = dv1_items();

    gui::command_submit("go");
    slices();
    ASSERT_TRUE(gui::run_chain_live());
    ASSERT_FALSE(entry_enabled());
    if (c.user_click) {
      user_double_click();
      EXPECT_EQ(dv1_items(), before) << "the busy window took the double click";
    } else {
      if (watch) gui::watch_window_double_click(w, 0);
      else gui::row_window_double_click(w, 0);
      settle();
      EXPECT_NE(dv1_items(), before) << "the window's line did not run";
    }
    slices();
    EXPECT_TRUE(gui::run_chain_live()) << "the run ended";
    EXPECT_EQ(device_states[0]->running, 1);
    EXPECT_EQ(shown_device, 0);
    EXPECT_FALSE(entry_enabled()) << "the entry takes lines during the run";
    EXPECT_TRUE(busy(w));
    EXPECT_TRUE(busy(gui::window_find(gui::SIMWIN_SESSION, -2)));

    // A line typed now goes nowhere; the run goes on.
    const std::string newest = command_history_line(0) != nullptr ? command_history_line(0) : "";
    type_line("display b1");
    slices();
    EXPECT_EQ(command_history_line(0), newest);
    EXPECT_TRUE(gui::run_chain_live());

    menu("Palette_Stop");
    pump();
    settle();
    expect_idle_on(0);
    EXPECT_FALSE(busy(w));
    // Ready again, the window takes the double click.
    if (c.user_click) {
      const std::string ran = dv1_items();
      user_double_click();
      EXPECT_NE(dv1_items(), ran) << "no double click reached the ready window";
    }
  }
}

// A command dialog left open over a run runs no line while the run goes
// on (here one that would show another device); after Stop it does.
TEST_F(RunDevices, ACommandDialogOpenOverARunRunsNoLineInIt) {
  for (const int devices : {2, 3}) {
    SCOPED_TRACE(std::to_string(devices) + " devices");
    gui::window_close_all(-2);
    settle();
    free_all_devices();
    gui::dialogs_reset();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    make(devices, 0);
    map_form form;
    gui::dialog_state* d = gui::dialog_by_command("M_Mod_Dev_Def");
    ASSERT_NE(d, nullptr);
    gui::dialog_open_with(*d, &form);
    form.values["|Dev_List"] = devices - 1;
    menu("Palette_Go");
    slices();
    ASSERT_TRUE(gui::run_chain_live());
    const int lines = command_history_count();
    EXPECT_EQ(gui::dialog_apply(*d), 0);
    slices();
    EXPECT_EQ(command_history_count(), lines) << command_history_line(0);
    EXPECT_TRUE(gui::run_chain_live()) << "the run ended";
    EXPECT_EQ(shown_device, 0);
    EXPECT_FALSE(entry_enabled());
    menu("Palette_Stop");
    pump();
    settle();
    expect_idle_on(0);
    EXPECT_EQ(gui::dialog_apply(*d), 1);
    pump();
    EXPECT_EQ(shown_device, devices - 1);
    gui::dialog_close(*d);
  }
}

// A dialog of numbers (or of open logs or redirections, or of names of
// the device's type) left open over a run, or opened in it, lists the
// shown device's, not those of the device the run clocked last; its Apply
// in the run changes nothing, and after Stop it runs the chosen row's line
// on the shown device. When another device comes to be shown (dv1 stops
// the run at its breakpoint #9, or a typed line shows it) the dialog lists
// that device's own, and what was chosen from dv0's never reaches dv1:
// not even dv1's #1 goes for dv0's #1. A name the new device offers too
// stays chosen. Shown by a way the dialogs are not told of, the Apply is
// refused with a beep and the dialog then lists dv1's. The same when dv0
// is made again under its number, shown all along at the end: deleted and
// made in a macro whose run stops on dv1, replaced by a load in a macro
// with runs or typed alone, or made anew unnoticed; Set_Break then
// proposes the new dv0's next number, never one it has.
TEST_F(RunDevices, ANumberDialogInARunListsTheShownDevicesOwn) {
  gui::register_register_window();
  const std::string log = ::testing::TempDir() + "run_devices_session";
  const std::string dv1_log = ::testing::TempDir() + "run_devices_dv1_session";
  const std::string out = ::testing::TempDir() + "run_devices_out";
  const std::string state = ::testing::TempDir() + "run_devices_dv0.sim";
  enum class ending {
    stop,
    dv1_breaks,
    typed_device,
    unnoticed,
    remade_in_macro,
    loaded_in_macro,
    loaded_typed,
    remade_unnoticed
  };
  struct dialog_case {
    const char* command;
    std::vector<std::string> own, others;  // dv0's lines, the other devices' (the new dv0's when remade)
    std::string before;                    // what the dialog shows of dv0
    std::string after;                     // ... after Apply; of dv1 (the new dv0) when it comes to be shown
    std::string line;                      // the Apply after the run or the change (none: empty)
    ending end = ending::stop;
    std::string applied = {};              // what it shows after that line, when not `after`
  };
  const std::vector<std::string> breaks = {"break #1 w x:$10 h", "break #2 w x:$20 h"};
  const std::vector<std::string> disabled = {"break #1 w x:$10 h", "break #2 w x:$20 h", "break #1 d", "break #2 d"};
  const std::vector<std::string> redirected = {"redirect stdout " + out + "0.txt -o"};
  const std::vector<std::string> dv1_redirected = {"redirect stdout " + out + "1.txt -o",
                                                   "redirect stderr " + out + "2.txt -o"};
  const std::string dv0_periphs = "core host ssi0 ssi1 timer portb portc count";
  const std::string dv1_periphs = "core codec host ssi0 ssi1 timer portb portc count";
  std::vector<dialog_case> cases = {
      {"M_Exec_Break_Clear", breaks, {"break #5 w x:$30 h"}, "#1 #2", "#2", "break #1 off"},
      {"M_Exec_Break_Disable", breaks, {"break #5 w x:$30 h"}, "#1 #2", "#2", "break #1 d"},
      {"M_Exec_Break_Enable", disabled, {"break #5 w x:$30 h", "break #5 d"}, "#1 #2", "#2", "break #1 e"},
      {"M_Disp_Watch_Off", {"watch x:$10", "watch x:$20"}, {"watch x:$30", "watch x:$40", "watch x:$50"},
       "#1 #2", "#2", "watch #1 off"},
      {"M_File_Output_Close", {"output #1 x:$ffe0 term", "output #2 x:$ffe1 term"}, {"output #5 x:$ffe0 term"},
       "#1 #2", "#2", "output #1 off"},
      {"M_File_Input_Close", {"input #1 x:$ffe4 Dv1:x:$10", "input #2 x:$ffe5 Dv1:x:$11"},
       {"input #5 x:$ffe4 Dv0:x:$10"}, "#1 #2", "#2", "input #1 off"},
      {"M_File_Log_Close", {"log s " + log}, {}, "Session", "", "log off s"},
      {"M_File_Redir_Off", redirected, {}, "Std_Out", "Std_Out", "redirect stdout off"},
  };
  // dv1 gets its #9 at p:$42, where its program goes.
  for (const ending end : {ending::dv1_breaks, ending::typed_device, ending::unnoticed}) {
    const std::vector<dialog_case> changes = {
        {"M_Exec_Break_Clear", breaks, {"break #7 w x:$30 h"}, "#1 #2", "#7 #9", "", end},
        {"M_Exec_Break_Clear", breaks, {"break #1 w x:$30 h", "break #7 w x:$40 h"}, "#1 #2", "#1 #7 #9", "", end},
        {"M_Exec_Break_Disable", breaks, {"break #1 w x:$30 h", "break #7 w x:$40 h"}, "#1 #2", "#1 #7 #9", "", end},
        {"M_Exec_Break_Enable", disabled, {"break #1 w x:$30 h", "break #7 w x:$40 h", "break #1 d", "break #7 d"},
         "#1 #2", "#1 #7", "", end},
        {"M_Disp_Watch_Off", {"watch x:$10", "watch x:$20"}, {"watch x:$30", "watch x:$40", "watch x:$50"},
         "#1 #2", "#1 #2 #3", "", end},
        {"M_File_Output_Close", {"output #1 x:$ffe0 term", "output #2 x:$ffe1 term"},
         {"output #1 x:$ffe0 term", "output #7 x:$ffe1 term"}, "#1 #2", "#1 #7", "", end},
        {"M_File_Input_Close", {"input #1 x:$ffe4 Dv1:x:$10", "input #2 x:$ffe5 Dv1:x:$11"},
         {"input #1 x:$ffe4 Dv0:x:$10", "input #7 x:$ffe5 Dv0:x:$11"}, "#1 #2", "#1 #7", "", end},
        {"M_File_Log_Close", {"log s " + log}, {"log s " + dv1_log}, "Session", "Session", "", end},
        {"M_File_Redir_Off", redirected, dv1_redirected, "Std_Out", "Std_Out Std_Err", "", end},
        {"M_Win_Reg", {}, {}, dv0_periphs, dv1_periphs, "wregister ssi1", end},
    };
    cases.insert(cases.end(), changes.begin(), changes.end());
  }
  const std::vector<std::string> three_breaks = {"break #1 w x:$10 h", "break #2 w x:$20 h", "break #3 w x:$30 h"};
  for (const ending end :
       {ending::remade_in_macro, ending::loaded_in_macro, ending::loaded_typed, ending::remade_unnoticed}) {
    const std::vector<dialog_case> remakes = {
        {"M_Exec_Break_Clear", breaks, {"break #1 w x:$30 h", "break #4 w x:$44 h"}, "#1 #2", "#1 #4", "", end},
        {"M_Exec_Break_Set", three_breaks, {"break #4 w x:$44 h"}, "#4", "#5", "break #5 w x:$44 h ", end, "#6"},
        {"M_Disp_Watch_Off", {"watch x:$10", "watch x:$20"}, {"watch x:$30", "watch x:$40", "watch x:$50"},
         "#1 #2", "#1 #2 #3", "", end},
        {"M_File_Output_Close", {"output #1 x:$ffe0 term", "output #2 x:$ffe1 term"},
         {"output #1 x:$ffe0 term", "output #7 x:$ffe1 term"}, "#1 #2", "#1 #7", "", end},
    };
    cases.insert(cases.end(), remakes.begin(), remakes.end());
  }
  // The rows or the entries, or the toggles enabled.
  const auto shows = [](map_form& f) {
    std::string text;
    const auto add = [&text](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
    for (const char* list : {"|Number", "|Peripheral"})
      if (f.lists.count(list) != 0) {
        for (const std::string& r : f.lists[list]) add(r);
        return text;
      }
    const auto on = [&f](const char* t, const char* c) {
      const auto it = f.states.find(map_form::key(t, c));
      return it != f.states.end() && it->second;
    };
    for (const char* t : {"Commands", "Session", "Profile", "Source"})
      if (on(t, "File_Type")) add(t);
    for (const char* t : {"Std_In", "Std_Out", "Std_Err"})
      if (on(t, "Streams")) add(t);
    // Set_Break: the number it proposes.
    if (const auto number = f.values.find("|Number"); text.empty() && number != f.values.end())
      add("#" + std::to_string(number->second));
    return text;
  };
  const auto expected_history = [](const std::string& line) {
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
  };
  for (const dialog_case& c : cases)
    for (const int devices : {2, 3})
      for (const bool opened_in_run : {false, true}) {
        // Another device is shown with three devices and the dialog open before.
        const bool change = c.end != ending::stop;
        const bool remade = c.end >= ending::remade_in_macro;
        const bool loaded = c.end == ending::loaded_in_macro || c.end == ending::loaded_typed;
        if (change && (devices != 3 || opened_in_run)) continue;
        SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(devices) + " devices, opened " +
                     (opened_in_run ? "in the run" : "before it") +
                     (c.end == ending::dv1_breaks         ? ", dv1 breaks"
                      : c.end == ending::typed_device     ? ", dv1 typed"
                      : c.end == ending::unnoticed        ? ", dv1 unnoticed"
                      : c.end == ending::remade_in_macro  ? ", dv0 made again in a macro"
                      : c.end == ending::loaded_in_macro  ? ", dv0 loaded in a macro"
                      : c.end == ending::loaded_typed     ? ", dv0 loaded"
                      : c.end == ending::remade_unnoticed ? ", dv0 made again unnoticed"
                                                          : "") +
                     ", " + c.after);
        gui::window_close_all(-2);
        settle();
        free_all_devices();
        gui::dialogs_reset();
        // Fresh logs: an existing one would be asked about.
        std::remove((log + ".log").c_str());
        std::remove((dv1_log + ".log").c_str());
        ASSERT_EQ(create_device(0, "73521"), 1);
        select_device(0);
        for (int d = devices - 1; d >= 0; --d) {
          submit("device dv" + std::to_string(d) + (d > 0 ? std::string(" ") + types[d] : ""));
          submit("asm p:$e000 jmp $e000");
        }
        for (int d = devices - 1; d >= 0; --d) {
          submit("device dv" + std::to_string(d));
          if (d == 0 && loaded) {
            // The state the load brings back: dv0 with the new lines.
            for (const std::string& line : c.others) submit(line);
            std::remove(state.c_str());
            submit("save s " + state);
            submit("device dv0 x");
            submit("device dv0");
            submit("asm p:$e000 jmp $e000");
          }
          // A change's other lines are dv1's alone (its log and files).
          if (d == 0 || (d == 1 && !remade) || !change)
            for (const std::string& line : d == 0 ? c.own : c.others) submit(line);
          if (change && d == 1) {
            submit("asm p:$e000 jmp $42");
            submit("break #9 p:$42 h");
          }
        }
        if (change) submit("wcommand");
        ASSERT_EQ(shown_device, 0);
        map_form form;
        gui::dialog_state* d = gui::dialog_by_command(c.command);
        ASSERT_NE(d, nullptr);
        if (!opened_in_run) gui::dialog_open_with(*d, &form);
        // What the user chose of dv0's: a row, a toggle, a name, a
        // breakpoint to set.
        const auto choose = [&form] {
          form.selections["|Number"] = {0};
          form.values[map_form::key("Session", "File_Type")] = 1;
          form.values[map_form::key("Std_Out", "Streams")] = 1;
          if (form.lists.count("|Peripheral") != 0) form.texts["|Peripheral"] = "ssi1";
          if (form.lists.count("Mem|Space") != 0) {
            form.texts["Mem|Space"] = "x";
            form.texts["Mem|Start_Addr"] = "$44";
            form.groups["|Access"] = 1;
            form.groups["|Action"] = 0;
          }
        };
        if (change) {
          EXPECT_EQ(shows(form), c.before);
          choose();
          clear_command_history();
          if (c.end == ending::dv1_breaks) {
            menu("Palette_Go");
            pump();
            settle();
            EXPECT_EQ(device_insts[1]->pc, 0x42U);
          } else if (c.end == ending::typed_device) {
            type_line("device dv1");
            pump();
            settle();
          } else if (c.end == ending::unnoticed) {
            // Idle on it, as the device command leaves it.
            select_device(1);
            device_states[1]->running = 0;
          } else if (c.end == ending::remade_unnoticed) {
            ASSERT_EQ(create_device(0, types[0]), 1);
            select_device(0);
            for (const std::string& line : c.others) execute_command_line(0, line.c_str());
          } else if (c.end == ending::loaded_typed) {
            type_line("load s " + state);
            pump();
            settle();
          } else {
            // dv1 stops the macro's runs at its #9 and is shown meanwhile;
            // the dialog looks again a while after the macro's end.
            std::string lines = c.end == ending::remade_in_macro ? "device dv0 x\ngo\ndevice dv0\n"
                                                                 : "go\nload s " + state + "\n";
            if (c.end == ending::remade_in_macro)
              for (const std::string& line : c.others) lines += line + "\n";
            type_line(temp_file("run_devices_dv0.cmd", lines + "step 2\ndevice dv0\n"));
            pump();
            SimulatedClock::advance(1000);
            settle();
          }
          ASSERT_FALSE(gui::run_chain_live());
          ASSERT_EQ(shown_device, remade ? 0 : 1);
          const bool told = c.end != ending::unnoticed && c.end != ending::remade_unnoticed;
          const std::string applied = told && !c.applied.empty() ? c.applied : c.after;
          if (told) {
            EXPECT_EQ(shows(form), c.after) << "with the other device shown";
          }
          clear_command_history();
          const int beeps = win::test::BeepCount();
          gui::dialog_apply(*d);
          pump();
          settle();
          EXPECT_EQ(dialog_lines::history(), expected_history(told ? c.line : ""));
          EXPECT_EQ(win::test::BeepCount() - beeps, told ? 0 : 1);
          EXPECT_EQ(shows(form), applied) << "after Apply";
          gui::dialog_close(*d);
          // The shown device's own are all there.
          map_form again;
          gui::dialog_open_with(*d, &again);
          EXPECT_EQ(shows(again), applied) << "opened again";
          gui::dialog_close(*d);
          continue;
        }
        menu("Palette_Go");
        slices();
        ASSERT_TRUE(gui::run_chain_live());
        if (opened_in_run) gui::dialog_open_with(*d, &form);
        EXPECT_EQ(shows(form), c.before);
        choose();
        const int lines = command_history_count();
        EXPECT_EQ(gui::dialog_apply(*d), 0);
        slices();
        EXPECT_EQ(command_history_count(), lines) << command_history_line(0);
        EXPECT_EQ(shows(form), c.before) << "after Apply in the run";
        menu("Palette_Stop");
        pump();
        settle();
        EXPECT_EQ(shown_device, 0);
        EXPECT_EQ(shows(form), c.before) << "after Stop";
        clear_command_history();
        EXPECT_EQ(gui::dialog_apply(*d), 1);
        pump();
        EXPECT_EQ(dialog_lines::history(), expected_history(c.line));
        EXPECT_EQ(shows(form), c.after) << "after Apply";
        gui::dialog_close(*d);
        // The other devices' own are untouched.
        if (c.others.empty()) continue;
        for (int other = 1; other < devices; ++other) {
          gui::dialog_state* check = gui::dialog_by_command(c.command);
          map_form other_form;
          submit("device dv" + std::to_string(other));
          gui::dialog_open_with(*check, &other_form);
          EXPECT_EQ(shows(other_form), c.command == std::string("M_Disp_Watch_Off") ? "#1 #2 #3" : "#5")
              << "dv" << other;
          gui::dialog_close(*check);
        }
      }
}

// A step of the shown device among others ends with everything on it,
// the middle one of three too; typed or from the palette.
TEST_F(RunDevices, AStepEndsOnTheShownDevice) {
  struct step_case {
    int devices, shown;
    bool palette;
  };
  for (const step_case& c : {step_case{3, 1, false}, step_case{3, 1, true}, step_case{3, 0, true},
                             step_case{2, 0, false}, step_case{2, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.devices) + " devices, dv" + std::to_string(c.shown) +
                 (c.palette ? " shown, palette" : " shown, typed"));
    gui::window_close_all(-2);
    settle();
    free_all_devices();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    make(c.devices, c.shown);
    const uint32_t cycles = device_insts[c.shown]->cycles;
    if (c.palette) menu("Palette_Step");
    else type_line("step");
    pump();
    settle();
    EXPECT_GT(device_insts[c.shown]->cycles, cycles);
    expect_idle_on(c.shown);
    // The next line runs on it.
    type_line("change a0 $7");
    EXPECT_EQ(cur_device, c.shown);
    uint32_t a0 = 0;
    {
      const gui::device_scope scope(c.shown);
      ASSERT_TRUE(read_named("a0", &a0));
    }
    EXPECT_EQ(a0, 7u);
  }
}

// The quit question pauses a run of three devices: while it is up and
// after Cancel everything stays on the shown device and the run goes on;
// a Stop then ends it there.
std::string title_seen;
void slices_while_asked() {
  for (int i = 0; i < 3; ++i) veventProcessPending(1, 0);
  title_seen = RunDevices::session_title();
}
TEST_F(RunDevices, TheQuitQuestionDuringARunLeavesItOnTheShownDevice) {
  make(3, 0);
  menu("Palette_Go");
  slices();
  ASSERT_TRUE(gui::run_chain_live());
  title_seen.clear();
  gui::script_answer(gui::ANSWER_CANCEL, "", slices_while_asked);
  menu("M_File_Quit");
  ASSERT_FALSE(gui::scripted_shown().empty());
  EXPECT_EQ(gui::scripted_shown().back().text, "Are you sure you want to quit?");
  EXPECT_EQ(title_seen, "Dv00 Session") << "while the question was up";
  EXPECT_EQ(quitting, 0);
  const uint32_t cycles = device_insts[0]->cycles;
  slices();
  EXPECT_TRUE(gui::run_chain_live()) << "the run did not go on after Cancel";
  EXPECT_GT(device_insts[0]->cycles, cycles);
  EXPECT_EQ(session_title(), "Dv00 Session");
  EXPECT_FALSE(entry_enabled());
  menu("Palette_Stop");
  pump();
  settle();
  expect_idle_on(0);
}

// A macro paused by the quit question in the middle of the run it started
// goes on at the run's end, not when the question closes: its next line
// (a display, a wait, a quit, or the next line of the macro it called)
// waits for Stop, with one device and with three.
TEST_F(RunDevices, AMacroPausedByTheQuitQuestionGoesOnAtTheRunsEnd) {
  const std::string inner = temp_file("run_devices_inner.cmd", "go\ndisplay b1\n");
  struct macro_case {
    const char* name;
    std::string lines;
    const char* after_stop;  // the newest line once the run has ended
  };
  const macro_case cases[] = {
      {"display", "go\ndisplay b1\n", "display b1"},
      {"nested", inner + "\ndisplay b2\n", "display b2"},
      {"wait", "go\nwait\ndisplay b1\n", "wait"},
      {"quit", "go\nquit\n", "quit"},  // last: it ends the program
  };
  for (const int devices : {1, 3})
    for (const macro_case& c : cases) {
      if (devices == 1 && std::string(c.name) == "quit") continue;
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(devices) + " devices");
      gui::window_close_all(-2);
      settle();
      gui::script_reset();
      free_all_devices();
      ASSERT_EQ(create_device(0, "73521"), 1);
      select_device(0);
      make(devices, 0);
      gui::command_submit(temp_file("run_devices_macro.cmd", c.lines).c_str());
      slices();
      ASSERT_TRUE(gui::run_chain_live());
      ASSERT_EQ(command_history_line(0), std::string("go"));
      gui::script_answer(gui::ANSWER_CANCEL, "", slices_while_asked);
      menu("M_File_Quit");
      slices(5);
      EXPECT_TRUE(gui::run_chain_live()) << "the run did not go on after Cancel";
      EXPECT_EQ(command_history_line(0), std::string("go")) << "the macro went on in the middle of the run";
      EXPECT_EQ(quitting, 0);
      EXPECT_EQ(gui::wait_pending, 0);
      EXPECT_EQ(gui::scripted_open_notices(), 0) << "a Wait notice in the middle of the run";
      EXPECT_FALSE(entry_enabled());

      menu("Palette_Stop");
      pump(50);
      settle();
      EXPECT_FALSE(gui::run_chain_live());
      EXPECT_EQ(device_states[0]->running, 0);
      EXPECT_EQ(command_history_line(0), std::string(c.after_stop));
      if (std::string(c.name) == "wait") {
        EXPECT_EQ(gui::scripted_open_notices(), 1);
        gui::scripted_press_open_notice();
        pump();
        settle();
        EXPECT_EQ(command_history_line(0), std::string("display b1"));
      }
      if (std::string(c.name) == "quit") {
        EXPECT_EQ(quitting, 1);
        continue;
      }
      EXPECT_EQ(macro_running, 0);
      expect_idle_on(0);
    }
}

// Stop ends a run whose shown device is switched off; the bar is cleared,
// with a quit question answered Cancel in between or without.
TEST_F(RunDevices, StopEndsARunWhoseShownDeviceIsOffAndClearsTheBar) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "with a question between" : "straight");
    gui::window_close_all(-2);
    settle();
    free_all_devices();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
    submit("asm p:$e000 jmp $e000");
    submit("device dv1");
    submit("asm p:$e000 jmp $e000");
    submit("device dv0");
    submit("device dv0 off");
    submit("wsession");
    submit("wcommand");
    menu("Palette_Go");
    slices(5);
    ASSERT_TRUE(gui::run_chain_live());
    ASSERT_GT(device_insts[1]->cycles, 1000u);
    if (asked) {
      gui::script_answer(gui::ANSWER_CANCEL, "", slices_while_asked);
      menu("M_File_Quit");
      slices();
      ASSERT_TRUE(gui::run_chain_live());
    }
    menu("Palette_Stop");
    pump(1000);
    settle();
    expect_idle_on(0);
    EXPECT_EQ(device_states[0]->running, 0);
  }
}

}  // namespace
