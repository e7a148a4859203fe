/*
 * Compiles a small pattern language into a byte program held by a vregexp object, then searches
 * text with a backtracking matcher. The Compiler writes each top-level alternative as a header
 * byte for its anchors, then its elements, then opAltEnd; alternatives are separated by
 * opSeparator and the program ends with opEnd. vregexpSearch runs every alternative through
 * searchAlternative, which tries each start position with runFrom. It keeps the leftmost match
 * (the rightmost when searching backwards), preferring the longer on a tie, and copies its groups
 * into the object's capture strings. One static backtrack stack serves every search. The class
 * hooks carry pattern, case, direction and end-of-line character through copy, load and store, and
 * vregexpFindLiteral is a separate literal finder.
 */
#include "fw/data/regexp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fw/core/cp1252.h"
#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/data/vresource.h"

namespace {

// opCapture is followed by a register byte: the register plus 10 opens a group, the bare register
// closes it. opStar and opOptional follow the element they repeat. A class runs from opClass or
// opNotClass over opChar and opRange entries up to opClassEnd.
enum : std::uint8_t {
  opRange = 1,
  opAltEnd = 2,
  opCapture = 3,
  opClass = 4,
  opNotClass = 5,
  opStar = 6,
  opOptional = 7,
  opClassEnd = 8,
  opSeparator = 9,
  opEnd = 10,
  opChar = 11,
  opAnchorStart = 12,
  opAnchorEnd = 13,
  opAny = 15,
  opAnchorBoth = 16,
  opPlain = 17,
};

// Initial program size, and the step by which the program grows.
constexpr std::int32_t kGrowth = 24;
// The deepest group nesting accepted before the compile raises.
constexpr int kMaxGroupDepth = 64;
// The longest capture string kept; longer groups are cut to this many bytes.
constexpr std::size_t kCaptureMax = 255;

// ---------------------------------------------------------------- compiler

struct Compiler {
  vregexp* re;
  const char* p;
  const char* end;

  // Raises an Arg exception; every syntax error ends the compile here.
  [[noreturn]] static void bad() { _vexGenerate(&vexArgClass, vexEnd); }

  // Grows before every write, by what the write needs.
  void reserve(std::int32_t bytes) {
    if (re->programCapacity - re->programLength >= bytes) return;
    std::int32_t cap = re->programCapacity;
    while (cap - re->programLength < bytes) cap += kGrowth;
    re->program = static_cast<std::uint8_t*>(vmemRealloc(re->program, static_cast<std::size_t>(cap)));
    re->programCapacity = cap;
  }
  void emit(std::uint8_t b) {
    reserve(1);
    re->program[re->programLength++] = b;
  }
  bool atEnd() const { return p >= end; }
  // After a backslash, n, r and t give newline, return and tab, and any other character stands for
  // itself, so "\." is a literal dot. A backslash at the end of the pattern raises.
  std::uint8_t readChar() {
    if (atEnd()) bad();
    auto c = static_cast<std::uint8_t>(*p++);
    if (c != '\\') return c;
    if (atEnd()) bad();
    c = static_cast<std::uint8_t>(*p++);
    switch (c) {
      case 'n': return 10;
      case 'r': return 13;
      case 't': return 9;
      default: return c;
    }
  }

  // "[^...]" compiles to opNotClass. A '-' makes a range only with a character on each side, so
  // "[a-]" holds 'a' and '-'. A ']' right after '[' closes an empty class. A range with hi below
  // lo, or a class left unclosed, raises.
  void compileClass() {
    emit(!atEnd() && *p == '^' ? (++p, opNotClass) : opClass);
    for (;;) {
      if (atEnd()) bad();
      if (*p == ']') {
        ++p;
        break;
      }
      std::uint8_t lo = readChar();
      if (end - p >= 2 && p[0] == '-' && p[1] != ']') {
        ++p;
        std::uint8_t hi = readChar();
        if (hi < lo) bad();
        emit(opRange), emit(lo), emit(hi);
      } else {
        emit(opChar), emit(lo);
      }
    }
    emit(opClassEnd);
  }

  // Stops at '$', '|' or ')' for the caller to check, so '|' works only at top level: inside a
  // group no ')' follows and the compile raises. A group must be "( ... )@d" with a digit
  // register. "(ab)@3" compiles to Capture 13, Char a, Char b, Capture 3, with the open byte
  // patched once the digit is read.
  void compileElements(int depth) {
    if (depth > kMaxGroupDepth) bad();
    while (!atEnd() && *p != '$' && *p != '|' && *p != ')') {
      if (*p == '(') {
        ++p;
        emit(opCapture);
        std::int32_t mark = re->programLength;
        emit(0);
        compileElements(depth + 1);
        if (atEnd() || *p != ')') bad();
        ++p;
        if (atEnd() || *p != '@') bad();
        ++p;
        if (atEnd() || *p < '0' || *p > '9') bad();
        auto reg = static_cast<std::uint8_t>(*p++ - '0');
        emit(opCapture), emit(reg);
        re->program[mark] = static_cast<std::uint8_t>(reg + 10);
        continue;
      }
      std::int32_t start = re->programLength;
      if (*p == '[') {
        ++p;
        compileClass();
      } else if (*p == '.') {
        ++p;
        emit(opAny);
      } else {
        std::uint8_t c = readChar();
        emit(opChar), emit(c);
      }
      if (atEnd()) break;
      if (*p == '*') {
        ++p;
        emit(opStar);
      } else if (*p == '+') {
        ++p;
        // "x+" is the element copied once and then starred, so "a+" becomes Char a, Char a, Star.
        // reserve runs before the copy because it may move the program; both pointers are taken
        // from re->program afterwards.
        std::int32_t len = re->programLength - start;
        reserve(len + 1);
        std::memcpy(re->program + re->programLength, re->program + start, static_cast<std::size_t>(len));
        re->programLength += len;
        emit(opStar);
      } else if (*p == '?') {
        ++p;
        emit(opOptional);
      }
    }
  }

  // An empty pattern compiles to opEnd alone with no alternatives, which a search treats as an
  // empty match at the start. "a|b" gives Plain, Char a, AltEnd, Separator, Plain, Char b, AltEnd,
  // End.
  void compile() {
    re->programLength = 0;
    re->alternatives = 0;
    if (atEnd()) {
      emit(opEnd);
      return;
    }
    for (;;) {
      ++re->alternatives;
      std::int32_t header = re->programLength;
      emit(!atEnd() && *p == '^' ? (++p, opAnchorStart) : opPlain);
      compileElements(0);
      if (!atEnd() && *p == '$') {
        ++p;
        // A '$' is accepted only at the end of an alternative, where it upgrades the header: Plain
        // becomes AnchorEnd and AnchorStart becomes AnchorBoth.
        re->program[header] = re->program[header] == opAnchorStart ? opAnchorBoth : opAnchorEnd;
      }
      emit(opAltEnd);
      if (atEnd()) break;
      if (*p != '|') bad();
      ++p;
      emit(opSeparator);
    }
    emit(opEnd);
  }
};

// ---------------------------------------------------------------- matcher

// Length of the element at pc (literal, any, class), not its repetition.
std::int32_t elementLength(const std::uint8_t* prog, std::int32_t pc) {
  switch (prog[pc]) {
    case opChar: return 2;
    case opAny: return 1;
    default: {
      std::int32_t i = pc + 1;
      while (prog[i] != opClassEnd) i += prog[i] == opRange ? 3 : 2;
      return i + 1 - pc;
    }
  }
}

struct Settings {
  const cp1252::Table* fold;  // null: case-sensitive
  std::int32_t eol;
};

std::uint8_t folded(const Settings& s, std::uint8_t c) { return s.fold ? (*s.fold)[c] : c; }

// Both sides are folded through the same table, class range bounds included. '.' and a negated
// class never match the end-of-line character; a positive class matches it only if it lists it.
bool elementMatches(const Settings& s, const std::uint8_t* prog, std::int32_t pc, std::uint8_t c) {
  std::uint8_t fc = folded(s, c);
  switch (prog[pc]) {
    case opChar: return folded(s, prog[pc + 1]) == fc;
    case opAny: return c != s.eol;
    default: {
      bool in = false;
      for (std::int32_t i = pc + 1; prog[i] != opClassEnd; i += prog[i] == opRange ? 3 : 2) {
        if (prog[i] == opRange ? folded(s, prog[i + 1]) <= fc && fc <= folded(s, prog[i + 2])
                               : folded(s, prog[i + 1]) == fc)
          in = true;
      }
      return prog[pc] == opClass ? in : !in && c != s.eol;
    }
  }
}

struct Capture {
  std::ptrdiff_t start = -1, end = -1;  // end -1: not closed
};

// A backtrack entry: a choice to resume at (pc, pos); a star to give back
// one more character (pos down to floor); or a capture to restore.
struct Backtrack {
  enum Kind : std::uint8_t { Choice, Star, Restore } kind;
  std::int32_t pc;
  std::ptrdiff_t pos, floor;
  Capture saved;
};

// One stack serves every search and keeps its capacity across calls. runFrom clears it for each
// start, and searchAlternative clears it when done.
std::vector<Backtrack>& backtrackStack() {
  static std::vector<Backtrack> stack;
  return stack;
}

struct Match {
  std::ptrdiff_t start = -1, length = -1;
  Capture caps[10];
};

// The (program position, text position) pairs one alternative's search has
// reached. Whether the rest of the alternative matches from such a pair
// depends on nothing else (no construct looks back at what was captured),
// and the program only moves forwards except where a "*" consumes, so a
// pair reached again has already failed: the search is cut there and does
// at most one pass per pair. The table is made only once the search has
// taken as many steps as it has cells, so ordinary searches never make it.
class Visited {
 public:
  Visited(const std::uint8_t* prog, std::int32_t body, std::int32_t altEnd, std::ptrdiff_t textLength)
      : prog_(prog), body_(body), altEnd_(altEnd), width_(textLength + 1) {
    // Counts one row per state of the alternative, plus one for its end, and the budget is the
    // cell count. For "a*b" over 4 bytes that is 3 rows of width 5, so 15 steps run before the
    // table is made.
    for (std::int32_t pc = body; pc < altEnd; pc = nextState(pc)) ++rows_;
    ++rows_;  // the alternative's end
    budget_ = rows_ * width_;
  }
  bool on() const { return !bits_.empty(); }
  // Counts steps; answers whether pairs are being remembered.
  bool step(std::ptrdiff_t n) {
    if (on()) return true;
    budget_ -= n;
    if (budget_ >= 0) return false;
    // row_ maps each state's offset from the body to its row. Offsets inside a state stay 0 and
    // are never looked up.
    row_.assign(static_cast<std::size_t>(altEnd_ - body_ + 1), 0);
    std::int32_t r = 0;
    for (std::int32_t pc = body_; pc < altEnd_; pc = nextState(pc)) row_[static_cast<std::size_t>(pc - body_)] = r++;
    row_[static_cast<std::size_t>(altEnd_ - body_)] = r;
    bits_.assign(static_cast<std::size_t>((rows_ * width_ + 63) / 64), 0);
    return true;
  }
  // Marks the pair; answers whether it was marked before.
  bool seen(std::int32_t pc, std::ptrdiff_t pos) {
    // Row-major: the cell is the row times the width plus the text position, which runs from 0 to
    // the text length.
    auto i = static_cast<std::size_t>(row_[static_cast<std::size_t>(pc - body_)] * width_ + pos);
    std::uint64_t bit = std::uint64_t{1} << (i % 64);
    std::uint64_t& word = bits_[i / 64];
    bool was = word & bit;
    word |= bit;
    return was;
  }

 private:
  std::int32_t nextState(std::int32_t pc) const {
    // A state is a capture code with its register, or an element with its repetition byte if it
    // has one.
    if (prog_[pc] == opCapture) return pc + 2;
    std::int32_t next = pc + elementLength(prog_, pc);
    return prog_[next] == opStar || prog_[next] == opOptional ? next + 1 : next;
  }
  const std::uint8_t* prog_;
  std::int32_t body_, altEnd_;
  std::ptrdiff_t width_, rows_ = 0, budget_;
  std::vector<std::int32_t> row_;
  std::vector<std::uint64_t> bits_;
};

// Runs one alternative (body at pc) from start; answers the match end or -1.
// Out of line, so that the scan over start positions keeps its registers.
[[gnu::noinline]] std::ptrdiff_t runFrom(const Settings& s, Visited& visited, const std::uint8_t* prog,
                                         std::int32_t pc0, const std::uint8_t* text, std::ptrdiff_t end,
                                         std::ptrdiff_t start, bool anchorEnd, Capture* caps) {
  auto& stack = backtrackStack();
  stack.clear();
  // Captures are reset for each start, so nothing carries over from an earlier try.
  for (int i = 0; i < 10; ++i) caps[i] = Capture{};
  std::int32_t pc = pc0;
  std::ptrdiff_t pos = start;
  // Unwinds to the latest choice. Restore entries undo capture writes on the way. A Star entry
  // resumes after the starred element with one character fewer and is dropped at its floor, where
  // the last retry takes none: for "a*" over "aaa" from 0 it retries at 2, 1, then 0. Answers
  // false when nothing is left to try.
  auto fail = [&]() -> bool {
    while (!stack.empty()) {
      Backtrack& b = stack.back();
      if (b.kind == Backtrack::Restore) {
        caps[b.pc] = b.saved;
        stack.pop_back();
      } else if (b.kind == Backtrack::Choice) {
        pc = b.pc, pos = b.pos;
        stack.pop_back();
        return true;
      } else {
        pc = b.pc, pos = --b.pos;
        if (b.pos <= b.floor) stack.pop_back();
        return true;
      }
    }
    return false;
  };
  for (;;) {
    if (visited.step(1) && visited.seen(pc, pos)) {
      if (!fail()) return -1;
      continue;
    }
    std::uint8_t op = prog[pc];
    if (op == opAltEnd) {
      // An end anchor accepts the end of the text or a position holding the end-of-line character,
      // which is not counted into the match.
      if (!anchorEnd || pos == end || text[pos] == s.eol) return pos;
      if (!fail()) return -1;
      continue;
    }
    if (op == opCapture) {
      int reg = prog[pc + 1];
      int n = reg >= 10 ? reg - 10 : reg;
      // The Restore entry lets backtracking past this point put back the register's previous
      // value. Opening a group starts a fresh capture with no end; closing it only sets the end.
      stack.push_back({Backtrack::Restore, n, 0, 0, caps[n]});
      if (reg >= 10) caps[n] = Capture{pos, -1};
      else caps[n].end = pos;
      pc += 2;
      continue;
    }
    std::int32_t next = pc + elementLength(prog, pc);
    std::uint8_t rep = prog[next];
    bool here = pos < end && elementMatches(s, prog, pc, text[pos]);
    // Greedy: takes every matching character at once and leaves a Star entry to give them back one
    // by one. When none are taken, no entry is left.
    if (rep == opStar) {
      // Each character taken is a pair (pc, q + 1) of its own: one reached
      // before ends the run here, as a one-at-a-time "*" would fail there.
      std::ptrdiff_t q = pos;
      if (visited.on()) {
        while (q < end && elementMatches(s, prog, pc, text[q]) && !visited.seen(pc, q + 1)) ++q;
      } else {
        while (q < end && elementMatches(s, prog, pc, text[q])) ++q;
        // Counts the characters taken as steps toward the table's budget.
        visited.step(q - pos);
      }
      if (q > pos) stack.push_back({Backtrack::Star, next + 1, q, pos, {}});
      pc = next + 1, pos = q;
    } else if (rep == opOptional) {
      // Greedy: a matching character is taken, with a choice left to resume after the element at
      // the same position without it.
      if (here) stack.push_back({Backtrack::Choice, next + 1, pos, 0, {}}), ++pos;
      pc = next + 1;
    } else if (here) {
      pc = next, ++pos;
    } else if (!fail()) {
      return -1;
    }
  }
}

// The position of the end code of the alternative whose header is at pc.
std::int32_t alternativeEnd(const std::uint8_t* prog, std::int32_t pc) {
  // Steps over captures by 2, repetition codes by 1 and elements by their length until it reaches
  // opAltEnd.
  for (++pc; prog[pc] != opAltEnd;) {
    std::uint8_t op = prog[pc];
    pc += op == opCapture ? 2 : op == opStar || op == opOptional ? 1 : elementLength(prog, pc);
  }
  return pc;
}

// The first element that must match one character, or -1 when the body
// can begin with an empty match: only then may a start position be skipped.
std::int32_t mandatoryFirst(const std::uint8_t* prog, std::int32_t pc) {
  while (prog[pc] == opCapture) pc += 2;
  if (prog[pc] == opAltEnd) return -1;
  std::uint8_t rep = prog[pc + elementLength(prog, pc)];
  return rep == opStar || rep == opOptional ? -1 : pc;
}

// Searches one alternative (header at pc) over text[0, end); forwards gives
// the leftmost match, backwards the rightmost.
bool searchAlternative(const Settings& s, const std::uint8_t* prog, std::int32_t pc, const std::uint8_t* text,
                       std::ptrdiff_t end, bool backwards, Match* out) {
  std::uint8_t header = prog[pc];
  bool anchorStart = header == opAnchorStart || header == opAnchorBoth;
  bool anchorEnd = header == opAnchorEnd || header == opAnchorBoth;
  std::int32_t body = pc + 1;
  std::int32_t first = mandatoryFirst(prog, body);
  // Pairs that failed from one start fail from any later one as well.
  Visited visited(prog, body, alternativeEnd(prog, pc), end);
  Capture caps[10];
  // Backwards, start positions run from end down to 0, so the first hit is the rightmost start.
  // start == end is tried too, so an empty match at the end can be found.
  for (std::ptrdiff_t i = 0; i <= end; ++i) {
    std::ptrdiff_t start = backwards ? end - i : i;
    // An anchored alternative may start only at 0 or right after an end-of-line character.
    if (anchorStart && start != 0 && text[start - 1] != s.eol) continue;
    if (first >= 0 && (start == end || !elementMatches(s, prog, first, text[start]))) continue;
    std::ptrdiff_t e = runFrom(s, visited, prog, body, text, end, start, anchorEnd, caps);
    if (e >= 0) {
      out->start = start, out->length = e - start;
      std::memcpy(out->caps, caps, sizeof caps);
      backtrackStack().clear();
      return true;
    }
  }
  backtrackStack().clear();
  return false;
}

void clearCaptures(vregexp* re) {
  // Frees the previous search's strings and nulls them, so destroy, copy and a new search each
  // leave none dangling.
  for (auto& c : re->captures) {
    vmemFree(c);
    c = nullptr;
  }
}

// A new object searches forwards, is case-insensitive and uses newline as end of line. Its program
// is opEnd alone with no alternatives, so searching it before any compile gives an empty match.
void regexpInit(vinstance* self) {
  vobjectGetDefaultClass()->init(self);
  auto* re = static_cast<vregexp*>(self);
  re->alternatives = 0;
  re->direction = 0;
  re->caseSensitive = 0;
  re->endOfLine = 10;
  re->pattern = nullptr;
  re->programLength = 0;
  re->programCapacity = kGrowth;
  re->program = static_cast<std::uint8_t*>(vmemAlloc(kGrowth));
  re->program[0] = opEnd;
  for (auto& c : re->captures) c = nullptr;
}

void regexpDestroy(vinstance* self) {
  auto* re = static_cast<vregexp*>(self);
  clearCaptures(re);
  vmemFree(re->program);
  if (re->pattern) vstrDestroy(re->pattern);
  vobjectGetDefaultClass()->destroy(self);
}

void regexpCopy(vobject* source, vobject* destination) {
  // A null source or destination raises ArgNull. The destination gets its own copies of pattern
  // and program, its buffer resized to the source's capacity; its captures are dropped rather than
  // copied.
  if (!source || !destination) _vexGenerate(&vexArgNullClass, vexEnd);
  vobjectGetDefaultClass()->copy(source, destination);
  auto* from = static_cast<vregexp*>(source);
  auto* to = static_cast<vregexp*>(destination);
  to->alternatives = from->alternatives;
  to->direction = from->direction;
  to->caseSensitive = from->caseSensitive;
  to->endOfLine = from->endOfLine;
  if (to->pattern) vstrDestroy(to->pattern);
  to->pattern = from->pattern ? vstrClone(from->pattern) : nullptr;
  to->program = static_cast<std::uint8_t*>(vmemRealloc(to->program, static_cast<std::size_t>(from->programCapacity)));
  std::memcpy(to->program, from->program, static_cast<std::size_t>(from->programLength));
  to->programLength = from->programLength;
  to->programCapacity = from->programCapacity;
  clearCaptures(to);
}

void regexpCopyInit(vobject* source, vobject* destination) {
  regexpInit(destination);
  regexpCopy(source, destination);
}

// Compiles the object's pattern into its program; Arg for a bad pattern.
void compilePattern(vregexp* re) {
  // A null pattern compiles as the empty one.
  const char* text = re->pattern ? re->pattern : "";
  Compiler c{re, text, text + std::strlen(text)};
  c.compile();
}

vname key(const char* name) { return vnameInternLiteral(name); }

void readKeys(vregexp* re, vresource resource) {
  if (re->pattern) vstrDestroy(re->pattern);
  // Nulled before the new text is read, so that if reading raises, pattern holds no freed pointer
  // for destroy to free again.
  re->pattern = nullptr;
  re->pattern = vstrClone(vresourceGetStringText(resource, key("RegularExpression")).c_str());
  re->caseSensitive = vresourceGetBoolean(resource, key("CaseSensitive"));
  // Only the low byte of Direction is kept, and a nonzero value means backwards. EndOfLineChar
  // falls back to 10 when absent. The pattern is then recompiled, which raises Arg if it is bad.
  re->direction = static_cast<std::uint8_t>(vresourceGetInteger(resource, key("Direction")) & 0xff);
  std::int32_t eol = 10;
  re->endOfLine = vresourceRoute<vresourceSlotTestGetInteger, int>(resource, key("EndOfLineChar"), &eol) ? eol : 10;
  compilePattern(re);
}

// Through the generic object loader: the keys are read too when present,
// so that what a regular expression stores loads back the same.
void regexpLoadInit(vobject* self, vresource resource) {
  regexpInit(self);
  vobjectGetDefaultClass()->loadInit(self, resource);
  // Asked by value: a chunk file's string entry has no handle until written.
  vstr* pattern = nullptr;
  if (vresourceTestGetStringCopy(resource, key("RegularExpression"), &pattern)) {
    vstrDestroy(pattern);
    readKeys(static_cast<vregexp*>(self), resource);
  }
}

void regexpStore(vobject* self, vresource resource) {
  vobjectGetDefaultClass()->store(self, resource);
  auto* re = static_cast<vregexp*>(self);
  // A null pattern is stored as empty, so it loads back as the empty pattern.
  vresourceSetString(resource, key("RegularExpression"), vscribeLiteral(re->pattern ? re->pattern : ""));
  vresourceSetBoolean(resource, key("CaseSensitive"), re->caseSensitive ? 1 : 0);
  vresourceSetInteger(resource, key("Direction"), re->direction);
  vresourceSetInteger(resource, key("EndOfLineChar"), re->endOfLine);
}

void** regexpSlot = nullptr;

}  // namespace

vobjectClassRec* vregexpGetDefaultClass() {
  // The class is spawned and bound once per module slot; later calls return the bound class.
  if (auto* bound = vmoduleState<vobjectClassRec*>(regexpSlot)) return *bound;
  auto* cls = vclassSpawnOf<vobjectClassRec>(vobjectGetDefaultClass());
  vclassSetName(cls, vscribeLiteral("vregexp"));
  vclassSetInstanceSize(cls, sizeof(vregexp));
  cls->init = regexpInit;
  cls->destroy = regexpDestroy;
  cls->copy = regexpCopy;
  cls->copyInit = regexpCopyInit;
  cls->loadInit = regexpLoadInit;
  cls->store = regexpStore;
  *static_cast<vobjectClassRec**>(vmoduleBindSlot(regexpSlot, sizeof(vobjectClassRec*))) = cls;
  return cls;
}

void vregexpInstallStartup() {
  vmoduleInstallStartup("vregexpGetDefaultClass", [] { vregexpGetDefaultClass(); });
}

vregexp* vregexpCompile(vscribe* pattern) {
  auto* re = static_cast<vregexp*>(vinstanceCreate(vregexpGetDefaultClass()));
  bool failed = false;
  vexGuard(
      [&] {
        re->pattern = vstrCloneScribed(pattern, nullptr);
        compilePattern(re);
      },
      [&](vexHandler& h) {
        vexSetCurrentException(h.savedChain);
        failed = true;
      });
  // Any exception from copying or compiling destroys the half-made object and raises a root-class
  // exception in its place, so the caller never receives a partly compiled object.
  if (failed) {
    vinstanceDestroy(re);
    _vexGenerate(&vexRootClass, vexEnd);
  }
  return re;
}

vregexp* vregexpLoad(vresource resource) {
  vname cls;
  // A resource with a "Class" tag goes through the generic loader for this class, which reads the
  // keys by way of regexpLoadInit. Otherwise the keys are read directly, and the object is
  // destroyed if reading raises.
  if (vresourceRoute<vresourceSlotTestGetTag, int>(resource, key("Class"), &cls)) return static_cast<vregexp*>(_vobjectLoadOfClass(resource, vregexpGetDefaultClass()));
  auto* re = static_cast<vregexp*>(vinstanceCreate(vregexpGetDefaultClass()));
  vexGuard([&] { readKeys(re, resource); },
           [&](vexHandler&) {
             vinstanceDestroy(re);
             _vexGenerate(nullptr, vexEnd);
           });
  return re;
}

void vregexpStore(vregexp* self, vresource resource) { regexpStore(self, resource); }

void vregexpDestroy(vregexp* self) { vinstanceDestroy(self); }
void vregexpCopy(vregexp* source, vregexp* destination) { regexpCopy(source, destination); }

const char* vregexpGetCapture(const vregexp* self, int index) {
  // The string belongs to the object and is freed by the next search, copy or destroy. It is null
  // for indexes outside 0 to 9 and for groups the last match left unclosed.
  return index >= 0 && index < 10 ? self->captures[index] : nullptr;
}

// Forwards, text is the start and a negative length means up to the terminator. Backwards, text
// marks the end and the search covers the length bytes before it, so a negative length answers
// null. The answer points into the text, with its length in matchLength, which stays -1 when
// nothing matches.
const char* vregexpSearch(vregexp* self, const char* text, std::ptrdiff_t length, std::ptrdiff_t* matchLength) {
  clearCaptures(self);
  *matchLength = -1;
  bool backwards = self->direction != 0;
  if (length < 0) {
    if (backwards) return nullptr;  // no end to count back from
    length = static_cast<std::ptrdiff_t>(std::strlen(text));
  }
  const auto* base = reinterpret_cast<const std::uint8_t*>(backwards ? text - length : text);
  if (self->alternatives == 0) {
    *matchLength = 0;
    return reinterpret_cast<const char*>(base);
  }
  Settings s{self->caseSensitive ? nullptr : &cp1252::lower, self->endOfLine};
  Match best;
  const std::uint8_t* prog = self->program;
  for (std::int32_t pc = 0; prog[pc] != opEnd;) {
    Match m;
    if (searchAlternative(s, prog, pc, base, length, backwards, &m)) {
      // The earliest start wins forwards and the latest backwards; on a tie the longer match wins,
      // so "a|ab" over "ab" answers "ab".
      bool better = best.start < 0 || (backwards ? m.start > best.start : m.start < best.start) ||
                    (m.start == best.start && m.length > best.length);
      if (better) best = m;
    }
    pc = alternativeEnd(prog, pc);
    ++pc;
    if (prog[pc] == opSeparator) ++pc;
  }
  if (best.start < 0) return nullptr;
  for (int i = 0; i < 10; ++i) {
    const Capture& c = best.caps[i];
    // Unset or unclosed groups leave their capture null.
    if (c.start < 0 || c.end < c.start) continue;
    std::size_t n = std::min(static_cast<std::size_t>(c.end - c.start), kCaptureMax);
    auto* str = static_cast<char*>(vmemAlloc(n + 1));
    std::memcpy(str, base + c.start, n);
    str[n] = '\0';
    self->captures[i] = str;
  }
  *matchLength = best.length;
  return reinterpret_cast<const char*>(base + best.start);
}

// A Horspool search over the first length bytes. An empty pattern matches at the start forwards
// and at text + length backwards.
const char* vregexpFindLiteral(const char* pattern, const char* text, std::size_t length, int caseSensitive,
                               int backwards) {
  std::size_t n = std::strlen(pattern);
  if (n == 0) return backwards ? text + length : text;
  if (n > length) return nullptr;
  const cp1252::Table& t = caseSensitive ? cp1252::identity() : cp1252::lower;
  auto f = [&](char c) { return t[static_cast<std::uint8_t>(c)]; };
  std::size_t skip[256];
  for (auto& k : skip) k = n;
  if (!backwards) {
    // Forwards, the shift is keyed by the window's last byte: for "abc", 'a' shifts 2, 'b' shifts
    // 1 and any other byte 3.
    for (std::size_t i = 0; i + 1 < n; ++i) skip[f(pattern[i])] = n - 1 - i;
    for (std::size_t at = 0; at + n <= length; at += skip[f(text[at + n - 1])]) {
      std::size_t i = n;
      while (i > 0 && f(text[at + i - 1]) == f(pattern[i - 1])) --i;
      if (i == 0) return text + at;
    }
  } else {
    // Backwards, the shift is the smallest position of that byte in the pattern after position 0:
    // for "abc", 'b' shifts 1, 'c' shifts 2 and any other byte 3. A single-byte pattern always
    // shifts 1.
    for (std::size_t i = n - 1; i >= 1; --i) skip[f(pattern[i])] = i;
    for (std::size_t at = length - n;;) {
      std::size_t i = 0;
      while (i < n && f(text[at + i]) == f(pattern[i])) ++i;
      if (i == n) return text + at;
      if (at == 0) break;
      // Keyed by the window's own first character: keyed by the one before
      // it, the shift would be one too long and skip occurrences.
      std::size_t k = skip[f(text[at])];
      // A shift past position 0 would leave no window, so the search ends.
      if (k > at) break;
      at -= k;
    }
  }
  return nullptr;
}
