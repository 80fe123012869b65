// Feeds a byte stream in chunks to the TCP/IP input buffer and takes packets as a connection would.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/CommBuffer.h"
#include "net/NetSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the chunk size, as recv would cut the stream.
    const size_t chunk = size_t(data[0] % 64) + 1;
    TcpIpInputBuffer input(256);
    CommBuffer packet;
    for (size_t offset = 1; offset < size && !input.IsBroken();) {
        size_t n = size - offset < chunk ? size - offset : chunk;
        if (n > input.GetFreeSpace())
            n = input.GetFreeSpace();
        if (n == 0)
            break;
        std::memcpy(input.GetWritePointer(), data + offset, n);
        input.CountCompletePackets(uint32_t(n));
        offset += n;
        while (input.GetCompleteCount() > 0) {
            if (input.NextPacketKind() == StreamInputBuffer::kKindData) {
                const uint8_t* payload = nullptr;
                uint16_t length = 0;
                bool tagged = false;
                if (input.FrontPayload(&payload, &length, &tagged))
                    packet.SetData(length, length > 0 ? payload : nullptr, tagged);
            }
            input.PopPacket();
        }
    }
    return 0;
}
