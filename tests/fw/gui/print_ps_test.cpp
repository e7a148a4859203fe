/*
 * Tests the PostScript print driver by sending its output into a string instead of to a printer. A
 * spawned class replaces write so every byte lands in `out`, and the fixture makes jobs from it,
 * opens documents and captures what one page body writes. Text tests compare that capture with
 * exact operators and DSC comments. The Ghostscript tests instead spool real files, render them at
 * 72 dpi and probe pixels. A second document cannot open while one is open, so the fixture closes
 * a job before making the next and ends whatever page or document is still open in TearDown.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fw/data/inst.h"
#include "fw/data/pref.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/graphics/image.h"
#include "fw/gui/print/ps.h"
#include "fw/gui/print/ps_internal.h"
#include "fw/gui/window/msw.h"
#include "tests/fw/gui/raises.h"

namespace {

// Writes into the default dictionary, which the printing code reads for "printpaper" and
// "printfile"; tests reset both to "" afterwards so later tests see no paper feature or spool
// file.
void setPref(const char* name, const char* value) { vprefSetString(vprefGetDefaultDict(), vscribeCString(name), value); }

// Shared by every capturing job and cleared by the fixture and by tests before each piece of
// output they compare.
std::string out;  // what the capturing jobs were sent

// A PostScript class whose bytes land in `out`, connected to nothing.
vprintClassRec* capturing(bool color) {
  const char* name = color ? "testColorPSCapture" : "testPSCapture";
  vprintClassRec* base = color ? vprintColorPSGetDefaultClass() : vprintPSGetDefaultClass();
  // Reuses a class registered earlier under this name only if it derives from the wanted base, so
  // repeated calls across tests do not spawn duplicate classes.
  if (vclass* c = vclassFindByName(vscribeCString(name)))
    if (c->superclass == base) return static_cast<vprintClassRec*>(c);
  auto* c = vclassSpawnOf<vprintClassRec>(base);
  vclassSetName(c, vscribeCString(name));
  // Connect and disconnect come from the plain print class, so opening the document touches no
  // printer or file.
  c->connect = vprintGetDefaultClass()->connect;
  c->disconnect = vprintGetDefaultClass()->disconnect;
  // A captureless lambda, so it can only reach the global `out`; it appends count * size bytes,
  // the full element span.
  c->write = [](vprint*, const void* bytes, std::size_t count, std::size_t size) {
    out.append(static_cast<const char*>(bytes), count * size);
  };
  return c;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

vfont* helveticaBold12() {
  // Static so every call registers the family, face and size on the same device and returns the
  // font already known there.
  static int device = vfontAllocDevice();
  vfontFace* face = vfontRegisterFace(vfontRegisterFamily(N("helvetica"), N("Adobe"), N("ansi"), 0, device), N("bold"),
                                      device);
  vmatrix m{12, 0, 0, 12, 0, 0};
  return vfontRegisterSize(face, &m, device);
}

class PostScript : public ::testing::Test {
 public:
  void SetUp() override {
    out.clear();
    vdrawBindPathDevice();
    vdrawSetFont(helveticaBold12());
  }
  void TearDown() override {
    // Ends the page first, then closes, so a test that fails half way does not leave a document
    // open and block the next test's open.
    if (job && (job->flags & vprintIN_PAGE)) vprintEndPage(job);
    if (job && (job->flags & vprintOPEN)) vprintClose(job);
    for (vprint* j : jobs) vinstanceDestroy(j);
    vdrawBindPathDevice();
    // Undoes the paper set by tests so the next document carries no page-size feature.
    setPref("printpaper", "");
  }
  vprint* make(bool color = false, std::uint32_t mode = 6) {
    // Closes the previous job before making another, since the driver refuses a second document
    // while one is open.
    if (job && (job->flags & vprintOPEN)) vprintClose(job);
    job = static_cast<vprint*>(vinstanceCreate(capturing(color)));
    vprintClassOf(job)->setMode(job, mode);
    // Kept so TearDown destroys every job made, not only the last.
    jobs.push_back(job);
    return job;
  }
  // What body writes inside a page of an open document.
  template <class F>
  std::string inPage(F body, bool color = false) {
    if (!job) make(color);
    // Reuses a document already open from an earlier call, so several bodies can each get their
    // own page of one document.
    if (!(job->flags & vprintOPEN)) vprintOpen(job);
    vprintBeginPage(job);
    // Clears after BeginPage so the page header is excluded; taking the copy before EndPage also
    // leaves out the page trailer.
    out.clear();
    body();
    std::string text = out;
    vprintEndPage(job);
    return text;
  }
  vprint* job = nullptr;
  std::vector<vprint*> jobs;
};

TEST_F(PostScript, DocumentFrameOfALetterJob) {
  make();
  vprintOpen(job);
  for (int i = 0; i < 3; ++i) {
    vprintBeginPage(job);
    vprintEndPage(job);
  }
  vprintClose(job);
  // The prologue is read from the test data folder rather than written out here, so the expected
  // text splices it between the prolog markers.
  std::string prologue = slurp(std::string(std::getenv("SIM_TEST_DATA")) + "/print/prologue.ps");
  ASSERT_FALSE(prologue.empty());
  std::string expected =
      "%!PS-Adobe-3.0\n%%BoundingBox: 18 7 594 785 \n%%Orientation: Portrait\n%%Pages: (atend)\n"
      "%%PageOrder: Ascend\n%%DocumentFonts: (atend)\n%%DocumentNeededFonts: (atend)\n"
      "%%DocumentData: Clean7Bit\n%%EndComments\n%%BeginDefaults\n%%PageBoundingBox: 18 7 594 785 \n"
      "%%PageOrientation: Portrait\n%%EndDefaults\n%%BeginProlog\n" +
      prologue +
      "%%EndProlog\n%%BeginSetup\n\n%%IncludeFont: Helvetica-Bold\n/Helvetica-Bold 12.0000 ssf\n%%EndSetup\n";
  // Each page comment gives a label counting from 0 and an ordinal counting from 1, e.g. the third
  // page is "%%Page: 2 3".
  for (int page = 0; page < 3; ++page)
    expected += "%%Page: " + std::to_string(page) + " " + std::to_string(page + 1) +
                " \n%%PageFonts: (atend)\nsave\nrestore\nshowpage\n%%PageTrailer\n%%PageFonts: \n";
  expected +=
      "%%Trailer\nend\n%%Pages: 3 \n%%DocumentFonts: Helvetica-Bold \n%%DocumentNeededFonts: Helvetica-Bold \n"
      "%%EOF\n";
  EXPECT_EQ(out, expected);
}

TEST_F(PostScript, ModesOrientationColourAndPaperFeature) {
  // Mode 2 writes an encapsulated file: no defaults section, no page comments and no showpage,
  // with the page reduced to save and restore.
  make(false, 2);  // encapsulated
  vprintOpen(job);
  vprintBeginPage(job);
  vprintEndPage(job);
  vprintClose(job);
  // rfind with position 0 only matches at the start, so this checks the output begins with the
  // header.
  EXPECT_EQ(out.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 18 7 594 785 \n%%Orientation: Portrait\n%%Pages: 0\n"
                      "%%DocumentFonts:", 0), 0u);
  for (const char* absent : {"%%BeginDefaults", "%%Page:", "showpage", "%%Pages: 1"})
    EXPECT_FALSE(contains(out, absent)) << absent;
  EXPECT_TRUE(contains(out, "save\nrestore\n%%Trailer\nend\n%%DocumentFonts: Helvetica-Bold \n"));

  out.clear();
  make(true, 6);
  vrectFloat square{0, 0, 500, 500};
  // A 500 x 500 paper rectangle together with "letter" is expected to produce landscape
  // orientation and a Letter page-size feature in the setup.
  vprintClassOf(job)->setPaperRect(job, &square);
  setPref("printpaper", "letter");
  vprintOpen(job);
  EXPECT_EQ(out.rfind("%!PS-Adobe-3.0\n%%Extensions: CMYK\n%%BoundingBox: ", 0), 0u);
  EXPECT_TRUE(contains(out, "%%Orientation: Landscape\n"));
  EXPECT_TRUE(contains(out, "%%PageOrientation: Landscape\n"));
  EXPECT_TRUE(contains(out, "%%BeginFeature: *PageSize Letter\n/letter where {pop letter} if\n%%EndFeature\n"
                            "%%EndSetup\n"));
  vprintClose(job);

  out.clear();
  // Mode 0 writes no DSC comments at all: the output starts straight with the dictionary and ends
  // with its "end".
  make(false, 0);  // the prologue and the drawing alone
  vprintOpen(job);
  EXPECT_EQ(out.rfind("50 dict begin\n", 0), 0u);
  vprintClose(job);
  EXPECT_EQ(out.substr(out.size() - 4), "end\n");
}

TEST_F(PostScript, OneDocumentAtATimeAndAFailedOpenGivesItBack) {
  make();
  vprint* first = job;
  vprintOpen(first);
  // Made from the real default class, not a capturing one, because its open is expected to fail
  // before anything is written.
  vprint* second = static_cast<vprint*>(vinstanceCreate(vprintPSGetDefaultClass()));
  jobs.push_back(second);
  std::string message;
  // The first document is still open, so this open raises the module-limit exception with the
  // message checked below.
  EXPECT_EQ(raised([&] { vprintOpen(second); }, &message), &vexModuleLimitClass);
  EXPECT_EQ(message, "unable to open simultaneous PostScript documents");
  vprintClose(first);

  // A spool job without "printfile" fails to connect; the next document opens.
  setPref("printfile", "");
  vprintClassOf(second)->setSpool(second, 1);
  // Spooling with an empty "printfile" fails while connecting, and the flags show only the spool
  // bit, so the job was never marked open.
  EXPECT_EQ(raised([&] { vprintOpen(second); }, &message), &vexModuleStateClass);
  EXPECT_EQ(second->flags, vprintSPOOL);
  // Reopening the first job proves the failed open did not keep hold of the single document slot.
  vprintOpen(first);
  vprintClose(first);
}

// A write that fails inside a page leaves a job that can be neither ended
// nor closed; destroying it gives the document back, so the next job prints.
TEST_F(PostScript, AJobDestroyedInsideAFailedPageLetsTheNextOnePrint) {
  // Static because the write hook is a captureless lambda and cannot capture a local flag.
  static bool failing = false;
  auto* cls = vclassSpawnOf<vprintClassRec>(capturing(false));
  vclassSetName(cls, vscribeLiteral("testPSFailingWrite"));
  cls->write = [](vprint*, const void*, std::size_t, std::size_t) {
    if (failing) vexGenerateMessage(&vexReturnClass, "unable to write to printer driver");
  };
  auto* broken = static_cast<vprint*>(vinstanceCreate(cls));
  vprintOpen(broken);
  vprintBeginPage(broken);
  failing = true;
  // With the page open, any drawing call writes through the job, so the failing write surfaces as
  // a raise here.
  EXPECT_EQ(raised([] { vdrawSetLineWidth(2); }), &vexReturnClass);
  EXPECT_EQ(raised([&] { vprintEndPage(broken); }), &vexReturnClass);
  // The close also raises, so the job is left open; only destroying it below releases the
  // document.
  EXPECT_TRUE(raisesArg([&] { vprintClose(broken); }));
  failing = false;
  // Destroying the broken job must raise nothing, and the fresh job made after it must print
  // through to "%%EOF".
  EXPECT_EQ(raised([&] { vinstanceDestroy(broken); }), nullptr);
  make();
  vprintOpen(job);
  vprintBeginPage(job);
  vdrawSetLineWidth(3);
  vprintEndPage(job);
  vprintClose(job);
  EXPECT_TRUE(contains(out, "%%EOF\n"));
}

vcolor* rgb(unsigned r, unsigned g, unsigned b) {
  vcolorSpec s;
  vcolorInitSpec(&s);
  vcolorSetSpecRGB(&s, r, g, b);
  // Interns the colour so a pointer is returned; components run 0 to 65535, e.g. 32768 becomes
  // 32768 / 65535 = 0.500008 in the "colour" case.
  return vcolorInternSpec(&s);
}

TEST_F(PostScript, StateAndPathOperators) {
  struct Case {
    const char* name;
    void (*draw)();
    const char* text;
  } cases[] = {
      {"reals", [] { vdrawSetLineWidth(612.5), vdrawSetLineWidth(12), vdrawSetMiterLimit(999999.7); },
       "612.500 sw\n12.0000 sw\n1000000 setmiterlimit\n"},
      {"negative", [] { vdrawTranslate(-3.25, 1); }, "-3.25000 1.00000 tm\n"},
      {"rects", [] {
         vrect r[] = {{0, 0, 10, 10}, {20, 20, 5, 5}};
         vdrawFillRects(r, 2);
       }, "20 20 5 5 0 0 10 10 2 rf\n"},
      {"caps", [] { vdrawSetLineCap(1024), vdrawSetLineCap(2048), vdrawSetLineCap(3072); },
       "2 setlinecap\n1 setlinecap\n0 setlinecap\n"},
      {"joins", [] { vdrawSetLineJoin(256), vdrawSetLineJoin(512); }, "2 setlinejoin\n1 setlinejoin\n"},
      {"path", [] {
         vdrawPathMoveTo(1, 2);
         vdrawLineToF(3.5, 4);
         vdrawArc(10, 10, 5, 0, 90, 0);
         vdrawClosePath();
         vdrawFill(0x1000);
         vdrawNewPath();
         // The last argument picks the direction: 0 writes arcn and 1 writes arc. The second arc
         // starts a new path, so it is prefixed with the "a" operator rather than following a
         // current point.
         vdrawArc(10, 10, 5, 0, 90, 1);
         vdrawStroke();
       }, "1 2 m 3.50000 4.00000 l 10.0000 10.0000 5.00000 0.00000 90.0000 arcn z pF\n"
          "a 10.0000 10.0000 5.00000 0.00000 90.0000 arc ps\n"},
      // Equal angles, or angles whole turns apart, are a whole circle: the
      // interpreter needs the second written a turn on (back for arcn).
      {"whole turns", [] {
         // Traced through the expected text: 90 to 90 with arc becomes 90 to 450, 360 to 0 becomes
         // 360 to 720, and 30 to 30 with arcn becomes 30 to -330. The case 0 to 360 is already a
         // turn apart and is left as is.
         vdrawArc(10, 10, 5, 90, 90, 1);
         vdrawArc(10, 10, 5, 0, 360, 1);
         vdrawArc(10, 10, 5, 360, 0, 1);
         vdrawArc(10, 10, 5, 30, 30, 0);
         vdrawArc(10, 10, 5, 45, 90, 1);
         // The new path adds only a trailing "a", with no newline, because nothing is filled or
         // stroked.
         vdrawNewPath();
       }, "10.0000 10.0000 5.00000 90.0000 450.000 arc 10.0000 10.0000 5.00000 0.00000 360.000 arc "
          "10.0000 10.0000 5.00000 360.000 720.000 arc 10.0000 10.0000 5.00000 30.0000 -330.000 arcn "
          "10.0000 10.0000 5.00000 45.0000 90.0000 arc a "},
      {"colour", [] { vdrawSetColor(rgb(65535, 0, 32768)); }, "1.00000 0.00000 0.500008 sc\n"},
      {"dash", [] {
         float d[] = {3, 1.5f};
         // Dash array of two entries with phase 0.5, written as a PostScript array followed by
         // setdash.
         vdrawSetDash(2, d, 0.5);
       }, "[3.00000 1.50000 ] 0.500000 setdash\n"},
      {"save", [] { vdrawGSave(), vdrawScale(2, 2), vdrawGRestore(); }, "gs\n2.00000 2.00000 sm\ngr\n"},
  };
  make();
  // All cases share one open document, each drawn on its own page.
  for (const auto& c : cases) EXPECT_EQ(inPage(c.draw), c.text) << c.name;
  // A restore that leaves the job's binding writes nothing.
  std::string text = inPage([this] {
    // Binds away from the job and saves there, so the matching restore happens under a different
    // binding than the one it returns to.
    vdrawBindPathDevice();
    vdrawGSave();
    vprintClassRec* c = vprintClassOf(job);
    _vdrawBindDevice(0, job, c->primitives, c->deviceTable, c->driver);
    // Clears out so the rebinding's own output is not counted; only what the restore writes is
    // checked.
    out.clear();
    vdrawGRestore();
  });
  EXPECT_EQ(text, "");
}

TEST_F(PostScript, TheRegistrysFontsPrintUnderTheStandardNames) {
  // The framework's own preferences map each family and face the font
  // device registers to a font every PostScript printer has.
  vresource prefs = 0;
  // Loads the framework's Preferences resource into the default dictionary, so the font registry's
  // families map through it to printer font names.
  ASSERT_TRUE(vresourceTestGet(vinstGetSystemResource(), N("Preferences"), &prefs));
  vprefDictPushResource(vprefGetDefaultDict(), prefs);
  vwindowEnsureStartup();
  struct Case {
    const char* spec;
    const char* name;
  } cases[] = {
      {"family:Times-size:12", "Times-Roman"},
      {"family:Times-face:bold-size:12", "Times-Bold"},
      {"family:Times-face:italic-size:12", "Times-Italic"},
      {"family:Times-face:bold italic-size:12", "Times-BoldItalic"},
      {"family:Arial-size:10", "Helvetica"},
      {"family:Helvetica-face:bold italic-size:10", "Helvetica-BoldOblique"},
      {"family:Courier-face:bold-size:10", "Courier-Bold"},
      {"family:Courier-face:italic-size:10", "Courier-Oblique"},
      {"family:DejaVu Sans-face:bold-size:10", "Helvetica-Bold"},
      {"family:DejaVu Serif-size:10", "Times-Roman"},
      {"family:DejaVu Sans Mono-size:10", "Courier"},
  };
  std::string text = inPage([&] {
    for (const Case& c : cases) vdrawSetFont(vfontFindScribe(vscribeCString(c.spec)));
  });
  // Each spec must select its standard name, written as "/Name " in the ssf line.
  for (const Case& c : cases) EXPECT_TRUE(contains(text, std::string("/") + c.name + " ")) << c.spec << "\n" << text;
  EXPECT_FALSE(contains(text, "Medium")) << text;
}

TEST_F(PostScript, StringsAndFonts) {
  make();
  std::string text = inPage([] {
    // Checks escaping: parentheses and the backslash get a backslash, tab becomes \t, and 0xE9
    // becomes octal \351, while 0x01 and 0x81 do not appear in the expected text.
    const char s[] = "a(b)c\\\t\x01\xE9\x81";
    vdrawPathMoveTo(0, 0);
    vdrawGetPrimitives()->Show(s, int(sizeof s - 1));
    vdrawSetFont(helveticaBold12());
    // Setting the same font twice writes ssf twice, but the %%IncludeFont comment only once.
    vdrawSetFont(helveticaBold12());
  });
  EXPECT_EQ(text,
            "0 0 m (a\\(b\\)c\\\\\\t\\351) s\n"
            "\n%%IncludeFont: Helvetica-Bold\n/Helvetica-Bold 12.0000 ssf\n/Helvetica-Bold 12.0000 ssf\n");
  // Checked on the whole of out, because the page's font list sits in the trailer that inPage
  // leaves out.
  EXPECT_TRUE(contains(out, "%%PageFonts: Helvetica-Bold \n"));

  float offsets[] = {1, 2, 3, 4};
  // flags picks the offsets used: 1 writes the first two as x offsets for xshow, 2 the same pair
  // for yshow, and 3 all four as x,y pairs for xyshow.
  for (auto [flags, tail] : {std::pair{1, "[1.00000 2.00000 ]xshow\n"}, std::pair{3, "[1.00000 2.00000 3.00000 4.00000 ]xyshow\n"},
                             std::pair{2, "[1.00000 2.00000 ]yshow\n"}})
    EXPECT_EQ(inPage([&] {
                vdrawPathMoveTo(0, 0);
                // Clears after the move so only the string and its offsets are compared.
                out.clear();
                vdrawGetPrimitives()->XYShow("ab", 2, offsets, flags);
              }),
              std::string("(ab) ") + tail);
}

// A 2 x 2 image of four palette colours, row 0 at the bottom.
vimage* fourColours() {
  vimage* image = vimageCreateSized(2, 2, 4);
  vcolorList* p = vimageGetPalette(image);
  unsigned colours[4][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 0}};
  for (int i = 0; i < 4; ++i) vcolorSetSpecRGB(&p->entries[i], colours[i][0], colours[i][1], colours[i][2]);
  vcolorListChanged(p);
  vpixmapCursor c;
  vpixmapInitCursor(&c, image);
  // Pixel i goes to column i % 2 and row i / 2: red at (0,0), green at (1,0), blue at (0,1) and
  // yellow at (1,1).
  for (int i = 0; i < 4; ++i) vpixmapCursorSetAt(&c, i % 2, i / 2, std::uint32_t(i));
  vpixmapFinishCursor(&c);
  return image;
}

// A one-bit mask without palette with the given pixels set.
vimage* maskOf(int w, int h, std::initializer_list<std::pair<int, int>> set) {
  vimage* mask = vimageCreateSized(w, h, 2);
  vimageSetNoPalette(mask, 1);
  // Clears every pixel first, so only the listed ones are set.
  vpixmapFill(mask, 0);
  vpixmapCursor c;
  vpixmapInitCursor(&c, mask);
  for (auto [x, y] : set) vpixmapCursorSetAt(&c, x, y, 1);
  vpixmapFinishCursor(&c);
  return mask;
}

// The four-colour image over 100 x 100 points at (100, 100).
void drawFourColours() {
  vimage* image = fourColours();
  vmatrix m{100, 0, 0, 100, 100, 100};
  // Scales by 100 and moves to (100,100). The image matrix of 2 then maps the 2 pixels onto one
  // unit, so each pixel covers 50 x 50 points, e.g. pixel (0,0) spans 100 to 150 on both axes.
  vdrawConcat(&m);
  vmatrix unit{2, 0, 0, 2, 0, 0};
  vdrawGetPrimitives()->ImageMatrix(image, &unit);
  vimageDestroy(image);
}

TEST_F(PostScript, ImagesAndMasks) {
  vimage* image = fourColours();
  vmatrix scale{50, 0, 0, 50, 0, 0};
  make(false);
  EXPECT_EQ(inPage([&] { vdrawGetPrimitives()->ImageMatrix(image, &scale); }),
            "\n%%BeginData: 3 Hex Lines\n2 2 8 [50 0 0 50 0 0 ] i\n4C96\n1DE2\n%%EndData\n");
  make(true);
  EXPECT_EQ(inPage([&] {
              vdrawPathMoveTo(0, 0);
              out.clear();
              vdrawGetPrimitives()->Image(image);
            }, true),
            "\n%%BeginData: 3 Hex Lines\n2 2 8 cii\nFF000000FF00\n0000FFFFFF00\n%%EndData\n");

  // A 24-bit grey pixel and a mask row of 1 1 0.
  vimage* deep = vimageCreateSized(1, 1, 0);
  // A 24-bit image with no palette; 0x808080 has equal channels, so it prints as grey sample 80.
  vpixmapSetDepth(deep, 24);
  vimageSetNoPalette(deep, 1);
  vpixmapFill(deep, 0x808080);
  vimage* mask = maskOf(3, 1, {{0, 0}, {1, 0}});
  vmatrix one{1, 0, 0, 1, 0, 0};
  make(false);
  EXPECT_EQ(inPage([&] { vdrawGetPrimitives()->ImageMatrix(deep, &one); }),
            "\n%%BeginData: 2 Hex Lines\n1 1 8 [1 0 0 1 0 0 ] i\n80\n%%EndData\n");
  EXPECT_EQ(inPage([&] { vdrawGetPrimitives()->ImageMaskMatrix(mask, &one); }),
            "\n%%BeginData: 2 Hex Lines\n3 1 true [1 0 0 1 0 0 ] im\nC0\n%%EndData\n");
  EXPECT_EQ(inPage([&] { vdrawGetPrimitives()->ImageMaskPathMatrix(mask, &one); }),
            "[1 0 0 1 0 0 ] dup matrix invertmatrix concat\n0 0 2 1 1 rp\nconcat\n");
  EXPECT_EQ(inPage([&] {
              vdrawPathMoveTo(5, 6);
              out.clear();
              vdrawGetPrimitives()->ImageMaskPath(mask);
            }),
            "5.00000 6.00000 tm\n0 0 2 1 1 rp\n-5.00000 -6.00000 tm\n");
  vimageDestroy(mask);
  vimageDestroy(deep);
  vimageDestroy(image);
}

// ---- Ghostscript renders the documents; the pixels are compared.

struct Raster {
  // channels is 3 for a colour P6 file and 1 for grey.
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> data;
  // (x, y) with y from the bottom, as PostScript counts.
  const unsigned char* at(int x, int y) const { return &data[(std::size_t(height - 1 - y) * width + x) * channels]; }
};

Raster readPnm(const std::string& path) {
  Raster r;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic;
  while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');  // comments
  in >> r.width >> r.height >> max;
  // Skips the single whitespace byte after the maximum value, so the pixel bytes start where the
  // header ends.
  in.get();
  r.channels = magic == "P6" ? 3 : 1;
  r.data.resize(std::size_t(r.width) * r.height * r.channels);
  // Assumes one byte per sample, which holds for the 8-bit devices render asks for.
  in.read(reinterpret_cast<char*>(r.data.data()), std::streamsize(r.data.size()));
  return r;
}

// Renders the file through Ghostscript at 72 dpi as PNG pages (to look at)
// and as raw pages (to compare); answers the first raw page.
Raster render(const std::string& ps, const std::string& stem, bool grey, bool eps, int* pages = nullptr) {
  std::string dir = testing::TempDir();
  // Plain documents are rendered on letter paper; encapsulated ones are cropped to their bounding
  // box.
  std::string common = "gs -dSAFER -dBATCH -dNOPAUSE -q -r72 " + std::string(eps ? "-dEPSCrop " : "-sPAPERSIZE=letter ");
  std::string err = dir + stem + ".err";
  std::string png = common + "-sDEVICE=" + (grey ? "pnggray" : "png16m") + " -sOutputFile=" + dir + stem +
                    "-%d.png " + ps + " >" + err + " 2>&1";
  EXPECT_EQ(std::system(png.c_str()), 0) << slurp(err);
  // Ghostscript must also print nothing, because warnings would show up in this file.
  EXPECT_EQ(slurp(err), "");
  std::string raw = common + "-sDEVICE=" + (grey ? "pgmraw" : "ppmraw") + " -sOutputFile=" + dir + stem +
                    "-%d.pnm " + ps + " >" + err + " 2>&1";
  EXPECT_EQ(std::system(raw.c_str()), 0) << slurp(err);
  if (pages) {
    *pages = 0;
    while (std::ifstream(dir + stem + "-" + std::to_string(*pages + 1) + ".png")) ++*pages;
  }
  return readPnm(dir + stem + "-1.pnm");
}

// A job spooling to a file in the test folder.
vprint* spoolJob(vprintClassRec* cls, const std::string& path, std::uint32_t mode) {
  // Spooling jobs take their file from the "printfile" preference, so it is set before the job is
  // created.
  setPref("printfile", path.c_str());
  auto* j = static_cast<vprint*>(vinstanceCreate(cls));
  vprintClassOf(j)->setSpool(j, 1);
  vprintClassOf(j)->setMode(j, mode);
  return j;
}

void document(vprintClassRec* cls, const std::string& path, std::uint32_t mode, int pages, void (*draw)()) {
  vprint* j = spoolJob(cls, path, mode);
  vprintOpen(j);
  for (int p = 0; p < pages; ++p) {
    vprintBeginPage(j);
    draw();
    vprintEndPage(j);
  }
  vprintClose(j);
  vinstanceDestroy(j);
  // Clears "printfile" again so later jobs do not spool to this file.
  setPref("printfile", "");
}

bool near(const unsigned char* px, const std::vector<int>& want, int channels) {
  int i = 0;
  for (int w : want) {
    if (i >= channels) break;
    // Each channel may differ by at most 8. Only the first `channels` wanted values are checked,
    // so grey probes give one value.
    if (std::abs(px[i++] - w) > 8) return false;
  }
  return true;
}

TEST_F(PostScript, GhostscriptRendersTheDocuments) {
  // Skips when no Ghostscript is on the path, since every check here needs it.
  if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  std::string dir = testing::TempDir();
  struct Probe {
    int x, y;
    std::vector<int> rgb;
  };
  struct Case {
    const char* stem;
    bool color;
    void (*draw)();
    std::vector<Probe> probes;
  } cases[] = {
      {"fill", true, [] {
         vdrawSetColor(rgb(65535, 0, 0));
         // The probes fall inside the 200 x 50 rectangle at (150,120), just left of it at
         // (90,120), and just above it at (150,160).
         vdrawRectFill(100, 100, 200, 50);
       }, {{150, 120, {255, 0, 0}}, {90, 120, {255, 255, 255}}, {150, 160, {255, 255, 255}}}},
      {"arc", true, [] {
         vdrawSetLineWidth(10);
         vdrawNewPath();
         // A half circle of radius 100 from 0 to 180 around (300,400). The top point (300,500) is
         // inked, while the bottom and centre are white.
         vdrawArc(300, 400, 100, 0, 180, 1);
         vdrawStroke();
       }, {{300, 500, {0, 0, 0}}, {300, 300, {255, 255, 255}}, {300, 400, {255, 255, 255}}}},
      {"text", true, [] {
         vrect clip{100, 100, 30, 100};
         // The clip is 30 points wide, so ten Ms cannot show past x = 130, and the probe at
         // (140,115) stays white.
         vdrawClipRects(&clip, 1);
         vdrawPathMoveTo(100, 110);
         vdrawGetPrimitives()->Show("MMMMMMMMMM", 10);
       }, {{140, 115, {255, 255, 255}}}},
      {"image", true, drawFourColours, {{125, 125, {255, 0, 0}}, {175, 125, {0, 255, 0}}, {125, 175, {0, 0, 255}}, {175, 175, {255, 255, 0}}}},
      {"greyimage", false, drawFourColours, {{125, 125, {76}}, {175, 125, {150}}, {125, 175, {29}}, {175, 175, {226}}}},
      {"maskclip", true, [] {
         vimage* mask = maskOf(2, 2, {{0, 0}, {1, 1}});
         // Maps user x to 0.02x - 2, so x = 100 gives mask 0 and x = 200 gives mask 2. Mask pixel
         // (0,0) covers 100 to 150 on each axis and (1,1) covers 150 to 200, so only those squares
         // are painted blue.
         vmatrix m{0.02f, 0, 0, 0.02f, -2, -2};  // user space to the mask's
         vdrawNewPath();
         vdrawGetPrimitives()->ImageMaskPathMatrix(mask, &m);
         vdrawClip(0);
         vdrawSetColor(rgb(0, 0, 65535));
         vdrawRectFill(0, 0, 400, 400);
         vimageDestroy(mask);
       }, {{125, 125, {0, 0, 255}}, {175, 175, {0, 0, 255}}, {175, 125, {255, 255, 255}}, {125, 175, {255, 255, 255}}}},
      {"wideline", true, [] {
         vdrawSetLineWidth(40);
         // From the caps and joins cases, 2048 writes 1 setlinecap (round) and 256 writes 2
         // setlinejoin (bevel).
         vdrawSetLineCap(2048);
         vdrawSetLineJoin(256);
         vdrawPathMoveTo(100, 100);
         vdrawLineTo(300, 100);
         vdrawLineTo(300, 300);
         vdrawStroke();
       }, {{85, 100, {0, 0, 0}}, {82, 118, {255, 255, 255}}, {318, 82, {255, 255, 255}}, {300, 315, {0, 0, 0}}}},
  };
  for (const auto& c : cases) {
    std::string ps = dir + c.stem + ".ps";
    document(c.color ? vprintColorPSGetDefaultClass() : vprintPSGetDefaultClass(), ps, 6, 1, c.draw);
    Raster r = render(ps, c.stem, !c.color, false);
    // A letter page at 72 dpi is 612 x 792 pixels.
    ASSERT_EQ(r.width, 612) << c.stem;
    ASSERT_EQ(r.height, 792) << c.stem;
    for (const auto& p : c.probes) {
      const unsigned char* px = r.at(p.x, p.y);
      EXPECT_TRUE(near(px, p.rgb, r.channels))
          << c.stem << " at " << p.x << "," << p.y << ": " << int(px[0]) << " " << int(px[r.channels > 1 ? 1 : 0])
          << " " << int(px[r.channels > 2 ? 2 : 0]);
    }
  }
  // Text somewhere inside its clip.
  Raster text = render(dir + "text.ps", "text", false, false);
  int dark = 0;
  for (int y = 100; y < 130; ++y)
    for (int x = 100; x < 130; ++x) dark += text.at(x, y)[0] < 128;
  // At least 21 dark pixels inside the clip show that the text drew at all.
  EXPECT_GT(dark, 20);

  // An encapsulated file crops to its box; three pages give three PNGs.
  document(vprintColorPSGetDefaultClass(), dir + "eps.ps", 2, 1, [] { vdrawRectFill(100, 100, 10, 10); });
  Raster eps = render(dir + "eps.ps", "eps", false, true);
  // The bounding box runs from 18 to 594, so cropping leaves 594 - 18 = 576 pixels.
  EXPECT_EQ(eps.width, 576);
  int pages = 0;
  document(vprintPSGetDefaultClass(), dir + "three.ps", 6, 3, [] { vdrawRectFill(100, 100, 10, 10); });
  render(dir + "three.ps", "three", true, false, &pages);
  EXPECT_EQ(pages, 3);
}

// ---- Names from fonts and preferences go out as PostScript names.

struct NamedFont {
  // name is the PostScript font name expected for the family and face.
  const char *family, *face, *name;
};
const NamedFont namedFonts[] = {
    {"helvetica", "bold", "Helvetica-Bold"},
    {"new york", "roman", "NewYork-Roman"},
    {"odd_name#1.5", "x!@$^&*+=|;:'\"?,.~`", "Odd_name#1.5-X!@$^&*+=|;:'\"?,.~`"},
    {"Ev(il)/x%y", "bold", "Evilxy-Bold"},
    {"a<b>[c]{d}", "it alic", "Abcd-ItAlic"},
    {"line\nbreak\r%%EOF\x01\t", "b\xC3\xA9ta\x7F\xFF", "LinebreakEOF-Bta"},
};

vfont* namedFont(const NamedFont& f) {
  // Its own device, separate from helveticaBold12's, registering each family and face by its
  // interned name.
  static int device = vfontAllocDevice();
  vfontFamily* family = vfontRegisterFamily(vnameIntern(vscribeCString(f.family)), N("Adobe"), N("ansi"), 0, device);
  vfontFace* face = vfontRegisterFace(family, vnameIntern(vscribeCString(f.face)), device);
  vmatrix m{12, 0, 0, 12, 0, 0};
  return vfontRegisterSize(face, &m, device);
}

// Legal names come out byte for byte; of the others only what a name can
// hold, so that no value ends a comment line or the page's code early.
TEST_F(PostScript, FontAndPaperNamesAreWrittenAsLegalNames) {
  struct Paper {
    // A null name means the value cleans to nothing, and then no page-size feature may be written
    // at all.
    const char *value, *name;  // no name: no paper feature
  } papers[] = {{"letter", "letter"},
                {"a4)} {(", "a4"},
                {"A4.Extra_1+", "A4.Extra_1+"},
                {"b5\n%%EOF\n", "b5EOF"},
                {"({[ <>]})/%", nullptr}};
  // A face the font dictionary maps to a name no interpreter can read.
  vprefDict* dict = vprefCreateDict();
  vprefDict* times = vprefCreateDict();
  vprefSetString(times, vscribeLiteral("bold"), "Times(Bold)");
  vprefSetString(times, vscribeLiteral("italic"), "(){}");
  vprefDictSet(dict, N("times"), times);
  vprintPSGetDefaultClass();
  // Swaps in a font dictionary whose "times" faces map to names containing delimiters; the one
  // kept is put back after the loop.
  vprefDict* kept = std::exchange(vprintps::m.fontDict, dict);
  std::vector<NamedFont> fonts(std::begin(namedFonts), std::end(namedFonts));
  // The dictionary's values are cleaned too: "Times(Bold)" becomes "TimesBold". "(){}" cleans to
  // nothing, so the plain "Times-Italic" name is expected instead.
  fonts.push_back({"times", "bold", "TimesBold"});
  fonts.push_back({"times", "italic", "Times-Italic"});
  std::string dir = testing::TempDir(), files;
  for (std::size_t i = 0; i < std::size(papers); ++i) {
    setPref("printpaper", papers[i].value);
    // Cycles through the fonts so each document's setup font differs, since the setup writes the
    // font current at open.
    const NamedFont& setup = namedFonts[i % std::size(namedFonts)];
    vdrawSetFont(namedFont(setup));
    out.clear();
    make();
    vprintOpen(job);
    vprintBeginPage(job);
    vdrawPathMoveTo(72, 700);
    for (const NamedFont& f : fonts) {
      vdrawSetFont(namedFont(f));
      vdrawGetPrimitives()->Show("Hi", 2);
    }
    vprintEndPage(job);
    vprintClose(job);
    const Paper& p = papers[i];
    // The feature capitalises the first letter for the PageSize key and uses the name as written
    // for the lookup.
    std::string feature = p.name ? std::string("%%BeginFeature: *PageSize ") + char(std::toupper(p.name[0])) +
                                       (p.name + 1) + "\n/" + p.name + " where {pop " + p.name + "} if\n%%EndFeature\n"
                                 : "";
    EXPECT_TRUE(contains(out, "%%BeginSetup\n\n%%IncludeFont: " + std::string(setup.name) + "\n/" + setup.name +
                                  " 12.0000 ssf\n" + feature + "%%EndSetup\n"))
        << p.value;
    EXPECT_EQ(contains(out, "%%BeginFeature"), p.name != nullptr) << p.value;
    // When cleaning changed the value, the raw value must not appear anywhere in the output.
    if (p.value != std::string(p.name ? p.name : "")) {
      EXPECT_FALSE(contains(out, p.value)) << p.value;
    }
    // The page's fonts in the order used; the document's after the setup's.
    std::string page, document = std::string(setup.name) + " ";
    for (const NamedFont& f : fonts) {
      page += std::string(f.name) + " ";
      if (f.name != std::string(setup.name)) document += std::string(f.name) + " ";
      EXPECT_TRUE(contains(out, "\n/" + std::string(f.name) + " 12.0000 ssf\n")) << f.name;
      // A family containing a delimiter or newline must never appear raw.
      if (std::string(f.family).find_first_of("()<>[]{}/%\n") != std::string::npos) {
        EXPECT_FALSE(contains(out, f.family)) << f.family;
      }
    }
    EXPECT_TRUE(contains(out, "%%PageFonts: " + page + "\n"));
    EXPECT_TRUE(contains(out, "%%DocumentFonts: " + document + "\n%%DocumentNeededFonts: " + document + "\n"));
    std::string ps = dir + "names" + std::to_string(i) + ".ps";
    // Each output is saved so all documents can be run through one Ghostscript call below.
    std::ofstream(ps, std::ios::binary) << out;
    files += " " + ps;
  }
  vprintps::m.fontDict = kept;
  vprefRelease(dict);
  vprefRelease(times);
  // Every document runs to its end in an interpreter.
  if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  std::string log = dir + "names.log";
  // The nullpage device renders nothing, so the call only shows that each document runs to its end
  // without an error.
  int status =
      std::system(("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=nullpage" + files + " >" + log + " 2>&1").c_str());
  std::string said = slurp(log);
  EXPECT_EQ(status, 0) << said;
  EXPECT_FALSE(contains(said, "Error")) << said;
}

}  // namespace
