// A headless battle saved, loaded from the shell's load request in a fresh session, and saved
// again: the two files are the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tests/session/ScriptTestSupport.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, so callers first assert that the save succeeded.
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

// Runs two sessions over one folder: write the world, start a session, play and save, then
// ResetWorld, start again and load. The files in mFolder outlast ResetWorld, but pointers into
// gGameApp must be fetched again after it.
class SaveRoundTripTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    }

    // Starts the app in single mode with a recording router in place. The arbiter owns the router,
    // so the returned pointer is good only while the arbiter keeps it.
    RecordingRouter* StartSession()
    {
        StartApp();
        gGameApp.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto recording = std::make_unique<RecordingRouter>();
        // Taken before the move below, which leaves the unique_ptr empty.
        RecordingRouter* router = recording.get();
        gGameApp.mArbiter->SetRouter(std::move(recording));
        // Saving does not create a missing folder, so it has to exist first. Doing this again in
        // the second session does no harm.
        std::filesystem::create_directories(mFolder / "save");
        return router;
    }

    // "m.kaz": two forces and the script, its group 0 bound to the mission; and the layer of
    // objects when one is given.
    void WriteWorld(uint32_t stamp, const std::string& script = kObjectiveAndTimers, const std::string& layer = "")
    {
        // The stamp becomes the mission's datestamp, which a load compares with the one kept in
        // the saved game.
        WorldFileContents contents = WorldFileWriter::PlainContents(stamp);
        contents.mGameData.mTeams = {"", "1", "", "2"};
        contents.mScriptParameter = 0;
        contents.mScriptLayer = scripttest::Layer(script);
        if (!layer.empty())
            contents.mLayers.emplace_back("Objects", layer);
        WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::Write(contents));
    }

    // Each frame moves the clock 100 ms before the tick, so 15 frames are 1.5 seconds of battle.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::AdvanceClock(100);
            gGameApp.Tick();
        }
    }

    // The ids of every object in the manager, in its order.
    static std::vector<ObjectId> ObjectIds()
    {
        // The order is part of the result: comparing two of these lists also shows whether a load
        // rebuilt the registry in the same sequence.
        std::vector<ObjectId> ids;
        for (const auto* node = gGameApp.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
             node = node->mNext)
            ids.push_back(node->mValue->mId);
        return ids;
    }
};

// Ids of the world file's objects in the battle below.
constexpr ObjectId kFlare = 40;
constexpr ObjectId kWreck = 41;
constexpr ObjectId kRemoved = 42;
constexpr ObjectId kIntact = 43;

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
    // The script's timers are due at 5.0 and 9.0 seconds, so a tick of 6 fires only the first. The
    // timer of 1000 ms set next is due at 7.0.
    scripts.Tick(6.0f); // the first timer fires; a third is set
    scripts.SetTimer(1000);
    rules->SetObjectiveStatus(0, true);
    gGameApp.mArbiter->SendOutcomeWon(2);
    ASSERT_NE(gGameApp.mTerrain, nullptr);
    // The two offsets differ, so a load that swapped them would be noticed.
    gGameApp.mTerrain->mCloudOffsetU = 0.25f; // the sky's drift is the terrain's saved state
    gGameApp.mTerrain->mCloudOffsetV = 0.5f;
    // Kept as plain values, because the objects they come from do not last beyond ResetWorld.
    const ObjectId firstPlatoon = rules->GetForce(1)->GetUnitAt(0);
    const int32_t objects = gGameApp.mObjectManager->GetObjectRegistry().GetCount();
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    // Drops the played session, so the state checked below has to come from the world file and the
    // saved game.
    ResetWorld();
    RecordingRouter* router = StartSession();
    gGameApp.mLoadJournalRequest = 1;
    gGameApp.mJournalFileName = "battle";
    // The shell's tick carries out the request and resets the flag. With a step of 0 it adds no
    // time of its own.
    gGameApp.TickShell(0.0f);
    EXPECT_EQ(gGameApp.mLoadJournalRequest, 0);
    EXPECT_EQ(router->Count(124), 1);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    // The earlier pointer belonged to the first session's rules engine.
    rules = gGameApp.mRulesEngine.get();
    EXPECT_EQ(rules->GetForce(1)->GetUnitAt(0), firstPlatoon);
    EXPECT_EQ(gGameApp.mObjectManager->GetObjectRegistry().GetCount(), objects);
    EXPECT_EQ(rules->GetForceOutcome(2), Force::kWon);
    ASSERT_NE(rules->GetObjective(0), nullptr);
    EXPECT_EQ(rules->GetObjective(0)->mComplete, 1);
    const ScriptEngine& loaded = gGameApp.mArbiter->GetScriptEngine();
    ASSERT_EQ(loaded.GetTimers().size(), 2u);
    // The timers come back ordered by fire time, not by id: the one set last, for 7.0, stands
    // before the one for 9.0.
    EXPECT_EQ(loaded.GetTimers().front().mFireTime, 7.0f);
    EXPECT_EQ(loaded.GetTimers().back().mFireTime, 9.0f);
    // Ids count from 0, so the three timers set took 0, 1 and 2. The fired one still counts, and a
    // new timer will not reuse an id.
    EXPECT_EQ(loaded.GetLastTimerId(), 2);
    ASSERT_NE(gGameApp.mTerrain, nullptr);
    EXPECT_EQ(gGameApp.mTerrain->mCloudOffsetU, 0.25f);
    EXPECT_EQ(gGameApp.mTerrain->mCloudOffsetV, 0.5f);
    ASSERT_NE(gGameApp.mJournal, nullptr);
    // Saves through the journal that the shell's load left in the app, before any further tick can
    // move the clocks and change the bytes.
    ASSERT_TRUE(gGameApp.mJournal->SaveGame("again"));
    EXPECT_EQ(ReadAll(mFolder / "save" / "again"), first);
}

TEST_F(SaveRoundTripTest, WhatWentInBattleStaysGoneAndAWreckStaysAWreck)
{
    // A flare whose time runs out, and three enemy vehicles: one destroyed where it stands, one
    // destroyed and taken away, one untouched.
    WorldFileWriter layer;
    WorldRecord flare;
    flare.mId = kFlare;
    flare.mLifetime = 1.0f;
    layer.AddInstance("GameObject", flare);
    for (const ObjectId id : {kWreck, kRemoved, kIntact}) {
        WorldRecord vehicle;
        vehicle.mId = id;
        vehicle.mOwner = 2;
        // Places the vehicles 20 apart along the first axis, at 820, 840 and 860, so they do not
        // overlap at one point.
        vehicle.mPosition = Vector3(float(id) * 20.0f, 100.0f, 0.0f);
        vehicle.mVisible = vehicle.mPhysical = vehicle.mActor = true;
        layer.AddInstance("Tracked", vehicle);
    }
    WriteWorld(0, kObjectiveAndTimers, layer.InstanceLayer());
    StartSession();
    gGameApp.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ObjectManager* objects = gGameApp.mObjectManager.get();
    for (const ObjectId id : {kWreck, kRemoved}) {
        GameObject* vehicle = objects->FindObject(id);
        ASSERT_NE(vehicle, nullptr);
        // A damage of 1000 is enough to destroy the vehicle; the wreck is expected to load with 0
        // hit points.
        gGameApp.mArbiter->SendToObject(vehicle, GameObject::kSymbolDamage, MessageArg(uint32_t(1000)), MessageArg());
    }
    // Damage alone leaves a wreck in the registry, so this vehicle needs a second step to be taken
    // away.
    gGameApp.mArbiter->GetRouter()->DestroyObject(objects->FindObject(kRemoved));
    Frames(15); // the flare's second runs out
    ASSERT_EQ(objects->FindObject(kFlare), nullptr);
    ASSERT_EQ(objects->FindObject(kRemoved), nullptr);
    // Gathered after the flare and the removed vehicle have gone, so a load that brings either
    // back from the world file fails the comparison.
    const std::vector<ObjectId> ids = ObjectIds();
    // The forces as the battle started: all three vehicles.
    const ForceStructureRecord structure = *gGameApp.mRulesEngine->GetForceStructureRecord();
    // The count stays at 3 with two vehicles destroyed, because it describes the start. A load
    // that counted the objects it finds would get 2.
    ASSERT_EQ(structure.GetBlock(2).mInitialVehicles, 3);
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    ResetWorld();
    StartSession();
    // Calls the journal directly, so this load does not pass through the shell's request as in the
    // test above.
    ASSERT_TRUE(journal.LoadGame("battle"));
    objects = gGameApp.mObjectManager.get();
    EXPECT_EQ(ObjectIds(), ids);
    // A dynamic_cast of null gives null, so the assertion below catches both a missing object and
    // one of another type.
    const auto* wreck = dynamic_cast<const Actor*>(objects->FindObject(kWreck));
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->mDamageState, PhysicalObject::kDestroyed);
    EXPECT_EQ(wreck->mHitPoints, 0u);
    const auto* intact = dynamic_cast<const Actor*>(objects->FindObject(kIntact));
    ASSERT_NE(intact, nullptr);
    EXPECT_EQ(intact->mDamageState, PhysicalObject::kIntact);
    EXPECT_TRUE(*gGameApp.mRulesEngine->GetForceStructureRecord() == structure)
        << "the loaded battle counts its start again";
    // The second save has to come before the frames below, which advance the battle.
    ASSERT_TRUE(journal.SaveGame("again"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
    EXPECT_TRUE(ReadAll(mFolder / "save" / "again") == first) << "saved again, the bytes differ";
    Frames(3); // the loaded battle runs on with what it has
    EXPECT_EQ(ObjectIds(), ids);
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("OBJECT ERROR"), std::string::npos) << line;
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
    // Overwrites the same m.kaz with stamp 77, while the saved game still expects 0. It is done
    // before the new session starts.
    WriteWorld(77);
    RecordingRouter* router = StartSession();
    mLog.clear();
    ASSERT_TRUE(!journal.LoadGame("battle"));
    // The recorder is new with this session and the list is compared whole: the refused load sends
    // these two symbols in this order and nothing after them, so the 124 of a completed load is
    // absent.
    EXPECT_EQ(router->Symbols(), (std::vector<int32_t>{110, 121}));
    bool logged = false;
    for (const std::string& line : mLog)
        logged = logged || line.find("Mission datestamp (77) does not match expected value (0)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SaveRoundTripTest, AMissionScriptsTimerEndsTheBattleInTheLocalForcesDefeat)
{
    std::ifstream source(std::string(QUENDRIL_FIXTURES) + "/scripts/timer_defeat.txt");
    // A fixture that cannot be opened gives an empty script here, not an error at this point.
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
    // Stops as soon as force 2 has won. The bound of 40 frames, 4 seconds of battle, makes a timer
    // that never fires fail the checks below instead of hanging the test.
    for (int frame = 0; frame < 40 && rules.GetForceOutcome(2) != Force::kWon; ++frame) {
        platform::AdvanceClock(100);
        gGameApp.Tick();
    }
    // The message spans two lines but is looked for within a single log entry, so its line breaks
    // must match too.
    EXPECT_TRUE(logged("Assert called in a script:\nthe timer expired\n"));
    EXPECT_EQ(rules.GetForceOutcome(2), Force::kWon);
    // The script only marks force 2 as the winner; the local force's defeat follows in a later
    // tick, so one more frame is needed before it can be checked.
    platform::AdvanceClock(100);
    gGameApp.Tick(); // the session step decides the battle
    EXPECT_EQ(rules.GetForceOutcome(rules.mLocalForce), Force::kLost);
}

} // namespace
