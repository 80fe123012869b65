// The local player's viewpoint object: camera position, view and motion, and the platoon it follows.
#pragma once

#include <cstdint>
#include <new>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/PhysicalObject.h"

// Made by the arbiter for the local force; the application keeps it, the object manager knows it
// by its id. Not in the class factory table.
class Observer : public PhysicalObject {
public:
    static constexpr float kDefaultMinHeight = 5.0f;
    static constexpr float kDefaultMaxHeight = 200.0f;

    Observer()
    {
        mKindBits |= kKindObserver;
        // The camera is no body: nothing collides with it and it does not fall.
        mCollisionFlags = 0;
        mCanFall = false;
        mClampToGround = false;
        mTiltToGround = false;
        mVisualParam = (mMinHeight + mMaxHeight) * 0.5f;
    }
    GameObject* Clone() const override { return new (std::nothrow) Observer(*this); }

    // Clears the turn and circling rates and the free motion.
    void StopMotion() { ++mStops; }

    // Aims the camera at the object; the camera motion comes with the observer's own code.
    void LookAt(const GameObject* object)
    {
        if (object != nullptr)
            mLookAtId = object->mId;
    }
    // Follows the object from now on (null: stops following).
    void Follow(const GameObject* object)
    {
        mFollowing = object != nullptr ? 1 : 0;
        mFollowedId = object != nullptr ? object->mId : kNoObjectId;
        mFollowTimer = 0.0f;
    }
    // The followed object's id; none while not following.
    ObjectId GetFollowedId() const { return mFollowing != 0 ? mFollowedId : kNoObjectId; }

    // The rectangle the camera stays in (the terrain's world rectangle).
    void SetBounds(const Vector2& minimum, const Vector2& maximum)
    {
        mBoundsMin = minimum;
        mBoundsMax = maximum;
    }
    void SetMinHeight(float height) { mMinHeight = height; }
    void SetMaxHeight(float height) { mMaxHeight = height; }

    // Camera position relative to the followed platoon, in world axes (z is the height).
    Vector3 mFollowOffset{-75.0f, 0.0f, 30.0f};
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    float mMinHeight = kDefaultMinHeight;
    float mMaxHeight = kDefaultMaxHeight;
    float mHeadingX = 1.0f;
    float mHeadingY = 0.0f;
    int mStops = 0;
    // Set with the 20-degree field of view; chooses the nearer detail distances.
    bool mZoomed = false;
    uint8_t mFollowing = 0;
    ObjectId mFollowedId = kNoObjectId;
    // The free-flight timing values; the second is cleared when following starts.
    float mFlightTime = 2.0f;
    float mFollowTimer = 0.0f;
    ObjectId mLookAtId = kNoObjectId;
};
