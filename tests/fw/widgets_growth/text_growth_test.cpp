// A text whose one block holds a long listing (a run handed over whole, as
// a caller may): laying it out grows the block's line table by a share of
// itself, so that what it reallocates stays in proportion to the lines
// rather than copying the table every hundred of them. The program counts
// the bytes asked of realloc, which the framework's allocator calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fw/core/mem.h"
#include "fw/data/vrstore.h"
#include "fw/text/text.h"
#include "fw/widgets/dialog_support.h"

// The program links with --wrap=realloc: the calls reach this counter and
// then the realloc the build would have called (a sanitizer's included).
extern "C" void* __real_realloc(void* block, std::size_t size);

namespace {
std::atomic<std::size_t> reallocated{0};
}  // namespace

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  reallocated.fetch_add(size, std::memory_order_relaxed);
  return __real_realloc(block, size);
}

namespace {

constexpr std::int32_t kLines = 200000;
// Bytes of reallocation a line may cost; a table grown by a hundred
// entries costs fifty times more at this count.
constexpr std::size_t kPerLine = 400;

TEST(TextGrowth, ABlockOf200000LinesIsLaidOutAtItsCount) {
  // The fonts a layout measures with.
  vrstoreInstallInterface();
  startDialogItemTests();
  std::string chars;
  for (std::int32_t i = 0; i < kLines; ++i) chars += (i % 7 ? "x\n" : "a longer line\n");
  vtext* text = vtextCreate();
  auto* buffer = static_cast<char*>(vmemAlloc(chars.size() + 256));
  std::memcpy(buffer, chars.data(), chars.size());
  const std::size_t before = reallocated.load();
  _vtextAppendRun(text, buffer, std::int32_t(chars.size()), std::int32_t(chars.size() + 256));
  vtextRecalculate(text);
  // Counted at all (the wrap reached the framework's calls), and in proportion.
  EXPECT_GT(reallocated.load() - before, 0u);
  EXPECT_LT(reallocated.load() - before, kPerLine * kLines);
  ASSERT_EQ(text->first->next, nullptr) << "one block";
  // Every line and the empty one after the last line end.
  EXPECT_EQ(text->lineCount, kLines + 1);
  EXPECT_EQ(text->first->lines[1].start, std::uint32_t(std::strlen("a longer line\n")));
  EXPECT_EQ(text->first->lines[kLines].start, std::uint32_t(chars.size()));
  vtextDestroy(text);
}

}  // namespace
