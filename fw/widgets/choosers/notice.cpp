#include "fw/widgets/choosers/notice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/font.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window_event.h"
#include "fw/text/selection.h"
#include "fw/widgets/controls/slider.h"
#include "fw/widgets/look/laf.h"

namespace {

std::int16_t s16(int v) { return std::int16_t(v); }
int rounded(vfixed v) { return int((std::int64_t(v) + 0x8000) >> 16); }

struct NoticeState {
  vnoticeClassRec* cls;
  int lookId;
  vclass* barBase;          // the scroll bar class the text's bar came with
  vsliderClassRec* barCls;  // spawned from it
};
void** stateSlot = nullptr;
NoticeState* state();
int lookId() { return state()->lookId; }
bool windowsLook() { return lookId() == vlafWINDOWS || lookId() == vlafWIN95; }

vconfirmClassRec* super() { return vconfirmGetDefaultClass(); }
vnotice* asN(vinstance* o) { return static_cast<vnotice*>(o); }
// The look keeps its images, which come with its resources (they may load
// after the class is built, and go when the look is built again).
vimage* warning() { return vlafGetNoticeImage(0); }
vimage* caution() { return vlafGetNoticeImage(1); }
bool isDefaultIcon(const vimage* image) { return image && (image == warning() || image == caution()); }

// ---- The text and icon items.
void takeItems(vnotice* n) {
  n->items->focus = -1;
  if (n->iconItem) vobjectListRemove(n->items, n->iconItem);
  if (n->text) vobjectListRemove(n->items, n->text);
}
void addItems(vnotice* n) {
  if (n->iconItem) vdialogAppendItem(n, n->iconItem);
  if (n->text) vdialogAppendItem(n, n->text);
}
void remakeIconItem(vnotice* n) {
  if (n->iconItem) vinstanceDestroy(n->iconItem);
  n->iconItem = nullptr;
  if (!n->icon) return;
  n->iconItem = vdialogItemCreate(vdialogBoxItemGetDefaultClass());
  vdialogSetItemBorder(n->iconItem, 0);
  vdialogSetItemImage(n->iconItem, n->icon);
  vrect r{0, 0, s16(n->icon->width), s16(n->icon->height)};
  vdialogSetItemRect(n->iconItem, &r);
}
void rebuildItems(vnotice* n) {
  takeItems(n);
  remakeIconItem(n);
  addItems(n);
}
int justification() { return lookId() == vlafOPEN_LOOK ? 2 : 0; }
void makeText(vnotice* n) {
  n->text = vtextitemCreate();
  vtextitemMakeStatic(n->text);
  vtextitemSetJustification(n->text, justification());
}
void forgetOwnedIcon(vnotice* n) {
  if ((n->noticeFlags & vnoticeICON_OWNED) && n->icon) vimageDestroy(n->icon);
  n->noticeFlags &= std::uint16_t(~vnoticeICON_OWNED);
  n->icon = nullptr;
}

// ---- Sizes.
struct Margins {
  int x, y, width, height, grow;
};
Margins margins() {
  switch (lookId()) {
    case vlafWINDOWS: return {22, 0, 44, 22, 44};
    case vlafWIN95: return {11, 5, 18, 22, 22};
    default: return {10, 10, 20, 20, 20};
  }
}
int gap() {
  switch (lookId()) {
    case vlafWINDOWS: return 22;
    case vlafWIN95: return 11;
    default: return 10;
  }
}
int iconWidth(vnotice* n) { return n->icon ? n->icon->width : 0; }
int iconHeight(vnotice* n) { return n->icon ? n->icon->height : 0; }

void sizeText(vtextitem* t, int width, int height) {
  vrect r = t->rect;
  r.width = s16(width);
  r.height = s16(height);
  vdialogSetItemRect(t, &r);
  if (t->text) vtextRecalculate(t->text);
}
std::int32_t lines(vtextitem* t) { return t->text ? t->text->lineCount : 0; }
void naturalOf(vtextitem* t, int* w, int* h) { vdialogGetItemNaturalSize(t, w, h); }

// The height that shows every row at this width, laid out as the item lays
// its text out to draw it; the item is left at that width.
int neededHeight(vtextitem* t, int width) {
  sizeText(t, width, t->rect.height);
  int w = 0, h = 0;
  naturalOf(t, &w, &h);
  return h;
}


// The most the text may take beside the icon and with the buttons, so that
// the window stays on the screen.
void textRoom(vnotice* n, int* width, int* height) {
  int sw = 0, sh = 0, bw = 0, bh = 0;
  _vnoticeScreenRoom(n, &sw, &sh);
  super()->getNaturalSize(n, &bw, &bh);
  bool column = (n->confirmFlags & vconfirmCOLUMN) != 0;
  int g = n->icon ? gap() : 0;
  *width = sw - margins().grow - iconWidth(n) - g - (column ? bw : 0);
  *height = sh - margins().grow - (column ? 0 : bh);
}

// The text view's bar runs to the line count with the whole rows shown as
// its thumb, which leaves the last row below the view: an ordinary view
// shows it in part there, but the notice cuts its text at whole rows. The
// notice's bar reaches one row further, so its far end shows the last row.
void reachLastRow(vcontrol* bar, std::int32_t max) {
  static_cast<vsliderClassRec*>(state()->barBase)->setMax(bar, max + 1);
}
void takeBar(vslider* bar) {
  NoticeState* st = state();
  if (!bar || bar->cls == st->barCls) return;
  if (bar->cls != st->barBase) {
    st->barBase = bar->cls;
    st->barCls = vclassSpawnOf<vsliderClassRec>(bar->cls);
    st->barCls->setMax = reachLastRow;
  }
  bar->cls = st->barCls;
}

// A text taller than the screen leaves room for shows whole rows and
// scrolls: the item gets a vertical bar beside rows wrapped as before.
void keepOnScreen(vnotice* n, int* width, int* height) {
  vtextitem* t = n->text;
  int roomW = 0, roomH = 0;
  textRoom(n, &roomW, &roomH);
  if (*height <= roomH) return;
  int need = neededHeight(t, *width);
  *height = std::max(1, roomH);
  if (need > *height) {
    int before = t->content.width;
    vtextviewSetVertBar(t, 1);
    takeBar(t->vertBar);
    sizeText(t, *width, *height);
    *width += before - t->content.width;
    sizeText(t, *width, *height);
    int room = vtextviewGetTextArea(t)->height, rows = 0;
    for (std::int32_t k = 1; k <= lines(t); ++k) {
      vtextLineInfo info{};
      vtextGetLineInfo(t->text, k, &info);
      if (rows + info.height > room) break;
      rows += info.height;
    }
    if (rows > 0) *height -= room - rows;
  }
  sizeText(t, *width, *height);
}

int wholeWidth(vtextitem* t) {
  char* chars = vtextitemGetString(t);
  vfixed w = vfontGetCharsWidth(vdialogDetermineItemFont(t), chars, int(std::strlen(chars)));
  vmemFree(chars);
  return rounded(w);
}

// Content size for an available width A (buttons in a row), or with no
// limit (A = 0, buttons in a column).
void contentSize(vnotice* n, int available, int* width, int* height) {
  int g = n->icon ? gap() : 0;
  int tw = 0, th = 0;
  bool column = (n->confirmFlags & vconfirmCOLUMN) != 0;
  _vnoticeMeasureText(n, column ? 0 : available - iconWidth(n) - g, &tw, &th);
  *width = tw + iconWidth(n) + g;
  *height = std::max(iconHeight(n), th);
}

void naturalSize(vdialog* d, int* width, int* height) {
  vnotice* n = asN(d);
  super()->getNaturalSize(d, width, height);
  int cw = 0, ch = 0;
  if (n->confirmFlags & vconfirmCOLUMN) {
    contentSize(n, 0, &cw, &ch);
    *height = std::max(*height, ch);
    *width += cw;
  } else {
    contentSize(n, *width, &cw, &ch);
    *width = std::max(*width, cw);
    *height += ch;
  }
  int grow = margins().grow;
  *width += grow;
  *height += grow;
}

void place(vnotice* n, const vrect& r) {
  int g = n->icon ? gap() : 0;
  int tw = 0, th = 0, cw = 0, ch = 0;
  contentSize(n, r.width, &cw, &ch);
  if (n->text) tw = n->text->rect.width, th = n->text->rect.height;
  int top = r.y + r.height, bandY = top - ch;
  if (n->iconItem) {
    vrect ir{r.x, s16(top - iconHeight(n)), s16(iconWidth(n)), s16(iconHeight(n))};
    vdialogSetItemRect(n->iconItem, &ir);
  }
  if (!n->text) return;
  int x = r.x + (r.width - tw) / 2, y = top - th;
  if (n->icon) {
    x = r.x + g + iconWidth(n);
    if (th < iconHeight(n)) y = bandY + (ch - th) / 2;
  }
  vrect tr{s16(x), s16(y), s16(tw), s16(th)};
  vdialogSetItemRect(n->text, &tr);
  vtextitemSetJustification(n->text, justification());
}

void arrange(vdialog* d, const vrect* rect) {
  vnotice* n = asN(d);
  Margins m = margins();
  vrect inset{s16(rect->x + m.x), s16(rect->y + m.y), s16(rect->width - m.width), s16(rect->height - m.height)};
  place(n, inset);
  super()->arrange(d, &inset);
}

void fit(vnotice* n) {
  int w = 0, h = 0;
  vdialogClassOf(n)->getNaturalSize(n, &w, &h);
  if (n->minWidth > w || n->minHeight > h) vwindowClassOf(n)->setMinSize(n, w, h);
  // It keeps its bottom left corner, moved as far as it takes to keep the
  // window and its frame on the screen: a text set while it is open may
  // make it much taller.
  int roomW = 0, roomH = 0;
  _vnoticeScreenRoom(n, &roomW, &roomH);
  const vrect& screen = vwindowGetRoot()->rect;
  const int x = std::max<int>(screen.x, std::min<int>(n->rect.x, screen.x + roomW - w));
  const int y = std::max<int>(screen.y, std::min<int>(n->rect.y, screen.y + roomH - h));
  vrect r{s16(x), s16(y), s16(w), s16(h)};
  vwindowSetRect(n, &r);
  // A window kept at its size is not arranged again by the window, yet a
  // button or the icon may have come or gone.
  if (vwindowIsOpen(n)) {
    vrect all{0, 0, n->rect.width, n->rect.height};
    vdialogClassOf(n)->arrange(n, &all);
    vwindowInvalAll(n, 0);
  }
}

// Open: fitted at once; closed: at the next open (and at the next placing).
void refit(vnotice* n) {
  if (vwindowIsOpen(n)) {
    fit(n);
    return;
  }
  n->noticeFlags |= vnoticeSIZE_PENDING;
  n->dialogFlags |= vdialogSIZE_PENDING;
}

// ---- Modes.
void setOkTitle(vnotice* n, const char* title, int mnemonic) {
  vconfirmSetOkTitle(n, vscribeLiteral(title));
  vconfirmSetOkMnemonic(n, mnemonic);
}
int closingHook(vconfirm*, vevent*) { return 1; }

void setQuestion(vnotice* n, int on) {
  if ((on != 0) == ((n->noticeFlags & vnoticeQUESTION) != 0)) return;
  if (on) {
    setOkTitle(n, "Yes", 'Y');
    vconfirmShowButton(n, N("No"), 1);
    if (vdialogItem* no = vconfirmFindButton(n, N("No"))) {
      vdialogSetItemTitle(no, vscribeLiteral("No"));
      vdialogSetItemMnemonic(no, 'N');
    }
    vconfirmSetOther(n, closingHook);
    if (n->icon == warning()) n->icon = caution();
    n->noticeFlags |= vnoticeQUESTION;
  } else {
    vconfirmShowButton(n, N("No"), 0);
    setOkTitle(n, "OK", windowsLook() ? 0 : 'O');
    if (n->icon == caution()) n->icon = warning();
    n->noticeFlags &= std::uint16_t(~vnoticeQUESTION);
  }
  rebuildItems(n);
  refit(n);
}

void setCancel(vnotice* n, int on) {
  if ((on != 0) == ((n->noticeFlags & vnoticeCANCEL) != 0)) return;
  if (on) {
    vconfirmShowCancel(n, 1);
    vconfirmSetCancelTitle(n, vscribeLiteral("Cancel"));
    vconfirmSetCancelMnemonic(n, windowsLook() ? 0 : 'C');
    n->noticeFlags |= vnoticeCANCEL;
  } else {
    vconfirmShowCancel(n, 0);
    n->noticeFlags &= std::uint16_t(~vnoticeCANCEL);
  }
  refit(n);
}

void setIcon(vnotice* n, vimage* image) {
  forgetOwnedIcon(n);
  n->icon = image ? image : vconfirmFindButton(n, N("No")) ? caution() : warning();
  rebuildItems(n);
  refit(n);
}

void setTextScribed(vnotice* n, vscribe* text) {
  vtextitemSetTextScribe(n->text, text);
  refit(n);
}

// ---- Pressing: every hook that accepts closes a notice.
void run(vconfirm* c, vconfirmHook hook, vevent* e) {
  if (hook && hook(c, e) == 0) return;
  if (c->closeHook && c->closeHook(c, e) != 0) return;
  vwindowClose(c);
}
void handleApply(vconfirm* c, vevent* e, int) { run(c, c->applyHook, e); }
void handleReset(vconfirm* c, vevent* e, int) { run(c, c->resetHook, e); }
void handleOther(vconfirm* c, vevent* e, int) { run(c, c->otherHook, e); }

// Others first, then OK, No, Cancel and Help; left alone when already so.
void orderButtons(vconfirm* c) {
  vdialogItemList* l = c->buttons->items;
  vdialogItem* b[4];
  int present = 0;
  for (const char* tag : {"Ok", "No", "Cancel", "Help"})
    if (vdialogItem* x = vconfirmFindButton(c, N(tag))) b[present++] = x;
  int count = vdialogItemListCount(l);
  bool inPlace = true;
  for (int k = 0; k < present; ++k) inPlace = inPlace && vdialogItemListAt(l, count - present + k) == b[k];
  if (!inPlace) {
    for (int k = 0; k < present; ++k) vobjectListRemove(l, b[k]);
    for (int k = 0; k < present; ++k) vdialogItemListAppend(l, b[k]);
  }
  for (int k = 0; k < present; ++k) {
    if (b[k]->tag == N("Ok")) vdialogItemListSetConfirmItem(l, b[k]);
    if (b[k]->tag == N("Cancel")) vdialogItemListSetAbandonItem(l, b[k]);
  }
}

// ---- Mnemonic keys: remembered going down, pressed coming up.
vdialogItem* buttonForKey(vnotice* n, vevent* e) {
  std::uint32_t key = veventGetKey(e);
  if (key > 0xFF) return nullptr;
  int upper = std::toupper(int(key));
  vdialogItemList* l = n->buttons->items;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* b = vdialogItemListAt(l, i);
    int m = b->mnemonic & 0xFF;
    if (m && std::toupper(m) == upper && vdialogItemIsShown(b) && vdialogItemIsEnabled(b)) return b;
  }
  return nullptr;
}

// Shift, Control, Alt and their kin: they come and go around the letter
// (Shift often goes up first) and neither start nor end a press.
bool modifierKey(vevent* e) { return veventGetKey(e) >= 0xFCE1 && veventGetKey(e) <= 0xFCEE; }

// Page Up and Down page a notice that scrolls, Ctrl+Home and Ctrl+End go
// to its first and last rows; no button takes these keys.
constexpr std::uint32_t kPageUp = 0xFA41, kPageDown = 0xFA42, kHome = 0xFC50, kEnd = 0xFC57;
bool scrolled(vnotice* n, vevent* e) {
  vtextitem* t = n->text;
  if (!t || !t->vertBar || !t->text) return false;
  const std::uint32_t held = veventGetModifiers(e) & (veventMOD_ALT | veventMOD_CONTROL);
  const std::int32_t height = vtextviewGetTextArea(t)->height;
  std::int32_t first = 0;
  switch (veventGetKey(e)) {
    case kPageUp:
      if (held) return false;
      first = t->scrollY - std::max<std::int32_t>(1, vtextCountLinesInHeight(t->text, -height, t->scrollY - 1));
      break;
    case kPageDown:
      if (held) return false;
      first = t->scrollY + std::max<std::int32_t>(1, vtextCountLinesInHeight(t->text, height, t->scrollY));
      break;
    case kHome:
    case kEnd:
      if (held != veventMOD_CONTROL) return false;
      first = veventGetKey(e) == kHome ? 1 : t->text->lineCount;
      break;
    default: return false;
  }
  vtextviewClassOf(t)->scrollTo(t, first, t->scrollX);
  return true;
}

int keyDown(vwindow* w, vevent* e) {
  vnotice* n = asN(w);
  if (modifierKey(e)) return super()->handleKeyDown(w, e);
  if (scrolled(n, e)) {
    n->pendingMnemonic = 0;
    return 1;
  }
  if (buttonForKey(n, e)) {
    n->pendingMnemonic = std::uint8_t(std::toupper(int(veventGetKey(e))));
    return 1;
  }
  n->pendingMnemonic = 0;
  return super()->handleKeyDown(w, e);
}

int keyUp(vwindow* w, vevent* e) {
  vnotice* n = asN(w);
  if (modifierKey(e)) return super()->handleKeyUp(w, e);
  vdialogItem* b = buttonForKey(n, e);
  int upper = b ? std::toupper(int(veventGetKey(e))) : -1;
  bool match = b && n->pendingMnemonic && upper == n->pendingMnemonic;
  n->pendingMnemonic = 0;
  if (!match) return super()->handleKeyUp(w, e);
  vobjectAttributedOf(b)->issueSelector(b, 3, nullptr);  // a click: pressed, then released and notified
  return 1;
}

// ---- Object slots.
void setUp(vnotice* n) {
  // Fitted to its message, a notice keeps that size: a modal frame with no
  // sizing frame and no boxes, whatever a loaded template says.
  vwindowClassOf(n)->setDecoration(
      n, vwindowDECO_MODAL_FRAME | vwindowDECO_MOVABLE | vwindowDECO_TITLE | vwindowDECO_ERASE);
  vwindowClassOf(n)->setModal(n, 1);
  vconfirmSetOwnTitles(n, 1);
  n->pendingMnemonic = 0;
}

void init(vinstance* self) {
  super()->init(self);
  vnotice* n = asN(self);
  n->noticeFlags = vnoticeSIZE_PENDING;
  n->text = nullptr;
  n->iconItem = nullptr;
  n->icon = nullptr;
  setUp(n);
  setOkTitle(n, "OK", windowsLook() ? 0 : 'O');
  vconfirmSetDisableOnClear(n, 0);
  vconfirmShowHelp(n, 0);
  vconfirmShowCancel(n, 0);
  n->icon = warning();
  makeText(n);
  remakeIconItem(n);
  addItems(n);
}

void destroy(vinstance* self) {
  vnotice* n = asN(self);
  forgetOwnedIcon(n);
  super()->destroy(self);
}

int indexIn(vdialog* d, vdialogItem* item) { return item ? vobjectListIndexOf(d->items, item) : -1; }
vdialogItem* itemAt(vdialog* d, int index) { return index < 0 ? nullptr : vdialogItemListAt(d->items, index); }

template <bool Init>
void copyNotice(vobject* source, vobject* destination) {
  if (!destination) _vexGenerate(&vexArgNullClass, vexSetMessage, "copy into a null notice", vexEnd);
  if (source == destination) return;
  vnotice* from = asN(source);
  vnotice* to = asN(destination);
  if (!Init) forgetOwnedIcon(to);
  if (Init) super()->copyInit(source, destination);
  else super()->copy(source, destination);
  // The list copy made the items anew; ours stand where the source's do.
  to->text = static_cast<vtextitem*>(itemAt(to, indexIn(from, from->text)));
  to->iconItem = itemAt(to, indexIn(from, from->iconItem));
  to->icon = from->icon;
  to->noticeFlags = std::uint16_t((Init ? vnoticeSIZE_PENDING : to->noticeFlags & vnoticeSIZE_PENDING) |
                                  (from->noticeFlags & (vnoticeQUESTION | vnoticeCANCEL)));
  if ((from->noticeFlags & vnoticeICON_OWNED) && from->icon) {
    to->icon = static_cast<vimage*>(vobjectClone(from->icon));
    to->noticeFlags |= vnoticeICON_OWNED;
    if (to->iconItem) vdialogSetItemImage(to->iconItem, to->icon);
  }
  to->pendingMnemonic = from->pendingMnemonic;
}

void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vnotice* n = asN(self);
  n->noticeFlags = vnoticeSIZE_PENDING;
  n->text = nullptr;
  n->iconItem = nullptr;
  n->icon = nullptr;
  bool cancel = false;
  if (vdialogItem* defaults = vconfirmFindButton(n, N("Defaults"))) {
    defaults->tag = N("No");
    defaults->notifyFunc = _vconfirmNotifyFor(defaults->tag);
    cancel = vconfirmFindButton(n, N("Cancel")) != nullptr;
  }
  n->text = static_cast<vtextitem*>(_vobjectLoadOfClass(vresourceGet(resource, N("NoticeText")), vtextitemGetDefaultClass()));
  vresource icon;
  if (vresourceTestGet(resource, N("NoticeIcon"), &icon)) {
    n->icon = vimageLoad(icon);
    n->noticeFlags |= vnoticeICON_OWNED;
  } else {
    n->icon = lookId() == vlafOPEN_LOOK ? nullptr : warning();
  }
  setUp(n);
  remakeIconItem(n);
  addItems(n);
  setQuestion(n, vconfirmFindButton(n, N("No")) != nullptr);
  if (cancel) setCancel(n, 1);
  n->pendingMnemonic = 0;
}

void store(vobject* self, vresource resource) {
  vnotice* n = asN(self);
  takeItems(n);
  super()->store(self, resource);
  vresource child;
  if (!vresourceTestGet(resource, N("NoticeText"), &child)) child = vresourceMake(resource, N("NoticeText"));
  vclassRec<vobjectClassRec>(n->text)->store(n->text, child);
  bool has = vresourceTestGet(resource, N("NoticeIcon"), &child);
  if (n->icon && !isDefaultIcon(n->icon)) {
    if (!has) child = vresourceMake(resource, N("NoticeIcon"));
    vclassRec<vobjectClassRec>(n->icon)->store(n->icon, child);
  } else if (has) {
    vresourceRemove(resource, N("NoticeIcon"));
  }
  addItems(n);
}

void open(vwindow* w) {
  vnotice* n = asN(w);
  if (!vwindowIsOpen(n) && (n->noticeFlags & vnoticeSIZE_PENDING)) {
    n->noticeFlags &= std::uint16_t(~vnoticeSIZE_PENDING);
    fit(n);
  }
  super()->open(w);
  vwindowClassOf(w)->raise(w);
}

NoticeState* state() {
  if (auto* bound = vmoduleState<NoticeState>(stateSlot)) return bound;
  auto* st = static_cast<NoticeState*>(vmoduleBindSlot(stateSlot, sizeof(NoticeState)));
  *st = NoticeState{};
  st->lookId = vlafGetCurrent()->id;

  auto* c = vclassSpawnOf<vnoticeClassRec>(super());
  c->instanceSize = sizeof(vnotice);
  c->init = init;
  c->destroy = destroy;
  c->copy = copyNotice<false>;
  c->copyInit = copyNotice<true>;
  c->loadInit = loadInit;
  c->store = store;
  c->open = open;
  c->handleKeyDown = keyDown;
  c->handleKeyUp = keyUp;
  c->arrange = arrange;
  c->getNaturalSize = naturalSize;
  c->handleApply = handleApply;
  c->handleReset = handleReset;
  c->handleOther = handleOther;
  c->orderButtons = orderButtons;
  c->setTextScribed = setTextScribed;
  c->setQuestion = setQuestion;
  c->setCancel = setCancel;
  c->setIcon = setIcon;
  vclassSetName(c, vscribeLiteral("vnotice"));
  if (st->lookId == vlafWIN95) vlafSetClassMSWFont(vlafWIN95, c, 2);
  st->cls = c;
  return st;
}

}  // namespace

vnoticeClassRec* vnoticeGetDefaultClass() { return state()->cls; }
vnotice* vnoticeCreate() { return asN(vinstanceCreate(vnoticeGetDefaultClass())); }

// The text item ends at the size it was measured with.
void _vnoticeMeasureText(vnotice* n, int available, int* width, int* height) {
  *width = *height = 0;
  vtextitem* t = n->text;
  if (!t) return;
  vtextviewSetVertBar(t, 0);
  vfont* font = vdialogDetermineItemFont(t);
  int lineHeight = rounded(vfontGetHeight(font));
  const vfontDriver* driver = vfontGetDriver();
  int descent = driver && driver->descent ? rounded(driver->descent(font)) : 0;
  int u = descent + lineHeight;
  // Without a font driver the metrics are 0: a line is at least one unit.
  int L = std::max(1, lineHeight);
  int W = wholeWidth(t);
  int w0 = std::max(200, 6 * u);
  auto done = [&](int w, int h) {
    *width = w, *height = h;
    sizeText(t, w, h);
    keepOnScreen(n, width, height);
  };
  if (w0 <= W) {
    vtextitemSetWrap(t, 1);
    int w = w0, h = 2 * u;
    sizeText(t, w, h);
    for (int round = 0; lines(t) > 2 && round < 3; ++round) sizeText(t, w += 30, h);
    if (lines(t) <= 2) return done(t->rect.width, t->rect.height);
    for (int allowed = 3; allowed <= 15 && h < 280; ++allowed) {
      sizeText(t, w, h += u);
      if (lines(t) <= allowed) return done(t->rect.width, t->rect.height);
    }
    W = wholeWidth(t);
  } else {
    vtextitemSetWrap(t, 0);
    sizeText(t, w0, 2 * u);
  }
  if (available <= W && W >= 200) {
    vtextitemSetWrap(t, 0);
    std::int32_t whole = lines(t);
    vtextitemSetWrap(t, 1);
    int tall = int(W * 0.1);
    int q = std::max(2, tall / L - 1);
    int w = W / q;
    // W / q holds the text in q rows of height t only if no row ends short:
    // breaks at words, at line ends and inside long words give more. Widen
    // while the rows need more than t and a line is broken; the item then
    // takes the height its rows need.
    int roomW = 0, roomH = 0;
    textRoom(n, &roomW, &roomH);
    int limit = std::min(tall, roomH);
    int need = neededHeight(t, w);
    while (need > limit && lines(t) > whole && w + 30 <= roomW) need = neededHeight(t, w += 30);
    return done(w, need);
  }
  vtextitemSetWrap(t, 0);
  sizeText(t, available > W ? available : 200, L);
  // Unwrapped, the item takes its text's own size: one line high it would
  // cut the line's bottom off by its margins.
  int w = 0, h = 0;
  naturalOf(t, &w, &h);
  done(w, h);
}

// The screen less the frame the window system puts around the window: its
// own insets, and at least a dialog frame's caption and borders, which a
// window manager draws outside them.
void _vnoticeScreenRoom(const vwindow* w, int* width, int* height) {
  const vrect& screen = vwindowGetRoot()->rect;
  int frameW = 2 * win::GetSystemMetrics(win::SM_CXFRAME);
  int frameH = win::GetSystemMetrics(win::SM_CYCAPTION) + 2 * win::GetSystemMetrics(win::SM_CYFRAME);
  if (const vwindowMSWNative* native = w->native) {
    frameW = std::max(frameW, native->insetLeft + native->insetRight);
    frameH = std::max(frameH, native->insetTop + native->insetBottom);
  }
  *width = screen.width - frameW;
  *height = screen.height - frameH;
}
