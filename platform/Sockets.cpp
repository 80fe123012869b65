// The socket library over POSIX sockets, with the error numbers the game compares against.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

// The system's values, kept before the macros of the same names are dropped below.
namespace {
// The system calls below take these values, while the same names without the prefix stand for the
// numbers callers of this library pass in. Both are plain integers, so a mix-up would compile.
constexpr int kSysAfInet = AF_INET;
constexpr int kSysSockStream = SOCK_STREAM;
constexpr int kSysSockDgram = SOCK_DGRAM;
constexpr int kSysProtoTcp = IPPROTO_TCP;
constexpr int kSysProtoUdp = IPPROTO_UDP;
constexpr int kSysSolSocket = SOL_SOCKET;
constexpr int kSysSoBroadcast = SO_BROADCAST;
constexpr int kSysSoReuseAddr = SO_REUSEADDR;
constexpr int kSysSoType = SO_TYPE;
constexpr int kSysTcpNoDelay = TCP_NODELAY;
constexpr int kSysMsgPeek = MSG_PEEK;
} // namespace

#undef AF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef SOL_SOCKET
#undef SO_BROADCAST
#undef TCP_NODELAY
#undef FIONBIO
#undef MSG_PEEK
#undef INADDR_ANY
#undef INADDR_NONE
#undef INADDR_BROADCAST
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#include "platform/Sockets.h"
#include "platform/Time.h"

namespace platform {

namespace {

// Set on failure and not cleared by a later success, so it means something only right after a call
// that failed, and only on the thread that made it.
thread_local int tLastError = 0;

// The mutex guards every other field. It is not recursive: code that holds it must read the fields
// directly and not call functions such as GetBroadcastTarget, which lock it again.
struct SocketState {
    std::mutex mutex;
    int started = 0;
    WORD reportedVersion = MakeWord(1, 1);
    u_long broadcastTarget = INADDR_BROADCAST;
    NameResolver resolver;
    int lookups = 0;
    bool dialUpLibrary = false;
    std::vector<std::string> dialUpAddresses;
};

// Built on first use, so a call made during another file's static initialisation still finds it
// ready.
SocketState& State()
{
    static SocketState state;
    return state;
}

int MapErrno(int error)
{
    switch (error) {
    case EINTR: return WSAEINTR;
    // Fd turns an impossible handle into -1, and the system answers that, like a closed
    // descriptor, with EBADF; callers see both as "not a socket".
    case EBADF: return WSAENOTSOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    // A non-blocking connect that has started answers "would block" in this library.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    // A write after the peer has gone may report either of these, depending on when the loss is
    // noticed; callers get one number for both.
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
    }
}

// Reads errno, so it must run straight after the failed system call, before anything else can
// change it. It returns SOCKET_ERROR to let callers fail in one expression; those that return a
// SOCKET drop that result and return INVALID_SOCKET.
int Fail()
{
    tLastError = MapErrno(errno);
    return SOCKET_ERROR;
}

// Looks at the count of WSAStartup calls not yet matched by WSACleanup, and sets the error itself,
// so the caller only has to return.
bool Started()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().started > 0)
        return true;
    tLastError = WSANOTINITIALISED;
    return false;
}

// Descriptors are non-negative ints, so a handle above 0x7FFFFFFF, INVALID_SOCKET among them,
// becomes -1 instead of being cut down to a number that might be some open descriptor.
int Fd(SOCKET s)
{
    return s > SOCKET(0x7FFFFFFF) ? -1 : int(s);
}

::sockaddr_in ToSystem(const sockaddr_in& address)
{
    ::sockaddr_in out;
    std::memset(&out, 0, sizeof(out));
    out.sin_family = address.sin_family == AF_INET ? kSysAfInet : address.sin_family;
    // Port and address are in network order on both sides, so they are copied without swapping;
    // only the family number is translated.
    out.sin_port = address.sin_port;
    out.sin_addr.s_addr = address.sin_addr.s_addr;
    return out;
}

void FromSystem(const ::sockaddr_in& address, sockaddr_in* out)
{
    *out = sockaddr_in();
    out->sin_family = address.sin_family == kSysAfInet ? int16_t(AF_INET) : int16_t(address.sin_family);
    out->sin_port = address.sin_port;
    out->sin_addr.s_addr = address.sin_addr.s_addr;
}

// Measures against this library's own sockaddr_in, the type callers fill; a longer length is
// accepted. The error is set here, so callers need only return.
bool CheckLength(int length)
{
    if (length >= int(sizeof(sockaddr_in)))
        return true;
    tLastError = WSAEFAULT;
    return false;
}

// One host entry per thread, as the library's own look-ups return.
struct HostEntry {
    std::string name;
    std::vector<u_long> addresses;
    std::vector<char*> addressPointers;
    char* noAliases[1] = {nullptr};
    hostent entry;

    // Rebuilds the pointers that entry exposes. They lead into name and addresses, so this must
    // run after each change to either, and the result holds only until the thread's next
    // successful look-up, by name or by address.
    hostent* Fill()
    {
        addressPointers.clear();
        for (u_long& address : addresses)
            addressPointers.push_back(reinterpret_cast<char*>(&address));
        // The address list ends with a null pointer instead of carrying a count: two addresses
        // give three slots.
        addressPointers.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = noAliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressPointers.data();
        return &entry;
    }
};

thread_local HostEntry tHostEntry;

std::vector<u_long> SystemByName(const std::string& name)
{
    std::vector<u_long> result;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = kSysAfInet;
    // With one socket type asked for, getaddrinfo lists an address once; without it the same
    // address would come back for each type.
    hints.ai_socktype = kSysSockStream;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0)
        return result;
    for (addrinfo* item = list; item != nullptr; item = item->ai_next) {
        // The length check makes sure the copy below reads a whole address and nothing beyond it.
        if (item->ai_family != kSysAfInet || item->ai_addrlen < sizeof(::sockaddr_in))
            continue;
        ::sockaddr_in address;
        std::memcpy(&address, item->ai_addr, sizeof(address));
        result.push_back(address.sin_addr.s_addr);
    }
    freeaddrinfo(list);
    return result;
}

std::string SystemByAddress(u_long address)
{
    ::sockaddr_in in;
    std::memset(&in, 0, sizeof(in));
    in.sin_family = kSysAfInet;
    in.sin_addr.s_addr = address;
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail. Without it the call would return the
    // address as digits, and the look-up would seem to have found a host.
    if (getnameinfo(reinterpret_cast<::sockaddr*>(&in), sizeof(in), name, sizeof(name), nullptr, 0, NI_NAMEREQD) != 0)
        return std::string();
    return name;
}

std::string SystemHostName()
{
    char name[256];
    if (::gethostname(name, sizeof(name)) != 0)
        return std::string();
    // A name that was cut to fit may come without a terminator, so the last byte is forced to
    // zero.
    name[sizeof(name) - 1] = '\0';
    return name;
}

} // namespace

// Returns its error directly and leaves WSAGetLastError as it was, since a caller has no working
// library to ask yet.
int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (data == nullptr)
        return WSAEFAULT;
    SocketState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The major version is the low byte, so 0x0101 passes and 0x0100 is refused for its major
    // version of 0.
    if ((versionRequested & 0xFF) < 1)
        return WSAEINVAL;
    *data = WSADATA();
    // The version reported is the configured one, 1.1 unless SetReportedVersion changed it,
    // whatever version was asked for.
    data->wVersion = state.reportedVersion;
    data->wHighVersion = state.reportedVersion;
    std::snprintf(data->szDescription, sizeof(data->szDescription), "POSIX sockets");
    ++state.started;
    return 0;
}

// Undoes one WSAStartup. Only the count drops: sockets that are still open stay open and must be
// closed by their owner.
int WSACleanup()
{
    SocketState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started == 0) {
        tLastError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    --state.started;
    return 0;
}

int WSAGetLastError()
{
    return tLastError;
}

SOCKET socket(int family, int type, int protocol)
{
    if (!Started())
        return INVALID_SOCKET;
    if (family != AF_INET) {
        tLastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    int sysType = 0;
    int sysProtocol = 0;
    // Protocol 0 picks the usual one for the type. A mismatched pair, such as a stream with
    // IPPROTO_UDP, falls through to WSAEINVAL.
    if (type == SOCK_STREAM && (protocol == IPPROTO_TCP || protocol == 0)) {
        sysType = kSysSockStream;
        sysProtocol = kSysProtoTcp;
    } else if (type == SOCK_DGRAM && (protocol == IPPROTO_UDP || protocol == 0)) {
        sysType = kSysSockDgram;
        sysProtocol = kSysProtoUdp;
    } else {
        tLastError = WSAEINVAL;
        return INVALID_SOCKET;
    }
    // SOCK_CLOEXEC keeps the socket out of programs started later, which would otherwise hold the
    // port or connection open after closesocket.
    const int fd = ::socket(kSysAfInet, sysType | SOCK_CLOEXEC, sysProtocol);
    if (fd < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

int closesocket(SOCKET s)
{
    const int fd = Fd(s);
    if (fd < 0) {
        tLastError = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    return ::close(fd) == 0 ? 0 : Fail();
}

int ioctlsocket(SOCKET s, long command, u_long* argument)
{
    const int fd = Fd(s);
    if (command != FIONBIO || argument == nullptr) {
        tLastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    // The current flags are read first so that only O_NONBLOCK changes; writing the bit alone
    // would clear the others, such as O_APPEND. A bad handle fails here with EBADF.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return Fail();
    const int wanted = *argument != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : Fail();
}

int setsockopt(SOCKET s, int level, int option, const char* value, int length)
{
    if (value == nullptr || length < int(sizeof(int))) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    int sysLevel = 0;
    int sysOption = 0;
    // Level and option are matched as a pair, because option numbers are only unique within their
    // level.
    if (level == SOL_SOCKET && option == SO_BROADCAST) {
        sysLevel = kSysSolSocket;
        sysOption = kSysSoBroadcast;
    } else if (level == IPPROTO_TCP && option == TCP_NODELAY) {
        sysLevel = kSysProtoTcp;
        sysOption = kSysTcpNoDelay;
    } else {
        tLastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    int flag = 0;
    // Copied instead of read through a cast pointer, since the caller's bytes need not be aligned
    // for an int. Any non-zero value then becomes 1.
    std::memcpy(&flag, value, sizeof(flag));
    flag = flag != 0 ? 1 : 0;
    return ::setsockopt(Fd(s), sysLevel, sysOption, &flag, sizeof(flag)) == 0 ? 0 : Fail();
}

int bind(SOCKET s, const sockaddr_in* address, int length)
{
    if (address == nullptr || !CheckLength(length))
        return SOCKET_ERROR;
    ::sockaddr_in sys = ToSystem(*address);
    // A stream socket bound to a port of its own is a listening port: it binds while the closed
    // connections of that port wait out their time, and still not while another socket listens
    // on it.
    int type = 0;
    ::socklen_t typeLength = sizeof(type);
    // Port 0 lets the system choose a free port, so there is nothing to reuse. When the type
    // cannot be read, as with a bad handle, this step is skipped and bind below reports the error.
    if (sys.sin_port != 0 && ::getsockopt(Fd(s), kSysSolSocket, kSysSoType, &type, &typeLength) == 0 &&
        type == kSysSockStream) {
        const int on = 1;
        if (::setsockopt(Fd(s), kSysSolSocket, kSysSoReuseAddr, &on, sizeof(on)) != 0)
            return Fail();
    }
    return ::bind(Fd(s), reinterpret_cast<::sockaddr*>(&sys), sizeof(sys)) == 0 ? 0 : Fail();
}

int listen(SOCKET s, int backlog)
{
    return ::listen(Fd(s), backlog) == 0 ? 0 : Fail();
}

SOCKET accept(SOCKET s, sockaddr_in* address, int* length)
{
    ::sockaddr_in sys;
    socklen_t sysLength = sizeof(sys);
    const int fd = ::accept4(Fd(s), reinterpret_cast<::sockaddr*>(&sys), &sysLength, SOCK_CLOEXEC);
    if (fd < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    // The connection has already been taken from the queue, so a missing or short address buffer
    // does not fail the call: the caller's fields are left alone and the socket is still returned.
    if (address != nullptr && length != nullptr && *length >= int(sizeof(sockaddr_in))) {
        FromSystem(sys, address);
        *length = sizeof(sockaddr_in);
    }
    return SOCKET(fd);
}

// On a non-blocking socket the usual first answer is SOCKET_ERROR with WSAEWOULDBLOCK, which means
// the connection is under way, not that it failed.
int connect(SOCKET s, const sockaddr_in* address, int length)
{
    if (address == nullptr || !CheckLength(length))
        return SOCKET_ERROR;
    ::sockaddr_in sys = ToSystem(*address);
    return ::connect(Fd(s), reinterpret_cast<::sockaddr*>(&sys), sizeof(sys)) == 0 ? 0 : Fail();
}

int send(SOCKET s, const char* data, int length, int flags)
{
    if (length < 0 || (data == nullptr && length > 0)) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    (void)flags;
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, seen by the caller as
    // WSAECONNRESET, where SIGPIPE could end the process. The count returned may be less than
    // length, and the caller must send the rest.
    const ssize_t sent = ::send(Fd(s), data, size_t(length), MSG_NOSIGNAL);
    return sent < 0 ? Fail() : int(sent);
}

int recv(SOCKET s, char* data, int length, int flags)
{
    if (length < 0 || (data == nullptr && length > 0)) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    (void)flags;
    const ssize_t got = ::recv(Fd(s), data, size_t(length), 0);
    // On a stream, 0 means the peer has finished sending; it is not an error, so WSAGetLastError
    // says nothing about it.
    return got < 0 ? Fail() : int(got);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr_in* to, int toLength)
{
    if (length < 0 || (data == nullptr && length > 0) || to == nullptr || !CheckLength(toLength)) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    (void)flags;
    ::sockaddr_in sys = ToSystem(*to);
    // Only the all-ones broadcast address is redirected, and the port is kept. The default target
    // is that same address, so nothing changes until SetBroadcastTarget is called. The getter
    // takes the state lock, which is not held here.
    if (sys.sin_addr.s_addr == INADDR_BROADCAST)
        sys.sin_addr.s_addr = GetBroadcastTarget();
    const ssize_t sent =
        ::sendto(Fd(s), data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<::sockaddr*>(&sys), sizeof(sys));
    return sent < 0 ? Fail() : int(sent);
}

int recvfrom(SOCKET s, char* data, int length, int flags, sockaddr_in* from, int* fromLength)
{
    if (length < 0 || (data == nullptr && length > 0)) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    ::sockaddr_in sys;
    std::memset(&sys, 0, sizeof(sys));
    socklen_t sysLength = sizeof(sys);
    // MSG_TRUNC makes the system return a datagram's full length even when the buffer is shorter,
    // which is how the check below notices a cut one. Of the caller's flags only MSG_PEEK is
    // translated.
    const int sysFlags = MSG_TRUNC | ((flags & MSG_PEEK) != 0 ? kSysMsgPeek : 0);
    const ssize_t got =
        ::recvfrom(Fd(s), data, size_t(length), sysFlags, reinterpret_cast<::sockaddr*>(&sys), &sysLength);
    if (got < 0)
        return Fail();
    // A 600-byte datagram read into 512 bytes gives got = 600 and fails with WSAEMSGSIZE. The
    // first 512 bytes are in the buffer by then, and the rest is lost unless the caller was
    // peeking.
    if (got > length) {
        tLastError = WSAEMSGSIZE;
        return SOCKET_ERROR;
    }
    if (from != nullptr && fromLength != nullptr && *fromLength >= int(sizeof(sockaddr_in))) {
        FromSystem(sys, from);
        *fromLength = sizeof(sockaddr_in);
    }
    return int(got);
}

// After a bind to port 0 this is how a caller learns which port the system chose.
int getsockname(SOCKET s, sockaddr_in* address, int* length)
{
    if (address == nullptr || length == nullptr || !CheckLength(*length))
        return SOCKET_ERROR;
    ::sockaddr_in sys;
    socklen_t sysLength = sizeof(sys);
    if (::getsockname(Fd(s), reinterpret_cast<::sockaddr*>(&sys), &sysLength) != 0)
        return Fail();
    FromSystem(sys, address);
    *length = sizeof(sockaddr_in);
    return 0;
}

int getpeername(SOCKET s, sockaddr_in* address, int* length)
{
    // The null checks must stay ahead of CheckLength, whose argument reads *length.
    if (address == nullptr || length == nullptr || !CheckLength(*length))
        return SOCKET_ERROR;
    ::sockaddr_in sys;
    socklen_t sysLength = sizeof(sys);
    if (::getpeername(Fd(s), reinterpret_cast<::sockaddr*>(&sys), &sysLength) != 0)
        return Fail();
    FromSystem(sys, address);
    *length = sizeof(sockaddr_in);
    return 0;
}

u_long inet_addr(const char* text)
{
    if (text == nullptr)
        return INADDR_NONE;
    // Strict dotted quad only: four decimal parts of 0..255.
    u_long parts[4] = {};
    int count = 0;
    const char* p = text;
    while (count < 4) {
        // Each part needs at least one digit, so an empty text, "1..2.3" and a leading blank all
        // end here.
        if (*p < '0' || *p > '9')
            return INADDR_NONE;
        u_long value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + u_long(*p - '0');
            // Tested at every digit, so value cannot overflow: "256" fails on its third digit, and
            // "0001" on its fourth although its value is small. Leading zeros do not mean octal:
            // "010" is 10.
            if (++digits > 3 || value > 255)
                return INADDR_NONE;
            ++p;
        }
        parts[count++] = value;
        if (count < 4) {
            if (*p != '.')
                return INADDR_NONE;
            ++p;
        }
    }
    if (*p != '\0')
        return INADDR_NONE;
    return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

char* inet_ntoa(in_addr address)
{
    thread_local char text[16];
    const u_long value = ntohl(address.s_addr);
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(value >> 24), unsigned((value >> 16) & 0xFF),
                  unsigned((value >> 8) & 0xFF), unsigned(value & 0xFF));
    return text;
}

int gethostname(char* name, int length)
{
    if (name == nullptr || length <= 0) {
        tLastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    // The hook is copied under the lock and run outside it, so it may itself call functions that
    // take the lock, and a slow look-up does not block other threads.
    std::function<std::string()> hook;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        hook = State().resolver.hostName;
    }
    const std::string text = hook ? hook() : SystemHostName();
    // The terminator needs room too: a 4-letter name fits a length of 5 but not of 4. A name that
    // does not fit is an error and is not cut.
    if (text.empty() || int(text.size()) >= length) {
        tLastError = text.empty() ? WSASYSCALLFAILURE : WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::memcpy(name, text.c_str(), text.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name)
{
    if (name == nullptr) {
        tLastError = WSAEFAULT;
        return nullptr;
    }
    std::function<std::vector<u_long>(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        hook = State().resolver.byName;
        // Counted before the text is examined, so dotted addresses and failed look-ups are
        // included.
        ++State().lookups;
    }
    std::vector<u_long> addresses;
    // A dotted address is its own answer and reaches neither the hook nor the system's resolver.
    const u_long dotted = inet_addr(name);
    if (dotted != INADDR_NONE)
        addresses.push_back(dotted);
    else
        addresses = hook ? hook(name) : SystemByName(name);
    if (addresses.empty()) {
        tLastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    // The thread's entry changes only once there is a result, so a failed look-up leaves the
    // earlier one readable.
    tHostEntry.name = name;
    tHostEntry.addresses = addresses;
    return tHostEntry.Fill();
}

hostent* gethostbyaddr(const char* address, int length, int type)
{
    // The address is the four raw bytes in network order, as found in h_addr_list, not dotted
    // text.
    if (address == nullptr || length != 4 || type != AF_INET) {
        tLastError = WSAEFAULT;
        return nullptr;
    }
    u_long value = 0;
    std::memcpy(&value, address, 4);
    std::function<std::string(u_long)> hook;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        hook = State().resolver.byAddress;
        ++State().lookups;
    }
    const std::string name = hook ? hook(value) : SystemByAddress(value);
    if (name.empty()) {
        tLastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    tHostEntry.name = name;
    // Replaces the whole list, so addresses left by an earlier gethostbyname on this thread do not
    // show up beside this one.
    tHostEntry.addresses.assign(1, value);
    return tHostEntry.Fill();
}

// Also restarts the look-up count, so NameLookupCount tells how many were made since the resolver
// was last set. A member left empty sends that kind of look-up to the system.
void SetNameResolver(const NameResolver& resolver)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().resolver = resolver;
    State().lookups = 0;
}

void ResetNameResolver()
{
    SetNameResolver(NameResolver());
}

int NameLookupCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().lookups;
}

void SetBroadcastTarget(u_long address)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().broadcastTarget = address;
}

u_long GetBroadcastTarget()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().broadcastTarget;
}

// Takes effect at the next WSAStartup; a WSADATA already filled in keeps the old version.
void SetReportedVersion(WORD version)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().reportedVersion = version;
}

// Loads nothing: it reports the flag that SetDialUpConnectionsForTest sets, which is false until
// then.
bool LoadRemoteAccess()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().dialUpLibrary;
}

int EnumDialUpConnections()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // -1 says the library is absent, 0 that it is present without connections.
    return State().dialUpLibrary ? int(State().dialUpAddresses.size()) : -1;
}

bool GetDialUpIpAddress(int index, char* text, int size)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    SocketState& state = State();
    if (!state.dialUpLibrary || index < 0 || index >= int(state.dialUpAddresses.size()) || text == nullptr)
        return false;
    const std::string& address = state.dialUpAddresses[size_t(index)];
    if (int(address.size()) >= size)
        return false;
    std::memcpy(text, address.c_str(), address.size() + 1);
    return true;
}

void SetDialUpConnectionsForTest(bool libraryPresent, const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().dialUpLibrary = libraryPresent;
    State().dialUpAddresses = addresses;
}

int64_t time(int64_t* out)
{
    // A fixed origin keeps driven seconds far from zero, as real calendar seconds are.
    constexpr int64_t kDrivenOrigin = 1000000000;
    // With the manual clock at 2500 ms the result is 1000000002, the part second being dropped.
    // The leading :: on the other branch reaches the system's function; a plain time would call
    // this one again.
    const int64_t now = IsManualClock() ? kDrivenOrigin + int64_t(timeGetTime() / 1000) : int64_t(::time(nullptr));
    if (out != nullptr)
        *out = now;
    return now;
}

} // namespace platform
