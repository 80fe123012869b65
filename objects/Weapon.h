// Weapon: a gun or launcher mounted on an actor; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Weapon : public GameObject {
public:
    Weapon() { mKindBits |= kKindWeapon; }
    GameObject* Clone() const override { return new (std::nothrow) Weapon(*this); }
};
