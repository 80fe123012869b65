// ImpactEffect: the flash and dust of a hit; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class ImpactEffect : public SpecialFX {
public:
    ImpactEffect() = default;
    GameObject* Clone() const override { return new (std::nothrow) ImpactEffect(*this); }
};
