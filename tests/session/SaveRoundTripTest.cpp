// A headless battle saved, loaded from the shell's load request in a fresh session, and saved
// again: the two files are the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tests/session/ScriptTestSupport.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mission's script: an objective and two timers once it is loaded.
constexpr const char* kObjectiveAndTimers = "program MissionLoaded\n"
                                            "PushText \"take\"\nPushInt 1\nCallAction AddObjective\nPop\n"
                                            "PushInt 5000\nCallAction SetTimer\nPop\n"
                                            "PushInt 9000\nCallAction SetTimer\nPop\n";

class SaveRoundTripTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    }

    RecordingRouter* StartSession()
    {
        StartApp();
        gGameApp.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto recording = std::make_unique<RecordingRouter>();
        RecordingRouter* router = recording.get();
        gGameApp.mArbiter->SetRouter(std::move(recording));
        std::filesystem::create_directories(mFolder / "save");
        return router;
    }

    // "m.kaz": two forces and the script, its group 0 bound to the mission.
    void WriteWorld(uint32_t stamp, const std::string& script = kObjectiveAndTimers)
    {
        WorldFileContents contents = WorldFileWriter::PlainContents(stamp);
        contents.mGameData.mTeams = {"", "1", "", "2"};
        contents.mScriptParameter = 0;
        contents.mScriptLayer = scripttest::Layer(script);
        WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::Write(contents));
    }
};

TEST_F(SaveRoundTripTest, ABattleSavedLoadedAndSavedAgainGivesTheSameBytes)
{
    WriteWorld(0);
    StartSession();
    RulesEngine* rules = gGameApp.mRulesEngine.get();
    rules->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    ScriptEngine& scripts = gGameApp.mArbiter->GetScriptEngine();
    ASSERT_NE(rules->GetObjective(0), nullptr);
    scripts.Tick(6.0f); // the first timer fires; a third is set
    scripts.SetTimer(1000);
    rules->SetObjectiveStatus(0, true);
    gGameApp.mArbiter->SendOutcomeWon(2);
    ASSERT_NE(gGameApp.mTerrain, nullptr);
    gGameApp.mTerrain->mCloudOffsetU = 0.25f; // the sky's drift is the terrain's saved state
    gGameApp.mTerrain->mCloudOffsetV = 0.5f;
    const ObjectId firstPlatoon = rules->GetForce(1)->GetUnitAt(0);
    const int32_t objects = gGameApp.mObjectManager->GetObjectRegistry().GetCount();
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    ResetWorld();
    RecordingRouter* router = StartSession();
    gGameApp.mLoadJournalRequest = 1;
    gGameApp.mJournalFileName = "battle";
    gGameApp.TickShell(0.0f);
    EXPECT_EQ(gGameApp.mLoadJournalRequest, 0);
    EXPECT_EQ(router->Count(124), 1);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    rules = gGameApp.mRulesEngine.get();
    EXPECT_EQ(rules->GetForce(1)->GetUnitAt(0), firstPlatoon);
    EXPECT_EQ(gGameApp.mObjectManager->GetObjectRegistry().GetCount(), objects);
    EXPECT_EQ(rules->GetForceOutcome(2), Force::kWon);
    ASSERT_NE(rules->GetObjective(0), nullptr);
    EXPECT_EQ(rules->GetObjective(0)->mComplete, 1);
    const ScriptEngine& loaded = gGameApp.mArbiter->GetScriptEngine();
    ASSERT_EQ(loaded.GetTimers().size(), 2u);
    EXPECT_EQ(loaded.GetTimers().front().mFireTime, 7.0f);
    EXPECT_EQ(loaded.GetTimers().back().mFireTime, 9.0f);
    EXPECT_EQ(loaded.GetLastTimerId(), 2);
    ASSERT_NE(gGameApp.mTerrain, nullptr);
    EXPECT_EQ(gGameApp.mTerrain->mCloudOffsetU, 0.25f);
    EXPECT_EQ(gGameApp.mTerrain->mCloudOffsetV, 0.5f);
    ASSERT_NE(gGameApp.mJournal, nullptr);
    ASSERT_TRUE(gGameApp.mJournal->SaveGame("again"));
    EXPECT_EQ(ReadAll(mFolder / "save" / "again"), first);
}

TEST_F(SaveRoundTripTest, AWorldFileWhoseDatestampChangedStopsAfterTheStartOfLoading)
{
    WriteWorld(0);
    StartSession();
    gGameApp.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));

    ResetWorld();
    WriteWorld(77);
    RecordingRouter* router = StartSession();
    mLog.clear();
    ASSERT_TRUE(!journal.LoadGame("battle"));
    EXPECT_EQ(router->Symbols(), (std::vector<int32_t>{110, 121}));
    bool logged = false;
    for (const std::string& line : mLog)
        logged = logged || line.find("Mission datestamp (77) does not match expected value (0)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SaveRoundTripTest, AMissionScriptsTimerEndsTheBattleInTheLocalForcesDefeat)
{
    std::ifstream source(std::string(QUENDRIL_FIXTURES) + "/scripts/timer_defeat.txt");
    const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    WriteWorld(0, text);
    StartSession();
    RulesEngine& rules = *gGameApp.mRulesEngine;
    rules.mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    auto logged = [this](const std::string& part) {
        return std::any_of(mLog.begin(), mLog.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    for (int frame = 0; frame < 40 && rules.GetForceOutcome(2) != Force::kWon; ++frame) {
        platform::AdvanceClock(100);
        gGameApp.Tick();
    }
    EXPECT_TRUE(logged("Assert called in a script:\nthe timer expired\n"));
    EXPECT_EQ(rules.GetForceOutcome(2), Force::kWon);
    platform::AdvanceClock(100);
    gGameApp.Tick(); // the session step decides the battle
    EXPECT_EQ(rules.GetForceOutcome(rules.mLocalForce), Force::kLost);
}

} // namespace
