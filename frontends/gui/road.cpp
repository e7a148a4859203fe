// Command submission, the error report, the background run and the macro
// steps. One thread: runs and macros advance only through client events
// posted 1 ns ahead, so that window and input events interleave.
//
// - The command road (`frontends/gui/road.cpp`): `command_submit` runs a line and then queues exactly one
//   client event (priority 0, 1 ns ahead): a run slice while the shown device runs, else the macro's
//   next step (its wait poll while the Wait notice is up), else it refreshes the windows idle and
//   shows the prompt. A slice runs up to 1000 rounds through `run_device_slice` (one in trace by
//   instruction, one at a time in run modes 14, 19 and 21, which end a slice when the mode changes);
//   a participating device that stopped ends the run and becomes the shown device.
//
// - One run chain and one macro chain: a flag is set while a chain's event is queued (and, for runs,
//   while its slice runs). A modal dialog pauses every running device and a running macro and, when
//   it closes, posts a step only for a chain that is not live, so a dialog opened inside a slice or
//   a macro line never leaves two chains. No slice, macro step or start-up line starts while a modal
//   window is up (`work_may_start`), whether its work was paused or started under the window (the
//   start-up line's time, a macro or a go submitted meanwhile): a chain's event that comes then is
//   dropped and the window starts the chain again when it closes; the start-up line is posted again
//   then. A macro resumed while the run goes on gets its step at the run's end, as it would have
//   without the dialog.
#include "frontends/gui/road.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fw/core/event.h"
#include "frontends/gui/command_window.h"
#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/session.h"
#include "frontends/gui/windows.h"
#include "platform/win/kernel.h"
#include "sim/cmd/dispatch.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_inst.h"
#include "sim/expr/expr.h"
#include "sim/engine/core/runloop.h"
#include "sim/frontend/frontend.h"

namespace gui {

status_bar* main_status_bar = nullptr;
int wait_pending = 0;
int modal_active = 0;
bool unattended = false;

namespace {

constexpr std::size_t ERROR_TEXT_MAX = 255;
constexpr std::size_t STATUS_TEXT_MAX = 89;
constexpr std::size_t HELP_TEXT_MAX = 99;
constexpr int STEP_PRIORITY = 0;
constexpr int WAIT_TIMEOUT_PRIORITY = 254;
// An unattended run's macro wait looks for a stop this often: its clock is
// virtual and moves only when the loop waits, which a poll due at once
// would never let it do.
constexpr std::int64_t WAIT_POLL_NS = 50 * 1000 * 1000;

std::string last_error;
std::string status_line;
std::string help_line;
std::string prompt_line;
bool quitting_on_error = false;

// One run chain and one macro chain: a flag while an event of the chain
// is queued, and for the run chain while its slice runs too. A restart
// posts only when none is live, so that a dialog opened inside a slice or
// a macro line never starts a second chain beside the one on the stack.
bool run_live = false;
bool macro_live = false;

// The Wait notice while it is up, and the number of the newest wait: a
// time-out ends only its own wait, as a later notice may take the place
// in memory of one gone.
void* wait_notice = nullptr;
std::uintptr_t wait_number = 0;

// Events a modal window held that are no chain's (the start-up line),
// posted again in their order when the last modal window closes.
struct held_event {
  veventHandler handler;
  void* data;
  int priority;
};
std::vector<held_event> held_events;

std::string cut(const char* text, std::size_t max) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > max) s.resize(max);
  return s;
}

device_state* shown_state() {
  return shown_device >= 0 && shown_device < DEVICE_MAX ? device_states[shown_device] : nullptr;
}
device_inst* shown_inst() {
  return shown_device >= 0 && shown_device < DEVICE_MAX ? device_insts[shown_device] : nullptr;
}

void post_step(vevent* event, veventHandler handler, void* data, std::int64_t delay_ns = 1) {
  if (event == nullptr) event = veventCreateClient(handler, data);
  event->handler = handler;
  event->data = data;
  event->priority = STEP_PRIORITY;
  veventPostDelayed(event, 0, delay_ns);
}

void post_run(vevent* reuse) {
  if (run_live && reuse == nullptr) return;
  run_live = true;
  post_step(reuse, background_run_step, main_status_bar);
}

// The macro's next step: its wait poll while the Wait notice is up. A
// reused event that is not wanted (a chain is live already) is dropped
// by the dispatch that runs it.
void post_macro(vevent* reuse) {
  if (macro_live) return;
  macro_live = true;
  if (wait_pending != 0) post_step(reuse, macro_wait_poll, nullptr, unattended ? WAIT_POLL_NS : 1);
  else post_step(reuse, macro_continue, nullptr);
}

void back_to_prompt(int device = shown_device) {
  window_refresh_all(0, -2);
  // A window's own device is made current for the prompt but never shown:
  // the window gives the user's device back when its line is done.
  if (device == shown_device) select_device(device);
  else make_device_current(device);
  show_command_prompt();
}

// Shows the run's progress in the status bar the event carries.
void show_progress(status_bar* bar, const device_inst& inst) {
  if (bar == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, "dev:%d pc:$%04" PRIx32 " cyc:%" PRIu32, shown_device, inst.pc, inst.cycles);
  bar->text = text;
  ++bar->invalidations;
  if (bar->show == nullptr) return;
  const std::uint64_t now = win::GetTickCount64();
  if (bar->shown && now - bar->shown_at < status_bar::SHOW_INTERVAL_MS) return;
  bar->show(text);
  bar->shown_at = now;
  bar->shown = true;
}

void clear_progress(status_bar* bar) {
  if (bar == nullptr) return;
  bar->text.clear();
  ++bar->invalidations;
  bar->shown = false;
  if (bar->show != nullptr) bar->show("");
}

bool participates(int d) {
  return device_insts[d] != nullptr && (device_insts[d]->flags & DEV_EXCLUDED) == 0;
}

bool any_device_on() {
  for (int d = 0; d < DEVICE_MAX; ++d)
    if (participates(d)) return true;
  return false;
}

// The participating device that has stopped, or -1.
int stopped_device() {
  for (int d = 0; d < DEVICE_MAX; ++d)
    if (participates(d) && device_states[d] != nullptr && device_states[d]->running == 0) return d;
  return -1;
}

// Runs up to `rounds` rounds of the slice; the run has ended when the
// shown device no longer runs.
void run_rounds(int rounds, int mode, status_bar* bar) {
  const bool counts_progress = mode == RUN_GO || mode > RUN_STEP_CYCLE;
  // Modes that end a slice when the run mode changes go a round at a time.
  const bool watch_mode = mode == 14 || mode == 19 || mode == 21;
  for (int k = 0; k < rounds && quitting == 0;) {
    device_state* s = shown_state();
    if (s == nullptr || s->running == 0) return;
    // The shown device switched off is never clocked: a go runs the
    // devices that are on until one stops or Stop is pressed; other runs
    // end at once.
    if (device_inst* shown = shown_inst(); (shown->flags & DEV_EXCLUDED) != 0) {
      if (stop_request != 0) abort_requested();
      if (shown->abort != 0) {
        shown->abort = 0;
        make_device_current(shown_device);
        session_print("{SIMULATION ABORTED}", 1);
      } else if (mode == RUN_GO && any_device_on()) {
        shown = nullptr;
      }
      if (shown != nullptr) {
        s->running = 0;
        return;
      }
    }
    const int d = stopped_device();
    if (d >= 0) {
      select_device(d);
      shown_device = d;
      session_redraw(d);
      return;
    }
    const device_inst* inst = shown_inst();
    const uint32_t before = inst->cycles;
    k += run_device_slice(watch_mode ? 1 : rounds - k);
    s = shown_state();
    inst = shown_inst();
    if (s == nullptr || inst == nullptr || s->running == 0) return;
    // The status shows when the cycle count passes a multiple of 1000.
    if (counts_progress && (inst->cycles % 1000 == 0 || inst->cycles / 1000 != before / 1000))
      show_progress(bar, *inst);
    if (mode == RUN_TRACE_INSTR && (inst->flags & (DEV_INSTR_END | DEV_INSTR_END2)) != 0) return;
    if (watch_mode && s->run_mode != mode) return;
  }
}

// What a settle follows.
enum class after { line, slice, modal };

// The one rule for what follows a line, a slice of a run or a modal
// window: the shown device's running word says whether its run goes on
// (another device's says only that it takes part in runs). While it does,
// one run chain goes on and every window stays busy, whichever device a
// window's line ran on; a slice that finds the run paused by a modal
// window leaves it to the window, which starts it again when it closes,
// and a macro resumed after the window goes on at the run's end.
// Else the program is idle on the shown device, current for the windows,
// the prompt and the next line; a line's own device (`acting`) is made
// current for its window, which gives the shown one back. True while the
// run goes on.
bool settle(after what, int acting = -1, vevent* event = nullptr) {
  // Every way another device comes to be shown ends here (a run stopped
  // by another device, a line, a window's line): the open dialogs show
  // its entries, never the previous device's.
  dialogs_follow_shown_device();
  if (run_in_progress()) {
    if (what == after::slice) veventPostDelayed(event, 0, 1);
    else post_run(nullptr);
    if (acting >= 0 && !make_device_current(acting)) make_device_current(shown_device);
    return true;
  }
  // A macro waits for the run it started: its step comes at the run's end.
  if (what == after::modal) {
    if (macro_running != 0) post_macro(nullptr);
    return false;
  }
  if (what == after::slice) {
    run_live = false;
    make_device_current(shown_device);
    window_update_all(-2);
    show_command_prompt();
    clear_progress(static_cast<status_bar*>(event->data));
    if (macro_running != 0) post_macro(event);
    else window_refresh_all(0, -2);
    make_device_current(shown_device);
    return false;
  }
  const device_state* own = acting >= 0 && acting < DEVICE_MAX ? device_states[acting] : nullptr;
  if (macro_running != 0) post_macro(nullptr);
  else back_to_prompt(acting);
  // The screen is held over the window updates and shown once after
  // them; a hold left standing would keep every later line off the screen.
  if (own != nullptr && wait_pending == 0) {
    screen_hold_set(1);
    window_update_all(acting);
    // The windows of no device of their own (the session, the main window)
    // show the shown device, whichever device the line ran on.
    if (acting != shown_device && make_device_current(shown_device)) window_update_all(shown_device);
    output_release();
  }
  if (!make_device_current(acting)) make_device_current(shown_device);
  return false;
}

}  // namespace

// The line runs on the current device: a window makes its own device
// current around its line, everything else acting for the user makes the
// shown one current first.
void command_submit(const char* line) {
  if (line == nullptr || quitting != 0) return;
  if (cur_inst == nullptr) make_device_current(shown_device);
  const int shown_before = shown_device;
  const int device = cur_device;
  if (macro_running == 0) window_refresh_all(1, -2);
  record_command_history(line);
  stop_request = 0;
  if (cur_inst != nullptr) cur_inst->abort = 0;
  if (device_inst* shown = shown_inst()) shown->abort = 0;
  execute_command_line(device, line);
  if (quitting != 0) return;
  // A line that chose another device to show goes on with that one.
  settle(after::line, shown_device != shown_before ? shown_device : device);
}

void submit_checked(const char* line) {
  if (line == nullptr || quitting != 0) return;
  make_device_current(shown_device);
  const bool accepted = parse_command_line(line) != nullptr;
  const std::string message = parse_error_text != nullptr ? parse_error_text : "Invalid parameter";
  command_submit(line);
  if (!accepted && quitting == 0) error_report(message.c_str());
}

void error_report(const char* message) {
  if (message == nullptr) message = "";
  error_reported = 1;
  if (cur_state != nullptr) cur_state->view_mode = 0;
  last_error = cut(message, ERROR_TEXT_MAX);
  const std::string line = std::string("{") + message + "}";
  session_print(line.c_str(), 1);
  screen_flush();
  if (macro_running == 0) {
    modal_dialog_run([&] { return dialogs().notice_run(message, nullptr, nullptr, false); });
    if (macro_running == 0) return;
  }
  if (quit_on_error == 0) return;
  exit_status = 1;
  // An error reported by the quit itself starts no second quit.
  if (quitting != 0 || quitting_on_error) return;
  quitting_on_error = true;
  execute_command_line(shown_device, "quit ;on error");
  quitting_on_error = false;
}

const char* last_error_text() { return last_error.c_str(); }

int abort_requested() {
  if (stop_request != 0) {
    if (device_inst* shown = shown_inst()) shown->abort = 1;
    stop_request = 0;
  }
  return cur_inst != nullptr ? cur_inst->abort : 0;
}

// A wait on another program (a file's lock) inside a command: what is
// pending runs as between a run's slices, where the windows are busy and
// only Stop and Quit answer.
int stop_check() {
  if (stop_request == 0 && quitting == 0) {
    // The window system's input first (a click on Stop, a repaint), then
    // the events it queued.
    veventProcessPending(0, 0);
    veventProcessPending(1, 0);
  }
  // A quit signal is taken by the loop that waits: it asks to quit.
  return stop_request != 0 || quitting != 0 || veventQuitPending() != 0 ? 1 : 0;
}

int stop_poll_ms() { return 50; }

bool work_may_start(vevent* event) {
  if (modal_active == 0 && quitting == 0) return true;
  if (event->handler == background_run_step) run_live = false;
  else if (event->handler == macro_continue || event->handler == macro_wait_poll) macro_live = false;
  else if (quitting == 0) held_events.push_back({event->handler, event->data, event->priority});
  return false;
}

void modal_begin() { ++modal_active; }

void modal_end() {
  if (modal_active > 0) --modal_active;
  if (modal_active != 0) return;
  std::vector<held_event> held;
  held.swap(held_events);
  for (const held_event& h : held) {
    if (quitting != 0) break;
    vevent* e = veventCreateClient(h.handler, h.data);
    e->priority = h.priority;
    veventPostDelayed(e, 0, 1);
  }
}

int background_run_step(vevent* event) {
  auto* bar = static_cast<status_bar*>(event->data);
  if (!work_may_start(event)) return 1;
  screen_hold_set(0);
  const device_state* s = shown_state();
  const int mode = s != nullptr ? s->run_mode : RUN_GO;
  const int rounds = mode == RUN_TRACE_INSTR ? 1 : RUN_SLICE_ROUNDS;
  run_rounds(rounds, mode, bar);
  if (quitting != 0) {
    run_live = false;
    return 1;
  }
  settle(after::slice, -1, event);
  return 1;
}

int macro_continue(vevent* event) {
  if (!work_may_start(event)) return 1;
  macro_live = false;
  if (macro_running == 0) return 1;
  if (wait_pending != 0) {
    post_macro(event);
    return 1;
  }
  std::string line;
  if (read_macro_line(shown_device, line) != 0) {
    command_submit(line.c_str());
  } else if (quitting == 0) {
    back_to_prompt();
    make_device_current(shown_device);
  }
  const device_state* s = shown_state();
  if (quitting == 0 && s != nullptr && s->running == 0) window_update_all(shown_device);
  return 1;
}

int macro_wait_poll(vevent* event) {
  if (!work_may_start(event)) return 1;
  macro_live = false;
  if (macro_running == 0) return 1;
  if (abort_requested() != 0) {
    wait_pending = 0;
    if (wait_notice != nullptr) {
      dialogs().notice_close_later(wait_notice);
      wait_notice = nullptr;
    }
    close_all_macros();
    error_report("MACRO_ABORTED");
    back_to_prompt();
    return 1;
  }
  post_macro(event);
  return 1;
}

bool run_in_progress() {
  const device_state* s = shown_state();
  return s != nullptr && s->running != 0;
}

namespace {

// The one rule for a question no one can answer (an unattended run),
// wherever it is asked: in a line, a run's slice, a breakpoint's action or
// a macro. It is not shown, so no loop waits for an answer that cannot
// come; the terminal's line for it goes into the session, and the caller
// takes the answer the terminal takes at the end of its input.
bool nobody_answers(const char* said) {
  if (!unattended) return false;
  if (said != nullptr) session_print(said, 1);
  return true;
}

}  // namespace

bool run_chain_live() { return run_live; }
bool macro_chain_live() { return macro_live; }

namespace {

// The second of Cancel and the time-out finds the wait over.
void end_wait() {
  if (wait_pending == 0) return;
  wait_pending = 0;
  if (wait_notice != nullptr) dialogs().notice_close_later(wait_notice);
  wait_notice = nullptr;
  window_update_all(-2);
}

int wait_timeout(vevent* event) {
  if (reinterpret_cast<std::uintptr_t>(event->data) == wait_number) end_wait();
  return 1;
}

}  // namespace

void wait_dialog_run(int seconds) {
  screen_flush();
  // A wait typed while another is up replaces it.
  if (wait_notice != nullptr) dialogs().notice_close_later(wait_notice);
  wait_notice = nullptr;
  wait_pending = 0;
  // Untimed, with no one to press Cancel, the wait ends at once, as the
  // terminal's does once its input has ended.
  if (nobody_answers(WAIT_STATUS) && seconds <= 0) return;
  // A macro's wait ends on Stop too, which the notice lets through.
  wait_notice = dialogs().notice_open("Wait command: Press Cancel to continue", "Cancel", end_wait, macro_running != 0);
  wait_pending = 1;
  ++wait_number;
  if (seconds > 0) {
    vevent* e = veventCreateClient(wait_timeout, reinterpret_cast<void*>(wait_number));
    e->priority = WAIT_TIMEOUT_PRIORITY;
    veventPostDelayed(e, seconds, 0);
  }
}

namespace {

struct paused_work {
  bool running[DEVICE_MAX] = {};
  bool macro = false;
};

paused_work pause_work(bool refresh_as_paused) {
  paused_work p;
  for (int d = 0; d < DEVICE_MAX; ++d) {
    if (device_states[d] == nullptr || device_states[d]->running == 0) continue;
    p.running[d] = true;
    device_states[d]->running = 0;
    if (refresh_as_paused) window_refresh_all(1, d);
  }
  if (macro_running != 0) {
    p.macro = true;
    macro_running = 0;
  }
  return p;
}

void resume_work(const paused_work& p, bool refresh_as_resumed) {
  // A run goes on when the shown device took part: the running word of
  // another one only says that it takes part, and a run started for it
  // would end at once, updating every window (an edit in progress among
  // them).
  const bool restarted = shown_device >= 0 && shown_device < DEVICE_MAX && p.running[shown_device];
  for (int d = 0; d < DEVICE_MAX; ++d) {
    if (!p.running[d] || device_states[d] == nullptr) continue;
    device_states[d]->running = 1;
    // Without a run its windows stay editable, as they were before.
    if (!restarted) window_refresh_all(0, d);
    else if (refresh_as_resumed) window_refresh_all(1, d);
  }
  if (p.macro) macro_running = 1;
  if (quitting == 0) settle(after::modal);
}

}  // namespace

dialog_answer modal_dialog_run(const std::function<dialog_answer()>& run, const char* said) {
  if (nobody_answers(said)) return ANSWER_CLOSE;
  const paused_work p = pause_work(false);
  modal_begin();
  const dialog_answer answer = run();
  modal_end();
  resume_work(p, true);
  return answer;
}

dialog_answer modal_chooser_run(const std::function<dialog_answer()>& run) {
  if (nobody_answers(nullptr)) return ANSWER_CLOSE;
  const paused_work p = pause_work(true);
  modal_begin();
  dialog_answer answer = ANSWER_CLOSE;
  try {
    answer = run();
  } catch (...) {
    answer = ANSWER_CLOSE;
  }
  modal_end();
  resume_work(p, false);
  return answer;
}

namespace {

struct chooser_kind {
  const char* filter;
  const char* save_title;
  const char* open_title;
};
constexpr chooser_kind chooser_kinds[] = {
    {"SimState", "Save State", "Load State"},
    {"COFF", "Save Memory COFF", "Load Memory COFF"},
    {"IO", "Open IO File", "Open IO File"},
    {"Log", "Open Log File", "Open Log File"},
    {"Macro", "Open Log File", "Execute Macro File"},
    {"OMF", "Save Memory OMF", "Load Memory OMF"},
    {"TIO", "Open Timed IO File", "Open Timed IO File"},
    {"Default", "Open List File", "Open List File"},
    {"Default", "Open Stream File", "Open Stream File"},
    {"Dir", "Select Directory", "Select Directory"},
};
constexpr int CHOOSER_KINDS = static_cast<int>(std::size(chooser_kinds));
constexpr int KIND_LIST = 7;
constexpr int KIND_DIRECTORY = 9;
constexpr unsigned CHOOSER_DIRECTORY = 0x38, CHOOSER_OPEN = 0x14, CHOOSER_SAVE = 0x18;
constexpr std::size_t PATH_MAX_CHARS = 255;

}  // namespace

const char* chooser_title(int kind, int open) {
  if (kind < 0 || kind >= CHOOSER_KINDS) return "";
  return open != 0 ? chooser_kinds[kind].open_title : chooser_kinds[kind].save_title;
}

int file_chooser_run(chooser_callback callback, int kind, int open, chooser_callback accept) {
  if (kind < 0 || kind >= CHOOSER_KINDS) return 0;
  make_device_current(shown_device);
  chooser_request r;
  r.kind = kind;
  r.open = open;
  if (kind == KIND_DIRECTORY) {
    r.directory = true;
    r.options = CHOOSER_DIRECTORY;
  } else {
    r.options = open != 0 ? CHOOSER_OPEN : CHOOSER_SAVE;
    r.filters.emplace_back("Default");
    if (kind != KIND_LIST) {
      r.filters.emplace_back(chooser_kinds[kind].filter);
      r.current_filter = 1;
    }
  }
  r.title = chooser_title(kind, open);
  r.start_dir = cur_inst != nullptr ? cur_inst->work_dir : std::string();
  if (accept != nullptr) r.accept = [accept](const std::string& p) { return accept(p) != 0; };
  std::string path;
  const dialog_answer answer = modal_chooser_run([&] { return dialogs().chooser_run(r, path); });
  if (answer != ANSWER_OK || callback == nullptr) return 0;
  // A cut path would name another file.
  if (path.size() > PATH_MAX_CHARS) {
    error_report("File name too long");
    return 0;
  }
  return callback(path);
}

int overwrite_confirm() {
  const dialog_answer a = modal_dialog_run(
      [] { return dialogs().notice_run("A file with that name currently exists", "Append", "Overwrite", true); },
      file_question_line().c_str());
  return a == ANSWER_OK ? 'a' : a == ANSWER_NO ? 'o' : 'c';
}

int interact_input(char* text, int prompt_length, std::size_t capacity) {
  constexpr std::size_t FIELD_MAX = 99;
  if (text == nullptr || capacity == 0) return 27;
  const std::string all = text;
  const std::size_t split = std::min(all.size(), static_cast<std::size_t>(std::max(prompt_length, 0)));
  std::string input = all.substr(split);
  // A stream's value is asked in the middle of a run too: the run and a
  // macro waiting for it resume as after any modal window.
  const dialog_answer a = modal_dialog_run([&] { return dialogs().line_run(all.substr(0, split), input); });
  int key = 27;
  if (a == ANSWER_OK || a == ANSWER_APPLY) {
    std::snprintf(text, capacity, "%s %s", cut(all.substr(0, split).c_str(), FIELD_MAX).c_str(),
                  cut(input.c_str(), FIELD_MAX).c_str());
    key = 13;
  } else {
    show_command_prompt();
  }
  return key;
}

void gui_status_text(const char* text) {
  status_line = cut(text, STATUS_TEXT_MAX);
  show_error_line(status_line.c_str());
}
void gui_help_text(const char* text) {
  help_line = cut(text, HELP_TEXT_MAX);
  show_help_line(help_line.c_str());
}
const std::string& status_text() { return status_line; }
const std::string& help_text() { return help_line; }
void gui_show_prompt() {
  prompt_line = command_prompt_text();
  show_prompt();
}
const std::string& prompt_text() { return prompt_line; }

void road_reset() {
  wait_pending = 0;
  modal_active = 0;
  run_live = macro_live = false;
  held_events.clear();
  wait_notice = nullptr;
  last_error.clear();
  status_line.clear();
  help_line.clear();
  prompt_line.clear();
  main_status_bar = nullptr;
}

}  // namespace gui
