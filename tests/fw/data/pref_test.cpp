/*
 * Tests the preference dictionaries. A root dictionary is stacked from resources, parsed from text
 * into memory stores, then overlaid first by environment variables and then by command-line words,
 * and values are read back as strings. The fixture gives each test its own module context and
 * closes every memory store only after that context is destroyed. Other cases check reference
 * counts of cached entries and sub-dictionaries, key iteration order, modifier-key parsing, the
 * dictionary scrap's overlay of local changes, and reading a chunk-format file opened read-only
 * without changing its bytes.
 */
#include "fw/data/pref.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fw/core/command.h"
#include "fw/core/fs.h"
#include "fw/data/inst.h"
#include "fw/data/scrap.h"
#include "fw/data/vresource.h"
#include "fw/data/vrstore.h"
#include "fw/data/vrtext.h"

namespace {

// TearDown closes these only after destroying the context, so a store pushed onto a root outlives
// every read the root makes of it.
std::vector<vresource> opened;  // closed once the test's root is gone

// The store interface is installed before each creation, and the handle is kept so TearDown closes
// it; the caller gets a copy of the handle.
vresource memoryFile() {
  vrstoreInstallInterface();
  opened.push_back(vrstoreCreateMemory());
  return opened.back();
}

// A parse failure fails the test with the parser's message but still returns the root, so the test
// goes on with whatever was parsed.
vresource parsed(const char* text) {
  vresource root = memoryFile();
  std::string error;
  EXPECT_TRUE(vrtextParse(text, root, &error)) << error;
  return root;
}

// "(none)" keeps an absent value apart from an empty one, which is what a switch turned off with
// "+" reads as.
std::string str(vprefDict* d, const char* name) {
  const char* v = vprefGetStringValue(d, vscribeCString(name));
  return v ? v : "(none)";
}

// Each test gets its own module context, so its own root dictionary; the
// context's exit destroys the root with its children.
struct PrefTest : ::testing::Test {
  vmoduleContext* context = nullptr;
  // The preference classes are built before the context is made, so the context's root dictionary
  // can be created from them.
  void SetUp() override {
    vprefBuildClasses();
    context = vmoduleCreateContext();
  }
  void TearDown() override {
    vmoduleDestroyContext(context);
    for (vresource r : opened) vresourceCloseFile(r);
    opened.clear();
  }
};

TEST_F(PrefTest, CommandLineBeatsEnvironmentBeatsResource) {
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("-color"), const_cast<char*>("green"),
                  const_cast<char*>("+verbose"), const_cast<char*>("-nosuch"), const_cast<char*>("-level"),
                  const_cast<char*>("file"), const_cast<char*>("-tabs"), const_cast<char*>("a"),
                  const_cast<char*>("b"), const_cast<char*>("-quiet")};
  vprefStartup(11, argv);  // before the resources: nothing is an option yet
  int count;
  char** left;
  // All 11 words are still there, because no preference names an option yet.
  vprefGetArgs(&count, &left);
  EXPECT_EQ(count, 11);
  // Kept to show later that processing the arguments reuses this same vector rather than handing
  // out a new one.
  char** given = left;
  vprefDict* root = vprefGetDefaultDict();
  // The system resource's preferences go in first, and the parsed text is pushed above them, so
  // the text's values win.
  vprefDictPushResource(root, vresourceGet(vinstGetSystemResource(), vname_Preferences));
  vprefDictPushResource(root, parsed(R"(
    color = string "red"
    size = integer 10
    font = string "Courier"
    verbose = boolean 1
    quiet = boolean 0
    level = integer 1
    user = string "resource user"
    scale = fixed 98304
    tabs = array string [ "x" "y" ]
  )"));
  setenv("color", "blue", 1);
  setenv("SIZE", "12", 1);  // found by the upper-case form of "size"
  setenv("FONT", "bad\x01text", 1);  // not usable text: ignored
  setenv("USER", "someone", 1);      // named like a Unix variable: mapped away
  vprefApplyEnvironment();
  EXPECT_EQ(str(root, "color"), "blue");
  EXPECT_EQ(str(root, "size"), "12");
  EXPECT_EQ(str(root, "font"), "Courier");
  EXPECT_EQ(str(root, "user"), "resource user");
  // The expectation matches 16.16 fixed point: 98304 / 65536 = 1.5.
  EXPECT_EQ(str(root, "scale"), "1.5");
  EXPECT_EQ(vprefGetString(root, vscribeLiteral("quiet")), nullptr);  // a false boolean reads as absent
  // Now that the resources name the options, the words are consumed: "-color green" (2),
  // "+verbose" (1), "-level file" (2), "-tabs a b" (3, since the resource array has two entries)
  // and "-quiet" (1).
  vprefProcessArgs();
  EXPECT_EQ(str(root, "color"), "green");
  EXPECT_EQ(str(root, "verbose"), "");  // "+" turns a switch off
  EXPECT_EQ(str(root, "quiet"), "On");  // "-" turns it on
  EXPECT_EQ(str(root, "level"), "file");  // a value option takes the next word
  vprefGetArgs(&count, &left);
  // 11 words less the 9 consumed leaves "prog" and the unknown "-nosuch".
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(left[0], "prog");
  EXPECT_STREQ(left[1], "-nosuch");
  // A caller that kept the vector from before reads the same (a look's
  // rebuild passes over the arguments again).
  EXPECT_EQ(given, left);
  // The kept vector ends with a null after the words that remain.
  EXPECT_EQ(given[2], nullptr);
  // Removed so that later tests do not see these variables.
  for (const char* v : {"color", "SIZE", "FONT", "USER"}) unsetenv(v);
}

TEST_F(PrefTest, ValueOptionsTakeTheNextWordAndArraysTheirCount) {
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("-level"), const_cast<char*>("7"),
                  const_cast<char*>("-tabs"), const_cast<char*>("a"), const_cast<char*>("-name"),
                  const_cast<char*>("-level")};
  vprefDict* root = vprefGetDefaultDict();
  vprefDictPushResource(root, parsed(R"(
    level = integer 1
    name = string "x"
    tabs = array string [ "x" "y" "z" ]
  )"));
  // Here the resources are pushed before startup, so the words are consumed at once.
  vprefStartup(7, argv);
  // "-tabs" takes three words ("a", "-name", "-level"): arrays take their count whatever follows.
  EXPECT_EQ(str(root, "level"), "7");
  // "-name" was taken as an element of "tabs", so "name" keeps its resource value.
  EXPECT_EQ(str(root, "name"), "x");
  vresource out = memoryFile();
  // vprefDictSaveKey writes into the root resource, so setting it to `out` lets the saved array be
  // read back.
  vprefSetRootResource(out);
  vprefDictSaveKey(root, vnameInternLiteral("tabs"));
  vresource tabs = vresourceGet(out, vnameInternLiteral("tabs"));
  ASSERT_EQ(vresourceCount(tabs), 3);
  EXPECT_EQ(vresourceGetAtStringText(tabs, 0), "a");
  EXPECT_EQ(vresourceGetAtStringText(tabs, 2), "-level");
  int count;
  char** left;
  vprefGetArgs(&count, &left);
  // Consumed: "-level 7" (2) and "-tabs" with its three words (4); only "prog" is left of the 7.
  EXPECT_EQ(count, 1);
}

TEST_F(PrefTest, APushedResourceOverridesExplicitlySetValues) {
  vprefDict* root = vprefGetDefaultDict();
  vprefDictPushResource(root, parsed(R"(
    color = string "red"
    Window = dictionary { width = integer 100 height = integer 50 }
  )"));
  // An explicitly set value overrides the resources that are below it at the time it is set.
  vprefSetString(root, vscribeLiteral("color"), "set");
  vprefDict* window = vprefGetDict(root, vscribeLiteral("Window"));
  ASSERT_NE(window, nullptr);
  vprefSetString(window, vscribeLiteral("width"), "640");
  vprefRelease(window);
  EXPECT_EQ(str(root, "color"), "set");
  vprefDictPushResource(root, parsed(R"(
    color = string "pushed"
    Window = dictionary { width = integer 800 }
  )"));
  EXPECT_EQ(str(root, "color"), "pushed");
  window = vprefGetDict(root, vscribeLiteral("Window"));
  EXPECT_EQ(str(window, "width"), "800");
  EXPECT_EQ(str(window, "height"), "50");  // the older level still answers below
  vprefRelease(window);
  // Writing the set values back: the modified sub-dictionary and its keys.
  vprefSetString(root, vscribeLiteral("extra"), "1");
  vresource out = memoryFile();
  // Stores the set values into `out`; "extra" was set after the push, so it reads back from there.
  vprefDictStore(root, out);
  EXPECT_EQ(vresourceGetStringText(out, vnameInternLiteral("extra")), "1");
  bool caught = false;
  // The handler checks the exception's class and restores the saved chain, so the caught exception
  // does not stay current for later code.
  vexGuard([&] { vprefDictSaveKey(root, vnameInternLiteral("absent")); },
           [&](vexHandler& h) {
             caught = std::string(vexGetCurrentException()->cls->name) == "Arg";
             vexSetCurrentException(h.savedChain);
           });
  EXPECT_TRUE(caught);  // "pref not found."
}

TEST_F(PrefTest, ReferenceCountsReturnToZero) {
  vprefDict* d = vprefCreateDict();
  vprefDictPushResource(d, parsed(R"(
    a = integer 1
    Sub = dictionary { b = string "x" Deeper = dictionary { c = tag Hello } }
  )"));
  vname a = vnameInternLiteral("a");
  vpref* first = vprefDictGet(d, a);
  vpref* again = vprefDictGet(d, a);
  EXPECT_EQ(first, again);  // cached
  // Two gets of the same cached entry give a count of 2.
  EXPECT_EQ(first->refCount, 2);
  vpool* entries = vprefGetDictClass()->pool;
  std::size_t dictsBefore = vpoolGetUsed(entries);
  vprefRelease(first);
  vprefRelease(again);
  EXPECT_FALSE(vdictHas(d->cache, a));  // the last release took it out of the cache
  vprefDict* sub = vprefGetDict(d, vscribeLiteral("Sub"));
  vprefDict* deeper = vprefGetDict(sub, vscribeLiteral("Deeper"));
  EXPECT_EQ(str(deeper, "c"), "Hello");
  vprefSetString(deeper, vscribeLiteral("c"), "changed");  // registers both up to d
  // One reference is the test's own; the other is the parent's registration, which the set made.
  EXPECT_EQ(sub->refCount, 2);
  EXPECT_EQ(deeper->refCount, 2);
  EXPECT_EQ(vpoolGetUsed(entries), dictsBefore + 2);
  vprefRelease(deeper);
  vprefRelease(sub);
  EXPECT_EQ(vpoolGetUsed(entries), dictsBefore + 2);  // held by their parents
  sub = vprefGetDict(d, vscribeLiteral("Sub"));
  deeper = vprefGetDict(sub, vscribeLiteral("Deeper"));
  EXPECT_EQ(str(deeper, "c"), "changed");
  vprefRelease(deeper);
  vprefRelease(sub);
  vprefRelease(d);
  // The sub-dictionaries added 2. Releasing d frees d and both of them, so the pool ends one below
  // its earlier count.
  EXPECT_EQ(vpoolGetUsed(entries), dictsBefore - 1);
}

TEST_F(PrefTest, WalkModifiersKeysAndPrintClass) {
  vprefDict* root = vprefGetDefaultDict();
  vprefDictPushResource(root, parsed("one = integer 1 two = integer 2"));
  vprefDictPushResource(root, parsed("two = integer 3 Keys = dictionary { Copy = array integer [ 67 ] }"));
  vprefSetString(root, vscribeLiteral("three"), "3");
  vprefDictIterator it;
  vprefDictInitIterator(&it, root);
  std::string keys;
  while (vprefDictNextIterator(&it)) keys += std::string(vprefDictIteratorKey(&it)) + " ";
  EXPECT_EQ(keys, "three Keys two one ");
  // vexTry answers false when the call throws; reading the key after the end of iteration throws.
  bool ended = !vexTry([&] { vprefDictIteratorKey(&it); });
  EXPECT_TRUE(ended);  // "Iteration complete."
  vprefDictFinishIterator(&it);

  struct Case {
    const char* text;
    std::uint32_t bits;
  } cases[] = {{"shift", 4},   {"control:alt", 3}, {"Meta", 0},      {"command:shift:bogus", 12}, {"", 0},
               {"shiftx", 0},  {"shift:control", 6}, {"control", 2}, {"meta:command", 8},
               {"Shift", 0},   {"shift::alt", 5},  {":", 0},         {nullptr, 0}};
  // Bits as the cases show them: alt 1, control 2, shift 4, command or meta 8. "control:alt" gives
  // 3 and "command:shift:bogus" gives 12, because an unknown word is skipped. "shift::alt" gives
  // 5, because an empty part is skipped. Capitalised or run-on words such as "Shift" and "shiftx"
  // give 0.
  for (const auto& c : cases) EXPECT_EQ(vkeyParseModifiers(c.text), c.bits) << (c.text ? c.text : "(null)");
  EXPECT_EQ(vprefGetCommandKey(), 8u);
  vprefSetString(root, vscribeLiteral("commandkey"), "alt:control");
  // The command key is read from the preferences on each call: "alt:control" gives 1 + 2 = 3.
  EXPECT_EQ(vprefGetCommandKey(), 3u);

  vprefDict* keyPrefs = vprefGetDict(root, vscribeLiteral("Keys"));
  vdict* keyDict = vprefLoadKeyDict(keyPrefs);
  // The "Keys" dictionary's "Copy" array [67] becomes a key list with one key, 67.
  auto* copy = static_cast<vcommandKeyList*>(vdictGet(keyDict, vnameInternLiteral("Copy")));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 1);
  EXPECT_EQ(copy->key, 67u);
  vcommandDestroyKeyDict(keyDict);
  vprefRelease(keyPrefs);

  // The start-up order hands the arguments over first.
  vprefInstallStartup();
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("-three"), const_cast<char*>("4")};
  // "three" is already a preference, so "-three 4" is taken as a value option during startup.
  vmoduleStartupAll(3, argv);
  int count;
  char** all;
  // Every argument is returned, including those that options consumed.
  vprefGetAllArgs(&count, &all);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(all[2], "4");
  EXPECT_EQ(str(root, "three"), "4");

  vclass* print = vprefGetPrintClass();
  EXPECT_STREQ(print->name, "vprint");
  // The print class is looked up by the name this preference holds.
  vprefSetString(root, vscribeLiteral("printclass"), "vprefDict");
  EXPECT_EQ(vprefGetPrintClass(), vprefGetDictClass());
}

// The dictionary scrap keeps its own changes and reads the rest through.
TEST_F(PrefTest, DictionaryScrapLaysLocalChangesOverThePreferences) {
  vprefDict* d = vprefCreateDict();
  vprefDictPushResource(d, parsed(R"(
    a = integer 7
    s = string "text"
    Sub = dictionary { inner = boolean 1 }
  )"));
  vprefSetString(d, vscribeLiteral("b"), "set");
  vinstance* scrap = vprefDictGetScrap(d);
  // The scrap holds its own reference to d.
  EXPECT_EQ(d->refCount, 2);
  vscrap w = vscrapWalk(scrap);
  auto element = [&](vscrap of, const char* key) { return vscrapGetDictionaryElement(of, vnameInternLiteral(key)); };
  vinstance* a = element(w, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(vscrapGetInteger(vscrapWalk(a)), 7);
  // Each element lookup returns an instance that the caller destroys.
  vinstanceDestroy(a);
  vinstance* sub = element(w, "Sub");
  ASSERT_NE(sub, nullptr);
  // An untouched sub-dictionary reads as its resource (its first
  // delegate); a local change ends that.
  auto delegates = [&] {
    vscrap walk = vscrapWalk(sub);
    // Reports whether the first delegate is an instance other than the scrap itself.
    return vdelegatorNextIterator(&walk, 0) && vdelegatorTop(&walk) != sub;
  };
  EXPECT_TRUE(delegates());
  vinstance* inner = element(vscrapWalk(sub), "inner");
  EXPECT_EQ(vscrapGetBoolean(vscrapWalk(inner)), 1);
  vinstanceDestroy(inner);
  vscrapSetDictionaryElement(vscrapWalk(sub), vnameInternLiteral("x"), vscrapCreateNativeString("1"));
  EXPECT_FALSE(delegates());
  vinstanceDestroy(sub);
  vscrapSetDictionaryElement(w, vnameInternLiteral("c"), vscrapCreateNativeString("local"));
  // Removes "a" from the scrap alone.
  vscrapRemoveDictionaryElement(w, vnameInternLiteral("a"));
  EXPECT_EQ(element(w, "a"), nullptr);
  EXPECT_EQ(str(d, "a"), "7");  // the preferences themselves are untouched
  vscrapIterator* it = vscrapCreateCompoundIterator(w);
  std::string keys;
  while (vscrapIteratorNext(it)) {
    keys += std::string(vclassRec<vscrapDictionaryIteratorClassRec>(it)->currentKey(it)) + " ";
    vinstanceDestroy(vscrapIteratorCurrentElement(it));
  }
  vscrapIteratorDestroy(it);
  // The local "c" comes first, then the set "b", then the resource keys without the removed "a".
  EXPECT_EQ(keys, "c b Sub s ");
  vinstanceDestroy(scrap);
  // Destroying the scrap gives back its reference to d.
  EXPECT_EQ(d->refCount, 1);
  vprefRelease(d);
}

}  // namespace

// A chunk-format file opened for reading (as the framework's own file is)
// serves every read of its preferences; nothing is written to it.
TEST_F(PrefTest, AReadOnlyChunkFileServesItsPreferences) {
  namespace fs = std::filesystem;
  // The process id in the name keeps concurrent runs from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("prefro." + std::to_string(getpid()) + ".vr");
  vfsPath* path = vfsNewPathFromString(file.c_str());
  auto tag = [](const char* name) { return vnameInternLiteral(name); };
  vresource made = vresourceCreateFileIn(1, path, 0644);
  vresource prefs = vresourceCreate(made, vname_Preferences, vresDICTIONARY);
  vresourceSetString(prefs, tag("color"), vscribeLiteral("red"));
  vresourceSetInteger(prefs, tag("size"), 10);
  vresourceSetBoolean(prefs, tag("verbose"), 1);
  vresourceSetString(vresourceCreate(prefs, tag("window"), vresDICTIONARY), tag("title"), vscribeLiteral("main"));
  vresource tabs = vresourceCreateArray(prefs, tag("tabs"), vresSTRING, 2);
  vresourceSetAtString(tabs, 0, vscribeLiteral("x"));
  vresourceSetAtString(tabs, 1, vscribeLiteral("y"));
  vresourceCloseFile(made);
  // The file is read-only for everyone before it is opened; the byte comparison at the end shows
  // that nothing was written to it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();

  vresource root = vresourceOpenFile(path, vfsOPEN_READ);
  ASSERT_LT(root, 0);  // the chunk store's
  vprefDict* d = vprefCreateDict();
  vprefDictPushResource(d, vresourceGet(root, vname_Preferences));
  EXPECT_EQ(str(d, "color"), "red");
  EXPECT_EQ(str(d, "size"), "10");
  EXPECT_EQ(str(d, "verbose"), "On");
  vprefDict* window = vprefGetDict(d, vscribeLiteral("window"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(str(window, "title"), "main");
  vprefRelease(window);
  vresource array = vprefGetValue(d, vscribeLiteral("tabs"));
  EXPECT_EQ(vresourceCount(array), 2);
  std::string keys;
  vprefDictIterator it;
  vprefDictInitIterator(&it, d);
  while (vprefDictNextIterator(&it)) keys += std::string(vprefDictIteratorKey(&it)) + " ";
  vprefDictFinishIterator(&it);
  EXPECT_EQ(keys, "window verbose tabs size color ");
  vprefRelease(d);
  vresourceCloseFile(root);
  // The reads, the iteration and the close left the file's bytes unchanged.
  EXPECT_EQ(bytes(), before);
  vfsFreePath(path);
  fs::remove(file);
}
