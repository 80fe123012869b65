// The socket library the game was written against: start-up, stream and datagram sockets, name look-up.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

using SOCKET = uintptr_t;
using u_short = uint16_t;
using u_long = uint32_t;

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_BROADCAST = 0x0020;
constexpr int TCP_NODELAY = 0x0001;
constexpr long FIONBIO = 0x8004667E;
constexpr int MSG_PEEK = 0x2;
constexpr u_long INADDR_ANY = 0x00000000;
constexpr u_long INADDR_NONE = 0xFFFFFFFF;
constexpr u_long INADDR_BROADCAST = 0xFFFFFFFF;

constexpr WORD MakeWord(BYTE low, BYTE high)
{
    return WORD(low | (WORD(high) << 8));
}

// The error numbers the game compares against.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSASYSCALLFAILURE = 10107;

struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
    char szDescription[64] = {};
};

struct in_addr {
    u_long s_addr = 0; // network byte order
};

struct sockaddr_in {
    int16_t sin_family = 0;
    u_short sin_port = 0; // network byte order
    in_addr sin_addr;
    char sin_zero[8] = {};
};

struct hostent {
    char* h_name = nullptr;
    char** h_aliases = nullptr;
    int16_t h_addrtype = 0;
    int16_t h_length = 0;
    char** h_addr_list = nullptr; // null-terminated list of 4-byte addresses in network order
};

// Byte order: ports and addresses travel big-endian.
inline u_short htons(u_short value)
{
    return std::endian::native == std::endian::little ? __builtin_bswap16(value) : value;
}
inline u_short ntohs(u_short value)
{
    return htons(value);
}
inline u_long htonl(u_long value)
{
    return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}
inline u_long ntohl(u_long value)
{
    return htonl(value);
}

// Start-up reports version 1.1; every successful start-up needs one clean-up.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The error of the last failed call on this thread.
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long command, u_long* argument);
int setsockopt(SOCKET s, int level, int option, const char* value, int length);
int bind(SOCKET s, const sockaddr_in* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr_in* address, int* length);
int connect(SOCKET s, const sockaddr_in* address, int length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* data, int length, int flags);
// A datagram to 255.255.255.255 goes to the configured broadcast target.
int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr_in* to, int toLength);
// A datagram longer than the buffer fails with WSAEMSGSIZE; it is lost unless MSG_PEEK was given.
int recvfrom(SOCKET s, char* data, int length, int flags, sockaddr_in* from, int* fromLength);
int getsockname(SOCKET s, sockaddr_in* address, int* length);
int getpeername(SOCKET s, sockaddr_in* address, int* length);

// Dotted text to an address in network order; INADDR_NONE when the text is not one.
u_long inet_addr(const char* text);
// Dotted text of an address, in one buffer per thread overwritten by the next call.
char* inet_ntoa(in_addr address);

int gethostname(char* name, int length);
// The entry stays valid until the next look-up on this thread; null when nothing is found.
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* address, int length, int type);

// Name look-ups go through a resolver that tests can replace (no real name service in tests).
struct NameResolver {
    // The local machine's name; empty for "none".
    std::function<std::string()> hostName;
    // IPv4 addresses (network order) of a name; empty for "not found".
    std::function<std::vector<u_long>(const std::string&)> byName;
    // The name of an address (network order); empty for "not found".
    std::function<std::string(u_long)> byAddress;
};
// An empty function in the resolver falls back to the system's own answer.
void SetNameResolver(const NameResolver& resolver);
void ResetNameResolver();
int NameLookupCount();

// Where a datagram to the broadcast address really goes (network order); tests keep it on
// the loopback.
void SetBroadcastTarget(u_long address);
u_long GetBroadcastTarget();

// Makes start-up report another version, as an old or too new library would.
void SetReportedVersion(WORD version);

// The remote-access library for dial-up connections. There is none here unless a test
// provides connections: the address of each active one.
bool LoadRemoteAccess();
// Active dial-up connections; -1 when the library is missing.
int EnumDialUpConnections();
// The IP address text of an active connection; false when there is none at that index.
bool GetDialUpIpAddress(int index, char* text, int size);
void SetDialUpConnectionsForTest(bool libraryPresent, const std::vector<std::string>& addresses);

// The C runtime's seconds clock. While the millisecond clock is driven (UseManualClock),
// it follows the driven milliseconds.
int64_t time(int64_t* out);

} // namespace platform
