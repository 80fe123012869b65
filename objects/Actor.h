// Actor: a vehicle that drives, carries weapons and takes orders; so far its place in the class
// tree, its equipment word and the set-up values of a buildable vehicle template.
#pragma once

#include <cstdint>
#include <new>

#include "objects/PhysicalObject.h"

class Actor : public PhysicalObject {
public:
    Actor() { mKindBits |= kKindActor; }
    GameObject* Clone() const override { return new (std::nothrow) Actor(*this); }

    // 0 to 7 by class and equipment bits (force-structure rows, commander specialities); -1
    // for an actor of no vehicle class.
    int32_t GetVehicleCategory() const
    {
        if (HasKind(kKindTracked)) {
            if (mEquipment & 0x8u)
                return 5;
            if (mEquipment & 0x1u)
                return 0;
            if (mEquipment & 0x20u)
                return 7;
            if (mEquipment & 0x40u)
                return 3;
            return 1;
        }
        if (HasKind(kKindWheeled)) {
            if (mEquipment & 0x20u)
                return 7;
            if (mEquipment == 0)
                return 6;
            return mEquipment == 2 ? 1 : 2;
        }
        if (HasKind(kKindRotaryWing))
            return 4;
        return -1;
    }

    uint32_t mEquipment = 0;
    // What the multiplayer set-up charges for one vehicle of this template, and the faction
    // (1 or 2) that may buy it.
    int32_t mCost = 0;
    int32_t mFaction = 0;
};
