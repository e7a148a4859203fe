// String combos: the two classes sharing one implementation that runs the
// standard or the pop-down combo box's operations by the object's class,
// the observer that mirrors the string list's rows into the values, the
// string operations, committing with the typed-text check, sorting by
// bytes and the stored form.
#include "fw/widgets/controls/combo.h"

#include <algorithm>
#include <cstring>

#include "fw/core/mem.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/classops.h"
#include "fw/widgets/look/laf.h"

namespace {

// Process-wide state for both combo classes, reached only through module(), which builds it on
// first use; sortGuard is set to 1 there.
struct Module {
  vcomboStandardClassRec* standard;
  vcomboStandardClassRec* popdown;
  vlistObserverClassRec* observerClass;
  vlistitemClassRec* listClass;
  vcomboboxValueClassRec* valueClass;
  int sortGuard;  // 1 while a sort may start
};
// Bound by vmoduleBindSlot on the first module() call; vmoduleState reads the same slot on every
// later call.
void** moduleSlot = nullptr;
Module* module();

vcomboStandard* asCombo(void* o) { return static_cast<vcomboStandard*>(static_cast<vinstance*>(o)); }
vcomboStandardClassRec* rec(vcomboStandard* c) { return vcomboClassOf(c); }
vname key(const char* text) { return vnameInternLiteral(text); }
int lookId() { return vlafGetCurrent()->id; }

// The standard or the pop-down combo box's operations, by the object's class.
bool popdownVariant(const void* o) {
  // The pop-down class is spawned from the standard one, so a pop-down object passes this test and
  // a plain standard object does not.
  return vclassIsSubclass(static_cast<const vobject*>(o)->cls, module()->popdown);
}
// Every forwarded slot goes through this on each call, so one class record serves both variants. A
// pop-down object gets the pop-down combo box's operations and any other gets the standard combo
// box's.
vcomboboxStandardClassRec* base(const void* o) {
  return popdownVariant(o) ? static_cast<vcomboboxStandardClassRec*>(vcomboboxPopdownGetDefaultClass())
                           : vcomboboxGetDefaultClass();
}

vlist* listOf(vcomboStandard* c) { return c->choice->list; }
// Yields 0 while the combo has no choice box or the choice box has no list, so mirror code can run
// before the list box exists.
std::int32_t rows(vcomboStandard* c) { return c->choice && listOf(c) ? vlistGetRowCount(listOf(c)) : 0; }

// ---- The mirror: one value a row, sharing the row's string.

const char* cellText(vlist* l, std::int32_t row) {
  // Gives "" for a list without columns or an empty cell, so a mirrored value never gets a null
  // text from here.
  if (vlistGetColumnCount(l) < 1) return "";
  const char* s = reinterpret_cast<const char*>(vlistGetCell(l, row, 0));
  return s ? s : "";
}

// Frees text the value owns, then points it at the list's own storage without taking ownership.
// The pointer stays valid only while the row keeps that string, which is why each row notice below
// shares the string again.
void share(vcomboboxValue* v, const char* text) {
  if (v->flags & vcomboboxValueTEXT_OWNED) vmemFree(v->text);
  v->flags &= ~vcomboboxValueTEXT_OWNED;
  v->text = const_cast<char*>(text);
}

vcomboStandard* comboOf(void* receiver) { return asCombo(static_cast<vlistObserver*>(receiver)->client); }

// Made through the class's createValue slot, so it is the module's value class, with the combo as
// its owner.
vcomboboxValue* mirrorValue(vcomboStandard* c) {
  vcomboboxValue* v = vcomboboxClassOf(c)->createValue(c);
  v->owner = c;
  return v;
}

// Rows outside either count are ignored. For example, a cell change on row 7 with 5 values and 5
// rows does nothing.
void takeRow(vcomboStandard* c, std::int32_t row) {
  if (row >= 0 && row < vcomboboxCount(c) && row < rows(c)) share(vcomboboxAt(c, row), cellText(listOf(c), row));
}

// Removes from the end, taking each value out of the list before destroying it.
void dropAll(vcomboStandard* c) {
  while (vcomboboxCount(c) > 0) {
    vcomboboxValue* v = vcomboboxAt(c, vcomboboxCount(c) - 1);
    vobjectListRemoveAt(c->values, vcomboboxCount(c) - 1);
    vinstanceDestroy(v);
  }
}

// Rebuilds one value per row, in row order, each sharing its row's string.
void resetMirror(vcomboStandard* c) {
  dropAll(c);
  for (std::int32_t r = 0; r < rows(c); ++r) {
    vobjectListAppend(c->values, mirrorValue(c));
    takeRow(c, r);
  }
}

// Each new value is appended, then moved into place. For example, at=2, count=2 with 5 values:
// index 5 moves to 2, then index 6 moves to 3. Later values shift up and keep their own pointers.
void insertValues(vcomboStandard* c, std::int32_t at, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    vobjectListAppend(c->values, mirrorValue(c));
    vobjectListMove(c->values, vcomboboxCount(c) - 1, at + k);
    takeRow(c, at + k);
  }
}

// Always removes at the same index, since later values slide down into it. The loop stops early if
// it runs out of values.
void deleteValues(vcomboStandard* c, std::int32_t at, std::int32_t count) {
  for (std::int32_t k = 0; k < count && at < vcomboboxCount(c); ++k) {
    vcomboboxValue* v = vcomboboxAt(c, at);
    vobjectListRemoveAt(c->values, at);
    vinstanceDestroy(v);
  }
}

// Inclusive range; after an exchange or a move, rows hold different strings, so their pointers are
// taken again.
void takeRows(vcomboStandard* c, std::int32_t first, std::int32_t last) {
  for (std::int32_t r = first; r <= last; ++r) takeRow(c, r);
}

// The one-row notices follow the block notices of the same change: only
// the block notices are mirrored.
vlistObserverClassRec* makeObserverClass() {
  auto* o = vclassSpawnOf<vlistObserverClassRec>(vlistObserverGetDefaultClass());
  vclassSetName(o, vscribeLiteral("vcomboListObserver"));
  o->instanceSize = sizeof(vcomboListObserver);
  // Only column 0 holds the combo's string.
  o->cellChanged = [](void* r, std::int32_t row, std::int32_t column) {
    if (column == 0) takeRow(comboOf(r), row);
  };
  o->inserted = [](void* r, std::int32_t at, std::int32_t count, int axis) {
    if (axis == vlistROWS) insertValues(comboOf(r), at, count);
  };
  o->deleted = [](void* r, std::int32_t at, std::int32_t count, int axis) {
    if (axis == vlistROWS) deleteValues(comboOf(r), at, count);
  };
  // Two blocks of count rows, starting at a and at b, each refreshed.
  o->exchanged = [](void* r, std::int32_t a, std::int32_t b, std::int32_t count, int axis) {
    if (axis != vlistROWS) return;
    takeRows(comboOf(r), a, a + count - 1);
    takeRows(comboOf(r), b, b + count - 1);
  };
  // Refreshes the whole span the move touched. For example, from=5, to=2, count=2 refreshes rows 2
  // to 6.
  o->moved = [](void* r, std::int32_t from, std::int32_t to, std::int32_t count, int axis) {
    if (axis == vlistROWS) takeRows(comboOf(r), std::min(from, to), std::max(from, to) + count - 1);
  };
  o->storageReplaced = [](void* r) { resetMirror(comboOf(r)); };
  // Shrinking trims values from the end. Growing appends one value at a time at the end, each
  // sharing its row if one exists.
  o->countChanged = [](void* r, std::int32_t, std::int32_t count, int axis) {
    if (axis != vlistROWS) return;
    vcomboStandard* c = comboOf(r);
    if (count < vcomboboxCount(c)) deleteValues(c, count, vcomboboxCount(c) - count);
    while (vcomboboxCount(c) < count) insertValues(c, vcomboboxCount(c), 1);
  };
  o->destroyed = [](void* r) { dropAll(comboOf(r)); };
  // Phase 1 is ignored; every other phase rebuilds the whole mirror.
  o->sorting = [](void* r, int phase) {
    if (phase != 1) resetMirror(comboOf(r));
  };
  return o;
}

// The observer of the list box's list, made anew for the list in place.
void observeList(vcomboStandard* c) {
  // Set up before the observer is registered. resetMirror then brings the values in line with the
  // list's current rows.
  auto* o = static_cast<vcomboListObserver*>(vinstanceCreate(module()->observerClass));
  o->client = c;
  o->flags |= 0x1;
  o->forward = 0;
  c->observer = o;
  vlistAddObserver(listOf(c), o);
  resetMirror(c);
}

// Made with flag 0x1, the observer belongs to its list, which destroys it
// when it lets it go.
void dropObserver(vcomboStandard* c) {
  // The field is cleared before release, so nothing reached during the release still finds this
  // observer on the combo.
  vlistObserver* o = c->observer;
  c->observer = nullptr;
  if (!o) return;
  if (o->list) vlistRemoveObserver(o->list, o);
  else vinstanceDestroy(o);
}

// ---- The combo's own part of init, copy and copy-init.

void comboPart(vcomboStandard* c, vcomboValidateFunc validate) {
  // The standard variant's pop-down fields are zeroed here. The commit, typing and position modes
  // are fixed at 5, 0 and 2, the same values loadInit uses.
  if (!popdownVariant(c)) {
    c->popdownFlags = 0;
    c->button = nullptr;
    c->dialog = nullptr;
  }
  c->validate = validate;
  c->observer = nullptr;
  observeList(c);
  vcomboboxSetCommitMode(c, 5);
  vcomboboxSetTypingMode(c, 0);
  vcomboboxSetPositionMode(c, 2);
}

// The observer field is null before the base init runs; comboPart attaches the real observer
// afterwards.
void init(vinstance* self) {
  vcomboStandard* c = asCombo(self);
  c->observer = nullptr;
  base(c)->init(self);
  comboPart(c, nullptr);
}

// The observer is detached and the values dropped before the base destroy takes down the list box
// and its list.
void destroy(vinstance* self) {
  vcomboStandard* c = asCombo(self);
  dropObserver(c);
  dropAll(c);
  base(c)->destroy(self);
}

// Copying onto itself does nothing. dropObserver runs both before and after the base copy.
// comboPart then observes whatever list the destination now holds and takes the source's validate
// function.
void copy(vobject* source, vobject* destination) {
  if (source == destination) return;
  vcomboStandard* to = asCombo(destination);
  dropObserver(to);
  base(to)->copy(source, destination);
  dropObserver(to);
  comboPart(to, asCombo(source)->validate);
}

// The destination is new, so there is no observer to drop. The field is nulled and comboPart
// attaches a fresh observer.
void copyInit(vobject* source, vobject* destination) {
  vcomboStandard* to = asCombo(destination);
  base(source)->copyInit(source, destination);
  to->observer = nullptr;
  comboPart(to, asCombo(source)->validate);
}

// ---- Replaced combo-box slots.

int compareValues(vcomboboxStandard* c, vcomboboxValue* a, vcomboboxValue* b) {
  // Goes through the class's compareStrings slot, so a subclass's string order also decides value
  // order.
  return rec(asCombo(c))->compareStrings(vcomboboxValueGetText(a), vcomboboxValueGetText(b));
}

// The list owns a copy of the string; the observer shares it with the value.
void choiceSetRow(vcomboboxStandard* box, vcomboboxValue* v, int row) {
  // At least one column is ensured before cell 0 is written. The write reaches the observer, which
  // shares the list's copy with the value.
  vcomboStandard* c = asCombo(box);
  vlist* l = listOf(c);
  if (vlistGetColumnCount(l) < 1) vlistSetColumnCount(l, 1);
  vliststrSetCellScribed(static_cast<vliststr*>(l), row, 0, vscribeCString(vcomboboxValueGetText(v)));
}

template <class Body>
void withTemporary(vcomboStandard* c, vscribe* text, Body body) {
  vcomboboxValue* v = vcomboboxClassOf(c)->createValue(c);
  vcomboboxValueSetText(v, text);
  vexGuard([&] { body(v); },
           [&](vexHandler&) {
             vinstanceDestroy(v);
             _vexGenerate(nullptr, vexEnd);
           });
  vinstanceDestroy(v);
}

// The clone comes from the value class's copy, so it owns its text rather than sharing a row's
// string. It is destroyed after vcomboboxSetValue on both paths.
void makeCurrent(vcomboStandard* c, vcomboboxValue* v) {
  auto* clone = static_cast<vcomboboxValue*>(vobjectClone(v));
  vexGuard([&] { vcomboboxSetValue(c, clone); },
           [&](vexHandler&) {
             vinstanceDestroy(clone);
             _vexGenerate(nullptr, vexEnd);
           });
  vinstanceDestroy(clone);
}

// An exact match or an accepted new string stands; a refused one gives
// way to the nearest choice, the greater first.
void commit(vcomboboxStandard* box, vcomboboxValue* value) {
  vcomboStandard* c = asCombo(box);
  auto body = [&](vcomboboxValue* v) {
    if (vcomboboxFindValue(c, v) >= 0 || !c->validate || c->validate(c, vcomboboxValueGetText(v)))
      return makeCurrent(c, v);
    if (vcomboboxCount(c) == 0) return;
    int above = -1, below = -1;
    vcomboboxClassOf(c)->findNeighbours(c, v, &above, &below);
    vcomboboxSelectIndex(c, above >= 0 ? above : below);
  };
  if (value) return body(value);
  withTemporary(c, vscribeLiteral(""), body);
}

// The base builds its choice box first. If the class's createListBox returns a different object,
// the base's box is destroyed.
vcomboboxChoicebox* createChoicebox(vcomboboxStandard* box) {
  vcomboStandard* c = asCombo(box);
  vcomboboxChoicebox* made = base(c)->createChoicebox(box);
  vlistitem* own = rec(c)->createListBox(c);
  if (own == made) return made;
  vinstanceDestroy(made);
  // The list box stands where the base's choice box would.
  return static_cast<vcomboboxChoicebox*>(own);
}

// With the guard at 0, a sort that re-enters this slot returns at once. The guard goes back to 1
// whether sortStrings returns or raises.
void sortSlot(vcomboboxStandard* box) {
  Module* m = module();
  if (!m->sortGuard) return;
  m->sortGuard = 0;
  vexGuard([&] { rec(asCombo(box))->sortStrings(asCombo(box)); },
           [&](vexHandler&) {
             m->sortGuard = 1;
             _vexGenerate(nullptr, vexEnd);
           });
  m->sortGuard = 1;
}

vevent* clientEvent() { return veventCreateClient(nullptr, nullptr); }

// A choice made (code 2) reaches the dialog item's notification too, and so
// does a selection moved by the keys (code 3: the arrows, paging, Home and
// End, with the list up or down), which makes no choice code: the client
// hears of every change of the selection, however it was made.
void notifyCombo(vcomboboxStandard* box, vevent* e, int code) {
  base(box)->notifyCombo(box, e, code);
  if (code != vcomboboxCOMMITTING && code != vcomboboxSELECTION) return;
  if (e) return vdialogNotifyItem(box, e);
  vevent* made = clientEvent();
  vexGuard([&] { vdialogNotifyItem(box, made); },
           [&](vexHandler&) {
             veventDestroy(made);
             _vexGenerate(nullptr, vexEnd);
           });
  veventDestroy(made);
}

// ---- The list box.

void listNotify(vinstance* view, int code) {
  // Only code 3 is acted on, with a selected row and the combo not updating. Selection then leads
  // to a notifyCombo with code 2, so the client hears of a choice made in the list.
  auto* list = static_cast<vlistitem*>(view);
  vcomboboxStandard* box = _vcomboboxFindStandard(list);
  if (!box || code != 3) return;
  std::int32_t row = vlistitemGetSelectedRow(list);
  if (row < 0 || (box->comboFlags & vcomboboxUPDATING)) return;
  vcomboboxSelectIndex(box, row);
  vcomboboxClassOf(box)->notifyCombo(box, nullptr, 2);
}

// The list box is of the module's list class, prepared with the current look's metric. It is given
// one column if its list has none.
vlistitem* createListBox(vcomboStandard* c) {
  auto* l = static_cast<vlistitem*>(vinstanceCreate(module()->listClass));
  vlistviewSetNotify(l, listNotify);
  _vcomboboxPrepareChoiceList(c, l, vlafGetCurrent()->metric);
  if (vlistGetColumnCount(l->list) < 1) vlistSetColumnCount(l->list, 1);
  return l;
}

// Under the Windows look the frame is a plain outline in the item's colour 16; other looks use the
// default list item's frame.
void listDrawFrame(vlistview* v, const vrect* r) {
  if (lookId() != vlafWINDOWS) return vlistitemGetDefaultClass()->drawFrame(v, r);
  vdrawGSave();
  vdrawSetColor(vdialogGetItemColor(v, 16));
  vdrawRectsFrame(r, 1);
  vdrawGRestore();
}

// ---- String slots.

int compareStrings(const char* a, const char* b) { return vcomboCompareEntries(a, b); }

// Writing the cell at row index equal to the row count adds a row at the end. The observer mirrors
// it, and a combo that now holds exactly one value selects it.
void appendString(vcomboStandard* c, vscribe* text) {
  vlist* l = listOf(c);
  if (vlistGetColumnCount(l) < 1) vlistSetColumnCount(l, 1);
  vliststrSetCellScribed(static_cast<vliststr*>(l), vlistGetRowCount(l), 0, text);
  if (vcomboboxCount(c) == 1) vcomboboxSelectIndex(c, 0);
}

// Out-of-range indexes are ignored. The list's deleteOne reaches the observer, which removes the
// matching value.
void deleteIndex(vcomboStandard* c, int index) {
  if (index < 0 || index >= rows(c)) return;
  vlist* l = listOf(c);
  vlistClassOf(l)->deleteOne(l, index, vlistROWS);
}

// Returns -1 when no value matches, found by the combo box's own value search.
int findString(vcomboStandard* c, vscribe* text) {
  int found = -1;
  withTemporary(c, text, [&](vcomboboxValue* v) { found = vcomboboxFindValue(c, v); });
  return found;
}

// Both steps go through class slots, so overriding findString or deleteIndex changes this too.
void deleteString(vcomboStandard* c, vscribe* text) {
  int at = rec(c)->findString(c, text);
  if (at >= 0) rec(c)->deleteIndex(c, at);
}

void showString(vcomboStandard* c, vscribe* text) {
  withTemporary(c, text, [&](vcomboboxValue* v) { vcomboboxShowValue(c, v); });
}

void commitString(vcomboStandard* c, vscribe* text) {
  withTemporary(c, text, [&](vcomboboxValue* v) { vcomboboxCommit(c, v); });
}

// Only a list of the list box's model class will do; the old list loses
// its observer before it is let go.
void setList(vcomboStandard* c, vlist* list) {
  vlistitemClassRec* lc = vlistitemClassOf(c->choice);
  if (list && !vclassIsSubclass(list->cls, vlistitemGetListClass()))
    vexGenerateMessage(&vexArgClass, "vcombo: the list is not of the list box's model class");
  if (!list) list = lc->createList(c->choice);
  dropObserver(c);
  if (vlistGetColumnCount(list) < 1) vlistSetColumnCount(list, 1);
  vlistviewSetList(c->choice, list);
  observeList(c);
}

void setString(vcomboStandard* c, vscribe* text, int index) {
  vliststrSetCellScribed(static_cast<vliststr*>(listOf(c)), index, 0, text);
}

void sortStrings(vcomboStandard* c) { vcomboSortEntries(c); }

// ---- The stored form: a dialog item with the combo's own keys.

void loadInit(vobject* self, vresource resource) {
  // Runs the object's class init first. A plain dialog item is loaded from the resource, its item
  // state copied onto the combo, and its focus flags reapplied through the combo's own setters;
  // the temporary is destroyed on both paths.
  vcomboStandard* c = asCombo(self);
  vclassRec<vobjectClassRec>(self)->init(self);
  vdialogItemClassRec* item = vdialogItemGetDefaultClass();
  auto* temporary = static_cast<vdialogItem*>(vclassAllocInstance(item));
  temporary->cls = item;
  item->loadInit(temporary, resource);
  vexGuard(
      [&] {
        item->copy(temporary, c);
        vdialogItemClassOf(c)->setFocusable(c, (temporary->flags & vdialogItemFOCUSABLE) != 0);
        vdialogItemClassOf(c)->setClickFocus(c, (temporary->flags & vdialogItemCLICK_FOCUS) != 0);
      },
      [&](vexHandler&) {
        vinstanceDestroy(temporary);
        _vexGenerate(nullptr, vexEnd);
      });
  vinstanceDestroy(temporary);
  vobjectSendOperand(c, vname_Content);
  vcomboboxSetCommitMode(c, 5);
  vcomboboxSetTypingMode(c, 0);
  vcomboboxSetPositionMode(c, 2);
  // Bit 0x1 is the modifiable flag and bit 0x10 auto-sort, as store writes them. The rows key is
  // optional, each stored text is appended in order, and the first value is then selected.
  std::int32_t flags = vresourceGetInteger(resource, key("vcomboFlags"));
  vcomboboxSetModifiable(c, (flags & 0x1) != 0);
  vcomboboxSetAutoSort(c, (flags & 0x10) != 0);
  std::int32_t visible = 0;
  if (vresourceTestGetInteger(resource, key("vcomboListBoxRows"), &visible)) vcomboboxSetVisibleValues(c, visible);
  vresource texts;
  if (vresourceTestGet(resource, key("vcomboText"), &texts))
    for (std::int32_t i = 0, n = vresourceCount(texts); i < n; ++i) rec(c)->appendString(c, vresourceGetAtString(texts, i));
  if (vcomboboxCount(c) > 0) vcomboboxSelectIndex(c, 0);
}

// Writes the rows key only when it differs from the class default. For example, 5 visible rows
// with defaultRows 5 removes any stored key, and an empty combo removes the text array.
void store(vobject* self, vresource resource) {
  vcomboStandard* c = asCombo(self);
  vdialogItemGetDefaultClass()->store(self, resource);
  std::int32_t flags = ((c->comboFlags & vcomboboxMODIFYABLE) ? 0x1 : 0) | ((c->comboFlags & vcomboboxAUTO_SORT) ? 0x10 : 0);
  vresourceSetInteger(resource, key("vcomboFlags"), flags);
  vresource found;
  if (c->visibleValues == rec(c)->defaultRows) {
    if (vresourceTestGet(resource, key("vcomboListBoxRows"), &found)) vresourceRemove(resource, key("vcomboListBoxRows"));
  } else {
    vresourceSetInteger(resource, key("vcomboListBoxRows"), c->visibleValues);
  }
  if (vcomboboxCount(c) == 0) {
    if (vresourceTestGet(resource, key("vcomboText"), &found)) vresourceRemove(resource, key("vcomboText"));
    return;
  }
  vresource texts = vresourceCreateArray(resource, key("vcomboText"), vresSTRING, vcomboboxCount(c));
  for (int i = 0; i < vcomboboxCount(c); ++i) vresourceSetAtString(texts, i, vscribeCString(vcomboboxValueGetText(vcomboboxAt(c, i))));
}

// ---- Classes.

// Private copies and clones own their strings: a row's string goes when
// the row does.
vcomboboxValueClassRec* makeValueClass() {
  auto* v = vclassSpawnOf<vcomboboxValueClassRec>(vcomboboxValueGetDefaultClass());
  vclassSetName(v, vscribeLiteral("vcomboValue"));
  v->copy = [](vobject* from, vobject* to) {
    vcomboboxValueGetDefaultClass()->copy(from, to);
    auto* d = static_cast<vcomboboxValue*>(to);
    if (!(d->flags & vcomboboxValueTEXT_OWNED) && d->text && *d->text) {
      std::size_t n = std::strlen(d->text);
      auto* own = static_cast<char*>(vmemAlloc(n + 1));
      std::memcpy(own, d->text, n + 1);
      d->text = own;
      d->flags |= vcomboboxValueTEXT_OWNED;
    }
  };
  return v;
}

// The forwarded slots pick the base operations per object at call time, while the string, commit,
// sort and list slots are the combo's own. Each list box shows 5 rows by default.
void fillStandard(vcomboStandardClassRec* c) {
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->issueSelector = [](vobject* o, int selector, vdict* context) { return base(o)->issueSelector(o, selector, context); };
  c->close = [](vdialogItem* i) { base(i)->close(i); };
  c->hide = [](vdialogItem* i) { base(i)->hide(i); };
  c->disable = [](vdialogItem* i) { base(i)->disable(i); };
  c->clearMarked = [](vdialogItem* i) { base(i)->clearMarked(i); };
  c->naturalSize = [](vdialogItem* i, int* w, int* h) { base(i)->naturalSize(i, w, h); };
  c->minSize = [](vdialogItem* i, int* w, int* h) { base(i)->minSize(i, w, h); };
  c->buttonDown = [](vdialogItem* i, vevent* e) { return base(i)->buttonDown(i, e); };
  c->buttonUp = [](vdialogItem* i, vevent* e) { return base(i)->buttonUp(i, e); };
  c->keyDown = [](vdialogItem* i, vevent* e) { return base(i)->keyDown(i, e); };
  c->draw = [](vdialogItem* i) { base(i)->draw(i); };
  c->lookGap = [](vcomboboxStandard* b) { return base(b)->lookGap(b); };
  c->arrange = [](vcontainer* b, const vrect* r) { base(b)->arrange(b, r); };
  c->createEntrybox = [](vcomboboxStandard* b) { return base(b)->createEntrybox(b); };
  c->createValue = [](vcomboboxStandard*) {
    return static_cast<vcomboboxValue*>(vinstanceCreate(module()->valueClass));
  };
  c->notifyCombo = notifyCombo;
  c->commit = commit;
  c->compareValues = compareValues;
  c->createChoicebox = createChoicebox;
  c->choiceSetRow = choiceSetRow;
  c->sort = sortSlot;
  c->appendString = appendString;
  c->compareStrings = compareStrings;
  c->createListBox = createListBox;
  c->deleteIndex = deleteIndex;
  c->deleteString = deleteString;
  c->findString = findString;
  c->defaultRows = 5;
  c->showString = showString;
  c->commitString = commitString;
  c->setList = setList;
  c->setString = setString;
  c->sortStrings = sortStrings;
}

// Built once per process, in order: the value, observer and list box classes, then the standard
// class and the pop-down class. The standard class is spawned from the pop-down combo box class
// but takes the standard box's space and default size; the pop-down class takes the pop-down box's
// values.
Module* module() {
  if (auto* bound = vmoduleState<Module>(moduleSlot)) return bound;
  auto* m = static_cast<Module*>(vmoduleBindSlot(moduleSlot, sizeof(Module)));
  *m = Module{};
  m->sortGuard = 1;
  for (const char* tag : {"vcomboFlags", "vcomboText", "vcomboListBoxRows"}) vnameInternLiteral(tag);
  vcomboboxStandardClassRec* standardBox = vcomboboxGetDefaultClass();
  vcomboboxPopdownClassRec* popdownBox = vcomboboxPopdownGetDefaultClass();
  m->valueClass = makeValueClass();
  m->observerClass = makeObserverClass();

  auto* l = vclassSpawnOf<vlistitemClassRec>(vlistitemGetDefaultClass());
  vclassSetName(l, vscribeLiteral("vcomboListitem"));
  l->instanceSize = sizeof(vcomboListitem);
  l->cellBorder = 0;
  l->step = 3;
  l->drawFrame = listDrawFrame;
  m->listClass = l;

  auto* s = vclassSpawnOf<vcomboStandardClassRec>(popdownBox);
  vclassSetName(s, vscribeLiteral("vcomboStandard"));
  s->instanceSize = sizeof(vcomboStandard);
  fillStandard(s);
  s->space = standardBox->space;
  s->defaultWidth = standardBox->defaultWidth;
  s->defaultHeight = standardBox->defaultHeight;
  m->standard = s;

  auto* p = vclassSpawnOf<vcomboStandardClassRec>(s);
  vclassSetName(p, vscribeLiteral("vcomboPopdown"));
  p->space = popdownBox->space;
  p->defaultWidth = popdownBox->defaultWidth;
  p->defaultHeight = popdownBox->defaultHeight;
  vlafSetClassMSWSysColor(vlafCUA, 1, p, 2, 25);
  m->popdown = p;
  return m;
}

}  // namespace

vcomboStandardClassRec* vcomboGetDefaultClass() { return module()->standard; }
vcomboStandardClassRec* vcomboPopdownGetDefaultClass() { return module()->popdown; }
vcomboStandard* vcomboCreate() { return asCombo(vinstanceCreate(vcomboGetDefaultClass())); }
vcomboStandard* vcomboPopdownCreate() { return asCombo(vinstanceCreate(vcomboPopdownGetDefaultClass())); }
// Calling this builds the module and its classes ahead of the first combo.
void vcomboStartup() { vcomboGetDefaultClass(); }
