// A host entry that hands out addresses on one machine, the local address and socket start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "core/String.h"
#include "net/NetAddress.h"

class TcpIpListeningPort;

class NetHost {
public:
    // The local machine; the flag allows the unreliable (UDP) data ports.
    explicit NetHost(uint8_t flag);
    NetHost(const char* host, uint8_t flag);
    NetHost(const NetHost& other) = default;
    NetHost& operator=(const NetHost& other) = default;
    virtual ~NetHost() = default;

    virtual std::unique_ptr<NetHost> Clone() const { return std::make_unique<NetHost>(*this); }
    virtual int32_t GetKind() const { return NetAddress::kTcpIp; }
    bool IsSameKind(const NetHost& other) const { return GetKind() == other.GetKind(); }
    uint8_t GetFlag() const { return mFlag; }
    bool IsUnreliableAllowed() const { return mFlag != 0; }
    const String& GetHostText() const { return mHostText; }

    // Each maker rewrites the one embedded address and returns it.
    NetAddress& GetTcpAddress(uint16_t port);
    NetAddress& GetUdpAddress(uint16_t port);
    NetAddress& GetUdpAddressUnresolved(uint16_t port);
    NetAddress& GetBroadcastAddress(uint16_t port);
    // An address on the IPv4 text of another address, port 0, resolved.
    NetAddress& GetTcpAddressOf(const NetAddress& other);
    NetAddress& GetUdpAddressOf(const NetAddress& other);
    NetAddress& GetAddress() { return mAddress; }
    // A listening port on the address, or null when the address is not valid.
    virtual std::unique_ptr<TcpIpListeningPort> CreateListeningPort(const NetAddress& address) const;

    // The local machine's dotted IPv4 text: a single dial-up connection first, else the host name.
    // The host name's look-up runs on the resolver's thread: until it has answered this gives an
    // empty String, as a failed search does, and a later call (polling) finds the address.
    static String GetLocalAddress();
    static bool GetDialUpAddress(String* out);
    // False while the host name's look-up is under way (nothing logged then).
    static bool GetHostNameAddress(String* out);
    // Every IPv4 text of the host name's entry, into the set when given; the entry's count.
    // 0 with an empty set while the look-up is under way; call again later.
    static int ListLocalAddresses(std::set<String>* out);
    // Forgets a found local address so that the next call searches again.
    static void ForgetLocalAddress();

private:
    NetAddress& Make(int32_t kind, const char* host, uint16_t port, bool resolve);

    NetAddress mAddress;
    uint8_t mFlag = 0;
    String mHostText;
};

bool WinsockStartup();
// Also stops the name look-up thread and forgets its answers.
void WinsockCleanup();
