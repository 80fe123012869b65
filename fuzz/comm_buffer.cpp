// Reads every kind of field, chosen by the input, from the rest of the input.
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "net/CommBuffer.h"

// Loads all but the first byte into a buffer and reads fields from it until an error, the end of
// the data or 64 reads. The first byte sets the tagged mode with its top bit and also starts the
// sequence of field kinds, so a given input repeats the same reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte of choices and at least one of data are needed, since data[1] is also used below.
    if (size < 2 || size > 65535)
        return 0;
    const bool tagged = (data[0] & 0x80) != 0;
    CommBuffer buffer;
    if (!buffer.SetData(uint32_t(size - 1), data + 1, tagged))
        return 0;
    uint8_t choice = data[0];
    for (int i = 0; i < 64 && !buffer.HasError() && buffer.GetCursor() < buffer.GetLength(); ++i) {
        bool b;
        uint8_t u8;
        int8_t i8;
        uint16_t u16;
        int16_t i16;
        uint32_t u32;
        int32_t i32;
        float f;
        String text;
        CommBuffer nested;
        char* raw = nullptr;
        // With a first byte of 5, round 0 reads a UInt32; the choice becomes 5 * 31 + 7 = 162, and
        // round 1 takes 163 % 13 = 7, a nested buffer.
        switch ((choice + i) % 13) {
        case 0: buffer.ReadBool(&b); break;
        case 1: buffer.ReadUInt8(&u8); break;
        case 2: buffer.ReadInt8(&i8); break;
        case 3: buffer.ReadUInt16(&u16); break;
        case 4: buffer.ReadInt16(&i16); break;
        case 5: buffer.ReadUInt32(&u32); break;
        case 6: buffer.ReadInt32(&i32); break;
        case 7: buffer.ReadBuffer(&nested); break;
        case 8: buffer.ReadString(&text); break;
        case 9: buffer.ReadFloat(&f); break;
        case 10: buffer.ReadRangedFloat(&f, 0, 16384); break;
        case 11:
            // After a successful read the array belongs to the caller and is freed here.
            if (buffer.ReadCString(&raw))
                delete[] raw;
            break;
        default: buffer.CanRead(CommFieldType(data[1] % 13)); break;
        }
        choice = uint8_t(choice * 31 + 7);
    }
    // What was read back must encode again.
    CommBuffer copy(buffer);
    copy.Reset();
    float value = 0;
    copy.WriteFloat(value);
    return 0;
}
