#include "units/ArtilleryOrder.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "units/OrderFields.h"
#include "units/PlatoonVoice.h"
#include "units/Unit.h"

namespace {

// Firing lasts 25 s, give or take 5.
constexpr float kFireTime = 25.0f;
constexpr float kFireTimeSpread = 5.0f;

Unit* FindPlatoon(ObjectId id)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    return objects != nullptr ? objects->FindUnit(id) : nullptr;
}

} // namespace

ArtilleryOrder::ArtilleryOrder()
{
    mTypeCode = kType;
}

ArtilleryOrder::ArtilleryOrder(ObjectId unit, const Vector3& target) : mUnitId(unit)
{
    mTypeCode = kType;
    const Unit* platoon = FindPlatoon(unit);
    if (platoon == nullptr)
        return;
    mTimeLeft = PlatoonVoice::GameRandom().Around(kFireTime, kFireTimeSpread);
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
        if (GameObject* vehicle = platoon->GetVehicle(slot);
            vehicle != nullptr && (vehicle->mPosition - target).LengthSquared() >= kMinRangeSquared) {
            MessageArg point;
            point.SetVector3(target);
            SendObjectMessage(vehicle, kSymbolFire, point, MessageArg());
        }
    mValid = true;
}

void ArtilleryOrder::Stop()
{
    if (const Unit* platoon = FindPlatoon(mUnitId))
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
            if (GameObject* vehicle = platoon->GetVehicle(slot))
                SendObjectMessage(vehicle, kSymbolCancel, MessageArg(), MessageArg());
    if (!mFinished)
        mValid = false;
}

ORDER_RECORD_FORMS(ArtilleryOrder, Order)

VehicleFireOrder::VehicleFireOrder()
{
    mTypeCode = kType;
}

VehicleFireOrder::VehicleFireOrder(ObjectId vehicle, const Vector3& target) : mVehicleId(vehicle)
{
    mTypeCode = kType;
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    Actor* actor = objects != nullptr ? objects->FindActor(vehicle) : nullptr;
    if (actor == nullptr)
        return;
    MessageArg point;
    point.SetVector3(target);
    SendObjectMessage(actor, kSymbolTargetPosition, point, MessageArg());
    mValid = true;
}

void VehicleFireOrder::Complete()
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (Actor* actor = objects != nullptr ? objects->FindActor(mVehicleId) : nullptr)
        SendObjectMessage(actor, kSymbolDropTarget, MessageArg(), MessageArg());
    mFinished = true;
}

ORDER_RECORD_FORMS(VehicleFireOrder, Order)
