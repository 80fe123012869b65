/*
 * Drives a platoon to a point, between random points on a circle, or behind a moving object. Move
 * and roam keep the update of MoveOrder and supply its step, roam also the next destination;
 * follow replaces the whole update and plans again as its object moves. All three share the base's
 * destination list, route and indices, and a new route is built before the destination index moves
 * on to it. Each constructor sets the type code after its base has run, so the most derived code
 * stands.
 */
#include "units/MoveToLocationOrder.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/GameObject.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"
#include "units/OrderFields.h"
#include "units/Unit.h"

namespace {

// A followed platoon is trailed this far behind.
constexpr float kFollowDistance = 100.0f;
// Vehicles further (squared) from their goals hold a follower; beyond kFollowSlowFrom it slows.
constexpr float kFollowWaitSquared = 14400.0f;
constexpr float kFollowSlowFrom = 45.0f;
// One 75th: speed falls evenly from full at a lag of 45 to about nothing at 120, the root of
// kFollowWaitSquared. At 82.5 half is left.
constexpr float kFollowSlowRate = 0.013333334f;
// The route is planned again once the place behind the object is this far (squared) from its end.
constexpr float kFollowReplanSquared = 25.0f;
constexpr float kLocationTurnSlack = 0.1f;
constexpr float kStepSlack = 0.0001f;

// Heading 0 faces along +y, so an object at (0, 0) gives (0, -100).
Vector3 Behind(const GameObject& object)
{
    const float heading = object.mHeading;
    return object.mPosition + Vector3(kFollowDistance * std::sin(heading), -kFollowDistance * std::cos(heading), 0.0f);
}

} // namespace

MoveToLocationOrder::MoveToLocationOrder(BattleParts& battle) : MoveOrder(battle)
{
    mTypeCode = kType;
}

MoveToLocationOrder::MoveToLocationOrder(BattleParts& battle, ObjectId unit, const Vector2& point, float headingDegrees)
    : MoveOrder(battle)
{
    SetUp(unit, kType);
    mDestinations.push_back(OnGround(point));
    mValid = mValid && BuildRouteToCurrent();
    if (headingDegrees >= 0.0f) {
        mHeadingGiven = true;
        // Comes to the degrees less 90, in radians: 0 gives -pi/2, while 270 gives pi, which wraps
        // to -pi.
        mFinalHeading = (headingDegrees + 90.0f) * (kPi / 180.0f) - kPi;
        if (mFinalHeading >= kPi)
            mFinalHeading -= kTwoPi;
        else if (mFinalHeading <= -kPi)
            mFinalHeading += kTwoPi;
    } else {
        mFinalHeading = RouteHeading();
    }
}

void MoveToLocationOrder::Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
                               float heading)
{
    LocationStep(position, turn, waypoint, elapsed, speed, heading, nullptr);
}

ORDER_RECORD_FORMS(MoveToLocationOrder)

RoamOrder::RoamOrder(BattleParts& battle) : MoveToLocationOrder(battle)
{
    mTypeCode = kType;
}

// A random arrival heading is drawn only for a radius of 1 or more; otherwise -1 leaves the
// route's own.
RoamOrder::RoamOrder(BattleParts& battle, ObjectId unit, const Vector2& centre, float radius)
    : MoveToLocationOrder(battle, unit, centre, radius >= 1.0f ? battle.Random().Range(0.0f, 360.0f) : -1.0f),
      mCentre(centre), mRadius(radius)
{
    mTypeCode = kType;
    // The roam goes on from wherever it stands when no route was found.
    mValid = FindPlatoon() != nullptr;
}

bool RoamOrder::NextWaypoint()
{
    if (!(mRadius >= 1.0f))
        return false;
    // A point is drawn only when none waits after the current one, so destinations added from
    // outside are driven first.
    if (mDestinationIndex + 1 >= int(mDestinations.size())) {
        const float angle = GetBattle().Random().Angle();
        mDestinations.emplace_back(mCentre.x + mRadius * std::cos(angle), mCentre.y + mRadius * std::sin(angle), 0.0f);
    }
    const int next = mDestinationIndex + 1;
    if (!BuildRoute(mDestinations[size_t(next)])) {
        Fail();
        return false;
    }
    mDestinationIndex = next;
    return true;
}

void RoamOrder::Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed, float heading)
{
    const RoamArea area{mCentre, mRadius};
    LocationStep(position, turn, waypoint, elapsed, speed, heading, &area);
}

ORDER_RECORD_FORMS(RoamOrder)

FollowOrder::FollowOrder(BattleParts& battle) : MoveToLocationOrder(battle)
{
    mTypeCode = kType;
}

FollowOrder::FollowOrder(BattleParts& battle, ObjectId unit, ObjectId followed)
    : MoveToLocationOrder(battle), mFollowedId(followed)
{
    SetUp(unit, kType);
    const GameObject* object = FindObject(GetBattle(), followed);
    mValid = mValid && object != nullptr && RouteBehind(*object);
    if (object != nullptr && mDestinations.empty())
        mDestinations.push_back(Behind(*object));
}

bool FollowOrder::RouteBehind(const GameObject& followed)
{
    const Vector3 behind = Behind(followed);
    // On failure the old route, destination and final heading stay, still matching one another.
    if (!BuildRoute(behind))
        return false;
    mDestinations.assign(1, behind);
    mDestinationIndex = 0;
    mFinalHeading = RouteHeading();
    return true;
}

void FollowOrder::Update(float elapsed)
{
    Unit* platoon = FindPlatoon();
    if (platoon == nullptr || platoon->CountVehicles() == 0)
        return;
    mColumnAllowed = true;
    Vector2 p(platoon->mPosition.x, platoon->mPosition.y);
    const float heading = platoon->mHeading;
    float speed = platoon->GetSpeedLimit();
    bool crowded = false;
    const float lag = MeasureLag(*platoon, crowded);
    // Nothing is sent while members lag this far, and a vanished object goes unnoticed until they
    // catch up.
    if (lag > kFollowWaitSquared)
        return;
    const float behind = FastSqrt(lag);
    if (behind > kFollowSlowFrom)
        speed -= (behind - kFollowSlowFrom) * speed * kFollowSlowRate;

    const GameObject* followed = FindObject(GetBattle(), mFollowedId);
    if (followed == nullptr) {
        Stop();
        mValid = false;
        return;
    }
    // Planned again once the place behind the object has left the route's end: measured from the
    // object itself, 100 away, every update would plan afresh and the platoon would never move.
    const Vector2 target(followed->mPosition.x, followed->mPosition.y);
    const Vector3 behindNow = Behind(*followed);
    if (const int count = mRoute.GetPointCount(); count > 0) {
        const Vector2 end = mRoute.GetPoint(count - 1);
        // The platoon must also be nearer the route's end than the object is. With the end at (0,
        // -100) and the object driving up from (0, 0), 5 units change nothing, but 6 give 36 > 25
        // and a new plan.
        if ((end - p).LengthSquared() < (end - target).LengthSquared() &&
            (Vector2(behindNow.x, behindNow.y) - end).LengthSquared() > kFollowReplanSquared && !RouteBehind(*followed))
            Fail();
    }
    // Read afresh because RouteBehind may have replaced the route; an empty one ends the update
    // here.
    const int count = mRoute.GetPointCount();
    if (mRouteIndex < 0 || mRouteIndex >= count)
        return;
    const Vector2 w = mRoute.GetPoint(mRouteIndex);

    const Vector2 d = p - w;
    Vector2 plainMove = p;
    if (std::fabs(d.x) > kStepSlack || std::fabs(d.y) > kStepSlack) {
        const float step = elapsed * speed;
        // Never overshoots: from (10, 0) to (0, 0) a step of 3 gives (7, 0), a step of 12 the
        // waypoint itself.
        plainMove = d.LengthSquared() < step * step ? w : p - d * (FastInverseSqrt(d.LengthSquared()) * step);
    }
    float turn = 0.0f;
    if (BehaviourStep(p, turn, w, plainMove, elapsed, speed, heading, nullptr) == StepResult::Sidestep)
        mColumnAllowed = false;

    SendPosition(p);
    turn = TurnTowards(p, w, heading);
    // Arrival is judged by the speed, not by this update's step: at speed 20, within 20 units
    // counts.
    if ((w - p).LengthSquared() <= speed * speed) {
        // At the last point NextWaypoint changes nothing for a follower, which keeps to that point
        // until a new route is planned.
        if (mRouteIndex < count - 1)
            ++mRouteIndex;
        else if (std::fabs(turn) < kLocationTurnSlack)
            NextWaypoint();
    }
    SendTurn(turn, heading);
    UpdateVehicleGoals(crowded);
}

ORDER_RECORD_FORMS(FollowOrder)
