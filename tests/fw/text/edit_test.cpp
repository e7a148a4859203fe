// Selections, editing and tags: the edge cases, the notification order of
// edits, and randomized edits checked against a model after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "fw/core/mem.h"
#include "fw/text/graphic.h"
#include "fw/text/observer.h"
#include "fw/text/selection.h"
#include "fw/text/styleruns.h"
#include "fw/text/tags.h"
#include "fw/text/text_internal.h"
#include "tests/fw/gui/raises.h"
#include "tests/fw/text/edit_support.h"
#include "tests/fw/text/text_support.h"

namespace {

using texttest::checkText;
using texttest::N;
using texttest::textChars;

// Shared record of observer callbacks, one line per call. Tests clear it just before the steps
// whose notifications they compare, so setup events are left out.
std::vector<std::string> trace;
std::string n(std::int64_t v) { return std::to_string(v); }

// Builds the tracing observer class once and caches it in the static. Each callback appends its
// name and arguments, so a test can compare the exact order of notifications. Selection lines read
// slot, phase, start..end; the traces show phase 0 before a change and 1 after it.
vtextObserverClassRec* tracingClass() {
  static vtextObserverClassRec* c = nullptr;
  if (c) return c;
  c = vclassSpawnOf<vtextObserverClassRec>(vtextObserverGetDefaultClass());
  c->inserted = [](vinstance*, std::int32_t p, std::int32_t k) { trace.push_back("inserted " + n(p) + " " + n(k)); };
  c->deleted = [](vinstance*, std::int32_t p, std::int32_t k) { trace.push_back("deleted " + n(p) + " " + n(k)); };
  c->inserting = [](vinstance*, std::int32_t p, std::int32_t k) { trace.push_back("will insert " + n(p) + " " + n(k)); };
  c->deleting = [](vinstance*, std::int32_t p, std::int32_t k) { trace.push_back("will delete " + n(p) + " " + n(k)); };
  c->selectionMode = [](vinstance*, vtextSelection* s, int phase) { trace.push_back("mode " + n(s->slot) + " " + n(phase)); };
  c->selectionChanged = [](vinstance*, vtextSelection* s, int phase) {
    trace.push_back("selection " + n(s->slot) + " " + n(phase) + " " + n(s->start) + ".." + n(s->end));
  };
  return c;
}

using Trace = std::vector<std::string>;

// Test fixture that owns a text built from chars, with blocks of capacity run, plus one selection
// created on it. The destructor destroys only the text.
struct Edited {
  vtext* text;
  vtextSelection* sel;
  explicit Edited(const std::string& chars, std::size_t run = 8192) : text(texttest::textFromChars(chars, run)) {
    sel = vtextCreateSelection(text);
  }
  ~Edited() { vtextDestroy(text); }
  void select(std::int32_t a, std::int32_t b) { vtextSetSelectionRange(text, sel, a, b); }
  void insert(const std::string& s) { vtextInsertText(text, sel, s.data(), std::int32_t(s.size())); }
  // Call this after setup so that the creation and range events of setup stay out of the trace.
  void observe() {
    vtextSetObserverClass(text, tracingClass());
    trace.clear();
  }
};

// Covers the selection table: slot numbers, reversed ranges, extend mode and which changes are
// notified.
TEST(Selections, CreationRangesModesAndTheTable) {
  vtext* text = texttest::textFromChars(std::string(40, 'x'));
  vtextSetObserverClass(text, tracingClass());
  trace.clear();
  vtextSelection* a = vtextCreateSelection(text);
  // Creating a selection reports a before and an after change, and the first selection takes slot
  // 0.
  EXPECT_EQ(trace, (Trace{"selection 0 0 0..0", "selection 0 1 0..0"}));
  EXPECT_EQ(a->slot, 0);
  EXPECT_EQ(a->mode, 0);
  trace.clear();
  // The reversed range 9..3 is stored as 3..9. The before line still shows the old 0..0, and the
  // length becomes 6.
  vtextSetSelectionRange(text, a, 9, 3);
  EXPECT_EQ(trace, (Trace{"selection 0 0 0..0", "selection 0 1 3..9"})) << "stored in order";
  EXPECT_EQ(a->length, 6);
  EXPECT_EQ(a->startX, vtextX_UNKNOWN);
  vtextSetSelectionRange(text, a, 2, 3);
  // In extend mode, setting the range keeps the earlier start as anchor: 2..3, then 5..6, gives
  // 2..6. The quiet setter reports no mode change.
  vtextSetSelectionModeQuiet(text, a, vtextSEL_EXTEND);
  vtextSetSelectionRange(text, a, 5, 6);
  EXPECT_EQ(a->start, 2);
  EXPECT_EQ(a->end, 6);
  trace.clear();
  // Setting the mode it already has is silent. A real change reports mode phases 1 and 2.
  vtextSetSelectionMode(text, a, vtextSEL_EXTEND);
  EXPECT_TRUE(trace.empty());
  vtextSetSelectionMode(text, a, vtextSEL_PLAIN);
  EXPECT_EQ(trace, (Trace{"mode 0 1", "mode 0 2"}));
  // Mode 2 raises in both setters and leaves the mode plain (0).
  EXPECT_EQ(raised([&] { vtextSetSelectionMode(text, a, 2); }), &vexModuleUnimplementedClass);
  EXPECT_EQ(raised([&] { vtextSetSelectionModeQuiet(text, a, 2); }), &vexModuleUnimplementedClass);
  EXPECT_EQ(a->mode, 0);

  // The copy takes the next free slot and the source's range.
  vtextSelection* b = vtextCreateSelectionFrom(text, a);
  EXPECT_EQ(b->slot, 1);
  EXPECT_EQ(b->start, 2);
  // Destroying slot 0 frees it, so the next creation reuses it; the count stays at 2.
  vtextDestroySelection(text, a);
  vtextSelection* c = vtextCreateSelection(text);
  EXPECT_EQ(c->slot, 0);
  EXPECT_EQ(text->selectionCount, 2);
  vtextSelection temp;
  // A temporary selection copied from b has slot -1, so it is not in the table.
  vtextInitTempSelection(text, b, &temp);
  EXPECT_EQ(temp.slot, -1);
  vtextDestroySelection(text, &temp);  // left alone
  // Lines count from 1, and the position at the text's end belongs to the last line.
  EXPECT_EQ(vtextGetLineOfPosition(text, text->length), text->lineCount);
  vtextDestroy(text);
}

// A deletion or insertion made through one selection moves a second selection as the table below
// expects.
TEST(Selections, EditsMoveTheOtherSelections) {
  struct Case {
    bool deletion;
    std::int32_t a, b;  // deleted range, or insertion position and count
    std::int32_t s, e, wantS, wantE;
  } cases[] = {
      {true, 10, 20, 15, 25, 10, 15}, {true, 10, 20, 12, 18, 10, 10}, {true, 10, 20, 25, 30, 15, 20},
      {true, 10, 20, 5, 12, 5, 10},   {true, 10, 20, 5, 30, 5, 20},   {false, 10, 3, 10, 12, 10, 15},
      {false, 10, 3, 10, 10, 10, 10}, {false, 10, 3, 4, 10, 4, 13},   {false, 10, 3, 11, 12, 14, 15},
  };
  // Deleting 10..20 takes 10 characters out. Parts of the other selection inside the range vanish
  // (12..18 becomes 10..10) and parts after it shift back 10. Inserting 3 at 10 grows a selection
  // that starts or ends there (10..12 becomes 10..15, 4..10 becomes 4..13), leaves an empty one at
  // 10 in place, and shifts 11..12 to 14..15.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.deletion ? "delete " : "insert ") << c.a << " " << c.b << " over " << c.s
                                    << ".." << c.e);
    Edited t(std::string(40, 'x'));
    vtextSelection* other = vtextCreateSelection(t.text);
    vtextSetSelectionRange(t.text, other, c.s, c.e);
    if (c.deletion) {
      t.select(c.a, c.b);
      vtextDeleteSelection(t.text, t.sel);
      EXPECT_EQ(t.sel->start, c.a);
    } else {
      t.select(c.a, c.a);
      t.insert(std::string(std::size_t(c.b), 'i'));
      EXPECT_EQ(t.sel->start, c.a + c.b);
    }
    EXPECT_EQ(other->start, c.wantS);
    EXPECT_EQ(other->end, c.wantE);
  }
}

// Line queries over five lines, with line numbers starting at 1.
TEST(Selections, LineQueries) {
  // Five lines of 12 pixels (ascent 9, descent 3).
  Edited t("ab\ncd\nef\ngh\nij");
  vtextStyle* style = vtextStyleCreate();
  style->flags = vtextStyleOWNED;
  vtextRulerSetIntegerAttr(style, N("Ascent"), 9);
  t.text->currentStyle = style;
  vtextRecalculate(t.text);
  struct Count {
    std::int32_t height, line, want;
  } counts[] = {{36, 1, 3}, {35, 1, 2}, {0, 1, 0}, {36, 6, 0}, {-36, 2, 2}, {-36, 5, 3}, {1000, 4, 2}, {-12, 0, 0}};
  for (const Count& c : counts)
    EXPECT_EQ(vtextCountLinesInHeight(t.text, c.height, c.line), c.want) << c.height << " from " << c.line;
  EXPECT_EQ(vtextGetLinesHeight(t.text, 1, 3), 36);
  // A reversed line range has no height.
  EXPECT_EQ(vtextGetLinesHeight(t.text, 3, 2), 0);
  EXPECT_EQ(vtextGetLineStart(t.text, 4), 9);
  EXPECT_EQ(vtextGetLineStart(t.text, 9), 14);
  vtextLineInfo info;
  // The line's length includes its line end. chars points into the text at the line's start.
  vtextGetLineInfo(t.text, 2, &info);
  EXPECT_EQ(info.start, 3);
  EXPECT_EQ(info.length, 3);
  EXPECT_EQ(info.height, 12);
  EXPECT_EQ(std::string(info.chars, 2), "cd");
  EXPECT_EQ(info.paragraphStart, 1);
  // A line past the end starts at the text length and has height 0.
  vtextGetLineInfo(t.text, 7, &info);
  EXPECT_EQ(info.start, 14);
  EXPECT_EQ(info.height, 0);
  EXPECT_EQ(*vtextGetCharPointer(t.text, 13), 'j');
  // At the end position the pointer reaches a terminating NUL.
  EXPECT_STREQ(vtextGetCharPointer(t.text, 14), "");
  // x to position by midpoints of 8-pixel cells; the column's x back.
  EXPECT_EQ(vtextLineAndXToPosition(t.text, 2, -1, nullptr), 3);
  EXPECT_EQ(vtextLineAndXToPosition(t.text, 2, 3, nullptr), 3);
  EXPECT_EQ(vtextLineAndXToPosition(t.text, 2, 5, nullptr), 4);
  std::int32_t index = 0;
  EXPECT_EQ(vtextLineAndXToPosition(t.text, 2, 13, &index), 5);
  EXPECT_EQ(index, 2);
  // Column 2 lies 2 × 8 = 16 pixels in.
  EXPECT_EQ(vtextGetPositionColumnValue(t.text, 5), 16);
  EXPECT_EQ(vtextGetPositionColumn(t.text, 5), 2);
  t.select(4, 10);
  EXPECT_EQ(vtextCountSelectionLines(t.text, t.sel), 3);
  EXPECT_EQ(vtextGetSelectionEndX(t.text, t.sel), 8);
  struct Lines {
    int how;
    std::int32_t f, l, start, end;
  } lines[] = {{1, 2, 3, 3, 9}, {2, 2, 3, 3, 6}, {3, 2, 3, 6, 9}, {4, 2, 3, 6, 8}, {1, 4, 5, 9, 14}, {1, -1, 0, 3, 12}};
  for (const Lines& l : lines) {
    t.select(4, 10);
    vtextSelectLines(t.text, t.sel, l.f, l.l, l.how);
    EXPECT_EQ(t.sel->start, l.start) << l.how;
    EXPECT_EQ(t.sel->end, l.end) << l.how;
  }
  std::int32_t f = 0, last = 0;
  // Without wrapping each line is its own paragraph. A line past the end reports first -1.
  vtextGetParagraphLines(t.text, 3, &f, &last);
  EXPECT_EQ(f, 3);
  EXPECT_EQ(last, 3);
  vtextGetParagraphLines(t.text, 9, &f, &last);
  EXPECT_EQ(f, -1);
}

// Block splitting when text is inserted into empty texts.
TEST(Editing, TheSplittingRuleAndEmptyTexts) {
  Edited t("");
  t.insert(std::string(20000, 'z'));
  std::vector<std::int32_t> used;
  for (vtextBlock* b = t.text->first; b; b = b->next) used.push_back(b->used);
  // With capacity 8192 a full block is cut at 7680 characters, and the rest, 20000 - 2 × 7680 =
  // 4640, goes to the last block.
  EXPECT_EQ(used, (std::vector<std::int32_t>{7680, 7680, 4640}));
  EXPECT_EQ(t.sel->start, 20000);
  EXPECT_EQ(t.sel->end, 20000);
  EXPECT_EQ(checkText(t.text, std::string(20000, 'z')), "");

  Edited even("");
  even.insert(std::string(15360, 'e'));
  used.clear();
  for (vtextBlock* b = even.text->first; b; b = b->next) used.push_back(b->used);
  // 15360 is exactly two full blocks.
  EXPECT_EQ(used, (std::vector<std::int32_t>{7680, 7680})) << "no empty last piece";

  // Cuts move to just after a line end before them.
  std::string lines;
  // 400 lines of 50 characters, 20000 in all. The cut at 7680 moves back to after the line end at
  // 7649.
  for (int i = 0; i < 400; ++i) lines += std::string(49, char('a' + i % 26)) + "\n";
  Edited l("");
  l.insert(lines);
  for (vtextBlock* b = l.text->first; b->next; b = b->next) EXPECT_EQ(b->chars[b->used - 1], '\n');
  EXPECT_EQ(checkText(l.text, lines), "");
  // The final line end starts an empty 401st line.
  EXPECT_EQ(l.text->lineCount, 401);
}

// A cut goes to a line end before the next cut even when that is the
// text's last character or the character before the previous cut: no line
// is split between blocks, so the count and the numbers of lines hold.
TEST(Editing, CutsNeverSplitALine) {
  // Makes count lines of length characters each, counting the '\n'.
  auto lines = [](int count, std::size_t length) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(length - 1, char('a' + i % 26)) + "\n";
    return s;
  };
  struct Case {
    std::string before;
    std::size_t run;  // the block's capacity
    std::string paste;
  } cases[] = {
      // 7,384 characters with 256 free, then 300: the cut falls in the last line.
      {lines(492, 15) + "abc\n", 7640, lines(20, 15)},
      {"", 8192, lines(511, 15) + lines(1, 19)},  // 7,684 into an empty text
      // A line longer than a chunk ends at the first cut; the next falls in it.
      {"", 8192, lines(300, 10) + lines(1, 8000) + lines(100, 10)},
  };
  for (const Case& c : cases) {
    // The total length identifies the case in failure output.
    SCOPED_TRACE(c.before.size() + c.paste.size());
    Edited t(c.before, c.run);
    // The paste goes at the end of the existing text.
    t.select(std::int32_t(c.before.size()), std::int32_t(c.before.size()));
    t.insert(c.paste);
    const std::string model = c.before + c.paste;
    ASSERT_NE(t.text->first->next, nullptr) << "split into blocks";
    for (vtextBlock* b = t.text->first; b->next; b = b->next) EXPECT_EQ(b->chars[b->used - 1], '\n');
    // Lines are the line ends plus one. The line of the last position equals the line ends before
    // it plus one, so numbering across blocks stays consistent.
    EXPECT_EQ(t.text->lineCount, std::count(model.begin(), model.end(), '\n') + 1);
    const std::int32_t last = t.text->length - 1;
    EXPECT_EQ(vtextGetLineOfPosition(t.text, last), std::count(model.begin(), model.begin() + last, '\n') + 1);
    EXPECT_EQ(checkText(t.text, model), "");
  }
}

// A two-character line end (CR LF, LF CR) is cut into blocks only just
// after the text's own line end character, whichever half that is: a
// block that starts with it, or ends its last line with the other half,
// would show an empty line of its own. Pastes into an empty text and into
// a line, and deletions across blocks, each counted in lines, for texts
// whose line end is LF and CR; lone CRs and LFs are cut after as before.
TEST(Editing, CutsKeepTwoCharacterLineEndsWhole) {
  // lineEnd is the line end character the text is built with. Only it counts as a line end in the
  // checks below.
  struct Ends {
    const char* name;
    std::string end;
    char lineEnd;  // the text's
  } const ends[] = {{"CR LF", "\r\n", '\n'},
                    {"LF", "\n", '\n'},
                    {"CR", "\r", '\r'},
                    {"LF CR", "\n\r", '\r'},
                    {"CR LF in a text of CR lines", "\r\n", '\r'}};
  // Lines of 0 to 22 characters, so that cuts fall everywhere in a line
  // and between empty lines; cut to exactly size characters.
  auto lines = [](const std::string& end, std::size_t size, int fixed = -1) {
    std::string s;
    // Lengths cycle through i*7%23, or stay at fixed. The resize can cut the last line, or half of
    // a two-character end.
    for (int i = 0; s.size() < size; ++i) s += std::string(std::size_t(fixed >= 0 ? fixed : i * 7 % 23), char('a' + i % 26)) + end;
    s.resize(size);
    return s;
  };
  // Counts lines by the text's own line end, and counts every block except the last that does not
  // end with that character.
  auto expectWhole = [](vtext* text, const std::string& model, char lineEnd) {
    EXPECT_EQ(text->lineCount, std::count(model.begin(), model.end(), lineEnd) + 1);
    int endsInside = 0;
    for (vtextBlock* b = text->first; b->next; b = b->next) endsInside += b->chars[b->used - 1] != lineEnd;
    EXPECT_EQ(endsInside, 0) << "blocks not ending with the line end";
    EXPECT_EQ(checkText(text, model), "");
  };
  for (const Ends& e : ends) {
    SCOPED_TRACE(e.name);
    struct Paste {
      std::string into;
      std::size_t at;
      std::string chars;
    } const pastes[] = {
        {"", 0, lines(e.end, 66000, 20)},  // 3,000 lines of 20 characters
        {"", 0, lines(e.end, 15400)},
        {"", 0, lines(e.end, 20000)},
        {"", 0, lines(e.end, 40001)},
        {"abcdef", 3, lines(e.end, 30000)},  // into a line
    };
    for (const Paste& p : pastes) {
      SCOPED_TRACE("paste of " + std::to_string(p.chars.size()));
      // Capacity 8192, built with the case's line end character.
      vtext* text = texttest::textFromChars(p.into, 8192, e.lineEnd);
      vtextSelection* s = vtextCreateSelection(text);
      vtextSetSelectionRange(text, s, std::int32_t(p.at), std::int32_t(p.at));
      vtextInsertText(text, s, p.chars.data(), std::int32_t(p.chars.size()));
      ASSERT_NE(text->first->next, nullptr) << "split into blocks";
      // The model is into with chars spliced in at at.
      expectWhole(text, p.into.substr(0, p.at) + p.chars + p.into.substr(p.at), e.lineEnd);
      vtextDestroy(text);
    }
    // A deletion across blocks joins what is left of the first and the
    // last block and cuts it again; its ends move so that the cut falls at
    // every place in a line.
    const std::string model = lines(e.end, 40000);
    for (std::int32_t k = 0; k < 23; ++k) {
      SCOPED_TRACE("deletion " + std::to_string(k));
      // Capacity 12288. The deletion's start moves by 1 and its end by 3 per step, over 23 steps.
      vtext* text = texttest::textFromChars(model, 12288, e.lineEnd);
      vtextSelection* s = vtextCreateSelection(text);
      vtextSetSelectionRange(text, s, 6000 + k, 30000 + 3 * k);
      // Both ends must lie in different blocks so that the join-and-cut path runs.
      ASSERT_NE(vtextFindBlock(text, 6000 + k), vtextFindBlock(text, 30000 + 3 * k));
      vtextDeleteSelection(text, s);
      ASSERT_NE(text->first->next, nullptr) << "split into blocks";
      expectWhole(text, model.substr(0, std::size_t(6000 + k)) + model.substr(std::size_t(30000 + 3 * k)), e.lineEnd);
      vtextDestroy(text);
    }
  }
}

// The order of notifications around edits. Every registered selection is notified in slot order,
// before and after the edit, between the will and done calls.
TEST(Editing, NotificationTraces) {
  Edited t("hello world");
  vtextSelection* other = vtextCreateSelection(t.text);
  vtextSetSelectionRange(t.text, other, 8, 9);
  t.select(5, 5);
  t.observe();
  // Inserting at 5 moves the other selection from 8..9 to 9..10.
  t.insert(",");
  EXPECT_EQ(trace, (Trace{"selection 0 0 5..5", "selection 1 0 8..9", "will insert 5 1", "selection 0 1 6..6",
                          "selection 1 1 9..10", "inserted 5 1"}));
  trace.clear();
  t.select(0, 6);
  trace.clear();
  // A deletion is reported at the range's end with a negative count: 0..6 gives "6 -6".
  vtextDeleteSelection(t.text, t.sel);
  EXPECT_EQ(trace, (Trace{"selection 0 0 0..6", "selection 1 0 9..10", "will delete 6 -6", "selection 0 1 0..0",
                          "selection 1 1 3..4", "deleted 6 -6"}));
  EXPECT_EQ(textChars(t.text), " world");
  t.select(3, 3);
  trace.clear();
  // A backspace (8) at 3 deletes position 2. This turns " world" into " wrld", and the other
  // selection moves from 3..4 to 2..3.
  vtextTypeChar(t.text, t.sel, 8);
  EXPECT_EQ(trace, (Trace{"selection -1 0 2..3", "selection 0 0 3..3", "selection 1 0 3..4", "will delete 3 -1",
                          "selection -1 1 2..2", "selection 0 1 2..2", "selection 1 1 2..3", "deleted 3 -1"}))
      << "a widened unregistered copy is deleted; the typing selection moves with the others";
  EXPECT_EQ(t.sel->start, 2);
  trace.clear();
  t.select(0, 0);
  trace.clear();
  // A backspace at position 0 deletes nothing, so nothing is notified.
  vtextTypeChar(t.text, t.sel, 8);
  EXPECT_TRUE(trace.empty()) << "backspace at the start";
  t.text->mode |= vtextMODE_OVERWRITE;
  // In overwrite mode, typing at 0 deletes the character there and then inserts: " wrld" becomes
  // "Wwrld". The before line already shows 0..1.
  vtextTypeChar(t.text, t.sel, 'W');
  EXPECT_EQ(textChars(t.text), "Wwrld") << "the blank replaced";
  EXPECT_EQ(trace, (Trace{"selection 0 0 0..1", "selection 1 0 2..3", "will delete 1 -1", "selection 0 1 0..0",
                          "selection 1 1 1..2", "deleted 1 -1", "selection 0 0 0..0", "selection 1 0 1..2",
                          "will insert 0 1", "selection 0 1 1..1", "selection 1 1 2..3", "inserted 0 1"}))
      << "the widening itself is not heard";
}

// Overwrite and auto-indent typing.
TEST(Editing, TypingModes) {
  Edited t("ab\n");
  t.text->mode |= vtextMODE_OVERWRITE;
  t.select(2, 2);
  // In overwrite mode a line end is not replaced; the character is inserted before it.
  vtextTypeChar(t.text, t.sel, 'c');
  EXPECT_EQ(textChars(t.text), "abc\n") << "before a line end: inserted";
  t.select(0, 0);
  vtextTypeChar(t.text, t.sel, 'X');
  EXPECT_EQ(textChars(t.text), "Xbc\n");
  t.text->mode = vtextMODE_AUTO_INDENT;
  Edited a("x\n \t  code");
  a.text->mode = vtextMODE_AUTO_INDENT;
  a.select(10, 10);
  // A newline (10) in auto-indent mode copies the line's leading blanks " \t  " after it.
  vtextTypeChar(a.text, a.sel, 10);
  EXPECT_EQ(textChars(a.text), "x\n \t  code\n \t  ");
  a.select(4, 4);
  // At 4 the selection sits after only " \t" of the indentation, so only those two characters are
  // copied.
  vtextTypeChar(a.text, a.sel, 10);
  EXPECT_EQ(textChars(a.text), "x\n \t\n \t  code\n \t  ") << "only the blanks before the selection";
  a.select(a.text->length, a.text->length);
  vtextTypeChar(a.text, a.sel, 127);
  // A delete (127) at the text end changes nothing; the length stays 18.
  EXPECT_EQ(a.text->length, 18) << "delete at the end does nothing";
  // The module's typing state is back at 0 after typing.
  EXPECT_EQ(_vtextModule()->typing, 0);
  // Compared with its own characters, checkText checks only the internal structure.
  EXPECT_EQ(checkText(a.text, textChars(a.text)), "");
  std::string longIndent(9000, ' ');
  // Capacity 16384 holds the 9001 characters in one block before the newline.
  Edited big(longIndent + "x", 16384);
  big.text->mode = vtextMODE_AUTO_INDENT;
  big.select(9001, 9001);
  vtextTypeChar(big.text, big.sel, 10);
  EXPECT_EQ(textChars(big.text), longIndent + "x\n" + longIndent) << "an indentation longer than 8192";
}

// How one tag moves when text is inserted or deleted.
TEST(Tags, MovesAcrossInsertionsAndDeletions) {
  struct Case {
    const char* name;
    std::int32_t a, b;
    std::uint32_t flags;
    bool deletion;
    std::int32_t p, k;  // insertion position and count, or deleted range
    std::int32_t wantA, wantB;
    // For deletions p and k are the two ends of the range selected. For example, 4..12 removes 8
    // characters: a tag at 15..20 becomes 10..15, and 5..10 becomes 2..5 after deleting 2..7.
    bool gone;
  } cases[] = {
      {"insert at the start", 5, 10, 0, false, 5, 3, 8, 13, false},
      {"insert at the end", 5, 10, 0, false, 10, 3, 5, 13, false},
      {"insert inside", 5, 10, 0, false, 7, 3, 5, 13, false},
      {"insert before", 5, 10, 0, false, 2, 3, 8, 13, false},
      {"insert after", 5, 10, 0, false, 12, 3, 5, 10, false},
      {"empty takes the text", 5, 5, 0, false, 5, 2, 5, 7, false},
      {"empty sticky moves", 5, 5, vtextTagSTICKY, false, 5, 2, 7, 7, false},
      {"sticky ending here stays", 5, 10, vtextTagSTICKY, false, 10, 2, 5, 10, false},
      {"sticky starting here moves", 5, 10, vtextTagSTICKY, false, 5, 2, 7, 12, false},
      {"deleted over", 5, 10, 0, true, 4, 12, 0, 0, true},
      {"kept empty", 5, 10, vtextTagKEEP, true, 4, 12, 4, 4, false},
      {"spanning a deletion", 2, 20, 0, true, 4, 12, 2, 12, false},
      {"overlapping its end", 5, 10, 0, true, 8, 12, 5, 8, false},
      {"overlapping its start", 5, 10, 0, true, 2, 7, 2, 5, false},
      {"after a deletion", 15, 20, 0, true, 2, 7, 10, 15, false},
  };
  // The table shows these rules. A plain tag shifts when text is inserted at its start and grows
  // when text is inserted at its end or inside it. A sticky tag does not take text inserted at its
  // end. A tag wholly deleted is removed unless it is kept, in which case it stays empty at the
  // deletion point.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edited t(std::string(30, 'x'));
    vtextTag tag;
    vtextInitTag(&tag);
    tag.kind = N("Mark");
    // The sticky flag sits in startWord, so it is set before the range.
    tag.startWord |= c.flags & vtextTagSTICKY;
    vtextSetTagRange(t.text, &tag, c.a, c.b);
    vtextSetTagKeepWhenEmpty(&tag, (c.flags & vtextTagKEEP) != 0);
    std::uint32_t serial = _vtextAddTag(t.text, &tag);
    // The first tag added to a text gets serial 1.
    EXPECT_EQ(serial, 1u);
    if (c.deletion) {
      t.select(c.p, c.k);
      vtextDeleteSelection(t.text, t.sel);
    } else {
      t.select(c.p, c.p);
      t.insert(std::string(std::size_t(c.k), 'i'));
    }
    EXPECT_EQ(checkText(t.text, textChars(t.text)), "");
    if (c.gone) {
      EXPECT_FALSE(vtextTagIsAdded(&tag));
      // A removed tag is no longer added and has serial 0.
      EXPECT_EQ(tag.serial, 0u);
      continue;
    }
    ASSERT_TRUE(vtextTagIsAdded(&tag));
    EXPECT_EQ(vtextGetTagStart(&tag), c.wantA);
    EXPECT_EQ(vtextGetTagEnd(&tag), c.wantB);
    vtextRemoveTag(t.text, &tag);
  }
}

// Anchoring tags to blocks, scanning, iterating, collecting, and serial numbers.
TEST(Tags, AnchoringScansAndSerials) {
  // Three blocks of 7680, 7680 and 4640; a tag from the first to the third.
  Edited t("");
  t.insert(std::string(20000, 'z'));
  vtextTag wide, inner, ends;
  for (vtextTag* tag : {&wide, &inner, &ends}) {
    vtextInitTag(tag);
    tag->kind = N("Mark");
  }
  vtextSetTagRange(t.text, &wide, 100, 16000);
  vtextSetTagRange(t.text, &inner, 8000, 8100);
  vtextSetTagRange(t.text, &ends, 7000, 8050);
  _vtextAddTag(t.text, &wide);
  _vtextAddTag(t.text, &inner);
  _vtextAddTag(t.text, &ends);
  EXPECT_EQ(checkText(t.text, std::string(20000, 'z')), "");
  vtextBlock* first = t.text->first;
  // A tag records the block holding each of its ends.
  EXPECT_EQ(wide.startBlock, first);
  EXPECT_EQ(wide.endBlock, first->next->next);
  EXPECT_EQ(vtextGetTagStart(&wide), 100);

  vtextTagScan scan;
  // A null kind scans all kinds, starting at 8050.
  vtextInitTagScan(&scan, t.text, nullptr, 8050);
  // Each step returns 1 while there is a boundary and lists the tags active just after it. The tag
  // ending at 8050 is already out.
  ASSERT_EQ(vtextScanTags(&scan), 1);
  ASSERT_EQ(scan.count, 2) << "the tag ending here is not active";
  EXPECT_EQ(scan.tags[0], &inner) << "newest first";
  EXPECT_EQ(scan.tags[1], &wide);
  // Later steps stop at each tag end: 8100, where inner ends, then 16000, where wide ends. The
  // step after the last boundary returns 0.
  ASSERT_EQ(vtextScanTags(&scan), 1);
  EXPECT_EQ(scan.position, 8100);
  EXPECT_EQ(scan.count, 1);
  ASSERT_EQ(vtextScanTags(&scan), 1);
  EXPECT_EQ(scan.position, 16000);
  EXPECT_EQ(scan.count, 0);
  EXPECT_EQ(vtextScanTags(&scan), 0);
  vtextFreeTagScan(&scan);

  vtextTagIterator it;
  vtextInitTagIterator(&it, t.text, N("Mark"), 0);
  std::vector<vtextTag*> order;
  while (vtextNextTag(&it)) order.push_back(vtextGetIteratorTag(&it));
  // The iterator yields tags of the kind in start order: 100, 7000, 8000.
  EXPECT_EQ(order, (std::vector<vtextTag*>{&wide, &ends, &inner}));
  vtextTag** found = nullptr;
  // The found array is allocated for the caller, who frees it with vmemFree.
  EXPECT_EQ(vtextCollectTags(t.text, nullptr, 7500, 8000, &found, 0, 1), 3);
  EXPECT_EQ(found[0], &ends) << "newest first";
  vmemFree(found);
  // When nothing matches, the count is 0 and no array is allocated.
  EXPECT_EQ(vtextCollectTags(t.text, N("Other"), 0, 20000, &found, 0, 0), 0);
  EXPECT_EQ(found, nullptr);

  std::string message;
  // Adding a tag that is already added raises a state error with this message.
  EXPECT_EQ(raised([&] { _vtextAddTag(t.text, &inner); }, &message), &vexModuleStateClass);
  EXPECT_EQ(message, "_vtextAddTag -- tag has already been added.\n");
  vtextRemoveTag(t.text, &inner);
  // Serials keep counting after a removal: 1 to 3 were used, so re-adding gives 4.
  EXPECT_EQ(_vtextAddTag(t.text, &inner), 4u);
  // A deletion across the three blocks keeps the spanning tag whole.
  t.select(5000, 17000);
  // Deleting 5000..17000 spans all three blocks and leaves 8000 characters. Wide shrinks to
  // 100..5000. Inner and ends lay inside the range and are removed.
  vtextDeleteSelection(t.text, t.sel);
  EXPECT_EQ(checkText(t.text, std::string(8000, 'z')), "");
  EXPECT_EQ(vtextGetTagStart(&wide), 100);
  EXPECT_EQ(vtextGetTagEnd(&wide), 5000);
  EXPECT_FALSE(vtextTagIsAdded(&inner));
  EXPECT_FALSE(vtextTagIsAdded(&ends));
  vtextRemoveTag(t.text, &wide);
  vtextTag never;
  vtextInitTag(&never);
  // A tag that was initialized but never added, with block pointers set, makes the internal
  // removal raise.
  never.startBlock = never.endBlock = t.text->first;
  EXPECT_EQ(raised([&] { _vtextRemoveTagInternal(t.text, &never); }, &message), &vexModuleStateClass);
  EXPECT_EQ(message, "_vtextRemoveTagInternal -- tag was not properly added.\n");
}

// A selection keeps a range given outside the text; every edit over it
// works on the range clamped to 0..length and changes nothing outside that.
TEST(Editing, EditsOverASelectionOutsideTheTextStayInside) {
  // At least 20000 characters of numbered lines, so the text spans blocks at capacity 4096.
  std::string big;
  for (int k = 0; big.size() < 20000; ++k) big += "line " + std::to_string(k) + " of the listing\n";
  const std::string small = "hello\nworld";
  const auto bigLength = std::int64_t(big.size());
  struct Range {
    const std::string* chars;
    std::int64_t a, b;
  };
  // The ranges reach before 0, past the length, or both, including 1 << 30.
  const Range ranges[] = {
      {&small, 0, 1000},  {&small, -100, std::int64_t(1) << 30}, {&small, 3, 40},  {&small, 20, 30},
      {&small, -9, -1},   {&big, bigLength - 5, bigLength + 10},  {&big, 100, bigLength + 50},
      {&big, -10, 50},    {&big, -100, std::int64_t(1) << 30},
  };
  enum Op { Delete, Insert, Graphic, Type, Style };
  for (Op op : {Delete, Insert, Graphic, Type, Style}) {
    for (const Range& r : ranges) {
      SCOPED_TRACE(testing::Message() << "op " << op << " range " << r.a << ".." << r.b << " of " << r.chars->size());
      Edited t(*r.chars, 4096);
      ASSERT_EQ(r.chars == &big, t.text->first->next != nullptr) << "the long text spans blocks";
      t.select(std::int32_t(r.a), std::int32_t(r.b));
      EXPECT_EQ(t.sel->start, std::int32_t(r.a)) << "the range is kept as given";
      EXPECT_EQ(t.sel->end, std::int32_t(r.b));
      const std::int64_t length = std::int64_t(r.chars->size());
      // The model edits the range clamped to 0..length. For example, 20..30 on the 11-character
      // small text becomes 11..11, so Insert gives "hello\nworldXY" with the caret at 13.
      const auto a = std::size_t(std::clamp<std::int64_t>(r.a, 0, length));
      const auto b = std::size_t(std::clamp<std::int64_t>(r.b, 0, length));
      std::string model = *r.chars;
      vtextStyle* style = nullptr;
      std::string put;
      switch (op) {
        case Delete: vtextDeleteSelection(t.text, t.sel); break;
        case Insert: put = "XY", t.insert(put); break;
        case Graphic: {
          vtextGraphic* g = vtextGraphicCreate();
          g->flags |= vtextGraphicSTYLE_OWNS;
          vtextInsertGraphic(t.text, t.sel, g);
          // In checkText's model a graphic appears as '_'.
          put = "_";
          break;
        }
        case Type: vtextTypeChar(t.text, t.sel, 'q'), put = "q"; break;
        case Style:
          style = vtextStyleCreate();
          style->flags |= vtextStyleOWNED;
          vtextAddStyle(t.text, style);
          vtextApplyStyleToSelection(t.text, t.sel, style);
          break;
      }
      if (op != Style) model.replace(a, b - a, put);
      EXPECT_EQ(checkText(t.text, model), "");
      const auto at = std::int32_t(a);
      if (op == Style) {
        vtextTag** runs = nullptr;
        // Style is expected as a single Style run over exactly the clamped range.
        std::int32_t count = vtextCollectTags(t.text, vname_Style, 0, t.text->length, &runs, 0, 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(std::make_pair(vtextGetTagStart(runs[0]), vtextGetTagEnd(runs[0])), std::make_pair(at, std::int32_t(b)));
        vmemFree(runs);
      } else if (op == Graphic) {
        EXPECT_EQ(std::make_pair(t.sel->start, t.sel->end), std::make_pair(at, at + 1)) << "the graphic is selected";
      } else if (op == Delete && a == b) {
        // When the clamped range is empty a deletion does nothing, and the out-of-range selection
        // stays as given.
        EXPECT_EQ(t.sel->start, std::int32_t(r.a)) << "nothing to delete: the range stays";
      } else {
        // After an insert or a typed character the caret follows the inserted text, measured from
        // the clamped start.
        const auto caret = at + std::int32_t(put.size());
        EXPECT_EQ(std::make_pair(t.sel->start, t.sel->end), std::make_pair(caret, caret));
      }
    }
  }
}

TEST(Editing, TextsLongerThanTagOffsetsAreRefused) {
  Edited t("abc");
  // With the length just below vtextTagMAX_POSITION, any growth by 2 would pass the limit and is
  // refused. The real length is restored before the text is read or destroyed.
  t.text->length = vtextTagMAX_POSITION - 1;  // as if; nothing is touched
  EXPECT_EQ(raised([&] { t.insert("xy"); }), &vexArgRangeClass);
  auto* buffer = static_cast<char*>(vmemAlloc(8));
  // Appending a run is refused the same way.
  EXPECT_EQ(raised([&] { _vtextAppendRun(t.text, buffer, 2, 8); }), &vexArgRangeClass);
  vmemFree(buffer);
  t.text->length = 3;
  EXPECT_EQ(textChars(t.text), "abc");
}

// Random edits against a string model, every invariant checked each step.
void randomEdits(unsigned seed, bool wrap) {
  // The generator is seeded, so each seed replays the same 400 steps.
  std::mt19937 rng(seed);
  auto pick = [&](std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng); };
  std::string model;
  Edited t("");
  if (wrap) {
    // In wrap mode the text gets an owned default ruler that wraps at a right indent of 120 px, so
    // the checks cover wrapped lines too.
    vtextRuler* ruler = vtextRulerCreate();
    ruler->flags = vtextRulerOWNED;
    ruler->owner = t.text;
    t.text->defaultRuler = ruler;
    vtextRulerSetMeasureAttr(ruler, N("RightIndent"), texttest::px(120));
    vtextRulerSetFlagAttr(ruler, N("Wrap"), 1);
  }
  std::vector<vtextTag*> tags;
  // The pick below skips the terminating NUL. Blanks, tabs and line ends exercise indentation and
  // line splitting.
  const char alphabet[] = "abc  \n\tde\nf";
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
    std::int32_t len = std::int32_t(model.size());
    int op = pick(0, 9);
    // Ops 0-2 insert text. About one time in 21 the insertion is 3000..12000 characters long,
    // enough to split blocks.
    if (op <= 2) {
      std::int32_t p = pick(0, len);
      std::int32_t count = pick(0, 20) == 0 ? pick(3000, 12000) : pick(1, 40);
      std::string s;
      for (std::int32_t i = 0; i < count; ++i) s += alphabet[pick(0, int(sizeof alphabet) - 2)];
      t.select(p, p);
      t.insert(s);
      model.insert(std::size_t(p), s);
    } else if (op <= 4 && len > 0) {
      std::int32_t a = pick(0, len), b = pick(0, len);
      if (pick(0, 3) == 0) b = std::min(len, a + pick(1, 9000));
      t.select(a, b);
      vtextDeleteSelection(t.text, t.sel);
      model.erase(std::size_t(std::min(a, b)), std::size_t(std::abs(b - a)));
    } else if (op == 5) {
      std::int32_t p = pick(0, len);
      t.select(p, p);
      // The typed character is a backspace, a delete or a character from the alphabet. Overwrite
      // mode is on one time in five, and the mode is reset after each typed character.
      int c = pick(0, 3) == 0 ? 8 : (pick(0, 3) == 0 ? 127 : alphabet[pick(0, 10)]);
      t.text->mode = pick(0, 4) == 0 ? vtextMODE_OVERWRITE : 0;
      vtextTypeChar(t.text, t.sel, c);
      texttest::typeIntoModel(model, p, c, t.text->mode & vtextMODE_OVERWRITE);
      t.text->mode = 0;
    } else if (op <= 7) {
      // Tags are allocated here and freed when removed, either below or in the final loop.
      auto* tag = static_cast<vtextTag*>(vmemAlloc(sizeof(vtextTag)));
      vtextInitTag(tag);
      tag->kind = N(pick(0, 1) ? "Mark" : "Ruler");
      if (pick(0, 2) == 0) tag->startWord |= vtextTagSTICKY;
      std::int32_t a = pick(0, len), b = pick(0, len);
      vtextSetTagRange(t.text, tag, std::min(a, b), std::max(a, b));
      _vtextAddTag(t.text, tag);
      tags.push_back(tag);
    } else if (!tags.empty()) {
      std::size_t i = std::size_t(pick(0, std::int32_t(tags.size()) - 1));
      vtextRemoveTag(t.text, tags[i]);
      vmemFree(tags[i]);
      tags.erase(tags.begin() + std::ptrdiff_t(i));
    }
    texttest::dropDetached(tags);  // tags that edits emptied have left the text
    std::string wrong = checkText(t.text, model);
    ASSERT_EQ(wrong, "");
  }
  for (vtextTag* tag : tags) {
    vtextRemoveTag(t.text, tag);
    vmemFree(tag);
  }
}

TEST(Editing, RandomEditsKeepTheTextWhole) {
  // Seeds 3 and 6 run wrapped; seeds 4 and 5 run again with wrapping.
  for (unsigned seed = 1; seed <= 8; ++seed) randomEdits(seed, seed % 3 == 0);
  for (unsigned seed : {4u, 5u}) randomEdits(seed, true);
}

}  // namespace

namespace {

// Adds a Style run by hand. The tag comes from the text's style tag pool after the attachments are
// ensured. The style pointer goes in the slot right after the vtextTag. styleTagCount is raised to
// count the new tag.
vtextTag* addHiddenRun(vtext* text, vtextStyle* hidden, std::int32_t start, std::int32_t end) {
  _vtextEnsureAttachments(text);
  auto* tag = static_cast<vtextTag*>(vpoolAlloc(text->attachments->styleTags));
  vtextInitTag(tag);
  tag->kind = vname_Style;
  *reinterpret_cast<vtextStyle**>(tag + 1) = hidden;
  vtextSetTagRange(text, tag, start, end);
  _vtextAddTag(text, tag);
  ++text->attachments->styleTagCount;
  return tag;
}

// Hidden text keeps its line ends from becoming block boundaries, and an
// insertion at hidden text enlarges its block instead of splitting it.
TEST(Editing, HiddenRunsShapeTheSplit) {
  vtextStyle* hidden = vtextStyleCreate();
  vtextRulerSetBooleanAttr(hidden, N("Hidden"), 1);
  // Line ends sit at 7700 and 7750. The 2200 characters inserted at the end bring the total to
  // 10000, which forces a cut.
  std::string chars(7800, 'h');
  chars[7700] = '\n';
  chars[7750] = '\n';
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    Edited t(chars);
    if (hide) addHiddenRun(t.text, hidden, 7690, 7700);
    t.select(7800, 7800);
    t.insert(std::string(2200, 'i'));
    ASSERT_NE(t.text->first->next, nullptr);
    // Without the hidden run the cut falls after the line end at 7700 (7701). With the run ending
    // at that line end, the cut falls after the one at 7750 (7751).
    EXPECT_EQ(t.text->first->used, hide ? 7751 : 7701);
    EXPECT_EQ(checkText(t.text, textChars(t.text)), "");
  }
  Edited t(std::string(7000, 'h'));
  addHiddenRun(t.text, hidden, 3000, 4000);
  t.select(3500, 3500);
  // The insertion falls inside the hidden run 3000..4000. The block holds all 7000 + 9000
  // characters instead of splitting.
  t.insert(std::string(9000, 'i'));
  EXPECT_EQ(t.text->first->next, nullptr) << "enlarged in place";
  EXPECT_EQ(t.text->first->used, 16000);
  EXPECT_EQ(checkText(t.text, textChars(t.text)), "");
  vtextStyleDestroy(hidden);
}

}  // namespace
