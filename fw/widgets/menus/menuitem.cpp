/*
 * Defines the menu item class family: a plain item plus separator, toggle, push-pin and sub-menu
 * kinds, each spawned from the plain item's class record on first use. A lazily bound module state
 * holds the five classes, the attribute-name-to-index table and a pool for per-item extensions.
 * Title, accelerator, mnemonic and flags live in the item itself; font, foreground, an owned
 * sub-menu and the cascade counters live in an extension allocated only when first needed. Setters
 * store a value and announce it, and send routes each announced change to ownChanged, which
 * updates a mirrored native menu, repaints the item's rectangle, settles exclusive groups and
 * passes the change to the owning list. Drawing and measuring go through the current look's table,
 * which applyLook chooses.
 */
#include "fw/widgets/menus/menuitem.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <utility>

#include "fw/data/pref.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/graphics/scheme.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/menus/item_look.h"
#include "fw/widgets/menus/menu.h"
#include "fw/widgets/menus/mswmenu.h"

namespace {

// Module-wide state reached only through state(). The order of classes is relied on elsewhere:
// canBeNative accepts indexes 0, 2 and 4, applyLook patches 1 and 3, and measureKind<K> reads
// look->measure[K] for the class at index K.
struct ItemState {
  vmenuItemClassRec* classes[5];  // item, separator, toggle, push-pin, sub-menu
  const vmenuItemLook* look;
  vdict* attributes;
  vpool* extensions;
};
// Slot through which vmoduleState and vmoduleBindSlot find the bound ItemState; freeState reads
// the same slot at context exit.
void** stateSlot = nullptr;
// The item being chosen, forgotten when what its notify function runs
// destroys it.
vmenuItem* selecting = nullptr;

// Attribute indexes. buildAttributes stores name i under index i, so this order must match its
// names array. aSCHEME has no name of its own there; every colour-scheme tag maps to it instead.
// ownChanged's native-menu test uses the numeric ranges of this enum.
enum : int {
  aDATA, aTITLE, aFONT, aFOREGROUND, aHILITE, aSCHEME, aLINE_WIDTH, aKEY, aACCELERATOR, aMNEMONIC, aSTATE,
  aEXCLUSIVE, aTOGGLE
};

// Declared ahead because helpers above its definition reach the state.
ItemState* state();
vobjectAttributedClassRec* super() { return vobjectGetAttributedClass(); }
vmenuItemClassRec* itemClass() { return state()->classes[0]; }
vmenuItem* asItem(vinstance* o) { return static_cast<vmenuItem*>(o); }

// On first use it allocates from the pool and value-initialises the extension. Code that must not
// allocate tests item->extension directly, as getByIndex and vmenuGetItemSubMenu do.
vmenuItemExtension* extensionOf(vmenuItem* item) {
  if (!item->extension) {
    item->extension = vpoolAllocOf<vmenuItemExtension>(state()->extensions);
    *item->extension = vmenuItemExtension{};
  }
  return item->extension;
}

// Every setter reports through here, and send then hands the change to the class's ownChanged.
void announce(vmenuItem* item, vname name, const void* oldValue, const void* newValue) {
  vobjectSendValueChange(item, name, oldValue, newValue);
}
vname stateName(bool on) { return on ? vname_Enabled : vname_Disabled; }
vname onOff(bool on) { return on ? vname_On : vname_Off; }
vname trueFalse(bool on) { return on ? vname_True : vname_False; }

// Frees the title only when the item owns it, then leaves an empty literal and a cleared flag, so
// a repeated call frees nothing twice.
void freeTitle(vmenuItem* item) {
  if (item->flags & vmenuItemTITLE_OWNED) vstrDestroy(const_cast<char*>(item->title));
  item->flags &= ~vmenuItemTITLE_OWNED;
  item->title = "";
}

// ---- Slots.
void init(vinstance* self) {
  // The superclass initialises first. A new item is enabled, with an empty literal title, no
  // extension and no owner.
  super()->init(self);
  vmenuItem* item = asItem(self);
  item->notifyFunc = nullptr;
  item->data = 0;
  item->title = "";
  item->extension = nullptr;
  item->owner = nullptr;
  item->accelerator = 0;
  item->mnemonic = 0;
  item->flags = vmenuItemENABLED;
}

// Defined near pendingCascades below; destroy needs it earlier.
void forgetPendingCascades(vmenuItem* item);

void destroy(vinstance* self) {
  vmenuItem* item = asItem(self);
  // Clearing selecting tells select that the notify function destroyed this item, so no tag is
  // issued for freed memory. Forgetting pending cascades makes already posted events skip it.
  if (selecting == item) selecting = nullptr;
  forgetPendingCascades(item);
  if (item->extension) {
    // The item owns its sub-menu, so the sub-menu goes with the extension.
    if (item->extension->subMenu) vinstanceDestroy(item->extension->subMenu);
    vpoolFree(state()->extensions, item->extension);
    item->extension = nullptr;
  }
  freeTitle(item);
  super()->destroy(self);
}

// Shares the font and colour pointers, clones an owned title (a literal title is shared) and
// clones the sub-menu. The clone is then bound to the destination and parented to the destination
// menu's window. Cascade counters start at zero because no deferred opening belongs to the copy.
// Flags are left to the caller.
void copyFields(vmenuItem* from, vmenuItem* to) {
  to->notifyFunc = from->notifyFunc;
  to->data = from->data;
  to->accelerator = from->accelerator;
  to->mnemonic = from->mnemonic;
  to->title = (from->flags & vmenuItemTITLE_OWNED) ? vstrClone(from->title) : from->title;
  if (from->extension) {
    vmenuItemExtension* e = extensionOf(to);
    e->font = from->extension->font;
    e->foreground = from->extension->foreground;
    e->subMenu = from->extension->subMenu ? static_cast<vmenu*>(vobjectClone(from->extension->subMenu)) : nullptr;
    e->pendingOpens = 0;
    e->openState = 0;
    if (e->subMenu) {
      e->subMenu->holder = to;
      vmenu* menu = vmenuItemGetMenu(to);
      vwindowClassOf(e->subMenu)->setParent(e->subMenu, menu ? menu->parent : nullptr);
    }
  }
}

void copy(vobject* source, vobject* destination) {
  if (source == destination) return;
  vmenuItem* from = asItem(source);
  vmenuItem* to = asItem(destination);
  vmenu* menu = vmenuItemGetMenu(to);
  bool mirrored = vmenuIsMirrored(menu);
  // A natively mirrored menu loses the item's native entry before the fields change. The entry is
  // reinserted at the item's list position afterwards.
  if (mirrored) vmswmenuDeleteItem(menu, to);
  super()->copy(source, destination);
  // The destination's old title and sub-menu are released here; copyFields only overwrites them.
  freeTitle(to);
  if (to->extension && to->extension->subMenu) {
    vinstanceDestroy(to->extension->subMenu);
    to->extension->subMenu = nullptr;
  }
  copyFields(from, to);
  // Keeps the destination's bits above the low five and takes the low five from the source. For
  // example, destination 0x0120 and source 0x0005 give 0x0125.
  to->flags = std::uint16_t((to->flags & ~0x1F) | (from->flags & 0x1F));
  if (mirrored) vmswmenuInsertMenuItem(menu, to, vobjectListIndexOf(to->owner, to));
  // A copy can change every measured field, so a size change is announced without old or new
  // values.
  announce(to, vname_Size, nullptr, nullptr);
}

void copyInit(vobject* source, vobject* destination) {
  super()->copyInit(source, destination);
  vmenuItem* to = asItem(destination);
  vmenuItem* from = asItem(source);
  // The destination's fields are reset before copyFields because it reads to->extension through
  // extensionOf and reads to->owner through vmenuItemGetMenu.
  to->extension = nullptr;
  to->owner = nullptr;
  to->flags = 0;
  to->title = "";
  copyFields(from, to);
  to->flags = std::uint16_t(from->flags & 0x1F);
}

void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vmenuItem* item = asItem(self);
  item->notifyFunc = nullptr;
  item->data = 0;
  item->extension = nullptr;
  item->owner = nullptr;
  // A resource without a Flags entry gives 1; only the low four bits are kept.
  std::int32_t flags = 1;
  vresourceTestGetInteger(resource, vname_Flags, &flags);
  item->flags = std::uint16_t(flags & 15);
  vstr* title = nullptr;
  // A title read from the resource is a copy the item owns and later frees.
  if (vresourceTestGetStringCopy(resource, vname_Title, &title)) {
    item->title = title;
    item->flags |= vmenuItemTITLE_OWNED;
  } else {
    item->title = "";
  }
  std::int32_t key = 0;
  vresourceTestGetInteger(resource, vname_Accelerator, &key);
  item->accelerator = std::uint32_t(key);
  char c = 0;
  vresourceTestGetCharacter(resource, vname_Mnemonic, &c);
  item->mnemonic = c;
  vresource r;
  // The extension is created only for entries that are present, so a plain item stays without one.
  if (vresourceTestGet(resource, vname_Font, &r)) extensionOf(item)->font = vfontLoad(r);
  if (vresourceTestGet(resource, vname_Foreground, &r)) extensionOf(item)->foreground = vcolorLoad(r);
  if (vresourceTestGet(resource, vname_SubMenu, &r)) {
    vmenu* sub = static_cast<vmenu*>(_vobjectLoadOfClass(r, vmenuGetDefaultClass()));
    extensionOf(item)->subMenu = sub;
    // A loaded sub-menu is bound to this item as its holder. Its window parent is set later by
    // setOwner or setSubMenu.
    if (sub) sub->holder = item;
  }
}

void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vmenuItem* item = asItem(self);
  // Only the low four flag bits are stored, matching what loadInit reads back.
  vresourceSetIntegerAt(resource, vname_Flags, item->flags & 15);
  // Writes an entry when the value is present and removes the key otherwise, so storing into a
  // reused resource leaves no stale title, key, font, colour or sub-menu.
  auto put = [&](vname key, bool present, auto write) {
    if (present) write();
    else vresourceRemove(resource, key);
  };
  put(vname_Title, *item->title != 0, [&] { vresourceSetString(resource, vname_Title, vscribeLiteral(item->title)); });
  put(vname_Accelerator, item->accelerator != 0,
      [&] { vresourceSetInteger(resource, vname_Accelerator, std::int32_t(item->accelerator)); });
  put(vname_Mnemonic, item->mnemonic != 0, [&] { vresourceSetCharacter(resource, vname_Mnemonic, item->mnemonic); });
  vmenuItemExtension* e = item->extension;
  put(vname_Font, e && e->font, [&] { vfontStore(e->font, vresourceCreate(resource, vname_Font, vresDICTIONARY)); });
  put(vname_Foreground, e && e->foreground, [&] {
    vcolorStoreSpec(&e->foreground->desc, vresourceCreate(resource, vname_Foreground, vresDICTIONARY));
  });
  put(vname_SubMenu, e && e->subMenu, [&] {
    vclassRec<vobjectClassRec>(e->subMenu)->store(e->subMenu, vresourceCreate(resource, vname_SubMenu, vresDICTIONARY));
  });
}

void addContext(vobject* self, vdict* context) {
  // The menu's context goes in before the item's own, added by the superclass.
  if (vmenu* menu = vmenuItemGetMenu(asItem(self))) vobjectAttributedOf(menu)->addContext(menu, context);
  super()->addContext(self, context);
}

bool isToggleItem(const vmenuItem* item) { return (item->flags & vmenuItemTOGGLE) != 0; }

// Each value goes through the class's slots, so subclass overrides and their announcements run.
// Names are compared by identity with the vname constants, and values the case cannot use are
// ignored.
void setByIndex(vobject* self, int index, const void* value) {
  vmenuItem* item = asItem(self);
  vmenuItemClassRec* c = vmenuItemClassOf(item);
  auto name = static_cast<vname>(value);
  switch (index) {
    case aDATA: c->setData(item, reinterpret_cast<std::intptr_t>(value)); break;
    case aTITLE: c->setTitle(item, vscribeCString(static_cast<const char*>(value))); break;
    case aFONT: c->setFont(item, static_cast<vfont*>(const_cast<void*>(value))); break;
    case aFOREGROUND: c->setForeground(item, static_cast<vcolor*>(const_cast<void*>(value))); break;
    case aKEY: {
      auto* keys = static_cast<const vcommandKeyList*>(value);
      // A key list sets the accelerator to its last key. A count of 1 uses key; a count of 3 uses
      // keys[2]. An empty or null list changes nothing.
      if (keys && keys->count > 0) c->setAccelerator(item, keys->count == 1 ? keys->key : keys->keys[keys->count - 1]);
      break;
    }
    case aACCELERATOR:
      if (value) c->setAccelerator(item, *static_cast<const std::uint32_t*>(value));
      break;
    case aMNEMONIC:
      if (value) c->setMnemonic(item, *static_cast<const char*>(value));
      break;
    case aSTATE:
      if (name == vname_Enabled) c->enable(item);
      else if (name == vname_Disabled) c->disable(item);
      break;
    case aEXCLUSIVE:
      // Exclusive and toggle attributes apply only to toggle items; for other items they are
      // ignored.
      if (isToggleItem(item)) c->setExclusive(item, name == vname_True);
      break;
    case aTOGGLE:
      if (isToggleItem(item)) c->setToggle(item, name == vname_On);
      break;
    default: break;
  }
}

// Accelerator and mnemonic come back as pointers into the item. Font and foreground read the
// extension without creating it, so reading them never allocates.
const void* getByIndex(vobject* self, int index) {
  vmenuItem* item = asItem(self);
  switch (index) {
    case aDATA: return reinterpret_cast<const void*>(item->data);
    case aTITLE: return item->title;
    case aFONT: return item->extension ? item->extension->font : nullptr;
    case aFOREGROUND: return item->extension ? item->extension->foreground : nullptr;
    case aACCELERATOR: return &item->accelerator;
    case aMNEMONIC: return &item->mnemonic;
    case aSTATE: return stateName(vmenuItemIsEnabled(item));
    // A non-toggle item answers null, not False or Off.
    case aEXCLUSIVE: return isToggleItem(item) ? trueFalse(item->flags & vmenuItemEXCLUSIVE) : nullptr;
    case aTOGGLE: return isToggleItem(item) ? onOff(vmenuItemIsToggleOn(item)) : nullptr;
    default: return nullptr;
  }
}

// Gives -1 for a name that is not an attribute of the family.
int indexOf(vname name) {
  vdict* table = state()->attributes;
  return vdictHas(table, name) ? vdictGetInteger(table, name) : -1;
}

// A parent's change matters only where neither the item nor its class
// supplies its own value.
void inheritedChanged(vmenuItem* item, vname name, const void* value) {
  // State matters only while the item is enabled: a disabled item stays drawn disabled whatever
  // its parent does.
  vmenuItemClassRec* c = vmenuItemClassOf(item);
  vmenuItemExtension* e = item->extension;
  bool matters = false;
  if (name == vname_Font) matters = !c->font && !(e && e->font);
  else if (name == vname_Foreground) matters = !c->foreground && !(e && e->foreground);
  else if (name == vname_ForegroundHilite) matters = !c->foregroundHilite;
  else if (name == vname_State) matters = vmenuItemIsEnabled(item);
  else if (name == vname_SystemFont) {
    vmenu* menu = vmenuItemGetMenu(item);
    // A system font change only refreshes a natively mirrored entry that the native menu does not
    // draw as text, and it never reaches ownChanged.
    if (vmenuIsMirrored(menu) && !(item->flags & vmenuItemNATIVE_TEXT)) vmswmenuInsertMenuItem(menu, item, -2);
  } else {
    matters = indexOf(name) >= 0;
  }
  if (matters) c->ownChanged(item, name, value);
}

// Repaints nothing while the menu is closed, the item is not in its list, or the list has no
// geometry yet. flags is passed unchanged to the menu's inval.
void invalidate(vmenuItem* item, int flags) {
  vmenu* menu = vmenuItemGetMenu(item);
  if (!menu || !vwindowIsOpen(menu)) return;
  int index = vobjectListIndexOf(item->owner, item);
  if (index < 0 || !item->owner->geometry) return;
  vrect r;
  vmenuTextPosition text;
  vmenuItemListItemRect(item->owner, index, &r, &text);
  vwindowClassOf(menu)->inval(menu, &r, flags);
}

// An exclusive group is the run of items between separators.
void settleExclusiveGroup(vmenuItem* item) {
  // Walks outward both ways from the item and stops at a separator or the list's end. Each item
  // there that is exclusive, toggle and on is turned off. With A, B(on), separator, C, turning A
  // on clears B but leaves C.
  vmenuItemList* list = item->owner;
  if (!list) return;
  int at = vobjectListIndexOf(list, item);
  constexpr std::uint16_t kOn = vmenuItemEXCLUSIVE | vmenuItemTOGGLE_ON | vmenuItemTOGGLE;
  for (int step : {-1, 1}) {
    for (int i = at + step; i >= 0 && i < vmenuItemListCount(list); i += step) {
      vmenuItem* other = vmenuItemListAt(list, i);
      if (vmenuItemIsSeparator(other)) break;
      // setToggle clears TOGGLE_ON before announcing, so the other item's own ownChanged no longer
      // matches kOn and the walk does not recurse.
      if ((other->flags & kOn) == kOn) vmenuItemClassOf(other)->setToggle(other, 0);
    }
  }
}

void ownChanged(vmenuItem* item, vname name, const void* value) {
  int index = indexOf(name);
  vmenu* menu = vmenuItemGetMenu(item);
  // This applies only under a look with a native menu bar and a mirrored menu. There the native
  // mirror is told of title through scheme changes, accelerator changes, and mnemonic changes when
  // the item shows native text.
  if ((vlafGetCurrent()->flags & vlafNATIVE_MENU_BAR) && vmenuIsMirrored(menu) &&
      ((index >= 1 && index <= 6) || index == 8 || (index == 9 && (item->flags & vmenuItemNATIVE_TEXT))))
    vmswmenuItemAttributeChanged(menu, item, index);
  switch (index) {
    case aTITLE:
    case aFONT:
    case aLINE_WIDTH:
    case aACCELERATOR:
      // Title, font, line width and accelerator can change the item's size, so size listeners hear
      // of it before the repaint.
      vobjectSendValueChange(item, vname_Size, nullptr, nullptr);
      invalidate(item, 0);
      break;
    case aFOREGROUND:
    case aHILITE:
    case aSCHEME:
    case aSTATE: invalidate(item, 1); break;
    case aMNEMONIC: invalidate(item, 0); break;
    case aEXCLUSIVE:
    case aTOGGLE: {
      invalidate(item, 0);
      constexpr std::uint16_t kOn = vmenuItemEXCLUSIVE | vmenuItemTOGGLE_ON | vmenuItemTOGGLE;
      if ((item->flags & kOn) == kOn) settleExclusiveGroup(item);
      break;
    }
    default: break;
  }
  // Every change, even one with no known index, reaches the owning list with the item as Operand
  // and the new value as Value. The dictionary lives on the stack and is finished after the send.
  if (item->owner) {
    vdict d;
    vdictInit(&d, vdictHashName);
    vdictStore(&d, vname_Operand, item);
    vdictStore(&d, vname_Value, value);
    vobjectListClassOf(item->owner)->send(item->owner, name, &d);
    vdictFinish(&d);
  }
}

// Announcements come here: the item reacts to its own change.
void send(vobject* self, vname name, vdict* arguments) {
  vmenuItem* item = asItem(self);
  // Null arguments give a null value.
  vmenuItemClassOf(item)->ownChanged(item, name, arguments ? vdictGet(arguments, vname_Value) : nullptr);
}

const void* findCommand(vobject* self, vname kind, vname tag) {
  // The item's own commands come first; the menu is asked only when the item has none.
  if (const void* found = super()->findCommand(self, kind, tag)) return found;
  vmenu* menu = vmenuItemGetMenu(asItem(self));
  return menu ? vobjectAttributedOf(menu)->findCommand(menu, kind, tag) : nullptr;
}

void gatherCommands(vobject* self, vname tag, vdict* result) {
  super()->gatherCommands(self, tag, result);
  if (vmenu* menu = vmenuItemGetMenu(asItem(self))) vobjectAttributedOf(menu)->gatherCommands(menu, tag, result);
}

vobject* parent(vobject* self) { return vmenuItemGetMenu(asItem(self)); }

void enable(vmenuItem* item) {
  // Enabling an already enabled item returns at once, with no announcement and no native update;
  // disable behaves the same way.
  if (vmenuItemIsEnabled(item)) return;
  item->flags |= vmenuItemENABLED;
  announce(item, vname_State, vname_Disabled, vname_Enabled);
  vmswmenuSetItemEnabled(item, 1);
}
void disable(vmenuItem* item) {
  if (!vmenuItemIsEnabled(item)) return;
  item->flags &= ~vmenuItemENABLED;
  announce(item, vname_State, vname_Enabled, vname_Disabled);
  vmswmenuSetItemEnabled(item, 0);
}

void select(vmenuItem* item, vevent* event) {
  // Nested selections save the outer item and restore it afterwards. If the notify function
  // destroys the item, destroy clears selecting, so the tag is not issued.
  vmenuItem* outer = std::exchange(selecting, item);
  if (item->notifyFunc) item->notifyFunc(item, event);
  if (selecting == item && item->tag) vobjectIssueTag(item, item->tag, event);
  selecting = outer;
}

bool shownNatively(vmenuItem* item) {
  return (item->flags & vmenuItemNATIVE_TEXT) && vmenuIsMirrored(vmenuItemGetMenu(item));
}

// Both draw-normal and draw-highlighted: the item's colours and font in a
// saved state, the menu's disabled colours for a disabled item.
void drawThrough(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text,
                 vmenuItemLookDraw vmenuItemLook::*op) {
  // An item the native menu draws as text is not drawn here. A look without the operation draws
  // nothing.
  if (shownNatively(item)) return;
  auto run = state()->look->*op;
  if (!run) return;
  // The save and restore keep this item's colours and font from reaching the next item drawn.
  vdrawGSave();
  vmenuItemClassOf(item)->setColors(item);
  // The disabled colours are set after the item's own, so they win for a disabled item.
  if (!vmenuItemIsEnabled(item)) vmenuItemLookSetDisabledColors(item);
  run(item, rect, text);
  vdrawGRestore();
}
void drawNormal(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  drawThrough(item, rect, text, &vmenuItemLook::drawNormal);
}
void drawHighlighted(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  drawThrough(item, rect, text, &vmenuItemLook::drawHighlighted);
}

void setColors(vmenuItem* item) {
  vmenuItemClassRec* c = vmenuItemClassOf(item);
  // The item's colour and font win over the class's. With neither, the current drawing state stays
  // as it is.
  vcolor* color = item->extension && item->extension->foreground ? item->extension->foreground : c->foreground;
  if (color) vdrawSetColor(color);
  vfont* font = item->extension && item->extension->font ? item->extension->font : c->font;
  if (font) vdrawSetFont(font);
}

// Rounds a 16.16 fixed value to the nearest integer, halves up. 0x28000 (2.5) becomes (0x28000 +
// 0x8000) >> 16 = 3, and 0x24000 (2.25) becomes 2.
std::int16_t rounded(vfixed v) { return std::int16_t((std::int64_t(v) + 0x8000) >> 16); }

void measure(vmenuItem* item, vmenuItemMeasure* out) {
  *out = vmenuItemMeasure{};
  vfont* font = vmenuItemGetFont(item);
  if (font) {
    out->titleWidth = rounded(vfontGetCharsWidth(font, item->title, int(std::strlen(item->title))));
    out->ascent = rounded(vfontGetDriver()->ascent(font));
  }
  if (item->accelerator) {
    vdrawGSave();
    // The accelerator's width is found by drawing the key into a path from the origin and reading
    // where the current point ends.
    vdrawBindPathDevice();
    if (font) vdrawSetFont(font);
    vdrawPathMoveTo(0, 0);
    vdrawKey(int(item->accelerator));
    int x, y;
    vdrawGetCurrentPointRounded(&x, &y);
    vdrawGRestore();
    out->rightWidth = std::int16_t(x);
  }
}

// Each class measures as the item, then through its own look operation.
template <int Kind>
void measureKind(vmenuItem* item, vmenuItemMeasure* out) {
  // Kind selects the look's measure operation for the class at the same index of
  // ItemState::classes.
  measure(item, out);
  if (auto op = state()->look->measure[Kind]) op(item, out);
}

void setData(vmenuItem* item, std::intptr_t data) {
  std::intptr_t old = item->data;
  item->data = data;
  // Data is announced even when the new value equals the old.
  announce(item, vname_Data, reinterpret_cast<const void*>(old), reinterpret_cast<const void*>(data));
}

void setTitle(vmenuItem* item, vscribe* title) {
  const char* text;
  bool owned;
  // A literal scribe's text is kept directly and the scribe is released; any other scribe is
  // cloned into a string the item owns.
  if (title->flags & vscribeLITERAL) {
    text = static_cast<const char*>(title->data);
    vscribeRelease(title);
    owned = false;
  } else {
    text = vstrCloneScribed(title, nullptr);
    owned = true;
  }
  const char* old = item->title;
  bool oldOwned = item->flags & vmenuItemTITLE_OWNED;
  // The storage is replaced even when the text is equal, but only a real difference is announced.
  bool differs = std::strcmp(old, text) != 0;
  item->title = text;
  item->flags = std::uint16_t(owned ? item->flags | vmenuItemTITLE_OWNED : item->flags & ~vmenuItemTITLE_OWNED);
  if (differs) announce(item, vname_Title, old, text);
  // The old owned title is freed only after the announcement, so listeners can still read it.
  if (oldOwned) vstrDestroy(const_cast<char*>(old));
}

void setFont(vmenuItem* item, vfont* font) {
  // The first call creates the extension even when font is null; only an actual change is
  // announced.
  vmenuItemExtension* e = extensionOf(item);
  if (e->font == font) return;
  vfont* old = e->font;
  e->font = font;
  announce(item, vname_Font, old, font);
}

void setForeground(vmenuItem* item, vcolor* color) {
  vmenuItemExtension* e = extensionOf(item);
  if (e->foreground == color) return;
  vcolor* old = e->foreground;
  e->foreground = color;
  announce(item, vname_Foreground, old, color);
}

vwindow* owningWindow(vmenuItem* item) {
  // The sub-menu is placed against the window that is the parent of the item's menu, or against
  // none when the item is in no menu.
  vmenu* menu = vmenuItemGetMenu(item);
  return menu ? menu->parent : nullptr;
}

void setSubMenu(vmenuItem* item, vmenu* menu) {
  vmenuItemExtension* e = extensionOf(item);
  vmenu* owner = vmenuItemGetMenu(item);
  // Setting the same sub-menu again keeps it. Replacing it removes the old one's native mirror and
  // then destroys it.
  if (e->subMenu && e->subMenu != menu) {
    if (vmenuIsMirrored(e->subMenu)) vmswmenuDestroyMenuMirror(e->subMenu, 1);
    vinstanceDestroy(e->subMenu);
  }
  e->subMenu = menu;
  // The item owns its sub-menu; the window only lends it a parent for
  // placement and colours.
  if (menu) {
    menu->parent = owningWindow(item);
    menu->holder = item;
  }
  // A mirrored owner menu refreshes the item's native entry so the cascade shows.
  if (vmenuIsMirrored(owner)) vmswmenuInsertMenuItem(owner, item, -2);
}

void setOwner(vmenuItem* item, vmenuItemList* owner) {
  item->owner = owner;
  // Keeps an owned sub-menu's parent in step with the item's new menu.
  if (item->extension && item->extension->subMenu) item->extension->subMenu->parent = owningWindow(item);
}

void setAccelerator(vmenuItem* item, std::uint32_t key) {
  if (item->accelerator == key) return;
  std::uint32_t old = item->accelerator;
  item->accelerator = key;
  // The old value is passed as the address of a local, so listeners may read it only during the
  // announcement.
  announce(item, vname_Accelerator, &old, &item->accelerator);
}

void setMnemonic(vmenuItem* item, int character) {
  char c = char(character);
  if (item->mnemonic == c) return;
  char old = item->mnemonic;
  item->mnemonic = c;
  announce(item, vname_Mnemonic, &old, &item->mnemonic);
}

void setExclusive(vmenuItem* item, int on) {
  bool was = item->flags & vmenuItemEXCLUSIVE;
  // Returns early when nothing changes, so the bit is flipped only on a real change.
  if (was == bool(on)) return;
  item->flags ^= vmenuItemEXCLUSIVE;
  announce(item, vname_Exclusive, trueFalse(was), trueFalse(on));
}

void setToggle(vmenuItem* item, int on) {
  bool was = item->flags & vmenuItemTOGGLE_ON;
  if (was == bool(on)) return;
  item->flags ^= vmenuItemTOGGLE_ON;
  announce(item, vname_Toggle, onOff(was), onOff(on));
  // The native check mark follows the announcement.
  vmswmenuSetItemToggle(item, on);
}

// Own colours first, then the class's, then the menu's window.
void getColors(vmenuItem* item, std::uint32_t mask, vcolorScheme* result) {
  vmenuItemClassRec* c = vmenuItemClassOf(item);
  result->mask = 0;
  // Foreground comes from the item, else its class; the highlight colour comes only from the
  // class. For a mask asking for foreground and background on an item with its own foreground,
  // foreground is taken here and background is asked of the menu's determineColors, or of the
  // application when the menu has none. The result is merged for the remaining bits.
  vcolor* own[2] = {item->extension && item->extension->foreground ? item->extension->foreground : c->foreground,
                    c->foregroundHilite};
  const int indexes[2] = {vcolorFOREGROUND, vcolorFOREGROUND_HILITE};
  for (int k = 0; k < 2; ++k)
    if ((mask & vcolorSchemeBit(indexes[k])) && own[k]) {
      result->entries[indexes[k]] = own[k];
      result->mask |= vcolorSchemeBit(indexes[k]);
    }
  std::uint32_t rest = mask & ~result->mask;
  if (!rest) return;
  vcolorScheme more{};
  vmenu* menu = vmenuItemGetMenu(item);
  if (menu && vwindowClassOf(menu)->determineColors) {
    vcolorScheme none{};
    vwindowClassOf(menu)->determineColors(menu, &none, rest, &more);
  } else {
    vapplicationDetermineColorMask(vapplicationGetCurrent(), rest, &more);
  }
  vcolorMergeScheme(&more, rest, result);
}

bool matchesSysColors(vmenuItem* item) {
  const int indexes[4] = {vcolorFOREGROUND, vcolorBACKGROUND, vcolorFOREGROUND_HILITE, vcolorBACKGROUND_HILITE};
  const int roles[4] = {15, 14, 18, 17};
  vcolorScheme s{};
  vmenuItemClassOf(item)->getColors(item, vcolorMakeSchemeMask(indexes, 4), &s);
  for (int k = 0; k < 4; ++k)
    if (!s.entries[indexes[k]] || !vlafMatchesMSWSysColor(s.entries[indexes[k]], roles[k])) return false;
  return true;
}

// Any string value under the name counts as on.
bool prefOn(const char* name) { return vprefGetString(vprefGetDefaultDict(), vscribeLiteral(name)) != nullptr; }

int canBeNative(vmenuItem* item) {
  // The two preferences override everything, and nativedrawmenubar is checked first.
  if (prefOn("nativedrawmenubar")) return 1;
  if (prefOn("wexlindrawmenubar")) return 0;
  if (vmenuItemIsSeparator(item)) return 1;
  ItemState* s = state();
  // Only the plain, toggle and sub-menu classes themselves qualify; the comparison is by equality,
  // so their subclasses do not.
  if (item->cls != s->classes[0] && item->cls != s->classes[2] && item->cls != s->classes[4]) return 0;
  return matchesSysColors(item) && vwindowMSWIsSystemFont(vmenuItemGetFont(item), 1);
}

void draw(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  // A look without the operation draws nothing; the other draw slots below behave the same way.
  if (auto op = state()->look->drawBody) op(item, rect, text);
}
void drawSeparator(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  if (auto op = state()->look->drawSeparator) op(item, rect, text);
}
void drawToggle(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  if (auto op = state()->look->drawToggleMark) op(item, rect, text);
  // Draws the toggle mark and then the body, except under vlafOPEN_LOOK, where the mark alone is
  // drawn.
  if (vlafGetCurrent()->id != vlafOPEN_LOOK) draw(item, rect, text);
}
void drawPushPin(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  if (auto op = state()->look->drawPushPin) op(item, rect, text);
}
void drawSubMenu(vmenuItem* item, const vrect* rect, const vmenuTextPosition* text) {
  draw(item, rect, text);
  // A mirrored menu draws its own cascade arrow, so none is added here.
  if (vmenuIsMirrored(vmenuItemGetMenu(item))) return;
  if (auto op = state()->look->drawArrow) op(item, rect, text);
}

void separatorInit(vinstance* self) {
  state()->classes[0]->init(self);
  // Separators start disabled, and their enable slot does nothing, so they stay disabled.
  asItem(self)->flags &= ~vmenuItemENABLED;
}
void toggleInit(vinstance* self) {
  state()->classes[0]->init(self);
  // The TOGGLE flag is what isToggleItem tests for the exclusive and toggle attributes.
  asItem(self)->flags |= vmenuItemTOGGLE;
}
void nothingItem(vmenuItem*) {}
void nothingDraw(vmenuItem*, const vrect*, const vmenuTextPosition*) {}

// Naming a class of the family: the three defaults from the superclass,
// then the preferences' "Classes" entry of the name.
void named(vclass* cls) {
  vwindowEnsureStartup();
  auto* c = static_cast<vmenuItemClassRec*>(cls);
  // A subclass of the family first inherits its superclass's font and colours.
  if (vclassIsSubclass(cls->superclass, itemClass()) || cls->superclass == itemClass()) {
    auto* from = static_cast<vmenuItemClassRec*>(cls->superclass);
    c->font = from->font;
    c->foreground = from->foreground;
    c->foregroundHilite = from->foregroundHilite;
  }
  vprefDict* classes = vprefGetDict(vprefGetDefaultDict(), vscribeLiteral("Classes"));
  if (!classes) return;
  vprefDict* own = vprefGetDict(classes, vscribeLiteral(cls->name));
  vprefRelease(classes);
  if (!own) return;
  const char* font = vprefGetString(own, vscribeLiteral("Font"));
  // When the class has a preferences entry, a missing Font there clears the inherited font to
  // null. A missing colour keeps the inherited one.
  c->font = font ? vfontFindScribe(vscribeCString(font)) : nullptr;
  vcolorScheme scheme{};
  vcolorLoadScheme(own, vcolorSchemeBit(vcolorFOREGROUND) | vcolorSchemeBit(vcolorFOREGROUND_HILITE), &scheme);
  if (scheme.mask & vcolorSchemeBit(vcolorFOREGROUND)) c->foreground = scheme.entries[vcolorFOREGROUND];
  if (scheme.mask & vcolorSchemeBit(vcolorFOREGROUND_HILITE))
    c->foregroundHilite = scheme.entries[vcolorFOREGROUND_HILITE];
  vprefRelease(own);
}

vdict* buildAttributes() {
  // Extends the attributed class's table. The even scheme tags 0 to 22 all map to aSCHEME.
  vdict* d = vdictCopy(vobjectGetAttributedClass()->attributes);
  vdictResize(d, 26);
  for (int i = 0; i < 24; i += 2) vdictStoreInteger(d, vcolorGetSchemeTag(i), aSCHEME);
  const vname names[] = {vname_Data,        vname_Title,     vname_Font,   vname_Foreground, vname_ForegroundHilite,
                         nullptr,           vname_LineWidth, vname_Key,    vname_Accelerator, vname_Mnemonic,
                         vname_State,       vname_Exclusive, vname_Toggle};
  for (int i = 0; i < 13; ++i)
    if (names[i]) vdictStoreInteger(d, names[i], i);
  return d;
}

vmenuItemClassRec* spawnKind(vclass* superclass, const char* name) {
  auto* c = vclassSpawnOf<vmenuItemClassRec>(superclass);
  vclassSetName(c, vscribeLiteral(name));
  return c;
}

void freeState() {
  auto* s = static_cast<ItemState*>(*stateSlot);
  // Registered as the context exit procedure. It destroys the attribute dictionary and the
  // extension pool.
  if (!s) return;
  vdictDestroy(s->attributes);
  vpoolDestroy(s->extensions);
}

// The look's table and the slots that differ by look.
void applyLook(ItemState* s) {
  // Runs when the state is built and again from _vmenuItemChooseLook, so a change of look resets
  // these slots before the look's own overrides are applied.
  s->look = vmenuItemLookFor(vlafGetCurrent()->id);
  bool openLook = vlafGetCurrent()->id == vlafOPEN_LOOK;
  vmenuItemClassRec* sep = s->classes[1];
  // Under vlafOPEN_LOOK, separators draw nothing in either state.
  sep->drawHighlighted = openLook ? nothingDraw : drawHighlighted;
  sep->drawNormal = openLook ? nothingDraw : drawNormal;
  s->classes[3]->drawHighlighted = drawHighlighted;
  s->classes[3]->drawNormal = drawNormal;
  vmenuItemLookOverride(s->classes);
}

ItemState* state() {
  // Only the first call builds the state; later calls return the bound one.
  if (auto* bound = vmoduleState<ItemState>(stateSlot)) return bound;
  auto* s = static_cast<ItemState*>(vmoduleBindSlot(stateSlot, sizeof(ItemState)));
  *s = ItemState{};
  vmoduleAddContextExitProc(freeState);
  s->attributes = buildAttributes();
  s->extensions = vpoolCreate(sizeof(vmenuItemExtension));

  auto* c = vclassSpawnOf<vmenuItemClassRec>(vobjectGetAttributedClass());
  s->classes[0] = c;
  c->named = named;
  vclassSetName(c, vscribeLiteral("vmenuItem"));
  c->instanceSize = sizeof(vmenuItem);
  c->attributes = s->attributes;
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
  c->findCommand = findCommand;
  c->gatherCommands = gatherCommands;
  c->parent = parent;
  c->inheritedChanged = inheritedChanged;
  c->ownChanged = ownChanged;
  c->enable = enable;
  c->disable = disable;
  c->select = select;
  c->draw = draw;
  c->drawHighlighted = drawHighlighted;
  c->drawNormal = drawNormal;
  c->setColors = setColors;
  c->measure = measureKind<0>;
  c->setData = setData;
  c->setTitle = setTitle;
  c->setFont = setFont;
  c->setForeground = setForeground;
  c->setSubMenu = setSubMenu;
  c->setOwner = setOwner;
  c->setAccelerator = setAccelerator;
  c->setMnemonic = setMnemonic;
  c->setExclusive = setExclusive;
  c->setToggle = setToggle;
  c->getColors = getColors;
  c->canBeNative = canBeNative;

  // Each kind inherits every slot from the plain item's class and replaces only the slots below.
  vmenuItemClassRec* sep = s->classes[1] = spawnKind(c, "vmenuSeparatorItem");
  sep->init = separatorInit;
  sep->draw = drawSeparator;
  sep->measure = measureKind<1>;
  sep->enable = nothingItem;
  vmenuItemClassRec* toggle = s->classes[2] = spawnKind(c, "vmenuToggleItem");
  toggle->init = toggleInit;
  toggle->draw = drawToggle;
  toggle->measure = measureKind<2>;
  vmenuItemClassRec* pin = s->classes[3] = spawnKind(c, "vmenuPushPinItem");
  pin->draw = drawPushPin;
  pin->measure = measureKind<3>;
  vmenuItemClassRec* sub = s->classes[4] = spawnKind(c, "vmenuSubMenuItem");
  sub->draw = drawSubMenu;
  sub->measure = measureKind<4>;
  applyLook(s);
  return s;
}

// Items with a deferred cascade opening on its way, once per posted event:
// an item destroyed meanwhile leaves the list, and its events do nothing.
std::vector<vmenuItem*> pendingCascades;
void forgetPendingCascades(vmenuItem* item) { std::erase(pendingCascades, item); }

void cascadeClosed(vmenuItem* parent, vevent*) {
  // Installed as the sub-menu's popup hook; it marks the cascade closed.
  if (parent && parent->extension) parent->extension->openState = 0;
}

int deferredCascade(vevent* event) {
  auto* item = static_cast<vmenuItem*>(event->data);
  // An event whose item was destroyed finds no entry and does nothing.
  auto at = std::find(pendingCascades.begin(), pendingCascades.end(), item);
  if (at == pendingCascades.end()) return 1;
  pendingCascades.erase(at);
  vmenuItemExtension* e = extensionOf(item);
  // Only the last of several pending events opens the cascade. After two defers, pendingOpens is
  // 2; the first event lowers it to 1 and returns, and the second lowers it to 0 and goes on.
  if (--e->pendingOpens > 0) return 1;
  e->pendingOpens = 0;
  vmenu* menu = vmenuItemGetMenu(item);
  vmenu* sub = e->subMenu;
  // Nothing opens if the item left its menu, lost its sub-menu, had the sub-menu opened meanwhile,
  // or is no longer its list's current item.
  if (!menu || !sub || vwindowIsOpen(sub) || vmenuItemListGetCurrent(item->owner) != item) return 1;
  if (vmenuItemListClassOf(item->owner)->openCurrentCascade(item->owner, event)) {
    vmenuClassOf(sub)->setPopupHook(sub, cascadeClosed);
    e->openState = 2;
  }
  return 1;
}

}  // namespace

void vmenuItemDeferCascade(vmenuItem* item) {
  vmenu* sub = vmenuGetItemSubMenu(item);
  // A deferral is skipped for an item with no sub-menu, no list or menu, or a sub-menu already
  // open.
  if (!sub || !item->owner || !vmenuItemGetMenu(item) || vwindowIsOpen(sub)) return;
  ++extensionOf(item)->pendingOpens;
  pendingCascades.push_back(item);
  // Each call posts its own delayed client event carrying the item, matched by one pendingCascades
  // entry.
  veventPostDelayed(veventCreateClient(deferredCascade, item), 0, 50000000);
}

vmenuItemClassRec* vmenuGetDefaultItemClass() { return state()->classes[0]; }
vmenuItemClassRec* vmenuGetDefaultSeparatorItemClass() { return state()->classes[1]; }
vmenuItemClassRec* vmenuGetDefaultToggleItemClass() { return state()->classes[2]; }
vmenuItemClassRec* vmenuGetDefaultPushPinItemClass() { return state()->classes[3]; }
vmenuItemClassRec* vmenuGetDefaultSubMenuItemClass() { return state()->classes[4]; }
const vmenuItemLook* vmenuItemGetLook() { return state()->look; }
void _vmenuItemChooseLook() { applyLook(state()); }
const std::int16_t* vmenuItemGetLookMetrics() { return state()->look->metrics; }

vmenuItem* vmenuItemCreate(vmenuItemClassRec* cls) { return asItem(vinstanceCreate(cls)); }

vmenu* vmenuGetItemSubMenu(vmenuItem* item) { return item->extension ? item->extension->subMenu : nullptr; }

vmenu* vmenuItemGetMenu(vmenuItem* item) { return item->owner ? item->owner->owner : nullptr; }

// Lookup order is the item's font, then its class's, then the menu's own, then the menu class's,
// and finally the application font, so the result is never left to the caller.
vfont* vmenuItemGetFont(vmenuItem* item) {
  if (item->extension && item->extension->font) return item->extension->font;
  if (vfont* f = vmenuItemClassOf(item)->font) return f;
  vmenu* menu = vmenuItemGetMenu(item);
  if (menu && menu->extension && menu->extension->font) return menu->extension->font;
  if (menu && vwindowClassOf(menu)->font) return vwindowClassOf(menu)->font;
  return vapplicationGetFont(vapplicationGetCurrent());
}

bool vmenuItemIsSeparator(const vmenuItem* item) {
  // Subclasses of the separator class count as separators.
  return vclassIsSubclass(item->cls, vmenuGetDefaultSeparatorItemClass()) != 0;
}

int vmenuItemIsSelectable(vmenuItem* item) {
  // The look may decide selectability; otherwise an item is selectable when enabled.
  auto op = state()->look->isSelectable;
  return op ? op(item) : vmenuItemIsEnabled(item);
}

void vmenuItemDrawCentred(vmenuItem* item, const vrect* r, vfont* font) {
  vdrawGSave();
  vdrawClipRects(r, 1);
  if (font) vdrawSetFont(font);
  vmenuItemClassOf(item)->setColors(item);
  if (!vmenuItemIsChoosable(item)) vmenuItemLookSetDisabledColors(item);
  vmenuItemMeasure m{};
  vmenuItemMeasureInto(item, &m);
  // Centres the title in r. With r at x 10, width 100 and a title width of 40, the text starts at
  // 10 + (100 − 40) / 2 = 40; the vertical position uses the ascent the same way.
  vmenuTextPosition text{std::int16_t(r->x + (r->width - m.titleWidth) / 2), std::int16_t(r->y + (r->height - m.ascent) / 2),
                         std::int16_t(m.titleWidth + 8), r->height};
  vmenuItemClassOf(item)->draw(item, r, &text);
  vdrawGRestore();
}
