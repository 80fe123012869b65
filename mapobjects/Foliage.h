// Foliage: single trees, bushes and hedges; a physical object that never falls.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Foliage : public PhysicalObject {
public:
    Foliage()
    {
        mKindBits |= kKindFoliage;
        mCanFall = false;
    }
    GameObject* Clone() const override { return new (std::nothrow) Foliage(*this); }
};
