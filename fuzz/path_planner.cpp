// The path planner over islands, bridges and queries taken from the input (orders come from
// the network): finite points give finite paths, others [start] and false, and after every
// query the bridge graph and the bridges' path stores are as before. Bridges are deleted
// between queries on the way.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "core/PathNode.h"
#include "fuzz/Check.h"
#include "objects/Bridge.h"
#include "tools/QuadrantFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    // A map coordinate, 0 to 3071 in steps of 12.
    float Coordinate() { return float(Byte()) * 12.0f; }
    // Mostly a map point; a byte of 255 brings four raw bytes for each coordinate.
    Vector2 Point()
    {
        if (Byte() != 255)
            return Vector2(Coordinate(), Coordinate());
        return Vector2(Raw(), Raw());
    }
    bool Empty() const { return mAt >= mSize; }

private:
    float Raw()
    {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= uint32_t(Byte()) << (8 * k);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// The tiny map's quadrant file, written once into a folder of its own, which goes at exit.
struct MapFolder {
    MapFolder()
    {
        gDebugLog.SetDebuggerOutput(false);
        char pattern[] = "/tmp/quendril_planner_fuzz_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        std::filesystem::create_directories(mFolder / "terrain");
        quadrantwriter::Options options;
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / "tiny.tgf").string(), quadrantwriter::Write(options)))
            std::abort();
    }
    ~MapFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }
    std::filesystem::path mFolder;
    const std::string mPath = ".\\terrain\\tiny.tgf";
};

const MapFolder& Map()
{
    static const MapFolder folder;
    return folder;
}

std::string PlannerSnapshot(const TerrainEngine& terrain)
{
    std::ostringstream out;
    out << terrain.GetBridgeNodeCount() << '\n';
    for (int32_t i = 0; i < terrain.GetBridgeNodeCount(); ++i) {
        const PathNode& node = terrain.GetBridgeNodes()[i];
        out << node.mKeyA << ',' << node.mKeyB << ':';
        for (int k = 0; k < node.EdgeCount(); ++k)
            out << ' ' << node.GetEdges()[k].mTarget << '/' << node.GetEdges()[k].mCost;
        out << '\n';
    }
    for (const Bridge* bridge : terrain.GetBridges()) {
        if (bridge == nullptr)
            continue;
        for (const auto& entry : bridge->GetRegions())
            out << entry.GetKey() << '#' << entry.GetValue()->GetPointCount() << ' ';
        out << '\n';
    }
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MapFolder& map = Map();
    Input input(data, size);
    gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    // Terrain paths are the game's relative ones; the fuzzer's own folders are relative too.
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(map.mFolder);
    const bool loaded = terrain.Load(map.mPath.c_str(), {}, 0, 0);
    std::filesystem::current_path(back);
    if (!loaded)
        std::abort();

    // Up to six land squares (islands, holes, overlaps), computed as at mission load.
    ContainmentInfo& land = terrain.GetLandContainment();
    land.Clear();
    const int squares = input.Byte() % 7;
    for (int k = 0; k < squares; ++k) {
        const float x = input.Coordinate(), y = input.Coordinate();
        const float w = 12.0f + input.Coordinate() / 2.0f, h = 12.0f + input.Coordinate() / 2.0f;
        land.AddPolygon(quadrantwriter::Square(x, y, x + w, y + h));
    }
    land.Compute();

    // Up to four bridges with any ends, widths and owners.
    std::vector<std::unique_ptr<Bridge>> bridges;
    const int count = input.Byte() % 5;
    for (int k = 0; k < count; ++k) {
        auto bridge = std::make_unique<Bridge>();
        bridge->mEndA = Vector2(input.Coordinate(), input.Coordinate());
        bridge->mEndB = Vector2(input.Coordinate(), input.Coordinate());
        const Vector2 along = bridge->mEndB - bridge->mEndA;
        const float half = std::sqrt(along.LengthSquared()) / 2.0f;
        const float heading = std::atan2(-along.x, along.y);
        bridge->mHeading = heading;
        bridge->mSine = std::sin(-heading);
        bridge->mCosine = std::cos(-heading);
        bridge->mCentre = (bridge->mEndA + bridge->mEndB) * 0.5f;
        bridge->mPosition = Vector3(bridge->mCentre.x, bridge->mCentre.y, 0.0f);
        bridge->mRadiusSquared = half * half;
        const float width = float(input.Byte() % 40);
        bridge->mBoxMin = Vector3(-width, -half, 0.0f);
        bridge->mBoxMax = Vector3(width, half, 0.0f);
        const uint8_t known = input.Byte();
        for (int f = 0; f < 4; ++f)
            bridge->mKnownToForce[size_t(f)] = uint8_t((known >> f) & 1);
        int polygon = -1;
        bridge->mPolygonA = land.FindPolygon(bridge->mEndA, polygon) ? polygon : -1;
        bridge->mPolygonB = land.FindPolygon(bridge->mEndB, polygon) ? polygon : -1;
        terrain.AddBridge(bridge.get());
        bridges.push_back(std::move(bridge));
        if (k == 0)
            terrain.RebuildBridgeGraph(); // the rest enter the built graph as they come
    }

    for (int query = 0; query < 8 && !input.Empty(); ++query) {
        const uint8_t action = input.Byte();
        if ((action & 0xC0) == 0xC0 && !bridges.empty()) {
            bridges[action % bridges.size()].reset(); // the object manager deletes one
            continue;
        }
        const Vector2 start = input.Point();
        const Vector2 goal = input.Point();
        const int32_t force = int32_t(input.Byte() % 7) - 1;
        const bool air = (action & 1) != 0;
        const std::string before = PlannerSnapshot(terrain);
        Polygon path;
        const bool found = terrain.FindPath(start, goal, path, air, force);
        Check(path.GetPointCount() >= 1);
        const bool finite =
            std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(goal.x) && std::isfinite(goal.y);
        Check(finite || (!found && path.GetPointCount() == 1));
        if (finite)
            for (int k = 0; k < path.GetPointCount(); ++k)
                Check(std::isfinite(path.GetPoint(k).x) && std::isfinite(path.GetPoint(k).y));
        Check(PlannerSnapshot(terrain) == before);
    }
    bridges.clear();
    gGameApp.mBattle.mTerrain.reset();
    return 0;
}
