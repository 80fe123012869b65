// PhysicalObject's messages: motion commands, damage by zone and armour, hits by weapons,
// rounds and bombs, the damage state with its script events and voices, and the effects and
// sounds of hits and destruction.
#include <cmath>
#include <cstring>
#include <memory>

#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/BodyEffects.h"
#include "objects/DamageSource.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/MessageValues.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/PlatoonBase.h"
#include "objects/WorldSound.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/ObjectIdArg.h"
#include "objects/BattleRules.h"
#include "world/TerrainEngine.h"

namespace {

// 22.5 degrees and 157.5 degrees, the half-angles of the cones that HitZone cuts around the up
// axis and the forward axis.
constexpr float kEighthPi = kPi / 8.0f;
constexpr float kSevenEighthsPi = 7.0f * kPi / 8.0f;

bool RulesRunHere(const BattleParts& battle)
{
    return MessageHub::RunsRulesHere(battle);
}

// A local effect object from its template, made in the battle given; null without an arbiter or
// the template.
GameObject* CreateEffect(const BattleParts& battle, const char* templateName, int32_t owner, const Vector3& position)
{
    MessageHub* hub = MessageHubOf(battle);
    if (hub == nullptr)
        return nullptr;
    return hub->CreateObjectByTemplateName(templateName, owner, &position);
}

bool IsNamed(const String& name, const char* a, const char* b = nullptr)
{
    return name == a || (b != nullptr && name == b);
}

} // namespace

// ---- Messages ----

int PhysicalObject::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // Counts what is handled here and is added to the base's result, so a message that both levels
    // act on returns the sum.
    int handled = 0;
    switch (symbol) {
    case ObjectSymbol::kWorldVelocity:
    case ObjectSymbol::kBodyVelocity:
    case ObjectSymbol::kAngularVelocity:
        if (HoldsNonFiniteValue(a)) {
            RefuseNonFiniteValue(*this, symbol, a);
        } else if (const Vector3* value = a.GetVector3()) {
            // mVelocity and mAngularVelocity are kept in the body frame, so world values are
            // turned by the current mInverseOrientation. A later orientation message leaves them
            // unchanged in that frame, which turns the motion with the body; send the orientation
            // before a world velocity.
            if (symbol == ObjectSymbol::kWorldVelocity)
                mVelocity = ToBody(*value);
            else if (symbol == ObjectSymbol::kBodyVelocity)
                mVelocity = *value;
            else
                mAngularVelocity = ToBody(*value);
            // The body has been given motion, so it no longer counts as at rest, even when the
            // vector sent is zero.
            mAtRest = false;
            handled = 1;
        } else {
            IgnoreMessage(symbol, MessageArg::kVector3, a);
        }
        break;
    case ObjectSymbol::kDamage: {
        // Sent unsigned by the weapons and as an integer by the armour test.
        uint32_t damage = 0;
        // Stays at -1 unless an integer is read, so the test below can tell a refused argument
        // from a damage of 0. An integer of -5 is ignored and cannot heal.
        int32_t signedDamage = -1;
        if (!a.ReadUnsigned(damage) && a.ReadInt(signedDamage) && signedDamage >= 0)
            damage = uint32_t(signedDamage);
        if (a.GetTag() == MessageArg::kUnsigned || signedDamage >= 0) {
            // Hit points are unsigned, so the loss is limited to what is left: 300 less a damage
            // of 65535 gives 0, where a plain subtraction would wrap to a huge number.
            mHitPoints -= damage < mHitPoints ? damage : mHitPoints;
            SetDamageState(ComputeDamageState());
            handled = 1;
        } else {
            IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        }
        break;
    }
    case ObjectSymbol::kCollision:
        TakeHit(a, b);
        handled = 1;
        break;
    case ObjectSymbol::kDestructionEffect:
        RunDestructionEffect();
        handled = 1;
        break;
    default: break;
    }
    // The base runs before the two steps below because they work from the orientation and position
    // as they stand after the message.
    const int result = VisibleObject::SetProperty(symbol, a, b) + handled;
    // The body frame follows a new orientation.
    if (symbol == ObjectSymbol::kOrientation)
        mInverseOrientation = mOrientation.Conjugate();
    // A body placed knows at once whether it stands on the ground: a copy set down where the host's
    // wreck lies kept the flight it had and fell a step's worth (a long one after a stop), and its
    // tilt turned the fall into a slide.
    if (symbol == ObjectSymbol::kPosition)
        mAirborne = StandsClearOfGround();
    return result;
}

// ---- Hits ----

int PhysicalObject::HitZone(const Vector3& attackerPosition) const
{
    // The attacker's direction in the body frame: its up axis decides top and bottom, its
    // forward axis the bearing.
    const Vector3 d = ToBody(attackerPosition - mPosition);
    // The angle from the body's up axis, 0 straight above and pi straight below. An attacker at
    // (1, 0, 10) in the body frame gives about 0.1, under the 0.39 limit, and so hits the top
    // whatever its bearing.
    const float fromUp = std::atan2(std::sqrt(d.x * d.x + d.y * d.y), d.z);
    if (fromUp < kEighthPi)
        return kZoneTop;
    if (fromUp > kSevenEighthsPi)
        return kZoneBottom;
    // Body x points ahead and y to the left, so a positive bearing is the left side. (0, 5, 0)
    // gives pi/2, the left; (-10, 1, 0) gives about 3.04, beyond 2.75, the rear. Front and rear
    // span 45 degrees, each side 135.
    const float bearing = std::atan2(d.y, d.x);
    if (std::fabs(bearing) < kEighthPi)
        return kZoneFront;
    if (std::fabs(bearing) <= kSevenEighthsPi)
        return bearing <= 0.0f ? kZoneRight : kZoneLeft;
    return kZoneRear;
}

// Works in stages: find the attacker, its zone and its damage, adjust for a dug-in actor, then
// either answer as a wreck or run the armour tests and deal with a kill. Hit points are not
// touched here; they change when ApplyZoneDamage's message comes back through SetProperty.
void PhysicalObject::TakeHit(const MessageArg& a, const MessageArg& b)
{
    ObjectId attackerId = kNoObjectId;
    if (!ReadObjectIdArg(a, attackerId)) {
        IgnoreMessage(ObjectSymbol::kCollision, MessageArg::kUnsigned, a);
        return;
    }
    const MessageArg none;
    if (attackerId == kNoObjectId) {
        // The ground or a crash: only a wreck reacts, whatever its height.
        if (mDamageState != kDestroyed)
            return;
        SendObjectMessage(this, ObjectSymbol::kDestructionEffect, none, none);
        if (RulesRunHere(GetBattle()))
            PlayDestructionSound();
        StartSmoke(false);
        return;
    }
    ObjectManager* objects = GetBattle().Objects();
    GameObject* attacker = objects != nullptr ? objects->FindObject(attackerId) : nullptr;
    // An id that no longer finds an object ends the hit here: without the attacker's position and
    // type there is neither a zone nor a damage.
    if (attacker == nullptr)
        return;
    const int zone = HitZone(attacker->mPosition);

    // Weapons firing directly, rounds, bombs and missiles do damage; anything else none.
    const auto* source = dynamic_cast<const DamageSource*>(attacker);
    const bool damaging = source != nullptr;
    // Held in 64 bits so that the doubling for a dug-in roof cannot wrap; it is capped to 32 bits
    // before the armour tests take it.
    uint64_t damage = 0;
    if (source != nullptr) {
        damage = source->DamageTo(*this);
        if (source->RaisesImpactDust()) {
            // The dust of a direct hit, on the side that was hit.
            Vector3 extent = GetScaledExtent();
            if (HasKind(kKindRotaryWing))
                extent *= 0.33f;
            // A quarter of the extent out from the position, in the body frame: with an extent of
            // 8 along x, a front hit puts the dust 2 ahead. Top and bottom hits leave the offset
            // at zero, at the object's position.
            Vector3 offset;
            if (zone == kZoneFront || zone == kZoneRear)
                offset.x = (zone == kZoneFront ? 0.25f : -0.25f) * extent.x;
            else if (zone == kZoneRight || zone == kZoneLeft)
                offset.y = (zone == kZoneLeft ? 0.25f : -0.25f) * extent.y;
            const Vector3 where = mPosition + ToWorld(offset);
            if (GameObject* effect = CreateEffect(GetBattle(), "ImpactEffect", mOwner, where)) {
                SendVector(effect, ObjectSymbol::kPosition, where);
                SendQuat(effect, ObjectSymbol::kOrientation, mOrientation);
                if (auto* impact = dynamic_cast<HitSpark*>(effect))
                    impact->Start(1.0f, ToWorld(mVelocity));
            }
        }
    }

    // Dug in: the roof and floor keep their weakness, the sides take a fifth.
    if (HasKind(kKindActor)) {
        const auto* self = static_cast<const Actor*>(this);
        // Being dug in counts only once mPrepTimer has run down. The division drops the remainder:
        // 100 becomes 66 on the roof or floor and 20 on a side, and a side hit below 5 becomes 0.
        if (self->mFortified && !(self->mPrepTimer > 0.0f))
            damage = zone == kZoneTop || zone == kZoneBottom ? damage * 2 / 3 : damage / 5;
    }
    if (damage > 0xFFFFFFFFu)
        damage = 0xFFFFFFFFu;

    // A wreck takes no more damage and plays no hit sound; the branches below only decide which
    // effects it still gives, and all of them return.
    if (mDamageState == kDestroyed) {
        if (HasKind(kKindStructure)) {
            const Vector3 extent = mBoxMax - mBoxMin;
            // The volume is that of the box without GetScaledExtent's scale. 100 by 100 by 60 is
            // 600000 and qualifies; 80 by 80 by 80 is exactly the limit and does not.
            if (extent.x * extent.y * extent.z > kLargeStructureVolume && damaging)
                StartDebris(0, Vector3(), 1.0f, 3, 0, 10.0f);
            return;
        }
        if (HasKind(kKindRotaryWing | kKindFixedWing | kKindBridge))
            return;
        SendObjectMessage(this, ObjectSymbol::kDestructionEffect, none, none);
        if (RulesRunHere(GetBattle()))
            PlayDestructionSound();
        return;
    }

    int variant = 0;
    int32_t packed = 0;
    if (b.IsNone()) {
        ApplyZoneDamage(zone, uint32_t(damage));
    } else if (b.ReadInteger(packed)) {
        // The low byte is the repeat count and the rest the sound variant: 0x0203 means three
        // tests and variant 2. The shift is done unsigned so that a negative value gives no
        // negative variant. A count of 0 does no damage but still reaches the hit sound.
        const int repeats = packed & 0xFF;
        variant = int(uint32_t(packed) >> 8);
        // Armour is taken off in every test, so repeats are not one big hit: at a factor of 100,
        // three of 100 against armour 80 lose 60 in all, while a single 300 would lose 220.
        for (int i = 0; i < repeats; ++i)
            ApplyZoneDamage(zone, uint32_t(damage));
    }
    PlayHitSound(attacker, variant);

    // A body already in the destroyed state returned earlier, so having no hit points left here is
    // credited to this attacker.
    if (ComputeDamageState() != kDestroyed)
        return;
    if (MessageHub* hub = MessageHubOf(GetBattle()))
        hub->SendForceUnitMessage(mId, attackerId);
    if (attacker->HasKind(kKindActor)) {
        auto* killer = static_cast<Actor*>(attacker);
        // The platoon is told before the killer is asked to drop its target, because this message
        // carries the id read from mTarget.
        if (PlatoonBase* platoon = killer->GetPlatoon())
            SendObjectMessage(platoon, PlatoonSymbol::kTargetLost, MessageArg(uint32_t(killer->mTarget.mObjectId)),
                              MessageArg(uint32_t(killer->mId)));
        SendObjectMessage(killer, VehicleSymbol::kDropTarget, none, none);
    }
    if (!mAirborne)
        StartSmoke(IsNamed(mGameName, "Olvanth1"));
}

// Scales the damage, takes off the zone's armour and sends the rest to the object itself as
// kDamage. The armour is not worn down by this.
void PhysicalObject::ApplyZoneDamage(int zone, uint32_t damage)
{
    // Without this flag no armour test does any damage. The zone check keeps the index inside
    // mArmour.
    if ((GameFlags() & kGameFlagDebug64) == 0 || zone < 0 || zone >= kZoneCount)
        return;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Either exactly 100 percent or 75 plus a draw from the range 0 to 50. For damage 100 and a
    // draw of 20 the scaled damage is 95, and armour 60 leaves a loss of 35. The fixed factor
    // takes nothing from the battle's random sequence.
    const uint64_t factor =
        rules != nullptr && rules->mFixedDamageFactor != 0 ? 100 : uint64_t(75 + GetBattle().Random().RangeInt(0, 50));
    // The product needs 64 bits, since damage may be as large as 0xFFFFFFFF.
    const uint64_t scaled = factor * damage / 100;
    if (scaled <= mArmour[size_t(zone)])
        return;
    uint64_t loss = scaled - mArmour[size_t(zone)];
    if (loss > kMaxLoss)
        loss = kMaxLoss;
    SendObjectMessage(this, ObjectSymbol::kDamage, MessageArg(int32_t(loss)), MessageArg());
}

int32_t PhysicalObject::ComputeDamageState() const
{
    // Tested first, so an object whose maximum is 0 also counts as destroyed. Below, one point
    // missing of 300 is enough for damaged.
    if (mHitPoints == 0)
        return kDestroyed;
    return mHitPoints != mMaxHitPoints ? kDamaged : kIntact;
}

// ---- Damage state ----

namespace {

// Queues the object's script program for the event, with unit id, owner and object id as its
// parameters in that order. A negative entry or a missing hub queues nothing; the hub is handed
// ownership of the task.
void QueueObjectEvent(const GameObject& object, int eventType)
{
    const int32_t program = object.GetScriptEntry(eventType);
    MessageHub* hub = MessageHubOf(object.GetBattle());
    if (program < 0 || hub == nullptr)
        return;
    auto task = std::make_unique<ScriptTask>();
    task->mProgramIndex = program;
    task->mParameters = {object.mUnitId, uint32_t(object.mOwner), object.mId};
    hub->QueueScriptEvent(std::move(task));
}

// The announcement of a loss: own side "#a_fk#.wav", the enemy "#a_ek##.wav"; empty when there is
// none. Written into the caller's buffer: a battle's losses take nothing from the heap.
using VoiceName = char[12];
// Returns the caller's buffer, so the text lasts only as long as that buffer. The longer pattern
// has 11 characters and fills the 12 exactly with its terminator; a longer name needs a larger
// VoiceName.
const char* DestructionVoice(const PhysicalObject& object, VoiceName& name)
{
    const BattleRules* rules = BattleRulesOf(object.GetBattle());
    name[0] = '\0';
    if (rules == nullptr)
        return name;
    LaggedFibonacciRandom& random = object.GetBattle().Random();
    const char side = rules->GetLocalFaction() == 2 ? 'c' : 'v';
    const ForceState* force = rules->GetForce(object.mOwner);
    const bool friendly =
        force == nullptr || force->mFaction == 0 || rules->GetForceTeam(object.mOwner) == rules->GetLocalTeam();
    if (friendly) {
        // Losses of allies and of forces without a faction are silent; only the local force's own
        // are announced.
        if (object.mOwner != rules->mLocalForce)
            return name;
        std::strcpy(name, "#a_fg#.wav");
        name[0] = side;
        name[5] = char('1' + random.RangeInt(0, 5));
        return name;
    }
    std::strcpy(name, "#a_ek##.wav");
    name[0] = side;
    // The special names need both the matching kind and a won coin toss. Otherwise the general 'g'
    // name is used, where n of 0 or 1 gives '1' and 2 or 3 gives '2'.
    const int n = random.RangeInt(0, 3);
    char kind = 0;
    if (object.HasKind(kKindFixedWing) && random.Bool())
        kind = 'p';
    if (object.HasKind(kKindRotaryWing) && random.Bool())
        kind = 'h';
    if (object.HasKind(kKindActor) && static_cast<const Actor&>(object).GetVehicleCategory() == 0 && random.Bool())
        kind = 't';
    if (kind == 0) {
        name[5] = 'g';
        name[6] = char('1' + n / 2);
    } else {
        name[5] = kind;
        name[6] = char('1' + n);
    }
    return name;
}

} // namespace

void PhysicalObject::SetDamageState(int32_t state)
{
    // Damage messages come here after every loss, so this test keeps the events and the voice to
    // real changes of state.
    if (state == mDamageState)
        return;
    if (state == kDamaged) {
        QueueObjectEvent(*this, scriptcode::ObjectDamaged);
    } else if (state == kDestroyed) {
        // Scripts waiting for damage are served by a kill as well, and get their event ahead of
        // the destroyed one.
        QueueObjectEvent(*this, scriptcode::ObjectDamaged);
        QueueObjectEvent(*this, scriptcode::ObjectDestroyed);
        if (HasKind(kKindActor)) {
            auto* self = static_cast<Actor*>(this);
            SendObjectMessage(self, VehicleSymbol::kCamouflage, MessageArg(int32_t(0)), MessageArg());
            SendObjectMessage(self, VehicleSymbol::kFortify, MessageArg(int32_t(0)), MessageArg());
            if ((self->mEquipment & Actor::kEquipRadar) != 0)
                if (ObjectManager* objects = GetBattle().Objects())
                    objects->UnlistActor(self);
        }
        VoiceName voice;
        WorldSound::PlayVoice(DestructionVoice(*this, voice));
    }
    // Set last, so the events, messages and voice above go out while the object still holds its
    // old state.
    mDamageState = state;
}

// ---- Effects ----

void PhysicalObject::StartDebris(int kind, const Vector3& direction, float scale, int a, int b, float lifetime)
{
    GameObject* effect = CreateEffect(GetBattle(), "Gibs", mOwner, mPosition);
    if (effect == nullptr)
        return;
    SendVector(effect, ObjectSymbol::kPosition, mPosition);
    SendQuat(effect, ObjectSymbol::kOrientation, mOrientation);
    // Sent after the orientation because a PhysicalObject turns a world velocity into its body
    // frame on receipt. On the ground no velocity is passed on.
    if (mAirborne)
        SendVector(effect, ObjectSymbol::kWorldVelocity, ToWorld(mVelocity));
    if (auto* gibs = dynamic_cast<DebrisBurst*>(effect))
        gibs->Start(kind, direction, scale, a, b);
    // Zero or less, such as the -1 passed by RunDestructionEffect, leaves the lifetime the effect
    // was created with.
    if (lifetime > 0.0f)
        effect->mLifetime = lifetime;
}

void PhysicalObject::StartSmoke(bool large)
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    const Vector3 ground(mPosition.x, mPosition.y, terrain != nullptr ? terrain->GetSurfaceHeight(mPosition) : 0.0f);
    GameObject* effect = CreateEffect(GetBattle(), "SmokeStack", mOwner, ground);
    if (effect == nullptr)
        return;
    SendVector(effect, ObjectSymbol::kPosition, mPosition);
    SendQuat(effect, ObjectSymbol::kOrientation, mOrientation);
    auto* smoke = dynamic_cast<SmokeColumn*>(effect);
    if (large) {
        if (smoke != nullptr)
            smoke->Start(3, 20, 2.0f, 2);
        effect->mLifetime = 60.0f;
    } else {
        if (smoke != nullptr)
            smoke->Start(3, 10, 1.0f, 0);
        effect->mLifetime = 30.0f;
    }
}

void PhysicalObject::RunDestructionEffect()
{
    // Done for every kind, including those that scatter nothing below, such as bridges.
    mActive = false;
    if (HasKind(kKindStructure)) {
        const Vector3 extent = mBoxMax - mBoxMin;
        // Larger structures scatter nothing at this point; TakeHit gives them debris when the
        // wreck is hit.
        if (extent.x * extent.y * extent.z < kLargeStructureVolume)
            StartDebris(0, Vector3(), 1.0f, 3, 0, -1.0f);
    } else if (HasKind(kKindTracked | kKindWheeled)) {
        // Only trucks scatter debris; an effect that is never started shows nothing.
        if (IsNamed(mGameName, "Truck", "Truck Fuel") || mGameName == "Truck$Fuel")
            StartDebris(5, Vector3(0.0f, 0.0f, 1.0f), 3.0f, 3, 0, -1.0f);
    } else if (HasKind(kKindRotaryWing | kKindFixedWing)) {
        StartDebris(0, Vector3(), 1.0f, 3, 0, -1.0f);
    }
}

// ---- Sounds ----

namespace {

// The hit sound's file name: one of the fixed names, so that a hit builds no text.
const char* HitSoundText(const PhysicalObject& hit, const GameObject* attacker)
{
    // The cast yields null for a null attacker as well as for one that is no damage source, and
    // both give the empty name.
    const auto* source = dynamic_cast<const DamageSource*>(attacker);
    return source != nullptr ? source->HitSoundOn(hit) : "";
}

} // namespace

String PhysicalObject::HitSoundName(const GameObject* attacker) const
{
    return String(HitSoundText(*this, attacker));
}

const char* PhysicalObject::DestructionSoundText() const
{
    if (HasKind(kKindStructure))
        return "Explosion.wav";
    if (HasKind(kKindRotaryWing))
        return "we_hc.wav";
    if (HasKind(kKindFixedWing))
        return "we_ac.wav";
    if (HasKind(kKindBridge))
        return "we_bc.wav";
    if (HasKind(kKindTracked))
        return "we_hvd.wav";
    // Whatever matched no kind above and is not wheeled takes this name as the fallback.
    if (!HasKind(kKindWheeled))
        return "we_mvd.wav";
    return "we_lvd.wav";
}

void PhysicalObject::PlayHitSound(const GameObject* attacker, int variant)
{
    const char* name = HitSoundText(*this, attacker);
    const int length = int(std::strlen(name));
    if (length == 0)
        return;
    char text[64] = {};
    // The variant replaces the character just before a four-character ending: with variant 2,
    // "hit1.wav" has length 8, index 3 is changed and "hit2.wav" plays. The length must stay below
    // 64 so that a zero from the cleared buffer ends the text. Other variants or short names play
    // unchanged.
    if (variant >= 1 && variant <= 3 && length >= 5 && length < int(sizeof text)) {
        std::memcpy(text, name, size_t(length));
        text[length - 5] = char('0' + variant);
        name = text;
    }
    // The name may point into the local buffer, which ends with this method.
    WorldSound::PlayAt(name, mPosition, WorldSound::kHitDistances, 0.95f);
}

void PhysicalObject::PlayDestructionSound()
{
    WorldSound::PlayAt(DestructionSoundText(), mPosition, WorldSound::kDestructionDistances, 0.95f);
}
