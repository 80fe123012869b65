// Snow: falling snow; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class Snow : public SpecialFX {
public:
    Snow() = default;
    GameObject* Clone() const override { return new (std::nothrow) Snow(*this); }
};
