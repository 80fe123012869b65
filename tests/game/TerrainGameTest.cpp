// A tool-written tiny world started as a game: the mission loads through its messages and a
// headless frame shows the terrain below the sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

// The corner vertex (row, column) of every four-vertex fan the renderer is handed.
std::vector<Vertex> gFans;
int gDrawCalls = 0;
// The colour key state of each draw.
std::vector<uint32_t> gKeyStates;

void RecordFan(void* vertices, DWORD count)
{
    ++gDrawCalls;
    if (count == 4)
        gFans.push_back(static_cast<const Vertex*>(vertices)[3]);
}

// An orientation whose rows are right, up and forward.
Quat LookAlong(const Vector3& ahead, const Vector3& upHint)
{
    const Vector3 forward = ahead * (1.0f / std::sqrt(ahead.LengthSquared()));
    const Vector3 side = upHint.Cross(forward);
    const Vector3 right = side * (1.0f / std::sqrt(side.LengthSquared()));
    const Vector3 up = forward.Cross(right);
    return Quat::FromMatrix(
        Matrix(right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z, 0.0f, 0.0f, 0.0f));
}

class TerrainGameTest : public AppTest {
protected:
    // The tiny world's files: world file, map, empty material descriptions and the grass texture.
    void WriteTinyWorld()
    {
        WorldFileContents contents = WorldFileWriter::PlainContents();
        contents.mGroundMaterials = {{"Grass", "grass"}};
        contents.mEnvironment.mBackground = {0, 0, 255};
        WriteFile(mFolder / "scenarios" / "tiny.kaz", WorldFileWriter::Write(contents));
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
        WriteFile(mFolder / "terrain.cxp", "");
        const std::vector<imagetest::Rgba> green(64, imagetest::Rgba{0, 255, 0, 255});
        WriteFile(mFolder / "Bitmaps" / "grass.bmp", imagetest::MakeBmp(8, 8, green).Text());
    }

    // The game started at the settings' size and the tiny world loaded.
    void StartTinyGame(const char* commandLine, int width, int height)
    {
        ResetWorld();
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\nScreenWidth=" + std::to_string(width) +
                                                "\nScreenHeight=" + std::to_string(height) + "\n");
        StartApp(commandLine);
        // The settings' size before the mission loads (the renderer's reset frees every material).
        if (width != 640) {
            ASSERT_TRUE(gGameApp.ResetDisplay(true));
        }
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), width);
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
        ASSERT_TRUE(gGameApp.StartGame());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
        // This folder has no battle interface: the shell's root, still installed, would cover the view.
        gGameApp.mFlags &= ~GameApp::kFlagInterface;
    }

    // Only the tiny world's terrain, loaded as the mission does, at a display of the settings' size
    // (the mission load itself goes back to the shell's 640 x 480).
    void LoadTinyTerrain(int width, int height, const char* commandLine = "window")
    {
        ResetWorld();
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\nScreenWidth=" + std::to_string(width) +
                                                "\nScreenHeight=" + std::to_string(height) + "\n");
        StartApp(commandLine);
        if (width != 640) {
            ASSERT_TRUE(gGameApp.ResetDisplay(true));
        }
        ASSERT_EQ(gGameApp.GetScreenWidth(), width);
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        const String path = gGameApp.mPathManager->GetMissionPath(String("tiny.kaz"));
        ASSERT_TRUE(gGameApp.LoadMissionTerrain(path.GetText()));
        ASSERT_TRUE(KAZFile::ReadForMission(gGameApp.mBattle, path.GetText()));
        ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
        gGameApp.mMainCamera->mFarPlane = 1000.0f;
    }

    // Distinct variant textures, so that neighbouring cells draw different materials.
    void WriteGroundVariants()
    {
        const std::vector<imagetest::Rgba> green(64, imagetest::Rgba{0, 255, 0, 255});
        for (const char* name : {"grassa.bmp", "grassb.bmp", "grassc.bmp"})
            WriteFile(mFolder / "Bitmaps" / name, imagetest::MakeBmp(8, 8, green).Text());
    }

    struct GroundDraw {
        int triangles = 0;
        std::vector<int> cells;           // culling-image index of each cell drawn, in order
        std::vector<Vertex> corners;      // its (row, column) vertex
        std::vector<long long> materials; // the material handles set, in order
    };

    // One Draw of the terrain alone (no clouds, no water), as the device is handed it.
    GroundDraw DrawGround()
    {
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        gGameApp.mSettings->mCloudsOn = 0;
        terrain.SetShowWater(false);
        gFans.clear();
        gRenderer.mPostDrawHook = RecordFan;
        gRenderer.BeginScene();
        platform::ClearRecordedCalls();
        platform::SetCallRecording(true);
        GroundDraw draw;
        draw.triangles = terrain.Draw(GameTerrainView());
        gRenderer.EndScene();
        platform::SetCallRecording(false);
        gRenderer.mPostDrawHook = nullptr;
        for (const platform::RecordedCall& call : platform::RecordedCalls()) {
            long long state = 0;
            long long value = 0;
            if (call.name == "Device::SetLightState" &&
                std::sscanf(call.args.c_str(), "%lld %lld", &state, &value) == 2 && state == D3DLIGHTSTATE_MATERIAL)
                draw.materials.push_back(value);
        }
        platform::ClearRecordedCalls();
        for (const Vertex& v : gFans) {
            const int column = int(std::lround((v.x - terrain.GetImageOrigin().x) / TerrainEngine::kCellSize));
            const int row = int(std::lround((v.y - terrain.GetImageOrigin().y) / TerrainEngine::kCellSize));
            draw.cells.push_back(row * TerrainEngine::kImageSide + column);
            draw.corners.push_back(v);
        }
        gFans.clear();
        return draw;
    }

    void TearDown() override
    {
        gRenderer.mPostDrawHook = nullptr;
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        AppTest::TearDown();
    }
};

TEST_F(TerrainGameTest, StartGameOnTheTinyWorldShowsItsTerrain)
{
    struct Case {
        const char* commandLine;
        int width;
        int height;
    } cases[] = {
        {"window", 640, 480},
        {"window software", 640, 480},
        {"window", 800, 600},
        {"window software", 1280, 960},
    };
    WriteTinyWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " " + std::to_string(c.width));
        StartTinyGame(c.commandLine, c.width, c.height);
        if (HasFatalFailure())
            return;

        // Look along +y, a little down, from above the map: sky in the upper part, ground below.
        const Vector3 eye(1500.0f, 600.0f, 60.0f);
        const Vector3 ahead(0.0f, 1.0f, -0.15f);
        const Vector3 forward = ahead * (1.0f / std::sqrt(ahead.LengthSquared()));
        // The camera keeps the world up: sky at the top of the picture.
        // A free camera: the mission starts it following its first platoon.
        gGameApp.mBattle.mObserver->Follow(nullptr);
        gGameApp.mBattle.mObserver->SetPlacement(eye, Observer::OrientationFromForward(forward));
        gGameApp.mMainCamera->SetPosition(eye.x, eye.y, eye.z);
        gGameApp.mMainCamera->LookAt(eye + ahead * 100.0f, Vector3(0.0f, 0.0f, 1.0f));

        const auto frame = TickAndSampleFrame;
        frame();
        const std::vector<DWORD> first = frame();
        EXPECT_GT(gGameApp.mBattle.mTerrain->GetDrawnTriangles(), 0);
        const DWORD sky = first[0];
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(first[size_t(i)], sky) << i;          // top row: the background
            EXPECT_NE(first[size_t(7 * 16 + i)], sky) << i; // below the horizon: ground
        }
        // The same pixels frame after frame, and without the horizon test (nothing hides on a flat map).
        EXPECT_EQ(frame(), first);
        gGameApp.mSettings->mHorizonCullOn = 0;
        EXPECT_EQ(frame(), first);
    }
}

TEST_F(TerrainGameTest, GroundVariantsFallBackToTheBaseAndUnknownGroundDrawsMaterialZero)
{
    // No "b" variant on disk; no ground type in the map (every byte 0).
    WriteTinyWorld();
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGroundMaterials = {{"Grass", "grass"}};
    contents.mGroundTypes.assign(WorldFileWriter::kTinySide * WorldFileWriter::kTinySide / 4, 0);
    WriteFile(mFolder / "scenarios" / "tiny.kaz", WorldFileWriter::Write(contents));
    const std::vector<imagetest::Rgba> green(64, imagetest::Rgba{0, 255, 0, 255});
    for (const char* name : {"grassa.bmp", "grassc.bmp"})
        WriteFile(mFolder / "Bitmaps" / name, imagetest::MakeBmp(8, 8, green).Text());
    StartTinyGame("window", 640, 480);
    if (HasFatalFailure())
        return;
    const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    const std::vector<Material*>& textures = terrain.GetGroundTextures();
    ASSERT_EQ(textures.size(), 4u);
    const char* expected[4] = {"grass.bmp", "grassa.bmp", "grass.bmp", "grassc.bmp"};
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_NE(textures[k], nullptr) << k;
        EXPECT_STRCASEEQ(textures[k]->mName.GetText(), expected[k]) << k;
    }
    // Every marked cell of the near grid draws one of material 0's textures; the bad type is logged once.
    int marked = 0;
    for (size_t cell = 0; cell < terrain.GetCullingImage().size(); ++cell) {
        if (terrain.GetCullingImage()[cell] == 0)
            continue;
        ++marked;
        const Material* material = terrain.GetCellMaterials()[cell];
        EXPECT_TRUE(material == textures[0] || material == textures[1] || material == textures[3]) << cell;
    }
    EXPECT_GT(marked, 0);
    int warnings = 0;
    for (const std::string& line : mLog)
        warnings += line.find("outside the 1 ground materials") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

TEST_F(TerrainGameTest, CellsBehindARidgeAreSkippedOnlyWithTheHorizonTest)
{
    WriteTinyWorld();
    // A ridge 200 units high across the map at y = 1024 to 1100, in front of the camera.
    quadrantwriter::Options ridge;
    ridge.heights = [](int, int row) { return uint8_t(row >= 64 && row <= 68 ? 100 : 0); };
    ASSERT_TRUE(quadrantwriter::WriteFile((mFolder / "terrain" / "tiny.tgf").string(), quadrantwriter::Write(ridge)));
    StartTinyGame("window software", 640, 480);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(gGameApp.GetScreenWidth(), 640);
    const Vector3 eye(1500.0f, 700.0f, 40.0f);
    const Vector3 forward(0.0f, 1.0f, 0.0f);
    const Vector3 up(0.0f, 0.0f, 1.0f);
    gGameApp.mBattle.mObserver->Follow(nullptr);
    gGameApp.mBattle.mObserver->SetPlacement(eye, Observer::OrientationFromForward(forward));
    gGameApp.mMainCamera->SetPosition(eye.x, eye.y, eye.z);
    gGameApp.mMainCamera->LookAt(eye + forward * 100.0f, up);
    auto drawn = [](uint8_t horizonTest) {
        gGameApp.mSettings->mHorizonCullOn = horizonTest;
        platform::AdvanceClock(20);
        gGameApp.Tick();
        return gGameApp.mBattle.mTerrain->GetDrawnTriangles();
    };
    const int all = drawn(0);
    const int seen = drawn(1);
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, all);
    EXPECT_EQ(drawn(0), all);
}

TEST_F(TerrainGameTest, TheHorizonTestFollowsTheScreenWidthOfEachDraw)
{
    struct Case {
        const char* name;
        int loadWidth; // the screen when the terrain loaded
        int drawWidth; // the screen when it is drawn
        bool skips;    // cells behind the ridge are skipped
    } cases[] = {
        {"640 throughout", 640, 640, true},
        {"1280 at load, 640 when drawn", 1280, 640, true},
        {"1280 throughout", 1280, 1280, false},
    };
    WriteTinyWorld();
    quadrantwriter::Options ridge;
    ridge.heights = [](int, int row) { return uint8_t(row >= 64 && row <= 68 ? 100 : 0); };
    ASSERT_TRUE(quadrantwriter::WriteFile((mFolder / "terrain" / "tiny.tgf").string(), quadrantwriter::Write(ridge)));
    int seenAt640 = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTinyTerrain(c.loadWidth, c.loadWidth * 3 / 4);
        if (HasFatalFailure())
            return;
        if (c.drawWidth != c.loadWidth)
            gRenderer.SetViewportSize(c.drawWidth, c.drawWidth * 3 / 4);
        ASSERT_EQ(gGameApp.GetScreenWidth(), c.drawWidth);
        gGameApp.mBattle.mTerrain->SetView(Vector3(1500.0f, 700.0f, 40.0f),
                                           LookAlong(Vector3(0, 1, 0), Vector3(0, 0, 1)), gGameApp.mMainCamera.get());
        auto drawn = [this](uint8_t horizonTest) {
            gGameApp.mSettings->mHorizonCullOn = horizonTest;
            return DrawGround().triangles;
        };
        const int all = drawn(0);
        const int seen = drawn(1);
        EXPECT_GT(seen, 0);
        if (c.skips) {
            EXPECT_LT(seen, all);
        } else {
            EXPECT_EQ(seen, all);
        }
        // The same cells as a terrain loaded at 640.
        if (c.drawWidth == 640 && seenAt640 >= 0) {
            EXPECT_EQ(seen, seenAt640);
        }
        if (c.drawWidth == 640)
            seenAt640 = seen;
    }
}

TEST_F(TerrainGameTest, TheCloudStripEndsAtTheHorizonWithinItsRows)
{
    struct Case {
        const char* name;
        int width;
        int height;
        Vector3 forward;
        uint8_t fogOn;
        int rows;          // -1: as many as the sky's height gives
        bool levelHorizon; // the last row at half the view's height
    } cases[] = {
        {"level view", 640, 480, {0.0f, 1.0f, 0.0f}, 1, -1, true},
        {"level view without fog", 640, 480, {0.0f, 1.0f, 0.0f}, 0, -1, true},
        {"looking up at 1024 x 768", 1024, 768, {0.0f, 0.6f, 0.8f}, 1, TerrainEngine::kMaxSkyRows, false},
        {"looking straight up", 640, 480, {0.0f, 0.0f, 1.0f}, 1, 0, false},
        {"no forward", 640, 480, {0.0f, 0.0f, 0.0f}, 1, 0, false},
    };
    WriteTinyWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTinyGame("window", c.width, c.height);
        if (HasFatalFailure())
            return;
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        gGameApp.mSettings->mFogOn = c.fogOn;
        terrain.SetCloudHeight(500.0f);
        const Vector3 eye(1500.0f, 600.0f, 60.0f);
        terrain.DrawSkyLayer(eye + c.forward * 1000.0f, eye, GameTerrainView());
        const int height = gGameApp.GetScreenHeight();
        const int rows = terrain.GetSkyRowCount();
        if (c.rows >= 0)
            EXPECT_EQ(rows, c.rows);
        else
            EXPECT_EQ(rows, std::min(std::max(height / 2 / 32, 2), int(TerrainEngine::kMaxSkyRows)));
        if (c.levelHorizon && rows > 0) {
            EXPECT_NEAR(terrain.GetSkyStrip()[2 * rows - 1].y, float(height) / 2.0f, 1.0f);
        }
        for (int i = 0; i < 2 * rows; ++i) {
            const uint32_t fog = terrain.GetSkyStrip()[i].specular >> 24;
            if (c.fogOn == 0) {
                EXPECT_EQ(fog, 255u) << i;
            }
        }
    }
}

// The display's terrain switch reaches the draw through the game's view: off, no ground cell is
// drawn; the footprint stays.
TEST_F(TerrainGameTest, TheDisplaysTerrainSwitchHidesTheGround)
{
    WriteTinyWorld();
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    terrain.SetView(Vector3(1500.0f, 700.0f, 60.0f), LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1)),
                    gGameApp.mMainCamera.get());
    const GroundDraw shown = DrawGround();
    EXPECT_GT(shown.triangles, 0);
    EXPECT_FALSE(shown.cells.empty());
    gGameApp.mDisplay->mTerrainOn = 0;
    const GroundDraw hidden = DrawGround();
    EXPECT_EQ(hidden.triangles, 0);
    EXPECT_TRUE(hidden.cells.empty());
    EXPECT_GT(std::count(terrain.GetCullingImage().begin(), terrain.GetCullingImage().end(), 1), 0);
    gGameApp.mDisplay->mTerrainOn = 1;
    EXPECT_EQ(DrawGround().cells, shown.cells);
}

TEST_F(TerrainGameTest, MarksLieInTheFootprintAndEachRunOfAMaterialIsSetOnce)
{
    WriteTinyWorld();
    WriteGroundVariants();
    LoadTinyTerrain(800, 600);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    terrain.SetView(Vector3(1504.0f, 1000.0f, 60.0f), LookAlong(Vector3(0.2f, 1.0f, -0.3f), Vector3(0, 0, 1)),
                    gGameApp.mMainCamera.get());
    const GroundDraw draw = DrawGround();

    // A cell is marked exactly when its square meets the footprint (counter-clockwise, in image
    // cells): no edge's normal and neither axis separates the two. Cells within a hundredth of a
    // cell of touching are left out of the count.
    const int side = TerrainEngine::kImageSide;
    const int count = terrain.GetFootprintCount();
    ASSERT_GE(count, 3);
    std::vector<Vector2> outline;
    Vector2 low(1e9f, 1e9f);
    Vector2 high(-1e9f, -1e9f);
    for (int i = 0; i < count; ++i) {
        outline.push_back((terrain.GetFootprint()[size_t(i)] - terrain.GetImageOrigin()) * terrain.GetImageScale());
        low = Vector2(std::min(low.x, outline.back().x), std::min(low.y, outline.back().y));
        high = Vector2(std::max(high.x, outline.back().x), std::max(high.y, outline.back().y));
    }
    int marked = 0;
    int touching = 0;
    int byCentre = 0;
    std::vector<int> markedWithMaterial;
    for (int cell = 0; cell < side * side; ++cell) {
        const Vector2 centre(float(cell % side) + 0.5f, float(cell / side) + 0.5f);
        // The overlap along each axis that could separate them; negative: a gap.
        float overlap = std::min(
            {high.x - (centre.x - 0.5f), centre.x + 0.5f - low.x, high.y - (centre.y - 0.5f), centre.y + 0.5f - low.y});
        bool centreInside = true;
        for (int i = 0; i < count; ++i) {
            const Vector2 edge = outline[size_t((i + 1) % count)] - outline[size_t(i)];
            const float length = std::sqrt(edge.LengthSquared());
            const float distance = edge.Cross(centre - outline[size_t(i)]) / length; // inside: positive
            overlap = std::min(overlap, distance + 0.5f * (std::fabs(edge.x) + std::fabs(edge.y)) / length);
            centreInside = centreInside && distance > 0.0f;
        }
        const bool isMarked = terrain.GetCullingImage()[size_t(cell)] != 0;
        if (std::fabs(overlap) > 0.01f) {
            EXPECT_EQ(isMarked, overlap > 0.0f) << cell % side << ", " << cell / side << ": " << overlap;
            touching += overlap > 0.0f ? 1 : 0;
            byCentre += centreInside ? 1 : 0;
        }
        if (!isMarked)
            continue;
        ++marked;
        if (terrain.GetCellMaterials()[size_t(cell)] != nullptr)
            markedWithMaterial.push_back(cell);
    }
    // Cells the footprint's edges cross with their centres outside it are marked too.
    EXPECT_GT(byCentre, 100);
    EXPECT_GT(touching, byCentre);
    EXPECT_GE(marked, touching);
    // At 800 px every marked cell with a material is drawn once, in row order, and nothing else is.
    EXPECT_EQ(draw.cells, markedWithMaterial);
    EXPECT_EQ(draw.triangles, 2 * int(draw.cells.size()));

    // One material change per run of equal materials, with that run's material.
    std::vector<long long> runs;
    const Material* previous = nullptr;
    for (int cell : draw.cells) {
        Material* material = terrain.GetCellMaterials()[size_t(cell)];
        if (material != previous)
            runs.push_back(material->GetHandle());
        previous = material;
    }
    EXPECT_GT(runs.size(), 1u);
    EXPECT_LT(runs.size(), draw.cells.size());
    EXPECT_EQ(draw.materials, runs);
}

TEST_F(TerrainGameTest, AFootprintUnderThreeCellsDrawsNothing)
{
    struct Case {
        const char* name;
        Vector3 eye; // looking straight down
        float far;   // the footprint's size
        bool draws;
    } cases[] = {
        {"inside one cell", {1520.0f, 1520.0f, 5.0f}, 23.0f, false},
        {"across one cell edge", {1504.0f, 1520.0f, 5.0f}, 37.0f, false},
        {"over four cells", {1504.0f, 1504.0f, 5.0f}, 60.0f, true},
    };
    WriteTinyWorld();
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    // A wide view: its footprint is 0.6 x far across and 0.3 x far deep. Each of the first two
    // holds a cell centre, which a fill without the three-cell rule would mark.
    gGameApp.mMainCamera->mAspectRatio = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameApp.mMainCamera->mFarPlane = c.far;
        terrain.SetView(c.eye, LookAlong(Vector3(0, 0, -1), Vector3(0, 1, 0)), gGameApp.mMainCamera.get());
        const int marked = int(std::count(terrain.GetCullingImage().begin(), terrain.GetCullingImage().end(), 1));
        const GroundDraw draw = DrawGround();
        EXPECT_EQ(marked > 0, c.draws) << marked;
        EXPECT_EQ(draw.triangles > 0, c.draws);
        EXPECT_EQ(draw.cells.empty(), !c.draws);
    }
}

TEST_F(TerrainGameTest, GroundSeenAnywhereInTheViewLiesInAMarkedCell)
{
    struct Case {
        const char* name;
        Vector3 eye;
        Vector3 ahead;
    } cases[] = {
        {"low, pitched down 20 degrees", {1510.0f, 1300.0f, 30.0f}, {1.0f, 0.0f, -0.364f}},
        {"low, level, along a diagonal", {1490.0f, 1490.0f, 8.0f}, {1.0f, 1.0f, -0.05f}},
        {"just above the ground, pitched down", {1500.0f, 1500.0f, 3.0f}, {0.0f, 1.0f, -0.5f}},
        {"steeply down", {1530.0f, 1530.0f, 60.0f}, {0.3f, -0.2f, -1.0f}},
        // The far corners reach past the image's first row.
        // The footprint reaches past the image's first row and column.
        {"near the map's first row, looking along it", {1500.0f, 200.0f, 30.0f}, {1.0f, -0.5f, -0.2f}},
        {"near the map's first row, looking out of it", {1500.0f, 300.0f, 30.0f}, {0.3f, -1.0f, -0.364f}},
        {"near the map's first column, looking out of it", {150.0f, 1500.0f, 30.0f}, {-1.0f, 0.2f, -0.364f}},
    };
    WriteTinyWorld();
    LoadTinyTerrain(800, 600);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    const float t = std::tan(terrain.GetHalfFieldOfView());
    const float aspect = gGameApp.mMainCamera->mAspectRatio;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat look = LookAlong(c.ahead, Vector3(0, 0, 1));
        terrain.SetView(c.eye, look, gGameApp.mMainCamera.get());
        const Matrix rotation(look);
        // Rays through the screen's edges and corners and a grid between them, out to the far plane.
        int hits = 0;
        for (int j = 0; j <= 12; ++j)
            for (int i = 0; i <= 16; ++i) {
                const Vector3 local(t * (float(i) / 8.0f - 1.0f), t / aspect * (float(j) / 6.0f - 1.0f), 1.0f);
                const Vector3 end = c.eye + rotation.TransformPoint(local) * terrain.GetFarDistance();
                Vector3 ground;
                if (!terrain.IntersectRay(c.eye, end, ground))
                    continue;
                ++hits;
                EXPECT_TRUE(terrain.IsCellVisible(Vector2(ground.x, ground.y)))
                    << "screen point " << i << ", " << j << " sees " << ground.x << ", " << ground.y;
            }
        EXPECT_GT(hits, 50);
    }
}

TEST_F(TerrainGameTest, FrozenTheImageAndGridStayWhenTheCameraMoves)
{
    WriteTinyWorld();
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    gGameApp.mSettings->mHorizonCullOn = 0;
    const Quat look = LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1));
    terrain.SetView(Vector3(1500.0f, 1000.0f, 60.0f), look, gGameApp.mMainCamera.get());
    const std::vector<uint8_t> image = terrain.GetCullingImage();
    auto positions = [&terrain] {
        std::vector<float> xyz;
        for (const Vertex& v : terrain.GetNearGrid())
            xyz.insert(xyz.end(), {v.x, v.y, v.z});
        return xyz;
    };
    const std::vector<float> grid = positions();
    // The same cells are drawn, nearest first from wherever the camera is.
    auto drawnCells = [this] {
        std::vector<int> cells = DrawGround().cells;
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    const std::vector<int> cells = drawnCells();
    ASSERT_FALSE(cells.empty());

    // Far enough for another window origin and another footprint.
    const Vector3 elsewhere(2900.0f, 2900.0f, 60.0f);
    terrain.ToggleFreeze();
    terrain.SetView(elsewhere, look, gGameApp.mMainCamera.get());
    EXPECT_EQ(terrain.GetCullingImage(), image);
    EXPECT_EQ(positions(), grid);
    EXPECT_EQ(drawnCells(), cells);

    // Thawed, both follow the camera again.
    terrain.ToggleFreeze();
    terrain.SetView(elsewhere, look, gGameApp.mMainCamera.get());
    EXPECT_NE(terrain.GetCullingImage(), image);
    EXPECT_NE(positions(), grid);
}

TEST_F(TerrainGameTest, RowOrderAt800NearestFirstAt640WithTiesInRowOrder)
{
    WriteTinyWorld();
    for (int width : {800, 640}) {
        SCOPED_TRACE(width);
        LoadTinyTerrain(width, width * 3 / 4);
        if (HasFatalFailure())
            return;
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        gGameApp.mSettings->mHorizonCullOn = 0;
        // Above a grid column: cells mirrored across it lie at equal distances; the fractional y
        // gives distances a fraction apart.
        const Vector3 eye(1504.0f, 1000.3f, 60.7f);
        terrain.SetView(eye, LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1)), gGameApp.mMainCamera.get());
        const GroundDraw draw = DrawGround();
        ASSERT_GT(draw.cells.size(), 100u);
        bool rowOrder = true;
        int ties = 0;
        for (size_t i = 1; i < draw.cells.size(); ++i) {
            rowOrder = rowOrder && draw.cells[i - 1] < draw.cells[i];
            if (width != 640)
                continue;
            const Vertex& a = draw.corners[i - 1];
            const Vertex& b = draw.corners[i];
            const float da = (Vector3(a.x, a.y, a.z) - terrain.GetCameraPosition()).LengthSquared();
            const float db = (Vector3(b.x, b.y, b.z) - terrain.GetCameraPosition()).LengthSquared();
            ASSERT_LE(da, db) << i;
            if (da == db) {
                ++ties;
                EXPECT_LT(draw.cells[i - 1], draw.cells[i]) << i;
            }
        }
        EXPECT_EQ(rowOrder, width != 640);
        if (width == 640) {
            EXPECT_GT(ties, 10);
        }
    }
}

TEST_F(TerrainGameTest, TwoRebuildsOfAWindowChooseTheSameVariants)
{
    WriteTinyWorld();
    WriteGroundVariants();
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    const Quat look = LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1));
    terrain.SetView(Vector3(1500.0f, 1500.0f, 60.0f), look, gGameApp.mMainCamera.get());
    const std::vector<Material*> chosen = terrain.GetCellMaterials();
    const std::set<Material*> distinct(chosen.begin(), chosen.end());
    ASSERT_EQ(distinct.size(), 4u); // the base and three variants

    // Whatever the shared generator did in between (a frame, other users).
    DrawGround();
    for (int i = 0; i < 7; ++i)
        FastRandom::Next();
    terrain.UpdateLighting();
    EXPECT_EQ(terrain.GetCellMaterials(), chosen);
}

TEST_F(TerrainGameTest, ATerrainFileCutShortOrRewrittenDuringTheBattleChangesNothingLoaded)
{
    WriteTinyWorld();
    // Hills, so that every point has a height of its own.
    quadrantwriter::Options hills;
    hills.heights = [](int column, int row) { return uint8_t((column * 5 + row * 3) % 97); };
    const std::filesystem::path file = mFolder / "terrain" / "tiny.tgf";
    ASSERT_TRUE(quadrantwriter::WriteFile(file.string(), quadrantwriter::Write(hills)));
    StartTinyGame("window", 640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    const Quat look = LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1));
    // Points in each of the nine quadrants, and the view placed in two corners of the map.
    std::vector<Vector3> points;
    for (float x : {100.0f, 1500.0f, 3000.0f})
        for (float y : {40.0f, 1111.0f, 2900.0f})
            points.emplace_back(x, y, 0.0f);
    auto heights = [&terrain, &points] {
        std::vector<float> values;
        for (const Vector3& point : points) {
            Vector3 normal;
            terrain.GetAtlas()->GetNormal(point, normal);
            values.insert(values.end(), {terrain.GetTerrainHeight(point.x, point.y), normal.x, normal.y});
        }
        return values;
    };
    terrain.SetView(Vector3(500.0f, 500.0f, 200.0f), look, gGameApp.mMainCamera.get());
    const std::vector<float> loaded = heights();
    const GroundDraw before = DrawGround();
    ASSERT_GT(before.triangles, 0);

    // Another program cuts the file short, then writes a flat map into it.
    std::filesystem::resize_file(file, 100);
    EXPECT_EQ(heights(), loaded);
    terrain.SetView(Vector3(2900.0f, 2900.0f, 200.0f), look, gGameApp.mMainCamera.get());
    EXPECT_GT(DrawGround().triangles, 0);
    ASSERT_TRUE(quadrantwriter::WriteFile(file.string(), quadrantwriter::Write(quadrantwriter::Options{})));
    EXPECT_EQ(heights(), loaded);
    terrain.SetView(Vector3(500.0f, 500.0f, 200.0f), look, gGameApp.mMainCamera.get());
    EXPECT_EQ(DrawGround().triangles, before.triangles);
    TickAndSampleFrame();
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
}

TEST_F(TerrainGameTest, DrawingAndLightingTheTerrainTakeNoNumberOfTheSimulation)
{
    WriteTinyWorld();
    WriteGroundVariants();
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    ASSERT_TRUE(terrain.GetRandomVariants());
    const Quat look = LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1));
    terrain.SetView(Vector3(1500.0f, 1500.0f, 60.0f), look, gGameApp.mMainCamera.get());
    FastRandom::Seed(77);
    const int next = FastRandom::Next();
    FastRandom::Seed(77);
    // Frames, a lighting rebuild and a window moved to another quadrant.
    for (int i = 0; i < 3; ++i)
        DrawGround();
    terrain.UpdateLighting();
    terrain.SetView(Vector3(2600.0f, 2600.0f, 60.0f), look, gGameApp.mMainCamera.get());
    DrawGround();
    EXPECT_EQ(FastRandom::Next(), next);
}

TEST_F(TerrainGameTest, WaterSkipsEmptyCacheSlots)
{
    // One water patch in the middle of each quadrant, its material on disk.
    WriteTinyWorld();
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGroundMaterials = {{"Grass", "grass"}};
    contents.mEnvironment.mWaterNames = {"water", "", ""};
    WriteFile(mFolder / "scenarios" / "tiny.kaz", WorldFileWriter::Write(contents));
    const std::vector<imagetest::Rgba> blue(64, imagetest::Rgba{0, 0, 255, 255});
    WriteFile(mFolder / "Bitmaps" / "water.bmp", imagetest::MakeBmp(8, 8, blue).Text());
    quadrantwriter::Options water;
    water.waterLevel = 10.0f;
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a)
            water.patches.push_back({{float(a) * 1024.0f + 512.0f, float(b) * 1024.0f + 512.0f, 0}});
    ASSERT_TRUE(quadrantwriter::WriteFile((mFolder / "terrain" / "tiny.tgf").string(), quadrantwriter::Write(water)));
    LoadTinyTerrain(640, 480);
    if (HasFatalFailure())
        return;
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    ASSERT_EQ(terrain.GetWaterMaterialCount(), 1);

    // The patches each cached quadrant holds, with every cell of the image marked.
    auto patchesDrawn = [&terrain] {
        terrain.SetCullingImage(Vector2(), terrain.GetImageScale(),
                                std::vector<uint8_t>(terrain.GetCullingImage().size(), 1));
        gDrawCalls = 0;
        gRenderer.mPostDrawHook = RecordFan;
        gRenderer.BeginScene();
        terrain.DrawWater();
        gRenderer.EndScene();
        gRenderer.mPostDrawHook = nullptr;
        return gDrawCalls;
    };
    // A re-initialised atlas has nothing cached: every slot is empty.
    ASSERT_EQ(terrain.GetAtlas()->Init(".\\terrain\\tiny.tgf"), 0);
    EXPECT_EQ(patchesDrawn(), 0);
    terrain.SetView(Vector3(1500.0f, 1500.0f, 60.0f), LookAlong(Vector3(0, 1, -0.3f), Vector3(0, 0, 1)),
                    gGameApp.mMainCamera.get());
    EXPECT_EQ(patchesDrawn(), 9); // each cached quadrant's patch, once
}

// In software mode ground whose texture has no texel of the drawer's colour key draws without the
// key test (the same pixels, less work per pixel); a texture with such a texel keeps it; the key
// state is the caller's again after the ground.
TEST_F(TerrainGameTest, OnlyGroundWithAKeyTexelDrawsThroughTheKeyedDrawer)
{
    struct Case {
        const char* name;
        bool blackTexel;        // black is the key value set below
        uint32_t keyDuringDraw; // 0: keyed
    } cases[] = {{"all green", false, 1}, {"one black texel", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTinyWorld();
        std::vector<imagetest::Rgba> texels(64, imagetest::Rgba{0, 255, 0, 255});
        if (c.blackTexel)
            texels[9] = imagetest::Rgba{0, 0, 0, 255};
        WriteFile(mFolder / "Bitmaps" / "grass.bmp", imagetest::MakeBmp(8, 8, texels).Text());
        // The last case's converted ground goes: the file clock's tick is a few milliseconds, so it
        // may be no older than this case's picture and would be taken for it.
        std::filesystem::remove(mFolder / "grass.RSB");
        LoadTinyTerrain(640, 480, "window software");
        if (HasFatalFailure())
            return;
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        gGameApp.mSettings->mCloudsOn = 0;
        terrain.SetShowWater(false);
        terrain.SetView(Vector3(1500.0f, 700.0f, 60.0f), LookAlong(Vector3(0.0f, 1.0f, -0.3f), Vector3(0, 0, 1)),
                        gGameApp.mMainCamera.get());
        gKeyStates.clear();
        gRenderer.mPostDrawHook = [](void*, DWORD) { gKeyStates.push_back(gRenderer.mStateCache.GetColorKeyEnable()); };
        const uint16_t key = TriangleDrawer::GetKeyValue();
        TriangleDrawer::SetKeyValue(0);
        gRenderer.mStateCache.SetColorKeyEnable(0);
        gRenderer.BeginScene();
        EXPECT_GT(terrain.Draw(GameTerrainView()), 0);
        gRenderer.EndScene();
        gRenderer.mPostDrawHook = nullptr;
        TriangleDrawer::SetKeyValue(key);
        ASSERT_FALSE(gKeyStates.empty());
        for (const uint32_t state : gKeyStates)
            EXPECT_EQ(state, c.keyDuringDraw);
        EXPECT_EQ(gRenderer.mStateCache.GetColorKeyEnable(), 0u);
    }
}

} // namespace
