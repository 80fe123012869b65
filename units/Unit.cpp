#include "units/Unit.h"

#include "app/GameApp.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"

Unit::~Unit()
{
    if (ObjectManager* manager = GetManager())
        manager->GetUnitRegistry().Remove(this);
}

void Unit::Register()
{
    const bool wasRegistered = mRegistered;
    GameObject::Register();
    if (!wasRegistered && mRegistered)
        if (ObjectManager* manager = GetManager())
            manager->GetUnitRegistry().Insert(mId, this);
}

GameObject* Unit::GetVehicle(int slot) const
{
    if (slot < 0 || slot >= kMaxVehicles || mVehicles[size_t(slot)] == kNoObjectId)
        return nullptr;
    const ObjectManager* manager = gGameApp.mObjectManager.get();
    return manager != nullptr ? manager->FindObject(mVehicles[size_t(slot)]) : nullptr;
}

int Unit::FindVehicleSlot(ObjectId vehicle) const
{
    if (vehicle == kNoObjectId)
        return -1;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (mVehicles[size_t(slot)] == vehicle)
            return slot;
    return -1;
}

int Unit::CountLiveVehicles() const
{
    int count = 0;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const GameObject* vehicle = GetVehicle(slot); vehicle != nullptr && vehicle->IsActive()) {
            const bool destroyed = vehicle->HasKind(kKindPhysicalObject) &&
                                   static_cast<const PhysicalObject*>(vehicle)->mDamageState == PhysicalObject::kDestroyed;
            count += destroyed ? 0 : 1;
        }
    return count;
}

void Unit::UpdateEngineSound(bool selected)
{
    mEngineSoundOn = selected ? 1 : 0;
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        GameObject* vehicle = GetVehicle(slot);
        if (vehicle == nullptr || !vehicle->HasKind(kKindActor))
            continue;
        auto* actor = static_cast<Actor*>(vehicle);
        if (selected)
            actor->UpdateEngineSound();
        else
            actor->StopEngineSound();
    }
}

int Unit::CountVehicles() const
{
    int count = 0;
    for (ObjectId id : mVehicles)
        count += id != kNoObjectId ? 1 : 0;
    return count;
}
