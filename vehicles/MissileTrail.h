// MissileTrail: the smoke trail behind a missile; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class MissileTrail : public SpecialFX {
public:
    MissileTrail() = default;
    GameObject* Clone() const override { return new (std::nothrow) MissileTrail(*this); }
};
