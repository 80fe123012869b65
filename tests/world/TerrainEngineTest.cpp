// The terrain engine without a display: loading the tiny map, rays, the culling image's edges, the
// lit near grid, the cloud offsets and the save-game values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>

#include "tests/simsupport/TestGame.h"
#include "common/renderer/Drawable.h"
#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/GameSettings.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/TerrainEngine.h"
#include "world/TerrainEngineShared.h"
#include "world/WaterBand.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class TerrainEngineTest : public TerrainFolderTest {
protected:
    void SetUp() override
    {
        TerrainFolderTest::SetUp();
        std::iota(std::begin(gRenderer.mGammaRamp), std::end(gRenderer.mGammaRamp), 0);
    }

    // The tiny 3 x 3 map; its height rises one unit per 16 along x when sloped.
    bool Load(bool sloped, float waterLevel = -1.0f)
    {
        quadrantwriter::Options options;
        if (sloped)
            options.heights = [](int column, int) { return uint8_t(column / 2); };
        options.waterLevel = waterLevel;
        const std::string path = WriteTerrain("tiny.tgf", options);
        return mEngine.Load(path.c_str(), {}, 0, 0);
    }

    TerrainEngine mEngine;
};

TEST_F(TerrainEngineTest, RaysHitTheSlopeStopAtWaterAndEndOffTheMap)
{
    struct Case {
        const char* name;
        bool sloped;
        float water;
        Vector3 start;
        Vector3 end;
        bool hit;
        Vector3 point;
    } cases[] = {
        {"straight down on the slope", true, -1.0f, {1000, 1000, 500}, {1000, 1000, -100}, true, {1000, 1000, 62.5f}},
        {"slanting onto the slope", true, -1.0f, {200, 1500, 300}, {2200, 1500, -300}, true, {}},
        {"along a quadrant edge off the map", true, -1.0f, {1024, 1500, 500}, {1024, 1.0e7f, 500}, false, {}},
        {"along the map's edge", false, -1.0f, {0, 0, 10}, {3072, 0, 10}, false, {}},
        {"wholly off the map", false, -1.0f, {-500, -500, 100}, {-500, -600, -100}, false, {}},
        {"over the flat map", false, -1.0f, {500, 500, 200}, {500, 500, -50}, true, {500, 500, 0}},
        {"through water", false, 100.0f, {500, 500, 200}, {500, 500, -50}, false, {}},
        {"not a number", false, -1.0f, {kNaN, 0, 100}, {0, 0, -100}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainEngine engine;
        quadrantwriter::Options options;
        if (c.sloped)
            options.heights = [](int column, int) { return uint8_t(column / 2); };
        options.waterLevel = c.water;
        const std::string path = WriteTerrain("tiny.tgf", options);
        ASSERT_TRUE(engine.Load(path.c_str(), {}, 0, 0));
        Vector3 point(-1, -1, -1);
        ASSERT_EQ(engine.IntersectRay(c.start, c.end, point), c.hit);
        if (!c.hit)
            continue;
        // The hit lies on the ground.
        EXPECT_NEAR(point.z, engine.GetTerrainHeight(point.x, point.y), 0.5f);
        if (c.point != Vector3())
            EXPECT_NEAR(std::sqrt((point - c.point).LengthSquared()), 0.0f, 1.0f);
    }
}

// The view looks along +x from 40 above the flat tiny map (far distance 1000): a pick reaches the
// ground wherever the view draws it, a ray off the axis farther than the far distance, and a ray
// that meets the water before the ground gives no point.
TEST_F(TerrainEngineTest, APickReachesTheGroundTheViewDrawsAndNoneUnderTheWater)
{
    const Vector3 eye(100.0f, 1536.0f, 40.0f);
    // Rows up x forward, up, forward: the turn the camera gives the terrain.
    const Quat along = Quat::FromMatrix(Matrix(0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0));
    // A ray turned by the angle from the axis that meets the ground that far away.
    auto ray = [](float degrees, float reach) {
        const float s = 40.0f / reach;
        const float c = std::sqrt(1.0f - s * s);
        const float a = degrees * 3.14159265f / 180.0f;
        return Vector3(std::cos(a) * c, std::sin(a) * c, -s);
    };
    struct Case {
        const char* name;
        float water;
        Vector3 direction;
        bool hit;
        float reach; // along the ray to the point
        float height;
    } cases[] = {
        {"off the axis, past the far distance", -1.0f, ray(25.0f, 1050.0f), true, 1050.0f, 0.0f},
        {"near, on the axis", -1.0f, ray(0.0f, 200.0f), true, 200.0f, 0.0f},
        {"on the axis, past the far plane", -1.0f, ray(0.0f, 1300.0f), false, 0.0f, 0.0f},
        {"on the water over the ground", 10.0f, ray(25.0f, 1050.0f), false, 0.0f, 0.0f},
        {"into the sky", -1.0f, Vector3(0.995f, 0.0f, 0.0998f), false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainEngine engine;
        quadrantwriter::Options options;
        options.waterLevel = c.water;
        ASSERT_TRUE(engine.Load(WriteTerrain("tiny.tgf", options).c_str(), {}, 0, 0));
        engine.SetView(eye, along, nullptr);
        Vector3 point(-1, -1, -1);
        ASSERT_EQ(engine.PickGround(c.direction, point), c.hit);
        if (!c.hit)
            continue;
        const Vector3 expected = eye + c.direction * c.reach;
        EXPECT_NEAR(point.x, expected.x, 1.0f);
        EXPECT_NEAR(point.y, expected.y, 1.0f);
        EXPECT_NEAR(point.z, c.height, 0.01f);
    }
}

TEST_F(TerrainEngineTest, PatchProbesPastTheImageAreNotRead)
{
    std::vector<uint8_t> image = mEngine.GetCullingImage();
    mEngine.SetCullingImage(Vector2(), 1.0f, image);
    const int side = TerrainEngine::kImageSide;
    // (126, 127): three of its four probes lie past the image, one row beyond its end.
    EXPECT_FALSE(mEngine.IsPatchVisible(126.0f, 127.0f));
    image[size_t(127 * side + 126)] = 1;
    mEngine.SetCullingImage(Vector2(), 1.0f, image);
    EXPECT_TRUE(mEngine.IsPatchVisible(126.0f, 127.0f));
    EXPECT_TRUE(mEngine.IsPatchVisible(123.0f, 124.0f));
    EXPECT_FALSE(mEngine.IsPatchVisible(1.0e30f, kNaN));
}

TEST_F(TerrainEngineTest, ColourChannelsStayInsideTheGammaTable)
{
    struct Case {
        float value;
        uint8_t expected;
    } cases[] = {{-40.0f, 0},   {kNaN, 0},     {-std::numeric_limits<float>::infinity(), 0}, {128.5f, 128},
                 {255.0f, 255}, {480.0f, 255}, {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases)
        EXPECT_EQ(terrain::GammaChannel(c.value), c.expected) << c.value;

    // The lit grid: a flat cell under a sun straight above takes 300 + 180, kept at 255; a
    // negative colour from the file gives 0.
    ASSERT_TRUE(Load(false));
    mEngine.SetSunAzimuth(0.0f);
    EXPECT_NEAR(mEngine.GetSunDirection().z, 1.0f, 1e-6f);
    EXPECT_NEAR(mEngine.GetSunDirection().x, 0.0f, 1e-6f);
    mEngine.SetView(Vector3(1500.0f, 1500.0f, 100.0f), Quat(), nullptr);
    mEngine.UpdateLighting();
    EXPECT_EQ(mEngine.GetNearGrid()[100].diffuse, 0xFFFFFFFFu);
    const float dark[3] = {0.0f, 0.0f, 0.0f};
    const float below[3] = {-500.0f, -500.0f, -500.0f};
    mEngine.SetLightColours(below, dark);
    mEngine.UpdateLighting();
    EXPECT_EQ(mEngine.GetNearGrid()[100].diffuse, 0xFF000000u);
}

TEST_F(TerrainEngineTest, CloudOffsetsWrapAndSurviveTheSaveGame)
{
    struct Case {
        float offset;
        float expected;
    } cases[] = {{52.0f, 0.0f}, {12.0f, 2.0f}, {4.5f, 4.5f}, {kNaN, 0.0f}, {50.0f, 5.0f}};
    for (const Case& c : cases) {
        mEngine.SetCloudOffset(c.offset, c.offset);
        mEngine.Animate(0.0f);
        EXPECT_FLOAT_EQ(mEngine.GetCloudOffsetU(), c.expected) << c.offset;
        EXPECT_FLOAT_EQ(mEngine.GetCloudOffsetV(), c.expected) << c.offset;
    }
    // A driven clock moves the offsets by speed x dt.
    mEngine.SetCloudOffset(1.0f, mEngine.GetCloudOffsetV());
    mEngine.SetCloudMotion(0.5f, 0.0f, 1.0f);
    mEngine.Animate(2.0f);
    EXPECT_FLOAT_EQ(mEngine.GetCloudOffsetU(), 2.0f);

    std::stringstream save;
    mEngine.SetCloudOffset(mEngine.GetCloudOffsetU(), 3.25f);
    ASSERT_TRUE(mEngine.SaveState(save));
    TerrainEngine loaded;
    ASSERT_TRUE(loaded.LoadState(save));
    EXPECT_EQ(loaded.GetCloudOffsetU(), 2.0f);
    EXPECT_EQ(loaded.GetCloudOffsetV(), 3.25f);

    // Offsets that are not numbers become 0; a short save is refused.
    std::stringstream bad;
    BinaryStream::WriteFloat(bad, kNaN);
    BinaryStream::WriteFloat(bad, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(loaded.LoadState(bad));
    EXPECT_EQ(loaded.GetCloudOffsetU(), 0.0f);
    EXPECT_EQ(loaded.GetCloudOffsetV(), 0.0f);
    std::stringstream shortSave("ab");
    EXPECT_FALSE(loaded.LoadState(shortSave));
}

TEST_F(TerrainEngineTest, ABareEngineAnswersFromTheExtent)
{
    WorldExtent = 2048;
    float width = 0.0f;
    float height = 0.0f;
    EXPECT_TRUE(mEngine.GetMapExtent(width, height));
    EXPECT_EQ(width, 2048.0f);
    Vector2 low;
    Vector2 high;
    mEngine.GetWorldRect(low, high);
    EXPECT_EQ(high, Vector2(2048.0f, 2048.0f));
    EXPECT_EQ(mEngine.GetSurfaceHeight(Vector3(10, 10, 0)), 0.0f);
    EXPECT_LT(mEngine.GetWaterLevel(), 0.0f);
    WorldExtent = 0;
    EXPECT_FALSE(mEngine.GetMapExtent(width, height));

    ASSERT_TRUE(Load(true));
    EXPECT_TRUE(mEngine.GetMapExtent(width, height));
    EXPECT_EQ(width, 3072.0f);
    EXPECT_NEAR(mEngine.GetSurfaceHeightAt(Vector2(1600, 100)), 100.0f, 1.0f);
    Vector3 normal;
    mEngine.GetSurfaceNormal(Vector3(1600, 100, 0), normal);
    EXPECT_NEAR(normal.LengthSquared(), 1.0f, 1e-3f);
}

TEST_F(TerrainEngineTest, WaterBandsFollowTheWaterSwitchAndKeepTheirBordersFlat)
{
    gTestGame.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
    struct Case {
        uint8_t waterOn;
        int vertices;
        float side; // the far corner's x and y
    };
    const Case cases[3][2] = {
        {{0, 4, 132.0f}, {1, 81, 128.0f}}, {{0, 4, 68.0f}, {1, 25, 64.0f}}, {{0, 4, 36.0f}, {1, 9, 32.0f}}};
    for (uint8_t on : {uint8_t(0), uint8_t(1)}) {
        gTestGame.mSettings->mWaterOn = on;
        mEngine.Animate(0.0f); // rebuilds the bands for the switch
        for (int band = 0; band < TerrainEngine::kWaterBandCount; ++band) {
            const Case& c = cases[band][on];
            const Mesh* mesh = mEngine.GetWaterBand(band)->GetMesh();
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->GetVertexCount(), c.vertices) << band;
            const Vector3 corner = mesh->mPositions[mesh->GetVertexCount() - 1];
            EXPECT_EQ(corner.x, c.side) << band << " " << int(on);
            EXPECT_EQ(corner.y, c.side) << band << " " << int(on);
        }
    }
    // A driven clock moves the inner vertices; the borders stay at 0 so that patches meet.
    WaterBand& band = const_cast<WaterBand&>(*mEngine.GetWaterBand(0));
    for (int step = 0; step < 5; ++step)
        band.Animate(0.37f);
    const Mesh& mesh = *band.GetMesh();
    bool innerMoved = false;
    for (int r = 0; r < band.mRows; ++r)
        for (int c = 0; c < band.mColumns; ++c) {
            const float z = mesh.mPositions[r * band.mColumns + c].z;
            if (r == 0 || c == 0 || r + 1 == band.mRows || c + 1 == band.mColumns)
                EXPECT_EQ(z, 0.0f) << r << " " << c;
            else
                innerMoved = innerMoved || z != 0.0f;
        }
    EXPECT_TRUE(innerMoved);
    gTestGame.mSettings.reset();
}

// Each frame the bands' vertices are refreshed in place: the same vertices, batches and box as a
// build anew from the moved mesh, translucent or not, with either water switch.
TEST_F(TerrainEngineTest, RefreshedWaterBandsMatchABuildAnew)
{
    gTestGame.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
    Material opaque;
    Material translucent;
    translucent.mAlpha = 100;
    for (Material* material : {&opaque, &translucent})
        for (uint8_t on : {uint8_t(0), uint8_t(1)}) {
            SCOPED_TRACE(std::to_string(material->mAlpha) + " " + std::to_string(on));
            gTestGame.mSettings->mWaterOn = on;
            WaterBand band;
            Material* materials[1] = {material};
            const int side = on != 0 ? 9 : 2;
            ASSERT_TRUE(band.Build(side, side, 16.0f, 16.0f, 1, materials, 0.25f, 0.5f));
            auto* list = dynamic_cast<MeshTriangleList*>(band.GetDrawable());
            ASSERT_NE(list, nullptr);
            for (int step = 0; step < 4; ++step) {
                band.Animate(0.37f + 0.1f * float(step));
                std::vector<Vertex> refreshed;
                for (const auto* batches : {&list->GetOpaqueBatches(), &list->GetTranslucentBatches()})
                    for (const auto& batch : *batches)
                        refreshed.insert(refreshed.end(), batch->vertices.begin(), batch->vertices.end());
                const BoundingBox box = list->mBox;
                ASSERT_TRUE(list->Rebuild());
                std::vector<Vertex> built;
                for (const auto* batches : {&list->GetOpaqueBatches(), &list->GetTranslucentBatches()})
                    for (const auto& batch : *batches)
                        built.insert(built.end(), batch->vertices.begin(), batch->vertices.end());
                ASSERT_EQ(refreshed.size(), built.size());
                EXPECT_EQ(std::memcmp(refreshed.data(), built.data(), built.size() * sizeof(Vertex)), 0) << step;
                // The corners' bytes: the box itself holds a vtable pointer.
                EXPECT_EQ(std::memcmp(&box.mMin, &list->mBox.mMin, sizeof box.mMin), 0) << step;
                EXPECT_EQ(std::memcmp(&box.mMax, &list->mBox.mMax, sizeof box.mMax), 0) << step;
            }
        }
    gTestGame.mSettings.reset();
}

} // namespace
