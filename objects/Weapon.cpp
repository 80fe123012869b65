/*
 * Aims a vehicle's weapon and fires it at the vehicle's present target. Update finds the owner by
 * id, takes the wanted turret and barrel angles from SolveAim or from the platoon's heading, and
 * lets Slew turn the two model parts towards them. Fire makes a muzzle flash per round, then
 * launches a shell or missile with an aim error, or reports a direct hit by message, and sets the
 * shot time that IsReadyToFire reads. GetOwnerActor guards the cached parts and must run before
 * they are used, since it drops them when the vehicle or its model kit changes. Settings come from
 * a world file or a saved record.
 */
#include "objects/Weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <istream>
#include <ostream>

#include "common/renderer/ModelKit.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "objects/RecordFields.h"
#include "objects/WorldSound.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "sound/Sound.h"
#include "sound/TollamerSoundManager.h"
#include "objects/CommanderProfiles.h"
#include "objects/Target.h"

namespace {

using namespace ObjectRecord;

// World files give angles in degrees and LoadFromKAZ divides by this; saved records hold the
// radians as they are.
constexpr float kDegreesPerRadian = 57.295780f;
// Negative, -29.4, so that SolveAim adds the fall to the climb instead of subtracting it.
constexpr float kGravity = 3.0f * -9.8f;
// Beyond this no weapon reaches, whatever its record says.
constexpr float kLongestReachSquared = 774400.0f;
constexpr uint32_t kEquipmentLongRange = 0x40;
constexpr int kMissingPartMessageLevel = 0;
constexpr float kSoundFadeStep = 5.0f;
constexpr float kLaunchSpeed = 300.0f;
constexpr float kGroundSpreadSeen = 50.0f;
constexpr float kGroundSpreadUnseen = 100.0f;
constexpr float kObjectSpread = 40.0f;
constexpr float kAgainstAircraft = 0.11111111f;
// Text names are read up to the NUL, at most this many characters.
constexpr int kLongestTextName = 31;

// Rows are formations and columns are vehicle slots; the values are turret angles in radians added
// to the platoon's heading. Formation 2 fans its vehicles out: slot 1 looks 0.6 (about 34 degrees)
// to one side, slot 2 as far to the other, slots 3 and 4 twice as far.
constexpr float kWeaponFormationOffsets[5][5] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f, 0.3f, -0.3f}, {0.0f, 0.6f, -0.6f, 1.2f, -1.2f},
    {0.0f, 0.9f, -0.9f, 0.9f, -0.9f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Brings an angle into the range from -pi to pi by whole turns: 4.0 becomes about -2.28. Exactly
// pi and exactly -pi both stay as they are. An infinite value would never get there, so Update
// replaces such a target before calling this.
float WrapAngle(float a)
{
    while (a > kPi)
        a -= kTwoPi;
    while (a < -kPi)
        a += kTwoPi;
    return a;
}

const char* Text(const String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

void ShowMissing(const char* what, const Actor& owner)
{
    // snprintf cuts a longer line to fit, so a long game name cannot run past the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "Missing %s for %s %d %d", what, Text(owner.mGameName), int(owner.mDetailLevel),
                  int(owner.mDamageState));
    PostReportLine(line, kMissingPartMessageLevel);
}

float YawOf(const ModelKitPart* part);
float PitchOf(const ModelKitPart* part);

// '_' stands for a blank in world-file names; "''" for an empty name where asked.
String WorldName(const char (&field)[GameObject::kNameFieldSize], bool quotesEmpty)
{
    String name = GameObject::NameFromField(field);
    const char* text = Text(name);
    // Compared before the blanks are put in, and only a name of exactly two quotes counts as
    // empty.
    if (quotesEmpty && text[0] == '\'' && text[1] == '\'' && text[2] == '\0')
        return String("");
    std::string converted(text);
    for (char& c : converted)
        if (c == '_')
            c = ' ';
    return String(converted.c_str());
}

// On a short read the output name keeps its old value, and the error is logged if one was given.
// The quotes rule belongs to the underscore form: without underscores the name is taken as it
// stands and quotesEmpty has no effect.
bool ReadWorldName(std::istream& in, String& out, bool underscores, bool quotesEmpty, const char* error)
{
    char field[GameObject::kNameFieldSize];
    if (!ReadBytes(in, field, GameObject::kNameFieldSize)) {
        if (error != nullptr) {
            gDebugLog << error << '\n';
            gDebugLog.Flush();
        }
        return false;
    }
    out = underscores ? WorldName(field, quotesEmpty) : GameObject::NameFromField(field);
    return true;
}

void WriteName(std::ostream& out, const String& name)
{
    char field[GameObject::kNameFieldSize];
    GameObject::NameToField(Text(name), field);
    out.write(field, GameObject::kNameFieldSize);
}

bool ReadName(std::istream& in, String& out)
{
    char field[GameObject::kNameFieldSize];
    if (!ReadBytes(in, field, GameObject::kNameFieldSize))
        return false;
    out = GameObject::NameFromField(field);
    return true;
}

// A text-record name: the text up to its NUL, then the line end.
bool ReadTextName(std::istream& in, String& out)
{
    // The previous value's line end.
    if (in.peek() == '\n')
        in.get();
    // Room for 31 characters and their NUL. The loop takes 32 bytes at most, so the NUL may be the
    // last of them.
    char text[kLongestTextName + 1];
    for (int i = 0; i <= kLongestTextName; ++i) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
        if (c == 0) {
            text[i] = '\0';
            out = String(text);
            return true;
        }
        text[i] = char(c);
    }
    // No NUL within 32 bytes: the stream is marked failed, so that the reads after this one fail
    // too instead of starting in the middle of a name.
    in.setstate(std::ios::failbit);
    return false;
}

void WriteTextName(std::ostream& out, const String& name)
{
    std::string text(Text(name));
    // Cut to the length ReadTextName accepts; a longer name would be written but could not be read
    // back.
    if (text.size() > size_t(kLongestTextName))
        text.resize(size_t(kLongestTextName));
    out << text << '\0' << '\n';
}

float YawOf(const ModelKitPart* part)
{
    if (part == nullptr)
        return 0.0f;
    // A part points along its own x axis, so its yaw is the direction of the turned x axis in the
    // ground plane: an axis turned to (0, 1, 0) gives pi/2. A part that was not found counts as
    // pointing straight ahead.
    const Vector3 x = part->mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    return std::atan2(x.y, x.x);
}

float PitchOf(const ModelKitPart* part)
{
    if (part == nullptr)
        return 0.0f;
    const Vector3 x = part->mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    // Height against horizontal length, so the result lies between -pi/2 and pi/2 whatever the
    // yaw, and is positive with the nose up.
    return std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y));
}

// A shared object made here is no longer the router's to track.
void Forget(GameObject* object)
{
    if (object == nullptr || IsLocalObjectId(object->mId))
        return;
    MessageHub* hub = MessageHubOf(object->GetBattle());
    if (hub == nullptr)
        return;
    if (SharedObjects* router = hub->GetRouter())
        router->ForgetObject(object);
}

// An object of the template made through the battle's hub; null without one.
GameObject* Create(const BattleParts& battle, const char* templateName, int32_t owner)
{
    MessageHub* hub = MessageHubOf(battle);
    return hub != nullptr ? hub->CreateObjectByTemplateName(templateName, owner, nullptr) : nullptr;
}

// Brings a model point to the owner's size. It has to come before the owner's rotation, because
// the scale belongs to the model's own axes.
Vector3 ScaledPerAxis(const Vector3& a, const Vector3& s)
{
    return Vector3(a.x * s.x, a.y * s.y, a.z * s.z);
}

// A name made from a world-file name for one shot: on the stack, so that firing builds no text
// on the heap, bar a name too long for it.
class ShotName {
public:
    // The text followed by the tail.
    const char* Join(const char* text, const char* tail)
    {
        const size_t length = std::strlen(text);
        const size_t more = std::strlen(tail);
        // The text must not lie in this object's own buffer, since Room may hand out the same
        // bytes again. The result lasts until the next call or until this object ends.
        char* out = Room(length + more + 1);
        std::memcpy(out, text, length);
        std::memcpy(out + length, tail, more + 1);
        return out;
    }
    // The text with its fifth byte from the end, where a sound's variant digit stands, made
    // the digit; a shorter text unchanged.
    const char* Variant(const char* text, int digit)
    {
        const size_t length = std::strlen(text);
        char* out = Room(length + 1);
        std::memcpy(out, text, length + 1);
        // For "gun1.wav", eight bytes long, index 3 is replaced, so digit 3 gives "gun3.wav". The
        // digit must be 0 to 9 to stay a single character.
        if (length >= 5)
            out[length - 5] = char('0' + digit);
        return out;
    }

private:
    char* Room(size_t size)
    {
        // The size includes the NUL, so names of up to 127 characters stay on the stack.
        if (size <= sizeof mShort)
            return mShort;
        mLong.reset(new char[size]);
        return mLong.get();
    }

    char mShort[128];
    std::unique_ptr<char[]> mLong;
};

} // namespace

// ---- Object ----

Weapon::Weapon()
{
    mKindBits |= kKindWeapon;
    // Until this becomes true, Update does nothing and the fire messages are answered with 0.
    mInitialized = false;
}

// The playing sound, the cached parts with their kit, and the platoon and force links are left
// out. Two weapons sharing one sound would stop it for each other, and the cached parts belong to
// one vehicle's kit. The copied owner pointer is renewed from the id by GetOwnerActor.
Weapon::Weapon(const Weapon& other)
    : GameObject(other), mRoundDamageClass(other.mRoundDamageClass), mRoundDamage(other.mRoundDamage),
      mEmittorName(other.mEmittorName), mRotatorName(other.mRotatorName), mElevatorName(other.mElevatorName),
      mKind(other.mKind), mMuzzleFlashTemplate(other.mMuzzleFlashTemplate), mMuzzleFlashScale(other.mMuzzleFlashScale),
      mFiringSoundName(other.mFiringSoundName), mTurretMin(other.mTurretMin), mTurretMax(other.mTurretMax),
      mTurretRate(other.mTurretRate), mTurretTarget(other.mTurretTarget), mBarrelMin(other.mBarrelMin),
      mBarrelMax(other.mBarrelMax), mBarrelRate(other.mBarrelRate), mBarrelTarget(other.mBarrelTarget),
      mMaxRange(other.mMaxRange), mMinRange(other.mMinRange), mRoundsPerShot(other.mRoundsPerShot),
      mReloadTime(other.mReloadTime), mSpareCount(other.mSpareCount), mLastShotTime(other.mLastShotTime),
      mTurretLocked(other.mTurretLocked), mDependsOnMain(other.mDependsOnMain), mFollowsMain(other.mFollowsMain),
      mNumberedEmittors(other.mNumberedEmittors), mSpeedLimit(other.mSpeedLimit), mOwnerActor(other.mOwnerActor),
      mOwnerId(other.mOwnerId)
{
}

Weapon::~Weapon()
{
    // Without this the sound would play on with no weapon left to move, fade or stop it.
    if (mFiringSound != nullptr)
        WorldSound::Stop(mFiringSound);
    mFiringSound = nullptr;
    mOwnerActor = nullptr;
    mPlatoon = nullptr;
    mForce = nullptr;
}

Actor* Weapon::GetOwnerActor()
{
    // Looked up by id each time: the link must not outlive the vehicle.
    ObjectManager* objects = GetBattle().Objects();
    Actor* owner = objects != nullptr ? objects->FindActor(mOwnerId) : nullptr;
    // The part caches belong to the owner's kit.
    const ModelKit* kit = owner != nullptr ? owner->mModel : nullptr;
    // The kit is compared as well as the vehicle, because a vehicle may be given another model
    // while it lives, and pointers into the old one would then be used by Slew. The main weapon's
    // parts come from the same kit, so they are dropped too. The next FindPart looks them up
    // again.
    if (owner != mOwnerActor || kit != mPartsKit) {
        mRotatorPart = mElevatorPart = mMainRotatorPart = mMainElevatorPart = nullptr;
        mPartsKit = kit;
        mPlatoon = nullptr;
        mForce = nullptr;
    }
    mOwnerActor = owner;
    return owner;
}

float Weapon::FormationOffset(int32_t formation, int32_t slot)
{
    // A vehicle without a proper slot, or a formation outside the table, simply looks along the
    // platoon's heading.
    if (formation < 0 || formation > 4 || slot < 0 || slot > 4)
        return 0.0f;
    return kWeaponFormationOffsets[formation][slot];
}

String Weapon::VariantName(const String& name, int digit)
{
    ShotName variant;
    return String(variant.Variant(Text(name), digit));
}

bool Weapon::IsReadyToFire() const
{
    // Fire moves the shot time by up to 0.2 either way, so the wait varies around the reload time:
    // a shot at 10 with a draw of 0.15 and a reload time of 4 makes the weapon ready after 14.15.
    // Fire does not ask this itself.
    return GetBattle().Time() > mLastShotTime + mReloadTime;
}

bool Weapon::CanReach(const Vector3& point) const
{
    const ObjectManager* objects = GetBattle().Objects();
    const Actor* owner = objects != nullptr ? objects->FindActor(mOwnerId) : nullptr;
    if (owner == nullptr)
        return false;
    // Measured from the vehicle, not from the muzzle, and in three dimensions, so height counts as
    // distance too.
    const float d2 = (point - owner->mPosition).LengthSquared();
    const float nearest = float(mMinRange);
    if (d2 < nearest * nearest)
        return false;
    float farthest = float(mMaxRange) * float(mMaxRange);
    // The cap is 880 squared. A maximum range of 1200 gives 1440000 and is cut to 774400, so a
    // point 900 away (810000) is out of reach.
    if (farthest > kLongestReachSquared)
        farthest = kLongestReachSquared;
    // The equipment bit frees a shell weapon from both its own maximum and the cap; the minimum
    // range above still holds for it.
    return !(d2 > farthest) || (mKind == kShell && (owner->mEquipment & kEquipmentLongRange) != 0);
}

bool Weapon::GetMuzzleTransform(Vector3& position, Quat& orientation) const
{
    const ObjectManager* objects = GetBattle().Objects();
    const Actor* owner = objects != nullptr ? objects->FindActor(mOwnerId) : nullptr;
    if (owner == nullptr || owner->mModel == nullptr)
        return false;
    const char* name = Text(mEmittorName);
    // Both values are in the model's own frame: scale, rotation and position of the vehicle are
    // still to be applied, as LaunchRound does. They are written even when the point turns out to
    // be missing, so they count only if the result is true. Without a vehicle or model they are
    // left untouched.
    position = owner->mModel->GetPointPosition(name, owner->mDetailLevel, owner->mDamageState);
    orientation = owner->mModel->GetPointOrientation(name, owner->mDetailLevel, owner->mDamageState);
    return owner->mModel->HasPoint(name, owner->mDetailLevel, owner->mDamageState);
}

float Weapon::GetTurretYaw() const
{
    // Reads the cached part as it is and does not search for it, so the yaw is 0 until Slew has
    // found the part.
    return YawOf(mRotatorPart);
}

float Weapon::GetBarrelPitch() const
{
    return PitchOf(mElevatorPart);
}

ModelKitPart* Weapon::FindPart(Actor& owner, ModelKitPart*& cache, const String& name)
{
    // The cache is one of the weapon's own part pointers, passed by reference so that a find is
    // kept. A failed search is not remembered and is repeated at the next call. An empty name
    // means the weapon has no such part, which is no error.
    if (cache != nullptr || name.Length() == 0 || owner.mModel == nullptr)
        return cache;
    cache = owner.mModel->FindPart(name.GetText());
    // Names of one or two characters, such as the pair of quotes that stands for no name, are not
    // reported, nor are parts missing from a wreck.
    if (cache == nullptr && name.Length() > 2 && owner.mDamageState != PhysicalObject::kDestroyed)
        ShowMissing(name.GetText(), owner);
    return cache;
}

// ---- Update and slewing ----

void Weapon::Update(float dt)
{
    if (!mInitialized)
        return;
    // Cleared before the early returns below, so that a weapon whose vehicle is gone, inactive or
    // destroyed never counts as on target.
    mTurretOnTarget = false;
    mBarrelOnTarget = false;
    Actor* owner = GetOwnerActor();
    // Runs before the owner is checked, because it is also what stops the sound when the vehicle
    // is gone or destroyed.
    FollowFiringSound(owner);
    if (owner == nullptr || !owner->mActive || owner->mDamageState == PhysicalObject::kDestroyed)
        return;
    if (!owner->mTarget.IsValid()) {
        if (const PlatoonBase* platoon = owner->GetPlatoon()) {
            const int slot = platoon->FindVehicleSlot(owner->mId);
            // With nothing to shoot at, the turret watches its sector. The angle is relative to
            // the hull: platoon heading 1.5, own heading 1.0 and slot 1 of formation 2 give 0.5 +
            // 0.6 = 1.1. Without a platoon the last wanted angles stay in force.
            mTurretTarget = platoon->mHeading - owner->mHeading + FormationOffset(platoon->mFormation, slot);
            mBarrelTarget = 0.0f;
        }
    } else {
        AimAtTarget();
    }
    // A target that is not a number would never leave the loop below.
    if (!std::isfinite(mTurretTarget))
        mTurretTarget = 0.0f;
    mTurretTarget = WrapAngle(mTurretTarget);
    UpdateTurret(dt);
    UpdateBarrel(dt);
}

void Weapon::FollowFiringSound(const Actor* owner)
{
    if (mFiringSound == nullptr)
        return;
    if (!WorldSound::IsPlaying(mFiringSound)) {
        // The sound has ended by itself, so the pointer is dropped without a stop.
        mFiringSound = nullptr;
        return;
    }
    if (owner != nullptr && owner->mActive && owner->mDamageState != PhysicalObject::kDestroyed) {
        // Checked first, because the cast below is valid only for a 3D sound.
        if (mFiringSound->Is3D())
            static_cast<Sound3D*>(mFiringSound)->SetPosition(mPosition, false);
        mFiringSound->mFadeTarget = WorldSound::Volume(1.0f);
        mFiringSound->UpdateFade(kSoundFadeStep);
        return;
    }
    // The vehicle is gone, inactive or destroyed, and its weapon falls silent at once instead of
    // fading.
    WorldSound::Stop(mFiringSound);
    mFiringSound = nullptr;
}

// One slewing axis: the weapon's part for it and the main weapon's part it rides on, how the
// part's angle is read, the target, rate and limits, the on-target flag and its tolerance for
// missiles, how a step is sized and how the part turns.
struct Weapon::SlewAxis {
    // A locked axis stays still; null: the axis never locks.
    bool Weapon::*locked;
    // The fields are named by pointers to members, so one constant description per axis serves all
    // weapons, and Slew applies it to the weapon it runs on.
    ModelKitPart* Weapon::*part;
    // The cache is this weapon's own, but it is filled by the part name of the main weapon.
    ModelKitPart* Weapon::*mainPart;
    String Weapon::*partName;
    float (*angleOf)(const ModelKitPart*);
    float Weapon::*target;
    float Weapon::*rate;
    float Weapon::*min;
    float Weapon::*max;
    bool Weapon::*onTarget;
    // In radians. Shells and direct fire use a fixed 0.1 in Slew instead.
    float missileTolerance;
    // Each step a draw around four fifths of the rate, one for each way; else the whole rate.
    bool drawnSteps;
    // The part turns about this axis of its own, by the step or by minus the step.
    Vector3 turnAxis;
    // A positive turn about y lowers the x axis, while PitchOf counts nose up as positive, so the
    // barrel has to turn by minus the step.
    bool turnsBack;
};

// The turret yaws its part about z.
const Weapon::SlewAxis Weapon::kTurretAxis{.locked = &Weapon::mTurretLocked,
                                           .part = &Weapon::mRotatorPart,
                                           .mainPart = &Weapon::mMainRotatorPart,
                                           .partName = &Weapon::mRotatorName,
                                           .angleOf = YawOf,
                                           .target = &Weapon::mTurretTarget,
                                           .rate = &Weapon::mTurretRate,
                                           .min = &Weapon::mTurretMin,
                                           .max = &Weapon::mTurretMax,
                                           .onTarget = &Weapon::mTurretOnTarget,
                                           .missileTolerance = 0.25f,
                                           .drawnSteps = true,
                                           .turnAxis = Vector3(0.0f, 0.0f, 1.0f),
                                           .turnsBack = false};
// The barrel pitches its part about y, nose up for a positive angle; it never locks.
const Weapon::SlewAxis Weapon::kBarrelAxis{.locked = nullptr,
                                           .part = &Weapon::mElevatorPart,
                                           .mainPart = &Weapon::mMainElevatorPart,
                                           .partName = &Weapon::mElevatorName,
                                           .angleOf = PitchOf,
                                           .target = &Weapon::mBarrelTarget,
                                           .rate = &Weapon::mBarrelRate,
                                           .min = &Weapon::mBarrelMin,
                                           .max = &Weapon::mBarrelMax,
                                           .onTarget = &Weapon::mBarrelOnTarget,
                                           .missileTolerance = 0.5f,
                                           .drawnSteps = false,
                                           .turnAxis = Vector3(0.0f, 1.0f, 0.0f),
                                           .turnsBack = true};

void Weapon::Slew(const SlewAxis& axis, float dt)
{
    Actor* owner = GetOwnerActor();
    if (owner == nullptr)
        return;
    const float rate = this->*axis.rate;
    const bool locked = axis.locked != nullptr && this->*axis.locked;
    // A weapon that depends on the main one without following it does not turn by itself, nor does
    // one with a rate of zero. Its part is then not looked up either, though its angle is still
    // compared with the target below.
    const bool free = !locked && (!mDependsOnMain || mFollowsMain) && rate != 0.0f;
    ModelKitPart*& part = this->*axis.part;
    if (free) {
        if (owner->mModel == nullptr) {
            ShowMissing("model kit", owner[0]);
            return;
        }
        FindPart(*owner, part, this->*axis.partName);
    }
    float current = axis.angleOf(part);
    // The part rides on the main weapon's part, so the two angles add up: main turret at 0.5 and
    // own part at 0.2 give 0.7 against the hull. The target and the limits are compared with this
    // sum, while the turn is applied to the own part alone.
    if (mFollowsMain) {
        Weapon* main = owner->GetWeapon(0);
        if (main == this) {
            // The main weapon cannot follow itself; both flags are cleared so that from now on it
            // turns as an independent weapon.
            mFollowsMain = false;
            mDependsOnMain = false;
        } else if (main != nullptr) {
            if (const ModelKitPart* mainPart = FindPart(*owner, this->*axis.mainPart, main->*axis.partName))
                current += axis.angleOf(mainPart);
        }
    }
    const float target = this->*axis.target;
    float next = current;
    if (part != nullptr && free) {
        // Takes the short way round: from 3.0 to -3.0 the difference is -6.0, which becomes about
        // 0.28 onward through pi.
        float delta = target - current;
        // One turn the other way at most: exactly pi ahead goes toward the negative angle.
        if (delta >= kPi)
            delta -= kTwoPi;
        else if (delta <= -kPi)
            delta += kTwoPi;
        float up = rate * dt;
        float down = up;
        if (axis.drawnSteps) {
            // Slewing draws from the battle's random numbers, as aiming and firing do: one
            // generator, and a draw for each bound at every step the weapon turns.
            up = GetBattle().Random().Around(0.8f, 0.2f) * rate * dt;
            // Both bounds are drawn although one of them at most is used. Leaving a draw out would
            // shift the random numbers that later shots and turns of the battle receive.
            down = GetBattle().Random().Around(0.8f, 0.2f) * rate * dt;
        }
        // A remainder smaller than the step is taken whole, so the part stops on the target
        // instead of swinging around it.
        if (delta > up)
            delta = up;
        if (delta < -down)
            delta = -down;
        next = current + delta;
        // The limits act on the new angle, not on the step, so a part found outside them is
        // brought back to the limit in one go.
        if (next > this->*axis.max)
            next = this->*axis.max;
        if (next < this->*axis.min)
            next = this->*axis.min;
        const float turn = axis.turnsBack ? -(next - current) : next - current;
        Quat turned = part->mOrientation * Quat::FromAxisAngle(axis.turnAxis, turn);
        // Frame after frame of products would let the quaternion drift from unit length and
        // distort the part.
        turned.Normalize();
        part->mOrientation = turned;
    }
    const float tolerance = mKind == kMissile || mKind == kGuidedMissile ? axis.missileTolerance : 0.1f;
    // Compared with the unlimited target: with a maximum of 1.0 and a target at 1.3, a shell
    // turret rests at its stop and is not on target. A weapon that cannot turn is on target only
    // while the hull holds it within the tolerance.
    this->*axis.onTarget = std::fabs(next - target) < tolerance;
}

void Weapon::UpdateTurret(float dt)
{
    Slew(kTurretAxis, dt);
}

void Weapon::UpdateBarrel(float dt)
{
    Slew(kBarrelAxis, dt);
}

// ---- Aiming ----

void Weapon::AimAtTarget()
{
    Actor* owner = GetOwnerActor();
    if (owner == nullptr)
        return;
    const Vector3 r = owner->mTarget.GetPosition() - owner->mPosition;
    Vector3 targetVelocity;
    // A fixed point has no velocity and no object to look up, so the zero vector stays.
    if (!owner->mTarget.mIsPosition) {
        const ObjectManager* objects = GetBattle().Objects();
        if (const PhysicalObject* body =
                objects != nullptr ? objects->FindPhysicalObject(owner->mTarget.mObjectId) : nullptr)
            targetVelocity = body->mOrientation.Rotate(body->mVelocity);
    }
    // Velocities are kept along the body's own axes, so both are rotated into world axes before
    // they are subtracted. The solver then works as if the vehicle stood still and the target
    // alone moved.
    const Vector3 v = targetVelocity - owner->mOrientation.Rotate(owner->mVelocity);
    // Vehicles of category 3 aim high, above 45 degrees, except with a direct fire weapon; the
    // others take the flat solution.
    const bool direct = !(owner->GetVehicleCategory() == 3 && mKind != kDirectFire);
    float pitch = 0.0f;
    float yaw = 0.0f;
    // The result is not checked: when no angle meets the tolerance, the weapon still turns to
    // where the search ended.
    SolveAim(r, v, direct, pitch, yaw);
    mBarrelTarget = pitch;
    mTurretTarget = yaw;
}

float Weapon::GetYawToGo(const Vector3& d) const
{
    const ObjectManager* objects = GetBattle().Objects();
    const Actor* owner = objects != nullptr ? objects->FindActor(mOwnerId) : nullptr;
    const float heading = owner != nullptr ? owner->mHeading : 0.0f;
    // The direction is in world axes, so the hull's heading comes off first and the turret's
    // present yaw after it. For (0, 10), heading 0.5 and turret at 0.3: 1.571 - 0.5 = 1.071,
    // leaving 0.771 to go. Wrapping both times keeps the result on the short way round.
    const float a = WrapAngle(std::atan2(d.y, d.x) - heading);
    return WrapAngle(a - GetTurretYaw());
}

float Weapon::EstimateLeadTime(const Vector3& r, const Vector3& v, float angle) const
{
    const float s = std::cos(angle) * kMuzzleSpeed;
    const float pitchToGo = std::fabs(angle - GetBarrelPitch()) * mBarrelRate;
    const float t = std::sqrt(r.LengthSquared()) / s + std::fabs(GetYawToGo(r)) * mTurretRate + pitchToGo;
    // A second pass: the first time was for the target's present place, so the target is moved on
    // by that time and the estimate is made again for the new place. The muzzle speed is taken
    // along the ground, by the cosine of the angle.
    const Vector3 p = r + v * t;
    return std::sqrt(p.LengthSquared()) / s + std::fabs(GetYawToGo(p)) * mTurretRate + pitchToGo;
}

bool Weapon::SolveAim(const Vector3& r, const Vector3& v, bool direct, float& pitch, float& yaw) const
{
    // The search starts level for a target below the vehicle and at 45 degrees otherwise.
    float angle = r.z < 0.0f ? 0.0f : kQuarterPi;
    float step = kQuarterPi;
    // Above this angle the flat solution is always lowered, which holds it near pi/32, about 5.6
    // degrees. For the high solution the turning point is 45 degrees, beyond which a steeper shot
    // falls shorter.
    const float limit = direct ? kQuarterPi / 8.0f : kQuarterPi;
    // The flight time and the height to reach follow the angle: held at the first angle's
    // values, the search settles on an angle whose own flight misses far targets.
    float t = EstimateLeadTime(r, v, angle);
    float h = t * v.z + r.z;
    // The step starts at pi/4 and halves each time, so 0.785 falls to 0.012 in the seventh round
    // and the loop then ends. The search cannot run on, even for a target out of reach.
    while (step > 0.01f) {
        t = EstimateLeadTime(r, v, angle);
        h = t * v.z + r.z;
        // Height of the round after time t: the climb at the vertical share of the muzzle speed,
        // less the fall. It is compared with h, the target's height by then.
        const float reached = (std::sin(angle) * kMuzzleSpeed + kGravity * t * 0.5f) * t;
        if (std::fabs(reached - h) < kAimTolerance)
            break;
        if (angle <= limit)
            angle += reached < h ? step : -step;
        else if (direct)
            angle -= step;
        else
            angle += reached < h ? -step : step;
        step *= 0.5f;
    }
    // The last round of the loop may have moved the angle after its time was worked out, so time
    // and height are taken afresh for the final angle.
    t = EstimateLeadTime(r, v, angle);
    h = t * v.z + r.z;
    const Vector3 p = r + v * t;
    // The pitch handed out is not the angle found: a flat solution of 0.1 gives 0.05, and a high
    // one of 1.047 gives the middle between it and 45 degrees, about 0.916. The returned verdict
    // is on the angle itself.
    pitch = direct ? angle * 0.5f : (angle + kQuarterPi) * 0.5f;
    // GetYawToGo measures from the turret's present yaw, so that yaw is added back to get an angle
    // against the hull. The sum may pass pi; Update wraps it.
    yaw = GetYawToGo(p) + GetTurretYaw();
    return std::fabs((std::sin(angle) * kMuzzleSpeed + kGravity * t * 0.5f) * t - h) < kAimTolerance;
}

// ---- Firing ----

void Weapon::FindPlatoonAndForce(Actor& owner)
{
    // Looked up each time: a platoon that is gone must not be reached through the link.
    ObjectManager* objects = GetBattle().Objects();
    mPlatoon = objects != nullptr ? objects->FindPlatoon(owner.mUnitId) : nullptr;
    mForce = nullptr;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Owners 0 to 4 can have a force. With another owner, or without a platoon or rules, the force
    // stays null and commander effects do not apply.
    if (mPlatoon != nullptr && rules != nullptr && mPlatoon->mOwner >= 0 && mPlatoon->mOwner <= 4)
        mForce = rules->GetForce(mPlatoon->mOwner);
}

float Weapon::ComputeAccuracyFactor(const Target& target)
{
    Actor* owner = GetOwnerActor();
    if (owner != nullptr)
        FindPlatoonAndForce(*owner);
    // Aircraft with fixed wings, and a weapon whose vehicle is gone, get the neutral factor
    // without commander or target effects.
    if (owner == nullptr || owner->HasKind(kKindFixedWing))
        return 1.0f;
    float f = 1.0f;
    const int32_t c = owner->GetVehicleCategory();
    BattleRules* rules = BattleRulesOf(GetBattle());
    if (mForce != nullptr && mForce->mCommanderEffects != 0 && mPlatoon != nullptr && rules != nullptr)
        if (const SideRecord* side = rules->GetSideRecord(mForce->mFaction)) {
            const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, mPlatoon->mCommanderIndex);
            // A rating of 3 is neutral: (3 + 2) * 0.2 = 1.0, while a rating of 1 gives 0.6. If the
            // vehicle's category suits the commander's kind, the factor grows by 1.3, so it may
            // exceed 1. Category 7 is sorted by its wheels or tracks.
            f = (profile.mRating1 + 2.0f) * 0.2f;
            bool matches = false;
            switch (profile.mKind) {
            case 0: matches = c == 2 || (c == 7 && owner->HasKind(kKindWheeled)); break;
            case 1: matches = c == 0 || c == 1 || c == 3 || (c == 7 && owner->HasKind(kKindTracked)); break;
            case 2: matches = c == 4; break;
            case 3: matches = c == 5 || owner->HasKind(kKindBridgelayer); break;
            default: break;
            }
            if (matches)
                f *= 1.3f;
        }
    // Shells fired at aircraft keep a ninth of the factor, so 1.3 becomes about 0.14. Vehicles of
    // categories 4 and 7 are spared this, as are the other weapon kinds.
    if (!target.mIsPosition && c != 7 && c != 4 && mKind == kShell) {
        const ObjectManager* objects = GetBattle().Objects();
        const GameObject* object = objects != nullptr ? objects->FindObject(target.mObjectId) : nullptr;
        if (object != nullptr && object->HasKind(kKindRotaryWing | kKindFixedWing))
            f *= kAgainstAircraft;
    }
    return f;
}

Vector3 Weapon::ComputeAimError(Target& target, float factor)
{
    const Vector3 p = target.GetPosition();
    // A shot at a point on the ground is always scattered, whatever the accuracy factor, and half
    // as widely when the local force has a unit that FindUnitWith finds for the point.
    if (target.mIsPosition) {
        float spread = kGroundSpreadUnseen;
        const BattleRules* rules = BattleRulesOf(GetBattle());
        const ForceState* local = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
        Unit* seer = nullptr;
        if (local != nullptr && local->FindUnitWith(seer, p, true))
            spread = kGroundSpreadSeen;
        const Vector2 g = GaussianPair(spread, GetBattle().Random());
        return Vector3(g.x, g.y, 0.0f);
    }
    const Actor* owner = GetOwnerActor();
    const ObjectManager* objects = GetBattle().Objects();
    const PhysicalObject* body = objects != nullptr ? objects->FindPhysicalObject(target.mObjectId) : nullptr;
    const Vector3 from = owner != nullptr ? owner->mPosition : mPosition;
    const float nearest = float(mMinRange);
    const float farthest = float(mMaxRange);
    // Stays defined when a world file gives a minimum above the maximum.
    float d = std::sqrt((from - p).LengthSquared());
    d = std::min(std::max(d, nearest), farthest);
    // Falls from 1 at the minimum range: with ranges 100 and 500 and a distance of 300 it is 1 -
    // 200/500 = 0.6. A maximum of zero would divide by zero and counts as 1.
    const float rangeFactor = farthest != 0.0f ? 1.0f - (d - nearest) / farthest : 1.0f;
    const float ownSpeed = owner != nullptr ? std::sqrt(owner->mVelocity.LengthSquared()) : 0.0f;
    const float targetSpeed = body != nullptr ? std::sqrt(body->mVelocity.LengthSquared()) : 0.0f;
    // The shooter's own speed counts in full and the target's by half. With a limit of 60, a
    // target at 20 and an own speed of 5 give 15, hence a speed factor of 0.75; at the limit it is
    // 0.
    float s = targetSpeed * 0.5f + ownSpeed;
    s = std::min(std::max(s, 0.0f), mSpeedLimit);
    const float speedFactor = mSpeedLimit != 0.0f ? 1.0f - s / mSpeedLimit : 1.0f;
    const float x = GetBattle().Random().Range(0.0f, 1.0f);
    // The product is the chance of a true shot: 0.75 * 0.6 with a factor of 1 gives 0.45, so a
    // draw up to 0.45 returns no error. The scatter is drawn only for a miss, which makes the
    // count of random numbers used depend on the outcome.
    if (x <= speedFactor * rangeFactor * factor)
        return Vector3();
    const Vector2 g = GaussianPair(kObjectSpread, GetBattle().Random());
    return Vector3(g.x, g.y, 0.0f);
}

void Weapon::LaunchRound(Actor& owner, int round, const Vector3& point, const Quat& pointTurn, Target& target)
{
    // Staggers the rounds of one shot along the muzzle's y axis so that they do not start in one
    // place: of three rounds, the first is moved by 1.6, the next by 1.2 and the last by 0.8. The
    // cast keeps the subtraction signed.
    const Vector3 back = pointTurn.Rotate(Vector3(0.0f, 0.4f * float(int(mRoundsPerShot) - round + 1), 0.0f));
    const Vector3 launch = owner.mPosition + owner.mOrientation.Rotate(ScaledPerAxis(point + back, owner.mScale));
    Quat orientation;
    GameObject* shot = nullptr;
    // A shell leaves along the muzzle, so the barrel's aim matters to it. A missile is turned
    // straight at the target from its launch point, wherever the launcher looks.
    if (mKind == kShell) {
        shot = Create(GetBattle(), "Projectile", owner.mOwner);
        orientation = owner.mOrientation * pointTurn;
    } else {
        shot = Create(GetBattle(), "Missile", owner.mOwner);
        Vector3 toward = target.GetPosition() - launch;
        // A target exactly at the launch point gives no direction, and a zero vector cannot be
        // normalized.
        if (toward.LengthSquared() > 0.0f)
            toward.Normalize();
        else
            toward = Vector3(1.0f, 0.0f, 0.0f);
        orientation = Quat::FromTwoVectors(Vector3(1.0f, 0.0f, 0.0f), toward);
    }
    if (shot == nullptr)
        return;
    // The shooter named to the round is this weapon, not the vehicle that carries it.
    SendObjectMessage(shot, RoundSymbol::kShooter, MessageArg(uint32_t(mId)), MessageArg());
    SendVector(shot, ObjectSymbol::kPosition, launch);
    SendQuat(shot, ObjectSymbol::kOrientation, orientation);
    if (mKind != kShell)
        SendVector(shot, ObjectSymbol::kWorldVelocity, Vector3(kLaunchSpeed, 0.0f, 0.0f));
    const float factor = ComputeAccuracyFactor(target);
    // The error is drawn for this round alone, so the rounds of one shot scatter independently. It
    // travels as an offset beside the target, which the message still names exactly.
    const Vector3 error = ComputeAimError(target, factor);
    MessageArg offset;
    offset.SetVector3(error);
    if (target.mIsPosition) {
        MessageArg where;
        where.SetVector3(target.mPosition);
        SendObjectMessage(shot, RoundSymbol::kTargetGround, where, offset);
    } else {
        SendObjectMessage(shot, RoundSymbol::kTargetObject, MessageArg(uint32_t(target.mObjectId)), offset);
    }
    SendObjectMessage(shot, RoundSymbol::kValues, MessageArg(mRoundDamageClass), MessageArg(mRoundDamage));
    Forget(shot);
}

void Weapon::Fire()
{
    Actor* owner = GetOwnerActor();
    if (owner == nullptr)
        return;
    FindPlatoonAndForce(*owner);
    Target& target = owner->mTarget;
    // An object target must still exist and be active at the moment of firing. A fixed point needs
    // no such check.
    if (!target.mIsPosition) {
        if (target.mObjectId == kNoObjectId)
            return;
        const ObjectManager* objects = GetBattle().Objects();
        const PhysicalObject* body = objects != nullptr ? objects->FindPhysicalObject(target.mObjectId) : nullptr;
        if (body == nullptr || !body->mActive)
            return;
    }
    if (owner->mModel == nullptr) {
        gDebugLog << "Bad ModelKit Pointer in weapon, " << owner->mGameName << ' ' << owner->mId << '\n';
        gDebugLog.Flush();
        return;
    }
    const ModelKit& kit = *owner->mModel;
    const int lod = owner->mDetailLevel;
    const int damage = owner->mDamageState;
    // Keeps the last round's muzzle point after the loop, for the place of the firing sound.
    Vector3 point;
    // The muzzle flash when the template names none.
    static const String kPlainFlash("MachineGunMuzzleFlash");
    ShotName numbered;
    for (uint32_t i = 0; i < mRoundsPerShot; ++i) {
        const char* name = Text(mEmittorName);
        if (mNumberedEmittors) {
            // Takes the muzzles in turn, and the count carries over to the next shot. An emittor
            // named "gun" gives "gun", "gun1", "gun2"; when "gun3" does not exist, the plain "gun"
            // is used again and the count goes back to 1, so "gun1" follows.
            const uint32_t n = mEmittorCounter++;
            if (n != 0) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%u", unsigned(n));
                name = numbered.Join(name, digits);
            }
        }
        if (!kit.HasPoint(name, lod, damage)) {
            mEmittorCounter = 1;
            name = Text(mEmittorName);
            if (!kit.HasPoint(name, lod, damage)) {
                if (damage != PhysicalObject::kDestroyed && mEmittorName.Length() > 2)
                    ShowMissing(Text(mEmittorName), *owner);
                // No muzzle under either name: the shot is given up before the sound and the shot
                // time, so no reload begins.
                return;
            }
        }
        point = kit.GetPointPosition(name, lod, damage);
        const Quat pointTurn = kit.GetPointOrientation(name, lod, damage);

        const String& flashName = mMuzzleFlashTemplate == "''" ? kPlainFlash : mMuzzleFlashTemplate;
        // The flash is decoration: if it cannot be made, the round is fired all the same.
        if (GameObject* flash = Create(GetBattle(), flashName.GetText(), 0)) {
            SendVector(flash, ObjectSymbol::kScale, flash->mScale * mMuzzleFlashScale);
            SendVector(flash, ObjectSymbol::kPosition,
                       owner->mPosition + owner->mOrientation.Rotate(ScaledPerAxis(point, owner->mScale)));
            SendQuat(flash, ObjectSymbol::kOrientation, owner->mOrientation * pointTurn);
            SendObjectMessage(flash, RoundSymbol::kShooter, MessageArg(uint32_t(mId)), MessageArg());
            Forget(flash);
        }
        // Direct fire makes no flying object; its hit is reported once for the whole shot, below.
        if (mKind != kDirectFire)
            LaunchRound(*owner, int(i), point, pointTurn, target);
    }
    const char* soundName = Text(mFiringSoundName);
    // Holds the text that soundName may point to, so it must live until PlayFiringSound has
    // returned.
    ShotName variant;
    if (mKind == kDirectFire && !target.mIsPosition) {
        const int r = GetBattle().Random().RangeInt(1, 3);
        soundName = variant.Variant(soundName, r);
        const uint32_t rounds = std::min(mRoundsPerShot, kMostRounds);
        // One number carries two: the drawn number times 256 plus the rounds, so 2 and 5 rounds
        // give 517. The same draw has chosen the sound variant. Fire at a fixed point sends no
        // such message and keeps the plain sound name.
        SendObjectMessage(GetBattle(), target.mObjectId, ObjectSymbol::kCollision, MessageArg(uint32_t(mId)),
                          MessageArg(uint32_t(r) * 256u + rounds));
    }
    PlayFiringSound(*owner, soundName, point);
    // The small random shift keeps weapons that fired together from staying in step.
    mLastShotTime = GetBattle().Time() + GetBattle().Random().Range(-0.2f, 0.2f);
}

void Weapon::PlayFiringSound(Actor& owner, const char* name, const Vector3& emittor)
{
    TollamerSoundManager* sounds = GameSounds();
    // The name comes from the world file: only a bare file name reaches the sound manager.
    if (sounds == nullptr || name == nullptr || name[0] == '\0' || !FileName::IsBareFileName(name))
        return;
    mFiringSound = sounds->Play(name, 0, true, false, true);
    // No sound could be had; the null pointer tells FollowFiringSound that there is nothing to
    // move or stop.
    if (mFiringSound == nullptr)
        return;
    if (mFiringSound->Is3D()) {
        auto* placed = static_cast<Sound3D*>(mFiringSound);
        placed->SetMinDistance(sounds->mDefaultMinDistance, false);
        placed->SetMaxDistance(sounds->mDefaultMaxDistance, false);
    }
    // The sound is already running, so it is not started over; FollowFiringSound moves it from the
    // next update on.
    if (mFiringSound->IsPlaying())
        return;
    // Placed before it starts, so that it is not heard first from an old position.
    if (mFiringSound->Is3D())
        static_cast<Sound3D*>(mFiringSound)->SetPosition(owner.mPosition + owner.mOrientation.Rotate(emittor), false);
    mFiringSound->mUnloadable = 0;
    WorldSound::Start(mFiringSound, WorldSound::Volume(1.0f), false);
}

// ---- Damage by a direct hit ----

uint32_t Weapon::DamageTo(const PhysicalObject&) const
{
    return mRoundDamage;
}

const char* Weapon::HitSoundOn(const PhysicalObject& body) const
{
    // Other kinds hit by a round of their own and get the empty name here. For direct fire the
    // muzzle flash scale picks the sound, from one set for structures and another for everything
    // else.
    if (mKind != kDirectFire)
        return "";
    if (body.HasKind(kKindStructure))
        return BySize(mMuzzleFlashScale, "we_lmgcb.wav", "we_mmgcb.wav", "we_mmgcb.wav", "we_hmgcb.wav");
    return BySize(mMuzzleFlashScale, "we_lmgab.wav", "we_mmgab.wav", "we_mmgab.wav", "we_hmgab.wav");
}

float Weapon::FlashSizeOf(const BattleParts& battle, ObjectId weaponId)
{
    const ObjectManager* objects = battle.Objects();
    const GameObject* weapon = objects != nullptr ? objects->FindObject(weaponId) : nullptr;
    // The id may name an object that is gone or is no weapon. The kind bit is tested before the
    // cast, and 1 is the size used when there is no weapon to ask.
    return weapon != nullptr && weapon->HasKind(kKindWeapon) ? static_cast<const Weapon*>(weapon)->mMuzzleFlashScale
                                                             : 1.0f;
}

// ---- Messages ----

int Weapon::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (symbol != WeaponSymbol::kFireAt && symbol != WeaponSymbol::kFire)
        return GameObject::SetProperty(symbol, a, b);
    Actor* owner = mInitialized ? GetOwnerActor() : nullptr;
    if (owner == nullptr)
        return 0;
    if (symbol == WeaponSymbol::kFire) {
        // Fires at the target the vehicle already has. Neither message tests the reload time or
        // the range here; IsReadyToFire and CanReach answer those.
        if (owner->mTarget.IsValid())
            Fire();
        return 0;
    }
    // The id may come from the network: it must name a live physical object.
    uint32_t id = kNoObjectId;
    if (!a.ReadUnsigned(id))
        return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
    const ObjectManager* objects = GetBattle().Objects();
    const PhysicalObject* target = objects != nullptr ? objects->FindPhysicalObject(id) : nullptr;
    if (target == nullptr || !target->mActive) {
        gDebugLog << "Weapon " << mId << ": no target " << id << " to fire at" << '\n';
        gDebugLog.Flush();
        return 0;
    }
    // Must come before Fire, which takes its target from the vehicle and not from the message.
    owner->SetTarget(id);
    Fire();
    // The order is for a single shot: once it is fired, the platoon and the vehicle are both told
    // to let go of the same id.
    const MessageArg engaged(id);
    if (PlatoonBase* platoon = owner->GetPlatoon())
        SendObjectMessage(platoon, PlatoonSymbol::kUndesignate, engaged, MessageArg());
    SendObjectMessage(owner, VehicleSymbol::kDisengage, engaged, MessageArg());
    return 0;
}

// ---- Records ----

void Weapon::SetRoundsPerShot(uint32_t rounds)
{
    // The count comes from a file, and Fire makes a flash and perhaps a round for each, so a wild
    // number would flood the battle with objects.
    if (rounds > kMostRounds) {
        gDebugLog << "Weapon " << mGameName << ": " << rounds << " rounds per shot used as " << kMostRounds << '\n';
        gDebugLog.Flush();
        rounds = kMostRounds;
    }
    mRoundsPerShot = rounds;
}

bool Weapon::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    // Degrees to radians: 90 becomes about 1.571. The slewing rates go through it as well as the
    // limits. On a short read the field keeps its value.
    auto angle = [&](float& out) {
        float degrees = 0.0f;
        if (!ReadFloat(in, degrees))
            return false;
        out = degrees / kDegreesPerRadian;
        return true;
    };
    auto flag = [&](bool& out) {
        uint32_t value = 0;
        if (!ReadU32(in, value))
            return false;
        out = value != 0;
        return true;
    };
    // The order of the reads is the file's layout. Fields are taken as they come, so after a
    // failure those already read keep their new values, unlike in the saved records.
    if (!ReadWorldName(in, mEmittorName, true, false, "Error reading Emittor"))
        return false;
    // Two quotes mean no such part here and become an empty name, for which FindPart returns null
    // without a report.
    if (!ReadWorldName(in, mRotatorName, true, true, "Error reading Rotator"))
        return false;
    if (!angle(mTurretMin) || !angle(mTurretMax) || !angle(mTurretRate))
        return false;
    if (!ReadWorldName(in, mElevatorName, true, true, "Error reading Elevator"))
        return false;
    uint32_t rounds = 0;
    if (!angle(mBarrelMin) || !angle(mBarrelMax) || !angle(mBarrelRate) || !ReadU32(in, mMinRange) ||
        !ReadU32(in, mMaxRange) || !ReadU32(in, rounds))
        return false;
    SetRoundsPerShot(rounds);
    if (!ReadFloat(in, mReloadTime) || !ReadU32(in, mSpareCount) || !flag(mTurretLocked) || !flag(mDependsOnMain) ||
        !flag(mFollowsMain) || !ReadU32(in, mRoundDamageClass) || !ReadU32(in, mRoundDamage))
        return false;
    // Underscores are kept, because this is a file name and not a model or template name.
    if (!ReadWorldName(in, mFiringSoundName, false, false, "Error reading FiringSound"))
        return false;
    if (!ReadU32(in, mKind))
        return false;
    // The two quotes are kept as they are: Fire looks for exactly this text to choose the plain
    // flash.
    if (!ReadWorldName(in, mMuzzleFlashTemplate, true, false, "Error reading Muzzle Flash Template name"))
        return false;
    float speedLimit = 0.0f;
    if (!ReadFloat(in, mMuzzleFlashScale) || !flag(mNumberedEmittors) || !ReadFloat(in, speedLimit))
        return false;
    mEmittorCounter = 0;
    // A limit of 20 in the file becomes 60 here, the value ComputeAimError measures speeds
    // against.
    mSpeedLimit = speedLimit * 3.0f;
    return true;
}

// The settings of a whole saved record, binary or text, taken at once: a short record changes
// nothing. The part names may have changed, so the part caches are dropped.
void Weapon::ApplySettings(const SavedSettings& record)
{
    // The speed limit and the numbering of muzzles are not part of the record; they keep the
    // values the weapon already had.
    mEmittorName = record.emittor;
    mRotatorName = record.rotator;
    mTurretMin = record.turret[0];
    mTurretMax = record.turret[1];
    mTurretRate = record.turret[2];
    mElevatorName = record.elevator;
    mBarrelMin = record.barrel[0];
    mBarrelMax = record.barrel[1];
    mBarrelRate = record.barrel[2];
    mMinRange = record.ranges[0];
    mMaxRange = record.ranges[1];
    // Goes through the setter so that a saved count is capped just as one from a world file is.
    SetRoundsPerShot(record.rounds);
    mReloadTime = record.reload;
    mSpareCount = record.spare;
    mTurretLocked = record.flags[0] != 0;
    mDependsOnMain = record.flags[1] != 0;
    mFollowsMain = record.flags[2] != 0;
    mRoundDamageClass = record.values[0];
    mRoundDamage = record.values[1];
    mFiringSoundName = record.sound;
    mKind = record.kind;
    mMuzzleFlashTemplate = record.flash;
    mMuzzleFlashScale = record.flashScale;
    mRotatorPart = mElevatorPart = mMainRotatorPart = mMainElevatorPart = nullptr;
}

namespace {

// A name as a record field: a fixed field in the binary form, the text up to a NUL in the text.
template <class S>
struct NameField {
    // A reference, so reading fills the record's own string. When a const weapon is written, S is
    // a const String; the read functions are then never used and so never compiled for it.
    S& name;

    void WriteBinary(std::ostream& out) const { WriteName(out, name); }
    bool ReadBinary(std::istream& in) { return ReadName(in, name); }
    void WriteText(std::ostream& out) const { WriteTextName(out, name); }
    bool ReadText(std::istream& in) { return ReadTextName(in, name); }
};
template <class S>
NameField(S&) -> NameField<S>;

// The saved settings of a weapon, read whole before any of them is taken.
struct WeaponRecord {
    // The member names repeat those of Weapon, because one field list visits this record when
    // reading and the weapon itself when writing.
    String mEmittorName;
    String mRotatorName;
    float mTurretMin = 0.0f;
    float mTurretMax = 0.0f;
    float mTurretRate = 0.0f;
    String mElevatorName;
    float mBarrelMin = 0.0f;
    float mBarrelMax = 0.0f;
    float mBarrelRate = 0.0f;
    uint32_t mMinRange = 0;
    uint32_t mMaxRange = 0;
    uint32_t mRoundsPerShot = 0;
    float mReloadTime = 0.0f;
    uint32_t mSpareCount = 0;
    bool mTurretLocked = false;
    bool mDependsOnMain = false;
    bool mFollowsMain = false;
    uint32_t mRoundDamageClass = 0;
    uint32_t mRoundDamage = 0;
    String mFiringSoundName;
    uint32_t mKind = 0;
    String mMuzzleFlashTemplate;
    float mMuzzleFlashScale = 0.0f;
};

// The fields after the GameObject part, in record order.
template <class Record, class Fields>
void VisitWeaponFields(Record& r, Fields& f)
{
    // This order is the saved format, binary and text alike. Moving, adding or dropping a line
    // makes existing saves unreadable, or puts values into the wrong fields.
    f(NameField{r.mEmittorName});
    f(NameField{r.mRotatorName});
    f(r.mTurretMin);
    f(r.mTurretMax);
    f(r.mTurretRate);
    f(NameField{r.mElevatorName});
    f(r.mBarrelMin);
    f(r.mBarrelMax);
    f(r.mBarrelRate);
    f(r.mMinRange);
    f(r.mMaxRange);
    f(r.mRoundsPerShot);
    f(r.mReloadTime);
    f(r.mSpareCount);
    f(r.mTurretLocked);
    f(r.mDependsOnMain);
    f(r.mFollowsMain);
    f(r.mRoundDamageClass);
    f(r.mRoundDamage);
    f(NameField{r.mFiringSoundName});
    f(r.mKind);
    f(NameField{r.mMuzzleFlashTemplate});
    f(r.mMuzzleFlashScale);
}

// The record as the settings the weapon takes.
template <class Settings>
Settings SettingsOf(const WeaponRecord& r)
{
    Settings settings;
    settings.emittor = r.mEmittorName;
    settings.rotator = r.mRotatorName;
    // The array places must agree with ApplySettings: minimum, maximum and rate for both axes, and
    // minimum before maximum for the ranges.
    settings.turret[0] = r.mTurretMin;
    settings.turret[1] = r.mTurretMax;
    settings.turret[2] = r.mTurretRate;
    settings.elevator = r.mElevatorName;
    settings.barrel[0] = r.mBarrelMin;
    settings.barrel[1] = r.mBarrelMax;
    settings.barrel[2] = r.mBarrelRate;
    settings.ranges[0] = r.mMinRange;
    settings.ranges[1] = r.mMaxRange;
    settings.rounds = r.mRoundsPerShot;
    settings.reload = r.mReloadTime;
    settings.spare = r.mSpareCount;
    settings.flags[0] = r.mTurretLocked ? 1 : 0;
    settings.flags[1] = r.mDependsOnMain ? 1 : 0;
    settings.flags[2] = r.mFollowsMain ? 1 : 0;
    settings.values[0] = r.mRoundDamageClass;
    settings.values[1] = r.mRoundDamage;
    settings.sound = r.mFiringSoundName;
    settings.kind = r.mKind;
    settings.flash = r.mMuzzleFlashTemplate;
    settings.flashScale = r.mMuzzleFlashScale;
    return settings;
}

} // namespace

bool Weapon::ReadBinary(std::istream& in)
{
    if (!GameObject::ReadBinary(in))
        return false;
    WeaponRecord r;
    BinaryReader reader(in);
    VisitWeaponFields(r, reader);
    // Nothing has been taken from the record yet, so a short one leaves the weapon's settings and
    // cached parts alone. The GameObject part was read before and stays.
    if (!reader.Done())
        return false;
    ApplySettings(SettingsOf<SavedSettings>(r));
    return true;
}

bool Weapon::WriteBinary(std::ostream& out) const
{
    if (!GameObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitWeaponFields(*this, writer);
    return writer.Done();
}

bool Weapon::ReadText(std::istream& in)
{
    if (!GameObject::ReadText(in))
        return false;
    WeaponRecord r;
    TextReader reader(in);
    VisitWeaponFields(r, reader);
    if (!reader.Done())
        return false;
    // The text form ends in the same step as the binary one, so the cap on rounds and the dropping
    // of cached parts hold for both.
    ApplySettings(SettingsOf<SavedSettings>(r));
    return true;
}

bool Weapon::WriteText(std::ostream& out) const
{
    if (!GameObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitWeaponFields(*this, writer);
    return writer.Done();
}
