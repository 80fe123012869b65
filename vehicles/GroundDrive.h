// GroundDrive: what tracked and wheeled vehicles share: the drive step from the controller's
// desired heading and velocity, the manual controls and their record, the pair of tread marks,
// the rings of fortification or camouflage pieces, the animated track texture, and the
// GroundVehicle base that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/Vector3.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"

class ShadowSprite;
class Material;
class ModelKit;
class TreadMark;

namespace GroundDrive {

// What sets the tracked and the wheeled drive apart.
struct Tuning {
    // |desired velocity|^2 above which the vehicle steers along it rather than to the heading.
    float mMovingSquared;
    // Tracked: turns on the spot when slower, and drives only within 45 degrees of the nose or
    // when backing. Wheeled: never turns in place, always drives, weaker while far off heading.
    bool mTracked;
};
constexpr Tuning kTracked{0.9f, true};
constexpr Tuning kWheeled{9.0f, false};

// Brings an angle into -pi .. pi by one step each way.
float WrapOnce(float angle);
// Fills the vehicle's linear acceleration and torque (the angular vector times the inertia, in
// the units the physics step damps) from its desired velocity and heading.
void UpdateDrive(Actor& vehicle, const Tuning& tuning);
// The turn error before scaling and clamping; exposed for the drive tables.
float TurnError(const Actor& vehicle, const Tuning& tuning);

// The manual controls and the state a ground vehicle keeps beside them in its save record.
struct Controls {
    static constexpr float kThrottleMin = -0.5f;
    static constexpr float kThrottleMax = 1.0f;
    static constexpr float kMaxLevel = 8.0f;

    float mThrottle = 0.0f;
    float mSteering = 0.0f;
    bool mStop = false;
    // Fortification (tracked) or camouflage (wheeled) pieces shown, 0 .. 8.
    float mLevel = 0.0f;
    float mTreadOffset = 0.0f;

    // Text: one value a line; binary: throttle, steering, stop byte, level, offset.
    bool WriteText(std::ostream& out) const;
    bool WriteBinary(std::ostream& out) const;
    // A short or non-finite record changes nothing and fails; levels and controls are clamped to
    // their ranges (steering to plus or minus the limit).
    bool ReadText(std::istream& in, float steeringLimit);
    bool ReadBinary(std::istream& in, float steeringLimit);

private:
    bool Apply(float throttle, float steering, bool stop, float level, float offset, float steeringLimit);
};

// Codes 0-3 nudge steering and throttle by 0.1 after clearing the stop flag; 8 stops.
void ManualCommand(Actor& vehicle, int32_t code, const Controls& controls);

// Rises by 9 per second to 8 while the work is done (flag set, preparation over), else falls to 0.
void StepLevel(float& level, bool on, float prepTimer, float dt);

// Draws one kit piece per whole level around the vehicle, each a further 45 degrees about its up
// axis. With avoidActors, a piece whose foot lies inside another actor's box is skipped.
void DrawRing(const Actor& vehicle, ModelKit* kit, float level, bool avoidActors, int pass);

// Moves the track texture by the distance driven; the offset keeps what the texture has not used.
void AnimateTracks(float& offset, Material* material, float distance);

// The two marks a vehicle lays, held by id in the vehicle's battle: a mark the manager removed
// frees its side.
class TreadMarks {
public:
    static constexpr float kMinStep = 8.0f;
    static constexpr float kMaxLength = 64.0f;
    static constexpr float kLifetime = 60.0f;

    // Marks laid in the battle given, or in the one the program runs.
    TreadMarks();
    explicit TreadMarks(BattleParts& battle) : mBattle(&battle) {}

    // Begins marks when both sides are free and the vehicle has just stopped, just left a bridge or
    // its goal lies behind it; then extends or releases each side at the vehicle's model-space
    // contact points.
    void Step(const Actor& vehicle, const std::array<Vector3, 2>& points);
    // The live mark of a side, or null.
    TreadMark* Get(int side) const;
    bool IsFree() const { return Get(0) == nullptr && Get(1) == nullptr; }
    void Forget() { mIds = {kNoObjectId, kNoObjectId}; }
    // Lets go of both marks, each to fade after the lifetime. Whenever the vehicle leaves play
    // (destroyed, deactivated, removed) its marks are released, or they would stay for ever.
    void Release();

private:
    static bool ShouldBegin(const Actor& vehicle);
    void Begin(const Actor& vehicle);

    BattleParts* mBattle;
    std::array<ObjectId, 2> mIds{kNoObjectId, kNoObjectId};
};

} // namespace GroundDrive

// The tracked and wheeled vehicles' common part: controls, drive, shadow and marks.
class GroundVehicle : public Actor {
public:
    // Releases the marks it was laying.
    ~GroundVehicle() override;

    // The Actor's messages; one that leaves the vehicle inactive releases its marks.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    int UpdateMotion(const Vector3& gravity) override;
    // The Actor's resources, then the shadow's material again.
    void ReadResources(std::istream* file) override;
    // The Actor part, then the controls.
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;

    void SetSteering(float angle) override;
    void SetThrottle(float value) override;
    void SetLift(float) override {}
    void SetAuxInput(float) override {}
    void SetStopFlag(uint8_t stop) override { mControls.mStop = stop != 0; }
    void ManualCommand(int32_t code) override { GroundDrive::ManualCommand(*this, code, mControls); }
    void LaunchProjectile() override {}

    void UpdateDrive() { GroundDrive::UpdateDrive(*this, mTuning); }
    float GetThrottle() const { return mControls.mThrottle; }
    float GetSteering() const { return mControls.mSteering; }
    bool GetStopFlag() const { return mControls.mStop; }
    const GroundDrive::TreadMarks& GetTreadMarks() const { return mMarks; }

protected:
    // The shadow is a square of that many radii.
    GroundVehicle(const GroundDrive::Tuning& tuning, float steeringLimit, float shadowSize);
    // Controls and level from the template; a shadow of its own, no marks.
    GroundVehicle(const GroundVehicle& other);

    // In passes with bit 0, over the ground, for a live, visible vehicle: the box extents times the
    // factors.
    void DrawShadow(int pass, float xFactor, float yFactor);
    // The kit of the rings, looked for once.
    ModelKit* RingKit(const char* name);
    // Vehicles that turn their own parts (wheels, a carried bridge) draw a copy of the shared kit:
    // one vehicle's animation is not every vehicle's. Part pointers into an earlier copy go stale.
    void OwnModel();

    GroundDrive::Controls mControls;
    GroundDrive::TreadMarks mMarks;

private:
    GroundDrive::Tuning mTuning;
    float mSteeringLimit;
    float mShadowSize;
    std::unique_ptr<ShadowSprite> mShadow;
    std::unique_ptr<ModelKit> mOwnModel;
    ModelKit* mRingKit = nullptr;
    bool mRingKitTried = false;
};
