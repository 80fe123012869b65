// Host entries, the local machine's address and socket start-up.
#include "net/NetHost.h"

#include <vector>

#include "core/DebugLog.h"
#include "net/NetResolver.h"
#include "net/TcpIpSocket.h"

namespace {

// Turns a host text into TCP or UDP addresses, works out the local machine's own address, and
// starts and stops Winsock. The TCP, UDP and broadcast getters refill the one mAddress member and
// return a reference to it, so a later call replaces an earlier result. The local address comes
// from a dial-up connection or the host name and is kept in globals once found. Winsock must be
// started before the host name is asked for.
String gLocalAddress;
// Kept apart from the text, so that a search that failed or is still pending is repeated on the
// next call.
bool gLocalAddressFound = false;
bool gWinsockStarted = false;

// The addresses of the local host name's entry. The name comes straight from the system; its
// look-up runs on the resolver's thread, so the first calls answer kPending.
NetResolver::Answer LocalHostAddresses(bool log, std::vector<uint32_t>* out)
{
    char name[256];
    if (platform::gethostname(name, sizeof(name)) != 0) {
        if (log) {
            gDebugLog << "Brannock: Unable to find a hostname for the local machine\n";
            gDebugLog.Flush();
        }
        return NetResolver::Answer::kNotFound;
    }
    // A host name that is itself a dotted text needs no look-up; its value is the single answer.
    const uint32_t dotted = platform::inet_addr(name);
    if (dotted != platform::INADDR_NONE) {
        out->assign(1, dotted);
        return NetResolver::Answer::kFound;
    }
    const NetResolver::Answer answer = NetResolver::ByName(name, out);
    if (answer == NetResolver::Answer::kNotFound && log) {
        gDebugLog << "Brannock: Unable to find an IP address for the local machine\n";
        gDebugLog.Flush();
    }
    return answer;
}

const char* AddressText(uint32_t ipv4)
{
    platform::in_addr address;
    address.s_addr = ipv4;
    return platform::inet_ntoa(address);
}

} // namespace

NetHost::NetHost(uint8_t flag) : mFlag(flag), mHostText(GetLocalAddress()) {}

NetHost::NetHost(const char* host, uint8_t flag) : mFlag(flag), mHostText(host) {}

NetAddress& NetHost::Make(int32_t kind, const char* host, uint16_t port, bool resolve)
{
    // Set fails for a bad kind or a null host and leaves mAddress uninitialized. The result of
    // Resolve is ignored, so a name may come back still unresolved.
    if (mAddress.Set(kind, host, port) && resolve)
        mAddress.Resolve();
    return mAddress;
}

NetAddress& NetHost::GetTcpAddress(uint16_t port)
{
    return Make(NetAddress::kTcpIp, mHostText.GetText() ? mHostText.GetText() : "", port, true);
}

NetAddress& NetHost::GetUdpAddress(uint16_t port)
{
    return Make(NetAddress::kUdp, mHostText.GetText() ? mHostText.GetText() : "", port, true);
}

NetAddress& NetHost::GetUdpAddressUnresolved(uint16_t port)
{
    return Make(NetAddress::kUdp, mHostText.GetText() ? mHostText.GetText() : "", port, false);
}

NetAddress& NetHost::GetBroadcastAddress(uint16_t port)
{
    return Make(NetAddress::kUdp, "255.255.255.255", port, false);
}

NetAddress& NetHost::GetTcpAddressOf(const NetAddress& other)
{
    const char* text = other.GetIpText();
    if (text == nullptr) {
        mAddress.Clear();
        return mAddress;
    }
    // GetIpText points into a buffer shared per thread, so the text is copied before Make works on
    // it.
    const String copy(text);
    return Make(NetAddress::kTcpIp, copy.GetText(), 0, true);
}

NetAddress& NetHost::GetUdpAddressOf(const NetAddress& other)
{
    const char* text = other.GetIpText();
    if (text == nullptr) {
        mAddress.Clear();
        return mAddress;
    }
    const String copy(text);
    return Make(NetAddress::kUdp, copy.GetText(), 0, true);
}

std::unique_ptr<TcpIpListeningPort> NetHost::CreateListeningPort(const NetAddress& address) const
{
    if (!address.IsValid())
        return nullptr;
    return std::make_unique<TcpIpListeningPort>(address);
}

bool NetHost::GetDialUpAddress(String* out)
{
    // Only one active connection says which address is ours.
    if (!platform::LoadRemoteAccess() || platform::EnumDialUpConnections() != 1)
        return false;
    // Room for the longest dotted text, 15 characters, and its terminator.
    char text[16];
    if (!platform::GetDialUpIpAddress(0, text, sizeof(text)))
        return false;
    *out = text;
    return true;
}

bool NetHost::GetHostNameAddress(String* out)
{
    std::vector<uint32_t> addresses;
    // A pending look-up also counts as failure here; asking later can succeed.
    if (LocalHostAddresses(true, &addresses) != NetResolver::Answer::kFound)
        return false;
    *out = AddressText(addresses.front());
    return true;
}

String NetHost::GetLocalAddress()
{
    if (!gLocalAddressFound) {
        String found;
        // Dial-up is tried first; the host name is asked only if that fails.
        if (GetDialUpAddress(&found) || GetHostNameAddress(&found)) {
            gLocalAddress = found;
            gLocalAddressFound = true;
        }
    }
    return gLocalAddress;
}

void NetHost::ForgetLocalAddress()
{
    gLocalAddress = String();
    gLocalAddressFound = false;
}

int NetHost::ListLocalAddresses(std::set<String>* out)
{
    if (out != nullptr)
        out->clear();
    std::vector<uint32_t> addresses;
    if (LocalHostAddresses(false, &addresses) != NetResolver::Answer::kFound)
        return 0;
    if (out != nullptr)
        for (uint32_t address : addresses)
            out->insert(String(AddressText(address)));
    // Counts the addresses found, not the set's entries, so duplicates count too and a null out
    // still gives the number.
    return int(addresses.size());
}

bool WinsockStartup()
{
    platform::WSADATA data;
    if (platform::WSAStartup(platform::MakeWord(1, 1), &data) != 0)
        return false;
    // The low byte is the major version and the high byte the minor, so only 0x0101, version 1.1,
    // passes.
    if ((data.wVersion & 0xFF) != 1 || (data.wVersion >> 8) != 1) {
        // A successful WSAStartup needs a matching WSACleanup, even when the version is refused.
        platform::WSACleanup();
        return false;
    }
    gWinsockStarted = true;
    return true;
}

void WinsockCleanup()
{
    // Nothing may be looked up for a layer that has stopped; a look-up under way is abandoned.
    NetResolver::Shutdown();
    if (gWinsockStarted)
        platform::WSACleanup();
    // Cleared so that a second cleanup does not call WSACleanup again.
    gWinsockStarted = false;
}
