// Named palettes: the built-in ones of the application's resources, the
// ones the user saved under "palettes" of the user's resources, the
// Palettes menu that lists both, and saving under a confirmed name.
#include <string>

#include "fw/core/class.h"
#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/data/vresource.h"
#include "fw/gui/window/application.h"
#include "fw/imaging/vpaled_internal.h"
#include "fw/widgets/choosers/notice.h"
#include "fw/widgets/controls/textitem.h"
#include "fw/widgets/menus/menubar.h"
#include "fw/widgets/menus/menuitem.h"

using namespace paled;

namespace {

vresource userRoot() { return vapplicationGetResources(vapplicationGetCurrent()); }

// The make flag is passed through: saving passes true, while loading, deleting and the menus pass
// false, so only a save can create the "palettes" entry. Callers treat a 0 result as having no
// saved palettes.
vresource savedPalettes(bool make) { return _vapplicationPreferenceDict(userRoot(), L("palettes"), make); }

// Gives 0 when the module dictionary or its "Palettes" entry is missing; findPalette and
// appendPalettes treat 0 as an empty dictionary.
vresource builtInPalettes() {
  vresource dict = dictionary(), d = 0;
  return dict && vresourceTestGet(dict, L("Palettes"), &d) ? d : 0;
}

// Component i of a dictionary when it is a stored palette.
bool paletteAt(vresource dict, int i, vname* tag, vresource* out) {
  *out = vresourceGetTagAt(dict, i, tag);
  // The tag and component are written out even when the answer is false, and only a dictionary
  // component can qualify. Its kind is looked up under vname_Type first, then under vname_Class,
  // and a dictionary with neither is not a palette.
  if (vresourceGetType(dict, *tag) != vresDICTIONARY) return false;
  vname kind = nullptr;
  if (!vresourceTestGetTag(*out, vname_Type, &kind) && !vresourceTestGetTag(*out, vname_Class, &kind)) return false;
  return kind == L("vcolorPalette");
}

// A linear scan that compares the tag text with the name. The first palette with that tag wins,
// and a null dictionary or no match gives false.
bool findPalette(vresource dict, const char* name, vresource* out) {
  for (int i = 0; dict && i < vresourceCount(dict); ++i) {
    vname tag = nullptr;
    if (paletteAt(dict, i, &tag, out) && std::string(tag) == name) return true;
  }
  return false;
}

// Returns the submenu of the "DeletePalette" item, which _vpaledInstallPalettesMenu turns into a
// cascade. Gives null when the editor has no Palettes menu or the item is not there.
vmenu* deleteMenu(vpaled* p) {
  if (!p->palettesMenu) return nullptr;
  for (int i = 0; i < vmenuItemListCount(&p->palettesMenu->items); ++i) {
    vmenuItem* item = vmenuItemListAt(&p->palettesMenu->items, i);
    if (item->tag == L("DeletePalette")) return vmenuGetItemSubMenu(item);
  }
  return nullptr;
}

// item->data carries the editor that append stored, and the title is the palette's tag, so
// choosing an item loads the palette of that name.
void chosen(vmenuItem* item, vevent*) {
  if (auto* p = reinterpret_cast<vpaled*>(item->data)) vpaledLoadPalette(p, item->title);
}
// Uses the same pairing, but deletes the saved palette named by the title.
void deleteChosen(vmenuItem* item, vevent*) {
  if (auto* p = reinterpret_cast<vpaled*>(item->data)) vpaledDeletePalette(p, item->title);
}

void append(vmenu* menu, vpaled* p, const char* title, vmenuItemNotifyFunc notify) {
  vmenuItem* item = vmenuItemCreate(vmenuGetDefaultItemClass());
  vmenuItemSetTitle(item, vscribeCString(title));
  item->notifyFunc = notify;
  // The editor pointer rides in the item's data field, so the notify functions need no other state
  // to find it.
  item->data = reinterpret_cast<std::intptr_t>(p);
  vmenuAppendItem(menu, item);
}

// Every palette of a dictionary, in order, as items of the menu.
int appendPalettes(vmenu* menu, vpaled* p, vresource dict, vmenuItemNotifyFunc notify) {
  int listed = 0;
  for (int i = 0; dict && i < vresourceCount(dict); ++i) {
    vname tag = nullptr;
    vresource r = 0;
    if (!paletteAt(dict, i, &tag, &r)) continue;
    append(menu, p, tag, notify);
    ++listed;
  }
  return listed;
}

// Fills the Palettes menu with the built-in palettes, a separator, then the saved palettes, and
// choosing any of them loads it. Only saved palettes go into the delete submenu, so a built-in
// cannot be picked there. deleting is null at install time, which leaves the submenu empty until
// the first rebuild.
void appendAll(vpaled* p, vmenu* deleting) {
  vmenu* menu = p->palettesMenu;
  vresource builtIn = builtInPalettes();
  appendPalettes(menu, p, builtIn, chosen);
  // Whether the separator appears depends on the count of all components of the built-in
  // dictionary, palettes or not.
  if (builtIn && vresourceCount(builtIn) > 0) vmenuAppendItem(menu, vmenuItemCreate(vmenuGetDefaultSeparatorItemClass()));
  vresource saved = savedPalettes(false);
  appendPalettes(menu, p, saved, chosen);
  if (deleting) appendPalettes(deleting, p, saved, deleteChosen);
}

// Removes and destroys items from the end until keep of them remain. A null menu, or one already
// at keep items or fewer, is left alone.
void removeFrom(vmenu* menu, int keep) {
  while (menu && vmenuItemListCount(&menu->items) > keep) {
    vmenuItem* item = vmenuItemListAt(&menu->items, vmenuItemListCount(&menu->items) - 1);
    vmenuRemoveItem(menu, item);
    vinstanceDestroy(item);
  }
}

// ---- The name confirmation.
void showNotice(vpaled* p, const std::string& text) {
  // The notice is destroyed inside the handler on the failing path and after the guard on the
  // normal path.
  vnotice* n = vnoticeCreate();
  vexGuard(
      [&] {
        vnoticeSetTextScribed(n, vscribeCString(text.c_str()));
        // Uses the same 6,6 offset from the editor that _vpaledSave uses for the name dialog.
        vdialogPlaceRelative(n, p, 6, 6);
        vconfirmProcess(n);
      },
      [&](vexHandler&) {
        vinstanceDestroy(n);
        _vexGenerate(nullptr, vexEnd);
      });
  vinstanceDestroy(n);
}

// Gives null when the dialog has no "NameText" item of the text-item class; every caller checks
// for this.
vdialogItem* nameText(vconfirm* c) { return _vdialogFindItemOfClass(c, L("NameText"), vtextitemGetDefaultClass()); }

// Refused (the dialog stays) for an empty name, a name in use, or a store
// that cannot be written: a flush failure is shown, not raised on.
int nameConfirmed(vconfirm* c, vevent*) {
  // Returning 1 accepts the dialog and 0 keeps it open. Without an editor, a name field or a
  // store, the dialog is accepted and nothing is saved.
  auto* p = static_cast<vpaled*>(c->data);
  vdialogItem* text = nameText(c);
  vresource saved = savedPalettes(true);
  if (!p || !text || !saved) return 1;
  char* chars = vtextitemGetString(static_cast<vtextitem*>(text));
  std::string name(chars ? chars : "");
  // The text is copied before it is freed. A null result becomes an empty name, which the test
  // below refuses.
  vmemFree(chars);
  // Names are cut before the in-use test, so a 300-character name is checked and stored under its
  // first 255 characters.
  if (name.size() > 255) name.resize(255);
  vresource existing = 0;
  // The in-use test matches any entry of the saved dictionary with that tag, whether it is a
  // palette or not.
  if (name.empty() || vresourceTestGet(saved, vnameIntern(vscribeCString(name.c_str())), &existing)) return 0;
  vname tag = vnameIntern(vscribeCString(name.c_str()));
  std::string failure;
  vexGuard(
      [&] {
        vcolorListStore(p->working, vresourceMake(saved, tag));
        vresourceFlushFile(vresourceGetRoot(saved));
      },
      [&](vexHandler& h) {
        vexException* e = vexGetCurrentException();
        failure = e && e->message ? e->message : "The palette could not be saved";
        // Restoring the chain the guard saved ends the failure here, and its message is kept for
        // the notice.
        vexSetCurrentException(h.savedChain);
      });
  if (failure.empty()) return 1;
  // The entry just made is removed again, so a palette that failed to reach the file does not stay
  // in the store. A failure of the removal itself is contained.
  vexTry([&] { vresourceRemove(saved, tag); });
  showNotice(p, failure);
  return 0;
}

// The dialog is loaded once from "PaletteNameConfirm" and cached in the module state. Later calls
// return that same dialog, and the result is null only while the template is missing.
vconfirm* nameConfirm() {
  ModuleState* st = state();
  if (st->nameConfirm) return st->nameConfirm;
  vresource dict = dictionary(), r = 0;
  if (!dict || !vresourceTestGet(dict, L("PaletteNameConfirm"), &r)) return nullptr;
  st->nameConfirm = static_cast<vconfirm*>(_vobjectLoadOfClass(r, vconfirmGetDefaultClass()));
  // The template's size: its items have no layout to size the dialog by,
  // which would shrink it to the buttons.
  st->nameConfirm->dialogFlags &= std::uint16_t(~vdialogSIZE_PENDING);
  // nameConfirmed becomes the apply function, and it reads the editor from the dialog's data.
  vconfirmSetApply(st->nameConfirm, nameConfirmed);
  return st->nameConfirm;
}

// data points at the saved-dictionary handle that _vpaledSave passes. A name is taken when that
// dictionary has an entry with its tag.
bool savedTaken(const char* name, void* data) {
  vresource r = 0;
  return vresourceTestGet(*static_cast<vresource*>(data), vnameIntern(vscribeCString(name)), &r) != 0;
}

}  // namespace

// Replaces the first item tagged "DeletePalette" with a cascade of the same tag and title at the
// same position, holding a new empty submenu. Keeping the tag is how deleteMenu finds it later.
// The palettes are then appended with no delete entries, and an editor without a Palettes menu is
// left alone.
void _vpaledInstallPalettesMenu(vpaled* p) {
  vmenu* menu = p->palettesMenu;
  if (!menu) return;
  for (int i = 0; i < vmenuItemListCount(&menu->items); ++i) {
    vmenuItem* old = vmenuItemListAt(&menu->items, i);
    if (old->tag != L("DeletePalette")) continue;
    vmenuItem* cascade = vmenuItemCreate(vmenuGetDefaultSubMenuItemClass());
    vclassRec<vobjectClassRec>(cascade)->setTag(cascade, old->tag);
    vmenuItemSetTitle(cascade, vscribeCString(old->title));
    vmenuItemSetSubMenu(cascade, vmenuCreate());
    vmenuRemoveItem(menu, old);
    vinstanceDestroy(old);
    vmenuInsertItem(menu, cascade, i);
    break;
  }
  appendAll(p, nullptr);
}

// Empties the delete submenu, cuts the Palettes menu back to its first two items and refills both
// from the dictionaries as they stand, so the menus match the stores only as of the last call.
void vpaledRebuildMenus(vpaled* p) {
  if (!p->palettesMenu) return;
  vmenu* deleting = deleteMenu(p);
  removeFrom(deleting, 0);
  removeFrom(p->palettesMenu, 2);
  appendAll(p, deleting);
  // Paste only while the clipboard holds colours.
  vmenubar* menus = reinterpret_cast<vmenubar*>(p->menubar);
  for (int i = 0; menus && i < vmenubarCount(menus); ++i) {
    vmenu* m = vmenubarAt(menus, i);
    for (int j = 0; j < vmenuItemListCount(&m->items); ++j) {
      vmenuItem* item = vmenuItemListAt(&m->items, j);
      if (item->tag != L("Paste")) continue;
      if (state()->clipboard) vmenuItemEnable(item);
      else vmenuItemDisable(item);
    }
  }
}

bool vpaledLoadPalette(vpaled* p, const char* name) {
  vresource r = 0;
  // Built-in palettes are searched first, so a saved palette that shares a built-in's name cannot
  // be loaded by that name.
  if (!findPalette(builtInPalettes(), name, &r) && !findPalette(savedPalettes(false), name, &r)) return false;
  _vpaledLoadColors(p, r);
  return true;
}

void vpaledDeletePalette(vpaled*, const char* name) {
  vresource saved = savedPalettes(false), r = 0;
  // Only an entry of the saved dictionary that is a palette is removed; built-in palettes live in
  // another dictionary.
  if (saved && findPalette(saved, name, &r)) vresourceRemove(saved, vnameIntern(vscribeCString(name)));
}

// Stays null until a save has loaded the dialog.
vconfirm* vpaledGetNameConfirm() { return state()->nameConfirm; }

void _vpaledSave(vpaled* p) {
  // Creates the saved dictionary if needed, and gives up quietly without it or without the dialog
  // template. The dialog's data is set to the editor for nameConfirmed, and the field is filled
  // with the name freeName returns for savedTaken.
  vresource saved = savedPalettes(true);
  if (!saved) return;
  vconfirm* c = nameConfirm();
  if (!c) return;
  vwindowClassOf(c)->setData(c, p);
  std::string name = vpaledOps::freeName(savedTaken, &saved);
  if (vdialogItem* text = nameText(c)) vtextitemSetTextChars(static_cast<vtextitem*>(text), name.c_str());
  vdialogPlaceRelative(c, p, 6, 6);
  // A non-modal dialog is opened and left to its apply function; a modal one runs in the loop
  // below.
  if (!(c->flags & vwindowMODAL)) return vwindowOpen(c);
  // A modal run answers the button; a refused name runs it again.
  while (vconfirmProcess(c) == vnameInternLiteral("Ok") && !nameConfirmed(c, nullptr)) {
  }
}
