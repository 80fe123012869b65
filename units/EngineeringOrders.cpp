// The bridge and minefield orders: the drive to the staging point, the worker's phases and their
// records.
#include "units/EngineeringOrders.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "core/Clock.h"
#include "core/ContainmentInfo.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "units/OrderFields.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "vehicles/Bridgelayer.h"
#include "world/TerrainEngine.h"

namespace {

// Tolerance per axis, not a distance: two points count as the same when both x and y differ by no
// more than this.
constexpr float kPointSlack = 0.0001f;
// Nearer (squared) than this the platoon stands on the point and there is no way towards it.
constexpr float kOnPointSquared = 0.0001f;
// Owners 0 to 4 can be sent the minefield message.
constexpr int32_t kForceSlots = 5;

// A bridge layer's flags: a laying or pick-up runs (busy), its bridge is out (laid). Other
// vehicles have neither.
bool IsBusy(const Actor& worker)
{
    // The kind test has to come first, as it is what makes the static_cast valid; any other
    // vehicle is never busy.
    return worker.HasKind(kKindBridgelayer) && static_cast<const Bridgelayer&>(worker).IsAnimating();
}

bool IsLaid(const Actor& worker)
{
    return worker.HasKind(kKindBridgelayer) && static_cast<const Bridgelayer&>(worker).IsBridgeLaid();
}

void RefreshOrderButtons()
{
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnOrdersChanged();
}

MessageArg PointArg(const Vector2& point)
{
    MessageArg arg;
    arg.SetVector2(point);
    return arg;
}

// The land area of the battle's terrain, or null before one is loaded.
ContainmentInfo* LandArea(const BattleParts& battle)
{
    TerrainEngine* terrain = battle.Terrain();
    return terrain != nullptr ? &terrain->GetLandContainment() : nullptr;
}

// The point lies in a hole of a land polygon.
bool InHole(const BattleParts& battle, const Vector2& point)
{
    const ContainmentInfo* land = LandArea(battle);
    int polygon = 0;
    int hole = 0;
    // The order of the calls matters: FindPolygon fills in the polygon that FindNeighbourPolygon
    // then starts from. Without terrain, or for a point outside the land polygons, the answer is
    // false.
    return land != nullptr && land->FindPolygon(point, polygon) && land->FindNeighbourPolygon(point, polygon, hole);
}

} // namespace

// ---- The shared work ----

ObjectId EngineeringOrder::ChooseWorker(int32_t symbol) const
{
    const Unit* platoon = FindPlatoon();
    if (platoon == nullptr)
        return kNoObjectId;
    for (int slot = Unit::kMaxVehicles - 1; slot >= 0; --slot) {
        const GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle != nullptr && vehicle->HasKind(kKindActor) &&
            static_cast<const Actor*>(vehicle)->IsActionAvailable(symbol))
            return vehicle->mId;
    }
    return kNoObjectId;
}

Actor* EngineeringOrder::LiveWorker() const
{
    const ObjectManager* objects = GetBattle().Objects();
    Actor* worker = objects != nullptr ? objects->FindActor(mWorkerId) : nullptr;
    return worker != nullptr && !IsDestroyed(*worker) ? worker : nullptr;
}

Actor* EngineeringOrder::KeepWorker(const Vector2& point)
{
    // A replacement is only chosen and sent off here, and null is returned for it too. The caller
    // therefore waits, and the next update finds the new worker through LiveWorker.
    if (Actor* worker = LiveWorker())
        return worker;
    mWorkerId = ChooseWorker(WorkSymbol());
    if (mWorkerId == kNoObjectId) {
        Stop();
        return nullptr;
    }
    SendGoal(point);
    return nullptr;
}

void EngineeringOrder::SendGoal(const Vector2& point) const
{
    if (Actor* worker = LiveWorker())
        SendObjectMessage(worker, VehicleSymbol::kGoal, PointArg(point), MessageArg());
}

Vector2 EngineeringOrder::WorkerGoal(const Actor& worker, const Vector2& otherwise) const
{
    Vector2 goal = otherwise;
    // The goal starts as the fallback, so a worker without a controller yields the point that was
    // passed in.
    if (worker.mController != nullptr)
        worker.mController->GetGoal(goal);
    return goal;
}

Vector2 EngineeringOrder::ShortOf(const Vector2& point, const Vector2& from)
{
    const Vector2 way = from - point;
    const float squared = way.LengthSquared();
    // Written as a negated comparison so that a NaN distance also ends here instead of reaching
    // the division.
    if (!(squared >= kOnPointSquared) || !std::isfinite(squared))
        return point;
    // With the point at (0, 0) and the platoon at (500, 0) the factor is 200 / 500 = 0.4, giving
    // (200, 0). A platoon only 100 away also gets (200, 0), so it is sent back to the full
    // distance.
    return point + way * (kStagingDistance / std::sqrt(squared));
}

void EngineeringOrder::RouteShortOf(const Vector2& point)
{
    const Unit* platoon = FindPlatoon();
    if (platoon == nullptr)
        return;
    // No route leaves the platoon where it is: the work starts from there.
    BuildRoute(OnGround(ShortOf(point, Flat(platoon->mPosition))));
    mFinalHeading = RouteHeading();
}

bool EngineeringOrder::Near(const Actor& worker, const Vector2& point, float rangeSquared)
{
    // Both sides are squared, which avoids a root: 64 means nearer than 8 units and 56.25 nearer
    // than 7.5. A worker exactly at the range is not near yet.
    return (Flat(worker.mPosition) - point).LengthSquared() < rangeSquared;
}

bool EngineeringOrder::Faces(const Actor& worker, float heading)
{
    // The remainder brings the difference into half a turn either way. Headings 6.2 and 0.1 differ
    // by 6.1, which becomes about -0.18, so the worker counts as facing although the plain
    // difference is far beyond the slack.
    const float apart = std::remainder(worker.mHeading - heading, kTwoPi);
    return std::fabs(apart) < kHeadingSlack;
}

float EngineeringOrder::Clock() const
{
    return GetBattle().Time();
}

bool EngineeringOrder::NextWaypoint()
{
    // The id must be stored before SendGoal, which finds the worker through it. A platoon with no
    // member for the work ends the order here.
    mWorkerId = ChooseWorker(WorkSymbol());
    if (mWorkerId == kNoObjectId) {
        Stop();
        return false;
    }
    SendGoal(WorkPoint());
    mPhase = 1;
    return true;
}

void EngineeringOrder::Drive(float elapsed)
{
    // Without a route to the staging point the work starts where the platoon stands.
    if (mRoute.GetPointCount() == 0) {
        NextWaypoint();
        return;
    }
    MoveOrder::Update(elapsed);
}

void EngineeringOrder::Complete()
{
    // Keeps the message and the event to one each, however often the completion is called.
    if (mFinished)
        return;
    SendToPlatoon(PlatoonSymbol::kOrderOver, MessageArg(), MessageArg());
    mFinished = true;
    if (const Unit* platoon = FindPlatoon())
        QueueOrderCompletedEvent(*platoon);
}

void EngineeringOrder::StopBridgeWork(bool actionUnderWay)
{
    SendToPlatoon(PlatoonSymbol::kOrderOver, MessageArg(), MessageArg());
    // The same symbol with 1 is what starts the laying in DeployBridgeOrder's phase 1; here it
    // carries 0. A worker already lost needs no message.
    if (actionUnderWay)
        if (Actor* worker = LiveWorker())
            SendObjectMessage(worker, BridgelayerSymbol::kAnimate, MessageArg(int32_t(0)), MessageArg(int32_t(1)));
    // Dropped by the controller; finished stays clear.
    mValid = false;
}

void EngineeringOrder::ReportDone(const char* code) const
{
    if (const Unit* platoon = FindPlatoon())
        PlatoonVoice::Report(*platoon, [this, code] { return PlatoonVoice::WorkDone(GetBattle(), code); });
}

bool EngineeringOrder::CheckRecord() const
{
    // The phase limit comes from the virtual LastPhase, so one check serves orders with different
    // machines: up to 4 for laying a bridge and for minefields, up to 5 for lifting a bridge.
    return MoveToLocationOrder::CheckRecord() && mPhase <= LastPhase() &&
           !NamesOtherKind(GetBattle(), mWorkerId, kKindActor);
}

// ---- Laying a bridge ----

DeployBridgeOrder::DeployBridgeOrder(BattleParts& battle) : EngineeringOrder(battle)
{
    mTypeCode = kType;
}

DeployBridgeOrder::DeployBridgeOrder(BattleParts& battle, ObjectId unit, const Vector2& point)
    : EngineeringOrder(battle)
{
    SetUp(unit, kType);
    mHeadingGiven = true;
    const Unit* platoon = FindPlatoon();
    const ContainmentInfo* land = LandArea(GetBattle());
    Plan plan;
    // The tests run left to right: the validity from SetUp and the land area are settled before
    // the platoon's position is read for the plan.
    if (!mValid || land == nullptr || !PlanBridge(*land, point, Flat(platoon->mPosition), plan)) {
        mValid = false;
        return;
    }
    mDeployPoint = plan.deployPoint;
    mFirstEnd = plan.firstEnd;
    mSecondEnd = plan.secondEnd;
    mBridgeHeading = plan.heading;
    // A fallback for the way back, used when the worker's controller has no goal to give after the
    // laying.
    mReturnPoint = mDeployPoint;
    mDestinations.push_back(OnGround(mDeployPoint));
    if (!BuildRouteToCurrent()) {
        mValid = false;
        return;
    }
    // The platoon halts short of the gap; its layer drives on alone.
    mRoute.SetPoint(mRoute.GetPointCount() - 1, ShortOf(mDeployPoint, Flat(platoon->mPosition)));
    // The last point has just been moved, so the length worked out for the old route no longer
    // fits.
    mRoute.ComputeLength();
    mFinalHeading = mBridgeHeading;
}

bool DeployBridgeOrder::PlanBridge(const ContainmentInfo& land, const Vector2& point, const Vector2& from, Plan& plan)
{
    if (!point.IsFinite() || !from.IsFinite())
        return false;
    int polygon = 0;
    Vector2 edge;
    if (!land.FindNearestEdgePoint(point, polygon, edge, 0.0f))
        return false;
    // The way across: from a point on land towards its nearest shore, from a point in the gap away
    // from it.
    Vector2 across;
    int inside = 0;
    if (land.FindPolygon(point, inside)) {
        // A point on land may be at most 75 units from the shore, the root of 5625. A point in the
        // gap has no such limit here.
        if ((edge - point).LengthSquared() > kGapReachSquared)
            return false;
        across = edge - point;
    } else {
        across = point - edge;
    }
    // A point on the shore itself gives no direction to build in, and its near-zero length would
    // spoil the division below.
    if (std::fabs(across.x) <= kPointSlack && std::fabs(across.y) <= kPointSlack)
        return false;
    across = across * (1.0f / std::sqrt(across.LengthSquared()));
    // With across now one unit long, the search starts one unit past the near shore, inside the
    // gap. If no far bank turns up within the probe, there is nothing to span and the plan fails.
    const Vector2 start = edge + across;
    int farPolygon = 0;
    Vector2 farBank;
    if (!land.MovePointInside(start, start + across * kGapProbe, farPolygon, farBank, 0.0f))
        return false;
    // With the near shore at (100, 0), the far bank at (160, 0) and across (1, 0), the ends are
    // (85, 0) and (175, 0). A platoon at (0, 0) gets first end (75, 0), second end (175, 0) and
    // heading 0.
    const Vector2 nearEnd = edge - across * kOntoBank;
    const Vector2 farEnd = farBank + across * kOntoBank;
    // The first end goes to the platoon's side, since the layer works from there. From (300, 0) in
    // the same example the first end is (185, 0), the second (85, 0), and the heading is turned by
    // half a circle. Equal distances choose the far bank.
    if ((farEnd - from).LengthSquared() <= (nearEnd - from).LengthSquared()) {
        plan.firstEnd = farEnd + across * kSetBack;
        plan.secondEnd = nearEnd;
        plan.heading = std::atan2(-across.y, -across.x);
    } else {
        plan.firstEnd = nearEnd - across * kSetBack;
        plan.secondEnd = farEnd;
        plan.heading = std::atan2(across.y, across.x);
    }
    plan.deployPoint = plan.firstEnd;
    return plan.firstEnd.IsFinite() && plan.secondEnd.IsFinite();
}

// Runs one phase per update: 1 brings the worker to the deploy point and turns it, 2 waits for the
// animation and lays the bridge, 3 waits for the worker's return. Phase 4 does nothing.
void DeployBridgeOrder::Update(float elapsed)
{
    switch (mPhase) {
    case 0: Drive(elapsed); return;
    case 1: {
        Actor* worker = KeepWorker(mDeployPoint);
        if (worker == nullptr || !Near(*worker, mDeployPoint, kBridgeNearSquared))
            return;
        // Sent again at each update until the worker faces the heading. The worker is looked up
        // anew after each message, because handling one may remove it and leave the old pointer
        // dangling.
        SendObjectMessage(worker, VehicleSymbol::kDesiredHeading, FloatArg(mBridgeHeading), MessageArg());
        worker = LiveWorker();
        if (worker != nullptr && Faces(*worker, mBridgeHeading)) {
            SendObjectMessage(worker, BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg());
            mPhase = 2;
        }
        return;
    }
    case 2: {
        Actor* worker = LiveWorker();
        // Back to phase 1, where KeepWorker picks another member or stops the order when none is
        // left.
        if (worker == nullptr) {
            mPhase = 1;
            return;
        }
        if (IsBusy(*worker))
            return;
        // The result is checked right after the message. While the bridge isn't out the phase
        // stays 2, so the request is repeated at the next update.
        SendObjectMessage(worker, BridgelayerSymbol::kLay, PointArg(mFirstEnd), PointArg(mSecondEnd));
        worker = LiveWorker();
        if (worker == nullptr || !IsLaid(*worker))
            return;
        // The goals have to be renewed first: the worker's goal read next is then its place with
        // the platoon, and phase 3 waits for it to arrive there.
        UpdateVehicleGoals(false);
        if ((worker = LiveWorker()) != nullptr)
            mReturnPoint = WorkerGoal(*worker, mReturnPoint);
        mPhase = 3;
        return;
    }
    case 3: {
        // A worker lost on the way back has laid the bridge all the same.
        const Actor* worker = LiveWorker();
        if (worker != nullptr && !Near(*worker, mReturnPoint, kNearSquared))
            return;
        Complete();
        mPhase = 4;
        ReportDone("bdd1.wav");
        return;
    }
    default: return;
    }
}

void DeployBridgeOrder::Stop()
{
    // Only phase 2 has a laying under way, started at the end of phase 1.
    StopBridgeWork(mPhase == 2);
}

bool DeployBridgeOrder::CheckRecord() const
{
    return EngineeringOrder::CheckRecord() && mDeployPoint.IsFinite() && mReturnPoint.IsFinite() &&
           std::isfinite(mBridgeHeading) && mFirstEnd.IsFinite() && mSecondEnd.IsFinite();
}

ORDER_RECORD_FORMS(DeployBridgeOrder)

// ---- Lifting a bridge ----

RetrieveBridgeOrder::RetrieveBridgeOrder(BattleParts& battle) : EngineeringOrder(battle)
{
    mTypeCode = kType;
}

RetrieveBridgeOrder::RetrieveBridgeOrder(BattleParts& battle, ObjectId unit, const Vector2&, ObjectId bridge)
    : EngineeringOrder(battle), mBridgeId(bridge)
{
    SetUp(unit, kType);
    const Bridge* span = FindBridge();
    if (!mValid || span == nullptr || !span->IsDeployed() || IsDestroyed(*span) ||
        span->GetReservation() != kNoObjectId || !span->mEndA.IsFinite() || !span->mEndB.IsFinite()) {
        mValid = false;
        return;
    }
    const Vector2 ends[2] = {span->mEndA, span->mEndB};
    const Vector2 middle = (ends[0] + ends[1]) * 0.5f;
    // This first route leads to the middle of the bridge only to learn which end the platoon
    // arrives by. The real destination replaces it further down.
    mDestinations.assign(1, OnGround(middle));
    mValid = BuildRouteToCurrent();
    if (!mValid)
        return;
    // The end the route reaches the bridge by, the last one along it.
    bool found = false;
    // Searched from the back, so that the end nearest the route's finish wins if the route touches
    // both. Once one is found, both loops stop choosing.
    int at = mRoute.GetPointCount() - 1;
    for (; at >= 0 && !found; --at)
        for (const Vector2& end : ends)
            if (!found && std::fabs(mRoute.GetPoint(at).x - end.x) <= kPointSlack &&
                std::fabs(mRoute.GetPoint(at).y - end.y) <= kPointSlack) {
                mPickUpPoint = end;
                found = true;
            }
    // The road refinement merges points along a straight road, the end among them when the road
    // runs on over the bridge: the end is then the one nearer the point the route came from.
    if (!found && mRoute.GetPointCount() >= 2) {
        // The last point is the bridge's middle, so the one before it shows the side the route
        // comes from. From (0, 0), ends (50, 0) and (90, 0) give (50, 0).
        const Vector2 from = mRoute.GetPoint(mRoute.GetPointCount() - 2);
        mPickUpPoint = (ends[0] - from).LengthSquared() <= (ends[1] - from).LengthSquared() ? ends[0] : ends[1];
        found = true;
    }
    if (!found) {
        mValid = false;
        return;
    }
    // The heading the route comes up to that end with; along the bridge when it starts there.
    const int count = mRoute.GetPointCount();
    Vector2 approach = middle - mPickUpPoint;
    if (count >= 3) {
        // The leg leading up to the second last point, just before the route turns onto the
        // bridge. A leg of no length keeps the direction along the bridge.
        const Vector2 segment = mRoute.GetPoint(count - 2) - mRoute.GetPoint(count - 3);
        if (std::fabs(segment.x) > kPointSlack || std::fabs(segment.y) > kPointSlack)
            approach = segment;
    }
    const float heading = std::atan2(approach.y, approach.x);
    // The platoon waits beyond the end, away from the bridge.
    mDestinations.assign(1, OnGround(mPickUpPoint * 2.0f - middle));
    mValid = BuildRouteToCurrent();
    mFinalHeading = heading;
}

Bridge* RetrieveBridgeOrder::FindBridge() const
{
    GameObject* object = FindObject(GetBattle(), mBridgeId);
    return object != nullptr && object->HasKind(kKindBridge) ? static_cast<Bridge*>(object) : nullptr;
}

// Phase 1 brings the worker to the bridge end and turns it, 2 asks for the pick-up until the
// bridge is up, 3 waits for the animation, and 4 waits for the worker's return. Phase 5 does
// nothing.
void RetrieveBridgeOrder::Update(float elapsed)
{
    switch (mPhase) {
    case 0: Drive(elapsed); return;
    case 1: {
        const Bridge* span = FindBridge();
        // Checked before a worker is kept or chosen, so no member is sent to a bridge that no
        // longer exists.
        if (span == nullptr || IsDestroyed(*span)) {
            Stop();
            return;
        }
        Actor* worker = KeepWorker(mPickUpPoint);
        if (worker == nullptr || !Near(*worker, mPickUpPoint, kBridgeNearSquared))
            return;
        SendObjectMessage(worker, VehicleSymbol::kDesiredHeading, FloatArg(mFinalHeading), MessageArg());
        worker = LiveWorker();
        if (worker == nullptr || !Faces(*worker, mFinalHeading))
            return;
        // Changes the span ahead of the pick-up. From here on a stop has to restore the length,
        // which is why Stop looks for phases 2 and 3.
        if (Bridge* bridge = FindBridge())
            SendObjectMessage(bridge, BridgeSymbol::kSetSpan, MessageArg(int32_t(1)), MessageArg());
        mPhase = 2;
        return;
    }
    case 2: {
        Actor* worker = LiveWorker();
        // Stops instead of choosing another worker. The phase is still 2, so Stop also puts the
        // bridge back to its full length.
        if (worker == nullptr) {
            Stop();
            return;
        }
        const Bridge* span = FindBridge();
        // These are the signs that the pick-up has taken effect or can't go on; until one of them
        // shows, the request goes out at each update.
        if (span == nullptr || !span->IsDeployed() || IsDestroyed(*span) || !IsLaid(*worker)) {
            mPhase = 3;
            return;
        }
        SendObjectMessage(worker, BridgelayerSymbol::kPickUp, MessageArg(uint32_t(mBridgeId)), MessageArg());
        return;
    }
    case 3: {
        const Actor* worker = LiveWorker();
        // Phase 1 decides what follows: it stops the order if the bridge is gone, and otherwise
        // looks for another worker.
        if (worker == nullptr) {
            mPhase = 1;
            return;
        }
        if (IsBusy(*worker))
            return;
        UpdateVehicleGoals(false);
        // From here the pick-up point holds the worker's place on the way back, not the bridge
        // end, and phase 4 measures against it.
        if ((worker = LiveWorker()) != nullptr)
            mPickUpPoint = WorkerGoal(*worker, mPickUpPoint);
        mPhase = 4;
        return;
    }
    case 4: {
        const Actor* worker = LiveWorker();
        if (worker != nullptr && !Near(*worker, mPickUpPoint, kNearSquared))
            return;
        Complete();
        mPhase = 5;
        return;
    }
    default: return;
    }
}

void RetrieveBridgeOrder::Stop()
{
    StopBridgeWork(mPhase == 3);
    // StopBridgeWork leaves the phase as it was, so this still tells whether the span had been
    // changed.
    if (mPhase == 2 || mPhase == 3)
        if (Bridge* bridge = FindBridge()) {
            // The pick-up is undone: the bridge stands again, active and at its full length.
            const float length = std::sqrt((bridge->mEndA - bridge->mEndB).LengthSquared());
            SendObjectMessage(bridge, ObjectSymbol::kActive, MessageArg(uint32_t(1)), MessageArg(int32_t(1)));
            // Looked up again, since the message before may have removed the bridge.
            if ((bridge = FindBridge()) != nullptr)
                SendObjectMessage(bridge, BridgeSymbol::kSetSpan, FloatArg(length), MessageArg(int32_t(1)));
        }
}

bool RetrieveBridgeOrder::CheckRecord() const
{
    // The loader's blank order names no bridge: it is not valid and never runs.
    return EngineeringOrder::CheckRecord() && mPickUpPoint.IsFinite() && (mBridgeId != kNoObjectId || !mValid) &&
           !NamesOtherKind(GetBattle(), mBridgeId, kKindBridge);
}

ORDER_RECORD_FORMS(RetrieveBridgeOrder)

// ---- Minefields ----

LayMinefieldOrder::LayMinefieldOrder(BattleParts& battle) : MinefieldOrder(battle)
{
    mTypeCode = kType;
}

LayMinefieldOrder::LayMinefieldOrder(BattleParts& battle, ObjectId unit, const Vector2& point, float parameter)
    : MinefieldOrder(battle), mParameter(parameter)
{
    SetUp(unit, kType);
    // Both points start equal, so a worker arriving at the minefield already stands on its wander
    // point and gets a new one at the first wandering update.
    mMinefieldPoint = mWanderPoint = point;
    mDestinations.push_back(OnGround(point));
    if (!mValid)
        return;
    if (!point.IsFinite() || !std::isfinite(parameter) || InHole(GetBattle(), point)) {
        mValid = false;
        return;
    }
    RouteShortOf(point);
}

void MinefieldOrder::Wander()
{
    const Actor* worker = LiveWorker();
    if (worker != nullptr && Near(*worker, mWanderPoint, kNearSquared)) {
        LaggedFibonacciRandom& random = GetBattle().Random();
        // Drawn into locals so that x always takes the first random number and y the second; as
        // arguments of one call their order would be left to the compiler.
        const float x = random.Around(0.0f, kWander);
        const float y = random.Around(0.0f, kWander);
        // The offset is added to the minefield's point and not to the last wander point, which
        // keeps the worker from drifting away over many steps.
        mWanderPoint = mMinefieldPoint + Vector2(x, y);
    }
    SendGoal(mWanderPoint);
}

void MinefieldOrder::LeaveWorkSite()
{
    const Actor* worker = LiveWorker();
    const TerrainEngine* terrain = GetBattle().Terrain();
    // Worked out before the goals are renewed, from where the worker stands at the end of its
    // work. Without a worker or terrain it is false.
    const bool onBridge =
        worker != nullptr && terrain != nullptr && terrain->FindBridgeAt(worker->mPosition) != nullptr;
    UpdateVehicleGoals(onBridge);
    // The wander point now holds the place to return to, and phase 3 waits for the worker there.
    if ((worker = LiveWorker()) != nullptr)
        mWanderPoint = WorkerGoal(*worker, mWanderPoint);
    mPhase = 3;
}

void MinefieldOrder::Update(float elapsed)
{
    switch (mPhase) {
    case 0: Drive(elapsed); return;
    case 1: {
        const Actor* worker = KeepWorker(mMinefieldPoint);
        if (worker != nullptr && Near(*worker, mMinefieldPoint, kNearSquared)) {
            mPhase = 2;
            // Time counts from the worker's arrival, not from the order: arriving at 100 seconds,
            // it works until 130.
            mEndTime = Clock() + kWorkTime;
        }
        return;
    }
    case 2:
        // The replacement goes through phase 1 again and sets a new end time, so it works the full
        // period and not the remainder.
        if (LiveWorker() == nullptr) {
            mPhase = 1;
            return;
        }
        if (Clock() < mEndTime) {
            Wander();
            return;
        }
        // False means the order has been stopped inside the call; the phase then stays as it is
        // and no way back is started.
        if (FinishWorkSite())
            LeaveWorkSite();
        return;
    case 3: {
        const Actor* worker = LiveWorker();
        if (worker != nullptr && !Near(*worker, mWanderPoint, kNearSquared)) {
            if (ResendsWayBack())
                SendGoal(mWanderPoint);
            return;
        }
        // A worker lost on the way back has done its work all the same.
        Complete();
        mPhase = 4;
        return;
    }
    default: return;
    }
}

bool MinefieldOrder::PointsFinite() const
{
    return mMinefieldPoint.IsFinite() && mWanderPoint.IsFinite() && std::isfinite(mEndTime);
}

bool LayMinefieldOrder::FinishWorkSite()
{
    // The force makes the minefield: the point, then the parameter as its angle.
    const Unit* platoon = FindPlatoon();
    MessageHub* hub = MessageHubOf(GetBattle());
    // An owner outside the force slots sends nothing, yet the method still returns true and the
    // order goes on to its way back and completion.
    if (platoon != nullptr && platoon->mOwner >= 0 && platoon->mOwner < kForceSlots && hub != nullptr)
        hub->SendToForce(platoon->mOwner, ForceSymbol::kMinefield, PointArg(mMinefieldPoint), FloatArg(mParameter));
    return true;
}

void LayMinefieldOrder::Complete()
{
    // Tested here although the base tests it too: the base sets the flag and returns nothing, so
    // only a check made beforehand keeps the voice and the button refresh to one time.
    if (mFinished)
        return;
    EngineeringOrder::Complete();
    ReportDone("mdd1.wav");
    RefreshOrderButtons();
}

ORDER_RECORD_FORMS(LayMinefieldOrder)

ClearMinefieldOrder::ClearMinefieldOrder(BattleParts& battle) : MinefieldOrder(battle)
{
    mTypeCode = kType;
}

ClearMinefieldOrder::ClearMinefieldOrder(BattleParts& battle, ObjectId unit, const Vector2& point, ObjectId minefield)
    : MinefieldOrder(battle), mMinefieldId(minefield)
{
    SetUp(unit, kType);
    // The platoon goes to the minefield itself, whatever point came with the order.
    const GameObject* field = FindObject(GetBattle(), minefield);
    // The passed point is a fallback for a field that can't be found. It only fills the
    // destination list, because the check below then makes the order invalid.
    const Vector2 at = field != nullptr && field->HasKind(kKindMinefield) ? Flat(field->mPosition) : point;
    mDestinations.push_back(OnGround(at));
    if (!mValid || field == nullptr || !field->HasKind(kKindMinefield) || !at.IsFinite() || InHole(GetBattle(), at)) {
        mValid = false;
        return;
    }
    RouteShortOf(at);
    mMinefieldPoint = mWanderPoint = at;
}

bool ClearMinefieldOrder::FinishWorkSite()
{
    GameObject* field = FindObject(GetBattle(), mMinefieldId);
    // The field may have gone while the worker was under way or at work, so it is looked up by id
    // only now.
    if (field == nullptr || !field->HasKind(kKindMinefield)) {
        Stop();
        return false;
    }
    SendObjectMessage(field, MinefieldSymbol::kClear, MessageArg(), MessageArg());
    return true;
}

void ClearMinefieldOrder::Complete()
{
    if (mFinished)
        return;
    EngineeringOrder::Complete();
    ReportDone("mrd1.wav");
    RefreshOrderButtons();
}

bool ClearMinefieldOrder::CheckRecord() const
{
    // As with the bridge order, a record without a minefield id passes only if it is marked not
    // valid.
    return EngineeringOrder::CheckRecord() && PointsFinite() && (mMinefieldId != kNoObjectId || !mValid) &&
           !NamesOtherKind(GetBattle(), mMinefieldId, kKindMinefield);
}

ORDER_RECORD_FORMS(ClearMinefieldOrder)
