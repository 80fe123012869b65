// Feeds bytes to the map objects as two junctions, a road, a swamp and a forest on a flat map:
// their records (values taken from the bytes, or the raw bytes as a road record), the resource
// step and one draw. Traps on a strip index past its chunk's vertices or a vertex that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "mapobjects/Forest.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Swamp.h"
#include "objects/ObjectManager.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kExtent = 3072.0f;

// Floats from the input, four bytes each; zero once it runs out.
class Floats {
public:
    Floats(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    float Next()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i, ++mAt)
            bits |= uint32_t(mAt < mSize ? mData[mAt] : 0) << (8 * i);
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    std::vector<RecordPoint> Points()
    {
        std::vector<RecordPoint> points(5);
        for (RecordPoint& point : points)
            point = {Next(), Next()};
        return points;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

template <typename T>
T* Place(const std::string& bytes, const char* className, uint32_t id)
{
    auto object = std::make_unique<T>();
    std::istringstream in(bytes);
    if (!object->LoadFromKAZ(in))
        return nullptr;
    object->mId = id;
    object->mTemplateName = className;
    object->mClassName = className;
    object->mPosition.y = kExtent - object->mPosition.y;
    object->Register();
    return object->mRegistered ? object.release() : nullptr;
}

WorldRecord Visible(Floats& in)
{
    WorldRecord record = WorldFileWriter::VisibleRecord(in.Next(), in.Next());
    record.mHeadingDegrees = in.Next();
    return record;
}

void CheckStrip(const R_Road& road)
{
    const RoadChunks& chunks = road.GetChunks();
    for (size_t k = 0; k < chunks.GetCount(); ++k) {
        const auto& vertices = chunks.mVertices[k];
        for (uint16_t index : chunks.mIndices[k])
            if (index >= vertices.size())
                __builtin_trap();
        for (const Vertex& v : vertices)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.u) ||
                !std::isfinite(v.v))
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size < 1)
        return 0;
    WorldExtent = uint32_t(kExtent);
    // A new map each time: the road list and graph of one input never reach the next.
    gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    terrain.SetCullingImage(terrain.GetImageOrigin(), terrain.GetImageScale(),
                            std::vector<uint8_t>(size_t(TerrainEngine::kImageSide) * TerrainEngine::kImageSide, 1));

    Floats in(data + 1, size - 1);
    std::vector<R_Road*> roads;
    for (uint32_t j = 0; j < 2; ++j) {
        WorldRecord junction = Visible(in);
        junction.mTail = WorldFileWriter::JunctionTail(in.Next(), {"a.bmp", "b.bmp", "c.bmp", "d.bmp"});
        Place<RoadJunction>(WorldFileWriter::Record(junction), "RoadJunction", 10 + j);
    }
    // The first byte's low bit: the rest of the input is the road record itself.
    std::string roadBytes;
    if ((data[0] & 1) != 0) {
        roadBytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        WorldRecord road = Visible(in);
        const std::vector<RecordPoint> points = in.Points();
        road.mTail = WorldFileWriter::RoadTail(points, in.Next(), "road.bmp");
        roadBytes = WorldFileWriter::Record(road);
    }
    if (R_Road* road = Place<R_Road>(roadBytes, "R_Road", 20))
        roads.push_back(road);
    WorldRecord swamp = WorldFileWriter::PlainRecord(in.Next(), in.Next());
    const std::vector<RecordPoint> outline = in.Points();
    swamp.mTail = WorldFileWriter::SwampTail(outline, in.Next());
    Place<Swamp>(WorldFileWriter::Record(swamp), "Swamp", 30);
    WorldRecord forest = Visible(in);
    forest.mTail = WorldFileWriter::ForestTail(in.Points());
    Place<Forest>(WorldFileWriter::Record(forest), "Forest", 40);

    // The resource step twice, as a template clone and message 12 give it, then one draw.
    for (int pass = 0; pass < 2; ++pass)
        gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach(
            [](GameObject* object) { object->ReadResources(nullptr); });
    gGameApp.mBattle.mObjectManager->GetVisibleRegistry().ForEach([](VisibleObject* object) { object->Draw(2); });
    for (const R_Road* road : roads)
        CheckStrip(*road);
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mTerrain.reset();
    return 0;
}
