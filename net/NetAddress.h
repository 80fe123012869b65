// A peer's address: kind (TCP/IP or UDP), host text, port and what resolving it found.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "platform/Sockets.h"

class CommBuffer;
class String;

class NetAddress {
public:
    static constexpr int32_t kUninitialized = 0;
    static constexpr int32_t kTcpIp = 1;
    static constexpr int32_t kUdp = 2;

    NetAddress() = default;
    NetAddress(int32_t kind, const char* host, uint16_t port);
    NetAddress(const NetAddress& other);
    NetAddress& operator=(const NetAddress& other);
    virtual ~NetAddress() = default;

    bool Set(int32_t kind, const char* host, uint16_t port);
    bool SetFromSockaddr(int32_t kind, const platform::sockaddr_in& address);
    bool SetFromSocket(int32_t kind, platform::SOCKET socket);
    void Clear();

    // Finds and caches the IPv4 value, then looks the name up by address once. Look-ups run on
    // the resolver's thread (NetResolver), never here: a dotted text is answered at once, but a
    // name gives false with IsLookUpPending() true until its answer is in; call again later
    // (poll) to finish. The name of a dotted address may likewise arrive after a true result:
    // WasNameLookedUp() stays false meanwhile and the next Resolve or GetName picks it up.
    bool Resolve();
    // The resolved name when there is one, else the host text (also while it is looked up);
    // null for illegal kinds.
    const char* GetName();
    const char* GetDisplayText() const;
    // Dotted text of the IPv4 value (a buffer shared per thread); null when it cannot be found
    // (yet: see FindIpv4).
    const char* GetIpText() const;
    const char* GetHostText();
    bool ToSockaddr(platform::sockaddr_in* out) const;
    bool ToSockaddrCaching(platform::sockaddr_in* out);

    bool IsValid() const { return mKind == kTcpIp || mKind == kUdp; }
    int32_t GetKind() const { return mKind; }
    uint16_t GetPort() const { return mPort; }
    const char* GetHost() const { return mHost.get(); }
    bool IsAddressCached() const { return mAddressCached; }
    bool WasNameLookedUp() const { return mNameLookedUp; }
    const char* GetResolvedName() const { return mResolvedName.get(); }
    // Addresses taken from packets are never looked up by name: dotted texts only.
    bool IsFromPacket() const { return mFromPacket; }
    // The IPv4 value in network order; false when it cannot be found, or not yet (a name whose
    // look-up is queued or running). Never waits for the name service.
    bool FindIpv4(uint32_t* out) const;
    // A name or address look-up for this address is queued or running: asking later may succeed.
    bool IsLookUpPending() const;
    // Comparisons never look anything up: a name counts only once Resolve has cached its value,
    // so an address's order cannot change under a container while a look-up finishes.
    bool SameHost(const NetAddress& other) const;

    void ToText(String& out) const;
    bool operator==(const NetAddress& other) const;
    bool operator!=(const NetAddress& other) const { return !(*this == other); }
    bool operator<(const NetAddress& other) const;

    bool Write(CommBuffer* buffer) const;
    bool Read(CommBuffer* buffer);

private:
    // The cached value, the broadcast text or a dotted text; no look-up.
    bool KnownIpv4(uint32_t* out) const;
    // A host name that is ours to look up (never one taken from a packet).
    bool IsLookableName() const;
    void LookUpByAddress();

    int32_t mKind = kUninitialized;
    std::unique_ptr<char[]> mHost;
    std::unique_ptr<char[]> mResolvedName;
    bool mNameLookedUp = false;
    bool mAddressCached = false;
    bool mFromPacket = false;
    uint16_t mPort = 0;
    uint32_t mIpv4 = 0;
};

std::ostream& operator<<(std::ostream& stream, const NetAddress& address);
