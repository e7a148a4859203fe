// The dialogs of the command road on the framework: notices for errors,
// questions, More and Wait, and the line dialog "Interact_Input" from the
// application's resource file. Each is placed 6, 6 over the root window.
#include "frontends/gui/fw_dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fw/core/event.h"
#include "fw/core/name.h"
#include "fw/core/scribe.h"
#include "fw/data/vresource.h"
#include "fw/gui/window/application.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/namedres.h"
#include "fw/core/fs.h"
#include "fw/text/selection.h"
#include "fw/text/text.h"
#include "fw/widgets/choosers/confirm.h"
#include "fw/widgets/choosers/filechsr.h"
#include "fw/widgets/choosers/notice.h"
#include "fw/widgets/controls/combobox_popdown.h"
#include "fw/widgets/look/laf.h"
#include "fw/widgets/controls/textitem.h"
#include "platform/win/user.h"
#include "frontends/gui/guiutil.h"
#include "frontends/gui/main_window.h"
#include "frontends/gui/startup.h"

namespace gui {

namespace {

constexpr int PLACE_CENTRE = 6;
constexpr std::size_t FIELD_MAX = 99;

dialog_answer answer_of(vname tag) {
  if (tag == N("Ok")) return ANSWER_OK;
  if (tag == N("Apply")) return ANSWER_APPLY;
  if (tag == N("No")) return ANSWER_NO;
  if (tag == N("Cancel")) return ANSWER_CANCEL;
  return ANSWER_CLOSE;
}

vnotice* make_notice(const char* text, const char* confirm, const char* second, bool cancel) {
  auto* n = static_cast<vnotice*>(framework_window("notice", [] { return static_cast<vobject*>(vnoticeCreate()); }));
  vnoticeSetTextScribed(n, vscribeCString(text != nullptr ? text : ""));
  if (second != nullptr) {
    vnoticeSetQuestion(n, 1);
    if (vdialogItem* no = vconfirmFindButton(n, N("No"))) vdialogSetItemTitle(no, vscribeCString(second));
  }
  if (confirm != nullptr) vconfirmSetOkTitle(n, vscribeCString(confirm));
  if (cancel) vnoticeSetCancel(n, 1);
  // The program's notices carry its family title (the quit question's own).
  vwindowSetTitleScribe(n, vscribeCString(family_title().c_str()));
  dialog_frame(n);
  vdialogPlace(n, vwindowGetRoot(), PLACE_CENTRE, PLACE_CENTRE);
  return n;
}

// The modal notices up now, innermost last.
std::vector<vnotice*> modal_notices;

dialog_answer notice_run(const char* text, const char* confirm, const char* second, bool cancel) {
  // The window the user was working in gets the activation back as the
  // notice goes: left to the window system it goes to whatever lies next,
  // and the correction typed after a refusal would be lost.
  const win::HWND working = win::GetActiveWindow();
  vnotice* n = make_notice(text, confirm, second, cancel);
  modal_notices.push_back(n);
  const dialog_answer a = answer_of(vconfirmProcess(n));
  modal_notices.pop_back();
  vinstanceDestroyLater(n);
  if (working != nullptr && win::IsWindow(working) && win::IsWindowVisible(working) &&
      win::GetActiveWindow() != working)
    win::SetActiveWindow(working);
  return a;
}

// The Wait notice's one button; its press is the user's Cancel.
void (*wait_pressed)() = nullptr;

void press_wait() {
  if (wait_pressed != nullptr) wait_pressed();
}

void* notice_open(const char* text, const char* button, void (*pressed)(), bool stop_passes) {
  vnotice* n = make_notice(text, button, nullptr, false);
  wait_pressed = pressed;
  // The press closes the notice when it ends the wait: a notice gone
  // while its wait stays would leave the macro and the windows held.
  vconfirmSetApply(n, [](vconfirm*, vevent*) {
    press_wait();
    return 0;
  });
  // The window manager's close (close box, Alt+F4) is the user's Cancel.
  vdialogSetCloseHook(n, [](vdialog*, vevent*) {
    press_wait();
    return 1;
  });
  vwindowOpen(n);
  // The notice blocks the other windows as every notice does; the main
  // window alone stays free, busy as a macro keeps it: Stop and Quit.
  if (vdialog* main = main_window(); stop_passes && main != nullptr && vwindowIsOpen(main))
    vwindowMSWSetModalPassage(n, main);
  return n;
}

void notice_close_later(void* notice) {
  if (notice == nullptr) return;
  auto* n = static_cast<vnotice*>(notice);
  if (vwindowIsOpen(n)) vwindowClose(n);
  vinstanceDestroyLater(n);
}

std::string item_text(vtextitem* item) {
  if (item == nullptr) return {};
  char buffer[FIELD_MAX + 1] = {};
  vtextitemCopyText(item, buffer, sizeof buffer);
  return buffer;
}


// The height that shows every row of the item's text at this width.
int rows_height(vtextitem* item, int width) {
  vrect r = item->rect;
  r.width = static_cast<std::int16_t>(width);
  vdialogSetItemRect(item, &r);
  if (item->text != nullptr) vtextRecalculate(item->text);
  int w = 0, h = 0;
  vdialogGetItemNaturalSize(item, &w, &h);
  return h;
}

// The prompt shown whole at the dialog's font, which the user's font
// preference may make far wider than the resource's field: beside the
// entry as the resource lays them out, the dialog widened, while the
// screen holds that; else above the entry, across the dialog, in as many
// rows as it needs. Buttons wider in a row than the screen stand in a
// column beside the fields. The resource's margins and gaps stay; a
// prompt that fits keeps the resource's size.
void fit_prompt(vconfirm* d, vtextitem* prompt, vtextitem* input) {
  const vrect p = prompt->rect, e = input->rect;
  const int left = p.x, gap = e.x - (p.x + p.width), right = d->rect.width - (e.x + e.width);
  const int top = d->rect.height - (p.y + p.height);
  int room_w = 0, room_h = 0, band_w = 0, band_h = 0;
  _vnoticeScreenRoom(d, &room_w, &room_h);
  _vconfirmButtonsSize(d, &band_w, &band_h);
  const bool column = band_w > room_w;
  if (column) {
    d->confirmFlags |= vconfirmCOLUMN;
    _vconfirmButtonsSize(d, &band_w, &band_h);
  }
  // The fields' part of the dialog: above the buttons in a row, left of
  // them in a column.
  const int least = column ? 0 : std::max<int>(d->rect.width, band_w);
  const int room = room_w - (column ? band_w : 0);
  const int bottom = column ? top : std::max<int>(p.y, band_h + top);
  if (prompt->text != nullptr) vtextRecalculate(prompt->text);
  int whole_w = 0, whole_h = 0;
  vdialogGetItemNaturalSize(prompt, &whole_w, &whole_h);
  whole_w += prompt->leftMargin;  // as far from the right edge as from the left
  const int row = std::max<int>(p.height, whole_h);
  auto rect = [](int x, int y, int w, int h) {
    return vrect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(w),
                 static_cast<std::int16_t>(h)};
  };
  int width = std::max(least, left + whole_w + gap + e.width + right);
  vrect pr, er;
  int height = 0;
  if (width <= room) {
    const int pw = width - left - gap - e.width - right;
    pr = rect(left, bottom, pw, row);
    er = rect(left + pw + gap, bottom, e.width, row);
    height = bottom + row + top;
  } else {
    width = std::max(std::min(room, std::max(least, left + whole_w + right)), left + right + 1);
    const int across = width - left - right;
    int ph = row;
    if (whole_w > across) {
      vtextitemSetOneLine(prompt, 0);
      vtextitemSetWrap(prompt, 1);
      ph = std::max(row, rows_height(prompt, across));
    }
    er = rect(left, bottom, across, row);
    pr = rect(left, bottom + row + gap, across, ph);
    height = bottom + row + gap + ph + top;
  }
  if (column) width += band_w;
  vwindowResize(d, width, std::max({height, column ? band_h : int(d->rect.height)}));
  vdialogSetItemRect(prompt, &pr);
  vdialogSetItemRect(input, &er);
}

dialog_answer line_run(const std::string& prompt, std::string& input) {
  vtextitem* prompt_item = nullptr;
  vtextitem* input_item = nullptr;
  auto* d = static_cast<vconfirm*>(load_window("Interact_Input", vconfirmGetDefaultClass(),
                                               {need("Prompt", vtextitemGetDefaultClass(), &prompt_item),
                                                need("Input", vtextitemGetDefaultClass(), &input_item)}));
  if (d == nullptr) return ANSWER_CLOSE;
  // The resource's size stands: its items carry no spring solution, and
  // sizing to them would leave only the buttons.
  d->dialogFlags &= static_cast<std::uint16_t>(~vdialogSIZE_PENDING);
  vtextitemSetTextChars(prompt_item, prompt.c_str());
  vtextitemSetTextChars(input_item, input.c_str());
  dialog_frame(d);
  fit_prompt(d, prompt_item, input_item);
  // What is typed goes to the value, the caret at its start.
  vdialogSetDefaultFocusItem(d, input_item);
  if (input_item->text != nullptr && input_item->selection != nullptr)
    vtextSetSelectionRange(input_item->text, input_item->selection, 0, 0);
  vdialogPlace(d, vwindowGetRoot(), PLACE_CENTRE, PLACE_CENTRE);
  const dialog_answer a = answer_of(vconfirmProcess(d));
  if (a == ANSWER_OK || a == ANSWER_APPLY) input = item_text(input_item);
  vinstanceDestroyLater(d);
  return a;
}

// The path the chooser's selection hands over, and the request's test of
// it: a refused path keeps the chooser open.
std::string* chosen = nullptr;
const chooser_request* asking = nullptr;

int take_path(vfilechsr*, vfsPath* path) {
  vstr* text = vfsPathToString(path);
  const std::string taken = text;
  vstrDestroy(text);
  if (asking != nullptr && asking->accept && !asking->accept(taken)) return 0;
  if (chosen != nullptr) *chosen = taken;
  return 1;
}

}  // namespace

void chooser_add_filters(vfilechsr* chooser, const chooser_request& request, vresource types) {
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    const vname name = vnameIntern(vscribeCString(request.filters[i].c_str()));
    vfilechsrAddFileTypes(chooser, types, name, static_cast<int>(i) == request.current_filter ? name : nullptr);
  }
}

vfilechsr* chooser_make(const chooser_request& r) {
  auto* c = static_cast<vfilechsr*>(framework_window("file chooser", [] { return static_cast<vobject*>(vfilechsrCreate()); }));
  // A file to write is named in the entry, which then has the focus; a
  // file to read is picked from the columns.
  vfilechsrSetKind(c, r.open != 0 ? vfilechsrOPEN : vfilechsrSAVE);
  vfilechsrSetOptions(c, r.options);
  vresource types;
  if (!r.filters.empty() && vapplicationFindNamedResource(N("Filter Types"), &types)) chooser_add_filters(c, r, types);
  vwindowSetTitleScribe(c, vscribeCString(r.title.c_str()));
  if (!r.start_dir.empty()) {
    vfsPath* start = vfsNewPathFromString(r.start_dir.c_str());
    vfilechsrSetDirectory(c, start);
    vfsFreePath(start);
  }
  return c;
}

namespace {

dialog_answer chooser_run(const chooser_request& r, std::string& path) {
  vfilechsr* c = chooser_make(r);
  std::string taken;
  chosen = &taken;
  asking = &r;
  vfilechsrSetApply(c, take_path);
  vfilechsrPlace(c, vwindowGetRoot(), PLACE_CENTRE, PLACE_CENTRE);
  const vname answer = vfilechsrProcess(c);
  chosen = nullptr;
  asking = nullptr;
  vinstanceDestroyLater(c);
  if (answer != N("Ok") || taken.empty()) return ANSWER_CLOSE;
  path = taken;
  return ANSWER_OK;
}

constexpr dialog_services framework = {notice_run, notice_open, notice_close_later, line_run, chooser_run};

}  // namespace

const dialog_services& framework_dialogs() { return framework; }

bool close_modal_notice() {
  if (modal_notices.empty()) return false;
  // As the window's close box would: the answer is Close.
  vnotice* n = modal_notices.back();
  if (n->closeHook == nullptr) return false;
  n->closeHook(n, nullptr);
  return true;
}

namespace {

using natural_size_op = void (*)(vdialogItem*, int*, int*);
natural_size_op combo_natural_size = nullptr;

void combo_size_hook(vdialogItem* item, int* width, int* height) {
  combo_natural_size(item, width, height);
  auto* box = static_cast<vcomboboxStandard*>(item);
  int text_width = 0, list_width = 0, button_width = 0, ignored = 0;
  if (box->entry != nullptr) vdialogGetItemNaturalSize(box->entry, &text_width, &ignored);
  if (box->choice != nullptr) vdialogGetItemNaturalSize(box->choice, &list_width, &ignored);
  if (vclassIsSubclass(item->cls, vcomboboxPopdownGetDefaultClass())) {
    auto* popdown = static_cast<vcomboboxPopdown*>(box);
    if (popdown->button != nullptr) vcomboboxPopdownClassOf(popdown)->buttonSize(popdown, &button_width, &ignored);
  }
  const int border = (item->flags & vdialogItemBORDER) != 0 ? int(vdialogGetItemLineWidth(item)) : 0;
  *width = std::max(text_width + button_width + 40, list_width + 2 * border);
  if (vlafGetCurrent()->id == vlafMOTIF) *height = *height * 3 / 2;
}

natural_size_op button_natural_size = nullptr;
bool measuring_button_minimum = false;

// The buttons of the confirmation dialogs are laid out at their natural
// size, which is only their title's width: raised to the size of a titled
// button at its smallest (whose measure starts from the natural size).
void button_size_hook(vdialogItem* item, int* width, int* height) {
  button_natural_size(item, width, height);
  if (measuring_button_minimum) return;
  measuring_button_minimum = true;
  int w = 0, h = 0;
  vdialogGetItemMinSize(item, &w, &h);
  measuring_button_minimum = false;
  *width = std::max(*width, w);
  *height = std::max(*height, h);
}

}  // namespace

void install_button_size_hook() {
  vbuttonClassRec* cls = vconfirmButtonGetDefaultClass();
  if (cls->naturalSize == button_size_hook) return;
  button_natural_size = cls->naturalSize;
  cls->naturalSize = button_size_hook;
}

void install_combo_size_hook() {
  vcomboboxStandardClassRec* cls = vcomboboxGetDefaultClass();
  if (cls->naturalSize == combo_size_hook) return;
  combo_natural_size = cls->naturalSize;
  cls->naturalSize = combo_size_hook;
}

}  // namespace gui
