// MachineGunMuzzleFlash: the flash that follows a machine gun's muzzle; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/MuzzleFlash.h"

class MachineGunMuzzleFlash : public MuzzleFlash {
public:
    MachineGunMuzzleFlash() = default;
    GameObject* Clone() const override { return new (std::nothrow) MachineGunMuzzleFlash(*this); }
};
