/*
 * Tests the text form of resource stores: vrtextParse builds entries into a store from text, and
 * vrtextDump prints a store back as text. The round-trip tests fill a memory store, save it to a
 * temporary file, reopen it, and require the dump to match character for character and every float
 * to match bit for bit. The error test feeds malformed or refused text and checks the exact
 * message and that nothing refused was filed. The picture test checks how the mask, cursor and
 * image forms expand into raw image entries.
 */
#include "fw/data/vrtext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fw/core/mem.h"
#include "fw/data/vrstore.h"

namespace {

// Every kind of value, in the form the dumper writes (so the round trip
// through a file gives the same text back).
const char* const everyKind = R"(Name = string "quoted \"text\"\twith \\ and \xe9\n"
Count = integer -42
"Environment Map Dict" = dictionary {
  Inner = boolean 1
  Scale = fixed 98304
  Ratio = float 0.333333343
  Letter = character 233
  Kind = tag "Environment Map Dict"
  Bytes = opaque "00ff10"
  Nothing = opaque ""
  Plain = untyped
  Empty = dictionary {
  }
}
Ints = array integer [ 1 -2 70000 0 ]
Flags = array boolean [ 1 0 1 ]
Tags = array tag [ Name Count ]
Points = array fixed [ 65536 ]
Reals = array float [ 1.5 ]
Chars = array character [ 65 ]
Zeros = array untyped [ 0 0 ]
Strings = array string [
  "one"
  none
  ""
]
Blobs = array opaque [
  "beef"
]
Dicts = array dictionary [
  {
    Count = integer 1
  }
  {
  }
]
Nested = array array [
  integer [ 5 6 ]
  string [
    "deep"
  ]
]
)";

TEST(VrText, EveryKindRoundTripsThroughAFile) {
  // The process id in the file name keeps concurrent runs of the test from writing the same
  // temporary file.
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("vrtext." + std::to_string(getpid()) + ".vr");
  vresource root = vrstoreCreateMemory();
  std::string error;
  ASSERT_TRUE(vrtextParse(everyKind, root, &error)) << error;
  vfsPath* path = vfsNewPathFromString(file.c_str());
  // The handle returned by the save is closed at once; only the file on disk is wanted, and the
  // memory root is closed after it.
  vrstoreCloseFile(vrstoreSaveFile(root, path, 0));
  vrstoreCloseFile(root);
  root = vrstoreOpenFile(path, 1);
  // The text only compares equal because everyKind is written exactly as the dumper prints it,
  // including indentation and escapes.
  EXPECT_EQ(vrtextDump(root), everyKind);
  vrstoreCloseFile(root);
  vfsFreePath(path);
  std::filesystem::remove(file);
}

// Whatever the dumper prints builds back to the same values, floats to
// the same bits: the edges of every kind it prints, filed through the
// store, dumped, built from that text, saved and opened, dump again and
// every float read back bit for bit.
TEST(VrText, EdgeValuesDumpAndBuildBackToTheSameBits) {
  // The floats are stored and read as raw bit patterns, so signs of zero and NaN payloads reach
  // the store without going through float arithmetic.
  const std::uint32_t floats[] = {
      0x7F7FFFFF, 0xFF7FFFFF,              // the largest finite singles
      0x00800000, 0x007FFFFF, 0x00000001,  // the smallest normal, the largest and smallest denormals
      0x80000001, 0x00000000, 0x80000000,  // a negative denormal, both zeros
      0x7F800000, 0xFF800000,              // the infinities
      0x7FC00000, 0xFFC00000, 0x7FC00001,  // NaNs: plain, negative, with a payload,
      0x7F800001, 0xFFFFFFFF,              // signalling, all ones
      0x3EAAAAAB, 0x3DCCCCCD, 0x4B800001, 0x3F800000, 0x33800001,
  };
  const std::int32_t integers[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 0xFFFFFF, 0x1000000, INT32_MAX};
  std::string everyByte;
  for (int c = 0; c < 256; ++c) everyByte += char(c);
  // substr(0x20, 0x7F - 0x20) takes 95 bytes, 0x20 through 0x7E: every printable ASCII character,
  // which becomes one long name and tag below.
  std::string printable = everyByte.substr(0x20, 0x7F - 0x20);
  // The sized form keeps embedded bytes such as NUL in the text.
  auto name = [](const std::string& text) { return vnameIntern(vscribeCStringSized(text.data(), text.size())); };

  vresource root = vrstoreCreateMemory();
  // This array is created at its full length and filled by index; the other arrays start empty and
  // grow by inserting at their current count.
  vresource floatArray = vrstoreCreateArray(root, name("Floats"), vresFLOAT, std::int32_t(std::size(floats)));
  for (std::size_t i = 0; i < std::size(floats); ++i) {
    vrstoreSetFloatBits(root, name("F" + std::to_string(i)), floats[i]);
    vrstoreSetAtFloatBits(floatArray, std::int32_t(i), floats[i]);
  }
  vresource ints = vrstoreCreateArray(root, name("Ints"), vresINTEGER, 0);
  vresource fixeds = vrstoreCreateArray(root, name("Fixeds"), vresFIXED, 0);
  for (std::int32_t v : integers) {
    // Taking the count before inserting makes the entry names I0, X0, … match the array positions
    // of the same value.
    std::string at = std::to_string(vrstoreCount(ints));
    vrstoreSetInteger(root, name("I" + at), v);
    // The same 32-bit values go into fixed entries, so the dumper's fixed form is exercised at
    // INT32_MIN and INT32_MAX too.
    vrstoreSetFixed(root, name("X" + at), v);
    vrstoreInsertAtInteger(ints, vrstoreCount(ints), v);
    vrstoreInsertAtFixed(fixeds, vrstoreCount(fixeds), v);
  }
  vresource chars = vrstoreCreateArray(root, name("Chars"), vresCHARACTER, 0);
  // 0x80 and 0xFF become negative through char(c) wherever char is signed, so both signed and
  // unsigned readings are covered.
  for (int c : {0, 0x7F, 0x80, 0xFF}) {
    vrstoreSetCharacter(root, name("C" + std::to_string(c)), char(c));
    vrstoreInsertAtCharacter(chars, vrstoreCount(chars), char(c));
  }
  vrstoreSetBoolean(root, name("B0"), 0);
  vrstoreSetBoolean(root, name("B1"), 1);
  // everyByte contains a NUL, so only the sized setters store all 256 bytes.
  vrstoreSetStringSized(root, name("S"), everyByte.data(), everyByte.size());
  vrstoreSetOpaque(root, name("O"), everyByte.data(), everyByte.size());
  // Names and tags that need quoting, and no tag at all.
  const std::string awkward[] = {printable, " ", "~", "none", "integer", "#", "a\"b\\c", "=", "[", "{"};
  // Created with length 1, so the awkward tags are appended after an element that holds no tag.
  vresource tags = vrstoreCreateArray(root, name("Tags"), vresTAG, 1);  // element 0 holds no tag
  for (const std::string& n : awkward) {
    // Each awkward string is used both as an entry name and as a tag value, so quoting is tested
    // in both places.
    vrstoreSetTag(root, name(n), name(n));
    vrstoreInsertAtTag(tags, vrstoreCount(tags), name(n));
  }
  vrstoreSetTag(root, name("NoTag"), nullptr);
  vrstoreCreate(root, name("Untyped"), vresUNTYPED);
  vrstoreCreateArray(root, name("Places"), vresUNTYPED, 2);
  vresource strings = vrstoreCreateArray(root, name("Strings"), vresSTRING, 2);
  vrstoreSetAtStringSized(strings, 1, everyByte.data(), everyByte.size());
  vrstoreCreateArray(root, name("Dicts"), vresDICTIONARY, 1);
  // The text is captured before the store is closed; everything below is built from this text
  // alone.
  const std::string text = vrtextDump(root);
  vrstoreCloseFile(root);

  // Parsing the dump into a fresh store and dumping again after a file round trip requires the
  // dumper's output to be a fixed point.
  root = vrstoreCreateMemory();
  std::string error;
  ASSERT_TRUE(vrtextParse(text, root, &error)) << error;
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("vrtext.edges." + std::to_string(getpid()) + ".vr");
  vfsPath* path = vfsNewPathFromString(file.c_str());
  vrstoreCloseFile(vrstoreSaveFile(root, path, 0));
  vrstoreCloseFile(root);
  root = vrstoreOpenFile(path, 1);
  EXPECT_EQ(vrtextDump(root), text);
  // The earlier array handle belonged to the closed store, so the array is looked up again in the
  // reopened one.
  floatArray = vrstoreGet(root, name("Floats"));
  for (std::size_t i = 0; i < std::size(floats); ++i) {
    // On failure, std::hex makes gtest print the expected bit pattern in hexadecimal.
    EXPECT_EQ(vrstoreGetFloatBits(root, name("F" + std::to_string(i))), floats[i]) << std::hex << floats[i];
    EXPECT_EQ(vrstoreGetAtFloatBits(floatArray, std::int32_t(i)), floats[i]) << std::hex << floats[i];
  }
  // A tag set to nullptr has to come back as nullptr and not as an empty name.
  EXPECT_EQ(vrstoreGetTag(root, name("NoTag")), nullptr);
  vrstoreCloseFile(root);
  vfsFreePath(path);
  std::filesystem::remove(file);
}

// Adjacent string literals concatenate, so the messages below end with this sentence.
#define ASCII_ONLY "names and tags in a resource file are printable ASCII (0x20-0x7E)"

TEST(VrText, SyntaxErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"A = integer 1\nB = integer x\n", "line 2: bad number x"},
      {"A = integer 4294967296", "line 1: bad number 4294967296"},
      {"A = colour 3", "line 1: unknown kind colour"},
      {"A = dictionary {\n B = integer 1\n", "line 3: missing }"},
      {"A integer 1", "line 1: expected ="},
      {"A = string \"open", "line 1: unterminated string"},
      {"A = string \"\\q\"", "line 1: unknown escape \\q"},
      {"A = opaque \"abc\"", "line 1: odd count of hex digits"},
      {"A = array integer [ 1 2", "line 1: missing ]"},
      {"}", "line 1: unexpected }"},
      {"A = mask 3 2 [\n \"#..\"\n \"#.\" ]", "line 3: row of 2 characters, not 3"},
      {"A = mask 2 2 [ \"#.\" ]", "line 1: 1 rows, not 2"},
      {"A = mask 2 1 [ \"#x\" ]", "line 1: bad pixel 'x'"},
      {"A = cursor 2 1 2 0 [ \"#o\" ]", "line 1: bad number 2"},
      {"A = image 1 1 { \"a\" 12345 } [ \"a\" ]", "line 1: bad colour 12345"},
      {"A = image 1 1 { \"a\" none } [ \"a\" ]", "line 1: a legend needs a colour"},
      {"A = dictionary { }\nB = copy \"/A/C\"", "line 2: nothing at /A/C"},
      {"A = array dictionary [ picture ]", "line 1: unknown form picture"},
      // Bytes of the file quoted in a message are said as escapes, so that a
      // hostile file writes no control sequence to the terminal.
      {"A = string \"\\\x1b\"", "line 1: unknown escape \\\\x1b"},
      {"A = mask 2 1 [ \"#\x9b\" ]", "line 1: bad pixel '\\x9b'"},
      {"B = copy \"/\x07\r\"", "line 1: nothing at /\\x07\\x0d"},
      // What the store refuses names its entry and line; nothing is filed.
      {"A = integer 1\n\"Caf\xe9\" = integer 1", "line 2: entry /\"Caf\\xe9\": its name holds the byte \\xe9; " ASCII_ONLY},
      {"\"Caf\\xe9\" = integer 1", "line 1: entry /\"Caf\\xe9\": its name holds the byte \\xe9; " ASCII_ONLY},
      // A NUL is said as its escape, never written into the message.
      {"\"A\\x00B\" = integer 1", "line 1: entry /\"A\\x00B\": its name holds the byte \\x00; " ASCII_ONLY},
      {"A = dictionary {\n B = array dictionary [\n { C = tag \"x\\ty\" } ] }",
       "line 3: entry /A/B[0]/C: the tag \"x\\ty\" holds the byte \\x09; " ASCII_ONLY},
      {"T = array tag [ a none\n \"\\x7f\" ]", "line 2: entry /T[2]: the tag \"\\x7f\" holds the byte \\x7f; " ASCII_ONLY},
      {"A = dictionary {\n F = float 3.5e38 }", "line 2: entry /A/F: Float value beyond single precision"},
      {"R = array float [ 1\n -1e39 ]", "line 2: entry /R: Float value beyond single precision"},
      // Halfway between the largest single and 2^128 rounds to an infinity; below it, to the largest.
      {"F = float 340282356779733661637539395458142568448", "line 1: entry /F: Float value beyond single precision"},
      {"F = float 340282356779733661637539395458142568447\nG = untyped\nH = integer x",
       "line 3: bad number x"},
      {"F = float nan:7f800000", "line 1: bad NaN nan:7f800000 (nan: and the 8 hex digits of a NaN)"},
      {"F = float nan:7fc0000", "line 1: bad NaN nan:7fc0000 (nan: and the 8 hex digits of a NaN)"},
  };
  // Every case gets its own memory store, so whatever one case files cannot affect the next.
  for (const Case& c : cases) {
    vresource root = vrstoreCreateMemory();
    std::string error;
    EXPECT_FALSE(vrtextParse(c.text, root, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    // "Caf" appears only in the refused names, so finding it in the dump would mean a refused
    // entry had been filed.
    EXPECT_EQ(vrtextDump(root).find("Caf"), std::string::npos) << c.text;
    vrstoreCloseFile(root);
  }
}

// The picture forms expand to the raw image entries: the map runs back to
// front from the bottom row, so its first byte is the top row's last pixel.
TEST(VrText, PicturesBecomeRawImages) {
  vresource root = vrstoreCreateMemory();
  std::string error;
  ASSERT_TRUE(vrtextParse(R"(
Look = dictionary {
  Arrow = mask 3 2 [ "#.." "##." ]
  Pointer = cursor 2 2 1 0 [ "#o" " #" ]
  Flag = image 2 1 { "r" ff0000 "-" none "b" 0000ff } [ "r-" ]
  Masks = array dictionary [ mask 1 1 [ "." ] copy "/Look/Arrow" ]
}
Again = copy "/Look/Pointer"
)",
                          root, &error))
      << error;
  auto get = [](vresource h, const char* name) { return vrstoreGet(h, vnameInternLiteral(name)); };
  auto integer = [](vresource h, const char* name) { return vrstoreGetInteger(h, vnameInternLiteral(name)); };
  // The opaque getter returns memory that the caller frees; it is copied into a std::string first,
  // so embedded zero bytes are kept.
  auto map = [](vresource h) {
    std::size_t n;
    void* bytes = vrstoreGetOpaque(h, vnameInternLiteral("vresourceTAG_IMAGE_MAP"), &n);
    std::string out(static_cast<const char*>(bytes), n);
    vmemFree(bytes);
    return out;
  };
  vresource look = get(root, "Look");
  vresource arrow = get(look, "Arrow");
  EXPECT_EQ(integer(arrow, "vresourceTAG_IMAGE_WIDTH"), 3);
  EXPECT_EQ(integer(arrow, "vresourceTAG_IMAGE_HEIGHT"), 2);
  EXPECT_EQ(integer(arrow, "vresourceTAG_IMAGE_NUMCOLORS"), 2);
  // Rows "#.." and "##." with '#' as 1: the top row reversed gives 0 0 1, and the bottom row
  // reversed gives 0 1 1.
  EXPECT_EQ(map(arrow), std::string("\0\0\1\0\1\1", 6));
  vresource colors = get(arrow, "vresourceTAG_IMAGE_COLORS");
  // Two colours take six integers, three per palette entry, so index 1 starts at position 3.
  ASSERT_EQ(vrstoreCount(colors), 6);
  EXPECT_EQ(vrstoreGetAtInteger(colors, 0), 65535) << "index 0 white";
  EXPECT_EQ(vrstoreGetAtInteger(colors, 3), 0) << "index 1 black";

  vresource pointer = get(look, "Pointer");
  // Top row "#o" reversed gives 'o' then '#', which is 0 1; bottom row " #" reversed gives 1 0.
  // Both 'o' and ' ' map to index 0.
  EXPECT_EQ(map(pointer), std::string("\0\1\1\0", 4)) << "only '#' is black";
  // In the transparency map, 1 marks a drawn pixel: only the bottom row's reversed last byte, the
  // ' ', is 0.
  EXPECT_EQ(map(get(pointer, "vresourceTAG_IMAGE_TRANSPARENCY")), std::string("\1\1\1\0", 4)) << "' ' is clear";
  // HotX and HotY come from the third and fourth numbers of the cursor form, here 1 and 0.
  EXPECT_EQ(integer(pointer, "HotX"), 1);
  EXPECT_EQ(integer(pointer, "HotY"), 0);

  vresource flag = get(look, "Flag");
  EXPECT_EQ(integer(flag, "vresourceTAG_IMAGE_NUMCOLORS"), 2) << "none takes no palette entry";
  // Row "r-" reversed is '-' then 'r'; 'r' is index 0, and '-' has no palette entry, so it is
  // written as 0 as well.
  EXPECT_EQ(map(flag), std::string("\0\0", 2));
  // The transparency map is what tells these apart: 0 for the '-' pixel, 1 for 'r'.
  EXPECT_EQ(map(get(flag, "vresourceTAG_IMAGE_TRANSPARENCY")), std::string("\0\1", 2));
  // Position 5 is the third integer of palette entry 1, the second colour in the legend after
  // "none" was skipped.
  EXPECT_EQ(vrstoreGetAtInteger(get(flag, "vresourceTAG_IMAGE_COLORS"), 5), 65535) << "blue second";

  vresource masks = get(look, "Masks");
  ASSERT_EQ(vrstoreCount(masks), 2);
  EXPECT_EQ(map(vrstoreGetAt(masks, 0)), std::string("\0", 1));
  // Element 1 was written as copy "/Look/Arrow", so its map must equal the arrow's.
  EXPECT_EQ(map(vrstoreGetAt(masks, 1)), map(arrow)) << "an element copied";
  // Comparing whole dumps checks that the copy brought the transparency sub-entry and the hot spot
  // along with the map.
  EXPECT_EQ(vrtextDump(get(root, "Again")), vrtextDump(pointer)) << "a cursor copied with its mask";
  vrstoreCloseFile(root);
}

}  // namespace
