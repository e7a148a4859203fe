// The image editor's class: loading its dialog and building its items, the
// application's image and the saved copy, apply, revert, the mask, open,
// close and the preferences.
#include "fw/imaging/vimageedtr.h"

#include <cstring>
#include <new>
#include <vector>

#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/font.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/namedres.h"
#include "fw/imaging/vimged_color.h"
#include "fw/imaging/vimageedtr_internal.h"
#include "fw/imaging/vpaled.h"
#include "fw/widgets/choosers/colorchsr.h"
#include "fw/widgets/choosers/confirm.h"
#include "fw/widgets/choosers/filechsr.h"
#include "fw/widgets/choosers/fontchsr.h"
#include "fw/widgets/controls/textitem.h"
#include "fw/widgets/dialog/itemlist.h"
#include "fw/widgets/lists/palette.h"
#include "fw/widgets/menus/menu.h"
#include "fw/widgets/menus/menubar.h"
#include "fw/widgets/menus/menuitem.h"

using namespace imgedtr;

namespace imgedtr {

namespace {
// Slot for the module's binding; state() fills it on first use.
void** stateSlot = nullptr;
// Runs only the destructor of the bound record.
void freeModule() { state()->~ModuleState(); }
}  // namespace

ModuleState* state() {
  // Returns the record already bound. Otherwise it value-initializes a new one in the bound slot
  // and registers freeModule to run at context exit.
  if (auto* bound = vmoduleState<ModuleState>(stateSlot)) return bound;
  auto* st = new (vmoduleBindSlot(stateSlot, sizeof(ModuleState))) ModuleState{};
  vmoduleAddContextExitProc(freeModule);
  return st;
}

// The application's named resource "vimageedtr", or 0 when there is none.
vresource dictionary() {
  vresource d = 0;
  return vapplicationFindNamedResource(L("vimageedtr"), &d) ? d : 0;
}

// The window holding the item, but only when it is this editor class or a subclass of it. Null for
// a null item.
vimageedtr* editorOfItem(vdialogItem* item) {
  vwindow* w = item ? vdialogGetItemWindow(item) : nullptr;
  if (!w || !vclassIsSubclass(w->cls, vimageedtrGetDefaultClass())) return nullptr;
  return static_cast<vimageedtr*>(w);
}

// The partner view, given only while the mask is shown; any other view, or no mask, gives null.
vimgedview* otherView(vimageedtr* e, vimgedview* v) {
  if (!e || !e->hasMask) return nullptr;
  if (v == e->imageView) return e->maskView;
  if (v == e->maskView) return e->imageView;
  return nullptr;
}

// The old source is destroyed only after the model holds the new one, and never when the two are
// the same image.
void setMaskSource(vimageedtr* e, vimage* mask) {
  vimage* old = e->maskModel ? e->maskModel->source : nullptr;
  if (e->maskModel) vimgedSetImage(e->maskModel, mask);
  if (old && old != mask) vimageDestroy(old);
}

// Applies only to palette images. An index beyond the palette count is reset: with 4 entries, a
// foreground of 7 becomes 1 and the background falls back to 0.
void checkColorIndices(vimageedtr* e) {
  vimage* w = e->imageModel ? e->imageModel->working : nullptr;
  if (!w || (w->flags & vimageNO_PALETTE) || !e->imageView) return;
  std::uint32_t n = vimageGetPalette(w)->count;
  if (e->imageView->foreground >= n) vimgedviewSetForeground(e->imageView, 1);
  if (e->imageView->background >= n) vimgedviewSetBackground(e->imageView, 0);
}

}  // namespace imgedtr

namespace {

vdialogClassRec* super() { return vdialogGetDefaultClass(); }
vimageedtr* asE(vinstance* o) { return static_cast<vimageedtr*>(o); }

// Nesting count. While it is nonzero, init runs only the dialog's own init; the guard covers the
// loading of an editor's template.
int loading = 0;
struct Loading {
  Loading() { ++loading; }
  ~Loading() { --loading; }
};

// Zeros every byte from editorFlags to the end of the object, so it relies on editorFlags being
// the first field after the dialog's part.
void clearOwnFields(vimageedtr* e) {
  auto* begin = reinterpret_cast<char*>(&e->editorFlags);
  std::memset(begin, 0, std::size_t(reinterpret_cast<char*>(e + 1) - begin));
}

// Each is then used as class used: another is a damaged template.
vdialogItem* find(vimageedtr* e, const char* tag, const vclass* used = vdialogItemGetDefaultClass()) {
  return _vdialogFindItemOfClass(e, L(tag), used);
}

// Puts item in the place of the item of the tag, with its rectangle; the
// loaded one goes. False when the dialog has no such item.
bool replaceItem(vimageedtr* e, const char* tag, vdialogItem* item) {
  // The new item takes the loaded item's tag and rectangle. The loaded item is destroyed only
  // after the list no longer holds it.
  vdialogItemList* list = e->items;
  int index = vobjectListIndexOfTag(list, L(tag));
  if (index < 0) return false;
  vdialogItem* loaded = vdialogItemListAt(list, index);
  item->tag = loaded->tag;
  vdialogSetItemRect(item, &loaded->rect);
  vobjectListSetAt(list, index, item);
  vinstanceDestroy(loaded);
  return true;
}

// ---- The palettes' entries.
void toolChosen(vpalette* palette, vpaletteItem* item);
void widthChosen(vpalette* palette, vpaletteItem* item);

struct ToolName {
  const char* name;
  int tool;
};
// Palette tags and their tool numbers; a tag not listed gives -1.
constexpr ToolName kToolNames[] = {
    {"Hand", 0},       {"Line", 1},   {"Pencil", 2},      {"Circle", 3},      {"Rect", 4},
    {"Paint", 5},      {"SelectRect", 6}, {"Eraser", 7},  {"Lasso", 8},       {"Dropper", 9},
    {"FilledRect", 10}, {"FilledCircle", 11}, {"Text", 12}, {"Spray", 13},
};

// Nothing happens when the palette, the dictionary or the entry is missing. Each resource in Items
// becomes a palette item loaded from it and given action.
void fillPalette(vpalette* palette, const char* entry, vpaletteItemAction action) {
  vresource dict = dictionary(), r = 0, items = 0;
  if (!palette || !dict || !vresourceTestGet(dict, L(entry), &r)) return;
  std::int32_t v = 0;
  if (vresourceTestGetInteger(r, vname_Width, &v)) palette->cellWidth = v;
  if (vresourceTestGetInteger(r, vname_Height, &v)) palette->cellHeight = v;
  // Rows and columns take the cell size even when only one dimension was given, keeping the other
  // as it was.
  vlistviewSetRowHeight(palette, vlistsizeALL_ROWS, palette->cellHeight);
  vlistviewSetColumnWidth(palette, vlistsizeALL_COLUMNS, palette->cellWidth);
  if (vresourceTestGetInteger(r, L("MaxColumn"), &v)) vpaletteSetColumns(palette, v);
  if (!vresourceTestGet(r, vname_Items, &items)) return;
  for (std::int32_t k = 0; k < vresourceCount(items); ++k) {
    // The class is set on the fresh instance before loadInit reads the resource into it.
    auto* i = static_cast<vpaletteItem*>(vclassAllocInstance(vpaletteItemGetDefaultClass()));
    i->cls = vpaletteItemGetDefaultClass();
    vclassRec<vobjectClassRec>(i)->loadInit(i, vresourceGetAt(items, k));
    vpaletteItemSetAction(i, action);
    vpaletteAppendItem(palette, i);
  }
}

void selectEntry(vpalette* palette, const char* name) {
  if (!palette) return;
  if (vpaletteItem* i = vpaletteFindItem(palette, L(name))) vpaletteSelectItem(palette, i);
}

int toolNumber(vname tag) {
  for (const ToolName& t : kToolNames)
    if (L(t.name) == tag) return t.tool;
  return -1;
}

// Both views get the same tool, so switching between them keeps it.
void toolChosen(vpalette* palette, vpaletteItem* item) {
  vimageedtr* e = editorOfItem(palette);
  int tool = item ? toolNumber(item->tag) : -1;
  if (!e || tool < 0) return;
  for (vimgedview* v : {e->imageView, e->maskView})
    if (v) vimgedviewSetTool(v, tool);
}

void widthChosen(vpalette* palette, vpaletteItem* item) {
  vimageedtr* e = editorOfItem(palette);
  if (!e || !item || !item->tag) return;
  const char* name = item->tag;
  // Only tags "LineWidth" followed by one digit from 1 to 4 count: "LineWidth3" gives 3. For
  // "LineWidth" alone, name[9] is the terminator, so the width comes out negative and is rejected.
  if (std::strncmp(name, "LineWidth", 9) != 0) return;
  int width = name[9] - '0';
  if (width < 1 || width > 4) return;
  for (vimgedview* v : {e->imageView, e->maskView})
    if (v) v->pen = std::int16_t(width);
}

// ---- Building the items.
void applyPrefs(vimgedview* v, bool imageView) {
  const vimageedtrPrefs& p = *vimageedtrGetPrefs();
  vimgedviewSetGrid(v, p.grid);
  vimgedviewSetZoom(v, p.bitSize);
  if (p.font) v->font = p.font;
  if (p.drawCenter) v->viewFlags |= vimgedviewCENTRE;
  // Only the image view reports the pointer's location.
  if (imageView && p.showLocation) v->viewFlags |= vimgedviewREPORT;
}

vimgedview* makeView(vimgedviewClassRec* cls, vimged* model, bool imageView) {
  auto* v = static_cast<vimgedview*>(vinstanceCreate(cls));
  vimgedviewSetEditor(v, model);
  applyPrefs(v, imageView);
  vimgedviewSetHorizontalBar(v, 1);
  vimgedviewSetVerticalBar(v, 1);
  // Each view reports the pointer through reportLocation.
  v->report = reportLocation;
  return v;
}

vimged* makeModel(vimageedtr* e) {
  auto* m = static_cast<Model*>(vinstanceCreate(modelClass()));
  // The model keeps a pointer back to its editor.
  m->owner = e;
  return m;
}

// The image area's steps in the spring solution go to the layout item,
// which places both views; the solver applies rectangles in index order,
// so the layout item, appended after them, has the last word.
void layoutTakesTheArea(vimageedtr* e, int areaIndex) {
  vspringSolution* s = e->items->solution;
  if (!s || areaIndex < 0) return;
  int layoutIndex = vobjectListIndexOf(e->items, e->layoutItem);
  struct Step {
    int flags, length, index;
  };
  std::vector<Step> steps;
  // Each step is copied with the area's index replaced: with the area at 3 and the layout item at
  // 9, a step for 3 becomes a step for 9. The solution is then rebuilt in the same order.
  for (std::int32_t i = 0; i < vspringSolutionGetStepCount(s); ++i) {
    int index = vspringSolutionGetStepIndex(s, i);
    steps.push_back({vspringSolutionGetStepFlags(s, i), vspringSolutionGetStepLength(s, i),
                     index == areaIndex ? layoutIndex : index});
  }
  vspringSolutionClear(s);
  for (const Step& step : steps) vspringSolutionAppendStep(s, step.flags, step.length, step.index);
}

void build(vimageedtr* e) {
  // Colour controls.
  e->fgBgItem = vdialogItemCreate(vimgedutilsGetFgBgItemClass());
  // Without the placeholder, the new item is destroyed and its field left null, so later steps
  // skip it.
  if (!replaceItem(e, "fgBgUserItem", e->fgBgItem)) vinstanceDestroy(e->fgBgItem), e->fgBgItem = nullptr;
  e->mruItem = vdialogItemCreate(vimgedutilsGetMRUItemClass());
  if (!replaceItem(e, "mruUserItem", e->mruItem)) vinstanceDestroy(e->mruItem), e->mruItem = nullptr;
  // Palettes.
  e->toolPalette = reinterpret_cast<vpalette*>(find(e, "toolPalette", vpaletteGetDefaultClass()));
  e->lineWidthPalette = reinterpret_cast<vpalette*>(find(e, "lineWtPalette", vpaletteGetDefaultClass()));
  // A monochrome display gets the mono tool palette.
  fillPalette(e->toolPalette, vwindowIsMonochrome() ? "ImageMonoPalette" : "ImageColorPalette", toolChosen);
  fillPalette(e->lineWidthPalette, "ImageWidthPalette", widthChosen);
  selectEntry(e->lineWidthPalette, "LineWidth1");
  // The models and their views; the layout item takes the image area.
  e->imageModel = makeModel(e);
  e->maskModel = vimgedCreate();
  e->imageView = makeView(imageViewClass(), e->imageModel, true);
  e->currentView = e->imageView;
  if (vimageedtrGetPrefs()->preview) vimgedSetNotify(e->imageModel, 1);
  vrect area{0, 0, 0, 0};
  // The placeholder's rectangle and index are read before replaceItem destroys it. Without a
  // placeholder, the view is appended and the area stays empty.
  if (vdialogItem* place = find(e, "imageUserItem")) area = place->rect;
  int areaIndex = vobjectListIndexOfTag(e->items, L("imageUserItem"));
  if (!replaceItem(e, "imageUserItem", e->imageView)) vdialogAppendItem(e, e->imageView);
  // The mask view exists from the start, hidden and disabled until a mask is set.
  e->maskView = makeView(maskViewClass(), e->maskModel, false);
  vdialogAppendItem(e, e->maskView);
  vdialogHideItem(e->maskView);
  vdialogDisableItem(e->maskView);
  e->layoutItem = vdialogItemCreate(layoutClass());
  vdialogHideItem(e->layoutItem);
  vdialogAppendItem(e, e->layoutItem);
  vdialogSetItemRect(e->layoutItem, &area);
  layoutTakesTheArea(e, areaIndex);
  // The location read-out.
  static const char* const kLabels[] = {"xStatic", "yStatic", "dxStatic", "dyStatic", "lenStatic", "angStatic"};
  static const char* const kValues[] = {"xValue", "yValue", "dxValue", "dyValue", "lenValue", "angValue"};
  // A label or value the template lacks is left null.
  for (int i = 0; i < vimageedtrLOC_COUNT; ++i) {
    e->locLabels[i] = find(e, kLabels[i]);
    e->locValues[i] = find(e, kValues[i]);
  }
  showLocation(e, vimageedtrGetPrefs()->showLocation != 0);
  // The colour controls follow the image view.
  if (e->fgBgItem) vimgedutilsSetFgBgItemView(e->fgBgItem, e->imageView);
  if (e->mruItem) {
    vimgedutilsSetMRUItemView(e->mruItem, e->imageView);
    vimgedutilsResetMRUItem(e->mruItem);
  }
  // Pencil is the starting tool in the palette and in both views.
  selectEntry(e->toolPalette, "Pencil");
  vimgedviewSetTool(e->imageView, vimgedviewPENCIL);
  vimgedviewSetTool(e->maskView, vimgedviewPENCIL);
}

void init(vinstance* self) {
  vimageedtr* e = asE(self);
  // Own fields are zeroed before anything, nested loads included.
  clearOwnFields(e);
  if (loading) return super()->init(self);
  vresource dict = dictionary(), dialog = 0;
  // A missing template raises the module start-up exception.
  if (!dict || !vresourceTestGet(dict, L("vimageedtr"), &dialog))
    _vexGenerate(&vexModuleStartupClass, vexSetMessage, "vimageedtr: no \"vimageedtr\" dialog in the resources", vexEnd);
  {
    // The guard makes any editor init reached during the template's load do only the dialog's
    // init.
    Loading guard;
    super()->init(self);
    super()->loadInit(e, dialog);
  }
  // The live-editor count goes up before build.
  ++state()->editors;
  build(e);
  // The location read-out follows the pointer with no button held too.
  vwindowClassOf(e)->setWantsMotion(e, 1);
}

// The editor's size is its template's or the one the user gave it: the
// spring solution's least size would shrink it whenever an item's least
// size changes (the location read-out's values at every pointer move).
void keepOwnSize(vdialog*, int* width, int* height) { *width = *height = 0; }

void destroy(vinstance* self) {
  vimageedtr* e = asE(self);
  ModuleState* st = state();
  forgetEditor(e);
  destroyPreview(e);
  // The views go with the dialog's items; the models after them.
  vimged* image = e->imageModel;
  vimged* mask = e->maskModel;
  // The mask's source is taken before the models go.
  vimage* maskSource = mask ? mask->source : nullptr;
  // The dialog's destroy takes the views with its items; the models are destroyed after it.
  super()->destroy(self);
  if (image) vimgedDestroy(image);
  if (mask) vimgedDestroy(mask);
  if (maskSource) vimageDestroy(maskSource);
  if (e->previewMask) vimageDestroy(e->previewMask);
  if (e->saved) vimageDestroy(e->saved);
  e->imageModel = e->maskModel = nullptr;
  e->previewMask = e->saved = nullptr;
  // The count never goes below 0.
  if (st->editors > 0) --st->editors;
}

void open(vwindow* w) {
  vimageedtr* e = asE(w);
  super()->open(w);
  // The preview opens only when the preferences ask for it and it is not already open, with
  // notification turned on first.
  if (vimageedtrGetPrefs()->preview && !(e->preview && vwindowIsOpen(e->preview))) {
    vimgedSetNotify(e->imageModel, 1);
    togglePreview(e);
  }
  vimageedtrRefreshSelectors(e);
}

// What the next editor starts with: this one's zoom, font, flags and preview.
void keepPrefs(vimageedtr* e) {
  // The preferences come from the image view.
  vimgedview* v = e->imageView;
  if (!v) return;
  vimageedtrPrefs& p = *vimageedtrGetPrefs();
  p.bitSize = v->zoom;
  if (v->font) p.font = v->font;
  p.grid = (v->viewFlags & vimgedviewGRID_WANTED) != 0;
  p.drawCenter = (v->viewFlags & vimgedviewCENTRE) != 0;
  p.showLocation = (v->viewFlags & vimgedviewREPORT) != 0;
  p.preview = e->preview && vwindowIsOpen(e->preview);
}

void close(vwindow* w) {
  vimageedtr* e = asE(w);
  // The preferences are kept and written on every close.
  keepPrefs(e);
  vimageedtrWritePrefs();
  // Unless the flag forbids it, the edits are applied and the callback gets the saved copy.
  if (!(e->editorFlags & vimageedtrNO_APPLY_ON_CLOSE)) {
    vimageedtrApply(e);
    if (e->closeFunc) e->closeFunc(e, e->saved);
  }
  closePreview(e);
  super()->close(w);
}

int issueSelector(vobject* o, int selector, vdict* context) {
  // The object is cast through vinstance to the editor.
  return vimageedtrIssueSelector(static_cast<vimageedtr*>(static_cast<vinstance*>(o)), selector, context);
}
int querySelector(vobject* o, int selector, vdict* context) {
  return vimageedtrQuerySelector(static_cast<vimageedtr*>(static_cast<vinstance*>(o)), selector, context);
}

// ---- Preferences.
vresource userRoot() { return vapplicationGetResources(vapplicationGetCurrent()); }

void readPrefsFrom(vresource d) {
  vimageedtrPrefs& p = state()->prefs;
  std::int32_t v = 0;
  // A BitSize below 1 becomes 5. A key that is absent leaves its preference as it was.
  if (vresourceTestGetInteger(d, L("BitSize"), &v)) p.bitSize = v < 1 ? 5 : v;
  if (vresourceTestGetInteger(d, L("Grid"), &v)) p.grid = v != 0;
  if (vresourceTestGetInteger(d, L("DrawCenter"), &v)) p.drawCenter = v != 0;
  if (vresourceTestGetInteger(d, L("ShowLocation"), &v)) p.showLocation = v != 0;
  if (vresourceTestGetInteger(d, L("Preview"), &v)) p.preview = v != 0;
  vresource font = 0;
  // The font is loaded inside vexTry.
  if (vresourceTestGet(d, vname_Font, &font)) vexTry([&] { p.font = vfontLoad(font); });
}

}  // namespace

vimageedtrPrefs* vimageedtrGetPrefs() {
  ModuleState* st = state();
  // The preferences are read on first use only.
  if (!st->prefsRead) vimageedtrReadPrefs();
  return &st->prefs;
}

void vimageedtrReadPrefs() {
  ModuleState* st = state();
  st->prefsRead = true;
  // The defaults stand when there is no resource root or no preference dictionary.
  st->prefs = vimageedtrPrefs{5, 0, 0, 0, 0, nullptr};
  vresource root = userRoot(), d = 0;
  if (!root) return;
  // What the last close wrote wins over the older name.
  if ((d = _vapplicationPreferenceDict(root, L("vimageedPrefs"), false)) ||
      (d = _vapplicationPreferenceDict(root, L("vimageedtrPrefs"), false)))
    readPrefsFrom(d);
}

void vimageedtrWritePrefs() {
  vresource root = userRoot();
  if (!root) return;
  const vimageedtrPrefs& p = *vimageedtrGetPrefs();
  vexTry([&] {
    // Always written under the newer name, created when missing.
    vresource d = _vapplicationPreferenceDict(root, L("vimageedPrefs"), true);
    vresourceSetInteger(d, L("BitSize"), p.bitSize);
    vresourceSetInteger(d, L("Grid"), p.grid);
    vresourceSetInteger(d, L("DrawCenter"), p.drawCenter);
    vresourceSetInteger(d, L("ShowLocation"), p.showLocation);
    vresourceSetInteger(d, L("Preview"), p.preview);
    if (p.font) vresourceSetString(d, vname_Font, vnameScribe(vfontGetSpec(p.font)));
  });
}

vimageedtrClassRec* vimageedtrGetDefaultClass() {
  ModuleState* st = state();
  // The class is built once and kept in the module state.
  if (st->cls) return st->cls;
  vimageedtrGetPrefs();
  // The classes the dialog's resources name.
  vmenubarGetDefaultClass();
  vmenuGetDefaultClass();
  vmenuGetDefaultItemClass();
  vmenuGetDefaultSeparatorItemClass();
  vpaletteGetDefaultClass();
  vpaletteItemGetDefaultClass();
  vdialogLabelItemGetDefaultClass();
  vtextitemGetDefaultClass();
  vconfirmGetDefaultClass();
  // The editor's other classes.
  vimgedutilsGetFgBgItemClass();
  vimgedutilsGetMRUItemClass();
  vimgedviewGetDefaultClass();
  vimgedGetDefaultClass();
  vpaledGetDefaultClass();
  auto* c = vclassSpawnOf<vimageedtrClassRec>(super());
  vclassSetName(c, vscribeLiteral("vimageedtr"));
  vclassSetInstanceSize(c, sizeof(vimageedtr));
  c->init = init;
  c->destroy = destroy;
  c->open = open;
  c->close = close;
  c->issueSelector = issueSelector;
  c->querySelector = querySelector;
  c->getNaturalSize = keepOwnSize;
  // The commands are installed on the finished class record.
  installCommands(c);
  return st->cls = c;
}

vimageedtr* vimageedtrCreate() { return asE(vinstanceCreate(vimageedtrGetDefaultClass())); }

void vimageedtrInstallStartup() {
  // Registers a start-up step that builds the class.
  vmoduleInstallStartup("vimageedtrGetDefaultClass", [] { vimageedtrGetDefaultClass(); });
}

void vimageedtrSetCloseCallback(vimageedtr* e, vimageedtrCloseFunc callback) { e->closeFunc = callback; }

void vimageedtrSetImage(vimageedtr* e, vimage* image) {
  if (e->saved) vimageDestroy(e->saved);
  // saved is a clone of the image, while image keeps the application's own pointer.
  e->saved = image ? static_cast<vimage*>(vobjectClone(image)) : nullptr;
  e->image = image;
  // A null image empties the model, its undo list and the mask.
  if (!image) {
    vimgedSetImage(e->imageModel, nullptr);
    vundoListClear(e->imageModel->undo->list);
    vimageedtrSetMask(e, nullptr);
    return;
  }
  // Otherwise revert fills the image and the model from the saved clone.
  vimageedtrRevert(e);
}

void vimageedtrApply(vimageedtr* e) {
  if (!e->image) return;
  vimgedApply(e->imageModel);
  // The edited mask goes into the image as an owned clone.
  if (e->hasMask && e->maskModel->working) {
    vimgedApply(e->maskModel);
    vimageSetMaskOwned(e->image, static_cast<vimage*>(vobjectClone(e->maskModel->working)));
  }
  vpixmapMarkChanged(e->image);
  // saved is refreshed by copying into it, or cloned when there is none.
  if (e->saved) vclassRec<vobjectClassRec>(e->image)->copy(e->image, e->saved);
  else e->saved = static_cast<vimage*>(vobjectClone(e->image));
  vimageedtrRefreshSelectors(e);
}

void vimageedtrRevert(vimageedtr* e) {
  if (!e->image || !e->saved) return;
  // The saved copy is copied back into the application's image.
  vclassRec<vobjectClassRec>(e->saved)->copy(e->saved, e->image);
  // The mask is edited in its own model; the image goes without it.
  vimage* mask = e->image->mask;
  vimage* maskCopy = mask ? static_cast<vimage*>(vobjectClone(mask)) : nullptr;
  // The mask is taken off the image so that the image model edits the image alone.
  if (mask) vimageSetMask(e->image, nullptr);  // an owned one goes with it
  vimgedSetImage(e->imageModel, e->image);
  vundoListClear(e->imageModel->undo->list);
  // The mask's copy goes to the mask model, and both undo lists start empty.
  vimageedtrSetMask(e, maskCopy);
  if (maskCopy) vundoListClear(e->maskModel->undo->list);
  vimageedtrRefreshSelectors(e);
}

void vimageedtrSetMask(vimageedtr* e, vimage* mask) {
  // A pending selection is committed before the mask is dropped.
  if (!mask && e->maskModel->source) vimgedCommitSelection(e->maskModel);
  setMaskSource(e, mask);
  e->hasMask = mask ? 1 : 0;
  if (mask) {
    // The mask view takes the image view's zoom and origin so the two line up.
    vimgedviewSetZoom(e->maskView, e->imageView->zoom);
    vdialogShowItem(e->maskView);
    vdialogEnableItem(e->maskView);
    vimgedviewSetOrigin(e->maskView, &e->imageView->origin);
  } else {
    // A view that stops being shown can no longer stay current.
    if (e->currentView == e->maskView) e->currentView = e->imageView;
    vdialogHideItem(e->maskView);
    vdialogDisableItem(e->maskView);
    if (e->previewMask) vimageDestroy(e->previewMask);
    e->previewMask = nullptr;
  }
  vimageedtrRelayout(e);
  invalPreview(e);
}

void vimageedtrRelayout(vimageedtr* e) {
  if (e->layoutItem) {
    // The layout item is given its own rectangle again, so it places both views for the current
    // mask state.
    vrect r = e->layoutItem->rect;
    vdialogSetItemRect(e->layoutItem, &r);
  }
}

void vimageedtrInvalidateViews(vimageedtr* e) {
  // Both models' views are redrawn, and the preview with them.
  for (vimged* m : {e->imageModel, e->maskModel})
    if (m) vimgedInvalidateViews(m);
  invalPreview(e);
}
