// Little-endian fields of binary files, read and written one at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <istream>
#include <ostream>

namespace BinaryStream {

inline bool ReadU32(std::istream& in, uint32_t& value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    // Assembled by shifts, so the result does not depend on the host's byte order: 78 56 34 12 in
    // the file gives 0x12345678. The bytes are unsigned to keep values above 127 from
    // sign-extending, and a short read returns before value is touched.
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

inline bool ReadInt32(std::istream& in, int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadU32(in, bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

inline bool ReadFloat(std::istream& in, float& value)
{
    uint32_t bits = 0;
    if (!ReadU32(in, bits))
        return false;
    // Reinterprets the bits and converts nothing: 0x3F800000 becomes 1.0f.
    value = std::bit_cast<float>(bits);
    return true;
}

inline void WriteU32(std::ostream& out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    out.write(bytes, 4);
}

inline void WriteInt32(std::ostream& out, int32_t value)
{
    WriteU32(out, static_cast<uint32_t>(value));
}

inline void WriteFloat(std::ostream& out, float value)
{
    WriteU32(out, std::bit_cast<uint32_t>(value));
}

// Bytes between the read position and the end; -1 when the stream cannot tell.
inline long long BytesLeft(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    // The length is found by moving to the end, so the old position must be restored before
    // returning.
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        // A seek does nothing while the fail bit is set, so the state is cleared before the second
        // attempt to go back.
        in.clear();
        in.seekg(here);
        return -1;
    }
    return static_cast<long long>(end - here);
}

} // namespace BinaryStream
