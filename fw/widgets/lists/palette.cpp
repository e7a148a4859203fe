// Palettes and their items: the classes, the owned item vector laid out
// row-major over the list, choosing, the selection filter that keeps
// disabled and empty cells unselected, the cell drawer and cell frames,
// and the resource form.
#include "fw/widgets/lists/palette.h"

#include <algorithm>
#include <cstring>

#include "fw/core/attributed.h"
#include "fw/core/sys.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/msw.h"
#include "fw/widgets/dialog/item_internal.h"
#include "fw/widgets/look/laf.h"

namespace {

struct ModuleState {
  vpaletteClassRec* cls;
  vpaletteItemClassRec* itemClass;
};
void** stateSlot = nullptr;

vlistviewClassRec* super() { return vlistviewGetDefaultClass(); }
vobjectClassRec* itemSuper() { return vobjectGetDefaultClass(); }
vpalette* asPalette(void* o) { return static_cast<vpalette*>(static_cast<vinstance*>(o)); }
vpaletteItem* asItem(void* o) { return static_cast<vpaletteItem*>(static_cast<vinstance*>(o)); }
vname key(const char* text) { return vnameInternLiteral(text); }

void argNull() { _vexGenerate(&vexArgNullClass, vexEnd); }
void argRange() { _vexGenerate(&vexArgRangeClass, vexEnd); }

std::int32_t count(const vpalette* p) { return vpaletteGetItemCount(p); }

// ---- Items.

void itemInit(vinstance* self) {
  // Fields are cleared after the base init so a new item has no palette, flags, image or action
  // until it is added or configured.
  itemSuper()->init(self);
  vpaletteItem* i = asItem(self);
  i->palette = nullptr;
  i->flags = 0;
  i->image = nullptr;
  i->action = nullptr;
}

// The image is destroyed only when the item owns it; a shared image is just forgotten. The pointer
// is cleared in both cases so a later drop or copy cannot destroy it twice.
void dropImage(vpaletteItem* i) {
  if (i->image && !(i->flags & vpaletteItemSHARED_IMAGE)) vinstanceDestroy(i->image);
  i->image = nullptr;
}

void itemDestroy(vinstance* self) {
  dropImage(asItem(self));
  itemSuper()->destroy(self);
}

// Self-copy returns at once, because dropping the destination's image first would also destroy the
// source's image.
void itemCopy(vobject* source, vobject* destination) {
  if (source == destination) return;
  vpaletteItem* from = asItem(source);
  vpaletteItem* to = asItem(destination);
  // The target's old owned image is released before its fields are overwritten; otherwise it would
  // be lost.
  dropImage(to);
  itemSuper()->copy(source, destination);
  to->palette = from->palette;
  to->flags = from->flags;
  to->action = from->action;
  to->image = from->image;
  // An owned image is cloned so that each item destroys only its own copy. A shared image keeps
  // the same pointer in both items.
  if (from->image && !(from->flags & vpaletteItemSHARED_IMAGE))
    to->image = static_cast<vimage*>(vobjectClone(from->image));
}

// Both steps go through the destination's class, so a subclass's own init and copy run rather than
// the item versions here.
void itemCopyInit(vobject* source, vobject* destination) {
  vclassRec<vobjectClassRec>(destination)->init(destination);
  vclassRec<vobjectClassRec>(destination)->copy(source, destination);
}

void itemLoadInit(vobject* self, vresource resource) {
  itemSuper()->loadInit(self, resource);
  // Fields are reset as itemInit would, so that values absent from the resource read as empty.
  vpaletteItem* i = asItem(self);
  i->palette = nullptr;
  i->flags = 0;
  i->image = nullptr;
  i->action = nullptr;
  std::int32_t flags = 0;
  if (vresourceTestGetInteger(resource, vname_Flags, &flags)) i->flags = std::uint32_t(flags);
  vname tag = nullptr;
  if (vresourceTestGetTag(resource, vname_Name, &tag)) i->tag = tag;
  vresource icon;
  if (vresourceTestGet(resource, vname_Icon, &icon)) {
    // A loaded image is the item's own, whatever the stored flags say.
    i->image = vimageLoad(icon);
    i->flags &= ~vpaletteItemSHARED_IMAGE;
  }
}

void itemStore(vobject* self, vresource resource) {
  itemSuper()->store(self, resource);
  vpaletteItem* i = asItem(self);
  if (i->tag) vresourceSetTagAt(resource, vname_Name, i->tag);
  vresourceSetIntegerAt(resource, vname_Flags, std::int32_t(i->flags));
  // The icon is written by the image's own class into the Icon dictionary, which itemLoadInit
  // reads back through vimageLoad.
  if (i->image) vclassRec<vobjectClassRec>(i->image)->store(i->image, vresourceGetDict(resource, vname_Icon));
}

// ---- The grid.

// One row per columns items; cell (r, c) holds item r x columns + c.
void rearrange(vpalette* p) {
  // Worked layout: 7 items in 3 columns give rows = (7 + 2) / 3 = 3, and cells 7 and 8 (row 2,
  // columns 1 and 2) are set to 0. A column count below one is treated as one.
  std::int32_t n = count(p), columns = std::max(p->columns, 1);
  std::int32_t rows = (n + columns - 1) / columns;
  vlist* l = p->list;
  // Without a list, nothing is laid out and the sizes are left alone.
  if (!l) return;
  vlistSetColumnCount(l, columns);
  vlistSetRowCount(l, rows);
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c) {
      std::int32_t k = r * columns + c;
      vlistSetCell(l, r, c, k < n ? reinterpret_cast<vlistCell>(p->itemsBegin[k]) : 0);
    }
  // Sizes are reapplied on every layout so that new rows and columns take the palette's cell size.
  vlistviewSetRowHeight(p, vlistsizeALL_ROWS, p->cellHeight);
  vlistviewSetColumnWidth(p, vlistsizeALL_COLUMNS, p->cellWidth);
}

vpaletteItem* itemAt(vpalette* p, std::int32_t row, std::int32_t column) {
  // Out-of-range cells give null, as do padding cells that hold 0. Callers such as the drawer and
  // frame code rely on that to skip empty cells.
  if (!p->list || row < 0 || column < 0 || row >= vlistGetRowCount(p->list) ||
      column >= vlistGetColumnCount(p->list))
    return nullptr;
  return reinterpret_cast<vpaletteItem*>(vlistGetCell(p->list, row, column));
}

void cellOf(const vpalette* p, std::int32_t index, std::int32_t* row, std::int32_t* column) {
  // The inverse of rearrange's mapping: with 3 columns, index 7 gives row 7 / 3 = 2 and column 7 %
  // 3 = 1.
  std::int32_t columns = std::max(p->columns, 1);
  *row = index / columns;
  *column = index % columns;
}

// An empty or disabled first cell is unselected again before the end of
// the change is reported.
void selectionFilter(vlistview* v, vlistSelection* s) {
  // Only the first selected cell is checked. The palette's one-only selection mode keeps it the
  // only one.
  if (!v->list || !s || s->rectCount == 0) return;
  std::int32_t row = -1, column = -1;
  vlistGetFirstSelectedCell(v->list, s, &row, &column);
  vpaletteItem* i = itemAt(asPalette(v), row, column);
  if (!i || vpaletteItemIsDisabled(i)) vlistUnselectRange(v->list, s, row, column, 1, 1);
}

// The item chosen when a press began (the shown selection changes only at
// the release).
struct PressedFrom {
  // Cleared by destroy when its palette goes, so a later release never reselects into a destroyed
  // palette.
  vpalette* palette;
  vpaletteItem* item;
} pressedFrom{};
// Set while the selection is being put back, so the notifications raised by that reselection
// return at once. They neither record a press, nor run actions, nor reach the base view.
bool restoring = false;

void notifyCode(vlistview* v, int code) {
  vpalette* p = asPalette(v);
  if (restoring) return;
  // The selection as it stood when the press began is remembered so a taken-back press can restore
  // it.
  if (code == 1) pressedFrom = {p, vpaletteGetSelectedItem(p)};
  // A palette item acts as a button does, on its release: one the user did
  // not make (another program took the activation during the press) takes
  // the press back, and the item chosen before is chosen again, quietly.
  if (code == 3 && vwindowMSWEndingGestures()) {
    restoring = true;
    // A press recorded in a different palette restores nothing here, so the selection is cleared
    // instead.
    vpaletteSelectItem(p, pressedFrom.palette == p ? pressedFrom.item : nullptr);
    restoring = false;
    pressedFrom = {};
    // The whole palette is redrawn because the restored selection changed without going through
    // the usual release handling.
    vdialogInvalItem(v, 0);
    return;
  }
  // On release, the chosen item's callback runs first and then its tag is issued as a command.
  // Disabled items do neither, and the base view is still notified afterwards.
  if (code == 3 && v->list && v->selection && v->selection->rectCount > 0) {
    if (vpaletteItem* i = vpaletteGetSelectedItem(p); i && !vpaletteItemIsDisabled(i)) {
      if (i->action) i->action(p, i);
      if (i->tag) vobjectIssueTag(p, i->tag, nullptr);
    }
  }
  super()->notifyView(v, code);
}

// The image centred in the cell and clipped to it.
void cellDrawer(vlistview* v, std::int32_t row, std::int32_t column, int, vrect* cell) {
  vpaletteItem* i = itemAt(asPalette(v), row, column);
  if (!i || !i->image) return;
  // GSave and GRestore bracket the clip and pattern so that neither leaks into later cells.
  vdrawGSave();
  // Worked centring: a 32 by 16 image in a 20 by 20 cell at (0, 0) gives w = 20, h = 16, x = 0, y
  // = 2. The image is drawn from its origin at that corner, so only the part inside the clip
  // shows.
  int w = std::min<int>(i->image->width, cell->width), h = std::min<int>(i->image->height, cell->height);
  int x = cell->x + (cell->width - w) / 2, y = cell->y + (cell->height - h) / 2;
  vrect clip{std::int16_t(x), std::int16_t(y), std::int16_t(w), std::int16_t(h)};
  vdrawClipRects(&clip, 1);
  // A disabled item shows through the look's inactive pattern, as a
  // disabled label does.
  if (!vdialogItemIsEnabled(v) || vpaletteItemIsDisabled(i)) vlafClipPatternRect(&clip);
  vdrawPathMoveTo(x, y);
  vdrawImage(i->image);
  vdrawGRestore();
}

// The item colour number of a two-dimensional cell frame: 0 selected, 2
// enabled, 3 disabled; -1 without an item.
int flatFrameColor(vlistview* v, std::int32_t row, std::int32_t column, bool selected) {
  // A neighbour without an item gives -1. That never matches a cell that has an item, so no lines
  // are shared with empty cells.
  vpaletteItem* i = itemAt(asPalette(v), row, column);
  if (!i) return -1;
  if (selected) return 0;
  return vdialogItemIsEnabled(v) && !vpaletteItemIsDisabled(i) ? 2 : 3;
}
bool selectedCell(vlistview* v, std::int32_t row, std::int32_t column) {
  // With no selection object, every cell reads as unselected.
  return v->selection && vlistIsCellSelected(v->list, v->selection, row, column);
}

// The background, then for an item a raised frame (sunken when
// selected). Two-dimensional frames share their lines with the
// neighbours above and to the left, but only with frames of their own
// colour: the cells drawn after a selected one would paint over its
// right and bottom lines.
void fillCell(vlistview* v, std::int32_t row, std::int32_t column, int selected, const vrect* rect) {
  // The base fill is asked for an unselected background; the selection is shown only by the frame
  // drawn below.
  super()->fillCell(v, row, column, 0, rect);
  vpaletteItem* i = itemAt(asPalette(v), row, column);
  if (!i) return;
  bool enabled = vdialogItemIsEnabled(v) && !vpaletteItemIsDisabled(i);
  vdrawGSave();
  if (vlafGetCurrent()->flags & vlaf3D) {
    // Swapping the top and bottom colour numbers (4 and 6) turns the raised frame into a sunken
    // one. Disabled items use 5 and 7 instead, and the fill uses 2 or 3.
    vcolor* top = vdialogGetItemColor(v, selected ? 6 : enabled ? 4 : 5);
    vcolor* bottom = vdialogGetItemColor(v, selected ? 4 : enabled ? 6 : 7);
    vcolor* fill = vdialogGetItemColor(v, selected || enabled ? 2 : 3);
    vdrawRectsFrameShaded(rect, 1, fill, top, bottom);
  } else {
    int color = flatFrameColor(v, row, column, selected != 0);
    vrect r = *rect;
    // Each neighbour's colour is recomputed with its own selection state, so a selected cell never
    // merges with an unselected one.
    if (row != 0 && flatFrameColor(v, row - 1, column, selectedCell(v, row - 1, column)) == color)
      r.height = std::int16_t(r.height + 1);
    if (column != 0 && flatFrameColor(v, row, column - 1, selectedCell(v, row, column - 1)) == color)
      r.x = std::int16_t(r.x - 1), r.width = std::int16_t(r.width + 1);
    vdrawSetColor(vdialogGetItemColor(v, color));
    vdrawSetLineWidth(1);
    vdrawRectsFrame(&r, 1);
  }
  vdrawGRestore();
}

// Defaults are one column and 20 by 20 cells with a fresh list. The cell drawer and selection
// filter are installed here so that init and loadInit set them up the same way.
void setupFields(vpalette* p) {
  p->paletteFlags = 0;
  p->itemsBegin = p->itemsEnd = nullptr;
  p->columns = 1;
  p->cellWidth = p->cellHeight = 20;
  vlistviewSetList(p, vlistCreate());
  vlistviewSetCellDrawer(p, cellDrawer);
  p->selectionCallback = selectionFilter;
}

void oneOnly(vpalette* p) {
  // Both the list and the selection object must exist; otherwise the mode is left unset.
  if (p->list && p->selection) vlistSetSelectionMode(p->list, p->selection, vlistONE_ONLY_SELECTION);
}

void init(vinstance* self) {
  // A null instance raises an exception before the base init touches it.
  if (!self) argNull();
  super()->init(self);
  vpalette* p = asPalette(self);
  setupFields(p);
  vlistviewSetRowHeight(p, vlistsizeALL_ROWS, p->cellHeight);
  vlistviewSetColumnWidth(p, vlistsizeALL_COLUMNS, p->cellWidth);
  // One-only selection is what lets the selection filter and vpaletteGetSelectedItem look at the
  // first selected cell alone.
  oneOnly(p);
  vdialogSetItemBorder(p, 0);
}

void destroyItems(vpalette* p) {
  // The palette owns its items: each is destroyed, then the pointer block is freed, leaving an
  // empty vector.
  for (vpaletteItem** i = p->itemsBegin; i != p->itemsEnd; ++i) vinstanceDestroy(*i);
  vmemFree(p->itemsBegin);
  p->itemsBegin = p->itemsEnd = nullptr;
}

void dropList(vpalette* p) {
  vlist* l = p->list;
  // The view is detached from the list before the list is destroyed, so the view never holds a
  // destroyed list.
  vlistviewSetList(p, nullptr);
  if (l) vinstanceDestroy(l);
}

void destroy(vinstance* self) {
  vpalette* p = asPalette(self);
  // Only this palette's pending press is forgotten; a press held in another palette stays.
  if (pressedFrom.palette == p) pressedFrom = {};
  destroyItems(p);
  dropList(p);
  super()->destroy(self);
}

void reserve(vpalette* p, std::int32_t n) {
  std::int32_t have = count(p);
  // The block is resized to exactly n slots. itemsEnd is rebuilt from the count taken before the
  // call because the block may have moved.
  auto* grown = static_cast<vpaletteItem**>(vmemRealloc(p->itemsBegin, vmemArraySize(std::size_t(n), sizeof(void*))));
  p->itemsBegin = grown;
  p->itemsEnd = grown + have;
}

void copy(vobject* source, vobject* destination) {
  if (!destination) argNull();
  if (source == destination) return;
  vpalette* from = asPalette(source);
  vpalette* to = asPalette(destination);
  // The target's own list is destroyed before the inherited copy replaces it.
  dropList(to);
  super()->copy(source, destination);
  // The inherited copy shows the source's list: the target lays its own
  // items out in a list of its own.
  if (!to->list || to->list == from->list) {
    vlistviewSetList(to, vlistCreate());
    oneOnly(to);
  }
  to->columns = from->columns;
  to->cellWidth = from->cellWidth;
  to->cellHeight = from->cellHeight;
  // The target's previous items go before the source's items are cloned in. Each clone is
  // reassigned to the target palette.
  destroyItems(to);
  std::int32_t n = count(from);
  if (n > 0) reserve(to, n);
  for (std::int32_t k = 0; k < n; ++k) {
    auto* clone = asItem(vobjectClone(from->itemsBegin[k]));
    clone->palette = to;
    *to->itemsEnd++ = clone;
  }
  rearrange(to);
}

void copyInit(vobject* source, vobject* destination) {
  vclassRec<vobjectClassRec>(destination)->init(destination);
  vclassRec<vobjectClassRec>(destination)->copy(source, destination);
}

vpaletteItem* loadItem(vresource element) {
  vname named = nullptr;
  if (vresourceTestGetTag(element, vname_Class, &named)) {
    vobject* o = vobjectLoad(element);
    // An object of another class is destroyed before the exception is raised, so it is not left
    // alive with no owner.
    if (vclassIsSubclass(o->cls, vpaletteItemGetDefaultClass())) return asItem(o);
    vinstanceDestroy(o);
    _vexGenerate(&vexArgClass, vexSetMessage, "not a palette item", vexEnd);
  }
  // An element without a Class tag becomes a plain palette item loaded from the same element.
  auto* i = static_cast<vpaletteItem*>(vclassAllocInstance(vpaletteItemGetDefaultClass()));
  i->cls = vpaletteItemGetDefaultClass();
  itemLoadInit(i, element);
  return i;
}

void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vpalette* p = asPalette(self);
  // The list installed by the base load is dropped because setupFields creates a new one.
  if (p->list) dropList(p);
  setupFields(p);
  std::int32_t v = 0;
  if (vresourceTestGetInteger(resource, vname_Width, &v)) p->cellWidth = v;
  if (vresourceTestGetInteger(resource, vname_Height, &v)) p->cellHeight = v;
  // A stored count below one would leave no column to lay items out in.
  if (vresourceTestGetInteger(resource, key("MaxColumn"), &v)) p->columns = std::max(v, 1);
  vlistviewSetRowHeight(p, vlistsizeALL_ROWS, p->cellHeight);
  vlistviewSetColumnWidth(p, vlistsizeALL_COLUMNS, p->cellWidth);
  if (vresourceTestGetInteger(resource, key("PaletteFlags"), &v)) p->paletteFlags = std::uint32_t(v);
  oneOnly(p);
  vresource items;
  if (!vresourceTestGet(resource, vname_Items, &items)) return;
  std::int32_t n = vresourceCount(items);
  // A missing or empty Items array leaves the palette with no items and the list is not laid out.
  if (n <= 0) return;
  reserve(p, n);
  for (std::int32_t k = 0; k < n; ++k) {
    vpaletteItem* i = loadItem(vresourceGetAt(items, k));
    i->palette = p;
    *p->itemsEnd++ = i;
  }
  rearrange(p);
}

void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vpalette* p = asPalette(self);
  vresourceSetIntegerAt(resource, vname_Width, p->cellWidth);
  vresourceSetIntegerAt(resource, vname_Height, p->cellHeight);
  vresourceSetIntegerAt(resource, key("MaxColumn"), p->columns);
  vresourceSetIntegerAt(resource, key("PaletteFlags"), std::int32_t(p->paletteFlags));
  std::int32_t n = count(p);
  // The array is created with one dictionary per item, in vector order, so loading restores the
  // same row-major layout.
  vresource items = vresourceCreateArray(resource, vname_Items, vresDICTIONARY, n);
  for (std::int32_t k = 0; k < n; ++k) {
    vpaletteItem* i = p->itemsBegin[k];
    vclassRec<vobjectClassRec>(i)->store(i, vresourceCreateAt(items, k, vresDICTIONARY));
  }
}

void columnsFromWidth(vpalette* p) {
  if (!(p->paletteFlags & vpaletteCOLUMNS_FOLLOW_WIDTH) || p->rect.width <= 0) return;
  // The border is counted on both sides of a cell. Worked example: a 20-wide cell with border 3
  // takes 26, so a width of 100 gives 100 / 26 = 3 columns.
  std::int32_t cell = p->cellWidth + 2 * vlistviewClassOf(p)->cellBorder;
  // Narrower than one cell still shows one column.
  vpaletteSetColumns(p, std::max<std::int32_t>(cell > 0 ? p->rect.width / cell : 1, 1));
}

void setRect(vdialogItem* item, const vrect* rect) {
  super()->setRect(item, rect);
  // Columns are recomputed after every resize, but only when the palette's flag asks for it.
  columnsFromWidth(asPalette(item));
}

void insertItemAt(vpalette* p, std::int32_t index, vpaletteItem* item) {
  std::int32_t n = count(p);
  // An index equal to the count appends to the end; anything outside 0 to count raises a range
  // exception.
  if (index < 0 || index > n) argRange();
  reserve(p, n + 1);
  // The tail moves up one slot. For 3 items inserted at index 1, the 2 pointers at indices 1 and 2
  // shift to 2 and 3.
  std::memmove(p->itemsBegin + index + 1, p->itemsBegin + index, std::size_t(n - index) * sizeof(void*));
  p->itemsBegin[index] = item;
  ++p->itemsEnd;
  item->palette = p;
  rearrange(p);
}

// Appending dispatches through the class, so a subclass's insertItemAt also handles appends.
void appendItem(vpalette* p, vpaletteItem* item) { vpaletteClassOf(p)->insertItemAt(p, count(p), item); }

void deleteItemAt(vpalette* p, std::int32_t index) {
  std::int32_t n = count(p);
  if (index < 0 || index >= n) argRange();
  vpaletteItem* gone = p->itemsBegin[index];
  std::memmove(p->itemsBegin + index, p->itemsBegin + index + 1, std::size_t(n - index - 1) * sizeof(void*));
  --p->itemsEnd;
  // Laid out first: the list must not show the destroyed item.
  rearrange(p);
  vinstanceDestroy(gone);
}

void removeItem(vpalette* p, vpaletteItem* item) {
  std::int32_t index = vpaletteIndexOfItem(p, item);
  // An item that is not in this palette is ignored. A found one is deleted, and therefore
  // destroyed, through the class's deleteItemAt.
  if (index >= 0) vpaletteClassOf(p)->deleteItemAt(p, index);
}

ModuleState* state() {
  // The slot is bound and zeroed on first use, so both class pointers start null.
  if (auto* bound = vmoduleState<ModuleState>(stateSlot)) return bound;
  auto* st = static_cast<ModuleState*>(vmoduleBindSlot(stateSlot, sizeof(ModuleState)));
  *st = ModuleState{};
  return st;
}

void buildItemClass(ModuleState* st) {
  if (st->itemClass) return;
  auto* c = vclassSpawnOf<vpaletteItemClassRec>(itemSuper());
  vclassSetName(c, vscribeLiteral("vpaletteItem"));
  c->instanceSize = sizeof(vpaletteItem);
  c->init = itemInit;
  c->destroy = itemDestroy;
  c->copy = itemCopy;
  c->copyInit = itemCopyInit;
  c->loadInit = itemLoadInit;
  c->store = itemStore;
  st->itemClass = c;
}

void buildClass(ModuleState* st) {
  buildItemClass(st);
  // The item class is built first on every call; each class is made once and then reused.
  if (st->cls) return;
  auto* c = vclassSpawnOf<vpaletteClassRec>(super());
  vclassSetName(c, vscribeLiteral("vpalette"));
  c->instanceSize = sizeof(vpalette);
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->setRect = setRect;
  c->notifyView = notifyCode;
  c->fillCell = fillCell;
  c->insertItemAt = insertItemAt;
  c->appendItem = appendItem;
  c->removeItem = removeItem;
  c->deleteItemAt = deleteItemAt;
  // Each palette cell gets 3 more border pixels than the base view's cells; columnsFromWidth reads
  // this border back.
  c->cellBorder = std::int16_t(super()->cellBorder + 3);
  int look = vlafGetCurrent()->id;
  if (look == vlafWINDOWS || look == vlafWIN95 || look == vlafCUA) {
    vlafSetClassMSWSysColor(look, -1, c, 0, 1);
    vlafSetClassMSWSysColor(look, -1, c, 2, 0);
  }
  _vdialogItemRunNamingHook(c);
  st->cls = c;
}

}  // namespace

vpaletteClassRec* vpaletteGetDefaultClass() {
  ModuleState* st = state();
  // Either accessor builds both classes, so asking for the item class also makes the palette
  // class.
  buildClass(st);
  return st->cls;
}
vpaletteItemClassRec* vpaletteItemGetDefaultClass() {
  ModuleState* st = state();
  buildClass(st);
  return st->itemClass;
}
vpalette* vpaletteCreate() { return asPalette(vinstanceCreate(vpaletteGetDefaultClass())); }
vpaletteItem* vpaletteItemCreate() { return asItem(vinstanceCreate(vpaletteItemGetDefaultClass())); }

void vpaletteMoveItem(vpalette* p, vpaletteItem* item, std::int32_t index) {
  if (!p) argNull();
  // A negative index would move the item before the vector.
  if (index < 0 || index >= count(p)) argRange();
  std::int32_t from = vpaletteIndexOfItem(p, item);
  // An item that is not in the palette leaves the order unchanged.
  if (from < 0) return;
  vpaletteItem** b = p->itemsBegin;
  // Worked moves with items A B C D: moving A from 0 to 2 rotates [0, 3) to give B C A D. Moving D
  // from 3 to 1 rotates [1, 4) to give A D B C.
  if (from < index)
    std::rotate(b + from, b + from + 1, b + index + 1);
  else
    std::rotate(b + index, b + from, b + from + 1);
  rearrange(p);
}

void vpaletteSetColumns(vpalette* p, std::int32_t columns) {
  // No columns would divide the items by zero.
  if (columns <= 0) argRange();
  p->columns = columns;
  rearrange(p);
}

void vpaletteSetFlags(vpalette* p, std::uint32_t flags) {
  p->paletteFlags = flags;
  // Turning on width-following takes effect at once, without waiting for the next resize.
  columnsFromWidth(p);
}

vpaletteItem* vpaletteFindItem(vpalette* p, vname tag) {
  // The first item carrying the tag is returned, in vector order.
  for (vpaletteItem** i = p->itemsBegin; i != p->itemsEnd; ++i)
    if ((*i)->tag == tag) return *i;
  return nullptr;
}

std::int32_t vpaletteIndexOfItem(vpalette* p, vpaletteItem* item) {
  for (vpaletteItem** i = p->itemsBegin; i != p->itemsEnd; ++i)
    if (*i == item) return std::int32_t(i - p->itemsBegin);
  return -1;
}

void vpaletteSelectItem(vpalette* p, vpaletteItem* item) {
  if (!p->list || !p->selection) return;
  // The whole grid is unselected first, so a null item or one from another palette leaves nothing
  // selected.
  vlistUnselectRange(p->list, p->selection, 0, 0, vlistGetRowCount(p->list), vlistGetColumnCount(p->list));
  std::int32_t index = item ? vpaletteIndexOfItem(p, item) : -1;
  if (index < 0) return;
  std::int32_t row, column;
  cellOf(p, index, &row, &column);
  vlistSelectRange(p->list, p->selection, row, column, 1, 1);
}

vpaletteItem* vpaletteGetSelectedItem(vpalette* p) {
  if (!p->list || !p->selection) return nullptr;
  // Row and column start at -1, so itemAt gives null if the call leaves them unset.
  std::int32_t row = -1, column = -1;
  vlistGetFirstSelectedCell(p->list, p->selection, &row, &column);
  return itemAt(p, row, column);
}

void vpaletteItemSetDisabled(vpaletteItem* item, int on) {
  std::uint32_t flags = on ? item->flags | vpaletteItemDISABLED : item->flags & ~vpaletteItemDISABLED;
  // Setting a flag to its current value does nothing, so no redraw happens.
  if (flags == item->flags) return;
  item->flags = flags;
  vpalette* p = item->palette;
  std::int32_t index = p ? vpaletteIndexOfItem(p, item) : -1;
  if (index < 0) return;
  std::int32_t row, column;
  cellOf(p, index, &row, &column);
  // Only the item's own cell is redrawn, and only while the item belongs to a palette.
  vlistviewInvalCell(p, row, column);
}

void vpaletteItemSetImage(vpaletteItem* item, vimage* image, int shared) {
  // The old image is released according to the old shared flag, before the new flag is stored.
  dropImage(item);
  item->image = image;
  item->flags = shared ? item->flags | vpaletteItemSHARED_IMAGE : item->flags & ~vpaletteItemSHARED_IMAGE;
}
