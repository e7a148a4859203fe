// A text item whose text is set after the user scrolled it by typing: the
// caret stands after the last character and shows; a text that fits shows
// whole, with no offset left from the longer one before it.
#include <gtest/gtest.h>

#include <string>

#include "fw/gui/window/msw.h"
#include "fw/widgets/controls/combobox.h"
#include "fw/widgets/controls/textitem.h"
#include "fw/widgets/dialog/dialog.h"
#include "fw/widgets/dialog_support.h"
#include "platform/win/test.h"

namespace {

void settle() {
  veventMSWDrainMessages();
  veventProcessPending(1, 0);
  veventMSWDrainMessages();
}

const std::string digits(40, '9');
const std::string lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";

struct set_case {
  const char* name;
  bool one_line;
  std::string typed;  // typed before, which scrolls the field
  std::string set;
  bool fits;
};

TEST(TextItemSetText, TheCaretShowsAfterTheLastCharacterAndAFittingTextShowsWhole) {
  startDialogItemTests();
  vdialog* d = vdialogCreate();
  d->rect = {100, 100, 300, 200};
  vtextitem* fields[2];
  for (int i = 0; i < 2; ++i) {
    fields[i] = vtextitemCreate();
    // Narrow and two lines high: forty digits or twelve lines overflow it.
    vrect r{10, static_cast<std::int16_t>(10 + 80 * i), 80, 40};
    vdialogSetItemRect(fields[i], &r);
    vtextitemSetOneLine(fields[i], i == 0);
    vdialogAppendItem(d, fields[i]);
  }
  vwindowOpen(d);
  win::SetActiveWindow(d->native->hwnd);
  settle();
  const set_case cases[] = {
      {"short after long", true, digits, "8", true},
      {"long after short", true, "8", digits, false},
      {"equal", true, digits, digits, false},
      {"empty after long", true, digits, "", true},
      {"lines: short after long", false, digits, "8", true},
      {"lines: short after many", false, lines, "8", true},
      {"lines: many after short", false, "8", lines, false},
      {"lines: long after short", false, "8", digits, false},
  };
  for (const set_case& c : cases) {
    SCOPED_TRACE(c.name);
    vtextitem* field = fields[c.one_line ? 0 : 1];
    vtextitemSetTextChars(field, "");
    vdialogSetFocusItem(d, field);
    for (char ch : c.typed) {
      if (ch != '\n') {
        win::test::Type(std::string(1, ch));
        continue;
      }
      win::test::KeyDown(win::VK_RETURN);
      win::test::KeyUp(win::VK_RETURN);
    }
    settle();
    ASSERT_EQ(field->text->length, std::int32_t(c.typed.size())) << "typed";
    if (c.typed.size() > 1) {
      ASSERT_TRUE(field->scrollX > 0 || field->scrollY > 1) << "typing scrolled the field";
    }
    vtextitemSetTextChars(field, c.set.c_str());
    settle();
    const auto length = std::int32_t(c.set.size());
    EXPECT_EQ(field->selection->start, length) << "the caret after the last character";
    EXPECT_EQ(field->selection->end, length);
    const vrect area = *vtextviewGetTextArea(field);
    EXPECT_GE(field->caret.x, area.x) << "the caret shows";
    EXPECT_LE(field->caret.x, area.x + area.width);
    EXPECT_GE(field->caret.y, area.y);
    EXPECT_LE(field->caret.y + field->caret.height, area.y + area.height);
    if (c.fits) {
      EXPECT_EQ(field->scrollX, 0) << "all of it shows";
      EXPECT_EQ(field->scrollY, 1);
    }
  }
  vwindowClose(d);
  vinstanceDestroy(d);
  settle();
}

// A field given its text before its size (one loaded without a "Rect",
// sized later) shows the text from its start once sized: there was no room
// to scroll the caret into.
TEST(TextItemSetText, AFieldNotYetSizedKeepsNoOffset) {
  startDialogItemTests();
  vdialog* d = vdialogCreate();
  d->rect = {100, 100, 300, 200};
  vtextitem* field = vtextitemCreate();
  vtextitemSetOneLine(field, 1);
  vrect none{};
  vdialogSetItemRect(field, &none);
  vdialogAppendItem(d, field);
  vtextitemSetTextChars(field, digits.c_str());
  vrect r{10, 10, 280, 40};
  vdialogSetItemRect(field, &r);
  vwindowOpen(d);
  settle();
  EXPECT_EQ(field->scrollX, 0) << "the digits show from the first";
  vwindowClose(d);
  vinstanceDestroy(d);
  settle();
}

// A combo box's entry selects the whole text set: it shows from its start.
TEST(TextItemSetText, AComboBoxEntryShowsTheTextSetFromItsStart) {
  startDialogItemTests();
  vdialog* d = vdialogCreate();
  d->rect = {100, 100, 300, 200};
  vcomboboxStandard* box = vcomboboxCreate();
  vrect r{10, 10, 100, 150};
  vdialogSetItemRect(box, &r);
  vdialogAppendItem(d, box);
  vwindowOpen(d);
  win::SetActiveWindow(d->native->hwnd);
  vdialogSetFocusItem(d, box);
  settle();
  win::test::Type(digits);
  settle();
  vtextitem* entry = box->entry;
  ASSERT_EQ(entry->text->length, std::int32_t(digits.size()));
  ASSERT_GT(entry->scrollX, 0);
  vtextitemSetTextChars(entry, "8");
  settle();
  EXPECT_EQ(entry->scrollX, 0) << "all of it shows";
  EXPECT_EQ(entry->selection->start, 0);
  EXPECT_EQ(entry->selection->end, 1);
  vwindowClose(d);
  vinstanceDestroy(d);
  settle();
}

}  // namespace
