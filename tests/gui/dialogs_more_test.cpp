// The device, memory, register, watch, stream, redirection and log
// dialogs: fields in, the exact lines the road ran out, and what their
// fills show of the devices.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "dialog_test_support.h"
#include "frontends/gui/dialogs/stream_log.h"
#include "frontends/gui/memory_window.h"
#include "frontends/gui/register_window.h"
#include "gui_window_support.h"
#include "sim/cmd/commands.h"
#include "sim/cmd/logs.h"
#include "sim/cmd/streams.h"

namespace {

struct DialogsMoreTest : DialogsTest {
  // The index of a row of the dialog's list model.
  static int row_of(const gui::dialog_state& d, const std::string& text) {
    // The rows are the dialog's own list model, filled when it opened, so the setter must run
    // after open. If the text is absent, the expectation fails but the function still returns
    // rows.size(), one past the end. For example, rows {"Dv0","Dv1","Dv2"} with "Dv2" give 2.
    const auto it = std::find(d.rows.begin(), d.rows.end(), text);
    EXPECT_NE(it, d.rows.end()) << text;
    return static_cast<int>(it - d.rows.begin());
  }
  // This writes the same map that map_form::set_text writes, without calling the override. The key
  // is container then item, so text("Device_Type", "Dev_Type", t) stores under
  // "Dev_Type|Device_Type".
  void text(const char* item, const char* container, const std::string& t) {
    form.texts[map_form::key(item, container)] = t;
  }
  // This takes the text of the last entry shown, whatever its kind, not only notices. It is used
  // to name the message on failure and to compare refusal messages.
  const std::string& last_notice() {
    // A static empty string keeps the returned reference valid when nothing was shown.
    static const std::string none;
    const auto& shown = gui::scripted_shown();
    return shown.empty() ? none : shown.back().text;
  }
  // No separator is added, so the name is joined directly onto what TempDir returns.
  std::string temp_path(const std::string& name) { return ::testing::TempDir() + name; }
};

using setter = std::function<void(DialogsMoreTest&, map_form&, gui::dialog_state&)>;
// One dialog run: the menu command that finds the dialog, a setter that fills the form after the
// open's fills, and the exact history lines expected in order.
struct line_case {
  const char* command;
  setter set;
  std::vector<std::string> lines;
};

TEST_F(DialogsMoreTest, EachDialogBuildsItsLinesFromItsFields) {
  // The assert takes 1 as success. Device 1 exists so that cases below can select and switch off
  // Dv1.
  ASSERT_EQ(create_device(1, "73547"), 1);
  make_device_current(0);
  // The watch gives the Watch_Off case a "#1" row to select. run pumps and then clears the
  // history, so this line never reaches a case's comparison.
  run("watch h x:$10");
  // These are named strings because the [&] lambdas below capture them by reference. The case
  // array lives in the same scope, so the references stay valid through the loop.
  const std::string a0 = "a0", b0 = "b0";
  const line_case cases[] = {
      {"M_Mod_Dev_Def", [](DialogsMoreTest&, map_form& f, gui::dialog_state&) { f.values["|Dev_List"] = 5; },
       {"device Dv5"}},
      {"Palette_Device", [](DialogsMoreTest&, map_form& f, gui::dialog_state&) { f.values["|Dev_List"] = 1; },
       {"device Dv1"}},
      // One line per selected device, the type text for option 0.
      {"M_Mod_Dev_Conf",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         // Option 0 makes the typed type name part of each line.
         f.choose("Option", "", 0);
         t.text("Device_Type", "Dev_Type", "73547");
         // "Device|Devices" is key("Devices", "Device"). The expected lines follow this vector's
         // order, Dv3 before Dv2, not the row order.
         f.selections["Device|Devices"] = {t.row_of(d, "Dv3"), t.row_of(d, "Dv2")};
       },
       {"device Dv3 73547", "device Dv2 73547"}},
      {"M_Mod_Dev_Conf",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         // Option 2 gives "off" in place of a type name.
         f.choose("Option", "", 2);
         f.selections["Device|Devices"] = {t.row_of(d, "Dv1")};
       },
       {"device Dv1 off"}},
      // The memory line first, then one per register; index 4 is "u", an
      // index past the group "h".
      {"M_Mod_Radix_Disp",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         f.choose("Radix", "", 4);
         // With map, start and end all given, the memory line "x:$0..$ff" comes before the
         // register lines.
         t.text("Memory_Map", "Memory", "x");
         t.text("Start_Addr", "Memory", "$0");
         t.text("End_Addr", "Memory", "$ff");
         f.selections["Regs|Registers"] = {t.row_of(d, a0)};
       },
       {"radix u x:$0..$ff", "radix u a0"}},
      {"M_Mod_Radix_Disp",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         f.choose("Radix", "", 7);
         // The map is given but the start and end addresses are not, and the expected lines hold
         // no memory line, only one per selected register.
         t.text("Memory_Map", "Memory", "x");
         f.selections["Regs|Registers"] = {t.row_of(d, a0), t.row_of(d, b0)};
       },
       {"radix h a0", "radix h b0"}},
      {"M_Mod_Radix_Def", [](DialogsMoreTest&, map_form& f, gui::dialog_state&) { f.choose("Radix", "", 3); },
       {"radix b"}},
      {"M_Mod_Copy",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // The source is a full range, but the target has only a start address. The line joins
         // them as "x:$0..$ff p:$100".
         t.text("From_Memory_Space", "From", "x");
         t.text("From_Start_Address", "From", "$0");
         t.text("From_End_Address", "From", "$ff");
         t.text("To_Memory_Space", "To", "p");
         t.text("To_Start_Address", "To", "$100");
       },
       {"copy x:$0..$ff p:$100"}},
      {"M_Mod_Memory",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // Space, start, end and value make one "change" line over the range.
         t.text("Memory_Space", "", "x");
         t.text("Start_Address", "", "$10");
         t.text("End_Address", "", "$12");
         t.text("Value", "", "$5");
       },
       {"change x:$10..$12 $5"}},
      {"M_Mod_Register",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         t.text("Value_Text", "", "$1");
         // The selection lists b0 first, and the lines come out b0 then a0.
         f.selections["Regs|Registers"] = {t.row_of(d, b0), t.row_of(d, a0)};
       },
       {"change b0 $1", "change a0 $1"}},
      {"M_Disp_Reg",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         // In the expected line, display member 4 becomes "rw".
         f.choose("Display", "", 4);
         f.selections["Regs|Registers"] = {t.row_of(d, a0)};
       },
       {"display rw a0"}},
      {"M_Disp_Mem",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         f.choose("Display", "", 0);
         t.text("Memory_Space", "", "x");
         t.text("Start_Address", "", "$0");
         t.text("End_Address", "", "$10");
       },
       {"display on x:$0..$10"}},
      {"M_Disp_Disasm_Mem",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // Only a space and a start address are given, so the line carries "p:$0" with no range.
         t.text("Memory_Space", "", "p");
         t.text("Start_Address", "", "$0");
       },
       {"disassemble p:$0"}},
      {"M_Disp_Type", [](DialogsMoreTest& t, map_form&, gui::dialog_state&) { t.text("Expression", "", "{1}"); },
       {"type {1}"}},
      {"M_Disp_Eval",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         // The radix letter comes before the expression, as in "evaluate h 1+2".
         f.choose("Radix", "", 4);
         t.text("Expression", "", "1+2");
       },
       {"evaluate h 1+2"}},
      {"M_Disp_Watch_Add",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         // The watch line puts the radix letter before the expression.
         f.choose("Radix", "", 1);
         t.text("Expression", "", "x:$20");
       },
       {"watch f x:$20"}},
      {"M_Disp_Watch_Off",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) { f.selections["|Number"] = {t.row_of(d, "#1")}; },
       {"watch #1 off"}},
      // A file chooser's path, and the debug-only load.
      {"M_File_Load_COFF",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state& d) {
         // This queues the answer for the next file chooser. The Select_File item command takes
         // its path into the form, and no notice may follow.
         gui::script_answer(gui::ANSWER_OK, "/tmp/prog.cld");
         gui::dialog_item_command(d, "Select_File", true);
         EXPECT_EQ(t.notices(), 0);
         // Load member 1 adds the "d" seen in the expected line.
         f.choose("Load", "", 1);
       },
       {"load d /tmp/prog.cld"}},
      // Streams (each proposed the next free number): the radix follows the
  // item, the history drops it, one pin twice names that pin.
      {"M_File_Output_Open",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         // A Timed value of 1 adds "t". Stream #1 is proposed because no output stream is open
         // yet.
         f.values["|Timed"] = 1;
         f.choose("From", "", 0);
         t.text("Memory_Map", "Mem", "x");
         t.text("Address", "Mem", "$ffe0");
         f.choose("To", "", 1);
         f.choose("Radix", "", 3);
       },
       {"output #1 t x:$ffe0 term -rh"}},
      {"M_File_Output_Open",
       [](DialogsMoreTest&, map_form& f, gui::dialog_state&) {
         // For history, the item and radix parts are empty, leaving the double space and the
         // trailing space in the line. The number is #2 because the case above left #1 open.
         f.choose("From", "", 5);
         f.choose("To", "", 1);
         f.choose("Radix", "", 5);
       },
       {"output #2  history term "}},
      {"M_File_Output_Open",
       [](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         f.choose("From", "", 2);
         // The same pin as both start and end still gives the range form "pc0..pc0".
         t.text("Start_Pin", "Pin", "pc0");
         t.text("End_Pin", "Pin", "pc0");
         f.choose("To", "", 1);
         f.choose("Radix", "", 0);
       },
       {"output #3  pc0..pc0 term -rd"}},
      {"M_File_Input_Addr",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // The target comes first; the source is written device:space:address, as in "Dv1:x:$10".
         t.text("Space", "To", "x");
         t.text("Addr", "To", "$ffe4");
         t.text("Dev", "From", "Dv1");
         t.text("Space", "From", "x");
         t.text("Addr", "From", "$10");
       },
       {"input #1 x:$ffe4 Dv1:x:$10"}},
      {"M_File_Input_Pin",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // A pin input line is the target pin, then device:pin.
         t.text("To_Pin", "To", "pc0");
         t.text("From_Dev", "From", "Dv1");
         t.text("From_Pin", "From", "pc1");
       },
       {"input #2 pc0 Dv1:pc1"}},
  };
  // Each case gets a fresh form and a reset script. This way texts, selections and notices from
  // one case never reach the next.
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    form = map_form{};
    gui::script_reset();
    // The open comes before the setter, because the open's fills would overwrite texts. set_rows
    // copies row 0 into the text.
    gui::dialog_state& d = open(c.command);
    c.set(*this, form, d);
    // The setter may run item commands, such as the chooser above. Clearing the history here
    // leaves only what dialog_apply builds.
    clear_command_history();
    EXPECT_EQ(gui::dialog_apply(d), 1) << last_notice();
    // The lines are in the history as soon as they are submitted, so they are compared before pump
    // runs them.
    EXPECT_EQ(history(), c.lines);
    pump();
    EXPECT_EQ(gui::dialog_close(d), 0);
    // Back on dv0 as the user gets there: a device left takes part in runs.
    run("device dv0");
    cur_state->default_radix = 1;  // the fields are typed in decimal
  }
  // The walks did what their lines say.
  ASSERT_NE(device_insts[3], nullptr);
  // Device 3 was created by the Dev_Conf case's "device Dv3 73547".
  EXPECT_EQ(device_insts[3]->type, find_type_index("73547"));
  // The Watch_Off case turned watch #1 off, and the dialog's rows were refilled empty.
  EXPECT_TRUE(gui::dialog_by_command("M_Disp_Watch_Off")->rows.empty());
}

TEST_F(DialogsMoreTest, FillsShowTheDevice) {
  ASSERT_EQ(create_device(4, "73547"), 1);
  make_device_current(0);
  // Set_Device: every slot, existing or not, the shown device chosen.
  shown_device = 4;
  gui::dialog_state& set = open("M_Mod_Dev_Def");
  // The count is 32 although only devices 0 and 4 exist.
  ASSERT_EQ(set.rows.size(), 32U);
  EXPECT_EQ(set.rows[31], "Dv31");
  EXPECT_EQ(form.values["|Dev_List"], 4);
  gui::dialog_close(set);
  shown_device = 0;

  // Device: the type names in table order and the current one shown.
  form = map_form{};
  gui::dialog_state& dev = open("M_Mod_Dev_Conf");
  EXPECT_EQ(form.lists["Dev_Type|Device_Type"].size(), static_cast<std::size_t>(TYPE_COUNT));
  EXPECT_EQ(form.lists["Dev_Type|Device_Type"].front(), device_types[0]->name);
  // set_rows also copies row 0 into the text. This expectation shows that the fill sets the
  // current type's name after the rows.
  EXPECT_EQ(form.texts["Dev_Type|Device_Type"], cur_type->name);
  gui::dialog_item_command(dev, "Remove", true);
  // enabled answers true for an item never set, so false here means Remove set it explicitly.
  EXPECT_FALSE(form.enabled("Dev_Type", ""));
  gui::dialog_item_command(dev, "Type", false);  // off: nothing
  EXPECT_FALSE(form.enabled("Dev_Type", ""));
  gui::dialog_item_command(dev, "Type", true);
  EXPECT_TRUE(form.enabled("Dev_Type", ""));
  // Nothing selected: nothing built, nothing said.
  EXPECT_EQ(gui::dialog_apply(dev), 0);
  EXPECT_TRUE(history().empty());
  gui::dialog_close(dev);

  // Set_Def_Radix: the member named after the default radix, "Decimal"
  // for fractional, which the group does not offer.
  const std::pair<int, int> radixes[] = {{0, 3}, {1, 0}, {2, 0}, {3, 1}, {4, 2}};
  for (auto [radix, member] : radixes) {
    form = map_form{};
    // This is set before the open, because the member is chosen from it while the dialog fills.
    cur_state->default_radix = radix;
    gui::dialog_state& def = open("M_Mod_Radix_Def");
    EXPECT_EQ(form.chosen("Radix", ""), member) << radix;
    gui::dialog_close(def);
  }

  // Radix groups by family: "Fractional" for this family, "Floating_Point"
  // for the floating-point one.
  for (int family : {0, 710}) {
    // The family code is set before each open, since the fills read it. It is put back to 0 after
    // the loop, so the parts below run with family 0.
    gui::dialog_family_code_set(family);
    for (const char* command : {"M_Mod_Radix_Disp", "M_Win_Watch", "M_Disp_Eval", "M_Disp_Watch_Add"}) {
      form = map_form{};
      gui::dialog_state& d = open(command);
      // Each dialog is checked under both family codes: Fractional is enabled unless the family is
      // 710, and Floating_Point only when it is.
      EXPECT_EQ(form.enabled("Fractional", "Radix"), family != 710) << command;
      EXPECT_EQ(form.enabled("Floating_Point", "Radix"), family == 710) << command;
      gui::dialog_close(d);
    }
  }
  gui::dialog_family_code_set(0);

  // Register_Win leaves "csim" out and keeps table order; Memory_Win's
  // entries start with the region and its low address.
  form = map_form{};
  gui::dialog_state& regs = open("M_Win_Reg");
  // The empty container gives the key "|Peripheral".
  const std::vector<std::string>& periphs = form.lists["|Peripheral"];
  EXPECT_EQ(std::count(periphs.begin(), periphs.end(), "csim"), 0);
  ASSERT_FALSE(periphs.empty());
  // The first entry is the type's first peripheral, so table order is kept.
  EXPECT_EQ(periphs.front(), cur_type->periphs[0].name);
  gui::dialog_close(regs);
  form = map_form{};
  gui::dialog_state& mem = open("M_Win_Mem");
  const std::vector<std::string>& entries = form.lists["|Memory_Map"];
  // There is one entry per region, in table order.
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(cur_type->region_count));
  // rfind(prefix, 0) == 0 is a starts-with test. For example, a first region named "p" would need
  // an entry starting "p $0; 0..".
  EXPECT_EQ(entries.front().rfind(std::string(cur_type->regions[0].name) + " $0; 0..", 0), 0U) << entries.front();
  gui::dialog_close(mem);
}

TEST_F(DialogsMoreTest, RefusalsSilentOrWithTheirMessage) {
  struct refusal {
    const char* command;
    setter set;
    const char* message;  // null: none
  };
  // A 300-character name for the long-name cases; the redirect case uses its first 200.
  const std::string long_name(300, 'n');
  const refusal cases[] = {
      {"M_Mod_Memory",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // With no end address and no value, the dialog refuses without a notice.
         t.text("Memory_Space", "", "x");
         t.text("Start_Address", "", "$10");
       },
       nullptr},
      {"M_Mod_Register",
       [](DialogsMoreTest&, map_form& f, gui::dialog_state&) { f.selections["Regs|Registers"] = {0}; }, nullptr},
      {"M_File_Save_COFF",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // A range is given but no file name, so the refusal is silent.
         t.text("Memory_Map", "", "p");
         t.text("Start_Address", "", "$0");
         t.text("End_Address", "", "$ff");
       },
       nullptr},
      {"M_File_Output_Open",
       [](DialogsMoreTest&, map_form& f, gui::dialog_state&) {
         // To member 0 writes to a file, as the long-name case below shows. With the file name
         // empty, nothing is built and nothing is said.
         f.choose("From", "", 5);
         f.choose("To", "", 0);
       },
       nullptr},
      {"M_File_Input_Open",
       [](DialogsMoreTest&, map_form& f, gui::dialog_state&) {
         f.choose("To", "", 1);
         f.choose("From", "", 0);
       },
       nullptr},
      {"M_Mod_Radix_Disp", [](DialogsMoreTest&, map_form&, gui::dialog_state&) {}, nullptr},
      {"M_Win_Watch", [](DialogsMoreTest&, map_form& f, gui::dialog_state&) { f.values["|Win_Num"] = 1; },
       "Empty expression string"},
      {"M_Disp_Watch_Add", [](DialogsMoreTest&, map_form&, gui::dialog_state&) {}, "Empty expression string"},
      {"M_File_Input_Addr",
       [](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         // The source space is given but its address is not, which draws the named message.
         t.text("Space", "To", "x");
         t.text("Addr", "To", "$ffe4");
         t.text("Space", "From", "x");
       },
       "Address must be specified"},
      // A cut name would name another file.
      {"M_File_Output_Open",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         f.choose("From", "", 5);
         f.choose("To", "", 0);
         t.text("File_Name", "File_Name", long_name);
       },
       "File name too long"},
      {"M_File_Save_OMF",
       [&](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         t.text("Memory_Map", "", "p");
         t.text("File_Name", "", long_name);
       },
       "File name too long"},
      // A folder's name names no file.
      {"M_File_Save_OMF",
       [&](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         t.text("Memory_Map", "", "p");
         // The trailing slash makes the name a folder, and the refusal comes from opening it.
         t.text("File_Name", "", "adir/");
       },
       "Error opening file."},
      {"M_File_Redir_Stream",
       [&](DialogsMoreTest& t, map_form& f, gui::dialog_state&) {
         f.choose("Stream", "", 1);
         // 200 characters is already past this dialog's limit.
         t.text("File_Name", "File_Name", long_name.substr(0, 200));
       },
       "File name too long"},
      // Fields that together pass the line's limit: the parser's refusal.
      {"M_Mod_Memory",
       [&](DialogsMoreTest& t, map_form&, gui::dialog_state&) {
         t.text("Memory_Space", "", "x");
         t.text("Start_Address", "", "$10");
         // The value is 2 + 250 + 1 = 253 characters. After "change x:$10 " (13 characters), the
         // line is 266, over the 255 the message names.
         t.text("Value", "", "$1" + std::string(250, ' ') + "1");
       },
       "Command line too long (at most 255 characters)"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.command);
    form = map_form{};
    gui::script_reset();
    gui::dialog_state& d = open(c.command);
    c.set(*this, form, d);
    clear_command_history();
    // A refusal returns 0, adds no history line and leaves the dialog open, as the next two checks
    // require.
    EXPECT_EQ(gui::dialog_apply(d), 0);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(d.open, 1);
    // For the silent cases the count of notices must be zero; last_notice names what was shown, if
    // anything.
    if (c.message == nullptr) EXPECT_EQ(notices(), 0) << last_notice();
    else EXPECT_EQ(last_notice(), c.message);
    gui::dialog_close(d);
  }
}

TEST_F(DialogsMoreTest, SaveMemCompletesTheNameByItsKindAndWritesTheFile) {
  // This stores known words in p:$0..$3, so the OMF dump below can be matched exactly.
  run("change p:$0..$3 $1234");
  const std::string dir = temp_path("savemem");
  // mkdir -p succeeds when the folder already exists, so a rerun in the same temp folder passes.
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  struct save_case {
    const char* command;
    std::string name, file;
  } cases[] = {{"M_File_Save_OMF", dir + "/dump", dir + "/dump.lod"},
               {"M_File_Save_OMF", dir + "/dump.bin", dir + "/dump.bin"},
               {"M_File_Save_COFF", dir + "/dump", dir + "/dump.cld"}};
  for (const save_case& c : cases) {
    SCOPED_TRACE(c.file);
    // Removing the file first means the read below can only pass if this save wrote it.
    std::remove(c.file.c_str());
    form = map_form{};
    gui::dialog_state& d = open(c.command);
    // The fields are set after the open, since the open's fills could overwrite them.
    text("Memory_Map", "", "p");
    text("Start_Address", "", "$0");
    text("End_Address", "", "$3");
    text("File_Name", "", c.name);
    EXPECT_EQ(gui::dialog_apply(d), 1) << last_notice();
    // The line already carries the completed name. For example, dir + "/dump" under OMF becomes
    // dir + "/dump.lod".
    EXPECT_EQ(history(), std::vector<std::string>{"save p:$0..$3 " + c.file});
    clear_command_history();
    // The save runs only when pumped, so the file is read after this.
    pump();
    std::ifstream in(c.file, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream content;
    content << in.rdbuf();
    // The OMF text carries the four words; the COFF file is binary.
    if (c.file.size() > 4 && c.file.substr(c.file.size() - 4) == ".lod") {
      EXPECT_NE(content.str().find("_DATA p 0\n 1234 1234 1234 1234\n"), std::string::npos) << content.str();
    } else {
      EXPECT_FALSE(content.str().empty());
    }
    gui::dialog_close(d);
  }
  // A second menu command while open does not change the dialog's kind.
  form = map_form{};
  gui::dialog_state& d = open("M_File_Save_COFF");
  EXPECT_EQ(d.chooser_kind, 1);
  // The lookup by the OMF command returns without reopening. The reopen below goes through the
  // same state, and its kind stays the one the COFF command set.
  gui::dialog_by_command("M_File_Save_OMF");
  gui::dialog_open_with(d, &form);
  EXPECT_EQ(d.chooser_kind, 1);
  // The chooser saves with the dialog's kind and fills the name.
  gui::script_answer(gui::ANSWER_OK, dir + "/chosen.cld");
  // The chooser opened by the File item uses the dialog's kind. The answer queued above becomes
  // the text of "|File_Name".
  gui::dialog_item_command(d, "File", true);
  ASSERT_FALSE(gui::scripted_shown().empty());
  EXPECT_EQ(gui::scripted_shown().back().chooser.kind, 1);
  EXPECT_EQ(gui::scripted_shown().back().chooser.open, 0);
  EXPECT_EQ(form.texts["|File_Name"], dir + "/chosen.cld");
  gui::dialog_close(d);
}

TEST_F(DialogsMoreTest, StreamNumbersFollowTheOpenStreams) {
  // The two runs leave #1 untimed and #3 timed, so 2 is the lowest free output number. No input
  // stream is open, so 1 is proposed for input.
  run("output #1  x:$ffe0 term ");
  run("output #3 t x:$ffe1 term ");
  EXPECT_EQ(gui::next_output_number(), 2);
  EXPECT_EQ(gui::next_input_number(), 1);
  EXPECT_EQ(gui::stream_number_lookup(0, cur_state->streams[SL_OUT_TIMED]), 3);
  EXPECT_EQ(gui::stream_number_lookup(2, cur_state->streams[SL_OUT_TIMED]), 3);
  EXPECT_EQ(gui::stream_number_lookup(4, cur_state->streams[SL_OUT_TIMED]), 0);
  EXPECT_EQ(gui::stream_number_lookup(1, cur_state->streams[SL_OUT_UNTIMED]), 1);
  // A null list gives 0 rather than a number.
  EXPECT_EQ(gui::stream_number_lookup(0, nullptr), 0);

  gui::dialog_state& open_out = open("M_File_Output_Open");
  // The open proposes the lowest free number.
  EXPECT_EQ(form.values["|Number"], 2);
  form.choose("From", "", 6);
  form.choose("To", "", 1);
  EXPECT_EQ(gui::dialog_apply(open_out), 1);
  EXPECT_EQ(history(), std::vector<std::string>{"output #2  ehistory term "});
  // After #2 opens, 1, 2 and 3 are all taken. The proposal moves to 4 at once, without reopening.
  EXPECT_EQ(form.values["|Number"], 4) << "the next number proposed at once";
  pump();
  gui::dialog_close(open_out);

  // The close dialog gets its own form, so its lists and selections never mix with the open
  // dialog's form.
  map_form close_form;
  gui::dialog_state* close_out = gui::dialog_by_command("M_File_Output_Close");
  gui::dialog_open_with(*close_out, &close_form);
  EXPECT_EQ(close_form.lists["|Number"], (std::vector<std::string>{"#1", "#2", "#3"}));
  // The selection order decides the line order: index 2 (#3) before index 0 (#1).
  close_form.selections["|Number"] = {2, 0};
  clear_command_history();
  EXPECT_EQ(gui::dialog_apply(*close_out), 1);
  EXPECT_EQ(history(), (std::vector<std::string>{"output #3 off", "output #1 off"}));
  pump();
  // After pump runs the closes, the list is refilled with only #2 still open.
  EXPECT_EQ(close_form.lists["|Number"], std::vector<std::string>{"#2"}) << "refilled";
  gui::dialog_close(*close_out);

  // The item handlers: history disables every item field and the radix.
  form = map_form{};
  gui::dialog_state& o = open("M_File_Output_Open");
  // From_History disables every item field and the radix; From_Port enables only its own field and
  // the radix again.
  gui::dialog_item_command(o, "From_History", true);
  for (const char* field : {"Mem", "Port", "Pin", "Register", "Peripheral", "Radix"})
    EXPECT_FALSE(form.enabled(field, "")) << field;
  gui::dialog_item_command(o, "From_Port", true);
  EXPECT_TRUE(form.enabled("Port", ""));
  EXPECT_FALSE(form.enabled("Mem", ""));
  EXPECT_TRUE(form.enabled("Radix", ""));
  // Term writes to the terminal, so the file name field is disabled.
  gui::dialog_item_command(o, "Term", true);
  EXPECT_FALSE(form.enabled("File_Name", ""));
  // No register of this type can be streamed: its item is not offered.
  EXPECT_EQ(form.lists["Register|Register"], gui::register_names(REG_STREAM_IN));
  // From_Register is enabled only when the type has registers that can be streamed in.
  EXPECT_EQ(form.enabled("From_Register", ""), !gui::register_names(REG_STREAM_IN).empty());
  EXPECT_EQ(form.lists["Start_Pin|Pin"], form.lists["End_Pin|Pin"]);
  gui::dialog_close(o);
  // Input_Open's handlers leave the radix alone.
  form = map_form{};
  gui::dialog_state& i = open("M_File_Input_Open");
  // The radix is explicitly enabled first, so the check below shows that the handler left this
  // entry alone.
  form.set_enabled("Radix", "", true);
  gui::dialog_item_command(i, "To_Pin", true);
  EXPECT_TRUE(form.enabled("Pin", ""));
  EXPECT_FALSE(form.enabled("Mem", ""));
  EXPECT_TRUE(form.enabled("Radix", ""));
  gui::dialog_close(i);
}

TEST_F(DialogsMoreTest, InputFromAnotherDeviceListsItsRegionsAndKeepsTheCurrentDevice) {
  // Device 1 is never created in this test, so the list below skips Dv1.
  ASSERT_EQ(create_device(2, "73547"), 1);
  make_device_current(0);
  gui::dialog_state& d = open("M_File_Input_Addr");
  EXPECT_EQ(form.lists["From|Dev"], (std::vector<std::string>{"Dv0", "Dv2"}));
  EXPECT_EQ(cur_device, 0);
  // Another device's regions, and the current device is 0 again.
  form.texts["From|Dev"] = "Dv2";
  form.lists["From|Space"].clear();
  gui::dialog_item_command(d, "Dev", true);
  // The handler switches to Dv2 to read its regions and switches back to device 0 before
  // returning.
  EXPECT_EQ(cur_device, 0);
  std::vector<std::string> regions2;
  // The expected list is read the same way, by switching to device 2 and back.
  make_device_current(2);
  regions2 = gui::region_names();
  make_device_current(0);
  EXPECT_EQ(form.lists["From|Space"], regions2);
  // A form that throws while the other device is current: it comes back.
  struct throwing_form : map_form {
    // This throws from set_rows, which is called while the other device is current.
    void set_rows(const char*, const char*, const std::vector<std::string>&) override { throw 1; }
  } bad;
  bad.texts["From|Dev"] = "Dv2";
  gui::dialog_state over_bad;
  over_bad.form = &bad;
  // The exception reaches the caller, and the check below shows that device 0 is current again
  // after the unwind.
  EXPECT_THROW(gui::device_regions_fill(over_bad, "Space", "From", "Dev", "From"), int);
  EXPECT_EQ(cur_device, 0);
  // The number is read after "Dv", and text that does not parse gives 0.
  EXPECT_EQ(gui::device_number_of("Dv31"), 31);
  EXPECT_EQ(gui::device_number_of("junk"), 0);
  gui::dialog_close(d);
}

TEST_F(DialogsMoreTest, RedirOffAndLogCloseRunOnlyWhatIsOpen) {
  // Fresh files: an existing one would be asked about.
  const std::string out = temp_path("redir_out.txt");
  std::remove(out.c_str());
  std::remove(temp_path("dlg_session.log").c_str());
  gui::dialog_state& r = open("M_File_Redir_Stream");
  // Stream member 1 redirects stdout, as the expected line shows.
  form.choose("Stream", "", 1);
  form.texts["File_Name|File_Name"] = out;
  EXPECT_EQ(gui::dialog_apply(r), 1);
  EXPECT_EQ(history(), std::vector<std::string>{"redirect stdout " + out});
  pump();
  gui::dialog_close(r);

  form = map_form{};
  gui::dialog_state& off = open("M_File_Redir_Off");
  // Only stdout is redirected, so only its toggle is enabled.
  EXPECT_FALSE(form.enabled("Std_In", "Streams"));
  EXPECT_TRUE(form.enabled("Std_Out", "Streams"));
  EXPECT_FALSE(form.enabled("Std_Err", "Streams"));
  // All three toggles are set, but only the enabled Std_Out builds a line.
  for (const char* t : {"Std_In", "Std_Out", "Std_Err"}) form.values[map_form::key(t, "Streams")] = 1;
  clear_command_history();
  EXPECT_EQ(gui::dialog_apply(off), 1);
  EXPECT_EQ(history(), std::vector<std::string>{"redirect stdout off"});
  pump();
  EXPECT_EQ(redirect_file(0, REDIRECT_STDOUT), nullptr);
  gui::dialog_close(off);

  // No log open: every toggle disabled, "Ok" runs nothing and closes.
  form = map_form{};
  gui::dialog_state& logs = open("M_File_Log_Close");
  for (const char* t : {"Commands", "Session", "Profile", "Source"}) {
    EXPECT_FALSE(form.enabled(t, "File_Type")) << t;
    form.values[map_form::key(t, "File_Type")] = 1;
  }
  clear_command_history();
  // Apply still returns 1 here, with an empty history.
  EXPECT_EQ(gui::dialog_apply(logs), 1);
  EXPECT_TRUE(history().empty());
  gui::dialog_close(logs);

  // A session log: its toggle only, its line, then refilled as closed.
  run(("log s " + temp_path("dlg_session")).c_str());
  form = map_form{};
  // The return is ignored because open gives back the same state for the same command, and logs is
  // used again below.
  open("M_File_Log_Close");
  EXPECT_TRUE(form.enabled("Session", "File_Type"));
  EXPECT_FALSE(form.enabled("Commands", "File_Type"));
  // All four are set, yet only the open session log yields a line, "log off s".
  for (const char* t : {"Commands", "Session", "Profile", "Source"}) form.values[map_form::key(t, "File_Type")] = 1;
  EXPECT_EQ(gui::dialog_apply(logs), 1);
  EXPECT_EQ(history(), std::vector<std::string>{"log off s"});
  pump();
  EXPECT_TRUE(session_log_path(0).empty());
  // After pump closes the log, the dialog refills and disables the Session toggle.
  EXPECT_FALSE(form.enabled("Session", "File_Type")) << "refilled";
  gui::dialog_close(logs);
}

// Windows opened through their dialogs.
struct DialogWindowsTest : GuiWindowFixture {
  map_form form;
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::dialogs_reset();
    // Both window kinds are registered, so the applied lines can open real windows.
    gui::register_memory_window();
    gui::register_register_window();
  }
  void TearDown() override {
    gui::dialogs_reset();
    GuiWindowFixture::TearDown();
  }
};

TEST_F(DialogWindowsTest, MemoryWinOpensTheChosenRegionAtItsLowAddress) {
  int xi = -1;
  // The loop walks from the last region to the first, so xi ends at the lowest index named "xi".
  for (int i = cur_type->region_count - 1; i >= 0; --i)
    if (std::string(cur_type->regions[i].name) == "xi") xi = i;  // the first "xi" row
  ASSERT_GE(xi, 0);
  gui::dialog_state* d = gui::dialog_by_command("M_Win_Mem");
  gui::dialog_open_with(*d, &form);
  // The entries follow region table order, so index xi is that region's entry.
  const std::string entry = form.lists["|Memory_Map"][static_cast<std::size_t>(xi)];
  form.texts["|Memory_Map"] = entry;
  clear_command_history();
  EXPECT_EQ(gui::dialog_apply(*d), 1) << gui::last_error_text();
  ASSERT_EQ(command_history_count(), 1);
  // The dialog passes the chosen entry through unchanged after "wmemory ".
  EXPECT_EQ(std::string(command_history_line(0)), "wmemory " + entry);
  pump();
  // pump runs the line, and settle lets the window appear before it is looked up.
  settle();
  gui::sim_window* w = gui::window_find(gui::SIMWIN_MEMORY, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mem_index, xi);
  // The new window shows the region's low address at its top.
  EXPECT_EQ(gui::memory_window_top(w), cur_type->regions[xi].low);
  gui::dialog_close(*d);

  form = map_form{};
  d = gui::dialog_by_command("M_Win_Reg");
  gui::dialog_open_with(*d, &form);
  form.texts["|Peripheral"] = "ssi0";
  EXPECT_EQ(gui::dialog_apply(*d), 1) << gui::last_error_text();
  pump();
  settle();
  gui::sim_window* r = gui::window_find(gui::SIMWIN_REGISTER, 0);
  ASSERT_NE(r, nullptr);
  // The register window's peripheral index names "ssi0", the text chosen in the form.
  EXPECT_EQ(std::string(cur_type->periphs[r->periph_index].name), "ssi0");
  gui::dialog_close(*d);
}

}  // namespace
