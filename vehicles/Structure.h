// Structure: buildings and other fixed structures; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Structure : public PhysicalObject {
public:
    Structure() { mKindBits |= kKindStructure; }
    GameObject* Clone() const override { return new (std::nothrow) Structure(*this); }
};
