// Bomb: a free-falling munition. It flies as a rigid body with its nose along its path, may
// collide with others only 0.5 s after release, and blasts everything within 100 units when it
// reaches the ground; shot down, it bursts without a blast.
#pragma once

#include <new>

#include "objects/DamageSource.h"
#include "objects/PhysicalObject.h"
#include "objects/Target.h"

class Bomb : public PhysicalObject, public DamageSource {
public:
    static constexpr float kBlastRadius = 100.0f;
    static constexpr float kBurstLifetime = 5.0f;
    // Until this much flight time it touches nothing but the ground.
    static constexpr float kReleaseTime = 0.5f;
    static constexpr uint32_t kReleasedFlags = kCollidable | kGroundContact;
    static constexpr uint32_t kArmedFlags = kCollidable | kObstacle | kGroundContact | kMover;
    static constexpr int kBlastListStep = 32;
    // Halvings of a step in the search for where its path met the ground.
    static constexpr int kGroundSearchSteps = 24;
    // Armed, it looks for what it meets along its path in stretches of at most this long (the
    // path's bend within one is a hundredth of a unit), at most this many a step.
    static constexpr float kSweepStretch = 0.05f;
    static constexpr int kMostSweepStretches = 16;
    // Looks for the ground along a step, a sweep's stretch apart, at most this many.
    static constexpr int kMostGroundLooks = 64;
    // A longer step is flown in pieces no longer than this, at most this many: the air's drag,
    // taken at the start of a step, made a bomb through frames of three quarters of a second fall
    // faster than one at 10 frames a second and land up to 15 units shorter.
    static constexpr float kLongestFlight = 0.1f;
    static constexpr int kMostFlightPieces = 16;

    Bomb();
    // A clone keeps the values and the mass, and starts its flight afresh.
    Bomb(const Bomb& other);
    GameObject* Clone() const override { return new (std::nothrow) Bomb(*this); }

    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    // Its releaser, and every other munition its releaser let go, collide with it without effect:
    // a strike's bombs fall side by side.
    bool PassesThrough(const PhysicalObject& other) const override;
    // It was let go that long before the update that made it: its first step flies that time too,
    // so that it is where it would be had it been made then (armed, grounded and colliding alike).
    void SetReleasedBefore(float seconds);

    // ---- As the source of a hit ----
    // The blast's strength, falling off with the distance from the body's surface; a falling
    // bomb does nothing to a plane.
    uint32_t DamageTo(const PhysicalObject& body) const override;
    // A bomb's blast makes no hit sound.
    const char* HitSoundOn(const PhysicalObject&) const override { return ""; }

    Target mTarget;
    uint32_t mDamageClass = 1;
    // The strength: the hit object's damage falls off as strength / d^2.
    uint32_t mDamage = 375000;
    // What released it (a missile: its launching weapon); the two pass through each other and
    // its blast spares it.
    ObjectId mLauncherId = kNoObjectId;
    float mFlightTime = 0.0f;

protected:
    // The update's step, with the time it was let go before the update, flown in pieces of at most
    // that length and number, each piece as the step of FlyPiece.
    void FlyInPieces(float dt, float longest, int most);
    // One piece of the flight: the body's step, the arming, the ground and what it meets on the
    // way, and the nose along the path.
    void FlyPiece(float dt);
    // Notes the velocity the step will fly with.
    int UpdateMotion(const Vector3& gravity) override;
    // Whether the step's path met the ground, looked for along the whole path and not only at the
    // step's end: a step of three quarters of a second carries a bomb 150 units, over a rise and
    // down beyond it. Placed where the path met it, not where the step ended, so that the bursts
    // fall at the same places whatever the frame rate; met is the moment of the step.
    bool MeetGround(float dt, float& met);
    // Where the step's path was at that moment of the step.
    Vector3 StepPathAt(float s) const;
    // The collision it would have had along the path the step flew between those moments, which
    // the pass, looking at the end of a frame only, misses when a long step carries the munition
    // through a vehicle: it collides where its box met the other's. True when it is gone.
    bool CollideAlongStep(float since, float until, float dt);
    // An object the look along the path leaves alone (a missile's target is its guidance's).
    virtual ObjectId SweepSkips() const { return kNoObjectId; }
    // The step's path: where it began, and the body-frame velocity and the turn it was flown with
    // (the acceleration is the body's own, kept until the next step).
    Vector3 mStepStart;
    Quat mStepTurn;
    Vector3 mStepVelocity;
    // How much of the object manager's step is left after this one (a missile flies its guidance
    // in shorter steps): what it may meet has been stepped through that too.
    float mStepLeft = 0.0f;
    // The time it was let go before it was made, which its first step flies besides its own.
    float mReleasedBefore = 0.0f;

    // The strength at the body, falling off with the distance from its surface.
    uint32_t BlastDamageTo(const PhysicalObject& body) const;
    // The burst, the blast and the removal.
    void Detonate();
    // The "Gibs" burst of kind 3 on the munition.
    void Burst();
    // Message 10: from no object (the ground) it detonates; from a hitter it bursts and goes
    // without a blast.
    void TakeMunitionHit(const MessageArg& a);
};
