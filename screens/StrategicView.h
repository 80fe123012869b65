// The two-dimensional strategic map of the battle.
#pragma once

#include <cstdint>

#include "core/Vector3.h"

class GameObject;

class StrategicView {
public:
    StrategicView() = default;
    virtual ~StrategicView() = default;

    void Update(float dt, int) { mUpdatedTime += dt; }
    // Draws the map in the mode asked for (0 game view, 1 and 3 placement panels, 2 full screen).
    void Render(int mode) { mMode = uint32_t(mode); }
    void Reset() {}
    // Sets up the map's grid from the terrain's map size; counted until the map is drawn.
    void SetUpGrid() { ++mGridSetUps; }
    // Builds the map's background material; counted until the map is drawn.
    void LoadBackground() { ++mBackgroundLoads; }

    // Radians per second of turning and tilting, set by the keys and the screen edges.
    void SetRotationRate(float rate) { mYawRate = rate; }
    void SetTiltRate(float rate) { mTiltRate = rate; }
    void StopRotation() { mYawRate = 0.0f; }
    void StopTilt() { mTiltRate = 0.0f; }
    // The platoon under a click; null until the map draws its marks.
    GameObject* GetObjectAtClick(int, int) const { return nullptr; }
    // The world point under a click; false until the map has its relief.
    bool GetWorldPositionFromClick(Vector3&, int, int) const { return false; }

    float mYawRate = 0.0f;
    float mTiltRate = 0.0f;
    // The debug console's switches: the scaled placement and the two region outlines.
    bool mPlacementFlag = true;
    bool mPerspective = true;
    bool mShowRegionsA = false;
    bool mShowRegionsB = false;
    float mYaw = 0.0f;
    float mUpdatedTime = 0.0f;
    int mGridSetUps = 0;
    int mBackgroundLoads = 0;
    // The mode of the last drawing.
    uint32_t mMode = 0;
};
