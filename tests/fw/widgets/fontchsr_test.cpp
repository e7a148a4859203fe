// The font chooser loaded from the framework's resources, over the
// platform's families and two families registered here: the starting font,
// the filters, faces without sizes, typed sizes, switching families, the
// size entry option, unlisted families, plain sizes only, the accept step
// and the picture in the Win95 look.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/gui/window/window_event.h"
#include "fw/widgets/choosers/fontchsr.h"
#include "fw/widgets/dialog_support.h"
#include "fw/widgets/fontchsr_support.h"

namespace {

// Drains the platform's message queue, processes pending framework events, then drains again, so
// messages posted while those events run are handled before a test checks any state.
void settle() {
  veventMSWDrainMessages();
  veventProcessPending(1, 0);
  veventMSWDrainMessages();
}

// Two families of this test's own, registered once: "Chooser Test A" with
// the faces bold (10, 14), oblique (10, a sheared 12, 14) and regular (9,
// 18); "Chooser Test
// B" with bold (20) and wide (no size).
struct TestFonts {
  // Device on which every family, face and size below is registered.
  int device;
  vfontFamily *a, *b;
  vfontFace *aBold, *aOblique, *aRegular, *bBold, *bWide;
  // Sizes grouped by face: a10 and a14 are A's bold, o10, o12sheared and o14 are A's oblique, a9
  // and a18 are A's regular, and b20 is B's bold.
  vfont *a10, *a14, *o10, *o12sheared, *o14, *a9, *a18, *b20;
};
// The static's initializer runs once per process, so these registrations happen a single time
// however many tests call this; every test then shares the same pointers.
const TestFonts& fonts() {
  static TestFonts t = [] {
    TestFonts f{};
    f.device = vfontAllocDevice();
    f.a = vfontRegisterFamily(N("Chooser Test A"), N("test"), N("latin"), 0, f.device);
    f.b = vfontRegisterFamily(N("Chooser Test B"), N("test"), N("latin"), 0, f.device);
    f.aBold = vfontRegisterFace(f.a, N("bold"), f.device);
    f.aOblique = vfontRegisterFace(f.a, N("oblique"), f.device);
    f.aRegular = vfontRegisterFace(f.a, N("regular"), f.device);
    f.bBold = vfontRegisterFace(f.b, N("bold"), f.device);
    f.bWide = vfontRegisterFace(f.b, N("wide"), f.device);
    f.a10 = vfontRegisterFaceSize(f.aBold, 10);
    f.a14 = vfontRegisterFaceSize(f.aBold, 14);
    f.o10 = vfontRegisterFaceSize(f.aOblique, 10);
    // The diagonal entries are 12, as for a plain 12-point size; the extra 3 is the shear term,
    // and the font is registered from this matrix with vfontRegisterSize rather than by point
    // size.
    vmatrix sheared{12, 0, 3, 12, 0, 0};
    f.o12sheared = vfontRegisterSize(f.aOblique, &sheared, f.device);
    f.o14 = vfontRegisterFaceSize(f.aOblique, 14);
    f.a9 = vfontRegisterFaceSize(f.aRegular, 9);
    f.a18 = vfontRegisterFaceSize(f.aRegular, 18);
    f.b20 = vfontRegisterFaceSize(f.bBold, 20);
    return f;
  }();
  return t;
}

// Filled by recordApply and reset in SetUp, because a global survives from one test to the next.
struct Applied {
  int calls = 0;
  vfont* font = nullptr;
} applied;
// Installed as the chooser's apply function; it counts calls and keeps the last font, so tests can
// check what OK handed over.
int recordApply(vfontchsr*, vfont* font) {
  ++applied.calls;
  applied.font = font;
  return 1;
}

// A subclass whose family filter keeps only the family named here (none: every family refused).
const char* keptFamily = nullptr;
// Spawns the subclass from the default chooser class only once; the filter compares family names
// with strcmp against keptFamily.
vfontchsrClassRec* filteringClass() {
  static vfontchsrClassRec* cls = [] {
    auto* c = vclassSpawnOf<vfontchsrClassRec>(vfontchsrGetDefaultClass());
    c->filterFamily = [](vfontchsr*, vfontFamily* f) { return keptFamily && std::strcmp(f->name, keptFamily) == 0 ? 1 : 0; };
    vclassSetName(c, vscribeLiteral("testFilteringFontChooser"));
    return c;
  }();
  return cls;
}

// Each test gets a fresh chooser built by the default class; tests that need another class destroy
// it and assign the new instance to c, so TearDown still destroys exactly one.
struct FontChooser : ::testing::Test {
  vfontchsr* c = nullptr;
  void SetUp() override {
    startDialogItemTests();
    vdialogStartup();
    win::UseVirtualClock(true);
    win::test::ResetInput();
    // Registers the test families before vfontchsrCreate, so the family list the new chooser
    // builds already includes them.
    fonts();
    // Both globals are cleared here, so a test's apply calls and family filter never carry over
    // into the next test.
    applied = {};
    keptFamily = nullptr;
    c = vfontchsrCreate();
  }
  void TearDown() override {
    if (c) vinstanceDestroy(c);
    win::test::ResetInput();
    veventMSWDrainMessages();
    win::UseVirtualClock(false);
  }
  void open() {
    vwindowOpen(c);
    // Activates the native window so that synthesized clicks reach this chooser.
    win::SetActiveWindow(c->native->hwnd);
    settle();
  }
  // A click, through the platform's input, on a row of a list.
  void clickRow(vlistitem* l, int row) {
    vrect r{};
    vlistviewGetCellRect(l, row, 0, &r);
    vdialogItemListTransformRect(l->owner, &r);
    // The framework's y axis runs up from the bottom while window client coordinates run down from
    // the top, so the row's centre is flipped: height 300, row y 100 and height 20 give centre 110
    // and client y 300 - 1 - 110 = 189.
    win::POINT p{r.x + r.width / 2, c->rect.height - 1 - (r.y + r.height / 2)};
    win::ClientToScreen(c->native->hwnd, &p);
    win::test::Click(p);
    settle();
  }
  // Linear search by row value; returns -1 when the value is not listed, which tests use to assert
  // that a row is absent.
  std::int32_t rowOf(vlistitem* l, const void* value) {
    for (std::int32_t r = 0; r < vlistGetRowCount(l->list); ++r)
      if (_vfontchsrRowValue(l, r) == value) return r;
    return -1;
  }
  std::string entry() {
    // The returned string is an allocated copy; it is copied into a std::string and then released
    // with vmemFree.
    char* s = vtextitemGetString(c->sizeEntry);
    std::string out = s;
    vmemFree(s);
    return out;
  }
  void commit(const char* text) {
    vtextitemSetTextChars(c->sizeEntry, text);
    // Calls the text view class's notifyClient directly, so the chooser handles the typed text
    // without any platform input.
    vtextviewClassOf(c->sizeEntry)->notifyClient(c->sizeEntry, nullptr, 3);
  }
  std::string cellText(vlistitem* l, std::int32_t row) { return vlistClassOf(l->list)->cellText(l->list, row, 0); }
  bool buttonEnabled(const char* tag) { return vdialogItemIsEnabled(vconfirmFindButton(c, N(tag))); }
  // The chooser's record agrees with what its lists show.
  void expectConsistent() {
    EXPECT_EQ(c->face, c->font->face);
    EXPECT_EQ(c->family, c->face->family);
    EXPECT_EQ(c->size, double(c->font->matrix->d));
    EXPECT_EQ(vlistitemGetSelectedRow(c->familyList), c->familyRow);
    EXPECT_EQ(vlistitemGetSelectedRow(c->faceList), c->faceRow);
    EXPECT_EQ(vlistitemGetSelectedRow(c->sizeList), c->sizeRow);
    EXPECT_EQ(_vfontchsrRowValue(c->familyList, c->familyRow), c->family);
    EXPECT_EQ(_vfontchsrRowValue(c->faceList, c->faceRow), c->face);
    EXPECT_EQ(_vfontchsrRowValue(c->sizeList, c->sizeRow), c->font);
  }
};

TEST_F(FontChooser, StartsOnTheRegistrysHelveticaWithEveryFamilyInRegistryOrder) {
  vfont* start = vfontFindScribe(vscribeLiteral("family:helvetica-size:12"));
  EXPECT_EQ(c->font, start);
  EXPECT_EQ(c->options, 0x1cu);
  EXPECT_EQ(c->plainSizesOnly, 1u);
  EXPECT_EQ(c->apply, nullptr);
  EXPECT_TRUE(c->confirmFlags & vconfirmDISABLE_ON_CLEAR);
  EXPECT_STREQ(c->display->cls->name, "vfontchsrDisplayItem");
  int n = vfontCountFamilies();
  ASSERT_EQ(vlistGetRowCount(c->familyList->list), n);
  // Rows follow the registry's index order, so row i holds family i.
  for (int i = 0; i < n; ++i) EXPECT_EQ(_vfontchsrRowValue(c->familyList, i), vfontGetFamily(i)) << i;
  expectConsistent();
  EXPECT_EQ(entry(), "12");
  EXPECT_EQ(c->familyList->selection->mode, vlistONE_ONLY_SELECTION);
  EXPECT_TRUE(c->sizeList->selection->flags & vlistAT_LEAST_ONE);
  // The hook is there without an apply function: OK accepts and closes.
  EXPECT_NE(c->applyHook, nullptr);
  EXPECT_EQ(_vfontchsrSampleLine(0), "ABCDEFGHIJKLM abcdefghijklm");
  EXPECT_EQ(_vfontchsrSampleLine(2), "0123456789 &$%?!");
}

TEST_F(FontChooser, CellTextsNameTheFamilyWithItsEncodingAndWriteSizesAsTheEntry) {
  vfontchsrSetFont(c, fonts().a14);
  EXPECT_EQ(cellText(c->familyList, c->familyRow), "Chooser Test A latin");
  EXPECT_EQ(cellText(c->faceList, c->faceRow), "bold");
  EXPECT_EQ(cellText(c->sizeList, c->sizeRow), "14");
  // Long names are cut at 63 characters.
  std::string longName(80, 'x');
  // An 80-character name, longer than the 63 characters a cell shows.
  vfontFamily* wide = vfontRegisterFamily(vnameIntern(vscribeCString(longName.c_str())), N("test"), N("latin"), 0,
                                          fonts().device);
  vfontRegisterFaceSize(vfontRegisterFace(wide, N("medium"), fonts().device), 11);
  // The filter keeps only this family, so the recreated chooser lists a single row, which is not
  // the family of the chooser's current font.
  keptFamily = wide->name;
  vinstanceDestroy(c);
  // The filter belongs to the class, so a new instance of the filtering class replaces the default
  // chooser.
  c = static_cast<vfontchsr*>(vinstanceCreate(filteringClass()));
  vfontchsrSetOptions(c, 0x1d);
  open();
  ASSERT_EQ(vlistGetRowCount(c->familyList->list), 1);
  EXPECT_EQ(cellText(c->familyList, 0), longName.substr(0, 63));
  EXPECT_EQ(c->family, wide) << "row 0 is taken when the current family is not listed";
  EXPECT_EQ(c->font->face->family, wide);
  expectConsistent();
}

TEST_F(FontChooser, AFamilyFilterRefusingEveryFamilyDisablesListsEntryAndButtons) {
  vinstanceDestroy(c);
  c = static_cast<vfontchsr*>(vinstanceCreate(filteringClass()));
  // The apply function is set while keptFamily is null, so the filter refuses every family once
  // the lists are filled.
  vfontchsrSetApply(c, recordApply);
  vfontchsrSetOptions(c, c->options | vfontchsrFILTER_FAMILY);
  open();
  EXPECT_EQ(vlistGetRowCount(c->familyList->list), 0);
  EXPECT_EQ(c->familyRow, -1);
  for (vdialogItem* i : {static_cast<vdialogItem*>(c->familyList), static_cast<vdialogItem*>(c->faceList),
                         static_cast<vdialogItem*>(c->sizeList), static_cast<vdialogItem*>(c->sizeEntry)})
    EXPECT_FALSE(vdialogItemIsEnabled(i));
  EXPECT_EQ(c->applyHook, nullptr);
  EXPECT_FALSE(buttonEnabled("Ok"));
  EXPECT_FALSE(buttonEnabled("Apply"));
  // Keeping one family again enables everything, with the hook back.
  keptFamily = "Chooser Test B";
  // Refresh runs the family filter again with the new name, so B becomes the only listed family
  // and is chosen.
  vfontchsrRefresh(c);
  ASSERT_EQ(vlistGetRowCount(c->familyList->list), 1);
  EXPECT_TRUE(vdialogItemIsEnabled(c->familyList));
  EXPECT_TRUE(vdialogItemIsEnabled(c->sizeEntry));
  EXPECT_TRUE(buttonEnabled("Ok"));
  EXPECT_EQ(c->family, fonts().b);
  // An apply function set while nothing is chosen leaves the hook cleared.
  keptFamily = nullptr;
  vfontchsrRefresh(c);
  vfontchsrSetApply(c, recordApply);
  EXPECT_EQ(c->applyHook, nullptr);
}

TEST_F(FontChooser, AFaceWithoutSizesGetsTwelvePointsTheMomentItIsChosen) {
  // A face of its own each run: the registry outlives the test.
  static int runs = 0;
  std::string name = "wide " + std::to_string(++runs);
  vfontFace* wide = vfontRegisterFace(fonts().b, vnameIntern(vscribeCString(name.c_str())), fonts().device);
  // Starting on B's bold font makes the face list show B's faces, including the face just
  // registered without sizes.
  vfontchsrSetFont(c, fonts().b20);
  open();
  ASSERT_EQ(vfontCountFaceSizes(wide), 0);
  // The click goes through platform input, so the list's own selection handling runs, as it would
  // for a user.
  clickRow(c->faceList, rowOf(c->faceList, wide));
  ASSERT_EQ(vfontCountFaceSizes(wide), 1);
  EXPECT_EQ(c->font, wide->sizes[0]);
  EXPECT_EQ(c->font->matrix->d, 12.0f);
  EXPECT_EQ(entry(), "12");
  expectConsistent();
}

TEST_F(FontChooser, TypedSizesBelowOneOrNotNumbersKeepTheSize) {
  vfontchsrSetFont(c, fonts().a14);
  // The empty string is included with the values below one and the non-numbers; each commit must
  // leave a14 and size 14 untouched.
  for (const char* refused : {"0", "-3", "abc", ""}) {
    SCOPED_TRACE(refused);
    commit(refused);
    EXPECT_EQ(c->font, fonts().a14);
    EXPECT_EQ(c->size, 14.0);
  }
  int before = vfontCountFaceSizes(fonts().aBold);
  // The registry outlives the test, and an earlier run may already have left a 13.5 size on the
  // bold face; with only 10 and 14 registered, before is 2 and the count becomes 3, while with
  // 13.5 already there it stays the same.
  bool known = false;
  for (vfont* f : fonts().aBold->sizes) known = known || f->matrix->d == 13.5f;
  commit("13.5");
  EXPECT_EQ(vfontCountFaceSizes(fonts().aBold), before + (known ? 0 : 1));
  EXPECT_EQ(c->font->matrix->d, 13.5f);
  EXPECT_EQ(c->font->face, fonts().aBold);
  EXPECT_EQ(entry(), "13.5");
  EXPECT_EQ(cellText(c->sizeList, c->sizeRow), "13.5");
  expectConsistent();
  // A size the size filter refuses changes nothing.
  static vfontchsrClassRec* refusing = [] {
    auto* k = vclassSpawnOf<vfontchsrClassRec>(vfontchsrGetDefaultClass());
    k->filterSize = [](vfontchsr*, vfont* f) { return f->matrix->d < 30 ? 1 : 0; };
    vclassSetName(k, vscribeLiteral("testSizeFilteringFontChooser"));
    return k;
  }();
  vinstanceDestroy(c);
  c = static_cast<vfontchsr*>(vinstanceCreate(refusing));
  vfontchsrSetFont(c, fonts().a14);
  // 40 fails the size filter, so the chooser keeps a14; 16 passes and becomes the new size.
  commit("40");
  EXPECT_EQ(c->font, fonts().a14);
  commit("16");
  EXPECT_EQ(c->font->matrix->d, 16.0f);
}

TEST_F(FontChooser, SwitchingFamilyKeepsTheFaceNameElseTakesTheFirstFace) {
  vfontchsrSetFont(c, fonts().a14);
  open();
  clickRow(c->familyList, rowOf(c->familyList, fonts().b));
  EXPECT_EQ(c->face, fonts().bBold) << "bold in both families";
  EXPECT_EQ(c->font, fonts().b20) << "the nearest of B's bold sizes";
  expectConsistent();
  // Set directly rather than clicked, moving the chooser to A's regular face, a face name that B
  // lacks.
  vfontchsrSetFont(c, fonts().a18);
  EXPECT_EQ(c->face, fonts().aRegular);
  clickRow(c->familyList, rowOf(c->familyList, fonts().b));
  EXPECT_EQ(c->face, fonts().bBold) << "B has no regular face: its first, by name";
  expectConsistent();
}

// Opens first, so both option changes act on a chooser whose lists are already filled and showing.
TEST_F(FontChooser, WithoutTheSizeEntryOptionTheEntryIsEmptyAndDisabled) {
  open();
  vfontchsrSetOptions(c, c->options & ~vfontchsrSIZE_ENTRY);
  EXPECT_EQ(entry(), "");
  EXPECT_FALSE(vdialogItemIsEnabled(c->sizeEntry));
  vfontchsrSetOptions(c, c->options | vfontchsrSIZE_ENTRY);
  EXPECT_EQ(entry(), "12");
  EXPECT_TRUE(vdialogItemIsEnabled(c->sizeEntry));
}

TEST_F(FontChooser, AnUnlistedFamilyIsAppendedWithTheAddOptionAndRefusedWithoutIt) {
  vinstanceDestroy(c);
  c = static_cast<vfontchsr*>(vinstanceCreate(filteringClass()));
  // Only A passes the filter, so B's family starts out unlisted.
  keptFamily = "Chooser Test A";
  vfontchsrSetOptions(c, 0x1d);
  vfontchsrSetFont(c, fonts().a10);
  open();
  ASSERT_EQ(vlistGetRowCount(c->familyList->list), 1);
  vfontchsrSetOptions(c, 0x0d);
  vfontchsrSetFont(c, fonts().b20);
  EXPECT_EQ(c->font, fonts().a10) << "refused without a message";
  EXPECT_EQ(c->familyRow, 0);
  EXPECT_EQ(vlistGetRowCount(c->familyList->list), 1);
  expectConsistent();
  // Back under the options the chooser was opened with, the same call appends B as row 1 and
  // selects it.
  vfontchsrSetOptions(c, 0x1d);
  vfontchsrSetFont(c, fonts().b20);
  ASSERT_EQ(vlistGetRowCount(c->familyList->list), 2);
  EXPECT_EQ(_vfontchsrRowValue(c->familyList, 1), fonts().b);
  EXPECT_EQ(c->familyRow, 1);
  EXPECT_EQ(c->font, fonts().b20);
  expectConsistent();
}

TEST_F(FontChooser, PlainSizesOnlyReplacesAShearedFontWithTheNearestPlainSizeBelowFirst) {
  // With plain sizes off, the sheared oblique size is listed, so the size list holds every oblique
  // size.
  vfontchsrSetPlainSizesOnly(c, 0);
  vfontchsrSetFont(c, fonts().o12sheared);
  ASSERT_EQ(c->font, fonts().o12sheared);
  EXPECT_EQ(vlistGetRowCount(c->sizeList->list), vfontCountFaceSizes(fonts().aOblique));
  expectConsistent();
  vfontchsrSetPlainSizesOnly(c, 1);
  EXPECT_EQ(c->font, fonts().o14) << "sorted by matrix: 10, sheared 12, 14; the row below first";
  expectConsistent();
  // Set while only plain sizes are listed, the sheared font is listed,
  // then replaced, and its row goes.
  open();
  vfontchsrSetFont(c, fonts().o12sheared);
  EXPECT_EQ(c->font, fonts().o14);
  EXPECT_EQ(rowOf(c->sizeList, fonts().o12sheared), -1);
  EXPECT_EQ(vlistGetRowCount(c->sizeList->list), vfontCountFaceSizes(fonts().aOblique) - 1);
  // Each remaining row must carry vfontUNIFORM.
  for (std::int32_t r = 0; r < vlistGetRowCount(c->sizeList->list); ++r)
    EXPECT_TRUE(static_cast<vfont*>(_vfontchsrRowValue(c->sizeList, r))->flags & vfontUNIFORM) << r;
  expectConsistent();
}

TEST_F(FontChooser, SetFontRefusesNoFontAndNegativeSizesLeavingTheChooserAsItWas) {
  vfontchsrSetFont(c, fonts().a10);
  // Both diagonal entries are -5, so the font's vertical scale d is below zero.
  vmatrix negative{-5, 0, 0, -5, 0, 0};
  vfont* mirrored = vfontRegisterSize(fonts().aRegular, &negative, fonts().device);
  struct Case {
    vfont* font;
    const vexClass* cls;
    const char* message;
  } const cases[] = {{nullptr, &vexArgNullClass, "Setting Null Font"},
                     {mirrored, &vexArgRangeClass, "Font size smaller than 0.0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    std::string raised;
    const vexClass* cls = nullptr;
    // The first lambda runs the call; the handler records the current exception's message and
    // class, then sets the current exception back to the handler's saved chain.
    vexGuard([&] { vfontchsrSetFont(c, k.font); },
             [&](vexHandler& h) {
               raised = vexGetCurrentException()->message;
               cls = vexGetCurrentException()->cls;
               vexSetCurrentException(h.savedChain);
             });
    EXPECT_EQ(raised, k.message);
    EXPECT_EQ(cls, k.cls);
    // After each refused call the chooser still holds a10, with its lists unchanged.
    EXPECT_EQ(c->font, fonts().a10);
    expectConsistent();
  }
  vfontchsrSetFont(c, fonts().a10);  // the same font: nothing to do
  expectConsistent();
}

// OK commits what was typed into the entry before the apply function runs.
TEST_F(FontChooser, OkHandsTheApplyFunctionTheTypedSize) {
  vfontchsrSetFont(c, fonts().a14);
  vfontchsrSetApply(c, recordApply);
  open();
  // The text is set but not committed, so only OK's own commit step can bring 15 to the font.
  vtextitemSetTextChars(c->sizeEntry, "15");
  // Returns false when no button with this tag is found, which stops the test here.
  ASSERT_TRUE(clickConfirmButton(c, "Ok"));
  settle();
  ASSERT_EQ(applied.calls, 1);
  EXPECT_EQ(applied.font->face, fonts().aBold);
  EXPECT_EQ(applied.font->matrix->d, 15.0f);
  // Apart from applying, OK also closes the chooser's window.
  EXPECT_FALSE(vwindowIsOpen(c));
}

// A modal run: OK ends it, and the typed size still reaches the apply function.
vconfirm* runChooser = nullptr;
void clickOkDuringRun() {
  // std::exchange clears the global before the click, so OK is clicked only once even though the
  // idle hook keeps running.
  if (runChooser) clickConfirmButton(std::exchange(runChooser, nullptr), "Ok");
}
TEST_F(FontChooser, AModalRunEndedByOkAppliesTheTypedSize) {
  vfontchsrSetFont(c, fonts().a10);
  vfontchsrSetApply(c, recordApply);
  vtextitemSetTextChars(c->sizeEntry, "11");
  runChooser = c;
  // The previous idle hook is kept and put back after the run, so later tests see the hook they
  // had.
  veventIdleHook previous = veventSetIdleHook(clickOkDuringRun);
  // Runs the chooser modally until a button ends the run, and returns that button's tag.
  EXPECT_EQ(std::string(vconfirmProcess(c)), "Ok");
  veventSetIdleHook(previous);
  ASSERT_EQ(applied.calls, 1);
  EXPECT_EQ(applied.font->matrix->d, 11.0f);
  EXPECT_EQ(applied.font->face, fonts().aBold);
}

TEST(FontChooserLook, DrawsAsStoredInWin95WithTheSample) {
  // Compares the chooser drawn in the win95 look against the stored picture.
  EXPECT_TRUE(fontchsrProbePictureMatches("-laf win95", "fontchsr/win95"));
}

// The lists are filled with their selections before the chooser opens;
// the first click on another row of each leaves the window as a fresh
// repaint draws it: the row that lost the selection is drawn unselected.
TEST(FontChooserLook, TheRowLosingTheSelectionIsRedrawnInMotifAndWin95) {
  // Each look runs the probe with the clicks argument; the probe must print nothing and exit with
  // status 0.
  for (const char* look : {"motif", "win95"}) {
    int status = -1;
    EXPECT_EQ(fontchsrProbeOutput(std::string("-laf ") + look + " clicks", &status), "") << look;
    EXPECT_EQ(status, 0) << look;
  }
}

}  // namespace
