/*
 * Drives a platoon along a planned route and gives each vehicle its own goal. BuildRoute plans the
 * way to one destination and puts a lead-in before it; Update then measures how far the vehicles
 * lag, steps the platoon towards the current route point, sends its new position and heading and
 * sets the vehicle goals. Reaching the last route point calls NextWaypoint, which patrols replace
 * to turn back instead of finishing. Bridges are shared between platoons through a reservation
 * taken in Update and freed in MeasureLag. The rest reads, writes and checks saved orders.
 */
#include "units/MoveOrder.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/ContainmentInfo.h"
#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Quat.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "world/GameServices.h"
#include "units/OrderFields.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// In this formation, on land and away from bridges, column places are counted forwards along the
// route, so a slot's column place lies ahead of the platoon's position instead of behind it.
constexpr int32_t kLeadBehind = 4;
// An air platoon in high mode flies straight; a destination outside the air area is moved this
// far inside it.
constexpr float kAirEdgeOffset = 50.0f;
// Within this (squared) of the last point the platoon turns to its final heading.
constexpr float kFinalHeadingRangeSquared = 2500.0f;
// Within this (squared) of the last point the platoon turns on the spot and arrives.
constexpr float kArrivalSquared = 562.5f;
// The platoon turns by this much an update while it is off its heading by more than kTurnSlack.
constexpr float kTurnStep = 0.05f;
constexpr float kTurnSlack = 0.1f;
// Column places are this far apart, on land and in the air.
constexpr float kLandSpacing = 70.0f;
constexpr float kAirSpacing = 140.0f;
// Off the line of its route segment by this much (squared), the platoon gives up column places.
constexpr float kColumnLeaveSquared = 2500.0f;
constexpr float kBlendStep = 0.05f;
constexpr float kGoalSlack = 0.0001f;
// Behaviour 3 does not close in on a target nearer than this (squared).
constexpr float kPursueStopSquared = 2500.0f;

// A saved index names an element of its array; the empty array's is 0.
bool IndexFits(int32_t index, int count)
{
    return index >= 0 && (index < count || index == 0);
}

// The platoon is stepped from these: a value that is not finite would carry into its place.
bool FiniteRecord(const std::vector<Vector3>& destinations, const Polygon& route, float finalHeading)
{
    for (const Vector3& d : destinations)
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
            return false;
    for (int i = 0; i < route.GetPointCount(); ++i)
        if (!route.GetPoint(i).IsFinite())
            return false;
    return std::isfinite(finalHeading);
}

// The member's controller, or null for an empty slot or a vehicle without one.
VehicleController* ControllerOf(GameObject* object)
{
    Actor* actor = AsActor(object);
    return actor != nullptr ? actor->GetController() : nullptr;
}

// Into -pi to pi; a value that is not finite turns nowhere.
float WrapTurn(float turn)
{
    if (!std::isfinite(turn))
        return 0.0f;
    // Beyond four full turns the remainder is taken in one go, which bounds the loops below. Those
    // handle the usual case: 1.5 pi becomes -0.5 pi.
    if (std::fabs(turn) > 4.0f * kTwoPi)
        return std::remainder(turn, kTwoPi);
    while (turn > kPi)
        turn -= kTwoPi;
    while (turn < -kPi)
        turn += kTwoPi;
    return turn;
}

// The first member that exists, is not destroyed and flies makes the platoon move by the air rules.
bool FliesByAir(const Unit& platoon)
{
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon.GetVehicle(slot);
        if (vehicle != nullptr && !IsDestroyed(*vehicle) && vehicle->HasKind(kKindRotaryWing))
            return true;
    }
    return false;
}

// A route from one point to another by the platoon's movement rules; false for fewer than 2 points.
bool PlanRoute(const Unit& platoon, TerrainEngine& terrain, const Vector2& from, const Vector2& to, bool air,
               Polygon& out)
{
    // High air platoons skip the path search and get two points, start and target. If no edge
    // point is found either, the destination is kept as given.
    if (air && platoon.mHeightHigh) {
        out.Clear();
        if (!from.IsFinite() || !to.IsFinite())
            return false;
        Vector2 target = to;
        const ContainmentInfo& area = terrain.GetAirContainment();
        int polygon = 0;
        Vector2 edge;
        if (!area.FindPolygon(to, polygon) && area.FindNearestEdgePoint(to, polygon, edge, kAirEdgeOffset))
            target = edge;
        out.AddPoint(from);
        out.AddPoint(target);
        out.ComputeLength();
        return true;
    }
    terrain.FindPath(from, to, out, air, platoon.mOwner);
    return out.GetPointCount() >= 2;
}

// The foot of point on the line through a and b; a itself when they coincide.
Vector2 Foot(const Vector2& point, const Vector2& a, const Vector2& b)
{
    const Vector2 line = b - a;
    const float length = line.LengthSquared();
    if (!(length > 0.0f))
        return a;
    // The line has no ends here: with a (0,0), b (10,0) and point (15,3) the factor is 150 / 100
    // and the foot (15,0), past b.
    return a + line * ((point - a).Dot(line) / length);
}

} // namespace

MoveOrder::MoveOrder(BattleParts& battle) : Order(battle)
{
    mTypeCode = kType;
}

MoveOrder::MoveOrder(BattleParts& battle, ObjectId unit, const Vector3& destination) : Order(battle)
{
    SetUp(unit, kType);
    mDestinations.push_back(destination);
    mValid = mValid && BuildRoute(destination);
    mColumnAllowed = mValid;
    if (mValid)
        mFinalHeading = RouteHeading();
}

MoveOrder::MoveOrder() : MoveOrder(CurrentBattle()) {}

MoveOrder::MoveOrder(ObjectId unit, const Vector3& destination) : MoveOrder(CurrentBattle(), unit, destination) {}

void MoveOrder::SetUp(ObjectId unit, uint32_t type)
{
    mTypeCode = type;
    mUnitId = unit;
    mValid = FindPlatoon() != nullptr;
    mColumnAllowed = mValid;
}

// The order keeps the id and looks the platoon up at each use, so a platoon that has gone shows up
// as null instead of a stale pointer. Callers have to test for it.
Unit* MoveOrder::FindPlatoon() const
{
    const ObjectManager* objects = GetBattle().Objects();
    return objects != nullptr ? objects->FindUnit(mUnitId) : nullptr;
}

void MoveOrder::SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const
{
    if (Unit* platoon = FindPlatoon())
        SendObjectMessage(platoon, symbol, a, b);
}

void MoveOrder::Stop()
{
    SendToPlatoon(PlatoonSymbol::kOrderOver, MessageArg(), MessageArg());
    mFinished = true;
}

void MoveOrder::Complete()
{
    // Completed once: a second call in the same update would repeat the report.
    if (mFinished)
        return;
    SendToPlatoon(PlatoonSymbol::kOrderOver, MessageArg(), MessageArg());
    if (const Unit* platoon = FindPlatoon()) {
        PlatoonVoice::Report(*platoon, [this] {
            std::string name = PlatoonVoice::Name(GetBattle(), "md#.wav");
            char digit = PlatoonVoice::Digit(1, 3);
            if (PlatoonVoice::OneInThree()) {
                // In "md#.wav" the mark is at index 2, so this turns the m at index 0 into g.
                // Counting from the mark still finds it behind a prefix, and it has to happen
                // before Fill replaces the mark.
                name[name.find('#') - 2] = 'g';
                digit = PlatoonVoice::Digit(1, 2);
            }
            PlatoonVoice::Fill(name, digit);
            return name;
        });
        QueueOrderCompletedEvent(*platoon);
    }
    mFinished = true;
}

// The heading of the route's last leg: one that runs by (0,10) gives pi / 2. With fewer than two
// points, or two that coincide, there is no direction to take and the heading already held stays.
float MoveOrder::RouteHeading() const
{
    const int count = mRoute.GetPointCount();
    if (count < 2)
        return mFinalHeading;
    const Vector2 last = mRoute.GetPoint(count - 1) - mRoute.GetPoint(count - 2);
    if (std::fabs(last.x) <= kGoalSlack && std::fabs(last.y) <= kGoalSlack)
        return mFinalHeading;
    return std::atan2(last.y, last.x);
}

// Plans start to destination, then puts the way from the last vehicle's place to the start in
// front. The order's route and index change together at the end, so false leaves both untouched.
bool MoveOrder::BuildRoute(const Vector3& destination)
{
    Unit* platoon = FindPlatoon();
    TerrainEngine* terrain = GetBattle().Terrain();
    if (platoon == nullptr || terrain == nullptr)
        return false;
    const bool air = FliesByAir(*platoon);
    const Vector2 start = Flat(platoon->mPosition);
    // Planned into a temporary: a failed plan leaves the route being driven as it was.
    Polygon route;
    if (!PlanRoute(*platoon, *terrain, start, Flat(destination), air, route))
        return false;

    // The lead-in: the route runs back through the place of the platoon's last vehicle, so that
    // the column places behind the platoon lie on it.
    Vector2 last;
    bool haveLast = false;
    // In column the last vehicle's present goal marks the tail; slots without a goal are passed
    // over towards slot 0. Other formations have no such tail, so the place the last slot would
    // take in a column stands in for it.
    if (platoon->mFormation == Unit::kColumnFormation) {
        for (int slot = Unit::kMaxVehicles - 1; slot >= 0 && !haveLast; --slot)
            if (const VehicleController* controller = ControllerOf(platoon->GetVehicle(slot)))
                haveLast = controller->GetGoal(last);
    } else {
        platoon->GetFormationPosition(Unit::kMaxVehicles - 1, std::cos(platoon->mHeading), std::sin(platoon->mHeading),
                                      Unit::kColumnFormation, last);
        haveLast = true;
    }
    int leadIn = 0;
    Polygon back;
    if (haveLast && PlanRoute(*platoon, *terrain, last, start, air, back)) {
        // All but its last point, which is the platoon's own place; the route's length stays
        // that of the way ahead.
        leadIn = back.GetPointCount() - 1;
        // Inserted from the back so the order is kept: with back A, B, P and route P, W, leadIn is
        // 2, the result A, B, P, W, and index 2 is P, where the platoon stands.
        for (int i = leadIn - 1; i >= 0; --i)
            route.InsertPoint(0, back.GetPoint(i));
    }
    mRoute = route;
    mRouteIndex = leadIn;
    return true;
}

bool MoveOrder::BuildRouteToCurrent()
{
    if (mDestinationIndex < 0 || mDestinationIndex >= int(mDestinations.size()))
        return false;
    return BuildRoute(mDestinations[size_t(mDestinationIndex)]);
}

// Called when the last route point is reached. True means the order went on or completed; false
// means the next leg had no route and the order failed. The destination index moves after the
// route is built, so the two agree.
bool MoveOrder::NextWaypoint()
{
    const int next = mDestinationIndex + 1;
    if (next >= int(mDestinations.size())) {
        Complete();
        return true;
    }
    if (!BuildRoute(mDestinations[size_t(next)])) {
        Fail();
        return false;
    }
    mDestinationIndex = next;
    return true;
}

void MoveOrder::Step(Vector2& position, float&, const Vector2& waypoint, float elapsed, float speed, float)
{
    const Vector2 d = position - waypoint;
    if (std::fabs(d.x) <= kGoalSlack && std::fabs(d.y) <= kGoalSlack)
        return;
    // The inverse root makes d a unit vector: from (30,40) to the origin with elapsed * speed =
    // 10, the step is (6,8) and ends at (24,32). It may pass the waypoint, which Update corrects.
    position -= d * (FastInverseSqrt(d.LengthSquared()) * elapsed * speed);
}

// Returns the greatest squared distance between a vehicle and its goal. crowded is set when two or
// more vehicles stand on bridges and is not reset here, so the caller starts it at false.
float MoveOrder::MeasureLag(const Unit& platoon, bool& crowded) const
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    float lag = 0.0f;
    // The first bridge found under a vehicle. When one vehicle is left on it, this platoon's
    // reservation is dropped; Update takes it again in the same pass if the platoon's own step
    // ends on the bridge.
    Bridge* marked = nullptr;
    int onBridges = 0;
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        Actor* vehicle = AsActor(platoon.GetVehicle(slot));
        if (vehicle == nullptr || IsDestroyed(*vehicle) || vehicle->mController == nullptr)
            continue;
        Vector2 goal;
        if (vehicle->mController->GetGoal(goal))
            lag = std::max(lag, (goal - Flat(vehicle->mPosition)).LengthSquared());
        if (Bridge* bridge = terrain != nullptr ? terrain->FindBridgeAt(vehicle->mPosition) : nullptr) {
            if (marked == nullptr)
                marked = bridge;
            else
                crowded = true;
            ++onBridges;
        }
    }
    // The last vehicle on the crossing frees it for the next platoon.
    if (onBridges == 1 && marked->GetReservation() == mUnitId)
        marked->SetReservation(kNoObjectId);
    return lag;
}

void MoveOrder::Update(float elapsed)
{
    if (!mValid) {
        Fail();
        return;
    }
    mColumnAllowed = true;
    Unit* platoon = FindPlatoon();
    TerrainEngine* terrain = GetBattle().Terrain();
    if (platoon == nullptr || terrain == nullptr)
        return;
    Vector2 p = Flat(platoon->mPosition);
    const float heading = platoon->mHeading;
    if (platoon->CountLiveVehicles() == 0) {
        Complete();
        return;
    }
    float speed = platoon->GetSpeedLimit();
    const int count = mRoute.GetPointCount();
    // A loaded order may hold no route to drive: the platoon holds.
    if (mRouteIndex < 0 || mRouteIndex >= count)
        return;
    // Copied, because NextWaypoint can replace the route before the step below uses the point.
    const Vector2 w = mRoute.GetPoint(mRouteIndex);
    const bool lastPoint = mRouteIndex == count - 1;
    float turn = TurnTowards(p, w, heading);

    bool crowded = false;
    // Lag is squared, so the limits are 2 and 1.5 times the speed: at speed 10 the platoon waits
    // once a vehicle is more than 20 from its goal, or more than 15 near a bridge head.
    const float lag = MeasureLag(*platoon, crowded);
    const bool nearBridgeHead = terrain->IsNearBridgeHead(p);
    // The platoon waits for its laggards; their goals still go out.
    if (lag > 4.0f * speed * speed || (nearBridgeHead && lag > 2.25f * speed * speed)) {
        UpdateVehicleGoals(crowded || nearBridgeHead);
        return;
    }
    const float behind = FastSqrt(lag);
    // The new speed is 2 * speed - behind: at speed 10 and 14 behind it is 6, falling to about 0
    // at 20, where the wait above takes over.
    if (speed < behind)
        speed -= behind - speed;
    if (crowded && std::fabs(turn) >= kHalfPi) {
        turn = 0.0f;
        speed *= 0.25f;
    }

    bool arrived = false;
    const float distance = (w - p).LengthSquared();
    // Within one speed's length of the point: an earlier point is passed, while the last needs the
    // platoon within about 23.7 and within kTurnSlack of its heading. At speed 40 and 30 away the
    // speed is halved to close the rest.
    if (distance <= speed * speed) {
        if (!lastPoint)
            ++mRouteIndex;
        else if (distance <= kArrivalSquared) {
            if (std::fabs(turn) >= kTurnSlack) {
                speed = 0.0f; // turns on the spot
            } else {
                NextWaypoint();
                arrived = true;
            }
        } else {
            speed *= 0.5f;
        }
    }

    const Vector2 before = p;
    // The dot product after the step turns negative when the point lies behind: from 0 towards 5
    // with a step of 8, 5 * -3 is below zero and p goes back to 5.
    Step(p, turn, w, elapsed, speed, heading);
    // A step that passed the waypoint ends on it.
    if ((w - before).Dot(w - p) < 0.0f)
        p = w;

    if (Bridge* bridge = terrain->FindBridgeAt(Vector3(p.x, p.y, 0.0f))) {
        // An undeployed or destroyed bridge ends the order before the new position is sent, so the
        // platoon stays short of it. NextWaypoint may have finished the order just now, and the
        // check keeps the message from going out twice.
        if (!bridge->IsDeployed() || bridge->mDamageState == PhysicalObject::kDestroyed) {
            if (!mFinished)
                Stop();
            return;
        }
        const ObjectId holder = bridge->GetReservation();
        // Another platoon holds the bridge: nothing is sent, so this one stands where it was and
        // tries again on the next update.
        if (holder != mUnitId && holder != kNoObjectId)
            return;
        bridge->SetReservation(mUnitId);
        crowded = true;
    } else {
        crowded = crowded || nearBridgeHead;
    }

    SendPosition(p);
    SendTurn(turn, heading);
    if (arrived)
        return;
    UpdateVehicleGoals(crowded);
}

float MoveOrder::TurnTowards(const Vector2& p, const Vector2& w, float heading) const
{
    const int count = mRoute.GetPointCount();
    const bool lastPoint = count > 0 && mRouteIndex == count - 1;
    const bool lastDestination = mDestinationIndex + 1 >= int(mDestinations.size());
    float desired = std::atan2(w.y - p.y, w.x - p.x);
    // Close to the end of the last destination, within 50, the platoon turns to its final heading
    // instead of to the point, whose direction swings as it is approached.
    if (lastPoint && lastDestination && (w - p).LengthSquared() < kFinalHeadingRangeSquared)
        desired = mFinalHeading;
    // Wrapped so the platoon takes the short way round: heading 3.0 and desired -3.0 give -6.0,
    // which becomes about 0.28.
    return WrapTurn(desired - heading);
}

void MoveOrder::SendPosition(const Vector2& p) const
{
    const Vector3 stepped(p.x, p.y, 0.0f);
    MessageArg position;
    position.SetVector3Ref(&stepped);
    SendToPlatoon(ObjectSymbol::kPosition, position, MessageArg());
}

void MoveOrder::SendTurn(float turn, float heading) const
{
    // Past the slack only the sign of turn counts; the heading moves by a fixed step. The slack is
    // twice the step, so the platoon settles without swinging: 0.12 off becomes 0.07, which is
    // inside the slack.
    if (turn > kTurnSlack || turn < -kTurnSlack) {
        MessageArg turned;
        turned.SetFloat(turn > 0.0f ? heading + kTurnStep : heading - kTurnStep);
        SendToPlatoon(ObjectSymbol::kHeading, turned, MessageArg());
    }
    if (const Unit* platoon = FindPlatoon()) {
        MessageArg orientation;
        orientation.SetQuat(Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), platoon->mHeading));
        SendToPlatoon(ObjectSymbol::kOrientation, orientation, MessageArg());
    }
}

// The point at a given distance from a place, measured along the route. Going back from (0,0) by
// 100 over (-60,0) and (-60,-80), the first segment uses 60 and the remaining 40 is half of the
// second, so the place is (-60,-40).
Vector2 MoveOrder::ColumnPlace(const Vector2& from, float distance, bool forwards) const
{
    const int count = mRoute.GetPointCount();
    const int index = std::clamp(int(mRouteIndex), 0, count);
    Vector2 at = from;
    float left = distance;
    const int step = forwards ? 1 : -1;
    // Walks off the route's either end stop at its first or last point.
    for (int i = forwards ? index : index - 1; i >= 0 && i < count; i += step) {
        const Vector2& next = mRoute.GetPoint(i);
        const float segment = FastSqrt((next - at).LengthSquared());
        if (segment >= left && segment > 0.0f)
            return at + (next - at) * (left / segment);
        left -= segment;
        at = next;
    }
    return at;
}

// Works out goals for the living vehicles and sends those that changed. A goal starts as the
// formation place, gives way to a column place where that applies, and is last moved onto a
// bridge's line or into the permitted area.
void MoveOrder::UpdateVehicleGoals(bool crowded)
{
    Unit* platoon = FindPlatoon();
    TerrainEngine* terrain = GetBattle().Terrain();
    if (platoon == nullptr || terrain == nullptr)
        return;
    const Vector2 p = Flat(platoon->mPosition);

    const GameObject* reference = nullptr;
    for (int slot = 0; slot < Unit::kMaxVehicles && reference == nullptr; ++slot)
        if (const GameObject* vehicle = platoon->GetVehicle(slot); vehicle != nullptr && !IsDestroyed(*vehicle))
            reference = vehicle;
    if (reference == nullptr)
        return;
    const bool air = reference->HasKind(kKindRotaryWing);
    const ContainmentInfo& area = air ? terrain->GetAirContainment() : terrain->GetLandContainment();
    int polygon = 0;
    const bool inArea = area.FindPolygon(p, polygon);
    const bool onBridge = crowded || terrain->FindBridgeAt(Vector3(p.x, p.y, 0.0f)) != nullptr;
    const int32_t formation = platoon->mFormation;
    const int count = mRoute.GetPointCount();
    bool forwards = false;
    if (!onBridge && formation == kLeadBehind && !air) {
        const int next = mRouteIndex + 1;
        forwards = next >= count ||
                   terrain->FindBridgeAt(Vector3(mRoute.GetPoint(next).x, mRoute.GetPoint(next).y, 0.0f)) == nullptr;
    }
    const float spacing = air ? kAirSpacing : kLandSpacing;

    if (mRouteIndex >= 1 && mRouteIndex < count) {
        const Vector2 foot = Foot(p, mRoute.GetPoint(mRouteIndex - 1), mRoute.GetPoint(mRouteIndex));
        // The flag cleared here holds for the rest of this pass; the next Update sets it again
        // before measuring anew.
        if ((p - foot).LengthSquared() >= kColumnLeaveSquared)
            mColumnAllowed = false;
    }

    const int live = platoon->CountLiveVehicles();
    const float c = std::cos(platoon->mHeading);
    const float s = std::sin(platoon->mHeading);
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        GameObject* vehicle = platoon->GetVehicle(slot);
        VehicleController* controller = ControllerOf(vehicle);
        if (vehicle == nullptr || IsDestroyed(*vehicle) || controller == nullptr)
            continue;
        Vector2 place;
        platoon->GetFormationPosition(slot, c, s, formation, place);
        const float columnDistance = float(slot) * spacing;
        Vector2 goal = place;
        if (live == 1)
            goal = p;
        else if (formation == Unit::kColumnFormation && slot > 0 && mColumnAllowed)
            goal = ColumnPlace(p, columnDistance, forwards);

        if (live > 1 && slot > 0 && formation != Unit::kColumnFormation) {
            // Where the way to its formation place is not plainly open, a vehicle drifts towards
            // the column.
            const bool open = !onBridge && inArea && area.IsSegmentClear(polygon, p, place) &&
                              !VehicleController::NeedsPath(Flat(vehicle->mPosition), place, *AsActor(vehicle));
            // The blend is kept for each slot from update to update, so a goal slides between the
            // two places without jumping. At 0.25 it is three quarters formation place and one
            // quarter column place.
            float& blend = mBlend[size_t(slot)];
            blend = std::clamp(blend + (open ? -kBlendStep : kBlendStep), 0.0f, 1.0f);
            if (blend > 0.0f) {
                Vector2 column;
                if (mColumnAllowed)
                    column = ColumnPlace(p, columnDistance, forwards);
                else
                    platoon->GetFormationPosition(slot, c, s, Unit::kColumnFormation, column);
                goal = place * (1.0f - blend) + column * blend;
            }
        }

        // Off bridges a goal outside the area goes to its nearest edge, and one caught by the
        // polygon found in hole goes to that polygon's edge, both by inset, twice the vehicle's
        // bounding radius.
        const float inset = 2.0f * static_cast<const PhysicalObject*>(vehicle)->mBoundingRadius;
        if (const Bridge* bridge = terrain->FindBridgeAt(Vector3(goal.x, goal.y, 0.0f))) {
            // On a bridge the goal is drawn to the line through its two ends, so vehicles cross in
            // one file.
            goal = Foot(goal, bridge->mEndA, bridge->mEndB);
        } else if (!onBridge) {
            int goalPolygon = 0;
            int hole = 0;
            Vector2 moved;
            if (!area.FindPolygon(goal, goalPolygon)) {
                if (area.FindNearestEdgePoint(goal, goalPolygon, moved, inset))
                    goal = moved;
            } else if (area.FindNeighbourPolygon(goal, goalPolygon, hole)) {
                area.NearestPointOnPolygon(goal, hole, inset, moved);
                goal = moved;
            }
        }

        Vector2 current;
        controller->GetGoal(current);
        if (std::fabs(goal.x - current.x) > kGoalSlack || std::fabs(goal.y - current.y) > kGoalSlack) {
            MessageArg where;
            where.SetVector2(goal);
            SendObjectMessage(vehicle, VehicleSymbol::kGoal, where, MessageArg());
        }
    }
}

// Applies the platoon's behaviour to one step. Held leaves position and turn alone, Sidestep has
// changed both, and Plain has moved position to plainMove; a sidestep that is not possible falls
// through to Plain.
MoveOrder::StepResult MoveOrder::BehaviourStep(Vector2& position, float& turn, const Vector2& waypoint,
                                               const Vector2& plainMove, float elapsed, float speed, float heading,
                                               const RoamArea* roam) const
{
    Unit* platoon = FindPlatoon();
    const int32_t behaviour = platoon != nullptr ? platoon->GetBehaviour() : 0;
    TargetList* targets = platoon != nullptr ? platoon->GetTargetList() : nullptr;
    switch (behaviour) {
    case 1: // cautious: never closer to a target
        if (targets != nullptr)
            for (int i = 0; i < targets->GetCount(); ++i)
                if (Target* target = targets->GetEntry(i)) {
                    const Vector2 at = Flat(target->GetPosition());
                    if ((plainMove - at).LengthSquared() < (position - at).LengthSquared())
                        return StepResult::Held;
                }
        break;
    case 2:   // evading
    case 3: { // pursuing
        Vector2 nearest;
        float nearestSquared = -1.0f;
        if (targets != nullptr)
            for (int i = 0; i < targets->GetCount(); ++i)
                if (Target* target = targets->GetEntry(i)) {
                    const Vector2 at = Flat(target->GetPosition());
                    const float squared = (at - position).LengthSquared();
                    if (nearestSquared < 0.0f || squared < nearestSquared) {
                        nearest = at;
                        nearestSquared = squared;
                    }
                }
        if (nearestSquared < 0.0f)
            break;
        if (behaviour == 3 && nearestSquared < kPursueStopSquared)
            return StepResult::Held;
        if (!(nearestSquared > 0.0f))
            break;
        const Vector2 toTarget = nearest - position;
        const Vector2 e = toTarget * (FastInverseSqrt(nearestSquared) * elapsed * speed);
        const Vector2 candidate = behaviour == 2 ? position - e : position + e;
        const float parameter =
            platoon->GetController() != nullptr ? platoon->GetController()->GetBehaviourParameter() : 0.0f;
        bool near = false;
        if (roam != nullptr) {
            // With a roam area the step must end nearer to its centre than parameter plus radius,
            // 130 for 30 and 100. Without one it must end nearer than parameter to the line to the
            // waypoint, and a parameter of 0 rules it out.
            const float reach = parameter + roam->radius;
            near = reach > 0.0f && (candidate - roam->centre).LengthSquared() < reach * reach;
        } else {
            near = parameter > 0.0f &&
                   (candidate - Foot(candidate, position, waypoint)).LengthSquared() < parameter * parameter;
        }
        TerrainEngine* terrain = GetBattle().Terrain();
        if (!near || terrain == nullptr)
            break;
        const ContainmentInfo& area = platoon->AnyVehicleCan(PlatoonSymbol::kHeight) ? terrain->GetAirContainment()
                                                                                     : terrain->GetLandContainment();
        int polygon = 0;
        if (!area.FindPolygon(position, polygon) || !area.IsSegmentClear(polygon, position, candidate))
            break;
        position = candidate;
        // The platoon faces the target in both behaviours, so an evading one backs away from it.
        turn = WrapTurn(std::atan2(toTarget.y, toTarget.x) - heading);
        return StepResult::Sidestep;
    }
    case 4: return StepResult::Held; // holding
    default: break;
    }
    position = plainMove;
    return StepResult::Plain;
}

void MoveOrder::LocationStep(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
                             float heading, const RoamArea* roam) const
{
    const Vector2 d = position - waypoint;
    if (std::fabs(d.x) <= kGoalSlack && std::fabs(d.y) <= kGoalSlack)
        return;
    const Vector2 plainMove = position - d * (FastInverseSqrt(d.LengthSquared()) * elapsed * speed);
    BehaviourStep(position, turn, waypoint, plainMove, elapsed, speed, heading, roam);
}

namespace {

// The destinations as a record field: a count, then each point.
template <class List>
struct Destinations {
    List& points;

    void WriteBinary(std::ostream& out) const
    {
        BinaryWriter writer(out);
        Write(writer);
    }
    bool ReadBinary(std::istream& in)
    {
        BinaryReader reader(in);
        return Read(in, reader, 12);
    }
    void WriteText(std::ostream& out) const
    {
        TextWriter writer(out, TextWriter::kAfterEachLine);
        Write(writer);
    }
    // A destination's text is at least "<0,0,0>".
    bool ReadText(std::istream& in)
    {
        TextReader reader(in);
        return Read(in, reader, 7);
    }

    template <class Writer>
    void Write(Writer& writer) const
    {
        writer(int32_t(points.size()));
        for (const Vector3& point : points)
            writer(point);
    }
    template <class Reader>
    bool Read(std::istream& in, Reader& reader, int64_t pointBytes)
    {
        int32_t count = 0;
        reader(count);
        // The count is checked against what the stream can still hold before the vector is sized,
        // so a damaged count does not ask for a huge block. Each point takes at least pointBytes.
        if (!reader.Done() || !CountFits(in, count, pointBytes))
            return false;
        std::vector<Vector3> read(static_cast<size_t>(count));
        for (Vector3& point : read)
            reader(point);
        if (!reader.Done())
            return false;
        points = std::move(read);
        return true;
    }
};
template <class List>
Destinations(List&) -> Destinations<List>;

// A route as a record field, read into a polygon of its own and taken whole.
template <class Route>
struct RouteField {
    Route& route;

    void WriteBinary(std::ostream& out) const { route.WriteBinary(out); }
    bool ReadBinary(std::istream& in)
    {
        return Take([&](Polygon& read) { return read.ReadBinary(in); });
    }
    void WriteText(std::ostream& out) const { route.WriteText(out); }
    bool ReadText(std::istream& in)
    {
        return Take([&](Polygon& read) { return read.ReadText(in); });
    }

    template <class Read>
    bool Take(Read read)
    {
        Polygon fresh;
        if (!read(fresh))
            return false;
        route = fresh;
        return true;
    }
};
template <class Route>
RouteField(Route&) -> RouteField<Route>;

} // namespace

// One list of fields serves reading and writing in binary and text, so the four forms cannot drift
// apart. The order of the lines is the order in the record; changing it would misread saved
// records.
template <class Record, class Fields>
void MoveOrder::VisitOwnFields(Record& r, Fields& f)
{
    f(r.mUnitId);
    f(Destinations{r.mDestinations});
    f(r.mDestinationIndex);
    f(RouteField{r.mRoute});
    f(r.mRouteIndex);
    f(r.mFinalHeading);
}

void MoveOrder::VisitMoveFields(const MoveOrder& r, BinaryWriter& f)
{
    VisitOwnFields(r, f);
}

void MoveOrder::VisitMoveFields(MoveOrder& r, BinaryReader& f)
{
    VisitOwnFields(r, f);
}

void MoveOrder::VisitMoveFields(const MoveOrder& r, TextWriter& f)
{
    VisitOwnFields(r, f);
}

void MoveOrder::VisitMoveFields(MoveOrder& r, TextReader& f)
{
    VisitOwnFields(r, f);
}

bool MoveOrder::CheckRecord() const
{
    // Both indexes may be 0 with an empty array, so a record without a route passes and Update
    // then holds the platoon.
    return Order::CheckRecord() && IndexFits(mDestinationIndex, int(mDestinations.size())) &&
           IndexFits(mRouteIndex, mRoute.GetPointCount()) && FiniteRecord(mDestinations, mRoute, mFinalHeading);
}

ORDER_RECORD_FORMS(MoveOrder)

// ---- Patrols ----

PatrolOrder::PatrolOrder(BattleParts& battle) : MoveOrder(battle)
{
    mTypeCode = kType;
}

PatrolOrder::PatrolOrder(BattleParts& battle, ObjectId unit, const Vector3& point) : MoveOrder(battle, unit, point)
{
    mTypeCode = kType;
    // The base has already planned the way to point; the list becomes start and point with index
    // 1, so the first turn leads back to where the platoon stood. Without a platoon the order is
    // already invalid and the zero start is not driven.
    if (const Unit* platoon = FindPlatoon())
        mDestinations = {platoon->mPosition, point};
    else
        mDestinations = {Vector3(), point};
    mDestinationIndex = 1;
}

// Goes up and down the list without completing: three destinations are visited as 0, 1, 2, 1, 0.
// The direction flips at either end and is kept in between.
bool PatrolOrder::NextWaypoint()
{
    const int count = int(mDestinations.size());
    int next = 0;
    // Fewer than two destinations: the patrol keeps to the one it has.
    if (count >= 2) {
        if (mDestinationIndex >= count - 1)
            mDirection = -1;
        else if (mDestinationIndex <= 0)
            mDirection = 1;
        next = std::clamp(mDestinationIndex + mDirection, 0, count - 1);
    }
    if (count == 0 || !BuildRoute(mDestinations[size_t(next)])) {
        Fail();
        return false;
    }
    mDestinationIndex = next;
    // At the far end of the list this is the heading the platoon turns to, so it has to be read
    // anew from each leg's route.
    mFinalHeading = RouteHeading();
    return true;
}

bool PatrolOrder::CheckRecord() const
{
    return MoveOrder::CheckRecord() && (mDirection == 1 || mDirection == -1);
}

ORDER_RECORD_FORMS(PatrolOrder)

RoutePatrolOrder::RoutePatrolOrder(BattleParts& battle) : PatrolOrder(battle)
{
    mTypeCode = kType;
}

RoutePatrolOrder::RoutePatrolOrder(BattleParts& battle, ObjectId unit, const Polygon& route) : PatrolOrder(battle)
{
    // The base constructor used here names no unit, so SetUp has to run before planning. A route
    // without points gives no destination, and the order becomes invalid.
    SetUp(unit, kType);
    for (int i = 0; i < route.GetPointCount(); ++i)
        mDestinations.emplace_back(route.GetPoint(i).x, route.GetPoint(i).y, 0.0f);
    mValid = mValid && BuildRouteToCurrent();
    if (mValid)
        mFinalHeading = RouteHeading();
}

void RoutePatrolOrder::Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
                            float heading)
{
    LocationStep(position, turn, waypoint, elapsed, speed, heading, nullptr);
}

WaitingMoveOrder::WaitingMoveOrder(BattleParts& battle) : MoveOrder(battle)
{
    mTypeCode = kType;
}

WaitingMoveOrder::WaitingMoveOrder(BattleParts& battle, ObjectId unit, const Vector3& point)
    : MoveOrder(battle, unit, point)
{
    mTypeCode = kType;
}

// Holds the platoon until its vehicles are damaged enough, then drives as a plain move order.
// mReleased is not cleared here, and the move begins on the update after the one that sets it.
void WaitingMoveOrder::Update(float elapsed)
{
    if (mReleased) {
        MoveOrder::Update(elapsed);
        return;
    }
    const Unit* platoon = FindPlatoon();
    if (platoon == nullptr)
        return;
    int worn = 0;
    int destroyed = 0;
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr || !vehicle->HasKind(kKindPhysicalObject))
            continue;
        const int32_t damage = static_cast<const PhysicalObject*>(vehicle)->mDamageState;
        worn += damage == 1 || damage == PhysicalObject::kDestroyed ? 1 : 0;
        destroyed += damage == PhysicalObject::kDestroyed ? 1 : 0;
    }
    const int count = int(platoon->mVehicleCount);
    // With 4 vehicles the platoon goes when all 4 are worn or 2 are destroyed; the half rounds
    // down, so 5 vehicles also need 2.
    mReleased = worn >= count || destroyed >= count / 2;
}

ORDER_RECORD_FORMS(WaitingMoveOrder)
