// Address texts, resolving, comparison and the address's packet form.
#include "net/NetAddress.h"

#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/String.h"
#include "net/CommBuffer.h"
#include "net/NetResolver.h"

namespace {

// Keeps an address as kind, host text and port, and turns the text into an IPv4 value in network
// order. Set, the SetFrom methods and Read fill the object. KnownIpv4 answers from the cache or
// from dotted text, and FindIpv4 adds the resolver for names. A pending look-up reads as false, so
// callers ask again until Resolve succeeds or IsLookUpPending turns false. The comparisons rely on
// KnownIpv4 alone, so their outcome can change once a caching method stores a value.
constexpr const char* kBroadcastText = "255.255.255.255";

// Gives null for a null text or a failed allocation; the caller owns the copy, terminator
// included.
std::unique_ptr<char[]> CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy)
        std::memcpy(copy.get(), text, length + 1);
    return copy;
}

// inet_ntoa returns a buffer that the next call on the same thread overwrites, so copy the text to
// keep it.
const char* DottedText(uint32_t ipv4)
{
    platform::in_addr address;
    address.s_addr = ipv4;
    return platform::inet_ntoa(address);
}

} // namespace

NetAddress::NetAddress(int32_t kind, const char* host, uint16_t port)
{
    Set(kind, host, port);
}

NetAddress::NetAddress(const NetAddress& other)
{
    *this = other;
}

NetAddress& NetAddress::operator=(const NetAddress& other)
{
    if (this == &other)
        return *this;
    mKind = other.mKind;
    mHost = CopyText(other.mHost.get());
    mResolvedName = CopyText(other.mResolvedName.get());
    mNameLookedUp = other.mNameLookedUp;
    mAddressCached = other.mAddressCached;
    mFromPacket = other.mFromPacket;
    mPort = other.mPort;
    mIpv4 = other.mIpv4;
    return *this;
}

void NetAddress::Clear()
{
    mKind = kUninitialized;
    mHost.reset();
    mResolvedName.reset();
    mNameLookedUp = false;
    mAddressCached = false;
    mFromPacket = false;
    mPort = 0;
    mIpv4 = 0;
}

bool NetAddress::Set(int32_t kind, const char* host, uint16_t port)
{
    // Clearing first leaves an uninitialized address on failure. It also frees mHost, so host must
    // not point into this object's own text.
    Clear();
    if (kind != kTcpIp && kind != kUdp)
        return false;
    mHost = CopyText(host);
    if (!mHost)
        return false;
    mKind = kind;
    mPort = port;
    return true;
}

bool NetAddress::SetFromSockaddr(int32_t kind, const platform::sockaddr_in& address)
{
    if (!Set(kind, DottedText(address.sin_addr.s_addr), platform::ntohs(address.sin_port)))
        return false;
    mIpv4 = address.sin_addr.s_addr;
    mAddressCached = true;
    return true;
}

bool NetAddress::SetFromSocket(int32_t kind, platform::SOCKET socket)
{
    platform::sockaddr_in address;
    int length = sizeof(address);
    if (platform::getsockname(socket, &address, &length) != 0) {
        Clear();
        return false;
    }
    return SetFromSockaddr(kind, address);
}

bool NetAddress::KnownIpv4(uint32_t* out) const
{
    if (mAddressCached) {
        *out = mIpv4;
        return true;
    }
    if (!mHost)
        return false;
    // inet_addr gives INADDR_NONE both for bad text and for the broadcast address, so the
    // broadcast text must be recognised before parsing.
    if (std::strcmp(mHost.get(), kBroadcastText) == 0) {
        *out = platform::INADDR_BROADCAST;
        return true;
    }
    const uint32_t value = platform::inet_addr(mHost.get());
    if (value == platform::INADDR_NONE)
        return false;
    *out = value;
    return true;
}

bool NetAddress::IsLookableName() const
{
    return mHost && !mFromPacket && !mAddressCached && std::strcmp(mHost.get(), kBroadcastText) != 0 &&
           platform::inet_addr(mHost.get()) == platform::INADDR_NONE;
}

bool NetAddress::FindIpv4(uint32_t* out) const
{
    if (KnownIpv4(out))
        return true;
    if (!IsLookableName())
        return false;
    std::vector<uint32_t> found;
    // front() is reached only after kFound. A pending answer and a missing name both give false;
    // IsLookUpPending tells them apart.
    if (NetResolver::ByName(mHost.get(), &found) != NetResolver::Answer::kFound ||
        found.front() == platform::INADDR_NONE)
        return false;
    *out = found.front();
    return true;
}

bool NetAddress::IsLookUpPending() const
{
    if (IsLookableName() && NetResolver::IsNamePending(mHost.get()))
        return true;
    // A name waits for its value, a dotted text for its name: the dotted text fails the test above
    // and is checked here until mNameLookedUp is set.
    if (!mHost || mFromPacket || mNameLookedUp)
        return false;
    const uint32_t value = platform::inet_addr(mHost.get());
    return value != platform::INADDR_NONE && NetResolver::IsAddressPending(value);
}

void NetAddress::LookUpByAddress()
{
    // A host that is a name yields INADDR_NONE here, so no reverse look-up is made and it counts
    // as done at once.
    const uint32_t value = mHost ? platform::inet_addr(mHost.get()) : platform::INADDR_NONE;
    if (!mFromPacket && value != platform::INADDR_NONE) {
        std::string name;
        switch (NetResolver::ByAddress(value, &name)) {
        case NetResolver::Answer::kPending: return; // not done yet: the next Resolve or GetName asks again
        case NetResolver::Answer::kFound: mResolvedName = CopyText(name.c_str()); break;
        case NetResolver::Answer::kNotFound: break;
        }
    }
    // Set after a failed look-up too, so that it is not repeated; the pending case returns above
    // and leaves it false.
    mNameLookedUp = true;
}

bool NetAddress::Resolve()
{
    if (!IsValid())
        return true;
    uint32_t value = 0;
    if (!FindIpv4(&value))
        return false;
    mIpv4 = value;
    mAddressCached = true;
    if (!mNameLookedUp)
        LookUpByAddress();
    return true;
}

const char* NetAddress::GetName()
{
    if (!IsValid())
        return nullptr;
    if (!mNameLookedUp)
        LookUpByAddress();
    return mResolvedName ? mResolvedName.get() : mHost.get();
}

const char* NetAddress::GetDisplayText() const
{
    return mResolvedName ? mResolvedName.get() : mHost.get();
}

const char* NetAddress::GetIpText() const
{
    uint32_t value = 0;
    if (!FindIpv4(&value))
        return nullptr;
    return DottedText(value);
}

const char* NetAddress::GetHostText()
{
    uint32_t value = 0;
    if (!FindIpv4(&value))
        return nullptr;
    // Unlike GetIpText, this keeps the value, which can change how the address compares and sorts.
    mIpv4 = value;
    mAddressCached = true;
    return DottedText(value);
}

bool NetAddress::ToSockaddr(platform::sockaddr_in* out) const
{
    uint32_t value = 0;
    if (out == nullptr || !IsValid() || !FindIpv4(&value))
        return false;
    *out = platform::sockaddr_in();
    out->sin_family = platform::AF_INET;
    // mPort is kept in host order and needs converting; value is in network order already.
    out->sin_port = platform::htons(mPort);
    out->sin_addr.s_addr = value;
    return true;
}

bool NetAddress::ToSockaddrCaching(platform::sockaddr_in* out)
{
    if (!ToSockaddr(out))
        return false;
    mIpv4 = out->sin_addr.s_addr;
    mAddressCached = true;
    return true;
}

bool NetAddress::SameHost(const NetAddress& other) const
{
    uint32_t mine = 0;
    uint32_t theirs = 0;
    // Values decide when both are known; otherwise the host texts must match exactly, so an
    // unresolved name differs from its own dotted text.
    if (KnownIpv4(&mine) && other.KnownIpv4(&theirs))
        return mine == theirs;
    if (!mHost || !other.mHost)
        return false;
    return std::strcmp(mHost.get(), other.mHost.get()) == 0;
}

bool NetAddress::operator==(const NetAddress& other) const
{
    if (mKind != other.mKind)
        return false;
    if (mKind == kUninitialized)
        return true;
    if (!IsValid())
        return false;
    // Port 0 matches any port: 80 equals 0, but 80 and 90 differ.
    if (mPort != other.mPort && mPort != 0 && other.mPort != 0)
        return false;
    return SameHost(other);
}

// Sorts by kind with uninitialized first, then by port when both are non-zero, then by value and
// last by host text.
bool NetAddress::operator<(const NetAddress& other) const
{
    if (mKind != other.mKind) {
        if (mKind == kUninitialized)
            return true;
        if (other.mKind == kUninitialized)
            return false;
        return mKind < other.mKind;
    }
    if (!IsValid())
        return false;
    if (mPort != 0 && other.mPort != 0 && mPort != other.mPort)
        return mPort < other.mPort;
    uint32_t mine = 0;
    uint32_t theirs = 0;
    // Past the port test, unknown values sort after known ones, and two unknown ones rank as
    // equivalent.
    if (!KnownIpv4(&mine))
        return false;
    if (!other.KnownIpv4(&theirs))
        return true;
    // Host order makes the first octet weigh most: 0x0A000002 sorts below 0x0A000101, while their
    // raw little-endian forms, 0x0200000A and 0x0101000A, would sort the other way.
    if (mine != theirs)
        return platform::ntohl(mine) < platform::ntohl(theirs);
    const char* a = mHost ? mHost.get() : "";
    const char* b = other.mHost ? other.mHost.get() : "";
    return std::strcmp(a, b) < 0;
}

void NetAddress::ToText(String& out) const
{
    std::ostringstream text;
    text << *this;
    out = text.str().c_str();
}

std::ostream& operator<<(std::ostream& stream, const NetAddress& address)
{
    const char* display = address.GetDisplayText();
    switch (address.GetKind()) {
    case NetAddress::kUninitialized: return stream << "Uninitialized Address";
    case NetAddress::kTcpIp:
        return stream << "TCP/IP address of " << (display ? display : "") << " Port " << address.GetPort();
    case NetAddress::kUdp:
        return stream << "UDP address of " << (display ? display : "") << " Port " << address.GetPort();
    default: return stream << "Illegal Address";
    }
}

// An uninitialized address is the kind byte alone. With a cached value, a finished look-up and no
// name, the order is kind, host, port, true, value, true, false.
bool NetAddress::Write(CommBuffer* buffer) const
{
    if (buffer == nullptr || mKind < kUninitialized || mKind > kUdp)
        return false;
    if (!buffer->WriteUInt8(uint8_t(mKind)))
        return false;
    if (mKind == kUninitialized)
        return true;
    if (!buffer->WriteCString(mHost.get()) || !buffer->WriteUInt16(mPort) || !buffer->WriteBool(mAddressCached))
        return false;
    if (mAddressCached && !buffer->WriteUInt32(mIpv4))
        return false;
    const bool hasName = mNameLookedUp && mResolvedName;
    if (!buffer->WriteBool(mNameLookedUp) || !buffer->WriteBool(hasName))
        return false;
    return !hasName || buffer->WriteCString(mResolvedName.get());
}

bool NetAddress::Read(CommBuffer* buffer)
{
    Clear();
    if (buffer == nullptr)
        return false;
    int8_t kind = 0;
    if (!buffer->ReadInt8(&kind) || kind < kUninitialized || kind > kUdp)
        return false;
    if (kind == kUninitialized)
        return true;
    char* host = nullptr;
    int16_t port = 0;
    bool cached = false;
    int32_t ipv4 = 0;
    bool lookedUp = false;
    bool hasName = false;
    char* name = nullptr;
    // Stops at the first failed read. The value and the name are read only when their flags are
    // set, mirroring Write, and results stay in locals until all reads succeed.
    bool ok = buffer->ReadCString(&host) && buffer->ReadInt16(&port) && buffer->ReadBool(&cached) &&
              (!cached || buffer->ReadInt32(&ipv4)) && buffer->ReadBool(&lookedUp) && buffer->ReadBool(&hasName) &&
              (!hasName || buffer->ReadCString(&name));
    if (ok) {
        mKind = kind;
        mHost.reset(host);
        // Ownership has moved to mHost, so the pointer is nulled to keep the delete[] below from
        // freeing the text.
        host = nullptr;
        // Read as signed and restored by the cast: port 50000 arrives as -15536 and becomes 50000
        // again.
        mPort = uint16_t(port);
        mAddressCached = cached;
        mIpv4 = uint32_t(ipv4);
        mNameLookedUp = lookedUp;
        mResolvedName.reset(name);
        name = nullptr;
        // From here on IsLookableName and LookUpByAddress refuse this address, so its host text
        // starts no look-up.
        mFromPacket = true;
    }
    delete[] host;
    delete[] name;
    if (!ok)
        Clear();
    return ok;
}
