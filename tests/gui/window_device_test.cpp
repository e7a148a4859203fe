// Every window acts on its own device: with two and three devices of
// different types, an edit or double click in the window of a device that
// is not the shown one changes that device alone, the window then shows
// what the device holds, a refused line is reported, and the shown device
// is the shown and current one again. Lines typed in the Command window and
// a macro's lines stay the shown device's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fw/widgets/lists/liststr.h"
#include "frontends/gui/asm_window.h"
#include "frontends/gui/breakpoint_window.h"
#include "frontends/gui/command_window.h"
#include "frontends/gui/incell.h"
#include "frontends/gui/list_window.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/memory_window.h"
#include "frontends/gui/register_window.h"
#include "frontends/gui/row_window.h"
#include "frontends/gui/session_window.h"
#include "frontends/gui/source_window.h"
#include "frontends/gui/stack_window.h"
#include "frontends/gui/watch_window.h"
#include "sim/asm/disasm.h"
#include "sim/cdb/coff.h"
#include "sim/cdb/frames.h"
#include "sim/cmd/breakpoints.h"
#include "sim/cmd/regfmt.h"
#include "sim/cmd/view_hooks.h"
#include "sim/cmd/watch.h"
#include "sim/engine/device/memory.h"
#include "sim/engine/device/regaccess.h"
#include "sim/expr/valfmt.h"
#include "tests/gui/cld_program.h"
#include "tests/gui/gui_window_support.h"

namespace {

constexpr const char* types[] = {"73521", "73547", "73583"};

// The devices made, the one whose window acts and the one shown.
struct layout {
  int devices;
  int acting;
  int shown;
};
constexpr layout layouts[] = {{2, 1, 0}, {2, 0, 1}, {3, 2, 1}, {3, 0, 2}};

// A peripheral row each type has and a register of it the user may write.
struct periph_pick {
  const char* periph;
  const char* reg;
};
periph_pick periph_of_type() {
  if (std::strcmp(cur_type->name, "73547") == 0) return {"codec", "cocr"};
  if (std::strcmp(cur_type->name, "73583") == 0) return {"rssi0", "cra0"};
  return {"ssi0", "cra0"};
}

std::string list_cell(gui::xincell* list, int row, int column) {
  const char* s = vliststrGetCell(static_cast<vliststr*>(list->list), row, column);
  return s != nullptr ? s : "";
}
int row_named(gui::xincell* list, const std::string& name) {
  for (int r = 0; r < vlistGetRowCount(list->list); ++r)
    if (list_cell(list, r, 0) == name) return r;
  return -1;
}
void commit(gui::xincell* list, int row, int column, const char* text) {
  gui::incell_edit_cell(list, row, column);
  ASSERT_TRUE(gui::incell_editing(list));
  vtextitemSetTextChars(list->entry, text);
  vtextviewClassOf(list->entry)->notifyClient(list->entry, nullptr, gui::INCELL_COMMIT);
  GuiWindowFixture::settle();
}

// A register of the current device as its window formats it; "-" when the
// type lacks it.
std::string register_text(const char* name) {
  int periph = 0, reg = 0;
  if (lookup_register(cur_device, name, &periph, &reg) == 0) return "-";
  std::string value;
  format_register_value(periph, reg, register_display_radix(periph_attrs(periph)[reg]), value);
  return value;
}
std::string breakpoints_text() {
  std::string out;
  for (const break_rec* b = cur_state->breakpoints; b != nullptr; b = b->next)
    out += "#" + std::to_string(b->number) + (b->enabled != 0 ? " on " : " off ") +
           std::to_string(b->operands.lo) + ";";
  return out;
}
std::string word_text(int space, uint32_t address) {
  std::string text;
  format_memory_word(space, address, 3, text);
  return text;
}
std::string instruction_at(uint32_t address) {
  dis_ea_info regs;
  if (!read_address_registers(regs)) return "?";
  return disassemble_row(SPACE_P, address, 0xFFFF, regs).instruction;
}

// main (lines 2-9) with code on line 4.
const char* program_text = "; one function\n"
                           "main:                   ; function\n"
                           "        move #2,x0      ; {\n"
                           "        nop\n"
                           "        nop\n"
                           "loop:   bra loop        ; }\n";
constexpr int program_line = 4;

// One window kind: how it opens on the selected device, what of its
// device's state the action touches, the action, and what the window shows
// of that state against what the device holds (both empty: nothing shown).
struct window_case {
  const char* name;
  int kind;
  int number;
  std::function<void()> open;
  std::function<std::string()> state;
  std::function<void(gui::sim_window*)> act;
  std::function<std::string(gui::sim_window*)> shows;
  std::function<std::string()> holds;
  bool refused = false;
  // The window's in-cell editor; null for a double click.
  std::function<gui::xincell*(gui::sim_window*)> editor = nullptr;
};

struct WindowDevice : GuiWindowFixture {
  cld_program program;
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::register_register_window();
    gui::register_memory_window();
    gui::register_asm_window();
    gui::register_source_window();
    gui::register_breakpoint_window();
    gui::register_calls_window();
    gui::register_watch_window();
    gui::register_command_window();
    gui::register_session_window();
    ASSERT_TRUE(program.build("windev", program_text));
  }
  // Back to the one device of a fresh start, without windows.
  static void reset() {
    gui::window_close_all(-2);
    settle();
    close_all_macros();
    free_all_devices();
    gui::script_reset();
    ASSERT_EQ(create_device(0, "73521"), 1);
    select_device(0);
  }
  static void submit(const std::string& line) {
    gui::command_submit(line.c_str());
    pump();
    settle();
  }
  // The devices of the layout, each with the window `open` gives it, the
  // layout's device shown last.
  static void make(const layout& l, const std::function<void()>& open) {
    for (int d = 0; d < l.devices; ++d) {
      if (d > 0) submit("device dv" + std::to_string(d) + " " + types[d]);
      submit("device dv" + std::to_string(d));
      open();
    }
    submit("device dv" + std::to_string(l.shown));
    submit("wsession");
    ASSERT_EQ(shown_device, l.shown);
  }
  // The Session window's title names the device it shows.
  static std::string session_title() {
    const gui::sim_window* w = gui::window_find(gui::SIMWIN_SESSION, -2);
    return w != nullptr && w->window != nullptr && w->window->title != nullptr ? w->window->title : "";
  }
  // `what` of every device, each made current in turn; the current device
  // is put back.
  static std::vector<std::string> of_each(int devices, const std::function<std::string()>& what) {
    const int previous = cur_device;
    std::vector<std::string> out;
    for (int d = 0; d < devices; ++d) {
      make_device_current(d);
      out.push_back(what());
    }
    make_device_current(previous);
    return out;
  }
  static int notices() {
    int n = 0;
    for (const gui::scripted_dialog& s : gui::scripted_shown()) n += s.kind == "notice";
    return n;
  }
  std::vector<window_case> cases() const {
    const std::string folder = program.folder;
    auto register_cell = [](gui::sim_window* w, const char* name) {
      gui::xincell* l = gui::register_window_list(w);
      const int row = row_named(l, name);
      return row >= 0 ? list_cell(l, row, 1) : "no row " + std::string(name);
    };
    auto register_edit = [](const char* name, const char* text) {
      return [name, text](gui::sim_window* w) {
        gui::xincell* l = gui::register_window_list(w);
        const int row = row_named(l, name);
        ASSERT_GE(row, 0) << name;
        commit(l, row, 1, text);
      };
    };
    auto both_periph_registers = [] { return register_text("cra0") + " " + register_text("cocr"); };
    auto memory_edit = [](const char* text) {
      return [text](gui::sim_window* w) { commit(gui::memory_window_list(w), 0, 1, text); };
    };
    auto asm_edit = [](const char* text) {
      return [text](gui::sim_window* w) { commit(gui::asm_window_view(w)->list, 0, 2, text); };
    };
    auto asm_open = [] {
      submit("change pc $100");
      submit("wasm");
    };
    auto asm_shows = [](gui::sim_window* w) { return list_cell(gui::asm_window_view(w)->list, 0, 2); };
    auto asm_state = [] { return instruction_at(0x100); };
    auto memory_open = [] { submit("wmemory x"); };
    auto memory_shows = [](gui::sim_window* w) { return list_cell(gui::memory_window_list(w), 0, 1); };
    auto memory_state = [] { return word_text(SPACE_X, 0); };
    auto register_editor = [](gui::sim_window* w) { return gui::register_window_list(w); };
    auto memory_editor = [](gui::sim_window* w) { return gui::memory_window_list(w); };
    auto asm_editor = [](gui::sim_window* w) { return gui::asm_window_view(w)->list; };
    return {
        {"a core register edited", gui::SIMWIN_REGISTER, 1, [] { submit("wregister"); },
         [] { return register_text("a0"); }, register_edit("a0", "$71"),
         [=](gui::sim_window* w) { return register_cell(w, "a0"); }, [] { return register_text("a0"); }, false,
         register_editor},
        {"a core register refused", gui::SIMWIN_REGISTER, 1, [] { submit("wregister"); },
         [] { return register_text("a0"); }, register_edit("a0", "zz"),
         [=](gui::sim_window* w) { return register_cell(w, "a0"); }, [] { return register_text("a0"); }, true,
         register_editor},
        {"a peripheral register edited", gui::SIMWIN_REGISTER, 2,
         [] { submit(std::string("wregister win2 ") + periph_of_type().periph); }, both_periph_registers,
         [](gui::sim_window* w) {
           // The register of the acting device's own peripheral row.
           const int previous = cur_device;
           make_device_current(w->device);
           const periph_pick p = periph_of_type();
           make_device_current(previous);
           gui::xincell* l = gui::register_window_list(w);
           const int row = row_named(l, p.reg);
           ASSERT_GE(row, 0) << p.reg;
           commit(l, row, 1, "$5");
         },
         [=](gui::sim_window* w) { return register_cell(w, periph_of_type().reg); },
         [] { return register_text(periph_of_type().reg); }, false, register_editor},
        {"a memory word edited", gui::SIMWIN_MEMORY, 1, memory_open, memory_state, memory_edit("$5a"), memory_shows,
         memory_state, false, memory_editor},
        {"a memory word refused", gui::SIMWIN_MEMORY, 1, memory_open, memory_state, memory_edit("zz"), memory_shows,
         memory_state, true, memory_editor},
        {"an instruction edited", gui::SIMWIN_ASSEMBLY, 0, asm_open, asm_state, asm_edit("clr a"), asm_shows,
         asm_state, false, asm_editor},
        {"an instruction refused", gui::SIMWIN_ASSEMBLY, 0, asm_open, asm_state, asm_edit("zzz"), asm_shows, asm_state,
         true, asm_editor},
        {"an address double clicked", gui::SIMWIN_ASSEMBLY, 0, asm_open, breakpoints_text,
         [](gui::sim_window* w) { gui::asm_window_double_click(w, 0); }, nullptr, nullptr},
        {"a source line double clicked", gui::SIMWIN_SOURCE, 0,
         [folder] {
           submit("path " + folder);
           submit("load prog.cld");
           submit("wsource");
         },
         breakpoints_text,
         [](gui::sim_window* w) {
           const gui::source_view* v = gui::source_window_view(w);
           gui::source_window_double_click(w, program_line - v->first_line + 1);
         },
         nullptr, nullptr},
        {"a breakpoint double clicked", gui::SIMWIN_BREAKPOINTS, 0,
         [] {
           submit("break p:$100");
           submit("wbreakpoint");
         },
         breakpoints_text, [](gui::sim_window* w) { gui::row_window_double_click(w, 0); },
         [](gui::sim_window* w) { return gui::row_window_cell(w, 0, 0); },
         [] { return cur_state->breakpoints != nullptr ? gui::breakpoint_row(*cur_state->breakpoints) : ""; }},
        {"a frame double clicked", gui::SIMWIN_CALLS, 0,
         [] {
           submit("change pc $100");
           submit("wcalls");
         },
         [] { return std::to_string(frame_current_index()); },
         [](gui::sim_window* w) { gui::row_window_double_click(w, 0); }, nullptr, nullptr},
        {"a watch double clicked", gui::SIMWIN_WATCH, 1, [] { submit("wwatch r0"); },
         [] {
           const gui::sim_window* w = gui::window_find(gui::SIMWIN_WATCH, cur_device, 1);
           return w != nullptr ? std::to_string(gui::watch_window_list(w)->entries.size()) : "none";
         },
         [](gui::sim_window* w) { gui::watch_window_double_click(w, 0); },
         [](gui::sim_window* w) { return std::to_string(gui::watch_window_rows(w)); },
         [] {
           const gui::sim_window* w = gui::window_find(gui::SIMWIN_WATCH, cur_device, 1);
           return w != nullptr ? std::to_string(gui::watch_window_list(w)->entries.size()) : "none";
         }},
    };
  }
};

TEST_F(WindowDevice, AWindowsActionChangesItsOwnDeviceAloneAndTheShownDeviceStays) {
  for (const window_case& c : cases()) {
    for (const layout& l : layouts) {
      SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(l.devices) + " devices, dv" +
                   std::to_string(l.acting) + " acting, dv" + std::to_string(l.shown) + " shown");
      reset();
      make(l, c.open);
      gui::sim_window* w = gui::window_find(c.kind, l.acting, c.number);
      ASSERT_NE(w, nullptr);
      const std::vector<std::string> before = of_each(l.devices, c.state);
      const int notices_before = notices();
      c.act(w);
      // Done at once: no run step queued for a device that only takes part
      // in runs, the prompt the shown device's again.
      EXPECT_FALSE(gui::run_chain_live());
      EXPECT_EQ(gui::prompt_text(), std::to_string(l.shown) + ">");
      settle();
      EXPECT_EQ(shown_device, l.shown);
      EXPECT_EQ(cur_device, l.shown);
      EXPECT_EQ(gui::prompt_text(), std::to_string(l.shown) + ">");
      EXPECT_EQ(session_title(), "Dv0" + std::to_string(l.shown) + " Session");
      // An edit goes on in the next cell.
      if (c.editor && !c.refused) {
        EXPECT_TRUE(gui::incell_editing(c.editor(w)));
      }
      const std::vector<std::string> after = of_each(l.devices, c.state);
      for (int d = 0; d < l.devices; ++d) {
        SCOPED_TRACE("dv" + std::to_string(d));
        if (d == l.acting && !c.refused) EXPECT_NE(after[static_cast<std::size_t>(d)], before[static_cast<std::size_t>(d)]);
        else EXPECT_EQ(after[static_cast<std::size_t>(d)], before[static_cast<std::size_t>(d)]);
      }
      EXPECT_EQ(notices(), notices_before + (c.refused ? 1 : 0));
      if (c.shows) {
        // Each device's window shows what its device holds, the acting
        // one's too, never the text typed into it.
        for (int d = 0; d < l.devices; ++d) {
          SCOPED_TRACE("window of dv" + std::to_string(d));
          gui::sim_window* dw = gui::window_find(c.kind, d, c.number);
          ASSERT_NE(dw, nullptr);
          const int previous = cur_device;
          make_device_current(d);
          const std::string held = c.holds();
          const std::string shown = c.shows(dw);
          make_device_current(previous);
          EXPECT_EQ(shown, held);
        }
      }
    }
  }
}

// The Command window's typed line, a menu's chooser line and a macro's
// lines run on the shown device, even with another device's window the
// last to act and another device left current, as a run's slice may leave
// it.
TEST_F(WindowDevice, TypedChosenAndMacroLinesRunOnTheShownDevice) {
  int load_selector = -1;
  for (int s = 0; s < gui::MENU_SELECTORS && load_selector < 0; ++s)
    if (gui::menu_table(s).name != nullptr && std::strcmp(gui::menu_table(s).name, "M_File_Load_OMF") == 0)
      load_selector = s;
  ASSERT_GE(load_selector, 0);
  const std::string macro = temp_file("window_device.cmd", "change a0 $33\n");
  for (const layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.devices) + " devices, dv" + std::to_string(l.acting) + " acting, dv" +
                 std::to_string(l.shown) + " shown");
    reset();
    make(l, [] { submit("wregister"); });
    submit("wcommand");
    gui::sim_window* w = gui::window_find(gui::SIMWIN_REGISTER, l.acting, 1);
    ASSERT_NE(w, nullptr);
    auto a0_of = [&] { return of_each(l.devices, [] { return register_text("a0"); }); };
    // Only the shown device's a0 differs between two snapshots.
    auto only_shown_changed = [&](const std::vector<std::string>& from, const std::vector<std::string>& to) {
      for (int d = 0; d < l.devices; ++d) {
        SCOPED_TRACE("dv" + std::to_string(d));
        const auto i = static_cast<std::size_t>(d);
        if (d == l.shown) EXPECT_NE(to[i], from[i]);
        else EXPECT_EQ(to[i], from[i]);
      }
      EXPECT_EQ(shown_device, l.shown);
    };
    const std::vector<std::string> before = a0_of();

    win::SetActiveWindow(w->window->native->hwnd);
    settle();
    commit(gui::register_window_list(w), row_named(gui::register_window_list(w), "a0"), 1, "$11");
    const std::vector<std::string> edited = a0_of();
    ASSERT_NE(edited[static_cast<std::size_t>(l.acting)], before[static_cast<std::size_t>(l.acting)]);

    win::SetActiveWindow(gui::command_dialog()->native->hwnd);
    settle();
    make_device_current(l.acting);
    type_keys("change a0 $22");
    press(0x0D);
    const std::vector<std::string> typed = a0_of();
    only_shown_changed(edited, typed);

    make_device_current(l.acting);
    gui::script_answer(gui::ANSWER_OK, program.folder + "/prog.cld");
    ASSERT_EQ(gui::menu_dispatch_selector(load_selector), 1);
    settle();
    const std::vector<std::string> loaded =
        of_each(l.devices, [] { return std::string(current_debug_info() != nullptr ? "loaded" : "-"); });
    for (int d = 0; d < l.devices; ++d)
      EXPECT_EQ(loaded[static_cast<std::size_t>(d)], d == l.shown ? "loaded" : "-") << "dv" << d;

    win::SetActiveWindow(w->window->native->hwnd);
    settle();
    ASSERT_EQ(cur_device, l.shown);
    gui::command_submit(macro.c_str());
    make_device_current(l.acting);
    pump();
    settle();
    only_shown_changed(typed, a0_of());
    EXPECT_EQ(cur_device, l.shown);
  }
}

// A load whose state leaves a device's slot empty closes the device's
// windows, as `device dvN x` does; made again, the device opens each
// window afresh, once, showing what it holds. The windows of a device
// the load replaces by one of its type stay and show the new one.
TEST_F(WindowDevice, ALoadThatDropsADeviceClosesItsWindows) {
  const std::string state = ::testing::TempDir() + "window_device_dv0.sim";
  const auto windows_of = [](int kind, int device) {
    int n = 0;
    for (const gui::sim_window* r : gui::window_records()) n += r->kind == kind && r->device == device;
    return n;
  };
  const auto shows_what_it_holds = [](const window_case& c, gui::sim_window* w) {
    if (!c.shows) return;
    const int previous = cur_device;
    make_device_current(w->device);
    const std::string held = c.holds();
    const std::string shown = c.shows(w);
    make_device_current(previous);
    EXPECT_EQ(shown, held);
  };
  for (const window_case& c : cases()) {
    for (const layout& l : {layout{3, 2, 1}, layout{3, 0, 2}}) {
      SCOPED_TRACE(std::string(c.name) + ": dv" + std::to_string(l.acting) + " acting, dv" +
                   std::to_string(l.shown) + " shown");
      reset();
      std::remove(state.c_str());
      submit("save s " + state);
      make(l, c.open);
      submit("load s " + state);
      ASSERT_EQ(device_insts[1], nullptr);
      EXPECT_EQ(shown_device, 0);
      for (const gui::sim_window* r : gui::window_records())
        EXPECT_TRUE(r->device <= 0) << "a window of dv" << r->device << " kind " << r->kind << " stays open";
      EXPECT_EQ(windows_of(c.kind, 0), 1);
      if (gui::sim_window* w = gui::window_find(c.kind, 0, c.number)) shows_what_it_holds(c, w);
      if (l.acting == 0) continue;
      submit("device dv" + std::to_string(l.acting));
      c.open();
      EXPECT_EQ(windows_of(c.kind, l.acting), 1);
      gui::sim_window* w = gui::window_find(c.kind, l.acting, c.number);
      ASSERT_NE(w, nullptr);
      shows_what_it_holds(c, w);
    }
  }
}

}  // namespace
