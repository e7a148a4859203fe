/*
 * Turns help calls into session statements for a separate help server. A root class supplies
 * module-wide settings and default methods that do nothing, and a window class overrides them.
 * Each piece of state is bound once per module on first use and cleaned up when the context exits.
 * Each window is stored under an integer id, and every statement carries that id rather than a
 * pointer. Replies and the server's close-window primitive therefore find the window again through
 * vhelpFindWindow, and drop the event when it is gone. vhelpGetSession connects on demand, adopts
 * the session and sends the client's information before any request.
 */
#include "fw/widgets/choosers/help.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "fw/core/dict.h"
#include "fw/core/ex.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/datatag.h"
#include "fw/data/inst.h"
#include "fw/data/vresource.h"
#include "fw/services/service.h"

namespace {

// ---- The root: module-wide settings.
struct RootState {
  vhelpRootClassRec* cls;
  vhelpRoot* global;
  vhelpRootClassRec* defaultClass;  // the window class until one is set
  // Tells a default class explicitly set to null apart from one never set; with this true and
  // defaultClass null, vhelpGetGlobalWindow raises.
  bool defaultSet;
  // Owned copy: "unnamed" until vhelpSetHelpName replaces it, freed by freeRoot at context exit.
  vstr* helpName;
  // Only stored and handed back by vhelpSetApplicationWord and vhelpGetApplicationWord.
  std::intptr_t word;
};
void** rootSlot = nullptr;
RootState* root();

vhelpRoot* asRoot(vinstance* o) { return static_cast<vhelpRoot*>(o); }

void rootInit(vinstance* self) {
  vinstanceGetDefaultClass()->init(self);
  asRoot(self)->notify = nullptr;
}
void rootDestroy(vinstance* self) {
  // Checks the slot first so that destroying an instance does not bind a fresh root state, and
  // clears the global pointer so it never names a destroyed window.
  if (rootSlot && *rootSlot && root()->global == self) root()->global = nullptr;
  vinstanceGetDefaultClass()->destroy(self);
}
// The root's requests answer nothing and do nothing; the window class replaces them with ones that
// talk to the server.
vhelpRoot* noWindow(vhelpRootClassRec*) { return nullptr; }
void nothing(vhelpRoot*) {}
void noFile(vhelpRoot*, const vfsPath*, std::int32_t, const vrect*) {}
void notifyOwner(vhelpRoot* w, std::int32_t code) {
  if (w->notify) w->notify(w, code);
}
void noTOC(vhelpRoot*, const vrect*) {}
void noKeyword(vhelpRoot*, const char*, const vrect*) {}
void noContexts(vhelpRoot*, const char* const*, std::int32_t, const vrect*) {}

// Turns a scribe into an owned string for Call; the string is destroyed on the normal path and,
// when Call raises, in the handler before the exception is raised again.
template <void (*Call)(vhelpRoot*, const char*, const vrect*)>
void scribed(vhelpRoot* w, vscribe* s, const vrect* r) {
  vstr* text = vstrCloneScribed(s, nullptr);
  vexGuard([&] { Call(w, text, r); },
           [&](vexHandler&) {
             vstrDestroy(text);
             _vexGenerate(nullptr, vexEnd);
           });
  vstrDestroy(text);
}
void keywordOf(vhelpRoot* w, const char* k, const vrect* r) { vhelpSwitchKeyword(w, k, r); }
void contextOf(vhelpRoot* w, const char* c, const vrect* r) { vhelpSwitchContext(w, c, r); }
// One context is sent as a one-element array, so single and nested switches take the same path.
void switchContext(vhelpRoot* w, const char* context, const vrect* r) {
  const char* one[1] = {context};
  vhelpSwitchNestedContexts(w, one, 1, r);
}

// Only the help name is owned here; the class and the windows are not freed by this.
void freeRoot() {
  RootState* st = root();
  if (st->helpName) vstrDestroy(st->helpName);
  st->helpName = nullptr;
}

RootState* root() {
  if (auto* bound = vmoduleState<RootState>(rootSlot)) return bound;
  auto* st = static_cast<RootState*>(vmoduleBindSlot(rootSlot, sizeof(RootState)));
  *st = RootState{};
  auto* c = vclassSpawnOf<vhelpRootClassRec>(vinstanceGetDefaultClass());
  c->instanceSize = sizeof(vhelpRoot);
  c->init = rootInit;
  c->destroy = rootDestroy;
  c->getDefaultWindow = noWindow;
  c->ping = nothing;
  c->openFile = noFile;
  c->notify = notifyOwner;
  c->closeWindow = nothing;
  c->openTOC = noTOC;
  c->switchKeyword = noKeyword;
  c->switchKeywordScribe = scribed<keywordOf>;
  c->switchContext = switchContext;
  c->switchContextScribe = scribed<contextOf>;
  c->switchNestedContexts = noContexts;
  vclassSetName(c, vscribeLiteral("vhelpRoot"));
  st->cls = c;
  st->helpName = vstrClone("unnamed");
  vmoduleAddContextExitProc(freeRoot);
  return st;
}

// ---- The window of the help server.
struct WindowState {
  vhelpRootClassRec* cls;
  vsession* session;
  vservice* client;
  bool shuttingDown;
  std::int32_t nextId;
  vdict* windows;  // id -> window
};
void** windowSlot = nullptr;
WindowState* windows();

vhelpWexlinWindow* asW(vinstance* o) { return static_cast<vhelpWexlinWindow*>(o); }
const void* key(std::int32_t id) { return reinterpret_cast<const void*>(std::intptr_t(id)); }

// Wraps from 0x7FFFFFFF to 1 and skips ids still in the dictionary; for example, with nextId
// 0x7FFFFFFF and id 1 held, the next id is 2.
void advanceId(WindowState* st) {
  do st->nextId = st->nextId == 0x7FFFFFFF ? 1 : st->nextId + 1;
  while (vdictHas(st->windows, key(st->nextId)));
}

void windowInit(vinstance* self) {
  rootInit(self);
  WindowState* st = windows();
  vhelpWexlinWindow* w = asW(self);
  // The window takes the current id, and the counter then moves on so the next window gets another
  // one.
  w->id = st->nextId;
  w->flags = 0;
  vdictStore(st->windows, key(w->id), w);
  advanceId(st);
}

void windowDestroy(vinstance* self) {
  WindowState* st = windows();
  vhelpWexlinWindow* w = asW(self);
  // During shutdown the session is already closed, so no close request is sent.
  if ((w->flags & vhelpWINDOW_OPEN) && !st->shuttingDown) vhelpCloseWindow(w);
  // Removes the entry only when it still maps to this window, so another window stored under the
  // same id stays.
  if (vdictGet(st->windows, key(w->id)) == w) vdictRemove(st->windows, key(w->id));
  rootDestroy(self);
}

// One default window per module, kept under id -1. It is created through the class, so init first
// stores it under a counter id (say 5, nextId becoming 6), and it is then moved to -1.
vhelpRoot* defaultWindow(vhelpRootClassRec*) {
  WindowState* st = windows();
  if (auto* w = static_cast<vhelpWexlinWindow*>(const_cast<void*>(vdictGet(st->windows, key(-1))))) return w;
  auto* w = asW(vinstanceCreate(st->cls));
  vdictRemove(st->windows, key(w->id));
  w->id = -1;
  vdictStore(st->windows, key(-1), w);
  return w;
}

// ---- Replies.
vhelpWexlinWindow* windowOf(vsessionStatement* s) {
  // The id travels in the statement's client field, so a reply for a destroyed window finds
  // nothing and is ignored.
  return vhelpFindWindow(std::int32_t(reinterpret_cast<std::intptr_t>(s->client)));
}
bool operationIs(vsessionStatement* s, vsignature* sig) { return s->operation == sig; }

void plainReply(vsessionStatement* s, vsessionReply* reply) {
  vhelpWexlinWindow* w = windowOf(s);
  if (!w) return;
  // The "more" bit is masked so that partial replies are classified like final ones.
  switch (reply->kind & ~vsessionREPLY_MORE) {
    case vsessionREPLY_RESULT:
      // Among plain results, only a shown table of contents is announced.
      if (operationIs(s, vhelpGetOpenTOCSignature())) vhelpNotify(w, vhelpTOC_SHOWN);
      break;
    case vsessionREPLY_FAILED: vhelpNotify(w, vhelpREFUSED); break;
    default: vhelpNotify(w, vhelpFAILED); break;
  }
}

void fileReply(vsessionStatement* s, vsessionReply* reply) {
  vhelpWexlinWindow* w = windowOf(s);
  if (!w) return;
  std::int32_t status = reply->kind & ~vsessionREPLY_MORE;
  if (status != vsessionREPLY_RESULT) {
    vhelpNotify(w, status == vsessionREPLY_FAILED ? vhelpREFUSED : vhelpFAILED);
    return;
  }
  // The result is a 16-bit mask: bit 0x1 marks the window as opened, and without bit 0x2 the
  // request is reported as failed.
  std::uint16_t bits = 0;
  vsessionStatementGetResult(s, &bits);
  if (bits & 0x1) {
    w->flags |= vhelpWINDOW_OPEN;
    vhelpNotify(w, vhelpOPENED);
    if (windowOf(s) != w) return;  // the notify destroyed it
  }
  if (!(bits & 0x2)) {
    vhelpNotify(w, vhelpFAILED);
    return;
  }
  // The success notice depends on the operation the statement carried.
  if (operationIs(s, vhelpGetSwitchKeywordSignature())) vhelpNotify(w, vhelpKEYWORD_SHOWN);
  else if (operationIs(s, vhelpGetSwitchNestedContextsSignature())) vhelpNotify(w, vhelpCONTEXTS_SHOWN);
  else vhelpNotify(w, vhelpFILE_SHOWN);
}

// Every request: a session (else -11), a statement destroyed when done that
// carries the window's id, its operation and arguments, sent.
template <typename Fill>
void request(vhelpWexlinWindow* w, bool start, vsignature* operation, vsessionCompletion reply, Fill fill) {
  // With start false the request is only attempted: without a session nothing is sent and nothing
  // is notified.
  vsession* session = vhelpGetSession(start ? 1 : 0);
  if (!session) {
    if (start) vhelpNotify(w, vhelpNO_SERVER);
    return;
  }
  vsessionStatement* s = vsessionStatementCreate();
  vexGuard(
      [&] {
        vsessionStatementSetSession(s, session);
        // The statement frees itself after completion; if filling it raises, the handler destroys
        // it instead and raises again, so nothing is sent.
        s->state |= vsessionStatementDESTROY_WHEN_DONE;
        s->client = reinterpret_cast<void*>(std::intptr_t(w->id));
        s->completion = reply;
        vsessionStatementSetOperation(s, operation);
        fill(s);
      },
      [&](vexHandler&) {
        vsessionStatementDestroy(s);
        _vexGenerate(nullptr, vexEnd);
      });
  vsessionStatementSend(s);
}

// A null rectangle is sent as an all-zero one, so the argument list always holds a rectangle.
const vrect* orZero(const vrect* r) {
  static const vrect zero{0, 0, 0, 0};
  return r ? r : &zero;
}

void ping(vhelpRoot* self) {
  vhelpWexlinWindow* w = asW(self);
  vsession* session = vhelpGetSession(0);
  if (!session) return;
  // Kept in a function-local static, so the signature is created on the first ping and shared
  // afterwards.
  static vsignature* pingOperation = nullptr;
  if (!pingOperation) {
    pingOperation = static_cast<vsignature*>(vinstanceCreate(vsignatureGetDefaultClass()));
    pingOperation->tag = vnameInternLiteral("vdasPingService");
  }
  request(w, false, pingOperation, plainReply, [](vsessionStatement*) {});
}

void openFile(vhelpRoot* self, const vfsPath* path, std::int32_t option, const vrect* r) {
  // The path's string is owned here and freed whether or not the request raises.
  vstr* text = vfsPathToString(path);
  vexGuard(
      [&] {
        request(asW(self), true, vhelpGetOpenFileSignature(), fileReply,
                [&](vsessionStatement* s) { vsessionStatementSetArgs(s, text, int(option), orZero(r)); });
      },
      [&](vexHandler&) {
        vstrDestroy(text);
        _vexGenerate(nullptr, vexEnd);
      });
  vstrDestroy(text);
}

void closeWindow(vhelpRoot* self) {
  vhelpWexlinWindow* w = asW(self);
  request(w, true, vhelpGetCloseWindowSignature(), plainReply,
          [&](vsessionStatement* s) { vsessionStatementSetArgs(s, int(w->id)); });
}

void openTOC(vhelpRoot* self, const vrect* r) {
  vhelpWexlinWindow* w = asW(self);
  request(w, true, vhelpGetOpenTOCSignature(), plainReply,
          [&](vsessionStatement* s) { vsessionStatementSetArgs(s, int(w->id), orZero(r)); });
}

void switchKeyword(vhelpRoot* self, const char* keyword, const vrect* r) {
  vhelpWexlinWindow* w = asW(self);
  request(w, true, vhelpGetSwitchKeywordSignature(), fileReply,
          [&](vsessionStatement* s) { vsessionStatementSetArgs(s, int(w->id), keyword, orZero(r)); });
}

void switchNested(vhelpRoot* self, const char* const* contexts, std::int32_t count, const vrect* r) {
  vhelpWexlinWindow* w = asW(self);
  request(w, true, vhelpGetSwitchNestedContextsSignature(), fileReply, [&](vsessionStatement* s) {
    vsessionStatementSetArgs(s, int(w->id), count, const_cast<const char**>(contexts), orZero(r));
  });
}

// At the end of a context no window tells the server it goes.
void exitWindows() {
  WindowState* st = windows();
  // Set first so that windowDestroy below sends no close requests.
  st->shuttingDown = true;
  // The session is held by the client service, so it is closed, never
  // destroyed, here: the server hears of it, and the service's end below
  // releases the session. Its event function stays, so the close does not
  // wait for the server's answer.
  if (vsession* s = st->session) {
    st->session = nullptr;
    vexTry([s] { vsessionClose(s); });
  }
  if (st->client) vserviceDestroy(st->client), st->client = nullptr;
  // Iteration restarts after each destroy, because destroying a window removes its entry and
  // changes the dictionary.
  while (vdictCount(st->windows) > 0) {
    vdictIterator it;
    vdictInitIterator(&it, st->windows);
    if (!vdictNextIterator(&it)) break;
    auto* w = static_cast<vhelpRoot*>(const_cast<void*>(vdictIteratorValue(&it)));
    // Owners are not called back while their windows are torn down.
    w->notify = nullptr;
    vinstanceDestroy(w);
  }
  vdictDestroy(st->windows);
  st->windows = nullptr;
}

WindowState* windows() {
  if (auto* bound = vmoduleState<WindowState>(windowSlot)) return bound;
  auto* st = static_cast<WindowState*>(vmoduleBindSlot(windowSlot, sizeof(WindowState)));
  *st = WindowState{};
  vhelpGetOpenFileSignature();  // the operations and the marker's module
  auto* c = vclassSpawnOf<vhelpRootClassRec>(vhelpRootGetDefaultClass());
  c->instanceSize = sizeof(vhelpWexlinWindow);
  c->init = windowInit;
  c->destroy = windowDestroy;
  c->getDefaultWindow = defaultWindow;
  c->ping = ping;
  c->openFile = openFile;
  c->closeWindow = closeWindow;
  c->openTOC = openTOC;
  c->switchKeyword = switchKeyword;
  c->switchNestedContexts = switchNested;
  vclassSetName(c, vscribeLiteral("vhelpWexlinWindow"));
  st->cls = c;
  // Counter ids start at 1; -1 is used only by the default window.
  st->nextId = 1;
  // Keys are window ids cast to pointers, so they are hashed by pointer value.
  st->windows = vdictCreate(vdictHashPointer);
  vmoduleAddContextExitProc(exitWindows);
  return st;
}

}  // namespace

vhelpRootClassRec* vhelpRootGetDefaultClass() { return root()->cls; }
vhelpRootClassRec* vhelpWexlinWindowGetDefaultClass() { return windows()->cls; }
void vhelpStartup() { root(); }

void vhelpSetHelpName(const char* name) {
  RootState* st = root();
  // The copy is made before the old name is freed, so passing the current name from
  // vhelpGetHelpName works; null becomes an empty string.
  vstr* copy = vstrClone(name ? name : "");
  if (st->helpName) vstrDestroy(st->helpName);
  st->helpName = copy;
}
const char* vhelpGetHelpName() { return root()->helpName; }

// The two classes build each other's modules: the default is looked up late.
static vhelpRootClassRec* defaultClass() {
  RootState* st = root();
  // Until vhelpSetDefaultClass is called, the window class; after that, whatever was set, null
  // included.
  return st->defaultSet ? st->defaultClass : vhelpWexlinWindowGetDefaultClass();
}

void vhelpSetDefaultClass(vhelpRootClassRec* cls) {
  RootState* st = root();
  st->defaultClass = cls;
  st->defaultSet = true;
  // A global window that is not an instance of the new class is forgotten but not destroyed.
  if (st->global && (!cls || !vclassIsSubclass(st->global->cls, cls))) st->global = nullptr;
}

vhelpRoot* vhelpGetGlobalWindow() {
  RootState* st = root();
  if (st->global) return st->global;
  vhelpRootClassRec* cls = defaultClass();
  if (!cls)
    _vexGenerate(&vexModuleStateClass, vexSetMessage,
                 "attempt to get the default global window when the default class wasn't set", vexEnd);
  // With the window class this is the window under id -1, created on the first call.
  return cls->getDefaultWindow(cls);
}
void vhelpSetGlobalWindow(vhelpRoot* window) { root()->global = window; }
void vhelpSetApplicationWord(std::intptr_t word) { root()->word = word; }
std::intptr_t vhelpGetApplicationWord() { return root()->word; }

vhelpWexlinWindow* vhelpFindWindow(std::int32_t id) {
  return static_cast<vhelpWexlinWindow*>(const_cast<void*>(vdictGet(windows()->windows, key(id))));
}

// ---- The session and its events (the server side is in helpserver.cpp).

namespace {

// Handles the server's close-window call: unknown ids are ignored, and the open flag is cleared
// before the owner is told.
vinstance* serverClosed(vservicePrimitive* primitive, vsession*, vinstance* arguments) {
  int id = 0;
  vservicePrimitiveGetArgs(primitive, arguments, &id);
  if (vhelpWexlinWindow* w = vhelpFindWindow(id)) {
    w->flags &= ~vhelpWINDOW_OPEN;
    vhelpNotify(w, vhelpCLOSED);
  }
  return nullptr;
}

void sessionEvent(vsession* s, std::int32_t* code) {
  WindowState* st = windows();
  // Events from a session that is no longer the current one are ignored.
  if (st->session != s) return;
  if (*code == 1) {
    st->session = nullptr;
    // Code 1 also makes the server layer forget its server; code 2 only drops the session.
    vhelpServerForget();
  } else if (*code == 2) {
    st->session = nullptr;
  }
}

void sendClientInfo(vsession* session) {
  const vfsPath* programDir = vfsMSWGetProgramDirectory();
  vstr* dir = programDir ? vfsPathToString(programDir) : nullptr;
  // The help file's name is the help name with ".vhs" appended.
  std::string file = std::string(vhelpGetHelpName()) + ".vhs";
  vfsPath* found = nullptr;
  // Help files are plain text: the installation search for any file.
  vexTry([&] { found = vinstFindPlainFileQuiet(file.c_str()); });
  vstr* foundText = found ? vfsPathToString(found) : nullptr;
  if (found) vfsFreePath(found);
  // The server has a working folder of its own: the path goes whole.
  std::string helpPath = foundText ? std::string(foundText) : std::string();
  if (foundText) vstrDestroy(foundText);
  // A relative path is made absolute against this process's working directory; if that fails, it
  // is sent as found.
  if (!helpPath.empty() && helpPath[0] != '/') {
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(helpPath, error);
    if (!error) helpPath = whole.string();
  }
  // An empty string is sent when no help file was found.
  const char* helpFile = found ? helpPath.c_str() : nullptr;
  vsessionStatement* s = vsessionStatementCreate();
  vexGuard(
      [&] {
        vsessionStatementSetSession(s, session);
        s->state |= vsessionStatementDESTROY_WHEN_DONE;
        vsessionStatementSetOperation(s, vhelpGetClientInfoSignature());
        vsessionStatementSetArgs(s, 256, vhelpGetHelpName(), dir ? static_cast<const char*>(dir) : "",
                                 helpFile ? helpFile : "");
        vsessionStatementSend(s);
      },
      [&](vexHandler&) {
        // The program directory's string is freed on both paths; the statement itself is left to
        // its destroy-when-done flag.
        if (dir) vstrDestroy(dir);
        _vexGenerate(nullptr, vexEnd);
      });
  if (dir) vstrDestroy(dir);
}

}  // namespace

vsession* vhelpGetSession(int start) {
  WindowState* st = windows();
  if (st->session) return st->session;
  // Without start, a connection is only made when a server is already present.
  if (!start && !vhelpServerPresent()) return nullptr;
  vsession* s = vsessionCreate();
  // A failed connection destroys the new session and yields null.
  if (!_vhelpServerConnectInto(start, s)) {
    vsessionDestroy(s);
    return nullptr;
  }
  s->flags |= vsessionHELD;
  // Adopted before opening, so the service and sessionEvent are already in place for anything the
  // open reports.
  _vhelpAdoptSession(s);
  vsessionOpen(s);
  // Opening may report an event that drops the session; client info is then not sent and null is
  // returned.
  if (st->session == s) sendClientInfo(s);
  return st->session;
}

void _vhelpAdoptSession(vsession* s) {
  WindowState* st = windows();
  // The client service is created once and shared by every session; its single primitive handles
  // the server's close-window call.
  if (!st->client) {
    st->client = vserviceCreate();
    vservicePrimitive* p = vservicePrimitiveCreate();
    p->signature = vhelpGetCloseWindowSignature();
    p->handler = serverClosed;
    vserviceAddPrimitive(st->client, p);
  }
  vsessionSetService(s, st->client);
  s->notify = sessionEvent;
  st->session = s;
}

// The next window created takes this id as given.
void _vhelpSetNextId(std::int32_t id) { windows()->nextId = id; }
