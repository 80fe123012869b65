// Minefield: an area of mines that damages what crosses it; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class Minefield : public VisibleObject {
public:
    Minefield() { mKindBits |= kKindMinefield; }
    GameObject* Clone() const override { return new (std::nothrow) Minefield(*this); }
};
