// Foliage: single trees and bushes; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Foliage : public PhysicalObject {
public:
    Foliage() { mKindBits |= kKindFoliage; }
    GameObject* Clone() const override { return new (std::nothrow) Foliage(*this); }
};
