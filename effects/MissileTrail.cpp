/*
 * Pulses two glow sprites while the trail has no lifetime and feeds a system of smoke puffs. Once
 * a lifetime is set, the glow is neither animated nor drawn and puff release stops, while the
 * puffs already out go on being updated and drawn.
 */
#include "effects/MissileTrail.h"

#include <cmath>
#include <new>

MissileTrail::MissileTrail()
{
    mGlow.Initialize("light_star.tga", Vector3(30.0f, 30.0f, 30.0f));
    mGlowTurned.Initialize("light_star_rot.tga", Vector3(30.0f, 30.0f, 30.0f));
    mGlow.SetAnimation(2.0f, 1, 1, false);
    mGlowTurned.SetAnimation(2.0f, 1, 1, false);
    mSmoke.Initialize("smoke1-group.tga", Vector3(25.0f, 25.0f, 25.0f));
    mSmoke.SetAnimation(2.0f, 4, 4, false);
    BuildPuffs();
}

MissileTrail::MissileTrail(const MissileTrail& other)
    : SpecialFX(other), mGlow(other.mGlow), mGlowTurned(other.mGlowTurned), mSmoke(other.mSmoke),
      mGlowTime(other.mGlowTime)
{
    BuildPuffs();
}

GameObject* MissileTrail::Clone() const
{
    return new (std::nothrow) MissileTrail(*this);
}

void MissileTrail::BuildPuffs()
{
    auto puffs = std::make_unique<TrailPuffSystem>(GetBattle());
    // On failure mPuffs stays null, so each use of it is guarded and the trail runs without smoke.
    if (!puffs->InitTrail(75, 15.0f, Matrix(), Vector3(), Vector3(), 30.0f))
        return;
    // The puffs stay where they are released.
    puffs->SetSpeed(0.0f, 0.0f);
    puffs->SetParticleLifetime(2.0f);
    puffs->Start();
    mPuffs = std::move(puffs);
}

void MissileTrail::Animate(float dt)
{
    mGlowTime += dt;
    // Attached to its missile the trail has no lifetime; the missile gives it one when it goes.
    if (!(mLifetime > 0.0f)) {
        // The size swings between 60 and 0: 60 at time 0, nothing at about 0.52 s, and 60 again at
        // about 1.05 s.
        const float size = (std::cos(6.0f * mGlowTime) + 1.0f) * 30.0f;
        mGlow.SetSize(Vector3(size, size, size));
        mGlowTurned.SetSize(Vector3(size, size, size));
        mGlow.Animate(dt);
        mGlowTurned.Animate(dt);
    } else if (mPuffs != nullptr) {
        mPuffs->SetRate(0.0f);
    }
    // Still updated at rate zero so that released puffs can age; the direction passed is the
    // trail's own x axis.
    if (mPuffs != nullptr)
        mPuffs->Update(dt, mPosition, mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f)));
}

void MissileTrail::Draw(int pass)
{
    if ((pass & kEffectPass) == 0)
        return;
    BeginEffectDraw(mGlow.GetMaterial());
    if (!(mLifetime > 0.0f)) {
        const Vector3 view = ViewDirection(GetBattle());
        mGlow.Draw(view, mPosition);
        mGlowTurned.Draw(view, mPosition);
    }
    if (mPuffs != nullptr)
        mPuffs->Draw(mSmoke);
    EndEffectDraw();
}
