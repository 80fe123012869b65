/*
 * Turns a ground vehicle's desired velocity and heading into acceleration and torque, and keeps
 * its controls, tread marks, ring pieces and shadow. The free functions work on an Actor handed in
 * with a Tuning, which tells tracked vehicles from wheeled ones; GroundVehicle holds the state
 * between steps and calls into them. Its setters and UpdateMotion both work the drive out anew.
 * Tread marks are separate world objects held only by id and looked up at each use, so a mark
 * removed elsewhere is noticed rather than dereferenced. A vehicle that dies, leaves play or is
 * deleted must release its marks, as nothing else here sets them to expire.
 */
#include "vehicles/GroundDrive.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/Material.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "core/Clamp.h"
#include "core/DynamicArray.h"
#include "core/MathConstants.h"
#include "effects/GroundSprite.h"
#include "effects/TreadMark.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace GroundDrive {

namespace {

constexpr float kQuarterPi = kPi * 0.25f;
constexpr float kEighthPi = kPi * 0.125f;
constexpr float kThreeQuarterPi = kPi * 0.75f;
// The surface value that ShouldBegin compares with to notice a vehicle coming off a bridge.
constexpr int32_t kOnBridge = 2;
// a: the desired velocity's direction off the nose; b: the desired heading off the heading.
void DriveAngles(const Actor& vehicle, const Vector3& desired, float& a, float& b)
{
    // Both angles are differences of two directions, so one wrap is enough as long as the heading
    // itself stays within a half turn of zero.
    a = WrapOnce(std::atan2(desired.y, desired.x) - vehicle.mHeading);
    // A desired heading that is no number counts as the present one, which makes b zero and asks
    // for no turn.
    const float wanted = std::isfinite(vehicle.mDesiredHeading) ? vehicle.mDesiredHeading : vehicle.mHeading;
    b = WrapOnce(wanted - vehicle.mHeading);
}

// Reversing is chosen when the desired velocity points more than 135 degrees off the nose while
// the wanted heading is within 45 degrees of it: the goal is behind, but the vehicle is to keep
// facing as it does.
bool IsBacking(float a, float b)
{
    return std::fabs(a) > kThreeQuarterPi && std::fabs(b) < kQuarterPi;
}

} // namespace

// Adds or takes off a single full turn, so the result lies within plus or minus pi only for input
// within three pi. For example 3.5 becomes about -2.78. A NaN fails both comparisons and comes
// back unchanged.
float WrapOnce(float angle)
{
    if (angle > kPi)
        angle -= kTwoPi;
    if (angle < -kPi)
        angle += kTwoPi;
    return angle;
}

// The signed angle still to turn. Above the moving threshold it follows the desired velocity;
// below it a tracked vehicle turns on the spot to the desired heading, while a wheeled one gets
// zero, as it does not turn without moving.
float TurnError(const Actor& vehicle, const Tuning& tuning)
{
    const Vector3 desired = vehicle.GetDesiredVelocity();
    float a = 0.0f;
    float b = 0.0f;
    DriveAngles(vehicle, desired, a, b);
    // When backing with a = 3.0 the error is 3.0 - pi, about -0.14; with a = -3.0 the difference
    // of -6.14 wraps to +0.14. Without the wrap the second case would ask for almost a full turn.
    if (desired.LengthSquared() > tuning.mMovingSquared)
        // Backing up, the rear is what must point along the desired velocity.
        return IsBacking(a, b) ? WrapOnce(a - kPi) : a;
    return tuning.mTracked ? b : 0.0f;
}

// Sets the acceleration in the body frame from the velocity error, then the torque from TurnError.
// It overwrites both fields, so anything to be added to them must come afterwards.
void UpdateDrive(Actor& vehicle, const Tuning& tuning)
{
    const Vector3 desired = vehicle.GetDesiredVelocity();
    const Vector3 error = desired - vehicle.ToWorld(vehicle.mVelocity);
    float a = 0.0f;
    float b = 0.0f;
    DriveAngles(vehicle, desired, a, b);
    const float forward = vehicle.mVelocity.x;

    Vector3 linear;
    if (tuning.mTracked) {
        // Tracked vehicles push only when the nose or, in reverse, the rear is within 45 degrees
        // of the way to go. Otherwise linear stays zero and the vehicle turns first.
        if (std::fabs(a) < kQuarterPi || IsBacking(a, b)) {
            linear = vehicle.ToBody(error);
            linear.y *= 0.25f;
            linear.z = 0.0f;
            // This term comes on top of the error: at a steady 10 forward with no error the push
            // is still 27.
            linear.x += 3.0f * 0.9f * forward;
        }
    } else {
        linear = vehicle.ToBody(error);
        // Wheeled vehicles keep driving while they turn, but with less push as the heading error
        // grows. With a forward speed of 10 and a body error of 4, b at 30 degrees gives 2 + 27 =
        // 29, and b at 50 degrees gives 2 + 12 = 14.
        if (std::fabs(b) >= kEighthPi)
            linear.x *= 0.5f;
        linear.x += 3.0f * forward * (std::fabs(b) < kQuarterPi ? 0.9f : 0.4f);
        linear.z = 0.0f;
        linear.y *= 0.25f;
    }
    vehicle.mAcceleration = linear;

    float turn = TurnError(vehicle, tuning);
    // Errors under 45 degrees are eased to three quarters, so 0.4 becomes 0.3, before the
    // vehicle's agility bounds them.
    if (std::fabs(double(turn)) < kPiDouble * 0.25)
        turn *= 3.0f * 0.25f;
    turn = ClampLowFirst(turn, -vehicle.mAgility, vehicle.mAgility);
    Vector3 angular;
    // The spin term is added only while there is an error left; with a turn of exactly zero the
    // torque is zero too.
    if (turn != 0.0f)
        angular.z = 3.0f * vehicle.mAngularVelocity.z * 1.5f + turn;
    vehicle.mTorque = angular * vehicle.mInertia;
}

// ---- Controls ----

namespace {

// The controls' fields in record order; a read goes into controls of their own, applied whole.
template <class Record, class Fields>
void VisitControlsFields(Record& r, Fields& f)
{
    // This order is the save format for text and binary alike, for reading and writing. Moving,
    // adding or dropping a field makes existing records unreadable or misread.
    f(r.mThrottle);
    f(r.mSteering);
    f(r.mStop);
    f(r.mLevel);
    f(r.mTreadOffset);
}

} // namespace

bool Controls::WriteText(std::ostream& out) const
{
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitControlsFields(*this, writer);
    return writer.Done();
}

bool Controls::WriteBinary(std::ostream& out) const
{
    BinaryWriter writer(out);
    VisitControlsFields(*this, writer);
    return writer.Done();
}

bool Controls::ReadText(std::istream& in, float steeringLimit)
{
    Controls r;
    TextReader reader(in);
    VisitControlsFields(r, reader);
    return reader.Done() && Apply(r.mThrottle, r.mSteering, r.mStop, r.mLevel, r.mTreadOffset, steeringLimit);
}

// All values are checked before any is stored, so a false return leaves the controls as they were.
// Finite values out of range are clamped, not refused; the tread offset has no range and only has
// to be finite.
bool Controls::Apply(float throttle, float steering, bool stop, float level, float offset, float steeringLimit)
{
    if (!std::isfinite(throttle) || !std::isfinite(steering) || !std::isfinite(level) || !std::isfinite(offset))
        return false;
    mThrottle = ClampLowFirst(throttle, kThrottleMin, kThrottleMax);
    mSteering = ClampLowFirst(steering, -steeringLimit, steeringLimit);
    mStop = stop;
    mLevel = ClampLowFirst(level, 0.0f, kMaxLevel);
    mTreadOffset = offset;
    return true;
}

bool Controls::ReadBinary(std::istream& in, float steeringLimit)
{
    Controls r;
    BinaryReader reader(in);
    VisitControlsFields(r, reader);
    return reader.Done() && Apply(r.mThrottle, r.mSteering, r.mStop, r.mLevel, r.mTreadOffset, steeringLimit);
}

// Each key press moves an input by a tenth from its present value and clears the stop flag; a
// steering of 0.25 with code 0 becomes 0.15. No limit is applied here, so the vehicle's setters
// must clamp, as GroundVehicle's do. Other codes do nothing.
void ManualCommand(Actor& vehicle, int32_t code, const Controls& controls)
{
    switch (code) {
    case 0:
    case 1:
        vehicle.SetStopFlag(0);
        vehicle.SetSteering(controls.mSteering + (code == 0 ? -0.1f : 0.1f));
        break;
    case 2:
    case 3:
        vehicle.SetStopFlag(0);
        vehicle.SetThrottle(controls.mThrottle + (code == 2 ? 0.1f : -0.1f));
        break;
    case 8:
        vehicle.SetStopFlag(1);
        vehicle.SetThrottle(0.0f);
        vehicle.SetSteering(0.0f);
        break;
    default: break;
    }
}

// Moves the level at 9 a second, so a rise from zero to the maximum of 8 takes about 0.9 seconds.
// It rises only while prepTimer is exactly zero; a timer left slightly off zero makes the level
// fall instead.
void StepLevel(float& level, bool on, float prepTimer, float dt)
{
    if (on && prepTimer == 0.0f) {
        level += 9.0f * dt;
        if (level > Controls::kMaxLevel)
            level = Controls::kMaxLevel;
    } else if (level > 0.0f) {
        level -= 9.0f * dt;
        if (level < 0.0f)
            level = 0.0f;
    }
}

// Draws one copy of the kit per started unit of level, each turned 45 degrees further about the
// vehicle's up axis, so 8 copies close the circle. A level of 2.3 draws three. With avoidActors,
// copies whose foot would stand inside another actor are left out.
void DrawRing(const Actor& vehicle, ModelKit* kit, float level, bool avoidActors, int pass)
{
    // Written as a negated comparison so that a NaN level draws nothing.
    if (kit == nullptr || !(level > 0.0f))
        return;
    const Vector3 up = vehicle.ToWorld(Vector3(0.0f, 0.0f, 1.0f));
    Quat turn = Quat::FromTwoVectors(Vector3(0.0f, 0.0f, 1.0f), up);
    const Quat step = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), kQuarterPi);
    const BoundingBox box = kit->GetBoundingBox(0, 0);
    // The kit's lowest y, scaled, is the point tested for each copy; its length also sets the
    // search radius.
    const Vector3 foot(0.0f, box.mMin.y * vehicle.mScale.y, 0.0f);
    // Kept between draws rather than made for each.
    static DynamicArray<Actor*> near;
    const ObjectManager* objects = vehicle.GetBattle().Objects();
    // Stays zero when no search is made, so entries left in the shared array by an earlier call
    // are not looked at.
    int nearCount = 0;
    if (avoidActors && objects != nullptr) {
        objects->CollectActorsInRadius(near, Vector2(vehicle.mPosition.x, vehicle.mPosition.y),
                                       1.5f * std::sqrt(foot.LengthSquared()));
        nearCount = near.GetSize();
    }
    // The level is at most 8 after any record; the count bounds the ring whatever it holds.
    int pieces = 0;
    for (float left = level; left > 0.0f && pieces < int(Controls::kMaxLevel); left -= 1.0f, ++pieces) {
        const Vector3 reference = vehicle.mPosition + turn.Rotate(foot);
        bool blocked = false;
        for (int i = 0; i < nearCount && !blocked; ++i) {
            const Actor* other = near.At(i);
            if (other == &vehicle || other == nullptr)
                continue;
            // The sphere test is the cheap rejection; only actors that pass it get the box test.
            const Vector3 offset = reference - other->mPosition;
            if (offset.LengthSquared() > other->mRadius * other->mRadius)
                continue;
            // The box is in the other actor's unscaled body frame, so the offset is turned into
            // that frame and divided by the scale. A zero component skips the division.
            Vector3 local = other->ToBody(offset);
            if (other->mScale.x != 0.0f && other->mScale.y != 0.0f && other->mScale.z != 0.0f)
                local = Vector3(local.x / other->mScale.x, local.y / other->mScale.y, local.z / other->mScale.z);
            blocked = local.x >= other->mBoxMin.x && local.x <= other->mBoxMax.x && local.y >= other->mBoxMin.y &&
                      local.y <= other->mBoxMax.y && local.z >= other->mBoxMin.z && local.z <= other->mBoxMax.z;
        }
        if (!blocked)
            kit->Draw(vehicle.mPosition, turn, vehicle.mScale, 0, 0, uint32_t(pass));
        // A blocked copy still uses up its place and its unit of level, which leaves a gap instead
        // of shifting the later copies. Normalizing keeps rounding from building up over the
        // turns.
        turn = turn * step;
        turn.Normalize();
    }
}

// Adds the distance to the running offset and shows the texture there. The offset is then cut back
// by whole animation cycles to keep it small and precise: with 4 frames of 0.5 the cycle is 2 and
// 2.3 becomes 0.3. The sign survives, so -2.3 becomes -0.3.
void AnimateTracks(float& offset, Material* material, float distance)
{
    offset += distance;
    auto* texture = material != nullptr ? dynamic_cast<AnimatedTexture*>(material->mTexture) : nullptr;
    if (texture == nullptr || !std::isfinite(offset))
        return;
    texture->Advance(offset);
    const float cycle = texture->GetFrameTime() * float(texture->GetFrameCount());
    if (cycle > 0.0f)
        offset = std::fmod(offset, cycle);
}

// ---- Tread marks ----

TreadMarks::TreadMarks() : TreadMarks(CurrentBattle()) {}

// Gives null for a side without a mark and for a mark that is queued for removal, inactive, or no
// longer found as a TreadMark. Callers must take null as an ordinary result.
TreadMark* TreadMarks::Get(int side) const
{
    const ObjectManager* objects = mBattle->Objects();
    if (side < 0 || side > 1 || objects == nullptr || mIds[size_t(side)] == kNoObjectId ||
        objects->IsQueuedForRemoval(mIds[size_t(side)]))
        return nullptr;
    auto* mark = dynamic_cast<TreadMark*>(objects->FindObject(mIds[size_t(side)]));
    return mark != nullptr && mark->mActive ? mark : nullptr;
}

// Marks begin when the vehicle has just become idle, has just come off a bridge, or has a goal
// behind its nose. The last is a negative dot product on the ground plane: facing +x, a goal 5
// units back gives -5.
bool TreadMarks::ShouldBegin(const Actor& vehicle)
{
    if (vehicle.mMotionState == Actor::kIdle && vehicle.mPrevMotionState != Actor::kIdle)
        return true;
    if (vehicle.mPrevSurface == kOnBridge && vehicle.mSurface != kOnBridge)
        return true;
    Vector2 goal;
    if (!vehicle.GetDriveGoal(goal))
        return false;
    const Vector3 forward = vehicle.ToWorld(Vector3(1.0f, 0.0f, 0.0f));
    return forward.x * (goal.x - vehicle.mPosition.x) + forward.y * (goal.y - vehicle.mPosition.y) < 0.0f;
}

void TreadMarks::Begin(const Actor& vehicle)
{
    MessageHub* arbiter = MessageHubOf(*mBattle);
    if (arbiter == nullptr)
        return;
    MessageArg scale;
    scale.SetVector3(vehicle.mScale);
    MessageArg position;
    position.SetVector3(vehicle.mPosition);
    MessageArg orientation;
    orientation.SetQuat(vehicle.mOrientation);
    const MessageArg none;
    // A mark that cannot be created leaves its side's id as it was, and the other side is still
    // tried.
    for (ObjectId& id : mIds) {
        GameObject* mark = arbiter->CreateObjectByTemplateName("TreadMark", 0, nullptr);
        if (mark == nullptr)
            continue;
        id = mark->mId;
        SendObjectMessage(mark, ObjectSymbol::kScale, scale, none);
        SendObjectMessage(mark, ObjectSymbol::kPosition, position, none);
        SendObjectMessage(mark, ObjectSymbol::kOrientation, orientation, none);
        if (!IsLocalObjectId(mark->mId))
            if (SharedObjects* router = arbiter->GetRouter())
                router->ForgetObject(mark);
    }
}

void TreadMarks::Release()
{
    // By id in the registry alone: a vehicle deleted with the whole manager lets go of its marks
    // while the removal queue may still name objects already deleted.
    const ObjectManager* objects = mBattle->Objects();
    // Ids are cleared whether or not the mark was found, so calling this again does no harm.
    for (ObjectId& id : mIds) {
        if (objects != nullptr && id != kNoObjectId)
            if (auto* mark = dynamic_cast<TreadMark*>(objects->FindObject(id)))
                mark->mLifetime = kLifetime;
        id = kNoObjectId;
    }
}

// Extends the mark of each side to where its track or wheel now is; points are offsets in the body
// frame, one per side. A pair begun here gets its first points in the same call.
void TreadMarks::Step(const Actor& vehicle, const std::array<Vector3, 2>& points)
{
    // A wreck, or a vehicle out of play, lays no more marks: the ones it was laying fade like
    // any other, rather than stay on the ground for the rest of the battle.
    if (!vehicle.mActive || vehicle.mDamageState == PhysicalObject::kDestroyed) {
        Release();
        return;
    }
    if (IsFree()) {
        Forget();
        if (!GameDeactivated() && ShouldBegin(vehicle))
            Begin(vehicle);
    }
    const TerrainEngine* terrain = mBattle->Terrain();
    for (int side = 0; side < 2; ++side) {
        TreadMark* mark = Get(side);
        if (mark == nullptr) {
            mIds[size_t(side)] = kNoObjectId;
            continue;
        }
        const Vector3 point = vehicle.mPosition + vehicle.ToWorld(points[size_t(side)]);
        const Polygon& line = mark->GetLine();
        // A new line takes its first point unconditionally; later ones must be more than kMinStep
        // from the last, which keeps a slow or standing vehicle from piling up points.
        if (line.GetPointCount() > 0) {
            const Vector2& last = line.GetPoint(line.GetPointCount() - 1);
            const float dx = point.x - last.x;
            const float dy = point.y - last.y;
            if (dx * dx + dy * dy <= kMinStep * kMinStep)
                continue;
        }
        mark->AddPoint(Vector2(point.x, point.y));
        const bool onBridge = terrain != nullptr && terrain->FindBridgeAt(point) != nullptr;
        // Tested after the point is added, so the line includes the point that passes the length
        // limit or reaches the bridge. The finished mark gets its lifetime and is let go; the
        // other side is judged on its own.
        if (mark->GetLine().GetLength() <= kMaxLength && !onBridge)
            continue;
        mark->mLifetime = kLifetime;
        mIds[size_t(side)] = kNoObjectId;
    }
}

} // namespace GroundDrive

// ---- GroundVehicle ----

GroundVehicle::GroundVehicle(const GroundDrive::Tuning& tuning, float steeringLimit, float shadowSize)
    : mMarks(GetBattle()), mTuning(tuning), mSteeringLimit(steeringLimit), mShadowSize(shadowSize)
{
    mShadow = std::make_unique<ShadowSprite>();
    mShadow->Initialize("tankshadow.tga", mShadowSize * mRadius, mShadowSize * mRadius, false, true);
}

// The copy gets its own shadow and starts with no marks, so two vehicles do not extend or release
// the same ones. The tread offset and the ring and model kits held here are not taken over either.
GroundVehicle::GroundVehicle(const GroundVehicle& other)
    : Actor(other), mMarks(GetBattle()), mTuning(other.mTuning), mSteeringLimit(other.mSteeringLimit),
      mShadowSize(other.mShadowSize)
{
    mControls.mThrottle = other.mControls.mThrottle;
    mControls.mSteering = other.mControls.mSteering;
    mControls.mStop = other.mControls.mStop;
    mControls.mLevel = other.mControls.mLevel;
    mShadow = std::make_unique<ShadowSprite>();
    mShadow->Initialize("tankshadow.tga", mShadowSize * mRadius, mShadowSize * mRadius, false, true);
}

GroundVehicle::~GroundVehicle()
{
    mMarks.Release();
}

int GroundVehicle::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // The base goes first because handling the message is what may clear mActive.
    const int result = Actor::SetProperty(symbol, a, b);
    // Deactivated (by message 0 or a wreck's destruction effect) it is no longer updated.
    if (!mActive)
        mMarks.Release();
    return result;
}

void GroundVehicle::ReadResources(std::istream* file)
{
    Actor::ReadResources(file);
    if (mShadow != nullptr)
        mShadow->Refresh();
}

void GroundVehicle::SetThrottle(float value)
{
    mControls.mThrottle =
        ClampLowFirst(value, GroundDrive::Controls::kThrottleMin, GroundDrive::Controls::kThrottleMax);
    UpdateDrive();
}

void GroundVehicle::SetSteering(float angle)
{
    mControls.mSteering = ClampLowFirst(angle, -mSteeringLimit, mSteeringLimit);
    UpdateDrive();
}

// In the air or wrecked, the last push and torque must be cleared, or they would go on acting on
// the body. Gravity is not used here.
int GroundVehicle::UpdateMotion(const Vector3&)
{
    if (mAirborne || mDamageState == kDestroyed) {
        mAcceleration = Vector3();
        mTorque = Vector3();
        return 0;
    }
    UpdateDrive();
    return 0;
}

void GroundVehicle::DrawShadow(int pass, float xFactor, float yFactor)
{
    constexpr float kShadowAbove = 5.0f;
    const TerrainEngine* terrain = GetBattle().Terrain();
    const float reference = terrain != nullptr ? terrain->GetReferenceLevel() : 0.0f;
    // Draws only in passes with the lowest bit set, and only for a live, visible vehicle on
    // terrain more than 5 above the reference level: with that level at 0, a height of 5 draws no
    // shadow and 6 does.
    if ((pass & 1) != 0 && mShadow != nullptr && mPosition.z > reference + kShadowAbove && IsOnTerrain() && mVisible &&
        mActive && mDamageState != kDestroyed)
        mShadow->Draw(GetBattle(), mPosition, mOrientation, (mBoxMax.x - mBoxMin.x) * xFactor,
                      (mBoxMax.y - mBoxMin.y) * yFactor);
}

// The lookup is made once, and a kit that was not found is not asked for again. Before the kit
// manager exists the call gives null without counting as a try. The first name wins: later calls
// get the same kit whatever name they pass.
ModelKit* GroundVehicle::RingKit(const char* name)
{
    if (!mRingKitTried && GameModelKits() != nullptr) {
        mRingKitTried = true;
        mRingKit = GameModelKits()->GetKit(name);
    }
    return mRingKit;
}

// Gives the vehicle a private copy of its model, so changes to it do not reach others using the
// same kit. mModel then points into mOwnModel and is valid only as long as that is kept. Repeated
// calls do nothing until mModel is set to another kit.
void GroundVehicle::OwnModel()
{
    if (mModel == nullptr || mModel == mOwnModel.get())
        return;
    mOwnModel = std::make_unique<ModelKit>(*mModel);
    mModel = mOwnModel.get();
}

bool GroundVehicle::WriteText(std::ostream& out) const
{
    return Actor::WriteText(out) && mControls.WriteText(out);
}

// The Actor part comes first in the record, and a failure there stops before the controls. If only
// the controls fail, the Actor part has already been read, so a false return does not mean an
// unchanged vehicle.
bool GroundVehicle::ReadText(std::istream& in)
{
    return Actor::ReadText(in) && mControls.ReadText(in, mSteeringLimit);
}

bool GroundVehicle::WriteBinary(std::ostream& out) const
{
    return Actor::WriteBinary(out) && mControls.WriteBinary(out);
}

bool GroundVehicle::ReadBinary(std::istream& in)
{
    return Actor::ReadBinary(in) && mControls.ReadBinary(in, mSteeringLimit);
}
