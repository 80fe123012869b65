// Projectile: a round in flight; so far its place in the class tree and the properties its weapon
// or minefield sets, which the damage code reads.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Projectile : public GameObject {
public:
    static constexpr int32_t kSymbolValues = 21;
    static constexpr int32_t kSymbolShooter = 22;
    static constexpr int32_t kSymbolTargetObject = 38;
    static constexpr int32_t kSymbolTargetGround = 39;
    static constexpr int32_t kSymbolClearTarget = 40;

    Projectile() { mKindBits |= kKindProjectile; }
    GameObject* Clone() const override { return new (std::nothrow) Projectile(*this); }

    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        switch (symbol) {
        case kSymbolValues: {
            uint32_t first = 0;
            uint32_t second = 0;
            if (!a.ReadUnsigned(first) || !b.ReadUnsigned(second))
                return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
            mProjectileValue1 = first;
            mProjectileValue2 = second;
            return 1;
        }
        case kSymbolShooter: {
            uint32_t id = 0;
            if (!a.ReadUnsigned(id))
                return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
            mShooterId = id;
            return 1;
        }
        case kSymbolTargetObject: {
            uint32_t id = 0;
            if (!a.ReadUnsigned(id))
                return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
            mTargetId = id;
            mHasGroundTarget = false;
            mAimOffset = b.GetVector3() != nullptr ? *b.GetVector3() : Vector3();
            return 1;
        }
        case kSymbolTargetGround: {
            const Vector3* point = a.GetVector3();
            if (point == nullptr)
                return IgnoreMessage(symbol, MessageArg::kVector3, a);
            mTargetId = kNoObjectId;
            mHasGroundTarget = true;
            mTargetPoint = *point;
            mAimOffset = b.GetVector3() != nullptr ? *b.GetVector3() : Vector3();
            return 1;
        }
        case kSymbolClearTarget:
            mTargetId = kNoObjectId;
            mHasGroundTarget = false;
            return 1;
        default: return GameObject::SetProperty(symbol, a, b);
        }
    }

    // The two values its weapon handed it; the second is the damage at the target.
    uint32_t mProjectileValue1 = 0;
    uint32_t mProjectileValue2 = 0;
    // The weapon that fired it.
    ObjectId mShooterId = kNoObjectId;
    // What it flies at, and the miss it carries.
    ObjectId mTargetId = kNoObjectId;
    bool mHasGroundTarget = false;
    Vector3 mTargetPoint;
    Vector3 mAimOffset;
};
