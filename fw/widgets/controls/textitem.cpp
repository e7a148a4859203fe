/*
 * Implements an editable or read-only text field as a subclass of the default text view class,
 * plus a text class of its own that refuses edits to a non-modifiable item and trims insertions to
 * the item's character limit. Each text points back to its item through its client word. Its
 * default ruler and current style, once marked MANAGED, take their right indent and font from the
 * item whenever they are prepared. All shared state is set up on the first call to module() and
 * freed by a context exit procedure. The modifiable, selectable and oneLine flags gate selectors,
 * keys, clicks, caret drawing and pasting. The whole text is replaced through replaceText and read
 * back as a string, scribe, integer or float.
 */
#include "fw/widgets/controls/textitem.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "fw/core/sys.h"
#include "fw/data/num.h"
#include "fw/data/vresource.h"
#include "fw/gui/graphics/draw.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window_event.h"
#include "fw/text/rulers.h"
#include "fw/text/styleruns.h"
#include "fw/widgets/dialog/itemlist.h"
#include "fw/widgets/look/laf.h"

namespace {

// Per-module state bound to moduleSlot by module(): the classes spawned once, plus the prototype
// style and ruler that are cloned into any text lacking its own.
struct Module {
  vtextitemClassRec* itemClass;
  vobjectClassRec* styleClass;  // registered names only
  vobjectClassRec* rulerClass;
  vtextClassRec* textClass;
  // Set by copyInit only while it runs init, so that createText makes a text of the same class as
  // the source item's text.
  vclass* pendingTextClass;  // during a copy-init only
  vtextStyle* defaultStyle;  // no attributes
  vtextRuler* defaultRuler;  // "Wrap" Off
};
// The slot that module() binds and that exitContext reads; it holds no state until module() first
// runs.
void** moduleSlot = nullptr;
Module* module();

// The text view default class, to which every slot below forwards.
vtextviewClassRec* super() { return vtextviewGetDefaultClass(); }
vtextitem* asItem(vinstance* o) { return static_cast<vtextitem*>(o); }
int lookId() { return vlafGetCurrent()->id; }

// The item a text belongs to: its owner word.
vtextitem* ownerOf(const vtext* t) { return reinterpret_cast<vtextitem*>(t->client); }

// Marking the default ruler CHANGED makes prepareRuler run again during the recalculation, so the
// right indent and font are derived anew; an item without text is left alone.
void relayout(vtextitem* item) {
  if (!item->text) return;
  if (item->text->defaultRuler) item->text->defaultRuler->flags |= vtextRulerCHANGED;
  vtextRecalculate(item->text);
}

// ---- the text class: changes of characters need a modifiable item; the
// default ruler's right indent and the current style's font follow the item.

vtextClassRec* textSuper() { return vtextGetDefaultClass(); }

// True only when the text has an owner item and that item is not modifiable; a text with no client
// item is never refused.
bool refused(vtext* t) {
  vtextitem* item = ownerOf(t);
  return item && !item->modifiable;
}

// Set while the item's own setters replace its text.
int replacing = 0;

// How much of an insertion of n characters over the selection the item's
// limit leaves room for. A text the program set longer than the limit may
// be edited in place, never lengthened.
std::int32_t fitting(vtext* t, vtextSelection* s, std::int32_t n) {
  // No owner, no limit (zero or less), a replacement in progress or a non-positive n returns n
  // unchanged. For example, with maxChars 10, length 8, a 3-character selection and n 6: most is
  // 10, room is 10 - 5 = 5, so the item beeps and 5 is returned.
  vtextitem* item = ownerOf(t);
  if (!item || item->maxChars <= 0 || replacing || n <= 0) return n;
  // A missing selection, or one whose end precedes its start, counts as nothing selected.
  const std::int32_t selected = s ? std::max<std::int32_t>(0, s->end - s->start) : 0;
  // Taking the larger of the limit and the length lets an over-long text keep its length. With
  // limit 10, length 12, 2 selected and n 4, room is 12 - 10 = 2.
  const std::int32_t most = std::max(item->maxChars, t->length);
  const std::int32_t room = std::max<std::int32_t>(0, most - (t->length - selected));
  if (n <= room) return n;
  vwindowBeep();
  return room;
}

// The base prepares the ruler first. Only the text's own managed default ruler then gets
// RightIndent: the content width, one less in the Win95 look, minus twice the left margin, clamped
// at 0 and shifted into 16.16 fixed point. For example, width 100 and leftMargin 2 give 96 << 16.
void prepareRuler(vtext* t, vtextRuler* ruler) {
  textSuper()->prepareRuler(t, ruler);
  vtextitem* item = ownerOf(t);
  if (!item || ruler != t->defaultRuler || !(ruler->flags & vtextitemMANAGED)) return;
  int width = item->content.width - (lookId() == vlafWIN95 ? 1 : 0);
  vtextRulerPutAttr(vclassRec<vtextAttributedClassRec>(ruler)->definitions, &ruler->attributes, N("RightIndent"),
                    nullptr, std::intptr_t(std::max(0, width - 2 * item->leftMargin)) << 16);
}

// Unlike prepareRuler, this puts the item's font before the base prepares the style, and only into
// the managed current style.
void prepareStyle(vtext* t, vtextStyle* style) {
  vtextitem* item = ownerOf(t);
  if (item && style == t->currentStyle && (style->flags & vtextitemMANAGED))
    vtextRulerPutAttr(vclassRec<vtextAttributedClassRec>(style)->definitions, &style->attributes, vname_Font,
                      vdialogDetermineItemFont(item), 0);
  textSuper()->prepareStyle(t, style);
}

// The spawned text class inherits everything but these four entries from the default text class.
vtextClassRec* makeTextClass() {
  auto* c = vclassSpawnOf<vtextClassRec>(vtextGetDefaultClass());
  vclassSetName(c, vscribeLiteral("vtextitemText"));
  c->insertText = [](vtext* t, vtextSelection* s, const char* chars, std::int32_t n) {
    if (refused(t)) return;
    // Nothing at all rather than a selection replaced by nothing.
    const std::int32_t kept = fitting(t, s, n);
    // When n > 0 but no room is left, nothing is inserted and the selection is left in place; n ==
    // 0 still reaches the base so that a selection can be replaced by nothing.
    if (kept > 0 || n == 0) textSuper()->insertText(t, s, chars, kept);
  };
  // Deletion only shortens the text, so it skips the length limit and checks only whether the item
  // is modifiable.
  c->deleteSelection = [](vtext* t, vtextSelection* s) {
    if (!refused(t)) textSuper()->deleteSelection(t, s);
  };
  c->prepareRuler = prepareRuler;
  c->prepareStyle = prepareStyle;
  return c;
}

// ---- the text's ruler and style

void adoptRuler(vtext* t) {
  // An existing default ruler keeps its attributes and is only marked MANAGED, so prepareRuler
  // will start writing its right indent.
  if (t->defaultRuler) {
    t->defaultRuler->flags |= vtextitemMANAGED;
    return;
  }
  // A missing ruler becomes a clone of the module prototype (Wrap off), flagged OWNED as well as
  // MANAGED.
  auto* r = static_cast<vtextRuler*>(vobjectClone(module()->defaultRuler));
  r->flags |= vtextRulerOWNED | vtextitemMANAGED;
  vtextSetDefaultRuler(t, r);
}

// Does the same as adoptRuler for the current style, adding the KEPT flag in both cases.
void adoptStyle(vtext* t) {
  if (t->currentStyle) {
    t->currentStyle->flags |= vtextitemMANAGED | vtextStyleKEPT;
    return;
  }
  vtextStyle* s = vtextStyleClone(module()->defaultStyle);
  s->flags |= vtextStyleOWNED | vtextitemMANAGED | vtextStyleKEPT;
  vtextSetCurrentStyle(t, s);
}

// The base installs the text first. A text already owned by another item is only repointed here,
// and its ruler and style are not adopted. A text with no owner, or owned by this item, gets a
// managed ruler and style before its client is set.
void setText(vtextview* view, vtext* t) {
  super()->setText(view, t);
  if (!t) return;
  vtextitem* item = asItem(view);
  if (ownerOf(t) && ownerOf(t) != item) {
    t->client = reinterpret_cast<std::uintptr_t>(item);
    return;
  }
  adoptRuler(t);
  adoptStyle(t);
  t->client = reinterpret_cast<std::uintptr_t>(item);
}

// Uses the class chosen by copyInit while one is pending, and the module's text class otherwise.
vtext* createText(vtextitem*) {
  vclass* cls = module()->pendingTextClass ? module()->pendingTextClass : module()->textClass;
  return static_cast<vtext*>(vinstanceCreate(cls));
}

// A new text of the item's own, its layout held until installed, with a
// caret at 0.
void installNewText(vtextitem* item, vtext* t) {
  // The text is frozen so that installing it and adopting its ruler and style cause no layout. It
  // is thawed only once installed, and then gets a fresh selection collapsed at 0.
  t->mode |= vtextMODE_FROZEN;
  vtextviewClassOf(item)->setText(item, t);
  vtextThawUpdates(t);
  vtextSelection* s = vtextCreateSelection(t);
  vtextviewSetSelection(item, s);
  vtextSetSelectionRange(t, s, 0, 0);
}

// ---- the slots

void init(vinstance* self) {
  // The text comes from the class's createText, so a subclass's override is used. The item starts
  // modifiable, selectable and multi-line with no limit, bordered, with left margin 2 and right
  // margin 0, and horizontal scrolling allowed.
  super()->init(self);
  vtextitem* item = asItem(self);
  item->modifiable = 1;
  vtextitemSetSelectable(item, 1);
  item->oneLine = 0;
  item->maxChars = 0;
  installNewText(item, vtextitemClassOf(item)->createText(item));
  vdialogSetItemBorder(item, 1);
  item->rightMargin = 0;
  item->leftMargin = 2;
  item->textViewFlags &= std::uint16_t(~vtextviewNO_HORZ_SCROLL);
}

// The text and selection are read before the base destroy runs. The selection is then destroyed
// before the text it belongs to.
void destroy(vinstance* self) {
  vtextitem* item = asItem(self);
  vtext* t = item->text;
  vtextSelection* s = item->selection;
  super()->destroy(self);
  if (t) {
    if (s) vtextDestroySelection(t, s);
    vtextDestroy(t);
  }
}

// The destination's own text and selection are remembered, because the view's copy leaves it
// sharing the source's text.
void copy(vobject* source, vobject* destination) {
  vtextitem* from = asItem(source);
  vtextitem* to = asItem(destination);
  vtext* kept = to->text;
  vtextSelection* keptSelection = to->selection;
  super()->copy(source, destination);
  if (from->text) {
    // Installing the source's text in the destination repoints its client, so the source is made
    // its owner again.
    from->text->client = reinterpret_cast<std::uintptr_t>(from);
    if (!kept) {
      // A destination that had no text gets a new one, of the class createText picks, with a
      // selection.
      kept = vtextitemClassOf(to)->createText(to);
      keptSelection = vtextCreateSelection(kept);
    }
    // The view's copy shared the source's text: the item keeps its own.
    vtextviewClassOf(to)->setText(to, kept);
    to->selection = keptSelection;
    // The source text's contents are copied into the destination's own text through that text's
    // class, and the text is then tied to the destination.
    vclassRec<vobjectClassRec>(kept)->copy(from->text, kept);
    kept->client = reinterpret_cast<std::uintptr_t>(to);
    if (from->selection) vtextSetSelectionRange(kept, keptSelection, from->selection->start, from->selection->end);
  }
  to->modifiable = from->modifiable;
  vtextitemSetSelectable(to, from->selectable);
  to->oneLine = from->oneLine;
  to->maxChars = from->maxChars;
  vdialogItemClassOf(to)->setFocusable(to, (from->flags & vdialogItemFOCUSABLE) != 0);
}

// init runs with pendingTextClass set, so the destination's new text matches the source's text
// class; the field is cleared before copy, which then reuses that text.
void copyInit(vobject* source, vobject* destination) {
  Module* m = module();
  m->pendingTextClass = asItem(source)->text ? asItem(source)->text->cls : nullptr;
  vclassRec<vobjectClassRec>(source)->init(destination);
  m->pendingTextClass = nullptr;
  vclassRec<vobjectClassRec>(source)->copy(source, destination);
}

// The flags are reset to the same defaults as init before the resource may override them;
// focusability then follows Selectable.
void loadInit(vobject* self, vresource resource) {
  super()->loadInit(self, resource);
  vtextitem* item = asItem(self);
  item->modifiable = 1;
  item->selectable = 1;
  item->oneLine = 0;
  item->maxChars = 0;
  // Justification and Wrap are read here but applied only when no DefaultRuler was stored; zero
  // leaves the clone's values.
  std::int32_t justification = 0, wrap = 0;
  int flag = 0;
  vresourceTestGetInteger(resource, N("Justification"), &justification);
  vresourceTestGetInteger(resource, N("Wrap"), &wrap);
  if (vresourceTestGetBoolean(resource, N("OneLine"), &flag)) item->oneLine = flag != 0;
  if (vresourceTestGetBoolean(resource, N("Modifyable"), &flag)) item->modifiable = flag != 0;
  if (vresourceTestGetBoolean(resource, N("Selectable"), &flag)) item->selectable = flag != 0;
  vdialogItemClassOf(item)->setFocusable(item, item->selectable);
  vresource child;
  // The Text entry is loaded as a text when present; otherwise a new text comes from the class.
  vtext* t = vresourceTestGet(resource, vname_Text, &child) ? static_cast<vtext*>(_vobjectLoadOfClass(child, vtextGetDefaultClass()))
                                                           : vtextitemClassOf(item)->createText(item);
  t->mode |= vtextMODE_FROZEN;
  if (vresourceTestGet(resource, N("DefaultRuler"), &child)) {
    auto* r = static_cast<vtextRuler*>(_vobjectLoadOfClass(child, vtextGetRulerClass()));
    // A stored ruler is taken whole and marked managed, so its right indent is derived again on
    // preparation.
    r->flags |= vtextRulerOWNED | vtextitemMANAGED;
    vtextSetDefaultRuler(t, r);
  } else {
    adoptRuler(t);
    if (justification) vtextRulerSetJustification(t->defaultRuler, justification);
    if (wrap) vtextRulerSetBooleanAttr(t->defaultRuler, N("Wrap"), 1);
  }
  adoptStyle(t);
  // Unlike installNewText, the selection is made before the thaw and is not explicitly set to a
  // range.
  vtextviewClassOf(item)->setText(item, t);
  vtextSelection* s = vtextCreateSelection(t);
  vtextviewSetSelection(item, s);
  vtextThawUpdates(t);
}

// Stores the three flags, then the text. Attributes that prepareRuler and prepareStyle derive are
// removed from the managed ruler and style first, so they are not saved.
void store(vobject* self, vresource resource) {
  super()->store(self, resource);
  vtextitem* item = asItem(self);
  vresourceSetBoolean(resource, N("OneLine"), item->oneLine);
  vresourceSetBoolean(resource, N("Modifyable"), item->modifiable);
  vresourceSetBoolean(resource, N("Selectable"), item->selectable);
  vtext* t = item->text;
  if (!t) return;
  // The derived attributes are made again from the item when loaded.
  if (vtextRuler* r = t->defaultRuler) {
    if ((r->flags & vtextitemMANAGED) && vtextRulerFindAttr(&r->attributes, N("RightIndent")))
      vtextRulerRemoveAttr(&r->attributes, N("RightIndent"));
    // The ruler is stored only when what remains differs from the prototype. A ruler holding only
    // Wrap off is not stored, and loadInit then clones the prototype again.
    if (!vtextRulerEqualAttrSet(&r->attributes, &module()->defaultRuler->attributes))
      vclassRec<vobjectClassRec>(r)->store(r, vresourceCreate(resource, N("DefaultRuler"), vresDICTIONARY));
  }
  if (vtextStyle* s = t->currentStyle)
    if ((s->flags & vtextitemMANAGED) && vtextRulerFindAttr(&s->attributes, vname_Font))
      vtextRulerRemoveAttr(&s->attributes, vname_Font);
  vclassRec<vobjectClassRec>(t)->store(t, vresourceCreate(resource, vname_Text, vresDICTIONARY));
}

// Which selectors a mode lets through: 3 both, 1 selectable only, else none.
bool gated(vtextitem* item, int selector) {
  int mode = (item->modifiable ? 2 : 0) + (item->selectable ? 1 : 0);
  if (mode == 3) return false;
  if (mode == 1) {
    static constexpr int kRefused[] = {21, 23, 24, 37, 38, 40, 42, 43, 44, 45, 48, 50, 51, 53, 54, 55, 56};
    return std::find(std::begin(kRefused), std::end(kRefused), selector) != std::end(kRefused) ||
           (selector >= 60 && selector <= 65);
  }
  return selector == 3 || (selector >= 8 && selector <= 17) || (selector >= 21 && selector <= 24) ||
         (selector >= 29 && selector <= 67);
}

int issueSelector(vobject* self, int selector, vdict* context) {
  // A gated selector returns 0 without reaching the base.
  if (gated(asItem(self), selector)) return 0;
  return super()->issueSelector(self, selector, context);
}

int keyDown(vdialogItem* self, vevent* e) {
  vtextitem* item = asItem(self);
  std::uint32_t symbol = veventGetKey(e);
  // This key symbol returns 0 at once in every mode, without reaching the base.
  if (symbol == 0xFC09) return 0;
  // Only a one-line, modifiable item turns either of these symbols into a notifyClient call with 3
  // and consumes the key.
  if ((symbol == 0xFC0D || symbol == 0xFC8D) && item->oneLine && item->modifiable) {
    vtextviewClassOf(item)->notifyClient(item, e, 3);  // instead of a line break
    return 1;
  }
  // The blank is bound to "Select" for buttons and toggles; in a field that
  // takes typing it is text.
  if (item->modifiable && veventGetCharacter(e) == ' ' && veventGetBinding(e) == vname_Select &&
      (veventGetModifiers(e) & (veventMOD_CONTROL | veventMOD_COMMAND)) == 0 && item->text && item->selection) {
    vtextviewTypeChar(item, ' ');
    return 1;
  }
  return super()->keyDown(self, e);
}

// A non-selectable item declines Select and Drag presses inside its text area (right and bottom
// edges excluded). Presses elsewhere, and other bindings, go to the base.
int buttonDown(vdialogItem* self, vevent* e) {
  vtextitem* item = asItem(self);
  const vrect* a = vtextviewGetTextArea(item);
  int x = veventGetX(e), y = veventGetY(e);
  vname role = veventGetBinding(e);
  if (!item->selectable && x >= a->x && x < a->x + a->width && y >= a->y && y < a->y + a->height &&
      (role == vname_Select || role == vname_Drag))
    return 0;
  return super()->buttonDown(self, e);
}

void focus(vdialogItem* self) {
  vtextitem* item = asItem(self);
  vdialogItemList* list = item->owner;
  // Reaching the item by forward or backward traversal selects the whole text, unless it is
  // already fully selected; this happens before the base focus.
  if (item->text && item->selection && list && (list->flags & (vdialogItemListFORWARD | vdialogItemListBACKWARD)) &&
      !(item->selection->start == 0 && item->selection->end == item->text->length))
    vtextSetSelectionRange(item->text, item->selection, 0, item->text->length);
  super()->focus(self);
}

void unfocus(vdialogItem* self) {
  vtextitem* item = asItem(self);
  super()->unfocus(self);
  // After the base unfocus, the selection collapses to 0 only when the list's focus has moved to
  // another item.
  if (item->text && item->selection && item->owner && vdialogItemListGetFocusItem(item->owner) != item &&
      (item->selection->start != 0 || item->selection->end != 0))
    vtextSetSelectionRange(item->text, item->selection, 0, 0);
}

// The font height is in 16.16 fixed point; adding half a unit before shifting rounds to the
// nearest pixel, so 13.5 becomes 14.
int roundedHeight(vtextitem* item) { return int((vfontGetHeight(vdialogDetermineItemFont(item)) + 0x8000) >> 16); }

// Only one-line items are adjusted. An empty text adds one line to the height, and the Win95 look
// asks for at least 1.5 lines rounded up: a 13-pixel line gives (156 + 7) / 8 = 20.
void minSize(vdialogItem* self, int* w, int* h) {
  super()->minSize(self, w, h);
  vtextitem* item = asItem(self);
  if (!item->oneLine) return;
  int line = roundedHeight(item);
  if (!item->text || item->text->length == 0) *h += line;
  if (lookId() == vlafWIN95) *h = std::max(*h, (line * 12 + 7) / 8);
}

void naturalSize(vdialogItem* self, int* w, int* h) {
  super()->naturalSize(self, w, h);
  // The width is kept to at least two rounded character widths of the item's font.
  vfixed cw = vfontGetCharWidth(vdialogDetermineItemFont(self));
  *w = std::max(*w, 2 * int((cw + 0x8000) >> 16));
}

// A text without a style gets a managed one, so the relayout that follows lets prepareStyle put
// the new font in; a style that is not managed is left as it is.
void setFont(vdialogItem* self, vfont* font) {
  super()->setFont(self, font);
  vtextitem* item = asItem(self);
  if (!item->text) return;
  if (!item->text->currentStyle) adoptStyle(item->text);
  if (item->text->currentStyle->flags & vtextitemMANAGED) relayout(item);
}

// A resize lays the text out again only when it is justified (value > 0) or wraps.
void setRect(vdialogItem* self, const vrect* r) {
  super()->setRect(self, r);
  vtextitem* item = asItem(self);
  vtextRuler* ruler = item->text ? item->text->defaultRuler : nullptr;
  if (ruler && (vtextRulerGetJustification(ruler) > 0 || vtextRulerGetBooleanAttr(ruler, N("Wrap")) == 1)) relayout(item);
}

void open(vdialogItem* self) {
  super()->open(self);
  relayout(asItem(self));
}

// A non-selectable item draws no caret. Open Look uses the base shape, and every other look fills
// the caret rectangle.
void drawCaretShape(vtextview* view, const vrect* r) {
  if (!asItem(view)->selectable) return;
  if (lookId() == vlafOPEN_LOOK) return super()->drawCaretShape(view, r);
  vdrawRectFill(r->x, r->y, r->width, r->height);
}

// Open Look frames a one-line item with a line along its lower edge only.
void drawBorder(vtextview* view, const vrect* r) {
  if (lookId() != vlafOPEN_LOOK) return super()->drawBorder(view, r);
  vtextitem* item = asItem(view);
  // In Open Look, a one-line frame is cut to 1 pixel high, or 2 in 3D. 3D draws a shaded frame,
  // and the flat look either fills a 1-pixel line or frames the whole rectangle. The graphics
  // state is saved around the drawing.
  bool threeD = (vlafGetCurrent()->flags & vlaf3D) != 0;
  vrect frame = *r;
  if (item->oneLine) frame.height = std::int16_t(threeD ? 2 : 1);
  vdrawGSave();
  vdrawSetLineWidth(1);
  if (threeD) {
    vdrawRectsFrameShaded(&frame, 1, nullptr, vdialogGetItemColor(item, 6), vdialogGetItemColor(item, 4));
  } else {
    vdrawSetColor(vdialogGetItemColor(item, 0));
    if (item->oneLine)
      vdrawRectFill(frame.x, frame.y, frame.width, 1);
    else
      vdrawFrameRects(&frame, 1);
  }
  vdrawGRestore();
}

// A new inherited font lays a text whose style follows the item out again.
void inheritedChanged(vobject* self, vname name, vdict* values) {
  vtextitem* item = asItem(self);
  if (name == vname_Font && vdictGet(values, vname_OldValue) != vdictGet(values, vname_Value) && item->text &&
      item->text->currentStyle && (item->text->currentStyle->flags & vtextitemMANAGED))
    relayout(item);
  super()->reserved8(self, name, values);
}

// A read-only item without a border or bars lets its owner's background show.
void drawBackground(vtextview* view, const vrect* r) {
  // Any of modifiable, a border, a horizontal bar or a vertical bar makes the base paint the
  // background.
  vtextitem* item = asItem(view);
  if (item->modifiable || (item->flags & vdialogItemBORDER) || item->horzBar || item->vertBar)
    super()->drawBackground(view, r);
}

// A read-only, borderless item in the Windows look draws on its owner's
// background, in the scheme's foreground unless it has a colour of its own:
// the class defaults are put aside while the view draws.
void draw(vdialogItem* self) {
  vtextitem* item = asItem(self);
  if (lookId() != vlafWINDOWS || item->modifiable || (item->flags & vdialogItemBORDER)) return super()->draw(self);
  // The colours are cleared on the class record, which every item of the class shares, so both the
  // normal path and the exception path put them back.
  auto* cls = vclassRec<vdialogItemClassRec>(item);
  vcolor* background = cls->background;
  vcolor* foreground = cls->foreground;
  // The foreground is cleared only for an enabled item without a foreground attribute of its own;
  // in that case, scheme colour 0 is set before drawing.
  bool plainForeground = (item->flags & vdialogItemENABLED) && !(item->attributes && item->attributes->foreground);
  cls->background = nullptr;
  if (plainForeground) cls->foreground = nullptr;
  auto restore = [&] {
    cls->background = background;
    cls->foreground = foreground;
  };
  vdrawGSave();
  vexGuard(
      [&] {
        if (plainForeground) vdrawSetColor(vdialogGetItemColor(item, 0));
        super()->draw(self);
      },
      [&](vexHandler&) {
        vdrawGRestore();
        restore();
        _vexGenerate(nullptr, vexEnd);
      });
  vdrawGRestore();
  restore();
}

// An item not yet given its size shows nothing: scrolling it to a caret
// would leave its text out of sight once it is sized.
void showCaret(vtextitem* item) {
  // A text area with zero width or height is skipped entirely.
  const vrect* area = vtextviewGetTextArea(item);
  if (item->selection && area->width > 0 && area->height > 0) vtextviewClassOf(item)->showSelection(item, 24);
}

// Steps of replacing the whole text: modifiable for the time, the caret
// after the new text only in a modifiable item. The view is scrolled back
// to the start first, so no offset of a longer old text hides a new one
// that fits, then to the caret.
void replaceText(vtextitem* item, const char* chars, std::int32_t n) {
  vtext* t = item->text;
  if (!t) return;
  vtextSelection* work = vtextCreateSelection(t);
  std::int32_t wasModifiable = item->modifiable;
  item->modifiable = 1;
  ++replacing;
  vexGuard(
      [&] {
        if (item->selection && item->selection->end != 0) vtextSetSelectionRange(t, item->selection, 0, 0);
        showCaret(item);
        if (t->length) vtextSetSelectionRange(t, work, 0, t->length);
        vtextInsertText(t, work, chars, n);
      },
      [&](vexHandler&) {
        vtextDestroySelection(t, work);
        item->modifiable = wasModifiable;
        --replacing;
        _vexGenerate(nullptr, vexEnd);
      });
  --replacing;
  vtextDestroySelection(t, work);
  // The caret goes after the new text only in a modifiable item and only when something was
  // inserted; otherwise it stays at 0.
  if (wasModifiable && n > 0 && item->selection) vtextSetSelectionRange(t, item->selection, t->length, t->length);
  item->modifiable = wasModifiable;
  showCaret(item);
  // A read-only, borderless item paints no background of its own, so it is invalidated to have its
  // owner repaint behind the new text.
  if (!item->modifiable && !(item->flags & vdialogItemBORDER)) vdialogInvalItem(item, 0);
}

void setTextChars(vtextitem* item, const char* chars) {
  // A null string clears the text, like an empty one.
  if (!chars) chars = "";
  replaceText(item, chars, std::int32_t(std::strlen(chars)));
}

void setTextScribe(vtextitem* item, vscribe* scribe) {
  // The string made from the scribe is freed on both the normal path and the exception path.
  char* chars = vscribeCreateString(scribe);
  vexGuard([&] { replaceText(item, chars, std::int32_t(std::strlen(chars))); },
           [&](vexHandler&) {
             vscribeFreeString(chars);
             _vexGenerate(nullptr, vexEnd);
           });
  vscribeFreeString(chars);
}

// Frees only the prototype style and ruler; it does nothing when no state was bound.
void exitContext() {
  auto* m = static_cast<Module*>(*moduleSlot);
  if (!m) return;
  vtextStyleDestroy(m->defaultStyle);
  vinstanceDestroy(m->defaultRuler);
}

Module* module() {
  // Later calls return the bound state, so classes and prototypes are made only once per module
  // context.
  if (auto* bound = vmoduleState<Module>(moduleSlot)) return bound;
  for (const char* tag : {"OneLine", "Selectable", "Modifyable", "Modifiable"}) vnameInternLiteral(tag);
  auto* m = static_cast<Module*>(vmoduleBindSlot(moduleSlot, sizeof(Module)));
  *m = Module{};
  auto* c = vclassSpawnOf<vtextitemClassRec>(super());
  vclassSetName(c, vscribeLiteral("vtextitem"));
  c->instanceSize = sizeof(vtextitem);
  c->init = init;
  c->destroy = destroy;
  c->copy = copy;
  c->copyInit = copyInit;
  c->loadInit = loadInit;
  c->store = store;
  c->issueSelector = issueSelector;
  c->keyDown = keyDown;
  c->buttonDown = buttonDown;
  c->focus = focus;
  c->unfocus = unfocus;
  c->minSize = minSize;
  c->naturalSize = naturalSize;
  c->setFont = setFont;
  c->setRect = setRect;
  c->open = open;
  c->draw = draw;
  // An item that cannot be selected offers an input method no room.
  c->inputRect = [](vtextview* v, vrect* out) {
    // A non-selectable item reports an empty rectangle; a selectable one reports whatever the base
    // gives.
    if (asItem(v)->selectable) return super()->inputRect(v, out);
    *out = vrect{};
  };
  // A one-line field keeps a paste up to its first line end: lines past
  // it would be out of sight, yet Return would read them run together.
  c->pasteLength = [](vtextview* v, const char* chars, std::int32_t length) {
    // For a one-line item, "ab\ncd" with length 5 gives 2; text with no line end keeps its full
    // length.
    if (!asItem(v)->oneLine) return length;
    std::int32_t n = 0;
    while (n < length && chars[n] != '\n' && chars[n] != '\r') ++n;
    return n;
  };
  c->drawBackground = drawBackground;
  c->drawBorder = drawBorder;
  c->reserved8 = inheritedChanged;
  c->drawCaretShape = drawCaretShape;
  c->setText = setText;
  c->setTextChars = setTextChars;
  c->setTextScribe = setTextScribe;
  c->createText = createText;
  m->itemClass = c;
  // These plain object classes are spawned from the default object class and given the style and
  // ruler names.
  for (auto [cls, name] : {std::pair{&m->styleClass, "vtextitemTextStyle"}, std::pair{&m->rulerClass, "vtextitemTextRuler"}}) {
    *cls = vclassSpawnOf<vobjectClassRec>(vobjectGetDefaultClass());
    vclassSetName(*cls, vscribeLiteral(name));
  }
  m->textClass = makeTextClass();
  // The prototypes are marked MANAGED, so every clone made by adoptRuler or adoptStyle carries the
  // flag.
  m->defaultStyle = vtextStyleCreate();
  m->defaultStyle->flags |= vtextitemMANAGED;
  m->defaultRuler = vtextRulerCreate();
  vtextRulerSetBooleanAttr(m->defaultRuler, N("Wrap"), 0);
  m->defaultRuler->flags |= vtextitemMANAGED;
  vmoduleAddContextExitProc(exitContext);
  return m;
}

std::string_view wholeText(vtextitem* item, std::string& buffer) {
  // The buffer is sized to the text's length and filled from position 0; an item without text
  // yields an empty view.
  buffer.assign(std::size_t(item->text ? item->text->length : 0), '\0');
  if (!buffer.empty()) vtextGetChars(item->text, 0, item->text->length, buffer.data(), std::int32_t(buffer.size()) + 1);
  return buffer;
}

// Blanks may follow the number, nothing else.
void onlyBlanksAfter(const std::string& text, const char* end, const char* message) {
  // Any character other than white space after the parsed number raises vexNumSyntaxClass with the
  // message: "12 " passes, "12a" raises.
  for (const char* p = end; p < text.data() + text.size(); ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) vexGenerateMessage(&vexNumSyntaxClass, message);
}

}  // namespace

// Every public entry point goes through module(), so the first call of any of them sets the module
// up.
vtextitemClassRec* vtextitemGetDefaultClass() { return module()->itemClass; }
vtextClassRec* vtextitemGetTextClass() { return module()->textClass; }
vtextitem* vtextitemCreate() { return asItem(vinstanceCreate(vtextitemGetDefaultClass())); }
void vtextitemStartup() { module(); }

// Unlike vtextitemSetSelectable, this leaves focusability unchanged.
void vtextitemSetModifiable(vtextitem* item, int on) { item->modifiable = on != 0; }

void vtextitemSetSelectable(vtextitem* item, int on) {
  item->selectable = on != 0;
  vdialogItemClassOf(item)->setFocusable(item, on != 0);
}

void vtextitemSetOneLine(vtextitem* item, int on) { item->oneLine = on != 0; }
// A negative maximum becomes 0, which fitting treats as no limit.
void vtextitemSetMaxChars(vtextitem* item, std::int32_t max) { item->maxChars = std::max<std::int32_t>(0, max); }

// The item loses its border and horizontal scrolling, gets right margin 3, and becomes
// unselectable (and so unfocusable) and read-only.
void vtextitemMakeStatic(vtextitem* item) {
  vdialogSetItemBorder(item, 0);
  item->rightMargin = 3;
  item->textViewFlags |= vtextviewNO_HORZ_SCROLL;
  vtextitemSetSelectable(item, 0);
  vtextitemSetModifiable(item, 0);
}

// on == -1 removes the Wrap attribute, 1 turns wrapping on, and any other value turns it off (2
// acts like 0). A text without a ruler adopts one unless on is 0. A ruler already in the requested
// state returns early, except for -1.
void vtextitemSetWrap(vtextitem* item, int on) {
  if (!item->text) return;
  vtextRuler* r = item->text->defaultRuler;
  if (!r) {
    if (on == 0) return;
    adoptRuler(item->text);
    r = item->text->defaultRuler;
  } else if ((vtextRulerGetBooleanAttr(r, N("Wrap")) == 1) == (on == 1) && on != -1) {
    return;
  }
  if (on == -1) {
    if (vtextRulerFindAttr(&r->attributes, N("Wrap"))) vtextRulerRemoveAttr(&r->attributes, N("Wrap"));
  } else {
    vtextRulerSetBooleanAttr(r, N("Wrap"), on == 1);
  }
  relayout(item);
}

int vtextitemGetWrap(vtextitem* item) {
  vtextRuler* r = item->text ? item->text->defaultRuler : nullptr;
  // Reports 1 only when the Wrap attribute reads exactly 1.
  return r && vtextRulerGetBooleanAttr(r, N("Wrap")) == 1;
}

// Without a ruler, 0 and -1 do nothing, and any other value adopts a ruler first. An unchanged
// value returns before any relayout.
void vtextitemSetJustification(vtextitem* item, int justification) {
  if (!item->text) return;
  vtextRuler* r = item->text->defaultRuler;
  if (!r) {
    if (justification == 0 || justification == -1) return;
    adoptRuler(item->text);
    r = item->text->defaultRuler;
  } else if (vtextRulerGetJustification(r) == justification) {
    return;
  }
  vtextRulerSetJustification(r, justification);
  relayout(item);
}

int vtextitemGetJustification(vtextitem* item) {
  vtextRuler* r = item->text ? item->text->defaultRuler : nullptr;
  // A negative justification is reported as 0, the same as no ruler.
  return r ? std::max(0, vtextRulerGetJustification(r)) : 0;
}

// A non-positive size writes nothing and returns 0. Otherwise at most size - 1 characters are
// copied and terminated: length 10 with size 4 copies 3 and returns 3.
std::int32_t vtextitemCopyText(vtextitem* item, char* buffer, std::int32_t size) {
  if (size <= 0) return 0;
  std::int32_t n = item->text ? std::min(item->text->length, size - 1) : 0;
  if (n > 0) vtextGetChars(item->text, 0, n, buffer, size);
  buffer[n] = '\0';
  return n;
}

char* vtextitemGetString(vtextitem* item) {
  std::int32_t n = item->text ? item->text->length : 0;
  // Room is allocated for the whole text plus a terminator, so the copy is never cut short.
  auto* out = static_cast<char*>(vmemAlloc(std::size_t(n) + 1));
  vtextitemCopyText(item, out, n + 1);
  return out;
}

vscribe* vtextitemGetTextScribe(vtextitem* item) {
  std::string buffer;
  wholeText(item, buffer);
  // The string is sized to the text's length and filled without a terminator.
  vstr* s = vstrAllocSized(buffer.size());
  std::memcpy(s, buffer.data(), buffer.size());
  return vstrScribe(s);
}

std::int32_t vtextitemGetInteger(vtextitem* item) {
  std::string text;
  wholeText(item, text);
  const char* end = nullptr;
  // The whole text is parsed, and any trailing blanks are allowed after the integer.
  std::int32_t value = vnumParseInteger(text.data(), std::int32_t(text.size()), &end);
  onlyBlanksAfter(text, end, "Extra text after integer.");
  return value;
}

double vtextitemGetFloat(vtextitem* item) {
  std::string text;
  wholeText(item, text);
  const char* end = nullptr;
  // The same as for the integer: the whole text is parsed, and only blanks may follow the number.
  double value = vnumParseFloat(text.data(), std::int32_t(text.size()), &end);
  onlyBlanksAfter(text, end, "Extra text after float.");
  return value;
}
