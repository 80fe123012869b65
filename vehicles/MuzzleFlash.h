// MuzzleFlash: the flash at a gun's muzzle; so far its place in the class tree and the weapon it
// belongs to.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class MuzzleFlash : public SpecialFX {
public:
    static constexpr int32_t kSymbolWeapon = 22;

    MuzzleFlash() = default;
    GameObject* Clone() const override { return new (std::nothrow) MuzzleFlash(*this); }

    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        uint32_t id = 0;
        if (symbol == kSymbolWeapon && a.ReadUnsigned(id)) {
            mWeaponId = id;
            return 1;
        }
        return SpecialFX::SetProperty(symbol, a, b);
    }

    // The weapon that fired: the machine-gun flash follows its muzzle.
    ObjectId mWeaponId = kNoObjectId;
};
