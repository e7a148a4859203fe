/*
 * A menu's item list, built on the object list class. It keeps the default and current indexes in
 * step with appends, removals, replacements, moves and copies. It tells each item which list owns
 * it and repeats each change in the native menu when the owner is mirrored. Layout measures the
 * items into a geometry record of heights, rects and text positions, which item rects, drawing,
 * pointer tracking and scrolling read. Any change to the items frees that record so the next
 * layout rebuilds it. Scrolling moves the first visible item under arrows that take room from the
 * visible rect, and a pointer beyond that rect drives delayed scroll events, while the current
 * look picks the arrows' colours and shapes and the first selection.
 */
#include "fw/widgets/menus/itemlist.h"

#include <algorithm>
#include <cstddef>

#include "fw/core/ex.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/application.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/menus/menu.h"
#include "fw/widgets/menus/mswmenu.h"

namespace {

// Per module context: the list class and the look table, both made by state() on its first call.
struct ListState {
  vmenuItemListClassRec* cls;
  const vmenuItemListLook* look;
};
void** stateSlot = nullptr;
// Declared ahead because drawAll reads the look before state() is defined.
ListState* state();

// One menu scrolls at a time: the list whose auto-scroll event is pending,
// and the number of the request that event serves (an older one lapses).
vmenuItemList* scrolling = nullptr;
// Raised for each new pointer request; a pending event carrying an older number is ignored.
std::intptr_t scrollRequest = 0;

vmenuItemList* asList(vinstance* o) { return static_cast<vmenuItemList*>(o); }
vobjectListClassRec* super() { return vobjectListGetDefaultClass(); }
vmenuItemListClassRec* rec(vmenuItemList* l) { return vmenuItemListClassOf(l); }
// What vmenuItemListGetGeometry gives before any layout: count 0, so every height reads as 0.
const vmenuItemGeometry kEmptyGeometry = {};

void dropGeometry(vmenuItemList* l) {
  if (l->geometry) vmemFree(l->geometry);
  l->geometry = nullptr;
}

void invalidate(vmenuItemList* l, const vrect* r) {
  vmenu* m = l->owner;
  // Invalidation reaches the owner only while it is open and its class has an inval slot.
  if (m && vwindowIsOpen(m) && vwindowClassOf(m)->inval) vwindowClassOf(m)->inval(m, r, 0);
}

// Null entries are skipped; run after copies and loads so the items point at this list, not the
// source.
void tellItems(vmenuItemList* l) {
  for (int i = 0; i < vmenuItemListCount(l); ++i)
    if (vmenuItem* item = vmenuItemListAt(l, i)) vmenuItemClassOf(item)->setOwner(item, l);
}

// ---- Object list slots.
void init(vinstance* self) {
  super()->init(self);
  vmenuItemList* l = asList(self);
  // -1 means none for both indexes.
  l->defaultIndex = l->currentIndex = -1;
  l->owner = nullptr;
  l->geometry = nullptr;
}

void destroy(vinstance* self) {
  vmenuItemList* l = asList(self);
  // A pending scroll event for this list then finds the claim gone and does nothing.
  if (scrolling == l) scrolling = nullptr;
  if (vmenuIsMirrored(l->owner)) vmswmenuDestroyMenuMirror(l->owner, 1);
  dropGeometry(l);
  super()->destroy(self);
}

void copyIndexes(vmenuItemList* from, vmenuItemList* to) {
  to->defaultIndex = from->defaultIndex;
  to->currentIndex = from->currentIndex;
  // Geometry is never shared: the destination drops its own and lays out again.
  dropGeometry(to);
  tellItems(to);
}

void copy(vobject* source, vobject* destination) {
  if (source == destination) return;
  vmenuItemList* to = asList(destination);
  vmswmenuSaved saved{};
  bool mirrored = vmenuIsMirrored(to->owner);
  // The destination's native mirror is saved and torn down before its items change, and restored
  // from the saved record after.
  if (mirrored) {
    vmswmenuSaveMirror(to->owner, &saved);
    vmswmenuDestroyMenuMirror(to->owner, 1);
  }
  super()->copy(source, destination);
  copyIndexes(asList(source), to);
  if (mirrored) vmswmenuRestoreMirror(to->owner, &saved);
}

void copyInit(vobject* source, vobject* destination) {
  super()->copyInit(source, destination);
  vmenuItemList* to = asList(destination);
  // A new copy starts with no owner and no geometry of its own.
  to->owner = nullptr;
  to->geometry = nullptr;
  copyIndexes(asList(source), to);
}

void loadInit(vobject* self, vresource resource) {
  // The resource's objects are checked against the menu item class before loading.
  _vobjectListCheckObjects(resource, vmenuGetDefaultItemClass());
  super()->loadInit(self, resource);
  vmenuItemList* l = asList(self);
  std::int32_t index = -1;
  // The default index is -1 when the resource has no Default entry, and is stored truncated to 16
  // bits.
  vresourceTestGetInteger(resource, vname_Default, &index);
  l->defaultIndex = std::int16_t(index);
  l->currentIndex = -1;
  l->owner = nullptr;
  l->geometry = nullptr;
  tellItems(l);
}

void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vmenuItemList* l = asList(self);
  // Without a default any stale entry is removed, so loading again gives -1.
  if (l->defaultIndex >= 0) vresourceSetIntegerAt(resource, vname_Default, l->defaultIndex);
  else vresourceGetInterface()->remove(resource, vname_Default);
}

// Changes of the items come here and go on to the menu.
void send(vobject* self, vname name, vdict* arguments) {
  vmenuItemList* l = asList(self);
  // With no owner, item changes go nowhere.
  if (l->owner) vobjectAttributedOf(l->owner)->send(l->owner, name, arguments);
}

void append(vobjectList* self, vobject* object) {
  vmenuItemList* l = asList(self);
  super()->append(self, object);
  auto* item = static_cast<vmenuItem*>(object);
  vmenuItemClassOf(item)->setOwner(item, l);
  dropGeometry(l);
  // -1 appends the item at the native menu's end.
  if (vmenuIsMirrored(l->owner)) vmswmenuInsertMenuItem(l->owner, item, -1);
}

// Removing index 2: an index of 2 becomes -1, 5 becomes 4, 1 stays 1; -1 never changes, since
// removed is at least 0.
std::int16_t afterRemoval(std::int16_t at, int removed) {
  if (at == removed) return -1;
  return at > removed ? std::int16_t(at - 1) : at;
}

void removeAt(vobjectList* self, int index) {
  vmenuItemList* l = asList(self);
  // An index outside 0 to count-1 raises a range error before anything changes.
  if (index < 0 || index >= vmenuItemListCount(l)) _vexGenerate(&vexArgRangeClass, vexEnd);
  vmenuItem* item = vmenuItemListAt(l, index);
  // The item leaves the native menu and loses its owner before the list drops it.
  if (vmenuIsMirrored(l->owner)) vmswmenuDeleteItem(l->owner, item);
  vmenuItemClassOf(item)->setOwner(item, nullptr);
  super()->removeAt(self, index);
  l->defaultIndex = afterRemoval(l->defaultIndex, index);
  l->currentIndex = afterRemoval(l->currentIndex, index);
  dropGeometry(l);
}

void setAt(vobjectList* self, int index, vobject* object) {
  vmenuItemList* l = asList(self);
  if (index < 0 || index >= vmenuItemListCount(l)) _vexGenerate(&vexArgRangeClass, vexEnd);
  vmenuItem* old = vmenuItemListAt(l, index);
  if (vmenuIsMirrored(l->owner)) vmswmenuDeleteItem(l->owner, old);
  vmenuItemClassOf(old)->setOwner(old, nullptr);
  // Replacing keeps both indexes, which now name the new item.
  super()->setAt(self, index, object);
  auto* item = static_cast<vmenuItem*>(object);
  vmenuItemClassOf(item)->setOwner(item, l);
  dropGeometry(l);
  if (vmenuIsMirrored(l->owner)) vmswmenuInsertMenuItem(l->owner, item, index);
}

// Moving from 1 to 4: index 1 becomes 4, 2 to 4 shift to 1 to 3, 0 and 5 stay; moving from 4 to 1
// shifts 1 to 3 up to 2 to 4. Negative indexes stay.
std::int16_t afterMove(std::int16_t at, int from, int to) {
  if (at < 0) return at;
  if (at == from) return std::int16_t(to);
  if (from < at && at <= to) return std::int16_t(at - 1);
  if (to <= at && at < from) return std::int16_t(at + 1);
  return at;
}

void move(vobjectList* self, int from, int to) {
  vmenuItemList* l = asList(self);
  super()->move(self, from, to);
  l->defaultIndex = afterMove(l->defaultIndex, from, to);
  l->currentIndex = afterMove(l->currentIndex, from, to);
  dropGeometry(l);
  if (vmenuIsMirrored(l->owner)) vmswmenuMoveItem(l->owner, from, to);
}

// ---- Geometry.
vmenuItemGeometry* allocGeometry(int count) {
  // The heights are a trailing array; at least one slot is allocated, so a list with no items
  // still gets a valid record.
  std::size_t size = offsetof(vmenuItemGeometry, heights) + sizeof(std::int16_t) * std::size_t(std::max(count, 1));
  auto* g = static_cast<vmenuItemGeometry*>(vmemAlloc(size));
  *g = vmenuItemGeometry{};
  g->count = std::int16_t(count);
  return g;
}

int widthOfImage(int index) {
  vimage* image = vlafGetImage(index);
  // 0 when the current look has no image at that index.
  return image ? image->width : 0;
}

void layout(vmenuItemList* l, const vmenuFrameMargins* margins) {
  int n = vmenuItemListCount(l);
  // The record is reused when the count is unchanged, and every field is set again below.
  if (!l->geometry || l->geometry->count != n) {
    dropGeometry(l);
    l->geometry = allocGeometry(n);
  }
  vmenuItemGeometry* g = l->geometry;
  int widest = 0, indent = margins->indentMin, right = margins->rightMin, sum = 0;
  bool anyRight = false, anyAccelerator = false;
  int spacing = margins->baseline + margins->upper;
  for (int i = 0; i < n; ++i) {
    vmenuItem* item = vmenuItemListAt(l, i);
    vmenuItemMeasure m;
    vmenuItemMeasureInto(item, &m);
    widest = std::max(widest, int(m.titleWidth));
    indent = std::max(indent, int(m.indent));
    right = std::max(right, int(m.rightWidth));
    anyRight |= m.rightWidth > 0;
    anyAccelerator |= item->accelerator != 0;
    // Each item's height is its ascent plus the margins' baseline and upper space, and sum is
    // their total.
    g->heights[i] = std::int16_t(m.ascent + spacing);
    sum += g->heights[i];
  }
  // Any right part adds a gap of 15; the Windows looks replace it with half the image's width
  // rounded up (Win95 adds 1), or 0 without accelerators: width 9 gives 5, or 6 for Win95.
  int gap = anyRight ? 15 : 0;
  int look = vlafGetCurrent()->id;
  if (look == vlafWINDOWS) gap = anyAccelerator ? (widthOfImage(32) + 1) / 2 : 0;
  if (look == vlafWIN95) gap = anyAccelerator ? (widthOfImage(118) + 1) / 2 + 1 : 0;
  // Width is indent plus widest title plus gap plus right part: 10 + 60 + 15 + 20 gives 105.
  g->full = {std::int16_t(margins->left), std::int16_t(margins->bottom), std::int16_t(indent + widest + gap + right),
             std::int16_t(sum)};
  // A fresh layout shows everything: no cuts, no arrows, nothing scrolled.
  g->visible = g->full;
  g->highlight = {};
  g->textX = std::int16_t(margins->left + indent);
  g->textY = std::int16_t(margins->bottom + margins->baseline);
  g->acceleratorOffset = std::int16_t(widest + gap);
  g->firstVisible = 0;
  g->endVisible = std::int16_t(n);
  g->topCut = g->bottomCut = 0;
  g->scrollFlags = 0;
  // A native menu taller than most of the screen breaks into columns.
  if (vmenuIsMirrored(l->owner)) {
    // The limit is nine tenths of the root's height: 768 gives 691.
    int limit = vwindowGetRoot()->rect.height * 9 / 10;
    bool breaks = sum > limit;
    // An item already flagged as a break also starts the pass.
    for (int i = 0; i < n && !breaks; ++i) breaks = vmenuItemListAt(l, i)->flags & vmenuItemCOLUMN_BREAK;
    int running = 0;
    for (int i = 0; i < n; ++i) {
      vmenuItem* item = vmenuItemListAt(l, i);
      running += g->heights[i];
      // Item 0 never breaks. With limit 100 and heights of 40, items 2 and 4 start columns. When
      // the total fits, running never passes the limit, so every flag is cleared again.
      if (breaks && running > limit && i > 0) {
        item->flags |= vmenuItemCOLUMN_BREAK;
        running = g->heights[i];
      } else {
        item->flags &= ~vmenuItemCOLUMN_BREAK;
      }
    }
  }
}

// Indexes past the count read as height 0.
int heightAt(const vmenuItemGeometry* g, int i) { return i < g->count ? g->heights[i] : 0; }

// The top edge of item i, walking from the first visible item.
int topOf(const vmenuItemGeometry* g, int index) {
  // y grows upward: visible top 104 (y 4, height 100, no cut) with heights of 20 puts item 2's top
  // at 64 and its rect at y 44.
  int top = g->visible.y + g->visible.height + g->topCut;
  for (int i = g->firstVisible; i < index; ++i) top -= heightAt(g, i);
  for (int i = g->firstVisible; i > index; --i) top += heightAt(g, i - 1);
  return top;
}

void itemRect(vmenuItemList* l, int index, vrect* r, vmenuTextPosition* text) {
  if (index < 0 || index >= vmenuItemListCount(l)) _vexGenerate(&vexArgRangeClass, vexEnd);
  const vmenuItemGeometry* g = vmenuItemListGetGeometry(l);
  int h = heightAt(g, index);
  *r = {g->full.x, std::int16_t(topOf(g, index) - h), g->full.width, std::int16_t(h)};
  // The text's y is the item's bottom plus the margins' baseline, since textY - full.y is that
  // baseline.
  if (text) *text = {g->textX, std::int16_t(r->y + g->textY - g->full.y), g->acceleratorOffset, std::int16_t(h)};
}

// The first item not wholly visible below the visible rectangle's bottom.
void settleVisibleRange(vmenuItemGeometry* g) {
  // Visible height 50 with heights of 20: room goes 30, 10, -10, so endVisible is 3 and item 2 is
  // cut by 10 pixels at the bottom.
  int room = g->visible.height + g->topCut, i = g->firstVisible;
  while (i < g->count && room > 0) room -= g->heights[i++];
  g->endVisible = std::int16_t(i);
  g->bottomCut = std::int16_t(room < 0 ? -room : 0);
}

void clearHighlight(vmenuItemList* l) {
  // With nothing highlighted or no geometry there is nothing to clear.
  if (l->currentIndex < 0 || !l->geometry) return;
  // The old highlight's rect is invalidated so the redraw removes it.
  invalidate(l, &l->geometry->highlight);
  l->currentIndex = -1;
}

void resetScroll(vmenuItemList* l) {
  // Dropping the claim makes any pending scroll event lapse.
  if (scrolling == l) scrolling = nullptr;
  if (vmenuItemGeometry* g = l->geometry) g->scrollFlags &= ~(vmenuScrollDOWN | vmenuScrollUP | vmenuScrollFAST);
}

// The search wraps: n 5, from 3 forward tries 3, 4, 0, 1, 2; adding n keeps a backward step
// non-negative; -1 when none is selectable.
int selectableFrom(vmenuItemList* l, int index, int step) {
  int n = vmenuItemListCount(l);
  for (int k = 0, i = index; k < n; ++k, i = (i + step + n) % n)
    if (vmenuItemIsSelectable(vmenuItemListAt(l, i))) return i;
  return -1;
}

void setCurrent(vmenuItemList* l, int index, int direction) {
  // Any choice of item stops pointer-driven auto-scroll.
  if (l->geometry) l->geometry->scrollFlags &= ~(vmenuScrollDOWN | vmenuScrollUP | vmenuScrollFAST);
  if (index == l->currentIndex) return;
  // An index outside the list clears the highlight instead.
  if (index < 0 || index >= vmenuItemListCount(l)) {
    clearHighlight(l);
    return;
  }
  // A direction below 1 searches backward, else forward.
  int found = selectableFrom(l, index, direction < 1 ? -1 : 1);
  if (found < 0 || found == l->currentIndex) return;
  clearHighlight(l);
  if (vmenuItemGeometry* g = l->geometry) {
    // An item past the last whole visible one scrolls forward into view: end 5 with a cut bottom
    // and found 6 scroll 3 items; one above the first scrolls back until it is first.
    if (found >= g->endVisible - (g->bottomCut ? 1 : 0) && (g->scrollFlags & vmenuScrollLOWER_ARROW))
      vmenuItemListScroll(l, found - g->endVisible + 1 + (g->bottomCut ? 1 : 0));
    else if (found < g->firstVisible && (g->scrollFlags & vmenuScrollUPPER_ARROW))
      vmenuItemListScroll(l, -(g->firstVisible - found));
  }
  l->currentIndex = std::int16_t(found);
  if (l->geometry) {
    vmenuTextPosition text;
    // The highlight rect is taken after any scroll, so it matches the item's new position.
    itemRect(l, found, &l->geometry->highlight, &text);
    invalidate(l, &l->geometry->highlight);
  }
}

void postScroll(vmenuItemList* l);
int scrollEvent(vevent* event) {
  auto* l = static_cast<vmenuItemList*>(event->data);
  // Stale events (another list took over, an older request, no geometry) are consumed without
  // effect.
  if (scrolling != l || event->words[0] != scrollRequest || !l->geometry) return 1;
  std::int16_t flags = l->geometry->scrollFlags;
  // One item per event.
  if (flags & vmenuScrollDOWN) vmenuItemListScroll(l, 1);
  else if (flags & vmenuScrollUP) vmenuItemListScroll(l, -1);
  // At an end the request lapses with its arrow.
  vmenuItemGeometry* g = l->geometry;
  // A direction whose arrow is gone has reached its end and stops; a remaining direction posts the
  // next event, otherwise the claim is released.
  if (!(g->scrollFlags & vmenuScrollLOWER_ARROW)) g->scrollFlags &= ~vmenuScrollDOWN;
  if (!(g->scrollFlags & vmenuScrollUPPER_ARROW)) g->scrollFlags &= ~vmenuScrollUP;
  if (l->geometry->scrollFlags & (vmenuScrollDOWN | vmenuScrollUP)) postScroll(l);
  else scrolling = nullptr;
  return 1;
}
// At once when fast, else after a quarter second.
void postScroll(vmenuItemList* l) {
  scrolling = l;
  vevent* e = veventCreateClient(scrollEvent, l);
  // The request number travels with the event for scrollEvent's check.
  e->words[0] = scrollRequest;
  e->priority = 63;
  if (l->geometry->scrollFlags & vmenuScrollFAST) veventPost(e);
  else veventPostDelayed(e, 0, 250000000);
}

// Returns the first visible item whose bottom is at or below y: with the heights above, y 70 gives
// item 1; -1 when y lies below every visible item.
int itemAt(const vmenuItemGeometry* g, int y) {
  int top = topOf(g, g->firstVisible);
  for (int i = g->firstVisible; i < g->endVisible; ++i) {
    top -= g->heights[i];
    if (y >= top) return i;
  }
  return -1;
}

void trackPointer(vmenuItemList* l, vevent*, int x, int y) {
  vmenuItemGeometry* g = l->geometry;
  if (!g) return;
  const vrect& v = g->visible;
  // Inside the visible rect the pointer chooses an item and stops auto-scroll; a non-selectable
  // item or a gap clears the highlight.
  if (x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height) {
    int i = itemAt(g, y);
    g->scrollFlags &= ~(vmenuScrollDOWN | vmenuScrollUP | vmenuScrollFAST);
    if (i >= 0 && vmenuItemIsSelectable(vmenuItemListAt(l, i))) setCurrent(l, i, 1);
    else if (i != l->currentIndex) clearHighlight(l);
    return;
  }
  clearHighlight(l);
  std::int16_t wanted = 0;
  int beyond = 0;
  // Below the visible rect, under the lower arrow, scrolls down; above it, under the upper arrow,
  // scrolls up. Six pixels or more beyond goes fast: visible y 14 and pointer y 6 give 8.
  if (y < v.y && (g->scrollFlags & vmenuScrollLOWER_ARROW)) {
    wanted = vmenuScrollDOWN;
    beyond = v.y - y;
  } else if (y >= v.y + v.height && (g->scrollFlags & vmenuScrollUPPER_ARROW)) {
    wanted = vmenuScrollUP;
    beyond = y - (v.y + v.height) + 1;
  }
  // Whether a direction was already running, read before the flags are cleared.
  bool requested = g->scrollFlags & (vmenuScrollDOWN | vmenuScrollUP);
  g->scrollFlags &= ~(vmenuScrollDOWN | vmenuScrollUP | vmenuScrollFAST);
  if (!wanted) return;
  g->scrollFlags |= wanted | (beyond >= 6 ? vmenuScrollFAST : 0);
  // A new event is posted only when nothing was running or another list holds the claim; otherwise
  // the pending event carries on with the updated flags.
  if (!requested || scrolling != l) {
    ++scrollRequest;
    postScroll(l);
  }
}

int openCurrentCascade(vmenuItemList* l, vevent*) {
  vmenuItem* item = vmenuItemListGetCurrent(l);
  const vmenuItemGeometry* g = vmenuItemListGetGeometry(l);
  // Nothing opens for a current item scrolled out of view.
  if (!item || l->currentIndex < g->firstVisible || l->currentIndex >= g->endVisible) return 0;
  vmenu* sub = vmenuItemGetOpenableSubMenu(item);
  if (!sub || !l->owner) return 0;
  vrect r;
  itemRect(l, l->currentIndex, &r, nullptr);
  // The sub-menu learns its item before it cascades to the right of the item's rect.
  vmenuClassOf(sub)->setPopupParent(sub, item);
  vmenuCascadeRight(sub, l->owner, &r);
  return 1;
}

// ---- Drawing.
void drawAll(vmenuItemList* l) {
  vmenuItemGeometry* g = l->geometry;
  if (!g) return;
  vdrawGSave();
  // Items cut by the visible rect are clipped; those wholly outside it are skipped.
  vdrawRectClip(g->visible.x, g->visible.y, g->visible.width, g->visible.height);
  for (int i = g->firstVisible; i < g->endVisible; ++i) {
    vrect r;
    vmenuTextPosition text;
    itemRect(l, i, &r, &text);
    if (!vdrawRectIsVisible(&r)) continue;
    vmenuItem* item = vmenuItemListAt(l, i);
    if (i == l->currentIndex) {
      // The highlight rect is refreshed each time the current item draws.
      g->highlight = r;
      vmenuItemClassOf(item)->drawHighlighted(item, &r, &text);
    } else {
      vmenuItemClassOf(item)->drawNormal(item, &r, &text);
    }
  }
  vdrawGRestore();
  if (!(g->scrollFlags & (vmenuScrollLOWER_ARROW | vmenuScrollUPPER_ARROW))) return;
  const vmenuItemListLook* look = state()->look;
  vcolorScheme scheme{};
  // The look's begin and end calls bracket the arrows' colour scheme.
  look->beginArrows(l->owner, &scheme);
  if (g->scrollFlags & vmenuScrollUPPER_ARROW) {
    // Each arrow is a 10x10 box at the text's x, 2 pixels beyond the visible rect: visible y 14
    // puts the lower box at y 2.
    vrect r = {g->textX, std::int16_t(g->visible.y + g->visible.height + 2), 10, 10};
    look->drawUpperArrow(&r, &scheme);
  }
  if (g->scrollFlags & vmenuScrollLOWER_ARROW) {
    vrect r = {g->textX, std::int16_t(g->visible.y - 2 - 10), 10, 10};
    look->drawLowerArrow(&r, &scheme);
  }
  look->endArrows(l->owner, &scheme);
}

void setDefaultItem(vmenuItemList* l, vmenuItem* item) {
  int index = item ? vobjectListIndexOf(l, item) : -1;
  // A null item clears the default; an item not in the list raises an argument error.
  if (item && index < 0) _vexGenerate(&vexArgClass, vexEnd);
  vmenuItem* old = vmenuItemListGetDefault(l);
  l->defaultIndex = std::int16_t(index);
  if (vmenuIsMirrored(l->owner)) vmswmenuSetDefaultItem(l->owner, item);
  // A value change is sent only when the default item actually changes.
  if (old != item) vobjectSendValueChange(l, vname_Default, old, item);
}

void setCurrentItem(vmenuItemList* l, vmenuItem* item) {
  if (!item) {
    clearHighlight(l);
    return;
  }
  int index = vobjectListIndexOf(l, item);
  if (index < 0) _vexGenerate(&vexArgClass, vexEnd);
  // The search runs forward, so a non-selectable item selects the next selectable one.
  setCurrent(l, index, 1);
}

void setOwner(vmenuItemList* l, vmenu* menu) {
  l->owner = menu;
  tellItems(l);
}

// ---- The looks' list operations.
void emptyScheme(vmenu*, vcolorScheme* s) { s->mask = 0; }
void noEnd(vmenu*, vcolorScheme*) {}
void menuColors(vmenu* m, std::uint32_t mask, vcolorScheme* s) {
  // Colours come from the menu when its class determines them, else from the application.
  if (m && vwindowClassOf(m)->determineColors) vwindowDetermineColors(m, mask, s);
  else vapplicationDetermineColorMask(vapplicationGetCurrent(), mask, s);
}
void motifScheme(vmenu* m, vcolorScheme* s) {
  menuColors(m, vcolorSchemeBit(vcolorSHADOW_TOP) | vcolorSchemeBit(vcolorSHADOW_BOTTOM), s);
  // Without the deboss entry, debossFill gives null for the Motif arrows.
  s->mask &= ~vcolorSchemeBit(vcolorBACKGROUND_DEBOSS);
}
void openLookScheme(vmenu* m, vcolorScheme* s) {
  menuColors(m, vcolorSchemeBit(vcolorSHADOW_TOP) | vcolorSchemeBit(vcolorSHADOW_BOTTOM) |
                    vcolorSchemeBit(vcolorBACKGROUND_DEBOSS), s);
}
// With y growing upward the lower arrow's apex is at the bottom; half rounds down, so width 11
// gives a base of 10.
void flatLower(const vrect* r, vcolorScheme*) {
  int half = r->width / 2;
  vdrawPathMoveTo(r->x + half, r->y);
  vdrawRLineTo(half, r->height);
  vdrawRLineTo(-2 * half, 0);
  vdrawFill(0);
}
void flatUpper(const vrect* r, vcolorScheme*) {
  int half = r->width / 2;
  vdrawPathMoveTo(r->x + half, r->y + r->height);
  vdrawRLineTo(-half, -r->height);
  vdrawRLineTo(2 * half, 0);
  vdrawFill(0);
}
vcolor* debossFill(const vcolorScheme* s) {
  return (s->mask & vcolorSchemeBit(vcolorBACKGROUND_DEBOSS)) ? s->entries[vcolorBACKGROUND_DEBOSS] : nullptr;
}
// The two raised arrows pass the shadow colours in opposite order.
void raisedLower(const vrect* r, vcolorScheme* s) {
  vlafDrawVertArrow(r->x + r->width / 2, r->y, r->height, r->width / 2, debossFill(s), s->entries[vcolorSHADOW_BOTTOM],
                    s->entries[vcolorSHADOW_TOP]);
}
void raisedUpper(const vrect* r, vcolorScheme* s) {
  vlafDrawVertArrow(r->x + r->width / 2, r->y + r->height, -r->height, -(r->width / 2), debossFill(s),
                    s->entries[vcolorSHADOW_TOP], s->entries[vcolorSHADOW_BOTTOM]);
}
// Starts from the default item, or from item 0 when there is none, searching forward for a
// selectable one.
void firstFromDefault(vmenuItemList* l) { setCurrent(l, std::max(0, int(l->defaultIndex)), 1); }
void firstFromTop(vmenuItemList* l) { setCurrent(l, 0, 1); }
void noneCurrent(vmenuItemList* l) { clearHighlight(l); }

// Windows selects from the top, Win95 selects nothing, the others start from the default item.
const vmenuItemListLook kDefault = {emptyScheme, noEnd, flatLower, flatUpper, firstFromDefault};
const vmenuItemListLook kWindows = {emptyScheme, noEnd, flatLower, flatUpper, firstFromTop};
const vmenuItemListLook kWin95 = {emptyScheme, noEnd, flatLower, flatUpper, noneCurrent};
const vmenuItemListLook kMotif = {motifScheme, noEnd, raisedLower, raisedUpper, firstFromDefault};
const vmenuItemListLook kOpenLook = {openLookScheme, noEnd, raisedLower, raisedUpper, firstFromDefault};

const vmenuItemListLook* lookFor(int id) {
  switch (id) {
    case vlafWINDOWS: return &kWindows;
    case vlafWIN95: return &kWin95;
    case vlafMOTIF: return &kMotif;
    case vlafOPEN_LOOK: return &kOpenLook;
    // CUA and any other id take the default table.
    default: return &kDefault;
  }
}

ListState* state() {
  if (auto* bound = vmoduleState<ListState>(stateSlot)) return bound;
  auto* s = static_cast<ListState*>(vmoduleBindSlot(stateSlot, sizeof(ListState)));
  *s = ListState{};
  s->look = lookFor(vlafGetCurrent()->id);
  // The item class is made before the list class that loads items.
  vmenuGetDefaultItemClass();
  auto* c = vclassSpawnOf<vmenuItemListClassRec>(vobjectListGetDefaultClass());
  vclassSetName(c, vscribeLiteral("vmenuItemList"));
  c->instanceSize = sizeof(vmenuItemList);
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->send = send;
  c->append = append;
  c->removeAt = removeAt;
  c->setAt = setAt;
  c->move = move;
  c->clearHighlight = clearHighlight;
  c->resetScroll = resetScroll;
  c->drawAll = drawAll;
  c->setCurrent = setCurrent;
  c->trackPointer = trackPointer;
  c->openCurrentCascade = openCurrentCascade;
  c->layout = layout;
  c->itemRect = itemRect;
  c->setDefaultItem = setDefaultItem;
  c->setCurrentItem = setCurrentItem;
  c->setOwner = setOwner;
  s->cls = c;
  return s;
}

}  // namespace

vmenuItemListClassRec* vmenuGetDefaultItemListClass() { return state()->cls; }
const vmenuItemListLook* vmenuItemListGetLook() { return state()->look; }
// Picks the look table again for the current look, leaving the class as it is.
void _vmenuItemListChooseLook() { state()->look = lookFor(vlafGetCurrent()->id); }

void vmenuItemListInit(vmenuItemList* storage) { vinstanceInit(storage, vmenuGetDefaultItemListClass()); }

void vmenuItemListLoadInit(vmenuItemList* storage, vresource resource) {
  vname named;
  // Without a Class tag the storage takes the default list class and its loadInit directly; with
  // one, the named class is checked against this class and its size first.
  if (!vresourceTestGetTag(resource, vname_Class, &named)) {
    storage->cls = vmenuGetDefaultItemListClass();
    vmenuGetDefaultItemListClass()->loadInit(storage, resource);
  } else {
    _vobjectCheckResourceClass(resource, vmenuGetDefaultItemListClass(), sizeof(vmenuItemList));
    vobjectLoadInit(storage, resource);
  }
}

vmenuItem* vmenuItemListGetDefault(const vmenuItemList* l) {
  // A default index outside the list gives null.
  return l->defaultIndex >= 0 && l->defaultIndex < vmenuItemListCount(l) ? vmenuItemListAt(l, l->defaultIndex)
                                                                         : nullptr;
}
vmenuItem* vmenuItemListGetCurrent(const vmenuItemList* l) {
  return l->currentIndex >= 0 && l->currentIndex < vmenuItemListCount(l) ? vmenuItemListAt(l, l->currentIndex)
                                                                         : nullptr;
}
const vmenuItemGeometry* vmenuItemListGetGeometry(const vmenuItemList* l) {
  return l->geometry ? l->geometry : &kEmptyGeometry;
}
void vmenuItemListSelectFirst(vmenuItemList* l) { state()->look->selectFirst(l); }

void vmenuItemListMoveCurrent(vmenuItemList* l, int delta) {
  int n = vmenuItemListCount(l);
  if (n == 0) return;
  // With nothing current, the looks other than Win95 select the first item as their table says.
  if (l->currentIndex < 0 && vlafGetCurrent()->id != vlafWIN95) {
    vmenuItemListSelectFirst(l);
    return;
  }
  // Win95 with nothing current: +1 gives item 0, -1 the last item.
  int index = l->currentIndex < 0 ? (delta > 0 ? delta - 1 : n + delta) : l->currentIndex + delta;
  if (index < 0) index = n - 1;
  // Moving wraps around: n 5, current 4, +1 gives 0.
  if (index >= n) index = 0;
  rec(l)->setCurrent(l, index, delta);
}

// Scrolling shows the upper arrow when it was hidden and hides the lower
// one when the last item comes into view, each giving or taking its 14 pixels.
void vmenuItemListScroll(vmenuItemList* l, int items) {
  vmenuItemGeometry* g = l->geometry;
  if (!g || !items) return;
  // The first visible item is clamped to 0 to count-1: count 10, first 8 and +5 give 9; an
  // unchanged first does nothing.
  int first = std::clamp(g->firstVisible + items, 0, std::max(0, g->count - 1));
  if (first == g->firstVisible) return;
  // Scrolling forward makes room for the upper arrow at the visible top; scrolling back makes room
  // for the lower arrow at its bottom.
  if (items > 0 && !(g->scrollFlags & vmenuScrollUPPER_ARROW)) {
    g->scrollFlags |= vmenuScrollUPPER_ARROW;
    g->visible.height = std::int16_t(g->visible.height - vmenuARROW_HEIGHT);
  }
  if (items < 0 && !(g->scrollFlags & vmenuScrollLOWER_ARROW)) {
    g->scrollFlags |= vmenuScrollLOWER_ARROW;
    g->visible.y = std::int16_t(g->visible.y + vmenuARROW_HEIGHT);
    g->visible.height = std::int16_t(g->visible.height - vmenuARROW_HEIGHT);
  }
  g->firstVisible = std::int16_t(first);
  g->topCut = 0;
  // Back at the first item the upper arrow's room returns.
  if (first == 0 && (g->scrollFlags & vmenuScrollUPPER_ARROW)) {
    g->scrollFlags &= ~vmenuScrollUPPER_ARROW;
    g->visible.height = std::int16_t(g->visible.height + vmenuARROW_HEIGHT);
  }
  settleVisibleRange(g);
  // Once the last item shows whole, the lower arrow goes and the visible range is settled again
  // with the larger rect.
  if (g->endVisible >= g->count && g->bottomCut == 0 && (g->scrollFlags & vmenuScrollLOWER_ARROW)) {
    g->scrollFlags &= ~vmenuScrollLOWER_ARROW;
    g->visible.y = std::int16_t(g->visible.y - vmenuARROW_HEIGHT);
    g->visible.height = std::int16_t(g->visible.height + vmenuARROW_HEIGHT);
    settleVisibleRange(g);
  }
  if (l->currentIndex >= 0) itemRect(l, l->currentIndex, &g->highlight, nullptr);
  if (l->owner) {
    // The whole menu is invalidated, since every item has moved.
    vrect whole = {0, 0, l->owner->rect.width, l->owner->rect.height};
    invalidate(l, &whole);
  }
}

// Fits the items into a height; a taller list gets its lower arrow.
void vmenuItemListFitHeight(vmenuItemList* l, int height) {
  vmenuItemGeometry* g = l->geometry;
  // A list that fits the height keeps its geometry unchanged.
  if (!g || g->full.height <= height) return;
  g->visible.height = std::int16_t(height - vmenuARROW_HEIGHT);
  // The lower arrow's room is taken from the bottom of the full rect: full height 300 into 200
  // leaves a visible height of 186.
  g->visible.y = std::int16_t(g->full.y + vmenuARROW_HEIGHT);
  g->scrollFlags |= vmenuScrollLOWER_ARROW;
  settleVisibleRange(g);
}
