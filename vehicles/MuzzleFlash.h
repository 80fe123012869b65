// MuzzleFlash: the flash at a gun's muzzle; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class MuzzleFlash : public SpecialFX {
public:
    MuzzleFlash() = default;
    GameObject* Clone() const override { return new (std::nothrow) MuzzleFlash(*this); }
};
