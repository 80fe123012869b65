// Host entries, the local machine's address and socket start-up.
#include "net/NetHost.h"

#include "core/DebugLog.h"
#include "net/TcpIpSocket.h"

namespace {

String gLocalAddress;
bool gLocalAddressFound = false;
bool gWinsockStarted = false;

// The first IPv4 of the local host name's entry, or null.
const platform::hostent* LocalHostEntry(bool log)
{
    char name[256];
    if (platform::gethostname(name, sizeof(name)) != 0) {
        if (log) {
            gDebugLog << "Brannock: Unable to find a hostname for the local machine\n";
            gDebugLog.Flush();
        }
        return nullptr;
    }
    const platform::hostent* entry = platform::gethostbyname(name);
    if (entry == nullptr || entry->h_addrtype != platform::AF_INET || entry->h_length != 4 ||
        entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        if (log) {
            gDebugLog << "Brannock: Unable to find an IP address for the local machine\n";
            gDebugLog.Flush();
        }
        return nullptr;
    }
    return entry;
}

const char* EntryAddressText(const char* bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    platform::in_addr address;
    address.s_addr = platform::htonl((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
    return platform::inet_ntoa(address);
}

} // namespace

NetHost::NetHost(uint8_t flag) : mFlag(flag), mHostText(GetLocalAddress()) {}

NetHost::NetHost(const char* host, uint8_t flag) : mFlag(flag), mHostText(host) {}

NetAddress& NetHost::Make(int32_t kind, const char* host, uint16_t port, bool resolve)
{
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
    char text[16];
    if (!platform::GetDialUpIpAddress(0, text, sizeof(text)))
        return false;
    *out = text;
    return true;
}

bool NetHost::GetHostNameAddress(String* out)
{
    const platform::hostent* entry = LocalHostEntry(true);
    if (entry == nullptr)
        return false;
    *out = EntryAddressText(entry->h_addr_list[0]);
    return true;
}

String NetHost::GetLocalAddress()
{
    if (!gLocalAddressFound) {
        String found;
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
    const platform::hostent* entry = LocalHostEntry(false);
    if (entry == nullptr)
        return 0;
    int count = 0;
    for (char** item = entry->h_addr_list; *item != nullptr; ++item) {
        if (out != nullptr)
            out->insert(String(EntryAddressText(*item)));
        ++count;
    }
    return count;
}

bool WinsockStartup()
{
    platform::WSADATA data;
    if (platform::WSAStartup(platform::MakeWord(1, 1), &data) != 0)
        return false;
    if ((data.wVersion & 0xFF) != 1 || (data.wVersion >> 8) != 1) {
        platform::WSACleanup();
        return false;
    }
    gWinsockStarted = true;
    return true;
}

void WinsockCleanup()
{
    if (gWinsockStarted)
        platform::WSACleanup();
    gWinsockStarted = false;
}
