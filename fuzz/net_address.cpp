// Decodes an address from a packet and uses it the ways the layer does, without name look-ups.
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "net/CommBuffer.h"
#include "net/NetAddress.h"
#include "platform/Sockets.h"

// Reads two addresses in turn from one packet, then prints, compares, resolves and rewrites the
// first. Results are not checked, so an input fails only by crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, before the first address is read, so Resolve and GetName below meet a resolver
    // with canned answers.
    static const bool kNoNameService = [] {
        platform::NameResolver resolver;
        resolver.hostName = [] { return std::string("fuzz"); };
        resolver.byName = [](const std::string&) { return std::vector<platform::u_long>(); };
        resolver.byAddress = [](platform::u_long) { return std::string(); };
        platform::SetNameResolver(resolver);
        return true;
    }();
    (void)kNoNameService;
    if (size > 65535)
        return 0;
    CommBuffer buffer;
    if (!buffer.SetData(uint32_t(size), data, false))
        return 0;
    NetAddress first;
    NetAddress second;
    if (!first.Read(&buffer))
        return 0;
    // The result is ignored: the comparisons run even when no second address could be read.
    second.Read(&buffer);
    String text;
    first.ToText(text);
    (void)(first == second);
    (void)(first < second);
    (void)(second < first);
    first.Resolve();
    first.GetName();
    platform::sockaddr_in out;
    first.ToSockaddr(&out);
    CommBuffer again;
    first.Write(&again);
    return 0;
}
