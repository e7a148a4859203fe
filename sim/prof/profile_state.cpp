// The profiler's part of a state: per device the block's line ("device D ON
// CYCLES PC PATH", all that older companions hold) and, for a profiling
// device, its tables whole, so that a loaded state's profile goes on where
// the save left it.
//
// - One field list (`tables_fields` and the lists it calls) both writes the tables and reads them
//   back: the writer numbers the strings, nodes, routines and call edges that pointers lead to; the
//   reader makes that many first and resolves each index it reads.
// - Writing: each save call adds one device's text; the closing call writes the companion whole
//   (`write_whole_file`), so that it is either the older one or complete.
// - Reading: the whole companion is read into tables of its own, every count checked against the
//   text left, every index against its table, every fixed size against this build's, every word a
//   table is indexed by against its table's size; a list's elements lead somewhere, a space's data
//   symbols share no word, the report keeps the device line's name and a mode `log` opens with, each
//   device line ends and its name holds no control byte, and each device the state makes has a line.
//   A companion that fails holds what no save writes: nothing of it is used. The restore calls then
//   hand each device the tables read for it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/cdb/coff.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_inst.h"
#include "sim/frontend/frontend.h"
#include "sim/prof/profiler.h"
#include "sim/prof/subroutines.h"
#include "sysio/file_write.h"
#include "sysio/open_nonblocking.h"

namespace {

// The tables' part begins "tables D FORMAT"; another format is no profile
// this build reads.
constexpr uint32_t TABLES_FORMAT = 1;

const char* const CUT_SHORT = "cut short";
const char* const NOT_A_PROFILE = "not a profile";
const char* const OUT_OF_RANGE = "a value out of range";
const char* const OTHER_SIZE = "a table of another size";
const char* const TOO_MANY = "more entries than the file holds";
const char* const UNSOUND = "tables that do not hold together";
const char* const NO_MEMORY = "insufficient memory";

// Indexes of what pointers lead to, -1 for none.
template <class T>
struct ref_table {
  std::vector<T*> items;
  std::unordered_map<const T*, int32_t> index;
  void add(T* p) {
    if (p == nullptr || index.count(p) != 0) return;
    index.emplace(p, static_cast<int32_t>(items.size()));
    items.push_back(p);
  }
};

struct table_refs {
  ref_table<const char> strings;
  ref_table<code_node> nodes;
  ref_table<routine> routines;
  ref_table<call_edge> edges;
};

class text_writer {
 public:
  static constexpr bool reading = false;
  std::string text;

  void key(const char* word) {
    text += '\n';
    text += word;
  }
  void row() { text += '\n'; }
  template <class N>
  void num(N& value, long long = 0, long long = 0) {
    text += ' ';
    text += std::to_string(+value);
  }
  void flag(bool& value) { text += value ? " 1" : " 0"; }
  void size_mark(std::size_t n) { text += ' ' + std::to_string(n); }
  void count(uint32_t& n, std::size_t) { size_mark(n); }
  // A line of its own: what follows starts on the next.
  void line(std::string& s) {
    text += "\n^";
    text += s;
    text += '\n';
  }
  template <class T, class U>
  void ref(U*& p, const ref_table<T>& table) {
    const auto found = table.index.find(p);
    text += ' ';
    text += p == nullptr || found == table.index.end() ? std::string("-1") : std::to_string(found->second);
  }
  template <class T, class U>
  void refs(std::vector<U*>& list, const ref_table<T>& table) {
    size_mark(list.size());
    for (U*& p : list) ref(p, table);
  }
};

// A cursor over the companion's text; the first failure is kept and every
// later read gives zeros.
class text_reader {
 public:
  static constexpr bool reading = true;
  const char* failure = nullptr;

  explicit text_reader(const std::string& text) : text_(text) {}
  bool ok() const { return failure == nullptr; }
  void fail(const char* why) {
    if (failure == nullptr) failure = why;
  }
  bool at_end() {
    skip_space();
    return at_ >= text_.size();
  }
  std::string token() {
    skip_space();
    const std::size_t start = at_;
    while (at_ < text_.size() && !space(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  void key(const char* word) {
    if (!ok()) return;
    if (at_end()) return fail(CUT_SHORT);
    if (token() != word) fail(NOT_A_PROFILE);
  }
  void row() {}
  template <class N>
  void num(N& value, long long low = std::numeric_limits<N>::min(), long long high = std::numeric_limits<N>::max()) {
    value = 0;
    long long v = 0;
    if (!integer(v)) return;
    if (v < low || v > high) return fail(OUT_OF_RANGE);
    value = static_cast<N>(v);
  }
  void flag(bool& value) {
    int v = 0;
    num(v, 0, 1);
    value = v != 0;
  }
  void size_mark(std::size_t n) {
    long long v = 0;
    if (integer(v) && v != static_cast<long long>(n)) fail(OTHER_SIZE);
  }
  // A count of entries that take at least `each` characters of the text.
  void count(uint32_t& n, std::size_t each) {
    num(n, 0, INT32_MAX);
    if (ok() && n > (text_.size() - at_) / each) fail(TOO_MANY);
    if (!ok()) n = 0;
  }
  void line(std::string& s) {
    s.clear();
    if (!ok()) return;
    if (at_end()) return fail(CUT_SHORT);
    if (text_[at_] != '^') return fail(NOT_A_PROFILE);
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    s = text_.substr(at_ + 1, stop - at_ - 1);
    at_ = stop;
  }
  // The rest of the line after one blank; a line with no end fails.
  std::string rest_of_line() {
    if (!ok()) return {};
    if (at_ < text_.size() && text_[at_] == ' ') ++at_;
    const std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) return fail(CUT_SHORT), std::string();
    std::string s = text_.substr(at_, end - at_);
    at_ = end;
    return s;
  }
  // `none` is -1 where a field may lead nowhere, 0 where it must lead to
  // an entry.
  template <class T, class U>
  void ref(U*& p, const ref_table<T>& table, long long none = -1) {
    int32_t k = -1;
    num(k, none, static_cast<long long>(table.items.size()) - 1);
    p = ok() && k >= 0 ? table.items[static_cast<std::size_t>(k)] : nullptr;
  }
  // A list holds what it leads to: no element is none.
  template <class T, class U>
  void refs(std::vector<U*>& list, const ref_table<T>& table) {
    uint32_t n = 0;
    count(n, 2);
    list.assign(n, nullptr);
    for (U*& p : list) ref(p, table, 0);
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }
  bool integer(long long& v) {
    if (!ok()) return false;
    if (at_end()) return fail(CUT_SHORT), false;
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(start, &end, 10);
    if (end == start || (*end != '\0' && !space(*end))) return fail(NOT_A_PROFILE), false;
    if (errno != 0) return fail(OUT_OF_RANGE), false;
    at_ += static_cast<std::size_t>(end - start);
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

template <class Io, class T, std::size_t N>
void array(Io& io, std::array<T, N>& values) {
  io.size_mark(N);
  for (T& v : values) io.num(v);
}

template <class Io>
void operand_fields(Io& io, decoded_instruction::operand& op) {
  io.num(op.space, 0, PROF_SPACE_L);
  io.num(op.group, 0, PROFILE_GROUPS - 1);
  io.num(op.mode, 0, PROFILE_MODES - 1);
}

// The words the family's counts are indexed by stay inside their tables.
template <class Io>
void decoded_fields(Io& io, decoded_instruction& d) {
  io.num(d.address);
  io.num(d.words[0]);
  io.num(d.words[1]);
  io.num(d.flags);
  io.num(d.kind);
  io.num(d.class_index, 0, PROFILE_CLASSES - 1);
  io.size_mark(d.operands.size());
  for (auto& op : d.operands) operand_fields(io, op);
  io.num(d.moves, 0, 2);
  io.size_mark(d.move_operands.size());
  for (auto& op : d.move_operands) operand_fields(io, op);
  io.num(d.paired, 0, 1);
  io.num(d.parallel);
  io.num(d.condition);
  io.num(d.first_values[0]);
  io.num(d.first_values[1]);
}

template <class Io>
void node_fields(Io& io, code_node& n, const table_refs& r) {
  io.row();
  decoded_fields(io, n.decoded);
  io.num(n.directives);
  io.ref(n.enters, r.routines);
  io.ref(n.calls, r.routines);
  io.ref(n.source_word, r.strings);
  io.ref(n.file, r.strings);
  io.num(n.line);
  io.num(n.copy_space);
  io.num(n.copy_address);
  io.num(n.last_cycle);
  io.num(n.section);
  io.num(n.sequence);
  io.num(n.executions);
  io.num(n.cond_passes);
  io.num(n.cycles);
  io.num(n.stall_cycles);
  io.num(n.loop_cycles);
}
// At least one digit and a blank for each of a node's numbers.
constexpr std::size_t NODE_TEXT_MIN = 2 * 44;

template <class Io>
void data_fields(Io& io, data_node& n) {
  io.row();
  io.num(n.space, 0, PROF_SPACE_L);
  io.num(n.address);
  io.num(n.spare);
  io.num(n.flags);
  io.num(n.reads);
  io.num(n.writes);
}

template <class Io>
void symbol_fields(Io& io, symbol_entry& s, const table_refs& r) {
  io.row();
  io.ref(s.name, r.strings);
  io.num(s.space, 0, PROF_SPACE_L);
  io.num(s.start, 0, PROFILE_SPACE_WORDS);
  io.num(s.end, 0, PROFILE_SPACE_WORDS);
  io.num(s.section);
}

template <class Io>
void routine_fields(Io& io, routine& x, const table_refs& r) {
  io.line(x.name);
  io.row();
  io.num(x.sequence);
  io.num(x.kind);
  io.num(x.flags);
  io.num(x.cycles);
  io.num(x.recursive_cycles);
  io.num(x.cumulative);
  io.num(x.calls);
  io.ref(x.merged_into, r.routines);
  io.refs(x.entries, r.nodes);
  io.refs(x.call_sites, r.nodes);
  io.refs(x.callers, r.edges);
  io.refs(x.callees, r.edges);
}

template <class Io>
void edge_fields(Io& io, call_edge& e, const table_refs& r) {
  io.row();
  io.ref(e.caller, r.routines);
  io.ref(e.callee, r.routines);
  io.num(e.calls);
  io.num(e.cycles);
}

template <class Io>
void tracking_fields(Io& io, subroutine_tracking& s, const table_refs& r) {
  io.key("routines");
  for (routine* x : r.routines.items) routine_fields(io, *x, r);
  io.key("edges");
  for (call_edge* e : r.edges.items) edge_fields(io, *e, r);
  io.key("frames");
  io.size_mark(s.frames.size());
  for (tracking_frame& f : s.frames) {
    io.row();
    io.ref(f.r, r.routines);
    io.num(f.pc);
    io.num(f.start);
    io.ref(f.edge, r.edges);
    io.ref(f.previous, r.nodes);
    io.flag(f.joint);
    io.ref(f.line_entry, r.nodes);
  }
  io.key("stack");
  io.num(s.depth, 0, TRACK_DEPTH);
  io.num(s.errors);
  io.num(s.error_line);
  io.flag(s.started);
  io.flag(s.taken_call);
  io.ref(s.previous, r.nodes);
  io.ref(s.initial, r.routines);
  io.ref(s.root, r.routines);
  io.line(s.error_file);
}

// Everything of the tables but the lists' elements and the tracking.
template <class Io>
void totals_fields(Io& io, profile_tables& t, const table_refs& r) {
  io.key("names");
  io.ref(t.coff_name, r.strings);
  io.ref(t.output_name, r.strings);
  io.ref(t.mode, r.strings);
  io.line(t.first_source);
  io.key("totals");
  io.num(t.state, TABLES_STARTED, TABLES_NO_OUTPUT);
  io.num(t.flags);
  io.num(t.last_cycle);
  io.num(t.source_line_mode);
  io.num(t.coff_time);
  io.flag(t.copies);
  io.num(t.static_code_words);
  io.num(t.static_instructions);
  io.num(t.code_words);
  io.num(t.instructions);
  io.num(t.function_calls);
  io.num(t.total_cycles);
  io.num(t.stall_cycles);
  io.key("spaces");
  array(io, t.initialized);
  array(io, t.uninitialized);
  array(io, t.undefined_writes);
  io.key("memory");
  array(io, t.reads);
  array(io, t.writes);
  io.key("ring");
  io.num(t.ring_next, 0, t.ring.size() - 1);
  io.size_mark(t.ring.size());
  for (auto& e : t.ring) {
    io.num(e.space);
    io.num(e.address);
  }
  io.key("classes");
  for (auto* a : {&t.static_occurrences, &t.dynamic_occurrences, &t.static_no_move, &t.static_single, &t.static_double,
                  &t.family.class_no_move, &t.family.class_single, &t.family.class_double}) {
    io.row();
    array(io, *a);
  }
  io.row();
  array(io, t.parallel_mark);
  io.key("moves");
  io.size_mark(t.family.moves.size());
  for (auto& a : t.family.moves) array(io, a);
  io.key("modes");
  io.size_mark(t.family.modes.size());
  for (auto& a : t.family.modes) {
    io.row();
    array(io, a);
  }
}

// Block words that the run takes up again at the next instruction.
template <class Io>
void block_fields(Io& io, profiler_block& b) {
  io.key("block");
  io.num(b.stall_cycles);
  io.num(b.sample_sr);
  io.num(b.sample_omr);
  io.num(b.instruction_start);
  io.num(b.first_cycle);
}

// --- Writing -------------------------------------------------------------------

// The nodes in the order they were made, which the list keeps among the
// nodes of one address.
std::vector<code_node*> nodes_made(const profile_tables& t) {
  std::vector<code_node*> nodes;
  for (auto it = t.code->begin(); auto* n = static_cast<code_node*>(it.next());) nodes.push_back(n);
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const code_node* a, const code_node* b) { return a->sequence < b->sequence; });
  return nodes;
}

template <class T>
std::vector<T*> elements(const ordered_list& list) {
  std::vector<T*> out;
  for (auto it = list.begin(); auto* e = static_cast<T*>(it.next());) out.push_back(e);
  return out;
}

void write_tables(text_writer& out, int device, profile_tables& t, profiler_block& block) {
  table_refs r;
  const std::vector<code_node*> nodes = nodes_made(t);
  const std::vector<data_node*> data = elements<data_node>(*t.data);
  const std::vector<symbol_entry*> symbols = elements<symbol_entry>(*t.symbols);
  for (const char* s : {t.coff_name, t.output_name, t.mode}) r.strings.add(s);
  for (code_node* n : nodes) {
    r.nodes.add(n);
    r.strings.add(n->source_word);
    r.strings.add(n->file);
  }
  for (symbol_entry* s : symbols) r.strings.add(s->name);
  subroutine_tracking* s = t.subroutines.get();
  if (s != nullptr) {
    for (auto& x : s->store) r.routines.add(x.get());
    for (auto& e : s->edges) r.edges.add(e.get());
  }
  out.text += "tables " + std::to_string(device) + " " + std::to_string(TABLES_FORMAT);
  out.key("strings");
  out.size_mark(r.strings.items.size());
  for (const char* text : r.strings.items) {
    std::string line = text;
    out.line(line);
  }
  out.key("sizes");
  bool tracking = s != nullptr;
  out.flag(tracking);
  for (std::size_t n : {nodes.size(), data.size(), symbols.size(), r.routines.items.size(), r.edges.items.size()})
    out.size_mark(n);
  block_fields(out, block);
  totals_fields(out, t, r);
  out.key("code");
  for (code_node* n : nodes) node_fields(out, *n, r);
  out.key("data");
  for (data_node* n : data) data_fields(out, *n);
  out.key("symbols");
  for (symbol_entry* e : symbols) symbol_fields(out, *e, r);
  if (s != nullptr) {
    tracking_fields(out, *s, r);
    out.key("named");
    out.size_mark(s->by_name.size());
    for (auto& [name, x] : s->by_name) {
      std::string key = name;
      out.line(key);
      out.ref(x, r.routines);
    }
  }
  out.key("end\n");
}

// The companion being written: each device's text, written whole by the
// closing call.
struct companion_text {
  std::string path;
  std::string text;
};
std::optional<companion_text> writing;

// --- Reading -------------------------------------------------------------------

struct saved_device {
  int device = 0;
  int on = 0;
  uint32_t cycles = 0, pc = 0;
  std::string path;
  profiler_block block;
  std::unique_ptr<profile_tables> tables;
};

struct companion_read {
  std::string name;
  bool opened = false;
  const char* failure = nullptr;
  std::vector<saved_device> devices;
  bool checked = false;  // read by the load's check, for its restore calls
};
std::optional<companion_read> reading;

// Every pointer the field lists read leads where the run could have left
// it: call edges join two routines, merged routines end in one that is not,
// the stack's frames up to its depth stand for routines.
bool tracking_sound(const subroutine_tracking& s) {
  for (const auto& e : s.edges)
    if (e->caller == nullptr || e->callee == nullptr) return false;
  for (const auto& x : s.store) {
    const routine* r = x.get();
    for (std::size_t steps = 0; r != nullptr; r = r->merged_into)
      if (++steps > s.store.size()) return false;
  }
  if (s.root == nullptr) return s.depth == 0;
  for (int k = 0; k <= s.depth; ++k)
    if (s.frames[static_cast<std::size_t>(k)].r == nullptr) return false;
  return true;
}

// No two data symbols of one space share a word (a save ends each at the
// next, and at the space's end), so the report walks each word of a space
// once at most.
bool symbols_apart(std::vector<const symbol_entry*> symbols) {
  std::erase_if(symbols, [](const symbol_entry* e) { return e->start == e->end; });
  std::sort(symbols.begin(), symbols.end(), [](const symbol_entry* a, const symbol_entry* b) {
    return a->space != b->space ? a->space < b->space : a->start < b->start;
  });
  for (std::size_t k = 1; k < symbols.size(); ++k)
    if (symbols[k]->space == symbols[k - 1]->space && symbols[k]->start < symbols[k - 1]->end) return false;
  return true;
}

// The report goes to the file the device's line names, as its block keeps
// the name, opened as `log` opens one.
bool report_sound(const profile_tables& t, const std::string& report) {
  if (t.output_name == nullptr || t.mode == nullptr) return false;
  const std::string kept = std::string(t.output_name).substr(0, sizeof profiler_block::file_name - 1);
  const bool mode = std::strcmp(t.mode, PROFILE_REPORT_NEW) == 0 || std::strcmp(t.mode, PROFILE_REPORT_ADDED) == 0;
  return kept == report && mode;
}

void read_tables(text_reader& in, profile_tables& t, profiler_block& block, const std::string& report) {
  table_refs r;
  uint32_t strings = 0;
  in.key("strings");
  in.count(strings, 2);
  for (uint32_t k = 0; k < strings && in.ok(); ++k) {
    std::string text;
    in.line(text);
    r.strings.items.push_back(t.pool->copy_string(text.c_str()));
  }
  bool tracking = false;
  uint32_t nodes = 0, data = 0, symbols = 0, routines = 0, edges = 0;
  in.key("sizes");
  in.flag(tracking);
  in.count(nodes, NODE_TEXT_MIN);
  in.count(data, 12);
  in.count(symbols, 10);
  in.count(routines, 20);
  in.count(edges, 8);
  if (!tracking && routines + edges != 0) in.fail(UNSOUND);
  if (!in.ok()) return;
  for (uint32_t k = 0; k < nodes; ++k) r.nodes.items.push_back(t.pool->make<code_node>());
  if (tracking) {
    t.subroutines = std::make_unique<subroutine_tracking>();
    subroutine_tracking& s = *t.subroutines;
    for (uint32_t k = 0; k < routines; ++k) r.routines.items.push_back(s.store.emplace_back(new routine).get());
    for (uint32_t k = 0; k < edges; ++k) r.edges.items.push_back(s.edges.emplace_back(new call_edge).get());
  }
  block_fields(in, block);
  totals_fields(in, t, r);
  in.key("code");
  for (code_node* n : r.nodes.items) {
    node_fields(in, *n, r);
    t.code->insert(n, true);
  }
  in.key("data");
  for (uint32_t k = 0; k < data && in.ok(); ++k) {
    auto* n = t.pool->make<data_node>();
    data_fields(in, *n);
    if (!t.data->insert(n, false)) in.fail(UNSOUND);
  }
  in.key("symbols");
  std::vector<const symbol_entry*> made;
  for (uint32_t k = 0; k < symbols && in.ok(); ++k) {
    auto* e = t.pool->make<symbol_entry>();
    symbol_fields(in, *e, r);
    if (e->name == nullptr || e->end < e->start) in.fail(UNSOUND);
    t.symbols->insert(e, true);
    made.push_back(e);
  }
  if (in.ok() && !symbols_apart(std::move(made))) in.fail(UNSOUND);
  if (tracking) {
    subroutine_tracking& s = *t.subroutines;
    tracking_fields(in, s, r);
    uint32_t named = 0;
    in.key("named");
    in.count(named, 4);
    for (uint32_t k = 0; k < named && in.ok(); ++k) {
      std::string name;
      routine* x = nullptr;
      in.line(name);
      in.ref(x, r.routines);
      if (x == nullptr || !s.by_name.emplace(name, x).second) in.fail(UNSOUND);
    }
    if (in.ok() && !tracking_sound(s)) in.fail(UNSOUND);
  }
  in.key("end");
  if (in.ok() && !report_sound(t, report)) in.fail(UNSOUND);
}

// A report name as a save writes it: the name `log` gave.
bool path_sound(const saved_device& d) {
  if (d.path.size() >= sizeof profiler_block::file_name) return false;
  if (d.on != 0 && d.path.empty()) return false;
  return profile_name_plain(d.path);
}

void read_companion(const std::string& text, companion_read& result) {
  text_reader in(text);
  while (in.ok() && !in.at_end()) {
    const std::string word = in.token();
    if (word == "device") {
      saved_device& d = result.devices.emplace_back();
      in.num(d.device, 0, DEVICE_MAX - 1);
      in.num(d.on, 0, 1);
      in.num(d.cycles);
      in.num(d.pc);
      d.path = in.rest_of_line();
      if (in.ok() && !path_sound(d)) in.fail(OUT_OF_RANGE);
      for (std::size_t k = 0; k + 1 < result.devices.size(); ++k)
        if (result.devices[k].device == d.device) in.fail(UNSOUND);
    } else if (word == "tables") {
      int device = 0;
      uint32_t format = 0;
      in.num(device, 0, DEVICE_MAX - 1);
      in.num(format);
      if (in.ok() && format != TABLES_FORMAT) in.fail(NOT_A_PROFILE);
      // The tables follow their device's line, once.
      saved_device* d = result.devices.empty() ? nullptr : &result.devices.back();
      if (d == nullptr || d->device != device || d->on == 0 || d->tables) in.fail(UNSOUND);
      if (!in.ok()) break;
      d->tables = std::make_unique<profile_tables>();
      profile_tables& t = *d->tables;
      uint32_t* const kept = prof_error_flags;
      prof_error_flags = &t.flags;
      try {
        open_profile_tables(t);
        read_tables(in, t, d->block, d->path);
      } catch (const prof_abandon&) {
        in.fail(NO_MEMORY);
      } catch (const std::bad_alloc&) {
        in.fail(NO_MEMORY);
      }
      prof_error_flags = kept;
    } else {
      in.fail(NOT_A_PROFILE);
    }
  }
  result.failure = in.failure;
  if (result.failure != nullptr) result.devices.clear();
}

companion_read& read_companion_file(const char* name) {
  reading.emplace();
  reading->name = name;
  // A regular file only, opened without waiting: a FIFO put at the name
  // would hold the load past any Ctrl-C.
  std::FILE* file = open_file_nonblocking(name, "rb", false);
  if (file == nullptr) return *reading;
  reading->opened = true;
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  std::fclose(file);
  read_companion(text, *reading);
  return *reading;
}

std::string reading_failure(const companion_read& r) { return "Error reading file:" + r.name + " (" + r.failure + ")"; }

// A save writes a line for each device the state makes, and for no other.
const char* devices_failure(const companion_read& r, const std::vector<int>& devices) {
  for (int device : devices)
    if (std::none_of(r.devices.begin(), r.devices.end(),
                     [device](const saved_device& d) { return d.device == device; }))
      return CUT_SHORT;
  for (const saved_device& d : r.devices)
    if (std::find(devices.begin(), devices.end(), d.device) == devices.end()) return UNSOUND;
  return nullptr;
}

}  // namespace

int profiler_save_state(const char* name, int device, int continued) {
  if (name == nullptr) {
    if (!writing) return 1;
    const file_write_result written = write_whole_file(writing->path, writing->text);
    writing.reset();
    if (written.ok()) return 1;
    errno = written.error;
    return 0;
  }
  if (continued == 0 || !writing || writing->path != name) writing = companion_text{name, {}};
  if (device < 0 || device >= DEVICE_MAX || device_states[device] == nullptr) return 1;
  profiler_block& b = device_states[device]->profile;
  char line[sizeof b.file_name + 64];
  std::snprintf(line, sizeof line, "device %d %d %u %u %s\n", device, b.on, b.previous_cycles, b.previous_pc,
                b.file_name);
  writing->text += line;
  if (b.on == 0) return 1;
  // The engine's counts are folded in with the device's family.
  const int previous = cur_device;
  make_device_current(device);
  profile_tables* t = profiler_tables(device);
  if (t != nullptr && t->state != TABLES_OFF && t->code && t->data && t->symbols) {
    text_writer out;
    write_tables(out, device, *t, b);
    writing->text += out.text;
  }
  make_device_current(previous);
  return 1;
}

int profiler_check_state(const char* name, const std::vector<int>& devices, std::string* failure) {
  companion_read& r = read_companion_file(name);
  r.checked = true;
  if (r.opened && r.failure == nullptr) r.failure = devices_failure(r, devices);
  if (r.failure == nullptr) return 1;
  r.devices.clear();
  if (failure != nullptr) *failure = reading_failure(r);
  return 0;
}

int profiler_restore_state(const char* name, int device, int continued) {
  if (name == nullptr) {
    reading.reset();
    return 1;
  }
  const bool fresh = reading && reading->name == name && (continued != 0 || reading->checked);
  companion_read& r = fresh ? *reading : read_companion_file(name);
  r.checked = false;
  // Reported once per load, as the load's other files that cannot be
  // opened again are.
  if (!r.opened || r.failure != nullptr) {
    if (continued == 0) error_report((r.opened ? reading_failure(r) : "Error opening:" + r.name).c_str());
    return 0;
  }
  saved_device* saved = nullptr;
  for (saved_device& d : r.devices)
    if (d.device == device) saved = &d;
  if (saved == nullptr || device < 0 || device >= DEVICE_MAX || device_states[device] == nullptr) return 0;
  profiler_block& b = device_states[device]->profile;
  b = {};
  std::snprintf(b.file_name, sizeof b.file_name, "%s", saved->path.c_str());
  b.previous_cycles = saved->cycles;
  b.previous_pc = saved->pc;
  b.instruction_start = 1;
  set_device_profiled(device, 0);
  if (saved->on == 0) return 1;
  const int previous = cur_device;
  make_device_current(device);
  int restored = 0;
  if (saved->tables) {
    // The profile goes on with the tables as the save left them.
    b.stall_cycles = saved->block.stall_cycles;
    b.sample_sr = saved->block.sample_sr;
    b.sample_omr = saved->block.sample_omr;
    b.instruction_start = saved->block.instruction_start;
    b.first_cycle = saved->block.first_cycle;
    install_profile_tables(std::move(saved->tables));
    restored = 1;
  } else {
    // An older companion holds no counts: the profile goes on into the same
    // report from empty tables, with the object file of the program the
    // state brought back.
    const coff_debug_info* program = current_debug_info();
    const std::string coff = program != nullptr ? program->coff_path : std::string();
    restored = profiler_start(coff.c_str(), b.file_name, "w") != 0 ? PROFILE_RESTARTED : 0;
  }
  set_device_profiled(device, restored != 0 ? 1 : 0);
  make_device_current(previous);
  return restored;
}
