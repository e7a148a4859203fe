// The stream, redirection and log dialogs: opening and closing the current
// device's input and output streams, redirecting the target's standard
// streams and closing logs.
#include "frontends/gui/dialogs/stream_log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/dialogs/dialog_parts.h"
#include "frontends/gui/dialogs/dialog_text.h"
#include "frontends/gui/road.h"
#include "sim/cmd/commands.h"
#include "sim/cmd/logs.h"
#include "sim/cmd/streams.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_inst.h"
#include "sim/engine/device/device_type.h"
#include "sim/engine/device/profiler_iface.h"
#include "sim/frontend/frontend.h"

namespace gui {

namespace {

// Chooser kinds handed to choose_file_into: the open dialogs pick between the first two by the
// "Timed" toggle, and the redirection dialog always uses the third.
constexpr int CHOOSER_IO = 2;
constexpr int CHOOSER_TIMED_IO = 6;
constexpr int CHOOSER_STREAM = 8;

// The highest number any stream of the two lists uses.
int highest_number(const io_stream* a, const io_stream* b) {
  // stream_number_lookup with 0 returns a list's highest number, or 0 for an empty list, so the
  // larger of the two is taken. Example: untimed {1, 4} and timed {2} give 4.
  const int x = stream_number_lookup(0, a), y = stream_number_lookup(0, b);
  return x > y ? x : y;
}

// Walks the list to its end; a null list holds nothing.
bool holds(const io_stream* list, int n) {
  for (const io_stream* s = list; s != nullptr; s = s->next)
    if (s->number == n) return true;
  return false;
}

// The item groups of the open dialogs and the fields each one enables.
constexpr const char* ITEM_FIELDS[] = {"Mem", "Port", "Pin", "Register", "Peripheral"};

// Enables the field of item `which` (-1: none) and disables the others.
void enable_item_fields(dialog_form& f, int which) {
  // Exactly one of the five groups is enabled, the one whose index equals `which`; -1 matches
  // none, so all go off. Example: 2 enables "Pin" only.
  for (int i = 0; i < 5; ++i) f.set_enabled(ITEM_FIELDS[i], "", i == which);
}

// Acts only on the toggle turning on. The template index follows ITEM_FIELDS. -1 (the two history
// items) disables every field and also "Radix", because stream_item drops the radix for history.
template <int Which>
void output_item(dialog_state& d, bool on) {
  if (!on) return;
  enable_item_fields(*d.form, Which);
  d.form->set_enabled("Radix", "", Which >= 0);
}
// Input has no history items, so "Radix" is never touched here.
template <int Which>
void input_item(dialog_state& d, bool on) {
  if (on) enable_item_fields(*d.form, Which);
}
// "File_Name" is editable only while the destination is a file; "Term" greys it out again.
void destination_file(dialog_state& d, bool on) {
  if (on) d.form->set_enabled("File_Name", "", true);
}
void destination_term(dialog_state& d, bool on) {
  if (on) d.form->set_enabled("File_Name", "", false);
}

// The chooser of the open dialogs: timed or plain I/O files.
void stream_file(dialog_state& d, int open) {
  // The kind is read from "Timed" when the button is pressed, not when the dialog opened; the last
  // argument is 0 for output and 1 for input.
  const int kind = d.form->value("Timed", "") != 0 ? CHOOSER_TIMED_IO : CHOOSER_IO;
  choose_file_into(d, "File_Name", "File_Name", kind, open);
}
void output_select_file(dialog_state& d, bool) { stream_file(d, 0); }
void input_select_file(dialog_state& d, bool) { stream_file(d, 1); }

// dialog_item_command finds a handler by comparing item names, so the order of rows does not
// matter.
constexpr item_handler OUTPUT_OPEN_HANDLERS[] = {
    {"From_Memory", output_item<0>},   {"From_Port", output_item<1>},       {"From_Pin", output_item<2>},
    {"From_Register", output_item<3>}, {"From_Peripheral", output_item<4>}, {"From_History", output_item<-1>},
    {"From_EHistory", output_item<-1>}, {"File", destination_file},         {"Term", destination_term},
    {"Select_File", output_select_file},
};
// The same item fields as output, reached by "To_" names, with no history rows.
constexpr item_handler INPUT_OPEN_HANDLERS[] = {
    {"To_Memory", input_item<0>},   {"To_Port", input_item<1>},       {"To_Pin", input_item<2>},
    {"To_Register", input_item<3>}, {"To_Peripheral", input_item<4>}, {"File", destination_file},
    {"Term", destination_term},     {"Select_File", input_select_file},
};

// The combos of the open dialogs; "From_Register" or "To_Register" is
// disabled when no register can be streamed.
void stream_items_fill(dialog_state& d, const char* register_choice) {
  // names_into keeps the chosen entry on a new device when it is still offered. Ports are all
  // listed; peripherals only where their class word has bit 4u set.
  names_into(d, "Memory_Map", "Mem", region_names());
  std::vector<std::string> ports, periphs;
  if (cur_type != nullptr) {
    for (int i = 0; i < cur_type->port_count; ++i) ports.emplace_back(cur_type->ports[i].name);
    for (int i = 0; i < cur_type->periph_count; ++i)
      if ((cur_type->periphs[i].cls->class_word & 4u) != 0) periphs.emplace_back(cur_type->periphs[i].name);
  }
  names_into(d, "Port", "Port", ports);
  const std::vector<std::string> pins = pin_names();
  names_into(d, "Start_Pin", "Pin", pins);
  names_into(d, "End_Pin", "Pin", pins);
  names_into(d, "Peripheral", "Peripheral", periphs);
  // register_names keeps only registers whose access has every REG_STREAM_IN bit and skips those
  // with bit 0x10. On a refill for the same device that still has registers, the choice's enabled
  // state is left as it was.
  const std::vector<std::string> registers = register_names(REG_STREAM_IN);
  names_into(d, "Register", "Register", registers);
  // A device of another type may offer registers the previous one had not.
  if (registers.empty() || d.new_device) d.form->set_enabled(register_choice, "", !registers.empty());
}

void output_open_fill(dialog_state& d) {
  // The next free number is proposed at each fill; on a refill the differences_only form writes it
  // only when it changed.
  d.form->set_value("Number", "", next_output_number());
  stream_items_fill(d, "From_Register");
}
void input_open_fill(dialog_state& d) {
  d.form->set_value("Number", "", next_input_number());
  stream_items_fill(d, "To_Register");
}

// The item text by the index of its group; history items drop the radix.
std::string stream_item(dialog_form& f, int index, std::string& radix) {
  // Examples: region "RAM" and address "0x10" give "RAM:0x10"; pins "P1" and "P4" give "P1..P4".
  // Index 5 or 6 is reached only from output; -1 or any other index gives an empty item.
  switch (index) {
    case 0:
      return field_text(f, "Memory_Map", "Mem") + ":" + field_text(f, "Address", "Mem");
    case 1:
      return field_text(f, "Port", "Port");
    case 2:
      return field_text(f, "Start_Pin", "Pin") + ".." + field_text(f, "End_Pin", "Pin");
    case 3:
      return field_text(f, "Register", "Register");
    case 4:
      return field_text(f, "Peripheral", "Peripheral");
    case 5:
    case 6:
      radix.clear();
      return index == 5 ? "history" : "ehistory";
    default:
      return {};
  }
}

// The file or terminal end of a stream: false (the apply ends) for an
// empty or over-long file name.
bool stream_end(dialog_form& f, const char* group, std::string& out) {
  // Index 1 is the terminal and any index other than 0 or 1 leaves the end empty; both succeed.
  // Index 0 reads the file name, capped at 139, and fails when the read fails or gives nothing.
  const int index = f.chosen(group, "");
  if (index == 1) {
    out = "term";
    return true;
  }
  if (index != 0) {
    out.clear();
    return true;
  }
  return file_name_field(f, "File_Name", "File_Name", 139, out) && !out.empty();
}

// Runs a stream's line; after it the next free number is proposed.
int run_and_propose(dialog_state& d, const std::string& line, bool output) {
  // Only a line that ran moves "Number" on; after a refusal or a parse error the number stays, so
  // the same line can be corrected and applied again.
  if (dialog_run_line(d, line) == 0) return 0;
  d.form->set_value("Number", "", output ? next_output_number() : next_input_number());
  return 1;
}

int stream_open_apply(dialog_state& d, bool output) {
  // Indexed by the "Radix" choice: index 3 gives "-rh", and indexes 1 and 2 both give "-rf".
  // Output offers one more radix than input.
  static constexpr const char* OUT_RADIX[] = {"-rd", "-rf", "-rf", "-rh", "-ru", "-rs"};
  static constexpr const char* IN_RADIX[] = {"-rd", "-rf", "-rf", "-rh", "-ru"};
  dialog_form& f = *d.form;
  const int number = f.value("Number", "");
  // Example: number 2, timed, port "PA", file "out.txt", radix 0 give "output #2 t PA out.txt
  // -rd". Untimed, the empty part leaves two spaces after "#2".
  const char* timed = f.value("Timed", "") != 0 ? "t" : "";
  const int radix_index = f.chosen("Radix", "");
  std::string radix = output ? pick(OUT_RADIX, radix_index) : pick(IN_RADIX, radix_index);
  const int item_index = f.chosen(output ? "From" : "To", "");
  // On input an index of 5 or more becomes -1, giving an empty item.
  const std::string item = stream_item(f, output || item_index < 5 ? item_index : -1, radix);
  std::string end;
  // A bad file end stops the apply before any line runs.
  if (!stream_end(f, output ? "To" : "From", end)) return 0;
  const std::string line = format(output ? "output #%d %s %s %s %s" : "input #%d %s %s %s %s", number, timed,
                                  item.c_str(), end.c_str(), radix.c_str());
  return run_and_propose(d, line, output);
}
int output_open_apply(dialog_state& d) { return stream_open_apply(d, true); }
int input_open_apply(dialog_state& d) { return stream_open_apply(d, false); }

// Input from another device -------------------------------------------------------

// Makes a device current for a while; the previous one comes back on every
// way out.
struct device_visit {
  // Unlike shown_device_visit, the previous device is restored unconditionally, including when
  // names_into throws.
  int previous;
  explicit device_visit(int device) : previous(cur_device) { make_device_current(device); }
  ~device_visit() { make_device_current(previous); }
  device_visit(const device_visit&) = delete;
  device_visit& operator=(const device_visit&) = delete;
};

void device_pins_fill(dialog_state& d, const char* item, const char* container, const char* device_item,
                      const char* device_container) {
  // The device comes from the combo's text; text that does not parse picks device 0.
  device_visit visit(device_number_of(d.form->text(device_item, device_container)));
  names_into(d, item, container, pin_names());
}

void input_addr_fill(dialog_state& d) {
  dialog_form& f = *d.form;
  // The "To" side lists the shown device's regions. "Dev" is filled before device_regions_fill
  // reads its text, so the "From" spaces match the listed device.
  f.set_value("Number", "", next_input_number());
  names_into(d, "Space", "To", region_names());
  names_into(d, "Dev", "From", device_names(true));
  device_regions_fill(d, "Space", "From", "Dev", "From");
}
// Choosing another device lists that device's regions in the "From" space.
void input_addr_device(dialog_state& d, bool) { device_regions_fill(d, "Space", "From", "Dev", "From"); }
constexpr item_handler INPUT_ADDR_HANDLERS[] = {{"Dev", input_addr_device}};

int input_addr_apply(dialog_state& d) {
  dialog_form& f = *d.form;
  // Every field read here is declared in stream_log_fields, so none counts as undeclared.
  const std::string to_space = field_text(f, "Space", "To"), to_addr = field_text(f, "Addr", "To");
  const std::string device = field_text(f, "Dev", "From"), space = field_text(f, "Space", "From");
  const std::string addr = field_text(f, "Addr", "From");
  // Both addresses are required; the spaces and the device may be empty. Example: "input #3
  // RAM:0x20 Dv1:ROM:0x40".
  if (to_addr.empty() || addr.empty()) {
    error_report("Address must be specified");
    return 0;
  }
  const std::string to = to_space + ":" + to_addr;
  return run_and_propose(d,
                         format("input #%d %s %s:%s:%s", f.value("Number", ""), to.c_str(), device.c_str(),
                                space.c_str(), addr.c_str()),
                         false);
}

// Same order as input_addr_fill: devices listed before the chosen one's pins are read.
void input_pin_fill(dialog_state& d) {
  dialog_form& f = *d.form;
  f.set_value("Number", "", next_input_number());
  names_into(d, "To_Pin", "To", pin_names());
  names_into(d, "From_Dev", "From", device_names(true));
  device_pins_fill(d, "From_Pin", "From", "From_Dev", "From");
}
void input_pin_device(dialog_state& d, bool) { device_pins_fill(d, "From_Pin", "From", "From_Dev", "From"); }
constexpr item_handler INPUT_PIN_HANDLERS[] = {{"From_Dev", input_pin_device}};

// No field is checked here: the parser judges the line. Example: "input #1 P3 Dv2:P5".
int input_pin_apply(dialog_state& d) {
  dialog_form& f = *d.form;
  const std::string pin = field_text(f, "To_Pin", "To"), device = field_text(f, "From_Dev", "From");
  const std::string from_pin = field_text(f, "From_Pin", "From");
  return run_and_propose(
      d, format("input #%d %s %s:%s", f.value("Number", ""), pin.c_str(), device.c_str(), from_pin.c_str()), false);
}

// Closing streams -------------------------------------------------------------------

void output_numbers_fill(dialog_state& d) {
  // The rows are kept in d.rows because walk_rows maps each selected index back to its "#n" text.
  // Example: "#3" with "output %s off" gives "output #3 off".
  d.rows = stream_numbers_fill(true);
  d.form->set_rows("Number", "", d.rows);
}
void input_numbers_fill(dialog_state& d) {
  d.rows = stream_numbers_fill(false);
  d.form->set_rows("Number", "", d.rows);
}

// Redirections ---------------------------------------------------------------------

void redir_select_file(dialog_state& d, bool) { choose_file_into(d, "File_Name", "File_Name", CHOOSER_STREAM, 0); }
constexpr item_handler REDIR_HANDLERS[] = {{"Select_File", redir_select_file}};

// Only a failed read of the name (cap 199) ends the apply here. Example: stream 1 and "log.txt"
// give "redirect stdout log.txt".
int redir_stream_apply(dialog_state& d) {
  static constexpr const char* STREAMS[] = {"stdin", "stdout", "stderr"};
  std::string name;
  if (!file_name_field(*d.form, "File_Name", "File_Name", 199, name)) return 0;
  return dialog_run_line(d, format("redirect %s %s", pick(STREAMS, d.form->chosen("Stream", "")), name.c_str()));
}

// Toggles enabled by what is open, and the line each closes it with.
struct closing_line {
  // A toggle of the dialog and the line that closes what it stands for.
  const char* toggle;
  const char* line;
};
// REDIR_LINES follows stream index 0 to 2 as redir_off_fill checks them; LOG_LINES follows the
// order of log_close_fill's open[].
constexpr closing_line REDIR_LINES[] = {
    {"Std_In", "redirect stdin off"}, {"Std_Out", "redirect stdout off"}, {"Std_Err", "redirect stderr off"}};
constexpr closing_line LOG_LINES[] = {
    {"Commands", "log off c"}, {"Session", "log off s"}, {"Profile", "log off p"}, {"Source", "log off v"}};

// Each enabled toggle that is on runs its line; a refused line is reported
// and the next one still runs. During a run none runs and the hook keeps
// the dialog open (0), as the dialogs of one line do.
template <std::size_t N>
int run_closing_lines(dialog_state& d, const char* container, const closing_line (&lines)[N]) {
  // Refused whole, with a beep, before any line. Otherwise each line's result is ignored and 1 is
  // returned even if some failed.
  if (dialog_refused(d)) return 0;
  for (const closing_line& l : lines)
    if (d.form->enabled(l.toggle, container) && d.form->value(l.toggle, container) != 0) dialog_run_line(d, l.line);
  return 1;
}

// A toggle turned on for another device's redirection or log would close
// the new device's: filled for another device, each starts off.
template <std::size_t N>
void closing_toggles(dialog_state& d, const char* container, const closing_line (&lines)[N], const bool (&open)[N],
                     std::size_t first_own) {
  // A toggle is enabled only while its stream or log is open. On a new device, toggles from
  // first_own onward are also switched off; those before first_own keep their value.
  for (std::size_t i = 0; i < N; ++i) {
    d.form->set_enabled(lines[i].toggle, container, open[i]);
    if (d.new_device && i >= first_own) d.form->set_value(lines[i].toggle, container, 0);
  }
}

void redir_off_fill(dialog_state& d) {
  // cur_device is the shown device here, made current by dialog_fill's visit.
  bool open[3];
  for (int s = 0; s < 3; ++s) open[s] = redirect_file(cur_device, s) != nullptr;
  closing_toggles(d, "Streams", REDIR_LINES, open, 0);
}
int redir_off_apply(dialog_state& d) { return run_closing_lines(d, "Streams", REDIR_LINES); }

void log_close_fill(dialog_state& d) {
  // The profile counts as open only with a profiler attached, a device state and its profile on.
  const int dev = cur_device;
  const bool open[] = {!command_log_path().empty(), !session_log_path(dev).empty(),
                       profiler_attached() && cur_state != nullptr && cur_state->profile.on != 0,
                       status_line_logging(dev) != 0};
  // The command log is every device's.
  closing_toggles(d, "File_Type", LOG_LINES, open, 1);
}
int log_close_apply(dialog_state& d) {
  // A refill after the lines disables the toggles of logs now closed; it is skipped when the
  // dialog has closed meanwhile.
  if (run_closing_lines(d, "File_Type", LOG_LINES) == 0) return 0;
  if (d.open != 0) dialog_fill(d);
  return 1;
}

// Table ------------------------------------------------------------------------------

template <std::size_t N>
constexpr int count_of(const item_handler (&)[N]) {
  // Gives the handler count stored beside the handler array in an entry.
  return static_cast<int>(N);
}

template <std::size_t N>
constexpr dialog_entry apply_row(const char* resource, const char* command, void (*fill)(dialog_state&),
                                 int (*apply)(dialog_state&), const item_handler (&handlers)[N]) {
  // The two apply_row forms differ only in the handlers and their count; apply is set by member
  // name after the aggregate is built.
  dialog_entry e{resource, command, nullptr, nullptr, nullptr, fill, nullptr, handlers, count_of(handlers), false, false};
  e.apply = apply;
  return e;
}
constexpr dialog_entry apply_row(const char* resource, const char* command, void (*fill)(dialog_state&),
                                 int (*apply)(dialog_state&)) {
  dialog_entry e{resource, command, nullptr, nullptr, nullptr, fill, nullptr, nullptr, 0, false, false};
  e.apply = apply;
  return e;
}
// No apply is set, and "Number" with the format such as "output %s off" describes the selected
// rows; the true flag is the one by which walk_rows fills the list again after it.
constexpr dialog_entry close_row(const char* resource, const char* command, const char* format,
                                 void (*fill)(dialog_state&)) {
  return {resource, command, nullptr, "Number", format, fill, nullptr, nullptr, 0, true, false};
}

// Redir_Stream has no fill, and dialog_fill returns early for it.
constexpr dialog_entry TABLE[] = {
    apply_row("Output_Open", "M_File_Output_Open", output_open_fill, output_open_apply, OUTPUT_OPEN_HANDLERS),
    apply_row("Input_Open", "M_File_Input_Open", input_open_fill, input_open_apply, INPUT_OPEN_HANDLERS),
    apply_row("Input_Addr", "M_File_Input_Addr", input_addr_fill, input_addr_apply, INPUT_ADDR_HANDLERS),
    apply_row("Input_Pin", "M_File_Input_Pin", input_pin_fill, input_pin_apply, INPUT_PIN_HANDLERS),
    close_row("Output_Close", "M_File_Output_Close", "output %s off", output_numbers_fill),
    close_row("Input_Close", "M_File_Input_Close", "input %s off", input_numbers_fill),
    apply_row("Redir_Stream", "M_File_Redir_Stream", nullptr, redir_stream_apply, REDIR_HANDLERS),
    apply_row("Redir_Off", "M_File_Redir_Off", redir_off_fill, redir_off_apply),
    apply_row("Log_Close", "M_File_Log_Close", log_close_fill, log_close_apply),
};

}  // namespace

// With n of 0, returns the highest number, or 0 for an empty list. Otherwise returns n when
// present, else the smallest number above it, else 0. Example over {1, 4, 7}: 4 gives 4, 5 gives
// 7, 8 gives 0.
int stream_number_lookup(int n, const io_stream* list) {
  if (n == 0) {
    int highest = 0;
    for (const io_stream* s = list; s != nullptr; s = s->next)
      if (s->number > highest) highest = s->number;
    return highest;
  }
  int above = 0;
  for (const io_stream* s = list; s != nullptr; s = s->next) {
    if (s->number == n) return n;
    if (s->number > n && (above == 0 || s->number < above)) above = s->number;
  }
  return above;
}

// Without device state 1 is proposed.
int next_output_number() { return cur_state != nullptr ? free_stream_number(SL_OUT_UNTIMED) : 1; }
int next_input_number() { return cur_state != nullptr ? free_stream_number(SL_IN_UNTIMED) : 1; }

// Each number appears once, in ascending order, even when both lists hold it. Example: untimed {3}
// and timed {1, 3} give "#1" and "#3".
std::vector<std::string> stream_numbers_fill(bool outputs) {
  std::vector<std::string> rows;
  if (cur_state == nullptr) return rows;
  const io_stream* untimed = cur_state->streams[outputs ? SL_OUT_UNTIMED : SL_IN_UNTIMED];
  const io_stream* timed = cur_state->streams[outputs ? SL_OUT_TIMED : SL_IN_TIMED];
  const int last = highest_number(untimed, timed);
  for (int n = 1; n <= last; ++n)
    if (holds(untimed, n) || holds(timed, n)) rows.push_back(format("#%d", n));
  return rows;
}

// Only the first ten characters are read, as "Dv" and a number. Unparsable or out-of-range text
// gives 0. Example: "Dv3" gives 3.
int device_number_of(const std::string& text) {
  int n = 0;
  std::string cut = text.substr(0, 10);
  if (std::sscanf(cut.c_str(), "Dv%d", &n) != 1 || n < 0 || n >= DEVICE_MAX) n = 0;
  return n;
}

void device_regions_fill(dialog_state& d, const char* item, const char* container, const char* device_item,
                         const char* device_container) {
  device_visit visit(device_number_of(d.form->text(device_item, device_container)));
  names_into(d, item, container, region_names());
}

std::span<const dialog_entry> stream_log_dialogs() { return TABLE; }

std::span<const field_limit> stream_log_fields() {
  // Read by dialog_open_with, which limits each field of the opening dialog, and by field_text,
  // which counts reads of fields not listed here.
  static constexpr field_limit FIELDS[] = {
      {"Output_Open", "Memory_Map", "Mem", 99},
      {"Output_Open", "Address", "Mem", 49},
      {"Output_Open", "Port", "Port", 99},
      {"Output_Open", "Start_Pin", "Pin", 99},
      {"Output_Open", "End_Pin", "Pin", 19},
      {"Output_Open", "Register", "Register", 99},
      {"Output_Open", "Peripheral", "Peripheral", 99},
      {"Input_Open", "Memory_Map", "Mem", 99},
      {"Input_Open", "Address", "Mem", 49},
      {"Input_Open", "Port", "Port", 99},
      {"Input_Open", "Start_Pin", "Pin", 99},
      {"Input_Open", "End_Pin", "Pin", 19},
      {"Input_Open", "Register", "Register", 99},
      {"Input_Open", "Peripheral", "Peripheral", 99},
      {"Input_Addr", "Space", "To", 19},
      {"Input_Addr", "Addr", "To", 19},
      {"Input_Addr", "Dev", "From", 19},
      {"Input_Addr", "Space", "From", 19},
      {"Input_Addr", "Addr", "From", 19},
      {"Input_Pin", "To_Pin", "To", 19},
      {"Input_Pin", "From_Dev", "From", 19},
      {"Input_Pin", "From_Pin", "From", 19},
  };
  return FIELDS;
}

}  // namespace gui
