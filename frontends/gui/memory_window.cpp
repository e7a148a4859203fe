// Memory windows. The first value cell of row r holds the word at
// top + r x (columns - 1); the scroll bar's value counts from its bottom,
// so the first address is its position counted from the far end.
#include "frontends/gui/memory_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fw/core/event.h"
#include "fw/core/scribe.h"
#include "fw/data/vresource.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/namedres.h"
#include "fw/gui/window/window_event.h"
#include "fw/widgets/controls/control.h"
#include "fw/widgets/controls/scrollbar.h"
#include "fw/widgets/controls/textitem.h"
#include "fw/widgets/dialog/dialog.h"
#include "fw/widgets/lists/liststr.h"
#include "frontends/gui/frontend.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/road.h"
#include "frontends/gui/row_window.h"
#include "frontends/gui/startup.h"
#include "frontends/gui/window_list.h"
#include "frontends/gui/windows.h"
#include "sim/cmd/dispatch.h"
#include "sim/cmd/lexer.h"
#include "sim/cmd/readers.h"
#include "sim/cmd/window_hooks.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_type.h"
#include "sim/expr/expr.h"
#include "sim/expr/valfmt.h"
#include "sim/frontend/frontend.h"

namespace gui {

namespace {

// Most characters the in-cell editor accepts in a value cell.
constexpr std::size_t TEXT_MAX = 29;
// Most characters the Scroll_To field accepts.
constexpr std::size_t SCROLL_TEXT_MAX = 199;
// Priority of the posted event that lays out a resized window again.
constexpr int RELAYOUT_PRIORITY = 63;
// Radix used for a word when memory_radix_at gives 0.
constexpr int RADIX_HEX = 3;
// A space whose value width is at least this many bits gets the longer value templates.
constexpr int WIDE_BITS = 17;

// One open memory window: its view, its record, its widgets and grid model, and the layout last
// computed for it.
struct memory_win {
  memory_view view{};
  sim_window* record = nullptr;
  vdialog* dialog = nullptr;
  xincell* list = nullptr;
  vcontrol* scroll = nullptr;
  vtextitem* scroll_to = nullptr;
  vliststr* model = nullptr;
  // First address shown, in the first value cell of row 0.
  uint32_t top = 0;
  // Grid columns, the address column included, so there are columns - 1 words per row.
  int columns = 2;
  int rows = 0;
  // Unique per window, since generations only counts up; posted relayout events carry it to find
  // their window.
  int generation = 0;
  int widths_set_for = 0;  // the column count the widths were last given for
};
window_list<memory_win> windows;
int generations = 0;

const mem_region& region_of(const memory_win& w) { return cur_type->regions[w.view.region]; }

// Keeps the record's mem_index and the stored name in step with the index; the name is cut to fit
// and always ends in a terminator.
void set_region(memory_view& v, int region) {
  v.region = region;
  if (v.window != nullptr) v.window->mem_index = region;
  std::strncpy(v.name, cur_type->regions[region].name, sizeof v.name - 1);
  v.name[sizeof v.name - 1] = '\0';
}

void set_title(memory_win& w) {
  const std::string title = window_title(SIMWIN_MEMORY, w.record->device, w.record->number, w.view.name);
  vwindowSetTitleScribe(w.dialog, vscribeCString(title.c_str()));
}

// The widths of the two kinds of column, measured once on templates of
// the device type's number forms; a font that did not load measures at
// least one pixel.
void measure_columns(memory_win& w) {
  // Templates are picked from the type's expression flags; wide stays false when there is no
  // family or the region's space index falls outside value_width.
  const uint32_t flags = cur_type->expr_flags;
  const bool wide = cur_family != nullptr && region_of(w).space >= 0 &&
                    region_of(w).space < static_cast<int>(cur_family->value_width.size()) &&
                    cur_family->value_width[static_cast<std::size_t>(region_of(w).space)] >= WIDE_BITS;
  const char* address = "e256:$0000   ";
  if ((flags & 0x11000008) == 0) address = (flags & 0x200) != 0 ? "xe:$000000   " : "xe:$00000000   ";
  const char* value = "0.0000000    ";
  if ((flags & 0x11000000) == 0 && (flags & (1u << 26)) != 0 && wide) value = "0.000000000000000    ";
  if ((flags & 0x11000000) == 0 && (flags & (1u << 26)) == 0 && (flags & (1u << 25)) != 0)
    value = wide ? "0.0000000000000000000e+00    " : "0.00000000e+00    ";
  vfont* font = vdialogDetermineItemFont(w.list);
  auto width = [&](const char* text) {
    const vfixed f = font != nullptr ? vfontGetCharsWidth(font, text, static_cast<int>(std::strlen(text))) : 0;
    // Adds half of 0x10000 before the shift to round to the nearest pixel, e.g. 0xA8000 gives
    // 0xB0000 >> 16 = 11.
    return std::max(1, (f + 0x8000) >> 16);
  };
  w.view.address_width = width(address);
  w.view.value_width = width(value);
}

int row_height(memory_win& w) {
  vfont* font = vdialogDetermineItemFont(w.list);
  // Rounded the same way as the column widths, with 16 pixels when no font is found.
  return font != nullptr ? std::max(1, (vfontGetHeight(font) + 0x8000) >> 16) : 16;
}

std::string cell(memory_win& w, int row, int column) {
  // Out-of-range cells read as empty, which memory_edit_begin takes to mean there is no word to
  // edit.
  if (row < 0 || row >= vlistGetRowCount(w.model) || column < 0 || column >= vlistGetColumnCount(w.model)) return {};
  const char* s = vliststrGetCell(w.model, row, column);
  return s != nullptr ? s : "";
}

// The bar: minimum the region's low address, maximum its high one, the
// page as many words as the grid shows; its position counted from the far
// end is the first address.
void set_scroll(memory_win& w) {
  if (w.scroll == nullptr) return;
  const mem_region& r = region_of(w);
  // The notify function is detached while the bar is set and put back afterwards, so these changes
  // do not reach scrolled.
  const vdialogItemNotifyFunc keep = w.scroll->notifyFunc;
  w.scroll->notifyFunc = nullptr;
  vcontrolSetMin(w.scroll, static_cast<int32_t>(r.low));
  vcontrolSetMax(w.scroll, static_cast<int32_t>(r.high));
  // At least 1, even when the grid has no rows.
  vcontrolSetView(w.scroll, std::max(1, w.rows * (w.columns - 1)));
  vcontrolSetReversedValue(w.scroll, static_cast<int32_t>(w.top));
  w.scroll->notifyFunc = keep;
}

void unselect_all(memory_win& w) {
  if (w.list->selection != nullptr)
    vlistUnselectRange(w.model, w.list->selection, 0, 0, vlistGetRowCount(w.model), vlistGetColumnCount(w.model));
}

void memory_update(memory_win& w) {
  // The scope is held for the whole update, so cur_type and region reads refer to this window's
  // device.
  const device_scope scope(w.record->device);
  if (cur_type == nullptr || w.model == nullptr) return;
  incell_layout(w.list, 0);
  unselect_all(w);
  // Found again by name after a type change; region 0 when it is gone.
  if (w.view.region >= cur_type->region_count || std::strcmp(region_of(w).name, w.view.name) != 0) {
    int found = 0;
    // Searched downward, so the lowest index with a matching name wins; found stays 0 when no name
    // matches.
    for (int i = cur_type->region_count - 1; i >= 0; --i)
      if (std::strcmp(cur_type->regions[i].name, w.view.name) == 0) found = i;
    // Only the fallback to region 0 changes the name, so only then is the title set again.
    const bool renamed = std::strcmp(cur_type->regions[found].name, w.view.name) != 0;
    set_region(w.view, found);
    if (renamed) set_title(w);
  }
  const mem_region& r = region_of(w);
  const int list_width = w.list->rect.width;
  const int aw = w.view.address_width, vw = std::max(1, w.view.value_width);
  // As many value columns as fit after the address column, and one even when none fits: list 300,
  // address 80, value 50 gives 1 + 220 / 50 = 5 columns.
  w.columns = aw + vw < list_width ? 1 + (list_width - aw) / vw : 2;
  // Whole rows only: the content rectangle, each row its text height plus
  // the cell border above and below.
  const int inner = w.list->content.height > 0 ? w.list->content.height : w.list->rect.height;
  // For example, content 200 high, text 16 and border 2 give 200 / (16 + 4) = 10 rows.
  w.rows = std::max(0, inner / (row_height(w) + 2 * vlistviewClassOf(w.list)->cellBorder));
  vlistSetColumnCount(w.model, w.columns);
  vlistSetRowCount(w.model, w.rows);
  // Widths given again move the shown cells twice (all, then the first):
  // only when the columns changed.
  if (w.widths_set_for != w.columns) {
    vlistviewSetColumnWidth(w.list, vlistsizeALL_COLUMNS, vw);
    vlistviewSetColumnWidth(w.list, 0, aw);
    w.widths_set_for = w.columns;
  }
  // Kept in 64 bits so stepping past 0xFFFFFFFF does not wrap back to low addresses; the label
  // clamps it to UINT32_MAX.
  uint64_t address = w.top;
  grid_fill fill(w.model, w.list);
  std::string text;
  for (int row = 0; row < w.rows; ++row) {
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(address, UINT32_MAX));
    // Rows starting past the region's end get an empty label, and their value cells are emptied
    // below.
    fill.set(row, 0, address <= r.high ? std::string(w.view.name) + ":$" + format_hex_word(first) : "");
    for (int c = 1; c < w.columns; ++c) {
      if (address > r.high) {
        fill.set(row, c, "");
        continue;
      }
      const auto a = static_cast<uint32_t>(address);
      int radix = memory_radix_at(w.view.region, a);
      if (radix == 0) radix = RADIX_HEX;
      text.clear();
      format_memory_word(r.space, a, radix, text);
      fill.set(row, c, text);
      ++address;
    }
  }
  set_scroll(w);
}

int relayout_event(vevent* event) {
  for (memory_win& w : windows)
    if (w.generation == event->word3) memory_update(w);
  return 1;
}

void memory_window_notify(vwindow* window, vevent* event) {
  // Only area events with flag bit 2 set lead to a new layout.
  if (event->type != veventWINDOW_AREA || (veventGetAreaFlags(event) & 2) == 0) return;
  for (memory_win& w : windows) {
    if (w.dialog != window) continue;
    incell_layout(w.list, 0);
    lay_out_dialog(w.dialog, {.main = w.list, .bar = w.scroll, .field = w.scroll_to});
    // The grid is filled later through a posted client event, which relayout_event handles.
    vevent* e = veventCreateClient(relayout_event, nullptr);
    e->word3 = w.generation;
    e->priority = RELAYOUT_PRIORITY;
    veventPost(e);
  }
}

void scrolled(vdialogItem* item, vevent*) {
  for (memory_win& w : windows) {
    if (w.scroll != item) continue;
    incell_layout(w.list, 0);
    // The bar's value counts from its bottom, so the reversed value is the first address.
    w.top = static_cast<uint32_t>(vcontrolGetReversedValue(w.scroll));
    memory_update(w);
  }
}

// Word in a value cell: for top 0x100, 5 columns, row 2, column 3 it is 4 x 2 + 0x100 + 2 = 0x10A;
// summed in 64 bits, then cut to 32.
uint32_t cell_address(const memory_win& w, int row, int column) {
  return static_cast<uint32_t>(static_cast<uint64_t>(w.columns - 1) * static_cast<uint64_t>(row) + w.top +
                               static_cast<uint64_t>(column) - 1);
}

void memory_edit_begin(xincell* list, int32_t row, int32_t column) {
  memory_win* w = windows.of_list(list);
  if (w == nullptr) return;
  const device_scope scope(w->record->device);
  // The editor opens only on a value cell whose word lies inside the region and is shown;
  // otherwise the clicked cell is unselected and editing stays off.
  if (column >= 1 && cell_address(*w, row, column) <= region_of(*w).high && !cell(*w, row, column).empty()) {
    incell_set_current(list, row, column);
    incell_layout(list, 1);
    return;
  }
  if (list->selection != nullptr) vlistUnselectRange(w->model, list->selection, row, column, 1, 1);
  incell_layout(list, 0);
}

void memory_edit_commit(xincell* list, const char* text, int code) {
  memory_win* w = windows.of_list(list);
  // Only a commit in a value column leads to a change.
  if (w == nullptr || code != INCELL_COMMIT || list->current_column < 1) return;
  {
    const device_scope scope(w->record->device);
    int row = list->current_row, column = list->current_column;
    const std::string place = std::string(w->view.name) + ":$" + format_hex_word(cell_address(*w, row, column));
    // The edit becomes a change command on the cell's address, so it goes through the same parser
    // as typed commands.
    const std::string line = "change " + place + " " + (text != nullptr ? text : "");
    // Parsed first to check it; nothing is submitted when the line is refused.
    if (parse_command_line(line.c_str()) == nullptr) {
      const std::string typed = text != nullptr ? text : "";
      error_report(parse_error_text != nullptr ? parse_error_text : "Invalid parameter");
      // The window is looked up again after the report, and w is used only if the window is still
      // there.
      if (windows.of_list(list) == nullptr) return;
      memory_update(*w);  // the cell shows the word again, not what was refused
      vlistSelectRange(w->model, list->selection, row, column, 1, 1);
      // The editor reopens on the same cell with the refused text, so it can be corrected.
      incell_edit_again(list, row, column, typed);
      return;
    }
    command_submit(line.c_str());
    // Also checked after the submit, before w is used again.
    if (windows.of_list(list) == nullptr) return;
    // The next word: column 1 of the next row after the last column; the
    // region's last word keeps the editor.
    if (cell_address(*w, row, column) < region_of(*w).high && ++column >= w->columns) {
      column = 1;
      ++row;
    }
    // The callback given to the list moves the view down one row of words and refills the grid,
    // returning true.
    incell_go_on(list, row, column, [w] {
      w->top += static_cast<uint32_t>(w->columns - 1);
      memory_update(*w);
      return true;
    });
  }
  gui_show_prompt();
}

// Only value cells can be selected.
void selection_filter(vlistview* view, vlistSelection* selection) {
  memory_win* w = windows.of_list(static_cast<xincell*>(view));
  if (w == nullptr || selection == nullptr) return;
  // Clears column 0 of every row from the selection, leaving only value cells selected.
  vlistUnselectRange(w->model, selection, 0, 0, vlistGetRowCount(w->model), 1);
}

void scroll_to_commit(memory_win& w, const std::string& text) {
  const device_scope scope(w.record->device);
  const std::string line = "go " + text;
  // The text is parsed as the address of a go command; if parsing fails or slot 2 holds no
  // address, nothing changes and the field keeps its text.
  if (parse_command_line(line.c_str()) == nullptr || parse_address_arg(2) == 0) return;
  w.top = cur_lexer->value[2].lo;
  memory_update(w);
  // The field is emptied only after a successful move.
  if (w.scroll_to != nullptr) vtextitemSetTextChars(w.scroll_to, "");
}

void scroll_to_notify(vtextview* view, vevent*, int reason) {
  if (reason != INCELL_COMMIT) return;
  for (memory_win& w : windows) {
    if (w.scroll_to != view) continue;
    char* s = vtextitemGetString(w.scroll_to);
    const std::string text = s != nullptr ? s : "";
    // The copy into text is made before the string is freed.
    vmemFree(s);
    scroll_to_commit(w, text);
    return;
  }
}

void memory_window_update(sim_window* record) {
  if (memory_win* w = windows.of(record)) memory_update(*w);
}

void memory_window_refresh(sim_window* record, int busy) {
  memory_win* w = windows.of(record);
  if (w == nullptr) return;
  incell_window_busy(w->dialog, w->list, busy);
}

void memory_window_close(sim_window* record) {
  memory_win* w = windows.of(record);
  if (w == nullptr) {
    // A record with no memory window is freed directly.
    window_record_free(record);
    return;
  }
  // The callback removes exactly this entry, compared by address, from windows.
  incell_window_end(record, w->dialog, w->list, w->model,
                    [w] { windows.remove_if([w](const memory_win& x) { return &x == w; }); });
}

int close_hook(vdialog* d, vevent*) {
  for (memory_win& w : windows)
    if (w.dialog == d) {
      memory_window_close(w.record);
      // The loop stops at the match instead of going on over a list the close can change.
      break;
    }
  return 1;
}

void attach_model(memory_win& w) {
  // On reopening, the old model is detached from the list first, then destroyed, and a new one is
  // made.
  if (w.model != nullptr) {
    vlistviewSetList(w.list, nullptr);
    vinstanceDestroy(w.model);
  }
  incell_allow(w.list, 1);
  incell_set_max(w.list, static_cast<int32_t>(TEXT_MAX));
  // Commits from the editor go to memory_edit_commit; edit start comes from memory_edit_begin,
  // given in register_memory_window.
  w.list->commit_notify = memory_edit_commit;
  w.model = vliststrCreate();
  vlistSetColumnCount(w.model, 2);
  vlistSetRowCount(w.model, 1);
  vlistviewSetList(w.list, w.model);
  vlistSetSelectionMode(w.model, w.list->selection, vlistONE_ONLY_SELECTION);
  vlistviewSetSelectionCallback(w.list, selection_filter);
  vlistSetRowCount(w.model, 0);
  if (w.scroll != nullptr) vdialogSetItemNotify(w.scroll, scrolled);
  if (w.scroll_to != nullptr) {
    w.scroll_to->notify = scroll_to_notify;
    vtextitemSetMaxChars(w.scroll_to, static_cast<int32_t>(SCROLL_TEXT_MAX));
  }
  // Measured after the list is set up, using the list's item font.
  measure_columns(w);
  vlistviewSetRowHeight(w.list, vlistsizeALL_ROWS, row_height(w));
}

}  // namespace

void memory_window_open(const char*) {
  if (cur_type == nullptr || cur_lexer == nullptr) return;
  // number -2 stands for no window number given.
  int number = -2, region = 0;
  bool have_address = false;
  uint32_t address = 0;
  // Reads the command's slots from 2 on: a 'W' slot gives the window number, '|' the region, 'I'
  // an address.
  for (int i = 2; i < LEXER_SLOTS && cur_lexer->has(i); ++i) {
    if (cur_lexer->kind[i] == 'W') number = static_cast<int>(cur_lexer->value[i].lo);
    if (cur_lexer->kind[i] == '|') region = cur_lexer->value[i].region;
    if (cur_lexer->kind[i] == 'I') {
      have_address = true;
      address = cur_lexer->value[i].lo;
    }
  }
  // With an address, the region that holds it in the named region's space.
  if (have_address) {
    // The region is switched only when the one holding the address is a valid index in the same
    // space.
    const int holding = find_memory_region(cur_type->regions[region].space, address);
    if (holding >= 0 && holding < cur_type->region_count &&
        cur_type->regions[holding].space == cur_type->regions[region].space)
      region = holding;
  }
  memory_win* w = nullptr;
  if (number != -2)
    if (sim_window* existing = window_find(SIMWIN_MEMORY, cur_device, number)) w = windows.of(existing);
  if (w == nullptr) {
    register_memory_window();
    vsliderScrollBarGetDefaultClass();
    vtextitemGetDefaultClass();
    xincell* list = nullptr;
    vcontrol* scroll = nullptr;
    vtextitem* scroll_to = nullptr;
    vdialog* d = load_window("Memory", vdialogGetDefaultClass(),
                             {need("Memory_List", xincellGetDefaultClass(), &list),
                              need("Mem_Scroll", vcontrolGetDefaultClass(), &scroll),
                              need("Scroll_To", vtextitemGetDefaultClass(), &scroll_to)});
    if (d == nullptr) return;
    // Without a given number, a free one is taken for this device.
    if (number == -2) number = window_number_free(cur_device, SIMWIN_MEMORY);
    sim_window* record = window_record_new(SIMWIN_MEMORY, cur_device, number, d);
    if (record == nullptr) {
      // When no record can be made, the loaded dialog is destroyed later and nothing is added to
      // windows.
      vinstanceDestroyLater(d);
      return;
    }
    w = &windows.emplace_back();
    // Each new window gets a fresh generation.
    w->generation = ++generations;
    w->record = record;
    w->dialog = d;
    w->list = list;
    w->scroll = scroll;
    w->scroll_to = scroll_to;
    w->view.window = record;
    // The record's hooks route refresh, update and close back to this file.
    record->refresh = memory_window_refresh;
    record->update = memory_window_update;
    record->close = memory_window_close;
    d->data = record;
    vwindowClassOf(d)->setNotify(d, memory_window_notify);
    vdialogSetCloseHook(d, close_hook);
    // At once too: the look's bar may be wider than the resource's.
    lay_out_dialog(d, {.main = w->list, .bar = w->scroll, .field = w->scroll_to});
    set_region(w->view, region);
    set_title(*w);
    main_view_open(record, ALIGN_CENTRE, ALIGN_CENTRE);
  }
  // New and reused windows alike take the region, title, top and a new model here, then fill the
  // grid.
  set_region(w->view, region);
  set_title(*w);
  // The given address, or the region's low address when none was given.
  w->top = have_address ? address : cur_type->regions[region].low;
  attach_model(*w);
  memory_update(*w);
}

void register_memory_window() {
  // The derived list class named here calls memory_edit_begin when editing begins.
  incell_derive("memincell", memory_edit_begin);
  register_window_kind(WCMD_MEMORY, memory_window_open);
}

// These accessors give null or 0 for a record that has no memory window.
const memory_view* memory_window_view(const sim_window* record) {
  const memory_win* w = windows.of(record);
  return w != nullptr ? &w->view : nullptr;
}
xincell* memory_window_list(const sim_window* record) {
  const memory_win* w = windows.of(record);
  return w != nullptr ? w->list : nullptr;
}
uint32_t memory_window_top(const sim_window* record) {
  const memory_win* w = windows.of(record);
  return w != nullptr ? w->top : 0;
}
int memory_window_columns(const sim_window* record) {
  const memory_win* w = windows.of(record);
  return w != nullptr ? w->columns : 0;
}
void memory_window_scroll_to(const sim_window* record, const char* text) {
  // A null text is handled as an empty string, which then goes through the same parse as the
  // field's text.
  if (memory_win* w = windows.of(record)) scroll_to_commit(*w, text != nullptr ? text : "");
}

}  // namespace gui
