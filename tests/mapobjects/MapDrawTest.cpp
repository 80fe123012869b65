// Drawing roads, junctions and forests through the renderer started headless, and a tiny mission
// loaded from a tool-written layer and drawn by the software rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/Random.h"
#include "mapobjects/Forest.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Swamp.h"
#include "objects/MessageSymbols.h"
#include "tests/mapobjects/MapObjectWorld.h"
#include "tests/renderer/KitTestSupport.h"

namespace {

using Writer = WorldFileWriter;

// One draw as the renderer's hook saw it, with the world matrix then current.
struct SeenDraw {
    const void* vertices;
    DWORD count;
    Matrix4 world;
};
std::vector<SeenDraw> gSeen;
void SeeDraw(void* vertices, DWORD count)
{
    gSeen.push_back({vertices, count, gRenderer.mWorld});
}

// The triangle kit twenty times larger: trees big enough to see from the camera. Red, in the
// vertex colours that both the device and the software path draw.
kitwriter::Kit BigTriangleKit()
{
    kitwriter::Kit kit = kittest::TriangleKit({255, 0, 0});
    for (auto& position : kit.meshes[0].positions)
        for (auto& value : position)
            value *= 20.0f;
    for (kitwriter::Record& record : kit.meshes[0].records)
        record.rgb = {255, 0, 0};
    return kit;
}

// A second tree kind: the triangle kit with a second face, so that its draws count 6 vertices.
kitwriter::Kit TwoFaceKit()
{
    kitwriter::Kit kit = BigTriangleKit();
    kitwriter::Mesh& mesh = kit.meshes[0];
    mesh.positions.push_back({0, -40, 0});
    mesh.records.push_back(mesh.records[0]);
    mesh.faces.push_back(kitwriter::Face{{0, 2, 3}, {0, 2, 3}, {0, 0, -1}, 0, 0});
    return kit;
}

class MapDrawTest : public MapObjectTest {
protected:
    void StartRenderer(int flags)
    {
        ASSERT_TRUE(mHarness.Start(flags));
        mHarness.WriteKit("pine.kit", BigTriangleKit());
        mHarness.WriteKit("oak.kit", TwoFaceKit());
        gTestGame.mModelKitManager = std::make_unique<ModelKitManager>();
        gSeen.clear();
        gRenderer.mPostDrawHook = SeeDraw;
    }
    void TearDown() override
    {
        gRenderer.mPostDrawHook = nullptr;
        gRenderer.SetCameraCallback(nullptr);
        gSeen.clear();
        MapObjectTest::TearDown();
        gTestGame.mModelKitManager.reset();
    }
    static std::unique_ptr<Forest> SquareForest(float x0, float y0, float side, const char* kinds)
    {
        WorldRecord record = Writer::VisibleRecord(x0, kExtent - y0);
        record.mTail = Writer::ForestTail(
            {{x0 + side, kExtent - y0}, {x0 + side, kExtent - y0 - side}, {x0, kExtent - y0 - side}});
        auto forest = Read<Forest>(record);
        if (forest != nullptr) {
            std::istringstream text(kinds);
            forest->ReadResources(&text);
        }
        return forest;
    }
    // Vertex counts of the draws seen, and clears them.
    static std::vector<DWORD> TakeCounts()
    {
        std::vector<DWORD> counts;
        for (const SeenDraw& draw : gSeen)
            counts.push_back(draw.count);
        gSeen.clear();
        return counts;
    }
    static void LookAlong(const Vector3& axis)
    {
        gRenderer.mCameraToWorld = Matrix();
        gRenderer.mCameraToWorld.m[6] = axis.x;
        gRenderer.mCameraToWorld.m[7] = axis.y;
        gRenderer.mCameraToWorld.m[8] = axis.z;
    }

    kittest::RendererHarness mHarness;
};

TEST_F(MapDrawTest, EveryForestDrawRestartsItsKindSequenceAndTurnsTreesToTheCamera)
{
    StartRenderer(0);
    auto forest = SquareForest(1000, 1000, 500, "tree 0 pine.kit\ntree 1 oak.kit");
    ASSERT_NE(forest, nullptr);
    ASSERT_EQ(forest->GetKindCount(), 2);
    LookAlong(Vector3(1, 0, -1));
    forest->Draw(2);
    const std::vector<DWORD> kinds = TakeCounts();
    ASSERT_EQ(kinds.size(), 64u);
    // Both kinds stand in the forest.
    EXPECT_NE(std::count(kinds.begin(), kinds.end(), kinds[0]), 64);
    // Whatever else drew from the shared sequence, and in a twin forest, the kinds repeat; the
    // shared sequence goes on as if nothing had been drawn.
    FastRandom::Seed(77);
    const int next = FastRandom::Next();
    FastRandom::Seed(77);
    auto twin = SquareForest(1000, 1000, 500, "tree 0 pine.kit\ntree 1 oak.kit");
    twin->Draw(2);
    EXPECT_EQ(TakeCounts(), kinds);
    EXPECT_EQ(FastRandom::Next(), next);
    // Pass 1 draws nothing.
    forest->Draw(1);
    EXPECT_TRUE(gSeen.empty());

    // Trees turned from y to the view's x: the model's y axis lies along world x.
    forest->Draw(2);
    ASSERT_FALSE(gSeen.empty());
    const Matrix4 turned = gSeen.front().world;
    EXPECT_NEAR(turned.m[4], forest->mScale.y, 1e-3f);
    EXPECT_NEAR(turned.m[5], 0.0f, 1e-3f);
    gSeen.clear();
    // Straight down has no horizontal direction: the last turn stays, never NaN.
    LookAlong(Vector3(0, 0, -1));
    forest->Draw(2);
    ASSERT_FALSE(gSeen.empty());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(gSeen.front().world.m[i], turned.m[i]) << i;
    gSeen.clear();

    // Trees over cells that are not marked keep their kinds but are not drawn.
    Terrain().SetCullingImage(Terrain().GetImageOrigin(), Terrain().GetImageScale(),
                              std::vector<uint8_t>(Terrain().GetCullingImage().size(), 0));
    forest->Draw(2);
    EXPECT_TRUE(gSeen.empty());
    // A forest out of the view draws nothing at all.
    ShowWindow(Terrain(), 2000, 2000, 3000, 3000);
    forest->Draw(2);
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(MapDrawTest, AForestWithoutKindsDrawsNoTree)
{
    StartRenderer(0);
    auto forest = SquareForest(1000, 1000, 500, "tree 0 missing.kit\ntree 5 pine.kit");
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetKindCount(), 0);
    EXPECT_EQ(forest->GetTrees().size(), 64u);
    forest->Draw(2);
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(MapDrawTest, RoadChunksOutOfViewAreSkippedAndKeepTheirHeightsUntilSeen)
{
    StartRenderer(0);
    std::vector<Vector2> line;
    for (int i = 0; i < 60; ++i)
        line.emplace_back(100.0f + 40.0f * float(i), 500.0f + float(i % 2));
    R_Road road;
    road.mCentreLine = line;
    road.ReadResources(nullptr);
    const RoadChunks& chunks = road.GetChunks();
    ASSERT_GE(chunks.GetCount(), 2u);
    // Only the first chunk in view (each is tested with its box scaled by 0.75 and 1.25); then the
    // ground rises.
    UsePlane(50.0f, 0.0f);
    ShowWindow(Terrain(), 0, 0, chunks.mBounds[1].mMin.x * 0.75f - 1.0f, 1000);
    road.Draw(1);
    EXPECT_TRUE(gSeen.empty());
    road.Draw(2);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].vertices, chunks.mVertices[0].data());
    EXPECT_EQ(gSeen[0].count, chunks.mVertices[0].size());
    EXPECT_FLOAT_EQ(chunks.mVertices[0][5].z, 50.7f);
    EXPECT_FLOAT_EQ(chunks.mVertices[1][5].z, kGround + 0.7f);
    gSeen.clear();
    // Seen for the first time: refreshed once, whatever the ground does later.
    ShowWindow(Terrain(), 0, 0, kExtent, kExtent);
    road.Draw(2);
    EXPECT_EQ(gSeen.size(), chunks.GetCount());
    EXPECT_FLOAT_EQ(chunks.mVertices[1][5].z, 50.7f);
    SetGround(Terrain(), &BareGround::base, 80.0f);
    road.Draw(2);
    EXPECT_FLOAT_EQ(chunks.mVertices[0][5].z, 50.7f);
    EXPECT_FLOAT_EQ(chunks.mVertices[1][5].z, 50.7f);
}

// ---- A tiny mission ----

const char* kMission = R"(layer Objects
junction - 1000 2072 0 64 end.bmp cross.bmp cross.bmp cross.bmp
junction - 1600 2072 0 64 end.bmp cross.bmp cross.bmp cross.bmp
road - 1060 2072 24 asphalt.bmp 1500 2072
forest trees.rsc 1000 2372 1300 2372 1300 2672 1000 2672
swamp 2000 1072 5 2400 1072 2400 1472 2000 1472
)";

class MissionDrawTest : public MapDrawTest {
protected:
    void Load()
    {
        std::ofstream(mFolder / "trees.rsc") << Writer::ForestResourceText({{0, "pine.kit"}, {1, "oak.kit"}});
        // Grey road and junction textures: white, red and black are the other things on screen.
        const std::vector<imagetest::Rgba> grey(16, imagetest::Rgba{128, 128, 128, 255});
        for (const char* name : {"asphalt.bmp", "end.bmp", "cross.bmp"})
            mHarness.mFolder.Write(std::string("Models/") + name, imagetest::MakeBmp(4, 4, grey).Text());
        WorldFileContents contents;
        std::string error;
        ASSERT_TRUE(Writer::ParseSource(kMission, contents, error)) << error;
        ASSERT_EQ(contents.mLayers.size(), 1u);
        const auto file = Writer::AsFile(contents.mLayers[0].second);
        ASSERT_TRUE(gTestGame.mBattle.mObjectManager->ReadInstanceLayer(file.get()));
        const MessageArg none;
        gTestGame.mBattle.mObjectManager->GetObjectRegistry().ForEach(
            [&none](GameObject* object) { object->SetProperty(ObjectSymbol::kReloadResources, none, none); });
    }
    static void DrawMission(Camera*)
    {
        gRenderer.LookAt(Vector3(1300, 1100, 500), Vector3(1300, 800, 0), Vector3(0, 0, 1));
        gTestGame.mBattle.mObjectManager->GetVisibleRegistry().ForEach([](VisibleObject* object) { object->Draw(2); });
    }
    std::vector<DWORD> Frame()
    {
        gRenderer.SetCameraCallback(DrawMission);
        EXPECT_TRUE(gRenderer.RenderFrame());
        std::vector<DWORD> pixels;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.push_back(mHarness.BackPixel(x, y));
        return pixels;
    }
};

TEST_F(MissionDrawTest, ALoadedMissionKnowsItsGroundAndDrawsTheSamePicture)
{
    StartRenderer(Renderer::kSoftwareFlags);
    gRenderer.SetFarPlane(3000.0f);
    Load();
    // Map y = extent - file y: the road runs at y 1000, the swamp spans 2000..2400 x 1600..2000.
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(1300, 1000, 0)), 1);
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(2200, 1800, 0)), 2);
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(2200, 1000, 0)), 0);
    EXPECT_EQ(Terrain().GetRoads().size(), 1u);
    EXPECT_EQ(Terrain().GetSwamps().size(), 1u);
    // Each junction has one road: its one-road material, whichever read its resources first.
    int junctions = 0;
    gTestGame.mBattle.mObjectManager->GetVisibleRegistry().ForEach([&junctions](VisibleObject* object) {
        if (auto* junction = dynamic_cast<RoadJunction*>(object)) {
            ++junctions;
            EXPECT_EQ(junction->CountConnectedSides(), 1);
            ASSERT_NE(junction->GetMaterial(0), nullptr);
            EXPECT_NE(junction->GetMaterial(0), junction->GetMaterial(1));
            EXPECT_EQ(junction->GetSideMaterial(), junction->GetMaterial(0));
        } else if (auto* road = dynamic_cast<R_Road*>(object)) {
            EXPECT_NE(road->GetMaterial(), nullptr);
        }
    });
    EXPECT_EQ(junctions, 2);

    const std::vector<DWORD> first = Frame();
    int road = 0, tree = 0;
    for (DWORD pixel : first) {
        road += pixel != 0 && pixel != 0xF800 ? 1 : 0;
        tree += pixel == 0xF800 ? 1 : 0;
    }
    EXPECT_GT(road, 100);
    EXPECT_GT(tree, 20);
    const std::vector<DWORD> second = Frame();
    int differ = 0;
    for (size_t i = 0; i < first.size(); ++i)
        differ += first[i] != second[i] ? 1 : 0;
    EXPECT_EQ(differ, 0);
}

} // namespace
