/*
 * Drives one vehicle through a battle: each update runs the front order or follows a planned path
 * to the goal, turns the vehicle, refreshes what it can see when a report is due, and fires at its
 * target. The vehicle is held by id and looked up again between steps, because a message sent on
 * the way may have removed it. Driving passes from path following to steering, is bent by
 * collision avoidance and leaves as a drive message. Sightings are kept in a map from object id to
 * time, and the platoon hears of each gain and loss once the map is up to date. A saved controller
 * holds its orders first and its own fields after them, and those fields are read completely and
 * checked before they replace the live ones.
 */
#include "units/VehicleController.h"

#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/DynamicArray.h"
#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/RBTree.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/Weapon.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "units/ArtilleryOrder.h"
#include "objects/CommanderProfiles.h"
#include "units/OrderController.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// The first report falls within this many seconds.
constexpr float kFirstReportWindow = 12.0f;
// Script event of a vehicle opening fire on an object.
constexpr int kFireEvent = 8;
// A plan is skipped when the goal lies within this many steering speeds (squared).
constexpr float kCloseSpeeds = 3.0f;
// Vehicles of this category hold their kind-2 weapons for soft targets.
constexpr int32_t kSoftTargetCategory = 7;
// Smallest record of one contact: binary id and time; text "0,\n0".
constexpr int64_t kBinaryContactBytes = 8;
constexpr int64_t kTextContactBytes = 4;

bool IsAir(const GameObject& object)
{
    return object.HasKind(kKindRotaryWing) || object.HasKind(kKindFixedWing);
}

MessageArg Float(float value)
{
    MessageArg arg;
    arg.SetFloat(value);
    return arg;
}

// Whether a kind-2 weapon of the shooter may fire at the target.
bool GuidedMayFireAt(const Actor& shooter, const GameObject& target)
{
    // Tested before the rotary-wing case, so a rotary-wing shooter of this category is bound by it
    // too: it may fire at aircraft, but not at tracked or wheeled vehicles or structures.
    if (shooter.GetVehicleCategory() == kSoftTargetCategory)
        return !target.HasKind(kKindTracked) && !target.HasKind(kKindWheeled) && !target.HasKind(kKindStructure);
    if (shooter.HasKind(kKindRotaryWing))
        return true;
    // The remaining shooters are refused both kinds of aircraft and may fire at the rest.
    return !target.HasKind(kKindRotaryWing) && !target.HasKind(kKindFixedWing);
}

} // namespace

// Draws the first report time at random, so controllers made together come due in different
// frames. The time is compared with the battle clock itself, not with the age of the controller:
// one made when the clock stands at 40 is already past any draw from 0 to 12 and reports in its
// first full update.
VehicleController::VehicleController(BattleParts& battle, ObjectId vehicle)
    : VehicleController(battle, vehicle, battle.Random().Range(0.0f, kFirstReportWindow))
{
}

VehicleController::VehicleController(BattleParts& battle, ObjectId vehicle, float reportTime)
    : OrderController(battle), mReportTime(reportTime), mVehicleId(vehicle)
{
    // The goal starts at the vehicle's own position, so a controller without orders keeps it
    // standing instead of sending it to a default point. If the object can't be found, mGoal keeps
    // its default value.
    const ObjectManager* objects = GetBattle().Objects();
    if (const GameObject* object = objects != nullptr ? objects->FindObject(vehicle) : nullptr)
        mGoal = Vector2(object->mPosition.x, object->mPosition.y);
}

VehicleController::VehicleController(ObjectId vehicle) : VehicleController(CurrentBattle(), vehicle) {}

VehicleController::VehicleController(ObjectId vehicle, float reportTime)
    : VehicleController(CurrentBattle(), vehicle, reportTime)
{
}

std::unique_ptr<VehicleDriver> MakeVehicleDriver(BattleParts& battle, ObjectId vehicle)
{
    return std::make_unique<VehicleController>(battle, vehicle);
}

std::unique_ptr<VehicleDriver> MakeVehicleDriver(BattleParts& battle, ObjectId vehicle, float reportTime)
{
    // With a given time no random number is drawn here, unlike in the overload above.
    return std::make_unique<VehicleController>(battle, vehicle, reportTime);
}

// Every driver is a VehicleController: MakeVehicleDriver above is the only maker.
VehicleController* Actor::GetController() const
{
    return static_cast<VehicleController*>(mController.get());
}

// Returns null when there is no object manager or the id no longer names an actor. Callers test
// the result each time and don't keep the pointer across messages.
Actor* VehicleController::FindVehicle() const
{
    const ObjectManager* objects = GetBattle().Objects();
    return objects != nullptr ? objects->FindActor(mVehicleId) : nullptr;
}

// Points the controller at another vehicle and sets mActive, without which Update returns at once.
// An id that names no actor changes neither the old binding nor the flag.
void VehicleController::BindVehicle(ObjectId id)
{
    const ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr || objects->FindActor(id) == nullptr)
        return;
    mVehicleId = id;
    mActive = true;
}

// ---- Messages ----

bool VehicleController::HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // Counts only the fire order as handled here. The base class is asked about each symbol as
    // well, so a goal message returns whatever the base class answers.
    int result = 0;
    if (symbol == VehicleSymbol::kGoal) {
        if (const Vector2* goal = a.GetVector2()) {
            mGoal = *goal;
            // Index 0 means that no leg of a path is under way, so the next FollowPath plans for
            // the new goal instead of finishing the old route.
            mWaypointIndex = 0;
        }
    } else if (symbol == VehicleSymbol::kFireOrder) {
        StopForFireOrder(a);
        result = 1;
    }
    return (result + (OrderController::HandleMessage(symbol, a, b) ? 1 : 0)) != 0;
}

void VehicleController::StopForFireOrder(const MessageArg& a)
{
    // Halts the vehicle by making its present position its goal, tells the platoon that its order
    // is over, and then replaces the vehicle's own orders with a fire order if a point was given.
    Actor* vehicle = FindVehicle();
    if (vehicle == nullptr)
        return;
    // Copied first: the messages below may come back here.
    const ObjectId vehicleId = vehicle->mId;
    const ObjectId platoonId = vehicle->mUnitId;
    const bool hasPoint = a.GetVector3() != nullptr;
    const Vector3 point = hasPoint ? *a.GetVector3() : Vector3();
    MessageArg here;
    here.SetVector2(Vector2(vehicle->mPosition.x, vehicle->mPosition.y));
    SendObjectMessage(GetBattle(), vehicleId, VehicleSymbol::kGoal, here, MessageArg());
    SendObjectMessage(GetBattle(), platoonId, PlatoonSymbol::kOrderOver, MessageArg(), MessageArg());
    // The two messages may have removed the vehicle or changed what it can do. Both have gone out
    // by now, so the old move ends even when the fire order turns out not to be available.
    vehicle = FindVehicle();
    if (vehicle == nullptr || !vehicle->IsActionAvailable(VehicleSymbol::kFireOrder))
        return;
    StopAndClear();
    // Without a point there is nothing to fire at: the vehicle only stops.
    if (hasPoint)
        AppendOrder(std::make_unique<VehicleFireOrder>(GetBattle(), vehicleId, point));
}

// ---- Update ----

void VehicleController::Update(float dt)
{
    // The order of the steps matters: orders or the path move the vehicle first, then it is
    // turned, then its contacts are refreshed, and firing comes last so that it works with the
    // newest state.
    if (!mActive)
        return;
    Actor* vehicle = FindVehicle();
    if (vehicle == nullptr)
        return;
    // A wreck doesn't drive, turn or fire, but its contacts still age out, so the platoon is told
    // of each one that lapses.
    if (vehicle->mDamageState == PhysicalObject::kDestroyed) {
        ForgetOldContacts(*vehicle, GetBattle().Time());
        return;
    }
    RunOrders(dt, *vehicle);
    // Running orders may have removed the vehicle. A fixed-wing one stops here: its orders and
    // path have been served, but the turning, reporting and firing below are not for it.
    vehicle = FindVehicle();
    if (vehicle == nullptr || vehicle->HasKind(kKindFixedWing))
        return;
    const Unit* platoon = FindPlatoon(GetBattle(), vehicle->mUnitId);
    if (platoon == nullptr)
        return;
    Face(*vehicle, *platoon);
    const float now = GetBattle().Time();
    // The next report is counted from now and not from the missed due time, so a long frame leads
    // to one report instead of several in a row.
    if (mReportTime < now) {
        mReportTime = now + kReportInterval;
        if (MessageHub* hub = MessageHubOf(GetBattle()))
            hub->SendToForce(vehicle->mOwner, ForceSymbol::kReport, MessageArg(uint32_t(vehicle->mId)), MessageArg());
        const BattleRules* rules = BattleRulesOf(GetBattle());
        if (ForceState* force = rules != nullptr ? rules->GetForce(vehicle->mOwner) : nullptr)
            UpdateContacts(*force);
    }
    // The report and the contact messages may have removed the vehicle or moved it to another
    // platoon, so both are found again before firing.
    vehicle = FindVehicle();
    platoon = vehicle != nullptr ? FindPlatoon(GetBattle(), vehicle->mUnitId) : nullptr;
    if (vehicle != nullptr && platoon != nullptr)
        Engage(*vehicle, *platoon);
}

void VehicleController::ForgetOldContacts(Actor& vehicle, float now)
{
    // Taken out first and told after: the messages may reach this map.
    std::vector<ObjectId> lost;
    // A contact is kept up to and including its time plus kContactMemory and goes only after that.
    // Nothing here renews the time, so the contacts of a wreck run out one by one.
    for (auto it = mContacts.begin(); it != mContacts.end();) {
        if (now > it->second + kContactMemory) {
            lost.push_back(it->first);
            it = mContacts.erase(it);
        } else {
            ++it;
        }
    }
    // Copied before the first message, since the vehicle behind the reference may not outlast it.
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId platoonId = vehicle.mUnitId;
    for (ObjectId id : lost)
        SendObjectMessage(GetBattle(), platoonId, PlatoonSymbol::kContactLost, MessageArg(uint32_t(id)),
                          MessageArg(uint32_t(vehicleId)));
}

void VehicleController::RunOrders(float dt, Actor& vehicle)
{
    // Does one thing per frame: runs the front order, drops it when it is invalid or finished, or
    // follows the path when there is none. An order queued behind a dropped one therefore gets its
    // first turn in the next update.
    const Order* front = GetFrontOrder();
    if (front == nullptr) {
        FollowPath(vehicle);
        return;
    }
    if (front->IsValid() && !front->IsFinished())
        RunFrontOrder(dt);
    else
        DropFrontOrder();
}

void VehicleController::Face(Actor& vehicle, const Unit& platoon)
{
    // The platoon's heading is the default. A vehicle with a valid target faces it instead unless
    // it is wheeled or fixed-wing, and one that is held turns to its target only if it is
    // rotary-wing.
    float facing = platoon.mHeading;
    if (!vehicle.HasKind(kKindWheeled) && !vehicle.HasKind(kKindFixedWing) && vehicle.mTarget.IsValid() &&
        (vehicle.HasKind(kKindRotaryWing) || !vehicle.IsHeld())) {
        const Vector3 target = vehicle.mTarget.GetPosition();
        // The angle is in radians, counted from the x axis: a target offset by (10, 10) gives
        // atan2(10, 10), about 0.785.
        facing = std::atan2(target.y - vehicle.mPosition.y, target.x - vehicle.mPosition.x);
    }
    // Sent only when the wanted heading differs, so a vehicle that keeps its facing causes no
    // message each frame.
    if (facing != vehicle.mDesiredHeading)
        SendObjectMessage(GetBattle(), vehicle.mId, VehicleSymbol::kDesiredHeading, Float(facing), MessageArg());
}

void VehicleController::DropTarget(const Actor& vehicle, const Unit& platoon)
{
    // Both ids are read before the first message, because either message may change or remove the
    // vehicle. The platoon is told which target was lost before the vehicle is told to let go of
    // it.
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId targetId = vehicle.GetTargetId();
    SendObjectMessage(GetBattle(), platoon.mId, PlatoonSymbol::kTargetLost, MessageArg(uint32_t(targetId)),
                      MessageArg(uint32_t(vehicleId)));
    SendObjectMessage(GetBattle(), vehicleId, VehicleSymbol::kDropTarget, MessageArg(), MessageArg());
}

void VehicleController::Engage(Actor& vehicle, const Unit& platoon)
{
    // An id left behind by a target that is no longer valid is cleared through DropTarget, so the
    // platoon hears of it. With no id there is nothing to drop.
    if (!vehicle.mTarget.IsValid()) {
        if (vehicle.GetTargetId() != kNoObjectId)
            DropTarget(vehicle, platoon);
        return;
    }
    const MessageHub* arbiter = MessageHubOf(GetBattle());
    const BattleRules* rules = BattleRulesOf(GetBattle());
    const ForceState* force = rules != nullptr ? rules->GetForce(vehicle.mOwner) : nullptr;
    // A force that isn't computer-controlled may fire at any time, while a computer-controlled one
    // waits for the hub's mFireEnabled. With neither a hub nor a force, nobody fires.
    const bool fireAllowed =
        (arbiter != nullptr && arbiter->mFireEnabled != 0) || (force != nullptr && force->mComputerControlled == 0);
    if (!fireAllowed)
        return;
    const Vector3 point = vehicle.mTarget.GetPosition();
    // Comes before the rules of engagement, so a target out of reach of all weapons is dropped
    // even by a platoon that holds its fire.
    if (!vehicle.AnyWeaponInRange(point)) {
        DropTarget(vehicle, platoon);
        return;
    }
    // Holds fire but keeps the target, so Face goes on turning the vehicle towards it.
    if (platoon.mRulesOfEngagement == 3)
        return;
    // Ids, target and aim point are fixed once for all slots, since the messages in the loop may
    // change the vehicle or its target.
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId platoonId = platoon.mId;
    const bool objectTarget = !vehicle.mTarget.mIsPosition;
    const ObjectId targetId = vehicle.mTarget.mObjectId;
    const ObjectManager* objects = GetBattle().Objects();
    for (int slot = 0; slot < Actor::kWeaponSlots; ++slot) {
        // Re-found each time: a message may have taken the vehicle or its weapons away.
        Actor* shooter = FindVehicle();
        if (shooter == nullptr)
            return;
        Weapon* weapon = shooter->GetWeapon(slot);
        // A slot that is empty, not ready or unable to reach the point is passed over, and the
        // others still get their turn in the same update.
        if (weapon == nullptr || !weapon->IsReadyToFire() || !weapon->CanReach(point))
            continue;
        if (objectTarget) {
            GameObject* target = objects != nullptr ? objects->FindObject(targetId) : nullptr;
            // Only a guided missile needs the target to be there still. Other kinds are sent the
            // target's id even if an earlier slot has just destroyed it.
            if (weapon->mKind == Weapon::kGuidedMissile && (target == nullptr || !GuidedMayFireAt(*shooter, *target)))
                continue;
            SendObjectMessage(GetBattle(), weapon->mId, WeaponSymbol::kFireAt, MessageArg(uint32_t(targetId)),
                              MessageArg());
            // Re-found: the shot may have destroyed the target.
            target = objects != nullptr ? objects->FindObject(targetId) : nullptr;
            // A negative entry means that the target has no script for being fired at, and so does
            // a target that is gone. Otherwise the script is queued once for each weapon that
            // fires.
            if (const int32_t program = target != nullptr ? target->GetScriptEntry(kFireEvent) : -1;
                program >= 0 && arbiter != nullptr) {
                auto task = std::make_unique<ScriptTask>();
                task->mProgramIndex = program;
                task->mParameters = {targetId, platoonId, targetId};
                MessageHubOf(GetBattle())->QueueScriptEvent(std::move(task));
            }
            // The shot gives the shooter away: the target's platoon gains it as a contact. No
            // vehicle saw it, so kNoObjectId stands where UpdateContacts names the observer.
            if (target != nullptr)
                SendObjectMessage(GetBattle(), target->mUnitId, PlatoonSymbol::kContactGained,
                                  MessageArg(uint32_t(vehicleId)), MessageArg(uint32_t(kNoObjectId)));
        } else {
            // A target that is a bare position is fired at by shells alone. The other kinds stay
            // silent.
            if (weapon->mKind != Weapon::kShell)
                continue;
            SendObjectMessage(GetBattle(), weapon->mId, WeaponSymbol::kFire, MessageArg(uint32_t(targetId)),
                              MessageArg());
        }
        shooter = FindVehicle();
        if (shooter == nullptr)
            return;
        // Checked after each shot, so the remaining weapons don't go on firing at a target that
        // this one has just removed.
        if (!shooter->mTarget.IsValid() && shooter->GetTargetId() != kNoObjectId) {
            DropTarget(*shooter, platoon);
            return;
        }
    }
}

// ---- Driving ----

float VehicleController::SteeringSpeed(const Actor& vehicle)
{
    // The result serves as a distance as well: NeedsPath and SteerTowards compare it with the way
    // left to the goal.
    return vehicle.mMaxSpeed * GameSpeedScale();
}

void VehicleController::FollowPath(Actor& vehicle)
{
    // Chooses the point to head for. An index above 0 is a leg of the stored path under way, and 0
    // means going straight to the goal or planning a new path when the way isn't clear.
    const Vector2 p(vehicle.mPosition.x, vehicle.mPosition.y);
    int32_t k = mWaypointIndex;
    // A path shorter than the index (never saved so) plans again.
    if (k < 0 || k >= mPath.GetPointCount())
        k = 0;
    // A reached waypoint moves the index on, but the last point is not taken as a leg. In a path
    // of 5 points, reaching point 3 makes k 4, which is the last index, so k falls back to 0 and
    // the way to the goal is judged afresh.
    if (k > 0 && (mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared) {
        ++k;
        if (k > kWaypointsPerPlan || k >= mPath.GetPointCount() - 1)
            k = 0;
    }
    Vector2 target = mGoal;
    if (k > 0) {
        target = mPath.GetPoint(k);
    } else if (NeedsPath(p, mGoal, vehicle) && GetBattle().Terrain() != nullptr) {
        const bool found = GetBattle().Terrain()->FindPath(p, mGoal, mPath, IsAir(vehicle), vehicle.mOwner);
        const int count = found ? mPath.GetPointCount() : 0;
        // Starts past point 0, the start, and skips points already reached as well as those on a
        // straight line between their neighbours. For (0, 0), (10, 0), (20, 0) the two vectors at
        // the middle point are (-10, 0) and (10, 0), their cross product is 0, and the vehicle
        // heads for the third point. Stopping before the last point keeps k + 1 inside the path.
        k = 1;
        while (k < count - 1 && ((mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared ||
                                 Vector2::CrossSign(mPath.GetPoint(k - 1) - mPath.GetPoint(k),
                                                    mPath.GetPoint(k + 1) - mPath.GetPoint(k)) == 0))
            ++k;
        // Without a plan (none found, or the start alone) the vehicle heads straight for the goal.
        if (k >= count || (mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared)
            k = 0;
        else
            target = mPath.GetPoint(k);
    }
    // Stored before steering, because the drive message may lead to a new goal that resets the
    // index, and a later store would overwrite that reset.
    mWaypointIndex = k;
    SteerTowards(vehicle, p, target);
}

void VehicleController::SteerTowards(Actor& vehicle, const Vector2& p, const Vector2& target)
{
    // Turns the way to the target into a drive vector. With a steering speed of 10, a target 40
    // away is scaled by 10 / 40 to a length of 10, and one 6 away is halved to 3, so the vehicle
    // slows as it arrives. Within kStopDistance the vector is zero. Lengths are approximate, so
    // the speed limit is too.
    Vector2 v = target - p;
    const float d = v.ApproxLength();
    const float s = SteeringSpeed(vehicle);
    if (d <= kStopDistance)
        v = Vector2();
    else if (d < s)
        v *= 0.5f;
    else if (d > s)
        v *= s / d;
    // Works on the vector in place. A zero vector passes unchanged, so a vehicle that has arrived
    // isn't pushed about by its neighbours.
    AvoidCollisions(v);
    SendObjectMessage(GetBattle(), vehicle.mId, VehicleSymbol::kDrive, Float(v.x), Float(v.y));
}

bool VehicleController::NeedsPath(const Vector2& p, const Vector2& goal, const Actor& vehicle)
{
    // Decides whether a path must be planned or a straight line will do. The cheap distance test
    // comes first and the polygon searches last.
    const float s = SteeringSpeed(vehicle);
    // The factor applies to the squared distance: with a steering speed of 10 the limit is 3 * 100
    // = 300, a distance of about 17.3.
    if ((goal - p).LengthSquared() <= kCloseSpeeds * s * s)
        return false;
    const bool fixedWing = vehicle.HasKind(kKindFixedWing);
    TerrainEngine* terrain = vehicle.GetBattle().Terrain();
    if (terrain == nullptr)
        return !fixedWing;
    const ContainmentInfo& area = IsAir(vehicle) ? terrain->GetAirContainment() : terrain->GetLandContainment();
    int polygon = -1;
    int other = -1;
    // From a start inside no polygon, a plan is wanted only if the goal lies in none either, and
    // not for a fixed-wing vehicle.
    if (!area.FindPolygon(p, polygon))
        return !fixedWing && !area.FindPolygon(goal, other);
    // A clear straight segment makes a plan needless, whatever the kind of vehicle.
    if (area.IsSegmentClear(polygon, p, goal))
        return false;
    // For a platoon flagged mHeightHigh the goal alone decides: a plan is made when it lies in no
    // polygon.
    if (const PlatoonBase* platoon = vehicle.GetPlatoon(); platoon != nullptr && platoon->mHeightHigh)
        return !area.FindPolygon(goal, other);
    if (fixedWing)
        return false;
    return !area.FindNeighbourPolygon(p, polygon, other);
}

// ---- Senses ----

namespace {

// The commander's speciality that suits the vehicle.
bool CommanderSuits(int32_t kind, const Actor& vehicle)
{
    // Category 7 is split by its running gear: with wheels it suits kind 0, with tracks kind 1. An
    // unknown kind suits no vehicle, so it earns no bonus.
    const int32_t category = vehicle.GetVehicleCategory();
    switch (kind) {
    case 0: return category == 2 || (category == 7 && vehicle.HasKind(kKindWheeled));
    case 1: return category == 0 || category == 1 || category == 3 || (category == 7 && vehicle.HasKind(kKindTracked));
    case 2: return category == 4;
    case 3: return category == 5 || vehicle.HasKind(kKindBridgelayer);
    default: return false;
    }
}

// The platoon's bit in its force's spotted masks (its unit slot); none outside slots 0-15.
uint32_t SlotBit(uint32_t slot)
{
    // Slot 3 gives 8. A result of 0 takes nothing out of a mask, so the caller then counts each
    // sighting in it as somebody else's.
    return slot < uint32_t(ForceState::kUnitSlots) ? 1u << slot : 0u;
}

// The vehicle's member bit in the platoon's contact masks; none for a vehicle without a slot.
uint32_t MemberBit(int slot)
{
    return slot >= 0 && slot < Unit::kMaxVehicles ? 1u << slot : 0u;
}

// How far the direction lies off the facing, in [0, pi]; no number for a facing that is none.
float AngleOff(float direction, float facing)
{
    // The remainder takes out full turns: direction 3.0 and facing -3.0 differ by 6.0, which
    // becomes about -0.283 and then 0.283. If the facing isn't a number the result isn't one
    // either, and it fails each cone test.
    return std::fabs(std::remainder(direction - facing, kTwoPi));
}

// Scratch arrays of the contact update, kept between calls. Each call takes them out while it runs.
struct SightScratch {
    std::vector<std::pair<ObjectId, float>> mCandidates;
    std::vector<std::pair<ObjectId, float>> mSeen;
    std::vector<ObjectId> mLost;
    std::vector<ObjectId> mGained;
};

SightScratch& Scratch()
{
    static SightScratch scratch;
    return scratch;
}

} // namespace

void VehicleController::UpdateContacts(ForceState& force)
{
    ObjectManager* objects = GetBattle().Objects();
    const BattleRules* rules = BattleRulesOf(GetBattle());
    const Actor* vehicle = FindVehicle();
    const Unit* platoon = vehicle != nullptr ? FindPlatoon(GetBattle(), vehicle->mUnitId) : nullptr;
    if (objects == nullptr || platoon == nullptr)
        return;
    const Vector3 at = vehicle->mPosition;
    const float now = GetBattle().Time();

    SightScratch& scratch = Scratch();
    // Moved out of the shared storage, so a nested call finds arrays that aren't being walked
    // here.
    std::vector<std::pair<ObjectId, float>> candidates = std::move(scratch.mCandidates);
    candidates.clear();
    force.CollectObjectsNear(candidates, at, kCandidateRange * kCandidateRange);

    const Weapon* first = vehicle->mWeaponCount > 0 ? vehicle->GetWeapon(0) : nullptr;
    const float facing = first != nullptr ? first->GetMountAngle() - vehicle->mHeading : vehicle->mHeading;

    float f = vehicle->GetDetectionValue();
    const bool longRange = (vehicle->mEquipment & Actor::kEquipRadar) != 0 && !vehicle->mListed;
    if (longRange)
        f *= 1.5f;
    // The faction is checked against 1 to kSideCount before it is used to fetch the side's record.
    // Outside that range the commander has no effect.
    const bool hasSide = rules != nullptr && force.mFaction >= 1 && force.mFaction <= BattleRules::kSideCount;
    if (const SideRecord* side = hasSide ? rules->GetSideRecord(force.mFaction) : nullptr;
        side != nullptr && force.mCommanderEffects != 0) {
        const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, platoon->mCommanderIndex);
        const float rating = std::isfinite(profile.mRating3) ? profile.mRating3 : 0.0f;
        // A rating of 3 leaves the sensor value as it is, since (3 + 2) * 0.2 = 1. A rating of 0,
        // also used for one that isn't finite, cuts it to 0.4. A suitable commander rated 4 gives
        // 1.2 * 1.3 = 1.56.
        f = (rating + 2.0f) * f * 0.2f;
        if (CommanderSuits(profile.mKind, *vehicle))
            f *= 1.3f;
    }

    // These two bits let the sighting test below leave out the vehicle's own report: platoonBit
    // picks its platoon out of the force's mask, memberBit the vehicle out of the platoon's mask.
    const uint32_t platoonBit = SlotBit(force.FindUnitSlot(platoon->mId));
    const uint32_t memberBit = MemberBit(platoon->FindVehicleSlot(vehicle->mId));
    const bool localTeam = rules != nullptr && force.mTeam == rules->GetLocalTeam();
    const DynamicArray<Actor*>& jammers = objects->GetActorSlots();
    const int32_t vehicleForce = vehicle->mOwner;
    const int32_t platoonForce = platoon->mOwner;
    const bool platoonIsLocal = rules != nullptr && platoonForce == rules->mLocalForce;
    const ForceState* platoonOwner = rules != nullptr ? rules->GetForce(platoonForce) : nullptr;

    std::vector<std::pair<ObjectId, float>> seen = std::move(scratch.mSeen);
    seen.clear();
    for (const auto& [id, time] : candidates) {
        GameObject* object = objects->FindObject(id);
        if (object == nullptr)
            continue;
        Bridge* bridge = object->HasKind(kKindBridge) ? dynamic_cast<Bridge*>(object) : nullptr;
        // An inactive object can't be seen. If it is a bridge, the force's knowledge of it is
        // withdrawn as well.
        if (!object->IsActive()) {
            if (bridge != nullptr)
                bridge->SetKnownTo(vehicleForce, false);
            continue;
        }
        const Vector3 to = object->mPosition - at;
        const float d2 = to.LengthSquared();
        float v = object->GetVisibilityValue();
        bool jammed = false;
        // Distance is measured from the observing vehicle, and several jammers near it halve the
        // value just once. The walk goes on after that, because finding the object itself in the
        // list overrides the halving: from a value of 1, a nearby jammer gives 0.5, but an object
        // that is a jammer itself ends at 2.
        for (int i = jammers.GetSize() - 1; i >= 0; --i) {
            const Actor* jammer = jammers.At(i);
            if (jammer == nullptr)
                continue;
            if (jammer == object) {
                v = 2.0f * object->GetVisibilityValue();
                jammed = false;
                break;
            }
            if (!jammed && (jammer->mPosition - at).LengthSquared() < kJammingSquared) {
                v *= 0.5f;
                jammed = true;
            }
        }
        if (object->HasKind(kKindActor)) {
            const auto* actor = static_cast<const Actor*>(object);
            // Multiplies with the jamming: an object both jammed and camouflaged is left with a
            // quarter of its value, and so is seen from half the distance.
            if (actor->mCamouflaged && actor->mPrepTimer == 0.0f)
                v *= 0.5f;
        }
        const float scale = v * f;
        bool sees = false;
        if (longRange && !jammed) {
            // The long sensor asks for distance alone, with neither a cone nor a line of sight.
            // Under jamming the vehicle falls back on the ordinary test below.
            sees = d2 <= kLongSensorSquared * scale;
        } else {
            uint32_t spotted = 0;
            uint16_t members = 0;
            const bool reported = force.GetSpottedMask(id, spotted);
            // An object already seen by someone else may be spotted in any direction. Another
            // platoon's bit settles that at once. When only this platoon reports it, the member
            // mask shows whether another of its vehicles does, so that a vehicle's own earlier
            // sighting doesn't free it from the cones.
            bool free = reported && (spotted & ~platoonBit) != 0;
            if (!free && reported && spotted == platoonBit && platoon->GetContactMask(id, members))
                free = (uint32_t(members) & ~memberBit) != 0;
            // For the local team, an object in the observer's view counts as pointed out too.
            if (!free && localTeam && GetBattle().GetObserver() != nullptr)
                free = GetBattle().GetObserver()->IsObjectInView(id);
            if (!free) {
                const float off = AngleOff(std::atan2(to.y, to.x), facing);
                // The closer the object, the wider the angle allowed: within the all-round range
                // any direction will do, beyond it the wide cone is needed, and beyond the
                // wide-cone range the narrow one too.
                free = (d2 <= kAllRoundSquared * scale || off <= kWideCone) &&
                       (d2 <= kWideConeSquared * scale || off <= kNarrowCone);
            }
            // The line of sight is asked for last, after the plain arithmetic has ruled out the
            // rest. Without a hub nothing is seen this way.
            sees = free && d2 <= kSightSquared * scale && MessageHubOf(GetBattle()) != nullptr &&
                   MessageHubOf(GetBattle())->HasLineOfSight(vehicle, id);
        }
        if (!sees)
            continue;
        if (bridge != nullptr) {
            // A destroyed bridge is announced while the platoon's force still holds it as known.
            // It is then marked unknown to the vehicle's force, which ends the announcements when
            // both are the same force.
            if (bridge->mDamageState == PhysicalObject::kDestroyed) {
                if (platoonIsLocal && bridge->IsKnownTo(platoonForce)) {
                    std::string voice = "#a_bo.wav";
                    PlatoonVoice::Fill(voice, platoonOwner != nullptr && platoonOwner->mFaction == 2 ? 'c' : 'v');
                    PlatoonVoice::Play(voice);
                }
                bridge->SetKnownTo(vehicleForce, false);
            } else {
                bridge->SetKnownTo(vehicleForce, true);
            }
        }
        seen.emplace_back(id, time);
    }
    scratch.mCandidates = std::move(candidates);

    // The map is brought up to date before anyone hears of it: the messages may reach it.
    std::vector<ObjectId> lost = std::move(scratch.mLost);
    std::vector<ObjectId> gained = std::move(scratch.mGained);
    lost.clear();
    gained.clear();
    // Both lists are walked side by side, which needs ascending ids in each; seen keeps the order
    // in which CollectObjectsNear delivered them. With contacts 4, 7, 9 and seen 7, 12, the walk
    // finds 4 unmatched, 7 matched, and 9 unmatched once next has moved on to 12.
    auto next = seen.begin();
    for (auto it = mContacts.begin(); it != mContacts.end();) {
        while (next != seen.end() && next->first < it->first)
            ++next;
        // Being out of sight isn't enough to lose a contact: its time must have run out as well.
        if ((next == seen.end() || next->first != it->first) && now > it->second + kContactMemory) {
            lost.push_back(it->first);
            it = mContacts.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, time] : seen)
        if (mContacts.emplace(id, time).second)
            gained.push_back(id);
    scratch.mSeen = std::move(seen);

    // Copied before the first message, after which neither the vehicle nor the platoon may be
    // there. The loops walk local lists, so a change to mContacts doesn't disturb them.
    const ObjectId vehicleId = vehicle->mId;
    const ObjectId platoonId = platoon->mId;
    for (ObjectId id : lost)
        SendObjectMessage(GetBattle(), platoonId, PlatoonSymbol::kContactLost, MessageArg(uint32_t(id)),
                          MessageArg(uint32_t(vehicleId)));
    for (ObjectId id : gained)
        SendObjectMessage(GetBattle(), platoonId, PlatoonSymbol::kContactGained, MessageArg(uint32_t(id)),
                          MessageArg(uint32_t(vehicleId)));
    // Only the lists' room goes back: this controller may be gone by now.
    lost.clear();
    gained.clear();
    Scratch().mLost = std::move(lost);
    Scratch().mGained = std::move(gained);
}

// ---- Collision avoidance ----

namespace {

// The lateral push keeps this share of both radii between the vehicles.
constexpr float kClearance = 0.75f;
// The vehicle brakes only above this share of its speed value.
constexpr float kBrakingSpeedShare = 0.2f;
// A goal this near (share of both radii) inside another platoon's vehicle is given up.
constexpr float kOccupiedGoalShare = 0.6f;

bool IsStill(float x, float y)
{
    // Tests each axis by itself, so it marks out a square around zero and not a circle.
    return std::fabs(x) <= PhysicalObject::kStill && std::fabs(y) <= PhysicalObject::kStill;
}

// Aircraft and ground vehicles pass each other.
bool OnOtherLevels(const Actor& a, const Actor& b)
{
    const uint32_t air = kKindRotaryWing | kKindFixedWing;
    const uint32_t ground = kKindTracked | kKindWheeled;
    return ((a.mKindBits & air) != 0 && (b.mKindBits & ground) != 0) ||
           ((a.mKindBits & ground) != 0 && (b.mKindBits & air) != 0);
}

// The neighbours of the avoidance, shared by every controller and refilled by each call.
// Grown in steps larger than any crowd: emptying an array that outgrew its first step gives its
// storage back, which would cost an allocation per vehicle per frame.
DynamicArray<Actor*>& Neighbours()
{
    static DynamicArray<Actor*> neighbours(64);
    return neighbours;
}

} // namespace

float VehicleController::ClosestApproach(const Actor& other, const Vector3& ownVelocity) const
{
    // Returns the time until the two are nearest to each other at steady velocities, negative when
    // that moment has passed. A vehicle at 0 with another at x = 20 closing at 5 gives a relative
    // velocity of -5, a projection of 20 and a time of 4.
    const Actor* vehicle = FindVehicle();
    if (vehicle == nullptr)
        return -1.0f;
    const Vector3 r = other.ToWorld(other.mVelocity) - ownVelocity;
    const float length = r.ApproxLength();
    // Moving alike: no time at all, rather than 0 / 0.
    if (!(length > 0.0f))
        return -1.0f;
    // A relative velocity that is tiny on all three axes leaves this at 0, so the pair is judged
    // by where it stands now and not skipped.
    float projection = 0.0f;
    if (std::fabs(r.x) > PhysicalObject::kStill || std::fabs(r.y) > PhysicalObject::kStill ||
        std::fabs(r.z) > PhysicalObject::kStill)
        projection = (vehicle->mPosition - other.mPosition).Dot(r * FastInverseSqrt(r.LengthSquared()));
    return projection / length;
}

void VehicleController::PredictPositions(const Actor& other, float t, const Vector3& ownVelocity, Vector3& ownAt,
                                         Vector3& otherAt) const
{
    // Moves both along straight lines for the time t. A vehicle that can't be found is taken to
    // stand at the origin.
    const Actor* vehicle = FindVehicle();
    ownAt = (vehicle != nullptr ? vehicle->mPosition : Vector3()) + ownVelocity * t;
    otherAt = other.mPosition + other.ToWorld(other.mVelocity) * t;
}

bool VehicleController::AvoidCollisions(Vector2& steer)
{
    // Finds the neighbour that would be hit soonest and adds a sideways push and a braking part to
    // steer. Returns whether a conflict was found; if not, steer is left as it was.
    if (IsStill(steer.x, steer.y))
        return false;
    const Actor* vehicle = FindVehicle();
    const ObjectManager* objects = GetBattle().Objects();
    if (vehicle == nullptr || objects == nullptr)
        return false;
    const Vector3 w = vehicle->ToWorld(vehicle->mVelocity);
    // The prediction uses the mean of the present velocity and the wanted one, since the vehicle
    // won't take up the new one at once: moving at 10 and told to stop, it is predicted at 5.
    const Vector3 u((w.x + steer.x) * 0.5f, (w.y + steer.y) * 0.5f, w.z);
    const Vector3 at = vehicle->mPosition;
    const float radius = vehicle->mBoundingRadius;

    DynamicArray<Actor*>& neighbours = Neighbours();
    objects->CollectActorsInRadius(neighbours, Vector2(at.x, at.y), kNeighbourRadii * radius);
    const Vector3 a = vehicle->ToWorld(vehicle->mRearPoint);
    const Vector3 b = vehicle->ToWorld(vehicle->mFrontPoint);

    const Actor* best = nullptr;
    // Starts at the horizon and shrinks with each conflict found, so later conflicts are skipped
    // and the earliest one remains.
    float bestTime = kAvoidHorizon;
    for (int i = neighbours.GetSize() - 1; i >= 0; --i) {
        const Actor* other = neighbours.At(i);
        if (other == nullptr || !other->IsActive() || other == vehicle || OnOtherLevels(*vehicle, *other))
            continue;
        const float t = ClosestApproach(*other, u);
        // Written as a negation so that a time that isn't a number is skipped along with negative
        // and late ones.
        if (!(t >= 0.0f && t < bestTime))
            continue;
        Vector3 p;
        Vector3 q;
        PredictPositions(*other, t, u, p, q);
        // A cheap test of the bounding spheres, which spares most far pairs the segment work
        // below.
        if (!SpheresOverlap(p, radius, q, other->mBoundingRadius))
            continue;
        // Each body is treated as its rear-to-front line with a thickness of mHalfSection. These
        // points are offsets from the body's position, so they are added to the predicted
        // positions p and q.
        const Vector3 a2 = other->ToWorld(other->mRearPoint);
        const Vector3 b2 = other->ToWorld(other->mFrontPoint);
        float s = 0.0f;
        float s2 = 0.0f;
        ClosestPointsOnSegments(p + a, b - a, s, q + a2, b2 - a2, s2);
        const Vector3 gap = (p + a + (b - a) * s) - (q + a2 + (b2 - a2) * s2);
        // Half sections of 1.5 and 2 make a reach of 3.5, so the bodies touch when the squared gap
        // is at most 12.25. Comparing squares saves the root.
        const float reach = vehicle->mHalfSection + other->mHalfSection;
        if (gap.LengthSquared() <= reach * reach) {
            best = other;
            bestTime = t;
        }
    }
    if (best == nullptr)
        return false;

    const float both = radius + best->mBoundingRadius;
    // If a vehicle of another platoon covers the goal and this one is close, it stops instead of
    // pressing on towards a place it can't take. With radii 4 and 6 that happens within 0.6 * 10 =
    // 6 of the goal. A member of the same platoon doesn't cause this stop.
    if (best->mUnitId != vehicle->mUnitId &&
        GroundDistanceSquared(best->mPosition, mGoal) < best->mBoundingRadius * best->mBoundingRadius &&
        FastSqrt(GroundDistanceSquared(at, mGoal)) < kOccupiedGoalShare * both) {
        steer = Vector2();
        return true;
    }
    Vector3 p;
    Vector3 q;
    PredictPositions(*best, bestTime, u, p, q);

    // The unit vector square to the travel, on its left: moving along (5, 0) gives (0, 1). A
    // standing vehicle has no direction of travel and uses its own sideways axis, which also
    // avoids dividing by zero.
    Vector3 n;
    if (IsStill(u.x, u.y))
        n = vehicle->ToWorld(Vector3(0.0f, 1.0f, 0.0f));
    else
        n = Vector3(-u.y, u.x, 0.0f) * FastInverseSqrt(u.x * u.x + u.y * u.y);
    const float side = (at - q).Dot(n);
    // Tops the sideways distance up to the clearance, on the side where the vehicle already is.
    // With both radii adding up to 10 the clearance is 7.5: a side of 2 gives 5.5, a side of -2
    // gives -5.5, and a side of 9 gives 0.
    const float m = side >= 0.0f ? std::max(0.0f, kClearance * both - side) : std::min(0.0f, -kClearance * both - side);
    const Vector2 push(m * n.x, m * n.y);

    Vector2 e(u.x, u.y);
    if (!IsStill(u.x, u.y))
        e *= FastInverseSqrt(u.x * u.x + u.y * u.y);
    Vector2 brake;
    const float speed = u.ApproxLength();
    if (speed >= kBrakingSpeedShare * SteeringSpeed(*vehicle)) {
        // Brakes by what the speed exceeds the distance to the other's predicted position: at
        // speed 10 with 4 ahead, 6 is taken off along the direction of travel.
        const float ahead = (q.x - at.x) * e.x + (q.y - at.y) * e.y;
        if (ahead < speed)
            brake = e * (ahead - speed);
    }
    const Vector3 fromBest = at - best->mPosition;
    // When the two are side by side and moving the same way, the vehicle on the n side brakes a
    // quarter less, so the pair doesn't slow down evenly and stay level.
    if (fromBest.Dot(n) > 0.0f && std::fabs(fromBest.x * e.x + fromBest.y * e.y) < radius &&
        best->ToWorld(best->mVelocity).Dot(u) > 0.0f)
        brake *= 0.75f;
    // The push grows as the conflict comes nearer: 1 below the horizon it counts 0.2, and from 5
    // below it counts in full. Braking isn't weighted.
    const float weight = std::min(1.0f, (kAvoidHorizon - bestTime) * 0.2f);
    steer.x += weight * push.x + brake.x;
    steer.y += weight * push.y + brake.y;
    return true;
}

// ---- Records ----

bool VehicleController::ApplyRecord(float reportTime, ContactMap&& contacts, const Vector2& goal, int32_t waypoint,
                                    const Polygon& path, ObjectId vehicle, const char* reader)
{
    // A waypoint is 0 (plan again) or one the path holds past its start.
    if (waypoint != 0 && (waypoint < 1 || waypoint > path.GetPointCount() - 1))
        return RefuseRecord(reader, "waypoint index outside the path", waypoint);
    // Reached only after the waypoint has been checked, so a refused record leaves these fields as
    // they were. A path of 4 points accepts the waypoints 1 to 3, besides 0.
    mReportTime = reportTime;
    mContacts = std::move(contacts);
    mGoal = goal;
    mWaypointIndex = waypoint;
    mPath = path;
    mVehicleId = vehicle;
    return true;
}

namespace {

// The saved state of a controller after its orders, read whole before any of it is taken.
struct ControllerRecord {
    float mReportTime = 0.0f;
    VehicleController::ContactMap mContacts;
    Vector2 mGoal;
    int32_t mWaypointIndex = 0;
    Polygon mPath;
    ObjectId mVehicleId = kNoObjectId;
};

// The path as a record field; in text an empty line ends it.
template <class Path>
struct PathField {
    Path& path;

    void WriteBinary(std::ostream& out) const { path.WriteBinary(out); }
    bool ReadBinary(std::istream& in) { return path.ReadBinary(in); }
    void WriteText(std::ostream& out) const
    {
        path.WriteText(out);
        out << '\n';
    }
    bool ReadText(std::istream& in) { return path.ReadText(in); }
};
template <class Path>
PathField(Path&) -> PathField<Path>;

// The fields after the orders, in record order, with the contacts (a count, then each) written
// out in their place.
template <class Record, class Fields, class Contacts>
void VisitControllerFields(Record& r, Fields& f, Contacts contacts)
{
    // This one sequence serves writing and reading, in binary and in text, so a change here
    // changes both formats and makes older records unreadable. It also requires the controller and
    // ControllerRecord to use the same member names.
    f(r.mReportTime);
    contacts();
    f(r.mGoal);
    f(r.mWaypointIndex);
    f(PathField{r.mPath});
    f(r.mVehicleId);
}

// Reads the fields after the orders into r, the contacts by readContacts(refuse), which tells
// refuse why it refused them. A refused record is logged under the reader's name, at the contacts
// when it stops before them and after them when it stops behind them.
template <class Reader, class ReadContacts>
bool ReadControllerRecord(std::istream& in, ControllerRecord& r, const char* name, const char* atContacts,
                          const char* afterContacts, ReadContacts readContacts)
{
    // Set in advance to the later message, because a failure behind the contacts has no step of
    // its own to name it. A failure before them is caught when the contacts' turn comes and
    // replaces the text.
    const char* why = afterContacts;
    int64_t value = 0;
    const auto refuse = [&](const char* reason, int64_t number) {
        why = reason;
        value = number;
        return false;
    };
    Reader reader(in);
    VisitControllerFields(r, reader, [&] {
        if (!reader.Done())
            refuse(atContacts, 0);
        reader.Part([&] { return readContacts(refuse); });
    });
    return reader.Done() || RefuseRecord(name, why, value);
}

} // namespace

bool VehicleController::WriteBinary(std::ostream& out) const
{
    // The orders go first, and ReadBinary takes them back in the same order.
    OrderController::WriteBinary(out, *this);
    BinaryWriter writer(out);
    VisitControllerFields(*this, writer, [&] {
        // A count and then 8 bytes for each contact, id before time, which is the layout
        // kBinaryContactBytes counts on.
        WriteU32(out, uint32_t(mContacts.size()));
        for (const auto& [id, time] : mContacts) {
            WriteU32(out, id);
            WriteFloat(out, time);
        }
    });
    return writer.Done();
}

bool VehicleController::ReadBinary(std::istream& in)
{
    static const char* const kReader = "VehicleController::ReadBinary";
    if (!OrderController::ReadBinary(in, *this))
        return false;
    // Filled apart from the live controller, so a record that breaks off halfway doesn't leave it
    // with half of its fields replaced.
    ControllerRecord r;
    const bool read = ReadControllerRecord<BinaryReader>(
        in, r, kReader, "short record at the contacts", "short record after the contacts", [&](const auto& refuse) {
            uint32_t count = 0;
            if (!ReadU32(in, count))
                return refuse("short record at the contacts", 0);
            // Checked before the loop, so a damaged count is refused at once: 1000 contacts need
            // at least 8000 bytes.
            if (!CountFits(in, count, kBinaryContactBytes))
                return refuse("contact count beyond the record", count);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t id = 0;
                float time = 0.0f;
                if (!ReadU32(in, id) || !ReadFloat(in, time))
                    return refuse("short record at contact", i);
                // If an id occurs twice in the record, the later time wins.
                r.mContacts[id] = time;
            }
            return true;
        });
    return read && ApplyRecord(r.mReportTime, std::move(r.mContacts), r.mGoal, r.mWaypointIndex, r.mPath, r.mVehicleId,
                               kReader);
}

bool VehicleController::WriteText(std::ostream& out) const
{
    OrderController::WriteText(out, *this);
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitControllerFields(*this, writer, [&] {
        // Contacts 5 at 1.5 and 9 at 2 come out as the lines "#2 {", "5,", "1.5,", "9,", "2" and
        // "}". The last time has no comma after it, and ReadText relies on that.
        out << "#" << mContacts.size() << " {" << '\n';
        size_t written = 0;
        for (const auto& [id, time] : mContacts) {
            out << id << "," << '\n' << time;
            out << (++written < mContacts.size() ? "," : "") << '\n';
        }
        out << "}" << '\n' << std::flush;
    });
    return writer.Done();
}

bool VehicleController::ReadText(std::istream& in)
{
    static const char* const kReader = "VehicleController::ReadText";
    if (!OrderController::ReadText(in, *this))
        return false;
    ControllerRecord r;
    const bool read = ReadControllerRecord<TextReader>(
        in, r, kReader, "bad record at the contacts", "bad record after the contacts", [&](const auto& refuse) {
            char mark = 0;
            int64_t count = 0;
            char brace = 0;
            // Formatted reading skips white space, so the line breaks between these parts don't
            // matter, but the marks themselves must be there.
            if (!(in >> mark >> count >> brace) || mark != '#' || brace != '{')
                return refuse("bad record at the contacts", 0);
            if (!CountFits(in, count, kTextContactBytes))
                return refuse("contact count beyond the record", count);
            for (int64_t i = 0; i < count; ++i) {
                uint32_t id = 0;
                float time = 0.0f;
                char comma = 0;
                if (!(in >> id >> comma >> time) || comma != ',')
                    return refuse("bad record at contact", i);
                // A separating comma is required between contacts and not looked for after the
                // last one, where the closing brace comes next.
                if (i + 1 < count && !(in >> comma && comma == ','))
                    return refuse("bad record at contact", i);
                r.mContacts[id] = time;
            }
            // The closing brace belongs to what follows the contacts.
            return bool(in >> mark) && mark == '}';
        });
    return read && ApplyRecord(r.mReportTime, std::move(r.mContacts), r.mGoal, r.mWaypointIndex, r.mPath, r.mVehicleId,
                               kReader);
}
