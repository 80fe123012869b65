/*
 * Advances one sprite's animation in Animate and draws it turned to the view at the object's
 * position, in the effect pass only; nothing here ends the effect.
 */
#include "effects/Explosion.h"

#include <new>

Explosion::Explosion()
{
    mSprite.Initialize("explosion.tga", Vector3(40.0f, 40.0f, 40.0f));
    mSprite.SetAnimation(1.0f, 3, 3, false);
}

GameObject* Explosion::Clone() const
{
    return new (std::nothrow) Explosion(*this);
}

void Explosion::Animate(float dt)
{
    mSprite.Animate(dt);
}

void Explosion::Draw(int pass)
{
    if ((pass & kEffectPass) == 0)
        return;
    BeginEffectDraw(mSprite.GetMaterial());
    mSprite.Draw(ViewDirection(GetBattle()), mPosition);
    EndEffectDraw();
}
