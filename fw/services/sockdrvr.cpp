// The socket driver (`sockdrvr.cpp`) fetches all 44 Windows Sockets functions from
// `LoadLibraryA("wsock32.dll")` through `GetProcAddress` (registering nothing when one is missing),
// starts Windows Sockets (1.1, then 1.0) on the first listen or connect with its hidden window
// "_socket" of class "_socket%d", and turns message 1024 into channel events. Where it differs from
// the plain rules, for soundness: the read handler reads at most what the posted buffers still
// want, so no byte is dropped, and at most 64 KiB a notice, so a busy peer cannot hold the others
// off (a pending quit ends the read after the 1 KiB in hand); a datagram longer than the buffer
// keeps its rest in the channel's record and is delivered first; a "udp" listen binds and reads
// datagrams (a datagram socket cannot listen), its peer becoming each sender. A socket's notices
// still queued when it closes are dropped, since the system hands its number to the next socket at
// once; and a listen queue is as long as the system allows (a full queue on Linux strands a peer
// that believes it is connected, where Windows would refuse it).

#include "fw/services/sockdrvr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fw/core/dict.h"
#include "fw/core/event.h"
#include "fw/core/mem.h"
#include "fw/core/sys.h"
#include "fw/data/pref.h"
#include "fw/services/vcomm.h"
#include "platform/net/winsock.h"

namespace {

// Every Windows Sockets function, fetched by name.
#define WINSOCK_FUNCTIONS(X)                                                                                   \
  X(accept, "accept") X(bind, "bind") X(closesocket, "closesocket") X(connect, "connect")                     \
  X(ioctlsocket, "ioctlsocket") X(getpeername, "getpeername") X(getsockname, "getsockname")                   \
  X(getsockopt, "getsockopt") X(htons, "htons") X(inet_addr, "inet_addr") X(inet_ntoa, "inet_ntoa")           \
  X(listen, "listen") X(ntohs, "ntohs") X(recv, "recv") X(recvfrom, "recvfrom") X(select, "select")           \
  X(send, "send") X(sendto, "sendto") X(setsockopt, "setsockopt") X(shutdown, "shutdown")                     \
  X(socket, "socket") X(gethostbyaddr, "gethostbyaddr") X(gethostbyname, "gethostbyname")                     \
  X(gethostname, "gethostname") X(getservbyport, "getservbyport") X(getservbyname, "getservbyname")           \
  X(getprotobynumber, "getprotobynumber") X(getprotobyname, "getprotobyname") X(WSAStartup, "WSAStartup")     \
  X(WSACleanup, "WSACleanup") X(WSASetLastError, "WSASetLastError") X(WSAGetLastError, "WSAGetLastError")     \
  X(WSAIsBlocking, "WSAIsBlocking") X(WSAUnhookBlockingHook, "WSAUnhookBlockingHook")                         \
  X(WSACancelBlockingCall, "WSACancelBlockingCall") X(WSAAsyncGetServByName, "WSAAsyncGetServByName")         \
  X(WSAAsyncGetServByPort, "WSAAsyncGetServByPort") X(WSAAsyncGetProtoByName, "WSAAsyncGetProtoByName")       \
  X(WSAAsyncGetProtoByNumber, "WSAAsyncGetProtoByNumber") X(WSAAsyncGetHostByName, "WSAAsyncGetHostByName")   \
  X(WSAAsyncGetHostByAddr, "WSAAsyncGetHostByAddr") X(WSACancelAsyncRequest, "WSACancelAsyncRequest")         \
  X(WSAAsyncSelect, "WSAAsyncSelect") X(WSAFDIsSet, "__WSAFDIsSet")

// Holds one function pointer per entry of the list above, each typed from the matching declaration
// in win. loadApi fills them, and api() reaches them through the module state.
struct Api {
#define API_MEMBER(member, text) decltype(&win::member) member;
  WINSOCK_FUNCTIONS(API_MEMBER)
#undef API_MEMBER
};

using win::SOCKET;
using win::sockaddr;
using win::sockaddr_in;

constexpr win::UINT kNotifyMessage = 1024;
constexpr long kMaskReadClose = 0x21;
constexpr long kMaskReadWriteClose = 0x23;
constexpr long kMaskAccept = 0x08;
// A read turn takes at most kChunksPerTurn chunks of this size, so 64 × 1024 = 65536 bytes per
// notice.
constexpr int kReadChunk = 1024;
constexpr int kChunksPerTurn = 64;
// Sets the size of the peek buffer used with a broken FIONREAD, and the smallest output buffer a
// channel allocates.
constexpr std::size_t kScratchSize = 8192;
// Sets the size of the datagram receive buffer, which all channels share and which is allocated on
// first use.
constexpr std::size_t kDatagramMax = 65536;

// One socket channel's record.
struct SocketRecord {
  SOCKET s;
  int type;  // 1 stream, 2 datagram
  // Output queue: blocks that could not be sent at once.
  std::size_t readPos;
  char* base;
  std::size_t capacity;
  std::size_t queued;
  int blocks;
  int blockCapacity;
  std::size_t* blockLengths;
  // Holds where datagrams are sent: the connect target, the last sender after a read, or the
  // address set before a write. For a listener it is its own bound address.
  sockaddr_in peer;
  // What a datagram held beyond the posted buffers, delivered first.
  char* surplus;
  std::size_t surplusPos, surplusLength;
  // The peer ended its sending while replies still waited here: it may
  // still be reading them, so the channel closes once they are sent.
  bool closeWhenSent;
};

struct DriverState {
  Api api;
  bool loaded;
  vcommDriver driver;
  vdict* sockets;  // socket -> channel; socket 0 under -1
  // Stays null until the first listen or connect starts Windows Sockets; startSockets and
  // driverExit treat it as the started flag.
  win::HWND window;
  char className[32];
  // Decided at start; when set, readableCount checks FIONREAD against a peek.
  bool brokenFionread;
  // Both buffers are allocated on first use and freed by driverExit.
  char* scratch;
  char* datagram;
  vname tcp, udp, unixName, socketName;
};
// The window procedure and the deferred handler test the bound value, so notices that arrive after
// the state is gone are dropped.
void** driverSlot = nullptr;

DriverState* ds() { return static_cast<DriverState*>(*driverSlot); }
Api& api() { return ds()->api; }
SocketRecord* recordOf(vcommChannel* c) { return static_cast<SocketRecord*>(c->priv); }

// Socket 5 becomes key 5 and socket 0 becomes key -1, so no key is the null pointer.
const void* keyOf(SOCKET s) {
  return reinterpret_cast<const void*>(s ? static_cast<std::intptr_t>(s) : std::intptr_t{-1});
}

vcommChannel* channelOf(SOCKET s) { return static_cast<vcommChannel*>(vdictGet(ds()->sockets, keyOf(s))); }

// Gives true for any set value other than "0" or "false" in any letter case; an unset preference
// gives false.
bool prefSet(const char* name) {
  const char* v = vprefGetString(vprefGetDefaultDict(), vscribeLiteral(name));
  return v && std::strcmp(v, "0") != 0 && vcstrCompareNoCase(v, "false") != 0;
}

// The first byte in memory becomes the most significant, whatever the machine's byte order, so
// bytes 192,168,1,255 give 0xC0A801FF.
std::uint32_t hostOrder(std::uint32_t network) {
  unsigned char b[4];
  std::memcpy(b, &network, 4);
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

[[noreturn]] void addressFailure(vcommAddress* a, const char* message, int code) {
  _vexGenerate(&vexCommunicationAddressClass, vcommSetAddress, a, vexSetMessage, message, vexSetErrno, code, vexEnd);
}

[[noreturn]] void channelFailure(const vexClass* cls, vcommChannel* c, const char* message) {
  _vexGenerate(cls, vcommSetChannel, c, vexSetMessage, message, vexSetErrno, api().WSAGetLastError(), vexEnd);
}

// A socket made by the failing operation is closed before the raise.
[[noreturn]] void failClosing(SOCKET s, vcommAddress* a, const char* message) {
  // The error code is read before closing, since closesocket could replace it.
  int code = api().WSAGetLastError();
  if (s != win::INVALID_SOCKET) api().closesocket(s);
  addressFailure(a, message, code);
}

// These errors mean "not now": read paths return 0 and send paths stop with what they have,
// instead of raising.
bool transient(int error) { return error == win::WSAEWOULDBLOCK || error == win::WSAEINTR || error == 11; }

// Start of Windows Sockets and the hidden window.
win::LRESULT CALLBACK_windowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

void startSockets(vcommAddress* a) {
  DriverState* s = ds();
  // Returns at once when the window exists, so the start runs once per driver state. On failure it
  // undoes its work before raising: Windows Sockets is cleaned up, and the class is unregistered
  // when only the window failed.
  if (s->window) return;
  win::WSADATA data{};
  win::WORD asked = 0x0101;
  int r = api().WSAStartup(asked, &data);
  if (r != 0) {
    asked = 0x0001;
    r = api().WSAStartup(asked, &data);
  }
  // A start that succeeded with a version other than the one asked for is undone before the raise.
  if (r != 0 || data.wVersion != asked) {
    if (r == 0) api().WSACleanup();
    addressFailure(a, "could not initialize Windows Sockets.", r);
  }
  win::DWORD version = vsysGetVersion();
  s->brokenFionread = (!vsysIsNT() && (version & 0xFF) >= 4 &&
                       std::strncmp(data.szDescription, "Microsoft Windows Sockets", 25) == 0) ||
                      prefSet("brokenSocketFionread");
  win::HINSTANCE instance = win::GetModuleHandleA(nullptr);
  // The class name carries the module instance as a decimal number, so an instance at 0x400000
  // gives "_socket4194304".
  std::snprintf(s->className, sizeof s->className, "_socket%d",
                static_cast<int>(reinterpret_cast<std::intptr_t>(instance)));
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = CALLBACK_windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = s->className;
  if (!win::RegisterClassA(&wc)) {
    api().WSACleanup();
    vexGenerateMessage(&vexModuleStartupClass, "cannot register the socket window class");
  }
  s->window = win::CreateWindowExA(0, s->className, "_socket", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  if (!s->window) {
    win::UnregisterClassA(s->className, instance);
    api().WSACleanup();
    vexGenerateMessage(&vexModuleStartupClass, "cannot create the socket window");
  }
}

// Socket address -> address record.
void fillAddress(const sockaddr_in& sa, vcommAddress* a, int type, const char* location) {
  DriverState* s = ds();
  char text[64];
  vcommAddressSetTransport(a, type == 2 ? s->udp : s->tcp);
  std::snprintf(text, sizeof text, "%d", api().ntohs(sa.sin_port));
  vcommAddressSetPort(a, vscribeCString(text));
  if (location) {
    vcommAddressSetLocation(a, vscribeCString(location));
  } else if (sa.sin_family == win::AF_UNIX) {
    api().gethostname(text, sizeof text);
    vcommAddressSetLocation(a, vscribeCString(text));
  } else {
    win::hostent* h = api().gethostbyaddr(reinterpret_cast<const char*>(&sa.sin_addr.s_addr), 4, win::AF_INET);
    if (h && h->h_name) {
      vcommAddressSetLocation(a, vscribeCString(h->h_name));
    } else {
      std::uint32_t v = hostOrder(sa.sin_addr.s_addr);
      std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(v >> 24),
                    static_cast<unsigned long>(v >> 16 & 0xFF), static_cast<unsigned long>(v >> 8 & 0xFF),
                    static_cast<unsigned long>(v & 0xFF));
      vcommAddressSetLocation(a, vscribeCString(text));
    }
  }
  // The binary port and address stay in network order, and the valid flag makes resolve skip this
  // address.
  a->portNumber = sa.sin_port;
  a->ipAddress = sa.sin_addr.s_addr;
  a->flags |= vcommAddressVALID;
}

// A case-sensitive match against the local host name; a failed gethostname gives false.
bool ownHostName(const char* location) {
  char name[256] = {};
  return location && api().gethostname(name, sizeof name) == 0 && std::strcmp(name, location) == 0;
}

// Port and location texts -> the binary address, kept until a text changes.
void resolve(vcommAddress* a, SOCKET s) {
  // Once an address is valid, this is skipped. An empty port gives 0. A port starting with a digit
  // is read as a decimal number, so "8080" gives 8080 and "70000" raises. Any other text is a
  // service name looked up for the transport's protocol, whose port is already in network order.
  // On failure, s is closed unless it is INVALID_SOCKET.
  if (a->flags & vcommAddressVALID) return;
  const char* protocol = a->transport == ds()->udp ? "udp" : "tcp";
  std::uint16_t port = 0;
  if (a->port && *a->port) {
    if (*a->port >= '0' && *a->port <= '9') {
      // A number past the last port would wrap onto another one.
      unsigned long number = std::strtoul(a->port, nullptr, 10);
      if (number > 0xFFFF) failClosing(s, a, "Port number out of range");
      port = api().htons(static_cast<std::uint16_t>(number));
    } else {
      win::servent* sv = api().getservbyname(a->port, protocol);
      if (!sv) failClosing(s, a, "getservbyname() failed");
      port = static_cast<std::uint16_t>(sv->s_port);
    }
  }
  std::uint32_t address;
  const char* location = a->location;
  // An empty location resolves to the first address of the local host and "*" to the all-ones
  // address. A leading digit is parsed as a dotted address, and anything else is looked up by
  // name. Only four bytes of a host entry are used.
  if (!location || !*location) {
    char name[256] = {};
    api().gethostname(name, sizeof name);
    win::hostent* h = api().gethostbyname(name);
    if (!h || !h->h_addr_list[0]) failClosing(s, a, "gethostbyname() failed");
    std::memcpy(&address, h->h_addr_list[0], 4);
  } else if (std::strcmp(location, "*") == 0) {
    address = 0xFFFFFFFFu;
  } else if (*location >= '0' && *location <= '9') {
    address = api().inet_addr(location);
  } else {
    win::hostent* h = api().gethostbyname(location);
    if (!h || !h->h_addr_list[0]) failClosing(s, a, "gethostbyname() failed");
    std::memcpy(&address, h->h_addr_list[0], 4);
  }
  a->portNumber = port;
  a->ipAddress = address;
  a->flags |= vcommAddressVALID;
}

// Both values are taken as already in network order.
sockaddr_in inetAddress(std::uint16_t port, std::uint32_t address) {
  sockaddr_in sa{};
  sa.sin_family = win::AF_INET;
  sa.sin_port = port;
  sa.sin_addr.s_addr = address;
  return sa;
}

bool endsIn255(std::uint32_t network) { return (hostOrder(network) & 0xFF) == 0xFF; }

int familyOf(vname transport) { return transport == ds()->unixName ? win::AF_UNIX : win::AF_INET; }

void setOption(SOCKET s, int option, int value) {
  api().setsockopt(s, win::SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

// Each call replaces the socket's previous notice mask. WSAAsyncSelect also leaves the socket
// non-blocking, which is why reads and sends can meet the transient errors.
void select(SOCKET s, long mask) { api().WSAAsyncSelect(s, ds()->window, kNotifyMessage, mask); }

// Set-up of a socket channel.
void setUp(SOCKET s, vcommChannel* c, const sockaddr_in& local, const sockaddr_in* peer, const char* peerLocation) {
  // The cleared record starts with no queue, no surplus and closeWhenSent false. It is attached
  // before anything here can raise, so callers can tell by c->priv whether the driver close is
  // needed. The socket is entered in the dictionary before notices are asked for, so the first
  // notice finds its channel.
  auto* r = static_cast<SocketRecord*>(vmemAllocClear(sizeof(SocketRecord)));
  r->s = s;
  c->priv = r;
  setOption(s, win::SO_REUSEADDR, 1);
  setOption(s, win::SO_KEEPALIVE, 1);
  // Linger is on for 30 seconds, so a close waits up to that long for unsent data.
  win::linger l{1, 30};
  api().setsockopt(s, win::SOL_SOCKET, win::SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  int type = win::SOCK_STREAM, length = sizeof type;
  // The socket's real type replaces the stream default when getsockopt succeeds.
  api().getsockopt(s, win::SOL_SOCKET, win::SO_TYPE, reinterpret_cast<char*>(&type), &length);
  r->type = type;
  fillAddress(local, &c->local, type, nullptr);
  if (peer) {
    fillAddress(*peer, &c->peer, type, peerLocation);
    r->peer = *peer;
  } else {
    // A listener keeps its bound address as the record's peer, which acceptHandler hands on as the
    // local address of accepted channels.
    r->peer = local;
    vcommAddressClear(&c->peer);
    vcommAddressSetTransport(&c->peer, c->local.transport);
    c->peer.flags |= vcommAddressVALID;
  }
  vdictStore(ds()->sockets, keyOf(s), c);
  select(s, kMaskReadClose);
}

// Readable bytes; with a broken FIONREAD a peek tells the truth.
bool readableCount(SocketRecord* r, unsigned long* count) {
  // A successful peek caps the count at 8192 in broken mode, and a failed peek keeps the FIONREAD
  // value. The result is false only when the ioctl fails.
  win::u_long n = 0;
  if (api().ioctlsocket(r->s, win::FIONREAD, &n) != 0) return false;
  if (ds()->brokenFionread) {
    DriverState* s = ds();
    if (!s->scratch) s->scratch = static_cast<char*>(vmemAlloc(kScratchSize));
    int peeked = api().recv(r->s, s->scratch, static_cast<int>(kScratchSize), win::MSG_PEEK);
    if (peeked >= 0) n = std::min<win::u_long>(n, static_cast<win::u_long>(peeked));
  }
  *count = n;
  return true;
}

// What a datagram held beyond the request, first.
std::size_t takeSurplus(SocketRecord* r, char* buffer, std::size_t length) {
  // A 1024-byte request against a 3000-byte surplus takes 1024; the third such call takes the last
  // 952 and frees the surplus. A zero request or an empty surplus returns 0 and changes nothing.
  std::size_t n = std::min(length, r->surplusLength - r->surplusPos);
  if (!n) return 0;
  std::memcpy(buffer, r->surplus + r->surplusPos, n);
  r->surplusPos += n;
  if (r->surplusPos == r->surplusLength) {
    vmemFree(r->surplus);
    r->surplus = nullptr;
    r->surplusPos = r->surplusLength = 0;
  }
  return n;
}

void peerFromSender(vcommChannel* c, SocketRecord* r, const sockaddr_in& from) {
  // Later datagram writes go back to this sender, because opWrite builds its target from these
  // binary fields. The peer's location text is left as it was.
  r->peer = from;
  c->peer.portNumber = from.sin_port;
  c->peer.ipAddress = from.sin_addr.s_addr;
  c->peer.flags |= vcommAddressVALID;
}

// Reads what is there now, at most length bytes: 0 when nothing is.
long readNow(vcommChannel* c, char* buffer, std::size_t length) {
  SocketRecord* r = recordOf(c);
  // A datagram channel drains its surplus before it receives again, and one call returns data from
  // at most one datagram: with length 1024, a 1500-byte datagram returns 1024 and keeps 476.
  if (r->type == win::SOCK_DGRAM) {
    if (r->surplus) return static_cast<long>(takeSurplus(r, buffer, length));
    DriverState* s = ds();
    if (!s->datagram) s->datagram = static_cast<char*>(vmemAlloc(kDatagramMax));
    sockaddr_in from{};
    int fromLength = sizeof from;
    int n = api().recvfrom(r->s, s->datagram, static_cast<int>(kDatagramMax), 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength);
    if (n < 0) {
      if (transient(api().WSAGetLastError())) return 0;
      channelFailure(&vexCommunicationChannelReadClass, c, "recvfrom() failed");
    }
    peerFromSender(c, r, from);
    std::size_t take = std::min(length, static_cast<std::size_t>(n));
    std::memcpy(buffer, s->datagram, take);
    if (take < static_cast<std::size_t>(n)) {
      r->surplusLength = static_cast<std::size_t>(n) - take;
      r->surplus = static_cast<char*>(vmemAlloc(r->surplusLength));
      std::memcpy(r->surplus, s->datagram + take, r->surplusLength);
      r->surplusPos = 0;
    }
    return static_cast<long>(take);
  }
  // NT, or a version whose low byte is 4 or more, limits a stream read to the readable count and
  // returns 0 when that count is zero. Other systems call recv with the full length.
  bool modern = vsysIsNT() || (vsysGetVersion() & 0xFF) >= 4;
  std::size_t want = length;
  if (modern) {
    unsigned long count = 0;
    if (!readableCount(r, &count)) channelFailure(&vexCommunicationChannelReadClass, c, "ioctl() failed");
    want = std::min<std::size_t>(want, count);
    if (!want) return 0;
  }
  int n = api().recv(r->s, buffer, static_cast<int>(std::min<std::size_t>(want, 0x7FFFFFFF)), 0);
  if (n < 0) {
    if (transient(api().WSAGetLastError())) return 0;
    channelFailure(&vexCommunicationChannelReadClass, c, "read() failed");
  }
  return n;
}

void notifyEvent(vcommChannel* c, int event) {
  // Exceptions raised by the client's callback are contained, so they cannot end the handler that
  // called it.
  if (c->notify) vexTry([c, event] { c->notify(c, event); });
}

void postDeferred(SOCKET s, long event, int error = 0);

// The notifications.
void readHandler(vcommChannel* c) {
  bool ok = vexTry([c] {
    char chunk[kReadChunk];
    // A turn ends after a fixed budget: a read re-arms the notice, so the
    // rest comes after the other sockets have had theirs. A quit on its way
    // ends it after the chunk in hand; what is left stays in the socket.
    int turn = 0;
    for (; turn < kChunksPerTurn && c->receiveCount > 0 && (c->flags & vcommChannelOPEN); ++turn) {
      if (turn > 0 && veventQuitPending()) break;
      // Never more than the posted buffers want: nothing read is dropped.
      std::size_t want = std::min<std::size_t>(kReadChunk, c->receiveWanted);
      long n = readNow(c, chunk, want);
      // The turn stops when nothing is there, on a transient error, or when the peer has closed.
      if (n <= 0) break;
      std::size_t taken = vcommDeliver(c, chunk, static_cast<std::size_t>(n));
      if (taken < static_cast<std::size_t>(n)) break;
    }
    // A delivery callback may have closed the channel.
    if (!(c->flags & vcommChannelOPEN) || !c->priv) return;
    // A datagram's rest is kept here, where no notice tells of it.
    if (turn == kChunksPerTurn && c->receiveCount > 0 && recordOf(c)->surplus)
      postDeferred(recordOf(c)->s, win::FD_READ);
    // With receives still posted, the next read notice carries on. With none left, the client is
    // told of waiting data so it can post a read.
    if (c->receiveCount > 0) return;
    SocketRecord* r = recordOf(c);
    unsigned long count = 0;
    if (!readableCount(r, &count)) channelFailure(&vexCommunicationChannelReadClass, c, "ioctl() failed");
    if (count > 0 || r->surplus) {
      if (c->notify) c->notify(c, vcommEVENT_DATA);
    } else {
      char byte;
      api().recv(r->s, &byte, 1, win::MSG_PEEK);  // re-arms, or meets the end
    }
  });
  // Any raise in the turn, including a failed read or ioctl, becomes an error event.
  if (!ok) notifyEvent(c, vcommEVENT_ERROR);
}

void sendFailure(vcommChannel* c, SocketRecord* r) {
  channelFailure(&vexCommunicationChannelWriteClass, c, r->type == win::SOCK_DGRAM ? "sendto() failed" : "write() failed");
}

int sendSome(SocketRecord* r, const char* bytes, std::size_t n) {
  // A length past the int range is cut to 0x7FFFFFFF, which gives a partial send; datagrams go to
  // the record's peer.
  int length = static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF));
  if (r->type == win::SOCK_DGRAM)
    return api().sendto(r->s, bytes, length, 0, reinterpret_cast<const sockaddr*>(&r->peer), sizeof r->peer);
  return api().send(r->s, bytes, length, 0);
}

void freeQueue(SocketRecord* r) {
  vmemFree(r->base);
  vmemFree(r->blockLengths);
  r->base = nullptr;
  r->blockLengths = nullptr;
  r->capacity = r->queued = r->readPos = 0;
  r->blocks = r->blockCapacity = 0;
}

void flush(vcommChannel* c) {
  // Sends blocks from the front in order, and each finished block is reported as a block-sent
  // event. With blocks of 100 and 50 and 60 bytes sent, readPos becomes 60, queued 90 and the
  // first block 40, and the flush waits for the next write notice. A transient error stops it with
  // the queue unchanged; any other error raises.
  SocketRecord* r = recordOf(c);
  if (!r) return;
  while (r->queued) {
    std::size_t block = r->blockLengths[0];
    int n = sendSome(r, r->base + r->readPos, block);
    if (n < 0) {
      if (transient(api().WSAGetLastError())) break;
      sendFailure(c, r);
    }
    std::size_t sent = static_cast<std::size_t>(n);
    r->readPos += sent;
    r->queued -= sent;
    if (sent < block) {
      r->blockLengths[0] -= sent;
      break;
    }
    // The finished block's length is shifted out, so blockLengths[0] is the front block.
    std::memmove(r->blockLengths, r->blockLengths + 1, static_cast<std::size_t>(r->blocks - 1) * sizeof(std::size_t));
    --r->blocks;
    notifyEvent(c, vcommEVENT_BLOCK_SENT);
    if (!c->priv) return;  // the callback closed the channel
  }
  // An empty queue frees its memory and drops write notices from the mask.
  if (!r->queued) {
    freeQueue(r);
    select(r->s, kMaskReadClose);
  }
}

void writeHandler(vcommChannel* c) {
  // A failed flush is reported as an error. An emptied queue ends in a close when the peer has
  // already ended its sending, and otherwise in a sent event; a queue still holding bytes waits
  // for the next write notice.
  if (!vexTry([c] { flush(c); })) {
    notifyEvent(c, vcommEVENT_ERROR);
    // No end notice is left to come for a peer whose end was told already.
    if (c->priv && recordOf(c)->closeWhenSent) vexTry([c] { vcommClose(c); });
    return;
  }
  if (!c->priv || recordOf(c)->queued) return;
  if (recordOf(c)->closeWhenSent) {
    vexTry([c] { vcommClose(c); });
    return;
  }
  notifyEvent(c, vcommEVENT_SENT);
}

void queueBlock(SocketRecord* r, const char* bytes, std::size_t n) {
  // When the tail would overrun, the unsent bytes move to the front first, and the first buffer is
  // at least 8192 bytes. Growth doubles the capacity when the block is smaller than it, and
  // otherwise adds the block's size: 8192 with 8000 queued and a 500-byte block gives 16384. If
  // the doubled size cannot be had, the exact size is tried, and a failure there is not caught
  // here.
  if (!n) return;
  bool wasEmpty = r->queued == 0;
  if (r->base && r->readPos + r->queued + n > r->capacity) {
    std::memmove(r->base, r->base + r->readPos, r->queued);
    r->readPos = 0;
  }
  if (!r->base) {
    r->capacity = std::max(kScratchSize, n);
    r->base = static_cast<char*>(vmemAlloc(r->capacity));
    r->readPos = 0;
  } else if (r->queued + n > r->capacity) {
    std::size_t grown = n < r->capacity ? 2 * r->capacity : r->capacity + n;
    if (!vexTry([&] { r->base = static_cast<char*>(vmemRealloc(r->base, grown)); })) {
      grown = r->queued + n;
      r->base = static_cast<char*>(vmemRealloc(r->base, grown));
    }
    r->capacity = grown;
  }
  std::memcpy(r->base + r->readPos + r->queued, bytes, n);
  r->queued += n;
  // The length array starts at 8 entries and doubles when full.
  if (r->blocks == r->blockCapacity) {
    r->blockCapacity = r->blockCapacity ? 2 * r->blockCapacity : 8;
    r->blockLengths = static_cast<std::size_t*>(
        vmemRealloc(r->blockLengths, vmemArraySize(static_cast<std::size_t>(r->blockCapacity), sizeof(std::size_t))));
  }
  r->blockLengths[r->blocks++] = n;
  // The first queued block turns write notices on, and flush turns them off once the queue
  // empties.
  if (wasEmpty) select(r->s, kMaskReadWriteClose);
}

void acceptHandler(vcommChannel* listener) {
  // The new channel shares the listener's notify and client. A failed accept or set-up is reported
  // to the listener as an error event. Set-up is undone by the deepest step reached: a full close
  // if the channel opened, the driver close if only the record exists, and otherwise a bare socket
  // close.
  SocketRecord* lr = recordOf(listener);
  sockaddr_in peer{};
  int length = sizeof peer;
  SOCKET s = api().accept(lr->s, reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == win::INVALID_SOCKET) {
    notifyEvent(listener, vcommEVENT_ERROR);
    return;
  }
  vcommChannel* c = vcommChannelCreate();
  c->notify = listener->notify;
  c->client = listener->client;
  bool ok = vexTry([&] {
    setUp(s, c, lr->peer, &peer, nullptr);
    vcommConnect(c);
  });
  if (!ok) {
    if (c->flags & vcommChannelOPEN) {
      vexTry([c] { vcommClose(c); });
    } else if (c->priv) {
      vexTry([c] { ds()->driver.close(c); });
    } else {
      api().closesocket(s);
    }
    vcommChannelDestroy(c);
    notifyEvent(listener, vcommEVENT_ERROR);
  }
}

// A peer that only ended its sending (no error) has had all its input read
// before this notice; what is queued for it is sent before the close.
void closeHandler(vcommChannel* c, int error) {
  SocketRecord* r = recordOf(c);
  // Datagram channels, errors and empty queues close at once, and the close runs contained.
  if (!error && r && r->type == win::SOCK_STREAM && r->queued) {
    r->closeWhenSent = true;
    return;
  }
  vexTry([c] { vcommClose(c); });
}

void dispatch(SOCKET s, long event, int error) {
  // Notices for a socket with no channel in the dictionary are dropped, which covers a socket
  // already closed.
  vcommChannel* c = channelOf(s);
  if (!c) return;
  switch (event) {
    case win::FD_READ: readHandler(c); break;
    case win::FD_WRITE: writeHandler(c); break;
    case win::FD_ACCEPT: acceptHandler(c); break;
    case win::FD_CLOSE: closeHandler(c, error); break;
    default: break;
  }
}

// A notice kept for later and carried in a client event.
struct Deferred {
  SOCKET s;
  long event;
  int error;
};

int deferredHandler(vevent* e) {
  auto* d = static_cast<Deferred*>(e->data);
  // The record is freed before dispatching, so it is released whatever the handler does. After
  // driver exit the notice is dropped.
  Deferred copy = *d;
  vmemFree(d);
  if (*driverSlot) dispatch(copy.s, copy.event, copy.error);
  return 1;
}

void postDeferred(SOCKET s, long event, int error) {
  auto* d = static_cast<Deferred*>(vmemAlloc(sizeof(Deferred)));
  *d = Deferred{s, event, error};
  veventPost(veventCreateClient(deferredHandler, d));
}

win::LRESULT CALLBACK_windowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message != kNotifyMessage) return win::DefWindowProcA(hwnd, message, wParam, lParam);
  // wParam is the socket; lParam holds the event in its low 16 bits and the error in its high 16
  // bits.
  SOCKET s = static_cast<SOCKET>(wParam);
  if (s == win::INVALID_SOCKET || !*driverSlot || !channelOf(s)) return 0;
  long event = static_cast<long>(lParam & 0xFFFF);
  int error = static_cast<int>((lParam >> 16) & 0xFFFF);
  // While a blocking Windows Sockets call is running, the notice is handled later from the event
  // queue instead of re-entering the driver.
  if (api().WSAIsBlocking()) {
    postDeferred(s, event, error);
    return 0;
  }
  dispatch(s, event, error);
  return 0;
}

// The driver's operations.
SOCKET makeSocket(vcommAddress* a, int type) {
  // On failure nothing is closed, since no socket was made.
  SOCKET s = api().socket(familyOf(a->transport), type, 0);
  if (s == win::INVALID_SOCKET) failClosing(s, a, "socket() failed");
  return s;
}

// Only udp is a datagram transport; tcp, unix and any other transport are streams.
int typeOf(vname transport) { return transport == ds()->udp ? win::SOCK_DGRAM : win::SOCK_STREAM; }

sockaddr_in boundAddress(SOCKET s, vcommAddress* a) {
  // Reads the address the socket really has, including the port the system chose when 0 was asked.
  sockaddr_in bound{};
  int length = sizeof bound;
  if (api().getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) failClosing(s, a, "getsockname() failed");
  return bound;
}

vcommChannel* opListen(vcommAddress* a, vcommNotify notify) {
  // An internet listener binds to all interfaces when the location is empty or names this host,
  // and otherwise to the resolved address. An empty port lets the system choose, and the bound
  // address is read back.
  startSockets(a);
  int type = typeOf(a->transport);
  SOCKET s = makeSocket(a, type);
  if (familyOf(a->transport) == win::AF_INET) {
    bool anyInterface = !a->location || !*a->location || ownHostName(a->location);
    resolve(a, s);
    sockaddr_in at = inetAddress(a->portNumber, anyInterface ? win::INADDR_ANY : a->ipAddress);
    if (api().bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) failClosing(s, a, "bind() failed");
  }
  sockaddr_in bound = boundAddress(s, a);
  vcommChannel* c = vcommChannelCreate();
  c->notify = notify;
  bool ok = vexTry([&] { setUp(s, c, bound, nullptr, nullptr); });
  if (!ok) {
    // If set-up failed before the record was attached, the bare socket is closed here.
    if (!c->priv) api().closesocket(s);
    vcommChannelDestroy(c);
    failClosing(win::INVALID_SOCKET, a, "socket set-up failed");
  }
  // A datagram socket has no connections: it reads what is sent to it.
  if (type == win::SOCK_STREAM) {
    // A stream listener swaps the read and close notices from setUp for accept notices; a datagram
    // listener keeps them.
    select(s, kMaskAccept);
    if (api().listen(s, 16) != 0) {
      int code = api().WSAGetLastError();
      // A failed listen closes through the driver, so the socket leaves the dictionary before the
      // channel is destroyed.
      ds()->driver.close(c);
      vcommChannelDestroy(c);
      addressFailure(a, "listen() failed", code);
    }
  }
  return c;
}

void opConnect(vcommChannel* c) {
  // An open channel, or one that already has a record, is left alone. Internet sockets bind the
  // given local port, or port 0 on all interfaces, and then resolve the peer. A stream connects
  // before setUp asks for notices, so connect runs on a socket still in its default blocking mode.
  // A datagram socket stays unconnected, and its target only becomes the record's peer.
  if ((c->flags & vcommChannelOPEN) || c->priv) return;
  vcommAddress* peer = &c->peer;
  startSockets(peer);
  DriverState* st = ds();
  bool internet = familyOf(peer->transport) == win::AF_INET;
  // tcp and udp peers need port text; without it, the address exception carries no message.
  if ((peer->transport == st->tcp || peer->transport == st->udp) && (!peer->port || !*peer->port))
    _vexGenerate(&vexCommunicationAddressClass, vcommSetAddress, peer, vexEnd);
  int type = typeOf(peer->transport);
  SOCKET s = makeSocket(peer, type);
  sockaddr_in bound{}, target{};
  if (internet) {
    std::uint16_t localPort = 0;
    if (c->local.port && *c->local.port) {
      resolve(&c->local, s);
      localPort = c->local.portNumber;
    }
    sockaddr_in at = inetAddress(localPort, win::INADDR_ANY);
    if (api().bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) failClosing(s, peer, "bind() failed");
    bound = boundAddress(s, peer);
    resolve(peer, s);
    target = inetAddress(peer->portNumber, peer->ipAddress);
    // The all-ones address from "*" is refused for streams. A datagram peer ending in 255 gets the
    // broadcast option.
    if (type == win::SOCK_STREAM && peer->ipAddress == 0xFFFFFFFFu) {
      api().closesocket(s);
      addressFailure(peer, "Cannot use a broadcast address as location for non-datagram transport", 0);
    }
    if (type == win::SOCK_DGRAM && endsIn255(peer->ipAddress)) {
      int on = 1;
      if (api().setsockopt(s, win::SOL_SOCKET, win::SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        failClosing(s, peer, "setsockopt (...,SO_BROADCAST,...) failed");
    }
  }
  if (type == win::SOCK_STREAM &&
      api().connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    failClosing(s, peer, "connect() failed");
  // fillAddress replaces the peer's location with this text, so it must be read from a copy and
  // not from the string being replaced.
  vstr* location = peer->location ? vstrClone(peer->location) : nullptr;
  bool ok = vexTry([&] { setUp(s, c, bound, &target, location); });
  if (location) vstrDestroy(location);
  // Set-up failure is undone as in acceptHandler and then raised as an address error with code 0.
  if (!ok) {
    if (c->priv) {
      ds()->driver.close(c);
    } else {
      api().closesocket(s);
    }
    addressFailure(peer, "socket set-up failed", 0);
  }
}

void opClose(vcommChannel* c) {
  // Notices are switched off before the socket closes. The dictionary entry is removed only while
  // it still maps to this channel, since the system may already have given the number to another
  // socket. A null priv afterwards marks the channel as closed for flush, the handlers and the
  // other operations.
  DriverState* s = ds();
  if (!s || !s->window || !c->priv) vexGenerateMessage(&vexArgClass, "not a socket channel");
  SocketRecord* r = recordOf(c);
  api().WSAAsyncSelect(r->s, s->window, 0, 0);
  api().closesocket(r->s);
  if (channelOf(r->s) == c) vdictRemove(s->sockets, keyOf(r->s));
  freeQueue(r);
  vmemFree(r->surplus);
  vmemFree(r);
  c->priv = nullptr;
}

long opAvailable(vcommChannel* c) {
  unsigned long count = 0;
  if (!c->priv || !readableCount(recordOf(c), &count))
    channelFailure(&vexCommunicationChannelReadClass, c, "ioctl() failed");
  SocketRecord* r = recordOf(c);
  // Returns the readable bytes plus the datagram surplus not yet taken, so 200 readable and 476
  // left give 676.
  return static_cast<long>(count + (r->surplusLength - r->surplusPos));
}

long opPendingOutput(vcommChannel* c) { return c->priv ? static_cast<long>(recordOf(c)->queued) : 0; }

long opRead(vcommChannel* c, void* buffer, std::size_t length) {
  // With receives already posted, this buffer joins them and 0 is returned, which keeps the order.
  // Otherwise a short stream read posts the rest of the buffer: length 1000 with 300 bytes ready
  // returns 300 and posts 700 bytes at offset 300. A datagram read posts nothing.
  if (c->receiveCount > 0) {
    vcommPostReceive(c, buffer, length);
    return 0;
  }
  SocketRecord* r = recordOf(c);
  long n = readNow(c, static_cast<char*>(buffer), length);
  if (r->type == win::SOCK_STREAM && static_cast<std::size_t>(n) < length)
    vcommPostReceive(c, static_cast<char*>(buffer) + n, length - static_cast<std::size_t>(n));
  return n;
}

// A write outside the write notice may empty the queue of a peer that
// ended its sending: the close it waited for then comes from a notice.
struct CloseWhenSentCheck {
  // The destructor runs on every return from opWrite and opFlush. A queue that has emptied while
  // closeWhenSent is set posts a write notice, and its handler does the close.
  vcommChannel* c;
  ~CloseWhenSentCheck() {
    SocketRecord* r = c->priv ? recordOf(c) : nullptr;
    if (r && r->closeWhenSent && !r->queued) vexTry([r] { postDeferred(r->s, win::FD_WRITE); });
  }
};

long opWrite(vcommChannel* c, const void* buffer, std::size_t length) {
  SocketRecord* r = recordOf(c);
  CloseWhenSentCheck check{c};
  const char* bytes = static_cast<const char*>(buffer);
  // A datagram goes out whole at once to the peer, rebuilt from its binary fields each time, and
  // the full length is returned.
  if (r->type == win::SOCK_DGRAM) {
    resolve(&c->peer, win::INVALID_SOCKET);
    r->peer = inetAddress(c->peer.portNumber, c->peer.ipAddress);
    if (endsIn255(c->peer.ipAddress)) setOption(r->s, win::SO_BROADCAST, 1);
    if (sendSome(r, bytes, length) < 0) sendFailure(c, r);
    return static_cast<long>(length);
  }
  // Bytes still waiting after a flush put the whole write behind them, with 0 returned, so bytes
  // leave in order. Otherwise the write sends until done or a transient error and queues the rest:
  // 10000 bytes with 6000 accepted return 6000 and queue 4000.
  if (r->queued) {
    flush(c);
    // A flush whose callback closed the channel leaves nothing to write to.
    if (!c->priv) return 0;
    if (r->queued) {
      queueBlock(r, bytes, length);
      return 0;
    }
  }
  std::size_t sent = 0;
  while (sent < length) {
    int n = sendSome(r, bytes + sent, length - sent);
    if (n < 0) {
      if (transient(api().WSAGetLastError())) break;
      sendFailure(c, r);
    }
    sent += static_cast<std::size_t>(n);
  }
  queueBlock(r, bytes + sent, length - sent);
  return static_cast<long>(sent);
}

void opFlush(vcommChannel* c) {
  CloseWhenSentCheck check{c};
  flush(c);
}

int opWait(vcommChannel*, long nanoseconds, long seconds) {
  DriverState* s = ds();
  constexpr win::UINT_PTR kTimer = 1;
  // 500000000 ns and 2 s give 2500 ms, and a negative total becomes 0. Only messages for the
  // driver window are taken. The result is 1 when one was dispatched and 0 on timeout or quit, and
  // the timer is killed either way.
  long ms = nanoseconds / 1000000 + seconds * 1000;
  if (!win::SetTimer(s->window, kTimer, static_cast<win::UINT>(std::max(ms, 0L)), nullptr))
    vexGenerateMessage(&vexModuleLimitClass, "no timer left");
  int result = -1;
  while (result < 0) {
    // A quit signal wakes the wait but posts no WM_QUIT: it ends the wait all the same.
    if (veventQuitPending()) {
      result = 0;
      break;
    }
    win::MSG m;
    if (!win::PeekMessageA(&m, s->window, 0, 0, win::PM_REMOVE)) {
      win::WaitMessage();
      continue;
    }
    if (m.message == win::WM_QUIT) {
      win::PostQuitMessage(static_cast<int>(m.wParam));  // a quit ends the wait; the loop outside acts on it
      result = 0;
    } else if (m.message == win::WM_TIMER && m.wParam == kTimer) {
      result = 0;
    } else {
      win::DispatchMessageA(&m);
      result = 1;
    }
  }
  win::KillTimer(s->window, kTimer);
  return result;
}

int bufferOption(int option) {
  // Gives 0 for an option not handled here.
  return option == vcommOPTION_RECEIVE_BUFFER ? win::SO_RCVBUF : option == vcommOPTION_SEND_BUFFER ? win::SO_SNDBUF : 0;
}

int opGetOption(vcommChannel* c, int option, long* value) {
  // Option 0 is answered with 1 and leaves value unchanged.
  if (option == 0) return 1;
  int name = bufferOption(option);
  if (!name || !c->priv) return 0;
  int v = 0, length = sizeof v;
  if (api().getsockopt(recordOf(c)->s, win::SOL_SOCKET, name, reinterpret_cast<char*>(&v), &length) != 0)
    _vexGenerate(&vexArgClass, vexSetMessage, "getsockopt() failed", vexEnd);
  if (value) *value = v;
  return 1;
}

int opSetOption(vcommChannel* c, int option, long value) {
  int name = bufferOption(option);
  if (!name || !c->priv) return 0;
  // The value is narrowed to int. The result is 1 when the option was set, and 0 when it is
  // unsupported, the channel is closed or the system refused it.
  int v = static_cast<int>(value);
  return api().setsockopt(recordOf(c)->s, win::SOL_SOCKET, name, reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

void driverExit() {
  DriverState* s = ds();
  // Windows Sockets is cleaned up and the window removed only after a start; the buffers and the
  // dictionary are freed in any case.
  if (s->window) {
    api().WSACleanup();
    win::DestroyWindow(s->window);
    win::UnregisterClassA(s->className, win::GetModuleHandleA(nullptr));
    s->window = nullptr;
  }
  vmemFree(s->scratch);
  vmemFree(s->datagram);
  s->scratch = s->datagram = nullptr;
  if (s->sockets) vdictDestroy(s->sockets);
  s->sockets = nullptr;
}

// The library is loaded with the open-file error box suppressed; a load
// result below 32 is a failure.
bool loadApi(Api* a) {
  win::UINT previous = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
  win::HMODULE library = win::LoadLibraryA("wsock32.dll");
  win::SetErrorMode(previous);
  if (reinterpret_cast<std::uintptr_t>(library) < 32) return false;
  // all stays true only if every listed function is found. A missing one leaves its member null,
  // and startup then registers no driver.
  bool all = true;
#define API_FETCH(member, text)                                                                              \
  a->member = reinterpret_cast<decltype(a->member)>(reinterpret_cast<void (*)()>(win::GetProcAddress(library, text))); \
  all = all && a->member;
  WINSOCK_FUNCTIONS(API_FETCH)
#undef API_FETCH
  return all;
}

}  // namespace

void vcommSocketDriverStartup() {
  // A bound slot returns at once. The transport names are interned even when loading fails. Only a
  // full load creates the dictionary, fills the driver table, registers it for tcp and udp, and
  // adds the exit proc.
  if (*vmoduleSlot(driverSlot)) return;
  auto* s = static_cast<DriverState*>(vmoduleBindSlot(driverSlot, sizeof(DriverState)));
  *s = DriverState{};
  s->tcp = vnameInternLiteral("tcp");
  s->udp = vnameInternLiteral("udp");
  s->unixName = vnameInternLiteral("unix");
  s->socketName = vnameInternLiteral("socket");
  s->loaded = loadApi(&s->api);
  if (!s->loaded) return;
  s->sockets = vdictCreate(vdictHashPointer);
  s->driver = vcommDriver{s->socketName, opListen, opConnect, opClose, opAvailable, opPendingOutput, opRead,
                          opWrite, opFlush, opWait, opGetOption, opSetOption};
  vcommRegisterDriver(s->tcp, &s->driver);
  vcommRegisterDriver(s->udp, &s->driver);
  vmoduleAddContextExitProc(driverExit);
}

vname vcommSocketDriverGetTransport() {
  // The tcp name is available even when the library failed to load.
  vcommSocketDriverStartup();
  return ds()->tcp;
}

vcommDriver* vcommSocketDriverGet() {
  vcommSocketDriverStartup();
  // Gives null when the library or one of its functions could not be loaded.
  return ds()->loaded ? &ds()->driver : nullptr;
}

long vcommSocketDriverGetHandle(vcommChannel* channel) {
  // Gives -1 for a null or closed channel.
  return channel && channel->priv ? static_cast<long>(recordOf(channel)->s) : -1;
}
