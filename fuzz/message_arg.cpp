// Reads message arguments from any bytes; what reads must write again and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "multiplayer/RoutedMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    CommBuffer buffer;
    if (!buffer.SetData(uint32_t(size), data, false))
        return 0;
    for (int i = 0; i < 8; ++i) {
        MessageArg arg;
        if (!ReadMessageArg(buffer, arg)) {
            if (!arg.IsNone())
                std::abort(); // a failed read leaves no argument
            break;
        }
        CommBuffer first;
        if (!WriteMessageArg(first, arg))
            std::abort();
        first.Rewind();
        MessageArg back;
        if (!ReadMessageArg(first, back) || back.GetTag() != arg.GetTag())
            std::abort();
        CommBuffer second;
        if (!WriteMessageArg(second, back) || second.GetLength() != first.GetLength())
            std::abort();
        if (arg.GetTag() != MessageArg::kQuat && std::memcmp(first.GetData(), second.GetData(), first.GetLength()) != 0)
            std::abort();
    }
    return 0;
}
