#include "vehicles/FixedWing.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/Clamp.h"
#include "core/MathConstants.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/RecordFields.h"
#include "objects/WorldSound.h"
#include "world/GameServices.h"
#include "sound/Sound.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

constexpr float kInputStep = 0.1f;
constexpr WorldSound::Distances kEngineDistances{FixedWing::kEngineMinDistance, FixedWing::kEngineMaxDistance};
const char* const kEngineSoundName = "vm_saf.wav";
const char* const kProjectileTemplate = "Projectile";

// The save fields after the Actor part, checked as a whole before any is taken.
struct WingFlightRecord {
    float mThrottle = 0.0f;
    float mSteeringInput = 0.0f;
    float mPitchInput = 0.0f;
    Vector3 mVectorF;
    Vector3 mVectorG;

    bool IsFinite() const
    {
        return std::isfinite(mThrottle) && std::isfinite(mSteeringInput) && std::isfinite(mPitchInput) &&
               mVectorF.IsFinite() && mVectorG.IsFinite();
    }
    void ApplyTo(FixedWing& wing) const
    {
        wing.mThrottle = ClampFiniteOrZero(mThrottle, 0.0f, 1.0f);
        wing.mSteeringInput = ClampFiniteOrZero(mSteeringInput, -1.0f, 1.0f);
        wing.mPitchInput = ClampFiniteOrZero(mPitchInput, -1.0f, 1.0f);
        wing.mVectorF = mVectorF;
        wing.mVectorG = mVectorG;
    }
};

// The fields after the Actor part, in record order; the vectors are a component a line in text.
template <class Record, class Fields>
void VisitWingFields(Record& r, Fields& f)
{
    f(r.mThrottle);
    f(r.mSteeringInput);
    f(r.mPitchInput);
    f(VectorLines{r.mVectorF});
    f(VectorLines{r.mVectorG});
}

} // namespace

FixedWing::FixedWing()
{
    mClampToGround = true;
    mTiltToGround = false;
    // Still until it is given a heading, a drive or a manual command.
    mAtRest = true;
    mMass = kMass;
    mKindBits |= kKindFixedWing;
}

FixedWing::FixedWing(const FixedWing& other)
    : Actor(other), mThrottle(other.mThrottle), mSteeringInput(other.mSteeringInput), mPitchInput(other.mPitchInput),
      mValueE(other.mValueE), mVectorF(other.mVectorF), mVectorG(other.mVectorG), mValueH(other.mValueH),
      mValueI(other.mValueH)
{
}

FixedWing::~FixedWing()
{
    StopEngineLoop();
}

// ---- Queries ----

float FixedWing::GetBottom() const
{
    // The kit's own lowest z, unscaled: the band keeps the same heights whatever the world scale.
    return mPosition.z + mBoxMin.z;
}

float FixedWing::GetGround() const
{
    return GetGroundAt(mPosition);
}

float FixedWing::GetGroundAt(const Vector3& point) const
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return 0.0f;
    return std::max(terrain->GetSurfaceHeight(point), terrain->GetReferenceLevel());
}

// ---- Control inputs ----

void FixedWing::SetSteering(float steering)
{
    mSteeringInput = ClampFiniteOrZero(steering, -1.0f, 1.0f);
    UpdateFlight();
}

void FixedWing::SetThrottle(float throttle)
{
    mThrottle = ClampFiniteOrZero(throttle, 0.0f, 1.0f);
    UpdateFlight();
}

void FixedWing::SetLift(float lift)
{
    mPitchInput = ClampFiniteOrZero(lift, -1.0f, 1.0f);
    UpdateFlight();
}

void FixedWing::ManualCommand(int32_t code)
{
    switch (code) {
    case kManualLeft: SetSteering(mSteeringInput - kInputStep); break;
    case kManualRight: SetSteering(mSteeringInput + kInputStep); break;
    case kManualFaster: SetThrottle(mThrottle + kInputStep); break;
    case kManualSlower: SetThrottle(mThrottle - kInputStep); break;
    case kManualUp: SetLift(mPitchInput + kInputStep); break;
    case kManualDown: SetLift(mPitchInput - kInputStep); break;
    case kManualNeutral:
        SetLift(0.0f);
        SetSteering(0.0f);
        SetThrottle(0.0f);
        break;
    default: break;
    }
    mAtRest = false;
}

void FixedWing::LaunchProjectile()
{
    MessageHub* arbiter = MessageHubOf(GetBattle());
    if (arbiter == nullptr || !MessageHub::RunsRulesHere(GetBattle()))
        return;
    GameObject* projectile = arbiter->CreateNetworkObject(String(kProjectileTemplate), mOwner, mPosition);
    if (projectile == nullptr)
        return;
    MessageArg at;
    at.SetVector3(mPosition);
    MessageArg turn;
    turn.SetQuat(mOrientation);
    SendObjectMessage(projectile, ObjectSymbol::kPosition, at, MessageArg());
    SendObjectMessage(projectile, ObjectSymbol::kOrientation, turn, MessageArg());
    MessageArg velocity;
    velocity.SetVector3(mVelocity);
    arbiter->SendToObject(projectile, ObjectSymbol::kBodyVelocity, velocity, MessageArg());
    if (!IsLocalObjectId(projectile->mId))
        if (SharedObjects* router = arbiter->GetRouter())
            router->ForgetObject(projectile);
}

// ---- Flight ----

void FixedWing::UpdateFlight()
{
    float error = std::atan2(mDriveVector.y, mDriveVector.x) - mHeading;
    if (error > kPi)
        error -= kTwoPi;
    else if (error < -kPi)
        error += kTwoPi;
    // A desired velocity that is no number holds the course.
    if (!std::isfinite(error))
        error = 0.0f;
    mAcceleration = Vector3();
    mVelocity = Vector3(kCruiseSpeed, 0.0f, 0.0f);
    if (std::fabs(error) < kQuarterPi)
        error *= 3.0f * 0.25f;
    error = std::clamp(error, -kMaxTurnRate, kMaxTurnRate);
    // The turn is a rate: the damping of the base removes the other half of the spin, so the
    // yaw rate settles at the error itself, whatever the body's inertia, in about a second.
    mTorque = mInertia * Vector3(0.0f, 0.0f, error - 0.5f * mAngularVelocity.z);
    mThrottle = 1.0f;
}

int FixedWing::UpdateMotion(const Vector3& gravity)
{
    if (mDamageState == kDestroyed) {
        mAcceleration = Vector3();
        mTorque = Vector3();
        return 0;
    }
    UpdateFlight();
    // The engine carries the weight, and holds the cruise through the step against the air's
    // drag: with the drag the speed would dip within each step, by more the longer the step, and
    // the aircraft would fly (and its bombs fall) shorter at a low frame rate.
    if (mThrottle > 0.0f) {
        mAcceleration -= gravity;
        mAcceleration += mVelocity * kAirDrag;
    }
    return 0;
}

void FixedWing::StopEngineLoop()
{
    WorldSound::Stop(mEngineLoop);
    mEngineLoop = nullptr;
}

void FixedWing::UpdateEngineLoop()
{
    const bool destroyed = mDamageState == kDestroyed;
    if (mEngineLoop != nullptr) {
        if (destroyed) {
            StopEngineLoop();
            return;
        }
        if (auto* placed = dynamic_cast<Sound3D*>(mEngineLoop)) {
            placed->SetPosition(mPosition, false);
            placed->SetVelocity(ToWorld(mVelocity), false);
        }
        return;
    }
    if (destroyed)
        return;
    mEngineLoop = WorldSound::Play3D(String(kEngineSoundName));
    if (mEngineLoop == nullptr)
        return;
    WorldSound::Place(mEngineLoop, mPosition, kEngineDistances);
    WorldSound::Start(mEngineLoop, WorldSound::Volume(1.0f), true);
}

void FixedWing::Bank()
{
    const Vector3 worldVelocity = ToWorld(mVelocity);
    const float roll = -(kBankAtMaxTurn * mAngularVelocity.z / kMaxTurnRate);
    mOrientation = Quat::FromEuler(mHeading, 0.0f, std::isfinite(roll) ? roll : 0.0f);
    mInverseOrientation = mOrientation.Conjugate();
    mVelocity = ToBody(worldVelocity);
    const float limit = GameSpeedScale() * mMaxSpeed;
    if (mVelocity.x > limit)
        mVelocity.x = limit;
    mVelocity.y = 0.0f;
}

void FixedWing::HoldBand(const Vector3& from)
{
    const Vector3 to = mPosition;
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    const int pieces = std::isfinite(length) ? std::clamp(int(std::ceil(length / kBandPiece)), 1, kMostBandPieces) : 1;
    // The step's own climb or fall, spread along the path; the band's lift or drop at each point
    // is kept on to the next.
    const float climb = (to.z - from.z) / float(pieces);
    float z = from.z;
    mLastPath.mFrom = from;
    mLastPath.mHeights[0] = from.z;
    for (int i = 1; i <= pieces; ++i) {
        const Vector3 point = i == pieces ? to : from + (to - from) * (float(i) / float(pieces));
        z += climb;
        const float ground = GetGroundAt(point);
        const float bottom = z + mBoxMin.z;
        if (bottom <= ground + kLowHeight)
            z += ground + kLowHeight - bottom;
        else if (bottom >= ground + kHighHeight)
            z += ground + kHighHeight - bottom;
        mLastPath.mHeights[size_t(i)] = z;
    }
    mPosition.z = z;
    mLastPath.mTo = mPosition;
    mLastPath.mPieces = pieces;
}

void FixedWing::Update(float dt)
{
    const Vector3 from = mPosition;
    Actor::Update(dt);
    UpdateEngineLoop();
    mLastPath.mPieces = 0;
    // A wreck neither banks nor keeps its height: it falls until the ground bursts it.
    if (mDamageState == kDestroyed)
        return;
    if (mThrottle > 0.0f)
        Bank();
    HoldBand(from);
}

void FixedWing::ReadResources(std::istream* file)
{
    Actor::ReadResources(file);
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return;
    const float ground = terrain->GetSurfaceHeight(mPosition);
    const float bottom = GetBottom();
    if (ground >= bottom)
        mPosition.z += ground - bottom;
}

int FixedWing::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    const int result = Actor::SetProperty(symbol, a, b);
    if (symbol == ObjectSymbol::kActive)
        StopEngineLoop();
    return result;
}

// ---- Records ----

bool FixedWing::WriteBinary(std::ostream& out) const
{
    if (!Actor::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitWingFields(*this, writer);
    return writer.Done();
}

bool FixedWing::ReadBinary(std::istream& in)
{
    if (!Actor::ReadBinary(in))
        return false;
    WingFlightRecord r;
    BinaryReader reader(in);
    VisitWingFields(r, reader);
    if (!reader.Done() || !r.IsFinite())
        return false;
    r.ApplyTo(*this);
    return true;
}

bool FixedWing::WriteText(std::ostream& out) const
{
    if (!Actor::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitWingFields(*this, writer);
    return writer.Done();
}

bool FixedWing::ReadText(std::istream& in)
{
    if (!Actor::ReadText(in))
        return false;
    WingFlightRecord r;
    TextReader reader(in);
    VisitWingFields(r, reader);
    if (!reader.Done() || !r.IsFinite())
        return false;
    r.ApplyTo(*this);
    return true;
}
