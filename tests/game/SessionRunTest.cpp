// A whole single-player session in the process, headless, on a driven clock: the mission loads
// from a world file, the forces fill up, a force wins, and the battle ends back in the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "screens/BlitTimer.h"
#include "screens/ScreenManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tools/WorldFileWriter.h"

namespace {

// Fixture for sessions played from StartGame to the shell: it supplies the tiny terrain and
// single-colour pictures, while the world files come from the functions below.
class SessionRunTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    }

    void WriteBitmap(const char* name, uint8_t r, uint8_t g, uint8_t b)
    {
        // 64 opaque pixels, the 8 x 8 of the picture.
        const std::vector<imagetest::Rgba> pixels(64, imagetest::Rgba{r, g, b, 255});
        WriteFile(mFolder / name, imagetest::MakeBmp(8, 8, pixels).Text());
    }
};

std::string CutInTheTemplates()
{
    // The contents are written twice: once whole, to learn where each section ends, and once cut
    // ten bytes before the end of the templates. If they ended at 500, the file would stop at 490.
    WorldFileContents contents = WorldFileWriter::PlainContents();
    std::array<size_t, WorldFileWriter::kStepCount> ends{};
    WorldFileWriter::Write(contents, &ends);
    contents.mCutAt = ends[WorldFileWriter::kStepTemplates] - 10;
    return WorldFileWriter::Write(contents);
}

std::string MissionFile(const GameDataFields& fields, bool withPlatoon = true)
{
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGameData = fields;
    contents.mTemplates = WorldFileWriter::MissionTemplates(withPlatoon);
    return WorldFileWriter::Write(contents);
}

TEST_F(SessionRunTest, ASinglePlayerBattleRunsFromLoadToTheShell)
{
    GameDataFields fields;
    // The position in the list is the team and the text is the force: "1" at position 1 and "2" at
    // position 3 give the teams 1 and 3 checked below.
    fields.mTeams = {"", "1", "", "2"};
    WriteFile(mFolder / "scenarios" / "m.kaz", MissionFile(fields));
    WriteBitmap("demoend.BMP", 255, 0, 0);
    // The two pictures differ in colour, so the pixel read at the end tells which one was shown.
    WriteBitmap("demoend2.BMP", 0, 0, 255);
    StartApp();
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    auto recording = std::make_unique<RecordingRouter>();
    const RecordingRouter* router = recording.get();
    gGameApp.mBattle.mArbiter->SetRouter(std::move(recording));
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mWorldFileName = "m.kaz";

    ASSERT_TRUE(gGameApp.StartGame());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    EXPECT_EQ(rules.mForceCount, 2);
    // Starts at 0: a force 0 exists beside the two that mForceCount counts, and has its platoons
    // too.
    for (int i = 0; i <= 2; ++i) {
        ASSERT_NE(rules.GetForce(i), nullptr) << i;
        EXPECT_EQ(rules.GetForce(i)->GetPlatoonCount(), Arbiter::kPlatoonsPerForce) << i;
    }
    EXPECT_EQ(rules.GetForceTeam(1), 1);
    EXPECT_EQ(rules.GetForceTeam(2), 3);
    EXPECT_EQ(rules.GetForce(1)->mComputerControlled, 0);
    EXPECT_EQ(rules.GetForce(2)->mComputerControlled, 1);

    gGameApp.mBattle.mArbiter->SendOutcomeWon(2);
    EXPECT_EQ(rules.GetForceOutcome(2), Force::kWon);
    // The message settles force 2 alone. Force 1 loses in the session step of the next tick.
    EXPECT_EQ(rules.GetForceOutcome(1), Force::kUndecided);
    platform::AdvanceClock(20);
    gGameApp.Tick(); // the session step decides the battle
    EXPECT_EQ(rules.GetForceOutcome(1), Force::kLost);
    EXPECT_TRUE(rules.IsAllDecided());
    gGameApp.Tick(); // the game sees the end: 4.5 s of game time to go
    EXPECT_EQ(router->Count(GameSymbol::kEndBattle), 0);
    // 4400 ms stay below the 4500 of the countdown, and the 200 ms further down bring it to 4600.
    // The two checks enclose the moment at which the battle ends.
    platform::AdvanceClock(4400);
    gGameApp.Tick();
    EXPECT_EQ(router->Count(GameSymbol::kEndBattle), 0);
    platform::AdvanceClock(200);
    gGameApp.Tick();
    EXPECT_EQ(router->Count(GameSymbol::kEndBattle), 1);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kAAR);
    // The lost battle's end picture was kept on the screen (the shell's first frame then covers it):
    // on the window's own front buffer, whose clipper a plain fast copy cannot pass.
    const BlitTimer* timer = gGameApp.GetBlitTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_GT(timer->GetTicks(), 0);
    EXPECT_EQ(timer->GetSurface(), gRenderer.GetSurface("demoend2.BMP", 0));
    POINT origin{0, 0};
    // The primary surface covers the screen and not the window, so the client area's corner is
    // turned into screen coordinates. Three pixels in from it still lies inside the 8 x 8 picture.
    ClientToScreen(gGameApp.GetMainWindow(), &origin);
    DWORD shown = 0;
    ASSERT_TRUE(platform::ReadPixel(platform::GetPrimarySurface(), origin.x + 3, origin.y + 3, &shown));
    // The five lowest bits of a 16-bit pixel are its blue, here full, with no red or green.
    EXPECT_EQ(shown, 0x001Fu) << "the end picture's blue is not on the screen";
}

TEST_F(SessionRunTest, AWorldFileWithoutForcesOrPlatoonsDoesNotStart)
{
    GameDataFields tooMany;
    // The mission tests above run with two forces; five make the reading of the game data fail.
    tooMany.mForceCount = 5;
    struct Case {
        const char* name;
        std::string world;
        const char* logged;
    };
    const Case cases[] = {
        {"no platoon template", MissionFile(GameDataFields(), false),
         "[MISSION LOAD] InitializeForces cannot find object template Platoon\n"},
        {"five forces", MissionFile(tooMany), "*** couldn't read game data!\n"},
        {"cut in the templates", CutInTheTemplates(), "*** error reading templates\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh world, so a failed load leaves nothing for the next one.
        ResetWorld();
        WriteFile(mFolder / "scenarios" / "m.kaz", c.world);
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
        mLog.clear();
        EXPECT_FALSE(gGameApp.StartGame());
        // Whole lines are compared, with their line break, and the message must come exactly once.
        EXPECT_EQ(std::count(mLog.begin(), mLog.end(), c.logged), 1);
        EXPECT_TRUE(gGameApp.mBattle.mRulesEngine->mLoadFailed);
        // The state is checked beside the flag: a failed load must not leave the application in
        // the game.
        EXPECT_NE(gGameApp.GetState(), GameApp::kStateGame);
    }
}

} // namespace
