// The local player's viewpoint object: camera position, view and motion.
#pragma once

#include "core/Vector3.h"

class Observer {
public:
    Observer() = default;
    virtual ~Observer() = default;

    // Clears the turn and circling rates and the free motion.
    void StopMotion() { ++mStops; }
    const Vector3& GetPosition() const { return mPosition; }

    Vector3 mPosition;
    float mHeadingX = 1.0f;
    float mHeadingY = 0.0f;
    int mStops = 0;
    // Set with the 20-degree field of view; chooses the nearer detail distances.
    bool mZoomed = false;
};
