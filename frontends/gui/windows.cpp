// The window records and the passes over all windows.
#include "frontends/gui/windows.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "fw/core/event.h"
#include "fw/gui/window/msw.h"
#include "fw/gui/window/window.h"
#include "sim/frontend/frontend.h"
#include "sysio/open_nonblocking.h"

namespace gui {

namespace {

// The application's windows that carry a record, in window order.
std::vector<std::unique_ptr<sim_window>> records;

// A window kind and the printf format of its title.
struct kind_title {
  int32_t kind;
  const char* format;
};
// Each format takes the arguments window_title passes for its kind: List its number and text;
// Memory and Register the device, number and text; Watch the device and number; every other kind
// only the device.
constexpr kind_title titles[] = {
    {SIMWIN_ASSEMBLY, "Dv%02d Assembly"},       {SIMWIN_BREAKPOINTS, "Dv%02d Breakpoints"},
    {SIMWIN_CALLS, "Dv%02d Calls"},             {SIMWIN_INPUT, "Dv%02d Input"},
    {SIMWIN_LIST, "List Win%d %s"},             {SIMWIN_MEMORY, "Dv%02d Memory Win%d %s"},
    {SIMWIN_OUTPUT, "Dv%02d Output"},           {SIMWIN_REGISTER, "Dv%02d Register Win%d %s"},
    {SIMWIN_SESSION, "Dv%02d Session"},         {SIMWIN_SOURCE, "Dv%02d Source"},
    {SIMWIN_STACK, "Dv%02d Stack"},             {SIMWIN_WATCH, "Dv%02d Watch Win%d"},
};

}  // namespace

const char* window_title_format(int kind) {
  for (const kind_title& t : titles)
    if (t.kind == kind) return t.format;
  // An unknown kind gets an empty format and so an empty title.
  return "";
}

std::string window_title(int kind, int device, int number, const std::string& text) {
  // Titles are cut at 299 characters.
  char out[300];
  switch (kind) {
    case SIMWIN_LIST:
      std::snprintf(out, sizeof out, window_title_format(kind), number, text.c_str());
      break;
    case SIMWIN_MEMORY:
    case SIMWIN_REGISTER:
      std::snprintf(out, sizeof out, window_title_format(kind), device, number, text.c_str());
      break;
    case SIMWIN_WATCH:
      std::snprintf(out, sizeof out, window_title_format(kind), device, number);
      break;
    default:
      std::snprintf(out, sizeof out, window_title_format(kind), device);
      break;
  }
  return out;
}

// Allocation failure returns null instead of throwing; the record is owned by records, and the
// returned pointer stays good until it is freed or the records are reset.
sim_window* window_record_new(int kind, int device, int number, vwindow* window) {
  std::unique_ptr<sim_window> r(new (std::nothrow) sim_window);
  if (r == nullptr) return nullptr;
  r->kind = kind;
  r->device = device;
  r->number = number;
  r->window = window;
  records.push_back(std::move(r));
  return records.back().get();
}

void window_record_free(sim_window* record) {
  // Destroys the record, leaving every pointer to it dangling; a record not in the list changes
  // nothing.
  std::erase_if(records, [&](const std::unique_ptr<sim_window>& r) { return r.get() == record; });
}

bool window_record_live(const sim_window* record) {
  // Compares addresses only, so a freed record can be checked without being read.
  return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.get() == record; });
}

// A copy, so callers may free or add records while walking it.
std::vector<sim_window*> window_records() {
  std::vector<sim_window*> out;
  for (const auto& r : records) out.push_back(r.get());
  return out;
}

// -2 matches any device or number; the first match in creation order wins.
sim_window* window_find(int kind, int device, int number) {
  for (const auto& r : records)
    if (r->kind == kind && (device == -2 || r->device == device) && (number == -2 || r->number == number))
      return r.get();
  return nullptr;
}

void window_bring_forward(vwindow* window) {
  if (window != nullptr && vwindowIsOpen(window) && !vwindowIsIconified(window)) vwindowMSWShow(window);
}

// The lowest number from 1 up that no window of this kind uses on the device, or on any device for
// -2: with 1 and 3 taken, 2.
int window_number_free(int device, int kind) {
  for (int n = 1;; ++n) {
    const bool taken = std::any_of(records.begin(), records.end(), [&](const auto& r) {
      return r->kind == kind && (device == -2 || r->device == device) && r->number == n;
    });
    if (!taken) return n;
  }
}

void window_refresh_all(int busy, int device) {
  for (sim_window* r : window_records()) {
    if (!window_record_live(r)) continue;
    // Only records that have a window and a refresh hook, on the device or on any device for -2.
    if (r->window != nullptr && r->refresh != nullptr && (device == -2 || r->device == device)) r->refresh(r, busy);
  }
}

std::vector<window_cell> window_list_snapshot() {
  std::vector<window_cell> cells;
  // Newest first, each record paired with the window it had when taken.
  for (auto it = records.rbegin(); it != records.rend(); ++it) cells.push_back({it->get(), (*it)->window});
  return cells;
}

namespace {

// A cell whose window an earlier cell's operation closed is skipped.
bool cell_live(const window_cell& c) { return window_record_live(c.record) && c.record->window == c.window; }

}  // namespace

void window_update_all(int device) {
  // Cleared here so any update that reports an error ends the round.
  error_reported = 0;
  for (const window_cell& c : window_list_snapshot()) {
    // Hundreds of windows take a while: a quit on its way ends the round.
    if (veventQuitPending() != 0) break;
    if (!cell_live(c)) continue;
    sim_window* r = c.record;
    // A record with device -1 is updated for every device; -2 updates every record.
    if (r->update != nullptr && (r->device == device || r->device == -1 || device == -2)) r->update(r);
    if (error_reported != 0) break;
  }
}

void window_close_all(int device) {
  sim_window* main = nullptr;
  vwindow* main_window = nullptr;
  for (const window_cell& c : window_list_snapshot()) {
    if (!cell_live(c)) continue;
    sim_window* r = c.record;
    if (device != -2 && r->device != device) continue;
    // When every device is closed, the main window is kept for last.
    if (r->kind == SIMWIN_MAIN && device == -2) {
      main = r;
      main_window = c.window;
      continue;
    }
    if (r->close != nullptr) r->close(r);
    else if (r->window != nullptr) vwindowClose(r->window);
  }
  // The main window is closed only if it is still live and still has the same window.
  if (main != nullptr && window_record_live(main) && main->window == main_window) {
    if (main->close != nullptr) main->close(main);
    else if (main->window != nullptr) vwindowClose(main->window);
  }
}

// Another record of the same kind with the highest number, ties going to the later record; for a
// record numbered 0 the device is compared first, then the number.
sim_window* window_place_reference(const sim_window* record) {
  sim_window* best = nullptr;
  for (const auto& r : records) {
    if (r.get() == record || r->kind != record->kind) continue;
    if (best == nullptr) {
      best = r.get();
      continue;
    }
    const bool greater = record->number == 0
                             ? (r->device > best->device || (r->device == best->device && r->number >= best->number))
                             : r->number >= best->number;
    if (greater) best = r.get();
  }
  return best;
}

// Hands the file to append in blocks of whole lines. The text after a block's last newline is
// carried to the start of the next block; a full block with no newline gets one added and goes
// whole. With blocks of 8, "abc\ndefgh\n" gives "abc\n" and then "defgh\n". The last, short block
// goes as it is.
bool text_file_load(const char* path, void (*append)(void* item, const char* bytes, std::size_t size), void* item) {
  // A folder, a FIFO or a device is no text to list: refused without
  // waiting on it, and without reading a device that never ends.
  std::FILE* f = path != nullptr ? open_file_nonblocking(path, "rb", false) : nullptr;
  if (f == nullptr) return false;
  // An append that raises (a text grown past its size) leaves the file
  // closed all the same.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> held(f, std::fclose);
  std::vector<char> carried;
  std::vector<char> block;
  // The extra byte leaves room for the added newline.
  block.reserve(TEXT_LOAD_BLOCK + 1);
  for (;;) {
    block.assign(carried.begin(), carried.end());
    carried.clear();
    // The carried text always ends before a full block, so room is at least 1.
    const std::size_t room = TEXT_LOAD_BLOCK - block.size();
    block.resize(TEXT_LOAD_BLOCK);
    const std::size_t got = std::fread(block.data() + (TEXT_LOAD_BLOCK - room), 1, room, f);
    block.resize(TEXT_LOAD_BLOCK - room + got);
    // A read shorter than asked for marks the end of the file, or an error.
    const bool ended = got < room;
    if (!ended) {
      const auto last = std::find(block.rbegin(), block.rend(), '\n');
      if (last == block.rend()) {
        block.push_back('\n');
      } else {
        // The reverse iterator's distance from rend is the newline's index plus one, so the kept
        // part ends with that newline.
        const std::size_t keep = static_cast<std::size_t>(block.rend() - last);
        carried.assign(block.begin() + static_cast<std::ptrdiff_t>(keep), block.end());
        block.resize(keep);
      }
    }
    if (!block.empty()) append(item, block.data(), block.size());
    if (ended) break;
  }
  // A short read that is an error is no end of the file.
  return std::ferror(f) == 0;
}

// Frees every record; every record pointer held elsewhere dangles after this.
void window_records_reset() { records.clear(); }

}  // namespace gui
