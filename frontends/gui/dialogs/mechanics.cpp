// The mechanics every command dialog shares, and the shared fills.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/guiutil.h"
#include "frontends/gui/road.h"
#include "fw/core/event.h"
#include "fw/gui/window/msw.h"
#include "sim/cmd/breakpoints.h"
#include "sim/cmd/dispatch.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_type.h"
#include "sim/expr/expr.h"
#include "sim/frontend/frontend.h"

namespace gui {

namespace {

std::vector<dialog_state>& states() {
  static std::vector<dialog_state> all = [] {
    std::vector<dialog_state> s(static_cast<std::size_t>(dialog_count()));
    for (int i = 0; i < dialog_count(); ++i) s[static_cast<std::size_t>(i)].entry = &dialog_table()[i];
    return s;
  }();
  return all;
}

int family_override = 0;

// The fills and item handlers read the current device, which during a run
// is the one the run clocked last; the dialog's lines run on the shown
// one. The previous current device comes back afterwards.
struct shown_device_visit {
  int previous = cur_device;
  shown_device_visit() { make_device_current(shown_device); }
  ~shown_device_visit() {
    if (previous >= 0) make_device_current(previous);
  }
  shown_device_visit(const shown_device_visit&) = delete;
  shown_device_visit& operator=(const shown_device_visit&) = delete;
};

// The rows a multi-selection dialog has selected, one line per row; the
// first refused line ends the walk.
int walk_rows(dialog_state& d) {
  const dialog_entry& e = *d.entry;
  const std::vector<int> rows = d.form->selected(e.list, "");
  if (rows.empty()) return 0;
  // Refused whole, before any line: no refill either, which would drop
  // the chosen rows for nothing.
  if (dialog_refused(d)) return 0;
  int result = 1;
  for (int r : rows) {
    if (r < 0 || r >= static_cast<int>(d.rows.size())) continue;
    std::string line = e.row_format;
    line.replace(line.find("%s"), 2, d.rows[static_cast<std::size_t>(r)]);
    if (dialog_run_line(d, line) == 0) {
      result = 0;
      break;
    }
  }
  if (e.refill_after_walk && d.open != 0) dialog_fill(d);
  return result;
}

// Filled from a device that is no longer the shown one: another number,
// or one deleted, or replaced by a load, and made again under it.
bool filled_elsewhere(const dialog_state& d) {
  return d.filled_serial != 0 && d.filled_serial != device_serial(shown_device);
}

// The form a dialog is filled again through: a write reaches the dialog
// only where its item shows something else. An item two devices fill
// alike (two devices of one type offer the same names) is never touched,
// and so never drawn.
struct differences_only final : dialog_form {
  dialog_form& to;
  int writes = 0;
  explicit differences_only(dialog_form& form) : to(form) { resource = form.resource; }

  void limit(const char* item, const char* container, std::size_t max) override { to.limit(item, container, max); }
  std::string text(const char* item, const char* container) override { return to.text(item, container); }
  int value(const char* item, const char* container) override { return to.value(item, container); }
  int chosen(const char* group, const char* container) override { return to.chosen(group, container); }
  bool enabled(const char* item, const char* container) override { return to.enabled(item, container); }
  std::vector<std::string> rows(const char* item, const char* container) override { return to.rows(item, container); }
  std::vector<int> selected(const char* item, const char* container) override { return to.selected(item, container); }

  void set_value(const char* item, const char* container, int value) override {
    if (to.value(item, container) != value) ++writes, to.set_value(item, container, value);
  }
  void set_text(const char* item, const char* container, const std::string& text) override {
    if (to.text(item, container) != text) ++writes, to.set_text(item, container, text);
  }
  void choose(const char* group, const char* container, int index) override {
    if (to.chosen(group, container) != index) ++writes, to.choose(group, container, index);
  }
  void set_enabled(const char* item, const char* container, bool on) override {
    if (to.enabled(item, container) != on) ++writes, to.set_enabled(item, container, on);
  }
  // The same rows as a fill leaves them: a combo on its first entry, a
  // list (which has no text) with no row selected.
  void set_rows(const char* item, const char* container, const std::vector<std::string>& rows) override {
    const std::string shown = to.text(item, container);
    const bool as_filled =
        to.selected(item, container).empty() && (shown.empty() || (!rows.empty() && shown == rows.front()));
    if (as_filled && to.rows(item, container) == rows) return;
    ++writes;
    to.set_rows(item, container, rows);
  }
};

int refills = 0;

// Filled again for the shown device through differences_only, with the
// dialog's drawing held: no state between the old and the new contents
// is drawn, and the dialog is drawn once, whole, when anything changed.
void refill(dialog_state& d) {
  ++refills;
  dialog_form* const form = d.form;
  differences_only writes(*form);
  form->hold_drawing();
  d.form = &writes;
  try {
    dialog_fill(d);
  } catch (...) {
    d.form = form;
    form->release_drawing(true);
    throw;
  }
  d.form = form;
  form->release_drawing(writes.writes > 0);
}

// A dialog running a line is left alone: its walk goes on over the rows
// it read, and its apply fills it once the lines are done.
void follow_shown_device(dialog_state& d) {
  if (d.open != 0 && d.busy == 0 && d.form != nullptr && filled_elsewhere(d)) refill(d);
}

// The refill's event while one is queued. Each settle of the road puts it
// right behind the road's own next event; while a run or a macro goes on
// it looks again a while later, and refills once they have ended: one
// refill for however many devices were shown meanwhile. (A macro's end
// settles nothing: that look finds it.) A run or a macro that a modal
// window pauses has no event queued; the window's close settles the road.
vevent* refill_event = nullptr;
constexpr std::int64_t REFILL_LOOK_NS = 20 * 1000 * 1000;

int refill_when_idle(vevent* event) {
  refill_event = nullptr;
  if (quitting != 0) return 1;
  if (run_chain_live() || macro_chain_live()) {
    refill_event = event;
    veventPostDelayed(event, 0, REFILL_LOOK_NS);
    return 1;
  }
  if (run_in_progress()) return 1;
  for (dialog_state& d : states()) follow_shown_device(d);
  return 1;
}

}  // namespace

dialog_state* dialog_by_resource(const char* resource) {
  for (dialog_state& d : states())
    if (std::strcmp(d.entry->resource, resource) == 0) return &d;
  return nullptr;
}

dialog_state* dialog_by_command(const char* command) {
  const auto is = [command](const char* name) { return name != nullptr && std::strcmp(name, command) == 0; };
  for (dialog_state& d : states()) {
    const dialog_entry& e = *d.entry;
    if (!is(e.menu_command) && !is(e.palette_command) && !is(e.second_command)) continue;
    if (d.open == 0) d.command = is(e.second_command) ? e.second_command : e.menu_command;
    return &d;
  }
  return nullptr;
}

void dialog_open_with(dialog_state& d, dialog_form* form, bool fill) {
  if (d.open != 0) return;
  d.open = 1;
  d.busy = 0;
  d.filled_serial = 0;
  d.form = form;
  d.handlers_on = d.entry->handler_count > 0;
  if (form != nullptr) {
    form->resource = d.entry->resource;
    for (const auto& part : {break_exec_fields(), device_mem_fields(), stream_log_fields()})
      for (const field_limit& f : part)
        if (std::strcmp(f.resource, d.entry->resource) == 0) form->limit(f.item, f.container, f.max);
  }
  if (fill) dialog_fill(d);
}

void dialog_fill(dialog_state& d) {
  if (d.entry->fill == nullptr || d.form == nullptr) return;
  const shown_device_visit visit;
  const bool tied = !d.entry->device_free;
  d.new_device = tied && filled_elsewhere(d);
  d.entry->fill(d);
  d.new_device = false;
  if (tied) d.filled_serial = device_serial(shown_device);
}

int dialog_refills() { return refills; }

void dialogs_follow_shown_device() {
  bool stale = false;
  for (const dialog_state& d : states()) stale = stale || (d.open != 0 && filled_elsewhere(d));
  if (!stale) return;
  if (refill_event != nullptr) veventDestroy(refill_event);
  refill_event = veventCreateClient(refill_when_idle, nullptr);
  veventPostDelayed(refill_event, 0, 1);
}

bool dialog_refused(const dialog_state& d) {
  // A dialog stays open over a run (opened before it, or from the menus
  // during it): a line would run in the middle of the run. One filled
  // from another device would run that device's rows on the shown one.
  if (!run_in_progress() && !filled_elsewhere(d)) return false;
  vwindowBeep();
  return true;
}

int dialog_run_line(dialog_state& d, const std::string& line) {
  if (dialog_refused(d)) return 0;
  d.busy = 1;
  make_device_current(shown_device);
  // The parser refuses a line over its limit with its own message; the
  // line is never cut here.
  if (parse_command_line(line.c_str()) == nullptr) {
    const std::string message = parse_error_text != nullptr ? parse_error_text : "Invalid parameter";
    error_report(message.c_str());
    d.busy = 0;
    return 0;
  }
  command_submit(line.c_str());
  d.busy = 0;
  return 1;
}

int dialog_apply(dialog_state& d) {
  if (d.open == 0 || d.form == nullptr) return 0;
  int result = 0;
  if (d.entry->apply != nullptr) result = d.entry->apply(d);
  else if (d.entry->list != nullptr) result = walk_rows(d);
  else result = dialog_run_line(d, d.entry->build(d));
  // Refused for another device's entries, or its own line showed another
  // device (Set_Device): the dialog shows the shown device's now.
  follow_shown_device(d);
  return result;
}

int dialog_close(dialog_state& d) {
  if (d.busy != 0) return 1;
  if (d.open == 0) return 0;
  d.open = 0;
  d.filled_serial = 0;
  d.rows.clear();
  d.rows.shrink_to_fit();
  d.form = nullptr;
  d.window = nullptr;
  d.handlers_on = false;
  return 0;
}

void dialog_item_command(dialog_state& d, const char* item, bool on) {
  if (d.open == 0 || !d.handlers_on) return;
  for (int i = 0; i < d.entry->handler_count; ++i)
    if (std::strcmp(d.entry->handlers[i].item, item) == 0) {
      const shown_device_visit visit;
      d.entry->handlers[i].act(d, on);
      return;
    }
}

void dialogs_reset() {
  if (refill_event != nullptr) veventDestroy(refill_event);
  refill_event = nullptr;
  for (dialog_state& d : states()) {
    const dialog_entry* e = d.entry;
    d = dialog_state{};
    d.entry = e;
  }
  family_override = 0;
}

namespace {
int undeclared = 0;
}

std::size_t field_limit_of(const char* resource, const char* item, const char* container) {
  if (resource == nullptr) return 0;
  for (const auto& part : {break_exec_fields(), device_mem_fields(), stream_log_fields()})
    for (const field_limit& f : part)
      if (std::strcmp(f.resource, resource) == 0 && std::strcmp(f.item, item) == 0 &&
          std::strcmp(f.container, container) == 0)
        return f.max;
  return 0;
}

int undeclared_field_reads() { return undeclared; }

std::string field_text(dialog_form& form, const char* item, const char* container) {
  if (field_limit_of(form.resource, item, container) == 0) ++undeclared;
  return form.text(item, container);
}

void names_into(dialog_state& d, const char* item, const char* container, const std::vector<std::string>& names) {
  dialog_form& f = *d.form;
  const std::string chosen = d.new_device ? f.text(item, container) : std::string();
  const bool kept = !chosen.empty() && std::find(names.begin(), names.end(), chosen) != names.end();
  // The same names with one of them chosen: nothing to change.
  if (kept && f.rows(item, container) == names) return;
  f.set_rows(item, container, names);
  if (kept) f.set_text(item, container, chosen);
}

std::vector<std::string> region_names() {
  std::vector<std::string> out;
  if (cur_type == nullptr) return out;
  for (int i = 0; i < cur_type->region_count; ++i) out.emplace_back(cur_type->regions[i].name);
  return out;
}

std::vector<std::string> register_names(unsigned must_have) {
  std::vector<std::string> out;
  if (cur_type == nullptr) return out;
  for (int row = 0; row < cur_type->periph_count; ++row) {
    const periph_row& p = cur_type->periphs[row];
    for (int r = register_name_next(row, -1); r >= 0; r = register_name_next(row, r)) {
      const unsigned access = p.cls->regs[r].access;
      if ((access & 0x10u) != 0 || (access & must_have) != must_have) continue;
      out.push_back(std::string(p.cls->regs[r].name) + (p.suffix != nullptr ? p.suffix : ""));
    }
  }
  return out;
}

std::vector<std::string> break_numbers(int which) {
  std::vector<std::string> out;
  if (cur_state == nullptr) return out;
  for (const break_rec* b = cur_state->breakpoints; b != nullptr; b = b->next)
    if (which < 0 || (b->enabled != 0) == (which == 1)) out.push_back("#" + std::to_string(b->number));
  return out;
}

int dialog_family_code() {
  if (family_override != 0) return family_override;
  return cur_type != nullptr ? cur_type->family_code : 0;
}

void dialog_family_code_set(int code) { family_override = code; }

void enable_by_family(dialog_form& form, const char* container, const char* const* float_items, int float_count,
                      const char* fractional) {
  const bool floating = dialog_family_code() == 710;
  for (int i = 0; i < float_count; ++i) form.set_enabled(float_items[i], container, floating);
  if (fractional != nullptr) form.set_enabled(fractional, "", !floating);
}

}  // namespace gui
