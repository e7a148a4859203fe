// The palette editor: its colour operations on lists (HLS, ramp, blend,
// lighter and darker at the ends, ranges, free names), then the editor
// loaded from the framework's resources: button states, undo, the
// clipboard, deleting at the end, the swatch grid under injected presses,
// the Palettes menu, saving under a confirmed name, and its picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fw/core/fs.h"
#include "fw/core/mem.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/graphics/rect.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window_event.h"
#include "fw/imaging/vpaled.h"
#include "fw/widgets/choosers/notice.h"
#include "fw/widgets/controls/textitem.h"
#include "fw/data/vrstore.h"
#include "fw/widgets/dialog_support.h"
#include "fw/widgets/menus/menubar.h"
#include "fw/widgets/menus/menuitem.h"
#include "tests/fw/imaging/dialogs.h"
#include "tests/support/png_compare.h"

namespace {

using Rgb = std::vector<std::uint32_t>;  // 0xRRGGBB, each byte repeated to 16 bits

// Packs each 0xRRGGBB value into a new list, widening every byte to 16 bits by multiplying by 257,
// so 0x80 becomes 0x8080 (32896) and 0xFF becomes 65535. The count is set before the entries are
// written, and the caller owns the list: Lists::make records it for TearDown, and Editor::give
// frees the one it replaces.
vcolorList* listOf(const Rgb& rgb) {
  vcolorList* l = vcolorListCreate();
  vcolorListSetCount(l, std::uint32_t(rgb.size()));
  for (std::size_t i = 0; i < rgb.size(); ++i)
    vcolorSetSpecRGB(&l->entries[i], (rgb[i] >> 16 & 0xFF) * 257, (rgb[i] >> 8 & 0xFF) * 257, (rgb[i] & 0xFF) * 257);
  return l;
}
// Components as read back, 0 to 65535. The defaulted equality lets EXPECT_EQ compare a whole
// colour, and the stream operator below prints it when a comparison fails.
struct C16 {
  unsigned r, g, b;
  bool operator==(const C16&) const = default;
};
std::ostream& operator<<(std::ostream& o, const C16& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }
// Reads entry i without a bounds check, so i must be below the list's count.
C16 at(const vcolorList* l, int i) {
  C16 c;
  vcolorGetSpecRGB(&l->entries[i], &c.r, &c.g, &c.b);
  return c;
}
// Writes raw 16-bit components, which need not be byte-repeated; the blend test relies on this to
// use values such as 1000 or 3.
void set(vcolorList* l, int i, C16 c) { vcolorSetSpecRGB(&l->entries[i], c.r, c.g, c.b); }

// Every list that goes into made is destroyed in TearDown, including lists returned by operations
// such as range, which the tests push there themselves.
struct Lists : ::testing::Test {
  std::vector<vcolorList*> made;
  // The framework starts as for the editor, whichever runs first.
  void SetUp() override {
    vrstoreInstallInterface();
    startDialogItemTests();
  }
  // emplace_back returns a reference to the stored pointer, so the new list is recorded and
  // returned in one step.
  vcolorList* make(const Rgb& rgb) { return made.emplace_back(listOf(rgb)); }
  void TearDown() override {
    for (vcolorList* l : made) vcolorListDestroy(l);
  }
};

// Hue is in degrees and lightness and saturation run from 0 to 1; grays and black expect hue 0.
// Take 0x804000: the largest component is 128/255 and the smallest is 0, so lightness is their
// mean, 64/255, and saturation is 1. Green is half of red, which gives a hue of 30. Converting
// back must land within one unit of the 16-bit original.
TEST_F(Lists, HlsFollowsTheStandardModelBothWays) {
  struct Row {
    std::uint32_t rgb;
    double hue, lightness, saturation;
  } rows[] = {
      {0xFF0000, 0, 0.5, 1},   {0x00FF00, 120, 0.5, 1},  {0x0000FF, 240, 0.5, 1}, {0xFFFFFF, 0, 1, 0},
      {0x000000, 0, 0, 0},     {0x808080, 0, 128 / 255.0, 0}, {0xFF00FF, 300, 0.5, 1},
      {0x804000, 30, 64 / 255.0, 1},
  };
  for (const Row& row : rows) {
    vcolorList* l = make({row.rgb});
    vpaledOps::HLS h = vpaledOps::toHLS(l->entries[0]);
    EXPECT_NEAR(h.hue, row.hue, 1e-6) << std::hex << row.rgb;
    EXPECT_NEAR(h.lightness, row.lightness, 1e-6) << std::hex << row.rgb;
    EXPECT_NEAR(h.saturation, row.saturation, 1e-6) << std::hex << row.rgb;
    C16 before = at(l, 0);
    vpaledOps::fromHLS(h, &l->entries[0]);
    C16 after = at(l, 0);
    EXPECT_NEAR(double(after.r), double(before.r), 1) << std::hex << row.rgb;
    EXPECT_NEAR(double(after.g), double(before.g), 1) << std::hex << row.rgb;
    EXPECT_NEAR(double(after.b), double(before.b), 1) << std::hex << row.rgb;
  }
}

// Over entries 0 to 2, lightness steps 1, 0.5, 0. The middle entry takes entry 0's hue (red) at
// full saturation, which is pure red. Entry 1's own colour, 0x123456, plays no part, and entry 3
// lies outside the range.
TEST_F(Lists, RampRunsFromWhiteToBlackThroughTheFirstHue) {
  vcolorList* l = make({0xFF0000, 0x123456, 0x00FF00, 0x0000FF});
  vpaledOps::ramp(l, 0, 2);
  double want[] = {1.0, 0.5, 0.0};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(vpaledOps::toHLS(l->entries[i]).lightness, want[i], 1e-4) << i;
  EXPECT_EQ(at(l, 0), (C16{65535, 65535, 65535}));
  EXPECT_EQ(at(l, 1), (C16{65535, 0, 0})) << "the middle keeps the first entry's hue";
  EXPECT_EQ(at(l, 2), (C16{0, 0, 0}));
  EXPECT_EQ(at(l, 3), (C16{0, 0, 65535})) << "outside the range";
}

// The ends, 0 and 4, are kept, and entry 2's 7,7,7 is overwritten. Red rises 250 a step over the
// four gaps (1000 / 4). Green lands within one unit of the exact quarters of 65535, and blue falls
// from 1000 to 3.
TEST_F(Lists, BlendFillsOnlyTheEntriesStrictlyBetween) {
  vcolorList* l = make({0, 0, 0, 0, 0});
  set(l, 0, {0, 0, 1000});
  set(l, 4, {1000, 65535, 3});
  set(l, 2, {7, 7, 7});
  vpaledOps::blend(l, 0, 4);
  EXPECT_EQ(at(l, 0), (C16{0, 0, 1000}));
  EXPECT_EQ(at(l, 1), (C16{250, 16384, 752})) << "a falling component truncates toward zero";
  EXPECT_EQ(at(l, 2), (C16{500, 32768, 502}));
  EXPECT_EQ(at(l, 3), (C16{750, 49151, 253}));
  EXPECT_EQ(at(l, 4), (C16{1000, 65535, 3}));
  // Two entries have nothing between them.
  vcolorList* two = make({0x000000, 0xFFFFFF});
  vpaledOps::blend(two, 0, 1);
  EXPECT_EQ(at(two, 0), (C16{0, 0, 0}));
}

// A lighten of +0.05 on white and -0.05 on black changes nothing, because lightness is already at
// its limit. Lightening black by 0.05 gives a red of 0.05 × 65535 truncated, which is 3276.
TEST_F(Lists, LighterAndDarkerStopAtTheEndsWarmerAndCoolerClamp) {
  vcolorList* l = make({0xFFFFFF, 0x000000, 0xFFFF00});
  vpaledOps::lighten(l, 0, 0, 0.05);
  vpaledOps::lighten(l, 1, 1, -0.05);
  EXPECT_EQ(at(l, 0), (C16{65535, 65535, 65535}));
  EXPECT_EQ(at(l, 1), (C16{0, 0, 0}));
  vpaledOps::lighten(l, 1, 1, 0.05);
  EXPECT_EQ(at(l, 1).r, unsigned(0.05 * 65535));
  // Warm on yellow cannot raise a red that is already full, so warm followed by cool does not
  // cancel, and blue is left at 2621.
  vpaledOps::warm(l, 2, 2);
  vpaledOps::cool(l, 2, 2);
  EXPECT_EQ(at(l, 2), (C16{65535, 65535, 2621}));
  // The complement of (65535, 65535, 2621) is checked against bounds of a unit or so rather than
  // exact values.
  vpaledOps::complement(l, 2, 2);
  EXPECT_GE(at(l, 2).b, 65534u) << "yellow's complement is blue";
  EXPECT_LE(at(l, 2).r, 2622u);
}

// range(l, 1, 2) returns a new two-entry list that the caller owns, so it goes into made. remove
// leaves blues 1 and 4. insertAfter(l, 0, part) places the copy at index 1, which restores 1, 2,
// 3, 4. Each blue is n × 257.
TEST_F(Lists, RangesAreRemovedInsertedAndCopied) {
  vcolorList* l = make({0x000001, 0x000002, 0x000003, 0x000004});
  vcolorList* part = made.emplace_back(vpaledOps::range(l, 1, 2));
  ASSERT_EQ(part->count, 2u);
  EXPECT_EQ(at(part, 0).b, 2u * 257);
  vpaledOps::remove(l, 1, 2);
  ASSERT_EQ(l->count, 2u);
  EXPECT_EQ(at(l, 1).b, 4u * 257);
  EXPECT_TRUE(vpaledOps::insertAfter(l, 0, part));
  ASSERT_EQ(l->count, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(l, i).b, unsigned(i + 1) * 257) << i;
  // Rgb(255, 0) is 255 black entries. Inserting two more would pass 256, so insertAfter returns
  // false and the list keeps its count.
  vcolorList* big = make(Rgb(255, 0));
  EXPECT_FALSE(vpaledOps::insertAfter(big, 0, part)) << "past 256 entries";
  EXPECT_EQ(big->count, 255u);
}

// The candidates are "Palette", then "Palette2", "Palette3" and so on. The first one the predicate
// does not report as taken is returned. A gap is reused: with Palette and Palette3 taken, the
// answer is Palette2, and Palette2 alone taken still gives Palette.
TEST_F(Lists, TheFreeNameIsTheFirstOneNotTaken) {
  struct Row {
    std::set<std::string> taken;
    std::string want;
  } rows[] = {
      {{}, "Palette"},
      {{"Palette2"}, "Palette"},
      {{"Palette", "Palette2"}, "Palette3"},
      {{"Palette", "Palette3"}, "Palette2"},
  };
  for (Row& row : rows) {
    // A lambda with no captures converts to a plain function pointer, so the set reaches it
    // through the void* argument.
    auto taken = [](const char* name, void* data) { return static_cast<std::set<std::string>*>(data)->count(name) > 0; };
    EXPECT_EQ(vpaledOps::freeName(taken, &row.taken), row.want);
  }
}

// ---- The editor.
void settle() {
  // Drains native messages, runs the framework's pending events, then drains again to pick up
  // messages those events posted.
  veventMSWDrainMessages();
  veventProcessPending(1, 0);
  veventMSWDrainMessages();
}

// A global because the OK callback is a plain function; SetUp resets it before each test.
struct OkCall {
  int calls = 0;
  std::uint32_t count = 0;
} okCall;
// The comma operator counts the call and records how many colours were handed back.
void okCalled(vpaled*, vcolorList* colors) { ++okCall.calls, okCall.count = colors->count; }

struct Editor : ::testing::Test {
  vpaled* p = nullptr;
  vcolorList* palette = nullptr;
  vresource savedUser = 0, user = 0;
  void SetUp() override {
    vrstoreInstallInterface();
    startDialogItemTests();
    vdialogStartup();
    // The model's tests shut the drawing module down behind them.
    if (!vdrawGetImageDriver()) vdrawRegisterImageDriver(vwindowMSWGetDriver(), 0);
    win::UseVirtualClock(true);
    win::test::ResetInput();
    okCall = {};
    // Saved palettes go to a store of the test's own.
    vapplication* app = vapplicationGetCurrent();
    savedUser = vapplicationGetResources(app);
    user = vresourceCreateMemory();
    app->resources = user;
    p = vpaledCreate();
    vpaledSetOkCallback(p, okCalled);
  }
  void TearDown() override {
    // p is null when a test has already destroyed the editor itself.
    if (p) vinstanceDestroy(p);
    if (palette) vcolorListDestroy(palette);
    vapplicationGetCurrent()->resources = savedUser;
    vresourceCloseFile(user);
    win::test::ResetInput();
    settle();
    win::UseVirtualClock(false);
  }
  // The editor's edits show in p->working, which the tests read. palette stays with the fixture
  // and is freed on the next give or in TearDown.
  void give(const Rgb& rgb) {
    if (palette) vcolorListDestroy(palette);
    palette = listOf(rgb);
    vpaledSetPalette(p, palette);
  }
  // Gives a gray ramp: entry i is i × 0x010101, so each of its components reads i × 257.
  static Rgb ramp(int n) {
    Rgb out;
    for (int i = 0; i < n; ++i) out.push_back(std::uint32_t(i) * 0x010101);
    return out;
  }
  bool enabled(vdialogItem* i) { return vdialogItemIsEnabled(i); }
  std::string sizeText() { return p->sizeValue->title; }
  // The window is made active so that injected keys reach it, then settled so it is drawn.
  void open() {
    vwindowOpen(p);
    win::SetActiveWindow(p->native->hwnd);
    settle();
  }
  // Converts a grid-local point to screen coordinates. It passes through the item list to window
  // coordinates, then flips y, because the framework's y grows upward while the native one grows
  // downward (height − 1 − y), then applies ClientToScreen.
  win::POINT screen(int x, int y) {
    vrect r{std::int16_t(x), std::int16_t(y), 0, 0};
    vdialogItemListTransformRect(p->grid->owner, &r);
    win::POINT pt{r.x, p->rect.height - 1 - r.y};
    win::ClientToScreen(p->native->hwnd, &pt);
    return pt;
  }
  // Aims 8 pixels in from the swatch's corner, inside its 17-pixel cell.
  win::POINT swatch(int i) {
    vrect s = _vpaledSwatchRect(p->grid, i);
    return screen(s.x + 8, s.y + 8);
  }
  // A null menu gives an empty list, and separators appear as "-".
  std::vector<std::string> menuTitles(vmenu* m) {
    std::vector<std::string> out;
    for (int i = 0; m && i < vmenuItemListCount(&m->items); ++i) {
      vmenuItem* item = vmenuItemListAt(&m->items, i);
      out.push_back(vmenuItemIsSeparator(item) ? "-" : item->title);
    }
    return out;
  }
  // The Delete submenu hangs off the first item of the Palettes menu.
  vmenu* deleteMenu() { return vmenuGetItemSubMenu(vmenuItemListAt(&p->palettesMenu->items, 0)); }
};

// Loading checks every named item and the grid's class. The remap flag starts set with its box
// ticked, and RemapChk copies an unticked box back into the flags.
TEST_F(Editor, LoadsItsItemsWithRemapOnAndShowsTheCount) {
  for (vdialogItem* i : {p->grid, p->sizeValue, p->sizeStat, p->menubar, p->newBtn, p->deleteBtn, p->pickBtn,
                         p->rampBtn, p->blendBtn, p->contrastBtn, p->lightBtn, p->darkBtn, p->warmBtn, p->coolBtn,
                         p->okBtn, p->cancelBtn, p->remapChk})
    ASSERT_NE(i, nullptr);
  EXPECT_STREQ(p->grid->cls->name, "vpaledSwatchGrid");
  EXPECT_EQ(p->paledFlags, vpaledREMAP);
  EXPECT_EQ(static_cast<vcontrol*>(p->remapChk)->value, 1);
  give(ramp(5));
  EXPECT_EQ(sizeText(), "5");
  static_cast<vcontrol*>(p->remapChk)->value = 0;
  vpaledDo(p, "RemapChk");
  EXPECT_EQ(p->paledFlags & vpaledREMAP, 0u);
}

// 256 entries is the most allowed, so New is off. Pick needs a single entry selected. Ramp needs
// at least three entries selected (3..5), and blend needs an entry strictly between the ends, so
// 3..4 turns it off.
TEST_F(Editor, ButtonsFollowTheCountAndTheSelection) {
  give(ramp(256));
  EXPECT_FALSE(enabled(p->newBtn)) << "256 entries";
  EXPECT_TRUE(enabled(p->pickBtn));
  EXPECT_FALSE(enabled(p->rampBtn));
  vpaledSelect(p, 3, 5);
  EXPECT_FALSE(enabled(p->pickBtn));
  EXPECT_TRUE(enabled(p->rampBtn));
  EXPECT_TRUE(enabled(p->blendBtn));
  vpaledSelect(p, 3, 4);
  EXPECT_FALSE(enabled(p->blendBtn));
  // Delete stays off while only two entries remain. New appends a black entry at index 2, selects
  // it and sets GROWN, after which delete is allowed again.
  give(ramp(2));
  EXPECT_TRUE(enabled(p->newBtn));
  EXPECT_FALSE(enabled(p->deleteBtn)) << "two entries must remain";
  vpaledDo(p, "NewBtn");
  EXPECT_EQ(sizeText(), "3");
  EXPECT_EQ(p->first, 2);
  EXPECT_EQ(at(p->working, 2), (C16{0, 0, 0}));
  EXPECT_TRUE(p->paledFlags & vpaledGROWN);
  EXPECT_TRUE(enabled(p->deleteBtn));
}

TEST_F(Editor, UndoSwapsWithThePreviousColoursSoTwiceReturns) {
  // Warm adds 2621 to red, so 0x8080 becomes 0x8080 + 2621. Undo swaps the working colours with
  // the saved ones rather than popping them, so a second Undo restores the warmed colours.
  give({0x808080, 0x202020});
  vpaledDo(p, "WarmBtn");
  C16 warmed = at(p->working, 0);
  EXPECT_EQ(warmed.r, 0x8080u + 2621);
  vpaledDo(p, "Undo");
  EXPECT_EQ(at(p->working, 0).r, 0x8080u);
  vpaledDo(p, "Undo");
  EXPECT_EQ(at(p->working, 0), warmed);
  // Revert brings the starting palette back, itself undoable.
  vpaledDo(p, "RevertPalette");
  EXPECT_EQ(at(p->working, 0).r, 0x8080u);
  vpaledDo(p, "Undo");
  EXPECT_EQ(at(p->working, 0), warmed);
}

TEST_F(Editor, DeletingTheLastEntriesMovesTheSelectionToTheNewLast) {
  // Deleting 4..5 of six entries leaves four; the selection falls past the end, so it moves to the
  // new last index, 3.
  give(ramp(6));
  vpaledSelect(p, 4, 5);
  vpaledDo(p, "DeleteBtn");
  EXPECT_EQ(sizeText(), "4");
  EXPECT_EQ(p->first, 3);
  EXPECT_EQ(p->last, 3);
  // With entries 0 and 1 of the gray ramp removed, entry 0 now holds the former entry 2, whose red
  // is 2 × 257.
  vpaledSelect(p, 0, 1);
  vpaledDo(p, "DeleteBtn");
  EXPECT_EQ(p->first, 0) << "a selection still inside stays";
  EXPECT_EQ(at(p->working, 0).r, 2u * 257);
  // Never fewer than two entries: a cut of all of them only copies.
  vpaledSelect(p, 0, 1);
  vpaledDo(p, "Cut");
  EXPECT_EQ(sizeText(), "2");
  ASSERT_NE(vpaledGetClipboard(), nullptr);
  EXPECT_EQ(vpaledGetClipboard()->count, 2u);
}

TEST_F(Editor, CutCopyAndPasteGoThroughThePaletteClipboard) {
  // Cutting 1..2 leaves blues 1 and 4 and puts two entries on the clipboard. Pasting after
  // selection 0 inserts them at index 1, restoring the order 1 to 4.
  give({0x000001, 0x000002, 0x000003, 0x000004});
  vpaledSelect(p, 1, 2);
  vpaledDo(p, "Cut");
  ASSERT_NE(vpaledGetClipboard(), nullptr);
  EXPECT_EQ(vpaledGetClipboard()->count, 2u);
  EXPECT_EQ(sizeText(), "2");
  vpaledSelect(p, 0, 0);
  vpaledDo(p, "Paste");
  ASSERT_EQ(p->working->count, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(p->working, i).b, unsigned(i + 1) * 257) << i;
  vpaledSelect(p, 3, 3);
  // Copy replaces the clipboard with the one selected entry. A paste into a full 256-entry palette
  // is refused and leaves the size alone.
  vpaledDo(p, "Copy");
  EXPECT_EQ(vpaledGetClipboard()->count, 1u);
  give(ramp(256));
  vpaledDo(p, "Paste");
  EXPECT_EQ(sizeText(), "256") << "no room";
}

// Escape answers as Cancel, Return as OK.
TEST_F(Editor, EscapeCancelsAndReturnConfirms) {
  // The clipboard outlives each test, as a later test's Paste check takes into account.
  give(ramp(4));
  // A key's button shows pressed a moment before it acts.
  auto press = [](win::UINT key) {
    // After key down and up, five rounds of settling and advancing the virtual clock by 100 let
    // the button's pressed moment pass so that it acts.
    win::test::KeyDown(key);
    win::test::KeyUp(key);
    for (int i = 0; i < 5; ++i) {
      settle();
      win::test::AdvanceClock(100);
    }
    settle();
  };
  open();
  press(win::VK_ESCAPE);
  EXPECT_FALSE(vwindowIsOpen(p)) << "Escape";
  EXPECT_EQ(okCall.calls, 0);
  open();
  press(win::VK_RETURN);
  EXPECT_FALSE(vwindowIsOpen(p)) << "Return";
  EXPECT_EQ(okCall.calls, 1);
}

TEST_F(Editor, RampFromTheButtonAndOkHandsTheColoursBack) {
  // Entry 0 is blue, so the ramp's middle entry takes full blue. Cancel closes without the
  // callback; OK calls it once with all four entries.
  give({0x0000FF, 0x123456, 0x654321, 0x00FF00});
  vpaledSelect(p, 0, 2);
  vpaledDo(p, "RampBtn");
  EXPECT_EQ(at(p->working, 0), (C16{65535, 65535, 65535}));
  EXPECT_EQ(at(p->working, 1), (C16{0, 0, 65535}));
  EXPECT_EQ(at(p->working, 2), (C16{0, 0, 0}));
  open();
  vpaledDo(p, "CancelBtn");
  EXPECT_EQ(okCall.calls, 0);
  EXPECT_FALSE(vwindowIsOpen(p));
  open();
  vpaledDo(p, "OKBtn");
  EXPECT_EQ(okCall.calls, 1);
  EXPECT_EQ(okCall.count, 4u);
  EXPECT_FALSE(vwindowIsOpen(p));
}

TEST_F(Editor, TheGridSelectsByPressAndDragAndFramesWholeRows) {
  // Rows hold 16 swatches at a pitch of 17, and y grows upward. Every row of s17 maps to 17, and
  // the row just under it maps to 33, which is 17 + 16.
  give(ramp(40));
  open();
  // Every pixel of a swatch is its entry's, its bottom row too.
  vrect s17 = _vpaledSwatchRect(p->grid, 17);
  for (int y = s17.y; y < s17.y + 17; ++y) EXPECT_EQ(_vpaledGridIndexAt(p->grid, 40, s17.x + 3, y), 17) << y;
  EXPECT_EQ(_vpaledGridIndexAt(p->grid, 40, s17.x + 3, s17.y - 1), 33);
  // A press on 5, a move and a release on 33 select 5..33. That spans rows 0 (5..15), 1 (16..31)
  // and 2 (32..33), so three frames come back out of the four allowed. The first is (15 − 5) × 17
  // + 18 = 188 wide, a full row is 15 × 17 + 18 = 273, and the last is 17 + 18 = 35.
  win::test::MouseDown(swatch(5));
  settle();
  win::test::MouseMove(swatch(33));
  settle();
  win::test::MouseUp(swatch(33));
  settle();
  EXPECT_EQ(p->first, 5);
  EXPECT_EQ(p->last, 33);
  vrect frames[4];
  ASSERT_EQ(_vpaledSelectionFrames(p->grid, p->first, p->last, frames, 4), 3);
  EXPECT_EQ(frames[0].width, (15 - 5) * 17 + 18);
  EXPECT_EQ(frames[1].width, 273) << "a full row";
  EXPECT_EQ(frames[2].width, 1 * 17 + 18);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i].height, 18);
  EXPECT_TRUE(enabled(p->rampBtn));
  // Dragging back above the anchor selects the other way.
  win::test::MouseDown(swatch(20));
  win::test::MouseUp(swatch(2));
  settle();
  EXPECT_EQ(p->first, 2);
  EXPECT_EQ(p->last, 20);
  // A press past the last entry takes the last one.
  vrect last = _vpaledSwatchRect(p->grid, 47);
  EXPECT_EQ(_vpaledGridIndexAt(p->grid, 40, last.x, last.y), 39);
}

TEST_F(Editor, ADoubleClickOnOneSwatchPicksItsColour) {
  // The first click only selects. A second click on the same swatch counts as a double click and
  // opens the chooser on entry 2's blue.
  give({0x000000, 0x00FF00, 0x0000FF});
  vcolorchsr* chooser = vcolorchsrCreate();
  vpaledSetColorChooser(p, chooser);
  open();
  win::test::Click(swatch(2));
  settle();
  EXPECT_FALSE(vwindowIsOpen(chooser)) << "one click only selects";
  EXPECT_EQ(p->first, 2);
  win::test::Click(swatch(2));
  settle();
  EXPECT_TRUE(vwindowIsOpen(chooser));
  EXPECT_NEAR(double(vcolorGetSpecBlue(&chooser->working)), 65535, 1);
  vwindowClose(chooser);
  // The editor is destroyed before the chooser it was given, and p is cleared so that TearDown
  // does not destroy it again.
  vinstanceDestroy(p);
  p = nullptr;
  vinstanceDestroy(chooser);
}

TEST_F(Editor, LooksAsStored) {
  Rgb rgb;
  // Forty entries: red climbs 6 a step, green 3 and blue falls 6. Entries 3..20 are selected, and
  // the shot is compared with the reference image in the directory named by SIM_TEST_DATA.
  for (int i = 0; i < 40; ++i) rgb.push_back(std::uint32_t(i * 6) << 16 | std::uint32_t(i * 3) << 8 | std::uint32_t(255 - i * 6));
  give(rgb);
  vpaledSelect(p, 3, 20);
  open();
  win::test::Image shot = win::test::WindowImage(p->native->hwnd);
  EXPECT_TRUE(test_support::MatchesPng(shot, std::string(std::getenv("SIM_TEST_DATA")) + "/imaging/paled.png", 8, 60));
}

// A selection from the first swatch keeps the list's black frame whole
// along the top and the left, where its outline meets the frame.
TEST_F(Editor, TheSelectionLeavesTheListFrameWhole) {
  // A selection that starts at entry 0 draws its outline against the grid's top-left corner.
  Rgb rgb;
  for (int i = 0; i < 40; ++i) rgb.push_back(std::uint32_t(i * 6) << 16 | std::uint32_t(255 - i * 6));
  give(rgb);
  vpaledSelect(p, 0, 20);
  open();
  win::test::Image shot = win::test::WindowImage(p->native->hwnd);
  // The shot's rows run bottom-up from the framework's view, so row height − 1 − y gives y upward.
  // The top byte is masked off, leaving only colour.
  auto at = [&](int x, int y) { return shot.px[std::size_t(shot.height - 1 - y) * std::size_t(shot.width) + std::size_t(x)] & 0xFFFFFF; };
  vrect g = _vpaledGridRect(p->grid);
  // top is the highest row of the grid rectangle. Every pixel along that row and down the left
  // column must be black.
  int top = g.y + g.height - 1, broken = 0;
  for (int x = g.x; x < g.x + g.width; ++x) broken += at(x, top) != 0;
  for (int y = g.y; y <= top; ++y) broken += at(g.x, y) != 0;
  EXPECT_EQ(broken, 0) << "frame pixels that are not black";
}

TEST_F(Editor, ThePalettesMenuListsBuiltInAndSavedPalettes) {
  // At first the menu holds the Delete submenu, a separator, the built-in Grays and Basic, and a
  // closing separator. Grays has 16 entries, the last white, and an unknown name returns false.
  EXPECT_EQ(menuTitles(p->palettesMenu), (std::vector<std::string>{"Delete", "-", "Grays", "Basic", "-"}));
  ASSERT_NE(deleteMenu(), nullptr);
  EXPECT_TRUE(vpaledLoadPalette(p, "Grays"));
  EXPECT_EQ(sizeText(), "16");
  EXPECT_EQ(at(p->working, 15), (C16{65535, 65535, 65535}));
  EXPECT_FALSE(vpaledLoadPalette(p, "Nothing"));
  // A palette saved by hand shows after the next rebuild, in both menus.
  vresource saved = vresourceMake(user, vnameInternLiteral("palettes"));
  vcolorListStore(p->working, vresourceMake(saved, vnameInternLiteral("Mine")));
  vpaledRebuildMenus(p);
  EXPECT_EQ(menuTitles(p->palettesMenu), (std::vector<std::string>{"Delete", "-", "Grays", "Basic", "-", "Mine"}));
  EXPECT_EQ(menuTitles(deleteMenu()), (std::vector<std::string>{"Mine"}));
  // Undo first takes the working colours back from the Grays load, so the count read next follows
  // the load of Mine.
  vpaledDo(p, "Undo");
  EXPECT_TRUE(vpaledLoadPalette(p, "Mine"));
  EXPECT_EQ(sizeText(), "16");
  // Selecting Mine in the Delete submenu removes it, and the rebuild shrinks Delete to nothing and
  // the Palettes menu back to five items.
  vmenuItemSelect(vmenuItemListAt(&deleteMenu()->items, 0), nullptr);
  vpaledRebuildMenus(p);
  EXPECT_EQ(menuTitles(deleteMenu()), std::vector<std::string>{});
  EXPECT_EQ(menuTitles(p->palettesMenu).size(), 5u);
}

TEST_F(Editor, APressOnTheMenuBarBringsTheMenusUpToDate) {
  // Mine is stored after the window opens, so the menu still ends at its separator until something
  // rebuilds it.
  give(ramp(4));
  open();
  vresource saved = vresourceMake(user, vnameInternLiteral("palettes"));
  vcolorListStore(p->working, vresourceMake(saved, vnameInternLiteral("Mine")));
  EXPECT_EQ(menuTitles(p->palettesMenu).back(), "-");
  // Past the last title: the bar takes the press, no menu drops.
  vrect bar = p->menubar->rect;
  vdialogItemListTransformRect(p->menubar->owner, &bar);
  win::POINT at{bar.x + bar.width - 4, p->rect.height - 1 - (bar.y + bar.height / 2)};
  win::ClientToScreen(p->native->hwnd, &at);
  win::test::Click(at);
  settle();
  EXPECT_EQ(menuTitles(p->palettesMenu).back(), "Mine");
  EXPECT_EQ(menuTitles(deleteMenu()), (std::vector<std::string>{"Mine"}));
  vmenu* edit = nullptr;
  for (int i = 0; i < vmenubarCount(reinterpret_cast<vmenubar*>(p->menubar)); ++i)
    if (vmenubarAt(reinterpret_cast<vmenubar*>(p->menubar), i)->tag == vnameInternLiteral("EditMenu"))
      edit = vmenubarAt(reinterpret_cast<vmenubar*>(p->menubar), i);
  ASSERT_NE(edit, nullptr);
  // Paste is the Edit menu's last item. It is compared with the clipboard's state rather than with
  // false, because earlier tests may have left colours there.
  vmenuItem* paste = vmenuItemListAt(&edit->items, vmenuItemListCount(&edit->items) - 1);
  EXPECT_EQ(vmenuItemIsEnabled(paste), vpaledGetClipboard() != nullptr);
  vpaledDo(p, "Copy");
  win::test::Click(at);
  settle();
  EXPECT_TRUE(vmenuItemIsEnabled(paste)) << "the clipboard holds colours now";
}

// Reads the NameText field and frees the copy; a null string reads as empty.
std::string nameField(vconfirm* c) {
  char* s = vtextitemGetString(static_cast<vtextitem*>(vdialogFindItem(c, vnameInternLiteral("NameText"))));
  std::string out = s ? s : "";
  vmemFree(s);
  return out;
}
void typeName(vconfirm* c, const char* name) {
  vtextitemSetTextChars(static_cast<vtextitem*>(vdialogFindItem(c, vnameInternLiteral("NameText"))), name);
}

// With Palette and Palette2 already stored, the dialog proposes Palette3, the first free name, as
// freeName does.
TEST_F(Editor, SavingProposesAFreeNameAndRefusesTakenOrEmptyOnes) {
  give({0x102030, 0x405060, 0x708090});
  vresource saved = vresourceMake(user, vnameInternLiteral("palettes"));
  for (const char* name : {"Palette", "Palette2"}) vcolorListStore(p->working, vresourceMake(saved, vnameInternLiteral(name)));
  open();
  vpaledDo(p, "SavePalette");
  vconfirm* c = vpaledGetNameConfirm();
  ASSERT_NE(c, nullptr);
  settle();
  EXPECT_TRUE(vwindowIsOpen(c));
  EXPECT_TRUE(testimg::showsItsItemsOver(c, p));
  EXPECT_EQ(nameField(c), "Palette3");
  // A taken name and an empty name both leave the dialog open, and the store keeps its two
  // palettes.
  for (const char* refused : {"Palette2", ""}) {
    typeName(c, refused);
    ASSERT_TRUE(clickConfirmButton(c, "Ok"));
    settle();
    EXPECT_TRUE(vwindowIsOpen(c)) << "'" << refused << "' is refused";
  }
  EXPECT_EQ(vresourceCount(saved), 2);
  typeName(c, "Palette3");
  ASSERT_TRUE(clickConfirmButton(c, "Ok"));
  settle();
  EXPECT_FALSE(vwindowIsOpen(c));
  // The accepted palette is loaded back: three entries, the last 0x708090 widened to 16 bits.
  vresource stored = 0;
  ASSERT_TRUE(vresourceTestGet(saved, vnameInternLiteral("Palette3"), &stored));
  vcolorList* back = vcolorListLoad(stored);
  ASSERT_EQ(back->count, 3u);
  EXPECT_EQ(at(back, 2), (C16{0x7070, 0x8080, 0x9090}));
  vcolorListDestroy(back);
}

// Marked modal, the name dialog runs until it is answered.
vconfirm* modalConfirm = nullptr;
// Runs as the idle hook while the modal dialog loops. std::exchange clears modalConfirm before the
// click, so the dialog is answered once and the test can tell that it was.
void answerModalName() {
  if (modalConfirm && vwindowIsOpen(modalConfirm)) {
    typeName(modalConfirm, "Modal");
    clickConfirmButton(std::exchange(modalConfirm, nullptr), "Ok");
  }
}

// The first SavePalette only yields the dialog. Closed and marked modal, it makes the second
// SavePalette block until the idle hook answers with "Modal", and the previous hook is put back
// afterwards.
TEST_F(Editor, AModalNameDialogRunsUntilAnswered) {
  give({0x102030, 0x405060});
  open();
  vpaledDo(p, "SavePalette");
  vconfirm* c = vpaledGetNameConfirm();
  ASSERT_NE(c, nullptr);
  vwindowClose(c);
  vwindowClassOf(c)->setModal(c, 1);
  modalConfirm = c;
  veventIdleHook previous = veventSetIdleHook(answerModalName);
  vpaledDo(p, "SavePalette");
  veventSetIdleHook(previous);
  EXPECT_EQ(modalConfirm, nullptr) << "answered inside the run";
  EXPECT_FALSE(vwindowIsOpen(c));
  vresource saved = 0, stored = 0;
  ASSERT_TRUE(vresourceTestGet(user, vnameInternLiteral("palettes"), &saved));
  EXPECT_TRUE(vresourceTestGet(saved, vnameInternLiteral("Modal"), &stored));
}

// A store that cannot be written: the failure is shown in a notice and the
// name dialog stays open.
std::string noticeText;
// Acts only when the current modal window is a notice: it records the notice's text and presses
// its Ok.
void answerNotice() {
  vwindow* top = vwindowMSWGetCurrentModal();
  if (!top || !vclassIsSubclass(top->cls, vnoticeGetDefaultClass())) return;
  auto* n = static_cast<vnotice*>(top);
  char* s = vtextitemGetString(n->text);
  noticeText = s ? s : "";
  vmemFree(s);
  clickConfirmButton(n, "Ok");
}

TEST_F(Editor, AStoreThatCannotBeWrittenShowsTheFailureAndKeepsTheDialog) {
  namespace fs = std::filesystem;
  // The process id in the file name keeps runs that happen at the same time apart.
  fs::path file = fs::temp_directory_path() / ("paled." + std::to_string(getpid()) + ".vr");
  vfsPath* path = vfsNewPathFromString(file.c_str());
  // A store holding a palettes entry is saved to the file with mode 0600, then reopened read only
  // and made the application's resources.
  vresource made = vresourceCreateMemoryIn(0);
  vresourceMake(made, vnameInternLiteral("palettes"));
  vresourceCloseFile(vresourceSaveFile(made, path, 0600));
  vresourceCloseFile(made);
  vresource readOnly = vresourceOpenFileIn(0, path, vfsOPEN_READ);
  vapplicationGetCurrent()->resources = readOnly;
  give({0x102030, 0x405060});
  open();
  vpaledDo(p, "SavePalette");
  vconfirm* c = vpaledGetNameConfirm();
  ASSERT_NE(c, nullptr);
  settle();
  // Ok on the name dialog cannot write. The idle hook captures the notice's text, and the dialog
  // stays open.
  noticeText.clear();
  veventIdleHook previous = veventSetIdleHook(answerNotice);
  ASSERT_TRUE(clickConfirmButton(c, "Ok"));
  settle();
  veventSetIdleHook(previous);
  EXPECT_EQ(noticeText, "Resource file is not writable");
  EXPECT_TRUE(vwindowIsOpen(c));
  vwindowClose(c);
  // The test's store goes back before the read-only one is closed, then the file is removed.
  vapplicationGetCurrent()->resources = user;
  vresourceCloseFile(readOnly);
  vfsFreePath(path);
  fs::remove(file);
}

// Pick: the chooser opens on the one selected entry and its apply writes it.
TEST_F(Editor, PickOpensTheChooserOnTheEntryAndApplyWritesIt) {
  // Setting a chooser marks the editor as its owner. Pick opens the chooser on the single selected
  // entry, green here, and the chooser's apply writes into that entry.
  give({0x000000, 0x00FF00});
  vcolorchsr* chooser = vcolorchsrCreate();
  vpaledSetColorChooser(p, chooser);
  EXPECT_TRUE(p->paledFlags & vpaledOWN_CHOOSER);
  vpaledSelect(p, 1, 1);
  vpaledDo(p, "PickBtn");
  EXPECT_NEAR(double(vcolorGetSpecGreen(&chooser->working)), 65535, 1);
  EXPECT_EQ(chooser->working.record->delta[0], 511);
  ASSERT_NE(chooser->apply, nullptr);
  vcolorSpec red;
  vcolorInitSpec(&red);
  vcolorSetSpecRGB(&red, 65535, 0, 0);
  vcolor* color = vcolorInternSpec(&red);
  chooser->apply(chooser, color);
  EXPECT_EQ(at(p->working, 1), (C16{65535, 0, 0}));
  // Closed, the editor is no longer the chooser's.
  vwindowClose(p);
  chooser->apply(chooser, vcolorGetBlack());
  EXPECT_EQ(at(p->working, 1), (C16{65535, 0, 0}));
  vcolorRelease(color);
  vcolorDestroySpec(&red);
  if (vwindowIsOpen(chooser)) vwindowClose(chooser);
  vinstanceDestroy(p);
  p = nullptr;
  vinstanceDestroy(chooser);
}

}  // namespace
