// The terrain atlas: resolving and unpacking the quadrant file, the shape checks and the quadrant cache.
#include "world/TerrainAtlas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Clamp.h"
#include "core/DebugLog.h"
#include "core/HuffmanDecoder.h"
#include "core/PathGraph.h"
#include "platform/Files.h"
#include "platform/TempFile.h"

namespace {

// A packed map unpacks to no more than its quadrant header says the file holds, so that a small
// hostile stream cannot fill the disk.
bool CapFromQuadrantHeader(const unsigned char* header, size_t& cap)
{
    uint64_t bytes = 0;
    if (!QuadrantFile::SizeFromHeader(header, bytes))
        return false;
    // The cap is only ever lowered. A header that declares more than the caller's limit leaves
    // that limit in force, and the cast cannot lose bits.
    if (bytes < cap)
        cap = size_t(bytes);
    return true;
}

} // namespace

TerrainAtlas::TerrainAtlas()
{
    // The slot arrays have no initialisers in the class, so they must be filled before any lookup.
    ResetCache();
}

TerrainAtlas::~TerrainAtlas()
{
    Release();
}

void TerrainAtlas::ResetCache()
{
    for (int16_t& slot : mSlotTable)
        slot = -1;
    // The free list is a stack whose valid part is the first mFreeCount entries. A slot is either
    // on it with both coordinates kFreeSlot, or holds a quadrant whose table entry points back to
    // it.
    for (int i = 0; i < kSlotCount; ++i) {
        mSlotA[i] = kFreeSlot;
        mSlotB[i] = kFreeSlot;
        mFreeSlots[i] = int16_t(i);
    }
    mFreeCount = kSlotCount;
}

void TerrainAtlas::Release()
{
    // The quadrant file is closed before Close deletes the temporary file, because an open file
    // can block its own deletion.
    mQuadrantFile.reset();
    Close();
    mInitialized = 0;
    mWorldSize = 0;
    mQuadrantsPerSide = 0;
    mSide = 0;
    mGroundTypes.clear();
    mGroundTypeSide = 0;
    mCameraPosition = Vector3();
    ResetCache();
}

void TerrainAtlas::Close()
{
    // The name doubles as the ownership flag. It stays empty for a map opened directly, so the
    // game's own file is not deleted, and a second call does nothing.
    if (mTemporaryFileName.empty())
        return;
    DeleteFileA(mTemporaryFileName.c_str());
    mTemporaryFileName.clear();
}

bool TerrainAtlas::Unpack(const FileName& packed)
{
    std::FILE* in = platform::OpenForRead(packed.GetText());
    if (in == nullptr) {
        platform::NoteOpenFailure(packed.GetText());
        gDebugLog << "ERROR: cannot read packed terrain " << LogEscapedPath(packed) << '\n';
        gDebugLog.Flush();
        return false;
    }
    std::string name;
    std::FILE* out = platform::CreateTempFile(".tgf", name);
    if (out == nullptr) {
        std::fclose(in);
        DebugLogLine("ERROR: cannot create a temporary file for the unpacked terrain");
        return false;
    }
    // From here on the file is ours: whatever fails, it is deleted.
    mTemporaryFileName = name;
    const HuffmanOutputCheck header{QuadrantFile::kHeaderBytes, &CapFromQuadrantHeader};
    const bool decoded = HuffmanDecodeFile(in, out, kMaxUnpackedBytes, header);
    std::fclose(in);
    // The error flag has to be read before fclose ends the stream. The result of fclose counts as
    // well, since buffered data is written out there and a full disk may show up only then.
    const bool written = std::ferror(out) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!decoded || !written || !closed) {
        gDebugLog << "ERROR: cannot unpack terrain " << LogEscapedPath(packed) << '\n';
        gDebugLog.Flush();
        Close();
        return false;
    }
    return true;
}

bool TerrainAtlas::CheckMapShape(int samplesX, int samplesY)
{
    if (samplesX != samplesY) {
        DebugLogLine("ERROR: map is not square.");
        return false;
    }
    const int side = samplesX;
    // A side of 0 passes this test and is caught as too small below.
    if (side % kQuadrantSamples != 0) {
        gDebugLog << "ERROR: map is not a multiple of quadrant size: " << side << ":" << kQuadrantSamples << '\n';
        gDebugLog.Flush();
        return false;
    }
    const int quadrants = side / kQuadrantSamples;
    // Together the two limits allow sides of 192 to 4096 samples: 4096 makes 64 quadrants and fits
    // the slot table, 4160 would make 65.
    if (quadrants > kTableSide) {
        gDebugLog << "ERROR: map is too big:" << side << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Three quadrants are the least that hold the 3 x 3 cache block.
    if (quadrants < 3) {
        gDebugLog << "ERROR: map is too small:" << side << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

int TerrainAtlas::Init(const char* path, std::vector<uint8_t> groundTypes, int groundTypeSide)
{
    // What was open goes first, with its temporary file.
    Release();
    if (path == nullptr || !FileName::IsDataTreeName(path)) {
        gDebugLog << "ERROR: terrain path refused: " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return 1;
    }
    // The side is checked for sign before it is widened, and the product is taken in 64 bits, so a
    // side of 65536 does not wrap to 0.
    if (!groundTypes.empty() &&
        (groundTypeSide <= 0 || uint64_t(groundTypeSide) * uint64_t(groundTypeSide) != groundTypes.size())) {
        gDebugLog << "ERROR: ground-type map of " << groundTypes.size() << " bytes does not match its side "
                  << groundTypeSide << '\n';
        gDebugLog.Flush();
        return 1;
    }

    std::string openPath;
    // An unpacked file at the path wins; the packed one is looked for only when there is none.
    if (FileName(path).Exists()) {
        openPath = path;
    } else {
        FileName packed(path);
        packed.SetExtension("tgz");
        if (!packed.Exists()) {
            gDebugLog << "ERROR: no terrain file " << LogEscapedPath(path) << '\n';
            gDebugLog.Flush();
            return 1;
        }
        if (!Unpack(packed))
            return 1;
        openPath = mTemporaryFileName;
    }

    mQuadrantFile = std::make_unique<QuadrantFile>();
    if (!mQuadrantFile->Open(openPath.c_str()) ||
        !CheckMapShape(mQuadrantFile->GetSamplesPerRow(), mQuadrantFile->GetSamplesPerColumn())) {
        // Also deletes the temporary file that Unpack may have just made.
        Release();
        return 1;
    }
    mSide = mQuadrantFile->GetSamplesPerRow();
    mQuadrantsPerSide = mSide / kQuadrantSamples;
    // A map of 1024 samples has 16 quadrants and a world size of 16384, which keeps the camera
    // between 1024 and 15360 on both axes.
    mWorldSize = mQuadrantsPerSide * int32_t(kQuadrantWorldSize);
    mCameraMinX = kQuadrantWorldSize;
    mCameraMinY = kQuadrantWorldSize;
    mCameraMaxX = float(mWorldSize) - kQuadrantWorldSize;
    mCameraMaxY = float(mWorldSize) - kQuadrantWorldSize;
    mGroundTypes = std::move(groundTypes);
    // Tests the member, because the parameter has just been moved from.
    mGroundTypeSide = mGroundTypes.empty() ? 0 : groundTypeSide;
    DebugLogLine("atlas is initialized");
    // Set last, as Update does nothing until it is set.
    mInitialized = 1;
    return 0;
}

// Works in two passes: slots outside the block around the camera are freed, then missing quadrants
// are loaded into free slots. slotRecords is written only for slots loaded now, so the caller has
// to keep the array from one call to the next.
bool TerrainAtlas::Update(const Vector3& position, const uint8_t* slotRecords[kSlotCount], uint8_t newFlags[kSlotCount])
{
    if (mInitialized == 0)
        return false;
    mCameraPosition = position;
    mCameraPosition.x = ClampNaNToLow(position.x, mCameraMinX, mCameraMaxX);
    mCameraPosition.y = ClampNaNToLow(position.y, mCameraMinY, mCameraMaxY);
    // The camera bounds leave the last 1024 units of each axis in the last quadrant; the block's
    // centre keeps one quadrant of the map on each side of it.
    const int a = CentreQuadrant(CellIndex(mCameraPosition.x));
    const int b = CentreQuadrant(CellIndex(mCameraPosition.y));

    // Stops as soon as all slots are free, as on the first update after Init.
    for (int slot = 0; slot < kSlotCount && mFreeCount < kSlotCount; ++slot) {
        if (mSlotA[slot] == kFreeSlot)
            continue;
        // When the centre moves from (5,5) to (6,5), the three quadrants with a = 4 are two away
        // and lose their slots, which (7,6), (7,5) and (7,4) then take.
        if (std::abs(mSlotA[slot] - a) > 1 || std::abs(mSlotB[slot] - b) > 1) {
            const int index = TableIndex(mSlotA[slot], mSlotB[slot]);
            // The table entry and the slot's coordinates are cleared together; a stale entry would
            // make the quadrant look cached after its slot was given away.
            if (index >= 0)
                mSlotTable[index] = -1;
            mSlotA[slot] = kFreeSlot;
            mSlotB[slot] = kFreeSlot;
            mFreeSlots[mFreeCount++] = int16_t(slot);
        }
    }

    // The centre quadrant comes first, then the eight around it.
    static constexpr int kOrder[kSlotCount][2] = {{0, 0},  {-1, 1}, {-1, 0}, {-1, -1}, {0, 1},
                                                  {0, -1}, {1, 1},  {1, 0},  {1, -1}};
    bool loaded = false;
    for (const auto& step : kOrder) {
        const int qa = a + step[0];
        const int qb = b + step[1];
        const int index = TableIndex(qa, qb);
        if (index < 0)
            continue; // off a map narrower than the block
        const int cached = mSlotTable[index];
        if (cached >= 0) {
            newFlags[cached] = 0;
            continue;
        }
        // Not reached while table and slots agree: the block has nine quadrants, and every slot
        // holding one outside it was freed above.
        if (mFreeCount == 0) {
            DebugLogLine("uh-oh, logic error -- no room in quadrant cache");
            continue;
        }
        // Takes the slot freed last. Both directions of the mapping are then set, so that the next
        // update finds the quadrant by either.
        const int slot = mFreeSlots[--mFreeCount];
        mSlotA[slot] = int16_t(qa);
        mSlotB[slot] = int16_t(qb);
        mSlotTable[index] = int16_t(slot);
        slotRecords[slot] = mQuadrantFile->GetRecord(qa, qb);
        newFlags[slot] = 1;
        loaded = true;
    }
    return loaded;
}

int TerrainAtlas::CentreQuadrant(int quadrant) const
{
    // With 16 quadrants the centre stays within 1 to 14. A camera at 15360 lies in quadrant 15, so
    // the block is centred on 14 and covers 13 to 15.
    const int low = mQuadrantsPerSide >= 3 ? 1 : 0;
    const int high = mQuadrantsPerSide >= 3 ? mQuadrantsPerSide - 2 : mQuadrantsPerSide - 1;
    return quadrant < low ? low : (quadrant > high ? high : quadrant);
}

int TerrainAtlas::TableIndex(int a, int b) const
{
    if (a < 0 || b < 0 || a >= mQuadrantsPerSide || b >= mQuadrantsPerSide || a >= kTableSide || b >= kTableSide)
        return -1;
    // The row length is the table's 64 whatever the map's size, so quadrant (2, 3) is at 131.
    return a * kTableSide + b;
}

float TerrainAtlas::GetHeight(const Vector3& point) const
{
    if (mQuadrantFile == nullptr)
        return 0.0f;
    // Points off the map take the height at its nearest edge.
    const float size = float(mWorldSize);
    return mQuadrantFile->GetHeight(ClampNaNToLow(point.x, 0.0f, size), ClampNaNToLow(point.y, 0.0f, size));
}

void TerrainAtlas::GetNormal(const Vector3& point, Vector3& normal) const
{
    if (mQuadrantFile == nullptr) {
        // Without a map the ground counts as level, with the normal straight up.
        normal = Vector3(0.0f, 0.0f, 1.0f);
        return;
    }
    mQuadrantFile->GetNormal(point, normal);
}

uint8_t TerrainAtlas::GetGroundType(const Vector3& point) const
{
    if (mGroundTypeSide <= 0)
        return 0;
    const float last = float(mGroundTypeSide - 1);
    // Clamped while still a float, because converting a value outside the range of int is
    // undefined.
    const int cx = int(ClampNaNToLow(std::trunc(point.x / kGroundTypeCellSize), 0.0f, last));
    const int cy = int(ClampNaNToLow(std::trunc(point.y / kGroundTypeCellSize), 0.0f, last));
    // Rows are stored from the highest y down, so cy is flipped. With a side of 512, the point
    // (100, 40) has cx 3 and cy 1, which is row 510 and index 261123.
    const size_t index = size_t(mGroundTypeSide - 1 - cy) * size_t(mGroundTypeSide) + size_t(cx);
    // A stored 0 (no type) wraps to 255.
    return uint8_t(mGroundTypes[index] - 1);
}

int16_t TerrainAtlas::CellIndex(float coordinate) const
{
    // Also keeps the remainder below from dividing by zero.
    if (mQuadrantsPerSide <= 0)
        return 0;
    // The upper bound keeps the quotient well within int, at under a million.
    const float quadrant = ClampNaNToLow(coordinate, 0.0f, 1e9f) / kQuadrantWorldSize;
    // The far edge wraps round: on a map of 16 quadrants, 16384 gives quadrant 0. Update clamps
    // the camera first and so does not meet this.
    return int16_t(int(quadrant) % mQuadrantsPerSide);
}

// Gives the quadrant the camera is in, which near the far edge is not the block's centre: at 15360
// this is 15 while the block is centred on 14.
void TerrainAtlas::GetCameraQuadrant(int& a, int& b) const
{
    a = CellIndex(mCameraPosition.x);
    b = CellIndex(mCameraPosition.y);
}

int TerrainAtlas::GetSlot(int a, int b) const
{
    const int index = TableIndex(a, b);
    return index >= 0 ? mSlotTable[index] : -1;
}

bool TerrainAtlas::IsCached(int a, int b) const
{
    return GetSlot(a, b) > -1;
}

void TerrainAtlas::GetSlotQuadrant(int slot, int& a, int& b) const
{
    if (slot < 0 || slot >= kSlotCount) {
        // The same value marks an empty slot, so callers need one test for both cases.
        a = kFreeSlot;
        b = kFreeSlot;
        return;
    }
    a = mSlotA[slot];
    b = mSlotB[slot];
}

bool TerrainAtlas::FindLegalAreaPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air)
{
    QuadrantFile* file = mQuadrantFile != nullptr && mQuadrantFile->IsOpen() ? mQuadrantFile.get() : nullptr;
    // The legal areas belong to the quadrant file, so without an open one nothing bounds the path.
    if (file == nullptr) {
        path.AddPoint(start);
        path.AddPoint(goal);
        path.ComputeLength();
        return true;
    }
    // The member's own name hides the search of the same name.
    return ::FindLegalAreaPath(air ? file->GetAirContainment() : file->GetLandContainment(), start, goal, path);
}

bool TerrainAtlas::GetGridVertex(Vector3& out, int column, int row, int quadrant) const
{
    const QuadrantFile* file = GetQuadrantFile();
    constexpr int kLast = QuadrantRecord::kHeightsSide - 1;
    if (file == nullptr || !file->IsOpen() || column < 0 || column > kLast || row < 0 || row > kLast)
        return false;
    const int perRow = file->GetQuadrantsPerRow();
    // Checked before the split into column and row below: with 16 quadrants per row, index 35 is a
    // = 3, b = 2.
    if (perRow <= 0 || quadrant < 0 || quadrant >= perRow * file->GetRows())
        return false;
    const QuadrantRecord record(file->GetRecord(quadrant % perRow, quadrant / perRow));
    if (!record.IsValid())
        return false;
    const Vector2 origin = record.GetOrigin();
    // Samples are 16 units apart, so column 64 lies 1024 from the origin, on the quadrant's far
    // edge. Heights are stored in steps of 2: a byte of 100 is a height of 200.
    out = Vector3(float(column) * 16.0f + origin.x, float(row) * 16.0f + origin.y,
                  float(record.GetHeightByte(column, row)) * 2.0f);
    return true;
}
