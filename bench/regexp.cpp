// Regular-expression searches per second: ordinary searches over a 64 KB
// listing, and patterns whose backtracking grows with the text.
#include <benchmark/benchmark.h>

#include <string>

#include "fw/data/regexp.h"

namespace {

// Lines are appended until the text holds at least 64 KB, then one line "needle 42x" closes it: no
// listing line holds "needle", a digit run followed by x, or a leading n, so the Word, Class and
// AnchoredLine searches find their only match at the very end.
std::string listing() {
  std::string text;
  for (int i = 0; text.size() < 65536; ++i)
    text += "    move r" + std::to_string(i % 8) + ", (i" + std::to_string(i % 4) + ")+  ; step " + std::to_string(i) +
            "\n";
  return text + "needle 42x\n";
}

// The pattern is compiled once, outside the timed loop. A negative length after the last search is
// taken as no match, and the bytes processed count the whole text for every iteration.
void search(benchmark::State& state, const char* pattern, const std::string& text) {
  vregexp* re = vregexpCompile(vscribeLiteral(pattern));
  std::ptrdiff_t length = 0;
  for (auto _ : state) {
    const char* at = vregexpSearch(re, text.data(), static_cast<std::ptrdiff_t>(text.size()), &length);
    benchmark::DoNotOptimize(at);
  }
  if (length < 0) state.SkipWithError("no match");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  vregexpDestroy(re);
}

const std::string& ordinary() {
  static const std::string text = listing();
  return text;
}

// run('a', 3) is "aaa".
std::string run(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

void Word(benchmark::State& s) { search(s, "needle", ordinary()); }
void StarThenWord(benchmark::State& s) { search(s, ".*needle", ordinary()); }
void Class(benchmark::State& s) { search(s, "[0-9]+x", ordinary()); }
void AnchoredLine(benchmark::State& s) { search(s, "^n.*x$", ordinary()); }
// In each of these texts the starred patterns must try many ways of splitting a long run of one
// letter before the match on the final line, so the cost grows with the run's length.
void ThreeStars(benchmark::State& s) { search(s, "a.*b.*c", run('a', 2000) + run('b', 2000) + "\nabc"); }
void StackedStars(benchmark::State& s) { search(s, "a*a*a*c", run('a', 200) + "xac"); }
void FourStars(benchmark::State& s) { search(s, "e.*e.*e.*!", run('e', 400) + "\neee!"); }

}  // namespace

BENCHMARK(Word);
BENCHMARK(StarThenWord);
BENCHMARK(Class);
BENCHMARK(AnchoredLine);
BENCHMARK(ThreeStars);
BENCHMARK(StackedStars);
BENCHMARK(FourStars);
BENCHMARK_MAIN();
