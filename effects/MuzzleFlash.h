// MuzzleFlash: the flash at a tank gun's muzzle, a flip-book sprite the size of the object's scale.
#pragma once

#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"

class MuzzleFlash : public SpecialFX {
public:
    MuzzleFlash();
    MuzzleFlash(const MuzzleFlash& other) = default;
    GameObject* Clone() const override;
    // 6 also sizes the sprite; 22 the weapon id (unsigned).
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    void Draw(int pass) override;
    void Animate(float dt) override;

    const WorldSprite& GetSprite() const { return mSprite; }

    // The weapon that fired: the machine-gun flash follows its muzzle.
    ObjectId mWeaponId = kNoObjectId;

protected:
    WorldSprite mSprite;
};
