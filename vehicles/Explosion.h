// Explosion: the explosion effect; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class Explosion : public SpecialFX {
public:
    Explosion() = default;
    GameObject* Clone() const override { return new (std::nothrow) Explosion(*this); }
};
