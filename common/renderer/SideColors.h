// The side colour table: a colour per side (rows 0-3, row 4 white) and force slot (columns 0-4),
// packed and as back-buffer pixels, plain and highlighted.
#pragma once

#include <array>
#include <cstdint>

#include "platform/DirectDraw.h"

class SideColors {
public:
    static constexpr int kSides = 5; // the last is white
    static constexpr int kSlots = 5;
    static constexpr int kWhiteRow = 4;
    // Added to each channel of the highlight form (clamped).
    static constexpr int kHighlightStep = 64;

    // The packed colours are fixed; the pixels wait for a format.
    SideColors();
    // Works the pixel forms out for a 16-bit format (the back buffer's).
    void Build(const DDPIXELFORMAT& format);

    // Packed 0xFFRRGGBB. A side or slot outside the table gives white.
    uint32_t GetColor(int side, int slot) const { return mColors[Index(side, slot)]; }
    uint16_t GetPixel(int side, int slot) const { return mPixels[Index(side, slot)]; }
    uint16_t GetHighlightPixel(int side, int slot) const { return mHighlightPixels[Index(side, slot)]; }

private:
    static size_t Index(int side, int slot)
    {
        if (side < 0 || side >= kSides || slot < 0 || slot >= kSlots)
            return size_t(kWhiteRow * kSlots);
        return size_t(side * kSlots + slot);
    }

    std::array<uint32_t, kSides * kSlots> mColors{};
    std::array<uint16_t, kSides * kSlots> mPixels{};
    std::array<uint16_t, kSides * kSlots> mHighlightPixels{};
};
