/*
 * Exercises the resource store from end to end. Each VrStore case runs in a fresh directory under
 * the system temp path. It builds a store in a file or in memory, writes through the public
 * setters, and then either closes and reopens the store to read it back or checks raw bytes and
 * internal records through the vrs namespace. readBytes and writeBytes let cases compare or damage
 * a file byte for byte. raised runs a body under vexGuard and turns whatever it raised into a
 * message and an optional class. recordSize and stored read records straight from the B-tree, past
 * the store's own caching.
 */
#include "fw/data/vrstore.h"
#include "fw/data/vresource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fw/core/mem.h"
#include "fw/core/scribe.h"
#include "fw/data/inst.h"
#include "fw/data/vrstore_internal.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
  // Opened in binary mode so no newline translation changes the byte-for-byte comparisons.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The temporary stream truncates the file and is closed at the end of the statement, so the bytes
// are on disk before the next open reads them.
void writeBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

// Owns the vfsPath built from a filesystem path and frees it when the holder goes out of scope, so
// each case can hand p.p to the store without freeing it by hand.
struct Path {
  vfsPath* p;
  explicit Path(const fs::path& text) : p(vfsNewPathFromString(text.c_str())) {}
  ~Path() { vfsFreePath(p); }
};

// Returns the message of whatever body raised, or the sentinel "(nothing raised)" if it returned
// normally. When cls is given it also reports the exception's class, which cases compare against
// vexArgRangeClass, vexModuleLimitClass or vexArgClass.
template <class F>
std::string raised(F body, const vexClass** cls = nullptr) {
  std::string message = "(nothing raised)";
  vexGuard(body, [&](vexHandler& h) {
    vexException* e = vexGetCurrentException();
    // A null message becomes the empty string, so callers can always compare against a
    // std::string.
    message = e->message ? e->message : "";
    if (cls) *cls = e->cls;
    // Restores the handler's saved chain, so the caught exception is no longer current when the
    // next call runs.
    vexSetCurrentException(h.savedChain);
  });
  return message;
}

// Interns a literal; the same text always gives the same vname, which is why cases compare tags
// with EXPECT_EQ.
vname tag(const char* s) { return vnameInternLiteral(s); }

// The size of resource n's record as stored.
std::size_t recordSize(vresource h) {
  vrs::Bytes r;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and this one
  // returns the size.
  EXPECT_TRUE(vrs::readRecord(vrs::entryOf(h), vrs::numberOf(h), r));
  return r.size();
}

// Fixture for every file-based case: one scratch directory per test, removed afterwards with
// everything in it.
class VrStore : public ::testing::Test {

 public:
  fs::path dir;
  void SetUp() override {
    // The process id in the name keeps two concurrently running copies of the binary out of each
    // other's files.
    dir = fs::temp_directory_path() / ("vrstore." + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Joins a bare name onto the scratch directory; cases call it again to reread or rewrite the
  // same file.
  fs::path file(const char* name) { return dir / name; }
};

// The whole new file, byte for byte: page 0 holds the 44-byte tree header
// around the store's client header, page 1 the root leaf with the
// parameter record and the root's record, packed down from the page's end
// in the order they were written. Words are in the writer's order.
TEST_F(VrStore, NewFileMatchesItsLayoutExactly) {
  Path p(file("new.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  // The root's handle has zero in its low 24 bits (resource number 0) and a nonzero slot in the
  // top byte; the first slot gives 0x01000000, as OpenFileLimitAndNumberLimit checks.
  EXPECT_EQ(root & 0x00FFFFFF, 0);
  EXPECT_GE(root, 0x01000000);
  vrstoreCloseFile(root);

  // The expected image starts as two zero-filled 4096-byte pages; only the fields written below
  // differ from zero.
  std::string want(2 * 4096, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(want.data() + at, &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(want.data() + at, &v, 2); };
  // The first ten header bytes are copied as given; bytes 4 and 8 are the ones ClientHeaderChecks
  // and the flip case vary as format and version.
  want.replace(0, 10, std::string("QRN\n\x09\0\0\0\x02\x20", 10));
  put32(24, 4096);                                          // page size
  put32(28, 0);                                             // no free pages
  put32(32, vbtreeOPENED | vbtreeUNSIGNED_KEYS);            // closed cleanly
  put32(36, 4321);                                          // byte-order mark
  put32(40, 1);                                             // format level
  const std::size_t page = 4096;
  put32(page + 0, 1);                                       // page number
  put32(page + 12, 1);                                      // leaf
  // The slot array begins after a 24-byte page header, and each slot is a 4-byte offset: 24 + 2*4
  // = 32.
  put32(page + 16, 24 + 2 * 4);                             // two slots
  // Free space ends where the lowest record starts: 4096 - 32 = 4064.
  put32(page + 20, 4096 - 2 * 16);                          // two 16-byte records
  put32(page + 24, 4096 - 16);                              // key 00: written first
  put32(page + 28, 4096 - 32);                              // key 00 00 00 00
  // Short leaf records: 0x80, key length, u16 value length, key, value;
  // the store's words are most significant byte first.
  auto record = [&](std::size_t at, const std::string& key, const std::string& value) {
    // Writes one record at an offset within page 1. The key length fits in one byte and the value
    // length in 16 bits.
    want[page + at] = char(0x80);
    want[page + at + 1] = char(key.size());
    put16(page + at + 2, std::uint16_t(value.size()));
    want.replace(page + at + 4, key.size() + value.size(), key + value);
  };
  // Both words are 1, so the first tag and the first non-root number handed out are 1. The record
  // is 4 + 1 + 8 = 13 bytes, yet the next record starts 16 bytes lower.
  record(4096 - 16, std::string(1, '\0'), std::string("\0\0\0\1\0\0\0\1", 8));  // next tag, next number
  // The first word 0x00000011 is a short-form dictionary with a count of 0 in its top 24 bits;
  // DictionaryCountsPastTwentyFourBitsTakeTheLongForm forges the same word with count 0xFFFFFF.
  record(4096 - 32, std::string(4, '\0'), std::string("\0\0\0\x11\0\0\0\0", 8));  // empty short dictionary
  const std::string got = readBytes(file("new.vr"));
  // Size is checked first so the loop below cannot index past the end of got.
  ASSERT_EQ(got.size(), want.size());
  // Compares byte by byte so a failure names the first differing offset instead of dumping two 8
  // KB strings.
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(int(got[i] & 0xFF), int(want[i] & 0xFF)) << "byte " << i;
}

TEST_F(VrStore, ClientHeaderChecks) {
  Path p(file("h.vr"));
  // Creates and closes an empty file to get the pristine bytes that every case starts from.
  vrstoreCloseFile(vrstoreCreateFile(p.p, 0));
  const std::string good = readBytes(file("h.vr"));
  struct Case {
    std::size_t at;
    char value;
    const char* expect;  // null: opens
  } cases[] = {
      {4, 8, nullptr},
      {4, 7, "File is not a resource file"},
      {5, 1, "File is not a resource file"},
      {0, 'X', "File is not a resource file"},
      {8, 3, "Unknown resource file version"},
      {9, 0x7F, nullptr},
      {23, 0x55, nullptr},
  };
  // Each case changes exactly one byte of a fresh copy, rewrites the file and opens it read-only.
  // Byte 4 also accepts 8 but not 7, any change to bytes 0 and 5 is refused, version 3 is unknown,
  // and bytes 9 and 23 are not checked at all.
  for (const Case& c : cases) {
    std::string b = good;
    b[c.at] = c.value;
    writeBytes(file("h.vr"), b);
    // Starts at 0 so nothing is closed when the open raises; only a successful open is closed.
    vresource root = 0;
    std::string m = raised([&] { root = vrstoreOpenFile(p.p, vbtreeREAD); });
    if (c.expect) {
      EXPECT_EQ(m, c.expect) << c.at;
    } else {
      EXPECT_EQ(m, "(nothing raised)") << c.at;
      vrstoreCloseFile(root);
    }
  }
}

TEST_F(VrStore, EveryKindRoundTripsThroughAFile) {
  Path p(file("all.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  // Fills one dictionary with one entry of each scalar kind plus empty string and opaque values,
  // then reopens the file to check that every one comes back unchanged.
  vresource d = vrstoreCreate(root, tag("Dict"), vresDICTIONARY);
  vrstoreSetInteger(d, tag("Int"), -5);
  vrstoreSetInteger(d, tag("Big"), 0x7FFFFFFF);
  vrstoreSetFixed(d, tag("Fixed"), 0x18000);
  vrstoreSetFloat(d, tag("Float"), 2.5);
  vrstoreSetBoolean(d, tag("Bool"), 1);
  // A character with the high bit set has to come back as the same char, not sign-extended into
  // something else.
  vrstoreSetCharacter(d, tag("Char"), '\xE9');
  vrstoreSetTag(d, tag("Tag"), tag("SomeTag"));
  vrstoreSetStringSized(d, tag("Str"), "h\xE9llo", 5);
  vrstoreSetOpaque(d, tag("Bytes"), "\0\1\2\3\4", 5);
  vrstoreSetStringSized(d, tag("Empty"), "", 0);
  vrstoreSetOpaque(d, tag("NoBytes"), "", 0);
  // Only element 1 is set; the other two stay at their default.
  vresource a = vrstoreCreateArray(root, tag("Ints"), vresINTEGER, 3);
  vrstoreSetAtInteger(a, 1, -7);
  vresource s = vrstoreCreateArray(root, tag("Strs"), vresSTRING, 2);
  vrstoreSetAtStringSized(s, 1, "two", 3);
  vresource ds = vrstoreCreateArray(root, tag("Dicts"), vresDICTIONARY, 0);
  vrstoreSetInteger(vrstoreInsertAt(ds, 0, vresDICTIONARY), tag("Int"), 9);
  vresource aa = vrstoreCreateArray(root, tag("Arrays"), vresARRAY, 1);
  // Element 0 is created untyped and then made into a four-element boolean array in place, with a
  // null tag because an element has no tag.
  vrstoreCreateArray(vrstoreCreateAt(aa, 0, vresUNTYPED), nullptr, vresBOOLEAN, 4);
  vrstoreSetAtBoolean(vrstoreGetAt(aa, 0), 2, 1);
  vrstoreCloseFile(root);

  root = vrstoreOpenFile(p.p, vbtreeREAD);
  d = vrstoreGet(root, tag("Dict"));
  EXPECT_EQ(vrstoreGetInteger(d, tag("Int")), -5);
  EXPECT_EQ(vrstoreGetInteger(d, tag("Big")), 0x7FFFFFFF);
  EXPECT_EQ(vrstoreGetFixed(d, tag("Fixed")), 0x18000);
  EXPECT_EQ(vrstoreGetFloat(d, tag("Float")), 2.5);
  EXPECT_EQ(vrstoreGetBoolean(d, tag("Bool")), 1);
  EXPECT_EQ(vrstoreGetCharacter(d, tag("Char")), '\xE9');
  EXPECT_EQ(vrstoreGetTag(d, tag("Tag")), tag("SomeTag"));
  EXPECT_EQ(vrstoreGetStringText(d, tag("Str")), "h\xE9llo");
  EXPECT_EQ(vrstoreGetType(d, tag("Str")), vresSTRING);
  std::size_t n;
  void* bytes = vrstoreGetOpaque(d, tag("Bytes"), &n);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(std::memcmp(bytes, "\0\1\2\3\4", 5), 0);
  // The opaque bytes come back in a buffer the caller owns and must free.
  vmemFree(bytes);
  EXPECT_EQ(vrstoreGetSize(vrstoreGet(d, tag("Empty"))), 0u);
  // An empty opaque value reads as a null pointer with length 0 rather than an empty allocation.
  EXPECT_EQ(vrstoreGetOpaque(d, tag("NoBytes"), &n), nullptr);
  EXPECT_EQ(n, 0u);
  a = vrstoreGet(root, tag("Ints"));
  EXPECT_EQ(vrstoreCount(a), 3);
  EXPECT_EQ(vrstoreGetAtInteger(a, 1), -7);
  EXPECT_EQ(vrstoreGetAtStringText(vrstoreGet(root, tag("Strs")), 1), "two");
  EXPECT_EQ(vrstoreGetInteger(vrstoreGetAt(vrstoreGet(root, tag("Dicts")), 0), tag("Int")), 9);
  vresource inner = vrstoreGetAt(vrstoreGet(root, tag("Arrays")), 0);
  EXPECT_EQ(vrstoreGetElementType(inner), vresBOOLEAN);
  EXPECT_EQ(vrstoreGetAtBoolean(inner, 2), 1);
  // Element 3 was never set and reads as false.
  EXPECT_EQ(vrstoreGetAtBoolean(inner, 3), 0);
  // A read-only file only reports absence of a tag it never saw.
  std::uint32_t tags = vrs::entryOf(root).nextTag;
  // nextTag is compared before and after the lookup to show that a read-only file assigns no tag
  // number for the unknown name.
  vresource out;
  EXPECT_EQ(vrstoreTestGet(root, tag("NeverSeen"), &out), 0);
  EXPECT_EQ(vrs::entryOf(root).nextTag, tags);
  // Any setter on a file opened with vbtreeREAD raises rather than writing.
  EXPECT_EQ(raised([&] { vrstoreSetInteger(root, tag("X"), 1); }), "Resource file is not writable");
  vrstoreCloseFile(root);
}

TEST_F(VrStore, ScalarFormsAndRanges) {
  // A memory store needs no file, so this case and several later ones skip the fixture's
  // directory.
  vresource root = vrstoreCreateMemory();
  struct Case {
    std::int32_t value;
    std::size_t size;
  } cases[] = {{0, 8}, {0xFFFFFF, 8}, {0x1000000, 16}, {-1, 16}};
  for (const Case& c : cases) {
    // Setting the same tag again overwrites the previous integer in place, so every case reads
    // back its own value.
    vrstoreSetInteger(root, tag("I"), c.value);
    EXPECT_EQ(recordSize(vrstoreGet(root, tag("I"))), c.size) << c.value;
    EXPECT_EQ(vrstoreGetInteger(root, tag("I")), c.value);
  }
  const vexClass* cls = nullptr;
  // A finite value too large for the store is refused with ArgRange, while infinity itself is
  // stored and read back as infinite.
  raised([&] { vrstoreSetFloat(root, tag("F"), 1e39); }, &cls);
  EXPECT_EQ(cls, &vexArgRangeClass);
  vrstoreSetFloat(root, tag("F"), INFINITY);
  EXPECT_TRUE(std::isinf(vrstoreGetFloat(root, tag("F"))));
  // Looking up an unseen tag in a writable file interns it.
  std::uint32_t tags = vrs::entryOf(root).nextTag;
  // The tag count rises by one here, unlike the read-only lookup in
  // EveryKindRoundTripsThroughAFile.
  vresource out;
  EXPECT_EQ(vrstoreTestGet(root, tag("Unseen"), &out), 0);
  EXPECT_EQ(vrs::entryOf(root).nextTag, tags + 1);
  // The tag is now known but has no entry, so reading it raises.
  EXPECT_EQ(raised([&] { vrstoreGetInteger(root, tag("Unseen")); }), "Non-existent resource");
  // A float read as an integer raises the same message as a missing entry.
  EXPECT_EQ(raised([&] { vrstoreGetInteger(root, tag("F")); }), "Non-existent resource");

  vrstoreSetStringSized(root, tag("S"), "abcdef", 6);
  char buf[8] = "xxxxxxx";
  // Each case names a start offset and a buffer size that includes the terminator. For example,
  // offset 2 with maximum 3 copies 3 - 1 = 2 characters, "cd". Offset 6 is the end of the string
  // and offset 9 is past it, so both copy nothing. A maximum of 1 leaves room only for the
  // terminator.
  struct Range {
    std::size_t offset, maximum, count;
    const char* text;
  } ranges[] = {{0, 8, 6, "abcdef"}, {2, 3, 2, "cd"}, {6, 8, 0, ""}, {9, 8, 0, ""}, {0, 1, 0, ""}};
  for (const Range& r : ranges) {
    // buf is rewritten by every call, so each expected text shows what that call alone left in it.
    EXPECT_EQ(vrstoreGetStringRange(root, tag("S"), r.offset, buf, r.maximum), r.count);
    EXPECT_STREQ(buf, r.text);
  }
  // A zero-sized buffer returns 0.
  EXPECT_EQ(vrstoreGetStringRange(root, tag("S"), 0, buf, 0), 0u);
  vrstoreCloseFile(root);
}

TEST_F(VrStore, ArraysRepackAndResize) {
  vresource root = vrstoreCreateMemory();
  vresource a = vrstoreCreateArray(root, tag("A"), vresINTEGER, 10);
  // Ten zero integers take 14 bytes. Storing 5 in one element grows the record to 17 bytes, and
  // storing 0 back does not shrink it again.
  EXPECT_EQ(recordSize(a), 14u);
  vrstoreSetAtInteger(a, 3, 5);
  EXPECT_EQ(recordSize(a), 17u);
  vrstoreSetAtInteger(a, 3, 0);
  EXPECT_EQ(recordSize(a), 17u);
  // 70000 and -1 need wider elements than the earlier values; the untouched element 8 must still
  // read 0 after the repack.
  vrstoreSetAtInteger(a, 9, 70000);
  vrstoreSetAtInteger(a, 0, -1);
  EXPECT_EQ(vrstoreGetAtInteger(a, 9), 70000);
  EXPECT_EQ(vrstoreGetAtInteger(a, 0), -1);
  EXPECT_EQ(vrstoreGetAtInteger(a, 8), 0);
  // Inserting at index 10, equal to the count, appends; index 12 is past the end and raises.
  vrstoreInsertAtInteger(a, 10, 42);
  EXPECT_EQ(vrstoreCount(a), 11);
  EXPECT_EQ(vrstoreGetAtInteger(a, 10), 42);
  EXPECT_EQ(raised([&] { vrstoreInsertAtInteger(a, 12, 1); }), "Illegal array index");
  // After the insert the elements are 7, -1, 0, ..., so the old element 0 is now at index 1.
  vrstoreInsertAtInteger(a, 0, 7);
  EXPECT_EQ(vrstoreGetAtInteger(a, 0), 7);
  EXPECT_EQ(vrstoreGetAtInteger(a, 1), -1);
  // Shrinking to 3 keeps 7, -1, 0. Growing back to 5 adds elements that read 0.
  vrstoreSetCount(a, 3);
  EXPECT_EQ(vrstoreCount(a), 3);
  EXPECT_EQ(vrstoreGetAtInteger(a, 2), 0);
  vrstoreSetCount(a, 5);
  EXPECT_EQ(vrstoreGetAtInteger(a, 4), 0);
  // A count of zero is refused by SetCount.
  EXPECT_EQ(raised([&] { vrstoreSetCount(a, 0); }), "Illegal array size");
  // Reading an integer array as fixed raises this message rather than converting.
  EXPECT_EQ(raised([&] { vrstoreGetAtFixed(a, 0); }), "Fell off end of world");
  // Index 5 equals the count, one past the last element.
  EXPECT_EQ(raised([&] { vrstoreGetAtInteger(a, 5); }), "Illegal array index");
  const vexClass* cls = nullptr;
  // 0x1000000 elements, one more than fits in 24 bits, raises ModuleLimit instead of creating the
  // array.
  raised([&] { vrstoreCreateArray(root, tag("Huge"), vresBOOLEAN, 0x1000000); }, &cls);
  EXPECT_EQ(cls, &vexModuleLimitClass);
  vrstoreCloseFile(root);
}

// What the B-tree itself holds for element i of array a, past the record
// that element sets change in place.
std::uint32_t stored(vresource a, std::uint32_t i) {
  // Builds the same four-byte key the root's record uses in the layout case: a zero byte and then
  // the 24-bit number, most significant byte first.
  std::uint32_t n = vrs::numberOf(a);
  const std::uint8_t key[4] = {0, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
  const void* v;
  std::size_t vl;
  // Returns all ones when the B-tree holds no record for the array, a value no element set here
  // can equal.
  if (!vbtreeFind(vrs::entryOf(a).tree, key, 4, &v, &vl)) return 0xFFFFFFFFu;
  vrs::Bytes r(static_cast<const std::uint8_t*>(v), static_cast<const std::uint8_t*>(v) + vl);
  return vrs::elementAt(r, vrs::arrayView(r), i);
}

// Elements set in place reach the B-tree whenever another array is read,
// the array is changed otherwise, and the file is flushed, saved, copied
// or closed.
TEST_F(VrStore, ElementsSetInPlaceReachTheFileAtEveryExit) {
  // Each step sets an element and then checks that the named action carried it into the B-tree, or
  // into the saved or copied store.
  Path p(file("inplace.vr")), q(file("saved.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  vresource a = vrstoreCreateArray(root, tag("A"), vresINTEGER, 4);
  vresource b = vrstoreCreateArray(root, tag("B"), vresINTEGER, 4);
  vrstoreSetAtInteger(a, 1, 1);
  vrstoreSetAtInteger(b, 2, 1);
  // Setting an element of b is what made the pending write to a[1] reach the B-tree.
  EXPECT_EQ(stored(a, 1), 1u);
  vrstoreFlushFile(root);
  EXPECT_EQ(stored(b, 2), 1u);
  vrstoreSetAtInteger(a, 0, 1);
  // Removing an element is the other kind of change; it also carries the pending a[0] with it.
  vrstoreRemoveAt(a, 3);
  EXPECT_EQ(stored(a, 0), 1u);
  EXPECT_EQ(vrstoreCount(a), 3);
  vrstoreSetAtInteger(b, 0, 1);
  vresource saved = vrstoreSaveFile(root, q.p, 0);
  // The saved file is reopened through its own root, so b[0] there can only come from what the
  // save wrote.
  EXPECT_EQ(vrstoreGetAtInteger(vrstoreGet(saved, tag("B")), 0), 1);
  vrstoreCloseFile(saved);
  vrstoreSetAtInteger(b, 1, 1);
  vresource copy = vrstoreCreateMemory();
  vrstoreCopyFile(root, copy);
  EXPECT_EQ(vrstoreGetAtInteger(vrstoreGet(copy, tag("B")), 1), 1);
  vrstoreCloseFile(copy);
  // This last change is only carried by closing the file; the reopen below finds it.
  vrstoreSetAtInteger(a, 2, 1);
  vrstoreCloseFile(root);
  root = vrstoreOpenFile(p.p, vbtreeREAD);
  a = vrstoreGet(root, tag("A"));
  // Only three elements remain after the RemoveAt, and all of them were set to 1.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(vrstoreGetAtInteger(a, i), 1) << i;
  vrstoreCloseFile(root);
}

// A dictionary whose count no longer fits the short form's 24 bits takes
// the long form instead of wrapping into the kind bits. The count is
// forged: sixteen million entries would take too long to make.
TEST_F(VrStore, DictionaryCountsPastTwentyFourBitsTakeTheLongForm) {
  vresource root = vrstoreCreateMemory();
  vresource d = vrstoreCreate(root, tag("D"), vresDICTIONARY);
  vrs::Entry& e = vrs::entryOf(root);
  vrs::Bytes r;
  // Rewrites d's record directly so that its count word claims 0xFFFFFF entries.
  ASSERT_TRUE(vrs::readRecord(e, vrstoreGetNumber(d), r));
  ASSERT_EQ(r.size(), 8u);
  vrs::putWord(r.data(), 0xFFFFFF11u);  // short dictionary of 0xFFFFFF entries
  vrs::writeRecord(e, vrstoreGetNumber(d), r);
  // One more entry makes the count 0x1000000, which needs 25 bits, so the record grows from 8 to
  // the long form's 16 bytes.
  vrstoreSetInteger(d, tag("One"), 1);
  EXPECT_EQ(std::uint32_t(vrstoreCount(d)), 0x1000000u);
  EXPECT_EQ(recordSize(d), 16u);
  // The kind must still read as dictionary; a count wrapped into the kind bits would change it.
  EXPECT_EQ(vrstoreGetType(d, nullptr), vresDICTIONARY);
  EXPECT_EQ(vrstoreGetInteger(d, tag("One")), 1);
  vrstoreCloseFile(root);
}

TEST_F(VrStore, EntriesComeInTagNumberOrder) {
  vresource root = vrstoreCreateMemory();
  // The loop below only needs the lookups to intern each tag; none of them finds an entry.
  vresource absent = 0;  // a look-up needs a place for its answer even when it finds nothing
  // Looking the names up in a writable store interns them in this order, so zeta gets the lowest
  // tag number and mid the highest.
  for (const char* t : {"zeta", "alpha", "mid"}) EXPECT_EQ(vrstoreTestGet(root, tag(t), &absent), 0);
  vresource d = vrstoreCreate(root, tag("D"), vresDICTIONARY);
  // Set in yet another order; the read-back order below follows tag numbers, not insertion or
  // spelling.
  for (const char* t : {"mid", "alpha", "zeta"}) vrstoreSetInteger(d, tag(t), 1);
  ASSERT_EQ(vrstoreCount(d), 3);
  EXPECT_STREQ(vrstoreGetTagAtOnly(d, 0), "zeta");
  EXPECT_STREQ(vrstoreGetTagAtOnly(d, 1), "alpha");
  EXPECT_STREQ(vrstoreGetTagAtOnly(d, 2), "mid");
  EXPECT_EQ(raised([&] { vrstoreGetTagAtOnly(d, 3); }), "Illegal array index");
  // omega is interned now, after the other three, so the renamed entry moves to the last index.
  vrstoreRenameTag(d, tag("zeta"), tag("omega"));
  EXPECT_STREQ(vrstoreGetTagAtOnly(d, 2), "omega");
  // Renaming onto a tag that already has an entry is refused, as is renaming a tag that has none.
  EXPECT_EQ(raised([&] { vrstoreRenameTag(d, tag("mid"), tag("alpha")); }), "New tag already exists");
  EXPECT_EQ(raised([&] { vrstoreRenameTag(d, tag("gone"), tag("x")); }), "Old tag does not exist");
  vrstoreCloseFile(root);
}

TEST_F(VrStore, RemovalTakesEverythingUnderIt) {
  vresource root = vrstoreCreateMemory();
  vresource d = vrstoreCreate(root, tag("D"), vresDICTIONARY);
  // Kept so the reuse check below can expect the same number back.
  std::uint32_t dn = vrstoreGetNumber(d);
  vresource inner = vrstoreCreate(d, tag("Inner"), vresDICTIONARY);
  vrstoreSetStringSized(inner, tag("S"), "x", 1);
  vresource aa = vrstoreCreateArray(d, tag("AA"), vresARRAY, 2);
  vresource sub = vrstoreCreateArray(vrstoreCreateAt(aa, 1, vresUNTYPED), nullptr, vresSTRING, 1);
  vrstoreSetAtStringSized(sub, 0, "deep", 4);
  // Every resource created under D took a number below this one.
  std::uint32_t before = vrs::entryOf(root).nextNumber;
  EXPECT_GT(before, 6u);
  vrstoreRemove(root, tag("D"));
  EXPECT_EQ(vrstoreCount(root), 0);
  // Starts at 1 because number 0 is the root, which survives.
  for (std::uint32_t n = 1; n < before; ++n) EXPECT_EQ(vrstoreFromNumber(root, n), 0) << n;
  // The smallest freed number comes back first.
  EXPECT_EQ(vrstoreGetNumber(vrstoreCreate(root, tag("New"), vresDICTIONARY)), dn);

  // A string set over a dictionary keeps its number and drops the rest.
  vresource c = vrstoreCreate(root, tag("C"), vresDICTIONARY);
  // G is a child of C; replacing C's value must free G's number.
  vresource grand = vrstoreCreate(c, tag("G"), vresDICTIONARY);
  vrstoreSetStringSized(root, tag("C"), "now a string", 12);
  // Same handle, so the number C had as a dictionary is kept for the string.
  EXPECT_EQ(vrstoreGet(root, tag("C")), c);
  EXPECT_EQ(vrstoreFromNumber(root, vrstoreGetNumber(grand)), 0);
  EXPECT_EQ(vrstoreGetStringText(root, tag("C")), "now a string");

  // Removing an element of an array of dictionaries removes its entries.
  vresource ds = vrstoreCreateArray(root, tag("Ds"), vresDICTIONARY, 0);
  // The element dictionary gets its own child L, which must go when the element does.
  vresource e0 = vrstoreInsertAt(ds, 0, vresDICTIONARY);
  vresource leaf = vrstoreCreate(e0, tag("L"), vresDICTIONARY);
  vrstoreRemoveAt(ds, 0);
  EXPECT_EQ(vrstoreFromNumber(root, vrstoreGetNumber(leaf)), 0);
  EXPECT_EQ(vrstoreCount(ds), 0);
  vrstoreCloseFile(root);
}

TEST_F(VrStore, OpenFileLimitAndNumberLimit) {
  // The framework's own file stays open once a number or date was
  // formatted; this test needs every slot.
  _vinstReset();
  std::vector<vresource> roots;
  // Fills every slot. The first root is 0x01000000, slot 1 in the top byte, matching the
  // root-handle check in the layout case.
  for (int i = 0; i < vrstoreMAX_FILES; ++i) roots.push_back(vrstoreCreateMemory());
  EXPECT_EQ(roots[0], 0x01000000);
  EXPECT_EQ(raised([] { vrstoreCreateMemory(); }), "Maximum resource files open");
  // Closing one slot frees it, and the next memory store reuses exactly that handle.
  vrstoreCloseFile(roots[5]);
  EXPECT_EQ(vrstoreCreateMemory(), roots[5]);
  for (vresource r : roots) vrstoreCloseFile(r);
  // A handle whose file is closed no longer resolves, and any call on it raises this message.
  EXPECT_EQ(raised([&] { vrstoreCount(roots[0]); }), "Unknown type");

  vresource root = vrstoreCreateMemory();
  // Forces both the next number and the search hint past NUMBER_MASK, so the next resource cannot
  // be numbered.
  vrs::Entry& e = vrs::entryOf(root);
  e.hint = e.nextNumber = vrs::NUMBER_MASK + 1;
  const vexClass* cls = nullptr;
  raised([&] { vrstoreCreate(root, tag("One"), vresDICTIONARY); }, &cls);
  EXPECT_EQ(cls, &vexModuleLimitClass);
  vrstoreCloseFile(root);
}

// A name the open check would refuse never reaches the file: every writer
// that files a child under it or stores it as a tag value raises Arg and
// changes nothing, through the store and through the routed interface,
// and a lookup finds nothing without numbering it. The file then opens,
// byte for byte as it was; the names at either end of the range are taken.
TEST_F(VrStore, NamesAFileCannotHoldAreRefusedByEveryWriter) {
  Path p(file("names.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  // A one-element tag array, so the element writers below have a place to store a tag.
  vresource tags = vrstoreCreateArray(root, tag("Tags"), vresTAG, 1);
  // Good is an existing entry, so rename and tag-value writers have a valid other end.
  vrstoreSetInteger(root, tag("Good"), 1);
  vrstoreCloseFile(root);
  // Snapshot of the bytes that the refused writes must leave untouched after close.
  const std::string before = readBytes(file("names.vr"));
  root = vrstoreOpenFile(p.p, vbtreeWRITE);
  tags = vrstoreGet(root, tag("Tags"));
  const char byte = 'x';
  using Writer = std::function<void(vname)>;
  struct Case {
    const char* what;
    Writer write;
  } writers[] = {
      {"integer", [&](vname n) { vrstoreSetInteger(root, n, 1); }},
      {"fixed", [&](vname n) { vrstoreSetFixed(root, n, 1); }},
      {"float", [&](vname n) { vrstoreSetFloat(root, n, 1); }},
      {"float bits", [&](vname n) { vrstoreSetFloatBits(root, n, 1); }},
      {"boolean", [&](vname n) { vrstoreSetBoolean(root, n, 1); }},
      {"character", [&](vname n) { vrstoreSetCharacter(root, n, 'c'); }},
      {"string", [&](vname n) { vrstoreSetStringSized(root, n, "s", 1); }},
      {"scribe", [&](vname n) { vrstoreSetString(root, n, vscribeLiteral("s")); }},
      {"opaque", [&](vname n) { vrstoreSetOpaque(root, n, &byte, 1); }},
      {"dictionary", [&](vname n) { vrstoreCreate(root, n, vresDICTIONARY); }},
      {"make", [&](vname n) { vrstoreMake(root, n); }},
      {"array", [&](vname n) { vrstoreCreateArray(root, n, vresINTEGER, 2); }},
      {"make array", [&](vname n) { vrstoreMakeArray(root, n, vresINTEGER, 2); }},
      {"rename", [&](vname n) { vrstoreRenameTag(root, tag("Good"), n); }},
      {"tag under it", [&](vname n) { vrstoreSetTag(root, n, tag("Good")); }},
      {"tag value", [&](vname n) { vrstoreSetTag(root, tag("Good"), n); }},
      {"set at tag", [&](vname n) { vrstoreSetAtTag(tags, 0, n); }},
      {"insert at tag", [&](vname n) { vrstoreInsertAtTag(tags, 0, n); }},
      {"routed", [&](vname n) { vresourceSetInteger(root, n, 1); }},
      {"routed tag value", [&](vname n) { vresourceSetTag(root, tag("Good"), n); }},
  };
  vrs::Entry& e = vrs::entryOf(root);
  // Non-ASCII, empty, tab, DEL, a lone high byte and newline: each falls outside the printable
  // range whose ends are tested below.
  for (const char* bad : {"Caf\xe9", "", "tab\there", "del\x7f", "\x80", "line\n"}) {
    vname n = vnameIntern(vscribeCStringSized(bad, std::strlen(bad)));
    for (const Case& c : writers) {
      // Both counters are compared after each writer, so a refused write cannot have interned the
      // name or numbered a resource.
      std::uint32_t nextTag = e.nextTag, nextNumber = e.nextNumber;
      const vexClass* cls = nullptr;
      std::string m = raised([&] { c.write(n); }, &cls);
      EXPECT_TRUE(cls && vexClassDerives(cls, &vexArgClass)) << c.what << " \"" << bad << "\": " << m;
      EXPECT_EQ(e.nextTag, nextTag) << c.what;
      EXPECT_EQ(e.nextNumber, nextNumber) << c.what;
    }
    vresource out;
    // The lookup has to report absence without queuing the name for numbering, since pendingTags
    // stays empty.
    EXPECT_EQ(vrstoreTestGet(root, n, &out), 0) << bad;
    EXPECT_TRUE(e.pendingTags.empty()) << "a lookup numbered \"" << bad << "\"";
  }
  vrstoreCloseFile(root);
  // Closing after the refused writes must leave the file byte-identical to the snapshot.
  EXPECT_TRUE(readBytes(file("names.vr")) == before);

  ASSERT_EQ(raised([&] { root = vrstoreOpenFile(p.p, vbtreeWRITE); }), "(nothing raised)");
  std::string printable;
  // All 95 printable characters, 0x20 through 0x7E; space and tilde are the two ends, each
  // accepted alone and together in one name.
  for (char c = 0x20; c <= 0x7E; ++c) printable += c;
  for (const std::string& name : {std::string(" "), std::string("~"), printable}) {
    vname n = vnameIntern(vscribeCStringSized(name.data(), name.size()));
    // Each name is filed under itself with itself as the tag value, so both the key path and the
    // value path take it.
    vrstoreSetTag(root, n, n);
  }
  vrstoreCloseFile(root);
  root = vrstoreOpenFile(p.p, 1);
  vname all = vnameIntern(vscribeCStringSized(printable.data(), printable.size()));
  EXPECT_EQ(vrstoreGetTag(root, all), all);
  EXPECT_EQ(vrstoreGetTag(root, tag("~")), tag("~"));
  vrstoreCloseFile(root);
}

// A file with one bad record written behind the store's back.
std::string damagedFile(VrStore& t, const std::string& key, const std::string& value) {
  // The store is built in memory and only then saved, so the bad record is written before any
  // open-time check could see it.
  vresource root = vrstoreCreateMemory();
  vresource d = vrstoreCreate(root, tag("D"), vresDICTIONARY);
  vrstoreSetInteger(d, tag("I"), 1);
  vresource a = vrstoreCreateArray(root, tag("A"), vresSTRING, 1);
  vrstoreSetAtStringSized(a, 0, "s", 1);
  // Writes straight into the B-tree with vbtreePut, so none of the store's own checks see the
  // record.
  vbtreePut(vrs::entryOf(root).tree, key.data(), key.size(), value.data(), value.size());
  Path p(t.file("bad.vr"));
  // The root returned by the save is closed at once; only the saved file's bytes matter.
  vrstoreCloseFile(vrstoreSaveFile(root, p.p, 0));
  vrstoreCloseFile(root);
  return readBytes(t.file("bad.vr"));
}

TEST_F(VrStore, DamagedFilesAreRefusedAndLeftAlone) {
  using std::string;
  struct Case {
    const char* what;
    string key, value;
  } cases[] = {
      {"record shorter than its header", string("\0\0\0\1", 4), string("\0\0\0\x01\0\0\0", 7)},
      {"element kind above 14", string("\0\0\0\1", 4), string("\0\0\x01\x12\0\0\0\0\0\0\0\xFF", 12) + "\0"},
      {"array shorter than its elements", string("\0\0\0\1", 4), string("\0\0\x40\x12\0\0\0\0\0\0\0\x84", 12)},
      {"unknown tag in an entry", string("\0\0\0\0\0\0\0\x77", 8), string("\0\0\0\1", 4)},
      {"child filed twice", string("\0\0\0\0\0\0\0\x01", 8), string("\0\0\0\2", 4)},
      {"parent word of another", string("\0\0\0\2", 4), string("\0\0\x01\x14\0\0\0\3", 8)},
      {"record numbered past the count", string("\0\0\x10\0", 4), string("\0\0\0\x11\0\0\0\0", 8)},
      {"unknown key shape", string("\x05\x05", 2), string("x", 1)},
  };
  // Each case rebuilds a valid store plus one forged record, then tries to open the file for
  // writing.
  for (const Case& c : cases) {
    std::string bytes = damagedFile(*this, c.key, c.value);
    Path p(file("bad.vr"));
    const vexClass* cls = nullptr;
    std::string m = raised([&] { vrstoreOpenFile(p.p, vbtreeWRITE); }, &cls);
    // Both messages count as a refusal.
    EXPECT_TRUE(m == "Resource file is damaged" || m == "Bad tag initialization") << c.what << ": " << m;
    // Even opened for writing, a refused file must not be touched.
    EXPECT_TRUE(readBytes(file("bad.vr")) == bytes) << c.what;
  }
}

// A cut file has lost records, so it is refused; a flipped bit may land
// where nothing is checked (a value, the free space), but whatever opens
// reads without a crash, and flips in the checked header bytes refuse it.
TEST_F(VrStore, TruncatedAndFlippedFilesAreRefusedWithoutACrash) {
  Path p(file("f.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  // Forty dictionaries, each with a string and an integer array, push the file past two pages, as
  // the ASSERT below requires.
  for (int i = 0; i < 40; ++i) {
    vresource d = vrstoreCreate(root, tag(("D" + std::to_string(i)).c_str()), vresDICTIONARY);
    vrstoreSetStringSized(d, tag("S"), "text", 4);
    vresource a = vrstoreCreateArray(d, tag("A"), vresINTEGER, 3);
    vrstoreSetAtInteger(a, 2, i * 1000);
  }
  vrstoreCloseFile(root);
  const std::string good = readBytes(file("f.vr"));
  ASSERT_GT(good.size(), 2u * 4096);
  // Opens b read-only and, if that succeeds, reads every entry, swallowing any raise. Returns
  // whether the open succeeded; a crash during the reads is the only failure.
  auto opens = [&](const std::string& b) {
    writeBytes(file("f.vr"), b);
    // Starts negative so a raised open leaves a value no successful open returns.
    vresource r = -1;
    raised([&] { r = vrstoreOpenFile(p.p, vbtreeREAD); });
    if (r < 0) return false;
    raised([&] {
      for (std::int32_t i = 0; i < vrstoreCount(r); ++i) {
        vresource d = vrstoreGetTagAt(r, i, nullptr);
        vrstoreGetStringText(d, tag("S"));
        vrstoreGetAtInteger(vrstoreGet(d, tag("A")), 2);
      }
    });
    vrstoreCloseFile(r);
    return true;
  };
  std::mt19937 rng(7);
  // Cuts at zero, inside and just past the 44-byte header, around both page boundaries and one
  // byte short of the end, plus 40 random cuts; every one must be refused.
  std::vector<std::size_t> cuts = {0, 10, 43, 44, 4095, 4096, 4097, 8191, 8192, good.size() - 1};
  for (int i = 0; i < 40; ++i) cuts.push_back(rng() % good.size());
  for (std::size_t cut : cuts) EXPECT_FALSE(opens(good.substr(0, cut))) << "cut at " << cut;
  // Flips every bit of the checked header bytes: the first six, byte 8 and the four bytes of the
  // byte-order mark word.
  for (std::size_t at : {0, 1, 2, 3, 4, 5, 8, 36, 37, 38, 39})
    for (int bit = 0; bit < 8; ++bit) {
      std::string b = good;
      b[at] ^= char(1 << bit);
      // Format 8 and versions up to 2 are still accepted.
      bool stillValid = (at == 4 && b[4] == 8) || (at == 8 && static_cast<unsigned char>(b[8]) <= 2);
      EXPECT_EQ(opens(b), stillValid) << "byte " << at << " bit " << bit;
    }
  // One to five random bit flips per trial; whether the file opens is not checked, only that
  // nothing crashes.
  for (int trial = 0; trial < 200; ++trial) {
    std::string b = good;
    for (int k = 0; k < 1 + trial % 5; ++k) b[rng() % b.size()] ^= char(1 << (rng() % 8));
    opens(b);
  }
}

}  // namespace

#include "fw/core/command.h"

namespace {

// Paths and key lists stored through the core's interface into a real
// file, read back after a reopen.
TEST_F(VrStore, CoreInterfaceStoresPathsAndKeyListsInAFile) {
  // Routes the core's vresource calls to this store, so vfsStorePath and the key-list functions
  // write into it.
  vrstoreInstallInterface();
  Path p(file("core.vr"));
  vresource root = vrstoreCreateFile(p.p, 0);
  // A path with "." and ".." components; it must come back identical under exact comparison.
  vfsPath* path = vfsNewPathFromString("/usr/./lib/../share/file.txt");
  vfsStorePath(path, vresourceGetDict(root, tag("Path")));
  vcommandKeyList* keys = vcommandCreateKeyList();
  // Includes a code with the top bit set, which must survive being stored in a 32-bit word.
  const std::uint32_t codes[] = {0x41, 0x1234, 0x80000001u};
  vcommandAppendKeys(keys, codes, 3);
  vcommandStoreKeyList(keys, vrstoreMake(root, tag("Keys")));
  vcommandDestroyKeyList(keys);
  vrstoreCloseFile(root);

  root = vrstoreOpenFile(p.p, vbtreeREAD);
  vresource flags = vrstoreGet(vrstoreGet(root, tag("Path")), tag("Flags"));
  EXPECT_EQ(vrstoreGetElementType(flags), vresBOOLEAN);
  EXPECT_EQ(vrstoreGetAtBoolean(flags, 1), 1);
  vfsPath* back = vfsLoadPath(vrstoreGet(root, tag("Path")));
  EXPECT_EQ(vfsComparePaths(back, path, vfsCOMPARE_EXACT), 0);
  vcommandKeyList* again = vcommandLoadKeyList(vrstoreGet(root, tag("Keys")));
  ASSERT_EQ(again->count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again->keys[i], codes[i]);
  vcommandDestroyKeyList(again);
  vfsFreePath(back);
  vfsFreePath(path);
  vrstoreCloseFile(root);
}

// A command space loads, in either store, both from a dictionary naming
// its class and from the bare array of its entries.
TEST_F(VrStore, CommandSpacesLoadFromADictionaryAndFromABareArray) {
  vrstoreInstallInterface();
  // Runs the same round trip in the store of each table index passed to vresourceCreateMemoryIn.
  for (int table : {0, 1}) {
    vresource root = vresourceCreateMemoryIn(table);
    vcommandSpace* s = vcommandSpaceCreate();
    vdict* states = vdictCreate(vdictHashName);
    vdictStore(states, vname_Open, vname_Disabled);
    vcommandSpaceAddDict(s, vname_State, states);
    vresource stored = vresourceMake(root, tag("Space"));
    // Stores through the space's class record, which writes the dictionary form read back below.
    vclassRec<vcommandSpaceClassRec>(s)->store(s, stored);
    vinstanceDestroy(s);
    // The loader is given the stored dictionary and also the bare array under its Dictionary
    // entry.
    const vresource forms[] = {stored, vresourceGet(stored, vname_Dictionary)};
    for (vresource form : forms) {
      vcommandSpace* back = nullptr;
      EXPECT_EQ(raised([&] { back = vcommandSpaceLoad(form); }), "(nothing raised)") << table;
      // Skips the checks when the load raised, instead of dereferencing a null space.
      if (!back) continue;
      EXPECT_EQ(back->cls, vcommandSpaceGetDefaultClass());
      EXPECT_EQ(vcommandSpaceGetAttribute(back, vname_State, vname_Open), vname_Disabled);
      vinstanceDestroy(back);
    }
    vresourceCloseFile(root);
  }
}

}  // namespace

namespace {

TEST_F(VrStore, CopyContentsReplacesTheRootsEntries) {
  vresource src = vrstoreCreateMemory();
  vresource ds = vrstoreCreateArray(src, tag("Ds"), vresDICTIONARY, 0);
  for (int i = 0; i < 3; ++i) vrstoreSetInteger(vrstoreInsertAt(ds, i, vresDICTIONARY), tag("N"), i * 10);
  vresource aa = vrstoreCreateArray(src, tag("AA"), vresARRAY, 1);
  vrstoreSetAtFixed(vrstoreCreateArray(vrstoreCreateAt(aa, 0, vresUNTYPED), nullptr, vresFIXED, 2), 1, 77);
  vrstoreSetOpaque(src, tag("Empty"), "", 0);
  vresource ss = vrstoreCreateArray(src, tag("Ss"), vresSTRING, 2);
  vrstoreSetAtStringSized(ss, 0, "first", 5);
  vrstoreSetFloat(src, tag("F"), -0.5);

  Path p(file("copy.vr"));
  vresource dst = vrstoreCreateFile(p.p, 0);
  // An entry already in the destination; the copy must remove it, not merge with it.
  vrstoreSetInteger(dst, tag("Old"), 1);
  vresourceCopyContents(src, dst);
  vrstoreCloseFile(dst);
  dst = vrstoreOpenFile(p.p, vbtreeREAD);
  vresource out;
  EXPECT_EQ(vrstoreTestGet(dst, tag("Old"), &out), 0);
  // Exactly the five entries of src: Ds, AA, Empty, Ss and F.
  EXPECT_EQ(vrstoreCount(dst), 5);
  vresource dd = vrstoreGet(dst, tag("Ds"));
  ASSERT_EQ(vrstoreCount(dd), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vrstoreGetInteger(vrstoreGetAt(dd, i), tag("N")), i * 10);
  EXPECT_EQ(vrstoreGetAtFixed(vrstoreGetAt(vrstoreGet(dst, tag("AA")), 0), 1), 77);
  EXPECT_EQ(vrstoreGetSize(vrstoreGet(dst, tag("Empty"))), 0u);
  EXPECT_EQ(vrstoreGetAtStringText(vrstoreGet(dst, tag("Ss")), 0), "first");
  // String element 1 was never set, so it has no resource number.
  EXPECT_EQ(vrstoreGetNumber(vrstoreGetAt(vrstoreGet(dst, tag("Ss")), 1)), 0u);
  EXPECT_EQ(vrstoreGetFloat(dst, tag("F")), -0.5);
  vrstoreCloseFile(dst);

  // Copying into one of the source's own descendants or into itself raises.
  EXPECT_EQ(raised([&] { vresourceCopyContents(src, vrstoreGetAt(ds, 1)); }), "Cannot copy a resource into itself");
  EXPECT_EQ(raised([&] { vresourceCopyContents(src, src); }), "Cannot copy a resource into itself");
  vrstoreCloseFile(src);
}

}  // namespace

#include "fw/core/sys.h"

namespace {

TEST_F(VrStore, FindGivesWhereAResourceIsHeld) {
  vresource root = vrstoreCreateMemory();
  vresource d = vrstoreCreate(root, tag("D"), vresDICTIONARY);
  vresource ds = vrstoreCreateArray(d, tag("List"), vresDICTIONARY, 0);
  vrstoreInsertAt(ds, 0, vresDICTIONARY);
  vresource second = vrstoreInsertAt(ds, 1, vresDICTIONARY);
  vresource parent;
  vname under;
  std::int32_t index;
  // Gives the dictionary an array is filed under and the array's tag.
  vrstoreFind(ds, &parent, &under);
  EXPECT_EQ(parent, d);
  EXPECT_EQ(under, tag("List"));
  // For an array element, FindAt also gives the element's index.
  vrstoreFindAt(second, &parent, &under, &index);
  EXPECT_EQ(parent, d);
  EXPECT_EQ(under, tag("List"));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(raised([&] { vrstoreFind(root, &parent, &under); }), "Cannot vresourceFind on root resource.");
  // An element is filed in its array, not under a tag, so Find raises for it; FindAt on the array
  // itself raises for the same reason.
  EXPECT_EQ(raised([&] { vrstoreFind(second, &parent, &under); }), "Missing parent");
  EXPECT_EQ(raised([&] { vrstoreFindAt(ds, &parent, &under, &index); }), "Missing parent");
  vrstoreCloseFile(root);
}

TEST(VrStoreStartup, TheResourceRowInstallsTheInterface) {
  // Registers the startup row that is looked up by name below.
  vresourceInstallStartup();
  int n;
  const vmoduleStartupRow* rows = vmoduleGetStartupTable(&n);
  const vmoduleStartupRow* row = nullptr;
  for (int i = 0; i < n; ++i)
    if (std::string(rows[i].name) == "vresourceStartup") row = &rows[i];
  ASSERT_TRUE(row && row->fn);
  // Clears the interface first, so only the row's function can have installed it before the routed
  // calls run.
  vresourceSetInterface(nullptr);
  row->fn();
  vresource root = vrstoreCreateMemory();
  vresourceSetIntegerAt(root, tag("I"), 5);
  std::int32_t v = 0;
  // Reading through the routed interface finds the value written through it.
  EXPECT_EQ(vresourceTestGetInteger(root, tag("I"), &v), 1);
  EXPECT_EQ(v, 5);
  vrstoreCloseFile(root);
}

}  // namespace
