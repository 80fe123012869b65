// A tool-written tiny world started as a game: the mission loads through its messages and a
// headless frame shows the terrain below the sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameSettings.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "vehicles/Observer.h"
#include "world/TerrainEngine.h"

namespace {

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
        if (width != 640)
            ASSERT_TRUE(gGameApp.ResetDisplay(true));
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), width);
        gGameApp.mArbiter->SetMode(Arbiter::kModeSingle, false);
        gGameApp.mRulesEngine->mWorldFileName = "tiny.kaz";
        ASSERT_TRUE(gGameApp.StartGame());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        ASSERT_NE(gGameApp.mTerrain, nullptr);
    }
};

TEST_F(TerrainGameTest, StartGameOnTheTinyWorldShowsItsTerrain)
{
    struct Case {
        const char* commandLine;
        int width;
        int height;
    } cases[] = {
        {"window", 640, 480}, {"window software", 640, 480}, {"window", 800, 600}, {"window software", 1280, 960},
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
        // Rows right, up and forward: up keeps the sky at the top of the picture.
        const Vector3 up(0.0f, -forward.z, forward.y);
        const Vector3 right = up.Cross(forward);
        gGameApp.mObserver->mPosition = eye;
        gGameApp.mObserver->mOrientation = Quat::FromMatrix(
            Matrix(right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z, 0.0f, 0.0f, 0.0f));
        gGameApp.mMainCamera->SetPosition(eye.x, eye.y, eye.z);
        gGameApp.mMainCamera->LookAt(eye + ahead * 100.0f, Vector3(0.0f, 0.0f, 1.0f));

        // The frame as the display shows it, on a 16 x 12 grid of samples.
        auto frame = [] {
            platform::AdvanceClock(20);
            gGameApp.Tick();
            std::vector<DWORD> samples;
            for (int j = 0; j < 12; ++j)
                for (int i = 0; i < 16; ++i) {
                    DWORD value = 0xDEADBEEF;
                    EXPECT_TRUE(platform::ReadPixel(gRenderer.mBackBuffer.mSurface, gGameApp.GetScreenWidth() * i / 16,
                                                    gGameApp.GetScreenHeight() * j / 12, &value));
                    samples.push_back(value);
                }
            return samples;
        };
        frame();
        const std::vector<DWORD> first = frame();
        EXPECT_GT(gGameApp.mTerrain->mDrawnTriangles, 0);
        const DWORD sky = first[0];
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(first[size_t(i)], sky) << i;           // top row: the background
            EXPECT_NE(first[size_t(7 * 16 + i)], sky) << i;  // below the horizon: ground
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
    const TerrainEngine& terrain = *gGameApp.mTerrain;
    const std::vector<Material*>& textures = terrain.GetGroundTextures();
    ASSERT_EQ(textures.size(), 4u);
    const char* expected[4] = {"grass.bmp", "grassa.bmp", "grass.bmp", "grassc.bmp"};
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_NE(textures[k], nullptr) << k;
        EXPECT_STRCASEEQ(textures[k]->mName.GetText(), expected[k]) << k;
    }
    // Every marked cell of the near grid draws one of material 0's textures; the bad type is logged once.
    int marked = 0;
    for (size_t cell = 0; cell < terrain.mCullingImage.size(); ++cell) {
        if (terrain.mCullingImage[cell] == 0)
            continue;
        ++marked;
        const Material* material = terrain.mCellMaterials[cell];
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
    const Vector3 right = up.Cross(forward);
    gGameApp.mObserver->mPosition = eye;
    gGameApp.mObserver->mOrientation = Quat::FromMatrix(
        Matrix(right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z, 0.0f, 0.0f, 0.0f));
    gGameApp.mMainCamera->SetPosition(eye.x, eye.y, eye.z);
    gGameApp.mMainCamera->LookAt(eye + forward * 100.0f, up);
    auto drawn = [](uint8_t horizonTest) {
        gGameApp.mSettings->mHorizonCullOn = horizonTest;
        platform::AdvanceClock(20);
        gGameApp.Tick();
        return gGameApp.mTerrain->mDrawnTriangles;
    };
    const int all = drawn(0);
    const int seen = drawn(1);
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, all);
    EXPECT_EQ(drawn(0), all);
}

TEST_F(TerrainGameTest, TheCloudStripEndsAtTheHorizonWithinItsRows)
{
    struct Case {
        const char* name;
        int width;
        int height;
        Vector3 forward;
        uint8_t fogOn;
        int rows;         // -1: as many as the sky's height gives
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
        TerrainEngine& terrain = *gGameApp.mTerrain;
        gGameApp.mSettings->mFogOn = c.fogOn;
        terrain.mCloudHeight = 500.0f;
        const Vector3 eye(1500.0f, 600.0f, 60.0f);
        terrain.DrawSkyLayer(eye + c.forward * 1000.0f, eye);
        const int height = gGameApp.GetScreenHeight();
        const int rows = terrain.GetSkyRowCount();
        if (c.rows >= 0)
            EXPECT_EQ(rows, c.rows);
        else
            EXPECT_EQ(rows, std::min(std::max(height / 2 / 32, 2), int(TerrainEngine::kMaxSkyRows)));
        if (c.levelHorizon && rows > 0)
            EXPECT_NEAR(terrain.GetSkyStrip()[2 * rows - 1].y, float(height) / 2.0f, 1.0f);
        for (int i = 0; i < 2 * rows; ++i) {
            const uint32_t fog = terrain.GetSkyStrip()[i].specular >> 24;
            if (c.fogOn == 0)
                EXPECT_EQ(fog, 255u) << i;
        }
    }
}

} // namespace
