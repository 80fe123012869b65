// Projectile: a round in flight; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Projectile : public GameObject {
public:
    Projectile() { mKindBits |= kKindProjectile; }
    GameObject* Clone() const override { return new (std::nothrow) Projectile(*this); }
};
