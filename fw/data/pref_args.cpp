// The preference module's state: the root dictionary, the program's
// arguments and the options among them, the environment, and the readers
// and setters by name.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "fw/core/command.h"
#include "fw/core/fs.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/data/pref_internal.h"
#include "fw/data/scrap.h"
#include "fw/data/vresource.h"

namespace {

// Per-context state bound to the module slot by state(). The all array owns clones of every
// argument, and remaining is a null-terminated vector of pointers into those clones, so freeArgs
// frees both together. received keeps the caller's own argv untouched.
struct State {
  vprefDict* root;
  int remainingCount;
  char** remaining;  // into all
  int allCount;
  vstr** all;
  char** received;
  // A computed value is never 0, because vprefGetCommandKey falls back to 8. Every setter,
  // argument pass and environment pass resets it so the next read reparses.
  std::uint32_t commandKey;  // 0: not read yet
};

// The slot and the name table are made together on the first state() call and last for the whole
// module; the module exit procedure destroys the table. The State behind the slot is bound per
// context.
void** slot = nullptr;
vnameTable* names = nullptr;
// An argument starting with either sign is an option: "-name" and "+name" both name a preference,
// and the sign matters only for switch values.
constexpr char kOptionChars[] = "-+";

// Leaves null pointers and zero counts, so a later vprefStartup or a context exit can call it
// again without freeing anything twice.
void freeArgs(State* s) {
  vmemFree(s->remaining);
  for (int i = 0; i < s->allCount; ++i) vstrDestroy(s->all[i]);
  vmemFree(s->all);
  s->remaining = nullptr;
  s->all = nullptr;
  s->remainingCount = s->allCount = 0;
}

// Runs when a context ends. The root is detached from the state first, and its reference count,
// pinned by vprefGetDefaultDict, is zeroed before it is destroyed; the destroy-children flag makes
// it take its entries with it.
void contextExit() {
  auto* s = static_cast<State*>(*slot);
  if (!s) return;
  if (vprefDict* root = s->root) {
    s->root = nullptr;
    root->flags |= vprefDICT_DESTROY_CHILDREN;
    root->refCount = 0;
    root->key = vnameInternLiteral("Root Dict");
    vinstanceDestroy(root);
  }
  freeArgs(s);
}

// Each public entry point calls this first. The module-wide slot and table are made once, and a
// zeroed State is bound the first time a context asks.
State* state() {
  if (!slot) {
    slot = vmoduleAllocSlot();
    names = vnameCreateTable(vnameHashString);
    vmoduleAddExitProc([] {
      vnameDestroyTable(names);
      names = nullptr;
    });
  }
  if (!*slot) {
    // The classes first: their context's exit must run after this one's.
    vprefBuildClasses();
    auto* s = static_cast<State*>(vmoduleBindSlot(slot, sizeof(State)));
    *s = State{};
    vmoduleAddContextExitProc(contextExit);
  }
  return static_cast<State*>(*slot);
}

vname internName(vscribe* name) { return vnameIntern(name); }

// An empty string is not an option. A lone "-" is one, but vprefProcessArgs keeps it as an
// ordinary argument because no name follows.
bool isOption(const char* arg) { return arg[0] && std::strchr(kOptionChars, arg[0]); }

// An environment value is used only when it is text a preference can hold.
bool usableEnvironmentText(const char* v) {
  std::size_t n = 0;
  for (; v[n]; ++n) {
    // At most 4096 bytes pass: a 4096-byte value reaches its terminator first, while a longer one
    // fails here. Control bytes other than tab, such as a newline, reject the value; bytes from
    // 0x80 up pass.
    if (n >= 4096) return false;
    auto c = static_cast<unsigned char>(v[n]);
    if (c < 0x20 && c != '\t') return false;
  }
  return true;
}

}  // namespace

const char* prefIntern(vscribe* text) {
  // Called only to make sure the name table exists; the interned text lives in that module-wide
  // table, so it outlasts any context.
  state();
  return vnameInternInTable(names, text);
}

vprefDict* vprefGetDefaultDict() {
  State* s = state();
  if (!s->root) {
    s->root = vprefCreateDict();
    // Pinned near the largest int so that releases by callers never free the root; contextExit
    // clears the pin before destroying it.
    s->root->refCount = 0x7fffffff;
  }
  return s->root;
}

void vprefSetRootResource(vresource resource) {
  // Raises an Arg exception before the root is touched, so the root never holds a resource that is
  // not a dictionary.
  if (vresourceGetType(resource, nullptr) != vresDICTIONARY)
    vexGenerateMessage(&vexArgClass, "resource is not a vresourceDICT");
  vprefDict* root = vprefGetDefaultDict();
  root->ownResource = resource;
  root->flags |= vprefDICT_OWN_RESOURCE;
}

void vprefSetScrap(vprefDict* dict, vscribe* name, vinstance* scrap, std::uint32_t flags) {
  vname key = internName(name);
  vprefValue* v = vprefCreateValue(scrap);
  vprefDictSet(dict, key, v);
  v->flags |= flags;
  // Drops the creation reference. Zeroing commandKey makes the next vprefGetCommandKey reparse,
  // since the name set here may be "commandkey".
  vprefRelease(v);
  state()->commandKey = 0;
}

void vprefSetString(vprefDict* dict, vscribe* name, const char* value) {
  vprefSetScrap(dict, name, vscrapCreateNativeString(value), vprefVALUE_STRING);
}

void vprefSetResource(vprefDict* dict, vscribe* name, vresource resource) {
  vname key = internName(name);
  int type = vresourceGetType(resource, nullptr);
  vprefValue* v = vprefCreateValue(nullptr);
  v->resource = resource;
  v->hasResource = 1;
  // Untyped, dictionary, array and opaque resources are flagged as having no string form; every
  // other kind is flagged as a string.
  v->flags |= type == vresUNTYPED || type == vresDICTIONARY || type == vresARRAY || type == vresOPAQUE
                  ? vprefVALUE_NO_STRING
                  : vprefVALUE_STRING;
  vprefDictSet(dict, key, v);
  vprefRelease(v);
  state()->commandKey = 0;
}

namespace {
vpref* entryOf(vprefDict* dict, vscribe* name) { return vprefDictGet(dict, internName(name)); }
}  // namespace

const char* vprefGetStringValue(vprefDict* dict, vscribe* name) {
  vpref* e = entryOf(dict, name);
  const char* text = nullptr;
  // The entry is released on both paths: if prefStringForm raises, the handler releases it and
  // then passes the exception on.
  vexGuard([&] { text = prefStringForm(e); },
           [&](vexHandler&) {
             vprefRelease(e);
             _vexGenerate(nullptr, vexEnd);
           });
  vprefRelease(e);
  return text;
}

const char* vprefGetString(vprefDict* dict, vscribe* name) {
  const char* text = vprefGetStringValue(dict, name);
  // Folds an empty string into null, so callers test a single case for unset.
  return text && *text ? text : nullptr;
}

vresource vprefGetValue(vprefDict* dict, vscribe* name) {
  vpref* e = entryOf(dict, name);
  vresource r = 0;
  // Answers 0 when the name is absent or names a dictionary rather than a value.
  if (e && vclassIsSubclass(e->cls, vprefGetValueClass())) {
    r = vprefValueResource(static_cast<vprefValue*>(e));
  }
  vprefRelease(e);
  return r;
}

// A dictionary entry is answered as it is. A value holding a dictionary resource becomes a
// dictionary built from that resource and stored under the same name, so later calls find the
// dictionary directly. Any other entry answers null. The caller releases what it gets, as
// vprefApplyEnvironment does with its map.
vprefDict* vprefGetDict(vprefDict* dict, vscribe* name) {
  vname key = internName(name);
  vpref* e = vprefDictGet(dict, key);
  if (!e) return nullptr;
  if (vclassIsSubclass(e->cls, vprefGetDictClass())) return static_cast<vprefDict*>(e);
  vprefDict* made = nullptr;
  if (vclassIsSubclass(e->cls, vprefGetValueClass())) {
    auto* v = static_cast<vprefValue*>(e);
    if (v->hasResource && vresourceGetType(v->resource, v->resourceTag) == vresDICTIONARY) {
      made = vprefCreateDict();
      vprefDictPushResource(made, vprefValueResource(v));
      vprefDictSet(dict, key, made);
    }
  }
  vprefRelease(e);
  return made;
}

// Reads colon-separated words, matched exactly and case-sensitively; unknown words and empty parts
// add nothing. For example "shift:control" gives 4|2 = 6, "meta:alt" gives 8|1 = 9, and null or ""
// gives 0.
std::uint16_t vkeyParseModifiers(const char* text) {
  static constexpr struct {
    const char* word;
    std::uint16_t bits;
  } kWords[] = {{"shift", 4}, {"control", 2}, {"alt", 1}, {"command", 8}, {"meta", 8}};
  std::uint16_t bits = 0;
  for (const char* p = text; p && *p;) {
    const char* end = std::strchr(p, ':');
    std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    for (const auto& w : kWords)
      if (std::strlen(w.word) == n && std::strncmp(p, w.word, n) == 0) bits = std::uint16_t(bits | w.bits);
    p = end ? end + 1 : p + n;
  }
  return bits;
}

std::uint32_t vprefGetCommandKey() {
  State* s = state();
  if (!s->commandKey) {
    std::uint32_t bits = vkeyParseModifiers(vprefGetString(vprefGetDefaultDict(), vscribeLiteral("commandkey")));
    // A preference with no known word falls back to 8, the command bit.
    s->commandKey = bits ? bits : 8;
  }
  return s->commandKey;
}

// Builds a new name-keyed dictionary for the caller, mapping each value entry that holds a
// resource to the key list loaded from that resource. Scrap values and dictionary entries are left
// out.
vdict* vprefLoadKeyDict(vprefDict* dict) {
  vdict* keys = vdictCreate(vdictHashName);
  vprefDictIterator it;
  vprefDictInitIterator(&it, dict);
  while (vprefDictNextIterator(&it)) {
    vname key = vprefDictIteratorKey(&it);
    vpref* e = vprefDictGet(dict, key);
    if (e && vclassIsSubclass(e->cls, vprefGetValueClass()) && static_cast<vprefValue*>(e)->hasResource)
      vdictStore(keys, key, vcommandLoadKeyList(vprefValueResource(static_cast<vprefValue*>(e))));
    vprefRelease(e);
  }
  vprefDictFinishIterator(&it);
  return keys;
}

namespace {
// Stands in for the printer classes until printing is built: the class
// the framework's default printer class will take the place of.
vclass* defaultPrintClass() {
  if (vclass* cls = vclassFindByName(vscribeLiteral("vprint"))) return cls;
  // Spawned only on the first call; every later call finds it by name above.
  vclass* cls = vclassSpawn(vobjectGetDefaultClass(), sizeof(vobjectClassRec));
  vclassSetName(cls, vscribeLiteral("vprint"));
  return cls;
}
}  // namespace

vclass* vprefGetPrintClass() {
  // An unset "printclass", or one naming no existing class, falls back to the "vprint" class.
  if (const char* name = vprefGetString(vprefGetDefaultDict(), vscribeLiteral("printclass")))
    if (vclass* cls = vclassFindByName(vscribeCString(name))) return cls;
  return defaultPrintClass();
}

void vprefStartup(int argc, char** argv) {
  vprefBuildClasses();
  State* s = state();
  // Drops any earlier arguments, so a second startup replaces them rather than adding to them.
  freeArgs(s);
  s->received = argv;
  if (argc > 0 && argv) {
    s->all = static_cast<vstr**>(vmemAlloc(vmemArraySize(static_cast<std::size_t>(argc), sizeof(vstr*))));
    // allCount doubles as the loop counter, so if a copy raises partway, freeArgs later frees
    // exactly the copies made. Null argv entries are copied as empty strings.
    for (; s->allCount < argc; ++s->allCount)
      s->all[s->allCount] = vstrCloneScribed(vscribeFromNative(argv[s->allCount] ? argv[s->allCount] : ""), nullptr);
  }
  vmoduleSetExitAtShutdown(1);
  vprefProcessArgs();
}

void vprefProcessArgs() {
  State* s = state();
  vprefDict* root = vprefGetDefaultDict();
  // Rewritten in place: a caller may keep the vector it was given across
  // a later pass (a look's rebuild reloads the preferences).
  if (!s->remaining)
    s->remaining = static_cast<char**>(vmemAlloc(vmemArraySize(static_cast<std::size_t>(s->allCount) + 1, sizeof(char*))));
  char** left = s->remaining;
  int count = 0;
  for (int i = 0; i < s->allCount; ++i) {
    char* arg = s->all[i];
    // An argument is a preference option only if it starts with a sign, has a name after it, and
    // that name is already a value in the root. Anything else, including unknown names and
    // dictionary entries, stays in the remaining vector in order.
    vpref* old = isOption(arg) && arg[1] ? vprefDictGet(root, vnameInternLiteral(arg + 1)) : nullptr;
    if (!old || !vclassIsSubclass(old->cls, vprefGetValueClass())) {
      vprefRelease(old);
      left[count++] = arg;
      continue;
    }
    auto* value = static_cast<vprefValue*>(old);
    vinstance* scrap = nullptr;
    std::int32_t elements = 0;
    if (value->hasResource && vresourceGetType(value->resource, value->resourceTag) == vresARRAY)
      elements = vresourceCount(vprefValueResource(value));
    else if (value->scrap && vdelegatorIsKindOf(value->scrap, vscrapGetArrayClass()))
      elements = vscrapGetArrayCount(vscrapWalk(value->scrap));
    else
      elements = -1;
    // An array value takes exactly its current element count from the following arguments,
    // whatever they look like; missing ones become empty strings. With a two-element value, "-size
    // 10 20" stores ["10", "20"] and consumes both.
    if (elements >= 0) {
      scrap = vscrapCreateNative(vscrapGetArrayClass());
      vscrap walk = vscrapWalk(scrap);
      vscrapSetArrayCount(walk, elements);
      for (std::int32_t k = 0; k < elements; ++k) {
        const char* text = i + 1 < s->allCount ? s->all[++i] : "";
        vscrapSetArrayElement(walk, k, vscrapCreateNativeString(text));
      }
    } else {
      const char* current = prefStringForm(old);
      const char* next = "";
      // A value that is "" or "On" acts as a switch: "-name" sets "On" and "+name" sets "". Any
      // other value takes the next argument unless that argument is an option, so "-font Courier"
      // stores "Courier" while "-font -x" stores "" and leaves "-x" to be read next.
      if (current && (!*current || std::strcmp(current, "On") == 0))
        next = arg[0] == '-' ? "On" : "";
      else if (i + 1 < s->allCount && !isOption(s->all[i + 1]))
        next = s->all[++i];
      scrap = vscrapCreateNativeString(next);
    }
    vprefValue* made = vprefCreateValue(scrap);
    made->flags |= elements >= 0 ? vprefVALUE_NO_STRING : vprefVALUE_STRING;
    // The fresh value replaces the old entry under the same name.
    vprefDictSet(root, vnameInternLiteral(arg + 1), made);
    vprefRelease(old);
    vprefRelease(made);
  }
  // This terminator uses the extra slot allocated above. Only the leftover arguments are passed to
  // vfsMSWStartup.
  left[count] = nullptr;
  s->remainingCount = count;
  s->commandKey = 0;
  if (count > 0) vfsMSWStartup(count, left);
}

// Answers the vector vprefProcessArgs rewrites in place; it stays valid until vprefStartup or a
// context exit frees it.
void vprefGetArgs(int* count, char*** vector) {
  State* s = state();
  *count = s->remainingCount;
  *vector = s->remaining;
}

// Answers every argument copied at startup, options included.
void vprefGetAllArgs(int* count, char*** vector) {
  State* s = state();
  *count = s->allCount;
  *vector = s->all;
}

// For each root entry, reads the environment variable named under the same key in "Environment Map
// Dict", or else the key itself. The exact name is tried first, then its uppercase form, so key
// "display" also finds "DISPLAY". A found, usable value replaces the entry as a string.
void vprefApplyEnvironment() {
  vprefDict* root = vprefGetDefaultDict();
  vprefDict* map = vprefGetDict(root, vscribeLiteral("Environment Map Dict"));
  vprefDictIterator it;
  vprefDictInitIterator(&it, root);
  vexGuard(
      [&] {
        while (vprefDictNextIterator(&it)) {
          vname key = vprefDictIteratorKey(&it);
          const char* name = map ? vprefGetStringValue(map, vscribeCString(key)) : nullptr;
          if (!name) name = key;
          // An empty mapped name turns the lookup off for that entry.
          if (!*name) continue;
          vstr* native = vstrCloneScribed(vscribeToNative(name), nullptr);
          const char* value = std::getenv(native);
          if (!value) {
            for (char* p = native; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            value = std::getenv(native);
          }
          vstrDestroy(native);
          if (!value || !usableEnvironmentText(value)) continue;
          vstr* text = vstrCloneScribed(vscribeFromNative(value), nullptr);
          vprefSetString(root, vscribeCString(key), text);
          vstrDestroy(text);
        }
      },
      [&](vexHandler&) {
        // Finishes the iterator and releases the map before the exception goes on, as the normal
        // path does below.
        vprefDictFinishIterator(&it);
        vprefRelease(map);
        _vexGenerate(nullptr, vexEnd);
      });
  vprefDictFinishIterator(&it);
  vprefRelease(map);
  state()->commandKey = 0;
}

void vprefInstallStartup() {
  // Registers vprefStartup to receive the program's arguments, and class building as a named
  // startup step.
  vmoduleInstallArgumentsStartup(vprefStartup);
  vmoduleInstallStartup("vprefBuildClasses", vprefBuildClasses);
}
