// The command dialogs on the framework, driven as a user would: dialogs
// opened through the menu dispatcher, items found by name as the
// resources nest them, buttons and toggles clicked with the pointer.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "fw/gui/window/namedres.h"
#include "fw/widgets/choosers/confirm.h"
#include "fw/widgets/controls/button.h"
#include "fw/widgets/controls/combo.h"
#include "fw/widgets/controls/control.h"
#include "fw/widgets/controls/spinner.h"
#include "fw/widgets/controls/toggle.h"
#include "fw/widgets/dialog/container.h"
#include "fw/widgets/lists/listitem.h"
#include "frontends/gui/dialogs/command_dialog.h"
#include "frontends/gui/dialogs/fw_form.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/register_window.h"
#include "dialog_test_support.h"
#include "gui_window_support.h"
#include "platform/win/constants.h"
#include "platform/win/user.h"
#include "tests/support/png_compare.h"

namespace dialog_items {

// Interns a C string as a vname, the tag type that every lookup below compares against.
inline vname N(const char* s) { return vnameIntern(vscribeCString(s)); }

// Searches the list itself first, so a direct child wins over a nested item with the same tag.
// Only when deep is set does it descend depth first, in list order, into each container, returning
// the first match. Combo boxes are skipped even though they count as containers, so their inner
// parts are never matched. A null list gives null.
inline vdialogItem* find_tag(vdialogItemList* list, vname tag, bool deep) {
  if (list == nullptr) return nullptr;
  if (auto* here = static_cast<vdialogItem*>(vobjectListFindByTag(list, tag))) return here;
  if (!deep) return nullptr;
  for (int i = 0; i < vobjectListCount(list); ++i) {
    auto* item = static_cast<vdialogItem*>(vobjectListAt(list, i));
    if (!vcontainerIsContainer(item) || vclassIsSubclass(item->cls, vcomboboxGetDefaultClass())) continue;
    if (vdialogItem* inner = find_tag(vcontainerGetItemList(static_cast<vcontainer*>(item)), tag, true)) return inner;
  }
  return nullptr;
}

// "Item" in "A/B": the containers by path, the first one anywhere.
inline vdialogItem* resolve(vdialog* d, const std::string& container, const std::string& item) {
  // The path is split at '/'. Only the first segment is searched deeply; each later segment must
  // be a direct child of the container before it. For "A/B", A may be anywhere, B must sit
  // directly in A, and the item directly in B. With an empty path the item itself is searched
  // deeply. A missing or non-container segment gives null.
  vdialogItemList* list = vdialogGetItemList(d);
  bool first = true;
  for (std::size_t at = 0; at < container.size();) {
    // find gives npos when no '/' follows, and min clamps it to the size. For "A/B" the first end
    // is 1 and at becomes 2; the next end is 3, at becomes 4, and the loop stops.
    const std::size_t end = std::min(container.find('/', at), container.size());
    vdialogItem* c = find_tag(list, N(container.substr(at, end - at).c_str()), first);
    if (c == nullptr || !vcontainerIsContainer(c)) return nullptr;
    list = vcontainerGetItemList(static_cast<vcontainer*>(c));
    first = false;
    at = end + 1;
  }
  return find_tag(list, N(item.c_str()), container.empty());
}

// Returns the tags of the group's direct children in list order, with an empty string for an
// untagged child. It returns an empty vector when the group is missing or is not a container.
inline std::vector<std::string> members(vdialog* d, const char* group, const char* container = "") {
  std::vector<std::string> out;
  vdialogItem* g = resolve(d, container, group);
  if (g == nullptr || !vcontainerIsContainer(g)) return out;
  vdialogItemList* list = vcontainerGetItemList(static_cast<vcontainer*>(g));
  for (int i = 0; i < vobjectListCount(list); ++i) {
    auto* item = static_cast<vdialogItem*>(vobjectListAt(list, i));
    out.emplace_back(item->tag != nullptr ? item->tag : "");
  }
  return out;
}

// The classes the dialogs' resources name.
inline void start_classes() { gui::command_dialog_classes(); }

}  // namespace dialog_items

struct DialogFormTest : GuiWindowFixture, dialog_lines {
  // Dialog state is reset and the dialog classes are registered after the base setup, and the
  // history is cleared, so each test starts with no dialog and no lines.
  void SetUp() override {
    GuiWindowFixture::SetUp();
    gui::dialogs_reset();
    dialog_items::start_classes();
    clear_command_history();
  }
  void TearDown() override {
    // Dialogs are closed and pending events settled before the reset, so closing work finishes
    // before the base fixture tears down.
    gui::command_dialogs_close_all();
    settle();
    gui::dialogs_reset();
    GuiWindowFixture::TearDown();
  }
  // Dispatches the first menu entry whose name matches exactly, settles, and returns the
  // dispatcher's result, which the tests take as 1 for opened. It returns -1 when no entry
  // matches.
  static int dispatch(const char* name) {
    for (int s = 0; s < gui::MENU_SELECTORS; ++s)
      if (const char* n = gui::menu_table(s).name; n != nullptr && std::string(n) == name) {
        const int r = gui::menu_dispatch_selector(s);
        settle();
        return r;
      }
    return -1;
  }
  static vconfirm* window(const char* resource) {
    return static_cast<vconfirm*>(gui::command_dialog_window(resource));
  }
  // A dialog opened afresh from its menu command and made the active
  // window, as a user's choice leaves it; null when it did not open.
  static vconfirm* open_afresh(const char* command, const char* resource) {
    // Closing first makes the dialog a new one. A dispatch while it is open reuses the open window
    // with its fields as they are.
    gui::command_dialogs_close_all();
    settle();
    if (dispatch(command) != 1) return nullptr;
    vconfirm* d = window(resource);
    if (d == nullptr) return nullptr;
    // Activated through its native window so typed keys reach it.
    win::SetActiveWindow(d->native->hwnd);
    settle();
    return d;
  }
  static vdialogItem* item(vdialog* d, const char* name, const char* container) {
    return dialog_items::resolve(d, container, name);
  }
  // Combos are read from their chosen value and other items as text items. The string from
  // vtextitemGetString is copied, then freed with vmemFree. "<missing>" makes a comparison fail
  // visibly when the item does not resolve.
  static std::string text(vdialog* d, const char* name, const char* container) {
    vdialogItem* i = item(d, name, container);
    if (i == nullptr) return "<missing>";
    if (vclassIsSubclass(i->cls, vcomboboxGetDefaultClass())) {
      vcomboboxValue* v = vcomboboxGetValue(static_cast<vcomboboxStandard*>(i));
      return v != nullptr && v->text != nullptr ? v->text : "";
    }
    char* s = vtextitemGetString(reinterpret_cast<vtextitem*>(i));
    std::string out = s != nullptr ? s : "";
    vmemFree(s);
    return out;
  }
  // These setters and getters, and choose_combo, expect the item to resolve; they do not check for
  // null.
  static void set_text(vdialog* d, const char* name, const char* container, const char* t) {
    vtextitemSetTextChars(reinterpret_cast<vtextitem*>(item(d, name, container)), t);
  }
  static void set_value(vdialog* d, const char* name, const char* container, int v) {
    vcontrolSetValue(reinterpret_cast<vcontrol*>(item(d, name, container)), v);
  }
  static int value(vdialog* d, const char* name, const char* container) {
    return reinterpret_cast<vcontrol*>(item(d, name, container))->value;
  }
  static void choose_combo(vdialog* d, const char* name, const char* container, int index) {
    vcomboboxSelectIndex(reinterpret_cast<vcomboboxStandard*>(item(d, name, container)), index);
  }
  // The combo's entry with the text chosen.
  static void choose_combo_text(vdialog* d, const char* name, const char* container, const char* wanted) {
    // Entry texts are compared exactly, and the first match is selected. With no match a non-fatal
    // failure is recorded and the choice is left unchanged.
    auto* box = reinterpret_cast<vcomboboxStandard*>(item(d, name, container));
    for (int k = 0; k < vcomboboxCount(box); ++k)
      if (std::string(vcomboboxAt(box, k)->text) == wanted) return vcomboboxSelectIndex(box, k);
    ADD_FAILURE() << "no entry " << wanted << " in " << name;
  }
  static int chosen(vdialog* d, const char* group, const char* container) {
    // The members are addressed through the path container/group, with the slash only when the
    // container is non-empty. So "" with "Option" gives "Option", and "A" gives "A/Option". The
    // index of the first member that is on is returned, or -1 when none is.
    const std::vector<std::string> names = dialog_items::members(d, group, container);
    for (std::size_t k = 0; k < names.size(); ++k)
      if (value(d, names[k].c_str(), (std::string(container) + (*container ? "/" : "") + group).c_str()) != 0)
        return static_cast<int>(k);
    return -1;
  }
  static bool enabled(vdialog* d, const char* name, const char* container) {
    vdialogItem* i = item(d, name, container);
    // A missing item reads as disabled.
    return i != nullptr && (i->flags & vdialogItemENABLED) != 0;
  }
  static std::vector<std::string> rows(vdialog* d, const char* name, const char* container) {
    auto* l = reinterpret_cast<vlistitem*>(item(d, name, container));
    std::vector<std::string> out;
    // Reads column 0 of each row, taking the item's list to be a vliststr.
    for (std::int32_t r = 0; r < vlistGetRowCount(l->list); ++r)
      out.emplace_back(vliststrGetCell(static_cast<vliststr*>(l->list), r, 0));
    return out;
  }
  static void select_rows(vdialog* d, const char* name, const char* container, const std::vector<int>& selected) {
    auto* l = reinterpret_cast<vlistitem*>(item(d, name, container));
    // The whole one-column range is unselected first, so afterwards exactly the given rows are
    // selected.
    if (vlistGetRowCount(l->list) > 0) vlistUnselectRange(l->list, l->selection, 0, 0, vlistGetRowCount(l->list), 1);
    for (int r : selected) vlistSelectRange(l->list, l->selection, r, 0, 1, 1);
  }
  // The window comes to the front first: dialogs open centred, over each other.
  static void click_item(vwindow* w, vdialogItem* i) {
    // ASSERT_NE in a void function returns early, so a null item is never clicked.
    ASSERT_NE(i, nullptr);
    vwindowClassOf(w)->raise(w);
    settle();
    // Clicks the centre of the item's rect, mapped to screen coordinates.
    win::test::Click(screen_point(w, i, i->rect.width / 2, i->rect.height / 2));
    settle();
  }
  static void click_button(vconfirm* d, const char* tag) {
    click_item(d, vconfirmFindButton(d, dialog_items::N(tag)));
  }
  // Whether window a lies above window b.
  static bool above(vwindow* a, vwindow* b) {
    // Walks the z-order downward from a through GW_HWNDNEXT. It returns true only when b is met
    // below a, and false when b lies above a or is not found.
    for (win::HWND h = win::GetWindow(a->native->hwnd, win::GW_HWNDNEXT); h != nullptr;
         h = win::GetWindow(h, win::GW_HWNDNEXT))
      if (h == b->native->hwnd) return true;
    return false;
  }
  // The dialog of the command, opened alone, against its stored picture.
  static void looks_as_stored(const char* command, const char* resource, const char* file) {
    SCOPED_TRACE(resource);
    // Closed first so the picture holds only this dialog.
    gui::command_dialogs_close_all();
    settle();
    ASSERT_EQ(dispatch(command), 1);
    vconfirm* d = window(resource);
    ASSERT_NE(d, nullptr);
    settle();
    // Expects SIM_TEST_DATA to name the test data directory.
    const std::string path = std::string(std::getenv("SIM_TEST_DATA")) + "/gui/" + file;
    EXPECT_TRUE(test_support::MatchesPng(win::test::WindowImage(d->native->hwnd), path, 8, 40));
  }
  static int app_windows() {
    // Counts every window that the current application's iterator yields.
    int n = 0;
    vapplicationWindowIterator it;
    vapplicationInitWindowIterator(&it, vapplicationGetCurrent());
    while (vapplicationNextWindow(&it) != 0) ++n;
    return n;
  }
  static void run(const char* line) {
    // The history is cleared after the line has been pumped, so later checks see only the lines
    // the dialog builds.
    gui::command_submit(line);
    pump();
    clear_command_history();
  }
};
