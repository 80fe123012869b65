// Missile: a guided missile; so far its place in the class tree and the properties its launcher
// sets, which the damage code reads.
#pragma once

#include <new>

#include "vehicles/Bomb.h"

class Missile : public Bomb {
public:
    static constexpr int32_t kSymbolValues = 21;
    static constexpr int32_t kSymbolLauncher = 22;

    Missile() { mKindBits |= kKindMissile; }
    GameObject* Clone() const override { return new (std::nothrow) Missile(*this); }

    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        uint32_t value = 0;
        if (symbol == kSymbolLauncher && a.ReadUnsigned(value)) {
            mLauncherId = value;
            return 1;
        }
        // The second value is the damage, as a projectile's.
        if (symbol == kSymbolValues && b.ReadUnsigned(value)) {
            mDamage = value;
            return 1;
        }
        return Bomb::SetProperty(symbol, a, b);
    }
};
