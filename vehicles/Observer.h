// The local player's viewpoint object: camera position, view and motion, and the platoon it follows.
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "objects/GameObject.h"

class Observer {
public:
    Observer() = default;
    virtual ~Observer() = default;

    // Clears the turn and circling rates and the free motion.
    void StopMotion() { ++mStops; }
    const Vector3& GetPosition() const { return mPosition; }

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
        mFollowOffset = 0.0f;
    }
    // The followed object's id; none while not following.
    ObjectId GetFollowedId() const { return mFollowing != 0 ? mFollowedId : kNoObjectId; }

    Vector3 mPosition;
    float mHeadingX = 1.0f;
    float mHeadingY = 0.0f;
    int mStops = 0;
    // Set with the 20-degree field of view; chooses the nearer detail distances.
    bool mZoomed = false;
    uint8_t mFollowing = 0;
    ObjectId mFollowedId = kNoObjectId;
    float mFollowOffset = 0.0f;
    ObjectId mLookAtId = kNoObjectId;
};
