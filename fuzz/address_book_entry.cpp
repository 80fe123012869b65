// Reads an address-book entry as the multiplayer screen does, checks the bound, and compares the
// result with the scanned form "%[a-z.1234567890]:%d" wherever that form is defined.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/Check.h"
#include "net/NetAddress.h"
#include "screens/MPSetup.h"

namespace {

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // A settings value is a text: it ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* chars = text.c_str();
    AddressBookEntry entry;
    const int fields = ParseAddressBookEntry(chars, &entry);
    Check(fields >= 0 && fields <= 2);
    const size_t hostLength = std::strlen(entry.host);
    Check(hostLength <= size_t(AddressBookEntry::kMaxHost));
    for (size_t i = 0; i < hostLength; ++i)
        Check(IsHostChar(entry.host[i]));
    Check((fields == 0) == (hostLength == 0));
    Check(fields == 2 ? entry.port >= 1 && entry.port <= 65535 : entry.port == 0);
    if (fields > 0) {
        NetAddress address(NetAddress::kTcpIp, entry.host, uint16_t(entry.port));
        Check(address.IsValid() && std::strcmp(address.GetHost(), entry.host) == 0);
    }

    // Within the bound (a host run shorter than the buffer, a port that fits an int) the scanned
    // form decides, but for the ports no socket can use.
    size_t run = 0;
    while (IsHostChar(chars[run]))
        ++run;
    if (run >= size_t(AddressBookEntry::kMaxHost))
        return 0;
    const char* after = chars + run;
    if (*after == ':') {
        const char* digits = after + 1;
        while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
            ++digits;
        if (*digits == '+' || *digits == '-')
            ++digits;
        if (std::strspn(digits, "0123456789") > 9)
            return 0;
    }
    char host[AddressBookEntry::kMaxHost + 1] = {};
    int port = 0;
    const int scanned = std::sscanf(chars, "%255[a-z.1234567890]:%d", host, &port);
    if (scanned == 2 && (port <= 0 || port > 65535)) {
        Check(fields == 0);
        return 0;
    }
    Check(fields == (scanned > 0 ? scanned : 0));
    if (fields > 0)
        Check(std::strcmp(host, entry.host) == 0);
    if (fields == 2)
        Check(port == entry.port);
    return 0;
}
