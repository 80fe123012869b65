// Actor: a vehicle that drives, carries weapons and takes orders; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Actor : public PhysicalObject {
public:
    Actor() { mKindBits |= kKindActor; }
    GameObject* Clone() const override { return new (std::nothrow) Actor(*this); }
};
