// The file chooser on folders of 5,000, 20,000 and 70,000 files, headless:
// the folder read into its column (listing, each name's information, the
// filters, the sort by name), and a chooser opened there as a program opens
// one (made, moved to the folder, opened, closed). Both should grow with
// the file count, not its square: the fitted complexity is printed.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fw/core/event.h"
#include "fw/core/sys.h"
#include "fw/gui/window/msw.h"
#include "fw/widgets/choosers/filechsr.h"
#include "fw/widgets/startup.h"

namespace {

namespace fs = std::filesystem;

fs::path root;
std::map<int, fs::path> folders;

// A folder of n empty files, made once per size.
const fs::path& folderOf(int n) {
  auto found = folders.find(n);
  if (found != folders.end()) return found->second;
  fs::path dir = root / std::to_string(n);
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    // Names out of order, as a directory lists them; one call a file.
    std::string name = (dir / ("state" + std::to_string((i * 7919) % n) + ".sim")).string();
    if (::mknod(name.c_str(), S_IFREG | 0644, 0) != 0) break;
  }
  return folders[n] = dir;
}

vfsPath* pathOf(const fs::path& p) { return vfsNewPathFromString(p.c_str()); }

void readFolder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vfsPath* p = pathOf(folderOf(n));
  vfilechsr* c = vfilechsrCreate();
  vfilechsrDirectory* d = _vfilechsrFindDirectory(c, p);
  for (auto _ : state) {
    _vfilechsrReleaseEntries(d);
    _vfilechsrReadDirectory(d);
  }
  if (d->count != n) state.SkipWithError("not every file was listed");
  state.SetComplexityN(n);
  state.counters["files"] = n;
  vinstanceDestroy(c);
  vfsFreePath(p);
}

void openChooser(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vfsPath* p = pathOf(folderOf(n));
  std::int32_t listed = -1;
  for (auto _ : state) {
    vfilechsr* c = vfilechsrCreate();
    vfilechsrSetDirectory(c, p);
    vwindowOpen(c);
    veventMSWDrainMessages();
    listed = c->current ? c->current->count : -1;
    vwindowClose(c);
    vinstanceDestroy(c);
    veventMSWDrainMessages();
  }
  if (listed != n) state.SkipWithError("not every file was listed");
  state.SetComplexityN(n);
  state.counters["files"] = n;
  vfsFreePath(p);
}

BENCHMARK(readFolder)->Arg(5000)->Arg(20000)->Arg(70000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(openChooser)->Arg(5000)->Arg(20000)->Arg(70000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int run(int argc, char** argv) {
  vwidgetsStartup(argc, argv);
  char templ[] = "/tmp/chooser_folders_XXXXXX";
  if (!mkdtemp(templ)) return 1;
  root = templ;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { vsysMain(argc, argv, run); }
