/*
 * Flies a body that holds a height band, steers by acceleration and torque, and falls once
 * destroyed. Update applies the rules of a frame: it checks for crash and tilt, banks the body to
 * its speed, keeps the height in the band and derives the lift input from the height error.
 * UpdateMotion turns that input, the desired velocity and the desired heading into acceleration
 * and torque for the physics. Animate advances rotor turns held per helicopter, and Draw puts them
 * on the shared parts. The record methods handle the Actor part first and share one field visitor
 * between the binary and text forms.
 */
#include "vehicles/RotaryWing.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/ModelKit.h"
#include "core/Clamp.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/PlatoonBase.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// Turns a height error into a lift input: 90 below the target gives 0.75, and an error of 120 or
// more reaches full lift.
constexpr float kClimbGain = 0.008333334f; // 1 / 120
constexpr float kLiftScale = 5.0f;
constexpr float kGravityLift = -PhysicalObject::kGravity;
constexpr uint32_t kCrashArgument = 0xFFFFFFFFu;

// The fields of the save record after the Actor part, checked as a whole before any is taken.
struct RotorFlightRecord {
    // The field names match RotaryWing's, which lets VisitRotorFields work on either type.
    float mLiftInput = 0.0f;
    float mTailInput = 0.0f;
    float mThrottle = 0.0f;
    float mAuxInput = 0.0f;
    bool mInputChanged = false;
    Vector3 mVectorA;
    Vector3 mVectorB;
    float mValueC = 0.0f;
    float mValueD = 0.0f;

    bool IsFinite() const
    {
        // Tail input and throttle are taken unclamped by ApplyTo, so a NaN or infinity in them has
        // to be refused here.
        return std::isfinite(mLiftInput) && std::isfinite(mTailInput) && std::isfinite(mThrottle) &&
               std::isfinite(mAuxInput) && mVectorA.IsFinite() && mVectorB.IsFinite() && std::isfinite(mValueC) &&
               std::isfinite(mValueD);
    }
    // The inputs into their ranges.
    void ApplyTo(RotaryWing& wing) const
    {
        wing.mLiftInput = ClampLowFirst(mLiftInput, -1.0f, 1.0f);
        wing.mTailInput = mTailInput;
        wing.mThrottle = mThrottle;
        wing.mAuxInput = ClampLowFirst(mAuxInput, -1.0f, 1.0f);
        wing.mInputChanged = mInputChanged;
        wing.mVectorA = mVectorA;
        wing.mVectorB = mVectorB;
        wing.mValueC = mValueC;
        wing.mValueD = mValueD;
    }
};

// The fields after the Actor part, in record order; the vectors are a component a line in text.
template <class Record, class Fields>
void VisitRotorFields(Record& r, Fields& f)
{
    // Readers and writers both run through this one list, so they cannot drift apart. Adding,
    // removing or moving a field changes the layout of saved records. The lift power is not among
    // them: it comes from LoadFromKAZ.
    f(r.mLiftInput);
    f(r.mTailInput);
    f(r.mThrottle);
    f(r.mAuxInput);
    f(r.mInputChanged);
    f(VectorLines{r.mVectorA});
    f(VectorLines{r.mVectorB});
    f(r.mValueC);
    f(r.mValueD);
}

} // namespace

RotaryWing::RotaryWing()
{
    mClampToGround = true;
    mTiltToGround = false;
    mAtRest = false;
    mMass = 3.0f * 3000.0f;
    mMaxAcceleration = 3.0f * 10.0f;
    mKindBits |= kKindRotaryWing;
}

// The rotor parts, the rotor turns and the crash flag are left out of the list, so a clone starts
// with their defaults: no parts, and not crashed. The mass is set to 3000 here, whatever the
// source held.
RotaryWing::RotaryWing(const RotaryWing& other)
    : Actor(other), mLiftInput(other.mLiftInput), mTailInput(other.mTailInput), mThrottle(other.mThrottle),
      mAuxInput(other.mAuxInput), mInputChanged(other.mInputChanged), mLiftPower(other.mLiftPower),
      mMinAltitude(other.mMinAltitude), mMaxAltitude(other.mMaxAltitude), mVectorA(other.mVectorA),
      mVectorB(other.mVectorB), mValueC(other.mValueC), mValueD(other.mValueD)
{
    mClampToGround = true;
    mTiltToGround = false;
    mAtRest = false;
    mMass = 3000.0f;
}

// ---- Queries ----

float RotaryWing::GetUprightness() const
{
    // This equals the cosine of the tilt: 1 when upright, 0 on its side, negative when upside
    // down.
    return ToWorld(Vector3(0.0f, 0.0f, 1.0f)).z;
}

float RotaryWing::GetBottom() const
{
    // The kit's own lowest z, unscaled: the band keeps the same heights whatever the world scale.
    return mPosition.z + mBoxMin.z;
}

float RotaryWing::GetGround() const
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return 0.0f;
    // Where the reference level is higher than the surface, the band is held over that level
    // instead.
    return std::max(terrain->GetSurfaceHeight(mPosition), terrain->GetReferenceLevel());
}

// ---- Control inputs ----

void RotaryWing::SetSteering(float heading)
{
    mDesiredHeading = heading;
    mAtRest = false;
}

void RotaryWing::SetThrottle(float throttle)
{
    mThrottle = throttle;
    mAtRest = false;
}

void RotaryWing::SetLift(float lift)
{
    // A NaN would pass a plain clamp and reach the body.
    mLiftInput = ClampFiniteOrZero(lift, -1.0f, 1.0f);
    mInputChanged = false;
}

void RotaryWing::SetAuxInput(float input)
{
    mAuxInput = ClampFiniteOrZero(input, -1.0f, 1.0f);
    mInputChanged = false;
}

// ---- Resources and drawing ----

void RotaryWing::ReadResources(std::istream* file)
{
    Actor::ReadResources(file);
    mMainRotor = mModel != nullptr ? mModel->FindPart("Main Rotor Blade") : nullptr;
    mTailRotor = mModel != nullptr ? mModel->FindPart("Tail Rotor Blade") : nullptr;
    const TerrainEngine* terrain = GetBattle().Terrain();
    const float ground = terrain != nullptr ? terrain->GetSurfaceHeight(mPosition) : 0.0f;
    const float bottom = GetBottom();
    // The bounds are strict, so a bottom exactly on a limit is moved too. With ground 10 and the
    // default limits the band is 35 to 135; a bottom at 12 is raised by 10 + 30 - 12 = 28 and ends
    // at 40.
    if (!(ground + mMinAltitude < bottom && bottom < ground + mMaxAltitude))
        mPosition.z += ground + kLowHeight - bottom;
    mAirborne = true;
}

void RotaryWing::Animate(float dt)
{
    // A destroyed helicopter's rotors stop at their last turn.
    if (mDamageState != kDestroyed) {
        // The main rotor turns slower the harder it climbs: the factor is 2 at lift -1, 1.5 at
        // zero and 1 at full lift.
        const float mainAngle = (1.5f - mLiftInput * 0.5f) * kPi * dt * 3.6f;
        const float tailAngle = (mTailInput + 1.5f) * kPi * dt * 5.0f;
        mMainRotorTurn = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), mainAngle) * mMainRotorTurn;
        // The turn is built up by a product per frame; normalizing keeps rounding errors from
        // growing into a distorted rotation.
        mMainRotorTurn.Normalize();
        mTailRotorTurn = Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), tailAngle) * mTailRotorTurn;
        mTailRotorTurn.Normalize();
    }
    Actor::Animate(dt);
}

void RotaryWing::Draw(int pass)
{
    if (mMainRotor != nullptr)
        mMainRotor->mOrientation = mMainRotorTurn;
    if (mTailRotor != nullptr)
        mTailRotor->mOrientation = mTailRotorTurn;
    Actor::Draw(pass);
}

// ---- Flight ----

void RotaryWing::SendToSelf(int32_t symbol, uint32_t value)
{
    SendObjectMessage(this, symbol, MessageArg(value), MessageArg());
}

void RotaryWing::Bank()
{
    // The velocity is stored in the body frame, so it is taken to the world before the orientation
    // changes and brought back afterwards. Without this, each change of bank would also swing the
    // direction of flight.
    const Vector3 worldVelocity = ToWorld(mVelocity);
    float pitch = 0.0f;
    float roll = 0.0f;
    if (mBaseMaxSpeed > 0.0f && std::isfinite(mBaseMaxSpeed)) {
        // The bank is proportional to speed: half the top speed straight ahead pitches by 0.2618
        // radians, about 15 degrees.
        pitch = kBankAtTopSpeed * mVelocity.x / mBaseMaxSpeed;
        roll = -(kBankAtTopSpeed * mVelocity.y / mBaseMaxSpeed);
    }
    // Above the top speed, or drifting sideways at it, the bank would pass the helicopter's own
    // tilt limit: both angles shrink together until the tilt stays within the bank limit.
    // cos(pitch) cos(roll) is never below cos of the root of their squares.
    const float tilt = std::sqrt(pitch * pitch + roll * roll);
    // This is about 0.5156 radians, slightly less than kBankAtTopSpeed, so flight straight ahead
    // at exactly the top speed is already scaled, by about 0.985.
    static const float kMaxTilt = std::acos(kBankLimit);
    if (tilt > kMaxTilt && std::isfinite(tilt)) {
        const float scale = kMaxTilt / tilt;
        pitch *= scale;
        roll *= scale;
    } else if (!std::isfinite(tilt)) {
        pitch = roll = 0.0f;
    }
    mOrientation = Quat::FromEuler(mHeading, pitch, roll);
    // The inverse has to follow each change of orientation, since the two are stored separately.
    mInverseOrientation = mOrientation.Conjugate();
    mVelocity = ToBody(worldVelocity);
}

void RotaryWing::Update(float dt)
{
    Actor::Update(dt);
    // The base update comes first, so a body that is inactive after it goes no further.
    if (!mActive)
        return;
    if (mDamageState == kDestroyed) {
        // Once: a player's copy is not ended by its own crash, and would smoke anew on every frame
        // until the host's word.
        if (!mCrashed && GetBottom() <= GetGround() + kCrashHeight) {
            mCrashed = true;
            SendToSelf(ObjectSymbol::kCollision, kCrashArgument);
        }
        return;
    }
    // The tilt is tested before Bank, which rebuilds the orientation within the bank limit and
    // would wipe out the tilt. Where the rules do not run, no damage is sent and the update goes
    // on to Bank.
    if (GetUprightness() < kTiltLimit && MessageHub::RunsRulesHere(GetBattle())) {
        SendToSelf(ObjectSymbol::kDamage, kMaxLoss);
        return;
    }
    Bank();
    const float ground = GetGround();
    const float bottom = GetBottom();
    // The body is moved straight to the nearer limit, not steered there: over ground 10 with the
    // default limits, a bottom at 30 is lifted by 5 to 35.
    if (bottom <= ground + mMinAltitude)
        mPosition.z += ground + mMinAltitude - bottom;
    else if (bottom >= ground + mMaxAltitude)
        mPosition.z += ground + mMaxAltitude - bottom;
    const PlatoonBase* platoon = GetPlatoon();
    const float target = ground + (platoon != nullptr && platoon->mHeightHigh ? kHighHeight : kLowHeight);
    // The bottom is asked for again because the band may just have moved the body. Over ground 0,
    // a bottom at 90 with the low target of 30 gives (30 - 90) / 120 = -0.5, a descent at half
    // input.
    SetLift((target - GetBottom()) * kClimbGain);
}

int RotaryWing::UpdateMotion(const Vector3& gravity)
{
    // A wreck that has crashed lies where it came down.
    if (mCrashed)
        return PhysicalObject::UpdateMotion(gravity);
    // Both branches set acceleration and torque themselves and do not use the gravity argument; a
    // crashed wreck goes to the base class above instead.
    if (mDamageState != kDestroyed && GetUprightness() >= kTiltLimit)
        FlightStep();
    else
        Tumble();
    return 0;
}

void RotaryWing::FlightStep()
{
    const Vector3 up = ToBody(Vector3(0.0f, 0.0f, 1.0f));
    Vector3 lift(0.0f, 0.0f, mLiftPower * mLiftInput * kLiftScale * (up.z < 0.0f ? -1.0f : 1.0f));
    if (mAirborne)
        lift.z += kGravityLift;
    // The error is wrapped to take the shorter way round: from heading 3 to -3 it is -6, which
    // becomes about 0.28. A single correction is enough only while the two headings differ by less
    // than three half turns.
    float error = mDesiredHeading - mHeading;
    if (error > kPi)
        error -= kTwoPi;
    else if (error < -kPi)
        error += kTwoPi;
    // The velocity error and the lift are both summed in the world frame, and the sum is then
    // turned into the body frame.
    mAcceleration = ToBody(GetDesiredVelocity() - ToWorld(mVelocity) + lift);
    // Errors under 45 degrees are cut to three quarters, which softens the end of a turn.
    if (std::fabs(error) < kQuarterPi)
        error *= 0.75f;
    error = ClampLowFirst(error, -mAgility, mAgility);
    // Subtracting half the yaw rate damps the turn, so it slows as the heading is reached.
    // Multiplying by the inertia makes the response independent of the body's mass distribution.
    mTorque = mInertia * Vector3(0.0f, 0.0f, error - 0.5f * mAngularVelocity.z);
}

void RotaryWing::Tumble()
{
    mAcceleration = Vector3(0.0f, kTumbleThrust, 0.0f);
    // The two draws are separate statements, which fixes their order; within one argument list C++
    // leaves it open.
    const float r1 = GetBattle().Random().Around(0.75f, 1.25f);
    const float r2 = GetBattle().Random().Around(0.75f, 1.25f);
    mTorque = Vector3(0.0f, -r1 * mInertia.m[4] * kPi, r2 * mInertia.m[8] * kPi);
}

// ---- Records ----

bool RotaryWing::LoadFromKAZ(std::istream& in)
{
    if (!Actor::LoadFromKAZ(in))
        return false;
    // The value is read into a local, so a short or non-finite record leaves the previous lift
    // power in place.
    float power = 0.0f;
    if (!ReadFloat(in, power)) {
        gDebugLog << "RotaryWing::LoadFromKAZ() -- short record\n";
        gDebugLog.Flush();
        return false;
    }
    if (!std::isfinite(power)) {
        gDebugLog << "RotaryWing::LoadFromKAZ() -- lift power not finite\n";
        gDebugLog.Flush();
        return false;
    }
    mLiftPower = power;
    return true;
}

bool RotaryWing::WriteBinary(std::ostream& out) const
{
    if (!Actor::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitRotorFields(*this, writer);
    return writer.Done();
}

bool RotaryWing::ReadBinary(std::istream& in)
{
    if (!Actor::ReadBinary(in))
        return false;
    // The fields go to a temporary first, so a failed read leaves the rotor fields as they were.
    // The Actor part has already been read by then, so a false result does not mean the whole
    // object is unchanged.
    RotorFlightRecord r;
    BinaryReader reader(in);
    VisitRotorFields(r, reader);
    if (!reader.Done() || !r.IsFinite())
        return false;
    r.ApplyTo(*this);
    return true;
}

bool RotaryWing::WriteText(std::ostream& out) const
{
    if (!Actor::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitRotorFields(*this, writer);
    return writer.Done();
}

bool RotaryWing::ReadText(std::istream& in)
{
    if (!Actor::ReadText(in))
        return false;
    RotorFlightRecord r;
    TextReader reader(in);
    VisitRotorFields(r, reader);
    if (!reader.Done() || !r.IsFinite())
        return false;
    r.ApplyTo(*this);
    return true;
}
