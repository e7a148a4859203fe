/*
 * Implements the popup menu window class: a window that owns a list of items, lays them out, draws
 * them, tracks the pointer and keys, and ends through the current look's end handler. The class
 * record is built lazily by state(), which binds module state, picks the look and fills every
 * slot; vmenuGetDefaultClass and the public functions all reach it through there. Size, state and
 * geometry changes set stale bits in menuFlags, which applyPending clears, recomputing geometry
 * when needed, on open, before placement or at once if the menu is shown. A side popup record
 * holds the parent item, hook, client word, anchor and strip rectangles, and pin items can clone
 * the menu into a pinned copy.
 */
#include "fw/widgets/menus/menu.h"

#include <algorithm>
#include <cstring>

#include "fw/core/cp1252.h"
#include "fw/data/pref.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window_event.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/menus/item_look.h"
#include "fw/widgets/menus/menubar_internal.h"
#include "fw/widgets/menus/menu_look.h"
#include "fw/widgets/menus/mswmenu.h"

namespace {

// Per-module state: the spawned class record and the look chosen for the current look-and-feel.
struct MenuState {
  vmenuClassRec* cls;
  const vmenuLook* look;
};
// Slot bound by vmoduleBindSlot on the first call to state(), and read back by the exit procedure.
void** stateSlot = nullptr;
MenuState* state();

// Attribute indices stored in the class's attribute table, continuing after the window class's own
// indices.
enum : int { aMNEMONIC = 15, aDEFAULT, aSELECTION, aSTATE, aSIZE };

vmenu* asMenu(vinstance* o) { return static_cast<vmenu*>(o); }
vwindowClassRec* super() { return vwindowGetDefaultClass(); }
vmenuClassRec* rec(vmenu* m) { return vmenuClassOf(m); }
vmenuItemListClassRec* listRec(vmenu* m) { return vmenuItemListClassOf(&m->items); }

// The menu keeps its own flags word beside the window's.
void announce(vmenu* m, vname name, const void* oldValue, const void* newValue) {
  vobjectSendValueChange(m, name, oldValue, newValue);
}

// Frees the popup record and nulls the pointer, so the next popupOf call starts from zero.
void freePopup(vmenu* m) {
  if (m->popup) vmemFree(m->popup);
  m->popup = nullptr;
}

// Returns the popup record, allocating or growing it so it holds at least capacity rectangles, and
// never fewer than six. The struct already holds one vrect, so a size for n rectangles adds n - 1
// more: with the record at capacity 6, asking for 10 allocates 10, zeroes everything, copies the
// old header and its 6 rects, then frees the old block. New slots past the copy stay zero.
vmenuPopup* popupOf(vmenu* m, int capacity = 6) {
  if (!m->popup || m->popup->capacity < capacity) {
    int n = std::max(capacity, 6);
    std::size_t size = sizeof(vmenuPopup) + sizeof(vrect) * std::size_t(n - 1);
    auto* grown = static_cast<vmenuPopup*>(vmemAlloc(size));
    std::memset(grown, 0, size);
    if (m->popup) {
      std::memcpy(grown, m->popup, sizeof(vmenuPopup) + sizeof(vrect) * std::size_t(m->popup->capacity - 1));
      vmemFree(m->popup);
    }
    grown->capacity = std::uint16_t(n);
    m->popup = grown;
  }
  return m->popup;
}

// ---- Window slots.
void init(vinstance* self) {
  super()->init(self);
  vmenu* m = asMenu(self);
  m->decoration = 0;
  // Menus never take focus, save the bits beneath them and get motion events.
  m->flags = std::uint16_t((m->flags & ~vwindowACCEPTS_FOCUS) | vwindowSAVE_BITS | vwindowWANTS_MOTION);
  // A fresh menu is enabled and has everything stale, so its first open measures and lays out the
  // items.
  m->menuFlags = vmenuENABLED | vmenuSIZES_STALE | vmenuSTATES_STALE | vmenuGEOMETRY_STALE;
  m->mnemonic = 0;
  m->selection = nullptr;
  m->popup = nullptr;
  m->mirror = nullptr;
  m->holder = nullptr;
  vmenuItemListInit(&m->items);
  // The list must know its menu before items are added, since item calls reach the menu through
  // the list's owner.
  listRec(m)->setOwner(&m->items, m);
}

void destroyPinnedCopy(vmenu* m);
vmenuItem* pinnedCopyOwner(vmenu* m) {
  return (m->menuFlags & vmenuPINNED_COPY) && m->popup ? m->popup->parent : nullptr;
}

// The order matters: links from the holder item, the native mirror, the source pin and this menu's
// own pinned copy are undone while the list still exists. Sub-menus are then detached so they keep
// no pointer to this menu. Only after that is the window closed and the list destroyed.
void destroy(vinstance* self) {
  vmenu* m = asMenu(self);
  _vmenuNoteDestroyed(m);
  // Clears the holder item's sub-menu link so that item does not point at a freed menu.
  if (m->holder && m->holder->extension && m->holder->extension->subMenu == m) m->holder->extension->subMenu = nullptr;
  if (m->mirror) vmswmenuDestroyMenuMirror(m, 1);
  // For a pinned copy, the source's pin item stops pointing at this menu, so the source never
  // destroys it a second time.
  if (vmenuItem* pin = pinnedCopyOwner(m)) pin->data = 0;
  destroyPinnedCopy(m);
  for (int i = vmenuItemListCount(&m->items); i-- > 0;)
    if (vmenu* sub = vmenuGetItemSubMenu(vmenuItemListAt(&m->items, i))) {
      sub->parent = nullptr;
      sub->holder = nullptr;
    }
  if (vwindowIsOpen(m)) vwindowClose(m);
  freePopup(m);
  vinstanceDestroy(&m->items);
  // A null cls marks the list as gone; copyInit and loadInit test the same field before destroying
  // a list.
  m->items.cls = nullptr;
  super()->destroy(self);
}

// Copies a fixed set of flag bits plus mnemonic, always marks geometry stale and drops the popup
// record. The selection is carried over by index: a selection at index 2 in the source becomes
// item 2 of the target if the target has at least 3 items, and null otherwise.
void copyMenuFields(vmenu* from, vmenu* to) {
  to->menuFlags = std::uint16_t((to->menuFlags & ~0x30F) | (from->menuFlags & 0x30F) | vmenuGEOMETRY_STALE);
  to->mnemonic = from->mnemonic;
  freePopup(to);
  int selected = from->selection ? vobjectListIndexOf(&from->items, from->selection) : -1;
  to->selection = selected >= 0 && selected < vmenuItemListCount(&to->items) ? vmenuItemListAt(&to->items, selected)
                                                                              : nullptr;
}

// Copying a menu onto itself would free its popup record and reselect by index on the same list,
// so it returns at once.
void copy(vobject* source, vobject* destination) {
  if (source == destination) return;
  super()->copy(source, destination);
  vmenu* to = asMenu(destination);
  vmenuItemListClassOf(&to->items)->copy(&asMenu(source)->items, &to->items);
  copyMenuFields(asMenu(source), to);
}

void copyInit(vobject* source, vobject* destination) {
  super()->copyInit(source, destination);
  vmenu* to = asMenu(destination);
  vmenu* from = asMenu(source);
  to->popup = nullptr;
  to->mirror = nullptr;
  to->holder = nullptr;  // a copy's item, if any, takes it after
  // Flags start cleared; copyMenuFields below takes the ones it copies from the source.
  to->menuFlags = 0;
  // The base copy ran init, which made an empty list: the copied one replaces it.
  if (to->items.cls) vinstanceDestroy(&to->items);
  to->items.cls = from->items.cls;
  vmenuItemListClassOf(&from->items)->copyInit(&from->items, &to->items);
  // setOwner must follow copyInit of the list so the copied items report the new menu, not the
  // source.
  listRec(to)->setOwner(&to->items, to);
  copyMenuFields(from, to);
  // The pinned copy belongs to the source's pin item alone.
  if (vmenuItem* pin = vmenuGetPinItem(to)) pin->data = 0;
}

// Only bit 0 of the stored flags is read back, defaulting to 1 when the resource has none, and
// fixed stale bits are added. Popup, mirror, holder and selection are runtime links and always
// start null. The item list comes from the resource's item list when present, else a new empty
// list.
void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vmenu* m = asMenu(self);
  std::int32_t flags = 1;
  vresourceTestGetInteger(resource, vnameInternLiteral("vmenuFlags"), &flags);
  m->menuFlags = std::uint16_t((flags & 1) | 14);
  char c = 0;
  vresourceTestGetCharacter(resource, vname_Mnemonic, &c);
  m->mnemonic = c;
  m->selection = nullptr;
  m->popup = nullptr;
  m->mirror = nullptr;
  m->holder = nullptr;
  // The window's load ran init, which made an empty list: the loaded one replaces it.
  if (m->items.cls) vinstanceDestroy(&m->items);
  vresource items;
  if (vresourceTestGet(resource, vname_ItemList, &items)) vmenuItemListLoadInit(&m->items, items);
  else vmenuItemListInit(&m->items);
  listRec(m)->setOwner(&m->items, m);
}

void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vmenu* m = asMenu(self);
  // Only bit 0 of menuFlags is saved, matching what loadInit reads back.
  vresourceSetIntegerAt(resource, vnameInternLiteral("vmenuFlags"), m->menuFlags & 1);
  if (m->mnemonic) vresourceSetCharacter(resource, vname_Mnemonic, m->mnemonic);
  else vresourceRemove(resource, vname_Mnemonic);
  // The pin item is made by addPinItem, not loaded, so it is pulled out while the list is stored
  // and then put back at index 0, where addPinItem puts it. Removing it can shift the list's
  // current and default indices, so they are saved first and restored afterwards.
  vmenuItem* pin = vmenuGetPinItem(m);
  int current = m->items.currentIndex, defaultIndex = m->items.defaultIndex;
  if (pin) vobjectListRemove(&m->items, pin);
  vclassRec<vobjectClassRec>(&m->items)->store(&m->items, vresourceCreate(resource, vname_ItemList, vresDICTIONARY));
  if (pin) {
    vobjectListInsertAt(&m->items, pin, 0);
    m->items.currentIndex = std::int16_t(current);
    m->items.defaultIndex = std::int16_t(defaultIndex);
  }
}

// The nearest window above that is not a menu gives its context first.
void addContext(vobject* self, vdict* context) {
  // The walk skips every ancestor whose class is the menu class or a subclass, so a cascade deep
  // under a menu bar gets the context of the window that holds them all.
  vwindow* w = asMenu(self)->parent;
  while (w && vclassIsSubclass(w->cls, vmenuGetDefaultClass())) w = w->parent;
  if (w) vobjectAttributedOf(w)->addContext(w, context);
  super()->addContext(self, context);
}

// Attribute setter by index. The mnemonic value points at a char and is ignored when null; state
// values are compared by name identity, so only vname_Enabled or vname_Disabled change anything.
// Size cannot be set.
void setByIndex(vobject* self, int index, const void* value) {
  vmenu* m = asMenu(self);
  switch (index) {
    case aMNEMONIC:
      if (value) rec(m)->setMnemonic(m, *static_cast<const char*>(value));
      break;
    case aDEFAULT: rec(m)->setDefaultItem(m, static_cast<vmenuItem*>(const_cast<void*>(value))); break;
    case aSELECTION: rec(m)->setSelection(m, static_cast<vmenuItem*>(const_cast<void*>(value))); break;
    case aSTATE:
      if (value == vname_Enabled) rec(m)->enable(m);
      else if (value == vname_Disabled) rec(m)->disable(m);
      break;
    case aSIZE: break;
    default: super()->setAttributeByIndex(self, index, value);
  }
}

const void* getByIndex(vobject* self, int index) {
  vmenu* m = asMenu(self);
  switch (index) {
    // Returns the address of the stored char, so callers read the mnemonic through the pointer.
    case aMNEMONIC: return &m->mnemonic;
    case aDEFAULT: return vmenuItemListGetDefault(&m->items);
    case aSELECTION: return m->selection;
    case aSTATE: return vmenuIsEnabled(m) ? vname_Enabled : vname_Disabled;
    case aSIZE: return nullptr;
    default: return super()->getAttributeByIndex(self, index);
  }
}

// Changes of the menu and of its items.
void send(vobject* self, vname name, vdict* arguments) {
  vmenu* m = asMenu(self);
  super()->send(self, name, arguments);
  if (m->mirror) vmswmenuMenuAttributeChanged(m, name);
  if (name == vname_SystemFont) announce(m, vname_Size, nullptr, nullptr);
  else if (name == vname_State && vwindowIsOpen(m)) vwindowInvalAll(m, 0);
  else if (name == vname_Size) rec(m)->markGeometryStale(m);
}

int issueSelector(vobject* self, int selector, vdict* context) {
  vmenu* m = asMenu(self);
  // Only the menu selectors from CONFIRM through DOWN are handled here; the rest go to the window
  // class.
  if (selector < vmenuSelectCONFIRM || selector > vmenuSelectDOWN) return super()->issueSelector(self, selector, context);
  return vmenuIssueSelector(m, selector, static_cast<vevent*>(vdictGet(context, vname_Event)));
}

// Selectors below 13 cover the command table's values 5 to 12 and are reported as always enabled.
int querySelector(vobject* self, int selector, vdict* context) {
  if (selector >= 13) return super()->querySelector(self, selector, context);
  vdictStore(context, vname_Dispatch, vname_Enabled);
  return 1;
}

// Recomputes geometry only for stale sizes or geometry, but clears all three stale bits, states
// included.
void applyPending(vmenu* m) {
  if (m->menuFlags & (vmenuSIZES_STALE | vmenuGEOMETRY_STALE)) rec(m)->recomputeGeometry(m);
  m->menuFlags &= ~(vmenuSIZES_STALE | vmenuSTATES_STALE | vmenuGEOMETRY_STALE);
}

bool insideRoot(const vrect& r) {
  vrect root = vwindowGetRoot()->rect;
  return vrectContainsRect(&root, &r);
}

// A menu with a native mirror is shown by that mirror, so only pending layout and the highlight
// are refreshed. Otherwise PINNED is set exactly when this is a pinned copy. Pending layout is
// applied before the screen check so that check sees the final size, and a menu off the root
// window is moved back by the look's keepOnScreen.
void open(vwindow* w) {
  vmenu* m = asMenu(w);
  if (m->mirror) {
    applyPending(m);
    listRec(m)->clearHighlight(&m->items);
    return;
  }
  if (vwindowIsOpen(m)) return;
  m->menuFlags = std::uint16_t((m->menuFlags & ~vmenuPINNED) | ((m->menuFlags & vmenuPINNED_COPY) ? vmenuPINNED : 0));
  applyPending(m);
  if (!insideRoot(m->rect)) {
    vrect r = m->rect;
    state()->look->keepOnScreen(m, nullptr, &r);
    super()->setRect(m, &r);
  }
  super()->open(w);
  listRec(m)->clearHighlight(&m->items);
  listRec(m)->resetScroll(&m->items);
  // Marks the first button release after opening, which buttonUp treats apart from the others.
  m->menuFlags |= vmenuJUST_OPENED;
  // A pinned menu stays open beside the application and takes no grab;
  // a grabbing one ends when another program takes the activation.
  if (!(m->menuFlags & vmenuPINNED) && vwindowMSWGetTopGrab() != m) {
    // Skips the grab when this menu already holds the top grab, so opening again does not stack
    // grabs.
    vwindowGrab(m);
    vwindowMSWSetGestureEnd(m, _vmenuGestureEnd);
  }
}

void close(vwindow* w) {
  vmenu* m = asMenu(w);
  // When a shown pinned copy closes, the source's pin item, disabled by pinChosen, is enabled
  // again.
  if (vmenuItem* pin = pinnedCopyOwner(m); pin && vwindowIsOpen(m)) vmenuItemEnable(pin);
  listRec(m)->clearHighlight(&m->items);
  listRec(m)->resetScroll(&m->items);
  if (m->mirror) return;
  if (vwindowIsOpen(m) && vwindowMSWGetTopGrab() == m) vwindowUngrab(m);
  super()->close(w);
  m->menuFlags &= ~(vmenuJUST_OPENED | vmenuFORWARDED);
  // Under the Win95 look an ordinary menu loses PINNED when it closes; a pinned copy keeps it.
  if (vlafGetCurrent()->id == vlafWIN95 && !(m->menuFlags & vmenuPINNED_COPY)) m->menuFlags &= ~vmenuPINNED;
}

// Paints in three saved graphics states so each step's colour changes stay local: the background
// in the state's second colour, then the look's frame, then the items. A disabled menu draws its
// items in the colour found for vcolorFOREGROUND + 1, when the window finds one.
void draw(vwindow* w) {
  vmenu* m = asMenu(w);
  vrect whole = {0, 0, m->rect.width, m->rect.height};
  vdrawGSave();
  vdrawSetColor(vdrawGetState()->secondColor);
  vdrawRectFill(0, 0, whole.width, whole.height);
  vdrawGRestore();
  vdrawGSave();
  state()->look->drawFrame(m, &whole);
  vdrawGRestore();
  vdrawGSave();
  if (!vmenuIsEnabled(m))
    if (vcolor* c = vwindowDetermineColor(m, vcolorFOREGROUND + 1)) vdrawSetColor(c);
  listRec(m)->drawAll(&m->items);
  vdrawGRestore();
}

// Pointer positions in the menu's coordinates.
bool inside(vmenu* m, int x, int y) { return x >= 0 && y >= 0 && x < m->rect.width && y < m->rect.height; }

// A pointer event over the shape the menu was popped from goes to the
// popup record's strip handler (a menu bar switching titles).
bool toStrip(vmenu* m, vevent* e) {
  vmenuPopup* p = m->popup;
  if (!p || !p->strip || !vwindowIsOpen(m)) return false;
  int x = veventGetX(e), y = veventGetY(e);
  for (int i = 0; i < p->count; ++i)
    if (vrectContainsPoint(&p->rects[i], x, y)) return p->strip(reinterpret_cast<vobject*>(p->parent), e) != 0;
  return false;
}

// On a forwarded event the strip check is skipped and, after tracking, the press is always
// consumed. Otherwise a press on the anchor keeps the menu open and clears JUST_OPENED, a press
// inside is consumed, and a press outside ends the menu without a choice.
int buttonDown(vwindow* w, vevent* e) {
  vmenu* m = asMenu(w);
  int x = veventGetX(e), y = veventGetY(e);
  if (!(m->menuFlags & vmenuFORWARDED) && toStrip(m, e)) return 1;
  if (vmenuIsEnabled(m)) {
    listRec(m)->trackPointer(&m->items, e, x, y);
    listRec(m)->openCurrentCascade(&m->items, e);
  }
  if (m->menuFlags & vmenuFORWARDED) return 1;
  if (state()->look->hitAnchor(m, x, y)) {
    m->menuFlags &= ~vmenuJUST_OPENED;
    return 1;
  }
  if (inside(m, x, y)) return 1;
  vmenuEnd(m, 0, e);
  return 1;
}

// Serves both drags and plain motion. Moving onto a new current item under Open Look defers its
// cascade, and the look's track hook, if set, then sees every motion.
int drag(vwindow* w, vevent* e) {
  vmenu* m = asMenu(w);
  if (toStrip(m, e)) return 1;
  if (vmenuIsEnabled(m)) {
    int before = m->items.currentIndex;
    listRec(m)->trackPointer(&m->items, e, veventGetX(e), veventGetY(e));
    // Open Look opens a cascade a moment after the pointer comes onto its item.
    if (vlafGetCurrent()->id == vlafOPEN_LOOK && m->items.currentIndex != before)
      if (vmenuItem* current = vmenuItemListGetCurrent(&m->items)) vmenuItemDeferCascade(current);
  }
  if (auto track = state()->look->track) track(m, e);
  return 1;
}

// The release that follows the opening press, when it lands on the anchor, leaves the menu open
// and selects its first item. Any other release clears JUST_OPENED, goes first to the look's
// button hook, and then ends the menu, choosing the current item only when the release is inside.
int buttonUp(vwindow* w, vevent* e) {
  vmenu* m = asMenu(w);
  int x = veventGetX(e), y = veventGetY(e);
  if ((m->menuFlags & vmenuJUST_OPENED) && state()->look->hitAnchor(m, x, y)) {
    m->menuFlags &= ~vmenuJUST_OPENED;
    vmenuItemListSelectFirst(&m->items);
    return 1;
  }
  m->menuFlags &= ~vmenuJUST_OPENED;
  if (auto button = state()->look->button; button && button(m, e)) return 1;
  vmenuEnd(m, inside(m, x, y) ? 1 : 0, e);
  return 1;
}

int keyDown(vwindow* w, vevent* e) {
  vmenu* m = asMenu(w);
  // A menu shown by a native mirror leaves keys to the native menu.
  if (m->mirror) return 0;
  if (m->menuFlags & vmenuFORWARDED) {
    // For a forwarded key, the menu binding is refused so the sender can handle it; other keys
    // take the window's normal key path.
    if (veventGetBinding(e) == vname_Menu) return 0;
    return super()->handleKeyDown(w, e);
  }
  // Accelerators are searched in this menu and its openable cascades; a mnemonic only in this
  // menu, and only with no modifiers or exactly the look's mnemonic modifiers among the low four
  // modifier bits.
  vmenuItem* item = vmenuFindItemByAccelerator(m, veventGetKeyValue(e));
  std::uint32_t modifiers = veventGetModifiers(e) & 0xF;
  if (!item && veventGetCharacter(e) && (modifiers == 0 || modifiers == vlafGetCurrent()->mnemonicModifiers))
    item = vmenuFindItemByMnemonic(m, veventGetCharacter(e));
  if (!item) return super()->handleKeyDown(w, e);
  if (item->owner == &m->items) {
    listRec(m)->setCurrentItem(&m->items, item);
    // An item with a cascade opens it instead of being confirmed.
    if (listRec(m)->openCurrentCascade(&m->items, e)) return 1;
    vobjectIssueTag(m, vname_Confirm, e);
  } else {
    // Found in a cascade: chosen there, which ends this menu too.
    vmenu* owner = vmenuItemGetMenu(item);
    vmenuItemListClassOf(&owner->items)->setCurrentItem(&owner->items, item);
    vmenuEnd(owner, 1, e);
  }
  return 1;
}

// Sub-menus take their colours and commands from the window that holds
// the menu; items made before the menu had one left them without it.
void lendParentToSubMenus(vmenu* m) {
  for (int i = 0; i < vmenuItemListCount(&m->items); ++i)
    if (vmenu* sub = vmenuGetItemSubMenu(vmenuItemListAt(&m->items, i)); sub && sub != m) {
      sub->parent = m->parent;
      lendParentToSubMenus(sub);
    }
}

void setParent(vwindow* w, vwindow* parent) {
  super()->setParent(w, parent);
  lendParentToSubMenus(asMenu(w));
}

// A change that leaves the menu partly off the root window marks geometry stale, so the next
// applyPending lays it out again.
void setRect(vwindow* w, const vrect* r) {
  vmenu* m = asMenu(w);
  bool changed = !vrectEqual(&m->rect, r);
  super()->setRect(w, r);
  if (changed && !insideRoot(m->rect)) m->menuFlags |= vmenuGEOMETRY_STALE;
}

// ---- Own slots.
void enable(vmenu* m) {
  if (vmenuIsEnabled(m)) return;
  m->menuFlags |= vmenuENABLED;
  announce(m, vname_State, vname_Disabled, vname_Enabled);
}
void disable(vmenu* m) {
  if (!vmenuIsEnabled(m)) return;
  m->menuFlags &= ~vmenuENABLED;
  announce(m, vname_State, vname_Enabled, vname_Disabled);
}

// Applied at once on a shown menu, else kept for the opening.
void markStale(vmenu* m, std::uint16_t flag) {
  if (vwindowIsOpen(m)) {
    m->menuFlags |= flag;
    applyPending(m);
  } else {
    m->menuFlags |= flag;
  }
}
void markSizesStale(vmenu* m) { markStale(m, vmenuSIZES_STALE); }
void markStatesStale(vmenu* m) { markStale(m, vmenuSTATES_STALE); }
void markGeometryStale(vmenu* m) { markStale(m, vmenuGEOMETRY_STALE); }

void appendItem(vmenu* m, vmenuItem* item) {
  vobjectListAppend(&m->items, item);
  announce(m, vname_Size, nullptr, nullptr);
}
void destroyPinnedCopy(vmenu* m);
// Removing the pin item also destroys its pinned copy and clears HAS_PIN_ITEM, so addPinItem can
// add a new one later. A removed item that was the selection leaves the selection null.
void removeItem(vmenu* m, vmenuItem* item) {
  if (item == vmenuGetPinItem(m)) {
    destroyPinnedCopy(m);
    m->menuFlags &= ~vmenuHAS_PIN_ITEM;
  }
  vobjectListRemove(&m->items, item);
  if (m->selection == item) m->selection = nullptr;
  announce(m, vname_Size, nullptr, nullptr);
}
void insertItem(vmenu* m, vmenuItem* item, int index) {
  vobjectListInsertAt(&m->items, item, index);
  announce(m, vname_Size, nullptr, nullptr);
}

void measureFrame(vmenu* m, vmenuFrameMargins* out) { state()->look->measureFrame(m, out); }

// Asks the list for its layout inside the frame margins and sizes the window to fit. Height is
// capped at the root height less 8, and the list is then fitted to that height minus the top and
// bottom margins. The bottom edge stays put: a menu at y 100, height 50, growing to 80 moves to y
// 70.
void recomputeGeometry(vmenu* m) {
  vmenuFrameMargins f;
  rec(m)->measureFrame(m, &f);
  listRec(m)->layout(&m->items, &f);
  const vmenuItemGeometry* g = vmenuItemListGetGeometry(&m->items);
  int width = g->full.width + f.left + f.right;
  int height = g->full.height + f.bottom + f.top;
  int room = vwindowGetRoot()->rect.height - 8;
  if (height > room) {
    vmenuItemListFitHeight(&m->items, room - f.bottom - f.top);
    height = room;
  }
  vrect r = {m->rect.x, std::int16_t(m->rect.y + m->rect.height - height), std::int16_t(width), std::int16_t(height)};
  super()->setRect(m, &r);
}

// Announces only a real change; the old and new values are passed as pointers to chars.
void setMnemonic(vmenu* m, int character) {
  char old = m->mnemonic;
  if (old == char(character)) return;
  m->mnemonic = char(character);
  announce(m, vname_Mnemonic, &old, &m->mnemonic);
}
void setDefaultItem(vmenu* m, vmenuItem* item) { listRec(m)->setDefaultItem(&m->items, item); }
void setSelection(vmenu* m, vmenuItem* item) {
  vmenuItem* old = m->selection;
  m->selection = item;
  announce(m, vname_Selection, old, item);
}
// These popup setters create the popup record on first use through popupOf.
void setPopupParent(vmenu* m, vmenuItem* parent) { popupOf(m)->parent = parent; }
void setPopupHook(vmenu* m, vmenuPopupHook hook) { popupOf(m)->hook = hook; }
void setHookFirst(vmenu* m, int on) {
  m->menuFlags = std::uint16_t(on ? m->menuFlags | vmenuHOOK_FIRST : m->menuFlags & ~vmenuHOOK_FIRST);
}
void setPopupClient(vmenu* m, std::intptr_t word) { popupOf(m)->client = word; }
void setPopupRects(vmenu* m, const vrect* rects, int count) {
  // popupOf grows the record to hold count rectangles before the copy.
  vmenuPopup* p = popupOf(m, count);
  std::memcpy(p->rects, rects, sizeof(vrect) * std::size_t(count));
  p->count = std::uint16_t(count);
}
void setPopupAnchor(vmenu* m, const vrect* anchor) { popupOf(m)->anchor = *anchor; }

// ---- Pin items and pinned copies.
bool lookPins() { return (vlafGetCurrent()->flags & vlafMENU_FLAG) != 0; }

// The pin item's data word holds the pinned copy, or 0 for none. It is zeroed before the copy is
// destroyed, and the copy's popup parent is nulled, so the copy's own destroy finds no pin to
// clear.
void destroyPinnedCopy(vmenu* m) {
  vmenuItem* pin = vmenuGetPinItem(m);
  if (!pin || !pin->data) return;
  vmenu* copy = reinterpret_cast<vmenu*>(pin->data);
  pin->data = 0;
  if (copy->popup) copy->popup->parent = nullptr;
  vinstanceDestroy(copy);
}

// Chosen from the menu: a copy of the menu that stays open where the choice was.
void pinChosen(vmenuItem* pin, vevent* event) {
  vmenu* m = vmenuItemGetMenu(pin);
  if (!m) return;
  if (m->menuFlags & vmenuPINNED_COPY) {
    // The pin of a pinned copy takes the copy away.
    if (vwindowIsOpen(m)) vwindowClose(m);
    return;
  }
  destroyPinnedCopy(m);
  vmenu* copy = asMenu(vobjectClone(m));
  copy->menuFlags |= vmenuPINNED_COPY;
  if (vmenuItem* copiedPin = vmenuGetPinItem(copy)) copiedPin->flags |= vmenuItemTOGGLE_ON;
  rec(copy)->setPopupParent(copy, pin);
  vmenuUpdateGeometry(copy);
  pin->data = reinterpret_cast<std::intptr_t>(copy);
  if (event && veventGetWindow(event)) {
    int x, y;
    vwindowTranslatePoint(veventGetWindow(event), nullptr, veventGetX(event), veventGetY(event), &x, &y);
    // Places the copy with its left edge at the pointer and its bottom edge at the pointer's
    // height, in root coordinates.
    vrect r = {std::int16_t(x), std::int16_t(y - copy->rect.height), copy->rect.width, copy->rect.height};
    super()->setRect(copy, &r);
    vwindowOpen(copy);
  }
  // Disables the pin while its copy is out, except under Motif; close enables it again.
  if (vlafGetCurrent()->id != vlafMOTIF) vmenuItemDisable(pin);
}

// Does nothing when a pin item already exists. The pin always goes first in the list, where store
// expects it.
void addPinItem(vmenu* m) {
  if (m->menuFlags & vmenuHAS_PIN_ITEM) return;
  vmenuItem* pin = vmenuItemCreate(vmenuGetDefaultPushPinItemClass());
  pin->notifyFunc = pinChosen;
  m->menuFlags |= vmenuHAS_PIN_ITEM;
  rec(m)->insertItem(m, pin, 0);
}

void removePinItem(vmenu* m) {
  vmenuItem* pin = vmenuGetPinItem(m);
  if (!pin) return;
  destroyPinnedCopy(m);
  rec(m)->removeItem(m, pin);
  vinstanceDestroy(pin);
}

void addPreferenceKeys(vcommandSpace* space);

// "Keys" / "vmenu" / the look's name, into the class's space and its key map.
void installKeys(vmenuClassRec* c) {
  vcommandSpace* space = c->space;
  for (vcommandSpaceEntry* e = space->entriesBegin; e != space->entriesEnd; ++e)
    if (e->kind == vname_Key) {
      vcommandSpaceGetDefaultClass()->removeDict(space, vname_Key, e->dict);
      break;
    }
  vdictDestroy(c->keyBindings);
  c->keyBindings = vdictCreate(vdictHashPointer);
  addPreferenceKeys(space);
  vcommandSpaceVisitKeys(space, c->keyBindings);
}

void addPreferenceKeys(vcommandSpace* space) {
  if (vdict* bindings = vlafLoadClassKeys("vmenu")) vcommandSpaceAddDict(space, vname_Key, bindings);
}

// First call builds the class; later calls return the bound state. The class copies the window
// attributes and adds the five menu indices, gets commands for the menu selectors plus "MenuBar"
// with Abandon's value, and installs key bindings. An exit procedure frees the attribute
// dictionary, key bindings and command space. cls is set last, so the exit procedure frees nothing
// for a half-built class.
MenuState* state() {
  if (auto* bound = vmoduleState<MenuState>(stateSlot)) return bound;
  auto* s = static_cast<MenuState*>(vmoduleBindSlot(stateSlot, sizeof(MenuState)));
  *s = MenuState{};
  s->look = vmenuLookFor(vlafGetCurrent());
  // Makes sure the item list class exists before any menu is created.
  vmenuGetDefaultItemListClass();
  auto* c = vclassSpawnOf<vmenuClassRec>(super());
  vclassSetName(c, vscribeLiteral("vmenu"));
  c->instanceSize = sizeof(vmenu);
  c->attributes = vdictCopy(super()->attributes);
  const vdictIntegerRow rows[] = {{vname_Mnemonic, aMNEMONIC},
                                  {vname_Default, aDEFAULT},
                                  {vname_Selection, aSELECTION},
                                  {vname_State, aSTATE},
                                  {vname_Size, aSIZE}};
  vdictStoreIntegerTable(c->attributes, rows, 5);
  static const vcommandTableRow commands[] = {{"Confirm", 5}, {"Abandon", 6}, {"Begin", 7}, {"End", 8},  {"Left", 9},
                                              {"Right", 10},  {"Up", 11},     {"Down", 12}, {"MenuBar", 6}};
  c->space = vcommandSpaceCreate();
  vcommandSpaceAddDict(c->space, vname_Command, vcommandCreateDictFromTable(vobjectGetCommandClass(), commands, 9));
  c->keyBindings = vdictCreate(vdictHashPointer);
  installKeys(c);
  vmoduleAddContextExitProc([] {
    auto* st = static_cast<MenuState*>(*stateSlot);
    if (!st || !st->cls) return;
    vdictDestroy(st->cls->attributes);
    vdictDestroy(st->cls->keyBindings);
    vinstanceDestroy(st->cls->space);
  });
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->addContext = addContext;
  c->setAttributeByIndex = setByIndex;
  c->getAttributeByIndex = getByIndex;
  c->send = send;
  c->issueSelector = issueSelector;
  c->querySelector = querySelector;
  c->open = open;
  c->close = close;
  c->draw = draw;
  c->handleButtonDown = buttonDown;
  c->handleButtonUp = buttonUp;
  c->handleDrag = drag;
  c->handlePlainMotion = drag;
  c->handleKeyDown = keyDown;
  c->setRect = setRect;
  c->setParent = setParent;
  c->enable = enable;
  c->disable = disable;
  c->markSizesStale = markSizesStale;
  c->markStatesStale = markStatesStale;
  c->markGeometryStale = markGeometryStale;
  c->appendItem = appendItem;
  c->removeItem = removeItem;
  c->insertItem = insertItem;
  c->measureFrame = measureFrame;
  c->recomputeGeometry = recomputeGeometry;
  c->setMnemonic = setMnemonic;
  c->setDefaultItem = setDefaultItem;
  c->setSelection = setSelection;
  c->setPopupParent = setPopupParent;
  c->setPopupHook = setPopupHook;
  c->setHookFirst = setHookFirst;
  c->setPopupClient = setPopupClient;
  c->setPopupRects = setPopupRects;
  c->setPopupAnchor = setPopupAnchor;
  vlafSetClassMSWColors(vlafGetCurrent()->id, c);
  if (vlafGetCurrent()->id == vlafWIN95) vlafSetClassMSWFont(vlafWIN95, c, 1);
  s->cls = c;
  return s;
}

// Checks this menu's choosable items first, then searches each openable sub-menu depth first, so
// an item here wins over one in a cascade. Depth past 32 returns null, which ends a cycle of
// menus.
vmenuItem* findByAccelerator(vmenu* m, std::uint32_t key, int depth) {
  if (depth > 32) return nullptr;  // a menu reachable from itself
  int n = vmenuItemListCount(&m->items);
  for (int i = 0; i < n; ++i) {
    vmenuItem* item = vmenuItemListAt(&m->items, i);
    if (item->accelerator == key && vmenuItemIsChoosable(item)) return item;
  }
  for (int i = 0; i < n; ++i)
    if (vmenu* sub = vmenuItemGetOpenableSubMenu(vmenuItemListAt(&m->items, i)))
      if (vmenuItem* found = findByAccelerator(sub, key, depth + 1)) return found;
  return nullptr;
}

// Sub-menus are stored before this menu's own items, so for a shared accelerator this menu's entry
// is stored last. Each key is the accelerator plus one, taken as a pointer, and every entry maps
// to the same value.
void collect(vmenu* m, const void* value, vdict* keys, int depth) {
  if (depth > 32) return;
  int n = vmenuItemListCount(&m->items);
  for (int i = 0; i < n; ++i)
    if (vmenu* sub = vmenuGetItemSubMenu(vmenuItemListAt(&m->items, i))) collect(sub, value, keys, depth + 1);
  for (int i = 0; i < n; ++i) {
    vmenuItem* item = vmenuItemListAt(&m->items, i);
    if (item->accelerator)
      vdictStore(keys, reinterpret_cast<const void*>(std::uintptr_t(item->accelerator) + 1), value);
  }
}

}  // namespace

vmenuClassRec* vmenuGetDefaultClass() { return state()->cls; }

// Turning pinning on under a look without pin items removes any pin item rather than adding one.
void vmenuSetPinnable(vmenu* m, int on) {
  m->menuFlags = std::uint16_t(on ? m->menuFlags | vmenuPINNABLE : m->menuFlags & ~vmenuPINNABLE);
  if (on && lookPins()) addPinItem(m);
  else removePinItem(m);
}
const vmenuLook* vmenuGetLook() { return state()->look; }
vmenu* vmenuCreate() { return asMenu(vinstanceCreate(vmenuGetDefaultClass())); }

void vmenuAppendItem(vmenu* m, vmenuItem* item) { rec(m)->appendItem(m, item); }
void vmenuInsertItem(vmenu* m, vmenuItem* item, int index) { rec(m)->insertItem(m, item, index); }
void vmenuRemoveItem(vmenu* m, vmenuItem* item) { rec(m)->removeItem(m, item); }
// Forces a layout even when nothing is stale, open or not.
void vmenuUpdateGeometry(vmenu* m) {
  m->menuFlags |= vmenuGEOMETRY_STALE;
  applyPending(m);
}

vmenuItem* vmenuFindItemByAccelerator(vmenu* m, std::uint32_t key) { return findByAccelerator(m, key, 0); }

// Folds the key and each item's mnemonic through the cp1252 lower-case table, so matching ignores
// case within that code page. Only this menu's choosable items are searched, never its cascades.
vmenuItem* vmenuFindItemByMnemonic(vmenu* m, int character) {
  auto fold = [](int c) { return cp1252::lower[std::size_t(c & 0xFF)]; };
  int folded = fold(character);
  for (int i = 0; i < vmenuItemListCount(&m->items); ++i) {
    vmenuItem* item = vmenuItemListAt(&m->items, i);
    if (item->mnemonic && vmenuItemIsChoosable(item) && fold(item->mnemonic) == folded) return item;
  }
  return nullptr;
}

void vmenuCollectAccelerators(vmenu* m, const void* value, vdict* keys) { collect(m, value, keys, 0); }

// Walks up from a menu through the items that hold it: any disabled menu or holder item gives 0,
// and reaching a menu with no holder gives 1. After 33 steps the walk gives 1.
int vmenuGivesUpItems(vmenu* m) {
  // Up the items holding the sub-menus; a menu reachable from itself ends the walk.
  for (int depth = 0; m && depth <= 32; ++depth) {
    if (!vmenuIsEnabled(m)) return 0;
    vmenuItem* holder = m->holder;
    if (!holder) return 1;
    if (!vmenuItemIsEnabled(holder)) return 0;
    m = vmenuItemGetMenu(holder);
  }
  return 1;
}

// An item is choosable when it is enabled and every menu and holder above it is enabled; an item
// not in a menu only needs to be enabled.
int vmenuItemIsChoosable(vmenuItem* item) {
  if (!item || !vmenuItemIsEnabled(item)) return 0;
  vmenu* m = vmenuItemGetMenu(item);
  return !m || vmenuGivesUpItems(m);
}

vmenu* vmenuItemGetOpenableSubMenu(vmenuItem* item) {
  vmenu* sub = item ? vmenuGetItemSubMenu(item) : nullptr;
  return sub && vmenuItemIsChoosable(item) ? sub : nullptr;
}

// The look ends the menu with the current item, or with null when choose is zero or the item
// cannot be chosen.
void vmenuEnd(vmenu* m, int choose, vevent* event) {
  vmenuItem* item = vmenuItemListGetCurrent(&m->items);
  if (!choose || !vmenuItemIsChoosable(item)) item = nullptr;
  state()->look->end(m, item, event);
}

// Events that did not arrive forwarded end or cascade the menu: Confirm chooses, Abandon and Left
// end without a choice, and Right opens the current cascade or ends without one. Begin, End, Up
// and Down move the current item only while the menu is enabled, and with no event every selector
// takes that path.
int vmenuIssueSelector(vmenu* m, int selector, vevent* event) {
  vmenuItemList* l = &m->items;
  if (event && !(m->menuFlags & vmenuFORWARDED)) {
    switch (selector) {
      case vmenuSelectCONFIRM: vmenuEnd(m, 1, event); return 1;
      case vmenuSelectABANDON:
      case vmenuSelectLEFT: vmenuEnd(m, 0, event); return 1;
      case vmenuSelectRIGHT:
        if (!listRec(m)->openCurrentCascade(l, event)) vmenuEnd(m, 0, event);
        return 1;
      default: break;
    }
  }
  if (!vmenuIsEnabled(m)) return 0;
  int n = vmenuItemListCount(l);
  switch (selector) {
    case vmenuSelectBEGIN: listRec(m)->setCurrent(l, 0, 1); return 1;
    case vmenuSelectEND: listRec(m)->setCurrent(l, n - 1, -1); return 1;
    case vmenuSelectUP: vmenuItemListMoveCurrent(l, -1); return 1;
    case vmenuSelectDOWN: vmenuItemListMoveCurrent(l, 1); return 1;
    default: return 0;
  }
}

vmenuItem* vmenuGetOpenState(vmenu* m) { return m->popup ? m->popup->parent : nullptr; }
vmenuPopupHook vmenuGetPopupHook(vmenu* m) { return m->popup ? m->popup->hook : nullptr; }

// Lets another window pass an event to this menu. Only presses and key downs are handled: they are
// copied, translated into the menu's coordinates and sent to its handlers with FORWARDED set, so
// the handlers skip the strip and do not end the menu. A forwarded key that leaves no current item
// selects the first one.
int vmenuHandleEvent(vmenu* m, vevent* event) {
  if (m->menuFlags & vmenuSTATES_STALE) applyPending(m);
  int kind = event->type;
  if (kind != veventBUTTON_DOWN && kind != veventKEY_DOWN) {
    m->menuFlags |= vmenuFORWARDED;
    m->menuFlags &= ~vmenuFORWARDED;
    return 0;
  }
  vevent* local = veventCopy(event);
  vwindowTranslateEvent(veventGetWindow(event), m, local);
  m->menuFlags |= vmenuFORWARDED;
  int handled;
  if (kind == veventBUTTON_DOWN) {
    handled = rec(m)->handleButtonDown(m, local);
  } else {
    handled = rec(m)->handleKeyDown(m, local);
    if (!vmenuItemListGetCurrent(&m->items)) vmenuItemListSelectFirst(&m->items);
  }
  m->menuFlags &= ~vmenuFORWARDED;
  veventDestroy(local);
  return handled;
}

// Aligns the menu's current size to the anchor with the given placement codes, then lets the look
// keep the result on screen. Pending layout is applied first so the size is final.
void vmenuPlaceInRect(vmenu* m, const vrect* anchor, int placeX, int placeY, vrect* out) {
  if (m->menuFlags & (vmenuSIZES_STALE | vmenuGEOMETRY_STALE)) applyPending(m);
  vrectAlign(&m->rect, anchor, placeX, placeY, out);
  state()->look->keepOnScreen(m, anchor, out);
}

// Only shrinks: a menu already within height is left alone. The bottom edge stays where it was, as
// in recomputeGeometry.
void vmenuFitHeight(vmenu* m, int height) {
  if (m->menuFlags & (vmenuSIZES_STALE | vmenuGEOMETRY_STALE)) applyPending(m);
  if (m->rect.height <= height) return;
  vmenuFrameMargins f;
  rec(m)->measureFrame(m, &f);
  vmenuItemListFitHeight(&m->items, height - f.bottom - f.top);
  vrect r = {m->rect.x, std::int16_t(m->rect.y + m->rect.height - height), m->rect.width, std::int16_t(height)};
  super()->setRect(m, &r);
}

// Records the anchor in the popup record before opening, so the look's anchor tests can use it.
void vmenuPopupInRect(vmenu* m, const vrect* anchor, int placeX, int placeY) {
  vrect r;
  vmenuPlaceInRect(m, anchor, placeX, placeY, &r);
  rec(m)->setPopupAnchor(m, anchor);
  super()->setRect(m, &r);
  vwindowOpen(m);
}

// Horizontal placement code for pointer popups, chosen by the look's vlafPOPUP_PLACEMENT_6 flag.
int popupPlacementX() { return (vlafGetCurrent()->flags & vlafPOPUP_PLACEMENT_6) ? 6 : 3; }

void vmenuPopupAt(vmenu* m, vwindow* w, int x, int y) {
  int rx, ry;
  vwindowTranslatePoint(w, nullptr, x, y, &rx, &ry);
  vrect anchor = {std::int16_t(rx), std::int16_t(ry), 0, 0};
  vmenuPopupInRect(m, &anchor, popupPlacementX(), 1);
}

// Opens the menu with the current item, or the first, centred on the point. With that item at (4,
// 20) sized 100 by 16 and the point (300, 200), the menu goes to (246, 172) before keepOnScreen.
// An empty menu opens with its corner at the point.
void vmenuPopupAtItem(vmenu* m, int x, int y) {
  vmenuItemList* l = &m->items;
  if (vmenuItemListCount(l) == 0) {
    vrect r = {std::int16_t(x), std::int16_t(y), m->rect.width, m->rect.height};
    super()->setRect(m, &r);
    vwindowOpen(m);
    return;
  }
  applyPending(m);
  int index = l->currentIndex >= 0 ? l->currentIndex : 0;
  vrect item;
  vmenuItemListItemRect(l, index, &item, nullptr);
  vrect r = {std::int16_t(x - item.x - item.width / 2), std::int16_t(y - item.y - item.height / 2), m->rect.width,
             m->rect.height};
  state()->look->keepOnScreen(m, nullptr, &r);
  super()->setRect(m, &r);
  vwindowOpen(m);
  listRec(m)->setCurrent(l, index, 1);
}

void vmenuPopupForEvent(vmenu* m, vevent* event) {
  int kind = event->type;
  vwindow* w = veventGetWindow(event);
  // Event kinds up to 4, enter and leave carry a pointer position, so the look places the menu at
  // an item under it; other kinds anchor the menu to the event window's rectangle.
  if (kind <= 4 || kind == veventENTER || kind == veventLEAVE) {
    state()->look->popupAtItem(m, w, veventGetX(event), veventGetY(event));
    return;
  }
  vrect r = w->rect;  // a top-level window's rectangle is on the screen
  vmenuPopupInRect(m, &r, 6, 6);
}

// Uses placement code 9 when the menu fits to the right of the item, else code 1, the reverse of
// vmenuCascadeLeft. With the anchor at x 900, width 100, a menu 150 wide and a root 1024 wide,
// 1150 passes 1024, so code 1 is used.
void vmenuCascadeRight(vmenu* m, vwindow* w, const vrect* itemRect) {
  vrect anchor;
  vwindowTranslateRect(w, nullptr, itemRect, &anchor);
  vrect root = vwindowGetRoot()->rect;
  if (anchor.x + anchor.width + m->rect.width > root.x + root.width) vmenuPopupInRect(m, &anchor, 1, 11);
  else vmenuPopupInRect(m, &anchor, 9, 11);
}

// Uses code 1 when the menu fits to the left of the item, and code 9 when it would cross the
// root's left edge.
void vmenuCascadeLeft(vmenu* m, vwindow* w, const vrect* itemRect) {
  vrect anchor;
  vwindowTranslateRect(w, nullptr, itemRect, &anchor);
  vrect root = vwindowGetRoot()->rect;
  if (anchor.x - m->rect.width < root.x) vmenuPopupInRect(m, &anchor, 9, 11);
  else vmenuPopupInRect(m, &anchor, 1, 11);
}

// After a look change, lets items and item lists choose their looks, then picks the menu look and
// reinstalls key bindings for it.
void _vmenuChooseLook() {
  _vmenuItemChooseLook();
  _vmenuItemListChooseLook();
  MenuState* s = state();
  s->look = vmenuLookFor(vlafGetCurrent());
  installKeys(s->cls);
}

// Builds the menu and item list classes up front instead of on first use.
void vmenuStartup() {
  vmenuGetDefaultClass();
  vmenuGetDefaultItemListClass();
}
