// The combo box's two children: the entry box that shows and takes the
// value, and the choice box that lists the values.
#include <algorithm>
#include <cstring>

#include "fw/gui/graphics/draw.h"
#include "fw/widgets/controls/combobox.h"
#include "fw/widgets/controls/combobox_internal.h"
#include "fw/widgets/look/laf.h"

namespace {

// Class record of the combo box, through which the helpers below dispatch so that a subclass's
// slots take part.
vcomboboxStandardClassRec* rec(vcomboboxStandard* c) { return vcomboboxClassOf(c); }
int lookId() { return vlafGetCurrent()->id; }
bool has(const vcomboboxStandard* c, std::uint32_t bit) { return (c->comboFlags & bit) != 0; }
// Routes a combo notice through the class's notifyCombo slot rather than straight to a client, so
// an overriding subclass sees every code sent from here.
void notifyCombo(vcomboboxStandard* c, vevent* e, int code) { rec(c)->notifyCombo(c, e, code); }

// ---- The entry box.

vtextitemClassRec* entrySuper() { return vtextitemGetDefaultClass(); }

// The value size inside the insets and the frame; the measured value
// height already keeps an empty entry a line high.
void entryMinSize(vdialogItem* self, int* w, int* h) {
  // Outside a standard combo box the entry sizes itself as a plain text item.
  vcomboboxStandard* c = _vcomboboxFindStandard(self);
  if (!c) return entrySuper()->minSize(self, w, h);
  // Starts from the text view's size, passing over the text item's own minSize, then adds the
  // value's size and the view's margins.
  vtextviewGetDefaultClass()->minSize(self, w, h);
  auto* e = static_cast<vtextview*>(self);
  *w += e->leftMargin + c->valueWidth;
  *h += e->rightMargin + c->valueHeight;
  // Under the Win95 look the height is at least one and a half value heights, rounded up: a
  // valueHeight of 13 gives (156 + 7) / 8 = 20, and one of 16 gives 24.
  if (lookId() == vlafWIN95) *h = std::max(*h, (c->valueHeight * 12 + 7) / 8);
}

void entryNotify(vtextview* view, vevent* e, int reason) {
  vcomboboxStandard* c = _vcomboboxFindStandard(view);
  // Only a modifiable combo box takes typed text: the entry's text is copied into the current
  // value first, so that both branches below work on what was typed.
  if (c && has(c, vcomboboxMODIFYABLE)) {
    vcomboboxValueSetText(c->current, vtextitemGetTextScribe(static_cast<vtextitem*>(view)));
    // True only when the combo box itself is the focus item of the list that owns it.
    bool focused = c->owner && c->owner->focus >= 0 && vdialogItemListAt(c->owner, c->owner->focus) == c;
    if (reason == 3 && !focused) {
      // Commit comes before showValue, so the value shown and reported as SHOWN is the committed
      // one.
      rec(c)->commit(c, c->current);
      notifyCombo(c, e, vcomboboxCOMMITTING);
      rec(c)->showValue(c, c->current);
      notifyCombo(c, e, vcomboboxSHOWN);
    } else if (reason == 5 && e) {
      // The selected index is read before and after the typed update, so SELECTION is reported
      // only when typing moved it.
      int before = rec(c)->getSelectedIndex(c);
      _vcomboboxTypedUpdating(c, c->current);
      if (rec(c)->getSelectedIndex(c) != before) notifyCombo(c, e, vcomboboxSELECTION);
      rec(c)->showValue(c, c->current);
      notifyCombo(c, e, vcomboboxSHOWN);
    }
  }
  // The text item's own handling runs after the combo's, for every reason and also when the entry
  // is not in a combo box.
  entrySuper()->notifyClient(view, e, reason);
}

void entryDrawCaret(vtextview* view, int phase) {
  // A read-only entry never draws a caret.
  if (static_cast<vtextitem*>(view)->modifiable) entrySuper()->drawCaret(view, phase);
}

// The whole new text selected; a read-only entry keeps its line height
// with a line feed in place of nothing.
void entrySetTextChars(vtextitem* item, const char* chars) {
  vtext* t = item->text;
  // An entry without a text object is left unchanged.
  if (!t) return;
  if (!chars) chars = "";
  if (!*chars && !item->modifiable) chars = "\n";
  // Highlight change 1 here and 2 at the end bracket the edit; the error path also makes the
  // closing call, so the pair holds on failure.
  vtextviewClassOf(item)->changeHighlight(item, 1);
  // A separate working selection spans the whole text for the replacement; restore destroys it on
  // both the normal and the error path.
  vtextSelection* work = vtextCreateSelection(t);
  std::int32_t wasModifiable = item->modifiable;
  item->modifiable = 1;  // the text's own guard would refuse a read-only entry
  auto restore = [&] {
    item->modifiable = wasModifiable;
    vtextDestroySelection(t, work);
  };
  vexGuard(
      [&] {
        // The item's own selection is collapsed to offset 0 first, so it holds no range inside the
        // text being replaced.
        if (item->selection) vtextSetSelectionRange(t, item->selection, 0, 0);
        vtextSetSelectionRange(t, work, 0, t->length);
        vtextInsertText(t, work, chars, std::int32_t(std::strlen(chars)));
      },
      [&](vexHandler&) {
        // On an exception the modifiable flag and the working selection are put back and the
        // highlight bracket closed before _vexGenerate hands it on.
        restore();
        vtextviewClassOf(item)->changeHighlight(item, 2);
        _vexGenerate(nullptr, vexEnd);
      });
  restore();
  if (item->selection) {
    // After the insert the length is that of the new text, so the item's selection covers exactly
    // the new value.
    vtextSetSelectionRange(t, item->selection, 0, t->length);
    // From the start: no offset of a longer old text hides the new one.
    vtextviewClassOf(item)->showSelection(item, 8);
  }
  // A read-only entry without a border is invalidated as a whole.
  if (!item->modifiable && !(item->flags & vdialogItemBORDER)) vdialogInvalItem(item, 0);
  vtextviewClassOf(item)->changeHighlight(item, 2);
}

void frameInColour(vdialogItem* item, const vrect* r, int index) {
  // The graphics state is saved and restored so the colour set for the frame does not carry into
  // later drawing.
  vdrawGSave();
  vdrawSetColor(vdialogGetItemColor(item, index));
  vdrawRectsFrame(r, 1);
  vdrawGRestore();
}

// Windows: a line in the border colour; CUA: a doubly sunken frame.
void entryDrawBorder(vtextview* view, const vrect* r) {
  int look = lookId();
  // The Windows look gets a flat frame in the item's colour 16; every look but Windows and CUA
  // keeps the text item's border.
  if (look == vlafWINDOWS) return frameInColour(view, r, 16);
  if (look != vlafCUA) return entrySuper()->drawBorder(view, r);
  vcolor* dark = vdialogGetItemColor(view, 4);
  vcolor* light = vdialogGetItemColor(view, 6);
  vdrawRectsFrameShaded(r, 1, nullptr, light, dark);
  // The second frame sits one pixel inside the first with light and dark swapped: for r = (0, 0,
  // 50, 20) it is (1, 1, 48, 18).
  vrect inner{std::int16_t(r->x + 1), std::int16_t(r->y + 1), std::int16_t(r->width - 2), std::int16_t(r->height - 2)};
  vdrawRectsFrameShaded(&inner, 1, nullptr, dark, light);
}

// ---- The choice box.

vlistitemClassRec* choiceSuper() { return vlistitemGetDefaultClass(); }

vcomboboxValue* cellValue(vlistview* v, std::int32_t row, std::int32_t column) {
  // The list's cells hold combo box value pointers, not strings; an empty cell gives null.
  return reinterpret_cast<vcomboboxValue*>(vlistGetCell(v->list, row, column));
}

void choiceDrawCell(vlistview* v, std::int32_t row, std::int32_t column, int, vrect* content) {
  // A cell without a value is left undrawn; a value draws itself through its own class into the
  // content rectangle.
  if (vcomboboxValue* value = cellValue(v, row, column)) vcomboboxValueClassOf(value)->draw(value, content);
}

void choiceNaturalSize(vdialogItem* self, int* w, int* h) {
  vcomboboxStandard* c = _vcomboboxFindStandard(self);
  auto* cls = vlistviewClassOf(static_cast<vlistview*>(self));
  // With this class's cellBorder 0 and step 3, a valueWidth of 80 gives a cell 2 * (0 + 3) + 80 =
  // 86 wide; outside a combo box it stays 0.
  int valueCell = c ? 2 * (cls->cellBorder + cls->step) + c->valueWidth : 0;
  // Not yet laid out, the column takes the width of the values.
  vlistsize* size = static_cast<vlistview*>(self)->size;
  // The width is set only while neither a default nor a constant column width has been given, that
  // is while both are negative.
  if (c && size && size->defaultWidth < 0 && size->constantWidth < 0)
    vlistsizeClassOf(size)->setDefaultWidth(size, valueCell);
  choiceSuper()->naturalSize(self, w, h);
  // The width from the list item's naturalSize is replaced by the value cell's, less the current
  // look's metric when a vertical bar is present and the look is not Windows.
  if (c) {
    *w = valueCell;
    if (lookId() != vlafWINDOWS && static_cast<vlistview*>(self)->vbar) *w -= vlafGetCurrent()->metric;
  }
}

void choiceDrawFrame(vlistview* v, const vrect* r) {
  // Under the Windows look the list gets the same flat frame in colour 16 as the entry.
  if (lookId() == vlafWINDOWS) return frameInColour(v, r, 16);
  choiceSuper()->drawFrame(v, r);
}

void choiceNotify(vlistview* v, int code) {
  choiceSuper()->notifyView(v, code);
  vcomboboxStandard* c = _vcomboboxFindStandard(v);
  // The box's own selecting has told its client already.
  if (!c || code != 3 || has(c, vcomboboxUPDATING)) return;
  std::int32_t row = vlistitemGetSelectedRow(static_cast<vlistitem*>(v));
  // Nothing happens when no row is selected or the selected row already holds the current value,
  // so a repeated selection is not reported twice.
  if (row < 0 || rec(c)->findValue(c, c->current) == row) return;
  rec(c)->selectIndex(c, row);
  // The selection is reported without an event, since it comes from the list's notice and not from
  // an input event.
  notifyCombo(c, nullptr, vcomboboxSELECTION);
}

}  // namespace

vtextitemClassRec* _vcomboboxMakeEntryClass() {
  // Each call spawns a new class from the text item's default class; instanceSize makes its
  // instances large enough for a vcomboboxEntrybox.
  auto* e = vclassSpawnOf<vtextitemClassRec>(vtextitemGetDefaultClass());
  vclassSetName(e, vscribeLiteral("vcomboboxEntrybox"));
  e->instanceSize = sizeof(vcomboboxEntrybox);
  e->minSize = entryMinSize;
  e->notifyClient = entryNotify;
  e->drawCaret = entryDrawCaret;
  // Unfocusing goes straight to the text view's default class, passing over the text item's level
  // as entryMinSize does.
  e->unfocus = [](vdialogItem* self) { vtextviewGetDefaultClass()->unfocus(self); };
  e->setTextChars = entrySetTextChars;
  e->drawBorder = entryDrawBorder;
  return e;
}

vlistitemClassRec* _vcomboboxMakeChoiceClass() {
  auto* b = vclassSpawnOf<vlistitemClassRec>(vlistitemGetDefaultClass());
  vclassSetName(b, vscribeLiteral("vcomboboxChoicebox"));
  b->instanceSize = sizeof(vcomboboxChoicebox);
  b->drawCell = choiceDrawCell;
  b->naturalSize = choiceNaturalSize;
  b->drawFrame = choiceDrawFrame;
  // cellBorder 0 and step 3 are the values choiceNaturalSize folds into the width of a value cell.
  b->cellBorder = 0;
  b->step = 3;
  b->notifyView = choiceNotify;
  return b;
}
