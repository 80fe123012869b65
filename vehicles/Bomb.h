// Bomb: a falling bomb or artillery round; so far its place in the class tree and what the damage
// code and the collision pass read.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Bomb : public PhysicalObject {
public:
    Bomb() { mKindBits |= kKindBomb; }
    GameObject* Clone() const override { return new (std::nothrow) Bomb(*this); }

    // Damage at the target; it falls off with the distance from the target's surface.
    uint32_t mDamage = 0;
    float mFallOffRadius = 0.0f;
    // What released it (a missile: its launching weapon); the two pass through each other.
    ObjectId mLauncherId = kNoObjectId;
};
