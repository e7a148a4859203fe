// Every field whose text goes into a command holds no more than the
// command runs: a paste or a key past the field's limit beeps and adds
// nothing beyond, a completion with no room is not made, and a committed
// edit runs exactly what the field shows. In the Windows and Motif looks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fw/data/pref.h"
#include "fw/widgets/look/laf.h"
#include "frontends/gui/asm_window.h"
#include "frontends/gui/command_window.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/memory_window.h"
#include "frontends/gui/register_window.h"
#include "frontends/gui/windows.h"
#include "sim/cmd/dispatch.h"
#include "sim/expr/valfmt.h"
#include "tests/gui/dialog_form_support.h"

namespace {

// The look in force for one pass, the one before it back at its end.
struct InLook {
  std::string kept;
  explicit InLook(const char* laf) {
    const char* was = vprefGetString(vprefGetDefaultDict(), vscribeLiteral("laf"));
    kept = was != nullptr ? was : "";
    choose(laf);
  }
  ~InLook() { choose(kept.c_str()); }
  static void choose(const char* laf) {
    vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), laf);
    _vlafRebuildCurrent();
    if (std::string(laf) == "motif") {
      EXPECT_EQ(vlafGetCurrent()->id, vlafMOTIF);
    } else if (std::string(laf) == "windows") {
      EXPECT_EQ(vlafGetCurrent()->id, vlafWINDOWS);
    }
  }
};
constexpr const char* LOOKS[] = {"windows", "motif"};

struct FieldLimits : DialogFormTest {
  static std::string text_of(vtextitem* i) {
    char* s = vtextitemGetString(i);
    std::string out = s != nullptr ? s : "";
    vmemFree(s);
    return out;
  }
  static void paste(const std::string& text) {
    win::test::SetClipboardText(text);
    win::test::KeyDown(win::VK_CONTROL);
    win::test::Type("v");
    win::test::KeyUp(win::VK_CONTROL);
    settle();
  }
  static void activate(vwindow* w) {
    win::SetActiveWindow(w->native->hwnd);
    settle();
  }
  // The field, focused in its active window, takes a paste over its whole
  // text and then a key at its end: it ends holding the paste's first
  // `max` characters, with a beep for each refusal.
  static void holds_at_most(vtextitem* field, std::size_t max, const std::string& pasted) {
    ASSERT_NE(field, nullptr);
    ASSERT_GT(pasted.size(), max);
    if (field->text != nullptr && field->selection != nullptr)
      vtextSetSelectionRange(field->text, field->selection, 0, field->text->length);
    int beeps = win::test::BeepCount();
    paste(pasted);
    EXPECT_EQ(text_of(field), pasted.substr(0, max)) << "the paste fills the field's room";
    EXPECT_GT(win::test::BeepCount(), beeps);
    press(win::VK_END);
    beeps = win::test::BeepCount();
    type_keys("7");
    EXPECT_EQ(text_of(field), pasted.substr(0, max)) << "a key past the room adds nothing";
    EXPECT_GT(win::test::BeepCount(), beeps);
  }
  static void enable_all(vdialogItemList* list) {
    for (int k = 0; k < vobjectListCount(list); ++k) {
      auto* item = static_cast<vdialogItem*>(vobjectListAt(list, k));
      vdialogEnableItem(item);
      if (vcontainerIsContainer(item) && !vclassIsSubclass(item->cls, vcomboboxGetDefaultClass()))
        enable_all(vcontainerGetItemList(static_cast<vcontainer*>(item)));
    }
  }
  // The editor begun on a cell, given the keyboard as a user's click in it
  // gives it.
  static vtextitem* editor(vwindow* w, gui::xincell* l) {
    if (!gui::incell_editing(l)) return nullptr;
    win::test::Click(screen_point(w, l->entry, 4, l->entry->rect.height / 2));
    settle();
    return l->entry;
  }
  static vtextitem* item_of(gui::sim_window* w, const char* tag) {
    return reinterpret_cast<vtextitem*>(vdialogFindItem(reinterpret_cast<vdialog*>(w->window), N(tag)));
  }
};

// A line of ones added up: "evaluate 1+1+...", `length` characters.
std::string sum_line(const char* head, std::size_t length) {
  std::string s = head;
  while (s.size() < length) s += s.size() + 2 <= length ? "+1" : " ";
  return s;
}

}  // namespace

// The line: "ev 00000" and 49 times "+0001" (253 characters), End,
// a blank. "evaluate" in its place would make 260: the completion is not
// made, the entry keeps what was typed, and Return refuses the line as
// too long rather than running its first 254 characters (48, not 49).
TEST_F(FieldLimits, TheCommandEntryMakesNoCompletionItHasNoRoomFor) {
  gui::register_command_window();
  std::string line = "ev 00000";
  for (int i = 0; i < 49; ++i) line += "+0001";
  ASSERT_EQ(line.size(), 253u);
  for (const char* look : LOOKS) {
    SCOPED_TRACE(look);
    InLook in(look);
    clear_command_history();
    gui::command_submit("wcommand");
    settle();
    clear_command_history();
    vdialog* d = gui::command_dialog();
    ASSERT_NE(d, nullptr);
    activate(d);
    auto* entry = reinterpret_cast<vtextitem*>(vdialogFindItem(d, N("Command_Line")));
    vdialogSetFocusItem(d, entry);
    paste(line);
    press(win::VK_END);
    const int beeps = win::test::BeepCount();
    type_keys(" ");
    EXPECT_EQ(text_of(entry), line + " ");
    EXPECT_GT(win::test::BeepCount(), beeps);
    press(win::VK_RETURN);
    EXPECT_EQ(command_history_count(), 0) << command_history_line(0);
    EXPECT_EQ(text_of(entry), line + " ") << "a refused line stays";
    // A completion with room is made as before.
    vtextitemSetTextChars(entry, "");
    type_keys("ev 1+1 ");
    EXPECT_EQ(text_of(entry).substr(0, 9), "evaluate ");
    // Return's completion may bring a line to the parser's 255: it runs
    // and goes into the history whole, and its row, shown whole in the
    // row's editor and changed there in one place, runs whole (not its
    // first 254).
    const std::string sum = "0" + line.substr(8);  // 0+0001+...: 49
    const std::string full = "evaluate " + sum;
    ASSERT_EQ(full.size(), 255u);
    press(win::VK_ESCAPE);
    settle();
    paste("ev " + sum);
    press(win::VK_RETURN);
    ASSERT_EQ(command_history_count(), 1) << gui::last_error_text();
    EXPECT_EQ(command_history_line(0), full);
    gui::xincell* h = gui::command_history();
    gui::incell_edit_cell(h, vlistGetRowCount(h->list) - 1, 0);
    settle();
    vtextitem* row = editor(d, h);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text_of(row), full) << "the row's editor shows the whole row";
    vtextSetSelectionRange(row->text, row->selection, 9, 10);
    type_keys("1");
    const std::string edited = text_of(row);
    EXPECT_EQ(edited, "evaluate 1" + full.substr(10)) << "a character typed over one selected fits";
    press(win::VK_RETURN);
    ASSERT_EQ(command_history_count(), 2) << gui::last_error_text();
    EXPECT_EQ(command_history_line(0), edited) << "the row runs as it showed";
    gui::window_close_all(-2);
    settle();
  }
}

// The in-cell editors and the windows' "Scroll_To" fields: each holds what
// its line runs, and a committed edit runs exactly what it showed.
TEST_F(FieldLimits, EveryWindowFieldHoldsWhatItsLineRuns) {
  gui::register_command_window();
  gui::register_register_window();
  gui::register_memory_window();
  gui::register_asm_window();
  const std::string history_row = sum_line("evaluate 1", 254);
  const std::string sum = sum_line("1", 40);  // 1+1+...: the first 29 characters add up 15
  struct field {
    const char* name;
    std::size_t max;
    std::string pasted;
    // Opens the window, begins the edit and gives the field, focused.
    std::function<vtextitem*()> open;
    // The line a commit must run with the text held; empty: not submitted.
    std::function<std::string(const std::string&)> line;
  };
  std::string address;
  gui::xincell* edited = nullptr;  // the in-cell editor of the field, if it is one
  const field fields[] = {
      {"Command_History", 254, history_row + "+1+1",
       [&] {
         gui::command_submit("wcommand");
         gui::command_submit(history_row.c_str());
         settle();
         activate(gui::command_dialog());
         gui::xincell* h = gui::command_history();
         for (int r = 0; r < vlistGetRowCount(h->list); ++r)
           if (const char* row = vliststrGetCell(static_cast<vliststr*>(h->list), r, 0); row != nullptr && row == history_row)
             gui::incell_edit_cell(h, r, 0);
         settle();
         return editor(gui::command_dialog(), h);
       },
       [](const std::string& held) { return held; }},
      {"Register value", 29, sum,
       [&] {
         gui::command_submit("wregister");
         settle();
         gui::sim_window* w = gui::window_find(gui::SIMWIN_REGISTER, 0, -2);
         activate(w->window);
         gui::xincell* l = gui::register_window_list(w);
         edited = l;
         for (int r = 0; r < vlistGetRowCount(l->list); ++r)
           if (const char* name = vliststrGetCell(static_cast<vliststr*>(l->list), r, 0); std::string(name) == "r0")
             gui::incell_edit_cell(l, r, 1);
         settle();
         return editor(w->window, l);
       },
       [](const std::string& held) { return "change r0 " + held; }},
      {"Memory word", 29, sum,
       [&] {
         gui::command_submit("wmemory xi");
         settle();
         gui::sim_window* w = gui::window_find(gui::SIMWIN_MEMORY, 0);
         activate(w->window);
         gui::xincell* l = gui::memory_window_list(w);
         edited = l;
         gui::incell_edit_cell(l, 0, 2);
         settle();
         address = "xi:$" + format_hex_word(gui::memory_window_top(w) + 1);
         return editor(w->window, l);
       },
       [&](const std::string& held) { return "change " + address + " " + held; }},
      {"Memory Scroll_To", 199, std::string(210, '1'),
       [&] {
         gui::command_submit("wmemory xi");
         settle();
         gui::sim_window* w = gui::window_find(gui::SIMWIN_MEMORY, 0);
         activate(w->window);
         vtextitem* f = item_of(w, "Scroll_To");
         vdialogSetFocusItem(reinterpret_cast<vdialog*>(w->window), f);
         settle();
         return f;
       },
       nullptr},
      {"Assembly instruction", 99, "nop" + std::string(110, ' '),
       [&] {
         gui::command_submit("change pc $100");
         gui::command_submit("wasm");
         settle();
         gui::sim_window* w = gui::window_find(gui::SIMWIN_ASSEMBLY, 0);
         activate(w->window);
         gui::xincell* l = gui::asm_window_view(w)->list;
         edited = l;
         gui::incell_edit_cell(l, 0, 2);
         settle();
         address = vliststrGetCell(static_cast<vliststr*>(l->list), 0, 0);
         return editor(w->window, l);
       },
       [&](const std::string& held) { return "asm p:$" + address + " " + held; }},
      {"Assembly Scroll_To", 199, std::string(210, '1'),
       [&] {
         gui::command_submit("wasm");
         settle();
         gui::sim_window* w = gui::window_find(gui::SIMWIN_ASSEMBLY, 0);
         activate(w->window);
         vtextitem* f = item_of(w, "Scroll_To");
         vdialogSetFocusItem(reinterpret_cast<vdialog*>(w->window), f);
         settle();
         return f;
       },
       nullptr},
  };
  for (const char* look : LOOKS) {
    InLook in(look);
    for (const field& f : fields) {
      SCOPED_TRACE(std::string(look) + ": " + f.name);
      edited = nullptr;
      vtextitem* entry = f.open();
      holds_at_most(entry, f.max, f.pasted);
      if (HasFatalFailure()) return;
      if (f.line) {
        clear_command_history();
        const std::string held = text_of(entry);
        press(win::VK_RETURN);
        if (command_history_count() == 0) ADD_FAILURE() << "nothing ran: " << gui::last_error_text();
        else EXPECT_EQ(command_history_line(0), f.line(held)) << "the commit runs what the field showed";
        // The editor goes on to the next cell and shows that cell's text
        // from its start, not scrolled to where the long text's end was:
        // what Return would run there is in sight.
        if (edited != nullptr) {
          EXPECT_TRUE(gui::incell_editing(edited));
          EXPECT_FALSE(text_of(edited->entry).empty());
          EXPECT_EQ(edited->entry->scrollX, 0) << "the next cell's editor shows " << text_of(edited->entry);
        }
      }
      gui::window_close_all(-2);
      settle();
    }
  }
}

// Every command dialog's fields, as its table gives them: each holds its
// limit and no more. Fields together past the line's 255 characters are
// refused with the parser's message (the map-form tests show that).
TEST_F(FieldLimits, EveryDialogFieldHoldsItsLimit) {
  for (const char* look : LOOKS) {
    InLook in(look);
    int filled = 0;
    for (const auto& part : {gui::break_exec_fields(), gui::device_mem_fields(), gui::stream_log_fields()})
      for (const gui::field_limit& f : part) {
        SCOPED_TRACE(std::string(look) + ": " + f.resource + " " + f.container + "/" + f.item);
        gui::dialog_state* state = gui::dialog_by_resource(f.resource);
        ASSERT_NE(state, nullptr);
        vconfirm* d = open_afresh(state->entry->menu_command, f.resource);
        ASSERT_NE(d, nullptr);
        vdialogItem* i = item(d, f.item, f.container);
        ASSERT_NE(i, nullptr) << "the table names an item of the form";
        vtextitem* field = vclassIsSubclass(i->cls, vcomboboxGetDefaultClass())
                               ? static_cast<vcomboboxStandard*>(i)->entry
                               : reinterpret_cast<vtextitem*>(i);
        if (field == nullptr || field->modifiable == 0) {
          EXPECT_TRUE(field == nullptr || vtextitemGetMaxChars(field) == static_cast<int>(f.max));
          continue;  // a choice, not typed into
        }
        EXPECT_EQ(vtextitemGetMaxChars(field), static_cast<int>(f.max));
        // A field the dialog shows disabled is enabled here: the limit is
        // the field's, whatever the state of the choices.
        enable_all(vdialogGetItemList(d));
        click_item(d, field);
        holds_at_most(field, f.max, std::string(f.max + 5, '1'));
        ++filled;
      }
    EXPECT_GE(filled, 30) << "the fields were typed into, not skipped";
  }
  EXPECT_EQ(gui::undeclared_field_reads(), 0);
}
