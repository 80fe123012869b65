// Missile: a guided bomb. Each step it steers toward its target object (leading it) or point,
// carries its own weight, lofts when far from a ground target, hits the target once on entering
// its box, and drags a smoke trail that outlives it.
#pragma once

#include <new>

#include "vehicles/Bomb.h"

class Missile : public Bomb {
public:
    static constexpr float kLaunchSpeed = 150.0f;
    static constexpr float kMaxAccelerationValue = 45.0f;
    // The speed it snaps to on the aim line, and the lead's closing speed.
    static constexpr float kTerminalSpeed = 300.0f;
    static constexpr float kInverseLeadSpeed = 1.0f / 300.0f;
    // Within this (squared, across the body's x-y plane) the target is let go.
    static constexpr float kReleaseSquared = 100.0f;
    static constexpr float kLateralBandSquared = 2500.0f;
    static constexpr float kTrailLifetime = 5.0f;
    // The longest step it flies its guidance in, and the most such steps a frame (the object
    // manager's longest step is 0.75 s).
    static constexpr float kGuidanceStep = 0.01f;
    static constexpr int kMostGuidanceSteps = 100;

    Missile();
    // A clone keeps the air flag and spacing, but no trail.
    Missile(const Missile& other);
    // The trail is left to fade out on its own.
    ~Missile() override;
    GameObject* Clone() const override { return new (std::nothrow) Missile(*this); }

    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    // The guidance: the commanded body acceleration for this step.
    int UpdateMotion(const Vector3& gravity) override;
    // Guided, it hits planes too.
    uint32_t DamageTo(const PhysicalObject& body) const override { return BlastDamageTo(body); }
    // By the muzzle flash size of the weapon that launched it.
    const char* HitSoundOn(const PhysicalObject& body) const override;

    const Vector3& GetCommand() const { return mCommand; }

    // The trail effect, by id: a trail that has gone counts as none.
    ObjectId mTrailId = kNoObjectId;
    int32_t mAirTarget = 0;
    // (distance to the target / 2)^2 when it was aimed; kept with the record only.
    float mLaunchSpacing = 0.0f;
    Vector3 mAimOffset;

private:
    // Its target object is its guidance's to hit.
    ObjectId SweepSkips() const override { return mTarget.mIsPosition ? kNoObjectId : mTarget.mObjectId; }
    void FollowTrail();
    // The commanded acceleration, and the hit on entering the target's box.
    void Guide(const Vector3& gravity);
    // The guidance toward the aim point, once the target is looked up.
    void Steer(const Vector3& aim, const Vector3& gravity);

    // The last command: a step that hits keeps it.
    Vector3 mCommand;
    // Where it was, in its target's frame, at the last look for a hit, and which target that was
    // (not saved: a resumed missile looks afresh).
    Vector3 mLastLook;
    ObjectId mLastLookId = kNoObjectId;
};
