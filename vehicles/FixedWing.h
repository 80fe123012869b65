// FixedWing: aircraft; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/Actor.h"

class FixedWing : public Actor {
public:
    FixedWing() { mKindBits |= kKindFixedWing; }
    GameObject* Clone() const override { return new (std::nothrow) FixedWing(*this); }
};
