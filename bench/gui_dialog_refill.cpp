// Two devices whose loops stop at their breakpoints in turn, under a macro
// of "go" lines, with one command dialog open, against the same run with
// none, headless, with the Session and Command windows open as the program
// opens them. An open dialog follows the shown device: it is filled again
// once the macro has ended, not at each stop. Each figure is the best of
// three runs, the run with no dialog taken alongside each; the aim: each
// dialog's run at most 1.3 times the run with none (the counter "ratio").
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/gui_bench_support.h"
#include "frontends/gui/command_window.h"
#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/dialogs/fw_form.h"
#include "frontends/gui/windows.h"

namespace {

struct dialog_kind {
  const char* name;
  const char* command;
};
constexpr dialog_kind KINDS[] = {
    {"Set Breakpoint", "M_Exec_Break_Set"},
    {"Open Output Stream", "M_File_Output_Open"},
    {"Input From Device Memory", "M_File_Input_Addr"},
    {"Go", "M_Exec_Go"},
    {"Input Pin", "M_File_Input_Pin"},
    {"Clear Breakpoints", "M_Exec_Break_Clear"},
};

// dv0 stops at $41 every second instruction, dv1 at $42 every third: the
// stops come from the two by turns (now and then from dv0 twice).
constexpr const char* SETUP[] = {
    "device dv1 73521", "device dv1", "asm p:$40 nop", "asm p:$41 nop",     "asm p:$42 jmp $40",  "break #5 pc==$42 h",
    "change pc $40",    "device dv0", "asm p:$40 nop", "asm p:$41 jmp $40", "break #1 pc==$41 h", "change pc $40",
};

void until_idle() {
  do settle_gui_bench();
  while (gui::run_chain_live() || gui::macro_chain_live());
  settle_gui_bench();
}

void submit(const std::string& line) {
  gui::command_submit(line.c_str());
  until_idle();
}

// A macro of `stops` "go" lines in a folder of its own.
std::string write_macro(int stops) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/gui_dialog_refill.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return {};
  const std::string path = dir + "/gos.cmd";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return {};
  for (int i = 0; i < stops; ++i) std::fputs("go\n", f);
  std::fclose(f);
  return path;
}

// One run of the macro, timed, then the device it did not end on shown,
// so that the dialog (filled from dv0 before) is filled again once
// whichever device stopped last; timed to the end of the redraw after it.
// The refills the run made go to `refills`.
double timed_run(const std::string& macro, int& refills) {
  submit("device dv0");
  const int before = gui::dialog_refills();
  const auto start = std::chrono::steady_clock::now();
  submit(macro);
  submit(shown_device == 0 ? "device dv1" : "device dv0");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  refills = gui::dialog_refills() - before;
  return seconds;
}

void BM_AlternatingStops(benchmark::State& state) {
  const dialog_kind& kind = KINDS[state.range(0)];
  const int stops = static_cast<int>(state.range(1));
  state.SetLabel(kind.name);
  if (!start_gui_bench()) {
    state.SkipWithError("no build in WEXLINHOME, or no device");
    return;
  }
  // The look of the report this guards, and the classes the dialogs' resources name.
  vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), "win95");
  _vlafRebuildCurrent();
  gui::command_dialog_classes();
  gui::register_session_window();
  gui::register_command_window();
  submit("wsession");
  submit("wcommand");
  for (const char* line : SETUP) submit(line);
  const std::string macro = write_macro(stops);
  if (macro.empty()) {
    state.SkipWithError("no macro file");
    return;
  }
  int refills = 0, most = 0;
  timed_run(macro, refills);  // the first run's allocations and caches, untimed
  double none = 1e9, with = 1e9;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      none = std::min(none, timed_run(macro, refills));
      if (gui::command_dialog_open(kind.command) != 1) {
        state.SkipWithError("the dialog did not open");
        break;
      }
      until_idle();
      with = std::min(with, timed_run(macro, refills));
      most = std::max(most, refills);
      gui::command_dialogs_close_all();
      until_idle();
    }
  }
  state.counters["none_ms"] = none * 1e3;
  state.counters["dialog_ms"] = with * 1e3;
  state.counters["ratio"] = with / none;
  state.counters["refills"] = most;  // the most in one run
  gui::window_close_all(-2);
  settle_gui_bench();
  free_all_devices();
  std::remove(macro.c_str());
  rmdir(macro.substr(0, macro.rfind('/')).c_str());
}
BENCHMARK(BM_AlternatingStops)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {20, 1000}})
    ->ArgNames({"dialog", "stops"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
