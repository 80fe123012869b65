// SmokeStack: rising smoke; so far its place in the class tree and how it was started.
#pragma once

#include <cstdint>
#include <new>

#include "vehicles/SpecialFX.h"

class SmokeStack : public SpecialFX {
public:
    SmokeStack() = default;
    GameObject* Clone() const override { return new (std::nothrow) SmokeStack(*this); }

    // The puffs rise with the effect code.
    void Start(int32_t kind, int32_t puffs, float scale, int32_t flags)
    {
        mKind = kind;
        mPuffs = puffs;
        mSmokeScale = scale;
        mFlags = flags;
        mStarted = true;
    }

    int32_t mKind = 0;
    int32_t mPuffs = 0;
    float mSmokeScale = 1.0f;
    int32_t mFlags = 0;
    bool mStarted = false;
};
