/*
 * Flies the local player's camera, either freely or around a followed platoon, and draws the
 * markers of that platoon's targets. Commands only store inputs and rates; Update turns them into
 * position and orientation by the free or the following path. Both paths end with the position
 * clamped to the bounds and RefreshForward run, because the view matrix, the in-view test and the
 * markers read the forward axis or heading it derives from mOrientation. mVisualParam carries the
 * camera's height above the ground between steps of free flight. Saved records are read into a
 * separate struct and checked before the camera takes them.
 */
#include "effects/Observer.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/QuadSprite.h"
#include "common/renderer/Renderer.h"
#include "core/GameSettings.h"
#include "core/MathConstants.h"
#include "core/Polygon.h"
#include "effects/BattleMarkers.h"
#include "effects/Snow.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "objects/RecordFields.h"
#include "objects/RouteLines.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

// The saved fields, read whole and checked before any is taken.
struct ObserverRecord {
    // The member names match Observer's because VisitObserverFields runs over either type. A new
    // saved field needs an entry here, in the visitor and in TakeRecord.
    Vector3 mFollowOffset;
    Vector3 mReservedB;
    float mReservedC = 0.0f;
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    float mMinHeight = 0.0f;
    float mMaxHeight = 0.0f;
    float mMaxPitch = 0.0f;
    float mMinPitch = 0.0f;
    Vector3 mLinearInput;
    Vector3 mAngularInput;
    int32_t mMotionReset = 0;
    float mGlideTime = 0.0f;
    uint8_t mFollowing = 0;
    uint32_t mFollowedId = 0;
    float mFlightTime = 0.0f;
    float mFollowTimer = 0.0f;
    Vector3 mForward;
};

// The fields after the PhysicalObject part, in record order.
template <class Record, class Fields>
void VisitObserverFields(Record& r, Fields& f)
{
    // Writing and reading share this one list, so its order is the layout of the saved data and a
    // swap would misread existing records. The orbit rate, spin rate, mPitch and the heading are
    // not in it: loading leaves them as they were.
    f(r.mFollowOffset);
    f(r.mReservedB);
    f(r.mReservedC);
    f(r.mBoundsMin);
    f(r.mBoundsMax);
    f(r.mMinHeight);
    f(r.mMaxHeight);
    f(r.mMaxPitch);
    f(r.mMinPitch);
    f(r.mLinearInput);
    f(r.mAngularInput);
    f(r.mMotionReset);
    f(r.mGlideTime);
    f(r.mFollowing);
    f(r.mFollowedId);
    f(r.mFlightTime);
    f(r.mFollowTimer);
    f(r.mForward);
}

namespace {

const Vector3 kWorldUp(0.0f, 0.0f, 1.0f);
// Look-at: the pitch given a camera that looks higher than the threshold, and the longest reach.
constexpr float kLookAtPitch = kPi * -0.12222f;
// The threshold is about -20 degrees and the pitch given about -22. A camera at -10 degrees is
// tilted to -22, while one already at -30 keeps its pitch.
constexpr float kLookAtThreshold = kPi * -0.11111f;
constexpr float kLookAtReach = 500.0f;
// Marker sprites: their size and the distance of each copy from the marked point, in pixels.
constexpr int kMarkerSize = 16;
constexpr float kMarkerSpacing = 16.0f;

float Length(const Vector3& v)
{
    // Needed for the distance itself; LengthSquared would do for mere comparisons.
    return std::sqrt(v.LengthSquared());
}

// The vector at unit length; one of no length (or not a number) becomes the fallback.
Vector3 UnitOr(const Vector3& v, const Vector3& fallback)
{
    const float length = Length(v);
    // The negated test also catches a NaN length, for which every ordinary comparison is false;
    // isfinite then catches an overflow to infinity.
    if (!(length > 1.0e-6f) || !std::isfinite(length))
        return fallback;
    return v * (1.0f / length);
}

// The ground the camera keeps its heights above.
float GroundLevel(const BattleParts& battle, const Vector3& point)
{
    const TerrainEngine* terrain = battle.Terrain();
    // Without a terrain the reference level is 0, so the ground level is then never below 0.
    const float reference = terrain != nullptr ? terrain->GetReferenceLevel() : 0.0f;
    return std::max(battle.SurfaceHeight(point), reference);
}

float PitchOf(const Vector3& forward)
{
    // The forward axis need not have unit length, and a vertical one gives plus or minus a quarter
    // turn instead of a division by zero. Example: (1, 0, -1) gives -45 degrees.
    return std::atan2(forward.z, std::sqrt(forward.x * forward.x + forward.y * forward.y));
}

// The forward axis of that heading direction at exactly that pitch.
Vector3 ForwardAtPitch(const Vector3& forward, float pitch, const Vector3& fallback)
{
    // The old height is dropped and the rest brought to unit length, so the result has unit length
    // too as long as the fallback is level and of unit length. Example: (0.6, 0, 0.8) at pitch 0
    // becomes (1, 0, 0).
    const Vector3 flat = UnitOr(Vector3(forward.x, forward.y, 0.0f), fallback);
    const float c = std::cos(pitch);
    return Vector3(flat.x * c, flat.y * c, std::sin(pitch));
}

} // namespace

Observer::Observer()
{
    mKindBits |= kKindObserver;
    mMass = 1.0f;
    mMaxVelocity = Vector3(500.0f, 500.0f, 500.0f);
    mMaxAngularVelocity = Vector3(0.0f, kPi / 6.0f, 2.0f * kPi / 3.0f);
    mMaxAcceleration = 100.0f;
    mVelocity = Vector3();
    mAngularVelocity = Vector3();
    mCollisionFlags = kCollidable | kObstacle | kGroundContact;
    // The camera does not fall, and stands on no ground.
    mCanFall = false;
    // Starts midway between the height limits: with the defaults 5 and 200 that is 102.5 above the
    // ground. UpdateFree holds this height until a climb or SetPlacement changes it.
    mVisualParam = (mMinHeight + mMaxHeight) * 0.5f;
    mClampToGround = false;
    mTiltToGround = false;
    mInitialized = true;
}

// Written out because the marker sprites are held by unique_ptr and cannot be copied; the new
// object starts without them and Draw makes them. A field added to the class must be added to this
// list too, or the copy silently gets its default.
Observer::Observer(const Observer& other)
    : Viewpoint(other), mWorkVector(other.mWorkVector), mFollowOffset(other.mFollowOffset),
      mReservedA(other.mReservedA), mOrbitRate(other.mOrbitRate), mSpinRate(other.mSpinRate),
      mReservedB(other.mReservedB), mReservedC(other.mReservedC), mBoundsMin(other.mBoundsMin),
      mBoundsMax(other.mBoundsMax), mMinHeight(other.mMinHeight), mMaxHeight(other.mMaxHeight),
      mMaxPitch(other.mMaxPitch), mMinPitch(other.mMinPitch), mPitch(other.mPitch), mLinearInput(other.mLinearInput),
      mAngularInput(other.mAngularInput), mMotionReset(other.mMotionReset), mGlideTime(other.mGlideTime),
      mFollowing(other.mFollowing), mFollowedId(other.mFollowedId), mFlightTime(other.mFlightTime),
      mFollowTimer(other.mFollowTimer), mHeadingX(other.mHeadingX), mHeadingY(other.mHeadingY)
{
}

Observer::~Observer()
{
    GetBattle().ForgetObserver(this);
}

// Together with MakeViewpoint this lets callers work with the Viewpoint type alone, without naming
// Observer.
Viewpoint* ViewpointOf(const BattleParts& battle)
{
    return battle.GetObserver();
}

std::unique_ptr<Viewpoint> MakeViewpoint()
{
    return std::make_unique<Observer>();
}

// ---- Commands ----

void Observer::ResetMotion()
{
    // A nonzero flag means the motion has already been stopped, so repeated calls leave inputs
    // given since then alone. Start relies on this: several commands can be held together without
    // wiping each other out.
    if (mMotionReset != 0)
        return;
    mLinearInput = Vector3();
    mAngularInput = Vector3();
    mVelocity = Vector3();
    mAngularVelocity = Vector3();
    mMotionReset = 1;
}

void Observer::MoveUp()
{
    Start();
    // While following, the height comes from the follow offset, so a climb input is not stored; it
    // would otherwise act as soon as free flight resumed.
    if (mFollowing == 0)
        mLinearInput.z = kMoveInput;
}

void Observer::MoveDown()
{
    Start();
    if (mFollowing == 0)
        mLinearInput.z = -kMoveInput;
}

void Observer::Turn(float sign)
{
    if (mFollowing != 0) {
        // This rate turns the follow offset in UpdateFollowing and stays until StopTurn. It is
        // 2.09 radians per second, or 1.05 in the zoom view; mAngularInput.z is left alone.
        mOrbitRate = sign * (mZoomed ? kYawInput * 0.5f : kYawInput);
        return;
    }
    Start();
    // Not a turning speed here but the amount by which UpdateFree raises mSpinRate per second.
    mAngularInput.z = sign * kYawInput;
}

void Observer::StopSideways()
{
    mLinearInput.y = 0.0f;
    // The velocity is in the body frame, so its level part is found by turning it to world axes,
    // dropping the height and turning it back. Only the y and z shares of that part are taken
    // away; the body's x speed stays.
    Vector3 world = ToWorld(mVelocity);
    world.z = 0.0f;
    const Vector3 body = ToBody(world);
    mVelocity.y -= body.y;
    mVelocity.z -= body.z;
}

void Observer::StopVertical()
{
    mVelocity.z = 0.0f;
    mLinearInput.z = 0.0f;
    mReservedA = 0.0f;
}

void Observer::StopTurn()
{
    mSpinRate = 0.0f;
    mAngularInput.z = 0.0f;
    mOrbitRate = 0.0f;
}

void Observer::StopPitch()
{
    // Rate, input and momentum are cleared together so that none of them carries the pitching on.
    mAngularVelocity.y = 0.0f;
    mAngularInput.y = 0.0f;
    mAngularMomentum.y = 0.0f;
}

// ---- Placement ----

void Observer::ClampToBounds(Vector3& position) const
{
    // The sides come first because the ground is then read at the point inside the rectangle, not
    // at the one outside it.
    if (position.x > mBoundsMax.x)
        position.x = mBoundsMax.x;
    if (position.y > mBoundsMax.y)
        position.y = mBoundsMax.y;
    if (position.x < mBoundsMin.x)
        position.x = mBoundsMin.x;
    if (position.y < mBoundsMin.y)
        position.y = mBoundsMin.y;
    // Heights are relative to the ground: with ground at 40 and limits 5 and 200, z is held
    // between 45 and 240. The upper limit is applied last and so wins if the two are ever set
    // crossed.
    const float ground = GroundLevel(GetBattle(), position);
    if (position.z < ground + mMinHeight)
        position.z = ground + mMinHeight;
    if (position.z > ground + mMaxHeight)
        position.z = ground + mMaxHeight;
}

Quat Observer::OrientationFromForward(const Vector3& forward)
{
    // Builds three axes at right angles: the side is level because it is world up cross forward,
    // which is what removes the roll. A forward of (1, 0, 0) gives side (0, 1, 0) and up (0, 0,
    // 1), the unturned body.
    const Vector3 x = UnitOr(forward, Vector3(1.0f, 0.0f, 0.0f));
    // A vertical forward axis has no side: the x axis's side stands in.
    const Vector3 y = UnitOr(kWorldUp.Cross(x), Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 z = UnitOr(x.Cross(y), kWorldUp);
    Quat q = Quat::FromMatrix(Matrix(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f));
    q.Normalize();
    return q;
}

void Observer::ClampPitch(Quat& orientation) const
{
    // The last heading RefreshForward stored stands in when the forward axis is vertical and has
    // no direction along the ground.
    const Vector3 heading(mHeadingX, mHeadingY, 0.0f);
    Vector3 forward = orientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    const float pitch = PitchOf(forward);
    if (pitch < mMinPitch)
        forward = ForwardAtPitch(forward, mMinPitch, UnitOr(heading, Vector3(1.0f, 0.0f, 0.0f)));
    else if (pitch > mMaxPitch)
        forward = ForwardAtPitch(forward, mMaxPitch, UnitOr(heading, Vector3(1.0f, 0.0f, 0.0f)));
    // Rebuilt even when the pitch was within its limits, since this is also the step that takes
    // out roll.
    orientation = OrientationFromForward(forward);
}

void Observer::SetPlacement(const Vector3& position, const Quat& orientation)
{
    // Marks the motion as stopped, so the glide countdown in UpdateFree does not run after a
    // placement.
    mMotionReset = 1;
    mPosition = position;
    ClampToBounds(mPosition);
    // Measured after the clamp, so that free flight goes on at the height really reached and does
    // not jump back to the one asked for.
    mVisualParam = mPosition.z - GroundLevel(GetBattle(), mPosition);
    mOrientation = orientation;
    // The order matters: the clamp changes the orientation, the inverse is taken from the result,
    // and RefreshForward derives the axis and heading from it last.
    ClampPitch(mOrientation);
    mInverseOrientation = mOrientation.Conjugate();
    RefreshForward();
    Snow::ResetAll(GetBattle());
}

void Observer::LookAt(const GameObject* object)
{
    if (object == nullptr)
        return;
    Vector3 forward = UnitOr(mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, 0.0f, 0.0f));
    // A flat or rising view would put the camera very far away or on the wrong side of the target,
    // so it is tilted down before the distance is worked out.
    if (PitchOf(forward) > kLookAtThreshold) {
        forward = ForwardAtPitch(forward, kLookAtPitch,
                                 UnitOr(Vector3(mHeadingX, mHeadingY, 0.0f), Vector3(1.0f, 0.0f, 0.0f)));
        mOrientation = OrientationFromForward(forward);
    }
    const Vector3 target = object->GetPosition();
    // Despite its name this is the camera's height: the surface under the target plus the height
    // the camera keeps.
    float ground = GetBattle().SurfaceHeight(target) + mVisualParam;
    // The forward axis points down here, so the distance along it is positive.
    float t = forward.z != 0.0f ? (target.z - ground) / forward.z : 0.0f;
    if (t > kLookAtReach) {
        // Beyond the reach the camera comes down instead, so that it stays on the same view line.
        // At -22 degrees a height of 200 would need 534 units; cut to 500, the camera sits about
        // 187 above the target.
        t = kLookAtReach;
        ground = target.z - kLookAtReach * forward.z;
    }
    // SetPlacement still holds the result within the bounds and the pitch limits.
    SetPlacement(Vector3(target.x - t * forward.x, target.y - t * forward.y, ground), mOrientation);
}

void Observer::SetZoomView(bool zoomed)
{
    gRenderer.SetFieldOfView((zoomed ? kZoomFieldOfView : kNormalFieldOfView) * kRadiansPerDegree);
    gRenderer.SetFarPlane(kFarPlane);
    gRenderer.SetNearPlane(kNearPlane);
    mZoomed = zoomed;
    Snow::ResetAll(GetBattle());
}

bool Observer::IsObjectInView(ObjectId id) const
{
    const ObjectManager* objects = GetBattle().Objects();
    if (GameViewMode() == 1 || objects == nullptr)
        return false;
    const GameObject* object = objects->FindObject(id);
    if (object == nullptr || !object->IsActive())
        return false;
    const Vector3 toObject = object->GetPosition() - mPosition;
    const float far = gRenderer.mFar;
    // Compares squares to avoid a root, and the negated form rejects a distance that is not a
    // number.
    if (!(toObject.LengthSquared() <= far * far))
        return false;
    // The remainder wraps the difference into half a turn either way: an object at 170 degrees and
    // a heading of -170 differ by 340, which becomes -20. Only the direction along the ground
    // counts, not the height.
    const float angle = std::remainder(std::atan2(toObject.y, toObject.x) - std::atan2(mHeadingY, mHeadingX), kTwoPi);
    if (!(std::fabs(angle) <= gRenderer.mFieldOfView * 0.5f))
        return false;
    const MessageHub* hub = MessageHubOf(GetBattle());
    return hub != nullptr && hub->HasLineOfSight(this, id);
}

void Observer::GetViewAxes(Vector3& right, Vector3& up, Vector3& forward) const
{
    // The renderer's cameras look along their +z: the forward axis is the view's z.
    forward = UnitOr(mForward, Vector3(1.0f, 0.0f, 0.0f));
    // World up with its share along the forward axis removed, hence at right angles to it. For a
    // vertical view nothing is left, and a level vector at right angles takes its place.
    up = UnitOr(kWorldUp - forward * forward.Dot(kWorldUp), Vector3(-forward.z, 0.0f, forward.x));
    right = forward.Cross(up);
}

void Observer::GetViewMatrix(Matrix& out) const
{
    Vector3 x;
    Vector3 y;
    Vector3 z;
    GetViewAxes(x, y, z);
    // The axes fill the columns and the last row moves the world by the camera's position, so a
    // point at the camera comes out as zero.
    out = Matrix(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z, -x.Dot(mPosition), -y.Dot(mPosition), -z.Dot(mPosition));
}

Quat Observer::GetViewOrientation() const
{
    Vector3 x;
    Vector3 y;
    Vector3 z;
    GetViewAxes(x, y, z);
    // A turn has no mirror in it: its x is up cross forward.
    x = y.Cross(z);
    Quat q = Quat::FromMatrix(Matrix(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f));
    q.Normalize();
    return q;
}

// ---- Console setters ----

void Observer::SetZoom(float distance)
{
    const float length = Length(mFollowOffset);
    if (!(distance > 0.0f) || !std::isfinite(distance) || !(length > 0.0f) || !std::isfinite(length))
        return;
    // Scales all three components and so keeps the direction. From (-75, 0, 30), about 80.8 long,
    // a distance of 161.6 gives roughly (-150, 0, 60).
    mFollowOffset *= distance / length;
}

void Observer::SetCameraDistance(float distance)
{
    const float length = std::sqrt(mFollowOffset.x * mFollowOffset.x + mFollowOffset.y * mFollowOffset.y);
    if (!(distance > 0.0f) || !std::isfinite(distance) || !(length > 0.0f) || !std::isfinite(length))
        return;
    // The height is left out: from (-75, 0, 30) a distance of 150 gives (-150, 0, 30).
    mFollowOffset.x *= distance / length;
    mFollowOffset.y *= distance / length;
}

void Observer::SetMaxPitch(float degrees)
{
    // std::clamp would pass a NaN through into the limit; infinities need no test, as they end at
    // plus or minus 85 degrees.
    if (std::isnan(degrees))
        return;
    mMaxPitch = std::clamp(degrees, -kPitchLimitDegrees, kPitchLimitDegrees) * kRadiansPerDegree;
}

void Observer::SetMinPitch(float degrees)
{
    if (std::isnan(degrees))
        return;
    mMinPitch = std::clamp(degrees, -kPitchLimitDegrees, kPitchLimitDegrees) * kRadiansPerDegree;
}

// ---- Motion ----

Vector3 Observer::CommandedVelocity() const
{
    // Flattens one body direction onto the ground and stretches it back to the speed asked for.
    // With the view pitched 30 degrees down, an input of 500 has a level part of 433, which is
    // brought back to 500. The sign survives because it is already in the direction.
    auto level = [this](const Vector3& body, float input) {
        Vector3 world = ToWorld(body);
        world.z = 0.0f;
        // Level flight whatever the pitch: only the ground direction counts.
        if (std::fabs(world.x) > 0.0001f || std::fabs(world.y) > 0.0001f)
            world = UnitOr(world, Vector3()) * std::fabs(input);
        return ToBody(world);
    };
    // Forward and sideways are levelled separately, so both held at 500 add up to about 707 on the
    // diagonal.
    return level(Vector3(mLinearInput.x, 0.0f, 0.0f), mLinearInput.x) +
           level(Vector3(0.0f, mLinearInput.y, 0.0f), mLinearInput.y) + ToBody(Vector3(0.0f, 0.0f, mLinearInput.z));
}

int Observer::UpdateMotion(const Vector3&)
{
    mAcceleration = CommandedVelocity();
    // The pitch rate turns the body directly; the yaw is turned by the update.
    mTorque = Vector3();
    mAngularVelocity.y = mAngularInput.y;
    // The limits equal the motion asked for, component by component, so an axis without input has
    // a limit of zero.
    mMaxVelocity = Vector3(std::fabs(mAcceleration.x), std::fabs(mAcceleration.y), std::fabs(mAcceleration.z));
    mMaxAngularVelocity = Vector3(0.0f, std::fabs(mAngularInput.y), 0.0f);
    return 0;
}

void Observer::RefreshForward()
{
    mForward = mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 flat(mForward.x, mForward.y, 0.0f);
    // Looking straight up or down leaves no ground direction; the previous heading is then kept
    // for ClampPitch and the in-view test.
    if (flat.LengthSquared() > 1.0e-12f) {
        const Vector3 heading = UnitOr(flat, Vector3(1.0f, 0.0f, 0.0f));
        mHeadingX = heading.x;
        mHeadingY = heading.y;
    }
}

void Observer::Update(float dt)
{
    if (mFollowing != 0)
        UpdateFollowing(dt);
    else
        UpdateFree(dt);
}

void Observer::UpdateFree(float dt)
{
    // Not the body's own integration: its damping and its cap on acceleration would hold the
    // camera to a fifteenth of the speed asked for.
    mAtRest = false;
    mVelocity = CommandedVelocity();
    mAngularVelocity = Vector3(0.0f, mAngularInput.y, 0.0f);
    // Done before the turns below: the body-frame velocity was levelled with the present
    // orientation and would tilt if turned by a new one.
    mPosition += ToWorld(mVelocity) * dt;
    if (mAngularInput.y != 0.0f) {
        // Multiplied on the right, the pitch turns about the body's own side axis; the yaw below,
        // multiplied on the left, turns about the world's vertical.
        mOrientation = mOrientation * Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), mAngularInput.y * dt);
        mOrientation.Normalize();
        mInverseOrientation = mOrientation.Conjugate();
    }
    // A held turn key spins the camera ever faster: it turns by the spin built up so far, and the
    // spin grows by the yaw input for the next step.
    if (mAngularInput.z != 0.0f) {
        mOrientation = Quat::FromAxisAngle(kWorldUp, mSpinRate * dt) * mOrientation;
        mOrientation.Normalize();
        mInverseOrientation = mOrientation.Conjugate();
        // Raised after the turn, so the first step does not turn at all from rest. With steps of
        // 0.1 seconds and an input of 2.094, the rate is 0, then 0.209, then 0.419.
        mSpinRate += dt * mAngularInput.z;
    }
    VisibleObject::Update(dt);
    const float ground = GroundLevel(GetBattle(), mPosition);
    if (mLinearInput.z == 0.0f) {
        // Without a climb the camera keeps its height above the ground as it flies.
        mPosition.z = ground + mVisualParam;
    } else {
        // Taken before the clamp, so it may lie outside the height limits; ClampToBounds below
        // still holds the position itself.
        mVisualParam = mPosition.z - ground;
    }
    ClampToBounds(mPosition);
    ClampPitch(mOrientation);
    mInverseOrientation = mOrientation.Conjugate();
    if (mMotionReset == 0) {
        // While the flag is 0 the motion runs on until the glide time falls below zero, and
        // ResetMotion then stops it.
        mGlideTime -= dt;
        if (mGlideTime < 0.0f)
            ResetMotion();
    }
    mFollowTimer = mFlightTime - dt;
    RefreshForward();
}

void Observer::UpdateFollowing(float dt)
{
    mFollowOffset.z = std::clamp(mFollowOffset.z, mMinHeight, mMaxHeight);
    ObjectManager* objects = GetBattle().Objects();
    const PlatoonBase* platoon = objects != nullptr ? objects->FindPlatoon(mFollowedId) : nullptr;
    // If the platoon can no longer be found, the camera stays where it was, still in following
    // mode.
    if (platoon == nullptr)
        return;
    bool airborne = false;
    const GameObject* standing = nullptr;
    for (int slot = 0; slot < PlatoonBase::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr)
            continue;
        // One such vehicle is enough, and a destroyed one counts too.
        if (vehicle->HasKind(kKindRotaryWing))
            airborne = true;
        const bool destroyed = vehicle->HasKind(kKindPhysicalObject) &&
                               static_cast<const PhysicalObject*>(vehicle)->mDamageState == kDestroyed;
        if (standing == nullptr && !destroyed)
            standing = vehicle;
    }
    const int live = platoon->CountLiveVehicles();
    if (live != 0) {
        // The console may set the limits the wrong way round: the lower one wins then.
        mPitch = std::max(mMinPitch, std::min(mPitch + dt * mAngularInput.y, mMaxPitch));
        const float turn = dt * mOrbitRate;
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        // Both new components need the old x and y, hence the copy; writing x first would spoil y.
        const Vector3 offset = mFollowOffset;
        mFollowOffset.x = c * offset.x - s * offset.y;
        mFollowOffset.y = s * offset.x + c * offset.y;
    }
    Vector3 q = platoon->GetPosition();
    const float surface = GetBattle().SurfaceHeight(q);
    if (q.z < surface)
        q.z = surface;

    Vector3 camera;
    if (!mZoomed) {
        // An airborne platoon is tested first, so it gets 2 even with no live vehicles. From an
        // offset of (-75, 0, 30) the camera stands at (-150, 0, 60) when airborne and at (-225, 0,
        // 90) when none is left alive.
        const float reach = airborne ? 2.0f : live == 0 ? 3.0f : 1.0f;
        camera = q + mFollowOffset * reach;
    } else if (airborne) {
        camera = q + Vector3(0.0f, 0.0f, mFollowOffset.z);
    } else {
        // No vehicle left standing: no box to look over.
        float boxHeight = 0.0f;
        if (standing != nullptr && standing->HasKind(kKindVisibleObject)) {
            const auto* body = static_cast<const VisibleObject*>(standing);
            boxHeight = body->mBoxMax.z - body->mBoxMin.z;
        }
        // A box 3 high gives 0.5 + 1.2 = 1.7 above the surface, before ClampToBounds applies the
        // height limits.
        camera = Vector3(q.x, q.y, surface + 0.5f + 0.4f * boxHeight);
    }
    ClampToBounds(camera);
    mPosition = camera;
    // A record may hold any limits: a vertical view has no up.
    const float limit = kPitchLimitDegrees * kRadiansPerDegree;
    const float pitch = std::clamp(mPitch, -limit, limit);
    // Half a turn from the offset's direction, so the camera looks back over the platoon: an
    // offset of (-75, 0) gives a view along +x. It uses the offset rather than the clamped
    // position, so meeting the bounds does not swing the view.
    const float heading = std::atan2(mFollowOffset.y, mFollowOffset.x) + kPi;
    MessageArg turn;
    turn.SetQuat(Quat::FromEuler(heading, -pitch, 0.0f));
    SendObjectMessage(this, ObjectSymbol::kOrientation, turn, MessageArg());
    // This and RefreshForward read mOrientation, so they come after the message that carries the
    // new turn.
    mInverseOrientation = mOrientation.Conjugate();
    RefreshForward();
}

int Observer::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // Handled here without passing them on, so these two messages do not reach the
    // PhysicalObject's handling.
    if (symbol == ObjectSymbol::kDamage || symbol == ObjectSymbol::kActive)
        return 0;
    return PhysicalObject::SetProperty(symbol, a, b);
}

// ---- Markers ----

void Observer::DrawMarker(QuadSprite& sprite, const Vector3& point, bool corners)
{
    Viewport* viewport = gRenderer.GetCurrentViewport();
    // The point is already in world coordinates, so the world matrix must be the identity when it
    // is projected.
    gRenderer.SetWorldMatrix(Matrix());
    float screen[2] = {0.0f, 0.0f};
    gRenderer.ProjectPoint(screen, viewport, point);
    // Values too large for an int, and NaN, must not reach the conversions below, whose result
    // would be undefined.
    if (!(std::fabs(screen[0]) < 1.0e6f) || !(std::fabs(screen[1]) < 1.0e6f))
        return;
    const float angles[4] = {-kPi, -kHalfPi, 0.0f, kHalfPi};
    const float cornerPlaces[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    const float sidePlaces[4][2] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    // Draw is given the sprite's corner, so half its size is taken off to centre it. For a point
    // at (100, 100) the first corner copy is drawn at 100 - 16 - 8 = 76 on both axes.
    const float half = float(kMarkerSize) * 0.5f;
    for (int k = 0; k < 4; ++k) {
        const float* place = corners ? cornerPlaces[k] : sidePlaces[k];
        sprite.SetRotation(angles[k]);
        sprite.Draw(int(screen[0] + place[0] * kMarkerSpacing - half),
                    int(screen[1] + place[1] * kMarkerSpacing - half));
    }
    // The sprite is reused for the next marker and the next frame, so it goes back unturned.
    sprite.SetRotation(0.0f);
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetFogEnable(0);
    // Without settings, mip mapping counts as on.
    const bool mipMapping = CurrentSettings() == nullptr || CurrentSettings()->mUseMipMapping != 0;
    states.SetTextureFilter(mipMapping ? 3 : 1);
}

void Observer::Draw(int pass)
{
    // Made at the first draw of any pass, before the early returns, and kept afterwards; a copied
    // observer gets its own here.
    if (mSelectionSprite == nullptr)
        mSelectionSprite = std::make_unique<QuadSprite>(BattleMarkers::kSelectionImage, kMarkerSize, kMarkerSize);
    if (mTargetSprite == nullptr)
        mTargetSprite = std::make_unique<QuadSprite>(BattleMarkers::kTargetImage, kMarkerSize, kMarkerSize);
    if ((pass & 1) == 0 || mFollowing == 0)
        return;
    ObjectManager* objects = GetBattle().Objects();
    PlatoonBase* platoon = objects != nullptr ? objects->FindPlatoon(mFollowedId) : nullptr;
    if (platoon == nullptr)
        return;
    // A point behind the camera would still project to somewhere on the screen, so it is sorted
    // out before DrawMarker.
    auto inFront = [this](const Vector3& point) { return mForward.Dot(point - mPosition) >= 0.0f; };
    if (TargetList* targets = platoon->GetTargetList(); targets != nullptr && mSelectionSprite->IsSetUp()) {
        for (int i = 0; i < targets->GetCount(); ++i) {
            Target* target = targets->GetEntry(i);
            if (target == nullptr)
                continue;
            const Vector3 point = target->GetPosition();
            // Listed targets get four copies at the corners, and a vehicle's own target below gets
            // them at the sides, so a point that is both shows the two sets without overlap of
            // places.
            if (inFront(point))
                DrawMarker(*mSelectionSprite, point, true);
        }
    }
    for (int slot = 0; slot < PlatoonBase::kMaxVehicles && mTargetSprite->IsSetUp(); ++slot) {
        GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr || !vehicle->HasKind(kKindActor))
            continue;
        // The cast relies on the kind test just above.
        auto* actor = static_cast<Actor*>(vehicle);
        if (actor->mDamageState == kDestroyed || !actor->mTarget.IsValid())
            continue;
        const Vector3 point = actor->mTarget.GetPosition();
        if (inFront(point))
            DrawMarker(*mTargetSprite, point, false);
    }
    // The debug console's route view: the route of the platoon's front move order, in red. The
    // route is copied only while the view is on: a polygon allocates.
    if (!Actor::mShowRoutes)
        return;
    if (Polygon route; platoon->CopyFrontMovePath(route))
        RouteLines::DrawPath(GetBattle(), route, 0xFF0000u);
}

// ---- Records ----

bool Observer::TakeRecord(const ObserverRecord& r)
{
    const float floats[] = {r.mReservedC, r.mMinHeight, r.mMaxHeight,  r.mMaxPitch,
                            r.mMinPitch,  r.mGlideTime, r.mFlightTime, r.mFollowTimer};
    // Finite values are checked first because comparisons with NaN are false: the order tests
    // below would let one through.
    for (float value : floats)
        if (!std::isfinite(value))
            return false;
    if (!r.mFollowOffset.IsFinite() || !r.mReservedB.IsFinite() || !r.mBoundsMin.IsFinite() ||
        !r.mBoundsMax.IsFinite() || !r.mLinearInput.IsFinite() || !r.mAngularInput.IsFinite() || !r.mForward.IsFinite())
        return false;
    // Crossed bounds or heights are refused, but the order of the pitch limits is not checked, nor
    // their size; UpdateFollowing clamps the pitch for that reason.
    if (r.mBoundsMin.x > r.mBoundsMax.x || r.mBoundsMin.y > r.mBoundsMax.y || r.mMinHeight > r.mMaxHeight)
        return false;
    mFollowOffset = r.mFollowOffset;
    mReservedB = r.mReservedB;
    mReservedC = r.mReservedC;
    mBoundsMin = r.mBoundsMin;
    mBoundsMax = r.mBoundsMax;
    mMinHeight = r.mMinHeight;
    mMaxHeight = r.mMaxHeight;
    mMaxPitch = r.mMaxPitch;
    mMinPitch = r.mMinPitch;
    mLinearInput = r.mLinearInput;
    mAngularInput = r.mAngularInput;
    mMotionReset = r.mMotionReset;
    mGlideTime = r.mGlideTime;
    // Any nonzero byte becomes 1, the value Follow uses.
    mFollowing = r.mFollowing != 0 ? 1 : 0;
    mFollowedId = r.mFollowedId;
    mFlightTime = r.mFlightTime;
    mFollowTimer = r.mFollowTimer;
    mForward = r.mForward;
    return true;
}

bool Observer::WriteText(std::ostream& out) const
{
    if (!PhysicalObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    // Runs the shared field list over the object itself, after the PhysicalObject part, the same
    // order in which ReadText takes them.
    VisitObserverFields(*this, writer);
    return writer.Done();
}

bool Observer::ReadText(std::istream& in)
{
    if (!PhysicalObject::ReadText(in))
        return false;
    // A fresh record takes the input, so a short or refused one leaves the Observer's own fields
    // unchanged; the PhysicalObject part has been read by then.
    ObserverRecord r;
    TextReader reader(in);
    VisitObserverFields(r, reader);
    if (!reader.Done())
        return false;
    if (!TakeRecord(r)) {
        // The values parsed well but were refused, so the stream is marked as failed for whoever
        // reads on from it.
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool Observer::WriteBinary(std::ostream& out) const
{
    if (!PhysicalObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitObserverFields(*this, writer);
    return writer.Done();
}

bool Observer::ReadBinary(std::istream& in)
{
    if (!PhysicalObject::ReadBinary(in))
        return false;
    // The same two stages as in ReadText: the whole record is read, then TakeRecord decides on it.
    ObserverRecord r;
    BinaryReader reader(in);
    VisitObserverFields(r, reader);
    if (!reader.Done())
        return false;
    if (!TakeRecord(r)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}
