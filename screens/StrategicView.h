// The two-dimensional strategic map of the battle.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/GameApp.h"
#include "core/Vector3.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"

// One icon of the map: where it was projected on the screen and whose it is.
struct StrategicMark {
    float mScreenX = 0.0f;
    float mScreenY = 0.0f;
    float mDepth = 0.0f;
    Vector3 mLastPosition;
    ObjectId mId = kNoObjectId;
    float mAlpha = 0.0f;
};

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
    // The id of the unit mark nearest the click (within 10 pixels each way; the earlier mark on a
    // tie); -1 when none is near, 0 without an object manager.
    int32_t PickNearestUnit(int x, int y) const
    {
        if (gGameApp.mObjectManager == nullptr)
            return 0;
        int32_t nearest = -1;
        float best = 0.0f;
        for (const StrategicMark& mark : mUnitMarks) {
            const float dx = std::abs(mark.mScreenX - float(x));
            const float dy = std::abs(mark.mScreenY - float(y));
            if (!(dx < 10.0f && dy < 10.0f))
                continue;
            if (nearest == -1 || dx + dy < best) {
                nearest = int32_t(mark.mId);
                best = dx + dy;
            }
        }
        return nearest;
    }
    // The platoon whose mark is under the click; null for anything else.
    GameObject* GetObjectAtClick(int x, int y) const
    {
        const int32_t id = PickNearestUnit(x, y);
        GameObject* object = gGameApp.mObjectManager != nullptr && id != -1
                                 ? gGameApp.mObjectManager->FindObject(ObjectId(id))
                                 : nullptr;
        return object != nullptr && object->HasKind(kKindUnit) ? object : nullptr;
    }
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
    // The platoons' marks, which the map's update fills and the picks search.
    std::vector<StrategicMark> mUnitMarks;
};
