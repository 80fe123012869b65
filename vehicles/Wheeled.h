// Wheeled: wheeled vehicles; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/Actor.h"

class Wheeled : public Actor {
public:
    Wheeled() { mKindBits |= kKindWheeled; }
    GameObject* Clone() const override { return new (std::nothrow) Wheeled(*this); }
};
