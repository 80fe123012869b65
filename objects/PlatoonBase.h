// PlatoonBase: what the objects below the platoons know of one: its member vehicles by slot, its
// formation, its commander and its standing orders, with the few things a vehicle, a weapon, a
// bridge or the viewpoint asks of it. units/Unit derives from it and is the only platoon there is.
#pragma once

#include <array>
#include <cstdint>

#include "objects/GameObject.h"

class Polygon;
class TargetList;

class PlatoonBase : public GameObject {
public:
    static constexpr int kMaxVehicles = 5;
    static constexpr int32_t kDefaultFormation = 3;

    PlatoonBase() = default;
    // The formation is not copied: a copy starts in the default one.
    PlatoonBase(const PlatoonBase& other);

    // ---- Members ----
    // The member vehicle in a slot 0-4; null for an empty slot, an unknown id or a slot outside.
    GameObject* GetVehicle(int slot) const;
    // Slot 0-4 of the vehicle; -1 when it is no member.
    int FindVehicleSlot(ObjectId vehicle) const;
    // Members that exist, are active and are not destroyed (damage state 2).
    int CountLiveVehicles() const;

    // ---- What the objects below ask of the platoon ----
    // Brings the platoon's engine sound up to date from its members' motion states.
    virtual void UpdateEngineSound() = 0;
    // The platoon's targets; none without a controller.
    virtual TargetList* GetTargetList() = 0;
    // The route of the front move order, as the debug console's route view draws it; false when
    // there is none.
    virtual bool CopyFrontMovePath(Polygon& out) const = 0;

    int32_t mFormation = kDefaultFormation;
    std::array<ObjectId, kMaxVehicles> mVehicles{kNoObjectId, kNoObjectId, kNoObjectId, kNoObjectId, kNoObjectId};
    uint32_t mVehicleCount = 0;
    int32_t mCommanderIndex = 0;
    bool mHeightHigh = false;
    // The platoon's standing orders to camouflage and to dig in.
    uint8_t mCamouflageOrder = 0;
    uint8_t mFortifyOrder = 0;

protected:
    // Exists, is active and is not destroyed.
    static bool IsLive(const GameObject* vehicle);
};
