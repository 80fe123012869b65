// Gibs: flying debris; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class Gibs : public SpecialFX {
public:
    Gibs() = default;
    GameObject* Clone() const override { return new (std::nothrow) Gibs(*this); }
};
