// RoadJunction: where roads meet; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class RoadJunction : public VisibleObject {
public:
    RoadJunction() = default;
    GameObject* Clone() const override { return new (std::nothrow) RoadJunction(*this); }
};
