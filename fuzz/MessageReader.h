// Reads game messages from fuzz bytes: bytes, little-endian words and floats, length-prefixed
// texts and message arguments of every type. Past the end every read gives zeros.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Quat.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/MessageArg.h"

namespace fuzzing {

// A cursor over bytes it borrows: only the pointer is kept, so the block must outlive the reader.
// The wider reads are built on Byte(), which is where the zero past the end comes from, so no
// caller has to test for failure. Arg() spends one byte on choosing a type and then reads the
// value in that type's form.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mAt >= mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t Word()
    {
        uint32_t value = 0;
        // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513.
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        // The bits are copied unchanged, so NaN and the infinities can come out too.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text()
    {
        const size_t length = std::min<size_t>(Byte() | (size_t(Byte()) << 8), mSize - std::min(mAt, mSize));
        std::string text(reinterpret_cast<const char*>(mData + mAt), length);
        mAt += length;
        return text;
    }

    MessageArg Arg()
    {
        MessageArg arg;
        // The remainder folds every byte onto a case: 13 gives 3, an unsigned word, while 0, 10 or
        // an exhausted input leaves the argument as constructed.
        switch (Byte() % 10) {
        case 1: arg.SetNetworkId(int8_t(Byte())); break;
        case 2: arg.SetInt(int32_t(Word())); break;
        case 3: arg.SetUnsigned(Word()); break;
        case 4: arg.SetFloat(Float()); break;
        case 5: arg.SetVector3(Vector3(Float(), Float(), Float())); break;
        case 6: arg.SetVector2(Vector2(Float(), Float())); break;
        case 7: arg.SetQuat(Quat(Float(), Float(), Float(), Float())); break;
        case 8: arg.SetString(Text().c_str()); break;
        case 9: arg.SetObject(nullptr); break;
        default: break;
        }
        return arg;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

} // namespace fuzzing
