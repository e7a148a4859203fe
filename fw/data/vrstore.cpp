// The ".vr" store's files: the open-file table, the client header, the
// parameter and tag records, resource numbers, record checks, and the
// whole-file check that refuses a damaged file at open.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_set>

#include "fw/core/mem.h"
#include "fw/core/scribe.h"
#include "fw/data/vresource_internal.h"
#include "fw/data/vrstore_internal.h"

namespace vrs {
namespace {

// Slot 0 is never handed out: freeEntry searches from 1 and entryOf refuses index 0, so a handle
// whose index bits are zero is never valid.
std::array<Entry, vrstoreMAX_FILES + 1> files;
// Called with a file's root and 0 when the file is registered, and with 1 just before it closes.
void (*observer)(vresource, int) = nullptr;

constexpr std::uint8_t MAGIC[4] = {'Q', 'R', 'N', '\n'};
constexpr std::uint8_t PARAM_KEY[1] = {0};
// How many numbers newNumber tests upward from the hint before it falls back to nextNumber.
constexpr std::uint32_t PROBES = 64;

// Record keys are four bytes: a zero byte, then the low 24 bits of n, high byte first. So n =
// 0x012345 gives {0, 0x01, 0x23, 0x45}, and bits above 24 are dropped.
void recordKey(std::uint8_t* key, std::uint32_t n) {
  key[0] = 0, key[1] = std::uint8_t(n >> 16), key[2] = std::uint8_t(n >> 8), key[3] = std::uint8_t(n);
}

// Only names that fit are numbered (tagNumber), so the record reads back.
void writeTagRecord(Entry& e, std::uint32_t n) {
  vname tag = e.tagByNumber[n];
  // A tag key is five bytes, a 1 followed by the number, which keeps it apart from the one-byte
  // parameter key and the four- and eight-byte keys that start with 0.
  std::uint8_t key[5] = {1};
  putWord(key + 1, n);
  vbtreePut(e.tree, key, 5, tag, std::strlen(tag) + 1);
}

void writePendingTags(Entry& e) {
  std::vector<std::uint32_t> pending = std::move(e.pendingTags);
  e.pendingTags.clear();
  for (std::uint32_t n : pending) writeTagRecord(e, n);
}

// The parameter record holds nextTag, then nextNumber, four bytes each. The cache and pending tags
// are written first, so the tree agrees with the counters it stores.
void writeParams(Entry& e) {
  settleCache(e);
  writePendingTags(e);
  std::uint8_t v[8];
  putWord(v, e.nextTag), putWord(v + 4, e.nextNumber);
  vbtreePut(e.tree, PARAM_KEY, 1, v, 8);
}

enum class Registration { existing, fresh, copy };

// Every record of the file, checked for shape, numbers in range, tags
// known, children filed once under the container their parent word names.
void checkFile(Entry& e) {
  struct Info {
    int kind;
    std::uint32_t parent, entries = 0, count = 0;
  };
  // Maps a record number to its kind, its parent word, the dictionary entries counted so far, and
  // the entry count the record itself claims.
  std::unordered_map<std::uint32_t, Info> records;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // container, child
  std::set<std::uint32_t> tagNumbers;
  std::unordered_set<std::string> tagTexts;
  const void *k, *v;
  std::size_t kl, vl;
  // Each key is classified by its length and first byte; any shape not listed marks the file
  // damaged.
  for (bool more = vbtreeCursor(e.tree, &k, &kl, &v, &vl, vbtreeFIRST); more;
       more = vbtreeCursor(e.tree, &k, &kl, &v, &vl, vbtreeNEXT)) {
    auto key = static_cast<const std::uint8_t*>(k);
    auto val = static_cast<const std::uint8_t*>(v);
    if (kl == 1 && key[0] == 0) {
      if (vl != 8) damaged();
    } else if (kl == 5 && key[0] == 1) {
      std::uint32_t n = getWord(key + 1);
      // Tag numbers run from 1 to nextTag - 1. The text must end in a NUL that is not counted, and
      // each text may appear only once.
      if (n == 0 || n >= e.nextTag || vl < 1 || val[vl - 1] != 0) damaged();
      if (!vrstoreNameFits(reinterpret_cast<const char*>(val), vl - 1)) damaged();
      if (!tagTexts.emplace(reinterpret_cast<const char*>(val), vl - 1).second) damaged();
      tagNumbers.insert(n);
    } else if (kl == 4 && key[0] == 0) {
      std::uint32_t n = getWord(key) & NUMBER_MASK;
      // Record 0 is the root and is always in range; every other number must be below nextNumber.
      if ((n != 0 && n >= e.nextNumber) || !recordValid(val, vl)) damaged();
      Bytes r(val, val + vl);
      Info info{kindOf(r), parentOf(r)};
      if (info.kind == vresDICTIONARY || info.kind == vresUNTYPED) info.count = entryCount(r);
      if (info.kind == vresARRAY) {
        ArrayView a = arrayView(r);
        // Only arrays whose elements are records link children. A zero element is an empty slot
        // and links nothing.
        if (holdsRecords(a.elementKind))
          for (std::uint32_t i = 0; i < a.count; ++i)
            if (std::uint32_t c = elementAt(r, a, i)) links.emplace_back(n, c);
      }
      records.emplace(n, info);
    } else if (kl == 8 && key[0] == 0) {
      // An entry key is the container's number, then the tag number; its four-byte value is the
      // child's record number.
      std::uint32_t p = getWord(key) & NUMBER_MASK, tag = getWord(key + 4);
      if (vl != 4 || tag == 0 || tag >= e.nextTag) damaged();
      auto it = records.find(p);  // a container's record sorts before its entries
      if (it == records.end() || it->second.kind != vresDICTIONARY) damaged();
      ++it->second.entries;
      links.emplace_back(p, getWord(val));
    } else {
      damaged();
    }
  }
  // Every number seen lies in 1..nextTag-1 and the set holds each once, so the sizes match only
  // when all are present. With nextTag = 4 the set must be exactly {1, 2, 3}.
  if (tagNumbers.size() != e.nextTag - 1) fail(&vexReturnNullClass, "Bad tag initialization");
  auto root = records.find(0);
  // The root must be a dictionary whose parent word is 0.
  if (root == records.end() || root->second.kind != vresDICTIONARY || root->second.parent != 0) damaged();
  std::unordered_set<std::uint32_t> referred;
  for (auto [container, child] : links) {
    auto it = records.find(child);
    // Each child must exist, must not be the root, must name this container as its parent, and
    // must be linked only once across all arrays and dictionaries.
    if (child == 0 || it == records.end() || it->second.parent != container || !referred.insert(child).second)
      damaged();
  }
  // A dictionary's stored entry count must equal the entry records actually found.
  for (auto& [n, info] : records)
    if (info.kind == vresDICTIONARY && info.entries != info.count) damaged();
  // No record lies deeper than the nesting bound (a parent loop never ends).
  std::unordered_map<std::uint32_t, int> depth{{0, 0}};
  std::vector<std::uint32_t> path;
  // Walks up the parents until it meets a record of known depth (the root starts at 0), then
  // assigns depths back down the path. For 7 → 5 → 0 the path is [7, 5], so 5 gets depth 1 and 7
  // gets depth 2; later walks stop at these.
  for (auto& [n, info] : records) {
    path.clear();
    std::uint32_t at = n;
    auto known = depth.find(at);
    while (known == depth.end()) {
      auto it = records.find(at);
      if (it == records.end()) break;  // an orphan: the links check names the damage
      // A loop of parents never meets a known depth, so the path grows until this bound raises.
      if (path.size() > std::size_t(vscrapMAX_DEPTH)) vscrapRaiseTooDeep();
      path.push_back(at);
      at = it->second.parent;
      known = depth.find(at);
    }
    // An orphan's walk ends without a known depth and counts from 0.
    int d = known == depth.end() ? 0 : known->second;
    for (; !path.empty(); path.pop_back()) {
      if (++d > vscrapMAX_DEPTH) vscrapRaiseTooDeep();
      depth[path.back()] = d;
    }
  }
}

void loadTags(Entry& e) {
  // Interns each stored tag and fills the map in both directions. Any number from 1 to nextTag - 1
  // without a record fails the open.
  e.tagByNumber.reserve(std::size_t(e.nextTag) * 4 / 3);
  for (std::uint32_t n = 1; n < e.nextTag; ++n) {
    std::uint8_t key[5] = {1};
    putWord(key + 1, n);
    const void* v;
    std::size_t vl;
    if (!vbtreeFind(e.tree, key, 5, &v, &vl) || vl < 1)
      fail(&vexReturnNullClass, "Bad tag initialization");
    vname name = vnameIntern(vscribeCStringSized(static_cast<const char*>(v), vl - 1));
    e.tagByNumber[n] = name;
    e.numberByTag[name] = n;
  }
}

// Resetting to a default Entry frees the slot (inUse becomes false) and drops its maps and cache.
void clearEntry(Entry& e) { e = Entry{}; }

// The lowest entry not in use, 0 when the table is full.
int freeEntry() {
  for (int i = 1; i <= vrstoreMAX_FILES; ++i)
    if (!files[i].inUse) return i;
  return 0;
}
[[noreturn]] void tableFull() { fail(&vexModuleLimitClass, "Maximum resource files open"); }

// A new file's parameter record and empty root.
void writeFresh(Entry& e) {
  writeParams(e);
  // The root, record 0, is eight bytes whose fourth byte 0x11 selects the short form as
  // recordValid reads it; its parent word is zero.
  writeRecord(e, 0, Bytes{0, 0, 0, 0x11, 0, 0, 0, 0});
}

// Claims a table slot for tree and returns its root handle. existing reads and checks the stored
// counters, records and tags; fresh writes a parameter record and root; copy leaves the counters
// to the caller. A full table closes the tree before failing.
vresource registerTree(vbtree* tree, Registration how) {
  if (_vtextviewInputGetFlag() == 0) _vtextviewInputSetFlag();
  int index = freeEntry();
  if (!index) {
    vbtreeClose(tree);
    tableFull();
  }
  Entry& e = files[index];
  clearEntry(e);
  e.inUse = true;
  e.tree = tree;
  // The slot index fills the top byte, so index 3 gives 0x03000000, whose record number is 0, the
  // root.
  vresource root = vresource(std::uint32_t(index) << 24);
  bool ok = true;
  vexGuard(
      [&] {
        if (how == Registration::existing) {
          const void* v;
          std::size_t vl;
          if (!vbtreeFind(tree, PARAM_KEY, 1, &v, &vl)) fail(&vexReturnNullClass, "Missing parameter record");
          if (vl != 8) damaged();
          auto p = static_cast<const std::uint8_t*>(v);
          e.nextTag = getWord(p), e.nextNumber = getWord(p + 4);
          // Zero counters are refused. nextNumber may equal NUMBER_MASK + 1, the value newNumber
          // leaves once the last number is given out.
          if (e.nextTag == 0 || e.nextNumber == 0 || e.nextNumber > NUMBER_MASK + 1) damaged();
          // checkFile needs the counters already read. Tags are loaded only after the whole file
          // passes.
          checkFile(e);
          loadTags(e);
        } else if (how == Registration::fresh) {
          writeFresh(e);
        }
      },
      [&](vexHandler&) { ok = false; });
  if (!ok) {
    // A refused file is closed without a write: the tree was not changed.
    vbtreeClose(tree);
    clearEntry(e);
    _vexGenerate(nullptr, vexEnd);
  }
  // A copy is announced by saveTree once its counters and tag maps are filled.
  if (observer && how != Registration::copy) observer(root, 0);
  return root;
}

// Files opened only on the way to another are not announced.
struct Quiet {
  // The member initializer runs before the constructor body, so saved captures the observer before
  // it is cleared, and the destructor restores it.
  void (*saved)(vresource, int) = observer;
  Quiet() { observer = nullptr; }
  ~Quiet() { observer = saved; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

Entry& rootEntry(vresource root) {
  // A root handle is non-negative with record number 0; entryOf then checks the slot.
  if (root < 0 || numberOf(root) != 0) fail(&vexArgClass, "Not the root of a resource file");
  return entryOf(root);
}

vresource openTree(vbtree* tree, const char* failure, Registration how) {
  if (!tree) fail(&vexReturnNullClass, failure);
  return registerTree(tree, how);
}

// Writes source's tree whole to path and opens the new file. A full table
// refuses before anything is written: no new file is left behind, and a
// file already at path stays as it was.
vresource saveTree(Entry& source, const vfsPath* path, int mode) {
  // Checking first keeps registerTree from failing after vbtreeSaveAs has already written the
  // file.
  if (!freeEntry()) tableFull();
  // Only a writable source can hold counters not yet stored, so only then are they written, which
  // lets the copy carry current parameters.
  if (writable(source)) writeParams(source);
  unsigned char header[vrstoreCLIENT_HEADER];
  vrstoreMakeClientHeader(header);
  vbtree* tree = vbtreeSaveAs(source.tree, path, mode, header);
  if (!tree)
    _vexGenerate(&vexReturnNullClass, vexSetMessage, "Resource file cannot be created", vexSetErrno, errno, vexEnd);
  vresource copy = registerTree(tree, Registration::copy);
  Entry& e = entryOf(copy);
  // A copy registration reads nothing from the new tree, so the counters and tag maps come from
  // source; hint and freed keep their defaults.
  e.nextTag = source.nextTag, e.nextNumber = source.nextNumber;
  e.tagByNumber = source.tagByNumber, e.numberByTag = source.numberByTag;
  if (observer) observer(copy, 0);
  return copy;
}

}  // namespace

[[noreturn]] void damaged() { fail(&vexArgClass, "Resource file is damaged"); }

// The slot index comes from the handle. A negative handle, index 0 and a free slot all fail.
Entry& entryOf(vresource h) {
  std::uint32_t i = indexOf(h);
  if (h < 0 || i == 0 || !files[i].inUse) fail(&vexArgClass, "Unknown type");
  return files[i];
}

bool writable(Entry& e) { return vbtreeIsWritable(e.tree) != 0; }
void requireWritable(Entry& e) {
  if (!writable(e)) fail(&vexArgClass, "Resource file is not writable");
}

// Gives the header bytes before a record's payload, by kind and by short (form 1) or long form.
std::size_t headerSize(int kind, bool shortForm) {
  switch (kind) {
    case vresARRAY: return shortForm ? 12 : 20;
    case vresSTRING: case KIND_MACSTRING: case KIND_WIDESTRING: case vresOPAQUE: return shortForm ? 8 : 12;
    default: return shortForm ? 8 : 16;
  }
}

// Byte 3 holds the kind in its low nibble and the form in its high nibble; byte 4 must be zero.
bool recordValid(const std::uint8_t* p, std::size_t n) {
  if (n < 8 || p[4] != 0) return false;
  int kind = p[3] & 0x0F, form = p[3] >> 4;
  if (form > 1) return false;
  bool shortForm = form == 1;
  std::size_t h = headerSize(kind, shortForm);
  if (n < h) return false;
  switch (kind) {
    case vresSTRING: case KIND_MACSTRING: return n > h && p[n - 1] == 0;
    // A wide string's payload must be whole two-byte units and end in a zero unit.
    case KIND_WIDESTRING: return n >= h + 2 && (n - h) % 2 == 0 && p[n - 1] == 0 && p[n - 2] == 0;
    case vresOPAQUE: return !shortForm || n >= h + 4;
    case vresARRAY: {
      std::uint32_t w2 = getWord(p + 8);
      if (!shortForm) {
        std::uint32_t count = getWord(p + 12), ek = getWord(p + 16);
        // A long-form array holds count four-byte elements after its 20-byte header; the 64-bit
        // product keeps a huge count from wrapping.
        return ek <= MAX_KIND && std::uint64_t(count) * 4 <= n - h;
      }
      // The short form packs the element kind into bits 0–3 of the third word, a bit width into
      // bits 4–11, and zeros above; the count is the top 24 bits of the first word.
      unsigned width = (w2 >> 4) & 0xFF;
      if ((w2 & 0x0F) > MAX_KIND || (w2 >> 12) != 0 ||
          !(width == 1 || width == 2 || width == 4 || width == 8 || width == 16 || width == 32))
        return false;
      // Elements are packed bits rounded up to whole bytes. Count 10 at width 4 needs (40 + 7) / 8
      // = 5 bytes after the 12-byte header, so at least 17 bytes.
      return (std::uint64_t(getWord(p) >> 8) * width + 7) / 8 <= n - h;
    }
    default: return kind <= MAX_KIND;
  }
}

bool hasRecord(Entry& e, std::uint32_t n) {
  std::uint8_t key[4];
  recordKey(key, n);
  const void* v;
  std::size_t vl;
  return vbtreeFind(e.tree, key, 4, &v, &vl) != 0;
}

namespace {
// Record n as the tree stores it (checked), or null when there is none.
const std::uint8_t* storedRecord(Entry& e, std::uint32_t n, std::size_t* length) {
  std::uint8_t key[4];
  recordKey(key, n);
  const void* v;
  // A missing record gives null, but a stored record that fails recordValid means the file is
  // damaged.
  if (!vbtreeFind(e.tree, key, 4, &v, length)) return nullptr;
  auto p = static_cast<const std::uint8_t*>(v);
  if (!recordValid(p, *length)) damaged();
  return p;
}
}  // namespace

bool readRecord(Entry& e, std::uint32_t n, Bytes& out) {
  // cacheHandle is -1 when nothing is cached, and as a 64-bit value it never equals a 32-bit
  // record number. The cached bytes may be newer than the tree's.
  if (e.cacheHandle == std::int64_t(n)) {
    out = e.cache;
    return true;
  }
  std::size_t vl;
  const std::uint8_t* p = storedRecord(e, n, &vl);
  if (p == nullptr) return false;
  out.assign(p, p + vl);
  return true;
}

// Works like readRecord without copying: the pointer goes into the cache or into the tree's stored
// value.
const std::uint8_t* peekRecord(Entry& e, std::uint32_t n, std::size_t* length) {
  if (e.cacheHandle == std::int64_t(n)) {
    *length = e.cache.size();
    return e.cache.data();
  }
  return storedRecord(e, n, length);
}

bool readParent(Entry& e, std::uint32_t n, std::uint32_t* parent) {
  std::size_t vl;
  // The parent word is the record's second four bytes, masked down to a record number.
  const std::uint8_t* p = peekRecord(e, n, &vl);
  if (p == nullptr) return false;
  *parent = getWord(p + 4) & NUMBER_MASK;
  return true;
}

void writeRecord(Entry& e, std::uint32_t n, const Bytes& r) {
  requireWritable(e);
  // The cached copy is discarded without being written back, because r replaces it.
  if (e.cacheHandle == std::int64_t(n)) e.cacheHandle = -1, e.cacheDirty = false, e.cache.clear();
  std::uint8_t key[4];
  recordKey(key, n);
  vbtreePut(e.tree, key, 4, r.data(), r.size());
}

void deleteRecord(Entry& e, std::uint32_t n, const vexClass* cls) {
  std::uint8_t key[4];
  recordKey(key, n);
  // A dirty cached copy of n is written back first, and the cache stops naming n.
  dropCache(e, n);
  if (!vbtreeDelete(e.tree, key, 4)) fail(cls, "Cannot delete key");
  // The freed number becomes reusable, and lowering the hint lets newNumber's probe reach it.
  e.freed.push(n);
  if (n < e.hint) e.hint = n;
}

// Returns a tag's number, or 0 for a null tag. With lookup, a new tag is numbered but its record
// waits in pendingTags until writeParams or a non-lookup use. On a read-only file an unknown tag
// gives 0.
std::uint32_t tagNumber(Entry& e, vname tag, bool lookup) {
  if (!tag) return 0;
  if (auto it = e.numberByTag.find(tag); it != e.numberByTag.end()) {
    // A tag a lookup numbered is written before a record can use it.
    if (!lookup && !e.pendingTags.empty())
      if (auto p = std::find(e.pendingTags.begin(), e.pendingTags.end(), it->second); p != e.pendingTags.end()) {
        e.pendingTags.erase(p);
        writeTagRecord(e, it->second);
      }
    return it->second;
  }
  if (!writable(e)) return 0;
  if (lookup && !vrstoreNameFits(tag, std::strlen(tag))) return 0;  // no child can be filed under it
  requireName(tag);
  // 0xFFFFFFFF is never assigned, so nextTag never wraps around to 0.
  if (e.nextTag == 0xFFFFFFFFu) fail(&vexModuleLimitClass, "Maximum tags in resource file");
  std::uint32_t n = e.nextTag++;
  e.numberByTag[tag] = n;
  e.tagByNumber[n] = tag;
  if (lookup)
    e.pendingTags.push_back(n);
  else
    writeTagRecord(e, n);
  return n;
}

void requireName(vname tag) {
  if (!tag || vrstoreNameFits(tag, std::strlen(tag))) return;
  fail(&vexArgClass, *tag ? "Tag name holds a character other than printable ASCII" : "Tag name is empty");
}

vname tagName(Entry& e, std::uint32_t n) {
  if (n == 0) return nullptr;
  auto it = e.tagByNumber.find(n);
  if (it == e.tagByNumber.end()) fail(&vexArgClass, "Illegal interned tag number");
  return it->second;
}

std::uint32_t newNumber(Entry& e) {
  // Freed numbers are tried first. Each is rechecked, because the probe below may have reused it
  // since it was freed.
  while (!e.freed.empty()) {
    std::uint32_t n = e.freed.top();
    e.freed.pop();
    if (!hasRecord(e, n)) return n;
  }
  // Probes up to 64 numbers from the hint, stopping at NUMBER_MASK. With hint 10 and 10..73 all
  // used, the hint becomes 74 and nextNumber is handed out.
  for (std::uint32_t n = e.hint; n < e.hint + PROBES && n <= NUMBER_MASK; ++n)
    if (!hasRecord(e, n)) {
      e.hint = n + 1;
      // A probed number at or past nextNumber raises it, so the stored counter stays above every
      // number in use.
      if (e.nextNumber < n + 1) e.nextNumber = n + 1;
      return n;
    }
  e.hint += PROBES;
  if (e.nextNumber > NUMBER_MASK) fail(&vexModuleLimitClass, "Maximum resources in file");
  return e.nextNumber++;
}

void settleCache(Entry& e) {
  // Only a dirty cache is written, under cacheHandle's key, and the cached bytes stay loaded.
  if (!e.cacheDirty) return;
  e.cacheDirty = false;
  std::uint8_t key[4];
  recordKey(key, std::uint32_t(e.cacheHandle));
  vbtreePut(e.tree, key, 4, e.cache.data(), e.cache.size());
}

void dropCache(Entry& e, std::uint32_t array) {
  // Only the cached array is affected: its bytes are written back if dirty, then the cache is
  // emptied.
  if (e.cacheHandle != std::int64_t(array)) return;
  settleCache(e);
  e.cacheHandle = -1, e.cache.clear();
}

}  // namespace vrs

using namespace vrs;

void vrstoreSetObserver(void (*o)(vresource, int)) { observer = o; }

// True only for a non-empty run of printable ASCII, 0x20 through 0x7E, so a NUL within length
// fails.
bool vrstoreNameFits(const char* text, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) > 0x7E) return false;
  return true;
}

// Zero-filled, then the magic and the fixed bytes 4 and 8 that vrstoreOpenFile checks.
void vrstoreMakeClientHeader(unsigned char* header) {
  std::memset(header, 0, vrstoreCLIENT_HEADER);
  std::memcpy(header, MAGIC, 4);
  header[4] = 9;
  header[8] = 2;
  header[9] = 0x20;
}

vresource vrstoreOpenFile(const vfsPath* path, int mode) {
  unsigned char header[vrstoreCLIENT_HEADER];
  vbtree* tree = vbtreeOpen(path, vbtreeREAD, header);
  if (!tree) fail(&vexReturnNullClass, "Resource file cannot be opened");
  // Byte 4 may be 9 or 8 and byte 5 must be zero; byte 8 above 2 is refused below.
  if (std::memcmp(header, MAGIC, 4) != 0 || (header[4] != 9 && header[4] != 8) || header[5] != 0) {
    vbtreeClose(tree);
    fail(&vexArgClass, "File is not a resource file");
  }
  if (header[8] > 2) {
    vbtreeClose(tree);
    fail(&vexArgClass, "Unknown resource file version");
  }
  // quiet restores the observer at the end of this block, before the final registerTree announces
  // the open.
  if (mode & vbtreeWRITE) {
    // A damaged file is refused before it is opened for writing, so a
    // refusal never writes to it. The observer hears only the real open.
    Quiet quiet;
    vrstoreCloseFile(registerTree(tree, Registration::existing));
    tree = vbtreeOpen(path, mode, header);
    if (!tree) fail(&vexReturnNullClass, "Resource file cannot be opened");
  }
  // On a writable open this checks the file a second time, now through the writable tree.
  return registerTree(tree, Registration::existing);
}

vresource vrstoreOpenImage(const unsigned char* const* images) {
  return openTree(vbtreeOpenImage(images), "Resource file cannot be opened", Registration::existing);
}

// Made in memory outside the table, then written whole to a temporary
// file that is renamed into place: a failure never leaves a half-made file
// under the name, and the new file needs only its own entry.
vresource vrstoreCreateFile(const vfsPath* path, int mode) {
  // fresh never enters the table, so it takes no slot. Its tree has no path and is closed on both
  // the success and failure paths.
  Entry fresh;
  fresh.tree = vbtreeOpen(nullptr, vbtreeWRITE, nullptr);
  if (!fresh.tree) fail(&vexReturnNullClass, "Resource file cannot be created");
  vresource root = 0;
  vexGuard(
      [&] {
        writeFresh(fresh);
        root = saveTree(fresh, path, mode);
      },
      [&](vexHandler&) {
        vbtreeClose(fresh.tree);
        _vexGenerate(nullptr, vexEnd);
      });
  vbtreeClose(fresh.tree);
  return root;
}

vresource vrstoreCreateMemory() {
  return openTree(vbtreeOpen(nullptr, vbtreeWRITE, nullptr), "Resource file cannot be created", Registration::fresh);
}

vresource vrstoreLoadFile(const vfsPath* path) {
  unsigned char header[vrstoreCLIENT_HEADER];
  return openTree(vbtreeLoad(path, header), "Resource file cannot be created", Registration::existing);
}

vresource vrstoreSaveFile(vresource root, const vfsPath* path, int mode) {
  return saveTree(rootEntry(root), path, mode);
}

void vrstoreCopyFile(vresource source, vresource destination) {
  // Both handles must be roots of open files in slots other than 0.
  if (source < 0 || destination < 0 || numberOf(source) || numberOf(destination))
    fail(&vexArgClass, "Can only copy from root");
  if (!files[indexOf(source)].inUse || !files[indexOf(destination)].inUse || indexOf(source) == 0 ||
      indexOf(destination) == 0)
    fail(&vexArgClass, "Can only copy B-tree files");
  if (source == destination) fail(&vexArgClass, "Cannot copy a resource file into itself");
  Entry& s = entryOf(source);
  Entry& d = entryOf(destination);
  requireWritable(d);
  // Writes the source's counters and pending tags so the compacted copy carries them.
  if (writable(s)) writeParams(s);
  std::uint8_t rootKey[4] = {0, 0, 0, 0};
  // The destination's parameter record and root must both exist and are removed, so that the
  // source's replace them.
  if (!vbtreeDelete(d.tree, PARAM_KEY, 1) || !vbtreeDelete(d.tree, rootKey, 4))
    fail(&vexArgClass, "Cannot remove parms or root");
  d.cacheHandle = -1, d.cacheDirty = false;  // its records are replaced whole
  vbtreeCompact(s.tree, d.tree);
  // The destination takes the source's counters and tag maps. Its freed numbers described the old
  // contents and are dropped.
  d.nextTag = s.nextTag, d.nextNumber = s.nextNumber, d.hint = s.hint;
  d.freed = {};
  d.tagByNumber = s.tagByNumber, d.numberByTag = s.numberByTag;
}

void vrstoreCloseFile(vresource root) {
  Entry& e = rootEntry(root);
  // The observer hears of the close while the root handle still names an open file.
  if (observer) observer(root, 1);
  // A file only read is closed as it was.
  if (writable(e)) {
    settleCache(e);
    // Parameters are rewritten only when the tree changed, so an unchanged writable file is left
    // as it was.
    if (vbtreeIsModified(e.tree)) writeParams(e);
  }
  vbtree* tree = e.tree;
  // The slot is freed before vbtreeClose runs, so it is free even when closing fails.
  clearEntry(e);
  if (vbtreeClose(tree) != 0) fail(&vexArgClass, "Resource file cannot be closed");
}

void vrstoreFlushFile(vresource root) {
  Entry& e = rootEntry(root);
  requireWritable(e);
  writeParams(e);
  vbtreeSync(e.tree);
}

void vrstoreWriteSource(vresource root, vfsStream* out, const char* name) {
  Entry& e = rootEntry(root);
  // A writable file is flushed first, so the written source includes state not yet stored.
  if (writable(e)) vrstoreFlushFile(root);
  vbtreeWriteSource(e.tree, out, name);
}

vfsStream* vrstoreGetFile(vresource root) { return vbtreeGetFile(rootEntry(root).tree); }
// Takes any handle of an open file, not only a root.
int vrstoreIsWritable(vresource h) { return writable(entryOf(h)) ? 1 : 0; }
