// ImpactEffect: the flash and dust of a hit; so far its place in the class tree and how it was started.
#pragma once

#include <new>

#include "core/Vector3.h"
#include "vehicles/SpecialFX.h"

class ImpactEffect : public SpecialFX {
public:
    ImpactEffect() = default;
    GameObject* Clone() const override { return new (std::nothrow) ImpactEffect(*this); }

    // The dust drifts with the velocity of what was hit (world axes).
    void Start(float scale, const Vector3& velocity)
    {
        mEffectScale = scale;
        mVelocity = velocity;
        mStarted = true;
    }

    float mEffectScale = 1.0f;
    Vector3 mVelocity;
    bool mStarted = false;
};
