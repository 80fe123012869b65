// PhysicalObject: a visible object with a body that moves and collides; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class PhysicalObject : public VisibleObject {
public:
    PhysicalObject() { mKindBits |= kKindPhysicalObject; }
    GameObject* Clone() const override { return new (std::nothrow) PhysicalObject(*this); }
};
