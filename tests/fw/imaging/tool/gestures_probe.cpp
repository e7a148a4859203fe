// Every gesture that holds the pointer, begun through the headless
// back-end's input and cut short by another program taking the activation
// (as the back-ends report it), in a program of its own per look:
//   gestures_probe [-laf LOOK]   one line per gesture: whether a grab and the
//                                pointer's capture are left, and what the
//                                gesture left behind
//   gestures_probe [-laf LOOK] presses
//                                instead, each control that acts on its
//                                release, held when the activation goes
// A modal window's grab under "modalgrab" (set here) is the last line.
#include <cstdio>
#include <string>

#include "fw/core/event.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window.h"
#include "fw/gui/window/window_event.h"
#include "fw/imaging/vimged.h"
#include "fw/imaging/vimged_color.h"
#include "fw/imaging/vimgedview.h"
#include "fw/widgets/controls/button.h"
#include "fw/widgets/controls/combobox_popdown.h"
#include "fw/widgets/controls/optionmenu.h"
#include "fw/widgets/controls/slider.h"
#include "fw/widgets/controls/spinner.h"
#include "fw/widgets/controls/toggle.h"
#include "fw/widgets/dialog/dialog.h"
#include "fw/widgets/domains/mainview.h"
#include "fw/widgets/lists/listview.h"
#include "fw/widgets/lists/palette.h"
#include "fw/widgets/menus/drag.h"
#include "fw/widgets/menus/menu.h"
#include "fw/widgets/startup.h"
#include "platform/backend/input.h"
#include "platform/win/test.h"
#include "tests/fw/widgets/probe/probe_host.h"

namespace {

using probehost::listOf;
using probehost::settle;

// Runs a series of pointer-holding gestures against the headless back-end and prints one line per
// gesture describing what each gesture left behind after the activation was lost. Each row builds
// its own window or dialog and activates it. It presses and moves through helpers that settle
// after every synthetic event, then calls lose(). It records state, sometimes moves the pointer
// again to see whether the gesture still follows, prints through line(), releases the held button
// with endRow() and tears down. The captureless callbacks cannot capture locals, so they report
// through file-scope counters and strings (codes, drops, pressNotified, paletteActions). probeMain
// picks either the presses list or the fixed list of gesture rows.
std::int16_t s16(int v) { return std::int16_t(v); }

// Framework coordinates have y growing upward from the bottom of the window, so y is flipped
// before the client-to-screen conversion. For example, in a window 100 high, y 0 becomes client
// row 99.
win::POINT screen(vwindow* w, int x, int y) {
  win::POINT p{x, w->rect.height - 1 - y};
  win::ClientToScreen(w->native->hwnd, &p);
  return p;
}
// Integer midpoint of a rect given in the window's coordinates. For example, {10, 80, 150, 20}
// gives (85, 90) before the flip.
win::POINT centre(vwindow* w, const vrect& r) { return screen(w, r.x + r.width / 2, r.y + r.height / 2); }
// Each synthetic event is followed by settle() so the framework has handled it before the next
// step looks at state.
void down(win::POINT p) { win::test::MouseDown(p), settle(); }
void move(win::POINT p) { win::test::MouseMove(p), settle(); }
// Runs the event loop for ms of the virtual clock: held parts repeat.
void hold(int ms) {
  // The posted client event stops the loop when it fires, so veventProcess() returns once the
  // virtual clock has advanced by the delay.
  vevent* e = veventCreateClient(
      [](vevent*) {
        veventStopProcessing();
        return 1;
      },
      nullptr);
  // The delay is ms times a million, computed in 64 bits so a large ms cannot overflow int.
  veventPostDelayed(e, 0, std::int64_t(ms) * 1'000'000);
  veventProcess();
}
void activate(vwindow* w) {
  // The window must really hold the activation beforehand, or the later loss would not be a change
  // at all.
  win::SetActiveWindow(w->native->hwnd);
  settle();
}
// Another program takes the activation, as either back-end tells it.
void lose() {
  win::backend::InputActivated(nullptr);
  settle();
}
void line(const char* kind, const std::string& left) {
  // Prints 1 or 0 for whether any top grab remains and whether the native capture is still held,
  // then the row's own description.
  std::printf("%s: grab %d capture %d; %s\n", kind, vwindowMSWGetTopGrab() != nullptr, win::GetCapture() != nullptr,
              left.c_str());
  // Flushed at once so each row's output is in place even if a later row stops the process.
  std::fflush(stdout);
}
// The button the user still holds comes up in the other program.
void endRow() {
  // Called only after line(), so the printed state is the one right after the loss and before any
  // release reaches the framework.
  win::test::ResetInput();
  settle();
}

vwindow* host(int width, int height) {
  // The window is placed at (100, 300) with the given size; s16 narrows the size to the rect's
  // 16-bit fields.
  vwindow* w = probehost::host(width, height);
  w->rect = {100, 300, s16(width), s16(height)};
  return w;
}

// ---- Menus: an open pop-up with the pointer on an entry.
void menu() {
  vwindow* w = host(200, 100);
  probehost::show(w);
  activate(w);
  vmenu* m = vmenuCreate();
  for (const char* title : {"Open", "Save"}) {
    vmenuItem* i = vmenuItemCreate(vmenuGetDefaultItemClass());
    vmenuItemSetTitle(i, vscribeLiteral(title));
    vmenuAppendItem(m, i);
  }
  // The menu pops up at root coordinates (400, 500), well away from the host window.
  vmenuPopupAt(m, vwindowGetRoot(), 400, 500);
  settle();
  vrect r;
  // Item index 1 is "Save". A release that committed would therefore show "Save" as chosen.
  vmenuItemListItemRect(&m->items, 1, &r, nullptr);
  move(centre(m, r));
  lose();
  line("menu",
       "open " + std::to_string(vwindowIsOpen(m)) + ", chosen " + (m->selection ? m->selection->title : "none"));
  endRow();
  // The menu is destroyed before the host so nothing under the host still refers to it.
  vinstanceDestroy(m);
  probehost::finish(w);
}

// ---- A pop-down list dropped by a click on its arrow.
std::string codes;
void list() {
  vwindow* w = host(240, 120);
  vcomboboxPopdown* b = vcomboboxPopdownCreate();
  vrect r{10, 80, 150, 20};
  vdialogSetItemRect(b, &r);
  for (const char* text : {"Cherry", "apple", "Banana"}) {
    vcomboboxValue* v = vcomboboxValueCreate();
    vcomboboxValueSetText(v, vscribeCString(text));
    vcomboboxAppendValue(b, v);
  }
  vcomboboxSetNotify(b, [](vcomboboxStandard*, vevent*, int code) { codes += std::to_string(code); });
  vdialogItemListAppend(listOf(w), b);
  probehost::show(w);
  activate(w);
  // The arrow's rect is relative to the combobox; adding the item's bounds puts it in the window's
  // coordinates for centre().
  vrect arrow = b->button->rect;
  arrow.x = s16(arrow.x + b->bounds.x);
  arrow.y = s16(arrow.y + b->bounds.y);
  win::test::Click(centre(w, arrow));
  settle();
  // Taken before lose() so the line can contrast the state before and after the loss.
  bool dropped = vcomboboxPopdownIsOpen(b);
  lose();
  line("pop-down list", "dropped " + std::to_string(dropped) + ", open " + std::to_string(vcomboboxPopdownIsOpen(b)) +
                            ", row " + std::to_string(vcomboboxGetSelectedIndex(b)) + ", codes " + codes);
  endRow();
  probehost::finish(w);
}

// ---- A drag across a list's cells: the selection shows at the release.
std::string selected(vlistview* v) {
  std::string out;
  for (std::int32_t r = 0; r < vlistGetRowCount(v->list); ++r)
    for (std::int32_t c = 0; c < vlistGetColumnCount(v->list); ++c)
      if (vlistIsCellSelected(v->list, v->selection, r, c)) out += std::to_string(r) + std::to_string(c) + " ";
  return out.empty() ? "none" : out.substr(0, out.size() - 1);
}
void listDrag() {
  vwindow* w = host(260, 140);
  vlist* l = vlistCreate();
  // Five rows and four columns keep every index a single digit, so selected() reads unambiguously.
  vlistSetRowCount(l, 5);
  vlistSetColumnCount(l, 4);
  vlistview* v = vlistviewCreate();
  vlistviewSetList(v, l);
  // With no border the cell rects asked for below match where the cells are drawn.
  vdialogSetItemBorder(v, 0);
  vlistviewSetColumnWidth(v, vlistsizeALL_COLUMNS, 48);
  vlistviewSetRowHeight(v, vlistsizeALL_ROWS, 18);
  vrect r{10, 10, 200, 100};
  vdialogSetItemRect(v, &r);
  vdialogItemListAppend(listOf(w), v);
  probehost::show(w);
  activate(w);
  auto cell = [&](int row, int column) {
    vrect c;
    vlistviewGetCellRect(v, row, column, &c);
    return centre(w, c);
  };
  // The press lands on cell (1,1) and the drag goes to (3,2). After the loss the pointer moves to
  // (4,3); a different second selection means the drag kept extending.
  down(cell(1, 1));
  move(cell(3, 2));
  lose();
  std::string after = selected(v);
  move(cell(4, 3));
  line("list drag", "selected " + after + ", the pointer moving on: " + selected(v));
  endRow();
  probehost::finish(w);
  // The list is destroyed only after the host and its view are gone, since the view was set to
  // show it.
  vinstanceDestroy(l);
}

// ---- A slider's thumb dragged.
int notified = 0;
void slider() {
  vwindow* w = host(260, 100);
  vslider* s = vsliderCreate();
  vcontrolSetMax(s, 100);
  vcontrolSetPage(s, 10);
  vcontrolSetValue(s, 20);
  int nw = 0, nh = 0;
  vdialogGetItemNaturalSize(s, &nw, &nh);
  // A natural height of zero or less falls back to 14 rows.
  vrect r{10, 40, 204, s16(nh > 0 ? nh : 14)};
  vdialogSetItemRect(s, &r);
  vdialogSetItemNotify(s, [](vdialogItem*, vevent*) { ++notified; });
  vdialogItemListAppend(listOf(w), s);
  probehost::show(w);
  activate(w);
  // The centre of the slider's indicator rect, which is where the press must land to take the
  // thumb.
  int x = s->indicator.x + s->indicator.width / 2, y = s->indicator.y + s->indicator.height / 2;
  down(screen(w, x, y));
  move(screen(w, x + 60, y));
  // Read after a 60-pixel drag from the start value of 20. The line then reports three things:
  // whether the drag moved it past 20, whether the loss left it there, and whether another 60
  // pixels of motion still moves it.
  std::int32_t dragged = s->value;
  lose();
  std::int32_t after = s->value;
  move(screen(w, x + 120, y));
  line("slider", "moved by the drag " + std::to_string(dragged > 20) + ", left where dragged " +
                     std::to_string(after == dragged) + ", the pointer moving on moves it " +
                     std::to_string(s->value != after));
  endRow();
  probehost::finish(w);
}

// ---- A spinner's arrow held: it steps until the release.
void spinner() {
  vwindow* w = host(260, 100);
  vspinner* s = vspinnerNumericCreate();
  vcontrolSetMax(s, 100);
  // Starting at 0 with a maximum of 100 makes any step show as a value above 0.
  vcontrolSetValue(s, 0);
  vrect r{10, 40, 100, 27};
  vdialogSetItemRect(s, &r);
  vdialogItemListAppend(listOf(w), s);
  probehost::show(w);
  activate(w);
  // The up arrow: the middle of the points its part takes.
  long sx = 0, sy = 0, n = 0;
  // Builds a button-down event at every point of the item and asks part 0's hit test. The hits'
  // average is the press point; for example, hits at x 90 to 99 sum to 945 and give 94. With no
  // hits the divisor is 1 and the point is (0,0).
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      vevent* e = veventCreateButtonDown(nullptr, x, y, 0, 1, 1, 0);
      if (vspinnerGetParts()[0].hitTest(s, e)) sx += x, sy += y, ++n;
      veventDestroy(e);
    }
  down(screen(w, int(sx / (n ? n : 1)), int(sy / (n ? n : 1))));
  // 450 ms of virtual time with the button down lets the held arrow repeat.
  hold(450);
  bool stepped = s->value > 0;
  lose();
  // The value after the loss is kept as text. Another 500 ms then shows whether stepping went on
  // without the button.
  std::string after = std::to_string(s->value);
  hold(500);
  line("spinner", "stepped while held " + std::to_string(stepped) + ", then still " +
                      std::to_string(after == std::to_string(s->value)));
  endRow();
  probehost::finish(w);
}

// ---- The image editor: a tool's shape and the colour pop-up.
struct Editor {
  // These members are initialised in declaration order, before the constructor body runs and wires
  // them together.
  vimged* model = vimgedCreate();
  vdialog* dialog = vdialogCreate();
  vimgedview* view = vimgedviewCreate();
  vdialogItem* swatches = vdialogItemCreate(vimgedutilsGetFgBgItemClass());
  Editor() {
    // 40 by 30 pixels; count() below scans exactly this extent.
    vimage* image = vimageCreateSized(40, 30, 256);
    vimgedSetImage(model, image);
    dialog->rect = {100, 200, 300, 220};
    vrect viewRect{10, 50, 200, 160}, swatchRect{220, 10, 48, 48};
    vdialogSetItemRect(view, &viewRect);
    vdialogSetItemRect(swatches, &swatchRect);
    vdialogAppendItem(dialog, view);
    vdialogAppendItem(dialog, swatches);
    vimgedviewSetEditor(view, model);
    // Zoom 4 makes each image cell several screen pixels wide, so cell centres are distinct
    // points.
    vimgedviewSetZoom(view, 4);
    vimgedutilsSetFgBgItemView(swatches, view);
    vwindowOpen(dialog);
    activate(dialog);
  }
  ~Editor() {
    // The dialog is closed and destroyed before the model it shows, then the queued events are
    // settled.
    vwindowClose(dialog);
    vwindowDestroy(dialog);
    vimgedDestroy(model);
    settle();
  }
  win::POINT cell(int ix, int iy) { return centre(dialog, vimgedviewCellRect(view, ix, iy)); }
  // Counts the pixels equal to value over the whole 40 by 30 image, read through the model's pixel
  // cursor.
  int count(std::uint32_t value) {
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) n += vpixmapCursorGetAt(vimgedGetPixelCursor(model), x, y) == value;
    return n;
  }
  std::string undo() {
    const char* label = nullptr;
    // The label stays null when there is nothing to undo, and then prints "(none)".
    vimgedCanUndo(model, &label);
    return label ? label : "(none)";
  }
};

void imageTool() {
  Editor e;
  vimgedviewSetTool(e.view, vimgedviewRECT);
  vimgedviewSetForeground(e.view, 4);
  down(e.cell(2, 2));
  // 28 is the outline of the 9-by-7 block of cells from (2,2) to (10,8) inclusive: 9 + 9 + 5 + 5.
  move(e.cell(10, 8));
  lose();
  int frame = e.count(4);
  // Moving on to (20,20) after the loss shows whether the shape still follows the pointer. Any
  // count other than the frame means it did.
  move(e.cell(20, 20));
  line("image tool", "rectangle pixels " + std::to_string(frame) + " (its frame 28), " + e.undo() +
                         ", the pointer moving on: " + std::to_string(e.count(4)));
  endRow();
}

void colourPopup() {
  Editor e;
  vimgedviewSetForeground(e.view, 1);
  // The foreground swatch, lower right.
  down(screen(e.dialog, 220 + 40, 10 + 8));
  vwindow* p = vwindowMSWGetTopGrab();
  // Only a pop-up of the colour pop-up class counts as shown; any other top grab does not.
  bool shown = p && p->cls == vimgedutilsGetColorPopupClass();
  // The target is x 95 and y height − 10 in the pop-up's own upward-growing coordinates, so the
  // pointer rests inside the pop-up when the loss comes.
  if (shown) move(screen(p, 2 + 5 * 17 + 8, p->rect.height - 18 + 8));
  lose();
  // A foreground still at 1 means the loss committed no colour from the pop-up.
  line("colour pop-up", "shown " + std::to_string(shown) + ", foreground " + std::to_string(e.view->foreground));
  endRow();
}

// ---- A picture dragged from one window to another.
vdrag* dragging = nullptr;
int drops = 0;
void dragBetween() {
  // The class is spawned once per process. Its button-down starts the drag only when none is
  // current, and returns 1 as handled.
  static vwindowClassRec* sourceClass = [] {
    auto* c = vclassSpawnOf<vwindowClassRec>(vwindowGetDefaultClass());
    vclassSetName(c, vscribeLiteral("probeDragSource"));
    c->handleButtonDown = [](vwindow*, vevent* e) {
      if (!vdragGetCurrent()) vdragStart(dragging, e);
      return 1;
    };
    return c;
  }();
  dragging = vdragCreate();
  dragging->width = dragging->height = 20;
  // The picture is 20 by 20 with its hot spot at the centre.
  dragging->hotX = dragging->hotY = 10;
  vdragSetDrawProc(dragging, [](vdrag*, const vrect* r) { vdrawRectFill(r->x, r->y, r->width, r->height); });
  dragging->drop = [](vdrag*, vwindow*, vwindow*, vevent*) { ++drops; };
  auto* from = static_cast<vwindow*>(vinstanceCreate(sourceClass));
  from->rect = {100, 300, 200, 150};
  vwindow* to = vwindowCreate();
  to->rect = {500, 300, 200, 150};
  vwindowOpen(from);
  vwindowOpen(to);
  activate(from);
  // The press is at the centre of the 200-by-150 source window. The two moves cross into the
  // target and then travel within it.
  down(screen(from, 100, 75));
  move(screen(to, 50, 75));
  move(screen(to, 100, 75));
  // Whether the drag had built its picture before the loss; the line compares it with the picture
  // left afterwards.
  bool shown = dragging->picture != nullptr;
  lose();
  line("drag between windows", "picture shown " + std::to_string(shown) + ", drops " + std::to_string(drops) +
                                   ", dragging " + std::to_string(vdragGetCurrent() != nullptr) + ", picture left " +
                                   std::to_string(dragging->picture != nullptr));
  endRow();
  // The drag goes first, then both windows.
  vinstanceDestroy(dragging);
  vwindowDestroy(from);
  vwindowDestroy(to);
}

// ---- A document dragged by its title bar in the document area: the
// platform's own move loop holds the pointer. The other program takes the
// activation at the loop's first motion; more motion and a release wait
// behind it.
win::HHOOK moveHook = nullptr;
bool lostInLoop = false;
void documentTitle() {
  // In a look without a document area the row still prints a line, so every run has the same
  // number of rows.
  if (!vmainviewIsMDI()) {
    std::printf("document title: no document area in this look\n");
    return;
  }
  vdialog* frame = vdialogCreate();
  frame->rect = {60, 60, 640, 440};
  frame->decoration |= vwindowDECO_TOP_LEVEL | 0x3F;
  vmainview* area = vmainviewCreate();
  vrect all{0, 0, 640, 440};
  vdialogSetItemRect(area, &all);
  vdialogAppendItem(frame, area);
  vwindowOpen(frame);
  vdialog* doc = vdialogCreate();
  doc->rect = {40, 40, 300, 180};
  doc->decoration |= 0x3F;
  vmainviewAddWindow(area, doc);
  vwindowOpen(doc);
  activate(frame);
  win::HWND h = doc->native->hwnd;
  win::RECT before{};
  win::GetWindowRect(h, &before);
  // Starts one pixel below the top at the horizontal centre and walks down until the window
  // reports HTCAPTION, or until it reaches the bottom edge. WM_NCHITTEST takes screen coordinates,
  // as GetWindowRect returns.
  win::POINT title{(before.left + before.right) / 2, before.top + 1};
  while (title.y < before.bottom &&
         win::SendMessageA(h, win::WM_NCHITTEST, 0, win::MAKELPARAM(title.x, title.y)) != win::HTCAPTION)
    ++title.y;
  lostInLoop = false;
  // The message-filter hook sees messages pumped by the modal move loop under MSGF_MOVE. Returning
  // 0 lets each message go on as usual.
  moveHook = win::SetWindowsHookA(win::WH_MSGFILTER, [](int code, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
    const auto* m = reinterpret_cast<const win::MSG*>(lp);
    if (code == win::MSGF_MOVE && m->message == win::WM_MOUSEMOVE && !lostInLoop) {
      lostInLoop = true;
      win::backend::InputActivated(nullptr);
    }
    return 0;
  });
  // Without coalescing both moves reach the loop separately. The first triggers the loss and the
  // second is the extra motion waiting behind it.
  win::test::SetMouseCoalescing(false);
  // No settle between these events: all of them are queued before the move loop runs, and settle()
  // runs the loop over them.
  win::test::MouseDown(title);
  win::test::MouseMove({title.x + 30, title.y + 20});
  win::test::MouseMove({title.x + 90, title.y + 60});
  win::test::MouseUp({title.x + 90, title.y + 60});
  settle();
  // Unhooked before teardown so later rows run without the filter.
  win::UnhookWindowsHookEx(moveHook);
  win::RECT after{};
  win::GetWindowRect(h, &after);
  line("document title", "lost in the move loop " + std::to_string(lostInLoop) + ", moved by " +
                             std::to_string(after.left - before.left) + "," + std::to_string(after.top - before.top));
  endRow();
  // The document leaves the area and is destroyed before the frame that holds the area.
  vmainviewRemoveWindow(area, doc);
  vwindowClose(doc);
  vinstanceDestroy(doc);
  vwindowClose(frame);
  vinstanceDestroy(frame);
  settle();
}

// ---- A modal window grabbing under "modalgrab": it stays modal.
void modal() {
  vdialog* d = vdialogCreate();
  d->rect = {200, 200, 200, 100};
  vwindowOpen(d);
  activate(d);
  // Modal is begun only after activation so the loss that follows meets a modal grab.
  vwindowMSWBeginModal(d);
  lose();
  line("modal window", "still its grab " + std::to_string(vwindowMSWGetTopGrab() == d));
  vwindowMSWEndModal(d);
  vwindowClose(d);
  vinstanceDestroy(d);
  settle();
}

// ---- A control that acts on its release, held in a dialog when the
// activation goes: the pointer stays where the release would act, and the
// user lets go there after the loss.
int pressNotified = 0;
// Builds a fresh three-item menu, since each control takes a menu of its own.
vmenu* threeItems() {
  vmenu* m = vmenuCreate();
  for (const char* title : {"One", "Two", "Three"}) {
    vmenuItem* i = vmenuItemCreate(vmenuGetDefaultItemClass());
    vmenuItemSetTitle(i, vscribeLiteral(title));
    vmenuAppendItem(m, i);
  }
  return m;
}
enum class Kind { button, control };
bool drawnPressed(Kind kind, vdialogItem* item) {
  // Buttons keep the pressed state in buttonFlags and other controls in controlFlags, so the kind
  // picks the cast.
  if (kind == Kind::button) return (static_cast<vbutton*>(item)->buttonFlags & vbuttonPRESSED) != 0;
  return (static_cast<vcontrol*>(item)->controlFlags & vcontrolPRESSED) != 0;
}
// The second item of the menu open above everything, under the pointer.
std::string pointAtOpenMenu() {
  vwindow* top = vwindowMSWGetTopGrab();
  // Returns "no menu" when the top grab is missing or is not a menu, leaving the pointer where it
  // was.
  if (!top || !vclassIsSubclass(top->cls, vmenuGetDefaultClass())) return "no menu";
  auto* m = static_cast<vmenu*>(top);
  vrect r;
  vmenuItemListItemRect(&m->items, 1, &r, nullptr);
  move(centre(m, r));
  return "menu shown";
}
// Builds a dialog around the item, presses its centre and records whether it looks held. It takes
// the state after the loss, then releases at the same point and takes the state again, so both
// halves print on one line.
void heldPress(const char* what, Kind kind, vdialogItem* item, bool menu) {
  pressNotified = 0;
  vdialog* d = vdialogCreate();
  d->rect = {100, 200, 300, 160};
  vdialogSetItemNotify(item, [](vdialogItem*, vevent*) { ++pressNotified; });
  vdialogAppendItem(d, item);
  vwindowOpen(d);
  activate(d);
  win::POINT at = centre(d, item->rect);
  down(at);
  // Any grab counts as held as well, covering controls that open a menu instead of drawing
  // themselves pressed.
  bool held = drawnPressed(kind, item) || vwindowMSWGetTopGrab();
  // Runs before lose(), so the pointer is already over the menu's second entry when the activation
  // goes.
  std::string shown = menu ? ", " + pointAtOpenMenu() : "";
  auto value = [&] {
    std::string out;
    if (kind == Kind::control) out += ", value " + std::to_string(static_cast<vcontrol*>(item)->value);
    // Controls with a menu also report the title chosen in it, or "none".
    if (vmenu* m = vdialogGetItemMenu(item))
      out += std::string(", chosen ") + (m->selection ? m->selection->title : "none");
    return out;
  };
  lose();
  std::string left = "held " + std::to_string(held) + shown + ", notified " + std::to_string(pressNotified) + value() +
                     ", drawn pressed " + std::to_string(drawnPressed(kind, item));
  win::test::MouseUp(at);
  settle();
  line(what, left + "; let go there: notified " + std::to_string(pressNotified) + value());
  endRow();
  vwindowClose(d);
  vwindowDestroy(d);
  settle();
}

vdialogItem* titled(vdialogItem* item, const char* title, int width, int height) {
  vdialogSetItemTitle(item, vscribeLiteral(title));
  // Every item sits at (20, 60) in the dialog; only its size varies.
  vrect r{20, 60, std::int16_t(width), std::int16_t(height)};
  vdialogSetItemRect(item, &r);
  return item;
}

// A palette's item acts on the release that commits the selection.
int paletteActions = 0;
void heldPaletteItem() {
  paletteActions = 0;
  vdialog* d = vdialogCreate();
  d->rect = {100, 200, 300, 160};
  vpalette* p = vpaletteCreate();
  for (int k = 0; k < 3; ++k) {
    vpaletteItem* i = vpaletteItemCreate();
    vpaletteItemSetAction(i, [](vpalette*, vpaletteItem*) { ++paletteActions; });
    vpaletteAppendItem(p, i);
  }
  // With three columns the three items fill one row, so cell (0,2) is the third item.
  vpaletteSetColumns(p, 3);
  vrect r{20, 60, 120, 40};
  vdialogSetItemRect(p, &r);
  vdialogAppendItem(d, p);
  vwindowOpen(d);
  activate(d);
  vpaletteSelectItem(p, vpaletteGetItemAt(p, 0));
  // The counter is reset after the setup selection, so only actions from the held press are
  // reported.
  paletteActions = 0;
  vrect cell;
  vlistviewGetCellRect(p, 0, 2, &cell);
  win::POINT at = centre(d, cell);
  down(at);
  auto chosen = [&] {
    return "actions " + std::to_string(paletteActions) + ", selected " +
           std::to_string(vpaletteIndexOfItem(p, vpaletteGetSelectedItem(p)));
  };
  lose();
  std::string left = chosen();
  win::test::MouseUp(at);
  settle();
  line("palette", left + "; let go there: " + chosen());
  endRow();
  vwindowClose(d);
  vwindowDestroy(d);
  settle();
}

void presses() {
  // Each control gets its own dialog through heldPress. The option menu and the menu button pass
  // true so the pointer is moved onto their open menu.
  heldPress("push button", Kind::button, titled(vbuttonCreate(), "OK", 90, 30), false);
  vbutton* confirm = vbuttonCreate();
  vbuttonSetDefault(confirm, 1);
  heldPress("default button", Kind::button, titled(confirm, "Clear", 90, 30), false);
  vcontrol* check = vcontrolToggleCreate();
  heldPress("check box", Kind::control, titled(check, "Enabled", 120, 24), false);
  vcontrol* radio = vcontrolToggleCreate();
  vcontrolSetExclusive(radio, 1);
  heldPress("radio button", Kind::control, titled(radio, "Hex", 120, 24), false);
  vcontrol* option = vcontrolOptionMenuCreate();
  vdialogSetItemMenu(option, threeItems());
  heldPress("option menu", Kind::control, titled(option, "", 120, 28), true);
  vbutton* withMenu = vbuttonCreate();
  vdialogSetItemMenu(withMenu, threeItems());
  // (Open Look's Select on it previews the menu's default item in the
  // button, which its release chooses; no menu shows.)
  heldPress("menu button", Kind::button, titled(withMenu, "More", 90, 30), true);
  heldPaletteItem();
}

int probeMain(int argc, char** argv) {
  // Set in the default dictionary before the widgets start up.
  vprefSetString(vprefGetDefaultDict(), vscribeLiteral("modalgrab"), "1");
  vwidgetsStartup(argc, argv);
  // The virtual clock makes hold() advance time without real waiting.
  win::UseVirtualClock(true);
  // Only the last argument is checked, leaving "-laf LOOK" ahead of it for start-up.
  if (argc > 1 && std::string(argv[argc - 1]) == "presses") {
    presses();
    return 0;
  }
  for (void (*row)() :
       {menu, list, listDrag, slider, spinner, imageTool, colourPopup, dragBetween, documentTitle, modal})
    row();
  return 0;
}

}  // namespace

// vsysMain runs probeMain with the program's arguments.
int main(int argc, char** argv) { vsysMain(argc, argv, probeMain); }
