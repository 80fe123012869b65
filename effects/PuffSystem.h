// PuffSystem: a small particle system: a fixed pool of puffs emitted at a steady rate, damped each
// step, retired at the end of their lifetime and drawn as WorldSprite frames chosen by age.
// BoxPuffSystem, SmokePuffSystem and TrailPuffSystem give the spawn rules.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/renderer/Color.h"
#include "core/Matrix.h"
#include "core/Random.h"
#include "core/Vector3.h"

class BattleParts;
class WorldSprite;

struct Particle {
    Vector3 mPosition;
    // Kept equal to the drawn position.
    Vector3 mPositionCopy;
    Vector3 mVelocity;
    float mSpare = 0.0f;
    float mAge = 0.0f;
    float mLifetime = 0.0f;
    float mSpin = 0.0f;
    // A record never spawned holds nothing worth drawing.
    bool mSpawned = false;
};

class PuffSystem {
public:
    // The live flags hold this many particles.
    static constexpr int kMaxParticles = 2048;
    static constexpr float kDamping = 0.95f;

    // The puffs of an effect of the battle given, or of the one the program runs: they face that
    // battle's viewer.
    PuffSystem();
    explicit PuffSystem(const BattleParts& battle) : mBattle(&battle) {}
    virtual ~PuffSystem() = default;
    PuffSystem(const PuffSystem&) = delete;
    PuffSystem& operator=(const PuffSystem&) = delete;

    // Builds the pool; false (logged) for a pool that is negative or above kMaxParticles.
    virtual bool Init(int poolSize, float rate, const Matrix& transform);
    void Start() { mRunning = 1; }
    bool IsRunning() const { return mRunning != 0; }
    void SetSpeed(float centre, float spread)
    {
        mSpeedCentre = centre;
        mSpeedSpread = spread;
    }
    void SetParticleLifetime(float seconds) { mParticleLifetime = seconds; }
    void SetRate(float rate) { mRate = rate; }
    float GetRate() const { return mRate; }
    void SetSpread(const Vector3& spread) { mSpread = spread; }

    // Ages, moves and retires the live puffs, then emits what the rate owes; only while running.
    virtual void Update(float dt, const Vector3& emitter, const Vector3& direction);
    // Each spawned puff facing the viewer, its frame by its age.
    virtual void Draw(WorldSprite& sprite);
    // The same, tinted from start to end over each puff's life (alpha 255).
    virtual void DrawColored(WorldSprite& sprite, Color start, Color end);

    // Hands over the puffs' storage, the system left with none, and takes storage to build its
    // next pool in: a column that ends leaves its block to the next one.
    std::vector<Particle> TakeStorage() { return std::move(mPool); }
    void GiveStorage(std::vector<Particle>&& storage) { mPool = std::move(storage); }

    int GetPoolSize() const { return int(mPool.size()); }
    int GetLiveCount() const { return mLiveCount; }
    float GetEmissionTime() const { return mEmissionTime; }
    bool IsLive(int index) const { return index >= 0 && index < kMaxParticles && mLive.test(size_t(index)); }
    const Particle& GetParticle(int index) const { return mPool[size_t(index)]; }

protected:
    virtual void SpawnParticle(int index) = 0;
    // Lifetime, place, speed, age 0 and a new spin; live while running.
    void FinishSpawn(int index, const Vector3& position, const Vector3& velocity);
    float SpeedFactor() const;

    const BattleParts* mBattle;
    float mSpeedCentre = 0.0f;
    float mSpeedSpread = 0.0f;
    float mParticleLifetime = 0.0f;
    float mRate = 0.0f;
    float mEmissionTime = 0.0f;
    uint8_t mRunning = 0;
    Vector3 mSpread{1.0f, 1.0f, 1.0f};
    // The puffs in one block: a fire that starts takes it from the heap once.
    std::vector<Particle> mPool;
    std::bitset<kMaxParticles> mLive;
    int32_t mLiveCount = 0;
    Matrix mTransform;
    Vector3 mEmitter;
    Vector3 mDirection;
    // Box centre or trail offset.
    Vector3 mCentre;
    // Full size of the spawn box.
    Vector3 mExtent;
};

// Spawns in a box and flies outward from its centre, both through the emitter transform.
class BoxPuffSystem : public PuffSystem {
public:
    using PuffSystem::PuffSystem;
    bool InitBox(int poolSize, float rate, const Matrix& transform, const Vector3& centre, const Vector3& extent);

protected:
    void SpawnParticle(int index) override;
    Vector3 PointInBox() const;
};

// Spawns in a box around the emitter and flies along the direction.
class SmokePuffSystem : public BoxPuffSystem {
public:
    using BoxPuffSystem::BoxPuffSystem;
    bool InitSmoke(int poolSize, float rate, const Matrix& transform, const Vector3& centre, const Vector3& extent,
                   const Vector3& direction);

protected:
    void SpawnParticle(int index) override;
};

// Spawns at an offset from the emitter and flies along the direction.
class TrailPuffSystem : public PuffSystem {
public:
    using PuffSystem::PuffSystem;
    bool InitTrail(int poolSize, float rate, const Matrix& transform, const Vector3& offset, const Vector3& direction,
                   float angleDegrees);

protected:
    void SpawnParticle(int index) override;
    float mAngle = 0.0f;
};
