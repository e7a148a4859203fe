// The installed dialog record and the scripted one.
#include "frontends/gui/dialogs.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace gui {

namespace {

// Answers waiting for the next scripted dialog, taken front first, so they are used in the order
// script_answer queued them.
std::deque<scripted_answer> queued;
std::vector<scripted_dialog> shown;
struct open_notice {
  int id;
  void (*pressed)();
};
std::vector<open_notice> open_notices;
int next_notice = 1;

// With no answer queued, a default-constructed answer is returned and no hook runs.
scripted_answer next_answer() {
  if (queued.empty()) return {};
  scripted_answer a = queued.front();
  queued.pop_front();
  // The queued hook runs while the dialog counts as shown, before its answer reaches the caller.
  if (a.during != nullptr) a.during();
  return a;
}

dialog_answer script_notice_run(const char* text, const char* confirm, const char* second, bool cancel) {
  scripted_dialog d{"notice", text != nullptr ? text : "", {}, {}};
  d.buttons.emplace_back(confirm != nullptr ? confirm : "OK");
  if (second != nullptr) d.buttons.emplace_back(second);
  if (cancel) d.buttons.emplace_back("Cancel");
  shown.push_back(d);
  return next_answer().answer;
}

// The notice stays listed as open until closed, and the call returns without waiting for a press.
void* script_notice_open(const char* text, const char* button, void (*pressed)(), bool stop_passes) {
  shown.push_back({"wait", text != nullptr ? text : "", {button != nullptr ? button : "OK"}, {}, stop_passes});
  open_notices.push_back({next_notice, pressed});
  // The handle is the notice's id cast to a pointer; ids start at 1, so no handle is null.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(next_notice++));
}

void script_notice_close_later(void* notice) {
  const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(notice));
  std::erase_if(open_notices, [&](const open_notice& n) { return n.id == id; });
}

dialog_answer script_line_run(const std::string& prompt, std::string& input) {
  shown.push_back({"line", prompt, {"Ok", "Apply", "Cancel"}, {}});
  const scripted_answer a = next_answer();
  if (a.answer == ANSWER_OK || a.answer == ANSWER_APPLY) input = a.text;
  return a.answer;
}

// An OK answer whose text the request's accept test rejects is dropped, and the next queued answer
// is taken in its place.
dialog_answer script_chooser_run(const chooser_request& request, std::string& path) {
  shown.push_back({"chooser", request.title, {}, request});
  scripted_answer a = next_answer();
  while (a.answer == ANSWER_OK && request.accept && !request.accept(a.text)) a = next_answer();
  if (a.answer == ANSWER_OK) path = a.text;
  return a.answer;
}

constexpr dialog_services scripted = {script_notice_run, script_notice_open, script_notice_close_later,
                                      script_line_run, script_chooser_run};

// Each call through dialogs() uses the scripted services until other services are installed;
// installing null restores them.
const dialog_services* installed = &scripted;

}  // namespace

void install_dialog_services(const dialog_services* services) {
  installed = services != nullptr ? services : &scripted;
}
const dialog_services& dialogs() { return *installed; }
const dialog_services& scripted_dialogs() { return scripted; }
void script_answer(dialog_answer answer, std::string text, void (*during)()) {
  queued.push_back({answer, std::move(text), during});
}
std::vector<scripted_dialog>& scripted_shown() { return shown; }
int scripted_open_notices() { return static_cast<int>(open_notices.size()); }
// The newest open notice's hook is called, and the notice stays in the open list.
void scripted_press_open_notice() {
  if (open_notices.empty()) return;
  void (*pressed)() = open_notices.back().pressed;
  if (pressed != nullptr) pressed();
}
// next_notice is not reset, so later handles keep counting up.
void script_reset() {
  queued.clear();
  shown.clear();
  open_notices.clear();
}

}  // namespace gui
