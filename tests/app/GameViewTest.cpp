// The battle's camera callbacks: the 3-D view from the observer and the strategic map's panels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "core/GameSettings.h"
#include "core/MessageList.h"
#include "core/PathManager.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/RenderStateCache.h"
#include "core/FrameSplit.h"
#include "common/renderer/Viewport.h"
#include "core/Matrix.h"
#include "platform/DirectDraw.h"
#include "screens/HeadingDial.h"
#include "screens/StrategicView.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tools/WorldFileWriter.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "units/Unit.h"
#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/Observer.h"
#include "effects/SmokeStack.h"
#include "objects/WorldSprite.h"
#include "world/TerrainEngine.h"

namespace {

TEST(ViewportClamp, TheScreenRectangleStaysInsideTheViewport)
{
    // The rectangle's right and bottom are inclusive, so the last column is x + width - 1: 20 +
    // 411 - 1 = 430, and the last row is 19 + 316 - 1 = 334. Each edge is clamped on its own. In
    // the empty viewport that last column is 9, which lies left of x, and the upper limit wins for
    // all four edges.
    struct Case {
        const char* name;
        int x, y, width, height;
        RECT screen; // before
        RECT clamped;
    } cases[] = {
        {"the whole buffer into the map panel", 20, 19, 411, 316, {0, 0, 639, 479}, {20, 19, 430, 334}},
        {"already inside", 20, 19, 411, 316, {30, 40, 100, 200}, {30, 40, 100, 200}},
        {"both ends beyond one side", 20, 19, 411, 316, {500, 0, 600, 10}, {430, 19, 430, 19}},
        {"the full screen", 0, 0, 640, 480, {-5, -5, 700, 500}, {0, 0, 639, 479}},
        {"an empty viewport", 10, 10, 0, 0, {0, 0, 639, 479}, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport viewport(c.x, c.y, c.width, c.height);
        viewport.mScreen = c.screen;
        ClampViewportRect(&viewport);
        EXPECT_EQ(viewport.mScreen.left, c.clamped.left);
        EXPECT_EQ(viewport.mScreen.top, c.clamped.top);
        EXPECT_EQ(viewport.mScreen.right, c.clamped.right);
        EXPECT_EQ(viewport.mScreen.bottom, c.clamped.bottom);
    }
    ClampViewportRect(nullptr);
}

class GameViewTest : public AppTest {};

TEST_F(GameViewTest, TheMapPanelsPlaceTheirViewportAndDrawInTheirMode)
{
    StartApp();
    StrategicView& map = *gGameApp.mStrategicView;
    Viewport& viewport = *gRenderer.GetCurrentViewport();
    const RenderStateCache& states = gRenderer.mStateCache;
    // A panel's mode is its highlight plus 1 and the full-screen map's is 2. A mode of 7 is the
    // value set before the call, so those cases expect the map to be left as it was after a failed
    // clear. The panel is also one row lower, 316 instead of 315, when the clear fails.
    struct Case {
        const char* name;
        int highlight; // -1: the full-screen map
        bool clearFails;
        RECT rect; // x, y, width, height
        uint32_t mode;
    } cases[] = {
        {"panel", 0, false, {20, 19, 411, 315}, 1},
        {"highlighted panel", 2, false, {20, 19, 411, 315}, 3},
        {"panel that cannot be cleared", 1, true, {20, 19, 411, 316}, 7},
        {"full screen", -1, false, {0, 0, 640, 480}, 2},
        {"full screen without a depth buffer to clear", -1, true, {0, 0, 640, 480}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callbacks move the renderer's current viewport, so each case first puts back the
        // full screen that the previous one may have replaced.
        viewport.SetRect(0, 0, 640, 480);
        viewport.mScreen = RECT{0, 0, 639, 479};
        map.mMode = 7;
        // Together with the turning rate below, this makes an update visible in the yaw: it stays
        // 0.5 when nothing ran, becomes pi after a rebuild, and moves on from there if an update
        // follows the rebuild.
        map.mYaw = 0.5f;
        map.SetRotationRate(1.0f);
        // The three states start at values other than the ones expected after the call, so they
        // pass only if the callback sets them itself.
        gRenderer.mStateCache.SetFogEnable(0);
        gRenderer.mStateCache.SetCullMode(2);
        gRenderer.mStateCache.SetColorKeyEnable(1);
        if (c.clearFails)
            platform::InjectFailure("Viewport::Clear", DDERR_GENERIC);
        if (c.highlight < 0)
            StrategicFullScreenFrameCallback();
        else
            StrategicPanelFrameCallback(c.highlight);
        // Cleared before the checks, so that the failure meant for this callback cannot reach the
        // next case.
        platform::ClearInjectedFailures();
        EXPECT_EQ(viewport.GetX(), uint32_t(c.rect.left));
        EXPECT_EQ(viewport.GetY(), uint32_t(c.rect.top));
        EXPECT_EQ(viewport.GetWidth(), uint32_t(c.rect.right));
        EXPECT_EQ(viewport.GetHeight(), uint32_t(c.rect.bottom));
        // The screen rectangle must follow the viewport, with its last column and row included:
        // for the panel that is 20 + 411 - 1 = 430.
        EXPECT_EQ(viewport.mScreen.right, c.rect.left + c.rect.right - 1);
        EXPECT_EQ(viewport.mScreen.bottom, c.rect.top + c.rect.bottom - 1);
        EXPECT_FLOAT_EQ(gRenderer.mAspect, float(c.rect.right) / float(c.rect.bottom));
        // Fog off, counter-clockwise culling, colour keying on.
        EXPECT_EQ(states.GetFogEnable(), 1u);
        EXPECT_EQ(states.GetCullMode(), 0u);
        EXPECT_EQ(states.GetColorKeyEnable(), 0u);
        EXPECT_EQ(map.mMode, c.mode);
        // A new mode rebuilds the map (yaw back to pi): the panel updates before drawing, the full
        // screen after.
        const float yaw = c.mode == 7 ? 0.5f : c.mode == 2 ? 3.14159265f - 0.06f : 3.14159265f;
        // The full-screen map ends 0.06 short of pi because its update turns it once more after
        // the rebuild.
        EXPECT_NEAR(map.mYaw, yaw, 1e-5f);
    }
}

// The tiny world of the world tests started as a battle, the observer placed by each case.
class GameViewMissionTest : public AppTest {
protected:
    // A blue sky over green ground.
    void WriteTinyWorld()
    {
        WorldFileContents contents = WorldFileWriter::PlainContents();
        // The material's second name leads to grass.bmp, which is written below as 8 by 8 pixels,
        // hence the 64 entries of plain green. Sky and ground then differ clearly in the sampled
        // frames.
        contents.mGroundMaterials = {{"Grass", "grass"}};
        contents.mEnvironment.mBackground = {0, 0, 255};
        WriteFile(mFolder / "scenarios" / "tiny.kaz", WorldFileWriter::Write(contents));
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
        WriteFile(mFolder / "terrain.cxp", "");
        const std::vector<imagetest::Rgba> green(64, imagetest::Rgba{0, 255, 0, 255});
        WriteFile(mFolder / "Bitmaps" / "grass.bmp", imagetest::MakeBmp(8, 8, green).Text());
    }

    // The assertions here leave just this function when they fail. A test that calls it has to
    // look at HasFatalFailure and return, or it would go on with a battle that never started.
    void StartTinyBattle()
    {
        // The world, terrain and bitmap have to be on disk before StartGame loads them.
        WriteTinyWorld();
        StartApp("window");
        // The mode and the world's name have to be set before StartGame, which takes the mission
        // from them.
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
        ASSERT_TRUE(gGameApp.StartGame());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
        // This folder has no battle interface: the shell's root, still installed, would cover the view.
        gGameApp.mFlags &= ~GameApp::kFlagInterface;
    }

    // The observer's body x axis along ahead, without roll.
    static Quat Facing(const Vector3& ahead)
    {
        // The axis has to have length 1 to form a rotation. The direction may have any length but
        // zero, and must not point straight up or down, because the cross product below would then
        // vanish.
        const Vector3 forward = ahead * (1.0f / std::sqrt(ahead.LengthSquared()));
        Vector3 left = Vector3(0.0f, 0.0f, 1.0f).Cross(forward);
        // The cross product is shorter than 1 as soon as the direction is tilted, so it is scaled
        // again. For a view to the north, (0, 1, 0), it gives (-1, 0, 0), which is west and thus
        // the left side.
        left = left * (1.0f / std::sqrt(left.LengthSquared()));
        // Both factors are at right angles and of length 1, so the result needs no scaling.
        const Vector3 up = forward.Cross(left);
        // The three axes are passed one after the other, forward first as the body's x axis, with
        // no translation at the end.
        return Quat::FromMatrix(
            Matrix(forward.x, forward.y, forward.z, left.x, left.y, left.z, up.x, up.y, up.z, 0.0f, 0.0f, 0.0f));
    }
};

TEST_F(GameViewMissionTest, TheGameViewDrawsTheTerrainFromTheObserver)
{
    StartTinyBattle();
    if (HasFatalFailure())
        return;
    std::vector<std::string> overlay;
    // The sink copies every drawn text into the local list, which it holds by reference.
    gGameApp.mDisplay->GetTextList()->SetTextSink(
        [&overlay](const String& text, int, uint32_t, int, int) { overlay.emplace_back(text.GetText()); });
    gRenderer.mShowFps = 1;
    struct Case {
        const char* name;
        Vector3 eye;
        Vector3 ahead;
        uint8_t mipMapping;
    } cases[] = {
        {"looking north", {1500.0f, 600.0f, 60.0f}, {0.0f, 1.0f, -0.15f}, 1},
        {"looking east", {600.0f, 1500.0f, 60.0f}, {1.0f, 0.0f, -0.15f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameApp.mSettings->mUseMipMapping = c.mipMapping;
        Observer& observer = *gGameApp.mBattle.mObserver;
        // Stops the camera from following anything; otherwise the next tick could move it away
        // from the place set here.
        observer.Follow(nullptr);
        observer.mPosition = c.eye;
        observer.mOrientation = Facing(c.ahead);
        const Vector3 x = observer.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
        // Checks the helper itself: the orientation has to turn the body's x axis onto the wanted
        // direction, or the pictures below would prove nothing about the view.
        ASSERT_NEAR(x.Dot(c.ahead * (1.0f / std::sqrt(c.ahead.LengthSquared()))), 1.0f, 1e-4f);

        // The first frame brings the new camera and settings into effect. The texts are cleared
        // after it, so the overlay, the samples and the triangle count all come from the second
        // one.
        const auto frame = TickAndSampleFrame;
        frame();
        overlay.clear();
        const std::vector<DWORD> samples = frame();
        const int triangles = gGameApp.mBattle.mTerrain->GetDrawnTriangles();
        EXPECT_GT(triangles, 0);
        EXPECT_NE(std::find(overlay.begin(), overlay.end(), "TERRAIN TRIANGLES: " + std::to_string(triangles)),
                  overlay.end());
        // Sky at the top, ground below the horizon, whatever the main camera looks at.
        const DWORD sky = samples[0];
        // The samples form rows of 16, top row first. Index i is the top row and 7 * 16 + i the
        // eighth, so every column must show one colour above and another below.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(samples[size_t(i)], sky) << i;
            EXPECT_NE(samples[size_t(7 * 16 + i)], sky) << i;
        }
        // Colour keying on; trilinear filtering with mip-mapping, else linear.
        EXPECT_EQ(gRenderer.mStateCache.GetColorKeyEnable(), 0u);
        EXPECT_EQ(gRenderer.mStateCache.GetTextureFilter(), c.mipMapping != 0 ? 3u : 1u);
    }
}

TEST_F(GameViewMissionTest, TheBattleRunsAtTheSizeOfTheSettingsAndTheShellAt640x480)
{
    // The file has to be there before the app starts, since the battle's size comes from the
    // settings.
    WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=800\r\nScreenHeight=600\r\n");
    StartTinyBattle();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(gGameApp.GetScreenWidth(), 800);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 600);
    EXPECT_EQ(gRenderer.mRenderWidth, 800);
    // The frame's split reaches the statistics overlay.
    std::vector<std::string> overlay;
    // Installed after the battle has started, so it gathers the texts of the two frames below and
    // not those of the loading.
    gGameApp.mDisplay->GetTextList()->SetTextSink(
        [&overlay](const String& text, int, uint32_t, int, int) { overlay.emplace_back(text.GetText()); });
    gRenderer.mShowFps = 1;
    TickAndSampleFrame();
    TickAndSampleFrame();
    EXPECT_GT(gFrameSplit.GetLast(FrameSplit::kTerrain), 0);
    // Only the start of the line is compared, as the measured times after it differ from run to
    // run.
    EXPECT_NE(std::find_if(overlay.begin(), overlay.end(),
                           [](const std::string& line) { return line.rfind("FRAME MS: SIM ", 0) == 0; }),
              overlay.end());
    // Ending the battle returns to the shell, which keeps its 640x480 whatever size the settings
    // ask for.
    ASSERT_TRUE(gGameApp.EndDemo());
    EXPECT_EQ(gGameApp.GetScreenWidth(), 640);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 480);
}

TEST_F(GameViewMissionTest, ABattleStartedFromItsBriefingRunsAtTheSettingsSizeOnWhatItsMissionHeld)
{
    // The settings' size in both display modes, and one the display cannot have, which leaves the
    // battle at 640x480.
    struct Case {
        // modeFails makes the change to 800x600 fail; width and height are what the battle then
        // really runs at.
        const char* name;
        const char* commandLine;
        bool modeFails;
        int width, height;
    } cases[] = {{"800x600 in a window", "window software", false, 800, 600},
                 {"800x600 full screen", "", false, 800, 600},
                 {"a size that cannot be had", "window software", true, 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, because a battle that fell back to 640x480 changes the size
        // held in the settings.
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=800\r\nScreenHeight=600\r\n");
        WriteTinyWorld();
        StartApp(c.commandLine);
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
        // Loaded as the briefing loads it, at the shell's size; an effect's template takes its sprite.
        ASSERT_TRUE(gGameApp.LoadMission(gGameApp.mPathManager->GetMissionPath("tiny.kaz")));
        // Confirms that the mission was loaded before the change of size, which is the situation
        // this test is about.
        ASSERT_EQ(gRenderer.mRenderWidth, 640);
        WorldSprite flash;
        ASSERT_TRUE(flash.Initialize("grass.bmp", Vector3(4.0f, 4.0f, 4.0f)));
        // This pointer and the kit manager's below are kept for comparing identity. Equal
        // addresses after StartGame show that the mission's resources were carried over and not
        // loaded a second time.
        Material* held = flash.GetMaterial();
        const ModelKitManager* kits = gGameApp.mModelKitManager.get();
        // Set after the mission has loaded, so that the failure meets the surfaces StartGame asks
        // for and not those of the start or the loading.
        if (c.modeFails)
            platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFVIDEOMEMORY);
        ASSERT_TRUE(gGameApp.StartGame());
        platform::ClearInjectedFailures();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        gGameApp.mFlags &= ~GameApp::kFlagInterface;
        EXPECT_EQ(gRenderer.mRenderWidth, c.width);
        EXPECT_EQ(gRenderer.mRenderHeight, c.height);
        // Full screen is expected exactly when the command line is empty, also after the change of
        // size.
        EXPECT_EQ(gRenderer.mIsFullscreen != 0, std::string(c.commandLine).empty());
        EXPECT_EQ(gGameApp.mDisplay->GetWidth(), c.width);
        EXPECT_EQ(gGameApp.mDisplay->GetHeight(), c.height);
        // The settings take on the size that was reached, so they read 640x480 after the fallback
        // and not the 800x600 from the file.
        EXPECT_EQ(gGameApp.mSettings->mScreenWidth, c.width);
        // The message must appear in the failing case and must be absent in the other two.
        EXPECT_EQ(Logged("unable to initialize the renderer at 800x600x16"), c.modeFails);
        // The dial sits in the corner of the new view.
        EXPECT_GT(gGameApp.mDisplay->GetHeadingDial()->mCentreX, float(c.width) - 100.0f);
        // The mission's materials and kits are the ones it took; copies of its templates share them.
        EXPECT_EQ(gRenderer.GetMaterial("grass.bmp", true), held);
        EXPECT_EQ(WorldSprite(flash).GetMaterial(), held);
        EXPECT_EQ(gGameApp.mModelKitManager.get(), kits);
        // Frames draw the terrain, the template's sprite and a new effect under the sky of the mission.
        auto* burst = new Gibs;
        // The order matters: the object needs its id and place before Register hands it to the
        // world, and Start comes after that.
        burst->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        burst->mPosition = Vector3(1500.0f, 1200.0f, 80.0f);
        burst->Register();
        burst->Start(0, Vector3(), 1.0f, 0, 0);
        Observer& observer = *gGameApp.mBattle.mObserver;
        observer.Follow(nullptr);
        observer.mPosition = Vector3(1500.0f, 600.0f, 60.0f);
        observer.mOrientation = Facing(Vector3(0.0f, 1.0f, -0.15f));
        TickAndSampleFrame();
        const std::vector<DWORD> samples = TickAndSampleFrame();
        EXPECT_GT(gGameApp.mBattle.mTerrain->GetDrawnTriangles(), 0);
        // The mission's sky, blue (0, 0, 255), is converted to the back buffer's own pixel format
        // before the comparison with the top left sample.
        EXPECT_EQ(samples[0], gRenderer.GetBackBuffer()->ColorToValue(0, 0, 255, 255)) << "the sky";
        // Row 11, column 8 of the 16-wide samples, well below the horizon of a view tilted
        // slightly down.
        EXPECT_NE(samples[11 * 16 + 8], samples[0]) << "the ground";
        // Drawing the sprite by hand inside a scene shows that the material it took at the shell's
        // size can still be used after the change.
        gRenderer.BeginScene();
        flash.Draw(observer.mPosition, Vector3(1500.0f, 700.0f, 60.0f));
        gRenderer.EndScene();
        // Back in the shell at its own size.
        ASSERT_TRUE(gGameApp.EndDemo());
        EXPECT_EQ(gRenderer.mRenderWidth, 640);
        EXPECT_EQ(gGameApp.mDisplay->GetHeight(), 480);
        // Clears the world, so that the next case can start the app again from the beginning.
        ResetWorld();
    }
}

// The picture a screenshot holds: 24-bit rows, bottom up, after a 54-byte header.
struct ScreenShot {
    // A file that cannot be opened leaves mBytes empty, which Holds then reports as the wrong
    // size.
    explicit ScreenShot(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        mBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // For 640x480 this is 54 + 640 * 3 * 480 = 921654 bytes. No row padding is counted, which fits
    // widths whose rows are a multiple of 4 bytes, such as 640 * 3 = 1920.
    bool Holds(int width, int height) const { return mBytes.size() == 54u + size_t(width) * 3u * size_t(height); }
    uint32_t Pixel(int width, int height, int x, int y) const
    {
        // The rows are stored bottom up, so y = 0, the top, is the last row in the file. The point
        // has to lie inside the picture, as nothing is checked here.
        const size_t at = 54u + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3u;
        // The bytes are in the order blue, green, red, which gives 0xRRGGBB. The inner cast to
        // uint8_t keeps a char above 127 from spreading its sign over the other colours.
        return uint32_t(uint8_t(mBytes[at])) | uint32_t(uint8_t(mBytes[at + 1])) << 8 |
               uint32_t(uint8_t(mBytes[at + 2])) << 16;
    }
    std::string mBytes;
};

TEST_F(GameViewMissionTest, TheRunningBattleShowsItsEffectsWhileTheCameraFollowsAndCirclesThePlatoon)
{
    StartTinyBattle();
    if (HasFatalFailure())
        return;
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    // Looks up the terrain's height at the point and adds the given amount, so the objects stand
    // on or above the ground whatever its shape.
    auto onGround = [&terrain](float x, float y, float above) {
        return Vector3(x, y, terrain.GetSurfaceHeight(Vector3(x, y, 0.0f)) + above);
    };
    // Gives an object its id and place before registering it, the order every object below relies
    // on.
    auto place = [&objects](GameObject* object, const Vector3& at) {
        object->mId = objects.NextObjectId(true);
        object->mPosition = at;
        object->Register();
    };
    // A platoon of one vehicle, followed by the camera.
    auto* platoon = new Unit;
    place(platoon, onGround(1500.0f, 1200.0f, 0.0f));
    auto* vehicle = new Actor;
    place(vehicle, onGround(1500.0f, 1200.0f, 0.0f));
    // The platoon refers to its vehicle by id and not by pointer, so the vehicle must have been
    // placed first.
    platoon->mVehicles[0] = vehicle->mId;
    Observer& camera = *gGameApp.mBattle.mObserver;
    camera.Follow(platoon);
    const int width = gGameApp.GetScreenWidth();
    const int height = gGameApp.GetScreenHeight();
    // Runs a frame, saves it and loads the picture. Renaming the file frees the first slot again,
    // so the next call finds its picture under the same name.
    auto shoot = [&](const char* name) {
        TickAndSampleFrame();
        // Each picture is taken in the first slot and kept under its own name.
        EXPECT_TRUE(gGameApp.mDisplay->SaveScreenShot());
        std::filesystem::rename("TollamerScreenShot0.BMP", name);
        ScreenShot shot(name);
        EXPECT_TRUE(shot.Holds(width, height)) << name;
        return shot;
    };
    const ScreenShot before = shoot("before.bmp");
    // A copy of the vehicle's place, used as the centre for the follow offset and later for the
    // circle.
    const Vector3 q = vehicle->mPosition;
    EXPECT_NEAR(camera.mPosition.x, q.x + camera.mFollowOffset.x, 1.0f) << "behind the platoon by the offset";

    // A shell burst with its flash, one with a scorch mark, a burning wreck, a spark and an explosion
    // between the camera and the platoon.
    auto* flash = new Gibs;
    place(flash, onGround(1460.0f, 1185.0f, 2.0f));
    flash->Start(0, Vector3(), 1.0f, 0, 0);
    auto* scorch = new Gibs;
    place(scorch, onGround(1470.0f, 1215.0f, 0.0f));
    scorch->Start(0, Vector3(), 1.0f, Gibs::kFlagLasting, 0);
    // Moves this burst 0.6 seconds ahead by hand, while the flash beside it stays at its start, so
    // one picture shows both stages.
    scorch->Update(0.6f);
    auto* fire = new SmokeStack;
    place(fire, onGround(1490.0f, 1180.0f, 0.0f));
    fire->Start(3, 10, 1.0f, SmokeStack::kLargeFire);
    auto* spark = new ImpactEffect;
    place(spark, onGround(1480.0f, 1200.0f, 3.0f));
    spark->Start(1.0f, Vector3());
    auto* burst = new Explosion;
    place(burst, onGround(1475.0f, 1222.0f, 12.0f));
    const ScreenShot during = shoot("during.bmp");
    // One point for each effect, raised a little from its foot where needed, so that the pixel
    // looked at lies within what is drawn.
    const struct {
        const char* name;
        Vector3 centre;
    } shown[] = {
        {"flash", flash->mPosition + Vector3(0.0f, 0.0f, 1.0f)},
        {"scorch mark", onGround(1470.0f, 1215.0f, 0.75f)},
        {"fire", fire->mPosition + Vector3(0.0f, 0.0f, 5.0f)},
        {"explosion", burst->mPosition},
    };
    int changed = 0;
    for (const auto& effect : shown) {
        SCOPED_TRACE(effect.name);
        float screen[2];
        // Projects with the camera of the frame just taken, so no tick may come between the
        // picture and this call.
        gRenderer.ProjectPoint(screen, gRenderer.GetCurrentViewport(), effect.centre);
        // Pixel reads the bytes without a check, so the point must be proven to be on the screen
        // before it is used as an index.
        ASSERT_GT(screen[0], 0.0f);
        ASSERT_LT(screen[0], float(width));
        ASSERT_GT(screen[1], 0.0f);
        ASSERT_LT(screen[1], float(height));
        const int x = int(screen[0]);
        const int y = int(screen[1]);
        EXPECT_NE(during.Pixel(width, height, x, y), before.Pixel(width, height, x, y)) << x << ", " << y;
        changed += during.Pixel(width, height, x, y) != before.Pixel(width, height, x, y);
    }
    // Sums up the loop: all four listed effects must have changed their pixel against the picture
    // taken before they existed.
    EXPECT_EQ(changed, 4);

    // Circling: the camera keeps its distance and turns about the platoon.
    const Vector3 from = camera.mPosition - q;
    // Starts a turn that goes on with each tick until StopTurn ends it. The four ticks below move
    // the clock 100 ms each, 0.4 seconds in all.
    camera.TurnLeft();
    for (int i = 0; i < 4; ++i) {
        platform::AdvanceClock(100);
        gGameApp.Tick();
    }
    shoot("circled.bmp");
    const Vector3 to = camera.mPosition - q;
    // The change of the camera's bearing around the platoon, in radians, seen from above. Just its
    // size is checked, not its direction.
    const float turned = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
    EXPECT_GT(std::fabs(turned), 0.3f);
    // Compares the distance on the ground alone, leaving out the height.
    EXPECT_NEAR(std::hypot(to.x, to.y), std::hypot(from.x, from.y), 1.0f);
    EXPECT_GT(camera.mForward.Dot(q - camera.mPosition), 0.0f) << "still looking at the platoon";
    camera.StopTurn();
}

} // namespace
