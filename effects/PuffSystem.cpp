/*
 * Runs a fixed pool of puffs for the emitter classes below. Init builds the pool, Start lets it
 * run, and each Update first ages, moves and retires the live puffs, then has the subclass's
 * SpawnParticle fill free slots. SpawnParticle only works out a place and a velocity and must end
 * in FinishSpawn, which writes the record and marks it live. mLive and mLiveCount describe the
 * same set and have to change together, while the draw methods go by mSpawned instead.
 */
#include "effects/PuffSystem.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"
#include "world/GameServices.h"

namespace {

constexpr float kDegreesToRadians = 0.017452007f;
constexpr float kSpinRange = 3.14f;

// Blends one colour channel and drops the fraction: from 30 to 0 at t 0.25 gives 22.5, so 22.
int MixChannel(int start, int end, float t)
{
    return std::clamp(int(float(start) * (1.0f - t) + float(end) * t), 0, 255);
}

} // namespace

PuffSystem::PuffSystem() : mBattle(&CurrentBattle()) {}

bool PuffSystem::Init(int poolSize, float rate, const Matrix& transform)
{
    // Checked before anything is written, so a refused pool leaves the system as it was.
    if (poolSize < 0 || poolSize > kMaxParticles) {
        gDebugLog << "PuffSystem::Init() -- pool of " << poolSize << " particles refused, at most " << kMaxParticles
                  << '\n';
        gDebugLog.Flush();
        return false;
    }
    mRate = rate;
    mTransform = transform;
    // The vector reuses the capacity it already has, so storage handed over by GiveStorage must
    // arrive before Init.
    mPool.assign(size_t(poolSize), Particle());
    mLive.reset();
    mLiveCount = 0;
    mEmissionTime = 0.0f;
    return true;
}

float PuffSystem::SpeedFactor() const
{
    return LocalRandom().Around(mSpeedCentre, mSpeedSpread);
}

void PuffSystem::FinishSpawn(int index, const Vector3& position, const Vector3& velocity)
{
    Particle& particle = mPool[size_t(index)];
    particle.mLifetime = mParticleLifetime;
    particle.mPosition = position;
    particle.mPositionCopy = position;
    particle.mVelocity = velocity;
    particle.mAge = 0.0f;
    particle.mSpin = LocalRandom().Range(0.0f, kSpinRange);
    particle.mSpawned = true;
    // The test keeps mLiveCount right when a slot that is already live is spawned again. While the
    // system is stopped the record is filled but not counted as live.
    if (mRunning != 0 && !mLive.test(size_t(index))) {
        mLive.set(size_t(index));
        ++mLiveCount;
    }
}

void PuffSystem::Update(float dt, const Vector3& emitter, const Vector3& direction)
{
    if (mRunning == 0)
        return;
    mEmitter = emitter;
    mDirection = direction;
    const size_t count = mPool.size();
    for (size_t i = 0; i < count; ++i) {
        if (!mLive.test(i))
            continue;
        Particle& particle = mPool[i];
        particle.mAge += dt;
        if (particle.mAge <= particle.mLifetime) {
            // The puff moves at its present velocity, then slows. Damping applies once per call
            // and is not scaled by dt, so the number of steps matters: 20 steps leave about 36% of
            // the speed.
            particle.mPosition += particle.mVelocity * dt;
            particle.mPositionCopy = particle.mPosition;
            particle.mVelocity *= kDamping;
        } else {
            // Only the live flag goes; mSpawned, place and age stay until the slot is spawned
            // again. Retiring comes before emission, so the slot can be refilled in this same
            // step.
            mLive.reset(i);
            --mLiveCount;
        }
    }

    mEmissionTime += dt;
    // More than the pool can never find a slot; a rate that is not finite emits nothing.
    const float owed = mEmissionTime * mRate;
    // The cap comes before the cast because a float too large for an int has no defined result.
    // The fraction is cut off: at a rate of 4, 0.2 seconds owe 0.8 and emit nothing, 0.25 seconds
    // owe one puff.
    int due = owed > 0.0f ? int(std::min(owed, float(kMaxParticles))) : 0;
    if (due <= 0) {
        mEmissionTime += dt;
        return;
    }
    // The lowest free slots are filled first. Puffs that find no slot are dropped, since the time
    // is zeroed below.
    for (size_t i = 0; i < count && due > 0; ++i) {
        if (mLive.test(i))
            continue;
        SpawnParticle(int(i));
        --due;
    }
    mEmissionTime = 0.0f;
}

void PuffSystem::Draw(WorldSprite& sprite)
{
    // One run of quads: a draw each would lock the buffers once a puff.
    const Vector3 viewer = SpecialFX::ViewerPosition(*mBattle);
    WorldSprite::StartRun();
    for (const Particle& particle : mPool) {
        if (!particle.mSpawned || particle.mPosition.x < 0.0f || particle.mPosition.y < 0.0f)
            continue;
        sprite.QueueAtTime(viewer - particle.mPosition, particle.mPosition, particle.mAge, particle.mSpin);
    }
    sprite.DrawRun(true);
}

void PuffSystem::DrawColored(WorldSprite& sprite, Color start, Color end)
{
    const Vector3 viewer = SpecialFX::ViewerPosition(*mBattle);
    WorldSprite::StartRun();
    const uint32_t a = start.GetValue();
    const uint32_t b = end.GetValue();
    for (const Particle& particle : mPool) {
        if (!particle.mSpawned || particle.mPosition.x < 0.0f || particle.mPosition.y < 0.0f)
            continue;
        // A retired puff still comes through here with an age past its lifetime, so the clamp
        // holds it at the end colour. A lifetime of 0 counts as fully aged, which avoids the
        // division.
        float t = particle.mLifetime > 0.0f ? particle.mAge / particle.mLifetime : 1.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const Color colour(MixChannel(int(a >> 16 & 0xFF), int(b >> 16 & 0xFF), t),
                           MixChannel(int(a >> 8 & 0xFF), int(b >> 8 & 0xFF), t),
                           MixChannel(int(a & 0xFF), int(b & 0xFF), t), 255);
        sprite.QueueColored(viewer - particle.mPosition, particle.mPosition, colour, particle.mAge, particle.mSpin);
    }
    sprite.DrawRun(false);
}

// ---- Spawn rules ----

bool BoxPuffSystem::InitBox(int poolSize, float rate, const Matrix& transform, const Vector3& centre,
                            const Vector3& extent)
{
    mCentre = centre;
    mExtent = extent;
    return Init(poolSize, rate, transform);
}

Vector3 BoxPuffSystem::PointInBox() const
{
    LaggedFibonacciRandom& random = LocalRandom();
    // Separate statements fix the order of the random draws, which C++ leaves open for constructor
    // arguments. The extent is a full size, so half of it goes to each side.
    const float x = random.Around(mCentre.x, mExtent.x * 0.5f * mSpread.x);
    const float y = random.Around(mCentre.y, mExtent.y * 0.5f * mSpread.y);
    const float z = random.Around(mCentre.z, mExtent.z * 0.5f * mSpread.z);
    return Vector3(x, y, z);
}

void BoxPuffSystem::SpawnParticle(int index)
{
    const Vector3 point = PointInBox();
    // Speed grows with the distance from the centre. The velocity is taken before the transform
    // and then only rotated, so the emitter's translation stays out of it.
    const Vector3 velocity = (point - mCentre) * SpeedFactor();
    FinishSpawn(index, mTransform.TransformPoint(point), mTransform.RotateVector(velocity));
}

bool SmokePuffSystem::InitSmoke(int poolSize, float rate, const Matrix& transform, const Vector3& centre,
                                const Vector3& extent, const Vector3& direction)
{
    mDirection = direction;
    return InitBox(poolSize, rate, transform, centre, extent);
}

void SmokePuffSystem::SpawnParticle(int index)
{
    // The box is relative to the emitter here and mTransform is not applied. The direction is the
    // one given to the latest running Update, which replaces the one from InitSmoke.
    const Vector3 point = mEmitter + PointInBox();
    FinishSpawn(index, point, mDirection * SpeedFactor());
}

bool TrailPuffSystem::InitTrail(int poolSize, float rate, const Matrix& transform, const Vector3& offset,
                                const Vector3& direction, float angleDegrees)
{
    mCentre = offset;
    mDirection = direction;
    mAngle = angleDegrees * kDegreesToRadians;
    return Init(poolSize, rate, transform);
}

void TrailPuffSystem::SpawnParticle(int index)
{
    FinishSpawn(index, mEmitter + mCentre, mDirection * SpeedFactor());
}
