// State files (".sim"): the input is a whole file given to `load s`, and
// after a line "#companion" the profiler companion it names as "pf.prf". A
// refused file leaves the saved state as it was (the sessions may hold the
// companion's refusal); an accepted one gives devices that list, display,
// step and run, and whose own save loads back to the same file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/console/console.h"
#include "fuzz_support.h"
#include "sim/cmd/statefile.h"
#include "sim/engine/device/device_inst.h"
#include "sim/frontend/frontend.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string contents(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where two saved states part: the line, as each has it.
void say_difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string u, v;
  for (int line = 1;; ++line) {
    const bool more_x = static_cast<bool>(std::getline(x, u)), more_y = static_cast<bool>(std::getline(y, v));
    if (!more_x && !more_y) return;
    if (more_x != more_y || u != v) {
      std::fprintf(stderr, "line %d: \"%s\" became \"%s\"\n", line, more_x ? u.c_str() : "(end)",
                   more_y ? v.c_str() : "(end)");
      return;
    }
  }
}

std::string saved(const char* name) {
  std::string failure;
  if (save_state_file(name, 0, DEVICE_MAX - 1, &failure) != 0) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    finding("the state could not be saved");
  }
  return contents(name);
}

// The profiler's companion file a saved state names beside itself (a new
// name at each save), "(null)" for none.
constexpr std::string_view PROFILER_HEADER = "\n[profiler]\n";

std::string companion_of(const std::string& state) {
  const std::size_t at = state.find(PROFILER_HEADER);
  if (at == std::string::npos) return "(null)";
  const std::size_t from = at + PROFILER_HEADER.size();
  return state.substr(from, state.find('\n', from) - from);
}

// The state with its companion's name put as one word, so that two saves
// of one state compare.
std::string companion_unnamed(std::string state) {
  const std::string name = companion_of(state);
  if (name == "(null)") return state;
  const std::size_t from = state.find(PROFILER_HEADER) + PROFILER_HEADER.size();
  return state.replace(from, name.size(), "(companion)");
}

// What a load says goes to the sessions it restores, so a state that
// loads with a message (a restored profile without its program warns each
// time) comes back with one more line. The lines a load printed:
std::vector<std::string> printed;
bool watching = false;
int (*console_output)(const char*, int, int) = nullptr;

int watching_output(const char* text, int nolog, int echo) {
  if (watching) printed.emplace_back(text != nullptr ? text : "");
  return console_output(text, nolog, echo);
}

std::vector<std::string> load_said(const char* name, int& status) {
  printed.clear();
  watching = true;
  status = load_state_file(name);
  watching = false;
  return printed;
}

// The state without each device's session ring (from its next-line word
// up to its streams).
std::string without_sessions(std::string state) {
  for (std::size_t at = state.find("[win next, head]"); at != std::string::npos;
       at = state.find("[win next, head]", at + 1)) {
    const std::size_t end = state.find("[io files and external memory]", at);
    if (end == std::string::npos) break;
    state.erase(at, end - at);
  }
  return state;
}

// The input stream the seeds name, by a name in the scratch folder.
void fresh_session() {
  fuzz_fresh_session();
  fuzz_write_file("data.io", "1\n2\n3\n");
}

constexpr std::string_view COMPANION_MARK = "\n#companion\n";
constexpr const char* COMPANION_NAME = "pf.prf";

// The state file and its companion, written where a load finds them.
void write_input(std::string_view state, const std::string_view* companion) {
  fuzz_write_file("f.sim", state);
  if (companion != nullptr) fuzz_write_file(COMPANION_NAME, *companion);
}

// A refused load says nothing, or that the companion holds what no save
// writes.
bool only_refusals(const std::vector<std::string>& said) {
  for (const std::string& line : said)
    if (line.rfind("{Error reading file:", 0) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Stream, symbol and working-folder names stay in the scratch folder.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz_text_is_safe(text)) return -1;
  const std::size_t mark = text.find(COMPANION_MARK);
  const std::string_view state = text.substr(0, mark == std::string_view::npos ? text.size() : mark + 1);
  const std::string_view companion_part =
      mark == std::string_view::npos ? std::string_view() : text.substr(mark + COMPANION_MARK.size());
  const std::string_view* given = mark == std::string_view::npos ? nullptr : &companion_part;
  fuzz_start();
  if (console_output == nullptr) {
    console_output = fuzz_frontend().session_output;
    fuzz_frontend().session_output = watching_output;
  }
  fresh_session();
  const std::string before = saved("before.sim");
  write_input(state, given);
  int status = 0;
  const std::vector<std::string> first_said = load_said("f.sim", status);
  if (status != 0) {
    if (!only_refusals(first_said)) {
      for (const std::string& line : first_said) std::fprintf(stderr, "said: %s\n", line.c_str());
      finding("a refused file said what is no refusal");
    }
    const auto compared = [&](const std::string& s) { return first_said.empty() ? s : without_sessions(s); };
    if (const std::string after = saved("after.sim"); compared(after) != compared(before)) {
      say_difference(compared(before), compared(after));
      finding("a refused file changed the state");
    }
    return 0;
  }
  const std::string first = saved("a.sim");
  const std::string companion = companion_of(first);
  const std::string companion_text = companion == "(null)" ? std::string() : contents(companion.c_str());
  // A restored profile runs on and writes its reports (at any name the
  // companion gave).
  for (const char* line : {"break", "display", "disassemble", "evaluate 12", "step 3", "go", "device", "log off"}) {
    console_submit_typed(line);
    fuzz_pump(4);
  }
  // The file as the loaded devices save it, with its profiler companion
  // beside it, reads back to the same file (a fresh session empties the
  // scratch folder: the files the first load found are made again).
  fresh_session();
  // The files the first load found, for a state that names them.
  fuzz_write_file("before.sim", before);
  write_input(state, given);
  fuzz_write_file("a.sim", first);
  if (companion != "(null)") fuzz_write_file(companion.c_str(), companion_text);
  const std::vector<std::string> said = load_said("a.sim", status);
  if (status != 0) finding("a saved state was refused");
  // A load may repeat what the first one said, no more; its lines are then
  // in the sessions twice.
  if (!said.empty() && said != first_said) {
    for (const std::string& line : said) std::fprintf(stderr, "said: %s\n", line.c_str());
    finding("a saved state's load said what the first load did not");
  }
  const std::string again = saved("b.sim");
  const auto compared = [&](const std::string& state) {
    return said.empty() ? companion_unnamed(state) : without_sessions(companion_unnamed(state));
  };
  if (compared(again) != compared(first)) {
    say_difference(compared(first), compared(again));
    finding("a saved state did not load back as it was");
  }
  if (companion != "(null)" && contents(companion_of(again).c_str()) != companion_text)
    finding("a saved state's profiler companion did not load back as it was");
  return 0;
}
