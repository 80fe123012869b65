#include "units/VehicleController.h"

#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "app/Clock.h"
#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "units/ArtilleryOrder.h"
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

LaggedFibonacciRandom& Random()
{
    return gGameApp.mRandom != nullptr ? *gGameApp.mRandom : gRandom;
}

float Now()
{
    return gGameApp.mClock != nullptr ? gGameApp.mClock->GetGameTime() : 0.0f;
}

bool Refuse(const char* reader, const char* why, int64_t value)
{
    gDebugLog << reader << ": " << why << " " << value << '\n';
    gDebugLog.Flush();
    return false;
}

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
    if (shooter.GetVehicleCategory() == kSoftTargetCategory)
        return !target.HasKind(kKindTracked) && !target.HasKind(kKindWheeled) && !target.HasKind(kKindStructure);
    if (shooter.HasKind(kKindRotaryWing))
        return true;
    return !target.HasKind(kKindRotaryWing) && !target.HasKind(kKindFixedWing);
}

} // namespace

VehicleController::VehicleController(ObjectId vehicle)
    : VehicleController(vehicle, Random().Range(0.0f, kFirstReportWindow))
{
}

VehicleController::VehicleController(ObjectId vehicle, float reportTime) : mReportTime(reportTime), mVehicleId(vehicle)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (const GameObject* object = objects != nullptr ? objects->FindObject(vehicle) : nullptr)
        mGoal = Vector2(object->mPosition.x, object->mPosition.y);
}

Actor* VehicleController::FindVehicle() const
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    return objects != nullptr ? objects->FindActor(mVehicleId) : nullptr;
}

void VehicleController::BindVehicle(ObjectId id)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (objects == nullptr || objects->FindActor(id) == nullptr)
        return;
    mVehicleId = id;
    mActive = true;
}

// ---- Messages ----

bool VehicleController::HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    int result = 0;
    if (symbol == kSymbolGoal) {
        if (const Vector2* goal = a.GetVector2()) {
            mGoal = *goal;
            mWaypointIndex = 0;
        }
    } else if (symbol == kSymbolFireOrder) {
        StopForFireOrder(a);
        result = 1;
    }
    return (result + (OrderController::HandleMessage(symbol, a, b) ? 1 : 0)) != 0;
}

void VehicleController::StopForFireOrder(const MessageArg& a)
{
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
    SendObjectMessage(vehicleId, kSymbolGoal, here, MessageArg());
    SendObjectMessage(platoonId, kSymbolOrderOver, MessageArg(), MessageArg());
    vehicle = FindVehicle();
    if (vehicle == nullptr || !vehicle->IsActionAvailable(kSymbolFireOrder))
        return;
    StopAndClear();
    // Without a point there is nothing to fire at: the vehicle only stops.
    if (hasPoint)
        AppendOrder(std::make_unique<VehicleFireOrder>(vehicleId, point));
}

// ---- Update ----

void VehicleController::Update(float dt)
{
    if (!mActive)
        return;
    Actor* vehicle = FindVehicle();
    if (vehicle == nullptr)
        return;
    if (vehicle->mDamageState == PhysicalObject::kDestroyed) {
        ForgetOldContacts(*vehicle, Now());
        return;
    }
    RunOrders(dt, *vehicle);
    vehicle = FindVehicle();
    if (vehicle == nullptr || vehicle->HasKind(kKindFixedWing))
        return;
    const Unit* platoon = vehicle->GetPlatoon();
    if (platoon == nullptr)
        return;
    Face(*vehicle, *platoon);
    const float now = Now();
    if (mReportTime < now) {
        mReportTime = now + kReportInterval;
        if (gGameApp.mArbiter != nullptr)
            gGameApp.mArbiter->SendToForce(vehicle->mOwner, kSymbolReport, MessageArg(uint32_t(vehicle->mId)),
                                           MessageArg());
        const RulesEngine* rules = gGameApp.mRulesEngine.get();
        UpdateContacts(rules != nullptr ? rules->GetForce(vehicle->mOwner) : nullptr);
    }
    vehicle = FindVehicle();
    platoon = vehicle != nullptr ? vehicle->GetPlatoon() : nullptr;
    if (vehicle != nullptr && platoon != nullptr)
        Engage(*vehicle, *platoon);
}

void VehicleController::ForgetOldContacts(Actor& vehicle, float now)
{
    // Taken out first and told after: the messages may reach this map.
    std::vector<ObjectId> lost;
    for (auto it = mContacts.begin(); it != mContacts.end();) {
        if (it->second < now - kContactMemory) {
            lost.push_back(it->first);
            it = mContacts.erase(it);
        } else {
            ++it;
        }
    }
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId platoonId = vehicle.mUnitId;
    for (ObjectId id : lost)
        SendObjectMessage(platoonId, kSymbolContactLost, MessageArg(uint32_t(id)), MessageArg(uint32_t(vehicleId)));
}

void VehicleController::RunOrders(float dt, Actor& vehicle)
{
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
    float facing = platoon.mHeading;
    if (!vehicle.HasKind(kKindWheeled) && !vehicle.HasKind(kKindFixedWing) && vehicle.mTarget.IsValid() &&
        (vehicle.HasKind(kKindRotaryWing) || vehicle.mReserved4[0] == 0)) {
        const Vector3 target = vehicle.mTarget.GetPosition();
        facing = std::atan2(target.y - vehicle.mPosition.y, target.x - vehicle.mPosition.x);
    }
    if (facing != vehicle.mDesiredHeading)
        SendObjectMessage(vehicle.mId, kSymbolFacing, Float(facing), MessageArg());
}

void VehicleController::DropTarget(const Actor& vehicle, const Unit& platoon)
{
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId targetId = vehicle.GetTargetId();
    SendObjectMessage(platoon.mId, kSymbolTargetLost, MessageArg(uint32_t(targetId)), MessageArg(uint32_t(vehicleId)));
    SendObjectMessage(vehicleId, kSymbolDropTarget, MessageArg(), MessageArg());
}

void VehicleController::Engage(Actor& vehicle, const Unit& platoon)
{
    if (!vehicle.mTarget.IsValid()) {
        if (vehicle.GetTargetId() != kNoObjectId)
            DropTarget(vehicle, platoon);
        return;
    }
    const Arbiter* arbiter = gGameApp.mArbiter.get();
    const RulesEngine* rules = gGameApp.mRulesEngine.get();
    const Force* force = rules != nullptr ? rules->GetForce(vehicle.mOwner) : nullptr;
    const bool fireAllowed =
        (arbiter != nullptr && arbiter->mFireEnabled != 0) || (force != nullptr && force->mComputerControlled == 0);
    if (!fireAllowed)
        return;
    const Vector3 point = vehicle.mTarget.GetPosition();
    if (!vehicle.AnyWeaponInRange(point)) {
        DropTarget(vehicle, platoon);
        return;
    }
    if (platoon.mRulesOfEngagement == 3)
        return;
    const ObjectId vehicleId = vehicle.mId;
    const ObjectId platoonId = platoon.mId;
    const bool objectTarget = !vehicle.mTarget.mIsPosition;
    const ObjectId targetId = vehicle.mTarget.mObjectId;
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    for (int slot = 0; slot < Actor::kWeaponSlots; ++slot) {
        // Re-found each time: a message may have taken the vehicle or its weapons away.
        Actor* shooter = FindVehicle();
        if (shooter == nullptr)
            return;
        Weapon* weapon = shooter->GetWeapon(slot);
        if (weapon == nullptr || !weapon->IsReadyToFire() || !weapon->CanReach(point))
            continue;
        if (objectTarget) {
            GameObject* target = objects != nullptr ? objects->FindObject(targetId) : nullptr;
            if (weapon->mKind == Weapon::kGuidedMissile && (target == nullptr || !GuidedMayFireAt(*shooter, *target)))
                continue;
            SendObjectMessage(weapon->mId, kSymbolFireAtObject, MessageArg(uint32_t(targetId)), MessageArg());
            // Re-found: the shot may have destroyed the target.
            target = objects != nullptr ? objects->FindObject(targetId) : nullptr;
            if (const int32_t program = target != nullptr ? target->GetScriptEntry(kFireEvent) : -1;
                program >= 0 && arbiter != nullptr) {
                auto task = std::make_unique<ScriptTask>();
                task->mProgramIndex = program;
                task->mParameters = {targetId, platoonId, targetId};
                gGameApp.mArbiter->QueueScriptEvent(std::move(task));
            }
            if (target != nullptr)
                SendObjectMessage(target->mUnitId, kSymbolAttacked, MessageArg(uint32_t(vehicleId)),
                                  MessageArg(uint32_t(kNoObjectId)));
        } else {
            if (weapon->mKind != Weapon::kShell)
                continue;
            SendObjectMessage(weapon->mId, kSymbolFireAtPoint, MessageArg(uint32_t(targetId)), MessageArg());
        }
        shooter = FindVehicle();
        if (shooter == nullptr)
            return;
        if (!shooter->mTarget.IsValid() && shooter->GetTargetId() != kNoObjectId) {
            DropTarget(*shooter, platoon);
            return;
        }
    }
}

// ---- Driving ----

float VehicleController::SteeringSpeed(const Actor& vehicle)
{
    return vehicle.mMaxSpeed * gGameApp.mSpeedScale;
}

void VehicleController::FollowPath(Actor& vehicle)
{
    const Vector2 p(vehicle.mPosition.x, vehicle.mPosition.y);
    int32_t k = mWaypointIndex;
    // A path shorter than the index (never saved so) plans again.
    if (k < 0 || k >= mPath.GetPointCount())
        k = 0;
    if (k > 0 && (mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared) {
        ++k;
        if (k > kWaypointsPerPlan || k >= mPath.GetPointCount() - 1)
            k = 0;
    }
    Vector2 target = mGoal;
    if (k > 0) {
        target = mPath.GetPoint(k);
    } else if (NeedsPath(p, mGoal, vehicle) && gGameApp.mTerrain != nullptr) {
        const bool found = gGameApp.mTerrain->FindPath(p, mGoal, mPath, IsAir(vehicle), vehicle.mOwner);
        const int count = found ? mPath.GetPointCount() : 0;
        k = 1;
        while (k < count - 1 &&
               ((mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared ||
                Vector2::CrossSign(mPath.GetPoint(k - 1) - mPath.GetPoint(k),
                                   mPath.GetPoint(k + 1) - mPath.GetPoint(k)) == 0))
            ++k;
        // Without a plan (none found, or the start alone) the vehicle heads straight for the goal.
        if (k >= count || (mPath.GetPoint(k) - p).LengthSquared() < kWaypointReachedSquared)
            k = 0;
        else
            target = mPath.GetPoint(k);
    }
    mWaypointIndex = k;
    SteerTowards(vehicle, p, target);
}

void VehicleController::SteerTowards(Actor& vehicle, const Vector2& p, const Vector2& target)
{
    Vector2 v = target - p;
    const float d = v.ApproxLength();
    const float s = SteeringSpeed(vehicle);
    if (d <= kStopDistance)
        v = Vector2();
    else if (d < s)
        v *= 0.5f;
    else if (d > s)
        v *= s / d;
    AvoidCollisions(v);
    SendObjectMessage(vehicle.mId, kSymbolDrive, Float(v.x), Float(v.y));
}

bool VehicleController::NeedsPath(const Vector2& p, const Vector2& goal, const Actor& vehicle)
{
    const float s = SteeringSpeed(vehicle);
    if ((goal - p).LengthSquared() <= kCloseSpeeds * s * s)
        return false;
    const bool fixedWing = vehicle.HasKind(kKindFixedWing);
    TerrainEngine* terrain = gGameApp.mTerrain.get();
    if (terrain == nullptr)
        return !fixedWing;
    const ContainmentInfo& area = IsAir(vehicle) ? terrain->GetAirContainment() : terrain->GetLandContainment();
    int polygon = -1;
    int other = -1;
    if (!area.FindPolygon(p, polygon))
        return !fixedWing && !area.FindPolygon(goal, other);
    if (area.IsSegmentClear(polygon, p, goal))
        return false;
    if (const Unit* platoon = vehicle.GetPlatoon(); platoon != nullptr && platoon->mHeightHigh)
        return !area.FindPolygon(goal, other);
    if (fixedWing)
        return false;
    return !area.FindNeighbourPolygon(p, polygon, other);
}

// The vehicle's senses come later: nothing is seen or avoided yet.
void VehicleController::UpdateContacts(Force*) {}

bool VehicleController::AvoidCollisions(Vector2&)
{
    return false;
}

// ---- Records ----

bool VehicleController::ApplyRecord(float reportTime, std::map<ObjectId, float>&& contacts, const Vector2& goal,
                                    int32_t waypoint, const Polygon& path, ObjectId vehicle, const char* reader)
{
    // A waypoint is 0 (plan again) or one the path holds past its start.
    if (waypoint != 0 && (waypoint < 1 || waypoint > path.GetPointCount() - 1))
        return Refuse(reader, "waypoint index outside the path", waypoint);
    mReportTime = reportTime;
    mContacts = std::move(contacts);
    mGoal = goal;
    mWaypointIndex = waypoint;
    mPath = path;
    mVehicleId = vehicle;
    return true;
}

bool VehicleController::WriteBinary(std::ostream& out) const
{
    OrderController::WriteBinary(out, *this);
    WriteFloat(out, mReportTime);
    WriteU32(out, uint32_t(mContacts.size()));
    for (const auto& [id, time] : mContacts) {
        WriteU32(out, id);
        WriteFloat(out, time);
    }
    WriteFloat(out, mGoal.x);
    WriteFloat(out, mGoal.y);
    WriteI32(out, mWaypointIndex);
    mPath.WriteBinary(out);
    WriteU32(out, mVehicleId);
    return bool(out);
}

bool VehicleController::ReadBinary(std::istream& in)
{
    static const char* const kReader = "VehicleController::ReadBinary";
    if (!OrderController::ReadBinary(in, *this))
        return false;
    float reportTime = 0.0f;
    uint32_t contactCount = 0;
    if (!ReadFloat(in, reportTime) || !ReadU32(in, contactCount))
        return Refuse(kReader, "short record at the contacts", 0);
    if (!UnitRecord::CountFits(in, contactCount, kBinaryContactBytes))
        return Refuse(kReader, "contact count beyond the record", contactCount);
    std::map<ObjectId, float> contacts;
    for (uint32_t i = 0; i < contactCount; ++i) {
        uint32_t id = 0;
        float time = 0.0f;
        if (!ReadU32(in, id) || !ReadFloat(in, time))
            return Refuse(kReader, "short record at contact", i);
        contacts[id] = time;
    }
    Vector2 goal;
    int32_t waypoint = 0;
    Polygon path;
    uint32_t vehicle = 0;
    if (!ReadFloat(in, goal.x) || !ReadFloat(in, goal.y) || !ReadI32(in, waypoint) || !path.ReadBinary(in) ||
        !ReadU32(in, vehicle))
        return Refuse(kReader, "short record after the contacts", 0);
    return ApplyRecord(reportTime, std::move(contacts), goal, waypoint, path, vehicle, kReader);
}

bool VehicleController::WriteText(std::ostream& out) const
{
    OrderController::WriteText(out, *this);
    out << mReportTime << '\n' << std::flush;
    out << "#" << mContacts.size() << " {" << '\n';
    size_t written = 0;
    for (const auto& [id, time] : mContacts) {
        out << id << "," << '\n' << time;
        out << (++written < mContacts.size() ? "," : "") << '\n';
    }
    out << "}" << '\n' << std::flush;
    out << mGoal << '\n' << std::flush;
    out << mWaypointIndex << '\n' << std::flush;
    mPath.WriteText(out);
    out << '\n' << mVehicleId << '\n' << std::flush;
    return bool(out);
}

bool VehicleController::ReadText(std::istream& in)
{
    static const char* const kReader = "VehicleController::ReadText";
    if (!OrderController::ReadText(in, *this))
        return false;
    float reportTime = 0.0f;
    char mark = 0;
    int64_t contactCount = 0;
    char brace = 0;
    if (!(in >> reportTime >> mark >> contactCount >> brace) || mark != '#' || brace != '{')
        return Refuse(kReader, "bad record at the contacts", 0);
    if (!UnitRecord::CountFits(in, contactCount, kTextContactBytes))
        return Refuse(kReader, "contact count beyond the record", contactCount);
    std::map<ObjectId, float> contacts;
    for (int64_t i = 0; i < contactCount; ++i) {
        uint32_t id = 0;
        float time = 0.0f;
        char comma = 0;
        if (!(in >> id >> comma >> time) || comma != ',')
            return Refuse(kReader, "bad record at contact", i);
        if (i + 1 < contactCount && !(in >> comma && comma == ','))
            return Refuse(kReader, "bad record at contact", i);
        contacts[id] = time;
    }
    Vector2 goal;
    int32_t waypoint = 0;
    Polygon path;
    uint32_t vehicle = 0;
    if (!(in >> mark) || mark != '}' || !(in >> goal >> waypoint) || !path.ReadText(in) || !(in >> vehicle))
        return Refuse(kReader, "bad record after the contacts", 0);
    return ApplyRecord(reportTime, std::move(contacts), goal, waypoint, path, vehicle, kReader);
}
