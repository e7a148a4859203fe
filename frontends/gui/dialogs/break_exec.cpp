// The breakpoint and execution dialogs: what each presets, how its form
// answers clicks and the line it builds.
#include <cstdio>
#include <string>

#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/dialogs/dialog_text.h"
#include "frontends/gui/guiutil.h"
#include "sim/cdb/frames.h"
#include "sim/engine/device/current_device.h"

namespace gui {

namespace {

// Gives the "h" that ends the Until, Next, Trace and Step lines while the "Halt" toggle is on, and
// an empty string otherwise; the line then ends in a blank, as in "until $40 ".
const char* halt_text(dialog_form& f) { return f.value("Halt", "") != 0 ? "h" : ""; }

// Break-number lists -----------------------------------------------------

void fill_enabled_numbers(dialog_state& d) {
  // Disable_Break lists only enabled breakpoints, so each row is one that can still be disabled.
  // The row's format "break %s d" turns a selected "#3" into "break #3 d". Because the row sets
  // refill_after_walk, this fill runs again after the walk, and a breakpoint just disabled leaves
  // the list.
  d.rows = break_numbers(1);
  d.form->set_rows("Number", "", d.rows);
}
// Enable_Break offers only disabled breakpoints (which 0), the mirror of the Disable_Break list.
void fill_disabled_numbers(dialog_state& d) {
  d.rows = break_numbers(0);
  d.form->set_rows("Number", "", d.rows);
}
// Clear_Break offers every breakpoint, enabled or not (which -1); "break #n off" is built per
// selected row.
void fill_all_numbers(dialog_state& d) {
  d.rows = break_numbers(-1);
  d.form->set_rows("Number", "", d.rows);
}

// Set_Break --------------------------------------------------------------

constexpr const char* DMA_ITEMS[] = {"DMA_Read", "DMA_Write", "DMA_Read_Write"};

// Declared ahead because set_break_fill re-applies the kind on a refill, before set_kind's
// definition.
void set_kind(dialog_state& d, int kind);

// Presets the next free number and the region and register combos, which keep a chosen name the
// new device also has.
void set_break_fill(dialog_state& d) {
  dialog_form& f = *d.form;
  f.set_value("Number", "", breakpoint_number_free());
  names_into(d, "Space", "Mem", region_names());
  names_into(d, "Reg_Combo", "Reg", register_names(0));
  // Filled for another device, the form keeps the kind chosen; the DMA
  // items follow the new device's family as that kind has them.
  if (d.new_device) {
    set_kind(d, d.break_kind);
    return;
  }
  // A first fill starts at the memory kind, the branch set_break_line takes for break_kind 0.
  d.break_kind = 0;
  // Only the three DMA access items are given, with no fractional item, so the family decides just
  // those.
  enable_by_family(f, "Access", DMA_ITEMS, 3, nullptr);
}

// How each breakpoint kind sets the form: 1 "Enabled", 0 "Disabled",
// -1 left as it is; the DMA accesses 2: by family.
struct kind_form {
  // One setting per part of the form, read by set_kind: 1 enables, 0 disables, -1 leaves it, and
  // for dma 2 lets the device family decide.
  int reg, expr, mem, access, execute, dma;
};
// Indexed by break kind. Memory enables Mem, Access and Execute, with DMA by family. Register
// enables Reg and Access and turns Execute and every DMA item off. Expression enables only Expr,
// turns Access off, and leaves Execute and DMA as the previous kind set them.
constexpr kind_form KIND_FORMS[] = {{0, 0, 1, 1, 1, 2}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, -1, -1}};

// Records the kind that set_break_line reads, then enables the containers from KIND_FORMS. The
// kind indexes a three-row table unchecked, so it must be 0, 1 or 2; the three handlers below pass
// only those.
void set_kind(dialog_state& d, int kind) {
  const kind_form& k = KIND_FORMS[kind];
  dialog_form& f = *d.form;
  d.break_kind = kind;
  f.set_enabled("Reg", "", k.reg != 0);
  f.set_enabled("Expr", "", k.expr != 0);
  f.set_enabled("Mem", "", k.mem != 0);
  f.set_enabled("Access", "", k.access != 0);
  if (k.execute >= 0) f.set_enabled("Execute", "", k.execute != 0);
  // With dma 0 each DMA item inside "Access" is turned off one by one; with -1 neither branch
  // runs.
  if (k.dma == 2) enable_by_family(f, "Access", DMA_ITEMS, 3, nullptr);
  else if (k.dma == 0)
    for (const char* item : DMA_ITEMS) f.set_enabled(item, "Access", false);
}

// The kind handlers act only when their toggle comes on.
void kind_memory(dialog_state& d, bool on) {
  if (on) set_kind(d, 0);
}
void kind_register(dialog_state& d, bool on) {
  if (on) set_kind(d, 1);
}
void kind_expression(dialog_state& d, bool on) {
  if (on) set_kind(d, 2);
}

// The command text is editable only while "Command" is on. That is action 3, the only action whose
// line carries Command_Text.
void action_command(dialog_state& d, bool on) { d.form->set_enabled("Cmd", "", on); }
// The toggle's state is ignored: whichever other action changes, the command text is turned off.
void action_other(dialog_state& d, bool) { d.form->set_enabled("Cmd", "", false); }

// The mechanics look an item's name up here and call its handler with the toggle's new state.
constexpr item_handler SET_BREAK_HANDLERS[] = {
    {"Memory", kind_memory}, {"Register", kind_register}, {"Expression", kind_expression},
    {"Command", action_command}, {"Halt", action_other}, {"Note", action_other},
    {"Show", action_other},     {"Inc1", action_other},   {"Inc2", action_other},
    {"Inc3", action_other},     {"Inc4", action_other},
};

// Builds "break #N access location action command". Example: number 3, memory kind, Space "p",
// Start_Addr "$100", no end, access 0 and action 0 give "break #3 r p:$100 h ", the last blank
// from the empty command.
std::string set_break_line(dialog_state& d) {
  // ACCESS follows the members of the "Access" group by index, the three plain accesses before
  // their DMA forms. ACTION follows the "Action" group, with "x" at index 3, the Command member.
  static constexpr const char* ACCESS[] = {"r", "w", "rw", "dr", "dw", "drw"};
  static constexpr const char* ACTION[] = {"h", "n", "s", "x", "i1", "i2", "i3", "i4"};
  dialog_form& f = *d.form;
  const int number = f.value("Number", "");
  std::string location;
  if (d.break_kind == 0) {
    location = field_text(f, "Space", "Mem") + ":" + field_text(f, "Start_Addr", "Mem");
    const std::string end = field_text(f, "End_Addr", "Mem");
    if (!end.empty()) location += ".." + end;
  } else if (d.break_kind == 1) {
    location = field_text(f, "Reg_Combo", "Reg");
  } else {
    location = field_text(f, "Expression", "Expr");
  }
  // An expression breakpoint carries no access, so its line has two blanks between the number and
  // the expression.
  const char* access = d.break_kind == 2 ? "" : pick(ACCESS, f.chosen("Access", ""));
  const int action = f.chosen("Action", "");
  const std::string command = action == 3 ? field_text(f, "Command_Text", "Cmd") : std::string();
  return format("break #%d %s %s %s %s", number, access, location.c_str(), pick(ACTION, action), command.c_str());
}

// After a breakpoint is set the form proposes the next free number, so
// that Apply can set another at once.
int set_break_apply(dialog_state& d) {
  // A refused line returns 0 and leaves the form as it was, so the user can correct it and apply
  // again.
  if (dialog_run_line(d, set_break_line(d)) == 0) return 0;
  // The form is touched only while the dialog is still open with a form after the line ran.
  if (d.open != 0 && d.form != nullptr) d.form->set_value("Number", "", breakpoint_number_free());
  return 1;
}

// Go ---------------------------------------------------------------------

void go_fill(dialog_state& d) {
  // The "To" combo lists only enabled breakpoints. With none, "Go_Break" is turned off, and
  // go_line then builds the plain "go" form.
  dialog_form& f = *d.form;
  d.rows = break_numbers(1);
  f.set_rows("Break_Num", "To", d.rows);
  if (d.rows.empty()) f.set_enabled("Go_Break", "", false);
  // Another device may have breakpoints where the previous one had none.
  if (d.new_device && !d.rows.empty()) {
    f.set_enabled("Go_Break", "", true);
    // "To" follows the state of the "Go_Break" toggle, as go_break would set it.
    f.set_enabled("To", "", f.value("Go_Break", "") != 0);
  }
}

// Checked because go_fill can turn "Go_Break" off while its toggle still sends commands.
void go_break(dialog_state& d, bool on) {
  // Only offered while there is a breakpoint to go to.
  if (!d.form->enabled("Go_Break", "")) return;
  d.form->set_enabled("To", "", on);
}
// The address and its label are enabled and disabled together.
void go_address(dialog_form& f, bool on) {
  f.set_enabled("Address", "From", on);
  f.set_enabled("Address_Lab", "From", on);
}
// Starting from reset needs no address, so the address is off while "Reset" is on.
void go_reset(dialog_state& d, bool on) { go_address(*d.form, !on); }
void go_location(dialog_state& d, bool on) { go_address(*d.form, on); }

constexpr item_handler GO_HANDLERS[] = {{"Go_Break", go_break}, {"Reset", go_reset}, {"Location", go_location}};

// The start is "r" while the "Reset" toggle in From/Go_From is on, else the Address text. Example:
// Address "$200", Break_Num "#2" and Count 3 give "go $200 #2 :3"; with "Go_Break" off or
// disabled, only "go $200".
std::string go_line(dialog_state& d) {
  dialog_form& f = *d.form;
  const std::string start = f.value("Reset", "From/Go_From") != 0 ? "r" : field_text(f, "Address", "From");
  if (f.enabled("Go_Break", "") && f.value("Go_Break", "") != 0)
    return format("go %s %s :%d", start.c_str(), field_text(f, "Break_Num", "To").c_str(), f.value("Count", "To"));
  return format("go %s", start.c_str());
}

// Until, Next, Trace, Step -----------------------------------------------

std::string until_line(dialog_state& d) {
  return format("until %s %s", field_text(*d.form, "Address", "").c_str(), halt_text(*d.form));
}

// Member 1 of "Increment" is chosen when the current state's view_mode is 2 or its source window
// is open, else member 0. With no current state it is member 0.
void increment_fill(dialog_state& d) {
  const bool lines = cur_state != nullptr && (cur_state->view_mode == 2 || cur_state->source_window_open != 0);
  d.form->choose("Increment", "", lines ? 1 : 0);
}

// The first toggle that is on wins, in the order Instructions, Lines, Cycles. Cycles counts only
// for trace and step. Example: Count 5 with Lines on and Halt off gives "next 5 li ".
std::string step_line(dialog_form& f, const char* command, bool cycles) {
  const char* increment = "";
  if (f.value("Instructions", "Increment") != 0) increment = "in";
  else if (f.value("Lines", "Increment") != 0) increment = "li";
  else if (cycles && f.value("Cycles", "Increment") != 0) increment = "cy";
  return format("%s %d %s %s", command, f.value("Count", ""), increment, halt_text(f));
}
std::string next_line(dialog_state& d) { return step_line(*d.form, "next", false); }
std::string trace_line(dialog_state& d) { return step_line(*d.form, "trace", true); }
std::string step_only_line(dialog_state& d) { return step_line(*d.form, "step", true); }

// Wait, Reset, Down, Up, Where, List_File ----------------------------------

void wait_forever(dialog_state& d, bool on) { d.form->set_enabled("Count", "", !on); }
constexpr item_handler WAIT_HANDLERS[] = {{"Forever", wait_forever}};

// Example: Count 10 gives "wait `10"; with "Forever" on, the count is ignored and the line is just
// "wait".
std::string wait_line(dialog_state& d) {
  dialog_form& f = *d.form;
  return f.value("Forever", "") != 0 ? std::string("wait") : format("wait `%d", f.value("Count", ""));
}

// Presets the mode last built, kept in the dialog's state. The row is device-free, so showing
// another device does not refill it.
void reset_fill(dialog_state& d) { d.form->set_value("Mode", "", d.reset_mode); }
std::string reset_line(dialog_state& d) {
  static constexpr const char* MODES[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"};
  // The mode is remembered when the line is built, before the line is checked. Example: Mode 2
  // gives "reset d m2".
  d.reset_mode = d.form->value("Mode", "");
  return format("reset d %s", pick(MODES, d.reset_mode));
}

std::string down_line(dialog_state& d) { return format("down `%d", d.form->value("Count", "")); }
std::string up_line(dialog_state& d) { return format("up `%d", d.form->value("Count", "")); }

void where_fill(dialog_state& d) {
  // Count starts at the number of frames the current state holds, 0 when there is no state or no
  // frames.
  const int frames = cur_state != nullptr && cur_state->frames ? static_cast<int>(cur_state->frames->frames.size()) : 0;
  d.form->set_value("Count", "", frames);
}
std::string where_line(dialog_state& d) {
  static constexpr const char* FRAMES[] = {"+", "-"};
  // Member 0 of "Frames" gives "+", member 1 "-". Example: member 1 with Count 4 gives "where -4".
  return format("where %s%d", pick(FRAMES, d.form->chosen("Frames", "")), d.form->value("Count", ""));
}

// Only the "Addr" member enables the address field; the others, below, turn it off. Both act only
// on their toggle coming on.
void list_address_on(dialog_state& d, bool on) {
  if (on) d.form->set_enabled("Address", "", true);
}
void list_address_off(dialog_state& d, bool on) {
  if (on) d.form->set_enabled("Address", "", false);
}
constexpr item_handler LIST_HANDLERS[] = {
    {"Addr", list_address_on}, {"Current", list_address_off}, {"Next", list_address_off}, {"Previous", list_address_off}};

// Index 3 of "List" takes the typed address; indexes 0 to 2 give ".", "+" or "-". Example: index 1
// gives "list +".
std::string list_line(dialog_state& d) {
  const int index = d.form->chosen("List", "");
  static constexpr const char* FIXED[] = {".", "+", "-"};
  const std::string where = index == 3 ? field_text(*d.form, "Address", "Address") : pick(FIXED, index);
  return format("list %s", where.c_str());
}

// Takes the handler count from the array's length, so a row's count matches its handlers.
template <std::size_t N>
constexpr int count_of(const item_handler (&)[N]) {
  return static_cast<int>(N);
}

// resource, menu command, palette command, list, row format, fill, build,
// handlers, handler count, refill after a walk, fill after placing.
constexpr dialog_entry TABLE[] = {
    {"Reset", "M_Exec_Reset_Dev", nullptr, nullptr, nullptr, reset_fill, reset_line, nullptr, 0, false, false, nullptr,
     nullptr, true},
    {"Wait", "M_Exec_Wait", nullptr, nullptr, nullptr, nullptr, wait_line, WAIT_HANDLERS, count_of(WAIT_HANDLERS),
     false, true},
    {"Disable_Break", "M_Exec_Break_Disable", nullptr, "Number", "break %s d", fill_enabled_numbers, nullptr, nullptr,
     0, true, false},
    {"Enable_Break", "M_Exec_Break_Enable", nullptr, "Number", "break %s e", fill_disabled_numbers, nullptr, nullptr,
     0, true, false},
    {"Clear_Break", "M_Exec_Break_Clear", nullptr, "Number", "break %s off", fill_all_numbers, nullptr, nullptr, 0,
     true, false},
    {"Set_Break", "M_Exec_Break_Set", nullptr, nullptr, nullptr, set_break_fill, set_break_line, SET_BREAK_HANDLERS,
     count_of(SET_BREAK_HANDLERS), false, false, set_break_apply},
    {"Until", "M_Exec_Until", nullptr, nullptr, nullptr, nullptr, until_line, nullptr, 0, false, false},
    {"Next", "M_Exec_Next", nullptr, nullptr, nullptr, increment_fill, next_line, nullptr, 0, false, false},
    {"Trace", "M_Exec_Trace", nullptr, nullptr, nullptr, increment_fill, trace_line, nullptr, 0, false, false},
    {"Step", "M_Exec_Step", nullptr, nullptr, nullptr, increment_fill, step_only_line, nullptr, 0, false, false},
    {"Go", "M_Exec_Go", nullptr, nullptr, nullptr, go_fill, go_line, GO_HANDLERS, count_of(GO_HANDLERS), false, false},
    {"Down", "M_Mod_Down", nullptr, nullptr, nullptr, nullptr, down_line, nullptr, 0, false, false},
    {"Up", "M_Mod_Up", nullptr, nullptr, nullptr, nullptr, up_line, nullptr, 0, false, false},
    {"Where", "M_Disp_Where", nullptr, nullptr, nullptr, where_fill, where_line, nullptr, 0, false, false},
    {"List_File", "M_Disp_List", nullptr, nullptr, nullptr, nullptr, list_line, LIST_HANDLERS, count_of(LIST_HANDLERS),
     false, false},
};

}  // namespace

// Returns a span over the file's table, which has static storage and so outlives every caller.
std::span<const dialog_entry> break_exec_dialogs() { return TABLE; }

std::span<const field_limit> break_exec_fields() {
  // Function-static, so the returned span stays valid. A field read for a line with no row here is
  // counted by undeclared_field_reads.
  static constexpr field_limit FIELDS[] = {
      {"Set_Break", "Space", "Mem", 99},
      {"Set_Break", "Start_Addr", "Mem", 19},
      {"Set_Break", "End_Addr", "Mem", 19},
      {"Set_Break", "Reg_Combo", "Reg", 99},
      {"Set_Break", "Expression", "Expr", 99},
      {"Set_Break", "Command_Text", "Cmd", 99},
      {"Go", "Address", "From", 99},
      {"Go", "Break_Num", "To", 19},
      {"Until", "Address", "", 99},
      {"List_File", "Address", "Address", 199},
  };
  return FIELDS;
}

}  // namespace gui
