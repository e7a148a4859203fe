/*
 * Builds the shared setup for the text tests. A global gtest environment runs once before any
 * test: it installs the resource store interface, installs window hooks filled with the text
 * layer's entries, registers the fonts and selects a driver with fixed metrics. It runs the system
 * exit handlers at teardown. textFromChars builds a text from appended runs followed by one
 * recalculation, and textChars reads the characters back. firstLineX lays out the first block's
 * first line afresh and returns its x positions.
 */
#include "tests/fw/text/text_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/vrstore.h"
#include "fw/gui/graphics/font.h"
#include "fw/gui/window/hooks.h"

namespace texttest {

namespace {

vfixed advanceOf(char c) { return c == ' ' ? px(4) : px(8); }

const vfontDriver kFixed{
    [](vfont*) {},
    [](vfont*, vfixed* w, vfixed* second) { *w = px(8), *second = 0; },
    [](vfont*, vrectFixed* out) { *out = {0, -px(5), px(8), px(19)}; },
    [](vfont*) { return px(10); },
    [](vfont*) { return px(3); },
    [](vfont*, const char* chars, int length, vfixed* dx, vfixed* dy) {
      *dx = 0, *dy = 0;
      // Measuring "a b" gives dx = 8.0 + 4.0 + 8.0 = 20.0, and dy stays 0.
      for (int i = 0; i < length; ++i) *dx += advanceOf(chars[i]);
    },
    [](vfont*, const char* chars, int length, vrectFixed* out) {
      // The ink is 9.0 above and 2.0 below by default. Any '^' raises the top to 14.0 and any '_'
      // lowers the bottom to 5.0. The width is 8.0 per character, blanks included, so "a_" gives
      // {0, -5.0, 16.0, 14.0}.
      vfixed top = px(9), bottom = px(2);
      for (int i = 0; i < length; ++i) {
        if (chars[i] == '^') top = px(14);
        if (chars[i] == '_') bottom = px(5);
      }
      *out = {0, -bottom, px(8) * length, top + bottom};
    },
};

struct Environment : ::testing::Environment {
  void SetUp() override {
    vrstoreInstallInterface();
    vwindowHooks hooks = vwindowDefaultHooks();
    vtextFillWindowHooks(&hooks);
    vwindowInstallHooks(&hooks);
    registerFonts();
  }
  void TearDown() override { vsysRunExitHandlers(); }
};
// Registering at static initialisation means gtest calls SetUp before the first test runs.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

void useFixedDriver() { vfontSetDriver(&kFixed); }

void registerFonts() {
  // The static guard makes repeated calls no-ops, so any test may call this.
  static bool done = false;
  if (done) return;
  done = true;
  int d = vfontAllocDevice();
  for (const char* family : {"Arial", "Times"}) {
    vfontFamily* f = vfontRegisterFamily(N(family), N("F"), N("ansi"), 0, d);
    for (const char* face : {"regular", "bold", "italic", "bold italic"}) {
      vfontFace* g = vfontRegisterFace(f, N(face), d);
      for (float p : {10.f, 12.f}) {
        // This is a uniform scale of p on both axes.
        vmatrix m{p, 0, 0, p, 0, 0};
        vfontRegisterSize(g, &m, d);
      }
    }
  }
  vfontSetDefaultSpec("face:regular");
  useFixedDriver();
}

vtext* textFromChars(const std::string& chars, std::size_t runSize, char lineEnd) {
  vtext* text = vtextCreate();
  if (lineEnd != '\n') vtextSetLineEnd(text, lineEnd);
  std::size_t at = 0;
  while (at < chars.size()) {
    // A run takes up to runSize bytes. Unless it reaches the end, it is cut just after its last
    // line end. With "ab\ncd\nef" and runSize 4, the runs are "ab\n", "cd\n" and "ef". If the
    // window holds no line end, the run keeps its full length.
    std::size_t n = std::min(runSize, chars.size() - at);
    if (at + n < chars.size()) {
      std::size_t cut = chars.rfind(lineEnd, at + n - 1);
      if (cut != std::string::npos && cut >= at) n = cut + 1 - at;
    }
    // The buffer always gets the full runSize as its capacity and is not freed here, because the
    // appended run keeps it.
    auto* buffer = static_cast<char*>(vmemAlloc(runSize));
    std::memcpy(buffer, chars.data() + at, n);
    _vtextAppendRun(text, buffer, std::int32_t(n), std::int32_t(runSize));
    at += n;
  }
  // Appending does not break lines, so one recalculation is needed at the end.
  vtextRecalculate(text);
  return text;
}

std::string textChars(const vtext* text) {
  std::string s(std::size_t(text->length), '\0');
  // The string is sized to the text's length and then trimmed to the count that vtextGetChars
  // reports.
  s.resize(std::size_t(vtextGetChars(text, 0, text->length, s.data(), text->length)));
  return s;
}

std::vector<double> firstLineX(vtext* text, std::int32_t* count) {
  vtextForgetCache(text);
  vtextBlock* b = text->first;
  std::int32_t n = b->used;
  // On entry n is the block's used count; on return it is the number of characters laid out on the
  // line.
  vtextColumn* e = vtextClassOf(text)->layoutLine(text, nullptr, b->chars, &n, 0, 0);
  if (count) *count = n;
  std::vector<double> xs;
  // This reads n + 1 entries. The x values are 16.16 fixed point, so px(8) reads as 8.0.
  for (std::int32_t i = 0; i <= n; ++i) xs.push_back(e[i].x / 65536.0);
  return xs;
}

}  // namespace texttest
