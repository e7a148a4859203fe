// The editor's walk after a commit, the same in every window edited in
// place: down one row (the last row keeps it), the rows scrolled one at a
// time only while that row is out of sight, so that the value just set
// stays in sight above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/gui/asm_window.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/memory_window.h"
#include "frontends/gui/register_window.h"
#include "fw/widgets/lists/liststr.h"
#include "sim/expr/valfmt.h"
#include "tests/gui/gui_window_support.h"

namespace {

// The three windows edited in place, and which row takes the commit: the middle visible row, the
// last wholly visible row, or the list's last row.
enum class kind { registers, memory, assembly };
enum class place { middle, last_visible, last };

// One parameter set. scrolled is the index into the rows in sight before the commit of the row
// expected first in sight after it: 0 means no scroll, 1 means one row.
struct walk_case {
  const char* name;
  kind window;
  place where;
  int scrolled;                  // rows the list moves by
  const char* periph = nullptr;  // of a Register window
};

// gtest prints a parameter through PrintTo, so failure messages name the case instead of dumping
// its bytes.
void PrintTo(const walk_case& c, std::ostream* out) { *out << c.name; }

// Turns a null cell into an empty string, so callers can compare and test emptiness without a null
// check.
std::string cell(gui::xincell* l, int row, int column) {
  const char* s = vliststrGetCell(static_cast<vliststr*>(l->list), row, column);
  return s != nullptr ? s : "";
}

// The rows wholly in sight, by the text of their first column.
std::vector<std::string> in_sight(gui::xincell* l) {
  // A row counts only if its whole cell height fits in the content rectangle. With content at y 0,
  // height 100, a row at y 90 of height 16 ends at 106 and is left out. Rows with an empty first
  // cell are skipped too.
  std::vector<std::string> out;
  const vrect& content = l->content;
  for (int r = 0; r < vlistGetRowCount(l->list); ++r) {
    vrectLong c;
    // The long rectangle holds a cell's position however far down the list the row lies.
    vlistviewGetCellLongRect(l, r, 0, &c);
    if (c.y >= content.y && c.y + c.height <= content.y + content.height && !cell(l, r, 0).empty())
      out.push_back(cell(l, r, 0));
  }
  return out;
}

// All three window kinds are registered up front, so any case can open its own window.
struct EditorWalk : GuiWindowFixture, ::testing::WithParamInterface<walk_case> {
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::register_register_window();
    gui::register_memory_window();
    gui::register_asm_window();
  }
  // Opens the window; for the last row, brings it to the bottom of the list.
  gui::xincell* open(kind k, bool at_end, const char* periph) {
    switch (k) {
      case kind::registers: {
        // With a peripheral name the command becomes "wregister <name>"; without one the window
        // shows the core.
        gui::command_submit(periph != nullptr ? (std::string("wregister ") + periph).c_str() : "wregister");
        // The command is processed only after settling, so the window is looked up afterwards.
        settle();
        gui::xincell* l = gui::register_window_list(gui::window_find(gui::SIMWIN_REGISTER, 0));
        if (at_end) vlistviewScrollToCell(l, vlistGetRowCount(l->list) - 1, 0);
        return l;
      }
      case kind::memory: {
        gui::command_submit("wmemory xi");
        settle();
        const gui::sim_window* w = gui::window_find(gui::SIMWIN_MEMORY, 0);
        gui::xincell* l = gui::memory_window_list(w);
        if (at_end) {
          // The region's last word in the last cell of the last row.
          const mem_region* xi = nullptr;
          // Takes the first region named "xi" in the current type; the loop stops once one is
          // found.
          for (int i = 0; i < cur_type->region_count && xi == nullptr; ++i)
            if (std::string(cur_type->regions[i].name) == "xi") xi = &cur_type->regions[i];
          // Every column but the first holds a word, so a screen holds rows times (columns - 1)
          // words. With 10 rows and 9 columns that is 80, and starting at high + 1 - 80 puts the
          // word at high in the last cell of the last row.
          const uint32_t words = static_cast<uint32_t>(vlistGetRowCount(l->list) * (gui::memory_window_columns(w) - 1));
          gui::memory_window_scroll_to(w, ("$" + format_hex_word(xi->high + 1 - words)).c_str());
        }
        return l;
      }
      case kind::assembly: {
        // Three instructions are assembled and pc is set before "wasm", so the window opens on
        // real code.
        for (const char* line :
             {"asm p:$100 move #$0,r1", "asm p:$102 move #$80,r2", "asm p:$104 do #8,$110", "change pc $100", "wasm"})
          gui::command_submit(line);
        settle();
        const gui::sim_window* w = gui::window_find(gui::SIMWIN_ASSEMBLY, 0);
        gui::xincell* l = gui::asm_window_view(w)->list;
        // Program space ends at $ffff, one word of nothing a row.
        const int rows = vlistGetRowCount(l->list);
        if (at_end)
          gui::asm_window_scroll_to(w, ("$" + format_hex_word(static_cast<uint32_t>(0x10000 - rows))).c_str());
        return l;
      }
    }
    // Only reached for a kind outside the switch; the test's ASSERT_NE then stops the case.
    return nullptr;
  }
  static int edited_column(kind k, gui::xincell* l) {
    if (k == kind::registers) return 1;
    if (k == kind::assembly) return 2;
    // The assembly window takes column 2 and registers take column 1.
    return vlistGetColumnCount(l->list) - 1;  // the last: the next cell is on the next row
  }
  // A value each window accepts. The test checks that the newest history line ends with it.
  static const char* value(kind k) { return k == kind::registers ? "$1" : k == kind::memory ? "$77" : "nop"; }
};

TEST_P(EditorWalk, TheValueSetStaysInSightAndTheEditorMovesDownOneRow) {
  const walk_case& c = GetParam();
  gui::xincell* l = open(c.window, c.where == place::last, c.periph);
  ASSERT_NE(l, nullptr);
  // At least four rows must be in sight so that the middle row and the last one differ and a row
  // below the middle exists.
  const std::vector<std::string> before = in_sight(l);
  ASSERT_GE(before.size(), 4u);
  const std::string previous_line = command_history_line(0);
  // The middle is before[size / 2], for example index 4 of 9. Otherwise it is the last row in
  // sight, which for place::last is also the list's last row, since open scrolled there.
  const std::string committed = c.where == place::middle ? before[before.size() / 2] : before.back();
  int row = 0;
  while (row < vlistGetRowCount(l->list) && cell(l, row, 0) != committed) ++row;
  if (c.where == place::last) {
    // Rows after the committed one may be empty, left by a peripheral's hidden registers, and
    // still count as the end.
    ASSERT_TRUE(row + 1 == vlistGetRowCount(l->list) || cell(l, row + 1, 0).empty()) << "not the last row";
  }
  const int column = edited_column(c.window, l);
  gui::incell_edit_cell(l, row, column);
  ASSERT_TRUE(gui::incell_editing(l));
  vtextitemSetTextChars(l->entry, value(c.window));
  // The commit is sent as the entry's own notification, the same path a key in the editor takes.
  vtextviewClassOf(l->entry)->notifyClient(l->entry, nullptr, gui::INCELL_COMMIT);
  settle();
  // A taken value adds a new history line, so the newest line must differ from the one read before
  // the commit.
  const std::string line = command_history_line(0);
  ASSERT_NE(line, previous_line) << "the value was not taken";
  ASSERT_TRUE(line.ends_with(value(c.window))) << line;

  const std::vector<std::string> after = in_sight(l);
  ASSERT_FALSE(after.empty());
  // The first row in sight afterwards must be before[scrolled], so a scroll by more rows, or none
  // where one is needed, fails here.
  EXPECT_EQ(after.front(), before[static_cast<std::size_t>(c.scrolled)]) << "the rows moved by another count";
  ASSERT_TRUE(gui::incell_editing(l));
  // The editor's row is identified by its first-column text, as in the before and after lists.
  const std::string editing = cell(l, l->current_row, 0);
  EXPECT_NE(std::find(after.begin(), after.end(), editing), after.end()) << editing << " is out of sight";
  const auto shown = std::find(after.begin(), after.end(), committed);
  ASSERT_NE(shown, after.end()) << committed << " went out of sight";
  if (c.where == place::last) {
    EXPECT_EQ(editing, committed) << "the last row keeps the editor";
    EXPECT_EQ(l->current_column, column);
  } else {
    // The row below the committed one must itself be in sight, so both the set value and the
    // editor show.
    ASSERT_NE(shown + 1, after.end());
    EXPECT_EQ(editing, *(shown + 1)) << "the editor is on the row below the one committed";
    // A memory commit on the last column wraps to column 1, the first word of the next row; the
    // other windows keep the column.
    EXPECT_EQ(l->current_column, c.window == kind::memory ? 1 : column);
  }
}

// The name generator makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(EveryWindow, EditorWalk,
                         ::testing::Values(walk_case{"RegisterMiddleRow", kind::registers, place::middle, 0},
                                           walk_case{"RegisterLastVisibleRow", kind::registers, place::last_visible, 1},
                                           walk_case{"RegisterLastRow", kind::registers, place::last, 0},
                                           // Its hidden registers leave empty rows below the last.
                                           walk_case{"RegisterLastRowOfAPeripheral", kind::registers, place::last, 0,
                                                     "count"},
                                           walk_case{"MemoryMiddleRow", kind::memory, place::middle, 0},
                                           walk_case{"MemoryLastVisibleRow", kind::memory, place::last_visible, 1},
                                           walk_case{"MemoryLastRow", kind::memory, place::last, 0},
                                           walk_case{"AssemblyMiddleRow", kind::assembly, place::middle, 0},
                                           walk_case{"AssemblyLastVisibleRow", kind::assembly, place::last_visible, 1},
                                           walk_case{"AssemblyLastRow", kind::assembly, place::last, 0}),
                         [](const ::testing::TestParamInfo<walk_case>& info) { return std::string(info.param.name); });

}  // namespace
