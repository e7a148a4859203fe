// The breakpoint and run dialogs on the framework, clicked as a user
// would: their forms follow the kind, action and start chosen, their
// lines run, and they look as stored.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dialog_form_support.h"
#include "fw/data/pref.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/controls/combobox_popdown.h"
#include "frontends/gui/guiutil.h"
#include "frontends/gui/incell.h"
#include "platform/backend/input.h"

namespace {

TEST_F(DialogFormTest, SetBreakFollowsTheKindAndActionClickedAndProposesTheNextNumber) {
  ASSERT_EQ(dispatch("M_Exec_Break_Set"), 1);
  vconfirm* d = window("Set_Break");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(value(d, "Number", ""), 1);
  EXPECT_EQ(text(d, "Space", "Mem"), "p");
  EXPECT_FALSE(text(d, "Reg_Combo", "Reg").empty());
  // The five device types are not of the floating-point family.
  for (const char* dma : {"DMA_Read", "DMA_Write", "DMA_Read_Write"}) EXPECT_FALSE(enabled(d, dma, "Access")) << dma;

  choose_combo_text(d, "Space", "Mem", "x");
  set_text(d, "Start_Addr", "Mem", "$10");
  click_item(d, item(d, "Write", "Access"));
  click_button(d, "Apply");
  EXPECT_EQ(history(), std::vector<std::string>{"break #1 w x:$10 h "});
  EXPECT_EQ(value(d, "Number", ""), 2);

  click_item(d, item(d, "Expression", "Kind"));
  EXPECT_TRUE(enabled(d, "Expr", ""));
  EXPECT_FALSE(enabled(d, "Mem", ""));
  EXPECT_FALSE(enabled(d, "Access", ""));
  set_text(d, "Expression", "Expr", "x:$10==1");
  click_button(d, "Apply");
  EXPECT_EQ(history().back(), "break #2  x:$10==1 h ");

  click_item(d, item(d, "Register", "Kind"));
  EXPECT_TRUE(enabled(d, "Reg", ""));
  EXPECT_FALSE(enabled(d, "Expr", ""));
  EXPECT_TRUE(enabled(d, "Access", ""));
  EXPECT_FALSE(enabled(d, "Execute", "Access"));
  EXPECT_FALSE(enabled(d, "Cmd", ""));
  click_item(d, item(d, "Command", "Action"));
  EXPECT_TRUE(enabled(d, "Cmd", ""));
  click_item(d, item(d, "Read_Write", "Access"));
  set_text(d, "Command_Text", "Cmd", "display");
  const std::string reg = text(d, "Reg_Combo", "Reg");
  click_button(d, "Ok");
  EXPECT_EQ(history().back(), "break #3 rw " + reg + " x display");
  EXPECT_EQ(window("Set_Break"), nullptr);
  EXPECT_EQ(gui::breakpoint_number_free(), 4);
}

TEST_F(DialogFormTest, SetBreakOffersTheDmaAccessesOnlyToTheFloatingPointFamily) {
  for (int family : {710, 711}) {
    SCOPED_TRACE(family);
    gui::dialog_family_code_set(family);
    ASSERT_EQ(dispatch("M_Exec_Break_Set"), 1);
    vconfirm* d = window("Set_Break");
    ASSERT_NE(d, nullptr);
    for (const char* dma : {"DMA_Read", "DMA_Write", "DMA_Read_Write"})
      EXPECT_EQ(enabled(d, dma, "Access"), family == 710) << dma;
    // The register kind takes them away whatever the family.
    click_item(d, item(d, "Register", "Kind"));
    EXPECT_FALSE(enabled(d, "DMA_Write", "Access"));
    click_item(d, item(d, "Memory", "Kind"));
    EXPECT_EQ(enabled(d, "DMA_Write", "Access"), family == 710);
    gui::command_dialogs_close_all();
    settle();
  }
  gui::dialog_family_code_set(0);
}

TEST_F(DialogFormTest, GoOffersOnlyEnabledBreakpointsAndRunsToTheChosenOne) {
  ASSERT_EQ(dispatch("M_Exec_Go"), 1);
  vconfirm* d = window("Go");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(enabled(d, "Go_Break", ""));
  set_text(d, "Address", "From", "$40");
  click_button(d, "Ok");
  EXPECT_EQ(history(), std::vector<std::string>{"go $40"});
  stop_request = 1;
  pump();

  run("break #2 p:$50 h");
  run("break #3 p:$60 h");
  run("break #3 d");
  ASSERT_EQ(dispatch("M_Exec_Go"), 1);
  d = window("Go");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(enabled(d, "Go_Break", ""));
  EXPECT_FALSE(enabled(d, "To", ""));
  click_item(d, item(d, "Go_Break", ""));
  EXPECT_TRUE(enabled(d, "To", ""));
  EXPECT_EQ(text(d, "Break_Num", "To"), "#2");
  click_item(d, item(d, "Reset", "From/Go_From"));
  EXPECT_FALSE(enabled(d, "Address", "From"));
  EXPECT_FALSE(enabled(d, "Address_Lab", "From"));
  set_value(d, "Count", "To", 3);
  click_button(d, "Ok");
  EXPECT_EQ(history(), std::vector<std::string>{"go r #2 :3"});
}

TEST_F(DialogFormTest, BreakNumberDialogsMoveABreakpointBetweenTheirLists) {
  run("break #2 p:$50 h");
  run("break #5 p:$60 h");
  ASSERT_EQ(dispatch("M_Exec_Break_Disable"), 1);
  ASSERT_EQ(dispatch("M_Exec_Break_Enable"), 1);
  vconfirm* disable = window("Disable_Break");
  vconfirm* enable = window("Enable_Break");
  ASSERT_NE(disable, nullptr);
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(rows(disable, "Number", ""), (std::vector<std::string>{"#2", "#5"}));
  EXPECT_TRUE(rows(enable, "Number", "").empty());
  select_rows(disable, "Number", "", {0});
  click_button(disable, "Apply");
  EXPECT_EQ(history(), std::vector<std::string>{"break #2 d"});
  EXPECT_EQ(rows(disable, "Number", ""), std::vector<std::string>{"#5"});
  // The other dialog shows the change when it is filled again.
  gui::command_dialogs_close_all();
  settle();
  ASSERT_EQ(dispatch("M_Exec_Break_Enable"), 1);
  EXPECT_EQ(rows(window("Enable_Break"), "Number", ""), std::vector<std::string>{"#2"});
}

// Open dialogs follow the device shown, on the framework's forms: each
// lists the new device's entries with no row of the previous one chosen,
// the break kind, a region and a register name the new device offers too
// and typed addresses stay, a region it lacks gives way to its first, and
// Go offers the breakpoints the new device has.
TEST_F(DialogFormTest, OpenDialogsFollowTheShownDeviceAndKeepWhatItOffersToo) {
  run("break #1 p:$50 h");
  run("break #1 d");
  run("device dv1 73583");
  run("device dv1");
  run("break #4 p:$60 h");
  run("break #6 p:$70 h");
  run("device dv0");
  for (const char* command : {"M_Exec_Break_Clear", "M_Exec_Go", "M_Exec_Break_Set", "M_Disp_Mem"})
    ASSERT_EQ(dispatch(command), 1) << command;
  vconfirm* clear = window("Clear_Break");
  vconfirm* go = window("Go");
  vconfirm* set = window("Set_Break");
  vconfirm* mem = window("Disp_Mem");
  ASSERT_TRUE(clear != nullptr && go != nullptr && set != nullptr && mem != nullptr);
  EXPECT_EQ(value(set, "Number", ""), 2);
  EXPECT_EQ(rows(clear, "Number", ""), std::vector<std::string>{"#1"});
  select_rows(clear, "Number", "", {0});
  EXPECT_FALSE(enabled(go, "Go_Break", ""));
  click_item(set, item(set, "Register", "Kind"));
  choose_combo_text(set, "Space", "Mem", "x");
  set_text(set, "Start_Addr", "Mem", "$10");
  // A register name both types have.
  std::vector<std::string> dv1_registers;
  {
    const gui::device_scope scope(1);
    dv1_registers = gui::register_names(0);
  }
  std::string shared;
  for (const std::string& r : gui::register_names(0))
    if (r != gui::register_names(0).front() && std::ranges::count(dv1_registers, r) != 0) {
      shared = r;
      break;
    }
  ASSERT_FALSE(shared.empty());
  choose_combo_text(set, "Reg_Combo", "Reg", shared.c_str());
  choose_combo_text(mem, "Memory_Space", "", "pr");
  set_text(mem, "Start_Address", "", "$20");

  run("device dv1");
  ASSERT_EQ(shown_device, 1);
  EXPECT_EQ(rows(clear, "Number", ""), (std::vector<std::string>{"#4", "#6"}));
  click_button(clear, "Apply");
  EXPECT_TRUE(history().empty()) << history().front();
  EXPECT_TRUE(enabled(go, "Go_Break", ""));
  EXPECT_EQ(text(go, "Break_Num", "To"), "#4");
  {
    const gui::device_scope scope(1);
    EXPECT_EQ(value(set, "Number", ""), gui::breakpoint_number_free()) << "dv1's next number";
  }
  EXPECT_TRUE(enabled(set, "Reg", "")) << "the kind chosen went";
  EXPECT_FALSE(enabled(set, "Mem", ""));
  EXPECT_EQ(text(set, "Space", "Mem"), "x");
  EXPECT_EQ(text(set, "Start_Addr", "Mem"), "$10");
  EXPECT_EQ(text(set, "Reg_Combo", "Reg"), shared);
  EXPECT_EQ(text(mem, "Memory_Space", ""), "p") << "a region dv1 lacks";
  EXPECT_EQ(text(mem, "Start_Address", ""), "$20");
  // dv1's breakpoints are all there.
  EXPECT_EQ(gui::break_numbers(-1), (std::vector<std::string>{"#4", "#6"}));
  // The kind the form shows is the one the line is built for.
  click_button(set, "Apply");
  ASSERT_EQ(history().size(), 1U);
  EXPECT_NE(history().back().find(" " + shared + " h"), std::string::npos) << history().back();
}

// A dialog open while a macro's runs stop on two devices in turn is filled
// again once, when the macro has ended, and is drawn once for it, with no
// state between the old and the new contents: two devices of one type
// leave its combos untouched. It then looks and acts as the same dialog
// filled afresh: the greyed combo stays grey and drops no list, and the
// combo of the kind chosen drops the list a fresh one drops.
TEST_F(DialogFormTest, AnOpenDialogIsFilledOnceAfterAMacrosStopsAndLooksAsFilledAfresh) {
  struct refill_case {
    const char* type1;
    const char *command, *resource, *kind, *kind_in, *greyed, *greyed_in, *combo, *combo_in;
    const char *kept, *kept_in;  // a name dv0 gave that dv1 offers too, not as its first
    int drawn;                   // 0: dv1 fills every item as dv0 did
  };
  const refill_case cases[] = {
      {"73521", "M_Exec_Break_Set", "Set_Break", "Memory", "Kind", "Reg_Combo", "Reg", "Space", "Mem", nullptr, nullptr,
       1},
      {"73521", "M_File_Output_Open", "Output_Open", "From_Memory", "From", "Register", "Register", "Memory_Map", "Mem",
       nullptr, nullptr, 0},
      {"73583", "M_Exec_Break_Set", "Set_Break", "Memory", "Kind", "Reg_Combo", "Reg", "Space", "Mem", nullptr, nullptr,
       1},
      {"73583", "M_File_Output_Open", "Output_Open", "From_Memory", "From", "Register", "Register", "Memory_Map", "Mem",
       "Peripheral", "Peripheral", 1},
  };
  const std::string gos = temp_file("refill_gos.cmd", "go\ngo\ngo\ngo\ngo\ngo\ngo\ngo\ngo\ngo\ngo\ngo\n");
  const auto presents = [](vwindow* w) { return win::test::Headless().surfaces[w->native->hwnd].presents; };
  const char* laf_was = vprefGetString(vprefGetDefaultDict(), vscribeLiteral("laf"));
  const std::string usual = laf_was != nullptr ? laf_was : "";
  struct seen {
    win::test::Image dialog, list;
    bool greyed_enabled, list_dropped;
  };
  // The dialog's picture, and its combos tried with the pointer.
  const auto look = [](vconfirm* d, const refill_case& c) {
    seen out{win::test::WindowImage(d->native->hwnd), {}, vdialogItemIsEnabled(item(d, c.greyed, c.greyed_in)), false};
    auto* greyed = reinterpret_cast<vcomboboxPopdown*>(item(d, c.greyed, c.greyed_in));
    click_item(d, greyed);
    out.list_dropped = vcomboboxPopdownIsOpen(greyed);
    if (out.list_dropped) press(win::VK_ESCAPE);
    auto* box = reinterpret_cast<vcomboboxPopdown*>(item(d, c.combo, c.combo_in));
    click_item(d, box);
    if (vcomboboxPopdownIsOpen(box)) out.list = win::test::WindowImage(box->dialog->native->hwnd);
    press(win::VK_ESCAPE);
    return out;
  };
  for (const char* laf : {"win95", "windows"})
    for (const refill_case& c : cases) {
      SCOPED_TRACE(std::string(laf) + " " + c.resource + " " + c.type1);
      vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), laf);
      _vlafRebuildCurrent();
      gui::command_dialogs_close_all();
      settle();
      free_all_devices();
      ASSERT_EQ(create_device(0, "73521"), 1);
      select_device(0);
      shown_device = 0;
      // dv0 stops every second instruction, dv1 every third.
      run(("device dv1 " + std::string(c.type1)).c_str());
      for (const char* line :
           {"device dv1", "asm p:$40 nop", "asm p:$41 nop", "asm p:$42 jmp $40", "break #5 pc==$42 h", "change pc $40",
            "device dv0", "asm p:$40 nop", "asm p:$41 jmp $40", "break #1 pc==$41 h", "change pc $40"})
        run(line);
      vconfirm* d = open_afresh(c.command, c.resource);
      ASSERT_NE(d, nullptr);
      click_item(d, item(d, c.kind, c.kind_in));
      const int refills = gui::dialog_refills(), drawn = presents(d);
      run(gos.c_str());
      settle();
      // Shown whichever device stopped last.
      run("device dv1");
      settle();
      ASSERT_EQ(shown_device, 1);
      EXPECT_EQ(gui::dialog_refills() - refills, 1);
      EXPECT_EQ(presents(d) - drawn, c.drawn) << "drawn otherwise than once for what changed";
      const std::string kept = c.kept != nullptr ? text(d, c.kept, c.kept_in) : "";
      const seen refilled = look(d, c);
      d = open_afresh(c.command, c.resource);
      ASSERT_NE(d, nullptr);
      click_item(d, item(d, c.kind, c.kind_in));
      if (c.kept != nullptr) {
        EXPECT_NE(text(d, c.kept, c.kept_in), kept);
        choose_combo_text(d, c.kept, c.kept_in, kept.c_str());
        vwindowInvalAll(d, 0);
        settle();
      }
      const seen fresh = look(d, c);
      EXPECT_FALSE(fresh.greyed_enabled);
      EXPECT_FALSE(fresh.list_dropped);
      EXPECT_EQ(refilled.greyed_enabled, fresh.greyed_enabled);
      EXPECT_EQ(refilled.list_dropped, fresh.list_dropped);
      EXPECT_GT(fresh.list.px.size(), 0U) << "no list dropped";
      EXPECT_TRUE(refilled.dialog.px == fresh.dialog.px) << "the dialog looks otherwise";
      EXPECT_TRUE(refilled.list.px == fresh.list.px) << "the dropped list looks otherwise";
    }
  vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), usual.c_str());
  _vlafRebuildCurrent();
}

// A button or a radio button of a dialog acts on its release: held when
// another program takes the activation, the press is taken back as a
// release outside it would be, and the user letting go there afterwards
// runs nothing either. The dialog stays open.
TEST_F(DialogFormTest, APressHeldWhenAnotherProgramTakesTheActivationRunsNothing) {
  run("break #1 p:$50 h");
  run("break #2 p:$60 h");
  struct Case {
    const char* command;
    const char* resource;
    const char* name;
    const char* container;  // null: a button of the dialog
  };
  const Case cases[] = {{"M_Exec_Break_Clear", "Clear_Break", "Ok", nullptr},
                        {"M_Exec_Break_Clear", "Clear_Break", "Apply", nullptr},
                        {"M_Exec_Break_Disable", "Disable_Break", "Ok", nullptr},
                        {"M_Exec_Break_Set", "Set_Break", "Write", "Access"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.resource) + " " + c.name);
    vconfirm* d = open_afresh(c.command, c.resource);
    ASSERT_NE(d, nullptr);
    if (c.container == nullptr) select_rows(d, "Number", "", {0});
    vdialogItem* i =
        c.container != nullptr ? item(d, c.name, c.container) : vconfirmFindButton(d, dialog_items::N(c.name));
    ASSERT_NE(i, nullptr);
    const int before = c.container != nullptr ? value(d, c.name, c.container) : 0;
    const win::POINT at = screen_point(d, i, i->rect.width / 2, i->rect.height / 2);
    win::test::MouseDown(at);
    settle();
    win::backend::InputActivated(nullptr);
    settle();
    EXPECT_TRUE(history().empty()) << history().front();
    ASSERT_EQ(window(c.resource), d) << "the dialog closed";
    if (c.container != nullptr) {
      EXPECT_EQ(value(d, c.name, c.container), before);
      EXPECT_EQ(reinterpret_cast<vcontrol*>(i)->controlFlags & vcontrolPRESSED, 0);
    } else {
      EXPECT_EQ(reinterpret_cast<vbutton*>(i)->buttonFlags & vbuttonPRESSED, 0);
    }
    win::test::MouseUp(at);
    settle();
    EXPECT_TRUE(history().empty()) << history().front();
    EXPECT_EQ(window(c.resource), d);
    win::test::ResetInput();
    clear_command_history();
  }
}

// A count typed into the field and not yet taken with Return counts
// however the dialog is left: Ok or Apply at once, or after Return or Tab.
TEST_F(DialogFormTest, ACountTypedIntoTheFieldIsTheOneSubmitted) {
  struct Case {
    const char* how;
    std::vector<win::UINT> keys;  // pressed after the typing
    const char* button;           // then clicked, unless null
  };
  const Case cases[] = {
      {"Ok at once", {}, "Ok"},
      {"Apply at once", {}, "Apply"},
      {"Return then Ok", {win::VK_RETURN}, "Ok"},
      {"Tab then Ok", {win::VK_TAB}, "Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    clear_command_history();
    vconfirm* d = open_afresh("M_Exec_Step", "Step");
    ASSERT_NE(d, nullptr);
    click_item(d, item(d, "Halt", ""));
    auto* count = reinterpret_cast<vspinner*>(item(d, "Count", ""));
    ASSERT_NE(count, nullptr);
    click_item(d, count->field);
    press(win::VK_END);
    press(win::VK_BACK);
    type_keys("3");
    for (win::UINT k : c.keys) press(k);
    if (c.button != nullptr) click_button(d, c.button);
    ASSERT_FALSE(history().empty());
    EXPECT_EQ(history().back(), "step 3 in h");
    stop_request = 1;
    pump();
  }
  // The other run dialogs read their count the same way.
  for (const auto& [command, resource, line] : {std::tuple{"M_Exec_Trace", "Trace", "trace 3 "},
                                                std::tuple{"M_Exec_Next", "Next", "next 3 "}}) {
    SCOPED_TRACE(resource);
    clear_command_history();
    vconfirm* d = open_afresh(command, resource);
    ASSERT_NE(d, nullptr);
    auto* count = reinterpret_cast<vspinner*>(item(d, "Count", ""));
    ASSERT_NE(count, nullptr);
    click_item(d, count->field);
    press(win::VK_END);
    press(win::VK_BACK);
    type_keys("3");
    click_button(d, "Ok");
    ASSERT_FALSE(history().empty());
    EXPECT_EQ(history().back().rfind(line, 0), 0u) << history().back();
    stop_request = 1;
    pump();
  }
}

TEST_F(DialogFormTest, TheStepDialogsStartWithTheIncrementOfTheView) {
  ASSERT_EQ(dispatch("M_Exec_Step"), 1);
  vconfirm* d = window("Step");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(chosen(d, "Increment", ""), 0);
  set_value(d, "Count", "", 10);
  click_item(d, item(d, "Halt", ""));
  click_button(d, "Ok");
  EXPECT_EQ(history(), std::vector<std::string>{"step 10 in h"});
  stop_request = 1;
  pump();
  device_states[0]->view_mode = 2;
  ASSERT_EQ(dispatch("M_Exec_Next"), 1);
  EXPECT_EQ(chosen(window("Next"), "Increment", ""), 1);
  device_states[0]->view_mode = 0;
}

TEST_F(DialogFormTest, WaitResetAndListFileAnswerTheirClicks) {
  ASSERT_EQ(dispatch("M_Exec_Wait"), 1);
  vconfirm* wait = window("Wait");
  click_item(wait, item(wait, "Forever", ""));
  EXPECT_FALSE(enabled(wait, "Count", ""));
  click_item(wait, item(wait, "Forever", ""));
  EXPECT_TRUE(enabled(wait, "Count", ""));

  ASSERT_EQ(dispatch("M_Exec_Reset_Dev"), 1);
  vconfirm* reset = window("Reset");
  ASSERT_NE(reset, nullptr);
  select_rows(reset, "Mode", "", {2});
  click_button(reset, "Ok");
  EXPECT_EQ(history(), std::vector<std::string>{"reset d m2"});
  settle();
  ASSERT_EQ(dispatch("M_Exec_Reset_Dev"), 1);
  auto* modes = reinterpret_cast<vlistitem*>(item(window("Reset"), "Mode", ""));
  EXPECT_EQ(vlistitemGetSelectedRow(modes), 2) << "the mode chosen last";

  ASSERT_EQ(dispatch("M_Disp_List"), 1);
  vconfirm* list = window("List_File");
  EXPECT_FALSE(enabled(list, "Address", ""));
  click_item(list, item(list, "Addr", "List"));
  EXPECT_TRUE(enabled(list, "Address", ""));
  click_item(list, item(list, "Next", "List"));
  EXPECT_FALSE(enabled(list, "Address", ""));
}

// The bordered pop-down boxes keep their text and arrow inside the frame:
// both parts within the content, the content clear of the two-line frame,
// the entry from the content's left end and as tall as it, the arrow at
// its right end.
TEST_F(DialogFormTest, PopDownBoxesKeepTheirTextAndArrowInsideTheFrame) {
  ASSERT_EQ(dispatch("M_Exec_Break_Set"), 1);
  vconfirm* d = window("Set_Break");
  ASSERT_NE(d, nullptr);
  const struct {
    const char *name, *container;
  } boxes[] = {{"Space", "Mem"}, {"Reg_Combo", "Reg"}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    auto* box = reinterpret_cast<vcomboboxPopdown*>(item(d, b.name, b.container));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->flags & vdialogItemBORDER, 0);
    const vrect r = box->rect, c = box->content;
    EXPECT_GE(c.x, r.x + 2);
    EXPECT_GE(c.y, r.y + 2);
    EXPECT_LE(c.x + c.width, r.x + r.width - 2);
    EXPECT_LE(c.y + c.height, r.y + r.height - 2);
    const vrect entry = box->entry->rect, arrow = box->button->rect;
    for (const vrect& part : {entry, arrow}) {
      EXPECT_GE(part.x, 0);
      EXPECT_GE(part.y, 0);
      EXPECT_LE(part.x + part.width, c.width);
      EXPECT_LE(part.y + part.height, c.height);
    }
    EXPECT_EQ(entry.height, c.height);
    EXPECT_EQ(entry.x, 0);
    EXPECT_GT(arrow.x, entry.x + entry.width / 2);
    EXPECT_EQ(arrow.x + arrow.width, c.width);
  }
}

// The dialogs as a user sees them, against stored pictures.
TEST_F(DialogFormTest, SetBreakAndGoLookAsStored) {
  run("break #2 p:$50 h");
  looks_as_stored("M_Exec_Break_Set", "Set_Break", "set_break.png");
  looks_as_stored("M_Exec_Go", "Go", "go.png");
}

}  // namespace

namespace {

std::string read_all(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

void fresh_device() {
  free_all_devices();
  ASSERT_EQ(create_device(0, "73521"), 1);
  select_device(0);
  shown_device = 0;
}

// The lines of the macro, the dialogs' ones built through their forms,
// leave the session the macro leaves.
TEST_F(DialogFormTest, TheDialogsLeaveTheSessionTheirMacroLeaves) {
  const std::string source = std::string(std::getenv("SIM_TEST_DATA")) + "/../gui/break_dialogs.cmd";
  std::ifstream in(source);
  ASSERT_TRUE(in.good()) << source;
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  ASSERT_EQ(text.substr(text.size() - 5), "quit\n");
  const std::string macro = temp_file("break_dialogs.cmd", text.substr(0, text.size() - 5));

  std::FILE* by_macro = std::tmpfile();
  gui::set_transcript(by_macro);
  gui::command_submit(macro.c_str());
  pump();
  gui::set_transcript(nullptr);

  fresh_device();
  std::FILE* by_dialogs = std::tmpfile();
  gui::set_transcript(by_dialogs);
  const auto typed = [](const char* line) {
    gui::command_submit(line);
    pump();
  };
  for (const char* line : {"asm p:$40 move #2,x0", "asm p:$41 move #3,x1", "asm p:$42 nop", "asm p:$43 jmp $40",
                           "change pc $40"})
    typed(line);
  ASSERT_EQ(dispatch("M_Exec_Break_Set"), 1);
  vconfirm* set = window("Set_Break");
  choose_combo_text(set, "Space", "Mem", "x");
  set_text(set, "Start_Addr", "Mem", "$10");
  click_item(set, item(set, "Write", "Access"));
  click_button(set, "Apply");
  choose_combo_text(set, "Space", "Mem", "p");
  set_text(set, "Start_Addr", "Mem", "$42");
  click_item(set, item(set, "Execute", "Access"));
  click_button(set, "Ok");
  ASSERT_EQ(dispatch("M_Disp_Break"), 1);
  pump();
  for (const char* command : {"M_Exec_Break_Disable", "M_Disp_Break", "M_Exec_Break_Enable"}) {
    ASSERT_EQ(dispatch(command), 1);
    pump();
    if (vconfirm* numbers = window(command == std::string("M_Exec_Break_Disable") ? "Disable_Break" : "Enable_Break")) {
      select_rows(numbers, "Number", "", {0});
      click_button(numbers, "Ok");
    }
  }
  ASSERT_EQ(dispatch("M_Exec_Go"), 1);
  vconfirm* go = window("Go");
  set_text(go, "Address", "From", "$40");
  click_item(go, item(go, "Go_Break", ""));
  choose_combo_text(go, "Break_Num", "To", "#2");
  set_value(go, "Count", "To", 2);
  click_button(go, "Ok");
  pump();
  typed("display pc");
  ASSERT_EQ(dispatch("M_Exec_Step"), 1);
  vconfirm* step = window("Step");
  set_value(step, "Count", "", 3);
  click_item(step, item(step, "Halt", ""));
  click_button(step, "Ok");
  pump();
  typed("display pc");
  ASSERT_EQ(dispatch("M_Exec_Break_Clear"), 1);
  vconfirm* clear = window("Clear_Break");
  select_rows(clear, "Number", "", {0, 1});
  click_button(clear, "Ok");
  ASSERT_EQ(dispatch("M_Disp_Break"), 1);
  pump();
  gui::set_transcript(nullptr);

  // The macro's own echo (its name and comments) aside.
  std::string want;
  std::istringstream macro_lines(read_all(by_macro));
  std::getline(macro_lines, want);
  want.clear();
  for (std::string line; std::getline(macro_lines, line);)
    if (line.empty() || line[0] != ';') want += line + "\n";
  const std::string got = read_all(by_dialogs);
  EXPECT_NE(want.find("break #2 off"), std::string::npos) << want;
  EXPECT_EQ(got, want);
}

}  // namespace
