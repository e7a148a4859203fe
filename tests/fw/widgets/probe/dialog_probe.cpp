// One dialog in a program of its own per look (the classes take the look
// they are built in): titled boxes, a group on its grid, a flat container
// with the focused default button, an exclusive group and a scrolled
// container, drawn active in the headless window system.
//   dialog_probe [-laf LOOK] OUT    the dialog's picture as a PNG
//   dialog_probe [-laf LOOK] -live  the dialog on the display until the
//                                   program is ended, the sliders' values
//                                   printed as they change (to try it by hand)
//   dialog_probe [-laf LOOK] -colors a button's background and shadow colours in
//                                   an open dialog
//   dialog_probe [-laf LOOK] -drag  two windows on the display: a press in the
//                                   left one drags a picture; drops are printed
//   dialog_probe [-laf LOOK] -ring  a confirm dialog left and made active
//                                   again, an item of each kind held when the
//                                   activation goes: one line per kind, where
//                                   the default emphasis is and whether the
//                                   window shows what drawing it afresh shows
//   dialog_probe [-laf LOOK] -letgo the same dialog active, each button
//                                   pressed and let go off it: one line per
//                                   button, as -ring has them
//   dialog_probe [-laf LOOK] -letgo-focused
//                                   the same, each button focused first, and
//                                   Apply focused, clicked and pressed by Space
//   dialog_probe [-laf LOOK] -tab   the same dialog, Tab pressed once per
//                                   item: one line per press, as -ring has them
//   dialog_probe [-laf LOOK] -buttons OUT
//                                   a dialog of two buttons, OK the default
//                                   and focused, active: its picture as a PNG
//   dialog_probe [-laf LOOK] -relook LOOK2 MODE...
//                                   LOOK2 chosen by the preference once the
//                                   classes were built in LOOK, then MODE
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fw/core/event.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/msw.h"
#include "fw/widgets/choosers/confirm.h"
#include "fw/widgets/controls/button.h"
#include "fw/widgets/controls/slider.h"
#include "fw/widgets/controls/toggle.h"
#include "fw/widgets/dialog/container.h"
#include "fw/widgets/dialog/dialog.h"
#include "fw/widgets/look/laf.h"
#include "fw/gui/window/window_event.h"
#include "fw/widgets/lists/listitem.h"
#include "fw/widgets/menus/drag.h"
#include "fw/widgets/startup.h"
#include "platform/backend/input.h"
#include "platform/win/test.h"

namespace {

std::int16_t s16(int v) { return std::int16_t(v); }

void settle() {
  veventMSWDrainMessages();
  veventProcessPending(1, 0);
  veventMSWDrainMessages();
}

template <typename T>
T* placed(T* item, int x, int y, int w, int h) {
  vrect r{s16(x), s16(y), s16(w), s16(h)};
  vdialogSetItemRect(item, &r);
  return item;
}

vdialogItem* label(const char* title) {
  vdialogItem* l = vdialogItemCreate(vdialogLabelItemGetDefaultClass());
  vdialogSetItemTitle(l, vscribeLiteral(title));
  return l;
}

vcontainer* box(vcontainerClassRec* cls, const char* title, int x, int y, int w, int h) {
  vcontainer* c = placed(vcontainerCreate(cls), x, y, w, h);
  if (title) vdialogSetItemTitle(c, vscribeLiteral(title));
  return c;
}

void announce(vdialogItem* item, vevent*) {
  std::printf("value %d\n", int(static_cast<vcontrol*>(item)->value));
  std::fflush(stdout);
}

// The dialog drawn afresh, saved as a PNG, then closed.
int shot(vdialog* d, const char* out) {
  vwindowInvalAll(d, 0);
  settle();
  int status = win::test::WindowPng(d->native->hwnd, out) ? 0 : 1;
  vwindowClose(d);
  vinstanceDestroy(d);
  settle();
  return status;
}

int picture(const char* out) {
  bool live = std::string(out) == "-live";
  vdialog* d = vdialogCreate();
  d->rect = {40, 40, 320, 230};
  vwindowSetTitleScribe(d, vscribeLiteral("Containers"));

  vcontainer* group = box(vcontainerGroupGetDefaultClass(), "Group", 10, 115, 145, 105);
  for (const char* t : {"One", "Two", "Three", "Four", "Five"}) vcontainerAppendItem(group, label(t));

  vcontainer* flat = box(vcontainerGetDefaultClass(), "Flat", 165, 115, 145, 105);
  vcontainerSetFlat(flat, 1);
  vbutton* ok = placed(vbuttonCreate(), 10, 45, 55, 24);
  vdialogSetItemTitle(ok, vscribeLiteral("OK"));
  vbutton* cancel = placed(vbuttonCreate(), 75, 45, 55, 24);
  vdialogSetItemTitle(cancel, vscribeLiteral("Cancel"));
  vcontainerAppendItem(flat, ok);
  vcontainerAppendItem(flat, cancel);
  vdialogItemListSetConfirmItem(flat->items, ok);
  vcontainerClassOf(flat)->setDefaultFocusItem(flat, ok);

  vcontainer* choice = box(vcontainerExclusiveGroupGetDefaultClass(), "Choice", 10, 10, 145, 95);
  for (int i = 0; i < 2; ++i) {
    vslider* s = vsliderCreate();
    vcontrolSetMax(s, 10);
    vcontainerAppendItem(choice, s);
    if (live) vdialogSetItemNotify(s, announce);  // in place of the group's
  }
  vcontainerSetSelection(choice, vdialogItemListAt(choice->items, 1));

  vcontainer* scrolled = box(vcontainerGetDefaultClass(), nullptr, 165, 10, 145, 95);
  vcontainerSetScrollY(scrolled, 1);
  for (int i = 0; i < 5; ++i) {
    static const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    vcontainerAppendItem(scrolled, placed(label(names[i]), 8, 104 - 24 * i, 90, 18));
  }

  for (vcontainer* c : {group, flat, choice, scrolled}) vdialogAppendItem(d, c);
  vdialogSetDefaultFocusItem(d, flat);
  vwindowOpen(d);
  vrect contents{scrolled->content.x, s16(scrolled->content.y + scrolled->content.height - 130),
                 scrolled->content.width, 130};
  vcontainerSetBounds(scrolled, &contents);
  win::SetActiveWindow(d->native->hwnd);
  win::SetFocus(d->native->hwnd);
  settle();
  if (live) {
    veventProcess();
    return 0;
  }
  return shot(d, out);
}

int buttons(const char* out) {
  vdialog* d = vdialogCreate();
  d->rect = {40, 40, 200, 60};
  vbutton* ok = placed(vbuttonCreate(), 20, 18, 70, 29);
  vdialogSetItemTitle(ok, vscribeLiteral("OK"));
  vbutton* cancel = placed(vbuttonCreate(), 110, 18, 70, 29);
  vdialogSetItemTitle(cancel, vscribeLiteral("Cancel"));
  vdialogAppendItem(d, ok);
  vdialogAppendItem(d, cancel);
  vdialogItemListSetConfirmItem(vdialogGetItemList(d), ok);
  vdialogSetDefaultFocusItem(d, ok);
  vwindowOpen(d);
  win::SetActiveWindow(d->native->hwnd);
  win::SetFocus(d->native->hwnd);
  settle();
  return shot(d, out);
}

int colors() {
  vdialog* d = vdialogCreate();
  d->rect = {40, 40, 200, 100};
  vbutton* b = placed(vbuttonCreate(), 10, 10, 60, 24);
  vdialogAppendItem(d, b);
  vwindowOpen(d);
  settle();
  for (int index : {2, 4, 6}) {
    unsigned r = 0, g = 0, bl = 0;
    vcolorGetSpecRGB(&vdialogGetItemColor(b, index)->desc, &r, &g, &bl);
    std::printf("%s%02x%02x%02x", index == 2 ? "background " : index == 4 ? " top " : " bottom ", r >> 8, g >> 8, bl >> 8);
  }
  std::printf("\n");
  vwindowClose(d);
  vinstanceDestroy(d);
  return 0;
}

// ---- The default emphasis of a dialog the activation leaves and comes
// back to, an item held meanwhile.
win::POINT onScreen(vwindow* w, vdialogItem* item) {
  vrect r = item->rect;
  vdialogItemListTransformRect(item->owner, &r);
  win::POINT p{r.x + r.width / 2, w->rect.height - 1 - (r.y + r.height / 2)};
  win::ClientToScreen(w->native->hwnd, &p);
  return p;
}

// The innermost item a list's emphasis or Return goes to, through containers.
vdialogItem* innermost(vdialogItem* item) {
  while (item && vcontainerIsContainer(item))
    item = vdialogItemListGetCurrentConfirmItem(vcontainerGetItemList(static_cast<vcontainer*>(item)));
  return item;
}

// The items drawn with the emphasis, through containers.
std::string emphasized(vdialogItemList* l) {
  std::string out;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (vcontainerIsContainer(item)) {
      out += emphasized(vcontainerGetItemList(static_cast<vcontainer*>(item)));
    } else if (item->flags & vdialogItemDEFAULT) {
      out += std::string(out.empty() ? "" : " ") + item->tag;
    }
  }
  return out;
}

// Whether the window shows what a whole redraw draws (it is redrawn).
int asDrawnAfresh(vwindow* w) {
  win::test::Image shown = win::test::WindowImage(w->native->hwnd);
  vwindowInvalAll(w, 0);
  settle();
  return shown.px == win::test::WindowImage(w->native->hwnd).px ? 1 : 0;
}

// The buttons the user tells apart by their edges: along the middle row,
// from outside the ring room to 2 pixels in on either side (short of the
// title and the focus mark), a button's pixels against the other buttons';
// "none" when they all look alike.
std::string shown(vconfirm* c) {
  const win::test::Image image = win::test::WindowImage(c->native->hwnd);
  auto pixel = [&](int x, int y) {
    return x < 0 || y < 0 || x >= image.width || y >= image.height
               ? 0xFFFFFFFFu
               : image.px[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] & 0xFFFFFF;
  };
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> edges;
  for (int i = 0; i < vdialogItemListCount(c->buttons->items); ++i) {
    vdialogItem* b = vdialogItemListAt(c->buttons->items, i);
    vrect r = b->rect;
    vdialogItemListTransformRect(b->owner, &r);
    const int ring = vdialogItemClassOf(b)->defaultInset, row = image.height - 1 - (r.y + r.height / 2);
    std::vector<std::uint32_t> px;
    for (int x = r.x - ring - 1; x < r.x + 2; ++x) px.push_back(pixel(x, row));
    for (int x = r.x + r.width - 2; x <= r.x + r.width + ring; ++x) px.push_back(pixel(x, row));
    edges.emplace_back(b->tag ? b->tag : "?", px);
  }
  std::string out;
  for (const auto& [tag, px] : edges) {
    int alike = 0;
    for (const auto& other : edges) alike += other.second == px;
    if (alike == 1) out += (out.empty() ? "" : " ") + tag;
  }
  return out.empty() ? "none" : out;
}

std::string emphasis(vconfirm* c) {
  std::string on = emphasized(vdialogGetItemList(c));
  return "emphasis " + (on.empty() ? std::string("none") : on) + ", shown " + shown(c) + ", as drawn afresh " +
         std::to_string(asDrawnAfresh(c));
}

vdialogItem* tagged(vdialogItem* item, const char* tag, const char* title, int x, int y, int w, int h) {
  item->tag = vnameInternLiteral(tag);
  vdialogSetItemTitle(item, vscribeLiteral(title));
  return placed(item, x, y, w, h);
}

// A confirm dialog with OK, Cancel and Apply, a list (where the keyboard
// starts, as in a chooser), a check box and a radio button, active; "focus"
// lets the buttons take the focus on a press.
vconfirm* ringDialog(bool focus) {
  vconfirm* c = vconfirmCreate();
  vconfirmShowApply(c, 1);
  c->rect = {100, 200, 320, 200};
  c->dialogFlags &= std::uint16_t(~vdialogSIZE_PENDING);
  vlistitem* list = vlistitemCreate();
  for (int row = 0; row < 3; ++row) vliststrSetCellScribed(vlistitemGetList(list), row, 0, vscribeLiteral("#1"));
  vdialogAppendItem(c, tagged(list, "List", "", 10, 60, 140, 120));
  vdialogAppendItem(c, tagged(vcontrolToggleCreate(), "Check", "Check", 170, 150, 120, 24));
  vcontrol* radio = vcontrolToggleCreate();
  vcontrolSetExclusive(radio, 1);
  vdialogAppendItem(c, tagged(radio, "Radio", "Radio", 170, 110, 120, 24));
  vdialogSetDefaultFocusItem(c, list);
  if (focus) {
    vdialogItemClassOf(c->buttons)->setClickFocus(c->buttons, 1);
    for (int i = 0; i < vdialogItemListCount(c->buttons->items); ++i) {
      vdialogItem* b = vdialogItemListAt(c->buttons->items, i);
      vdialogItemClassOf(b)->setClickFocus(b, 1);
    }
  }
  vwindowOpen(c);
  win::SetActiveWindow(c->native->hwnd);
  settle();
  return c;
}

vdialogItem* itemTagged(vconfirm* c, const char* tag) {
  vdialogItem* item = vdialogFindItem(c, vnameInternLiteral(tag));
  return item ? item : vconfirmFindButton(c, vnameInternLiteral(tag));
}

vdialogItem* returnConfirms(vconfirm* c) {
  return innermost(vdialogItemListGetCurrentConfirmItem(vdialogGetItemList(c)));
}

// "held" is the item pressed and held when another program takes the
// activation (none: the switch alone).
void ringRow(const char* what, const char* held, bool focus) {
  vconfirm* c = ringDialog(focus);
  vdialogItem* item = held ? itemTagged(c, held) : nullptr;
  win::POINT at = item ? onScreen(c, item) : win::POINT{};
  if (item) win::test::MouseDown(at);
  settle();
  const int pressed = vwindowMSWGetTopGrab() != nullptr || win::GetCapture() != nullptr;
  win::backend::InputActivated(nullptr);
  settle();
  std::string away = emphasis(c);
  // The user lets go in the other program.
  win::test::ResetInput();
  settle();
  win::SetActiveWindow(c->native->hwnd);
  settle();
  vdialogItem* confirms = returnConfirms(c);
  std::printf("%s: held %d; away: %s; back: Return confirms %s, %s\n", what, pressed, away.c_str(),
              confirms ? confirms->tag : "nothing", emphasis(c).c_str());
  vwindowClose(c);
  vinstanceDestroy(c);
  settle();
}

int ring() {
  ringRow("the switch alone", nullptr, false);
  for (const char* held : {"Ok", "Cancel", "Apply", "Check", "Radio", "List"}) ringRow(held, held, false);
  ringRow("Cancel taking the focus", "Cancel", true);
  return 0;
}

// A button pressed and let go in the active dialog, 200 pixels below it
// (the press taken back), or on it ("clicked"), or pressed by Space;
// "focused" gives it the keyboard first, and so the emphasis in the looks
// whose buttons take Return.
int applied = 0;
enum class LetGo { off, on, space };
void letGoRow(const char* held, bool focused, LetGo how) {
  vconfirm* c = ringDialog(false);
  vconfirmSetApply(c, [](vconfirm*, vevent*) { return ++applied, 1; });
  applied = 0;
  vdialogItem* button = itemTagged(c, held);
  if (focused) {
    vdialogItemListSetFocusItem(c->buttons->items, button);
    vdialogSetFocusItem(c, c->buttons);
    settle();
  }
  win::POINT at = onScreen(c, button), off{at.x, at.y + 200};
  std::string press;
  if (how == LetGo::space) {
    win::test::KeyDown(win::VK_SPACE);
    win::test::KeyUp(win::VK_SPACE);
    // On the virtual clock the timed click runs before a stop posted later.
    vevent* stop = veventCreateClient(
        [](vevent*) {
          veventStopProcessing();
          return 1;
        },
        nullptr);
    veventPostDelayed(stop, 0, 100'000'000);
    veventProcess();
  } else {
    win::test::MouseDown(at);
    settle();
    // Drawn afresh while held too, so that the release goes from a button
    // drawn whole in its pressed state.
    press = std::string(" held ") + (vwindowMSWGetTopGrab() || win::GetCapture() ? "1" : "0") +
            ", as drawn afresh " + std::to_string(asDrawnAfresh(c)) + ";";
    if (how == LetGo::off) win::test::MouseMove(off);
    settle();
    win::test::MouseUp(how == LetGo::off ? off : at);
    settle();
  }
  const char* names[] = {"moved off", "clicked", "by Space"};
  vdialogItem* confirms = returnConfirms(c);
  std::printf("%s %s%s:%s open %d, applied %d; Return confirms %s, %s\n", held, names[int(how)],
              focused ? ", focused" : "", press.c_str(), vwindowIsOpen(c), applied,
              confirms ? confirms->tag : "nothing", emphasis(c).c_str());
  vwindowClose(c);
  vinstanceDestroy(c);
  settle();
}

int letGo(bool focused) {
  win::UseVirtualClock(true);
  for (const char* held : {"Ok", "Cancel", "Apply"}) letGoRow(held, focused, LetGo::off);
  if (focused) {
    letGoRow("Apply", true, LetGo::on);
    letGoRow("Apply", true, LetGo::space);
  }
  return 0;
}

// Tab pressed once per item of the active dialog: one line per press, the
// item with the keyboard, where the emphasis is and whether the window
// shows what drawing it afresh shows.
int tabs() {
  vconfirm* c = ringDialog(false);
  for (int i = 0; i < 6; ++i) {
    win::test::KeyDown(win::VK_TAB);
    win::test::KeyUp(win::VK_TAB);
    settle();
    vdialogItem* focus = vdialogGetFocusItem(c);
    while (focus && vcontainerIsContainer(focus))
      focus = vdialogItemListGetFocusItem(vcontainerGetItemList(static_cast<vcontainer*>(focus)));
    std::printf("Tab to %s: %s\n", focus ? focus->tag : "nothing", emphasis(c).c_str());
  }
  vwindowClose(c);
  vinstanceDestroy(c);
  settle();
  return 0;
}

vdrag* dragging = nullptr;
vwindowClassRec* dragSourceClass() {
  static vwindowClassRec* c = [] {
    auto* r = vclassSpawnOf<vwindowClassRec>(vwindowGetDefaultClass());
    vclassSetName(r, vscribeLiteral("probeDragSource"));
    r->handleButtonDown = [](vwindow*, vevent* e) {
      if (!vdragGetCurrent()) vdragStart(dragging, e);
      return 1;
    };
    return r;
  }();
  return c;
}

int liveDrag() {
  dragging = vdragCreate();
  dragging->width = 40;
  dragging->height = 30;
  dragging->hotX = 20;
  dragging->hotY = 15;
  vdragSetDrawProc(dragging, [](vdrag*, const vrect* r) {
    vdrawSetColor(vcolorGetBlack());
    vdrawRectFill(r->x, r->y, r->width, r->height);
  });
  dragging->drop = [](vdrag*, vwindow*, vwindow* target, vevent* e) {
    std::printf("dropped on %s at %d,%d\n", target->title ? target->title : "?", veventGetX(e),
                veventGetY(e));
    std::fflush(stdout);
  };
  auto* from = static_cast<vwindow*>(vinstanceCreate(dragSourceClass()));
  from->rect = {100, 500, 300, 250};
  vwindowSetTitleScribe(from, vscribeLiteral("From"));
  vwindow* to = vwindowCreate();
  to->rect = {600, 500, 300, 250};
  vwindowSetTitleScribe(to, vscribeLiteral("To"));
  vwindowOpen(from);
  vwindowOpen(to);
  veventProcess();
  return 0;
}

int probeMain(int argc, char** argv) {
  vwidgetsStartup(argc, argv);
  int count = 0;
  char** args = nullptr;
  vprefGetArgs(&count, &args);
  if (count > 2 && std::string(args[1]) == "-relook") {
    vprefSetString(vprefGetDefaultDict(), vscribeLiteral("laf"), args[2]);
    _vlafRebuildCurrent();
    count -= 2;
    args += 2;
  }
  bool live = count > 1 && (std::string(args[1]) == "-live" || std::string(args[1]) == "-drag");
  win::UseVirtualClock(!live);
  int status = 2;
  if (count > 1 && std::string(args[1]) == "-drag") status = liveDrag();
  else if (count > 1 && std::string(args[1]) == "-colors") status = colors();
  else if (count > 1 && std::string(args[1]) == "-ring") status = ring();
  else if (count > 1 && std::string(args[1]) == "-letgo") status = letGo(false);
  else if (count > 1 && std::string(args[1]) == "-letgo-focused") status = letGo(true);
  else if (count > 1 && std::string(args[1]) == "-tab") status = tabs();
  else if (count > 2 && std::string(args[1]) == "-buttons") status = buttons(args[2]);
  else if (count > 1) status = picture(args[1]);
  else
    std::fprintf(stderr, "usage: dialog_probe [-laf LOOK] [-relook LOOK] OUT|-live|-drag|-colors|-ring|-letgo|"
                         "-letgo-focused|-tab|-buttons OUT\n");
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) { vsysMain(argc, argv, probeMain); }
