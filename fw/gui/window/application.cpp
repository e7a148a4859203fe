/*
 * Implements the vapplication class: it builds the class record, runs each instance's life cycle
 * (init, destroy, copy, load, store), provides setters that announce value changes, and resolves
 * colours through the closure and derive callbacks. One process-wide State holds the class, the
 * default application and the current one. The first call to vapplicationGetDefaultClass builds
 * the class, initialises the default application in static storage and makes it current. Every
 * application other than the default gets its own module context, and vapplicationSetCurrent
 * switches both the dispatch table and that context. The bits in `owned` decide which of cursor,
 * block cursor, icon and space the application destroys or clones; the others are only referenced.
 */
#include "fw/gui/window/application_internal.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "fw/core/fs.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/data/vresource.h"
#include "fw/data/resrect.h"
#include "fw/gui/graphics/cursormsw.h"
#include "fw/gui/graphics/image.h"
#include "fw/gui/window/hooks.h"
#include "fw/gui/window/msw.h"

namespace {

// The class is process-global, so its state is too: switching module
// contexts must not lose the default or current application.
struct State {
  // Null until vapplicationGetDefaultClass first runs; every public entry point goes through that
  // call.
  vapplicationClassRec* cls = nullptr;
  vapplication* current = nullptr;
  vapplication defaultApp{};
  // Lets destroyDefault tell whether the statically stored default application still needs
  // destroying.
  bool defaultLive = false;
};
State state;

vapplicationClassRec* rec(vapplication* app) { return vapplicationClassOf(app); }
vapplication* app(vobject* o) { return static_cast<vapplication*>(o); }
vapplication* app(vinstance* o) { return static_cast<vapplication*>(o); }
// Every override here chains to the attributed-object class first, or afterwards for the lookups.
vobjectAttributedClassRec* super() { return vobjectGetAttributedClass(); }

void changed(vapplication* a, vname name, const void* oldValue, const void* newValue) {
  vobjectSendValueChange(a, name, oldValue, newValue);
}

// --- Program name --------------------------------------------------------

bool nameOptionGiven() {
  // Index 0 is skipped as the program itself, and only an exact "-name" argument counts.
  int n;
  char** all;
  vprefGetAllArgs(&n, &all);
  for (int i = 1; i < n; ++i)
    if (all[i] && std::strcmp(all[i], "-name") == 0) return true;
  return false;
}

// The "name" preference wins only when -name was given on the command line. Otherwise
// "RESOURCE_NAME" wins, then the program file name cut at its last dot ("edit.exe" gives "edit").
// With no arguments or no file name, the result is the empty name.
vname programName() {
  vprefDict* prefs = vprefGetDefaultDict();
  if (nameOptionGiven())
    if (const char* v = vprefGetString(prefs, vscribeLiteral("name"))) return vnameInternLiteral(v);
  if (const char* v = vprefGetString(prefs, vscribeLiteral("RESOURCE_NAME"))) return vnameInternLiteral(v);
  int n;
  char** rest;
  vprefGetArgs(&n, &rest);
  const char* file = vfsMSWGetProgramFileName();
  if (n < 1 || !file) return vname_Empty;
  const char* dot = std::strrchr(file, '.');
  return vnameIntern(vscribeCStringSized(file, dot ? static_cast<std::size_t>(dot - file) : std::strlen(file)));
}

// --- Event dispatch --------------------------------------------------------

int noWindow(vevent*) { return 0; }

// Every slot first answers 0 through noWindow, so an event without a specific handler does
// nothing; _vapplicationFillDispatch then installs the real handlers over the defaults.
void initDispatch(veventTable* table) {
  veventInitTable(table);
  for (auto& h : table->handlers) h = noWindow;
  _vapplicationFillDispatch(table);
}

// --- Life cycle --------------------------------------------------------------

// A new name means another resource file and own dictionary.
void reopenUnder(vapplication* a, vname name) {
  // The old file's reference is dropped before another is opened; preferences are then reloaded
  // with argument 2.
  a->name = name;
  _vapplicationReleaseFile(a->file);
  _vapplicationOpenFile(a);
  vapplicationLoadPreferences(a, 2);
}

// The superclass is initialised first. The resource file is opened and preferences loaded before
// the name is checked again, because the loaded levels can change what programName returns.
void init(vinstance* self) {
  vapplication* a = app(self);
  super()->init(self);
  initDispatch(&a->dispatch);
  a->notifyFunc = nullptr;
  a->data = nullptr;
  a->title = vname_Empty;
  a->name = programName();
  a->cursor = a->blockCursor = a->icon = nullptr;
  a->font = nullptr;
  a->scheme = vcolorScheme{};
  a->closure = vapplicationDefaultClosure;
  a->derive = vapplicationDefaultDerive;
  a->lineWidth = -1;
  a->space = nullptr;
  a->owned = 0;
  a->pointerBindings = vdictCreate(vdictHashPointer);
  a->keyBindings = vdictCreate(vdictHashPointer);
  a->keyRedirections = vdictCreate(vdictHashPointer);
  a->spareWindow = a->pointerTarget = a->keyTarget = nullptr;
  // Creating a context makes it current, so the previous one is restored straight away; the
  // application's context becomes current only through vapplicationSetCurrent.
  if (a == &state.defaultApp) {
    a->context = vmoduleGetDefaultContext();
  } else {
    // A new context becomes current; it should only once the app does.
    vmoduleContext* was = vmoduleGetCurrentContext();
    a->context = vmoduleCreateContext();
    vmoduleSetContext(was);
  }
  // The file pointer and resources are reset before opening, so an opening that fails never sees a
  // stale file.
  a->file = nullptr;
  a->resources = 0;
  _vapplicationOpenFile(a);
  vapplicationLoadPreferences(a, 0);
  // "name" and "RESOURCE_NAME" are known only once the levels are loaded.
  if (vname loaded = programName(); loaded != a->name) reopenUnder(a, loaded);
  const vwindowHooks& hooks = vwindowGetHooks();
  hooks.helpSetApplicationName(a->name);
  hooks.helpSetResourceRoot(a->file->root);
}

// The file record is reference counted, and null is accepted. Only the last release acts on the
// root: flag bit 1 closes it, bit 2 releases it, and then the record itself is freed.
void releaseFileImpl(vapplicationResourceFile* f) {
  if (!f || --f->count > 0) return;
  if (f->flags & 1) vresourceCloseFile(f->root);
  if (f->flags & 2) vresourceReleaseFile(f->root);
  vmemFree(f);
}
// Only owned objects are destroyed; a space that is not owned is detached instead. Every field and
// bit is cleared afterwards, so a second call does nothing.
void dropOwned(vapplication* a) {
  if (a->owned & vapplicationCURSOR_OWNED) vinstanceDestroy(a->cursor);
  if (a->owned & vapplicationBLOCK_CURSOR_OWNED) vinstanceDestroy(a->blockCursor);
  if (a->owned & vapplicationICON_OWNED) vinstanceDestroy(a->icon);
  if (a->space) {
    if (a->owned & vapplicationSPACE_OWNED)
      vinstanceDestroy(a->space);
    else
      vcommandSpaceDetach(a->space, a);
  }
  a->cursor = a->blockCursor = a->icon = nullptr;
  a->space = nullptr;
  a->owned = 0;
}

// The binding dictionaries, owned objects and file are let go first. The current pointer is
// cleared so vapplicationGetCurrent cannot answer a destroyed application.
void destroy(vinstance* self) {
  vapplication* a = app(self);
  vdictDestroy(a->pointerBindings);
  vdictDestroy(a->keyBindings);
  vdictDestroy(a->keyRedirections);
  dropOwned(a);
  _vapplicationReleaseFile(a->file);
  a->file = nullptr;
  veventDestroyTable(&a->dispatch);
  if (state.current == a) state.current = nullptr;
  if (a == &state.defaultApp) {
    state.defaultLive = false;
    return;  // static storage: nothing to free
  }
  // A context that is still current is left for the default one before it is destroyed.
  if (a->context != vmoduleGetDefaultContext()) {
    if (vmoduleGetCurrentContext() == a->context) vmoduleSetContext(vmoduleGetDefaultContext());
    vmoduleDestroyContext(a->context);
  }
  super()->destroy(self);
}

// --- Copy and the resource form ------------------------------------------------

vobject* cloneOf(vobject* o) { return o ? vobjectClone(o) : nullptr; }

// Everything of source, over an initialised destination.
void copy(vobject* from, vobject* to) {
  // The destination is already initialised, so its owned objects and file are let go first, or
  // they would leak.
  vapplication* s = app(from);
  vapplication* d = app(to);
  super()->copy(from, to);
  dropOwned(d);
  _vapplicationReleaseFile(d->file);
  d->name = s->name;
  d->title = s->title;
  d->data = s->data;
  d->notifyFunc = s->notifyFunc;
  d->scheme = s->scheme;
  d->closure = s->closure;
  d->derive = s->derive;
  d->lineWidth = s->lineWidth;
  d->font = s->font;
  d->spareWindow = s->spareWindow;
  d->pointerTarget = s->pointerTarget;
  d->keyTarget = s->keyTarget;
  d->owned = s->owned;
  // Owned objects are cloned so that each application destroys its own copy; objects that are not
  // owned are shared by pointer.
  d->cursor = s->owned & vapplicationCURSOR_OWNED ? cloneOf(s->cursor) : s->cursor;
  d->blockCursor = s->owned & vapplicationBLOCK_CURSOR_OWNED ? cloneOf(s->blockCursor) : s->blockCursor;
  d->icon = s->owned & vapplicationICON_OWNED ? cloneOf(s->icon) : s->icon;
  d->space = s->space && (s->owned & vapplicationSPACE_OWNED) ? static_cast<vcommandSpace*>(vobjectClone(s->space))
                                                              : s->space;
  // The space, whether cloned or shared, is attached to the destination as well.
  if (d->space) vcommandSpaceAttach(d->space, d);
  // The resource file is shared, and its count goes up so that each application's release
  // balances.
  d->file = s->file;
  ++d->file->count;
  d->resources = s->resources;
  // Each binding dictionary from init is destroyed and replaced by a copy of the source's.
  for (auto [source, target] : {std::pair{s->pointerBindings, &d->pointerBindings},
                                std::pair{s->keyBindings, &d->keyBindings},
                                std::pair{s->keyRedirections, &d->keyRedirections}}) {
    vdictDestroy(*target);
    *target = vdictCopy(source);
  }
}

void copyInit(vobject* from, vobject* to) {
  // init opens a file and creates dictionaries, which copy then replaces.
  init(to);
  copy(from, to);
}

// What a resource gives, held apart until all of it has loaded.
struct Loaded {
  // A null name means the resource had no Name tag, so loadInit keeps the current name.
  vname title = vname_Empty, name = nullptr;
  vobject* cursor = nullptr;
  vobject* blockCursor = nullptr;
  vobject* icon = nullptr;
  vfont* font = nullptr;
  vcommandSpace* space = nullptr;
  vcolorScheme scheme{};
  // Only the created objects are destroyed; the font is not.
  void drop() {
    for (vinstance* o : {static_cast<vinstance*>(cursor), static_cast<vinstance*>(blockCursor),
                         static_cast<vinstance*>(icon), static_cast<vinstance*>(space)})
      if (o) vinstanceDestroy(o);
  }
};

// Every key is optional, and an absent one leaves the Loaded default.
void loadFrom(vresource r, Loaded* l) {
  vresource child;
  vname tag;
  if (vresourceTestGetTag(r, vname_Title, &tag)) l->title = tag;
  if (vresourceTestGetTag(r, vname_Name, &tag)) l->name = tag;
  if (vresourceTestGet(r, vname_Cursor, &child)) l->cursor = vobjectLoad(child);
  if (vresourceTestGet(r, vname_BlockCursor, &child)) l->blockCursor = vobjectLoad(child);
  if (vresourceTestGet(r, vname_Icon, &child)) l->icon = vimageLoad(child);
  if (vresourceTestGet(r, vname_Font, &child)) l->font = vfontLoad(child);
  if (vresourceTestGet(r, vname_Space, &child)) l->space = vcommandSpaceLoad(child);
  if (vresourceTestGet(r, vname_Colors, &child)) vcolorLoadSchemeResource(&l->scheme, child);
}

void loadInit(vobject* self, vresource r) {
  vapplication* a = app(self);
  // Everything is loaded into Loaded first. A failure part way through destroys what was already
  // made and raises again, leaving the application's fields as init set them.
  init(self);
  super()->loadInit(self, r);
  Loaded l;
  vexGuard([&] { loadFrom(r, &l); },
           [&](vexHandler&) {
             l.drop();
             _vexGenerate(nullptr, vexEnd);
           });
  a->title = l.title;
  a->cursor = l.cursor;
  a->blockCursor = l.blockCursor;
  a->icon = l.icon;
  a->font = l.font;
  a->scheme = l.scheme;
  // Exactly the objects that came from the resource are marked owned, and the space gets its
  // ownership through vapplicationSetSpaceOwned.
  a->owned = (l.cursor ? vapplicationCURSOR_OWNED : 0u) | (l.blockCursor ? vapplicationBLOCK_CURSOR_OWNED : 0u) |
             (l.icon ? vapplicationICON_OWNED : 0u);
  if (l.space) vapplicationSetSpaceOwned(a, l.space);
  // A different Name switches the resource file, the same way setName does.
  if (l.name && l.name != a->name) reopenUnder(a, l.name);
}

void storeObject(vresource r, vname key, vobject* o) {
  // The old entry is removed and the object stores itself into a fresh dictionary under the key.
  vresourceRemoveIfPresent(r, key);
  vclassRec<vobjectClassRec>(o)->store(o, vresourceCreate(r, key, vresDICTIONARY));
}

void store(vobject* self, vresource r) {
  vapplication* a = app(self);
  super()->store(self, r);
  // A store holds no empty name: an application without one stores none.
  auto named = [](vname n) { return n && *n ? n : nullptr; };
  vresourceSetTag(r, vname_Title, named(a->title));
  vresourceSetTag(r, vname_Name, named(a->name));
  const std::tuple<vname, vobject*, std::uint32_t> owned[] = {
      {vname_Cursor, a->cursor, vapplicationCURSOR_OWNED},
      {vname_BlockCursor, a->blockCursor, vapplicationBLOCK_CURSOR_OWNED},
      {vname_Icon, a->icon, vapplicationICON_OWNED},
      {vname_Space, a->space, vapplicationSPACE_OWNED}};
  // Only owned objects are written; a borrowed or absent one has its key removed, so loading the
  // store back marks every stored object as owned.
  for (auto [key, object, bit] : owned)
    if (object && (a->owned & bit))
      storeObject(r, key, object);
    else
      vresourceRemoveIfPresent(r, key);
  // The font is written as a string entry, and the colours are always written, even when the
  // scheme is empty.
  vresourceRemoveIfPresent(r, vname_Font);
  if (a->font) vfontStore(a->font, vresourceCreate(r, vname_Font, vresSTRING));
  vresourceRemoveIfPresent(r, vname_Colors);
  vcolorStoreScheme(&a->scheme, vresourceCreate(r, vname_Colors, vresDICTIONARY));
}

// --- Setters -----------------------------------------------------------------

void notify(vapplication* a, vevent* event) {
  // The notify function runs first, and then the tag is issued if the application has one.
  if (a->notifyFunc) a->notifyFunc(a, event);
  if (a->tag) vobjectIssueTag(a, a->tag, event);
}
void setNotify(vapplication* a, vapplicationNotifyFunc fn) { a->notifyFunc = fn; }
// The change is announced even when the new data equals the old.
void setData(vapplication* a, void* data) {
  void* old = a->data;
  a->data = data;
  changed(a, vname_Data, old, data);
}
void setTitle(vapplication* a, vscribe* s) {
  vname title = vnameIntern(s);
  // Names are interned, so comparing pointers is enough to spot an unchanged title.
  if (title == a->title) return;
  vname old = a->title;
  a->title = title;
  changed(a, vname_Title, old, title);
  if (win::HWND task = vsysGetTaskWindow()) win::SetWindowTextA(task, title);
}
// The task window shows the application's icon (its own, else its class's)
// once the window system can make native icons.
void updateTaskIcon(vapplication* a) {
  // Nothing happens without a task window or before the window system has started.
  if (!vsysGetTaskWindow() || !vwindowMSWIsStarted()) return;
  vobject* icon = vapplicationGetIcon(a);
  vsysSetIcon(icon ? vimageMSWGetIcon(static_cast<vimage*>(icon)) : nullptr);
}

// The resources are reopened under the new name before listeners hear of the change, and the task
// icon is refreshed afterwards.
void setName(vapplication* a, vscribe* s) {
  vname name = vnameIntern(s);
  if (name == a->name) return;
  vname old = a->name;
  reopenUnder(a, name);
  changed(a, vname_Name, old, name);
  updateTaskIcon(a);
}

// Replaces an owned-or-not object field: the old one goes when it was owned.
void replaceObject(vapplication* a, vobject** field, std::uint32_t bit, vname name, vobject* value) {
  // The new value is always unowned. The old one is destroyed only after the change is announced,
  // so listeners still see it, and never when it is the same object.
  vobject* old = *field;
  bool wasOwned = a->owned & bit;
  *field = value;
  a->owned &= ~bit;
  changed(a, name, old, value);
  if (wasOwned && old && old != value) vinstanceDestroy(old);
}
void setCursor(vapplication* a, vobject* c) { replaceObject(a, &a->cursor, vapplicationCURSOR_OWNED, vname_Cursor, c); }
void setBlockCursor(vapplication* a, vobject* c) {
  replaceObject(a, &a->blockCursor, vapplicationBLOCK_CURSOR_OWNED, vname_BlockCursor, c);
}
void setIcon(vapplication* a, vobject* i) {
  // The task window takes the new icon before an owned old one goes.
  vobject* old = a->icon;
  // Ownership is taken here and bit 0 is passed, so replaceObject destroys nothing; the old icon
  // goes only after the task window has switched.
  bool wasOwned = a->owned & vapplicationICON_OWNED;
  a->owned &= ~vapplicationICON_OWNED;
  replaceObject(a, &a->icon, 0, vname_Icon, i);
  updateTaskIcon(a);
  if (wasOwned && old && old != i) vinstanceDestroy(old);
}
void setFont(vapplication* a, vfont* f) {
  if (f == a->font) return;
  vfont* old = a->font;
  a->font = f;
  changed(a, vname_Font, old, f);
}

// A slot outside the mask reads as null, whatever is stored in it.
vcolor* entryOf(const vcolorScheme& s, int i) { return (s.mask & vcolorSchemeBit(i)) ? s.entries[i] : nullptr; }

void setSchemeColor(vapplication* a, int index, vcolor* color) {
  // An index outside the scheme raises an argument error.
  if (index < 0 || index >= vcolorSCHEME_SIZE) vexGenerateMessage(&vexArgClass, "Arg");
  vcolor* old = entryOf(a->scheme, index);
  if (color) {
    a->scheme.entries[index] = color;
    a->scheme.mask |= vcolorSchemeBit(index);
  } else {
    // Clearing drops only the mask bit; the stale pointer stays hidden behind it.
    a->scheme.mask &= ~vcolorSchemeBit(index);
  }
  if (old != color) changed(a, vcolorGetSchemeTag(index), old, color);
}
void setSchemeClosure(vapplication* a, vapplicationSchemeClosure fn) {
  if (!fn) vexGenerateMessage(&vexArgNullClass, "Null");
  a->closure = fn;
}
void setSchemeDerive(vapplication* a, vapplicationSchemeDerive fn) {
  if (!fn) vexGenerateMessage(&vexArgNullClass, "Null");
  a->derive = fn;
}
// A negative width makes vapplicationGetLineWidth fall back to the class's width. The change
// carries pointers to the old and new values.
void setLineWidth(vapplication* a, std::intptr_t width) {
  if (width == a->lineWidth) return;
  std::intptr_t old = a->lineWidth;
  a->lineWidth = width;
  changed(a, vname_LineWidth, &old, &a->lineWidth);
}
void setSpace(vapplication* a, vcommandSpace* space) {
  // An owned old space is destroyed unless it is the new one. Otherwise it is detached, so passing
  // the current space detaches and reattaches it. Ownership is cleared either way;
  // vapplicationSetSpaceOwned sets it again.
  if (vcommandSpace* old = a->space) {
    if ((a->owned & vapplicationSPACE_OWNED) && old != space)
      vinstanceDestroy(old);
    else
      vcommandSpaceDetach(old, a);
  }
  a->owned &= ~vapplicationSPACE_OWNED;
  a->space = space;
  if (space) {
    vcommandSpaceAttach(space, a);
    // The new space's keys are visited into the application's key bindings.
    vcommandSpaceVisitKeys(space, a->keyBindings);
  }
}
void setResourceFile(vapplication* a, vresource root) {
  _vapplicationReleaseFile(a->file);
  // The fresh record has count 1 and flags 0, so its last release frees only the record and leaves
  // the root alone.
  a->file = static_cast<vapplicationResourceFile*>(vmemAlloc(sizeof(vapplicationResourceFile)));
  *a->file = vapplicationResourceFile{1, 0, root};
  vapplicationLoadPreferences(a, 2);
}
void setResources(vapplication* a, vresource root) {
  a->resources = root;
  vapplicationLoadPreferences(a, 4);
}
void setSpareWindow(vapplication* a, vobject* w) { a->spareWindow = w; }
void setPointerTarget(vapplication* a, vobject* w) { a->pointerTarget = w; }
void setKeyTarget(vapplication* a, vobject* w) { a->keyTarget = w; }

// --- Colours -------------------------------------------------------------------

std::uint32_t sameEntries(const vcolorScheme& a, const vcolorScheme& b) {
  // A bit is set where both schemes hold an entry at that index and the entries are the same
  // pointer.
  std::uint32_t same = 0;
  for (int i = 0; i < vcolorSCHEME_SIZE; ++i)
    if ((a.mask & b.mask & vcolorSchemeBit(i)) && a.entries[i] == b.entries[i]) same |= vcolorSchemeBit(i);
  return same;
}

void determineColors(vapplication* a, vcolorScheme* s, std::uint32_t wanted, vcolorScheme* result) {
  // Asking for bit 2 also asks for bit 1.
  if (wanted & 2) wanted |= 1;
  // Overrides that already cover every wanted entry are answered as they are.
  if ((s->mask & wanted) == wanted) return vcolorAssignScheme(s, wanted, result);
  // differing holds the overrides whose entries do not match the application's. Bits in
  // closure(differing) are held back from the application's scheme, and the rest are usable.
  std::uint32_t differing = s->mask & ~sameEntries(*s, a->scheme);
  std::uint32_t usable = a->scheme.mask & ~a->closure(differing);
  if ((usable & wanted) == wanted) return vcolorAssignScheme(&a->scheme, wanted, result);
  std::uint32_t own = differing;
  // Usable application entries are merged into the overrides. After that, every entry the
  // overrides hold counts as their own when consulting the class.
  if (usable) {
    vcolorMergeScheme(&a->scheme, usable, s);
    if ((s->mask & wanted) == wanted) return vcolorAssignScheme(s, wanted, result);
    own = s->mask;
  }
  const vcolorScheme& cls = rec(a)->scheme;
  // Every bit outside closure(own entries that differ from the class's) is set from the class
  // scheme, or cleared in s when the class has no entry there.
  std::uint32_t fromClass = vcolorSCHEME_ALL & ~a->closure(own & ~sameEntries(*s, cls));
  for (int i = 0; i < vcolorSCHEME_SIZE; ++i) {
    std::uint32_t bit = vcolorSchemeBit(i);
    if (!(fromClass & bit)) continue;
    if (cls.mask & bit) {
      s->entries[i] = cls.entries[i];
      s->mask |= bit;
    } else {
      s->mask &= ~bit;
    }
  }
  // What s now covers is assigned to the result; with nothing covered, the result starts empty.
  std::uint32_t have = wanted & s->mask;
  if (have)
    vcolorAssignScheme(s, have, result);
  else
    result->mask = 0;
  wanted &= ~have;
  for (int i = 0; i < vcolorSCHEME_SIZE; ++i) {
    if (!(wanted & vcolorSchemeBit(i))) continue;
    // Each entry still missing is asked of derive; a null answer leaves its bit clear.
    if (vcolor* c = a->derive(s, i)) {
      result->entries[i] = c;
      result->mask |= vcolorSchemeBit(i);
    }
  }
}

// --- Attributed-object slots ---------------------------------------------------

const void* getByIndex(vobject* o, int index) {
  vapplication* a = app(o);
  // Slots 0 to 7 are the fields, and even slots 8 to 30 map to scheme index minus 8 (slot 10 is
  // index 2); odd slots answer null. The line width is answered by address.
  switch (index) {
    case 0: return a->data;
    case 1: return a->title;
    case 2: return a->name;
    case 3: return a->cursor;
    case 4: return a->blockCursor;
    case 5: return a->icon;
    case 6: return a->font;
    case 7: return &a->lineWidth;
    default:
      if (index >= 8 && index <= 30 && index % 2 == 0) return entryOf(a->scheme, index - 8);
      return nullptr;
  }
}

void setByIndex(vobject* o, int index, const void* value) {
  vapplication* a = app(o);
  // The calls go through the class record, so a subclass's setters take effect.
  vapplicationClassRec* c = rec(a);
  switch (index) {
    case 0: return c->setData(a, const_cast<void*>(value));
    case 1: return c->setTitle(a, vnameScribe(static_cast<vname>(value)));
    case 2: return c->setName(a, vnameScribe(static_cast<vname>(value)));
    case 3: return c->setCursor(a, static_cast<vobject*>(const_cast<void*>(value)));
    case 4: return c->setBlockCursor(a, static_cast<vobject*>(const_cast<void*>(value)));
    case 5: return c->setIcon(a, static_cast<vobject*>(const_cast<void*>(value)));
    case 6: return c->setFont(a, static_cast<vfont*>(const_cast<void*>(value)));
    case 7:
      // A null value for the line width is ignored.
      if (value) c->setLineWidth(a, *static_cast<const std::intptr_t*>(value));
      return;
    default:
      if (index >= 8 && index <= 30 && index % 2 == 0)
        c->setSchemeColor(a, index - 8, static_cast<vcolor*>(const_cast<void*>(value)));
  }
}

int issueSelector(vobject* o, int selector, vdict* context) {
  // Selector 3 is the class's "StopProcess" command; it stops event processing and reports that it
  // was handled.
  if (selector == 3) {
    veventStopProcessing();
    return 1;
  }
  return super()->issueSelector(o, selector, context);
}

int querySelector(vobject* o, int selector, vdict* context) {
  // Selectors 0 to 3 always report as enabled.
  if (selector >= 0 && selector < 4) {
    vdictStore(context, vname_Dispatch, vname_Enabled);
    return 1;
  }
  return super()->querySelector(o, selector, context);
}

// The application's own space comes before the class's.
const void* findCommand(vobject* o, vname kind, vname tag) {
  if (vcommandSpace* space = app(o)->space) {
    // An operand lookup answers the application itself when its own space has a command for the
    // tag.
    if (kind == vname_Operand) {
      if (vcommandSpaceGetAttribute(space, vname_Command, tag)) return o;
    } else if (const void* v = vcommandSpaceGetAttribute(space, kind, tag)) {
      return v;
    }
  }
  return super()->findCommand(o, kind, tag);
}

// --- The class -------------------------------------------------------------------

void buildAttributes(vapplicationClassRec* c) {
  // The attribute names map to the indexes that getByIndex and setByIndex switch on, with scheme
  // index k stored as k + 8 for even k only.
  c->attributes = vdictCopy(super()->attributes);
  vdictResize(c->attributes, 64);
  static const char* const own[] = {"Data", "Title", "Name", "Cursor", "BlockCursor", "Icon", "Font", "LineWidth"};
  for (int i = 0; i < 8; ++i) vdictStoreInteger(c->attributes, vnameInternLiteral(own[i]), i);
  for (int k = 0; k < vcolorSCHEME_SIZE; k += 2) vdictStoreInteger(c->attributes, vcolorGetSchemeTag(k), k + 8);
}

void destroyDefault() {
  // The flag keeps repeated context exits from destroying the default application twice.
  if (state.defaultLive) vinstanceDestroy(&state.defaultApp);
}

vapplicationClassRec* buildClass() {
  auto* c = vclassSpawnOf<vapplicationClassRec>(super());
  // Registered in the building context: its superclass, the attributed
  // class, belongs to that context, so the class cannot be process-wide.
  vclassSetName(c, vscribeLiteral("vapplication"));
  vclassSetInstanceSize(c, sizeof(vapplication));
  buildAttributes(c);
  // The class's space is a clone of its superclass's, with StopProcess added and mapped to
  // selector 3.
  c->space = static_cast<vcommandSpace*>(vobjectClone(super()->space));
  static const vcommandTableRow commands[] = {{"StopProcess", 3}};
  vcommandSpaceAddDict(c->space, vname_Command, vcommandCreateDictFromTable(vobjectGetCommandClass(), commands, 1));
  c->keyBindings = vdictCreate(vdictHashPointer);
  c->cursor = c->blockCursor = c->icon = nullptr;
  c->font = nullptr;
  c->scheme = vcolorScheme{};
  // The class scheme holds only foreground black and background white, and its line width is 1.
  c->scheme.entries[vcolorFOREGROUND] = vcolorGetBlack();
  c->scheme.entries[vcolorBACKGROUND] = vcolorGetWhite();
  c->scheme.mask = vcolorSchemeBit(vcolorFOREGROUND) | vcolorSchemeBit(vcolorBACKGROUND);
  c->lineWidth = 1;
  c->named = _vapplicationClassPreferences;

  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->setAttributeByIndex = setByIndex;
  c->getAttributeByIndex = getByIndex;
  c->issueSelector = issueSelector;
  c->querySelector = querySelector;
  c->findCommand = findCommand;
  _vapplicationFillWindowSlots(c);

  c->notify = notify;
  c->setNotify = setNotify;
  c->setData = setData;
  c->setTitle = setTitle;
  c->setName = setName;
  c->setCursor = setCursor;
  c->setBlockCursor = setBlockCursor;
  c->setIcon = setIcon;
  c->setFont = setFont;
  c->setSchemeColor = setSchemeColor;
  c->setSchemeClosure = setSchemeClosure;
  c->setSchemeDerive = setSchemeDerive;
  c->setLineWidth = setLineWidth;
  c->setSpace = setSpace;
  c->setResourceFile = setResourceFile;
  c->setResources = setResources;
  c->setSpareWindow = setSpareWindow;
  c->setPointerTarget = setPointerTarget;
  c->setKeyTarget = setKeyTarget;
  c->determineColors = determineColors;
  return c;
}

}  // namespace

vapplicationClassRec* vapplicationGetDefaultClass() {
  // state.cls is set before the default application is initialised, so any call that comes back
  // here during init returns the class instead of building it again.
  if (state.cls) return state.cls;
  state.cls = buildClass();
  _vapplicationOpenUserStore();
  vinstanceInit(&state.defaultApp, state.cls);
  state.defaultLive = true;
  vapplicationSetCurrent(&state.defaultApp);
  vmoduleAddContextExitProc(destroyDefault);
  return state.cls;
}

void _vapplicationReleaseFile(vapplicationResourceFile* f) { releaseFileImpl(f); }
vapplicationClassRec* _vapplicationClassIfBuilt() { return state.cls; }

vapplication* vapplicationGetDefault() {
  vapplicationGetDefaultClass();
  return &state.defaultApp;
}

vapplication* vapplicationGetCurrent() {
  vapplicationGetDefaultClass();
  return state.current;
}

void vapplicationSetCurrent(vapplication* a) {
  // Switching installs the application's dispatch table and module context; choosing the current
  // application again does nothing.
  if (a == state.current) return;
  state.current = a;
  veventSetDispatchTable(&a->dispatch);
  vmoduleSetContext(a->context);
}

vapplication* vapplicationCreate() { return static_cast<vapplication*>(vinstanceCreate(vapplicationGetDefaultClass())); }
void vapplicationDestroy(vapplication* a) { vinstanceDestroy(a); }

void vapplicationInstallStartup() {
  vmoduleInstallStartup("vapplicationGetDefaultClass", [] { vapplicationGetDefaultClass(); });
}

void vapplicationSetSpaceOwned(vapplication* a, vcommandSpace* space) {
  // setSpace always clears ownership, so the bit has to be set after it.
  rec(a)->setSpace(a, space);
  a->owned |= vapplicationSPACE_OWNED;
}

// Each of these falls back to the class's object when the application has none of its own.
vobject* vapplicationGetCursor(vapplication* a) { return a->cursor ? a->cursor : rec(a)->cursor; }
vobject* vapplicationGetBlockCursor(vapplication* a) { return a->blockCursor ? a->blockCursor : rec(a)->blockCursor; }
vobject* vapplicationGetIcon(vapplication* a) { return a->icon ? a->icon : rec(a)->icon; }
vfont* vapplicationGetFont(vapplication* a) {
  if (a->font) return a->font;
  vapplicationClassRec* c = rec(a);
  // The class font is looked up under the empty name on first need and cached in the class.
  if (!c->font) c->font = vfontFindScribe(vscribeLiteral(""));
  return c->font;
}
std::intptr_t vapplicationGetLineWidth(vapplication* a) { return a->lineWidth < 0 ? rec(a)->lineWidth : a->lineWidth; }

// A single colour is resolved with empty overrides and one wanted bit; it is null when neither the
// schemes nor derive supply it.
vcolor* vapplicationDetermineColor(vapplication* a, int index) {
  vcolorScheme overrides{}, result{};
  rec(a)->determineColors(a, &overrides, vcolorSchemeBit(index), &result);
  return entryOf(result, index);
}

void vapplicationDetermineColorMask(vapplication* a, std::uint32_t mask, vcolorScheme* result) {
  vcolorScheme overrides{};
  rec(a)->determineColors(a, &overrides, mask, result);
}

void vapplicationDetermineColors(vapplication* a, const int* indexes, vcolor* const* colors, int count,
                                 std::uint32_t wanted, vcolorScheme* result) {
  vcolorScheme overrides{};
  // The overrides are built from count index and colour pairs before resolving.
  vcolorSetSchemeColorsIndexed(&overrides, indexes, count, colors);
  rec(a)->determineColors(a, &overrides, wanted, result);
}
