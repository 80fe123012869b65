// The quadrant file: a map's height records, legal-area sets, water level and water patches, read into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/ContainmentInfo.h"
#include "core/DynamicArray.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "platform/WinTypes.h"

// Where a water patch is drawn and which of the three water bands draws it.
struct WaterPatch {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t band = 0;
};

class WaterPatchList {
public:
    static constexpr int kBandCount = 3;
    // Bytes of one patch in a file: x, y, band.
    static constexpr int kPatchBytes = 9;

    WaterPatchList() : mPatches(1) {}

    int GetCount() const { return mPatches.GetSize(); }
    const WaterPatch& Get(int index) const { return mPatches.At(index); }
    void Append(const WaterPatch& patch) { mPatches.Append(patch); }

    // An i32 count, then the patches; a count below 1 reads none. A count the bytes left cannot
    // hold, or a short read, fails (logged) and leaves the list as it was. A patch with a band
    // other than 0, 1 or 2, or a position that is not finite, is dropped; droppedBand and
    // droppedPosition are raised when that happens.
    bool Read(std::istream& in, bool& droppedBand, bool& droppedPosition);

private:
    DynamicArray<WaterPatch> mPatches;
};

// A quadrant's record as held in memory: of the file's record, only the parts the game reads (its
// origin and its heights), so that the largest map holds 17 MB instead of the file's 248.
class QuadrantRecord {
public:
    static constexpr int kHeightsSide = 65;
    // Where the parts lie in a record of the file.
    static constexpr int kFileOriginOffset = 0;
    static constexpr int kFileHeightsOffset = 43700;
    // Where they lie in the record held.
    static constexpr int kHeightsOffset = 8;
    static constexpr int kBytes = kHeightsOffset + kHeightsSide * kHeightsSide;

    explicit QuadrantRecord(const uint8_t* bytes) : mBytes(bytes) {}
    bool IsValid() const { return mBytes != nullptr; }
    // World x and y of the quadrant's first sample.
    Vector2 GetOrigin() const;
    // The stored byte at sample column and row, each 0 to 64; the height is twice it.
    uint8_t GetHeightByte(int column, int row) const { return mBytes[kHeightsOffset + row * kHeightsSide + column]; }

private:
    const uint8_t* mBytes;
};

class QuadrantFile {
public:
    static constexpr int kHeaderWords = 31;
    static constexpr size_t kHeaderBytes = 124;
    static constexpr int kQuadrantSize = 64;
    static constexpr int kRecordSize = 60604;
    static constexpr float kVersion = 1.2f;
    static constexpr int kMinQuadrants = 3;
    static constexpr int kMaxQuadrants = 64;
    static constexpr float kQuadrantWorldSize = 1024.0f;
    // Room allowed for the arrays after the records (legal areas and water patches) when a file's
    // size is judged by its header alone: maps hold a few kilobytes of them.
    static constexpr uint64_t kMaxArrayBytes = uint64_t(32) << 20;

    QuadrantFile();
    ~QuadrantFile();
    QuadrantFile(const QuadrantFile&) = delete;
    QuadrantFile& operator=(const QuadrantFile&) = delete;

    // Reads what the game uses of the file into memory and closes it, so that a file changed or
    // cut short on disk later cannot reach the map; a file that fails any check, or cannot be
    // read whole, is logged and leaves nothing open or held.
    bool Open(const char* path);
    void Close(bool clearSets);
    bool IsOpen() const { return mOpen != 0 && mInvalid == 0; }
    // The most bytes a file starting with this header (kHeaderBytes) can rightly hold: its
    // records and kMaxArrayBytes. False, logged as Open logs it, for a header Open refuses.
    static bool SizeFromHeader(const uint8_t* header, uint64_t& bytes);

    // Record of quadrant (a, b), a along x and b along y, each clamped into the map, for
    // QuadrantRecord; null when no file is open.
    const uint8_t* GetRecord(int a, int b) const;
    // Water patches of quadrant index b x quadrants per row + a; null when out of range or closed.
    const WaterPatchList* GetWaterPatches(int index) const;

    float GetHeight(float x, float y) const;
    float GetHeight(const Vector3& point) const { return GetHeight(point.x, point.y); }
    void GetNormal(float x, float y, Vector3& normal) const;
    void GetNormal(const Vector3& point, Vector3& normal) const { GetNormal(point.x, point.y, normal); }

    // The two legal-area sets: air movement first in the file, land movement second. Empty when
    // no file is open.
    ContainmentInfo& GetAirContainment() { return mAirContainment; }
    const ContainmentInfo& GetAirContainment() const { return mAirContainment; }
    ContainmentInfo& GetLandContainment() { return mLandContainment; }
    const ContainmentInfo& GetLandContainment() const { return mLandContainment; }

    // Height of the water surface; below 0 when the map has none.
    float GetWaterLevel() const { return mWaterLevel; }
    float GetWorldSize() const { return mWorldSize; }
    int GetQuadrantsPerRow() const { return mQuadrantsPerRow; }
    int GetRows() const { return mRows; }
    int GetSamplesPerRow() const { return mSamplesPerRow; }
    int GetSamplesPerColumn() const { return mSamplesPerColumn; }
    uint32_t GetHeaderWord(int index) const { return index >= 0 && index < kHeaderWords ? mHeader[index] : 0; }

private:
    static bool CheckHeader(const uint32_t (&header)[kHeaderWords]);
    // The records, each cut down to its QuadrantRecord form, from the file's position on.
    bool ReadRecords(HANDLE file);
    // The arrays after the records: the rest of the file, of `bytes` bytes.
    bool ReadArrays(HANDLE file, uint64_t bytes);
    // Heights of the quadrant under (x, y), a and b clamped into the map.
    const uint8_t* RecordAt(float x, float y, int& a, int& b) const;

    uint32_t mHeader[kHeaderWords] = {};
    std::unique_ptr<uint8_t[]> mRecords;
    float mWaterLevel = -1.0f;
    ContainmentInfo mAirContainment;
    ContainmentInfo mLandContainment;
    std::unique_ptr<WaterPatchList[]> mWaterPatches;
    float mWorldSize = 0.0f;
    uint8_t mOpen = 0;
    uint8_t mInvalid = 1;
    int32_t mQuadrantsPerRow = 0;
    int32_t mRows = 0;
    int32_t mSamplesPerColumn = 0;
    int32_t mSamplesPerRow = 0;
};
