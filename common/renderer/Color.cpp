// Colour arithmetic on the packed word.
#include "common/renderer/Color.h"

#include <cmath>

namespace {

uint32_t ScaleChannel(uint8_t channel, float factor)
{
    const float scaled = float(channel) * factor;
    // Also catches NaN, which a zero channel times an infinite factor gives.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(std::lround(scaled));
}

} // namespace

Color Color::Modulate(const Color& other) const
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (mValue >> shift) & 0xFFu;
        const uint32_t b = (other.mValue >> shift) & 0xFFu;
        value |= ((a * b) >> 8) << shift;
    }
    return FromValue(value);
}

Color Color::Scale(float factor) const
{
    return FromValue((mValue & 0xFF000000u) | (ScaleChannel(GetRed(), factor) << 16) |
                     (ScaleChannel(GetGreen(), factor) << 8) | ScaleChannel(GetBlue(), factor));
}
