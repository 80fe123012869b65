// Decodes a packet through a port that knows every system message, as if from a datagram or a client.
#include <cstddef>
#include <cstdint>

#include "net/NetMessage.h"
#include "net/SystemMessages.h"
#include "platform/Sockets.h"

namespace {

// The overrides do no work, so the port serves only as the holder of the registry that its
// constructor fills and Decode consults.
class FuzzPort : public NetPort {
public:
    FuzzPort() : NetPort(0)
    {
        ClientAddressMessage::Register(*this);
        ServerQueryMessage::Register(*this);
        ServerInfoMessage::Register(*this);
        ServerGoneMessage::Register(*this);
        VersionMessage::Register(*this);
        TimeStampMessage::Register(*this);
        // This kind is registered through a factory written out here, which takes over the address
        // and builds the message from the packet.
        RegisterMessage(kServerStatusMessage,
                        [](NetworkID sender, std::unique_ptr<NetAddress> address,
                           CommBuffer* packet) -> std::unique_ptr<NetMessage> {
                            return std::make_unique<ServerStatusMessage>(sender, std::move(address), packet);
                        });
    }
    void Close() override {}
    void Update() override {}
    bool IsReady() override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once, on the first input and ahead of any decoding: from then on
    // lookups through the resolver find no addresses and empty names, whatever the machine's
    // network would answer.
    static const bool kNoNameService = [] {
        platform::NameResolver resolver;
        resolver.byName = [](const std::string&) { return std::vector<platform::u_long>(); };
        resolver.byAddress = [](platform::u_long) { return std::string(); };
        platform::SetNameResolver(resolver);
        return true;
    }();
    (void)kNoNameService;
    // One port serves all inputs, so the kinds are registered only once.
    static FuzzPort port;
    if (size < 1 || size > 65535)
        return 0;
    CommBuffer buffer;
    // The first byte holds only choices and is left out of the packet. For 0x0E, bit 1 sets the
    // flag here, bit 0 is clear, so the packet comes from a sender id, and 0x0E >> 2 makes that id
    // 3.
    if (!buffer.SetData(uint32_t(size - 1), data + 1, (data[0] & 2) != 0))
        return 0;
    std::unique_ptr<ReceivedPacket> packet;
    if ((data[0] & 1) != 0)
        packet = ReceivedPacket::ReceivedPacketFromAddress(NetAddress(NetAddress::kUdp, "127.0.0.1", 2347), buffer);
    else
        packet = std::make_unique<ReceivedPacket>(NetworkID(data[0] >> 2), buffer);
    std::unique_ptr<NetMessage> message = packet->Decode(port.GetRegistry());
    if (message) {
        // Decoded messages encode again and copy cleanly; executing them needs a real port.
        CommBuffer again;
        // The result is not looked at: a message may fail to encode, but the call has to return.
        message->Encode(&again);
        std::unique_ptr<NetMessage> copy = message->Clone();
    }
    return 0;
}
