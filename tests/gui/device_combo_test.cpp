// The dialogs that take input from another device list what the chosen
// device has: its regions (Input_Addr) or its pins (Input_Pin), however
// the device is chosen -- picked from the dropped list with the pointer,
// or stepped to with the arrow keys, the list up or down -- and the line
// they then build is accepted.
#include <ostream>
#include <string>
#include <vector>

#include "dialog_form_support.h"
#include "frontends/gui/dialogs/dialog_parts.h"
#include "fw/widgets/controls/combobox_popdown.h"

namespace {

enum class way { list_click, arrow_closed, arrow_in_list };

struct device_case {
  const char* name;
  const char* type0;
  const char* type1;
  way how;
};

void PrintTo(const device_case& c, std::ostream* out) { *out << c.name; }

// What the device offers, read with it current.
std::vector<std::string> of_device(int device, std::vector<std::string> (*names)()) {
  make_device_current(device);
  std::vector<std::string> out = names();
  make_device_current(0);
  return out;
}

struct DeviceCombo : DialogFormTest, ::testing::WithParamInterface<device_case> {
  void SetUp() override {
    DialogFormTest::SetUp();
    const device_case& c = GetParam();
    free_all_devices();
    ASSERT_EQ(create_device(0, c.type0), 1);
    ASSERT_EQ(create_device(1, c.type1), 1);
    make_device_current(0);
    shown_device = 0;
  }
  static std::vector<std::string> entries(vdialog* d, const char* name, const char* container) {
    auto* box = reinterpret_cast<vcomboboxStandard*>(item(d, name, container));
    std::vector<std::string> out;
    for (int k = 0; box != nullptr && k < vcomboboxCount(box); ++k) out.emplace_back(vcomboboxAt(box, k)->text);
    return out;
  }
  static win::POINT centre(vconfirm* d, vcomboboxPopdown* box) {
    return screen_point(d, box, box->rect.width / 2, box->rect.height / 2);
  }
  // Dv1 chosen in the combo as the case says, through the platform's input.
  static void choose_dv1(vconfirm* d, const char* name, const char* container, way how) {
    auto* box = reinterpret_cast<vcomboboxPopdown*>(item(d, name, container));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(vcomboboxGetSelectedIndex(box), 0);
    vwindowClassOf(d)->raise(d);
    settle();
    if (how == way::list_click) {
      // Pressed on the box, the list drops; released on Dv1's row, it chooses.
      win::test::MouseDown(centre(d, box));
      settle();
      ASSERT_TRUE(vcomboboxPopdownIsOpen(box)) << "the list did not drop";
      auto* list = reinterpret_cast<vlistview*>(box->choice);
      vrect cell;
      vlistviewGetCellRect(list, 1, 0, &cell);
      const vrect l = list->rect;
      win::test::MouseUp(
          screen_point(reinterpret_cast<vwindow*>(box->dialog), list, cell.x - l.x + 6, cell.y - l.y + cell.height / 2));
      settle();
    } else {
      // A click on the box gives it the keyboard and drops the list, which
      // stays down until Alt+Up takes it up.
      win::test::Click(centre(d, box));
      settle();
      ASSERT_TRUE(vcomboboxPopdownIsOpen(box)) << "the click dropped no list";
      win::test::KeyDown(win::VK_MENU);
      press(win::VK_UP);
      win::test::KeyUp(win::VK_MENU);
      settle();
      ASSERT_FALSE(vcomboboxPopdownIsOpen(box));
      ASSERT_EQ(vcomboboxGetSelectedIndex(box), 0);
      if (how == way::arrow_in_list) {
        win::test::KeyDown(win::VK_MENU);
        press(win::VK_DOWN);
        win::test::KeyUp(win::VK_MENU);
        settle();
        ASSERT_TRUE(vcomboboxPopdownIsOpen(box)) << "Alt+Down dropped no list";
      }
      press(win::VK_DOWN);
      if (how == way::arrow_in_list) press(win::VK_RETURN);
    }
    EXPECT_FALSE(vcomboboxPopdownIsOpen(box));
    EXPECT_EQ(text(d, name, container), "Dv1");
  }
};

TEST_P(DeviceCombo, InputAddrListsTheChosenDevicesRegionsAndItsLineRuns) {
  vconfirm* d = open_afresh("M_File_Input_Addr", "Input_Addr");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(entries(d, "Space", "From"), of_device(0, gui::region_names));
  choose_dv1(d, "Dev", "From", GetParam().how);
  const std::vector<std::string> regions = of_device(1, gui::region_names);
  ASSERT_NE(regions, of_device(0, gui::region_names)) << "the two types offer the same";
  EXPECT_EQ(entries(d, "Space", "From"), regions);
  EXPECT_EQ(text(d, "Space", "From"), regions.front());
  EXPECT_EQ(cur_device, 0);
  set_text(d, "Addr", "To", "$10");
  set_text(d, "Addr", "From", "$0");
  const int before = notices();
  click_button(d, "Ok");
  EXPECT_EQ(notices(), before) << "the line was refused";
  ASSERT_EQ(history().size(), 1u);
  EXPECT_NE(history().front().find(" Dv1:" + regions.front() + ":$0"), std::string::npos) << history().front();
}

TEST_P(DeviceCombo, InputPinListsTheChosenDevicesPinsAndItsLineRuns) {
  vconfirm* d = open_afresh("M_File_Input_Pin", "Input_Pin");
  ASSERT_NE(d, nullptr);
  const std::vector<std::string> pins0 = of_device(0, gui::pin_names);
  ASSERT_EQ(entries(d, "From_Pin", "From"), pins0);
  // The types share their pin names: a pin chosen before the device shows
  // whether the list was filled again (which chooses its first entry).
  ASSERT_GT(pins0.size(), 2u);
  choose_combo_text(d, "From_Pin", "From", pins0[2].c_str());
  choose_dv1(d, "From_Dev", "From", GetParam().how);
  const std::vector<std::string> pins = of_device(1, gui::pin_names);
  EXPECT_EQ(entries(d, "From_Pin", "From"), pins);
  EXPECT_EQ(text(d, "From_Pin", "From"), pins.front()) << "not filled again";
  EXPECT_EQ(cur_device, 0);
  const int before = notices();
  click_button(d, "Ok");
  EXPECT_EQ(notices(), before) << "the line was refused";
  ASSERT_EQ(history().size(), 1u);
  EXPECT_NE(history().front().find(" Dv1:" + pins.front()), std::string::npos) << history().front();
}

// Three devices: the dropped device list draws the current choice
// highlighted (read from its pixels), follows a choice moved by the keys,
// and shows the choice made when dropped again; the regions or pins follow.
struct DeviceListShown : DialogFormTest {
  // The rows drawn highlighted: a row's right end against the colour most
  // rows have there.
  static std::vector<int> drawn(vcomboboxPopdown* box) {
    auto* d = reinterpret_cast<vwindow*>(box->dialog);
    auto* list = reinterpret_cast<vlistview*>(box->choice);
    std::vector<std::pair<int, win::COLORREF>> seen;
    for (int row = 0; row < vcomboboxCount(box); ++row) {
      vrect cell;
      vlistviewGetCellRect(list, row, 0, &cell);
      seen.emplace_back(row, win::test::Pixel(d->native->hwnd, cell.x + cell.width - 4,
                                              d->rect.height - 1 - (cell.y + cell.height / 2)));
    }
    std::vector<int> out;
    for (const auto& [row, colour] : seen) {
      int same = 0;
      for (const auto& other : seen) same += other.second == colour;
      if (2 * same < int(seen.size())) out.push_back(row);
    }
    return out;
  }
  static void alt(win::UINT key) {
    win::test::KeyDown(win::VK_MENU);
    press(key);
    win::test::KeyUp(win::VK_MENU);
    settle();
  }
};

TEST_F(DeviceListShown, TheDroppedDeviceListShowsTheCurrentChoice) {
  free_all_devices();
  ASSERT_EQ(create_device(0, "73583"), 1);
  ASSERT_EQ(create_device(1, "73547"), 1);
  ASSERT_EQ(create_device(2, "73521"), 1);
  make_device_current(0);
  shown_device = 0;
  struct Case {
    const char *command, *resource, *device, *dependent;
  };
  for (const Case& c : {Case{"M_File_Input_Addr", "Input_Addr", "Dev", "Space"},
                        Case{"M_File_Input_Pin", "Input_Pin", "From_Dev", "From_Pin"}}) {
    SCOPED_TRACE(c.resource);
    vconfirm* d = open_afresh(c.command, c.resource);
    ASSERT_NE(d, nullptr);
    auto* box = reinterpret_cast<vcomboboxPopdown*>(item(d, c.device, "From"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(text(d, c.device, "From"), "Dv0");
    vwindowClassOf(d)->raise(d);
    settle();
    win::test::Click(screen_point(d, box, box->rect.width / 2, box->rect.height / 2));
    settle();
    ASSERT_TRUE(vcomboboxPopdownIsOpen(box));
    EXPECT_EQ(drawn(box), std::vector<int>{0}) << "dropped by a click";
    alt(win::VK_UP);
    alt(win::VK_DOWN);
    ASSERT_TRUE(vcomboboxPopdownIsOpen(box));
    EXPECT_EQ(drawn(box), std::vector<int>{0}) << "dropped by Alt+Down";
    press(win::VK_DOWN);
    settle();
    EXPECT_EQ(text(d, c.device, "From"), "Dv1");
    EXPECT_EQ(drawn(box), std::vector<int>{1}) << "Down with the list down";
    alt(win::VK_UP);
    alt(win::VK_DOWN);
    EXPECT_EQ(drawn(box), std::vector<int>{1}) << "dropped again with Dv1 chosen";
    alt(win::VK_UP);
    EXPECT_EQ(text(d, c.device, "From"), "Dv1");
    const std::vector<std::string> dependent =
        std::string(c.dependent) == "Space" ? of_device(1, gui::region_names) : of_device(1, gui::pin_names);
    ASSERT_FALSE(dependent.empty());
    EXPECT_EQ(text(d, c.dependent, "From"), dependent.front());
  }
}

INSTANTIATE_TEST_SUITE_P(
    ListAndKeys, DeviceCombo,
    ::testing::Values(device_case{"From73583To73547ByTheList", "73583", "73547", way::list_click},
                      device_case{"From73583To73547ByTheArrow", "73583", "73547", way::arrow_closed},
                      device_case{"From73583To73547ByTheArrowInTheList", "73583", "73547", way::arrow_in_list},
                      device_case{"From73521To73583ByTheList", "73521", "73583", way::list_click},
                      device_case{"From73521To73583ByTheArrow", "73521", "73583", way::arrow_closed},
                      device_case{"From73521To73583ByTheArrowInTheList", "73521", "73583", way::arrow_in_list}),
    [](const ::testing::TestParamInfo<device_case>& info) { return std::string(info.param.name); });

}  // namespace
