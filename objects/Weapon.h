// Weapon: a gun or launcher mounted on an actor; so far its place in the class tree and the
// fields its vehicle and the damage code use.
#pragma once

#include <cstdint>
#include <new>

#include "objects/GameObject.h"

class Weapon : public GameObject {
public:
    // Kinds.
    static constexpr uint32_t kShell = 0;
    static constexpr uint32_t kDirectFire = 3;

    // A template never acts: the vehicle sets mInitialized when it attaches the weapon.
    Weapon()
    {
        mKindBits |= kKindWeapon;
        mInitialized = false;
    }
    GameObject* Clone() const override { return new (std::nothrow) Weapon(*this); }

    // Whether the point lies within the weapon's ranges from its owner.
    bool CanReach(const Vector3& point) const;

    // Handed to each round (property 21); a direct-fire weapon's second value is its damage.
    uint32_t mProjectileValue1 = 0;
    uint32_t mProjectileValue2 = 0;
    String mEmittorName{"Muzzle Tip"};
    String mRotatorName{"Turret"};
    String mElevatorName{"Barrel"};
    uint32_t mKind = kShell;
    float mMuzzleFlashScale = 1.0f;
    // Yaw and pitch the turret and barrel slew to.
    float mTurretTarget = 0.0f;
    float mBarrelTarget = 0.0f;
    uint32_t mMaxRange = 1000;
    uint32_t mMinRange = 0;
    bool mDependsOnMain = true;
    bool mFollowsMain = true;
    ObjectId mOwnerId = kNoObjectId;
};
