/*
 * Implements the dialog item list: an object list that holds only dialog items and keeps four
 * indexes into them (focus, confirm, abandon, default focus), a pressed item, an optional spring
 * solution for layout and an owner reached through a record of functions. Items joining are given
 * the list as owner and opened or marked as the list is; items leaving are unfocused, closed and
 * released, and removals and moves shift the indexes. Index and solution changes are announced as
 * value changes, which `send` turns into focusing, redrawing and key registration before relaying
 * them to the owner. The class and its arranger class are built once, on first use, in `state`.
 */
#include "fw/widgets/dialog/itemlist.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "fw/core/ex.h"
#include "fw/data/resrect.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window.h"
#include "fw/gui/window/window_event.h"

namespace {

vapplication* app() { return vapplicationGetCurrent(); }

// ---- The default owner: the application answers.
vwindow* noWindow(void*) { return nullptr; }
vobject* appCursor(void*) { return vapplicationGetCursor(app()); }
vfont* appFont(void*) { return vapplicationGetFont(app()); }
// Colours already among the presets are kept, and only the rest of the requested indexes are asked
// of the application; the merged scheme is then read out in the order of `indexes`.
void appColorList(void*, std::uint32_t presetMask, vcolor* const* presets, const int* indexes, int count,
                  vcolor** result) {
  vcolorScheme s{};
  vcolorSetSchemeColors(&s, presetMask, presets);
  std::uint32_t wanted = vcolorMakeSchemeMask(indexes, count) & ~s.mask;
  vcolorScheme more{};
  vapplicationDetermineColorMask(app(), wanted, &more);
  vcolorMergeScheme(&more, wanted, &s);
  vcolorGetSchemeColors(&s, indexes, count, result);
}
std::intptr_t appLineWidth(void*) { return vapplicationGetLineWidth(app()); }
// Used for both rectangle slots of the default record; with x and y at 0, the origin path of the
// transforms adds nothing.
void wholeRect(void*, vrect* out) { *out = vrect{0, 0, 32767, 32767}; }
// Asking the default owner for a key map raises; `registerSelectorKeys` never gets this far,
// because with this record the owner is null.
[[noreturn]] vdict* noKeys(void*) { vexGenerateMessage(&vexArgClass, "Arg"); }
int yes(void*) { return 1; }
// The result starts as a copy of the scheme unless both are the same object; the application fills
// in only the mask bits the result still lacks.
void appScheme(void*, vcolorScheme* scheme, std::uint32_t mask, vcolorScheme* result) {
  if (result != scheme) *result = *scheme;
  std::uint32_t rest = mask & ~result->mask;
  vcolorScheme more{};
  vapplicationDetermineColorMask(app(), rest, &more);
  vcolorMergeScheme(&more, rest, result);
}
void appDrawingState(void*) {
  vcolorScheme s{};
  // Mask 0x5 asks for entries 0 and 2; each colour is set only if the application supplied it.
  vapplicationDetermineColorMask(app(), 0x5, &s);
  if (s.mask & 1) vdrawSetColor(s.entries[0]);
  if (s.mask & 4) vdrawSetSecondColor(s.entries[2]);
  vdrawSetFont(vapplicationGetFont(app()));
  vdrawSetLineWidth(double(vapplicationGetLineWidth(app())));
}
// Identity transforms: with flag 0x4 clear, neither record calls them.
void samePoint(void*, int*, int*) {}
void sameRect(void*, vrect*) {}

// ---- A dialog window through the window layer's record.
vwindow* asWindow(void* o) { return static_cast<vwindow*>(o); }
// The window layer's owner interface, through which every window-owner slot forwards.
const vdialogOwnerRecord& w() { return vdialogOwnerInterface; }

}  // namespace

// Flags 3 set 0x1 (the owner's open and enabled answers are kept) and 0x2 (schemes go through the
// determine-scheme slot), but not 0x4, so point and rect transforms add the origin rectangle's x
// and y, here 0 and 0.
const vdialogItemOwnerRecord vdialogItemListDefaultOwner{
    3,       noWindow, appCursor, appFont,   appColorList,    appLineWidth, wholeRect, wholeRect,
    noKeys,  noKeys,   yes,       yes,       appScheme,       appDrawingState, samePoint, sameRect};

// Same flags as the default record; every slot except the two identity transforms casts the owner
// to a window and asks the window interface.
const vdialogItemOwnerRecord vdialogItemListWindowOwner{
    3,
    [](void* o) { return w().window(asWindow(o)); },
    [](void* o) { return w().cursor(asWindow(o)); },
    [](void* o) { return w().font(asWindow(o)); },
    [](void* o, std::uint32_t m, vcolor* const* p, const int* i, int n, vcolor** r) {
      w().colorList(asWindow(o), m, p, i, n, r);
    },
    [](void* o) { return w().lineWidth(asWindow(o)); },
    [](void* o, vrect* r) { w().contentRect(asWindow(o), r); },
    [](void* o, vrect* r) { w().contentRectAgain(asWindow(o), r); },
    [](void* o) { return w().keyDict(asWindow(o)); },
    [](void* o) { return w().secondKeyDict(asWindow(o)); },
    [](void* o) { return w().isOpen(asWindow(o)); },
    [](void* o) { return w().isEnabled(asWindow(o)); },
    [](void* o, vcolorScheme* s, std::uint32_t m, vcolorScheme* r) { w().determineColors(asWindow(o), s, m, r); },
    [](void* o) { w().bindDraw(asWindow(o)); },
    samePoint,
    sameRect};

namespace {

// Module state: the list class, its arranger class and the attribute dictionary the class record
// points to, freed at context exit.
struct ListState {
  vdialogItemListClassRec* cls;
  vspringArrangerClassRec* arranger;
  vdict* attributes;
};
void** stateSlot = nullptr;
ListState* state();

vobjectListClassRec* super() { return vobjectListGetDefaultClass(); }
vdialogItemList* asList(vinstance* o) { return static_cast<vdialogItemList*>(o); }
vdialogItemListClassRec* cls(vdialogItemList* l) { return vdialogItemListClassOf(l); }
bool has(const vdialogItemList* l, std::uint16_t bit) { return (l->flags & bit) != 0; }
// A negative or out-of-range index yields null, so an index of -1 reads as no item.
vdialogItem* at(const vdialogItemList* l, int i) { return i >= 0 && i < vobjectListCount(l) ? vdialogItemListAt(l, i) : nullptr; }

void announce(vdialogItemList* l, vname name, const void* oldValue, const void* newValue) {
  vobjectSendValueChange(l, name, oldValue, newValue);
}

// A null record falls back to the default one; `effective` is a copy, and without flag 0x1 its
// open and enabled answers are replaced by `yes`.
void useOwner(vdialogItemList* l, vobject* owner, const vdialogItemOwnerRecord* record) {
  l->owner = owner;
  l->ownerRecord = record ? record : &vdialogItemListDefaultOwner;
  l->effective = *l->ownerRecord;
  if (!(l->effective.flags & 0x1)) l->effective.isOpen = l->effective.isEnabled = yes;
}

// Null asks for clearing (-1); a non-null item must already be in the list, or this raises.
int indexOrRaise(vdialogItemList* l, vdialogItem* item) {
  if (!item) return -1;
  int i = vobjectListIndexOf(l, item);
  if (i < 0) vexGenerateMessage(&vexArgClass, "item not in the list");
  return i;
}

// Marks a solution stale and says so.
void solutionStale(vdialogItemList* l, std::uint16_t bits) {
  // Without a solution nothing is marked or announced; the announcement gives the same solution as
  // old and new value.
  if (!l->solution) return;
  l->solution->flags |= bits;
  announce(l, vname_Solution, l->solution, l->solution);
}

void dropSolution(vdialogItemList* l) {
  if (!l->solution) return;
  vinstanceDestroy(l->solution);
  l->solution = nullptr;
}

// ---- Object slots.
void init(vinstance* self) {
  super()->init(self);
  vdialogItemList* l = asList(self);
  l->flags = 0;
  // -1 in every index means no item.
  l->focus = l->confirm = l->abandon = l->defaultFocus = -1;
  l->pressed = nullptr;
  l->solution = nullptr;
  useOwner(l, nullptr, nullptr);
}

void destroy(vinstance* self) {
  vdialogItemList* l = asList(self);
  // Mark and open state are undone through the class slots, so a subclass's versions run, before
  // the solution and items go.
  if (has(l, vdialogItemListMARK)) cls(l)->clearMark(l);
  if (has(l, vdialogItemListOPEN)) cls(l)->close(l);
  dropSolution(l);
  // The items go with the list; none must find it again on its way out.
  for (int i = 0; i < vobjectListCount(l); ++i) vdialogItemListAt(l, i)->owner = nullptr;
  super()->destroy(self);
}

// A missing key leaves -1; with 3 items a stored 5 also reads as -1.
int loadIndex(vresource r, vname key, int count) {
  std::int32_t v = -1;
  vresourceTestGetInteger(r, key, &v);
  // An index the items cannot hold reads as none.
  return v >= 0 && v < count ? int(v) : -1;
}

void tellItems(vdialogItemList* l) {
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    vdialogItemClassOf(item)->setOwner(item, l);
  }
}

void loadInit(vobject* self, vresource resource) {
  // The resource's objects are checked to be dialog items before the superclass loads them, and
  // the indexes are read only afterwards, when the item count is known.
  _vobjectListCheckObjects(resource, vdialogItemGetDefaultClass());
  super()->loadInit(self, resource);
  vdialogItemList* l = asList(self);
  int n = vobjectListCount(l);
  l->confirm = std::int16_t(loadIndex(resource, vname_Confirm, n));
  l->abandon = std::int16_t(loadIndex(resource, vname_Abandon, n));
  l->defaultFocus = std::int16_t(loadIndex(resource, vname_DefaultFocus, n));
  l->solution = nullptr;
  vresource r;
  if (vresourceTestGet(resource, vname_Solution, &r)) l->solution = vspringSolutionLoad(r);
  l->flags = 0;
  l->pressed = nullptr;
  // Focus is not loaded: `open` sets it from the default focus.
  l->focus = -1;
  useOwner(l, nullptr, nullptr);
  tellItems(l);
}

void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vdialogItemList* l = asList(self);
  const std::pair<vname, int> indexes[] = {{vname_Confirm, l->confirm}, {vname_Abandon, l->abandon},
                                           {vname_DefaultFocus, l->defaultFocus}};
  // A negative index removes its key, so a stored index is always zero or more.
  for (auto [key, value] : indexes) {
    if (value >= 0) vresourceSetIntegerAt(resource, key, value);
    else vresourceRemoveIfPresent(resource, key);
  }
  // The solution is stored through its own class into a new dictionary under Solution.
  if (l->solution)
    vclassRec<vobjectClassRec>(l->solution)
        ->store(l->solution, vresourceCreate(resource, vname_Solution, vresDICTIONARY));
  else vresourceRemoveIfPresent(resource, vname_Solution);
}

// What a copy takes of its source besides the items: the move bits, the
// four indexes, a clone of the solution and the pressed item's place.
void copyFields(const vdialogItemList* from, vdialogItemList* to) {
  // Only the move bits come from the source; the destination's other flag bits stay.
  to->flags = std::uint16_t((to->flags & ~vdialogItemListMOVE_BITS) | (from->flags & vdialogItemListMOVE_BITS));
  to->focus = from->focus;
  to->confirm = from->confirm;
  to->abandon = from->abandon;
  to->defaultFocus = from->defaultFocus;
  to->solution = from->solution ? static_cast<vspringSolution*>(vobjectClone(from->solution)) : nullptr;
  // The pressed item is carried over by position: the destination's item at the same index, or
  // null when there is none.
  int pressed = from->pressed ? vobjectListIndexOf(from, from->pressed) : -1;
  to->pressed = at(to, pressed);
}

void copyInit(vobject* source, vobject* destination) {
  super()->copyInit(source, destination);
  vdialogItemList* to = asList(destination);
  // Cleared first, so the copied move bits are the only flags set.
  to->flags = 0;
  copyFields(asList(source), to);
  useOwner(to, nullptr, nullptr);
  tellItems(to);
}

// The index order matches the attribute numbers stored in `state`: Focus 0, Confirm 1, Abandon 2,
// DefaultFocus 3, CurrentConfirm 4, Solution 5.
const void* getByIndex(vobject* self, int index) {
  vdialogItemList* l = asList(self);
  switch (index) {
    case 0: return vdialogItemListGetFocusItem(l);
    case 1: return vdialogItemListGetConfirmItem(l);
    case 2: return vdialogItemListGetAbandonItem(l);
    case 3: return vdialogItemListGetDefaultFocusItem(l);
    case 4: return vdialogItemListGetCurrentConfirmItem(l);
    case 5: return l->solution;
    default: return nullptr;
  }
}

void redraw(vdialogItem* item) {
  if (item) vdialogInvalItem(item, 0);
}

// The emphasis may lie outside the item and is drawn only where the item is
// drawn again: its area is redrawn while the flag still counts it.
void emphasize(vdialogItem* item, bool on) {
  if (!item) return;
  vdialogItemClassRec* c = vdialogItemClassOf(item);
  if (on) {
    c->setDefault(item);
    redraw(item);
  } else {
    redraw(item);
    c->clearDefault(item);
  }
}

// The keys the owner binds to "Confirm" or "Abandon" go to the selector in
// its key map and to the item in its mnemonic map; no item clears both.
void registerSelectorKeys(vdialogItemList* l, vname selector, vdialogItem* item) {
  // Only an attributed owner carries the key tag; an owner without keys for this selector leaves
  // the maps as they are.
  if (!l->owner || !vclassIsSubclass(l->owner->cls, vobjectGetAttributedClass())) return;
  auto* keys = static_cast<const vcommandKeyList*>(vobjectQueryTag(l->owner, selector, vname_Key));
  if (!keys) return;
  vcommandMapKeys(keys, item ? selector : nullptr, l->effective.keyMap(l->owner));
  vcommandKeyIterator it;
  vcommandInitKeyIterator(&it, keys);
  vdict* items = l->effective.mnemonicMap(l->owner);
  // Each key goes into the mnemonic dictionary under its code plus one, so key code 0 is stored
  // under 1.
  for (; it.current != it.end; ++it.current)
    vdictStore(items, reinterpret_cast<const void*>(std::uintptr_t(*it.current) + 1), item);
}

// A relay for owners of one class; at most four are kept, and the first whose class the owner
// belongs to handles the message.
struct Relay {
  vclass* ownerClass;
  void (*relay)(vobject* owner, vname name, vdict* args);
};
Relay relays[4];

void relayToOwner(vdialogItemList* l, vname name, vdict* args) {
  // CurrentConfirm stays inside the list and is never relayed.
  if (!l->owner || name == vname_CurrentConfirm) return;
  for (const Relay& r : relays)
    if (r.ownerClass && vclassIsSubclass(l->owner->cls, r.ownerClass)) {
      r.relay(l->owner, name, args);
      return;
    }
}

// The list's reaction to its own announcements.
void send(vobject* self, vname name, vdict* args) {
  vdialogItemList* l = asList(self);
  // The relay runs in a destructor, so it follows the list's own reaction, also when that reaction
  // leaves by an exception.
  struct After {
    vdialogItemList* l;
    vname name;
    vdict* args;
    ~After() { relayToOwner(l, name, args); }
  } after{l, name, args};
  auto oldItem = static_cast<vdialogItem*>(const_cast<void*>(vdictGet(args, vname_OldValue)));
  auto newItem = static_cast<vdialogItem*>(const_cast<void*>(vdictGet(args, vname_Value)));
  if (name == vname_Focus) {
    // Focus changes reach the items only while the list's focus is active.
    if (has(l, vdialogItemListFOCUS_ACTIVE)) {
      if (oldItem) vdialogUnfocusItem(oldItem);
      if (newItem) vdialogFocusItem(newItem);
    }
  } else if (name == vname_Confirm || name == vname_Abandon) {
    if (has(l, vdialogItemListOPEN)) {
      // Confirm keys are not registered here but through CurrentConfirm, which follows the focus
      // as well as the confirm index.
      if (name == vname_Abandon) registerSelectorKeys(l, vname_Abandon, newItem);
      redraw(oldItem);
      redraw(newItem);
    }
  } else if (name == vname_CurrentConfirm) {
    if (has(l, vdialogItemListOPEN)) registerSelectorKeys(l, vname_Confirm, newItem);
    // The emphasis moves only while the default is shown; `emphasize` orders its redraw and flag
    // change.
    if (has(l, vdialogItemListDEFAULT_SHOWN)) {
      emphasize(oldItem, false);
      emphasize(newItem, true);
    }
  }
}

// An item joining: told its list, opened and marked as the list is.
void welcome(vdialogItemList* l, vdialogItem* item) {
  // The owner is set before opening, so the item can reach the list while it opens.
  vdialogItemClassOf(item)->setOwner(item, l);
  if (has(l, vdialogItemListOPEN)) vdialogOpenItem(item);
  if (has(l, vdialogItemListMARK)) vdialogItemClassOf(item)->setMarked(item);
}

// An item leaving: focus, emphasis, mark and registrations go.
void farewell(vdialogItemList* l, int index) {
  vdialogItem* item = vdialogItemListAt(l, index);
  if (index == l->focus && has(l, vdialogItemListFOCUS_ACTIVE)) vdialogUnfocusItem(item);
  if (item == vdialogItemListGetCurrentConfirmItem(l) && has(l, vdialogItemListDEFAULT_SHOWN))
    vdialogItemClassOf(item)->clearDefault(item);
  vdialogItemClassOf(item)->clearMarked(item);
  vdialogCloseItem(item);
  if (l->pressed == item) l->pressed = nullptr;
  // The owner is cleared last, after unfocusing and closing have run with the item still attached.
  vdialogItemClassOf(item)->setOwner(item, nullptr);
}

// A copy into a list in use: the old items leave as a removal has them
// leave, and the copies join as the list is (open, marked).
void copy(vobject* source, vobject* destination) {
  if (source == destination) return;
  vdialogItemList* from = asList(source);
  vdialogItemList* to = asList(destination);
  // Old items are taken out from the end and destroyed; the old solution goes too, before the
  // superclass copies the items across.
  for (int i = vobjectListCount(to) - 1; i >= 0; --i) {
    vdialogItem* item = vdialogItemListAt(to, i);
    vobjectListRemoveAt(to, i);
    vinstanceDestroy(item);
  }
  if (to->solution) vinstanceDestroy(std::exchange(to->solution, nullptr));
  super()->copy(source, destination);
  copyFields(from, to);
  for (int i = 0; i < vobjectListCount(to); ++i) welcome(to, vdialogItemListAt(to, i));
}

void append(vobjectList* self, vobject* object) {
  // A non-item raises before anything is added.
  if (!vclassIsSubclass(object->cls, vdialogItemGetDefaultClass()))
    vexGenerateMessage(&vexArgClass, "not a dialog item");
  super()->append(self, object);
  welcome(asList(self), static_cast<vdialogItem*>(object));
}

std::int16_t* indexes(vdialogItemList* l, int k) {
  // k 0 to 3: focus, confirm, abandon, default focus.
  std::int16_t* all[] = {&l->focus, &l->confirm, &l->abandon, &l->defaultFocus};
  return all[k];
}

// A solution that spans an index no longer matches the items.
void dropSolutionCovering(vdialogItemList* l, int index) {
  // A solution for 3 items is dropped when index 2 changes and kept when index 5 changes.
  if (l->solution && vspringSolutionGetItemCount(l->solution) > index) dropSolution(l);
}

void removeAt(vobjectList* self, int index) {
  vdialogItemList* l = asList(self);
  // The item is sent off while it still sits at `index`, before the superclass removes it.
  if (index < 0 || index >= vobjectListCount(l)) _vexGenerate(&vexArgRangeClass, vexEnd);
  farewell(l, index);
  super()->removeAt(self, index);
  // With confirm at 4, removing index 2 gives 3; an index equal to the removed one becomes -1.
  // These shifts are not announced.
  for (int k = 0; k < 4; ++k) {
    std::int16_t* v = indexes(l, k);
    if (*v == index) *v = -1;
    else if (*v > index) --*v;
  }
  dropSolutionCovering(l, index);
}

void setAt(vobjectList* self, int index, vobject* object) {
  vdialogItemList* l = asList(self);
  if (index < 0 || index >= vobjectListCount(l)) _vexGenerate(&vexArgRangeClass, vexEnd);
  if (!vclassIsSubclass(object->cls, vdialogItemGetDefaultClass()))
    vexGenerateMessage(&vexArgClass, "not a dialog item");
  farewell(l, index);
  // A replaced focus item is simply forgotten; the new item is not focused.
  if (l->focus == index) l->focus = -1;
  super()->setAt(self, index, object);
  welcome(l, static_cast<vdialogItem*>(object));
  // The solution is kept but marked stale with bits 0x1E and announced.
  solutionStale(l, 0x1E);
}

void move(vobjectList* self, int from, int to) {
  vdialogItemList* l = asList(self);
  super()->move(self, from, to);
  // Moving 1 to 3 turns indexes 1, 2, 3 into 3, 1, 2; moving 3 to 1 turns 3, 1, 2 into 1, 2, 3.
  for (int k = 0; k < 4; ++k) {
    std::int16_t* v = indexes(l, k);
    if (*v == from) *v = std::int16_t(to);
    else if (from < to && *v > from && *v <= to) --*v;
    else if (to < from && *v >= to && *v < from) ++*v;
  }
  // Every position between `from` and `to` changed, so the lower one decides.
  if (from != to) dropSolutionCovering(l, std::min(from, to));
}

// ---- List slots.
void open(vdialogItemList* l) {
  if (has(l, vdialogItemListOPEN)) return;
  // Keys are registered before the items open; the focus is reset to the default focus without an
  // announcement.
  registerSelectorKeys(l, vname_Confirm, vdialogItemListGetCurrentConfirmItem(l));
  registerSelectorKeys(l, vname_Abandon, vdialogItemListGetAbandonItem(l));
  l->focus = l->defaultFocus;
  for (int i = 0; i < vobjectListCount(l); ++i) vdialogOpenItem(vdialogItemListAt(l, i));
  l->flags |= vdialogItemListOPEN;
}

void close(vdialogItemList* l) {
  if (!has(l, vdialogItemListOPEN)) return;
  // While CLOSING is set, `arrange` does nothing, so items closing cause no layout.
  l->flags |= vdialogItemListCLOSING;
  for (int i = 0; i < vobjectListCount(l); ++i) vdialogCloseItem(vdialogItemListAt(l, i));
  l->flags &= std::uint16_t(~(vdialogItemListCLOSING | vdialogItemListOPEN));
}

void activateFocus(vdialogItemList* l) {
  if (has(l, vdialogItemListFOCUS_ACTIVE)) return;
  // A focus item that takes confirm counts as the current confirm only while focus is active, so
  // the current confirm may change here.
  vdialogItem* before = vdialogItemListGetCurrentConfirmItem(l);
  // Activating clears any move record left from an earlier focus move.
  l->flags = std::uint16_t((l->flags & ~vdialogItemListMOVE_BITS) | vdialogItemListFOCUS_ACTIVE);
  if (vdialogItem* f = vdialogItemListGetFocusItem(l)) vdialogFocusItem(f);
  vdialogItem* after = vdialogItemListGetCurrentConfirmItem(l);
  if (before != after) announce(l, vname_CurrentConfirm, before, after);
}

void deactivateFocus(vdialogItemList* l) {
  if (!has(l, vdialogItemListFOCUS_ACTIVE)) return;
  vdialogItem* before = vdialogItemListGetCurrentConfirmItem(l);
  l->flags &= std::uint16_t(~(vdialogItemListMOVE_BITS | vdialogItemListFOCUS_ACTIVE));
  if (vdialogItem* f = vdialogItemListGetFocusItem(l)) vdialogUnfocusItem(f);
  vdialogItem* after = vdialogItemListGetCurrentConfirmItem(l);
  if (before != after) announce(l, vname_CurrentConfirm, before, after);
}

void showDefault(vdialogItemList* l) {
  l->flags |= vdialogItemListDEFAULT_SHOWN;
  emphasize(vdialogItemListGetCurrentConfirmItem(l), true);
}
void hideDefault(vdialogItemList* l) {
  l->flags &= std::uint16_t(~vdialogItemListDEFAULT_SHOWN);
  emphasize(vdialogItemListGetCurrentConfirmItem(l), false);
}

void setMark(vdialogItemList* l) {
  if (has(l, vdialogItemListMARK)) return;
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    vdialogItemClassOf(item)->setMarked(item);
  }
  l->flags |= vdialogItemListMARK;
}
void clearMark(vdialogItemList* l) {
  if (!has(l, vdialogItemListMARK)) return;
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    vdialogItemClassOf(item)->clearMarked(item);
  }
  l->flags &= std::uint16_t(~vdialogItemListMARK);
}

void (*drawHook)(vdialogItem* item) = nullptr;

bool meetsClip(const vrect& r) {
  vrect* clip = nullptr;
  int n = 0;
  vdrawGetClipRects(&clip, &n);
  if (n == 0) return true;  // no clip region: everything shows
  for (int i = 0; i < n; ++i) {
    vrect both;
    vrectIntersect(&r, &clip[i], &both);
    if (both.width > 0 && both.height > 0) return true;
  }
  return false;
}

// Widens by `inset` on every side: (10, 10, 20, 20) with inset 2 gives (8, 8, 24, 24).
vrect grown(const vrect& r, int inset) {
  return {std::int16_t(r.x - inset), std::int16_t(r.y - inset), std::int16_t(r.width + 2 * inset),
          std::int16_t(r.height + 2 * inset)};
}

// Last to first, so that earlier items end up on top. A disabled item
// draws in the list's disabled pair; whatever an item changes of the
// colours and font is put back before the next.
void draw(vdialogItemList* l) {
  // Mask 10 asks, from empty presets, for entries 1 and 3, the disabled pair.
  vcolorScheme none{}, disabled{};
  vdialogItemListDetermineScheme(l, &none, 10, &disabled);
  for (int i = vobjectListCount(l) - 1; i >= 0; --i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (!(item->flags & vdialogItemSHOWN)) continue;
    vdialogItemClassRec* c = vdialogItemClassOf(item);
    // A focused item is tested with its focus inset, so a focus ring outside its rectangle still
    // counts against the clip.
    if (!meetsClip(grown(item->rect, item->flags & vdialogItemFOCUSED ? c->focusInset : 0))) continue;
    vdrawGSave();
    if (!(item->flags & vdialogItemENABLED)) {
      if (disabled.mask & 2) vdrawSetColor(disabled.entries[1]);
      if (disabled.mask & 8) vdrawSetSecondColor(disabled.entries[3]);
    }
    // The class's drawing attributes are applied after the hook, so they are set last.
    if (drawHook) drawHook(item);
    c->applyDrawingAttributes(item);
    vdialogDrawItem(item);
    vdrawGRestore();
  }
  // The default emphasis and the abandon marking are drawn after all items, over them; the
  // emphasis needs the item's DEFAULT flag and its default inset to meet the clip.
  vdialogItem* c = vdialogItemListGetCurrentConfirmItem(l);
  if (c && (c->flags & vdialogItemSHOWN) && (c->flags & vdialogItemDEFAULT) &&
      meetsClip(grown(c->rect, vdialogItemClassOf(c)->defaultInset)))
    vdialogItemClassOf(c)->drawDefault(c);
  vdialogItem* a = vdialogItemListGetAbandonItem(l);
  if (a && (a->flags & vdialogItemSHOWN)) vdialogItemClassOf(a)->drawAbandon(a);
}

bool contains(const vrect& r, int x, int y) {
  return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

int buttonDown(vdialogItemList* l, vevent* event) {
  // First to last, the reverse of drawing, so the item drawn on top is asked first; an item that
  // declines lets later overlapping items try.
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (!(item->flags & vdialogItemENABLED) || !contains(item->rect, veventGetX(event), veventGetY(event))) continue;
    // The press is recorded and click focus given before the item handles the event; if no item
    // takes it, nothing stays pressed.
    l->pressed = item;
    if (item->flags & vdialogItemCLICK_FOCUS) vdialogItemListSetFocusItem(l, item);
    if (vdialogItemClassOf(item)->buttonDown(item, event)) return 1;
  }
  l->pressed = nullptr;
  return 0;
}

int pointer(vdialogItemList* l, vevent* event) {
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    if (!(item->flags & vdialogItemENABLED) || !contains(item->rect, veventGetX(event), veventGetY(event))) continue;
    if (vdialogItemClassOf(item)->pointerHook(item, event)) return 1;
  }
  return 0;
}

bool takesFocus(const vdialogItem* item, bool textOnly) {
  // Enabled and focusable are always needed; text focus only when `textOnly`.
  std::uint16_t need = vdialogItemENABLED | vdialogItemFOCUSABLE | (textOnly ? vdialogItemTEXT_FOCUS : 0);
  return (item->flags & need) == need;
}

// Hands the move bits from `moveFocus` to `setFocusIndex`, which takes them and resets this to 0.
std::uint16_t movingBits = 0;

void moveFocus(vdialogItemList* l, int count, int textOnly) {
  // The move record starts afresh: direction, text-only and, below, whether the search wrapped.
  l->flags &= std::uint16_t(~vdialogItemListMOVE_BITS);
  l->flags |= count > 0 ? vdialogItemListFORWARD : vdialogItemListBACKWARD;
  if (textOnly) l->flags |= vdialogItemListTEXT_ONLY;
  int n = vobjectListCount(l);
  if (n == 0) {
    l->flags |= vdialogItemListWRAPPED;
    return;
  }
  // The remainder keeps the sign of count: with 5 items, count 7 gives 2 and count -7 gives -2,
  // and either marks the move as wrapped.
  int s = count % n;  // the sign of count
  // With no focus, a whole multiple of the count still moves one full turn (10 with 5 items gives
  // 5), and 0 moves forward by 1.
  if (l->focus < 0) {
    if (count != 0 && s == 0) s = count > 0 ? n : -n;
    if (count == 0) s = 1;
  }
  if (s != count) l->flags |= vdialogItemListWRAPPED;
  int found = -1;
  if (l->focus >= 0) {
    int i = l->focus;
    // Steps by `s` from the focus, folding past either end back into range: with 4 items, focus 3
    // and step 1 goes to 0. Returning to the focus ends the search with the focus unchanged.
    while (s != 0) {
      i += s;
      if (i >= n || i < 0) {
        i = ((i % n) + n) % n;
        l->flags |= vdialogItemListWRAPPED;
      }
      if (i == l->focus) break;
      if (takesFocus(vdialogItemListAt(l, i), textOnly)) {
        found = i;
        break;
      }
    }
    if (found < 0) return;
  } else {
    // Without a focus, the search starts just outside the list on the side it moves from; running
    // off the other end leaves the focus unset.
    for (int i = s > 0 ? -1 : n;;) {
      i += s;
      if (i >= n || i < 0) {
        l->flags |= vdialogItemListWRAPPED;
        return;
      }
      if (takesFocus(vdialogItemListAt(l, i), textOnly)) {
        found = i;
        break;
      }
    }
  }
  std::uint16_t bits = l->flags & vdialogItemListMOVE_BITS;
  // The newly focused item (a container entering) sees how the focus came.
  movingBits = bits;
  cls(l)->setFocusIndex(l, found);
  movingBits = 0;
  l->flags |= bits;  // the move's own record survives the focus change
}

void arrange(vdialogItemList* l, const vrect* container) {
  // Nothing is arranged while closing or without a solution.
  if (has(l, vdialogItemListCLOSING) || !l->solution) return;
  vspringSolutionArrange(state()->arranger, l, l->solution, container);
}

void naturalSize(vdialogItemList* l, int* width, int* height) {
  *width = *height = 0;
  // Without a solution the natural size is 0 by 0.
  if (!l->solution) return;
  std::int32_t w = 0, h = 0;
  vspringSolutionDetermineMinSize(state()->arranger, l, l->solution, &w, &h);
  *width = w;
  *height = h;
}

void setFocusIndex(vdialogItemList* l, int index) {
  // The move bits are replaced even when the index stays: outside `moveFocus` they become 0.
  l->flags = std::uint16_t((l->flags & ~vdialogItemListMOVE_BITS) | std::exchange(movingBits, 0));
  if (index == l->focus) return;
  // The current confirm is taken before the change, so a focus move that changes it is announced
  // as a second change after Focus.
  vdialogItem* before = vdialogItemListGetCurrentConfirmItem(l);
  vdialogItem* old = at(l, l->focus);
  l->focus = std::int16_t(index);
  announce(l, vname_Focus, old, at(l, index));
  vdialogItem* after = vdialogItemListGetCurrentConfirmItem(l);
  if (before != after) announce(l, vname_CurrentConfirm, before, after);
}

template <std::int16_t vdialogItemList::*Field>
void setIndexed(vdialogItemList* l, vdialogItem* item, vname name) {
  // Null clears the index; an item outside the list raises before anything changes.
  int index = indexOrRaise(l, item);
  if (index == l->*Field) return;
  vdialogItem* before = vdialogItemListGetCurrentConfirmItem(l);
  vdialogItem* old = at(l, l->*Field);
  l->*Field = std::int16_t(index);
  announce(l, name, old, item);
  vdialogItem* after = vdialogItemListGetCurrentConfirmItem(l);
  if (before != after) announce(l, vname_CurrentConfirm, before, after);
}
void setConfirm(vdialogItemList* l, vdialogItem* i) { setIndexed<&vdialogItemList::confirm>(l, i, vname_Confirm); }
void setAbandon(vdialogItemList* l, vdialogItem* i) { setIndexed<&vdialogItemList::abandon>(l, i, vname_Abandon); }
void setDefaultFocus(vdialogItemList* l, vdialogItem* i) {
  setIndexed<&vdialogItemList::defaultFocus>(l, i, vname_DefaultFocus);
}
void setPressed(vdialogItemList* l, vdialogItem* i) { l->pressed = i; }

void setSolution(vdialogItemList* l, vspringSolution* solution) {
  vspringSolution* old = l->solution;
  l->solution = solution;
  // The old solution is announced while it still exists and destroyed afterwards, unless it is the
  // new one; the list owns the solution it is given.
  announce(l, vname_Solution, old, solution);
  if (old && old != solution) vinstanceDestroy(old);
}

void setOwner(vdialogItemList* l, vobject* owner, const vdialogItemOwnerRecord* record) {
  useOwner(l, owner, record);
  tellItems(l);
}

// ---- The arranger: the solver's questions about items by index.
vdialogItemList* ctx(void* c) { return static_cast<vdialogItemList*>(c); }
vdialogItem* itm(void* o) { return static_cast<vdialogItem*>(o); }
void* arrItem(void* c, int index) { return at(ctx(c), index); }
void arrApply(void*, void* o, const vrect* r) {
  if (o) vdialogSetItemRect(itm(o), r);
}
void arrRect(void*, void* o, vrect* out) { *out = o ? itm(o)->rect : vrect{}; }
using SizeSlot = void (*)(vdialogItem*, int*, int*);
template <SizeSlot vdialogItemClassRec::*Size>
void arrSize(void*, void* o, std::int32_t* w, std::int32_t* h) {
  if (!o) return;
  // The solver's 32-bit sizes pass through int temporaries, because the item slots take int.
  int iw = *w, ih = *h;
  (vdialogItemClassOf(itm(o))->*Size)(itm(o), &iw, &ih);
  *w = iw;
  *h = ih;
}
std::int32_t arrSpacing(void*, void* a, void* b, int side) { return vdialogItemListSpacing(itm(a), itm(b), side); }

void freeState() {
  // Runs at context exit and frees the attribute dictionary built in `state`.
  auto* s = static_cast<ListState*>(*stateSlot);
  if (s) vdictDestroy(s->attributes);
}

ListState* state() {
  // Built once per module slot; later calls return the bound state.
  if (auto* bound = vmoduleState<ListState>(stateSlot)) return bound;
  auto* s = static_cast<ListState*>(vmoduleBindSlot(stateSlot, sizeof(ListState)));
  *s = ListState{};
  vmoduleAddContextExitProc(freeState);
  vdialogItemGetDefaultClass();
  // The superclass's attributes plus the six names numbered 0 to 5, in the order `getByIndex`
  // answers them.
  s->attributes = vdictCopy(super()->attributes);
  const vname names[] = {vname_Focus, vname_Confirm, vname_Abandon, vname_DefaultFocus, vname_CurrentConfirm,
                         vname_Solution};
  for (int i = 0; i < 6; ++i) vdictStoreInteger(s->attributes, names[i], i);
  auto* c = vclassSpawnOf<vdialogItemListClassRec>(super());
  vclassSetName(c, vscribeLiteral("vdialogItemList"));
  c->instanceSize = sizeof(vdialogItemList);
  c->attributes = s->attributes;
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->getAttributeByIndex = getByIndex;
  c->send = send;
  c->append = append;
  c->removeAt = removeAt;
  c->setAt = setAt;
  c->move = move;
  c->open = open;
  c->close = close;
  c->activateFocus = activateFocus;
  c->deactivateFocus = deactivateFocus;
  c->showDefault = showDefault;
  c->hideDefault = hideDefault;
  c->setMark = setMark;
  c->clearMark = clearMark;
  c->draw = draw;
  c->buttonDown = buttonDown;
  c->pointer = pointer;
  c->moveFocus = moveFocus;
  c->arrange = arrange;
  c->naturalSize = naturalSize;
  c->setFocusIndex = setFocusIndex;
  c->setConfirm = setConfirm;
  c->setAbandon = setAbandon;
  c->setDefaultFocus = setDefaultFocus;
  c->setPressed = setPressed;
  c->setSolution = setSolution;
  c->setOwner = setOwner;
  s->cls = c;
  // The arranger class answers the solver's questions about items by index, with each size kind
  // going to the matching item class slot.
  auto* a = vclassSpawnOf<vspringArrangerClassRec>(vspringGetArrangerClass());
  vclassSetName(a, vscribeLiteral("vdialogItemListArrangerClass"));
  a->itemObject = arrItem;
  a->applyRect = arrApply;
  a->rect = arrRect;
  a->naturalSize = arrSize<&vdialogItemClassRec::naturalSize>;
  a->minimumSize = arrSize<&vdialogItemClassRec::minSize>;
  a->constrainSize = arrSize<&vdialogItemClassRec::maxSize>;
  a->spacing = arrSpacing;
  s->arranger = a;
  return s;
}

}  // namespace

vdialogItemListClassRec* vdialogItemListGetDefaultClass() { return state()->cls; }
vspringArrangerClassRec* vdialogItemListArrangerClass() { return state()->arranger; }
vdialogItemList* vdialogItemListCreate() { return asList(vinstanceCreate(state()->cls)); }

void vdialogItemListSetFocusItem(vdialogItemList* l, vdialogItem* item) {
  // A null item clears the focus through the class slot.
  cls(l)->setFocusIndex(l, indexOrRaise(l, item));
}
vdialogItem* vdialogItemListGetFocusItem(const vdialogItemList* l) { return at(l, l->focus); }
vdialogItem* vdialogItemListGetConfirmItem(const vdialogItemList* l) { return at(l, l->confirm); }
vdialogItem* vdialogItemListGetAbandonItem(const vdialogItemList* l) { return at(l, l->abandon); }
vdialogItem* vdialogItemListGetDefaultFocusItem(const vdialogItemList* l) { return at(l, l->defaultFocus); }
vdialogItem* vdialogItemListGetCurrentConfirmItem(const vdialogItemList* l) {
  vdialogItem* f = vdialogItemListGetFocusItem(l);
  // A focus item counts only while focus is active and if its class takes confirm; otherwise the
  // confirm item, or null.
  if (f && has(l, vdialogItemListFOCUS_ACTIVE) && vdialogItemClassOf(f)->takesConfirm(f)) return f;
  return vdialogItemListGetConfirmItem(l);
}

void vdialogItemListDetermineScheme(vdialogItemList* l, const vcolorScheme* presets, std::uint32_t mask,
                                    vcolorScheme* result) {
  const vdialogItemOwnerRecord& r = l->effective;
  // Both records given in this file set 0x2, so they take the determine-scheme slot with a copy of
  // the presets; otherwise the colour-list slot fills the masked indexes on top of the presets.
  if (r.flags & 0x2) {
    vcolorScheme s = *presets;
    r.determineScheme(l->owner, &s, mask, result);
    return;
  }
  int idx[vcolorSCHEME_SIZE];
  int n = vcolorGetSchemeIndexes(mask, idx);
  vcolor* presetColors[vcolorSCHEME_SIZE];
  vcolorCopySchemeColors(presets, presets->mask, presetColors);
  vcolor* out[vcolorSCHEME_SIZE];
  r.colorList(l->owner, presets->mask, presetColors, idx, n, out);
  *result = *presets;
  vcolorSetSchemeColorsIndexed(result, idx, n, out);
}

void vdialogItemListTransformPoint(vdialogItemList* l, int* x, int* y) {
  // Without flag 0x4 the origin rectangle's x and y are added; the default record's origin is 0,
  // 0, so points stay put.
  if (l->effective.flags & 0x4) {
    l->effective.transformPoint(l->owner, x, y);
    return;
  }
  vrect o;
  l->effective.origin(l->owner, &o);
  *x += o.x;
  *y += o.y;
}

void vdialogItemListTransformRect(vdialogItemList* l, vrect* r) {
  if (l->effective.flags & 0x4) {
    l->effective.transformRect(l->owner, r);
    return;
  }
  vrect o;
  l->effective.origin(l->owner, &o);
  // Only the position moves; width and height stay.
  r->x = std::int16_t(r->x + o.x);
  r->y = std::int16_t(r->y + o.y);
}

int vdialogItemListSpacing(vdialogItem* first, vdialogItem* second, int side) {
  // The second looks back at the first: the far/near bits swap.
  int mirrored = (side & ~3) | ((side & 1) << 1) | ((side & 2) >> 1);
  int a = first ? vdialogGetItemSpacing(first, second, side) : INT_MIN;
  int b = second ? vdialogGetItemSpacing(second, first, mirrored) : INT_MIN;
  // A null item's side counts as INT_MIN, so the other item's spacing wins; with both null the
  // result is INT_MIN.
  return std::max(a, b);
}

void _vdialogItemListItemChanged(vdialogItemList* l, vdialogItem*, vname name) {
  // Only a MinSize change marks the solution, with bits 0x18; other changes leave it alone.
  if (name == vname_MinSize) solutionStale(l, 0x18);
}

void vdialogItemListSetDrawHook(void (*hook)(vdialogItem* item)) { drawHook = hook; }
void vdialogItemListSetDrawingState(vdialogItemList* l) { l->effective.setDrawingState(l->owner); }

int vdialogItemListFocusMnemonicItem(vdialogItemList* l, vdialogItem* item) {
  if (!(item->flags & vdialogItemFOCUSABLE) || !l->owner) return 0;
  // An owner that is itself a dialog item must first take focus in its own list, recursively up
  // the chain; any refusal on the way gives 0 and leaves the focus here unchanged.
  if (vclassIsSubclass(l->owner->cls, vdialogItemGetDefaultClass())) {
    auto* container = static_cast<vdialogItem*>(l->owner);
    if (!container->owner || !vdialogItemListFocusMnemonicItem(container->owner, container)) return 0;
  }
  vdialogItemListSetFocusItem(l, item);
  return 1;
}

void vdialogItemListPassInherited(vdialogItemList* l, vname name, vdict* arguments) {
  for (int i = 0; i < vobjectListCount(l); ++i) {
    vdialogItem* item = vdialogItemListAt(l, i);
    // Each item gets the inherited message through its attributed class's reserved8 slot.
    vobjectAttributedOf(item)->reserved8(item, name, arguments);
  }
}

void vdialogItemListGetVisibleRect(vdialogItemList* l, const vrect* rect, vrect* out) {
  vrect r = *rect, visible;
  // The rectangle is moved into the owner's coordinates, then cut to the owner's visible
  // rectangle.
  vdialogItemListTransformRect(l, &r);
  l->effective.visible(l->owner, &visible);
  vrectIntersect(&r, &visible, out);
}

void vdialogItemListTransformEvent(vdialogItemList* l, vevent* event) {
  int kind = event->type;
  // Only button and pointer-drag kinds in that range, and pointer motion, carry a position to
  // move.
  if (!((kind >= veventBUTTON_DOWN && kind <= veventPOINTER_DRAG_LAST) || kind == veventPOINTER_MOTION)) return;
  int x = veventGetX(event), y = veventGetY(event);
  vdialogItemListTransformPoint(l, &x, &y);
  veventSetPosition(event, x, y);
}

vdialogItemList* vdialogItemListLoad(vresource resource) {
  vresource named;
  // With a Class entry the resource loads through the generic loader and must yield a list class
  // or subclass; anything else is destroyed and raises.
  if (vresourceTestGet(resource, vname_Class, &named)) {
    vobject* o = vobjectLoad(resource);
    if (vclassIsSubclass(o->cls, vdialogItemListGetDefaultClass())) return static_cast<vdialogItemList*>(o);
    vinstanceDestroy(o);
    vexGenerateMessage(&vexArgClass, "not a dialog item list");
  }
  vdialogItemListClassRec* cls = vdialogItemListGetDefaultClass();
  // Without one, a default-class instance is allocated and filled by `loadInit` alone, without
  // `init`.
  auto* l = static_cast<vdialogItemList*>(vclassAllocInstance(cls));
  l->cls = cls;
  cls->loadInit(l, resource);
  return l;
}

void vdialogItemListAddOwnerRelay(vclass* ownerClass, void (*relay)(vobject* owner, vname name, vdict* args)) {
  // A class already present gets its relay replaced; otherwise the first empty slot is used, and
  // when all four slots hold other classes nothing is added.
  for (Relay& r : relays)
    if (!r.ownerClass || r.ownerClass == ownerClass) {
      r = {ownerClass, relay};
      return;
    }
}
