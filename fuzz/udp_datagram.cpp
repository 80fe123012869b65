// Feeds datagrams (split by the input's own length bytes) to the UDP input buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/CommBuffer.h"
#include "net/UdpSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UdpInputBuffer input(128);
    CommBuffer packet;
    size_t offset = 0;
    while (offset < size) {
        // Each datagram is preceded by one byte giving its length.
        size_t n = data[offset++];
        if (n > size - offset)
            n = size - offset;
        if (n > input.GetFreeSpace()) {
            while (input.GetCompleteCount() > 0)
                input.PopPacket();
            if (n > input.GetFreeSpace())
                n = input.GetFreeSpace();
        }
        std::memcpy(input.GetWritePointer(), data + offset, n);
        input.CountCompletePackets(uint32_t(n));
        offset += n;
        if (input.GetCompleteCount() > 2) {
            const uint8_t* payload = nullptr;
            uint16_t length = 0;
            bool tagged = false;
            if (input.FrontPayload(&payload, &length, &tagged))
                packet.SetData(length, length > 0 ? payload : nullptr, tagged);
            input.PopPacket();
        }
    }
    return 0;
}
