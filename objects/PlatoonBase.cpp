/*
 * Turns a platoon's slots, which hold ids and not pointers, into objects by asking the battle's
 * object manager at each call.
 */
#include "objects/PlatoonBase.h"

#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "world/GameServices.h"

PlatoonBase::PlatoonBase(const PlatoonBase& other)
    : GameObject(other), mVehicles(other.mVehicles), mVehicleCount(other.mVehicleCount),
      mCommanderIndex(other.mCommanderIndex), mHeightHigh(other.mHeightHigh), mCamouflageOrder(other.mCamouflageOrder),
      mFortifyOrder(other.mFortifyOrder)
{
}

bool PlatoonBase::IsLive(const GameObject* vehicle)
{
    return vehicle != nullptr && vehicle->IsActive() && !IsDestroyed(*vehicle);
}

GameObject* PlatoonBase::GetVehicle(int slot) const
{
    if (slot < 0 || slot >= kMaxVehicles || mVehicles[size_t(slot)] == kNoObjectId)
        return nullptr;
    const ObjectManager* manager = GetBattle().Objects();
    return manager != nullptr ? manager->FindObject(mVehicles[size_t(slot)]) : nullptr;
}

int PlatoonBase::FindVehicleSlot(ObjectId vehicle) const
{
    // Empty slots hold kNoObjectId too, so without this test the search would return the first
    // empty slot as a member's.
    if (vehicle == kNoObjectId)
        return -1;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (mVehicles[size_t(slot)] == vehicle)
            return slot;
    return -1;
}

int PlatoonBase::CountLiveVehicles() const
{
    int count = 0;
    // Walks every slot rather than trusting mVehicleCount, so gaps do no harm: live vehicles in
    // slots 0 and 3 alone give 2.
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        count += IsLive(GetVehicle(slot)) ? 1 : 0;
    return count;
}
