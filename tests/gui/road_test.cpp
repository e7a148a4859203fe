// The command road through the GUI front-end: what each command leaves
// queued, runs sliced into events, macros stepped, waits, stops and
// modal dialogs that pause and resume exactly one chain.
#include <algorithm>
#include <string>
#include <vector>

#include "frontends/gui/main_window.h"
#include "gui_support.h"
#include "sim/cmd/regfmt.h"

namespace {

using Road = GuiFixture;

// Scans every row of the session screen for the text, anywhere in the row.
bool session_shows(const std::string& text) {
  for (int i = 0; i < gui::screen().rows; ++i)
    if (gui::display_row(i).find(text) != std::string::npos) return true;
  return false;
}

// Writes the lines to a temporary file. Submitting the returned path as a command runs it as a
// macro.
std::string macro(const std::string& name, const std::string& lines) {
  return GuiFixture::temp_file(name, lines);
}

TEST_F(Road, EachStateQueuesItsOwnStep) {
  // A local bar installed as the main one lets the test count invalidations and read its text.
  gui::status_bar bar;
  gui::main_status_bar = &bar;
  // Idle: nothing queued, the prompt shown.
  gui::command_submit("evaluate 1");
  // A plain evaluation finishes at once and leaves neither a run nor a macro chain queued.
  EXPECT_FALSE(gui::run_chain_live());
  EXPECT_FALSE(gui::macro_chain_live());
  EXPECT_EQ(gui::prompt_text(), "0>");

  // A run: one run step queued; it shows progress and clears it at the end.
  gui::command_submit("break cyc>=5000");
  // The breakpoint at cycle 5000 gives the run an end. The device reads as running as soon as go
  // is submitted, before any event is processed.
  gui::command_submit("go");
  EXPECT_TRUE(gui::run_chain_live());
  EXPECT_FALSE(gui::macro_chain_live());
  EXPECT_EQ(device_states[0]->running, 1);
  GuiFixture::pump();
  EXPECT_EQ(device_states[0]->running, 0);
  EXPECT_GE(device_insts[0]->cycles, 5000u);
  EXPECT_GE(bar.invalidations, 5) << "a status every thousand cycles, one clear";
  EXPECT_TRUE(bar.text.empty());

  // A macro: one macro step queued per line.
  const std::string path = macro("road_steps.cmd", "evaluate 21\nevaluate 22\n");
  gui::command_submit(path.c_str());
  EXPECT_TRUE(gui::macro_chain_live());
  EXPECT_FALSE(gui::run_chain_live());
  // pump returns the passes it made; a two-line macro needs at least two when a line runs per
  // event.
  const int passes = GuiFixture::pump();
  EXPECT_GE(passes, 2) << "a line per event";
  EXPECT_EQ(macro_running, 0);
  EXPECT_TRUE(session_shows("evaluate 22"));
}

// The bar's text follows every thousand cycles, but reaches the screen
// at most once a tenth of a second, and once more, cleared, at the end.
std::vector<std::string> bar_shown;
TEST_F(Road, ProgressReachesTheScreenAtMostEveryTenthOfASecond) {
  gui::status_bar bar;
  // The lambda captures nothing, so each text shown is recorded in the global vector.
  bar.show = [](const char* text) { bar_shown.emplace_back(text); };
  gui::main_status_bar = &bar;
  bar_shown.clear();
  gui::command_submit("break cyc>=30000");
  gui::command_submit("go");
  int slices = 0;
  // Each pass handles one event, with a cap of 1000 so a run that never ends fails instead of
  // hanging. Every tenth pass advances the clock by half the interval, so a full interval passes
  // every 20 slices.
  for (; gui::run_chain_live() && slices < 1000; ++slices) {
    veventProcessPending(1, 0);
    if (slices % 10 == 9) SimulatedClock::advance(gui::status_bar::SHOW_INTERVAL_MS / 2);
  }
  ASSERT_FALSE(gui::run_chain_live());
  EXPECT_GE(bar.invalidations, 30);
  ASSERT_GE(bar_shown.size(), 3u);
  // slices / 20 full intervals allow that many shows, and the extra three cover the first text and
  // the final clear. Over 200 slices the limit is 13.
  EXPECT_LE(bar_shown.size(), 3u + static_cast<std::size_t>(slices / 20));
  // rfind at position 0 returning 0 is a prefix test on the first text shown.
  EXPECT_EQ(bar_shown.front().rfind("dev:0 pc:$", 0), 0u) << bar_shown.front();
  EXPECT_EQ(bar_shown.back(), "") << "cleared at the end";
  EXPECT_TRUE(bar.text.empty());
}

// dv1 is created and given the breakpoint, then dv0 is shown again. go runs both devices, and only
// dv1 can stop the run.
TEST_F(Road, ADeviceThatStopsEndsTheRunForAllAndBecomesCurrent) {
  gui::command_submit("device dv1 73521");
  gui::command_submit("device dv1");
  gui::command_submit("break cyc>=1500");
  gui::command_submit("device dv0");
  ASSERT_EQ(shown_device, 0);
  gui::command_submit("go");
  GuiFixture::pump();
  EXPECT_FALSE(gui::run_chain_live()) << "the run ended for both";
  EXPECT_EQ(device_states[1]->running, 0);
  // Equal cycle counts show both devices ran the same rounds, with none for device 0 after dv1
  // stopped.
  EXPECT_EQ(device_insts[0]->cycles, device_insts[1]->cycles) << "device 0 ran no round after";
  EXPECT_EQ(shown_device, 1);
  EXPECT_EQ(cur_device, 1);
  EXPECT_GE(device_insts[1]->cycles, 1500u);
  // A slice runs at most 1000 cycles, so a stop at 1500 or soon after stays below 2600 unless
  // another slice ran.
  EXPECT_LT(device_insts[1]->cycles, 2600u) << "no further slice after the stop";
}

TEST_F(Road, TraceByInstructionRunsOneCyclePerEvent) {
  gui::command_submit("trace 3");
  // run_mode 1 is what "trace 3" sets; then each event advances one cycle.
  ASSERT_EQ(device_states[0]->run_mode, 1);
  const uint32_t before = device_insts[0]->cycles;
  veventProcessPending(1, 0);
  EXPECT_EQ(device_insts[0]->cycles, before + 1);
  GuiFixture::pump();
  EXPECT_EQ(device_states[0]->running, 0);
}

TEST_F(Road, AStopEndsAFreeRun) {
  gui::command_submit("go");
  GuiFixture::pump(3);
  ASSERT_TRUE(gui::run_chain_live());
  // Setting stop_request acts as a stop; the next pass ends the free run.
  stop_request = 1;
  GuiFixture::pump();
  EXPECT_FALSE(gui::run_chain_live());
  EXPECT_EQ(device_states[0]->running, 0);
}

TEST_F(Road, AStopWhileAMacroWaitsAbortsIt) {
  const std::string path = macro("road_abort.cmd", "wait\nevaluate 99\n");
  gui::command_submit(path.c_str());
  GuiFixture::pump(20);
  ASSERT_EQ(gui::wait_pending, 1);
  EXPECT_EQ(gui::scripted_open_notices(), 1);
  // stop_passes is true for a wait inside a macro, so the stop request below can still reach the
  // wait.
  EXPECT_TRUE(gui::scripted_shown().back().stop_passes) << "the notice keeps Stop from the wait";
  stop_request = 1;
  GuiFixture::pump();
  // The stop aborts the macro, clears the wait and its notice, and the line after the wait never
  // runs.
  EXPECT_STREQ(gui::last_error_text(), "MACRO_ABORTED");
  EXPECT_EQ(macro_running, 0);
  EXPECT_EQ(gui::wait_pending, 0);
  EXPECT_EQ(gui::scripted_open_notices(), 0);
  EXPECT_FALSE(session_shows("evaluate 99"));
}

TEST_F(Road, WaitCancelThenTheOldTimeoutLeavesTheNextWaitAlone) {
  const std::string path = macro("road_wait.cmd", "wait 2\nwait\nevaluate 77\n");
  gui::command_submit(path.c_str());
  GuiFixture::pump(20);
  ASSERT_EQ(gui::wait_pending, 1);
  const auto& shown = gui::scripted_shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().kind, "wait");
  EXPECT_EQ(shown.back().text, "Wait command: Press Cancel to continue");
  EXPECT_EQ(shown.back().buttons, std::vector<std::string>{"Cancel"});
  // Pressing Cancel ends the timed wait early, but its time-out stays scheduled.
  gui::scripted_press_open_notice();  // Cancel
  EXPECT_EQ(gui::wait_pending, 0);
  GuiFixture::pump(20);
  ASSERT_EQ(gui::wait_pending, 1) << "the untimed wait is up";
  // The first wait's time-out comes now: the second wait stays.
  SimulatedClock::advance(3000);
  GuiFixture::pump(20);
  EXPECT_EQ(gui::wait_pending, 1);
  EXPECT_FALSE(session_shows("evaluate 77"));
  gui::scripted_press_open_notice();
  GuiFixture::pump();
  EXPECT_EQ(macro_running, 0);
  EXPECT_TRUE(session_shows("evaluate 77"));
}

TEST_F(Road, ATimedWaitEndsByItself) {
  gui::command_submit("wait 1");
  EXPECT_EQ(gui::wait_pending, 1);
  // Outside a macro the wait's notice does not let Stop through.
  EXPECT_FALSE(gui::scripted_shown().back().stop_passes) << "no macro: the main window stays blocked";
  // 1500 goes past the one-unit wait, and a single event then ends it and closes its notice.
  SimulatedClock::advance(1500);
  veventProcessPending(1, 0);
  EXPECT_EQ(gui::wait_pending, 0);
  EXPECT_EQ(gui::scripted_open_notices(), 0);
}

// A notice while a run is armed pauses it and resumes one chain: the
// queued step, and no second one beside it.
TEST_F(Road, ANoticeDuringARunResumesExactlyOneChain) {
  gui::command_submit("go");
  GuiFixture::pump(2);
  ASSERT_TRUE(gui::run_chain_live());
  // It is static so the captureless callback can write to it; -1 marks a callback that never ran.
  static int running_while_up;
  running_while_up = -1;
  // The callback runs while the notice is up, so it records the running flag as it is during the
  // pause.
  gui::script_answer(gui::ANSWER_OK, "", [] { running_while_up = device_states[0]->running; });
  gui::error_report("something failed");
  EXPECT_EQ(running_while_up, 0) << "paused while the notice is up";
  // After the notice the run is armed again.
  EXPECT_EQ(device_states[0]->running, 1);
  // A run command meanwhile starts no second chain either.
  gui::command_submit("go");
  const uint32_t before = device_insts[0]->cycles;
  veventProcessPending(1, 0);
  // One pass advances at most one slice of 1000 cycles; two chains would be able to run two.
  EXPECT_LE(device_insts[0]->cycles - before, 1000u) << "one slice per pass: one chain";
  stop_request = 1;
  GuiFixture::pump();
  EXPECT_EQ(device_states[0]->running, 0);
}

// A modal window in the middle of a run a macro started (the line dialog
// of a value a stream asks for, its file saying "t"; the overwrite
// question; a file chooser) pauses the run and the macro: the macro goes
// on at the run's end, not when the window closes.
TEST_F(Road, AModalWindowInTheMiddleOfARunLeavesTheMacroToTheRunsEnd) {
  // The values file answers "t", so reading x:$10 through the stream asks for a value with a line
  // dialog.
  const std::string values = GuiFixture::temp_file("road_asked.io", "t\n");
  const std::string path = macro("road_asked.cmd", "go\nevaluate 42\n");
  enum class way { stream, overwrite, chooser };
  for (const way w : {way::stream, way::overwrite, way::chooser}) {
    SCOPED_TRACE(w == way::stream ? "a stream's value" : w == way::overwrite ? "the overwrite question" : "a chooser");
    gui::command_submit("reset s");
    // The program reads x:(r0) into x0 once and then jumps to itself forever, so only the stop
    // ends the run.
    gui::command_submit("asm p:0 move x:(r0),x0");
    gui::command_submit("asm p:1 jmp 1");
    gui::command_submit("change pc 0 r0 $10 x0 0");
    if (w == way::stream) gui::command_submit(("input x:$10 " + values).c_str());
    gui::script_reset();
    // In the stream case the line dialog is answered with 5, which lands in x0.
    if (w == way::stream) gui::script_answer(gui::ANSWER_OK, "5");
    gui::command_submit(path.c_str());
    GuiFixture::pump(3);
    ASSERT_TRUE(gui::run_chain_live());
    // This answer goes to the modal window brought up below: the overwrite question and the
    // chooser are raised directly, while in the stream case the read raises it.
    gui::script_answer(gui::ANSWER_CANCEL);
    if (w == way::overwrite) gui::overwrite_confirm();
    if (w == way::chooser) gui::file_chooser_run([](const std::string&) { return 0; }, 2, 1);
    GuiFixture::pump(20);
    ASSERT_FALSE(gui::scripted_shown().empty());
    EXPECT_EQ(gui::scripted_shown().front().kind, w == way::stream ? "line" : w == way::chooser ? "chooser" : "notice");
    // After the window closes the run is still live, and the macro's next line has not run.
    EXPECT_TRUE(gui::run_chain_live()) << "the run ended";
    EXPECT_FALSE(session_shows("evaluate 42")) << "the macro went on in the middle of the run";
    uint32_t x0 = 0;
    ASSERT_TRUE(read_named("x0", &x0));
    EXPECT_EQ(x0, w == way::stream ? 5u : 0u);
    // Only after the stop ends the run does the macro go on to "evaluate 42".
    stop_request = 1;
    GuiFixture::pump();
    EXPECT_FALSE(gui::run_chain_live());
    EXPECT_TRUE(session_shows("evaluate 42"));
    EXPECT_EQ(macro_running, 0);
    // Stream input is turned off and the session reset, so the next way starts clean.
    gui::command_submit("input off");
    gui::session_reset();
  }
}

// No run slice and no macro step runs while a modal window is up, whatever
// brings it up and however its work came to be: a macro (with its go)
// submitted under it, a go typed under it, a macro's wait ending under it.
// Each runs once after the window has closed.
int times_in_history(const std::string& line) {
  // Counts every history entry equal to the line.
  int n = 0;
  for (int i = 0; i < command_history_count(); ++i) n += line == command_history_line(i) ? 1 : 0;
  return n;
}

TEST_F(Road, NoSliceOrMacroStepRunsUnderAModalWindow) {
  enum class modal { error, overwrite, line, chooser, more, quit };
  enum class work { macro, go, wait_end };
  // These are static because the captureless callback reads and writes them.
  static const std::string path = macro("road_held.cmd", "evaluate 61\ngo\nevaluate 62\n");
  static const std::string waiting = macro("road_held_wait.cmd", "wait 1\nevaluate 63\n");
  static work w;
  static uint32_t cycles_under;
  static int lines_under;
  for (const modal m : {modal::error, modal::overwrite, modal::line, modal::chooser, modal::more, modal::quit})
    for (const work each : {work::macro, work::go, work::wait_end}) {
      // A macro's wait puts up no error notice and no page stop.
      if (each == work::wait_end && (m == modal::error || m == modal::more)) continue;
      w = each;
      SCOPED_TRACE(::testing::Message() << "modal " << static_cast<int>(m) << ", work " << static_cast<int>(w));
      gui::command_submit("reset s");
      gui::command_submit("break off");
      // The breakpoint gives every go an end at cycle 2000.
      gui::command_submit("break cyc>=2000");
      // History is cleared so the counts cover this combination only.
      clear_command_history();
      gui::script_reset();
      // For wait_end the macro first waits under its own notice, so two windows end up shown
      // instead of one.
      if (w == work::wait_end) {
        gui::command_submit(waiting.c_str());
        GuiFixture::pump(20);
        ASSERT_EQ(gui::wait_pending, 1);
      }
      const uint32_t before = device_insts[0]->cycles;
      cycles_under = before;
      lines_under = -1;
      // The More notice's Cancel is a Stop.
      gui::script_answer(m == modal::more ? gui::ANSWER_OK : gui::ANSWER_CANCEL, "", [] {
        // While the modal window is up, the callback submits the work, or advances the clock past
        // the wait, and pumps 50 passes. It then records cycles and line counts, which must be
        // unchanged.
        if (w == work::macro) gui::command_submit(path.c_str());
        if (w == work::go) gui::command_submit("go");
        if (w == work::wait_end) SimulatedClock::advance(1500);
        GuiFixture::pump(50);
        cycles_under = device_insts[0]->cycles;
        lines_under = times_in_history("evaluate 61") + times_in_history("evaluate 62") + times_in_history("evaluate 63");
      });
      // The first 13 characters, "change x:$10=", are the prompt text that interact_input is
      // given.
      char value[64] = "change x:$10=";
      switch (m) {
        case modal::error: gui::error_report("something failed"); break;
        case modal::overwrite: gui::overwrite_confirm(); break;
        case modal::line: gui::interact_input(value, 13, sizeof value); break;
        case modal::chooser: gui::file_chooser_run([](const std::string&) { return 0; }, 2, 1); break;
        case modal::more:
          more_enabled = 1;
          more_count = 0;
          // Twenty-one lines printed with the page counter at zero bring up the More notice.
          for (int i = 0; i < 21; ++i) session_print("a page", 1);
          more_enabled = 0;
          break;
        case modal::quit: gui::quit_question(); break;
      }
      ASSERT_EQ(gui::scripted_shown().size(), w == work::wait_end ? 2u : 1u) << "the modal window came up";
      EXPECT_EQ(lines_under, 0) << "a macro line ran under the window";
      EXPECT_EQ(cycles_under, before) << "a slice ran under the window";
      // With the window closed, a pump lets the held work run to its end.
      GuiFixture::pump();
      EXPECT_EQ(quitting, 0);
      EXPECT_EQ(macro_running, 0);
      EXPECT_EQ(device_states[0]->running, 0);
      if (w != work::wait_end) {
        EXPECT_GE(device_insts[0]->cycles, 2000u) << "the run after the window";
      }
      if (w == work::macro) {
        // Multiplying by 10 packs both counts into one number, so 11 means each line ran exactly
        // once.
        EXPECT_EQ(times_in_history("evaluate 61") * 10 + times_in_history("evaluate 62"), 11) << "each line once";
      } else if (w == work::wait_end) {
        EXPECT_EQ(times_in_history("evaluate 63"), 1);
      }
    }
}

TEST_F(Road, ErrorsShowANoticeOutsideMacrosAndEndTheProgramUnderQuitOnError) {
  gui::command_submit("wsession off");
  ASSERT_FALSE(gui::scripted_shown().empty());
  EXPECT_EQ(gui::scripted_shown().back().kind, "notice");
  EXPECT_EQ(gui::scripted_shown().back().text, "Window not found");
  // The failing command also leaves its message in braces on the session's last row.
  EXPECT_EQ(GuiFixture::last_row(true), "{Window not found}");

  gui::script_reset();
  // After "quit e", the error from "wsession off" ends the program with exit status 1 and no
  // notice, so "evaluate 5" never runs.
  const std::string path = macro("road_quit.cmd", "quit e\nwsession off\nevaluate 5\n");
  gui::command_submit(path.c_str());
  GuiFixture::pump();
  EXPECT_EQ(exit_status, 1);
  EXPECT_EQ(quitting, 1);
  EXPECT_TRUE(gui::scripted_shown().empty()) << "no notice inside a macro";
  EXPECT_FALSE(session_shows("evaluate 5"));
}

TEST_F(Road, ChoosersAndQuestionsMapTheirAnswers) {
  static std::string got;
  got.clear();
  gui::script_answer(gui::ANSWER_OK, "/tmp/state.sim");
  // The callback receives the chosen path, and its return value is what file_chooser_run returns.
  EXPECT_EQ(gui::file_chooser_run([](const std::string& p) { return got = p, 1; }, 0, 0), 1);
  EXPECT_EQ(got, "/tmp/state.sim");
  const gui::chooser_request& r = gui::scripted_shown().back().chooser;
  EXPECT_EQ(r.title, "Save State");
  EXPECT_EQ(r.options, 0x18u);
  EXPECT_EQ(r.filters, (std::vector<std::string>{"Default", "SimState"}));
  EXPECT_EQ(r.current_filter, 1);
  EXPECT_EQ(r.start_dir, device_insts[0]->work_dir);

  gui::script_answer(gui::ANSWER_OK, "/x");
  // Kinds 7 and 9 are checked for their own filter lists and options.
  gui::file_chooser_run([](const std::string&) { return 1; }, 7, 1);
  EXPECT_EQ(gui::scripted_shown().back().chooser.filters, std::vector<std::string>{"Default"});
  gui::script_answer(gui::ANSWER_OK, "/x");
  gui::file_chooser_run([](const std::string&) { return 1; }, 9, 1);
  EXPECT_EQ(gui::scripted_shown().back().chooser.options, 0x38u);
  EXPECT_TRUE(gui::scripted_shown().back().chooser.filters.empty());
  EXPECT_STREQ(gui::chooser_title(4, 1), "Execute Macro File");

  // A path that a cut would turn into another file's name is refused.
  gui::script_answer(gui::ANSWER_OK, "/" + std::string(300, 'p'));
  got.clear();
  // A path of 301 characters is refused before the callback runs, and an error text is left.
  EXPECT_EQ(gui::file_chooser_run([](const std::string& p) { return got = p, 1; }, 2, 1), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_STREQ(gui::last_error_text(), "File name too long");

  // OK maps to 'a' (Append), No to 'o' (Overwrite), and Cancel to 'c'.
  for (auto [answer, key] : {std::pair{gui::ANSWER_OK, 'a'}, {gui::ANSWER_NO, 'o'}, {gui::ANSWER_CANCEL, 'c'}}) {
    gui::script_answer(answer);
    EXPECT_EQ(gui::overwrite_confirm(), key);
  }
  EXPECT_EQ(gui::scripted_shown().back().buttons, (std::vector<std::string>{"Append", "Overwrite", "Cancel"}));

  char line[256] = "change x:$10=1234";
  gui::script_answer(gui::ANSWER_APPLY, "55");
  // Apply keeps the first 13 characters, adds a space and the answer, and returns 13.
  EXPECT_EQ(gui::interact_input(line, 13, sizeof line), 13);
  EXPECT_STREQ(line, "change x:$10= 55");
  EXPECT_EQ(gui::scripted_shown().back().text, "change x:$10=");
  gui::script_answer(gui::ANSWER_CANCEL);
  // Cancel returns 27, the ESC character code, and leaves the line as it was.
  EXPECT_EQ(gui::interact_input(line, 13, sizeof line), 27);
  EXPECT_STREQ(line, "change x:$10= 55");
}

TEST_F(Road, TheKeyListsOfTheInteractiveFormsStayOffTheStatusLine) {
  gui::script_answer(gui::ANSWER_CANCEL);
  // "change x:$10" without a value opens the interactive form. The status line must not gain its
  // "ESC" key list, and any window shown is the line dialog.
  gui::command_submit("change x:$10");
  EXPECT_EQ(gui::status_text().find("ESC"), std::string::npos);
  EXPECT_TRUE(gui::scripted_shown().empty() || gui::scripted_shown().back().kind == "line");
}

}  // namespace
