// The terrain of the loaded mission: heights, projection, fog and the containment sets.
#pragma once

#include "core/ContainmentInfo.h"
#include "core/Vector3.h"

class TerrainEngine {
public:
    TerrainEngine() = default;
    virtual ~TerrainEngine() = default;

    void SetProjection(float fieldOfView, float, float, float farDistance)
    {
        mFieldOfView = fieldOfView;
        mFarDistance = farDistance;
    }
    void SetView(const Vector3& position) { mViewPosition = position; }
    void Animate(float dt) { mAnimatedTime += dt; }
    int Draw() { return 0; }

    float mFieldOfView = 60.0f;
    float mFarDistance = 1000.0f;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;
    float mAnimatedTime = 0.0f;
    Vector3 mViewPosition;
    ContainmentInfo mLandContainment;
    ContainmentInfo mAirContainment;
};
