// The terrain of the loaded mission: heights, projection, fog and the containment sets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "platform/Files.h"
#include "world/TerrainAtlas.h"

class Bridge;

// The world's side length in world units (elevation grid width x 16), set by the world-file
// reader; world files store an instance's y from the opposite edge.
inline uint32_t WorldExtent = 0;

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

    // The cell of the visibility grid under a ground point is marked. Flat stand-in: a byte grid
    // of mCellGridWidth square cells, cell = (coordinate - origin) x scale, truncated.
    bool IsCellVisible(const Vector2& point) const
    {
        const float fx = (point.x - mCellGridOrigin.x) * mCellGridScale;
        const float fy = (point.y - mCellGridOrigin.y) * mCellGridScale;
        // Compared as floats first so a huge coordinate never reaches the integer cast.
        if (!(fx >= 0.0f && fy >= 0.0f && fx < float(mCellGridWidth) && fy < float(mCellGridWidth)))
            return false;
        const size_t index = size_t(int32_t(fy)) * size_t(mCellGridWidth) + size_t(int32_t(fx));
        return index < mVisibleCells.size() && mVisibleCells[index] != 0;
    }
    // Ground queries of the physics, the vehicles and the drawing. The stand-in is flat open
    // ground without roads or bridges; the ground queries are virtual so that a terrain can be
    // given another shape.
    // Height of the surface under the x, y point (terrain, bridge deck or swamp).
    virtual float GetSurfaceHeight(const Vector3&) const { return 0.0f; }
    float GetSurfaceHeightAt(const Vector2& point) const { return GetSurfaceHeight(Vector3(point.x, point.y, 0.0f)); }
    // Unit normal of the surface under the x, y point.
    virtual void GetSurfaceNormal(const Vector3&, Vector3& out) const { out = Vector3(0.0f, 0.0f, 1.0f); }
    // 1 on a road, 2 in a swamp or on a bridge, else 0.
    virtual int32_t FindRoadAt(const Vector3&) const { return 0; }
    // The bridge whose span holds the x, y point, or null.
    virtual Bridge* FindBridgeAt(const Vector3&) const { return nullptr; }
    // Where the segment from-to first goes below the ground; false when it stays on or above it.
    // Flat stand-in: the ground is the surface height under the start point.
    bool IntersectRay(const Vector3& from, const Vector3& to, Vector3& hit) const
    {
        const float ground = GetSurfaceHeight(from);
        const float above = from.z - ground;
        if (above < 0.0f) {
            hit = from;
            return true;
        }
        const float below = to.z - ground;
        if (!(below < 0.0f))
            return false;
        const float t = above / (above - below);
        hit = from + (to - from) * t;
        hit.z = ground;
        return true;
    }
    // The map's width and height in world units: the square of the world's side length, which
    // the world-file reader sets; false while it is unknown.
    bool GetMapExtent(float& width, float& height) const
    {
        if (WorldExtent == 0)
            return false;
        width = float(WorldExtent);
        height = float(WorldExtent);
        return true;
    }

    // The rectangle the camera may fly over: the map's extent, (0, 0) to (0, 0) while unknown.
    void GetWorldRect(Vector2& minimum, Vector2& maximum) const
    {
        minimum = Vector2();
        maximum = Vector2();
        GetMapExtent(maximum.x, maximum.y);
    }

    // ---- The pick and the debug console's switches; the terrain's own drawing and lighting
    // give them their effect ----
    // Where the pointer's ray from the camera meets the ground within the far distance.
    bool PickGround(const Vector3& origin, const Vector3& direction, Vector3& point) const
    {
        return IntersectRay(origin, origin + direction * mFarDistance, point);
    }
    // Writes the road network as text to the file, which must be a regular one or new.
    bool DumpRoads(const char* fileName) const
    {
        std::FILE* file = platform::OpenForWriteNoFollow(fileName);
        if (file == nullptr)
            return false;
        const bool written = std::fprintf(file, "Roads: 0\n") > 0;
        return std::fclose(file) == 0 && written;
    }
    void SetSunAzimuth(float azimuth) { mSunAzimuth = azimuth; }
    void SetSunEquatorial(float angle) { mSunEquatorial = angle; }
    void UpdateLighting() { ++mLightingUpdates; }
    void UpdateFrustum() { ++mFrustumUpdates; }
    void ToggleImpLines() { mShowImpLines = !mShowImpLines; }
    void ToggleWaterLines() { mShowWaterLines = !mShowWaterLines; }
    void ToggleFreeze() { mFrozen = !mFrozen; }

    bool mShowGrid = false;
    bool mQuibFlag = false;
    bool mRandomTextures = false;
    bool mShowPickRay = false;
    bool mShowImpLines = false;
    bool mShowWaterLines = false;
    bool mFrozen = false;
    float mAmbient[3] = {0.3f, 0.3f, 0.3f};
    float mDirectional[3] = {0.7f, 0.7f, 0.7f};
    float mSunAzimuth = 0.0f;
    float mSunEquatorial = 0.0f;
    int mLightingUpdates = 0;
    int mFrustumUpdates = 0;

    float mFieldOfView = 60.0f;
    float mFarDistance = 1000.0f;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;
    float mAnimatedTime = 0.0f;
    // From the mission's environment: 0 and 2 load the "-Fall.rsc" resource variants.
    int32_t mSeason = 0;
    Vector2 mCellGridOrigin;
    float mCellGridScale = 1.0f / 32.0f;
    int32_t mCellGridWidth = 0;
    std::vector<uint8_t> mVisibleCells;
    Vector3 mViewPosition;
    // Null until the first terrain load.
    std::unique_ptr<TerrainAtlas> mAtlas;

    // The quadrant file's legal-area sets, air first and land second; an empty set when no file
    // is open.
    ContainmentInfo& GetAirContainment()
    {
        QuadrantFile* file = GetQuadrantFile();
        return file != nullptr ? file->GetAirContainment() : NoContainment();
    }
    ContainmentInfo& GetLandContainment()
    {
        QuadrantFile* file = GetQuadrantFile();
        return file != nullptr ? file->GetLandContainment() : NoContainment();
    }

    // The atlas's legal-area path (a straight line without an atlas); FindLandPath clears the
    // path first.
    bool FindLegalAreaPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air)
    {
        if (mAtlas == nullptr) {
            path.AddPoint(start);
            path.AddPoint(goal);
            path.ComputeLength();
            return true;
        }
        return mAtlas->FindLegalAreaPath(start, goal, path, air);
    }
    bool FindLandPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air)
    {
        path.Clear();
        return FindLegalAreaPath(start, goal, path, air);
    }

private:
    QuadrantFile* GetQuadrantFile()
    {
        QuadrantFile* file = mAtlas != nullptr ? mAtlas->GetQuadrantFile() : nullptr;
        return file != nullptr && file->IsOpen() ? file : nullptr;
    }
    // Handed out while no file is open; emptied each time, so nothing added to it lasts.
    ContainmentInfo& NoContainment()
    {
        mNoContainment.Clear();
        return mNoContainment;
    }

    ContainmentInfo mNoContainment;
};
