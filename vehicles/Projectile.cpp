/*
 * Runs a round as a countdown: a target message turns the distance into a flight time, Update
 * counts it down, and Impact sends the round to the target point, starts an effect, sends out the
 * blast and removes the round. The time is measured from where the round is when the target
 * message arrives, so its position has to be set first. The Munition functions take any game
 * object as the source, which lets other munitions use the same blast, effect and removal. Records
 * pass through one field list, and what is read reaches the round only after it has been checked.
 */
#include "vehicles/Projectile.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "core/DebugLog.h"
#include "effects/Gibs.h"
#include "objects/Bridge.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/RecordFields.h"
#include "objects/Weapon.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// The offset of 38 and 39: a vector, or none at all.
Vector3 OffsetOf(const MessageArg& arg)
{
    const Vector3* offset = arg.GetVector3();
    return offset != nullptr ? *offset : Vector3();
}

// Chooses in Impact between the Gibs effect and the Explosion.
bool IsHeavyGun(const String& name)
{
    return name == "203mm_Gun" || name == "155mm_Gun" || name == "152mm_Gun";
}

// The fields of a save record after the GameObject part, checked as a whole before any is taken.
struct RoundRecord {
    Target mTarget;
    float mTimeToImpact = 0.0f;
    uint32_t mShooterId = kNoObjectId;
    Vector3 mAimOffset;

    bool IsSound() const
    {
        // A NaN time would fail the comparison in Update and burst the round at once, and an
        // infinite one would never run down.
        return std::isfinite(mTimeToImpact) && mAimOffset.IsFinite() && mTarget.mPosition.IsFinite();
    }
    void ApplyTo(Projectile& round) const
    {
        round.mTarget = mTarget;
        round.mTimeToImpact = mTimeToImpact;
        round.mShooterId = mShooterId;
        round.mAimOffset = mAimOffset;
    }
};

// The fields after the GameObject part, in record order.
template <class Record, class Fields>
void VisitRoundFields(Record& r, Fields& f)
{
    // This order is the record layout for text and binary, reading and writing alike, so a field
    // moved or added here changes how existing records are read. Writers pass the Projectile
    // itself and readers a RoundRecord, so the member names must agree in both.
    f(r.mTarget);
    f(r.mTimeToImpact);
    f(r.mShooterId);
    f(r.mAimOffset);
}

} // namespace

// ---- What the munitions share ----

namespace Munition {

bool ReadWord(const MessageArg& arg, uint32_t& out)
{
    int32_t value = 0;
    if (arg.ReadUnsigned(out))
        return true;
    if (!arg.ReadInt(value))
        return false;
    // The bits are kept, so a signed -1 comes out as 4294967295.
    out = uint32_t(value);
    return true;
}

void ClearTarget(Target& target)
{
    // Done while the target still names its object; the id is cleared last.
    target.ReleaseUsers();
    target.mValid = false;
    target.mIsPosition = false;
    target.mAttackable = false;
    target.mObjectId = kNoObjectId;
}

void Blast(GameObject& source, const Vector3& point, float radius, DynamicArray<PhysicalObject*>& list,
           bool spareMunitions, ObjectId spared)
{
    const BattleParts& battle = source.GetBattle();
    ObjectManager* objects = battle.Objects();
    const MessageArg hitter(uint32_t(source.mId));
    const MessageArg none;
    bool bridgeHit = false;
    const TerrainEngine* terrain = battle.Terrain();
    Bridge* bridge = terrain != nullptr ? terrain->FindBridgeAt(point) : nullptr;
    if (objects != nullptr && objects->TestCollision(list, point, radius)) {
        // Every hit may start effects, but the hit objects are deleted only after the update,
        // so the pointers hold through the loop.
        for (int i = 0; i < list.GetSize(); ++i) {
            PhysicalObject* object = list.At(i);
            // Noted ahead of the skips below, so that a bridge which is itself the spared object
            // does not get its hit after the loop instead.
            if (object == bridge)
                bridgeHit = true;
            if ((spareMunitions && object->HasKind(kKindBomb)) || object->mId == spared)
                continue;
            SendObjectMessage(object, ObjectSymbol::kCollision, hitter, none);
        }
    }
    // A bridge in the radius has had its hit.
    MessageHub* hub = MessageHubOf(battle);
    if (bridge != nullptr && !bridgeHit && hub != nullptr)
        hub->SendToObject(bridge, ObjectSymbol::kCollision, hitter, none);
}

void Remove(GameObject& object)
{
    MessageHub* hub = MessageHubOf(object.GetBattle());
    // Both conditions must hold for the router's path. A local id, or a shared one with no router,
    // falls through to the removal queue at the end.
    if (!IsLocalObjectId(object.mId) && hub != nullptr)
        if (SharedObjects* router = hub->GetRouter()) {
            router->DestroyObject(&object);
            // A client waits for the server's removal; meanwhile the spent munition must not
            // burst or hit again.
            object.mActive = false;
            // Returning here keeps a shared object out of the local queue once the router has been
            // asked.
            return;
        }
    // Without a router nothing else would ever remove it.
    if (ObjectManager* objects = object.GetBattle().Objects())
        objects->RemoveObject(&object);
}

GameObject* CreateEffect(const GameObject& source, const char* templateName, const Vector3& point)
{
    // Null also comes back when the battle has no message hub or no object manager, so a caller
    // that goes on to adjust the effect tests it first, as Impact does.
    MessageHub* arbiter = MessageHubOf(source.GetBattle());
    ObjectManager* objects = source.GetBattle().Objects();
    if (arbiter == nullptr || objects == nullptr)
        return nullptr;
    GameObject* effect = arbiter->CreateObjectByTemplateName(templateName, source.mOwner, &point);
    if (effect == nullptr)
        return nullptr;
    MessageArg where;
    where.SetVector3(point);
    SendObjectMessage(effect, ObjectSymbol::kPosition, where, MessageArg());
    return effect;
}

bool RefuseNonFinite(const GameObject& object, int32_t symbol, const MessageArg& arg)
{
    const Vector3* value = arg.GetVector3();
    // An argument that holds no vector passes. Whether one is required is left to the caller: a
    // ground target needs its point, while the aim offset may be missing.
    if (value == nullptr || value->IsFinite())
        return false;
    const char* name = object.mClassName.GetText() != nullptr && object.mClassName.Length() > 0
                           ? object.mClassName.GetText()
                           : "Munition";
    gDebugLog << name << "::SetProperty() -- message " << symbol << " with a vector that is not finite refused\n";
    gDebugLog.Flush();
    return true;
}

} // namespace Munition

// ---- Projectile ----

Projectile::Projectile(const Projectile& other)
    : GameObject(other), mDamageClass(other.mDamageClass), mDamage(other.mDamage), mShooterId(other.mShooterId)
{
}

// A refused message returns before any field of the round has changed, which is why both words of
// kValues are read into locals first. An accepted one goes on to GameObject as well, and only
// kValues adds one to the result from there.
int Projectile::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    int handled = 0;
    switch (symbol) {
    case RoundSymbol::kValues: {
        uint32_t damageClass = 0;
        uint32_t strength = 0;
        if (!Munition::ReadWord(a, damageClass) || !Munition::ReadWord(b, strength))
            return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mDamageClass = damageClass;
        mDamage = strength;
        handled = 1;
        break;
    }
    case RoundSymbol::kShooter: {
        uint32_t id = 0;
        if (!Munition::ReadWord(a, id))
            return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mShooterId = id;
        break;
    }
    case RoundSymbol::kTargetObject: {
        uint32_t id = 0;
        if (!Munition::ReadWord(a, id))
            return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        if (Munition::RefuseNonFinite(*this, symbol, b))
            return 0;
        ObjectManager* objects = GetBattle().Objects();
        const GameObject* object = objects != nullptr ? objects->FindObject(id) : nullptr;
        if (object == nullptr) {
            // An empty target would burst the round wherever it last pointed.
            gDebugLog << "Projectile::SetProperty() -- no target object " << id << '\n';
            gDebugLog.Flush();
            return 0;
        }
        Target target;
        target.SetObject(id);
        target.mPosition = object->mPosition;
        mTarget = target;
        // The flight time is fixed by the distance at this moment: a target 686 units away gives
        // about 2 seconds, however it moves afterwards. The aim offset is not counted in.
        mTimeToImpact = std::sqrt((object->mPosition - mPosition).LengthSquared()) * kInverseSpeed;
        mAimOffset = OffsetOf(b);
        break;
    }
    case RoundSymbol::kTargetGround: {
        const Vector3* point = a.GetVector3();
        if (point == nullptr)
            return IgnoreMessage(symbol, MessageArg::kVector3, a);
        // Both vectors are checked before the target is replaced, so a bad offset leaves the old
        // target and time in place.
        if (Munition::RefuseNonFinite(*this, symbol, a) || Munition::RefuseNonFinite(*this, symbol, b))
            return 0;
        mTarget = Target(GetBattle(), *point);
        mTimeToImpact = std::sqrt((*point - mPosition).LengthSquared()) * kInverseSpeed;
        mAimOffset = OffsetOf(b);
        break;
    }
    // Only the target is emptied. The time to impact and the aim offset stay, so a countdown
    // already running goes on.
    case RoundSymbol::kClearTarget: Munition::ClearTarget(mTarget); break;
    default: break;
    }
    return GameObject::SetProperty(symbol, a, b) + handled;
}

void Projectile::Update(float dt)
{
    const ObjectManager* objects = GetBattle().Objects();
    // A spent round can wait in the removal queue with its time already below zero; without this
    // test another update would burst it again.
    if (objects != nullptr && objects->IsQueuedForRemoval(mId))
        return;
    GameObject::Update(dt);
    // Tested after the base update, which may end the round's life. It also stops a shared round
    // that Remove has switched off while the router's removal is pending.
    if (!mActive)
        return;
    mTimeToImpact -= dt;
    // The burst comes in the first step that takes the time below zero: 0.05 left with steps of
    // 0.03 gives 0.02, then -0.01 and the impact. A round that was never given a target starts at
    // FLT_MAX, from which an ordinary step subtracts nothing in float precision, so it just waits.
    if (mTimeToImpact >= 0.0f)
        return;
    Impact();
}

uint32_t Projectile::DamageTo(const PhysicalObject& body) const
{
    const float distance = std::sqrt((mPosition - body.mPosition).LengthSquared());
    return FallOff(mDamage, distance, body.mBoundingRadius);
}

const char* Projectile::HitSoundOn(const PhysicalObject&) const
{
    return BySize(Weapon::FlashSizeOf(GetBattle(), mShooterId), "we_lse.wav", "we_mse.wav", "we_emse.wav",
                  "we_hse.wav");
}

void Projectile::Impact()
{
    // An object target is looked up again: a moving target is hit where it is now.
    const Vector3 aimed = mTarget.GetPosition();
    // Far points with far offsets may sum beyond the floats: then the point aimed at.
    const Vector3 point = (aimed + mAimOffset).IsFinite() ? aimed + mAimOffset : aimed;
    MessageArg where;
    where.SetVector3(point);
    // Has to come before the blast: DamageTo measures from the round's own position, which until
    // now is the place it waited at.
    SendObjectMessage(this, ObjectSymbol::kPosition, where, MessageArg());

    const ObjectManager* objects = GetBattle().Objects();
    const GameObject* weapon = objects != nullptr ? objects->FindObject(mShooterId) : nullptr;
    // The weapon may be gone by now, or the id may name an object of another kind. Then no effect
    // starts, but the blast still goes out.
    if (weapon != nullptr && weapon->HasKind(kKindWeapon)) {
        if (IsHeavyGun(weapon->mGameName)) {
            if (GameObject* effect = Munition::CreateEffect(*this, "Gibs", point)) {
                MessageArg turn;
                turn.SetQuat(mOrientation);
                SendObjectMessage(effect, ObjectSymbol::kOrientation, turn, MessageArg());
                effect->mLifetime = kHeavyBurstLifetime;
                // The template's name does not prove the class of the object it makes, so the cast
                // decides whether there is a Gibs to start.
                if (auto* gibs = dynamic_cast<Gibs*>(effect))
                    gibs->Start(0, Vector3(), 1.0f, 0, 2);
            }
        } else {
            Munition::CreateEffect(*this, "Explosion", point);
        }
    }

    // One list serves every burst; a burst set off by a hit (none is known) gets its own.
    static DynamicArray<PhysicalObject*> shared(kBlastListStep);
    static bool busy = false;
    if (!busy) {
        // Held for the whole call because Blast is still indexing the shared list while its hit
        // messages are handled. A nested burst that refilled the list would change it under that
        // loop.
        busy = true;
        // A round spares nothing: bombs and missiles in the radius are hit too, and no object is
        // left out by id.
        Munition::Blast(*this, point, kBlastRadius, shared, false, kNoObjectId);
        busy = false;
    } else {
        DynamicArray<PhysicalObject*> own(kBlastListStep);
        Munition::Blast(*this, point, kBlastRadius, own, false, kNoObjectId);
    }
    // Comes last, since the blast uses the round as its source and sends its id with each hit.
    Munition::Remove(*this);
}

// ---- Records ----

bool Projectile::WriteBinary(std::ostream& out) const
{
    // The GameObject part leads the record, and both readers take it in that same order.
    if (!GameObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitRoundFields(*this, writer);
    return writer.Done();
}

bool Projectile::ReadBinary(std::istream& in)
{
    if (!GameObject::ReadBinary(in))
        return false;
    // Read into a temporary, so that a short or unsound record leaves the round's own target,
    // time, shooter and offset as they were. The GameObject part has been read by this point.
    RoundRecord r;
    BinaryReader reader(in);
    VisitRoundFields(r, reader);
    if (!reader.Done())
        return false;
    if (!r.IsSound()) {
        gDebugLog << "Projectile::ReadBinary() -- values not finite\n";
        gDebugLog.Flush();
        return false;
    }
    r.ApplyTo(*this);
    return true;
}

bool Projectile::WriteText(std::ostream& out) const
{
    if (!GameObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitRoundFields(*this, writer);
    return writer.Done();
}

bool Projectile::ReadText(std::istream& in)
{
    if (!GameObject::ReadText(in))
        return false;
    RoundRecord r;
    TextReader reader(in);
    VisitRoundFields(r, reader);
    // The same two conditions as in the binary reader, but a failure here is reported only by the
    // return value, without a log line.
    if (!reader.Done() || !r.IsSound())
        return false;
    r.ApplyTo(*this);
    return true;
}
