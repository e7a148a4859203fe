/*
 * Sets up and tears down the process. vsysStartup creates a hidden 1×1 popup task window under a
 * freshly named class, records the platform version, and pushes vsysShutdown onto the exit-handler
 * stack. vsysMSWStartup copies argv into one block, builds a null-ended vector and takes the
 * program name from argv[0]; vsysMain runs the application between that start-up and vsysExit.
 * Both exit paths run the exit-start proc at most once, then pop the exit handlers newest first.
 */
#include "fw/core/sys.h"

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw/core/ex.h"
#include "fw/core/mem.h"

namespace {

// Start-up state.
bool started = false;
char programName[128] = "Wexlin";
char taskClassName[128];
int taskClassCounter = 0;
win::HWND taskWindow = nullptr;
win::HICON taskIcon = nullptr;
bool taskVisible = true;
win::DWORD version = 0;
int isNT = 0;

char* commandLineCopy = nullptr;
void* scratchBlock = nullptr;
char** argVector = nullptr;
int argCount = 0;
int argCapacity = 0;

// Exit-handler stack.
constexpr int kExitHandlers = 32;
vsysExitHandler exitHandlers[kExitHandlers];
int exitTop = 0;

void copyBounded(char* dst, std::size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src);
}

// Clicks are swallowed without activating the window, and every move or resize is forced back to
// 1×1 at (-2, -2), so the window stays just off screen.
win::LRESULT taskWindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  switch (message) {
    case win::WM_MOUSEACTIVATE:
      return win::MA_NOACTIVATEANDEAT;
    case win::WM_QUERYDRAGICON:
      return reinterpret_cast<win::LRESULT>(taskIcon);
    case win::WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<win::WINDOWPOS*>(lParam);
      pos->x = pos->y = -2;
      pos->cx = pos->cy = 1;
      break;
    }
    default:
      break;
  }
  return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

void createTaskWindow() {
  win::HINSTANCE instance = win::GetModuleHandleA(nullptr);
  // The counter goes up on every call, so each registration gets a new class name, e.g.
  // "_vsysMSWTask0.<instance>" and then "_vsysMSWTask1.<instance>".
  std::snprintf(taskClassName, sizeof taskClassName, "_vsysMSWTask%d.%d", taskClassCounter++,
                static_cast<int>(reinterpret_cast<std::intptr_t>(instance)));
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = taskWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = taskClassName;
  if (!win::RegisterClassA(&wc)) std::abort();
  taskWindow = win::CreateWindowExA(0, taskClassName, programName, win::WS_POPUP, -2, -2, 1, 1, nullptr, nullptr,
                                    instance, nullptr);
  if (!taskWindow) std::abort();
  win::ShowWindow(taskWindow, taskVisible ? win::SW_SHOWNOACTIVATE : win::SW_HIDE);
}

void vsysShutdown() {
  if (!taskWindow) return;
  // Switching the procedure to DefWindowProcA first means the messages sent during destruction
  // never reach taskWindowProc.
  win::SetWindowLongPtrA(taskWindow, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&win::DefWindowProcA));
  win::DestroyWindow(taskWindow);
  win::UnregisterClassA(taskClassName, win::GetModuleHandleA(nullptr));
  taskWindow = nullptr;
}

}  // namespace

void vsysStartup() {
  // vsysMSWStartup calls this as well, so calling both still leaves one window and one exit
  // handler.
  if (started) return;
  started = true;
  copyBounded(programName, sizeof programName, "Wexlin");
  createTaskWindow();
  version = win::GetVersion();
  // A clear high bit in GetVersion marks an NT-family system.
  isNT = (version & 0x80000000u) == 0;
  vsysAddExitHandler(vsysShutdown);
}

// Splits text in place. Blanks separate tokens, and a token that opens with a quote runs to the
// next quote (or to the end), blanks included. Each token's end is overwritten with NUL. Example:
// `a "b c"` gives "a", "b c", null. The vector doubles as soon as count reaches capacity, which
// keeps room for the closing null.
void _vsysMSWSplitCommandLine(char* text, char*** vector, int* count, int* capacity) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  char* p = text;
  while (blank(*p)) ++p;
  while (*p) {
    char* token;
    char* end;
    if (*p == '"') {
      token = p + 1;
      end = std::strchr(token, '"');
      if (!end) end = token + std::strlen(token);
    } else {
      token = p;
      end = p;
      while (*end && !blank(*end)) ++end;
    }
    if (*end) {
      *end = '\0';
      p = end + 1;
      while (blank(*p)) ++p;
    } else {
      p = end;
    }
    (*vector)[(*count)++] = token;
    if (*count >= *capacity) {
      *capacity *= 2;
      *vector = static_cast<char**>(vmemRealloc(*vector, vmemArraySize(static_cast<std::size_t>(*capacity), sizeof(char*))));
    }
  }
  (*vector)[*count] = nullptr;
}

// Example: "C:\\tools\\app.exe" gives "app". A base longer than size-1 is cut to fit.
void _vsysProgramNameFromPath(const char* path, char* out, std::size_t size) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::size_t n = std::strcspn(base, ".");
  if (n >= size) n = size - 1;
  std::memcpy(out, base, n);
  out[n] = '\0';
}

// On Linux the arguments are the process's own: they are copied into one
// block, NUL-separated, as the split command line would be.
void vsysMSWStartup(int argc, char** argv) {
  vsysStartup();
  scratchBlock = vmemAlloc(256);
  argCapacity = 8;
  argCount = 0;
  argVector = static_cast<char**>(vmemAlloc(sizeof(char*) * static_cast<std::size_t>(argCapacity)));
  // Each argument is counted with its NUL, plus one spare byte, so an argc of 0 still allocates.
  std::size_t total = 1;
  for (int i = 0; i < argc; ++i) total += std::strlen(argv[i]) + 1;
  commandLineCopy = static_cast<char*>(vmemAlloc(total));
  char* p = commandLineCopy;
  for (int i = 0; i < argc; ++i) {
    std::size_t n = std::strlen(argv[i]) + 1;
    std::memcpy(p, argv[i], n);
    argVector[argCount++] = p;
    p += n;
    // The vector grows as soon as it is full, which keeps room for the null stored after the loop.
    if (argCount >= argCapacity) {
      argCapacity *= 2;
      argVector = static_cast<char**>(vmemRealloc(argVector, sizeof(char*) * static_cast<std::size_t>(argCapacity)));
    }
  }
  // argv[0] supplies the program name, so an empty argv cannot continue.
  if (argCount == 0) std::abort();
  argVector[argCount] = nullptr;
  char name[128];
  _vsysProgramNameFromPath(argVector[0], name, sizeof name);
  vsysSetProgramName(name);
}

void _vsysMSWFreeArgs() {
  vmemFree(commandLineCopy);
  vmemFree(scratchBlock);
  vmemFree(argVector);
  commandLineCopy = nullptr;
  scratchBlock = nullptr;
  argVector = nullptr;
  // From here on vsysGetArgc answers 0 and vsysGetArgv answers null.
  argCount = argCapacity = 0;
}

int vsysGetArgc() { return argCount; }
char** vsysGetArgv() { return argVector; }

void vsysMain(int argc, char** argv, int (*appMain)(int, char**)) {
  vsysMSWStartup(argc, argv);
  // appMain gets the framework's copies, not the caller's argv.
  int status = appMain(argCount, argVector);
  // The arguments are freed before vsysExit, so exit handlers see no arguments.
  _vsysMSWFreeArgs();
  vsysExit(status);
}

namespace {
// The process is ending (vsysExit), or its exit handlers run.
bool ending = false;
int handlersRunning = 0;
vsysExitStartProc exitStart = nullptr;
}  // namespace

void vsysSetExitStartProc(vsysExitStartProc proc) { exitStart = proc; }

namespace {
void endModules() {
  // ending is set first, so vsysIsEnding answers 1 inside the exit-start proc and the handlers.
  // The proc is cleared before it is called, so a nested exit cannot run it twice.
  ending = true;
  if (vsysExitStartProc proc = exitStart) {
    exitStart = nullptr;
    proc();
  }
  vsysRunExitHandlers();
}
}  // namespace

void vsysExit(int status) {
  endModules();
  std::exit(status);
}

void vsysExitBySignal(int sig) {
  endModules();
  // Standard streams are flushed here because the raised signal can end the process without the C
  // library's exit cleanup.
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // The signal is unblocked so raise acts at once, even when called from that signal's own
  // handler. If it returns, SIGTERM (15) exits with status 143.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  // A signal whose default action does not end the process.
  std::_Exit(128 + sig);
}

// handlersRunning counts nested runs, so this also answers 1 while handlers run outside vsysExit.
int vsysIsEnding() { return ending || handlersRunning > 0 ? 1 : 0; }

int vsysAddExitHandler(vsysExitHandler handler) {
  // Past 32 handlers the new one is dropped and -1 returned.
  if (exitTop >= kExitHandlers) return -1;
  exitHandlers[exitTop++] = handler;
  return 0;
}

void vsysRunExitHandlers() {
  ++handlersRunning;
  while (exitTop > 0) exitHandlers[--exitTop]();
  --handlersRunning;
}

void vsysSetProgramName(const char* name) {
  // Names longer than 127 characters are cut.
  copyBounded(programName, sizeof programName, name);
  if (taskWindow) win::SetWindowTextA(taskWindow, programName);
}

const char* vsysGetProgramName() { return programName; }

void vsysSetIcon(win::HICON icon) {
  // The same icon twice sends no message.
  if (icon == taskIcon) return;
  taskIcon = icon;
  if (taskWindow) win::SendMessageA(taskWindow, win::WM_SETICON, win::ICON_BIG, reinterpret_cast<win::LPARAM>(icon));
}

void vsysShowTaskWindow() {
  if (taskVisible) return;
  taskVisible = true;
  if (taskWindow) win::ShowWindow(taskWindow, win::SW_SHOWNOACTIVATE);
}

void vsysHideTaskWindow() {
  if (!taskVisible) return;
  taskVisible = false;
  if (taskWindow) win::ShowWindow(taskWindow, win::SW_HIDE);
}

win::HWND vsysGetTaskWindow() { return taskWindow; }
win::DWORD vsysGetVersion() { return version; }
int vsysIsNT() { return isNT; }

// Answers 1 only when a value named exactly name (same bytes and length) is found and its data
// fits size. The values enumerated before it also write into data, so after a 0 the buffer holds
// no meaningful value. A key that cannot be opened answers 0.
int vsysMSWFindRegistryValue(win::HKEY root, const char* subkey, const char* name, char* data, std::size_t size) {
  win::HKEY key;
  if (win::RegOpenKeyExA(root, subkey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) return 0;
  std::size_t nameLen = std::strlen(name);
  char* found = static_cast<char*>(vmemAlloc(nameLen + 1));
  int result = 0;
  for (win::DWORD i = 0;; ++i) {
    // The name buffer holds just name's length, so longer names fail to fit and are passed over.
    auto nameSize = static_cast<win::DWORD>(nameLen + 1);
    auto dataSize = static_cast<win::DWORD>(size);
    found[0] = '\0';
    win::LONG rc = win::RegEnumValueA(key, i, found, &nameSize, nullptr, nullptr,
                                      reinterpret_cast<win::BYTE*>(data), &dataSize);
    if (rc == win::ERROR_NO_MORE_ITEMS) break;
    bool nameMatches = nameSize == nameLen && std::memcmp(found, name, nameLen) == 0;
    if (rc == win::ERROR_SUCCESS && nameMatches) {
      result = 1;
      break;
    }
    // A value too long for the caller's buffer is refused, not cut.
    if (rc == win::ERROR_MORE_DATA && nameMatches) break;
  }
  vmemFree(found);
  win::RegCloseKey(key);
  return result;
}
