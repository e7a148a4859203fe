/*
 * Tests the regular-expression module: compiling, searching forwards and backwards under the case
 * and end-of-line settings, captures, literal search, startup registration, and storing to and
 * loading from resources. Compiled owns one compiled pattern, and its find turns each search
 * result into an offset from the text's start. Two randomized tests check the matcher on generated
 * patterns. One compares only the match start against POSIX regexec. The other compares start and
 * length against Reference, a recursive backtracking matcher defined here. Raised exceptions are
 * caught with vexGuard, whose handler restores the saved chain before the test goes on.
 */
#include "fw/data/regexp.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fw/core/ex.h"
#include "fw/data/vresource.h"
#include "fw/data/vrstore.h"

namespace {

// Compiles in the constructor and destroys in the destructor, so each case frees its pattern even
// when an assertion ends the loop early.
struct Compiled {
  vregexp* re;
  explicit Compiled(const char* pattern) : re(vregexpCompile(vscribeLiteral(pattern))) {}
  ~Compiled() { vregexpDestroy(re); }
  // Start offset of the match or -1; its length in *len.
  std::ptrdiff_t find(const std::string& text, std::ptrdiff_t* len) {
    // A backward search is handed a pointer just past the last character plus the full length; a
    // forward one gets the first character, so both scan the same range.
    const char* m = re->direction ? vregexpSearch(re, text.data() + text.size(), static_cast<std::ptrdiff_t>(text.size()), len)
                                  : vregexpSearch(re, text.data(), static_cast<std::ptrdiff_t>(text.size()), len);
    // The match pointer becomes an offset, e.g. "b" in "abc" returns data()+1, giving 1; no match
    // gives -1.
    return m ? m - text.data() : -1;
  }
};

// Returns false when compiling raises; a pattern that compiles is destroyed at once.
bool compiles(const char* pattern) {
  bool ok = true;
  vexGuard([&] { vregexpDestroy(vregexpCompile(vscribeLiteral(pattern))); },
           [&](vexHandler& h) {
             // Restoring the saved chain clears the caught exception so the next pattern starts
             // from the state before the guard.
             vexSetCurrentException(h.savedChain);
             ok = false;
           });
  return ok;
}

// start and length of -1 mean no match is expected; reg -1 means no capture is checked.
struct MatchCase {
  const char* pattern;
  const char* text;
  int flags;  // 1 case-sensitive, 2 backwards
  std::ptrdiff_t start, length;
  int reg;
  const char* capture;
};

// With flags 0 the search ignores case, so "HeLLo" finds "hello" at 4. "@n" after a group stores
// it in register n: in "(a*)@3ab" on "aaab" the group must leave one a for "ab", so it holds "aa".
// For "cat|category" both alternatives start at 2 and the longer one wins, giving length 8.
const MatchCase matchCases[] = {
    {"", "abc", 0, 0, 0, -1, nullptr},
    {"b", "abc", 0, 1, 1, -1, nullptr},
    {"ab+c", "xabbbc", 0, 1, 5, -1, nullptr},
    {"ab+c", "ac", 0, -1, -1, -1, nullptr},
    {"a*b", "xb", 0, 1, 1, -1, nullptr},
    {"x?y*z", "wz", 0, 1, 1, -1, nullptr},
    {"a.c", "a\nc abc", 0, 4, 3, -1, nullptr},
    {"[^a]b", "a\nbcb", 0, 3, 2, -1, nullptr},
    {"[a-c]x", "Bx", 0, 0, 2, -1, nullptr},
    {"[a-c]x", "Bx", 1, -1, -1, -1, nullptr},
    {"HeLLo", "say hello", 0, 4, 5, -1, nullptr},
    {"HeLLo", "say hello", 1, -1, -1, -1, nullptr},
    {"\xC9t\xE9", "\xE9T\xC9", 0, 0, 3, -1, nullptr},
    {"^b", "ab\nbc", 0, 3, 1, -1, nullptr},
    {"^b", "abc", 0, -1, -1, -1, nullptr},
    {"a$", "ba\nxa", 0, 1, 1, -1, nullptr},
    {"^$", "ab\n\ncd", 0, 3, 0, -1, nullptr},
    {"cat|category", "a category", 0, 2, 8, -1, nullptr},
    {"dog|cat", "cat dog", 0, 0, 3, -1, nullptr},
    {"dog|cat", "cat dog", 2, 4, 3, -1, nullptr},
    {"ab", "ab ab ab", 2, 6, 2, -1, nullptr},
    {"a(b*)@1c", "xabbbc", 0, 1, 5, 1, "bbb"},
    {"a(b*)@1c", "xac", 0, 1, 2, 1, ""},
    {"(a(b)@2c)@0", "abc", 0, 0, 3, 2, "b"},
    {"(a(b)@2c)@0", "abc", 0, 0, 3, 0, "abc"},
    {"(a*)@3ab", "aaab", 0, 0, 4, 3, "aa"},
    {"\\t\\n\\.", "x\t\n.", 0, 1, 3, -1, nullptr},
    {"a(b)@1*", "ab*", 0, 0, 3, 1, "b"},
    {"[abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN]+", "123ghQ9", 1, 3, 2, -1, nullptr},
};

TEST(Regexp, MatchesAndCaptures) {
  for (const auto& c : matchCases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    Compiled r(c.pattern);
    // Bit 1 turns case sensitivity on and bit 2 turns backward search on; zero leaves both off.
    vregexpSetCaseSensitive(r.re, c.flags & 1);
    vregexpSetBackwards(r.re, c.flags & 2);
    std::ptrdiff_t len = 0;
    EXPECT_EQ(r.find(c.text, &len), c.start);
    EXPECT_EQ(len, c.length);
    // A capture is only checked when the case names a register, and it must exist before its text
    // is compared.
    if (c.reg >= 0) {
      ASSERT_NE(vregexpGetCapture(r.re, c.reg), nullptr);
      EXPECT_STREQ(vregexpGetCapture(r.re, c.reg), c.capture);
    }
  }
}

// Each pattern in the first list must raise when compiled; the second list holds edge cases that
// must compile, such as an empty class and a doubled star.
TEST(Regexp, MalformedPatternsRaise) {
  for (const char* bad : {"[abc", "a)", "(ab)", "(ab)@", "(ab)@x", "(ab", "a$b", "ab\\", "[z-a]", "(a|b)@1"})
    EXPECT_FALSE(compiles(bad)) << bad;
  for (const char* good : {"a|b", "[]", "a**", "\\(", "x\\|"}) EXPECT_TRUE(compiles(good)) << good;
}

TEST(Regexp, ProgramGrowsForLongClassesAndRepeats) {
  std::string cls = "[";
  // Appends twenty one-character ranges, a-a through t-t, so the compiled program is long.
  for (char c = 'a'; c < 'a' + 20; ++c) cls += std::string(1, c) + "-" + std::string(1, c);
  cls += "]+";
  Compiled r(cls.c_str());
  // The last program entry and the length-within-capacity check look at the compiled program
  // directly.
  EXPECT_EQ(r.re->program[r.re->programLength - 1], 10);
  EXPECT_LE(r.re->programLength, r.re->programCapacity);
  std::ptrdiff_t len = 0;
  // All of "kcat" lies within a..t, so the repeat matches 4 characters at 4; X, Y and Z fall
  // outside the class even without case sensitivity.
  EXPECT_EQ(r.find("XYZ kcat!", &len), 4);
  EXPECT_EQ(len, 4);
}

TEST(Regexp, EndOfLineCharacterAndCopy) {
  Compiled r("b.d");
  // With ';' as end of line, '.' no longer matches ';' but does match a newline, so "b;d" is
  // skipped and "b\nd" matches at 4.
  vregexpSetEndOfLine(r.re, ';');
  std::ptrdiff_t len = 0;
  EXPECT_EQ(r.find("b;d b\nd", &len), 4);
  // A setting of -1 lets '.' take ';' again, so the match is back at 0.
  vregexpSetEndOfLine(r.re, -1);
  EXPECT_EQ(r.find("b;d", &len), 0);
  Compiled copy("zzz");
  // The copy takes the source's settings as well as its pattern: it keeps endOfLine -1 and finds
  // "b;d" at 1 rather than "zzz".
  vregexpCopy(r.re, copy.re);
  EXPECT_EQ(copy.re->endOfLine, -1);
  EXPECT_EQ(copy.find("xb;d", &len), 1);
}

// Returns n copies of c, used to build long runs.
std::string run(char c, std::size_t n) { return std::string(n, c); }

// Plain backtracking takes a power of these texts' length in steps; the
// search must still give its start, length and captures.
TEST(Regexp, LongBacktrackingAnswersAsPlainBacktracking) {
  // A null capture1 means no capture is checked.
  struct Case {
    const char* pattern;
    std::string text;
    int backwards;
    std::ptrdiff_t start, length;
    const char* capture1;
  } cases[] = {
      {"a.*b.*c", run('a', 2000) + run('b', 2000) + "\nabc", 0, 4001, 3, nullptr},
      {"a*a*a*c", run('a', 200) + "xac", 0, 201, 2, nullptr},
      {"e.*e.*e.*!", run('e', 400) + "\neee!", 0, 401, 4, nullptr},
      {"(e.*)@1e.*e.*!", run('e', 400) + "\neeee!", 0, 401, 5, "ee"},
      {"a.*b.*c", "abc\n" + run('a', 2000) + run('b', 2000), 1, 0, 3, nullptr},
      {"a*a*a*y$", run('a', 300) + "y!\nay", 0, 303, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Compiled r(c.pattern);
    vregexpSetBackwards(r.re, c.backwards);
    std::ptrdiff_t len = 0;
    EXPECT_EQ(r.find(c.text, &len), c.start);
    EXPECT_EQ(len, c.length);
    if (c.capture1) {
      EXPECT_STREQ(vregexpGetCapture(r.re, 1), c.capture1);
    }
  }
}

// Without a match the work stays bounded too (plain backtracking would
// take ages here).
TEST(Regexp, BacktrackingOnLongTextsIsBounded) {
  struct Case {
    const char* pattern;
    std::string text;
  } cases[] = {
      {"a*a*a*a*a*c", run('a', 3000)},
      {"(a*)@1a*a*a*a*a*a*c", run('a', 20000)},
      {"e.*e.*e.*e.*!", run('e', 5000) + "\n" + run('e', 5000)},
      {"^a?a?a?a?a*a*a*b$", run('a', 4000) + "b!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Compiled r(c.pattern);
    std::ptrdiff_t len = 0;
    // Both the offset and the length must come back as -1 when nothing matches.
    EXPECT_EQ(r.find(c.text, &len), -1);
    EXPECT_EQ(len, -1);
  }
}

// vregexpFindLiteral takes pattern, text, length, case flag and direction, and returns a pointer
// to the match or null. "cab" without case matches "cAB" at 2 going forwards and "Cab" at 5 going
// backwards. An empty pattern matches at 0.
TEST(Regexp, LiteralSearch) {
  const char text[] = "abcABCabc";
  struct Case {
    const char* pattern;
    int caseSensitive, backwards;
    std::ptrdiff_t at;
  } cases[] = {
      {"abc", 1, 0, 0}, {"abc", 1, 1, 6}, {"ABC", 1, 0, 3}, {"ABC", 1, 1, 3}, {"cab", 0, 0, 2},
      {"cab", 0, 1, 5}, {"CA", 1, 0, -1}, {"abcABCabcd", 0, 0, -1}, {"", 0, 0, 0}, {"abcabcabc", 0, 1, 0},
      {"a", 1, 1, 6},
  };
  for (const auto& c : cases) {
    const char* m = vregexpFindLiteral(c.pattern, text, 9, c.caseSensitive, c.backwards);
    EXPECT_EQ(m ? m - text : -1, c.at) << c.pattern << " " << c.caseSensitive << c.backwards;
  }
}

// Random patterns of the subset both understand, against POSIX.
std::string randomElement(std::mt19937& rng) {
  // Atoms and repeats are limited to forms that POSIX extended syntax and this matcher both read
  // the same way; the empty repeat is listed three times so plain atoms are most common.
  static const char* atoms[] = {"a", "b", "c", ".", "[ab]", "[^a]", "[b-c]", "[^bc]"};
  static const char* reps[] = {"", "", "", "*", "+", "?"};
  return std::string(atoms[rng() % std::size(atoms)]) + reps[rng() % std::size(reps)];
}

std::string randomPattern(std::mt19937& rng) {
  std::string p;
  // Two alternatives in about one round of three, otherwise one.
  int alternatives = 1 + static_cast<int>(rng() % 3 == 0);
  for (int a = 0; a < alternatives; ++a) {
    if (a) p += "|";
    if (rng() % 5 == 0) p += "^";
    int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) p += randomElement(rng);
    if (rng() % 5 == 0) p += "$";
  }
  return p;
}

TEST(Regexp, AgreesWithPosixOnWhereMatchesStart) {
  // A fixed seed makes every run test the same patterns and texts.
  std::mt19937 rng(73500);
  for (int round = 0; round < 20000; ++round) {
    std::string pattern = randomPattern(rng);
    std::string text;
    // Texts are 0 to 19 characters drawn from a, b, c and newline.
    for (int i = static_cast<int>(rng() % 20); i > 0; --i) text += "abc\n"[rng() % 4];
    regex_t posix;
    // REG_NEWLINE keeps '.', negated classes and the anchors within lines, which is the behavior
    // the matcher's results are compared with.
    ASSERT_EQ(regcomp(&posix, pattern.c_str(), REG_EXTENDED | REG_NEWLINE), 0) << pattern;
    regmatch_t m;
    // Only the start offset is compared here; POSIX picks the longest match at a start, which the
    // matcher need not.
    std::ptrdiff_t expected = regexec(&posix, text.c_str(), 1, &m, 0) == 0 ? m.rm_so : -1;
    regfree(&posix);
    Compiled r(pattern.c_str());
    vregexpSetCaseSensitive(r.re, 1);
    std::ptrdiff_t len = 0;
    ASSERT_EQ(r.find(text, &len), expected) << "pattern " << pattern << " text " << text;
  }
}

// Plain recursive backtracking over the pattern text, as the matcher's
// order goes: a "*" takes all it can and gives back one at a time, a "?"
// tries its character first. Forwards, eol '\n'; the match end or -1.
struct Reference {
  // An element is one atom reduced to the set of text characters it accepts, plus its repeat.
  struct Element {
    std::string set;  // the characters matched
    char repeat;      // 0, '*' or '?'
  };
  struct Alternative {
    bool anchorStart = false, anchorEnd = false;
    std::vector<Element> elements;
  };
  std::vector<Alternative> alternatives;

  // Parses only the generated syntax. '.' becomes "abc" because texts use only a, b, c and
  // newline.
  explicit Reference(const std::string& pattern) {
    const std::string all = "abc\n";
    alternatives.emplace_back();
    for (std::size_t i = 0; i < pattern.size();) {
      Alternative& a = alternatives.back();
      char p = pattern[i++];
      if (p == '|') alternatives.emplace_back();
      else if (p == '^') a.anchorStart = true;
      else if (p == '$') a.anchorEnd = true;
      else {
        std::string set;
        if (p == '.') {
          set = "abc";
        } else if (p == '[') {
          // A negated class leaves out newline as well as its members.
          bool negated = pattern[i] == '^';
          i += negated;
          std::string members;
          for (; pattern[i] != ']'; ++i) {
            if (pattern[i + 1] == '-') {
              for (char c = pattern[i]; c <= pattern[i + 2]; ++c) members += c;
              i += 2;
            } else {
              members += pattern[i];
            }
          }
          ++i;
          for (char c : all)
            if ((members.find(c) != std::string::npos) != negated && !(negated && c == '\n')) set += c;
        } else {
          set = std::string(1, p);
        }
        char rep =
            i < pattern.size() && (pattern[i] == '*' || pattern[i] == '+' || pattern[i] == '?') ? pattern[i++] : 0;
        // "x+" becomes a required "x" followed by "x*".
        if (rep == '+') a.elements.push_back({set, 0}), rep = '*';
        a.elements.push_back({set, rep});
      }
    }
  }

  // Returns the end position of a match of elements k onwards starting at pos, or -1, trying
  // choices in the matcher's order.
  static std::ptrdiff_t from(const Alternative& a, std::size_t k, const std::string& t, std::size_t pos) {
    // An end anchor is met at the end of the text or just before a newline.
    if (k == a.elements.size()) return !a.anchorEnd || pos == t.size() || t[pos] == '\n' ? std::ptrdiff_t(pos) : -1;
    const Element& e = a.elements[k];
    auto takes = [&](std::size_t at) { return at < t.size() && e.set.find(t[at]) != std::string::npos; };
    if (e.repeat == '*') {
      std::size_t q = pos;
      while (takes(q)) ++q;
      // Tries each stop from the longest run q back down to pos; the first that lets the rest
      // match is taken.
      for (std::size_t j = q + 1; j-- > pos;)
        if (std::ptrdiff_t r = from(a, k + 1, t, j); r >= 0) return r;
      return -1;
    }
    if (e.repeat == '?') {
      if (takes(pos))
        if (std::ptrdiff_t r = from(a, k + 1, t, pos + 1); r >= 0) return r;
      return from(a, k + 1, t, pos);
    }
    return takes(pos) ? from(a, k + 1, t, pos + 1) : -1;
  }

  // The leftmost match, the longer at an equal start; -1 when none.
  std::ptrdiff_t find(const std::string& t, std::ptrdiff_t* len) const {
    std::ptrdiff_t bestStart = -1, bestLength = -1;
    for (const Alternative& a : alternatives) {
      for (std::size_t s = 0; s <= t.size(); ++s) {
        // A start-anchored alternative may only begin at 0 or just after a newline.
        if (a.anchorStart && s && t[s - 1] != '\n') continue;
        std::ptrdiff_t e = from(a, 0, t, s);
        if (e < 0) continue;
        auto start = std::ptrdiff_t(s);
        // Across alternatives the earlier start wins; at an equal start the longer match wins,
        // e.g. starts 2 and 2 with lengths 3 and 8 keep 8.
        if (bestStart < 0 || start < bestStart || (start == bestStart && e - start > bestLength))
          bestStart = start, bestLength = e - start;
        // The first start that matches is this alternative's leftmost, so later starts are not
        // tried.
        break;
      }
    }
    *len = bestLength;
    return bestStart;
  }
};

// Patterns rich in repetition over texts of long runs, so that searches
// backtrack far, against the reference: start and length.

TEST(Regexp, AgreesWithPlainBacktrackingOnStartAndLength) {
  std::mt19937 rng(1435);
  static const char* atoms[] = {"a", "a", "b", ".", "[ab]", "[^b]", "[a-b]"};
  static const char* reps[] = {"", "*", "*", "+", "?"};
  for (int round = 0; round < 3000; ++round) {
    std::string pattern;
    int alternatives = 1 + static_cast<int>(rng() % 4 == 0);
    for (int a = 0; a < alternatives; ++a) {
      if (a) pattern += "|";
      if (rng() % 6 == 0) pattern += "^";
      for (int i = 1 + static_cast<int>(rng() % 6); i > 0; --i)
        pattern += std::string(atoms[rng() % std::size(atoms)]) + reps[rng() % std::size(reps)];
      // One time in three a literal b or c ends the alternative, forcing backtracking over the
      // repeats before it.
      if (rng() % 3 == 0) pattern += "bc"[rng() % 2];
      if (rng() % 4 == 0) pattern += "$";
    }
    std::string text;
    for (int runs = static_cast<int>(rng() % 4); runs >= 0; --runs)
      text += std::string(rng() % 12, "aab\nc"[rng() % 5]) + "abc\n"[rng() % 4];
    std::ptrdiff_t expectedLength = 0, len = 0;
    std::ptrdiff_t expected = Reference(pattern).find(text, &expectedLength);
    Compiled r(pattern.c_str());
    vregexpSetCaseSensitive(r.re, 1);
    ASSERT_EQ(r.find(text, &len), expected) << "pattern " << pattern << " text " << text;
    ASSERT_EQ(len, expectedLength) << "pattern " << pattern << " text " << text;
  }
}

}  // namespace

namespace {

TEST(Regexp, LiteralSearchAgreesWithPlainSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text, pattern;
    for (int i = static_cast<int>(rng() % 16); i > 0; --i) text += "abAB"[rng() % 4];
    for (int i = 1 + static_cast<int>(rng() % 3); i > 0; --i) pattern += "abAB"[rng() % 4];
    bool backwards = rng() % 2;
    // Backward search is expected to find the last occurrence, as rfind does; npos stands for no
    // match on both sides.
    std::size_t at = backwards ? text.rfind(pattern) : text.find(pattern);
    const char* m = vregexpFindLiteral(pattern.c_str(), text.data(), text.size(), 1, backwards);
    ASSERT_EQ(m ? static_cast<std::size_t>(m - text.data()) : std::string::npos, at) << pattern << " in " << text;
  }
}

TEST(Regexp, StartupRowBuildsTheClass) {
  // Installing adds this module's rows to the startup table; the row named vregexpGetDefaultClass
  // must appear exactly once and, when run, register the class under "vregexp".
  vregexpInstallStartup();
  int n = 0;
  const vmoduleStartupRow* rows = vmoduleGetStartupTable(&n);
  int found = 0;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(rows[i].name, "vregexpGetDefaultClass") == 0 && rows[i].fn) {
      rows[i].fn();
      ++found;
    }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(vclassFindByName(vscribeLiteral("vregexp")), vregexpGetDefaultClass());
}

}  // namespace


namespace {

// In either store: the loader reads through the routed resource calls.
TEST(Regexp, StoresAndLoadsThroughResources) {
  // The resource interface is installed first, so the store and load calls go through the routed
  // resource calls.
  vrstoreInstallInterface();
  // Table 0 and table 1 select the two stores; each gets the same checks.
  for (int table : {0, 1}) {
    SCOPED_TRACE(table);
    vresource root = vresourceCreateMemoryIn(table);
    vresource stored = vresourceCreate(root, vnameInternLiteral("Stored"), vresDICTIONARY);
    {
      Compiled r("a(b+)@2|z$");
      vregexpSetCaseSensitive(r.re, 1);
      vregexpSetBackwards(r.re, 1);
      vregexpSetEndOfLine(r.re, ';');
      // The pattern is stored inside a scope, so it is destroyed before loading and the load
      // depends only on the resource.
      vregexpStore(r.re, stored);
    }
    vregexp* loaded = vregexpLoad(stored);
    EXPECT_STREQ(loaded->pattern, "a(b+)@2|z$");
    EXPECT_EQ(loaded->caseSensitive, 1);
    EXPECT_EQ(loaded->direction, 1);
    EXPECT_EQ(loaded->endOfLine, ';');
    std::string text = "abb abbb Ab z;";
    std::ptrdiff_t len = 0;
    // Searching backwards from the end, case-sensitively, with ';' as end of line, the last match
    // is "z" at 12, just before ';'.
    const char* m = vregexpSearch(loaded, text.data() + text.size(), static_cast<std::ptrdiff_t>(text.size()), &len);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m - text.data(), 12);
    vregexpDestroy(loaded);

    // Written by hand, without a class: the end-of-line character defaults.
    vresource plain = vresourceCreate(root, vnameInternLiteral("Plain"), vresDICTIONARY);
    // Keys written by hand, with no end-of-line entry, show what loading fills in.
    vresourceSetString(plain, vnameInternLiteral("RegularExpression"), vscribeLiteral("x.z"));
    vresourceSetBoolean(plain, vnameInternLiteral("CaseSensitive"), 0);
    // A direction of 0x100 loads as forward (0), as checked next.
    vresourceSetInteger(plain, vnameInternLiteral("Direction"), 0x100);
    loaded = vregexpLoad(plain);
    EXPECT_EQ(loaded->direction, 0);
    EXPECT_EQ(loaded->endOfLine, 10);
    const char* t = "X\nz XYZ";
    // Without case, "X\nz" fails because '.' stops at the default end of line, so the match is
    // "XYZ" at 4.
    EXPECT_EQ(vregexpSearch(loaded, t, 7, &len), t + 4);
    vregexpDestroy(loaded);
    // A malformed stored pattern must make the load raise, caught the same way as in compiles.
    vresourceSetString(plain, vnameInternLiteral("RegularExpression"), vscribeLiteral("[ab"));
    bool raised = false;
    vexGuard([&] { vregexpLoad(plain); },
             [&](vexHandler& h) {
               vexSetCurrentException(h.savedChain);
               raised = true;
             });
    EXPECT_TRUE(raised);
    vresourceCloseFile(root);
  }
}

}  // namespace
