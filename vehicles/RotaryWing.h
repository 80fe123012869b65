// RotaryWing: helicopters; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/Actor.h"

class RotaryWing : public Actor {
public:
    RotaryWing() { mKindBits |= kKindRotaryWing; }
    GameObject* Clone() const override { return new (std::nothrow) RotaryWing(*this); }
};
