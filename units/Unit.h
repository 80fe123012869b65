// Unit: a platoon of up to five vehicles; so far its registry entry, its members and the state its
// force reads and writes. Orders, sight and sounds come with the platoon code.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "core/Vector3.h"
#include "objects/GameObject.h"
#include "units/Target.h"

class Unit : public GameObject {
public:
    static constexpr int kMaxVehicles = 5;

    Unit() { mKindBits |= kKindUnit; }
    // Leaves the unit registry before the object registry.
    ~Unit() override;

    GameObject* Clone() const override { return new (std::nothrow) Unit(*this); }
    // GameObject::Register, then once into the object manager's unit registry.
    void Register() override;

    // The member vehicle in a slot 0-4; null for an empty slot, an unknown id or a slot outside.
    GameObject* GetVehicle(int slot) const;
    // Slot 0-4 of the vehicle; -1 when it is no member.
    int FindVehicleSlot(ObjectId vehicle) const;
    // Members that exist, are active and are not destroyed (damage state 2).
    int CountLiveVehicles() const;
    // Members set up, live or not.
    int CountVehicles() const;

    // Whether a live member takes the order; no member takes orders before the order code.
    virtual bool AnyVehicleCan(int32_t) const { return false; }
    // The front order's type code; 0 while idle.
    virtual int32_t GetCurrentOrderType() const { return 0; }
    // Whether the front order still has its record.
    virtual bool HasLiveOrder() const { return false; }
    // The range and line-of-sight tests come with the platoon's sight code.
    virtual bool CanSeePoint(const Vector3&, bool) const { return false; }
    virtual bool IsWithinSightRange(const Vector3&) const { return false; }
    // Whether an order of that symbol may go to the point or object under the pointer; until the
    // order code, a point on the ground.
    virtual bool CanIssueOrder(int32_t, bool groundValid, const Vector3&, bool, const GameObject*) const
    {
        return groundValid;
    }
    // The platoon controller's target list; none before the platoon code.
    virtual std::vector<Target>* GetTargetList() { return nullptr; }
    // Starts the engine sounds of the local player's selected platoon's vehicles, stops them
    // otherwise. The platoon's own sound comes with the platoon code.
    virtual void UpdateEngineSound(bool selected);

    void SetSelected(bool selected) { mSelected = selected; }
    void SetVehiclesSelected(bool selected) { mVehiclesSelected = selected; }

    // Formation 0-4: the weapons of an idle platoon face out by it.
    int32_t mFormation = 0;
    // Index in its force's platoon list; -1 before a force collects it.
    int32_t mListIndex = -1;
    // Copied into the force-structure rows.
    int32_t mType = 0;
    int32_t mCommanderIndex = 0;
    uint8_t mDestroyed = 0;
    // The local player may see it.
    uint8_t mVisible = 1;
    uint8_t mSelected = 0;
    uint8_t mVehiclesSelected = 0;
    uint8_t mEngineSoundOn = 0;
    // The platoon's standing orders to camouflage and to dig in, and whether it has.
    uint8_t mCamouflageOrder = 0;
    uint8_t mFortifyOrder = 0;
    uint8_t mCamouflaged = 0;
    uint8_t mFortified = 0;
    // Where the set-up puts the platoon back when the purchases are reset.
    Vector3 mPlacement;
    std::array<ObjectId, kMaxVehicles> mVehicles{kNoObjectId, kNoObjectId, kNoObjectId, kNoObjectId, kNoObjectId};
};
