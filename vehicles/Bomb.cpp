#include "vehicles/Bomb.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/DebugLog.h"
#include "effects/Gibs.h"
#include "objects/Collision.h"
#include "objects/ObjectManager.h"
#include "objects/MessageSymbols.h"
#include "objects/RecordFields.h"
#include "vehicles/Projectile.h"

using namespace ObjectRecord;

namespace {

// The fields of a save record after the PhysicalObject part, checked before any is taken.
struct BombRecord {
    Target mTarget;
    uint32_t mDamage = 0;
    uint32_t mDamageClass = 0;
    uint32_t mLauncherId = kNoObjectId;
    float mFlightTime = 0.0f;

    bool IsSound() const { return std::isfinite(mFlightTime) && mTarget.mPosition.IsFinite(); }
    void ApplyTo(Bomb& bomb) const
    {
        bomb.mTarget = mTarget;
        bomb.mDamage = mDamage;
        bomb.mDamageClass = mDamageClass;
        bomb.mLauncherId = mLauncherId;
        bomb.mFlightTime = mFlightTime;
    }
};

// The fields after the PhysicalObject part, in record order.
template <class Record, class Fields>
void VisitBombFields(Record& r, Fields& f)
{
    f(r.mTarget);
    f(r.mDamage);
    f(r.mDamageClass);
    f(r.mLauncherId);
    f(r.mFlightTime);
}

} // namespace

Bomb::Bomb()
{
    mAirborne = true;
    mMass = 10.0f;
    mAtRest = false;
    mKindBits |= kKindBomb;
}

Bomb::Bomb(const Bomb& other) : PhysicalObject(other), mDamageClass(other.mDamageClass), mDamage(other.mDamage)
{
    mMass = other.mMass;
    mAirborne = true;
    mAtRest = false;
}

bool Bomb::PassesThrough(const PhysicalObject& other) const
{
    if (other.mId == mLauncherId)
        return true;
    if (mLauncherId == kNoObjectId || !other.HasKind(kKindBomb))
        return false;
    const auto* sibling = dynamic_cast<const Bomb*>(&other);
    return sibling != nullptr && sibling->mLauncherId == mLauncherId;
}

void Bomb::SetReleasedBefore(float seconds)
{
    mReleasedBefore = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

int Bomb::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (symbol == ObjectSymbol::kWorldVelocity && Munition::RefuseNonFinite(*this, symbol, a))
        return 0;
    if (symbol == RoundSymbol::kTargetGround &&
        (Munition::RefuseNonFinite(*this, symbol, a) || Munition::RefuseNonFinite(*this, symbol, b)))
        return 0;
    if (symbol == RoundSymbol::kTargetObject && Munition::RefuseNonFinite(*this, symbol, b))
        return 0;
    // A munition has no armour to take a hit on: the hit is its own.
    if (symbol == ObjectSymbol::kCollision) {
        TakeMunitionHit(a);
        return VisibleObject::SetProperty(symbol, a, b) + 1;
    }
    int handled = PhysicalObject::SetProperty(symbol, a, b);
    uint32_t first = 0;
    uint32_t second = 0;
    switch (symbol) {
    case RoundSymbol::kValues:
        if (!Munition::ReadWord(a, first) || !Munition::ReadWord(b, second))
            return handled + IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mCollisionFlags = kReleasedFlags;
        mFlightTime = 0.0f;
        mDamageClass = first;
        mDamage = second;
        ++handled;
        break;
    case RoundSymbol::kShooter:
        if (!Munition::ReadWord(a, first))
            return handled + IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mLauncherId = first;
        break;
    case RoundSymbol::kTargetObject:
        if (!Munition::ReadWord(a, first))
            return handled + IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mTarget = Target(GetBattle());
        mTarget.SetObject(first);
        break;
    case RoundSymbol::kTargetGround:
        if (const Vector3* point = a.GetVector3())
            mTarget = Target(GetBattle(), *point);
        else
            return handled + IgnoreMessage(symbol, MessageArg::kVector3, a);
        break;
    case RoundSymbol::kClearTarget: Munition::ClearTarget(mTarget); break;
    default: break;
    }
    return handled;
}

void Bomb::TakeMunitionHit(const MessageArg& a)
{
    uint32_t hitter = kNoObjectId;
    if (!Munition::ReadWord(a, hitter)) {
        IgnoreMessage(ObjectSymbol::kCollision, MessageArg::kUnsigned, a);
        return;
    }
    if (!mActive)
        return;
    if (hitter != kNoObjectId) {
        // Shot down: it bursts where it is, harming nothing.
        Burst();
        Munition::Remove(*this);
        return;
    }
    Detonate();
}

void Bomb::Burst()
{
    GameObject* effect = Munition::CreateEffect(*this, "Gibs", mPosition);
    if (effect == nullptr)
        return;
    MessageArg turn;
    turn.SetQuat(mOrientation);
    SendObjectMessage(effect, ObjectSymbol::kOrientation, turn, MessageArg());
    effect->mLifetime = kBurstLifetime;
    if (auto* gibs = dynamic_cast<Gibs*>(effect))
        gibs->Start(0, Vector3(), 1.0f, 0, 3);
}

void Bomb::Detonate()
{
    Burst();
    // One list serves every blast; a blast set off inside another gets its own.
    static DynamicArray<PhysicalObject*> shared(kBlastListStep);
    static bool busy = false;
    if (!busy) {
        busy = true;
        Munition::Blast(*this, mPosition, kBlastRadius, shared, true, mLauncherId);
        busy = false;
    } else {
        DynamicArray<PhysicalObject*> own(kBlastListStep);
        Munition::Blast(*this, mPosition, kBlastRadius, own, true, mLauncherId);
    }
    Munition::Remove(*this);
}

int Bomb::UpdateMotion(const Vector3& gravity)
{
    const int result = PhysicalObject::UpdateMotion(gravity);
    mStepVelocity = mVelocity;
    return result;
}

Vector3 Bomb::StepPathAt(float s) const
{
    // The integration's own path: v s + a s^2 / 2 in the turn the step began with.
    return mStepStart + mStepTurn.Rotate(mStepVelocity) * s + mStepTurn.Rotate(mAcceleration) * (0.5f * s * s);
}

bool Bomb::MeetGround(float dt, float& met)
{
    met = dt;
    const BattleParts& battle = GetBattle();
    const float bottom = mContactPoints[kBottomCentre].z;
    const auto aloft = [&](const Vector3& p) { return p.z + bottom - battle.SurfaceHeight(p) > kGroundThreshold; };
    if (!(dt > 0.0f) || !std::isfinite(dt) || !aloft(mStepStart))
        return !mAirborne;
    // The first look along the path that finds it down, then the moment between it and the one
    // before: a long step carried it over a rise and on, aloft at the step's end.
    const int looks = std::clamp(int(std::ceil(dt / kSweepStretch)), 1, kMostGroundLooks);
    float lo = 0.0f;
    float hi = -1.0f;
    for (int i = 1; i <= looks && hi < 0.0f; ++i) {
        const float s = i == looks ? dt : dt * float(i) / float(looks);
        if (aloft(StepPathAt(s)))
            lo = s;
        else
            hi = s;
    }
    if (hi < 0.0f) {
        if (mAirborne)
            return false;
        hi = dt;
    }
    for (int i = 0; i < kGroundSearchSteps; ++i) {
        const float middle = 0.5f * (lo + hi);
        if (aloft(StepPathAt(middle)))
            lo = middle;
        else
            hi = middle;
    }
    const Vector3 point = StepPathAt(hi);
    if (!point.IsFinite())
        return !mAirborne;
    mPosition = Vector3(point.x, point.y, battle.SurfaceHeight(point) - bottom);
    met = hi;
    return true;
}

bool Bomb::CollideAlongStep(float since, float until, float dt)
{
    ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr || !(since >= 0.0f) || !(until > since) || !std::isfinite(until) || !(dt >= until))
        return false;
    // The flight's own state along the path: the step's end may have set it down and tilted it.
    const auto velocityAt = [&](float s) { return mStepVelocity + mAcceleration * s; };
    const int stretches = std::max(std::min(int(std::ceil((until - since) / kSweepStretch)), kMostSweepStretches), 1);
    Vector3 from = StepPathAt(since);
    for (int i = 1; i <= stretches && mActive; ++i) {
        const float s0 = since + (until - since) * float(i - 1) / float(stretches);
        const float s1 = since + (until - since) * float(i) / float(stretches);
        const Vector3 to = StepPathAt(s1);
        float share = 1.0f;
        PhysicalObject* other =
            objects->FirstObstacleAlong(*this, from, to, mStepTurn.Rotate(velocityAt(0.5f * (s0 + s1))),
                                        dt - s0 + mStepLeft, dt - s1 + mStepLeft, SweepSkips(), share);
        if (other != nullptr) {
            // There, in flight, as the pass would have found it: the contact's impulse and the hit
            // on both.
            const Vector3 position = mPosition;
            const Quat orientation = mOrientation;
            const Vector3 velocity = mVelocity;
            mPosition = from + (to - from) * share;
            mOrientation = mStepTurn;
            mInverseOrientation = mOrientation.Conjugate();
            mVelocity = velocityAt(s0 + (s1 - s0) * share);
            CollisionResponse(this, other, 0.0f);
            if (!mActive)
                return true;
            mPosition = position;
            mOrientation = orientation;
            mInverseOrientation = mOrientation.Conjugate();
            mVelocity = velocity;
        }
        from = to;
    }
    return false;
}

void Bomb::Update(float dt)
{
    FlyInPieces(dt, kLongestFlight, kMostFlightPieces);
}

void Bomb::FlyInPieces(float dt, float longest, int most)
{
    if (mReleasedBefore > 0.0f && std::isfinite(dt)) {
        dt += mReleasedBefore;
        mReleasedBefore = 0.0f;
    }
    const int pieces = std::min(std::isfinite(dt) && dt > longest ? int(std::ceil(dt / longest)) : 1, most);
    const float piece = dt / float(pieces);
    for (int i = 0; i < pieces && mActive; ++i) {
        mStepLeft = piece * float(pieces - 1 - i);
        FlyPiece(piece);
    }
    mStepLeft = 0.0f;
}

void Bomb::FlyPiece(float dt)
{
    mStepStart = mPosition;
    mStepTurn = mOrientation;
    mStepVelocity = mVelocity;
    // It collides from half a second of flight on, wherever in a step that falls: the flags were
    // armed only at the end of the step after, which at 10 frames a second let a bomb through
    // whatever it met in the 0.2 s between.
    const float armed = mFlightTime > kReleaseTime ? 0.0f : kReleaseTime - mFlightTime;
    PhysicalObject::Update(dt);
    if (mFlightTime <= kReleaseTime)
        mFlightTime += dt;
    mCollisionFlags = mFlightTime > kReleaseTime ? kArmedFlags : kReleasedFlags;
    float flown = dt;
    // A step no longer than a look's stretch is looked at only at its end, where the body's own
    // step found it aloft or down.
    const bool down = mActive && (!mAirborne || dt > kSweepStretch) && MeetGround(dt, flown);
    if (armed < flown && mActive && CollideAlongStep(armed, flown, dt))
        return;
    if (down && mActive)
        Detonate();
    if (!mActive)
        return;
    // The nose follows the path; the speed stays.
    const Vector3 worldVelocity = ToWorld(mVelocity);
    const float speedSquared = worldVelocity.LengthSquared();
    if (!(speedSquared > 1.0e-6f) || !std::isfinite(speedSquared))
        return;
    mOrientation = Quat::FromTwoVectors(Vector3(1.0f, 0.0f, 0.0f), worldVelocity);
    mInverseOrientation = mOrientation.Conjugate();
    mVelocity = ToBody(worldVelocity);
}

// ---- Damage ----

uint32_t Bomb::BlastDamageTo(const PhysicalObject& body) const
{
    const float distance = std::sqrt((mPosition - body.mPosition).LengthSquared());
    return FallOff(mDamage, distance, body.mBoundingRadius);
}

uint32_t Bomb::DamageTo(const PhysicalObject& body) const
{
    return body.HasKind(kKindFixedWing) ? 0 : BlastDamageTo(body);
}

// ---- Records ----

bool Bomb::WriteBinary(std::ostream& out) const
{
    if (!PhysicalObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitBombFields(*this, writer);
    return writer.Done();
}

bool Bomb::ReadBinary(std::istream& in)
{
    if (!PhysicalObject::ReadBinary(in))
        return false;
    BombRecord r;
    BinaryReader reader(in);
    VisitBombFields(r, reader);
    if (!reader.Done())
        return false;
    if (!r.IsSound()) {
        gDebugLog << "Bomb::ReadBinary() -- values not finite\n";
        gDebugLog.Flush();
        return false;
    }
    r.ApplyTo(*this);
    return true;
}

bool Bomb::WriteText(std::ostream& out) const
{
    if (!PhysicalObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitBombFields(*this, writer);
    return writer.Done();
}

bool Bomb::ReadText(std::istream& in)
{
    if (!PhysicalObject::ReadText(in))
        return false;
    BombRecord r;
    TextReader reader(in);
    VisitBombFields(r, reader);
    if (!reader.Done() || !r.IsSound())
        return false;
    r.ApplyTo(*this);
    return true;
}
