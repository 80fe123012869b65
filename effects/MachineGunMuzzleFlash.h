// MachineGunMuzzleFlash: the flash that follows a machine gun's muzzle: a star seen from front and
// back and two long flashes along the barrel.
#pragma once

#include "effects/MuzzleFlash.h"

class MachineGunMuzzleFlash : public MuzzleFlash {
public:
    MachineGunMuzzleFlash();
    MachineGunMuzzleFlash(const MachineGunMuzzleFlash& other) = default;
    GameObject* Clone() const override;
    void Draw(int pass) override;
    // Takes the muzzle's place in the world while the weapon exists; else it stays.
    void Animate(float dt) override;

private:
    WorldSprite mStar;
    WorldSprite mLongFlash1;
    WorldSprite mLongFlash2;
};
