#include "vehicles/Missile.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/DebugLog.h"
#include "objects/Collision.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/Weapon.h"
#include "world/GameServices.h"
#include "vehicles/Projectile.h"

using namespace ObjectRecord;

namespace {

const char* const kTrailTemplate = "MissileTrail";

// The fields of a save record after the Bomb part, checked before any is taken.
struct MissileRecord {
    uint32_t mTrailId = kNoObjectId;
    int32_t mAirTarget = 0;
    float mLaunchSpacing = 0.0f;
    Vector3 mAimOffset;

    bool IsSound() const { return std::isfinite(mLaunchSpacing) && mAimOffset.IsFinite(); }
    void ApplyTo(Missile& missile) const
    {
        missile.mTrailId = mTrailId;
        missile.mAirTarget = mAirTarget;
        missile.mLaunchSpacing = mLaunchSpacing;
        missile.mAimOffset = mAimOffset;
    }
};

// The fields after the Bomb part, in record order.
template <class Record, class Fields>
void VisitMissileFields(Record& r, Fields& f)
{
    f(r.mTrailId);
    f(r.mAirTarget);
    f(r.mLaunchSpacing);
    f(r.mAimOffset);
}

} // namespace

Missile::Missile()
{
    mVelocity = Vector3(kLaunchSpeed, 0.0f, 0.0f);
    mMaxAcceleration = kMaxAccelerationValue;
    mKindBits |= kKindMissile;
}

Missile::Missile(const Missile& other) : Bomb(other), mAirTarget(other.mAirTarget), mLaunchSpacing(other.mLaunchSpacing)
{
}

Missile::~Missile()
{
    // Our own manager: the application's may already be going.
    ObjectManager* objects = GetManager();
    if (GameObject* trail = objects != nullptr ? objects->FindObject(mTrailId) : nullptr)
        trail->mLifetime = kTrailLifetime;
}

int Missile::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    const int result = Bomb::SetProperty(symbol, a, b);
    // Bomb refused these when a vector was not finite.
    if ((symbol == RoundSymbol::kTargetObject || symbol == RoundSymbol::kTargetGround) && b.GetVector3() != nullptr &&
        !b.GetVector3()->IsFinite())
        return result;
    const Vector3 offset = b.GetVector3() != nullptr ? *b.GetVector3() : Vector3();
    if (symbol == RoundSymbol::kTargetObject) {
        uint32_t id = kNoObjectId;
        if (!Munition::ReadWord(a, id))
            return result;
        const ObjectManager* objects = GetBattle().Objects();
        const GameObject* target = objects != nullptr ? objects->FindObject(id) : nullptr;
        // A missing target leaves nothing to aim at: the missile coasts.
        mAirTarget = target != nullptr && target->HasKind(kKindRotaryWing | kKindFixedWing) ? 1 : 0;
        mLaunchSpacing = target != nullptr ? 0.25f * (target->mPosition - mPosition).LengthSquared() : 0.0f;
        mAimOffset = offset;
    } else if (symbol == RoundSymbol::kTargetGround) {
        const Vector3* point = a.GetVector3();
        if (point == nullptr || !point->IsFinite())
            return result;
        mAirTarget = 0;
        mLaunchSpacing = 0.25f * (*point - mPosition).LengthSquared();
        mAimOffset = offset;
    }
    return result;
}

void Missile::Update(float dt)
{
    // The guidance, the look for a hit and the letting go within 10 units are tests at the end of a
    // step: flown in steps of at most a hundredth of a second (3 units at full speed), a missile
    // steers, hits and lets go alike whatever the frame rate.
    FlyInPieces(dt, kGuidanceStep, kMostGuidanceSteps);
    if (mActive)
        FollowTrail();
}

void Missile::FollowTrail()
{
    ObjectManager* objects = GetBattle().Objects();
    MessageHub* arbiter = MessageHubOf(GetBattle());
    if (objects == nullptr || arbiter == nullptr)
        return;
    // Lent, not copied: a missile's step allocates nothing.
    MessageArg where;
    where.SetVector3Ref(&mPosition);
    if (GameObject* trail = objects->FindObject(mTrailId)) {
        arbiter->SendToObject(trail, ObjectSymbol::kPosition, where, MessageArg());
        return;
    }
    // Without the template there is no trail, and nothing to say every frame.
    static const String kTemplate(kTrailTemplate);
    if (objects->FindTemplate(kTemplate) == nullptr)
        return;
    GameObject* trail = arbiter->CreateObjectByTemplateName(kTemplate, mOwner, &mPosition);
    if (trail == nullptr)
        return;
    mTrailId = trail->mId;
    MessageArg scale;
    scale.SetVector3(mScale);
    SendObjectMessage(trail, ObjectSymbol::kScale, scale, MessageArg());
    SendObjectMessage(trail, ObjectSymbol::kPosition, where, MessageArg());
    MessageArg turn;
    turn.SetQuat(mOrientation);
    SendObjectMessage(trail, ObjectSymbol::kOrientation, turn, MessageArg());
    if (!IsLocalObjectId(trail->mId))
        if (SharedObjects* router = arbiter->GetRouter())
            router->ForgetObject(trail);
}

int Missile::UpdateMotion(const Vector3& gravity)
{
    Guide(gravity);
    // The guidance may have set the velocity: the step flies that.
    mStepVelocity = mVelocity;
    return 0;
}

void Missile::Guide(const Vector3& gravity)
{
    mTorque = Vector3();
    Vector3 aim;
    if (!mTarget.mIsPosition) {
        const ObjectManager* objects = GetBattle().Objects();
        PhysicalObject* target = objects != nullptr ? objects->FindPhysicalObject(mTarget.mObjectId) : nullptr;
        if (target == nullptr || !target->mActive) {
            // Nothing to steer at: it coasts.
            mCommand = Vector3();
            mAcceleration = mCommand;
            return;
        }
        // The whole stretch since the last look, in the target's frame: a step that carries the
        // missile through the box (one of a low frame rate) hits as the short steps would.
        const Vector3 here = target->ToBody(mPosition - target->mPosition);
        const Vector3 before = mLastLookId == target->mId ? mLastLook : here;
        mLastLook = here;
        mLastLookId = target->mId;
        float enter = 0.0f;
        if (StretchMeetsBox(*target, before, here, Vector3(), enter)) {
            // One hit, then it bursts like a munition shot down: the hit is its damage.
            SendObjectMessage(target, ObjectSymbol::kCollision, MessageArg(uint32_t(mId)), MessageArg());
            Burst();
            Munition::Remove(*this);
            mAcceleration = mCommand;
            return;
        }
        const float lead = std::sqrt((mPosition - target->mPosition).LengthSquared()) * kInverseLeadSpeed;
        aim = target->mPosition + mAimOffset + target->ToWorld(target->mVelocity) * lead;
    } else {
        aim = mTarget.mPosition + mAimOffset;
    }
    Steer(aim, gravity);
    mAcceleration = mCommand;
}

void Missile::Steer(const Vector3& aim, const Vector3& gravity)
{
    const float speedSquared = mVelocity.LengthSquared();
    const Vector3 line = ToBody(aim - mPosition);
    // A point beyond the floats (a far point plus a far offset) is nothing to steer at.
    if (!line.IsFinite()) {
        mCommand = Vector3();
        return;
    }
    Vector3 command = line - mVelocity;
    const float across = line.x * line.x + line.y * line.y;
    const float range = across + line.z * line.z;
    const float forward = line.Dot(mVelocity);
    if (across <= kReleaseSquared) {
        // Close enough across: let go and fall on.
        command = Vector3();
        Munition::ClearTarget(mTarget);
    } else if (across < 0.25f * speedSquared) {
        // Within half a second: onto the aim line at full speed.
        Vector3 direction = line;
        direction.Normalize();
        mVelocity = direction * kTerminalSpeed;
        command -= gravity;
    } else if (forward >= 0.0f) {
        if (mAirTarget != 0) {
            command -= range <= speedSquared ? gravity : gravity * 1.25f;
        } else if (range > speedSquared) {
            // Far from a ground target: loft.
            command -= gravity * 4.0f;
        } else if (range > 0.5f * speedSquared && range > kLateralBandSquared) {
            command.y *= 8.0f;
            command.z *= 8.0f;
            command -= gravity;
        } else {
            command -= gravity;
        }
    }
    // The motor never brakes.
    if (command.x < 0.0f)
        command.x = 0.0f;
    mCommand = command;
}

const char* Missile::HitSoundOn(const PhysicalObject&) const
{
    return BySize(Weapon::FlashSizeOf(GetBattle(), mLauncherId), "we_lme.wav", "we_mme.wav", "we_mme.wav",
                  "we_hme.wav");
}

// ---- Records ----

bool Missile::WriteBinary(std::ostream& out) const
{
    if (!Bomb::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitMissileFields(*this, writer);
    return writer.Done();
}

bool Missile::ReadBinary(std::istream& in)
{
    if (!Bomb::ReadBinary(in))
        return false;
    MissileRecord r;
    BinaryReader reader(in);
    VisitMissileFields(r, reader);
    if (!reader.Done())
        return false;
    if (!r.IsSound()) {
        gDebugLog << "Missile::ReadBinary() -- values not finite\n";
        gDebugLog.Flush();
        return false;
    }
    r.ApplyTo(*this);
    return true;
}

bool Missile::WriteText(std::ostream& out) const
{
    if (!Bomb::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitMissileFields(*this, writer);
    return writer.Done();
}

bool Missile::ReadText(std::istream& in)
{
    if (!Bomb::ReadText(in))
        return false;
    MissileRecord r;
    TextReader reader(in);
    VisitMissileFields(r, reader);
    if (!reader.Done() || !r.IsSound())
        return false;
    r.ApplyTo(*this);
    return true;
}
