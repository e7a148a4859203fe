// The output streams' writes: peripheral words, port values, registers,
// memory locations, execution history and its notes, and the per-cycle
// service of pin streams after the peripherals have been clocked.
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/asm/disasm.h"
#include "sim/expr/expr.h"
#include "sim/expr/rangemap.h"
#include "sim/cmd/regfmt.h"
#include "sim/cmd/logs.h"
#include "sim/cmd/streams.h"
#include "sim/expr/valfmt.h"
#include "sim/engine/core/core_decode.h"
#include "sim/engine/device/current_device.h"
#include "sim/engine/device/device_type.h"
#include "sim/engine/periph/periph.h"
#include "sim/engine/device/regaccess.h"
#include "sim/engine/core/runloop.h"
#include "sim/frontend/frontend.h"
#include "sysio/peer_wait.h"

namespace {

// Formats into a 160-byte buffer, so snprintf cuts any longer text to its first 159 characters.
template <typename... Args>
std::string print(const char* format, Args... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The count the user sees and can write, which the timed lines carry; gap marks use device_time
// instead.
unsigned long cycle_count() { return cur_inst->cycles; }
// A gap mark counts the cycles the device ran between two values, which
// a write of the count between them does not change.
long cycles_since(io_stream& s) {
  // Unsigned 32-bit subtraction keeps the gap right across a wrap: a mark at 0xFFFFFFF0 and a time
  // of 0x10 give 0x20.
  const uint32_t now = device_time(*cur_inst);
  const uint32_t gap = now - static_cast<uint32_t>(s.count);
  s.count = now;
  return static_cast<long>(gap);
}

// Only a stream with a file gets the "<cycles> " prefix; a session stream gets its count from
// write_stream_line as "cyc=".
std::string timed_prefix(const io_stream& s) {
  return s.file != nullptr ? print("%lu ", cycle_count()) : std::string();
}

// A peripheral word or port value as text by the stream's radix.
std::string word_text(int radix, int32_t value) {
  // Binary, fractional and hex use the low 16 bits and decimal the whole signed value: -1 gives
  // "ffff", "-1", "-0.0000305" and sixteen 1s, most significant bit first.
  const uint32_t word = static_cast<uint32_t>(value) & 0xFFFF;
  switch (radix) {
    case RADIX_BIN: {
      std::string bits(16, '0');
      for (int i = 0; i < 16; ++i)
        if (word & (0x8000u >> i)) bits[static_cast<std::size_t>(i)] = '1';
      return bits;
    }
    case RADIX_DEC:
      return print("%01ld", static_cast<long>(value));
    case RADIX_FRAC:
      // The word read as a signed 16-bit fraction: 0x8000 gives -1.0000000 and 0x4000 gives
      // 0.5000000.
      return print("%1.7f", static_cast<double>(static_cast<int16_t>(word)) / 32768.0);
    default:
      return print("%01lx", static_cast<unsigned long>(word));
  }
}

// A peripheral's data word as text: its output word hook's, or by radix.
std::string periph_word_text(const periph_class* cls, int radix, const stream_value& value) {
  char text[64];
  // A class hook that exists and returns true supplies the text; otherwise the stream's radix
  // decides.
  if (cls != nullptr && cls->output_word != nullptr && cls->output_word(value, text, sizeof text)) return text;
  return word_text(radix, static_cast<int32_t>(value.integer));
}

// Untimed peripheral and port streams: the gap mark on the previous
// value's line, then the value on a line of its own.
void write_word_streams(int kind, uint32_t key, const stream_value& value, int gap, bool marks_to_session) {
  // Only peripheral streams look up a class for its word hook; port streams always format by
  // radix.
  const periph_class* cls = kind == SK_PERIPH ? cur_type->periphs[key].cls : nullptr;
  for (io_stream* s = cur_state->streams[SL_OUT_UNTIMED]; s != nullptr; s = s->next) {
    if (s->kind != kind || s->key1 != key) continue;
    long g = gap;
    // A negative gap makes each stream measure its own gap since its last value; while bit 0 of
    // flag_word is set no mark is written, though cycles_since still moves the stream's mark time.
    if (g < 0) {
      const long since = cycles_since(*s);
      g = (s->flag_word & 1) ? 0 : since;
    }
    // Port streams write the mark only to a file; write_stream_line drops marks bound for the
    // session in any case.
    if (g > 0 && (marks_to_session || s->file != nullptr)) write_stream_line(*s, print("#%01ld", g).c_str());
    // Bit 0 is cleared by the first value, so marks start with the second one.
    s->flag_word &= ~1u;
    write_stream_line(*s, ("\n" + periph_word_text(cls, s->radix, value)).c_str());
  }
  // Timed streams get no gap mark: one line per value, ended by a newline and prefixed with the
  // count when writing to a file.
  for (io_stream* s = cur_state->streams[SL_OUT_TIMED]; s != nullptr; s = s->next)
    if (s->kind == kind && s->key1 == key)
      write_stream_line(*s, (timed_prefix(*s) + periph_word_text(cls, s->radix, value) + "\n").c_str());
}

// Lets write_history_line skip disassembly when neither output list holds a history stream.
bool any_history() {
  for (int l = SL_OUT_UNTIMED; l <= SL_OUT_TIMED; ++l)
    for (const io_stream* s = cur_state->streams[l]; s != nullptr; s = s->next)
      if (s->kind == SK_HISTORY) return true;
  return false;
}

// History notes of one mode: untimed "\n<mark> text", timed with the
// cycle count to a file.
int write_note(uint32_t mode, const char* mark, const char* text) {
  // Returns 1 when at least one history stream of this mode (its key3) took the note, else 0.
  int found = 0;
  for (io_stream* s = cur_state->streams[SL_OUT_UNTIMED]; s != nullptr; s = s->next) {
    if (s->kind != SK_HISTORY || s->key3 != mode) continue;
    found = 1;
    write_stream_line(*s, print("\n%s %s", mark, text).c_str());
  }
  for (io_stream* s = cur_state->streams[SL_OUT_TIMED]; s != nullptr; s = s->next) {
    if (s->kind != SK_HISTORY || s->key3 != mode) continue;
    found = 1;
    // A timed session stream gets " mark text" with no newline, joining the line already written.
    if (s->file != nullptr)
      write_stream_line(*s, print("%lu %s %s\n", cycle_count(), mark, text).c_str());
    else
      write_stream_line(*s, print(" %s %s", mark, text).c_str());
  }
  return found;
}

// Each group's block is 2 * REG_BLOCK_WORDS words, current words first and previous words after,
// so group 2 begins at word 4 * REG_BLOCK_WORDS.
uint32_t* block_of(int group) { return cur_inst->blocks.data() + group * 2 * REG_BLOCK_WORDS; }

// The pins of a pin stream as text, and whether any changed this cycle.
// An analog pin compares with the value the stream last wrote: the run
// loop keeps previous copies of the pin levels only.
bool pin_text(io_stream& s, std::string& text) {
  bool changed = false;
  text.clear();
  // key2 and key3 are the first and last pin, walked in either direction with both ends included:
  // 7 to 4 visits 7, 6, 5, 4.
  const int first = static_cast<int>(s.key2), last = static_cast<int>(s.key3);
  const int step = last >= first ? 1 : -1;
  const pin_desc* previous = nullptr;
  for (int at = first;; at += step) {
    // A pin outside the type's pin table ends the walk, so a first pin out of range gives empty
    // text and no change.
    if (at < 0 || at >= cur_type->pin_count) break;
    const pin_desc& pin = cur_type->pins[at];
    // A pin with the same group and mask as the one before adds no character and no change test.
    const bool repeat = previous != nullptr && previous->group == pin.group && previous->mask == pin.mask;
    previous = &pin;
    if (!repeat) {
      const uint32_t* now = block_of(pin.group);
      const uint32_t* before = now + REG_BLOCK_WORDS;
      const uint32_t m = pin.mask;
      if (s.kind == SK_ANALOG_PIN) {
        const int bit = std::countr_zero(m);
        // The float sits in word 5 plus the index of the mask's lowest bit, or in word 5 when that
        // index runs past the block: mask 0x4 reads word 7.
        const int word = bit + 5 < REG_BLOCK_WORDS ? 5 + bit : 5;
        text += print("%f", static_cast<double>(std::bit_cast<float>(now[word])));
        // Bit 0 of flag_word counts as a change, so a stream's first pass writes the analog value
        // even when it matches analog_last.
        changed = changed || now[word] != s.analog_last || (s.flag_word & 1);
        s.analog_last = now[word];
      } else {
        // A driven pin shows H or L, an undriven but defined pin 1 or 0, and any other pin x.
        char c = 'x';
        if (now[PIN_DRIVEN] & m)
          c = (now[PIN_DRIVEN_LEVEL] & m) ? 'H' : 'L';
        else if (now[PIN_DEFINED] & m)
          c = (now[PIN_LEVEL] & m) ? '1' : '0';
        text += c;
        // Any masked difference between current and previous copies in the words PIN_LEVEL to
        // PIN_DRIVEN counts as a change.
        for (int w = PIN_LEVEL; w <= PIN_DRIVEN; ++w) changed = changed || ((now[w] ^ before[w]) & m) != 0;
      }
    }
    // The end test comes after the pin is handled, so the last pin is included.
    if (at == last) break;
  }
  return changed;
}

bool is_pin_stream(const io_stream& s) {
  return s.kind == SK_PIN || s.kind == SK_PIN_GROUP || s.kind == SK_ANALOG_PIN;
}

// Adapts the core's hook, which passes an unsigned index, to write_history_line.
void history_writer(uint32_t index) { write_history_line(static_cast<int>(index)); }

}  // namespace

void write_stream_line(io_stream& s, const char* text) {
  if (s.file != nullptr) {
    // errno is saved before fclose, which may overwrite it.
    if (write_waiting(fileno(s.file), text)) return;
    // The stream stops at its first lost line, keeping what its file holds;
    // a stop that ends a wait for the reader is one.
    const int error = errno;
    std::fclose(s.file);
    s.file = nullptr;
    s.write_failed = true;
    report_write_failure(s.file_name, error);
    return;
  }
  // After a failed file, write_failed stops the stream's later lines from going to the session.
  if (s.write_failed) return;
  // Gap marks are only written to files.
  if (text[0] == '#') return;
  // Text "\n1a2b" at count 120 becomes "<item> cyc=120: 1a2b": each newline turns into a space, so
  // one write is one session line.
  std::string line = s.item + " cyc=" + std::to_string(cycle_count()) + ":" + text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  session_print(line.c_str(), 1);
}

void streams_write_peripheral(int periph, const stream_value& value, int gap) {
  // Peripheral values pass marks_to_session as true.
  write_word_streams(SK_PERIPH, static_cast<uint32_t>(periph), value, gap, true);
}

void streams_write_port(int port, int32_t value, int gap) {
  // A port value is wrapped as a plain integer stream value, with no class hook.
  stream_value v;
  v.integer = value;
  v.flags = SV_INT;
  write_word_streams(SK_PORT, static_cast<uint32_t>(port), v, gap, false);
}

void streams_write_register(int periph, int reg) {
  for (int l = SL_OUT_UNTIMED; l <= SL_OUT_TIMED; ++l) {
    for (io_stream* s = cur_state->streams[l]; s != nullptr; s = s->next) {
      // A register stream matches on key1 for the peripheral and key2 for the register.
      if (s->kind != SK_REGISTER || s->key1 != static_cast<uint32_t>(periph) || s->key2 != static_cast<uint32_t>(reg))
        continue;
      std::string text;
      // A register that format_register_value cannot format is skipped for this stream only.
      if (!format_register_value(periph, reg, s->radix, text)) continue;
      const std::string prefix = l == SL_OUT_TIMED ? timed_prefix(*s) : std::string();
      write_stream_line(*s, (prefix + text + "\n").c_str());
    }
  }
}

// The written value is not used: each stream reads the word back from memory.
void streams_write_memory(int space, uint32_t address, uint32_t) {
  const int row = find_memory_region(space, address);
  if (row < 0) return;
  const uint32_t mask = cur_type->regions[row].addr_mask;
  // The output-stream range map holds the serial of the stream tagged at the masked address; 0
  // means no stream is tagged there.
  const uint32_t serial =
      range_map_get(cur_state->region_logs[static_cast<std::size_t>(row)].maps[MAP_OUT_STREAM], address & mask);
  if (serial == 0) return;
  // An address holds one stream's tag; an untimed and a timed stream of the
  // same location are both written.
  const io_stream* tagged = nullptr;
  // Finds the first stream in either output list whose serial matches.
  for (int l = SL_OUT_UNTIMED; l <= SL_OUT_TIMED && tagged == nullptr; ++l)
    for (const io_stream* s = cur_state->streams[l]; s != nullptr && tagged == nullptr; s = s->next)
      if (s->serial == serial) tagged = s;
  if (tagged == nullptr) return;
  for (int l = SL_OUT_UNTIMED; l <= SL_OUT_TIMED; ++l) {
    for (io_stream* s = cur_state->streams[l]; s != nullptr; s = s->next) {
      // Besides the tagged stream, every memory stream with the same key1 and key2 is written,
      // when the tagged stream is a memory stream too.
      if (s != tagged && (s->kind != SK_MEMORY || tagged->kind != SK_MEMORY || s->key1 != tagged->key1 ||
                          s->key2 != tagged->key2))
        continue;
      std::string text;
      if (s->radix == RADIX_STRING) {
        // Takes at most 99 characters, one low byte per word, with addresses wrapping by the
        // region mask; it stops at an unreadable word or one whose low 16 bits are 0.
        for (uint32_t k = 0; k < 99; ++k) {
          uint32_t word = 0;
          if (!cur_type->mem->read_word(space, (address + k) & mask, &word) || (word & 0xFFFF) == 0) break;
          text += static_cast<char>(word & 0xFF);
        }
      } else {
        uint32_t word = 0;
        // The read uses the unmasked address, and a failed read leaves the word 0.
        cur_type->mem->read_word(space, address, &word);
        text = format_stream_word(row, address, s->radix, word);
      }
      const std::string prefix = l == SL_OUT_TIMED ? timed_prefix(*s) : std::string();
      write_stream_line(*s, (prefix + text + "\n").c_str());
    }
  }
}

void write_history_line(int index) {
  if (!any_history()) return;
  // The index wraps modulo the ring size, so any index picks one of the 32 entries.
  const auto& entry = cur_state->pc_trace[static_cast<std::size_t>(index) % cur_state->pc_trace.size()];
  const uint32_t words[3] = {entry.opcode, entry.second, entry.spare};
  char text[DIS_TEXT_SIZE] = {};
  // The disassembler returns how many words the instruction takes, and that many are shown.
  const int length = cur_family->disassemble(words, text, 0, 0, nullptr);
  std::string line = print("P:$%04lx %04lx ", static_cast<unsigned long>(entry.pc & 0xFFFF),
                            static_cast<unsigned long>(entry.opcode & 0xFFFF));
  // Padding keeps "=" in one column: 2 words give "P:$0100 0af0 1234 = ...", and 1 word puts five
  // spaces where the second word would be.
  if (length == 3)
    line += print("%04lx %04lx = %s", static_cast<unsigned long>(entry.second & 0xFFFF),
                  static_cast<unsigned long>(entry.spare & 0xFFFF), text);
  else if (length == 2)
    line += print("%04lx = %s", static_cast<unsigned long>(entry.second & 0xFFFF), text);
  else
    line += print("     = %s", text);
  for (io_stream* s = cur_state->streams[SL_OUT_UNTIMED]; s != nullptr; s = s->next)
    if (s->kind == SK_HISTORY) write_stream_line(*s, ("\n" + line).c_str());
  // A timed session stream gets the bare line with no newline.
  for (io_stream* s = cur_state->streams[SL_OUT_TIMED]; s != nullptr; s = s->next) {
    if (s->kind != SK_HISTORY) continue;
    if (s->file != nullptr)
      write_stream_line(*s, print("%lu ", cycle_count()).append(line).append("\n").c_str());
    else
      write_stream_line(*s, line.c_str());
  }
}

// Extended notes are mode 1, marked "***"; it returns whether any stream took the note.
int write_extended_note(const char* text) { return write_note(1, "***", text); }

int streams_write_output_note(const char* text) {
  // Output notes are mode 2, marked "*".
  return write_note(2, "*", text);
}

// From here the core's history hook writes its entries through write_history_line.
void install_history_writer() { core_history_writer = history_writer; }

void streams_service_output() {
  // Timed streams are served before untimed ones in each cycle.
  for (int l : {SL_OUT_TIMED, SL_OUT_UNTIMED}) {
    for (io_stream* s = cur_state->streams[l]; s != nullptr; s = s->next) {
      if (!is_pin_stream(*s)) continue;
      // Digital pins write on changes only; an analog pin also writes
      // its first value.
      std::string text;
      const bool first = (s->flag_word & 1) != 0;
      if (!pin_text(*s, text)) continue;
      s->flag_word &= ~1u;
      if (l == SL_OUT_TIMED) {
        write_stream_line(*s, s->file != nullptr ? print("%lu %s\n", cycle_count(), text.c_str()).c_str() : text.c_str());
        continue;
      }
      // The gap is measured on every write, but a mark goes only to a file and only for gaps of 2
      // or more, so changes on consecutive cycles get none.
      const long gap = cycles_since(*s);
      if (s->file != nullptr && !first && gap >= 2) write_stream_line(*s, print("#%01ld", gap).c_str());
      write_stream_line(*s, ("\n" + text).c_str());
    }
  }
}
