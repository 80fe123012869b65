// Minefield: an area of mines that damages what crosses it; so far its place in the class tree
// and what each force knows of it.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "objects/VisibleObject.h"

class Minefield : public VisibleObject {
public:
    // Per force 1 to 4: bit 0 the force knows of the field, bit 1 it sees the mines drawn.
    static constexpr uint8_t kKnown = 0x1;
    static constexpr uint8_t kDrawn = 0x2;

    Minefield() { mKindBits |= kKindMinefield; }
    GameObject* Clone() const override { return new (std::nothrow) Minefield(*this); }

    bool IsRevealedTo(int32_t force) const
    {
        return force >= 1 && force <= 4 && (mForceFlags[size_t(force - 1)] & kKnown) != 0;
    }
    // The byte of force 1 to 4; null for any other index.
    uint8_t* GetForceFlags(int32_t force)
    {
        return force >= 1 && force <= 4 ? &mForceFlags[size_t(force - 1)] : nullptr;
    }

    std::array<uint8_t, 4> mForceFlags{};
};
