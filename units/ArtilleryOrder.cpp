/*
 * Runs two orders that act by sending messages to vehicles. The platoon order sends the target
 * point to its members when built, then each update holds them still and counts down a random
 * firing time, until it completes itself and reports that. The vehicle order hands one vehicle a
 * target when built and has it dropped on completion. Both keep ids, not pointers, and look the
 * object up at each use, since it may be gone by then. An order whose unit was not found when it
 * was built stays invalid.
 */
#include "units/ArtilleryOrder.h"

#include <istream>
#include <ostream>

#include <cmath>

#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "units/OrderFields.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"

namespace {

// Firing lasts 25 s, give or take 5.
constexpr float kFireTime = 25.0f;
constexpr float kFireTimeSpread = 5.0f;

} // namespace

ArtilleryOrder::ArtilleryOrder(BattleParts& battle) : Order(battle)
{
    mTypeCode = kType;
}

ArtilleryOrder::ArtilleryOrder(BattleParts& battle, ObjectId unit, const Vector3& target) : Order(battle), mUnitId(unit)
{
    mTypeCode = kType;
    if (FindPlatoon(GetBattle(), unit) == nullptr)
        return;
    mTimeLeft = GetBattle().Random().Around(kFireTime, kFireTimeSpread);
    MessageArg point;
    point.SetVector3(target);
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const Unit* platoon = FindPlatoon(GetBattle(), unit);
        if (platoon == nullptr)
            break;
        // Compares squared lengths, which saves a root: the limit of 2500 is 50 units. A vehicle
        // 30 away (900) gets no fire order; one at exactly 50 does.
        if (GameObject* vehicle = platoon->GetVehicle(slot);
            vehicle != nullptr && (vehicle->mPosition - target).LengthSquared() >= kMinRangeSquared)
            SendObjectMessage(vehicle, VehicleSymbol::kFireOrder, point, MessageArg());
    }
    // Set once the platoon was found, even if every member was too close to fire.
    mValid = true;
}

void ArtilleryOrder::SendToMembers(int32_t symbol, const MessageArg& a) const
{
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        // A message may take the platoon away.
        const Unit* platoon = FindPlatoon(GetBattle(), mUnitId);
        if (platoon == nullptr)
            return;
        if (GameObject* vehicle = platoon->GetVehicle(slot))
            SendObjectMessage(vehicle, symbol, a, MessageArg());
    }
}

void ArtilleryOrder::Update(float elapsed)
{
    // Tested before the subtraction, so the order ends one update after the time runs out: 0.02
    // left less 0.05 gives -0.03, and the next call completes it.
    if (mTimeLeft < 0.0f) {
        Complete();
        return;
    }
    // The vehicles hold still while they fire.
    const Vector3 still;
    MessageArg velocity;
    // The message refers to the local vector, which therefore has to outlive the send below.
    velocity.SetVector3Ref(&still);
    SendToMembers(ObjectSymbol::kWorldVelocity, velocity);
    mTimeLeft -= elapsed;
}

void ArtilleryOrder::Complete()
{
    // Sent on every call, even when the order is already finished; only the reporting below
    // happens once.
    SendToMembers(VehicleSymbol::kCancel, MessageArg());
    if (mFinished)
        return;
    // Set before the event and the voice, so a call that comes back here during them does not
    // report twice.
    mFinished = true;
    if (const Unit* platoon = FindPlatoon(GetBattle(), mUnitId)) {
        QueueOrderCompletedEvent(*platoon);
        PlatoonVoice::Report(*platoon, [this] { return PlatoonVoice::WorkDone(GetBattle(), "ad#.wav"); });
    }
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnOrdersChanged();
}

void ArtilleryOrder::Stop()
{
    SendToMembers(VehicleSymbol::kCancel, MessageArg());
    if (!mFinished) {
        // A stopped order becomes invalid rather than finished, so no completion event or voice
        // follows.
        mValid = false;
        if (InterfaceObserver* ui = GetInterfaceObserver())
            ui->OnOrdersChanged();
    }
}

// The time must be finite because a NaN is never below zero, and Update would then never complete
// the order.
bool ArtilleryOrder::CheckRecord() const
{
    // The loader's blank order names no platoon: it is not valid and never runs.
    return Order::CheckRecord() && (mUnitId != kNoObjectId || !mValid) &&
           !NamesOtherKind(GetBattle(), mUnitId, kKindUnit) && std::isfinite(mTimeLeft);
}

ORDER_RECORD_FORMS(ArtilleryOrder)

VehicleFireOrder::VehicleFireOrder(BattleParts& battle) : Order(battle)
{
    mTypeCode = kType;
}

VehicleFireOrder::VehicleFireOrder(BattleParts& battle, ObjectId vehicle, const Vector3& target)
    : Order(battle), mVehicleId(vehicle)
{
    mTypeCode = kType;
    const ObjectManager* objects = GetBattle().Objects();
    Actor* actor = objects != nullptr ? objects->FindActor(vehicle) : nullptr;
    if (actor == nullptr)
        return;
    MessageArg point;
    point.SetVector3(target);
    SendObjectMessage(actor, VehicleSymbol::kTargetPosition, point, MessageArg());
    mValid = true;
}

// Finishes even when the vehicle no longer exists; there is then just nobody to tell.
void VehicleFireOrder::Complete()
{
    const ObjectManager* objects = GetBattle().Objects();
    if (Actor* actor = objects != nullptr ? objects->FindActor(mVehicleId) : nullptr)
        SendObjectMessage(actor, VehicleSymbol::kDropTarget, MessageArg(), MessageArg());
    mFinished = true;
}

bool VehicleFireOrder::CheckRecord() const
{
    return Order::CheckRecord() && (mVehicleId != kNoObjectId || !mValid) &&
           !NamesOtherKind(GetBattle(), mVehicleId, kKindActor);
}

ORDER_RECORD_FORMS(VehicleFireOrder)
