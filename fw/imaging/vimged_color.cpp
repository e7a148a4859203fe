// The pixel-value colour rule, the foreground/background item and its
// colour pop-up window.
#include "fw/imaging/vimged_color.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "fw/core/class.h"
#include "fw/core/event.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/graphics/rect.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window_event.h"
#include "fw/widgets/dialog/itemlist.h"

namespace {

// Shared by every editor in the module: the three class records are made once and cached here, and
// the view operations stay null until vimgedutilsSetViewOps supplies them.
struct ModuleState {
  vdialogItemClassRec* fgBg = nullptr;
  vdialogItemClassRec* mru = nullptr;
  vwindowClassRec* popup = nullptr;
  const vimgedutilsViewOps* ops = nullptr;
};
void** stateSlot = nullptr;
void freeModule() { static_cast<ModuleState*>(*stateSlot)->~ModuleState(); }
// On the first call the slot is bound and the state is built in place with placement new.
// freeModule, registered here, runs only the destructor, because the slot's memory belongs to the
// module table.
ModuleState* state() {
  if (auto* bound = vmoduleState<ModuleState>(stateSlot)) return bound;
  auto* st = new (vmoduleBindSlot(stateSlot, sizeof(ModuleState))) ModuleState;
  vmoduleAddContextExitProc(freeModule);
  return st;
}

// Clamps to the 16-bit range that rectangle fields hold, so 40000 becomes 32767 instead of
// wrapping.
std::int16_t s16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }
vdialogItemClassRec* super() { return vdialogItemGetDefaultClass(); }
vimgedutilsFgBgItem* asFgBg(vinstance* o) { return static_cast<vimgedutilsFgBgItem*>(o); }

bool hasPalette(const vimage* image) { return !(image->flags & vimageNO_PALETTE); }

// The interned colour is released right after the fill, so the colour is not kept past this call.
void fillValue(vimage* image, std::uint32_t value, const vrect& r) {
  vcolor* c = vimgedutilsInternPixelColor(image, value);
  vdrawSetColor(c);
  vdrawRectFill(r.x, r.y, r.width, r.height);
  vcolorRelease(c);
}

// ---- The foreground/background item.
void layoutSwatches(vimgedutilsFgBgItem* item) {
  // Each swatch is three quarters of the item, with background at the lower left and foreground at
  // the upper right. A 40x40 item at (0,0) gives background {0,10,30,30} and foreground
  // {10,0,30,30}, which overlap.
  const vrect& r = item->rect;
  int sw = int(0.75 * r.width), sh = int(0.75 * r.height);
  item->background = {r.x, s16(int(r.y + 0.25 * r.height)), s16(sw), s16(sh)};
  item->foreground = {s16(int(r.x + 0.25 * r.width)), r.y, s16(sw), s16(sh)};
}

void fgBgInit(vinstance* self) {
  super()->init(self);
  vimgedutilsFgBgItem* item = asFgBg(self);
  item->view = nullptr;
  layoutSwatches(item);
}

void fgBgSetRect(vdialogItem* self, const vrect* rect) {
  super()->setRect(self, rect);
  layoutSwatches(asFgBg(self));
}

// Sends the current rectangle back through the class's setRect so the swatches follow the
// rectangle the item has once open, including any subclass override.
void fgBgOpen(vdialogItem* self) {
  super()->open(self);
  vrect r = self->rect;
  vdialogItemClassOf(self)->setRect(self, &r);
}

void fgBgDraw(vdialogItem* self) {
  vimgedutilsFgBgItem* item = asFgBg(self);
  vimage* image = _vimgedutilsViewImage(item->view);
  const vimgedutilsViewOps* ops = _vimgedutilsViewOps();
  vdrawGSave();
  if (image) {
    // Background is drawn first so the foreground swatch covers their overlap, matching the hit
    // order in fgBgButtonDown.
    std::uint32_t values[2] = {ops->background(item->view), ops->foreground(item->view)};
    const vrect* swatches[2] = {&item->background, &item->foreground};
    for (int i = 0; i < 2; ++i) {
      vdrawGSave();
      fillValue(image, values[i], *swatches[i]);
      vdrawGRestore();
      vdrawRectsFrame(swatches[i], 1);
    }
  } else {
    // Without an image, the whole item is filled with its item colour 2 and only the empty swatch
    // frames are drawn.
    vdrawGSave();
    vdrawSetColor(vdialogGetItemColor(self, 2));
    vdrawRectFill(self->rect.x, self->rect.y, self->rect.width, self->rect.height);
    vdrawGRestore();
    vdrawRectsFrame(&item->background, 1);
    vdrawRectsFrame(&item->foreground, 1);
  }
  vdrawGRestore();
}

// Always reports the press as handled. Foreground is tested first because the overlap belongs to
// it, and without an image no pop-up opens.
int fgBgButtonDown(vdialogItem* self, vevent* e) {
  vimgedutilsFgBgItem* item = asFgBg(self);
  if (!_vimgedutilsViewImage(item->view)) return 1;
  int x = veventGetX(e), y = veventGetY(e);
  if (vrectContainsPoint(&item->foreground, x, y)) vimgedutilsOpenColorPopup(item, 1, x, y);
  else if (vrectContainsPoint(&item->background, x, y)) vimgedutilsOpenColorPopup(item, 0, x, y);
  return 1;
}

// ---- The pop-up window.
vimgedutilsColorPopup* record(vwindow* w) { return static_cast<vimgedutilsColorPopup*>(w->data); }

// The colour of a cell: palette entry, black and white, or the cube.
void cellSpec(const vimgedutilsColorPopup* p, int i, vcolorSpec* out) {
  // For the cube, the red, green and blue levels come from i/49, i/7%7 and i%7, each in steps of
  // 0x2AAA. For example, cell 342 gives level 6 on all three channels, which is 0xFFFC each.
  vcolorInitSpec(out);
  if (p->palette) {
    vcolorCopySpec(&p->palette->entries[i], out);
  } else if (p->cells == 2) {
    unsigned v = i ? 65535 : 0;
    vcolorSetSpecRGB(out, v, v, v);
  } else {
    vcolorSetSpecRGB(out, unsigned(i / 49) * 0x2AAA, unsigned(i / 7 % 7) * 0x2AAA, unsigned(i % 7) * 0x2AAA);
  }
  // Same tolerance and dither limit as vimgedutilsInternPixelColor, so cells look like the pixels
  // they set.
  vcolorSetSpecRGBDelta(out, 511, 511, 511);
  vcolorSetSpecMaxDotDither(out, 64);
}

// Sixteen cells per row at a 17-pixel pitch, with rows counted up from the bottom. With height 37,
// cell 17 lands at (19,2).
vrect cellRect(int i, int height) {
  return {s16(2 + i % 16 * 17), s16(height - 18 - i / 16 * 17), 16, 16};
}

// The cell the star marks: the current value's, or for the cube the
// nearest cube colour.
int currentCell(const vimgedutilsColorPopup* p) {
  // The cube star goes on the nearest cube colour. Otherwise the value is the cell index, and a
  // value past the last cell gives -1, so no star is drawn.
  if (p->cells == vimgedutilsCUBE_CELLS && !p->palette) return vimgedutilsCubeIndex(p->current);
  return p->current < std::uint32_t(p->cells) ? int(p->current) : -1;
}

void stroke(int x1, int y1, int x2, int y2) {
  vdrawPathMoveTo(x1, y1);
  vdrawLineTo(x2, y2);
  vdrawStroke();
}

void drawStar(const vrect& r, const vcolorSpec& spec) {
  int cx = r.x + r.width / 2, cy = r.y + r.height / 2, d = std::min(r.width, r.height) / 4;
  // White strokes on dark cells (lightness up to 0x7FFF), black on light ones. The arms are a
  // quarter of the shorter side, so 4 pixels on a 16-pixel cell.
  vdrawSetColor(vcolorGetSpecLightness(&spec) <= 0x7FFF ? vcolorGetWhite() : vcolorGetBlack());
  stroke(cx, cy - d, cx, cy + d);
  stroke(cx - d, cy, cx + d + 1, cy);
  stroke(cx - d, cy - d, cx + d, cy + d);
  stroke(cx - d, cy + d, cx + d, cy - d);
}

// Starts one pixel left of the cell and is 17 wide, so the frame sits on the gap around the cell.
vrect hoverFrame(int i, int height) { return {s16(i % 16 * 17 + 1), s16(height - 18 - i / 16 * 17), 17, 17}; }

void popupDraw(vwindow* w) {
  vimgedutilsColorPopup* p = record(w);
  if (!p) return;
  int width = w->rect.width, height = w->rect.height;
  vdrawGSave();
  vdrawSetLineWidth(1);
  vdrawSetColor(vcolorGetBlack());
  vdrawRectFrame(0, 0, width, height);
  int star = currentCell(p);
  for (int i = 0; i < p->cells; ++i) {
    vcolorSpec spec;
    cellSpec(p, i, &spec);
    vrect r = cellRect(i, height);
    vcolor* c = vcolorInternSpec(&spec);
    vdrawSetColor(c);
    vdrawRectFill(r.x, r.y, r.width, r.height);
    vcolorRelease(c);
    if (i == star) drawStar(r, spec);
    vcolorDestroySpec(&spec);
  }
  // The hover frame is an inverted one: drawn over whatever lies there.
  if (p->hover >= 0) {
    vdrawSetDrawMode(10);
    vrect f = hoverFrame(p->hover, height);
    vdrawRectsFrame(&f, 1);
  }
  vdrawGRestore();
}

int popupMotion(vwindow* w, vevent* e) {
  vimgedutilsColorPopup* p = record(w);
  if (!p) return 1;
  int cell = vimgedutilsPopupCellAt(p->cells, w->rect.width, w->rect.height, veventGetX(e), veventGetY(e));
  // Repaints only when the hovered cell changes, not on every pointer move.
  if (cell != p->hover) {
    p->hover = cell;
    vwindowInvalAll(w, 0);
  }
  return 1;
}

void closePopup(vwindow* w) {
  // Ungrabs only when this window holds the top grab, since another grab may have taken over.
  if (vwindowIsOpen(w) && vwindowMSWGetTopGrab() == w) vwindowUngrab(w);
  if (vwindowIsOpen(w)) vwindowClose(w);
  // The record is freed and the data set to null, so any handler still reached for this window
  // finds no record and returns.
  vmemFree(w->data);
  w->data = nullptr;
  // The window layer is still inside this window's event.
  vinstanceDestroyLater(w);
}

int popupButtonUp(vwindow* w, vevent* e) {
  vimgedutilsColorPopup* p = record(w);
  if (!p) return 1;
  // Uses the release position, so releasing outside the cells gives -1 and closes the pop-up with
  // no colour taken.
  p->hover = vimgedutilsPopupCellAt(p->cells, w->rect.width, w->rect.height, veventGetX(e), veventGetY(e));
  const vimgedutilsViewOps* ops = _vimgedutilsViewOps();
  if (p->hover != -1 && ops && p->view) {
    std::uint32_t value = std::uint32_t(p->hover);
    // A cube cell maps back to an RGB value. For a palette or two-colour image, the cell index
    // itself is the pixel value.
    if (p->cells == vimgedutilsCUBE_CELLS && !p->palette) value = vimgedutilsCubeValue(p->hover);
    (p->which ? ops->setForeground : ops->setBackground)(p->view, value);
    if (p->item->flags & vdialogItemOPEN) vdialogInvalItem(p->item, 0);
  }
  closePopup(w);
  return 1;
}

}  // namespace

// ---- The colour rule.
void vimgedutilsPixelSpec(vimage* image, std::uint32_t value, vcolorSpec* out) {
  vcolorInitSpec(out);
  // A null image, and a palette index past the palette's count, both give black.
  if (!image) return vcolorSetSpecRGB(out, 0, 0, 0);
  if (hasPalette(image)) {
    vcolorList* palette = vimageGetPalette(image);
    if (value < palette->count) return vcolorCopySpec(&palette->entries[value], out);
    return vcolorSetSpecRGB(out, 0, 0, 0);
  }
  if (image->depth == 1) {
    // In a one-bit image without a palette, only 1 is white.
    unsigned v = value == 1 ? 65535 : 0;
    return vcolorSetSpecRGB(out, v, v, v);
  }
  // Each 8-bit channel of 0xRRGGBB is moved into the high byte of a 16-bit component. For example,
  // 0x80FF00 gives red 0x8000, green 0xFF00 and blue 0.
  vcolorSetSpecRGB(out, (value & 0xFF0000) >> 8, value & 0xFF00, (value & 0xFF) << 8);
}

// Returns an interned colour that the caller must release with vcolorRelease.
vcolor* vimgedutilsInternPixelColor(vimage* image, std::uint32_t value) {
  vcolorSpec spec;
  vimgedutilsPixelSpec(image, value, &spec);
  vcolorSetSpecRGBDelta(&spec, 511, 511, 511);
  vcolorSetSpecMaxDotDither(&spec, 64);
  vcolor* c = vcolorInternSpec(&spec);
  vcolorDestroySpec(&spec);
  return c;
}

void vimgedutilsSetViewOps(const vimgedutilsViewOps* ops) { state()->ops = ops; }
const vimgedutilsViewOps* _vimgedutilsViewOps() { return state()->ops; }

// Gives null when there is no view, when no operations are set, or when the view has no editor.
// Otherwise it gives that editor's working image.
vimage* _vimgedutilsViewImage(vdialogItem* view) {
  const vimgedutilsViewOps* ops = state()->ops;
  if (!view || !ops) return nullptr;
  vimged* editor = ops->editor(view);
  return editor ? editor->working : nullptr;
}

// ---- Classes.
vdialogItemClassRec* vimgedutilsGetFgBgItemClass() {
  ModuleState* st = state();
  if (st->fgBg) return st->fgBg;
  auto* c = vclassSpawnOf<vdialogItemClassRec>(super());
  vclassSetName(c, vscribeLiteral("vimgedutilsFgBgItem"));
  vclassSetInstanceSize(c, sizeof(vimgedutilsFgBgItem));
  c->init = fgBgInit;
  c->draw = fgBgDraw;
  c->buttonDown = fgBgButtonDown;
  c->setRect = fgBgSetRect;
  c->open = fgBgOpen;
  return st->fgBg = c;
}

vdialogItemClassRec* vimgedutilsGetMRUItemClass() {
  ModuleState* st = state();
  if (st->mru) return st->mru;
  auto* c = vclassSpawnOf<vdialogItemClassRec>(super());
  vclassSetName(c, vscribeLiteral("vimgedutilsMRUItem"));
  vclassSetInstanceSize(c, sizeof(vimgedutilsMRUItem));
  _vimgedutilsBuildMRUClass(c);
  return st->mru = c;
}

vwindowClassRec* vimgedutilsGetColorPopupClass() {
  ModuleState* st = state();
  if (st->popup) return st->popup;
  // No instance size or name is set here; the window keeps its record through its data pointer.
  auto* c = vclassSpawnOf<vwindowClassRec>(vwindowGetDefaultClass());
  c->draw = popupDraw;
  c->handleButtonUp = popupButtonUp;
  c->handlePlainMotion = popupMotion;
  // The button is still held from the press that opened the pop-up.
  c->handleDrag = popupMotion;
  return st->popup = c;
}

// Only an open item is invalidated; a closed one picks up the view when it next draws.
void vimgedutilsSetFgBgItemView(vdialogItem* item, vdialogItem* view) {
  asFgBg(item)->view = view;
  if (item->flags & vdialogItemOPEN) vdialogInvalItem(item, 0);
}

// ---- Pop-up geometry.
int vimgedutilsPopupCells(vimage* image) {
  // A palette image gets one cell per entry, a one-bit image gets 2, and any other image gets the
  // cube.
  if (hasPalette(image)) return int(vimageGetPalette(image)->count);
  return image->depth == 1 ? 2 : vimgedutilsCUBE_CELLS;
}

// Up to 16 columns with rows rounded up, placed right of and above the press point. For 343 cube
// cells that is 16 columns by 22 rows: width 275, height 377, with the top edge 378 above y.
vrect vimgedutilsPopupRect(int cells, int x, int y) {
  int columns = std::min(cells, 16), rows = (cells + 15) / 16;
  return {s16(x + 1), s16(y - (rows * 17 + 4)), s16(columns * 17 + 3), s16(rows * 17 + 3)};
}

int vimgedutilsPopupCellAt(int cells, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  // Rows are counted from the bottom to match cellRect. In a 377-high window, the point (20,376)
  // is cell 1.
  int index = x / 17 + (height - y - 1) / 17 * 16;
  return index >= 0 && index < cells ? index : -1;
}

std::uint32_t vimgedutilsCubeValue(int index) {
  // Reduces a cube level to 8 bits. Level 3 gives 0x7FFE>>8 = 0x7F, and level 6 gives 0xFF.
  auto level = [](int l) { return std::uint32_t(l * 0x2AAA) >> 8; };
  return level(index / 49) << 16 | level(index / 7 % 7) << 8 | level(index % 7);
}

int vimgedutilsCubeIndex(std::uint32_t value) {
  // Rounds each channel to the nearest of the seven levels. For example, 0x7F gives (762+127)/255
  // = 3, so vimgedutilsCubeValue(n) maps back to index n.
  auto level = [](std::uint32_t c) { return int((c * 6 + 127) / 255); };
  return level(value >> 16 & 0xFF) * 49 + level(value >> 8 & 0xFF) * 7 + level(value & 0xFF);
}

vwindow* vimgedutilsOpenColorPopup(vimgedutilsFgBgItem* item, int which, int x, int y) {
  vimage* image = _vimgedutilsViewImage(item->view);
  if (!image) return nullptr;
  const vimgedutilsViewOps* ops = _vimgedutilsViewOps();
  // The record starts zeroed. The window owns it from here, and closePopup frees it.
  auto* p = static_cast<vimgedutilsColorPopup*>(vmemAllocClear(sizeof(vimgedutilsColorPopup)));
  p->current = which ? ops->foreground(item->view) : ops->background(item->view);
  p->hover = -1;
  p->palette = hasPalette(image) ? vimageGetPalette(image) : nullptr;
  p->item = item;
  p->view = item->view;
  p->which = which;
  p->cells = vimgedutilsPopupCells(image);
  auto* w = static_cast<vwindow*>(vinstanceCreate(vimgedutilsGetColorPopupClass()));
  vwindowClassRec* wc = vwindowClassOf(w);
  wc->setData(w, p);
  wc->setDecoration(w, 0);
  wc->setWantsMotion(w, 1);
  wc->setAcceptsFocus(w, 0);
  // The press position on the screen.
  int sx = x, sy = y;
  // Moves the press point from the item list's coordinates to the dialog window, then to the root,
  // so the pop-up opens at the pointer on the screen.
  if (item->owner) vdialogItemListTransformPoint(item->owner, &sx, &sy);
  if (vwindow* dialog = vdialogGetItemWindow(item)) vwindowTranslatePoint(dialog, vwindowGetRoot(), sx, sy, &sx, &sy);
  vrect r = vimgedutilsPopupRect(p->cells, sx, sy);
  // Keeps the pop-up wholly on the root window when the press is near an edge.
  vrectConstrain(&r, &vwindowGetRoot()->rect, &r);
  vwindowSetRect(w, &r);
  vwindowInvalAll(w, 0);
  vwindowOpen(w);
  wc->raise(w);
  // Grabs only when the pop-up is not already the top grab, so the release reaches popupButtonUp
  // even outside the window.
  if (vwindowMSWGetTopGrab() != w) {
    vwindowGrab(w);
    // The program losing the activation closes it with no colour taken.
    vwindowMSWSetGestureEnd(w, closePopup);
  }
  return w;
}
