// Bomb: a falling bomb or artillery round; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Bomb : public PhysicalObject {
public:
    Bomb() { mKindBits |= kKindBomb; }
    GameObject* Clone() const override { return new (std::nothrow) Bomb(*this); }
};
