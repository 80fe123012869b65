// The ground under a point: terrain, bridge decks and swamps; the lists of bridges, swamps and roads.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "platform/Files.h"
#include "world/BridgeCrossing.h"
#include "world/GroundFeature.h"
#include "world/QuadrantFile.h"
#include "world/TerrainEngine.h"

namespace {

// A swamp's surface lies this far below the map's water surface.
constexpr float kSwampDepth = 2.5f;
// Squared distance from a bridge end that counts as its head.
constexpr float kBridgeHeadSquared = 4900.0f;
// Below this the deck plane is too steep to carry a height.
constexpr float kMinDeckNormalZ = 1e-6f;

const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The deck height over the point; false when the deck normal gives none.
bool DeckHeight(const BridgeCrossing& bridge, const Vector3& point, float& height)
{
    Vector3 origin;
    Vector3 n;
    bridge.GetDeck(origin, n);
    // Written as a negated comparison so that a normal with a NaN z is refused too; the division
    // below relies on it.
    if (!(n.z > kMinDeckNormalZ))
        return false;
    height = origin.z + (n.x * (origin.x - point.x) + n.y * (origin.y - point.y)) / n.z;
    // Bad coordinates can still give an infinity or NaN, and the caller must not compare such a
    // height with the terrain.
    return std::isfinite(height);
}

} // namespace

void TerrainEngine::ReleaseBridges(uint32_t unitId)
{
    for (BridgeCrossing* bridge : mCrossings)
        if (bridge != nullptr)
            bridge->ReleaseReservation(unitId);
}

// mSwamps and mSwampFeatures are parallel: the same index describes the same swamp, so both must
// grow together. A null or already listed swamp changes nothing. FindSwampAt uses the feature
// without a null test, so it must be valid until RemoveSwamp clears the slot.
void TerrainEngine::AddSwamp(Swamp* swamp, const GroundFeature* feature)
{
    if (swamp != nullptr && std::find(mSwamps.begin(), mSwamps.end(), swamp) == mSwamps.end()) {
        mSwamps.push_back(swamp);
        mSwampFeatures.push_back(feature);
    }
}

void TerrainEngine::RemoveSwamp(const Swamp* swamp)
{
    for (size_t i = 0; i < mSwamps.size(); ++i)
        if (mSwamps[i] == swamp) {
            // The slot is emptied, not erased, so the two lists stay paired and other indices keep
            // their meaning. Every search over these lists has to skip null slots.
            mSwamps[i] = nullptr;
            mSwampFeatures[i] = nullptr;
        }
}

// The road graph receives the centre line only when the road is accepted, so a repeated call for a
// listed road cannot enter its line twice.
void TerrainEngine::AddRoad(R_Road* road, const GroundFeature* feature, std::vector<Vector2>& centreLine)
{
    if (road == nullptr || std::find(mRoads.begin(), mRoads.end(), road) != mRoads.end())
        return;
    mRoadGraph->AddRoad(centreLine);
    mRoads.push_back(road);
    mRoadFeatures.push_back(feature);
}

void TerrainEngine::RemoveRoad(const R_Road* road)
{
    for (size_t i = 0; i < mRoads.size(); ++i)
        if (mRoads[i] == road) {
            mRoads[i] = nullptr;
            mRoadFeatures[i] = nullptr;
        }
}

BridgeCrossing* TerrainEngine::FindCrossingAt(float x, float y) const
{
    // The newest bridge wins where spans overlap.
    for (auto it = mCrossings.rbegin(); it != mCrossings.rend(); ++it)
        if (*it != nullptr && (*it)->CoversPoint(x, y))
            return *it;
    return nullptr;
}

Bridge* TerrainEngine::FindBridgeAt(const Vector3& point) const
{
    BridgeCrossing* crossing = FindCrossingAt(point.x, point.y);
    return crossing != nullptr ? crossing->GetBridge() : nullptr;
}

const Swamp* TerrainEngine::FindSwampAt(const Vector2& point) const
{
    for (size_t i = 0; i < mSwamps.size(); ++i)
        if (mSwamps[i] != nullptr && mSwampFeatures[i]->Covers(point))
            return mSwamps[i];
    return nullptr;
}

// A bridge is tried first, then a swamp, then the bare terrain. Under a bridge span the swamp is
// not consulted, even when the deck yields no height. The point's z plays no part.
float TerrainEngine::GetSurfaceHeight(const Vector3& point) const
{
    const float terrain = GetTerrainHeight(point.x, point.y);
    if (const BridgeCrossing* bridge = FindCrossingAt(point.x, point.y)) {
        float deck = 0.0f;
        // The deck counts only above the ground: a deck at 12 over terrain at 8 gives 12, over
        // terrain at 14 it gives 14.
        return DeckHeight(*bridge, point, deck) && deck > terrain ? deck : terrain;
    }
    // With water at 20 the swamp surface is 17.5, so ground at 15 is raised to 17.5 while a hump
    // at 19 stays at 19.
    if (FindSwampAt(Vector2(point.x, point.y)) != nullptr)
        return std::max(terrain, GetWaterLevel() - kSwampDepth);
    return terrain;
}

void TerrainEngine::GetSurfaceNormal(const Vector3& point, Vector3& normal) const
{
    if (const BridgeCrossing* bridge = FindCrossingAt(point.x, point.y)) {
        Vector3 origin;
        Vector3 n;
        bridge->GetDeck(origin, n);
        // A deck too steep to use falls through to the terrain normal below, not to the swamp
        // branch.
        if (n.z > kMinDeckNormalZ) {
            normal = n;
            return;
        }
    } else if (FindSwampAt(Vector2(point.x, point.y)) != nullptr &&
               GetTerrainHeight(point.x, point.y) < GetWaterLevel() - kSwampDepth) {
        normal = kUp;
        return;
    }
    if (GetOpenQuadrantFile() == nullptr) {
        // A plane rising by slopeX and slopeY per unit has the normal (-slopeX, -slopeY, 1) before
        // scaling; slopes of 1 and 0 give about (-0.71, 0, 0.71).
        normal = Vector3(-mBareGround.slopeX, -mBareGround.slopeY, 1.0f);
        normal.Normalize();
        return;
    }
    mAtlas->GetNormal(Vector3(point.x, point.y, 0.0f), normal);
}

int32_t TerrainEngine::GetGroundKind(const Vector3& point) const
{
    const Vector2 ground(point.x, point.y);
    // Roads are tested before swamps and bridges, so a road running across a bridge reports 1, not
    // 2.
    for (size_t i = 0; i < mRoads.size(); ++i)
        if (mRoads[i] != nullptr && mRoadFeatures[i]->Covers(ground))
            return 1;
    if (FindSwampAt(ground) != nullptr || FindCrossingAt(point.x, point.y) != nullptr)
        return 2;
    return mBareGround.kind;
}

bool TerrainEngine::IsNearBridgeHead(const Vector2& point) const
{
    for (auto it = mCrossings.rbegin(); it != mCrossings.rend(); ++it) {
        if (*it == nullptr)
            continue;
        for (const Vector2& end : {(*it)->GetEnd(0), (*it)->GetEnd(1)}) {
            const float dx = point.x - end.x;
            const float dy = point.y - end.y;
            // Squared distances avoid a square root. The limit is 70 units and inclusive: offsets
            // of 42 and 56 give 1764 + 3136 = 4900, which still counts.
            if (dx * dx + dy * dy <= kBridgeHeadSquared)
                return true;
        }
    }
    return false;
}

bool TerrainEngine::DumpRoads(const char* fileName) const
{
    // The name comes from the console: only a file beside Debug.txt.
    if (fileName == nullptr || !FileName::IsBareFileName(fileName)) {
        gDebugLog << "[ROADS]: Refused road dump name \"" << LogEscaped(fileName) << "\"" << '\n';
        gDebugLog.Flush();
        return false;
    }
    std::ostringstream text;
    mRoadGraph->WriteRoads(text);
    // A link planted under that name is never followed.
    std::FILE* file = platform::OpenForWriteNoFollow(fileName);
    if (file == nullptr)
        return false;
    const std::string bytes = text.str();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It can also report
    // a failure to flush buffered bytes, which makes the dump fail.
    return std::fclose(file) == 0 && written;
}
