/*
 * Draws two kinds of muzzle flash. The plain one plays a sprite at the position it was given; the
 * machine gun's looks its weapon up by id at each Animate and moves to that weapon's muzzle, which
 * Draw then uses. The link is the weapon id, which arrives through SetProperty.
 */
#include "effects/MuzzleFlash.h"

#include <new>

#include "effects/MachineGunMuzzleFlash.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "world/GameServices.h"

MuzzleFlash::MuzzleFlash()
{
    mScale = Vector3(10.0f, 10.0f, 10.0f);
    mSprite.Initialize("tankmuzzleflash-group1.tga", mScale);
    mSprite.SetAnimation(1.0f, 3, 3, false);
}

GameObject* MuzzleFlash::Clone() const
{
    return new (std::nothrow) MuzzleFlash(*this);
}

int MuzzleFlash::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (symbol == RoundSymbol::kShooter) {
        uint32_t id = 0;
        // An argument of the wrong type is reported through IgnoreMessage and leaves the current
        // weapon id unchanged.
        if (!a.ReadUnsigned(id))
            return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mWeaponId = id;
        return 1;
    }
    const int handled = SpecialFX::SetProperty(symbol, a, b);
    // The base class handles the message first, so mScale already holds the new value; the sprite
    // keeps its own size and has to be told.
    if (symbol == ObjectSymbol::kScale && handled != 0)
        mSprite.SetSize(mScale);
    return handled;
}

void MuzzleFlash::Animate(float dt)
{
    mSprite.Animate(dt);
}

void MuzzleFlash::Draw(int pass)
{
    if ((pass & kEffectPass) == 0)
        return;
    BeginEffectDraw(mSprite.GetMaterial());
    mSprite.Draw(ViewDirection(GetBattle()), mPosition);
    EndEffectDraw();
}

// ---- Machine gun ----

MachineGunMuzzleFlash::MachineGunMuzzleFlash()
{
    mStar.Initialize("mgflash3.tga", Vector3(6.0f, 6.0f, 0.0f));
    mLongFlash1.Initialize("mgflash1.tga", Vector3(10.0f, 4.0f, 0.0f));
    mLongFlash2.Initialize("mgflash2.tga", Vector3(10.0f, 4.0f, 0.0f));
    for (WorldSprite* sprite : {&mStar, &mLongFlash1, &mLongFlash2})
        sprite->SetAnimation(3.0f, 1, 1, false);
}

GameObject* MachineGunMuzzleFlash::Clone() const
{
    return new (std::nothrow) MachineGunMuzzleFlash(*this);
}

void MachineGunMuzzleFlash::Animate(float dt)
{
    for (WorldSprite* sprite : {&mStar, &mLongFlash1, &mLongFlash2})
        sprite->Animate(dt);
    const ObjectManager* objects = GetBattle().Objects();
    const GameObject* found = objects != nullptr ? objects->FindObject(mWeaponId) : nullptr;
    // The kind test is what makes the static_cast below valid. When weapon, muzzle or owner is not
    // found, the flash keeps its last place and orientation.
    if (found == nullptr || !found->HasKind(kKindWeapon))
        return;
    const auto* weapon = static_cast<const Weapon*>(found);
    Vector3 point;
    Quat turn;
    if (!weapon->GetMuzzleTransform(point, turn))
        return;
    // The muzzle is given on the owner's kit: it follows the owner into the world.
    const GameObject* owner = objects->FindActor(weapon->mOwnerId);
    if (owner == nullptr)
        return;
    // Scaled on the owner's axes before the rotation: a muzzle at x = 2 on an owner of scale 3
    // lies 6 units along the owner's x axis.
    const Vector3 scaled(point.x * owner->mScale.x, point.y * owner->mScale.y, point.z * owner->mScale.z);
    mPosition = owner->mPosition + owner->mOrientation.Rotate(scaled);
    mOrientation = owner->mOrientation * turn;
}

void MachineGunMuzzleFlash::Draw(int pass)
{
    if ((pass & kEffectPass) == 0)
        return;
    const Vector3 forward = mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 side = mOrientation.Rotate(Vector3(0.0f, 1.0f, 0.0f));
    BeginEffectDraw(mStar.GetMaterial());
    mStar.Draw(forward, mPosition);
    mStar.Draw(-forward, mPosition);
    // The long flashes face opposite sides, so one is seen from the left and one from the right;
    // both sit slightly ahead of the star.
    mLongFlash1.Draw(-side, mPosition + forward);
    mLongFlash2.Draw(side, mPosition + forward);
    EndEffectDraw();
}
