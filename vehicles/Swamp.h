// Swamp: a swamp area of the map; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Swamp : public GameObject {
public:
    Swamp() { mKindBits |= kKindSwamp; }
    GameObject* Clone() const override { return new (std::nothrow) Swamp(*this); }
};
