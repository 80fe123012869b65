#include "vehicles/Bomb.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "core/DebugLog.h"
#include "effects/Gibs.h"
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

void Bomb::MeetGround(float dt)
{
    const BattleParts& battle = GetBattle();
    const float bottom = mContactPoints[kBottomCentre].z;
    const auto aloft = [&](const Vector3& p) { return p.z + bottom - battle.SurfaceHeight(p) > kGroundThreshold; };
    if (!(dt > 0.0f) || !std::isfinite(dt) || !aloft(mStepStart))
        return;
    // The integration's own path: v s + a s^2 / 2 in the turn the step began with.
    const Vector3 velocity = mStepTurn.Rotate(mStepVelocity);
    const Vector3 acceleration = mStepTurn.Rotate(mAcceleration);
    const auto at = [&](float s) { return mStepStart + velocity * s + acceleration * (0.5f * s * s); };
    float lo = 0.0f;
    float hi = dt;
    for (int i = 0; i < kGroundSearchSteps; ++i) {
        const float middle = 0.5f * (lo + hi);
        if (aloft(at(middle)))
            lo = middle;
        else
            hi = middle;
    }
    const Vector3 met = at(hi);
    if (!met.IsFinite())
        return;
    mPosition = Vector3(met.x, met.y, battle.SurfaceHeight(met) - bottom);
}

void Bomb::Update(float dt)
{
    mStepStart = mPosition;
    mStepTurn = mOrientation;
    mStepVelocity = mVelocity;
    PhysicalObject::Update(dt);
    if (!mAirborne && mActive) {
        MeetGround(dt);
        Detonate();
    }
    if (!mActive)
        return;
    if (mFlightTime <= kReleaseTime) {
        mCollisionFlags = kReleasedFlags;
        mFlightTime += dt;
    } else {
        mCollisionFlags = kArmedFlags;
    }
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
