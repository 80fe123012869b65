// The terrain atlas: the map's quadrant file, its shape, heights, ground types and the cache of nine quadrants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileName.h"
#include "core/Polygon.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "world/QuadrantFile.h"

class TerrainAtlas {
public:
    static constexpr int kSlotCount = 9;
    static constexpr int kTableSide = 64;
    static constexpr int16_t kFreeSlot = 9999;
    static constexpr int kQuadrantSamples = 64;
    static constexpr float kQuadrantWorldSize = 1024.0f;
    static constexpr float kGroundTypeCellSize = 32.0f;
    // The largest legal quadrant file, unpacked, fits easily.
    static constexpr size_t kMaxUnpackedBytes = size_t(512) << 20;

    TerrainAtlas();
    ~TerrainAtlas();
    TerrainAtlas(const TerrainAtlas&) = delete;
    TerrainAtlas& operator=(const TerrainAtlas&) = delete;

    // Opens the quadrant file at path (a relative game path; ".." and absolute paths are
    // refused), or unpacks the ".tgz" beside it into a temporary file of our own, and checks the
    // map's shape. The ground-type map holds side x side bytes, rows from the highest y down;
    // empty for none. 0 on success, 1 on failure (logged; nothing is left open).
    int Init(const char* path, std::vector<uint8_t> groundTypes = {}, int groundTypeSide = 0);
    // The shape test of Init on a map's sample counts in x and y, logging why it fails.
    static bool CheckMapShape(int samplesX, int samplesY);

    // Moves the cache window to the position; slotRecords gets each slot's record and newFlags 1
    // for the slots loaded now, 0 for the others. True when any quadrant was loaded.
    bool Update(const Vector3& position, const uint8_t* slotRecords[kSlotCount], uint8_t newFlags[kSlotCount]);

    float GetHeight(const Vector3& point) const;
    // The world position of one height sample (column and row 0 to 64) of quadrant index
    // b x quadrants per row + a; false, nothing read, outside the grid or the map.
    bool GetGridVertex(Vector3& out, int column, int row, int quadrant) const;
    void GetNormal(const Vector3& point, Vector3& normal) const;
    // The ground type under the point, 0 without a ground-type map and 255 where the map holds none.
    uint8_t GetGroundType(const Vector3& point) const;
    // The quadrant index along one axis of a world coordinate.
    int16_t CellIndex(float coordinate) const;
    void GetCameraQuadrant(int& a, int& b) const;
    // -1 outside the map or when not cached.
    int GetSlot(int a, int b) const;
    bool IsCached(int a, int b) const;
    void GetSlotQuadrant(int slot, int& a, int& b) const;

    // A path from start to goal inside the air (air) or land legal areas, appended to path; without
    // legal areas the straight line. False when the goal cannot be reached (the path then ends
    // where the search stopped); on success the path's length is recomputed.
    bool FindLegalAreaPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air);

    // Deletes the unpacked temporary file, when there is one.
    void Close();

    bool IsInitialized() const { return mInitialized != 0; }
    QuadrantFile* GetQuadrantFile() { return mQuadrantFile.get(); }
    const QuadrantFile* GetQuadrantFile() const { return mQuadrantFile.get(); }
    int GetQuadrantsPerSide() const { return mQuadrantsPerSide; }
    int GetSide() const { return mSide; }
    int GetWorldSize() const { return mWorldSize; }
    // The unpacked file's name while there is one, else empty.
    const std::string& GetTemporaryFileName() const { return mTemporaryFileName; }

private:
    void ResetCache();
    // The cache block's centre quadrant along one axis: one quadrant in from each edge, so that
    // the block lies inside the map (on a map narrower than the block, inside the map).
    int CentreQuadrant(int quadrant) const;
    // The slot table's index of quadrant (a, b); -1 outside the map or the table.
    int TableIndex(int a, int b) const;
    // Closes the quadrant file and deletes the temporary file.
    void Release();
    bool Unpack(const FileName& packed);

    int16_t mSlotTable[kTableSide * kTableSide];
    int16_t mSlotA[kSlotCount];
    int16_t mSlotB[kSlotCount];
    int16_t mFreeSlots[kSlotCount];
    int32_t mInitialized = 0;
    int16_t mFreeCount = kSlotCount;
    int32_t mWorldSize = 0;
    int32_t mQuadrantsPerSide = 0;
    int32_t mSide = 0;
    Vector3 mCameraPosition;
    std::unique_ptr<QuadrantFile> mQuadrantFile;
    std::vector<uint8_t> mGroundTypes;
    int32_t mGroundTypeSide = 0;
    float mCameraMinX = 1024.0f;
    float mCameraMinY = 1024.0f;
    float mCameraMaxX = 1024.0f;
    float mCameraMaxY = 1024.0f;
    // A host path of a file this atlas created; only that file is ever deleted.
    std::string mTemporaryFileName;
};
