/*
 * Runs one vehicle of the battle from loading to drawing: speed limit, controller, weapons, motion
 * state, engine sound and saved record. An update sets the speed limit from ground, commander and
 * slope, lets the controller steer, moves the body and then hands the new position to the weapons.
 * The motion state that follows from the drive vector governs camouflage, the preparation timer
 * and the engine sound. Saved records, binary or text, end in ApplyRecord; a vehicle that is not
 * registered by then has its controller bound and its listing restored later, in Register.
 */
#include "objects/Actor.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <istream>
#include <new>
#include <ostream>

#include "common/renderer/Color.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "objects/MessageHub.h"
#include "objects/WorldSprite.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "objects/RecordFields.h"
#include "objects/RouteLines.h"
#include "objects/Viewpoint.h"
#include "objects/Weapon.h"
#include "objects/WorldSound.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "objects/CommanderProfiles.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// Surface classes and their share of the top speed.
constexpr int32_t kRoad = 1;
constexpr int32_t kSwampOrBridge = 2;
constexpr int kActorSoundMessageLevel = 110;

void ShowLine(const char* prefix, const String& name)
{
    PostReportLine(prefix, name.GetText(), kActorSoundMessageLevel);
}

} // namespace

Actor::Actor()
{
    mKindBits |= kKindActor;
    mCollisionFlags |= kMover;
    mCanFall = true;
    mRegistered = false;
    mDriveToSprite = std::make_unique<WorldSprite>();
    mDriveToSprite->Initialize("driveto.bmp", Vector3(20.0f, 10.0f, 24.0f));
}

// The copy shares no weapon with its original: each actor destroys the weapons it holds.
Actor::Actor(const Actor& other)
    : PhysicalObject(other), mReserved4(other.mReserved4), mBaseMaxSpeed(other.mBaseMaxSpeed),
      mMaxSpeed(other.mMaxSpeed), mAgility(other.mAgility), mMaxSlope(other.mMaxSlope), mFactorC(other.mFactorC),
      mFactorA(other.mFactorA), mDriveVector(other.mDriveVector), mPrevMotionState(other.mPrevMotionState),
      mMotionState(other.mMotionState), mEquipment(other.mEquipment), mWorldValue1(other.mWorldValue1),
      mWorldValue2(other.mWorldValue2), mWeaponNames(other.mWeaponNames), mListed(other.mListed),
      mCamouflaged(other.mCamouflaged), mFortified(other.mFortified), mPrepTimer(other.mPrepTimer),
      mPrevSurface(other.mPrevSurface), mSurface(other.mSurface), mHalfSection(other.mHalfSection)
{
    // The marker is held by a unique_ptr, so the copy makes its own. The controller is not in the
    // list above and is not taken over; the copied mListed takes effect when Register calls
    // SyncListing.
    mDriveToSprite = std::make_unique<WorldSprite>();
    mDriveToSprite->Initialize("driveto.bmp", Vector3(24.0f, 24.0f, 24.0f));
}

Actor::~Actor()
{
    if (ObjectManager* manager = GetManager())
        manager->RemoveActor(this);
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        DestroyWeapon(slot);
    mController.reset();
    StopEngineSound();
}

GameObject* Actor::Clone() const
{
    return new (std::nothrow) Actor(*this);
}

// ---- Queries ----

int32_t Actor::GetVehicleCategory() const
{
    // The order of the tests decides where several bits are set: tracked equipment 0x9 gives 5,
    // because 0x8 is tested before 0x1. GetSkillFactor matches these numbers against the
    // commander's kind.
    if (HasKind(kKindTracked)) {
        if (mEquipment & 0x8u)
            return 5;
        if (mEquipment & 0x1u)
            return 0;
        if (mEquipment & 0x20u)
            return 7;
        if (mEquipment & 0x40u)
            return 3;
        return 1;
    }
    if (HasKind(kKindWheeled)) {
        if (mEquipment & 0x20u)
            return 7;
        if (mEquipment == 0)
            return 6;
        // The whole word is compared, not a bit: wheeled equipment 0x2 gives 1, but 0x6 gives 2.
        return mEquipment == 2 ? 1 : 2;
    }
    if (HasKind(kKindRotaryWing))
        return 4;
    return -1;
}

uint32_t Actor::GetScoreValue() const
{
    static constexpr uint32_t kBitValues[7] = {0, 90, 40, 55, 60, 20, 100};
    // Bit 0 is counted here and bits 1 to 6 in the loop, so entry 0 of the table adds nothing.
    // Equipment 0x5 alone scores 201 + 40 = 241, and 482 while damaged; a destroyed vehicle is not
    // doubled.
    uint32_t value = (mEquipment & 0x1u) != 0 ? 201 : 1;
    for (int bit = 1; bit < 7; ++bit)
        if ((mEquipment & (1u << bit)) != 0)
            value += kBitValues[bit];
    if (HasKind(kKindBridgelayer))
        value += 45;
    if (HasKind(kKindRotaryWing))
        value += 200;
    if (HasKind(kKindFixedWing))
        value += 250;
    return mDamageState == kDamaged ? value * 2 : value;
}

ObjectId Actor::GetTargetId() const
{
    return mTarget.mValid ? mTarget.mObjectId : kNoObjectId;
}

void Actor::SetTarget(ObjectId id)
{
    mTarget = id == kNoObjectId ? Target(GetBattle()) : Target(GetBattle(), id);
}

bool Actor::HasOrders() const
{
    return mController != nullptr && mController->HasOrders();
}

bool Actor::GetDriveGoal(Vector2& out) const
{
    return mController != nullptr && mController->GetGoal(out);
}

bool Actor::IsActionAvailable(int32_t code) const
{
    if (mDamageState == kDestroyed || code < PlatoonSymbol::kCancel || code > PlatoonSymbol::kHeight)
        return false;
    const bool tracked = HasKind(kKindTracked);
    switch (code) {
    case PlatoonSymbol::kCancel:
    case PlatoonSymbol::kMove:
    case PlatoonSymbol::kRally:
    case PlatoonSymbol::kPatrol: return true;
    case PlatoonSymbol::kDeployBridge:
    case PlatoonSymbol::kRetrieveBridge:
        if (!HasKind(kKindBridgelayer))
            return false;
        // Lay while the bridge is aboard, pick up while it is out.
        return IsBridgeLaid() == (code == PlatoonSymbol::kRetrieveBridge);
    case PlatoonSymbol::kLayMines:
    case PlatoonSymbol::kClearMines: return (mEquipment & kEquipEngineer) != 0;
    case PlatoonSymbol::kArtillery:
    case VehicleSymbol::kFireOrder: return tracked && (mEquipment & kEquipArtillery) != 0;
    case VehicleSymbol::kUnlist:
    case VehicleSymbol::kList:
    case VehicleSymbol::kToggleList: return (mEquipment & kEquipRadar) != 0;
    case VehicleSymbol::kCamouflage: return (mEquipment & kEquipCamouflage) != 0;
    case VehicleSymbol::kFortify: return tracked && !HasKind(kKindBridgelayer);
    case PlatoonSymbol::kHeight: return HasKind(kKindRotaryWing);
    default: return false;
    }
}

Weapon* Actor::GetWeapon(int slot) const
{
    if (slot < 0 || slot >= kWeaponSlots || mWeapons[size_t(slot)] == nullptr)
        return nullptr;
    // A weapon deleted elsewhere must not be reached through the old pointer.
    const ObjectManager* manager = GetManager() != nullptr ? GetManager() : GetBattle().Objects();
    // The stored pointer is only compared, not followed, until the lookup by id gives the same
    // object. An actor without a manager falls back on the battle's objects; with neither, the
    // slot counts as empty.
    if (manager == nullptr || manager->FindObject(mWeaponIds[size_t(slot)]) != mWeapons[size_t(slot)])
        return nullptr;
    return mWeapons[size_t(slot)];
}

bool Actor::AnyWeaponInRange(const Vector3& point) const
{
    for (int slot = 0; slot < kWeaponSlots; ++slot)
        if (const Weapon* weapon = GetWeapon(slot); weapon != nullptr && weapon->CanReach(point))
            return true;
    return false;
}

Texture* Actor::FindIconTexture(int32_t side) const
{
    const String name = String(side == 1 ? "US-" : "China-") + mGameName + ".bmp";
    // The game name comes from the world file.
    if (!FileName::IsBareFileName(name.GetText()))
        return nullptr;
    TextureManager* textures = gRenderer.GetTextureManager();
    return textures != nullptr ? textures->GetTexture(name.GetText()) : nullptr;
}

void Actor::UpdateIconTexture()
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Without rules, side 0 is passed, and FindIconTexture takes the "China-" name for every side
    // but 1.
    mIconTexture = FindIconTexture(rules != nullptr ? rules->GetLocalFaction() : 0);
}

PlatoonBase* Actor::GetPlatoon() const
{
    // The platoon is looked up by mUnitId on each call, so no pointer to it is kept between
    // updates. Null is a normal result that callers have to test for.
    const ObjectManager* objects = GetBattle().Objects();
    return objects != nullptr ? objects->FindPlatoon(mUnitId) : nullptr;
}

// ---- Speed and motion ----

float Actor::GetSkillFactor() const
{
    const PlatoonBase* platoon = GetPlatoon();
    BattleRules* rules = BattleRulesOf(GetBattle());
    if (platoon == nullptr || rules == nullptr)
        return 1.0f;
    const ForceState* force = rules->GetForce(platoon->mOwner);
    const SideRecord* side =
        force != nullptr && force->mCommanderEffects != 0 ? rules->GetSideRecord(platoon->mOwner) : nullptr;
    if (side == nullptr)
        return 1.0f;
    const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, platoon->mCommanderIndex);
    // A rating of 2.5 is neutral. Rating 5 gives 2.5 * 0.1 + 1 = 1.25, and 1.375 with a matching
    // vehicle; rating 1 gives 0.85.
    float skill = (profile.mRating1 - 2.5f) * 0.1f + 1.0f;
    const int32_t category = GetVehicleCategory();
    bool matches = false;
    // Category 7 covers tracked and wheeled vehicles alike, so kinds 0 and 1 also test the drive.
    // Categories -1 and 6 match no kind by number.
    switch (profile.mKind) {
    case 0: matches = category == 2 || (category == 7 && HasKind(kKindWheeled)); break;
    case 1:
        matches = category == 0 || category == 1 || category == 3 || (category == 7 && HasKind(kKindTracked));
        break;
    case 2: matches = category == 4; break;
    case 3: matches = category == 5 || HasKind(kKindBridgelayer); break;
    default: break;
    }
    if (matches)
        skill *= 1.1f;
    return skill;
}

void Actor::UpdateMaxSpeed()
{
    // In the air or at rest the last limit stays in force: ground and slope are read again once
    // some velocity component reaches kStill.
    if (mAirborne ||
        (std::fabs(mVelocity.x) < kStill && std::fabs(mVelocity.y) < kStill && std::fabs(mVelocity.z) < kStill))
        return;
    mPrevSurface = mSurface;
    const TerrainEngine* terrain = GetBattle().Terrain();
    mSurface = terrain != nullptr ? terrain->GetGroundKind(mPosition) : 0;
    // With a base speed of 20, a road allows 20, swamp or bridge 10 and all other ground 15,
    // before skill and slope. A battle without terrain counts as other ground.
    const float share = mSurface == kRoad ? 1.0f : mSurface == kSwampOrBridge ? 0.5f : 0.75f;
    mMaxSpeed = share * mBaseMaxSpeed * GetSkillFactor();
    // Nose up is uphill: steeper than the vehicle can climb, it slows to a stop at a wall.
    const Vector3 nose = ToWorld(Vector3(1.0f, 0.0f, 0.0f));
    float pitch = std::atan2(nose.z, std::sqrt(nose.x * nose.x + nose.y * nose.y));
    const float range = kHalfPi - mMaxSlope;
    // Written as a negated test so that a NaN slope leaves here as well. A climb limit of 90
    // degrees or more would make the divisions below meaningless.
    if (!(range > 0.0f))
        return;
    if (pitch > mMaxSlope) {
        // The factor falls evenly from 1 at mMaxSlope to 0 at the vertical. With a limit of 30
        // degrees, a pitch of 60 leaves (90 - 60) / 60 = 0.5.
        mMaxSpeed *= (kHalfPi - pitch) / range;
    } else if (pitch < -mMaxSlope) {
        // Downhill the pitch stops counting at 81 degrees, so the vehicle keeps some speed: with a
        // limit of 30 degrees, 9 / 60 = 0.15 of it.
        if (pitch < -0.9f * kHalfPi)
            pitch = -0.9f * kHalfPi;
        mMaxSpeed *= (kHalfPi + pitch) / range;
    }
}

float Actor::GetFlightHeight() const
{
    return mPosition.z - GetBattle().SurfaceHeight(mPosition);
}

Vector3 Actor::GetDesiredVelocity() const
{
    // No controller asks for more; a larger request would only throw the body across the map.
    constexpr float kMaxDesiredSpeed = 1000.0f;
    const float squared = mDriveVector.LengthSquared();
    // A NaN or infinite component, or a square that overflows, gives a standstill instead of
    // passing into the motion.
    if (!std::isfinite(squared))
        return Vector3();
    // Scaling keeps the direction: (3000, 4000, 0) has length 5000, so the factor 0.2 makes it
    // (600, 800, 0).
    if (squared > kMaxDesiredSpeed * kMaxDesiredSpeed)
        return mDriveVector * (kMaxDesiredSpeed / std::sqrt(squared));
    return mDriveVector;
}

int32_t Actor::GetMotionState() const
{
    // Works from mPrevMotionState, which Update keeps one step behind mMotionState. From rest, a
    // drive vector thus gives kStarting in two updates running before kMoving, and a halt from
    // steady driving gives kStopping twice before kIdle.
    if (mDriveVector.x == 0.0f && mDriveVector.y == 0.0f && mDriveVector.z == 0.0f)
        return mPrevMotionState == kMoving ? kStopping : kIdle;
    return mPrevMotionState > kIdle ? kMoving : kStarting;
}

void Actor::Update(float dt)
{
    UpdateMaxSpeed();
    if (mController != nullptr && mController->IsActive())
        mController->Update(dt);
    PhysicalObject::Update(dt);
    for (int slot = 0; slot < kWeaponSlots && uint32_t(slot) < mWeaponCount; ++slot)
        if (Weapon* weapon = GetWeapon(slot)) {
            // The weapon gets the position reached in this step before it updates; told earlier,
            // it would work from where the vehicle stood before PhysicalObject::Update.
            MessageArg where;
            where.SetVector3(mPosition);
            SendObjectMessage(weapon, ObjectSymbol::kPositionAlt, where, MessageArg());
            weapon->Update(dt);
        }
    const int32_t next = GetMotionState();
    PlatoonBase* platoon = GetPlatoon();
    // The platoon's standing orders are carried out only at rest. Each message is sent until the
    // matching flag is set, and since leaving kIdle clears the flags, the orders apply again at
    // the next halt. Preparation time also counts down only at rest and stops at 0.
    if (mMotionState == kIdle) {
        if (platoon != nullptr) {
            if (IsActionAvailable(VehicleSymbol::kCamouflage) && platoon->mCamouflageOrder != 0 && !mCamouflaged)
                SendObjectMessage(this, VehicleSymbol::kCamouflage, MessageArg(int32_t(1)), MessageArg());
            if (IsActionAvailable(VehicleSymbol::kFortify) && platoon->mFortifyOrder != 0 && !mFortified)
                SendObjectMessage(this, VehicleSymbol::kFortify, MessageArg(int32_t(1)), MessageArg());
        }
        if (mPrepTimer != 0.0f) {
            mPrepTimer -= dt;
            if (mPrepTimer < 0.0f)
                mPrepTimer = 0.0f;
        }
    } else {
        mCamouflaged = false;
        mFortified = false;
    }
    const int32_t old = mMotionState;
    if (next != mMotionState) {
        mMotionState = next;
        if (platoon != nullptr)
            platoon->UpdateEngineSound();
    }
    mPrevMotionState = old;
    UpdateEngineVolume(dt);
}

// ---- Engine sounds ----

void Actor::SetEngineSoundNames()
{
    const char* const* names = nullptr;
    // UpdateEngineSound reads these by index: 0 is the loop while starting, 1 the starting ramp, 2
    // the stopping ramp and 3 the loop while stopping. A vehicle of none of the three kinds keeps
    // the names it has.
    static const char* const kTracked[4] = {"vm_sti.wav", "vm_stu.wav", "vm_std.wav", "vm_stmg.wav"};
    static const char* const kWheeled[4] = {"vm_swi.wav", "vm_swu.wav", "vm_swd.wav", "vm_swmg.wav"};
    static const char* const kRotary[4] = {"vm_shi.wav", "vm_shu.wav", "vm_shd.wav", "vm_shm.wav"};
    if (HasKind(kKindTracked))
        names = kTracked;
    else if (HasKind(kKindWheeled))
        names = kWheeled;
    else if (HasKind(kKindRotaryWing))
        names = kRotary;
    if (names != nullptr)
        for (size_t i = 0; i < 4; ++i)
            mEngineSoundNames[i] = names[i];
}

void Actor::StopEngineSound()
{
    WorldSound::Stop(mEngineSound);
    mEngineSound = nullptr;
    mRamping = false;
}

void Actor::UpdateEngineSound()
{
    const int32_t state = mMotionState;
    // The mask keeps the index within the four names whatever state a saved record brings: 7 & 3
    // is 3, and -1 & 3 is 3 as well.
    const String& engineName = mEngineSoundNames[state == kStarting ? 0 : state == kStopping ? 3 : size_t(state & 3)];
    const bool ramps = state == kStarting || state == kStopping;
    if (ramps) {
        const String& rampName = mEngineSoundNames[state == kStarting ? 1 : 2];
        mRamping = WorldSound::PlayAt(rampName, mPosition, WorldSound::kEngineDistances, 0.75f, &mRampLength);
        if (mRamping)
            ShowLine("Playing Actor Ramping Sound: ", rampName);
    } else {
        mRamping = false;
        mRampLength = 0.0f;
    }
    mRampTimeLeft = mRampLength;
    // The loop already playing for this state goes on.
    if (WorldSound::IsPlaying(mEngineSound) && mEngineSoundName == engineName)
        return;
    WorldSound::Stop(mEngineSound);
    mEngineSound = WorldSound::Play3D(engineName);
    mEngineSoundName = engineName;
    if (mEngineSound == nullptr)
        return;
    WorldSound::Place(mEngineSound, mPosition, WorldSound::kEngineDistances);
    mEngineVolume = 0.75f;
    // mRampTimeLeft was just set to the full ramp length, so with a ramp the loop starts at volume
    // 0; UpdateEngineVolume then brings it up.
    float volume = WorldSound::Volume(0.75f);
    // A ramp of no length is no ramp.
    if (mRamping && mRampLength > 0.0f)
        volume *= 1.0f - mRampTimeLeft / mRampLength;
    // The cut goes into both the start volume and the base volume that UpdateEngineVolume uses
    // later: 0.75 * 0.67 = 0.5025.
    if (state == kIdle) {
        volume *= 0.67f;
        mEngineVolume *= 0.67f;
    }
    WorldSound::Start(mEngineSound, volume, true);
    ShowLine("Playing Actor Engine Sound: ", engineName);
}

void Actor::UpdateEngineVolume(float dt)
{
    if (!mActive || mDamageState == kDestroyed) {
        StopEngineSound();
        mRampTimeLeft = 0.0f;
        return;
    }
    mRampTimeLeft -= dt;
    if (WorldSound::IsPlaying(mEngineSound)) {
        WorldSound::Place(mEngineSound, mPosition, WorldSound::kEngineDistances);
        float volume = mEngineVolume * WorldSound::Volume(1.0f);
        // The loop fades in as the ramp runs out: with a ramp of 2 seconds and 1.5 left, the
        // factor is 1 - 0.75 = 0.25.
        if (mRamping && mRampLength > 0.0f)
            volume *= 1.0f - mRampTimeLeft / mRampLength;
        WorldSound::SetVolume(mEngineSound, volume);
    }
    if (mRampTimeLeft <= 0.0f)
        mRamping = false;
}

// ---- Resources, drawing ----

void Actor::ReadResources(std::istream* file)
{
    PhysicalObject::ReadResources(file);
    // The marker's material too is read again: a display reset since it was made frees it.
    if (mDriveToSprite != nullptr)
        mDriveToSprite->Refresh();
    SetEngineSoundNames();
    StopEngineSound();
    if (mModel == nullptr)
        return;
    CheckWeaponParts();
    if ((mEquipment & kEquipRadar) != 0)
        mRadarDish = mModel->FindPart("Radar Dish");
    UpdateIconTexture();
    const float sx = mScale.x;
    const float cy = (mBoxMin.y + mBoxMax.y) * 0.5f;
    const float cz = (mBoxMin.z + mBoxMax.z) * 0.5f;
    mRearPoint = Vector3(mBoxMin.x, cy, cz) * sx;
    mFrontPoint = Vector3(mBoxMax.x, cy, cz) * sx;
    const float dy = (mBoxMax.y - mBoxMin.y) * sx * 0.5f;
    const float dz = (mBoxMax.z - mBoxMin.z) * sx * 0.5f;
    // Half the diagonal of the box seen from the front: 6 wide and 8 high at scale 1 gives sqrt(9
    // + 16) = 5.
    mHalfSection = std::sqrt(dy * dy + dz * dz);
}

void Actor::CheckWeaponParts()
{
    auto report = [this](const char* what, const String& part) {
        char line[512];
        std::snprintf(
            line, sizeof line,
            "%s named '%s' not found in model for %s, at LOD %d, Damage State %d.\nCorrect model and/or JTF file.",
            what, part.GetText() != nullptr ? part.GetText() : "",
            mGameName.GetText() != nullptr ? mGameName.GetText() : "", int(mDetailLevel), int(mDamageState));
        gDebugLog << line << '\n';
        gDebugLog.Flush();
    };
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        const Weapon* weapon = GetWeapon(slot);
        if (weapon == nullptr)
            continue;
        // A rotator is required unless mDependsOnMain is set without mFollowsMain, an elevator
        // only if mDependsOnMain is clear, and an emittor point for each weapon. Empty rotator and
        // elevator names are passed over. A missing part is only logged; the weapon stays in its
        // slot.
        const bool rotatorNeeded = !(weapon->mDependsOnMain && !weapon->mFollowsMain);
        if (rotatorNeeded && weapon->mRotatorName.Length() > 0 &&
            mModel->FindPart(weapon->mRotatorName.GetText()) == nullptr)
            report("Rotator", weapon->mRotatorName);
        if (!weapon->mDependsOnMain && weapon->mElevatorName.Length() > 0 &&
            mModel->FindPart(weapon->mElevatorName.GetText()) == nullptr)
            report("Elevator", weapon->mElevatorName);
        if (!mModel->HasPoint(weapon->mEmittorName.GetText(), mDetailLevel, mDamageState))
            report("Emittor", weapon->mEmittorName);
    }
}

void Actor::Animate(float dt)
{
    if ((mEquipment & kEquipRadar) != 0 && mRadarDish != nullptr) {
        // kPi * dt is half a turn per second: a step of 0.1 seconds turns the dish by 18 degrees.
        // Normalizing stops rounding errors from growing over many small products.
        mRadarDish->mOrientation = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), kPi * dt) * mRadarDish->mOrientation;
        mRadarDish->mOrientation.Normalize();
    }
    PhysicalObject::Animate(dt);
}

void Actor::Draw(int pass)
{
    Vector2 goal;
    if (mShowRoutes && GetDriveGoal(goal)) {
        Vector3 marker(goal.x, goal.y, 0.0f);
        marker.z = GetBattle().SurfaceHeight(marker) + 10.0f;
        const Viewpoint* observer = ViewpointOf(GetBattle());
        // The marker is left out within 5 units of the viewer, 25 being the square of that, and is
        // turned against the viewing direction.
        if ((pass & 1) != 0 && observer != nullptr && (observer->mPosition - marker).LengthSquared() > 25.0f)
            mDriveToSprite->Draw(-observer->mForward, marker);
        if ((pass & 2) != 0) {
            RouteLines::DrawLine(mPosition, mPosition + mDriveVector, 0xFF0000u);
            // GetDriveGoal returned true, which it does only with a controller, so mController
            // needs no test here.
            RouteLines::DrawPath(GetBattle(), mController->GetPath(), 0x00FF00u);
        }
    }
    PhysicalObject::Draw(pass);
}

// ---- Registration ----

// A restored or copied vehicle goes back into the list it was in; the flag alone would show it
// as listed while the radar list never held it.
void Actor::SyncListing()
{
    ObjectManager* manager = GetManager();
    if (manager == nullptr)
        return;
    // Taken out first in either case, so that a vehicle already listed does not enter twice and
    // one whose flag is clear does not stay behind.
    manager->UnlistActor(this);
    if (mListed)
        manager->ListActor(this);
}

void Actor::Register()
{
    if (mRegistered)
        return;
    PhysicalObject::Register();
    ObjectManager* manager = GetManager();
    // mRegistered was false on entry, so true here means that the base call completed the
    // registration; otherwise the vehicle enters no list.
    if (!mRegistered || manager == nullptr)
        return;
    manager->AddActor(this);
    SyncListing();
    // ApplyRecord does not bind the controller of an unregistered vehicle, so one read before
    // registration is bound here.
    if (mController != nullptr && !mController->IsActive())
        mController->BindVehicle(mId);
    BattleRules* rules = BattleRulesOf(GetBattle());
    if (rules == nullptr)
        return;
    const int32_t side = GetSide();
    for (int i = 0; i < BattleRules::kForceCount; ++i) {
        ForceState* force = rules->GetForce(i);
        if (force == nullptr)
            break;
        if (rules->GetForceTeam(i) == side)
            continue;
        if (TracksObjectsHere(i))
            AddToForceList(force->mKnownObjects, mId, this);
    }
}

// ---- Records ----

bool Actor::LoadFromKAZ(std::istream& in)
{
    // The old controller goes even if the reading fails. Weapon names and figures are held in
    // locals and stored only after the last check.
    mController.reset();
    if (!PhysicalObject::LoadFromKAZ(in))
        return false;
    std::array<String, kWeaponSlots> names;
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        char field[kNameFieldSize];
        if (!ReadBytes(in, field, kNameFieldSize)) {
            gDebugLog << "Error reading Weapon " << slot << '\n';
            gDebugLog.Flush();
            return false;
        }
        names[size_t(slot)] = NameFromField(field);
    }
    float baseSpeed = 0.0f;
    float maxSlope = 0.0f;
    float maxAcceleration = 0.0f;
    float agility = 0.0f;
    float factorC = 0.0f;
    float factorA = 0.0f;
    uint32_t equipment = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    if (!ReadFloat(in, baseSpeed) || !ReadFloat(in, maxSlope) || !ReadFloat(in, maxAcceleration) ||
        !ReadFloat(in, agility) || !ReadFloat(in, factorC) || !ReadFloat(in, factorA) || !ReadU32(in, equipment) ||
        !ReadI32(in, value1) || !ReadI32(in, value2))
        return false;
    // The drive's figures steer every step and go into the saved game: none may be other than finite.
    for (float value :
         {baseSpeed * kWorldScale, maxSlope, maxAcceleration * kWorldScale, agility * kWorldScale, factorC, factorA})
        if (!std::isfinite(value)) {
            // Where kWorldScale applies, the product is what gets tested: a finite number can
            // overflow in the multiplication, and the product is what is stored.
            gDebugLog << "Actor " << mId << ": world record with a drive value that is not finite refused\n";
            gDebugLog.Flush();
            return false;
        }
    mWeaponNames = names;
    mWeaponCount = 0;
    mBaseMaxSpeed = baseSpeed * kWorldScale;
    mMaxSpeed = mBaseMaxSpeed;
    mMaxSlope = maxSlope;
    mMaxAcceleration = maxAcceleration * kWorldScale;
    mAgility = agility * kWorldScale;
    mFactorC = factorC;
    mFactorA = factorA;
    mEquipment = equipment;
    mWorldValue1 = value1;
    mWorldValue2 = value2;
    return true;
}

namespace {

// The saved state of a vehicle after its controller's record, read whole before any of it is
// taken.
struct ActorRecord {
    explicit ActorRecord(BattleParts& battle) : mTarget(battle) {}

    float mMaxSpeed = 0.0f;
    int32_t mPrevMotionState = 0;
    int32_t mMotionState = 0;
    int32_t mWorldValue1 = 0;
    int32_t mWorldValue2 = 0;
    bool mListed = false;
    bool mCamouflaged = false;
    bool mFortified = false;
    float mPrepTimer = 0.0f;
    Target mTarget;
};

// The fields after the PhysicalObject part and the controller's record, in record order.
template <class Record, class Fields>
void VisitActorFields(Record& r, Fields& f)
{
    // This one list serves writing and reading, binary and text, so its order is the record
    // format: moving a line makes existing records read wrongly. Record is the actor when writing
    // and an ActorRecord when reading, so the field names must agree in both.
    f(r.mMaxSpeed);
    f(r.mPrevMotionState);
    f(r.mMotionState);
    f(r.mWorldValue1);
    f(r.mWorldValue2);
    f(r.mListed);
    f(r.mCamouflaged);
    f(r.mFortified);
    f(r.mPrepTimer);
    f(r.mTarget);
}

} // namespace

// The controller's record goes first, written out here: a vehicle without a controller writes
// the record a fresh controller would (saving draws no random number), and a read makes a new
// controller from it.
bool Actor::WriteBinary(std::ostream& out) const
{
    if (!PhysicalObject::WriteBinary(out))
        return false;
    if (mController != nullptr) {
        mController->WriteBinary(out);
    } else {
        MakeVehicleDriver(GetBattle(), mId, 0.0f)->WriteBinary(out);
    }
    BinaryWriter writer(out);
    VisitActorFields(*this, writer);
    return writer.Done();
}

// The fields of a whole record, binary or text, taken at once: a short record changes nothing.
void Actor::ApplyRecord(std::unique_ptr<VehicleDriver> controller, float maxSpeed, const int32_t (&states)[4],
                        const std::array<bool, 3>& flags, float prepTimer, const Target& target)
{
    mController = std::move(controller);
    if (mRegistered)
        mController->BindVehicle(mId);
    mMaxSpeed = maxSpeed;
    // The array holds the previous state, the present state and the two world values, and flags
    // holds listed, camouflaged and fortified. The compiler cannot tell swapped entries apart, so
    // callers must keep this order.
    mPrevMotionState = states[0];
    mMotionState = states[1];
    mWorldValue1 = states[2];
    mWorldValue2 = states[3];
    mListed = flags[0];
    if (mRegistered)
        SyncListing();
    mCamouflaged = flags[1];
    mFortified = flags[2];
    mPrepTimer = prepTimer;
    mTarget = target;
    // Comes last because the choice of sound depends on the mMotionState set above.
    UpdateEngineSound();
}

bool Actor::ReadBinary(std::istream& in)
{
    // The parts must be read in the order WriteBinary puts them: base, controller, fields. After
    // the base part, controller and fields go into temporaries, and each failure leaves before
    // ApplyRecord.
    if (!PhysicalObject::ReadBinary(in))
        return false;
    auto controller = MakeVehicleDriver(GetBattle(), mId, 0.0f);
    if (!controller->ReadBinary(in))
        return false;
    ActorRecord r(GetBattle());
    BinaryReader reader(in);
    VisitActorFields(r, reader);
    if (!reader.Done())
        return false;
    ApplyRecord(std::move(controller), r.mMaxSpeed,
                {r.mPrevMotionState, r.mMotionState, r.mWorldValue1, r.mWorldValue2},
                {r.mListed, r.mCamouflaged, r.mFortified}, r.mPrepTimer, r.mTarget);
    return true;
}

bool Actor::WriteText(std::ostream& out) const
{
    if (!PhysicalObject::WriteText(out))
        return false;
    if (mController != nullptr) {
        mController->WriteText(out);
    } else {
        MakeVehicleDriver(GetBattle(), mId, 0.0f)->WriteText(out);
    }
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitActorFields(*this, writer);
    return writer.Done();
}

// Mirrors WriteText part by part and hands over to the same ApplyRecord, so a new field needs
// handling in both read methods.
bool Actor::ReadText(std::istream& in)
{
    if (!PhysicalObject::ReadText(in))
        return false;
    auto controller = MakeVehicleDriver(GetBattle(), mId, 0.0f);
    if (!controller->ReadText(in))
        return false;
    ActorRecord r(GetBattle());
    TextReader reader(in);
    VisitActorFields(r, reader);
    if (!reader.Done())
        return false;
    ApplyRecord(std::move(controller), r.mMaxSpeed,
                {r.mPrevMotionState, r.mMotionState, r.mWorldValue1, r.mWorldValue2},
                {r.mListed, r.mCamouflaged, r.mFortified}, r.mPrepTimer, r.mTarget);
    return true;
}
