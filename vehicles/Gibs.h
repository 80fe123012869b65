// Gibs: flying debris; so far its place in the class tree and how it was started.
#pragma once

#include <cstdint>
#include <new>

#include "core/Vector3.h"
#include "vehicles/SpecialFX.h"

class Gibs : public SpecialFX {
public:
    Gibs() = default;
    GameObject* Clone() const override { return new (std::nothrow) Gibs(*this); }

    // The debris of a kind thrown along direction; the pieces fly with the effect code.
    void Start(int32_t kind, const Vector3& direction, float scale, int32_t pieces, int32_t flags)
    {
        mKind = kind;
        mDirection = direction;
        mScale = scale;
        mPieces = pieces;
        mFlags = flags;
        mStarted = true;
    }

    int32_t mKind = 0;
    Vector3 mDirection;
    float mScale = 1.0f;
    int32_t mPieces = 0;
    int32_t mFlags = 0;
    bool mStarted = false;
};
