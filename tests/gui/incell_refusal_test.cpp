// A value the simulator refuses, edited in place as a user edits it: a
// click on the cell, the text typed, Return; the error notice dismissed
// with Return; the correction typed at once. The entry is there again
// with the refused text selected and the keyboard in it, so the
// correction replaces the text and runs. In the Register, Memory and
// Assembly windows, in the Win95 and Motif looks, on the framework's
// notices and the platform's input; alone and beside a second device,
// which takes part in runs and so is paused and resumed round the notice.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fw/data/pref.h"
#include "fw/widgets/choosers/notice.h"
#include "fw/widgets/look/laf.h"
#include "frontends/gui/asm_window.h"
#include "frontends/gui/fw_dialogs.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/memory_window.h"
#include "frontends/gui/register_window.h"
#include "fw/widgets/lists/liststr.h"
#include "sim/cmd/regfmt.h"
#include "sim/expr/valfmt.h"
#include "tests/gui/gui_window_support.h"

namespace {

enum class kind { registers, memory, assembly };

struct refusal_case {
  const char* name;
  kind window;
  const char* look;
  const char* refused;     // typed first; the simulator refuses it
  const char* correction;  // typed after the notice
  const char* beside = nullptr;  // the type of a second device, or none
  int device = 0;                // the edited window's device (1: the second, not shown)
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

struct InCellRefusal : GuiWindowFixture, ::testing::WithParamInterface<refusal_case> {
  std::string kept_look;
  void SetUp() override {
    GuiWindowFixture::SetUp();
    const char* was = vprefGetString(vprefGetDefaultDict(), vscribeLiteral("laf"));
    kept_look = was != nullptr ? was : "";
    choose_look(GetParam().look);
    vnoticeGetDefaultClass();
    gui::install_dialog_services(&gui::framework_dialogs());
    gui::register_register_window();
    gui::register_memory_window();
    gui::register_asm_window();
  }
  void TearDown() override {
    gui::install_dialog_services(nullptr);
    GuiWindowFixture::TearDown();
    choose_look(kept_look.c_str());
  }
  static void choose_look(const char* laf) {
    vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), laf);
    _vlafRebuildCurrent();
  }
  static std::string cell(gui::xincell* l, int row, int column) {
    const char* s = vliststrGetCell(static_cast<vliststr*>(l->list), row, column);
    return s != nullptr ? s : "";
  }
  // The window opened and made active; its list and the cell edited.
  struct opened {
    gui::sim_window* record = nullptr;
    gui::xincell* list = nullptr;
    int row = 0, column = 0;
  };
  static opened open(kind k, int device) {
    opened o;
    // The window is opened with its device shown, then dv0 is shown again.
    if (device != 0) gui::command_submit(("device dv" + std::to_string(device)).c_str());
    switch (k) {
      case kind::registers: {
        gui::command_submit("wregister");
        settle();
        o.record = gui::window_find(gui::SIMWIN_REGISTER, device);
        o.list = gui::register_window_list(o.record);
        while (o.row < vlistGetRowCount(o.list->list) && cell(o.list, o.row, 0) != "r0") ++o.row;
        o.column = 1;
        break;
      }
      case kind::memory:
        gui::command_submit("wmemory x $10");
        settle();
        o.record = gui::window_find(gui::SIMWIN_MEMORY, device);
        o.list = gui::memory_window_list(o.record);
        o.column = 1;
        break;
      case kind::assembly:
        gui::command_submit("asm p:$100 nop");
        gui::command_submit("change pc $100");
        gui::command_submit("wasm");
        settle();
        o.record = gui::window_find(gui::SIMWIN_ASSEMBLY, device);
        o.list = gui::asm_window_view(o.record)->list;
        o.column = 2;
        break;
    }
    if (device != 0) {
      gui::command_submit("device dv0");
      settle();
    }
    return o;
  }
  // What the correction left in the simulator.
  static std::string word(const char* region, uint32_t address) {
    std::string text;
    for (int i = 0; i < cur_type->region_count; ++i)
      if (std::string(cur_type->regions[i].name) == region)
        format_memory_word(cur_type->regions[i].space, address, 3, text);
    return text;
  }
  static std::string edited_value(kind k) {
    uint32_t v = 0;
    switch (k) {
      case kind::registers: return read_named("r0", &v) ? std::to_string(v) : "?";
      case kind::memory: return word("x", 0x10);
      case kind::assembly: return word("p", 0x100);
    }
    return {};
  }
};

TEST_P(InCellRefusal, TheCorrectionTypedAfterTheNoticeReplacesTheRefusedTextAndRuns) {
  const refusal_case& c = GetParam();
  if (c.beside != nullptr) {
    gui::command_submit((std::string("device dv1 ") + c.beside).c_str());
    gui::command_submit("device dv0");
    settle();
  }
  opened o = open(c.window, c.device);
  ASSERT_NE(o.record, nullptr);
  ASSERT_LT(o.row, vlistGetRowCount(o.list->list));
  auto* w = reinterpret_cast<vwindow*>(o.record->window);
  win::SetActiveWindow(w->native->hwnd);
  settle();
  auto value = [&] {
    const gui::device_scope scope(c.device);
    return edited_value(c.window);
  };
  const std::string before = value();
  ASSERT_FALSE(before.empty());
  const std::string shown = cell(o.list, o.row, o.column);

  vlistviewScrollToCell(o.list, o.row, o.column);
  settle();
  vrect r;
  vlistviewGetCellRect(o.list, o.row, o.column, &r);
  win::test::Click(screen_point(w, o.list, r.x - o.list->rect.x + 4, r.y - o.list->rect.y + r.height / 2));
  settle();
  ASSERT_TRUE(gui::incell_editing(o.list)) << "the click began no edit";
  // The refused text, Return, and Return again for the notice.
  type_keys(std::string(c.refused) + "\n\n");
  EXPECT_STRNE(gui::last_error_text(), "") << "nothing was refused";
  EXPECT_EQ(value(), before);
  EXPECT_EQ(cell(o.list, o.row, o.column), shown) << "the cell shows the refused text";
  ASSERT_TRUE(gui::incell_editing(o.list)) << "the entry is gone";
  EXPECT_EQ(o.list->current_row, o.row);
  char* kept = vtextitemGetString(o.list->entry);
  EXPECT_STREQ(kept, c.refused);
  vmemFree(kept);
  EXPECT_TRUE((o.list->entry->flags & vdialogItemFOCUSED) != 0) << "the entry has not the keyboard";
  EXPECT_EQ(win::test::ActiveWindow(), w->native->hwnd) << "the notice left the activation elsewhere";

  type_keys(std::string(c.correction) + "\n");
  EXPECT_NE(value(), before) << "the correction did not run: " << command_history_line(0);
  EXPECT_EQ(shown_device, 0) << "the device shown changed";
  const std::string line = command_history_line(0);
  EXPECT_EQ(line.find(c.refused), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(c.correction)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWindowsTwoLooks, InCellRefusal,
    ::testing::Values(refusal_case{"RegisterWin95", kind::registers, "win95", "zz", "5"},
                      refusal_case{"RegisterMotif", kind::registers, "motif", "zz", "5"},
                      refusal_case{"MemoryWin95", kind::memory, "win95", "zz", "$5"},
                      refusal_case{"MemoryMotif", kind::memory, "motif", "zz", "$5"},
                      refusal_case{"AssemblyWin95", kind::assembly, "win95", "zzz", "clr a"},
                      refusal_case{"AssemblyMotif", kind::assembly, "motif", "zzz", "clr a"},
                      refusal_case{"RegisterBesideA73547", kind::registers, "win95", "zz", "5", "73547"},
                      refusal_case{"MemoryBesideA73583", kind::memory, "motif", "zz", "$5", "73583"},
                      refusal_case{"AssemblyBesideA73521", kind::assembly, "win95", "zzz", "clr a", "73521"},
                      refusal_case{"RegisterOfTheOther73547", kind::registers, "motif", "zz", "5", "73547", 1},
                      refusal_case{"MemoryOfTheOther73583", kind::memory, "win95", "zz", "$5", "73583", 1},
                      refusal_case{"AssemblyOfTheOther73521", kind::assembly, "motif", "zzz", "clr a", "73521", 1}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

}  // namespace
