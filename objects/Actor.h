// Actor: the vehicle base: speed limits over the ground, weapons, a controller that drives it along
// its orders, a current target, engine sounds, equipment, camouflage and fortification, and the
// messages and control inputs of a vehicle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Vector2.h"
#include "objects/PhysicalObject.h"
#include "objects/Target.h"
#include "objects/VehicleDriver.h"

class ModelKitPart;
class Sound;
class Texture;
class PlatoonBase;
class VehicleController;
class Weapon;
class WorldSprite;

class Actor : public PhysicalObject {
public:
    static constexpr int kWeaponSlots = 4;
    // The Actor part of the world-file record.
    static constexpr int kWorldRecordSize = 4 * kNameFieldSize + 9 * 4;
    // Motion states.
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kStarting = 1;
    static constexpr int32_t kStopping = 2;
    static constexpr int32_t kMoving = 3;
    // Equipment bits.
    static constexpr uint32_t kEquipCamouflage = 0x4;
    static constexpr uint32_t kEquipEngineer = 0x8;
    static constexpr uint32_t kEquipRadar = 0x10;
    static constexpr uint32_t kEquipArtillery = 0x40;
    static constexpr float kCamouflageTime = 3.0f;
    static constexpr float kFortifyTime = 6.0f;

    Actor();
    // See the definition for what the copy takes and what starts afresh.
    Actor(const Actor& other);
    ~Actor() override;

    GameObject* Clone() const override;
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    float GetDetectionValue() const override { return mFactorA; }
    bool LoadFromKAZ(std::istream& in) override;
    void Register() override;
    void Draw(int pass) override;
    void Animate(float dt) override;

    // 0 idle, 1 starting, 2 stopping, 3 moving: from the drive vector and the previous state.
    virtual int32_t GetMotionState() const;
    // Control inputs: the vehicle classes give them bodies and limits.
    virtual void SetSteering(float) {}
    virtual void SetThrottle(float) {}
    virtual void SetLift(float) {}
    virtual void SetAuxInput(float) {}
    virtual void SetStopFlag(uint8_t) {}
    virtual void ManualCommand(int32_t) {}
    virtual void LaunchProjectile() {}
    virtual bool IsWheeled() const { return false; }
    // Whether its bridge is out: only a bridge layer carries one.
    virtual bool IsBridgeLaid() const { return false; }
    // Height above the ground under the vehicle; aircraft measure from the bottom of their box.
    virtual float GetFlightHeight() const;
    // The drive request (46) as a drive may use it: one that is not finite is no request, and one
    // beyond the fastest any controller asks for is cut to that speed.
    Vector3 GetDesiredVelocity() const;

    // ---- Queries ----
    // 0 to 7 by class and equipment bits (force-structure rows, commander specialities); -1
    // for an actor of no vehicle class.
    int32_t GetVehicleCategory() const;
    int32_t GetCost() const { return mWorldValue1; }
    int32_t GetFaction() const { return mWorldValue2; }
    // Held to its platoon: a ground vehicle keeps the platoon's heading instead of turning to its
    // target, and a network game does not pass on the drop of its target.
    bool IsHeld() const { return mReserved4[0] != 0; }
    uint32_t GetScoreValue() const;
    // The target's object id; -1 (0xFFFFFFFF) for an empty target.
    ObjectId GetTargetId() const;
    // A target for the object; -1 clears it.
    void SetTarget(ObjectId id);
    bool HasOrders() const;
    // The goal the vehicle's controller drives it to; false without a controller.
    bool GetDriveGoal(Vector2& out) const;
    // The driver as the units folder's controller (defined there); null without one.
    VehicleController* GetController() const;
    bool IsActionAvailable(int32_t code) const;
    bool AnyWeaponInRange(const Vector3& point) const;
    // The side icon for side 1 ("US-") or any other ("China-"); null for a name that is not bare.
    Texture* FindIconTexture(int32_t side) const;
    void UpdateIconTexture();
    // The platoon the actor belongs to, or null.
    PlatoonBase* GetPlatoon() const;

    // ---- Speed and motion ----
    void UpdateMaxSpeed();
    // The commander's skill factor for this vehicle: 1.0 without commander effects.
    float GetSkillFactor() const;

    // ---- Engine sounds ----
    void SetEngineSoundNames();
    // Starts the sounds of the current motion state.
    void UpdateEngineSound();
    void StopEngineSound();

    // ---- Weapons ----
    void CreateWeapons();
    // False (logged) for a slot outside 0-3 or an id that is no weapon.
    bool AttachWeapon(ObjectId id, int32_t slot);
    // A saved game's weapons of this vehicle, in slot order: the slots let go of what they held
    // (weapons of the saved game too, which stay) and take these.
    void TakeSavedWeapons(const std::vector<ObjectId>& ids);
    Weapon* GetWeapon(int slot) const;

    // Fields, in the order of the design; the vehicle classes and the controllers read them.
    uint32_t mWeaponCount = 0;
    std::array<Weapon*, kWeaponSlots> mWeapons{};
    std::unique_ptr<VehicleDriver> mController;
    Target mTarget{GetBattle()};
    // Kept, copied and saved as read; word 0 is the held flag (IsHeld).
    std::array<uint32_t, 4> mReserved4{};
    float mBaseMaxSpeed = 0.0f;
    float mMaxSpeed = 0.0f;
    float mAgility = 1.71f;
    float mMaxSlope = 0.0f;
    float mFactorC = 1.0f;
    float mFactorA = 1.0f;
    // Radians; set by symbol 43, not saved.
    float mDesiredHeading = 0.0f;
    Vector3 mDriveVector;
    int32_t mPrevMotionState = kIdle;
    int32_t mMotionState = kIdle;
    std::array<String, 4> mEngineSoundNames{String(""), String(""), String(""), String("")};
    Sound* mEngineSound = nullptr;
    // The ramp of the last change of state was started (a one-shot: its instance is the sound
    // manager's) and has not run out.
    bool mRamping = false;
    float mRampTimeLeft = 0.0f;
    float mRampLength = 0.0f;
    float mEngineVolume = 100.0f;
    uint32_t mEquipment = 0;
    // The world record's two values: what the multiplayer set-up charges for one vehicle of this
    // template (GetCost), and the faction, 1 or 2, that may buy it (GetFaction).
    int32_t mWorldValue1 = 0;
    int32_t mWorldValue2 = 0;
    std::array<String, kWeaponSlots> mWeaponNames{String(""), String(""), String(""), String("")};
    Texture* mIconTexture = nullptr;
    std::unique_ptr<WorldSprite> mDriveToSprite;
    bool mListed = false;
    bool mCamouflaged = false;
    bool mFortified = false;
    float mPrepTimer = 0.0f;
    int32_t mPrevSurface = 0;
    int32_t mSurface = 0;
    Vector3 mRearPoint;
    Vector3 mFrontPoint;
    float mHalfSection = 1.0f;
    ModelKitPart* mRadarDish = nullptr;
    // The debug console's route view: actors draw their goals, drive vectors and paths.
    static inline bool mShowRoutes = false;

private:
    // Puts the vehicle into the manager's list or takes it out, as its flag says.
    void SyncListing();
    void ApplyRecord(std::unique_ptr<VehicleDriver> controller, float maxSpeed, const int32_t (&states)[4],
                     const std::array<bool, 3>& flags, float prepTimer, const Target& target);
    // The ids the weapon pointers were attached under: a weapon removed elsewhere is not touched.
    std::array<ObjectId, kWeaponSlots> mWeaponIds{kNoObjectId, kNoObjectId, kNoObjectId, kNoObjectId};
    // The name the engine sound was started with.
    String mEngineSoundName{""};

    // Removes the weapon of a slot as the destructor does.
    void DestroyWeapon(int slot);
    void CheckWeaponParts();
    void UpdateEngineVolume(float dt);
    void ForwardToController(int32_t symbol, const MessageArg& a, const MessageArg& b, int& result);
};

// The object as a vehicle, or null when it is none (or there is no object).
inline Actor* AsActor(GameObject* object)
{
    return object != nullptr && object->HasKind(kKindActor) ? static_cast<Actor*>(object) : nullptr;
}

inline const Actor* AsActor(const GameObject* object)
{
    return object != nullptr && object->HasKind(kKindActor) ? static_cast<const Actor*>(object) : nullptr;
}
