#include "units/MoveToLocationOrder.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "core/Random.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "units/OrderFields.h"
#include "units/PlatoonVoice.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// A followed platoon is trailed this far behind.
constexpr float kFollowDistance = 100.0f;

GameObject* FindObject(ObjectId id)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    return objects != nullptr ? objects->FindObject(id) : nullptr;
}

Vector3 Ground(const Vector2& point)
{
    return Vector3(point.x, point.y, 0.0f);
}

} // namespace

MoveToLocationOrder::MoveToLocationOrder()
{
    mTypeCode = kType;
}

MoveToLocationOrder::MoveToLocationOrder(ObjectId unit, const Vector2& point, float headingDegrees)
{
    SetUp(unit, kType);
    mDestinations.push_back(Ground(point));
    if (headingDegrees >= 0.0f) {
        mHeadingGiven = true;
        mFinalHeading = (headingDegrees + 90.0f) * (kPi / 180.0f) - kPi;
        if (mFinalHeading >= kPi)
            mFinalHeading -= kTwoPi;
        else if (mFinalHeading <= -kPi)
            mFinalHeading += kTwoPi;
    }
}

ORDER_RECORD_FORMS(MoveToLocationOrder, MoveOrder)

RoamOrder::RoamOrder()
{
    mTypeCode = kType;
}

RoamOrder::RoamOrder(ObjectId unit, const Vector2& centre, float radius)
    : MoveToLocationOrder(unit, centre, radius >= 1.0f ? PlatoonVoice::GameRandom().Range(0.0f, 360.0f) : -1.0f),
      mCentre(centre), mRadius(radius)
{
    mTypeCode = kType;
}

ORDER_RECORD_FORMS(RoamOrder, MoveToLocationOrder)

FollowOrder::FollowOrder()
{
    mTypeCode = kType;
}

FollowOrder::FollowOrder(ObjectId unit, ObjectId followed) : mFollowedId(followed)
{
    SetUp(unit, kType);
    const GameObject* object = FindObject(followed);
    mValid = mValid && object != nullptr;
    if (object != nullptr) {
        const float heading = object->mHeading;
        mDestinations.push_back(object->mPosition + Vector3(kFollowDistance * std::sin(heading),
                                                            -kFollowDistance * std::cos(heading), 0.0f));
    }
}

ORDER_RECORD_FORMS(FollowOrder, MoveToLocationOrder)

DeployBridgeOrder::DeployBridgeOrder()
{
    mTypeCode = kType;
}

DeployBridgeOrder::DeployBridgeOrder(ObjectId unit, const Vector2& point) : mDeployPoint(point)
{
    SetUp(unit, kType);
    mDestinations.push_back(Ground(point));
    mHeadingGiven = true;
}

ORDER_RECORD_FORMS(DeployBridgeOrder, MoveToLocationOrder)

RetrieveBridgeOrder::RetrieveBridgeOrder()
{
    mTypeCode = kType;
}

RetrieveBridgeOrder::RetrieveBridgeOrder(ObjectId unit, const Vector2&, ObjectId bridge) : mBridgeId(bridge)
{
    SetUp(unit, kType);
    const GameObject* object = FindObject(bridge);
    mValid = mValid && object != nullptr && object->HasKind(kKindBridge);
    if (object != nullptr) {
        mPickUpPoint = Vector2(object->mPosition.x, object->mPosition.y);
        mDestinations.push_back(Ground(mPickUpPoint));
    }
}

ORDER_RECORD_FORMS(RetrieveBridgeOrder, MoveToLocationOrder)

LayMinefieldOrder::LayMinefieldOrder()
{
    mTypeCode = kType;
}

LayMinefieldOrder::LayMinefieldOrder(ObjectId unit, const Vector2& point, float parameter)
    : mMinefieldPoint(point), mWanderPoint(point), mParameter(parameter)
{
    SetUp(unit, kType);
    mDestinations.push_back(Ground(point));
}

ORDER_RECORD_FORMS(LayMinefieldOrder, MoveToLocationOrder)

ClearMinefieldOrder::ClearMinefieldOrder()
{
    mTypeCode = kType;
}

ClearMinefieldOrder::ClearMinefieldOrder(ObjectId unit, const Vector2& point, ObjectId minefield)
    : mMinefieldId(minefield)
{
    SetUp(unit, kType);
    mDestinations.push_back(Ground(point));
    const GameObject* object = FindObject(minefield);
    mValid = mValid && object != nullptr && object->HasKind(kKindMinefield);
    if (object != nullptr)
        mMinefieldPoint = mWanderPoint = Vector2(object->mPosition.x, object->mPosition.y);
}

ORDER_RECORD_FORMS(ClearMinefieldOrder, MoveToLocationOrder)
