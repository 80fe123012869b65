// The side colour table.
#include "common/renderer/SideColors.h"

#include <algorithm>

#include "common/renderer/Renderer.h"

namespace {

// Red, green, blue: five shades of each side's colour, one per force slot, and white.
constexpr uint8_t kShades[SideColors::kSides][SideColors::kSlots][3] = {
    {{0, 96, 255}, {80, 150, 255}, {0, 60, 190}, {120, 190, 255}, {40, 40, 160}},    // blue
    {{255, 48, 32}, {255, 130, 110}, {190, 20, 10}, {255, 100, 0}, {140, 10, 30}},   // red
    {{32, 200, 32}, {130, 255, 130}, {10, 130, 10}, {170, 230, 60}, {0, 100, 60}},   // green
    {{255, 220, 0}, {255, 240, 130}, {190, 160, 0}, {255, 180, 60}, {150, 130, 20}}, // yellow
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
};

// Adds in int and clamps before narrowing: 220 becomes 255, where a plain byte sum of 284 would
// wrap to 28.
uint8_t Lighter(uint8_t channel)
{
    return uint8_t(std::min(255, int(channel) + SideColors::kHighlightStep));
}

} // namespace

SideColors::SideColors()
{
    for (int side = 0; side < kSides; ++side)
        for (int slot = 0; slot < kSlots; ++slot) {
            // Packs the three channels under a full alpha byte: side 0, slot 0 is {0, 96, 255} and
            // gives 0xFF0060FF.
            const uint8_t* c = kShades[side][slot];
            mColors[size_t(side * kSlots + slot)] =
                0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
        }
}

// Until this runs, both pixel tables hold zeros. It derives them from the packed colours alone, so
// it can run again whenever the format changes. White has no headroom, so its highlight equals its
// plain form.
void SideColors::Build(const DDPIXELFORMAT& format)
{
    for (size_t i = 0; i < mColors.size(); ++i) {
        const auto red = uint8_t(mColors[i] >> 16), green = uint8_t(mColors[i] >> 8), blue = uint8_t(mColors[i]);
        mPixels[i] = PackPixel(format, red, green, blue);
        mHighlightPixels[i] = PackPixel(format, Lighter(red), Lighter(green), Lighter(blue));
    }
}
