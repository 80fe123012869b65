// Projectile: a round in flight; so far its place in the class tree and what the damage code reads.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Projectile : public GameObject {
public:
    Projectile() { mKindBits |= kKindProjectile; }
    GameObject* Clone() const override { return new (std::nothrow) Projectile(*this); }

    // The two values its weapon handed it; the second is the damage at the target.
    uint32_t mProjectileValue1 = 0;
    uint32_t mProjectileValue2 = 0;
    // The weapon that fired it.
    ObjectId mShooterId = kNoObjectId;
};
