// Weapon: a gun or launcher mounted on an actor: turret and barrel that slew toward the target with
// lead and ballistic drop, and the firing of flashes, rounds or direct hits with sound and reload.
#pragma once

#include <cmath>
#include <cstdint>
#include <new>

#include "core/Vector2.h"
#include "core/MathConstants.h"
#include "objects/DamageSource.h"
#include "objects/GameObject.h"

class Actor;
class ForceState;
class ModelKit;
class ModelKitPart;
class PhysicalObject;
class Sound;
class Target;
class PlatoonBase;
class Unit;

class Weapon : public GameObject, public DamageSource {
public:
    // Kinds.
    static constexpr uint32_t kShell = 0;
    static constexpr uint32_t kMissile = 1;
    static constexpr uint32_t kGuidedMissile = 2;
    static constexpr uint32_t kDirectFire = 3;
    // The Weapon parts of the world-file and binary save records.
    static constexpr int kWorldRecordSize = 240;
    static constexpr int kBinaryRecordSize = 223;
    // Message 10 of a direct hit carries the rounds in its low byte.
    static constexpr uint32_t kMostRounds = 255;
    static constexpr float kMuzzleSpeed = 200.0f;
    // The aim counts as reaching the target within this height.
    static constexpr float kAimTolerance = 5.0f;

    // A template never acts: the vehicle sets mInitialized when it attaches the weapon.
    Weapon();
    // Every setting, the owner and the last shot time; the sound, the emittor counter, the
    // platoon and force links, the on-target flags and the part caches start afresh.
    Weapon(const Weapon& other);
    // Stops and releases the firing sound.
    ~Weapon() override;

    GameObject* Clone() const override { return new (std::nothrow) Weapon(*this); }
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;

    // The game clock is past the last shot and the reload time.
    bool IsReadyToFire() const;
    // Whether the point lies within the weapon's ranges from its owner.
    bool CanReach(const Vector3& point) const;
    // The emittor point on the owner's kit, in the kit's own coordinates; false without one.
    virtual bool GetMuzzleTransform(Vector3& position, Quat& orientation) const;
    // The rotator part's yaw and the elevator part's pitch; 0 without the part.
    float GetTurretYaw() const;
    float GetBarrelPitch() const;
    // The turret's yaw on its hull, as the platoon code asks for it.
    float GetMountAngle() const { return GetTurretYaw(); }

    // ---- Aiming and firing ----
    void AimAtTarget();
    float GetYawToGo(const Vector3& d) const;
    float EstimateLeadTime(const Vector3& r, const Vector3& v, float angle) const;
    // Pitch and yaw toward a target at r moving at v; true when the solution reaches the
    // target's height within kAimTolerance.
    bool SolveAim(const Vector3& r, const Vector3& v, bool direct, float& pitch, float& yaw) const;
    // One firing of the rounds per shot; nothing without an owner with a current target.
    void Fire();
    // The aim error of one round against the target with the accuracy factor (z = 0).
    Vector3 ComputeAimError(Target& target, float factor);
    // The accuracy factor of the owner's commander against the target.
    float ComputeAccuracyFactor(const Target& target);
    void UpdateTurret(float dt);
    void UpdateBarrel(float dt);

    // ---- As the source of a direct hit ----
    // The round's damage, whatever the distance.
    uint32_t DamageTo(const PhysicalObject& body) const override;
    // A round of damage class 0.
    bool RaisesImpactDust() const override { return mRoundDamageClass == 0; }
    // A direct-fire weapon's by its muzzle flash size, on a building or on anything else; none
    // for the others.
    const char* HitSoundOn(const PhysicalObject& body) const override;
    // The muzzle flash size of the weapon of that id, which sizes its rounds' hit sounds; 1.0
    // when it names no weapon. The weapon is looked up in the battle given.
    static float FlashSizeOf(const BattleParts& battle, ObjectId weaponId);

    // Two normal deviates times the spread (polar method). A draw pair on the origin is drawn
    // again: it would divide 0 by 0.
    template <typename Generator>
    static Vector2 GaussianPair(float spread, Generator& random)
    {
        float u = 0.0f;
        float w = 0.0f;
        float q = 0.0f;
        do {
            u = random.Range(-1.0f, 1.0f);
            w = random.Range(-1.0f, 1.0f);
            q = u * u + w * w;
        } while (q >= 1.0f || q == 0.0f);
        const float m = std::sqrt(-2.0f * std::log(q) / q);
        return Vector2(m * u * spread, m * w * spread);
    }
    // Formation offsets by formation 0-4 and vehicle slot 0-4; 0 outside the table.
    static float FormationOffset(int32_t formation, int32_t slot);
    // The name with the fifth character from the end replaced by the digit; unchanged when
    // the name is shorter than 5 characters.
    static String VariantName(const String& name, int digit);

    // The owner through the link or its id; null when it is gone.
    Actor* GetOwnerActor();

    // Handed to each round (property 21): the round's damage class (0 for a direct hit, which
    // also raises dust where it strikes) and its damage.
    uint32_t mRoundDamageClass = 0;
    uint32_t mRoundDamage = 0;
    String mEmittorName{"Muzzle Tip"};
    String mRotatorName{"Turret"};
    String mElevatorName{"Barrel"};
    // The last shot's sound while it plays; owned by the sound manager.
    Sound* mFiringSound = nullptr;
    uint32_t mKind = kShell;
    String mMuzzleFlashTemplate{"MuzzleFlash"};
    float mMuzzleFlashScale = 1.0f;
    String mFiringSoundName{""};
    float mTurretMin = 0.0f;
    float mTurretMax = kTwoPi;
    float mTurretRate = 0.15707963f;
    // Yaw and pitch the turret and barrel slew to.
    float mTurretTarget = 0.0f;
    bool mTurretOnTarget = false;
    float mBarrelMin = -0.52359878f;
    float mBarrelMax = 1.0471976f;
    float mBarrelRate = 0.15707963f;
    float mBarrelTarget = 0.0f;
    bool mBarrelOnTarget = false;
    ModelKitPart* mRotatorPart = nullptr;
    ModelKitPart* mElevatorPart = nullptr;
    ModelKitPart* mMainRotatorPart = nullptr;
    ModelKitPart* mMainElevatorPart = nullptr;
    uint32_t mMaxRange = 1000;
    uint32_t mMinRange = 0;
    // At most kMostRounds: the records cap it.
    uint32_t mRoundsPerShot = 1;
    float mReloadTime = 3.0f;
    uint32_t mSpareCount = 1;
    float mLastShotTime = 0.0f;
    bool mTurretLocked = true;
    bool mDependsOnMain = true;
    bool mFollowsMain = true;
    bool mNumberedEmittors = false;
    uint32_t mEmittorCounter = 0;
    float mSpeedLimit = 150.0f;
    Actor* mOwnerActor = nullptr;
    ObjectId mOwnerId = kNoObjectId;
    PlatoonBase* mPlatoon = nullptr;
    ForceState* mForce = nullptr;

private:
    // One slewing axis (Weapon.cpp): the turret's yaw and the barrel's pitch.
    struct SlewAxis;
    static const SlewAxis kTurretAxis;
    static const SlewAxis kBarrelAxis;
    // Turns the axis's part toward its target at its rate within its limits, then sets its
    // on-target flag; nothing without an owner, or a free part without a model kit.
    void Slew(const SlewAxis& axis, float dt);

    // The saved part of a weapon record, read whole before any field changes.
    struct SavedSettings {
        String emittor;
        String rotator;
        String elevator;
        String sound;
        String flash;
        float turret[3] = {};
        float barrel[3] = {};
        uint32_t ranges[2] = {};
        uint32_t rounds = 0;
        float reload = 0.0f;
        uint32_t spare = 0;
        uint8_t flags[3] = {};
        uint32_t values[2] = {};
        uint32_t kind = 0;
        float flashScale = 0.0f;
    };
    void ApplySettings(const SavedSettings& record);

    // The kit the part caches were filled from.
    const ModelKit* mPartsKit = nullptr;

    // Resolves the platoon and its force for a firing.
    void FindPlatoonAndForce(Actor& owner);
    // Fills the cache from the owner's kit; the on-screen line while the part is missing.
    ModelKitPart* FindPart(Actor& owner, ModelKitPart*& cache, const String& name);
    void FollowFiringSound(const Actor* owner);
    void PlayFiringSound(Actor& owner, const char* name, const Vector3& emittor);
    // A round's launch from the emittor; false when the round template is missing.
    void LaunchRound(Actor& owner, int round, const Vector3& point, const Quat& pointTurn, Target& target);
    // A world or save record's rounds per shot, capped with a log line.
    void SetRoundsPerShot(uint32_t rounds);
};
