// A GUID as 16 bytes, its fields laid out as in memory (little-endian): the form the settings
// file keeps.
#pragma once

#include <cstdint>

#include "platform/DirectXTypes.h"

inline GUID GuidFromBytes(const uint8_t bytes[16])
{
    GUID guid;
    guid.data1 =
        uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    guid.data2 = uint16_t(bytes[4] | (bytes[5] << 8));
    guid.data3 = uint16_t(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = bytes[8 + i];
    return guid;
}

inline void GuidToBytes(const GUID& guid, uint8_t bytes[16])
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(guid.data1 >> (8 * i));
    bytes[4] = uint8_t(guid.data2);
    bytes[5] = uint8_t(guid.data2 >> 8);
    bytes[6] = uint8_t(guid.data3);
    bytes[7] = uint8_t(guid.data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = guid.data4[i];
}
