// Notices in a program of their own per look (the classes take the look
// they are built in):
//   notice_probe [-laf LOOK] sizes      per text (short, long, very long):
//       "metrics U L" then "TEXT W lines N text X Y W H icon X Y W H natural W H"
//   notice_probe [-laf LOOK] rows       per text that wraps (short lines, words,
//       a long word, paragraphs, one far taller than the screen): where its
//       rows, its text item, the buttons and the window lie, opened
//   notice_probe [-laf LOOK] modes      an open notice made a question with
//       Cancel: each shown button in the bar, the icon, the window
//   notice_probe [-laf LOOK] scroll N   a notice of N one-word lines (and a question
//       of as many), open: the rows shown at the start, with the bar dragged to
//       its far end and back, after Ctrl+End, Ctrl+Home and each Page Down and
//       Page Up, and the answer of Return (or of the No mnemonic)
//   notice_probe [-laf LOOK] -show KIND a notice with one of the rows' texts (or
//                                       "modes": made a question with Cancel once
//                                       up), run modally, to look at
//   notice_probe [-laf LOOK] OUT        a question notice's picture as a PNG
//   notice_probe [-laf LOOK] -live      a question notice with Cancel on the
//                                       display, run modally; prints the answer
//   notice_probe -live-twice            two such notices in turn from a handler
//                                       of the main loop
//   notice_probe -live-then-menu        such a notice, then the system menu's
//                                       tracking and a second notice
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "fw/core/event.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/gui/graphics/font.h"
#include "fw/gui/window/msw.h"
#include "fw/text/selection.h"
#include "fw/widgets/choosers/notice.h"
#include "fw/widgets/controls/slider.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/startup.h"
#include "platform/win/test.h"
#include "platform/win/user.h"

namespace {

void settle() {
  veventMSWDrainMessages();
  veventProcessPending(1, 0);
  veventMSWDrainMessages();
}

const char* const kTexts[][2] = {
    {"short", "Disk full."},
    {"long", "The file \"fir.cld\" already exists in this folder. Do you want to replace it with the new one?"},
    {"verylong",
     "Breakpoint 12 could not be set at p:$0400 because the address lies outside every region of the memory map "
     "of device 3 (type 73547rom), which is read-only in this operating mode. Change the operating mode with the "
     "device command, load the program at another address, or remove the breakpoint. The simulator keeps every "
     "other breakpoint as it was and does not run the device until the condition is cleared."},
};

int sizes() {
  vnotice* n = vnoticeCreate();
  vfont* font = vdialogDetermineItemFont(n->text);
  int line = int((std::int64_t(vfontGetHeight(font)) + 0x8000) >> 16);
  int descent = int((std::int64_t(vfontGetDriver()->descent(font)) + 0x8000) >> 16);
  std::printf("metrics %d %d\n", descent + line, line);
  vinstanceDestroy(n);
  for (const auto& [kind, text] : kTexts) {
    n = vnoticeCreate();
    vnoticeSetTextScribed(n, vscribeLiteral(text));
    int w = 0, h = 0;
    vdialogClassOf(n)->getNaturalSize(n, &w, &h);
    // The window as the next open fits it, then arranged.
    vwindowOpen(n);
    settle();
    if (n->separator) std::printf("separator %d %d %d %d shown %d\n", n->separator->rect.x, n->separator->rect.y, n->separator->rect.width, n->separator->rect.height, n->separator->flags & 1);
    const vrect& t = n->text->rect;
    vrect icon = n->iconItem ? n->iconItem->rect : vrect{};
    int whole = int((std::int64_t(vfontGetCharsWidth(font, text, int(std::strlen(text)))) + 0x8000) >> 16);
    std::printf("%s %d lines %d text %d %d %d %d icon %d %d %d %d natural %d %d window %d %d\n", kind, whole,
                int(n->text->text->lineCount), t.x, t.y, t.width, t.height, icon.x, icon.y, icon.width, icon.height, w,
                h, n->rect.width, n->rect.height);
    vwindowClose(n);
    vinstanceDestroy(n);
  }
  return 0;
}

std::string wrapTexts(const char* kind) {
  std::string text;
  if (!std::strcmp(kind, "lines")) {
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + " of the report.\n";
  } else if (!std::strcmp(kind, "words")) {
    static const char* const words[] = {"the", "breakpoint", "at", "address", "lies", "outside", "every", "region"};
    for (int i = 0; text.size() < 1000; ++i) text += std::string(words[i % 8]) + " ";
    text.resize(1000);
  } else if (!std::strcmp(kind, "longword")) {
    for (int i = 0; i < 997; ++i) text += char('a' + i % 26);
    text += " END";
  } else if (!std::strcmp(kind, "paragraphs")) {
    for (int p = 0; p < 6; ++p) {
      for (int i = 0; i < 12 + 9 * p; ++i) text += (i ? " word" : "word") + std::to_string(i);
      text += "\n";
    }
    text += "\nLast line.";
  } else if (!std::strcmp(kind, "tall")) {
    for (int i = 1; i <= 150; ++i) text += "Row " + std::to_string(i) + "\n";
    text += "END";
  }
  return text;
}

// "rows KIND length L shown S high H area X Y W H widest X text X Y W H
//  buttons X Y W H window W H room W H bar B max M lines N"
// shown: the characters of the rows whole inside the text area, from the
// first; high: those rows' height; widest: the right end of the widest row.
int rows() {
  for (const char* kind : {"lines", "words", "longword", "paragraphs", "tall"}) {
    std::string text = wrapTexts(kind);
    vnotice* n = vnoticeCreate();
    vnoticeSetTextScribed(n, vscribeCString(text.c_str()));
    vdialogPlace(n, vwindowGetRoot(), 6, 6);
    vwindowOpen(n);
    settle();
    vtextitem* t = n->text;
    const vrect a = *vtextviewGetTextArea(t);
    int room = a.height, high = 0, widest = 0;
    long shown = 0;
    for (std::int32_t k = 1; k <= t->text->lineCount; ++k) {
      vtextLineInfo info{};
      vtextGetLineInfo(t->text, k, &info);
      if (high + info.height > room) break;
      high += info.height;
      shown += info.length;
      widest = std::max(widest, a.x + int((std::int64_t(info.endX) + 0xFFFF) >> 16));
    }
    const vrect& r = t->rect;
    const vrect& b = n->buttons->rect;
    const vrect& screen = vwindowGetRoot()->rect;
    vslider* bar = t->vertBar;
    std::printf("rows %s length %d shown %ld high %d area %d %d %d %d widest %d text %d %d %d %d buttons %d %d %d %d "
                "window %d %d screen %d %d bar %d max %d lines %d\n",
                kind, int(text.size()), shown, high, a.x, a.y, a.width, a.height, widest, r.x, r.y, r.width, r.height,
                b.x, b.y, b.width, b.height, n->rect.width, n->rect.height, screen.width, screen.height, bar ? 1 : 0,
                bar ? int(bar->max) : 0, int(t->text->lineCount));
    vwindowClose(n);
    vinstanceDestroy(n);
  }
  return 0;
}

// "bar X Y W H", then "button TAG X Y W H" per shown button (in the bar),
// "icon X Y W H caution C", "band TOP" (the content's top) and "window W H".
int modes() {
  std::string text;
  while (text.size() < 400) text += "The simulator could not open the file. ";
  text.resize(400);
  vnotice* n = vnoticeCreate();
  vnoticeSetTextScribed(n, vscribeCString(text.c_str()));
  vdialogPlace(n, vwindowGetRoot(), 6, 6);
  vwindowOpen(n);
  settle();
  vnoticeSetQuestion(n, 1);
  settle();
  vnoticeSetCancel(n, 1);
  settle();
  const vrect& bar = n->buttons->rect;
  std::printf("bar %d %d %d %d\n", bar.x, bar.y, bar.width, bar.height);
  vdialogItemList* l = n->buttons->items;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* b = vdialogItemListAt(l, i);
    if (!vdialogItemIsShown(b)) continue;
    std::printf("button %s %d %d %d %d\n", b->tag, b->rect.x, b->rect.y, b->rect.width, b->rect.height);
  }
  if (n->iconItem) {
    const vrect& i = n->iconItem->rect;
    std::printf("icon %d %d %d %d caution %d\n", i.x, i.y, i.width, i.height,
                vdialogGetItemImage(n->iconItem) == vlafGetNoticeImage(1) ? 1 : 0);
  }
  std::printf("text %d %d %d %d\n", n->text->rect.x, n->text->rect.y, n->text->rect.width, n->text->rect.height);
  std::printf("window %d %d\n", n->rect.width, n->rect.height);
  vwindowClose(n);
  vinstanceDestroy(n);
  return 0;
}

// ---- Scrolling a tall notice.
// "FIRST-LAST": the rows shown whole (the text area is cut at whole rows).
std::string rowsShown(vtextitem* t) {
  const vrect a = *vtextviewGetTextArea(t);
  std::int32_t whole = vtextCountLinesInHeight(t->text, a.height, t->scrollY);
  return std::to_string(t->scrollY) + "-" + std::to_string(t->scrollY + whole - 1);
}

win::POINT screenPoint(vnotice* n, vdialogItem* item, int x, int y) {
  vrect r{std::int16_t(item->rect.x + x), std::int16_t(item->rect.y + y), 1, 1};
  vdialogItemListTransformRect(item->owner, &r);
  win::POINT p{r.x, n->rect.height - 1 - r.y};
  win::ClientToScreen(n->native->hwnd, &p);
  return p;
}

// The thumb pressed in its middle and released past the bar's end (bottom
// or top), through the platform's input.
void dragThumb(vnotice* n, vslider* bar, bool down) {
  vcontrolClassOf(bar)->computeIndicator(bar);
  const vrect& th = bar->indicator;
  const int x = th.x + th.width / 2 - bar->rect.x;
  win::test::MouseDown(screenPoint(n, bar, x, th.y + th.height / 2 - bar->rect.y));
  settle();
  win::POINT end = screenPoint(n, bar, x, down ? -40 : bar->rect.height + 40);
  win::test::MouseMove(end);
  settle();
  win::test::MouseUp(end);
  settle();
}

void key(win::UINT vk, bool control = false) {
  if (control) win::test::KeyDown(win::VK_CONTROL);
  win::test::KeyDown(vk, true);
  win::test::KeyUp(vk, true);
  if (control) win::test::KeyUp(win::VK_CONTROL);
  settle();
}

// "scroll LINES N whole W bar B start S drag S back S end S home S down S S ...
//  up S S ... answer TAG", then the same for "question" with "answer" of No.
int scrolling(int count) {
  for (bool asking : {false, true}) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\nw" : "w") + std::to_string(i);
    vnotice* n = vnoticeCreate();
    vnoticeSetTextScribed(n, vscribeCString(text.c_str()));
    if (asking) vnoticeSetQuestion(n, 1);
    vdialogPlace(n, vwindowGetRoot(), 6, 6);
    vconfirmProcessStart(n);
    win::SetActiveWindow(n->native->hwnd);
    settle();
    vtextitem* t = n->text;
    std::printf("%s lines %d", asking ? "question" : "scroll", int(t->text->lineCount));
    std::printf(" whole %d bar %d", int(vtextCountLinesInHeight(t->text, vtextviewGetTextArea(t)->height, 1)),
                t->vertBar ? 1 : 0);
    std::printf(" start %s", rowsShown(t).c_str());
    if (t->vertBar) {
      dragThumb(n, t->vertBar, true);
      std::printf(" drag %s", rowsShown(t).c_str());
      dragThumb(n, t->vertBar, false);
      std::printf(" back %s", rowsShown(t).c_str());
    }
    key(win::VK_END, true);
    std::printf(" end %s", rowsShown(t).c_str());
    key(win::VK_HOME, true);
    std::printf(" home %s", rowsShown(t).c_str());
    // Paged down until it stops moving, then up again.
    for (const auto& [name, vk] : {std::pair{"down", win::VK_NEXT}, std::pair{"up", win::VK_PRIOR}}) {
      std::printf(" %s", name);
      for (int step = 0; step < count + 2; ++step) {
        std::int32_t before = t->scrollY;
        key(vk);
        std::printf(" %s", rowsShown(t).c_str());
        if (t->scrollY == before) break;
      }
    }
    n->answer = nullptr;
    const win::UINT answerKey = asking ? 'N' : win::VK_RETURN;
    win::test::KeyDown(answerKey);
    win::test::KeyUp(answerKey);
    settle();
    win::test::AdvanceClock(50);  // a pressed button shows itself pressed a moment
    settle();
    std::printf(" answer %s\n", n->answer ? n->answer : "none");
    vconfirmProcessStop(n);
    vinstanceDestroy(n);
    settle();
  }
  return 0;
}

int show(const std::string& kind) {
  static vnotice* n = vnoticeCreate();
  std::string text = wrapTexts(kind.c_str());
  if (kind == "modes")
    while (text.size() < 400) text += "The simulator could not open the file. ";
  vnoticeSetTextScribed(n, vscribeCString(text.c_str()));
  vdialogPlace(n, vwindowGetRoot(), 6, 6);
  if (kind == "modes")
    veventPost(veventCreateClient([](vevent*) {
      vnoticeSetQuestion(n, 1);
      vnoticeSetCancel(n, 1);
      return 1;
    }, nullptr));
  std::printf("answer %s\n", vconfirmProcess(n));
  return 0;
}

vnotice* question() {
  vnotice* n = vnoticeCreate();
  vwindowSetTitleScribe(n, vscribeLiteral("sim73500"));
  vnoticeSetTextScribed(n, vscribeLiteral(kTexts[1][1]));
  vnoticeSetQuestion(n, 1);
  vdialogPlace(n, vwindowGetRoot(), 6, 6);
  return n;
}

int picture(const char* out) {
  vnotice* n = question();
  vwindowOpen(n);
  win::SetActiveWindow(n->native->hwnd);
  win::SetFocus(n->native->hwnd);
  settle();
  vwindowInvalAll(n, 0);
  settle();
  int status = win::test::WindowPng(n->native->hwnd, out) ? 0 : 1;
  vwindowClose(n);
  vinstanceDestroy(n);
  settle();
  return status;
}

int live() {
  vnotice* n = question();
  vnoticeSetCancel(n, 1);
  std::printf("ready\n");
  std::fflush(stdout);
  std::printf("answer %s\n", vconfirmProcess(n));
  vinstanceDestroy(n);
  return 0;
}

// Two notices, one after the other, from one handler of the main loop, as
// a command that reports two errors does; "ready" once the first is up.
int liveTwice() {
  veventPost(veventCreateClient([](vevent*) {
    for (int i = 0; i < 2; ++i) {
      vnotice* n = question();
      vnoticeSetCancel(n, 1);
      veventPost(veventCreateClient([](vevent*) {
        static bool told = false;
        if (!std::exchange(told, true)) std::printf("ready\n");
        std::fflush(stdout);
        return 1;
      }, nullptr));
      std::printf("answer %s\n", vconfirmProcess(n));
      vinstanceDestroy(n);
    }
    veventStopProcessing();
    return 1;
  }, nullptr));
  veventProcess();
  return 0;
}

// A notice from a handler of the main loop, then a modal loop of the
// platform's own (the system menu's tracking, which waits for input)
// started once the notice is over, then a second notice: a quit requested
// during the first must end both without any input.
int liveThenMenu() {
  veventPost(veventCreateClient([](vevent*) {
    vnotice* n = question();
    vnoticeSetCancel(n, 1);
    veventPost(veventCreateClient([](vevent*) {
      std::printf("ready\n");
      std::fflush(stdout);
      return 1;
    }, nullptr));
    std::printf("answer %s\n", vconfirmProcess(n));
    vinstanceDestroy(n);
    vnotice* next = question();
    vwindowOpen(next);
    win::SendMessageA(next->native->hwnd, win::WM_SYSCOMMAND, win::SC_KEYMENU, ' ');
    std::printf("menu over\n");
    std::fflush(stdout);
    vwindowClose(next);
    vinstanceDestroy(next);
    next = question();
    vnoticeSetCancel(next, 1);
    std::printf("answer %s\n", vconfirmProcess(next));
    vinstanceDestroy(next);
    veventStopProcessing();
    return 1;
  }, nullptr));
  veventProcess();
  return 0;
}

int probeMain(int argc, char** argv) {
  vwidgetsStartup(argc, argv);
  int count = 0;
  char** args = nullptr;
  vprefGetArgs(&count, &args);
  std::string mode = count > 1 ? args[1] : "";
  win::UseVirtualClock(mode != "-live" && mode != "-live-twice" && mode != "-live-then-menu" && mode != "-show");
  int status = 2;
  if (mode == "sizes") status = sizes();
  else if (mode == "rows") status = rows();
  else if (mode == "modes") status = modes();
  else if (mode == "scroll" && count > 2) status = scrolling(std::atoi(args[2]));
  else if (mode == "-show" && count > 2) status = show(args[2]);
  else if (mode == "-live") status = live();
  else if (mode == "-live-twice") status = liveTwice();
  else if (mode == "-live-then-menu") status = liveThenMenu();
  else if (!mode.empty()) status = picture(mode.c_str());
  else std::fprintf(stderr, "usage: notice_probe [-laf LOOK] sizes|OUT|-live\n");
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) { vsysMain(argc, argv, probeMain); }
