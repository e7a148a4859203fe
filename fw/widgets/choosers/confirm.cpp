/*
 * Implements a confirm dialog class and its button subclass: a dialog whose detached container
 * holds the standard buttons (OK, Apply, Reset, Cancel, Defaults, Help) and any others. state()
 * binds the module state on first use, spawns both classes from the dialog and button defaults,
 * fills their slots and caches the current look, which lookChosen updates when the look changes. A
 * press reaches a notify instantiation chosen by the button's tag; that calls the class's handle
 * slot, which runs the user hook and then the close hook, closing the window unless told to keep
 * it. Layout measures the shown buttons, orders them for the look, places them in a band along one
 * side and hands the rest of the rect to the dialog superclass. processStart swaps every button's
 * notify and the close hook for ones that record an answer tag and stop an event loop, and
 * processStop must follow to restore them.
 */
#include "fw/widgets/choosers/confirm.h"

#include <algorithm>
#include <cstring>

#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/vresource.h"
#include "fw/widgets/look/laf.h"

namespace {

// Plain narrowing to the 16-bit fields of vrect; no range check, so every coordinate passed
// through it must fit in -32768..32767.
std::int16_t s16(int v) { return std::int16_t(v); }

// Per-context state found through stateSlot: the two spawned classes and the look id that
// chooseLook caches, so layout and title code read it without asking the look module each time.
struct ConfirmState {
  vconfirmClassRec* cls;
  vbuttonClassRec* buttonCls;
  int lookId;
};
void** stateSlot = nullptr;
// Declared ahead because lookId and the slot functions below call it, while its definition needs
// those functions to fill the classes.
ConfirmState* state();
int lookId() { return state()->lookId; }

// The order of these arrays fixes each button's standard index: vconfirmStandardTag and
// vconfirmStandardIndex map between an index and kTags. The tags are what buttons are found by;
// kTitles are the default shown titles.
const char* const kTags[vconfirmSTANDARD] = {"Ok", "Apply", "Reset", "Cancel", "Defaults", "Help"};
const char* const kTitles[vconfirmSTANDARD] = {"OK", "Apply", "Reset", "Cancel", "Defaults", "Help"};

vdialogClassRec* super() { return vdialogGetDefaultClass(); }
vbuttonClassRec* buttonSuper() { return vbuttonGetDefaultClass(); }
vconfirm* asC(vinstance* o) { return static_cast<vconfirm*>(o); }
vconfirmButton* asB(vinstance* o) { return static_cast<vconfirmButton*>(o); }
// The instance's own class, so slots overridden by a subclass of vconfirm are the ones called.
vconfirmClassRec* rec(const vconfirm* c) { return vconfirmClassOf(c); }
// Shown by its flag: the layout runs before the items open.
bool shown(const vdialogItem* i) { return (i->flags & vdialogItemSHOWN) != 0; }

// True in every look but Motif; under Motif only when the confirm sets vconfirmOWN_TITLES. A null
// confirm under Motif gives false, so a button not yet inside a confirm shows the class title.
bool ownTitlesInForce(const vconfirm* c) {
  return lookId() != vlafMOTIF || (c && (c->confirmFlags & vconfirmOWN_TITLES) != 0);
}

// ---- Pressing.
void run(vconfirm* c, vconfirmHook hook, vevent* e, int close) {
  // No hook counts as success (1), so a button without a hook still closes when close is set; a
  // hook returning 0 keeps the window open whatever close says.
  int result = hook ? hook(c, e) : 1;
  if (result == 0 || close == 0) return;
  // A nonzero close hook result keeps the window; with no close hook the window closes.
  int keep = c->closeHook ? c->closeHook(c, e) : 0;
  if (keep == 0) vwindowClose(c);
}
// Each handle slot runs its own hook; the close argument comes from notify and says whether
// success closes the window.
void handleApply(vconfirm* c, vevent* e, int close) { run(c, c->applyHook, e, close); }
void handleReset(vconfirm* c, vevent* e, int close) { run(c, c->resetHook, e, close); }
void handleDefaults(vconfirm* c, vevent* e, int close) { run(c, c->defaultsHook, e, close); }
void handleHelp(vconfirm* c, vevent* e, int close) { run(c, c->helpHook, e, close); }
void handleOther(vconfirm* c, vevent* e, int close) { run(c, c->otherHook, e, close); }

// Open Look closes on OK and Reset only while the window's flag 0x100 is clear.
int openLookClose(vconfirm* c) { return (c->flags & vwindowMARK) == 0 ? 1 : 0; }

// Instantiated per standard button by _vconfirmNotifyFor: Slot selects the class handle method,
// Close the fixed close decision, and OpenLookRule lets Open Look replace that decision with
// openLookClose. The call through rec(c)->*Slot lets a subclass override the handle slot.
template <void (*vconfirmClassRec::*Slot)(vconfirm*, vevent*, int), int Close, bool OpenLookRule>
void notify(vdialogItem* item, vevent* e) {
  // A press on an item whose owner chain reaches no confirm does nothing.
  vconfirm* c = vconfirmOfItem(item);
  if (!c) return;
  // For example OK in Motif passes close 1; under Open Look it passes 1 only while vwindowMARK is
  // clear, else 0. Apply passes 0 in every look.
  int close = OpenLookRule && lookId() == vlafOPEN_LOOK ? openLookClose(c) : Close;
  (rec(c)->*Slot)(c, e, close);
}

// The default help hook issues the "Help" tag on the confirm and returns 0, so run never closes
// the window for Help.
int standardHelp(vconfirm* c, vevent* e) {
  vobjectIssueTag(c, N("Help"), e);
  return 0;
}

// ---- Buttons.
vconfirmButton* findButton(vconfirm* c, vname tag) {
  // buttons is null before makeParts has run; the lookup then finds nothing instead of reading a
  // missing container.
  if (!c->buttons) return nullptr;
  return static_cast<vconfirmButton*>(vobjectListFindByTag(c->buttons->items, tag));
}

// Shows the class-wide title and mnemonic for a standard tag, from the confirm's class or, without
// a confirm, the default class. A non-standard tag gets an empty title and mnemonic 0. It calls
// the button superclass directly so buttonSetTitle's own-title bookkeeping is not run again.
void showClassTitle(vconfirmButton* b, vconfirm* c) {
  int i = vconfirmStandardIndex(b->tag);
  vconfirmClassRec* cr = c ? rec(c) : state()->cls;
  buttonSuper()->setTitle(b, vscribeCString(i < 0 ? "" : cr->titles[i]));
  buttonSuper()->setMnemonic(b, i < 0 ? 0 : static_cast<unsigned char>(cr->mnemonics[i]));
}

// The own title is shown only when own titles are in force, HAS_TITLE is set and a string is
// stored; any other case falls back to the class title.
void showTitle(vconfirmButton* b, vconfirm* c, bool own) {
  if (own && (b->confirmFlags & vconfirmButtonHAS_TITLE) && b->ownTitle) {
    buttonSuper()->setTitle(b, vscribeCString(b->ownTitle));
    buttonSuper()->setMnemonic(b, b->ownMnemonic);
  } else {
    showClassTitle(b, c);
  }
}

// Destroys the string only when marked TITLE_OWNED, but always clears the pointer and the mark, so
// a second call is a no-op.
void freeOwnTitle(vconfirmButton* b) {
  if ((b->confirmFlags & vconfirmButtonTITLE_OWNED) && b->ownTitle) vstrDestroy(b->ownTitle);
  b->ownTitle = nullptr;
  b->confirmFlags &= ~vconfirmButtonTITLE_OWNED;
}

void buttonInit(vinstance* self) {
  buttonSuper()->init(self);
  vconfirmButton* b = asB(self);
  b->confirmFlags = 0;
  b->ownMnemonic = 0;
  b->ownTitle = nullptr;
}

void buttonDestroy(vinstance* self) {
  freeOwnTitle(asB(self));
  buttonSuper()->destroy(self);
}

// The destination gets its own clone, so each button frees only its own string. TITLE_OWNED is
// recomputed from whether a title was cloned and the other flag bits are copied. The destination's
// old title must already be released: buttonCopy frees it first and copyInit writes into a fresh
// button.
void copyOwn(vconfirmButton* from, vconfirmButton* to) {
  std::uint32_t kept = from->confirmFlags & ~vconfirmButtonTITLE_OWNED;
  if (from->ownTitle) {
    to->ownTitle = vstrClone(from->ownTitle);
    to->ownMnemonic = from->ownMnemonic;
    to->confirmFlags = kept | vconfirmButtonTITLE_OWNED;
  } else {
    to->ownTitle = nullptr;
    to->ownMnemonic = 0;
    to->confirmFlags = kept;
  }
}

void buttonCopy(vobject* source, vobject* destination) {
  // Without this, freeOwnTitle would destroy the title that copyOwn is about to clone from the
  // same button.
  if (source == destination) return;
  freeOwnTitle(asB(destination));
  copyOwn(asB(source), asB(destination));
  buttonSuper()->copy(source, destination);
}

void buttonCopyInit(vobject* source, vobject* destination) {
  copyOwn(asB(source), asB(destination));
  buttonSuper()->copyInit(source, destination);
}

// Stored flags are kept except TITLE_OWNED, which describes memory and not saved data. With
// HAS_TITLE, the title and mnemonic the superclass just loaded become the own title, cloned (an
// empty string when there is none) so the button owns it.
void buttonLoadInit(vobject* self, vresource resource) {
  buttonSuper()->loadInit(self, resource);
  vconfirmButton* b = asB(self);
  std::int32_t flags = 0;
  vresourceTestGetInteger(resource, N("ConfirmButtonFlags"), &flags);
  b->confirmFlags = std::uint32_t(flags) & ~vconfirmButtonTITLE_OWNED;
  b->ownTitle = nullptr;
  b->ownMnemonic = 0;
  if (b->confirmFlags & vconfirmButtonHAS_TITLE) {
    b->ownTitle = vstrClone(b->title ? b->title : "");
    b->ownMnemonic = std::uint8_t(b->mnemonic & 0xFF);
    b->confirmFlags |= vconfirmButtonTITLE_OWNED;
  }
  // An Apply or Cancel saved while LOOK_HIDDEN comes back shown and enabled; under Open Look
  // _vconfirmRefreshTitles hides it again at the next layout.
  int i = vconfirmStandardIndex(b->tag);
  if ((i == vconfirmAPPLY || i == vconfirmCANCEL) && (b->confirmFlags & vconfirmButtonLOOK_HIDDEN)) {
    vdialogItemClassOf(b)->show(b);
    vdialogItemClassOf(b)->enable(b);
  }
  // The notify function is not read from the resource but rebuilt from the tag.
  b->notifyFunc = _vconfirmNotifyFor(b->tag);
}

void buttonStore(vobject* self, vresource resource) {
  buttonSuper()->store(self, resource);
  // Only the flag word is added to the superclass data; the own title travels as the superclass
  // title, which store arranges by forcing own titles before the container is stored.
  vresourceSetInteger(resource, N("ConfirmButtonFlags"), std::int32_t(asB(self)->confirmFlags));
}

// For a standard tag the new title becomes the own title and showTitle decides, by look and
// OWN_TITLES, whether it or the class title appears. A null title clears HAS_TITLE and reverts to
// the class title. Non-standard buttons act as plain buttons.
void buttonSetTitle(vdialogItem* item, vscribe* title) {
  vconfirmButton* b = asB(item);
  if (vconfirmStandardIndex(b->tag) < 0) {
    buttonSuper()->setTitle(item, title);
    return;
  }
  freeOwnTitle(b);
  if (title) {
    b->confirmFlags |= vconfirmButtonHAS_TITLE;
    // Always a copy of our own: a scribe's buffer may be a literal's text.
    b->ownTitle = vstrCloneScribed(title, nullptr);
    b->confirmFlags |= vconfirmButtonTITLE_OWNED;
  } else {
    b->confirmFlags &= ~vconfirmButtonHAS_TITLE;
  }
  vconfirm* c = vconfirmOfItem(b);
  showTitle(b, c, ownTitlesInForce(c));
}

void buttonSetMnemonic(vdialogItem* item, int character) {
  vconfirmButton* b = asB(item);
  if (vconfirmStandardIndex(b->tag) < 0) {
    buttonSuper()->setMnemonic(item, character);
    return;
  }
  // The mnemonic is always recorded; it reaches the screen only when own titles are in force, so
  // under Motif without OWN_TITLES the class mnemonic stays shown.
  b->ownMnemonic = std::uint8_t(character);
  if (ownTitlesInForce(vconfirmOfItem(b))) buttonSuper()->setMnemonic(item, character);
}

// Apply and Cancel start LOOK_HIDDEN. The tag is set before vdialogSetItemTitle because
// buttonSetTitle branches on vconfirmStandardIndex of the tag. A null title clears HAS_TITLE and a
// zero mnemonic is skipped, so both leave the class values showing. Non-standard buttons get no
// title here.
vconfirmButton* addButton(vconfirm* c, vname tag, const char* title, int mnemonic) {
  auto* b = asB(vinstanceCreate(state()->buttonCls));
  int i = vconfirmStandardIndex(tag);
  if (i == vconfirmAPPLY || i == vconfirmCANCEL) b->confirmFlags |= vconfirmButtonLOOK_HIDDEN;
  b->notifyFunc = _vconfirmNotifyFor(tag);
  b->tag = tag;
  vcontainerAppendItem(c->buttons, b);
  if (i >= 0) {
    vdialogSetItemTitle(b, title ? vscribeCString(title) : nullptr);
    if (mnemonic) vdialogSetItemMnemonic(b, mnemonic);
  }
  return b;
}

// Turning on shows and enables an existing button or adds a new one; either way LOOK_HIDDEN is
// cleared, so _vconfirmRefreshTitles no longer hides a Cancel under Open Look. Turning off removes
// and destroys the button rather than hiding it.
void showButton(vconfirm* c, vname tag, int on) {
  vconfirmButton* b = findButton(c, tag);
  if (on) {
    if (b) {
      vdialogItemClassOf(b)->show(b);
      vdialogItemClassOf(b)->enable(b);
    } else {
      b = addButton(c, tag, nullptr, 0);
    }
    b->confirmFlags &= ~vconfirmButtonLOOK_HIDDEN;
  } else if (b) {
    vcontainerRemoveItem(c->buttons, b);
    vinstanceDestroy(b);
  }
  if (tag == N("Cancel")) c->openLookState &= ~0x8u;
}

template <int I>
void show(vconfirm* c, int on) {
  // Goes through the class's showButton slot so a subclass override applies.
  rec(c)->showButton(c, vconfirmStandardTag(I), on);
}

template <int I>
void setTitle(vconfirm* c, vscribe* title) {
  // The scribe is released when the button is missing, so the caller hands its title over in every
  // case.
  vconfirmButton* b = findButton(c, vconfirmStandardTag(I));
  if (!b) {
    if (title) vscribeRelease(title);
    return;
  }
  vdialogSetItemTitle(b, title);
  // Under Open Look a retitled Apply or Cancel is marked LOOK_HIDDEN again, so layout keeps it
  // hidden.
  if (lookId() == vlafOPEN_LOOK && (I == vconfirmAPPLY || I == vconfirmCANCEL))
    b->confirmFlags |= vconfirmButtonLOOK_HIDDEN;
}

// Only present, shown buttons are touched. Setting a hook enables them; clearing one disables them
// only with vconfirmDISABLE_ON_CLEAR, and otherwise leaves them as they are.
void enableFor(vconfirm* c, bool set, std::initializer_list<int> buttons) {
  for (int i : buttons) {
    vconfirmButton* b = findButton(c, vconfirmStandardTag(i));
    if (!b || !shown(b)) continue;
    if (set) vdialogItemClassOf(b)->enable(b);
    else if (c->confirmFlags & vconfirmDISABLE_ON_CLEAR) vdialogItemClassOf(b)->disable(b);
  }
}
// The Apply hook governs OK and Apply together because both notify through handleApply.
void setApply(vconfirm* c, vconfirmHook h) {
  c->applyHook = h;
  enableFor(c, h != nullptr, {vconfirmOK, vconfirmAPPLY});
}
void setReset(vconfirm* c, vconfirmHook h) {
  c->resetHook = h;
  enableFor(c, h != nullptr, {vconfirmRESET});
}
void setDefaults(vconfirm* c, vconfirmHook h) {
  c->defaultsHook = h;
  enableFor(c, h != nullptr, {vconfirmDEFAULTS});
}
void setHelp(vconfirm* c, vconfirmHook h) {
  c->helpHook = h;
  enableFor(c, h != nullptr, {vconfirmHELP});
}
// No button depends on this hook, so no enable state changes.
void setOther(vconfirm* c, vconfirmHook h) { c->otherHook = h; }

void setOwnTitles(vconfirm* c, int on) {
  if (on) c->confirmFlags |= vconfirmOWN_TITLES;
  else c->confirmFlags &= std::uint16_t(~vconfirmOWN_TITLES);
}

void addDefaultButtons(vconfirm* c) {
  addButton(c, N("Ok"), nullptr, 0);
  addButton(c, N("Cancel"), nullptr, 0);
}

// The list order of the standard buttons: OK, (Win95: Cancel), Apply, Reset,
// Defaults, Cancel, Help; rebuilt only when the present ones are out of order.
void orderButtons(vconfirm* c) {
  // b holds each standard button by index, or null where that button is absent.
  vdialogItemList* l = c->buttons->items;
  vconfirmButton* b[vconfirmSTANDARD];
  for (int i = 0; i < vconfirmSTANDARD; ++i) b[i] = findButton(c, vconfirmStandardTag(i));
  // Cancel moves right after OK only in Win95 and only when both buttons exist.
  bool cancelEarly = lookId() == vlafWIN95 && b[vconfirmOK] && b[vconfirmCANCEL];
  int order[vconfirmSTANDARD + 1], n = 0;
  order[n++] = vconfirmOK;
  if (cancelEarly) order[n++] = vconfirmCANCEL;
  for (int i : {vconfirmAPPLY, vconfirmRESET, vconfirmDEFAULTS}) order[n++] = i;
  if (!cancelEarly) order[n++] = vconfirmCANCEL;
  order[n++] = vconfirmHELP;
  // Checks whether the present buttons already sit in the list in the wanted order. For list
  // [Cancel, OK] in Motif the order is OK..Cancel: OK is at 1, Cancel at 0 < 1, so ascending turns
  // false and the list is rebuilt as [OK, Cancel].
  int present = 0, last = -1;
  bool ascending = true;
  for (int k = 0; k < n; ++k) {
    if (!b[order[k]]) continue;
    int at = vobjectListIndexOf(l, b[order[k]]);
    if (at < last) ascending = false;
    last = at;
    ++present;
  }
  // Zero or one standard button can never be out of order.
  if (present < 2 || ascending) return;
  // The standard buttons are taken out and appended in order, so any non-standard buttons end up
  // ahead of them. OK and Cancel are marked again as the list's confirm and abandon items as they
  // go back in.
  for (int k = 0; k < n; ++k)
    if (b[order[k]]) vobjectListRemove(l, b[order[k]]);
  for (int k = 0; k < n; ++k) {
    vconfirmButton* x = b[order[k]];
    if (!x) continue;
    vdialogItemListAppend(l, x);
    if (order[k] == vconfirmOK) vdialogItemListSetConfirmItem(l, x);
    if (order[k] == vconfirmCANCEL) vdialogItemListSetAbandonItem(l, x);
  }
}

// ---- Layout.
struct Metrics {
  // Pixels per look: spacing between buttons, along as the margin at each end of the band, across
  // as the margin on each side.
  int spacing, along, across;
};
Metrics metrics() {
  switch (lookId()) {
    case vlafWINDOWS: return {22, 10, 10};
    case vlafWIN95: return {5, 5, 6};
    default: return {15, 10, 10};
  }
}

struct Band {
  int count = 0, sum = 0, largest = 0, width = 0, height = 0;
};
// Length adds the shown buttons' sizes along the band, the gaps between them and both end margins;
// thickness is the largest cross size plus both side margins. Row in Windows with buttons 75x23
// and 80x23: length 155 + 22 + 20 = 197, thickness 23 + 20 = 43, so width 197, height 43.
Band measure(vconfirm* c) {
  Band band;
  bool column = (c->confirmFlags & vconfirmCOLUMN) != 0;
  Metrics m = metrics();
  vdialogItemList* l = c->buttons->items;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (!shown(item)) continue;
    int w = 0, h = 0;
    vdialogGetItemNaturalSize(item, &w, &h);
    ++band.count;
    band.sum += column ? h : w;
    band.largest = std::max(band.largest, column ? w : h);
  }
  // max(count - 1, 0) keeps the gap term at zero with no shown buttons, leaving just the two end
  // margins.
  int length = band.sum + m.spacing * std::max(band.count - 1, 0) + 2 * m.along;
  int thickness = band.largest + 2 * m.across;
  band.width = column ? thickness : length;
  band.height = column ? length : thickness;
  return band;
}

void moveItem(vconfirm* c, vdialogItem* item, const vrect& r) {
  // A bytewise equal rect means nothing changed, so an unchanged layout repaints nothing;
  // otherwise the old area is invalidated before the rect is set.
  if (std::memcmp(&item->rect, &r, sizeof r) == 0) return;
  (void)c;
  vdialogInvalItem(item, 0);
  vdialogSetItemRect(item, &r);
}

void arrange(vdialog* d, const vrect* rect) {
  vconfirm* c = asC(d);
  vrect rest;
  // The buttons take their band first and the dialog superclass arranges its other items in what
  // is left.
  _vconfirmLayoutButtons(c, rect, &rest);
  super()->arrange(d, &rest);
}

// In a column the band and separator allowance add to the width and the height takes the larger;
// in a row the reverse. Motif row, content 200x100, band 197x43: width max(200, 197) = 200, height
// 100 + 43 + 5 = 148.
void naturalSize(vdialog* d, int* width, int* height) {
  vconfirm* c = asC(d);
  super()->getNaturalSize(d, width, height);
  int w = 0, h = 0;
  _vconfirmButtonsSize(c, &w, &h);
  int extra = c->separator ? 5 : 0;
  if (c->confirmFlags & vconfirmCOLUMN) {
    *height = std::max(*height, h);
    *width += w + extra;
  } else {
    *width = std::max(*width, w);
    *height += h + extra;
  }
}

// ---- Object slots.
void makeParts(vconfirm* c) {
  c->buttons = vcontainerCreate(vcontainerGetDefaultClass());
  c->buttons->tag = N("Detached");
  vdialogSetItemBorder(c->buttons, 0);
  vcontainerSetFlat(c->buttons, 1);
  c->separator = nullptr;
  if (lookId() == vlafMOTIF) {
    c->separator = vdialogItemCreate(vdialogLineItemGetDefaultClass());
    c->separator->tag = N("Detached");
  }
}
// addParts and takeParts are paired around the superclass's copy and store, so those calls never
// see the container and separator among the dialog's items.
void addParts(vconfirm* c) {
  vdialogAppendItem(c, c->buttons);
  if (c->separator) vdialogAppendItem(c, c->separator);
}
void takeParts(vconfirm* c) {
  // Focus is cleared first so no focus index is left pointing among the items being removed.
  c->items->focus = -1;
  if (c->buttons) vobjectListRemove(c->items, c->buttons);
  if (c->separator) vobjectListRemove(c->items, c->separator);
}

void resetFields(vconfirm* c) {
  c->applyHook = c->resetHook = c->defaultsHook = c->otherHook = nullptr;
  c->helpHook = standardHelp;
  c->process = nullptr;
  c->answer = nullptr;
  // The starting Open Look state depends on the look in force when the fields are reset.
  c->openLookState = lookId() == vlafOPEN_LOOK ? 10u : 0u;
}

// makeParts must run before addDefaultButtons, which appends into c->buttons; the default set
// comes through the class slot so a subclass can change it.
void init(vinstance* self) {
  super()->init(self);
  vconfirm* c = asC(self);
  // Of the flag word's settings our window class knows only focus taking.
  c->flags |= vwindowACCEPTS_FOCUS;
  c->confirmFlags = 0;
  resetFields(c);
  makeParts(c);
  addParts(c);
  rec(c)->addDefaultButtons(c);
}

void copyHooks(vconfirm* from, vconfirm* to) {
  to->applyHook = from->applyHook;
  to->resetHook = from->resetHook;
  to->defaultsHook = from->defaultsHook;
  to->helpHook = from->helpHook;
  to->otherHook = from->otherHook;
}

// Only these flags carry over in a copy; a plain copy keeps the destination's other bits, while
// copyInit starts from zero.
constexpr std::uint16_t kCopiedFlags = vconfirmCOLUMN | vconfirmOWN_TITLES | vconfirmDISABLE_ON_CLEAR;

// Init picks copyInit into a fresh destination; otherwise the destination's old parts are taken
// out and destroyed before the superclass copy. The source's parts are out during the superclass
// call and put back after, then cloned for the destination. A null destination is reported through
// _vexGenerate.
template <bool Init>
void copyConfirm(vobject* source, vobject* destination) {
  if (!destination) _vexGenerate(&vexArgNullClass, vexSetMessage, "copy into a null confirm", vexEnd);
  if (source == destination) return;
  vconfirm* from = asC(source);
  vconfirm* to = asC(destination);
  takeParts(from);
  if (!Init) {
    takeParts(to);
    if (to->buttons) vinstanceDestroy(to->buttons);
    if (to->separator) vinstanceDestroy(to->separator);
    super()->copy(source, destination);
  } else {
    super()->copyInit(source, destination);
  }
  addParts(from);
  to->buttons = static_cast<vcontainer*>(vobjectClone(from->buttons));
  to->separator = from->separator ? static_cast<vdialogItem*>(vobjectClone(from->separator)) : nullptr;
  addParts(to);
  copyHooks(from, to);
  to->confirmFlags = std::uint16_t((Init ? 0 : to->confirmFlags & ~kCopiedFlags) | (from->confirmFlags & kCopiedFlags));
  to->openLookState = from->openLookState;
  to->answer = from->answer;
  to->process = nullptr;  // a copy of a confirm being run is not run
}

// Two resource forms: one with a "ConfirmFlags" word, whose bits say which standard buttons to
// build, and one with a stored "ConfirmContainer" and "ConfirmationFlags".
void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vconfirm* c = asC(self);
  resetFields(c);
  c->flags |= vwindowACCEPTS_FOCUS;
  std::int32_t old = 0;
  if (vresourceTestGetInteger(resource, N("ConfirmFlags"), &old)) {
    // OK's bit is forced on, so this form always gets an OK button.
    old |= 0x1;
    // Only the bits matching OWN_TITLES and DISABLE_ON_CLEAR become confirm flags; the button bits
    // are read by the rows below.
    c->confirmFlags = std::uint16_t(old & (vconfirmOWN_TITLES | vconfirmDISABLE_ON_CLEAR));
    makeParts(c);
    addParts(c);
    // Each row maps a bit to a tag and optional title and mnemonic keys; Apply and Help have no
    // keys and so show class titles.
    struct Row {
      std::int32_t bit;
      const char* tag;
      const char* titleKey;
      const char* mnemonicKey;
    } rows[] = {{0x1, "Ok", "OkTitle", "OKMnemonic"},
                {0x2, "Cancel", "CancelTitle", "CancelMnemonic"},
                {0x4, "Apply", nullptr, nullptr},
                {0x8, "Reset", "ResetTitle", "ResetMnemonic"},
                {0x10, "Defaults", "DefaultsTitle", "DefaultsMnemonic"},
                {0x20, "Help", nullptr, nullptr}};
    for (const Row& r : rows) {
      if ((old & r.bit) == 0) continue;
      vstr* title = nullptr;
      char mnemonic = 0;
      // A missing key leaves title null and mnemonic 0, which addButton turns into the class title
      // and mnemonic.
      if (r.titleKey) vresourceTestGetStringCopy(resource, N(r.titleKey), &title);
      if (r.mnemonicKey) vresourceTestGetCharacter(resource, N(r.mnemonicKey), &mnemonic);
      addButton(c, N(r.tag), title, static_cast<unsigned char>(mnemonic));
      // The loaded copy is freed here, since buttonSetTitle keeps a clone of its own.
      if (title) vstrDestroy(title);
    }
    return;
  }
  // The standard buttons inside this container are then found by tag as confirm buttons.
  c->buttons = static_cast<vcontainer*>(_vobjectLoadOfClass(vresourceGet(resource, N("ConfirmContainer")), vcontainerGetDefaultClass()));
  c->buttons->tag = N("Detached");
  // The standard buttons are then found by tag and used as confirm buttons.
  for (const char* tag : kTags) _vobjectListFindByTagOfClass(c->buttons->items, N(tag), state()->buttonCls);
  c->confirmFlags = std::uint16_t(vresourceGetInteger(resource, N("ConfirmationFlags")));
  c->separator = nullptr;
  if (lookId() == vlafMOTIF) {
    c->separator = vdialogItemCreate(vdialogLineItemGetDefaultClass());
    c->separator->tag = N("Detached");
  }
  addParts(c);
}

// The parts are out while the superclass stores the dialog, then the container goes into the
// "ConfirmContainer" child, made when absent. Own titles are forced before and the look's titles
// restored after, so saved titles are the own titles where set.
void store(vobject* self, vresource resource) {
  vconfirm* c = asC(self);
  takeParts(c);
  super()->store(self, resource);
  addParts(c);
  _vconfirmRefreshTitles(c, true);
  c->buttons->tag = N("Detached");
  vresource child;
  if (!vresourceTestGet(resource, N("ConfirmContainer"), &child)) child = vresourceMake(resource, N("ConfirmContainer"));
  vclassRec<vobjectClassRec>(c->buttons)->store(c->buttons, child);
  _vconfirmRefreshTitles(c, false);
  vresource unused;
  // Keys of the flag-word form are removed because loadInit tests "ConfirmFlags" first and would
  // otherwise ignore the container just stored.
  if (vresourceTestGet(resource, N("ConfirmFlags"), &unused)) {
    for (const char* key : {"ConfirmFlags", "OkTitle", "ResetTitle", "CancelTitle", "DefaultTitle", "OkMnemonic",
                            "ResetMnemonic", "CancelMnemonic", "DefaultMnemonic"})
      if (vresourceTestGet(resource, N(key), &unused)) vresourceRemove(resource, N(key));
  }
  vresourceSetInteger(resource, N("ConfirmationFlags"), c->confirmFlags);
}

void open(vwindow* w) {
  vconfirm* c = asC(w);
  // Opening an open confirm only raises it.
  if (vwindowIsOpen(w)) {
    vwindowClassOf(w)->raise(w);
    return;
  }
  // The container becomes the dialog's abandon and confirm item and, inside it, Cancel and OK
  // become the list's, so the dialog's confirm and abandon actions reach those buttons.
  if (vdialogItem* cancel = findButton(c, N("Cancel"))) {
    vdialogSetAbandonItem(c, c->buttons);
    vdialogItemListSetAbandonItem(c->buttons->items, cancel);
  }
  if (vdialogItem* ok = findButton(c, N("Ok"))) {
    vdialogSetConfirmItem(c, c->buttons);
    vdialogItemListSetConfirmItem(c->buttons->items, ok);
  }
  super()->open(w);
}

// ---- Modal processing.
// A stop made while the loop drains native messages is seen only after an
// event of the loop's own: post one.
void stopRun(vconfirm* c) {
  veventStopLoop(c->process->counter);
  veventPost(veventCreateClient([](vevent*) { return 1; }, nullptr));
}

// Swapped in during processing: the pressed button's tag becomes the answer and the loop stops; no
// hook runs.
void processNotify(vdialogItem* item, vevent*) {
  vconfirm* c = vconfirmOfItem(item);
  if (!c || !c->process) return;
  c->answer = item->tag;
  stopRun(c);
}

// Returns 1, which run treats as keeping the window open; processStop closes it.
int processClose(vdialog* d, vevent*) {
  vconfirm* c = asC(d);
  c->answer = N("Close");
  if (c->process) stopRun(c);
  return 1;
}

// The window must be closed. The saved modal flag and close hook go into a heap record freed by
// processStop. Every button present now gets processNotify, standard or not; buttons added later
// keep their usual notify.
void processStart(vconfirm* c) {
  if (vwindowIsOpen(c))
    _vexGenerate(&vexReturnClass, vexSetMessage, "Attempt to Process a confirm which is open.", vexSetProcedure,
                 "vconfirmProcessStart", vexEnd);
  auto* p = static_cast<vconfirmProcessRecord*>(vmemAlloc(sizeof(vconfirmProcessRecord)));
  p->savedModal = (c->flags & vwindowMODAL) ? 1 : 0;
  p->savedCloseHook = c->closeHook;
  p->counter = veventCreateLoopCounter();
  c->process = p;
  vwindowClassOf(c)->setModal(c, 1);
  vdialogSetCloseHook(c, processClose);
  vdialogItemList* l = c->buttons->items;
  for (int i = 0; i < vdialogItemListCount(l); ++i) vdialogItemListAt(l, i)->notifyFunc = processNotify;
  vwindowOpen(c);
}

// Needs an open window; each call waits until the next stopRun and returns the answer then
// current.
vname processGet(vconfirm* c) {
  if (!vwindowIsOpen(c))
    _vexGenerate(&vexReturnClass, vexSetMessage, "Attempt to get button on confirm process when closed",
                 vexSetProcedure, "vconfirmProcessGet", vexEnd);
  veventRunLoop(c->process->counter);
  return c->answer;
}

// Notify functions are rebuilt from each tag, not restored from before, and a missing process
// record is tolerated.
void processStop(vconfirm* c) {
  if (!vwindowIsOpen(c))
    _vexGenerate(&vexReturnClass, vexSetMessage, "Attempt to stop processing on a closed confirm", vexEnd);
  vwindowClose(c);
  vdialogItemList* l = c->buttons->items;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    item->notifyFunc = _vconfirmNotifyFor(item->tag);
  }
  if (vconfirmProcessRecord* p = c->process) {
    veventDestroyLoopCounter(p->counter);
    vwindowClassOf(c)->setModal(c, p->savedModal);
    vdialogSetCloseHook(c, p->savedCloseHook);
    vmemFree(p);
    c->process = nullptr;
  }
}

// Registered as the context exit procedure; the pointers are cleared so no title is destroyed
// twice.
void freeTitles() {
  ConfirmState* st = state();
  for (vstr*& t : st->cls->titles)
    if (t) vstrDestroy(t), t = nullptr;
}

// The look the layout follows, and OK's title and the OK and Cancel
// mnemonics it gives: taken when the class is built and whenever the look
// is chosen, as the buttons' sizes are.
void chooseLook(ConfirmState* st) {
  vconfirmClassRec* c = st->cls;
  st->lookId = vlafGetCurrent()->id;
  // OK's title is replaced each time, the old string destroyed: Open Look shows "Apply" with 'A',
  // every other look "OK" with 'O'; Windows and Win95 then drop the OK and Cancel mnemonics.
  vstrDestroy(c->titles[vconfirmOK]);
  c->titles[vconfirmOK] = vstrClone(st->lookId == vlafOPEN_LOOK ? "Apply" : kTitles[vconfirmOK]);
  c->mnemonics[vconfirmOK] = st->lookId == vlafOPEN_LOOK ? 'A' : 'O';
  c->mnemonics[vconfirmCANCEL] = 'C';
  if (st->lookId == vlafWINDOWS || st->lookId == vlafWIN95) c->mnemonics[vconfirmOK] = c->mnemonics[vconfirmCANCEL] = 0;
}
void lookChosen() {
  // A look change before the classes exist is ignored; state() applies the look itself when it
  // builds them.
  if (auto* bound = vmoduleState<ConfirmState>(stateSlot); bound && bound->cls) chooseLook(bound);
}

// The first call in a context binds and zeroes the state, spawns the button class and then the
// confirm class, sets up their title tables and the look, and registers the look chooser and exit
// procedure; later calls return the bound state.
ConfirmState* state() {
  if (auto* bound = vmoduleState<ConfirmState>(stateSlot)) return bound;
  vlafGetCurrent();  // the look before the classes
  auto* st = static_cast<ConfirmState*>(vmoduleBindSlot(stateSlot, sizeof(ConfirmState)));
  *st = ConfirmState{};

  auto* b = vclassSpawnOf<vbuttonClassRec>(buttonSuper());
  b->instanceSize = sizeof(vconfirmButton);
  b->init = buttonInit;
  b->destroy = buttonDestroy;
  b->copy = buttonCopy;
  b->copyInit = buttonCopyInit;
  b->loadInit = buttonLoadInit;
  b->store = buttonStore;
  b->setTitle = buttonSetTitle;
  b->setMnemonic = buttonSetMnemonic;
  vclassSetName(b, vscribeLiteral("vconfirmButton"));
  st->buttonCls = b;

  auto* c = vclassSpawnOf<vconfirmClassRec>(super());
  c->instanceSize = sizeof(vconfirm);
  c->init = init;
  c->copy = copyConfirm<false>;
  c->copyInit = copyConfirm<true>;
  c->loadInit = loadInit;
  c->store = store;
  c->open = open;
  c->arrange = arrange;
  c->getNaturalSize = naturalSize;
  c->handleApply = handleApply;
  c->handleReset = handleReset;
  c->handleDefaults = handleDefaults;
  c->handleHelp = handleHelp;
  c->handleOther = handleOther;
  c->orderButtons = orderButtons;
  c->addDefaultButtons = addDefaultButtons;
  c->setTitle[0] = setTitle<0>, c->setTitle[1] = setTitle<1>, c->setTitle[2] = setTitle<2>;
  c->setTitle[3] = setTitle<3>, c->setTitle[4] = setTitle<4>, c->setTitle[5] = setTitle<5>;
  c->setApply = setApply;
  c->setReset = setReset;
  c->setDefaults = setDefaults;
  c->setHelp = setHelp;
  c->setOther = setOther;
  c->show[0] = show<0>, c->show[1] = show<1>, c->show[2] = show<2>;
  c->show[3] = show<3>, c->show[4] = show<4>, c->show[5] = show<5>;
  c->showButton = showButton;
  c->setOwnTitles = setOwnTitles;
  c->processStart = processStart;
  c->processGet = processGet;
  c->processStop = processStop;
  for (int i = 0; i < vconfirmSTANDARD; ++i) {
    c->titles[i] = vstrClone(kTitles[i]);
    // Each mnemonic is the first letter of its title; chooseLook then adjusts OK and Cancel.
    c->mnemonics[i] = "OARCDH"[i];
  }
  // cls is stored before chooseLook, which reads the titles through it.
  st->cls = c;
  chooseLook(st);
  vclassSetName(c, vscribeLiteral("vconfirm"));
  _vlafAddChooser(lookChosen);
  vmoduleAddContextExitProc(freeTitles);
  return st;
}

}  // namespace

vconfirmClassRec* vconfirmGetDefaultClass() { return state()->cls; }
vbuttonClassRec* vconfirmButtonGetDefaultClass() { return state()->buttonCls; }
vconfirm* vconfirmCreate() { return asC(vinstanceCreate(vconfirmGetDefaultClass())); }

// The index must lie in 0..vconfirmSTANDARD-1; it is not checked.
vname vconfirmStandardTag(int index) { return N(kTags[index]); }
// Returns -1 for any tag that is not one of kTags.
int vconfirmStandardIndex(vname tag) {
  for (int i = 0; i < vconfirmSTANDARD; ++i)
    if (tag == N(kTags[i])) return i;
  return -1;
}

vdialogItemNotifyFunc _vconfirmNotifyFor(vname tag) {
  // OK and Cancel pass close 1, the others 0; OK and Reset also follow the Open Look rule; tags
  // that are not standard go to handleOther and never close.
  switch (vconfirmStandardIndex(tag)) {
    case vconfirmOK: return notify<&vconfirmClassRec::handleApply, 1, true>;
    case vconfirmAPPLY: return notify<&vconfirmClassRec::handleApply, 0, false>;
    case vconfirmRESET: return notify<&vconfirmClassRec::handleReset, 0, true>;
    case vconfirmCANCEL: return notify<&vconfirmClassRec::handleReset, 1, false>;
    case vconfirmDEFAULTS: return notify<&vconfirmClassRec::handleDefaults, 0, false>;
    case vconfirmHELP: return notify<&vconfirmClassRec::handleHelp, 0, false>;
    default: return notify<&vconfirmClassRec::handleOther, 0, false>;
  }
}

// Walks up from an item to its list's owner while the objects are dialog items, returning the
// first confirm met: a button leads to the container, the container to the confirm. Any other
// object ends the walk with null.
vconfirm* vconfirmOfItem(vdialogItem* item) {
  vconfirmClassRec* cls = state()->cls;
  for (vobject* o = item; o;) {
    if (vclassIsSubclass(o->cls, cls)) return asC(o);
    if (vclassIsSubclass(o->cls, vdialogItemGetDefaultClass())) {
      vdialogItemList* l = static_cast<vdialogItem*>(o)->owner;
      o = l ? l->owner : nullptr;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

vname vconfirmProcess(vconfirm* c) {
  // An open window not being processed is closed so processing starts with a fresh open; one
  // already processing is run again.
  if (vwindowIsOpen(c) && !c->process) vwindowClose(c);
  if (!vwindowIsOpen(c)) {
    vconfirmProcessStart(c);
    // A subclass may answer at once, with no window (a system dialog in its place).
    if (!c->process && c->answer && !vwindowIsOpen(c)) return c->answer;
    // Neither a record nor an answer means the start failed.
    if (!c->process) _vexGenerate(&vexReturnNullClass, vexSetMessage, "no confirm process", vexEnd);
  }
  veventRunLoop(c->process->counter);
  // The answer is read before processStop tears the processing down.
  vname answer = c->answer;
  vconfirmProcessStop(c);
  return answer;
}

vdialogItem* vconfirmFindButton(vconfirm* c, vname tag) { return findButton(c, tag); }
int vconfirmHasApply(vconfirm* c) { return findButton(c, N("Apply")) ? 1 : 0; }
int vconfirmHasHelp(vconfirm* c) { return findButton(c, N("Help")) ? 1 : 0; }
void vconfirmSetDisableOnClear(vconfirm* c, int on) {
  if (on) c->confirmFlags |= vconfirmDISABLE_ON_CLEAR;
  else c->confirmFlags &= std::uint16_t(~vconfirmDISABLE_ON_CLEAR);
}

static void setMnemonicOf(vconfirm* c, const char* tag, int character) {
  // Nothing happens when that button is absent.
  if (vdialogItem* b = findButton(c, N(tag))) vdialogSetItemMnemonic(b, character);
}
void vconfirmSetOkMnemonic(vconfirm* c, int ch) { setMnemonicOf(c, "Ok", ch); }
void vconfirmSetApplyMnemonic(vconfirm* c, int ch) { setMnemonicOf(c, "Apply", ch); }
void vconfirmSetCancelMnemonic(vconfirm* c, int ch) { setMnemonicOf(c, "Cancel", ch); }
void vconfirmSetDefaultsMnemonic(vconfirm* c, int ch) { setMnemonicOf(c, "Defaults", ch); }

// forceOwn shows own titles in every look and skips hiding; store uses it. Otherwise under Open
// Look Apply is always hidden and disabled, Cancel only while LOOK_HIDDEN.
void _vconfirmRefreshTitles(vconfirm* c, bool forceOwn) {
  bool own = forceOwn || ownTitlesInForce(c);
  for (int i = 0; i < vconfirmSTANDARD; ++i)
    if (vconfirmButton* b = findButton(c, vconfirmStandardTag(i))) showTitle(b, c, own);
  if (forceOwn || lookId() != vlafOPEN_LOOK) return;
  for (int i : {vconfirmAPPLY, vconfirmCANCEL}) {
    vconfirmButton* b = findButton(c, vconfirmStandardTag(i));
    if (!b || (i == vconfirmCANCEL && !(b->confirmFlags & vconfirmButtonLOOK_HIDDEN))) continue;
    vdialogItemClassOf(b)->hide(b);
    vdialogItemClassOf(b)->disable(b);
  }
}

void _vconfirmButtonsSize(vconfirm* c, int* width, int* height) {
  Band band = measure(c);
  *width = band.width;
  *height = band.height;
}

void _vconfirmLayoutButtons(vconfirm* c, const vrect* rect, vrect* rest) {
  // Titles and order are settled first because they change the sizes and sequence that measure
  // reads.
  _vconfirmRefreshTitles(c, false);
  rec(c)->orderButtons(c);
  Band band = measure(c);
  Metrics m = metrics();
  vdialogItemList* l = c->buttons->items;
  int x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  if (c->confirmFlags & vconfirmCOLUMN) {
    moveItem(c, c->buttons, vrect{s16(x + w - band.width), s16(y), s16(band.width), s16(h)});
    if (c->separator) moveItem(c, c->separator, vrect{s16(x + w - band.width - 3), s16(y), 2, s16(h)});
    // All shown buttons get the width of the widest.
    int widest = 0;
    for (int i = 0; i < vdialogItemListCount(l); ++i) {
      vdialogItem* item = vdialogItemListAt(l, i);
      int iw = 0, ih = 0;
      if (shown(item)) vdialogGetItemNaturalSize(item, &iw, &ih);
      widest = std::max(widest, iw);
    }
    // Items go in list order, each next one at a smaller y. With h 300, band height 100 and along
    // 10: top = 300 - 100 - 10 = 190, so a 23-high first item gets y 167 and the next starts from
    // 190 - 23 - 15 = 152.
    int top = h - (h - band.height) / 2 - m.along;
    for (int i = 0; i < vdialogItemListCount(l); ++i) {
      vdialogItem* item = vdialogItemListAt(l, i);
      if (!shown(item)) continue;
      int iw = 0, ih = 0;
      vdialogGetItemNaturalSize(item, &iw, &ih);
      moveItem(c, item, vrect{s16(m.across), s16(top - ih), s16(widest), s16(ih)});
      top -= ih + m.spacing;
    }
    *rest = vrect{s16(x), s16(y), s16(w - band.width), s16(h)};
    return;
  }
  moveItem(c, c->buttons, vrect{s16(x), s16(y), s16(w), s16(band.height)});
  // Spare length split by look: centred by default, pushed to the far end in Win95, and in Motif
  // with two or more buttons spread evenly into the gaps. Windows, w 400, band 197: free 203,
  // start 10 + 101 = 111.
  int free = w - band.width;
  int start = m.along + free / 2, widen = 0;
  if (lookId() == vlafWIN95) start = m.along + free;
  else if (lookId() == vlafMOTIF && band.count >= 2) start = m.along, widen = free / (band.count - 1);
  int bx = start;
  for (int i = 0; i < vdialogItemListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (!shown(item)) continue;
    int iw = 0, ih = 0;
    vdialogGetItemNaturalSize(item, &iw, &ih);
    moveItem(c, item, vrect{s16(bx), s16(m.across), s16(iw), s16(ih)});
    bx += iw + m.spacing + widen;
  }
  if (c->separator) moveItem(c, c->separator, vrect{s16(x), s16(y + band.height + 2), s16(w), 2});
  *rest = vrect{s16(x), s16(y + band.height), s16(w), s16(h - band.height)};
}
