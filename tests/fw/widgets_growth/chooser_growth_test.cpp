// A file chooser moved to a folder of 70,000 files: what its list
// allocates grows with the file count, not with its square (a list copied
// whole every few names). The program counts the bytes operator new hands
// out, and refuses requests past the test's allowance, so that a read gone
// quadratic fails within a second instead of copying for minutes. Then a
// quit signal: a read afterwards lists nothing at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "fw/core/event.h"
#include "fw/core/sys.h"
#include "fw/data/vrstore.h"
#include "fw/widgets/choosers/filechsr.h"
#include "fw/widgets/dialog_support.h"
#include "tests/support/test_environment.h"

namespace {
std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> allowance{SIZE_MAX};
std::atomic<bool> refused{false};
}  // namespace

void* operator new(std::size_t size) {
  if (allocated.fetch_add(size, std::memory_order_relaxed) + size > allowance.load(std::memory_order_relaxed)) {
    // Once: what unwinds from here may allocate again.
    allowance = SIZE_MAX;
    refused = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The program ends as a process ends on SIGTERM, with a quit on its way and
// the framework's stores open: what it holds then is not a leak.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

// Every form of new and delete meets in malloc and free, so that no pair
// of them mixes our allocator with a sanitizer's.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 70000;
// Bytes a listed file may cost; a list grown by a fixed step costs
// thousands of times more at this count.
constexpr std::size_t kPerFile = 2000;

TEST(ChooserGrowth, AFolderOf70000FilesIsListedAtItsCount) {
  const fs::path dir = test_support::process_folder() / "many";
  fs::create_directories(dir);
  for (int i = 0; i < kFiles; ++i) {
    // Names out of order, as a directory lists them; one call a file.
    std::string name = (dir / ("state" + std::to_string((i * 7919) % kFiles) + ".sim")).string();
    ASSERT_EQ(::mknod(name.c_str(), S_IFREG | 0644, 0), 0) << name;
  }
  vrstoreInstallInterface();
  startDialogItemTests();
  vdialogStartup();
  vfilechsr* c = vfilechsrCreate();
  vfsPath* p = vfsNewPathFromString(dir.c_str());
  allowance = allocated.load() + kPerFile * kFiles;
  try {
    vfilechsrSetDirectory(c, p);
  } catch (...) {
  }
  allowance = SIZE_MAX;
  EXPECT_FALSE(refused.load()) << "the read allocated more than " << kPerFile << " bytes a file";
  ASSERT_NE(c->current, nullptr);
  vfilechsrDirectory* d = c->current;
  ASSERT_EQ(d->count, kFiles);
  // Sorted by name without regard to case: "state0.sim", "state1.sim",
  // "state10.sim", ...; "state9999.sim" last.
  EXPECT_STREQ(d->entries.front().name, "state0.sim");
  EXPECT_STREQ(d->entries[1].name, "state1.sim");
  EXPECT_STREQ(d->entries[2].name, "state10.sim");
  EXPECT_STREQ(d->entries.back().name, "state9999.sim");

  // With a quit signal on its way, a read begins no listing (the platform
  // gathers every name of the folder at its start): it allocates next to
  // nothing, lists nothing, and leaves the folder to be read again.
  _vfilechsrReleaseEntries(d);
  veventStartup();
  std::raise(SIGTERM);
  ASSERT_TRUE(veventQuitPending());
  allowance = allocated.load() + kFiles;
  try {
    _vfilechsrReadDirectory(d);
  } catch (...) {
  }
  allowance = SIZE_MAX;
  EXPECT_FALSE(refused.load()) << "a folder was listed while the program was ending";
  EXPECT_EQ(d->count, 0);
  EXPECT_EQ(d->time, 0);
  vfsFreePath(p);
  vinstanceDestroy(c);
}

}  // namespace
