/*
 * Start sizes and launches the spark, Animate ages and moves it until it expires, and Draw shows
 * it in the effect pass, so Start must come before the first draw.
 */
#include "effects/ImpactEffect.h"

#include <new>

#include "effects/PuffSystem.h"

GameObject* ImpactEffect::Clone() const
{
    return new (std::nothrow) ImpactEffect(*this);
}

void ImpactEffect::Start(float scale, const Vector3& velocity)
{
    const float size = 5.0f * scale;
    mSprite.Initialize("mgimpactgroup1.tga", Vector3(size, size, size));
    mSprite.SetAnimation(kDuration, 2, 2, false);
    mAge = 0.0f;
    mVelocity = velocity;
}

void ImpactEffect::Animate(float dt)
{
    mAge += dt;
    mPosition += mVelocity * dt;
    mSprite.Animate(dt);
    if (mAge > kDuration)
        ExpireNow();
}

void ImpactEffect::Draw(int pass)
{
    if ((pass & kEffectPass) == 0 || mAge > kDuration)
        return;
    BeginEffectDraw(mSprite.GetMaterial());
    // A new random angle is drawn on each call, so the spark flickers from frame to frame.
    mSprite.DrawRotated(ViewDirection(GetBattle()), mPosition, LocalRandom().Range(0.0f, 3.14f));
    EndEffectDraw();
}
