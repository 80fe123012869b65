// Missile: a guided missile; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/Bomb.h"

class Missile : public Bomb {
public:
    Missile() { mKindBits |= kKindMissile; }
    GameObject* Clone() const override { return new (std::nothrow) Missile(*this); }
};
