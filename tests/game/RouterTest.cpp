/*
 * Drives message delivery through Router and checks where each message ends up. The delivery tests
 * build only a rules engine and an object manager inside the global gGameApp, then use recording
 * objects, forces and a recording router to see which receivers a target kind reaches. The timed
 * queue test runs a bare Router on a manual clock. The remaining tests start the application, swap
 * a recording router into the arbiter and send game-level messages, so the real handler changes
 * the rules engine, the loaded mission and the interface. Since gGameApp is shared by the tests,
 * each fixture sets the parts it relies on before it sends anything.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "core/PathManager.h"
#include "app/InputHandler.h"
#include "multiplayer/NetworkNode.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "platform/Time.h"
#include "screens/UIManager.h"
#include "tests/ui/RecordingScreen.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tools/MissionFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

// Keeps what reached it.
class Receiver : public GameObject {
public:
    // The log is shared between receivers, so it shows the order in which different objects were
    // reached, while mSymbols keeps what one object got.
    Receiver(ObjectId id, std::vector<ObjectId>* log) : mLog(log) { mId = id; }
    // Recording comes first and the base class still handles the message, so the caller gets the
    // normal result.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        mLog->push_back(mId);
        mSymbols.push_back(symbol);
        return GameObject::SetProperty(symbol, a, b);
    }
    // Borrowed from the fixture, and must outlive the receiver.
    std::vector<ObjectId>* mLog;
    std::vector<int32_t> mSymbols;
};

// A force that keeps the symbols delivered to it.
class RecordingForce : public Force {
public:
    // The index given here should match the slot the force is stored in, as SetUp arranges.
    explicit RecordingForce(int32_t index) : Force("Force", index, false) {}
    int HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        mReceivedSymbols.push_back(symbol);
        return Force::HandleMessage(symbol, a, b);
    }
    std::vector<int32_t> mReceivedSymbols;
};

// Counts the game-level messages instead of acting on them.
class GameLevelRecorder : public Router {
public:
    // The base handler is not called, so a test can send arbitrary symbols without changing the
    // game, while the choice of target stays with Router::SendMessage.
    void HandleGameMessage(int32_t symbol, const MessageArg&, const MessageArg&) override
    {
        mGameMessages.push_back(symbol);
    }
    std::vector<int32_t> mGameMessages;
};

// Provides the smallest global state that delivery needs, without starting the application. The
// router under test is the fixture's own member, not one held by the arbiter.
class RouterDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mRulesEngine->mLocalForce = 1;
        // Slot 2 is left empty on purpose: it lies between existing forces, so the tests can tell
        // a missing force from an index outside the table.
        for (int i : {0, 1, 3})
            gGameApp.mBattle.mRulesEngine->mForces[size_t(i)] = std::make_unique<RecordingForce>(i);
    }
    // Both objects live in the global gGameApp, so without the reset the forces and objects of one
    // test would still be there in the next.
    void TearDown() override
    {
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mRulesEngine.reset();
    }
    // The cast holds only for slots 0, 1 and 3, which SetUp filled with RecordingForce.
    RecordingForce* ForceAt(int i) { return static_cast<RecordingForce*>(gGameApp.mBattle.mRulesEngine->GetForce(i)); }

    GameLevelRecorder mRouter;
    std::vector<ObjectId> mReached;
    MessageArg mNone;
};

TEST_F(RouterDeliveryTest, EachTargetKindReachesItsReceivers)
{
    // One plain id and one with the top bit set, so that lookup and broadcast are tried with both
    // kinds.
    auto* first = new Receiver(7, &mReached);
    auto* second = new Receiver(0x80000002u, &mReached);
    first->Register();
    second->Register();
    second->mActive = false; // every object of the registry, active or not

    // The symbols here only tell the recorded messages apart: the receivers record whatever comes.
    mRouter.SendMessage(Router::kTargetObject, MessageArg(first), 40, mNone, mNone);
    mRouter.SendMessage(Router::kTargetObject, MessageArg(uint32_t(0x80000002u)), 41, mNone, mNone);
    // No registered object has id 99, so symbol 42 must vanish without an entry in the log.
    mRouter.SendMessage(Router::kTargetObject, MessageArg(uint32_t(99)), 42, mNone, mNone);
    // The x component equals the first receiver's id, yet a vector is neither an object pointer
    // nor an id, so symbol 43 must reach nobody.
    MessageArg vectorTarget;
    vectorTarget.SetVector3(Vector3(7, 0, 0));
    mRouter.SendMessage(Router::kTargetObject, vectorTarget, 43, mNone, mNone);
    // Four sends give two entries: 40 by pointer to object 7, and 41 by id to 0x80000002.
    EXPECT_EQ(mReached, (std::vector<ObjectId>{7, 0x80000002u}));

    // Emptied so that the broadcast's receivers and their order can be compared on their own.
    mReached.clear();
    mRouter.SendMessage(Router::kTargetAllObjects, mNone, 44, mNone, mNone);
    EXPECT_EQ(mReached, (std::vector<ObjectId>{7, 0x80000002u}));

    // Forces: one, all that exist in order, and indices that name none.
    mRouter.SendMessage(Router::kTargetForce, MessageArg(int32_t(1)), 97, mNone, mNone);
    // kAllForces is a marker rather than an index, and it has to pass over the empty slot 2.
    mRouter.SendMessage(Router::kTargetForce, MessageArg(int32_t(Router::kAllForces)), 98, mNone, mNone);
    for (int32_t bad : {2, 5, -1, -3, 1000})
        mRouter.SendMessage(Router::kTargetForce, MessageArg(bad), 99, mNone, mNone);
    // Force 1 gets 97 by index and 98 from the broadcast, the others only 98. A 99 in any list
    // would mean that a bad index was mapped to a real force.
    EXPECT_EQ(ForceAt(0)->mReceivedSymbols, (std::vector<int32_t>{98}));
    EXPECT_EQ(ForceAt(1)->mReceivedSymbols, (std::vector<int32_t>{97, 98}));
    EXPECT_EQ(ForceAt(3)->mReceivedSymbols, (std::vector<int32_t>{98}));

    // Game-level: network id, none, and the local team only.
    gGameApp.mBattle.mRulesEngine->SetForceTeam(gGameApp.mBattle.mRulesEngine->mLocalForce, 2);
    MessageArg machine;
    machine.SetNetworkId(-2);
    mRouter.SendMessage(Router::kTargetNetworkId, machine, 110, mNone, mNone);
    mRouter.SendMessage(Router::kTargetNone, mNone, 111, mNone, mNone);
    // The local force was put in team 2 above, so 112 is handled here and 113, meant for team 3,
    // is dropped.
    mRouter.SendMessage(Router::kTargetTeam, MessageArg(int32_t(2)), 112, mNone, mNone);
    mRouter.SendMessage(Router::kTargetTeam, MessageArg(int32_t(3)), 113, mNone, mNone);
    // 6 and -1 are no target kinds, so 114 and 115 must not fall through to the game-level
    // handler.
    mRouter.SendMessage(6, mNone, 114, mNone, mNone);
    mRouter.SendMessage(-1, mNone, 115, mNone, mNone);
    EXPECT_EQ(mRouter.mGameMessages, (std::vector<int32_t>{110, 111, 112}));
    // Only the direct send and the broadcast reached the object; force and game-level symbols
    // never did.
    EXPECT_EQ(first->mSymbols, (std::vector<int32_t>{40, 44}));
}

// Asks IsInterfaceMessage directly, without sending, so each row tests the rule alone: target
// kind, target and symbol decide together.
TEST_F(RouterDeliveryTest, InterfaceSeesOnlyWhatItsRuleAccepts)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mLocalForce = 1;
    rules.SetForceTeam(1, 3);
    ForceAt(1)->AddPlatoon(54); // the first platoon is no selection
    // The selected unit is kept apart from the platoon list: 55 counts as the player's unit
    // although only 54 was added as a platoon.
    ForceAt(1)->mPlayerUnit = 55;
    // Never registered, so a pointer target has to be judged by the id in the object itself.
    GameObject unit;
    unit.mId = 55;
    // The kind is a plain number so that a value outside the known kinds, 6, fits into the same
    // table.
    struct Case {
        int32_t kind;
        MessageArg target;
        int32_t symbol;
        bool shown;
    };
    // Some object symbols are shown for any target, even the unknown object 99, while the jamming
    // symbols need the player's unit, 55. For forces, kPlace is shown for force 3 too, but
    // kBuyWave only for the local force 1. Kind 5 compares the target with the local force's team,
    // which is 3 here, so target 3 is shown and 2 is not.
    const Case cases[] = {
        {0, MessageArg(uint32_t(99)), ObjectSymbol::kDamage, true},
        {0, MessageArg(uint32_t(99)), PlatoonSymbol::kTransferVehicle, true},
        {0, MessageArg(uint32_t(99)), PlatoonSymbol::kSwapVehicles, true},
        {0, MessageArg(uint32_t(99)), PlatoonSymbol::kCommander, true},
        {0, MessageArg(uint32_t(99)), ObjectSymbol::kCollision, false},
        {0, MessageArg(uint32_t(55)), PlatoonSymbol::kStopJamming, true},
        {0, MessageArg(uint32_t(54)), PlatoonSymbol::kStopJamming, false},
        {0, MessageArg(&unit), PlatoonSymbol::kToggleJamming, true},
        {0, MessageArg(uint32_t(56)), PlatoonSymbol::kStartJamming, false},
        {1, MessageArg(), PlatoonSymbol::kCreateController, true},
        {1, MessageArg(), GameSymbol::kTimeLimit, true},
        {1, MessageArg(), GameSymbol::kPreparePathfinding, false},
        {2, MessageArg(int32_t(3)), ForceSymbol::kPlace, true},
        {2, MessageArg(int32_t(3)), ForceSymbol::kBuyWave, false},
        {2, MessageArg(int32_t(1)), ForceSymbol::kBuyWave, true},
        {2, MessageArg(int32_t(1)), 105, false}, // a platoon's symbol: no force handles it
        {3, MessageArg(), 50, true},             // any symbol
        {4, MessageArg(), 0, true},              // any symbol
        {5, MessageArg(int32_t(3)), 7, true},    // any symbol
        {5, MessageArg(int32_t(2)), 7, false},   // any symbol
        {6, MessageArg(), 9, false},             // no such target kind
    };
    for (const Case& c : cases) {
        // Names the failing row by kind and symbol, for example "2/105".
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.symbol);
        EXPECT_EQ(mRouter.IsInterfaceMessage(c.kind, c.target, c.symbol), c.shown);
    }
    // A computer-controlled local force has no player unit, and neither has a force without a
    // selection: its first platoon does not stand in.
    ForceAt(1)->mComputerControlled = 1;
    // The same question was answered with true in the table; only mComputerControlled differs.
    EXPECT_FALSE(mRouter.IsInterfaceMessage(0, MessageArg(uint32_t(55)), PlatoonSymbol::kStopJamming));
    ForceAt(1)->mComputerControlled = 0;
    ForceAt(1)->mPlayerUnit = kNoObjectId;
    EXPECT_FALSE(mRouter.IsInterfaceMessage(0, MessageArg(uint32_t(54)), PlatoonSymbol::kStopJamming));
    // Here the target and the missing selection are both kNoObjectId. That equality must not count
    // as a match.
    EXPECT_FALSE(mRouter.IsInterfaceMessage(0, MessageArg(uint32_t(kNoObjectId)), PlatoonSymbol::kStopJamming));
}

// Looks up slots and units that do not exist, then checks that the list still has its two entries,
// since a lookup that created entries would change the force just by being asked.
TEST_F(RouterDeliveryTest, PlayerUnitLookupNeverGrowsThePlatoonList)
{
    Force& force = *ForceAt(1);
    force.AddPlatoon(30);
    force.AddPlatoon(31);
    // Two platoons exist but none is selected, so the lookup reports no unit instead of falling
    // back to the first.
    EXPECT_EQ(force.GetPlayerUnit(), nullptr);
    EXPECT_EQ(force.GetPlayerUnitId(), kNoObjectId);
    // With two platoons, slots 0 and 1 are filled. 2 is the first one past the end, the others lie
    // further out, and -1 lies before the start.
    for (int slot : {2, 15, 16, 1000, -1}) {
        EXPECT_EQ(force.GetUnitAt(slot), kNoObjectId);
        EXPECT_EQ(force.GetPlatoonAt(slot), nullptr);
    }
    EXPECT_EQ(force.FindUnitSlot(99), Force::kNoSlot);
    // The test registers no objects for 30 and 31, so these searches have ids in the list but no
    // unit that could satisfy them.
    EXPECT_FALSE(force.HasUnitWithProperty63());
    EXPECT_FALSE(force.HasUnitOfClass6());
    EXPECT_EQ(force.GetPlatoonCount(), 2);
}

// Follows created objects through the router's pending list, which an object leaves by being
// forgotten, destroyed or reported.
TEST_F(RouterDeliveryTest, ObjectsMadeHereAreForgottenOrReported)
{
    auto thing = std::make_unique<GameObject>();
    thing->mTemplateName = "Thing";
    gGameApp.mBattle.mObjectManager->AddTemplate(std::move(thing));
    // The last argument is the id of the new object, the same number that IsPending takes. An
    // unknown template gives null.
    EXPECT_EQ(mRouter.CreateObject("Nothing", 1, nullptr, 5), nullptr);
    // The template was added as "Thing", so finding it as "thing" shows that case is ignored.
    GameObject* kept = mRouter.CreateObject("thing", 1, nullptr, 5);
    GameObject* gone = mRouter.CreateObject("Thing", 2, nullptr, 6);
    GameObject* forgotten = mRouter.CreateObject("Thing", 2, nullptr, 8);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(forgotten, nullptr);
    EXPECT_TRUE(mRouter.IsPending(5));
    // Forgetting takes object 8 off the pending list, so it is missing from the log below.
    // Destroying object 6 does that too and also queues it for removal.
    mRouter.ForgetObject(forgotten);
    mRouter.DestroyObject(gone);
    EXPECT_FALSE(mRouter.IsPending(6));
    EXPECT_TRUE(gGameApp.mBattle.mObjectManager->IsQueuedForRemoval(6));

    std::vector<std::string> log;
    // The callback holds a reference to the local log, so it has to be cleared before the vector
    // goes out of scope.
    gDebugLog.SetCallback([&log](const char* line) { log.emplace_back(line); });
    // Two updates but one expected line: object 5 is reported once and then leaves the pending
    // list, which ends up empty.
    mRouter.Update(0.1f);
    mRouter.Update(0.1f);
    gDebugLog.SetCallback(nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "OBJECT ERROR: Object Thing / #5 was not marked initialized\n");
    EXPECT_EQ(mRouter.GetPendingCount(), 0u);

    // Local objects are their owners' to remove.
    GameObject* local = mRouter.CreateObject("Thing", 1, nullptr, 0x80000005u);
    mRouter.DestroyObject(local);
    EXPECT_FALSE(gGameApp.mBattle.mObjectManager->IsQueuedForRemoval(0x80000005u));
}

// Runs the same schedule from an ordinary start and from 256 ticks before the 32-bit clock wraps.
// For the second start, start + 200 is still before the wrap, while start + 500 becomes 244, which
// a plain comparison would take as long past.
TEST(RouterTimedQueueTest, PopsWhenDueAcrossTheClockWrap)
{
    platform::UseManualClock(true);
    for (uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        platform::SetClock(start);
        Router router;
        EXPECT_EQ(router.PopTimedMessage(), Router::kNoTimedMessage);
        router.QueueTimedMessage(11, start + 500); // past the wrap for the second start
        // Queued after 11 but due earlier, so messages must come out by due time and not in the
        // order they were queued.
        router.QueueTimedMessage(12, start + 200);
        router.QueueTimedMessage(13, start + 100);
        router.CancelTimedMessage(13); // stale: skipped
        EXPECT_EQ(router.PopTimedMessage(), Router::kNoTimedMessage);
        // The clock stands at start + 199: 13 would have been due since 100 but was cancelled, and
        // 12 has one tick to go.
        platform::AdvanceClock(199);
        EXPECT_EQ(router.PopTimedMessage(), Router::kNoTimedMessage);
        // At exactly start + 200 message 12 is due, so the limit is inclusive.
        platform::AdvanceClock(1);
        EXPECT_EQ(router.PopTimedMessage(), 12);
        EXPECT_EQ(router.PopTimedMessage(), Router::kNoTimedMessage);
        // Now at start + 600, 100 ticks after 11 was due: a late message is still handed out, and
        // only once.
        platform::AdvanceClock(400);
        EXPECT_EQ(router.PopTimedMessage(), 11);
        EXPECT_EQ(router.PopTimedMessage(), Router::kNoTimedMessage);
    }
    // The manual clock is a global switch, so later tests would see a frozen time if it stayed on.
    platform::UseManualClock(false);
}

// The game-level handler inside a running application.
class RouterGameTest : public AppTest {
protected:
    // Written into the world files and expected by the rules engine. Tests make a mismatch by
    // going one up or down from it.
    static constexpr uint32_t kStamp = 4242;

    void SetUp() override
    {
        // The order matters: the application must run before its arbiter can be used, and SetMode
        // picks a router of its own, so Record has to come after it.
        AppTest::SetUp();
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        Record();
        gGameApp.mBattle.mRulesEngine->mExpectedDatestamp = kStamp;
        WriteWorld("m.kaz", kStamp);
        WriteFile(mFolder / "ScreenQuotes.txt", "1 Quote Author\n");
    }

    // Puts a recording router in place of the one the arbiter's mode chose.
    void Record()
    {
        auto router = std::make_unique<RecordingRouter>();
        // The arbiter takes ownership in the next line. This pointer is only borrowed and holds
        // until the arbiter gets another router, so a test that calls SetMode must call Record
        // again.
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
    }

    // Writes the tiny terrain as well, so that a world made here also has its terrain file at
    // hand.
    void WriteWorld(const std::string& name, uint32_t stamp)
    {
        WriteFile(mFolder / "scenarios" / name, WorldFileWriter::PlainWorldFile(stamp));
        WorldFileWriter::WriteTinyTerrain(mFolder.string());
    }

    // Goes through whichever router the arbiter holds now. With kTargetNone the message reaches
    // the game-level handler.
    void Send(int32_t symbol, const MessageArg& arg1 = MessageArg(), const MessageArg& arg2 = MessageArg())
    {
        gGameApp.mBattle.mArbiter->GetRouter()->SendMessage(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
    }

    static MessageArg Name(const char* text)
    {
        MessageArg name;
        name.SetString(text);
        return name;
    }

    RecordingRouter* mRouter = nullptr;
};

// The datestamp the load expects is the one the mission's description names, however the
// description came: read from the mission's index file or received from the host.
TEST_F(RouterGameTest, TheLoadExpectsTheDatestampOfTheMissionsDescription)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    MissionFileSpec spec;
    spec.mWorldFile = "m.kaz";
    spec.mTimeStamp = kStamp;
    spec.mTerrainFile = WorldFileWriter::kTinyTerrain;
    ASSERT_TRUE(missionfile::Write((mFolder / "scenarios" / "m.idx").string(), spec));
    struct Case {
        const char* name;
        uint32_t describedStamp;
        bool fromHost;
        bool loads;
    };
    const Case cases[] = {
        {"read from the index file", kStamp, false, true},
        {"received from the host", kStamp, true, true},
        {"a description naming another stamp", kStamp + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the stamp checked below can only come from the description just
        // set.
        rules.mExpectedDatestamp = 0;
        if (c.fromHost) {
            MissionDescription mission;
            // The host case fills a description and hands it over directly, bypassing
            // rules.LoadMission. Its stamp is replaced first, which gives 4243 against a file
            // stamped 4242 in the last row.
            ASSERT_TRUE(mission.ReadFile("m.idx"));
            mission.mTimeStamp = c.describedStamp;
            rules.SetMissionDescription(mission);
        } else {
            ASSERT_TRUE(rules.LoadMission(String("m.idx")));
        }
        EXPECT_EQ(rules.mExpectedDatestamp, c.describedStamp);
        Send(GameSymbol::kStartLoad, Name("m.kaz"));
        EXPECT_EQ(rules.mLoadFailed != 0, !c.loads);
        // A refused load leaves the loaded stamp at 0 rather than at the value found in the file.
        EXPECT_EQ(rules.mLoadedDatestamp, c.loads ? kStamp : 0u);
    }
    // A world file without a description has no datestamp to match.
    WriteWorld("bare.kaz", kStamp);
    ASSERT_TRUE(rules.LoadMission(String("bare.kaz")));
    EXPECT_EQ(rules.mExpectedDatestamp, 0u);
}

// Walks the steps in their required order: kStartLoad checks the file and opens the load, the
// objects and terrain follow, and kStartBattle closes it and enters the game state.
TEST_F(RouterGameTest, MissionLoadRunsInOrderAndStartsTheBattleOnce)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // The file was written as m.kaz, so the capitals show that the name is matched without regard
    // to case.
    Send(GameSymbol::kStartLoad, Name("M.KAZ"));
    EXPECT_TRUE(rules.mLoading);
    EXPECT_FALSE(rules.mLoadFailed);
    EXPECT_EQ(rules.mLoadedDatestamp, kStamp);
    // Comes from the line "1 Quote Author" that SetUp wrote to ScreenQuotes.txt.
    EXPECT_EQ(rules.mQuoteText, "Quote");
    Send(GameSymbol::kLoadObjects, Name("m.kaz"));
    Send(GameSymbol::kLoadTerrain, Name("m.kaz"));
    EXPECT_NE(gGameApp.mBattle.mObjectManager, nullptr);
    EXPECT_NE(gGameApp.mBattle.mTerrain, nullptr);
    EXPECT_FALSE(rules.mLoadFailed);
    Send(GameSymbol::kStartBattle);
    EXPECT_TRUE(rules.mMissionLoaded);
    EXPECT_FALSE(rules.mLoading);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    // A second start finds no load in progress.
    gGameApp.SetState(GameApp::kStateShell);
    Send(GameSymbol::kStartBattle);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
}

TEST_F(RouterGameTest, AFailedStartStopsTheLaterSteps)
{
    // An existing world with stamp 4241, so this row gets past the name check and fails on the
    // datestamp.
    WriteWorld("old.kaz", kStamp - 1);
    struct Case {
        MessageArg name;
        const char* logged;
    };
    MessageArg number(int32_t(3));
    // The names cover a missing file, path separators of both kinds, a drive prefix and a control
    // character. The last two rows pass a number and an empty argument instead of text; a null log
    // entry means that no message is checked.
    const Case cases[] = {
        {Name("old.kaz"), "[MISSION LOAD]: Mission datestamp (4241) does not match expected value (4242)"},
        {Name("missing.kaz"), "Refused mission name"},
        {Name("..\\m.kaz"), "Refused mission name"},
        {Name("scenarios/m.kaz"), "Refused mission name"},
        {Name("c:m.kaz"), "Refused mission name"},
        {Name("m.kaz\n"), "Refused mission name"},
        {number, nullptr},
        {MessageArg(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        // Both are removed first, so finding one afterwards would prove that a later step ran
        // despite the failed start.
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        Send(GameSymbol::kStartLoad, c.name);
        EXPECT_TRUE(gGameApp.mBattle.mRulesEngine->mLoadFailed);
        EXPECT_FALSE(gGameApp.mBattle.mRulesEngine->mLoading);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(c.logged));
        }
        // These steps get a valid name on purpose: only the failure recorded by kStartLoad may
        // stop them.
        Send(GameSymbol::kLoadObjects, Name("m.kaz"));
        Send(GameSymbol::kLoadTerrain, Name("m.kaz"));
        Send(GameSymbol::kLoadInterface);
        Send(GameSymbol::kStartBattle);
        EXPECT_EQ(gGameApp.mBattle.mObjectManager, nullptr);
        EXPECT_EQ(gGameApp.mBattle.mTerrain, nullptr);
        EXPECT_FALSE(gGameApp.mBattle.mRulesEngine->mMissionLoaded);
        EXPECT_NE(gGameApp.GetState(), GameApp::kStateGame);
    }
}

TEST_F(RouterGameTest, AWorldFileThatFailedHalfWayIsReadAgainByTheNextLoad)
{
    WorldFileContents contents = WorldFileWriter::PlainContents(kStamp);
    WorldFileWriter layer;
    for (const ObjectId id : {30u, 31u}) {
        WorldRecord record;
        record.mId = id;
        layer.AddInstance("GameObject", record);
    }
    contents.mLayers.emplace_back("Objects", layer.InstanceLayer());
    // The complete file is built before mCutAt is set, because it is needed again for the
    // successful load.
    const std::string whole = WorldFileWriter::Write(contents);
    std::array<size_t, WorldFileWriter::kStepCount> ends{};
    // This second write serves only to learn at which offset each step of the file ends.
    WorldFileWriter::Write(contents, &ends);
    // Cutting 8 bytes before the end of the layers leaves object 30 whole and object 31
    // incomplete.
    contents.mCutAt = ends[WorldFileWriter::kStepLayers] - 8; // inside the second object
    WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::Write(contents));

    // Loaded ahead of the battle (a client's briefing), the file fails after its first object;
    // the battle's own load then reads it again and fails again, rather than find the first
    // object and take the mission as loaded.
    const String path = gGameApp.mPathManager->GetMissionPath("m.kaz");
    EXPECT_FALSE(gGameApp.LoadMission(path));
    // The failed load must not leave a partly filled object manager behind, since a later load
    // could take it for a finished one.
    EXPECT_EQ(gGameApp.mBattle.mObjectManager, nullptr);
    Send(GameSymbol::kStartLoad, Name("m.kaz"));
    Send(GameSymbol::kLoadObjects, Name("m.kaz"));
    EXPECT_TRUE(gGameApp.mBattle.mRulesEngine->mLoadFailed);

    WriteFile(mFolder / "scenarios" / "m.kaz", whole);
    for (int32_t symbol : {121, 122, 123})
        Send(symbol, Name("m.kaz"));
    EXPECT_FALSE(gGameApp.mBattle.mRulesEngine->mLoadFailed);
    ASSERT_NE(gGameApp.mBattle.mObjectManager, nullptr);
    // Object 31 is the one that was cut off, so finding it proves that the restored file was read.
    EXPECT_NE(gGameApp.mBattle.mObjectManager->FindObject(31), nullptr);
}

TEST_F(RouterGameTest, AFailedLoadInANetworkGameRepliesWithTheFatalError)
{
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
    // SetMode has chosen a new router, so the recorder is put in again and the expected stamp is
    // set anew.
    Record();
    gGameApp.mBattle.mRulesEngine->mExpectedDatestamp = kStamp;
    Send(GameSymbol::kStartLoad, Name("missing.kaz"));
    EXPECT_EQ(mRouter->Count(GameSymbol::kFatalError), 1);
    // The argument tells which step failed: 7 for the start of the load, 8 below for the objects.
    EXPECT_EQ(mRouter->mSent.back().mArg1.GetInt(), 7);
    // A good start comes first, because after a failed one the object step would be skipped and
    // could not report its own error.
    Send(GameSymbol::kStartLoad, Name("m.kaz"));
    Send(GameSymbol::kLoadObjects, Name("nothere.kaz"));
    EXPECT_EQ(mRouter->Count(GameSymbol::kFatalError), 2);
    EXPECT_EQ(mRouter->mSent.back().mArg1.GetInt(), 8);
}

TEST_F(RouterGameTest, NumbersUsedAsIndicesAreRangeChecked)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    uitest::InstallRecordingRoot(*ui, {"RootDialog"});
    // Network ids are held in an int8_t, so a value of 250 would be stored as -6. The bad ids used
    // below, -1, 4 and 100, pass unchanged.
    auto id = [](int32_t value) {
        MessageArg arg;
        arg.SetNetworkId(int8_t(value));
        return arg;
    };
    // Lines 0-13 of the misc texts.
    for (int32_t reason : {-1, 14, 1000}) {
        mLog.clear();
        Send(GameSymbol::kFatalError, MessageArg(reason));
        EXPECT_TRUE(Logged("out of range")) << reason;
        EXPECT_FALSE(ui->GetDialog(0)->IsVisible());
    }
    // The number picks the misc text, whatever the network texts hold at that line.
    gGameApp.mMiscTexts[8] = "Misc eight";
    gGameApp.mNetworkDisconnectTexts[8] = "Network eight";
    mLog.clear();
    Send(GameSymbol::kFatalError, MessageArg(int32_t(8)));
    EXPECT_TRUE(Logged("Reason 8: Misc eight"));
    // 13 is the last valid reason, and it must bring up the dialog that stayed hidden for the bad
    // ones.
    Send(GameSymbol::kFatalError, MessageArg(int32_t(13)));
    EXPECT_TRUE(ui->GetDialog(0)->IsVisible());
    EXPECT_EQ(gGameApp.mInputHandler->mPendingAction, 5);

    // Network ids 0-3.
    for (int32_t bad : {-1, 4, 100}) {
        mLog.clear();
        // Each message that takes a network id is sent with the same bad one; the loop after this
        // checks that none of them created a player.
        Send(GameSymbol::kAddPlayer, id(bad), Name("Intruder"));
        Send(GameSymbol::kPlayerReady, id(bad), MessageArg(int32_t(1)));
        Send(GameSymbol::kRemovePlayer, id(bad));
        Send(GameSymbol::kMissionStatus, id(bad), MessageArg(int32_t(2)));
        EXPECT_TRUE(Logged("out of range")) << bad;
    }
    for (int i = 0; i < RulesEngine::kPlayerCount; ++i)
        EXPECT_EQ(rules.GetPlayer(i), nullptr);
    Send(GameSymbol::kAddPlayer, id(3), Name("Ann"));
    ASSERT_NE(rules.GetPlayer(3), nullptr);
    EXPECT_EQ(rules.GetPlayer(3)->mName, "Ann");
    Send(GameSymbol::kPlayerReady, id(3), MessageArg(int32_t(1)));
    EXPECT_EQ(rules.GetPlayer(3)->mReady, 1);
    Send(GameSymbol::kAddPlayer, id(2), MessageArg(int32_t(5))); // a name that is no text
    EXPECT_EQ(rules.GetPlayer(2), nullptr);

    // Sides 1-4.
    for (int32_t side : {0, 5, -6}) {
        mLog.clear();
        Send(GameSymbol::kAssignSide, id(3), MessageArg(side));
        EXPECT_TRUE(Logged("out of range")) << side;
    }
    // mSideMachines is indexed by the side number itself, so side 4 is entry 4, and the entry
    // holds the network id of the machine.
    Send(GameSymbol::kAssignSide, id(3), MessageArg(int32_t(4)));
    EXPECT_EQ(rules.mSideMachines[4], 3);
    // No machine (250 on the wire) frees the side, as the set-up replay sends it.
    mLog.clear();
    Send(GameSymbol::kAssignSide, id(RulesEngine::kNoMachine), MessageArg(int32_t(4)));
    EXPECT_EQ(rules.mSideMachines[4], RulesEngine::kNoMachine);
    EXPECT_FALSE(Logged("out of range"));
    // The side is taken again so that removing the player can be seen to free it as well.
    Send(GameSymbol::kAssignSide, id(3), MessageArg(int32_t(4)));
    Send(GameSymbol::kRemovePlayer, id(3));
    EXPECT_EQ(rules.GetPlayer(3), nullptr);
    EXPECT_EQ(rules.mSideMachines[4], RulesEngine::kNoMachine);

    // Forces 0-4.
    for (int32_t force : {-1, 5, 1 << 30}) {
        mLog.clear();
        Send(GameSymbol::kForcePercentage, MessageArg(force), MessageArg(int32_t(50)));
        EXPECT_TRUE(Logged("out of range")) << force;
    }
    // The highest valid force, 4, to show that the check does not cut off the end of the range.
    Send(GameSymbol::kForcePercentage, MessageArg(int32_t(4)), MessageArg(int32_t(50)));
    EXPECT_EQ(rules.mForcePercentages[4], 50);
}

TEST_F(RouterGameTest, MissionNamesFromMessagesMustBeKnownBareNames)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // A known starting value, so that a refused name can be recognised by its leaving this one in
    // place.
    rules.mWorldFileName = "m.kaz";
    for (const char* name : {"../secret.kaz", "/etc/passwd", "x\\m.kaz", "nothere.kaz", "m\x01.kaz"}) {
        Send(GameSymbol::kLoadMission, Name(name));
        EXPECT_EQ(rules.mWorldFileName, "m.kaz") << name;
    }
    // The file has to exist before the message is sent: a bare name alone is not enough, as the
    // refused nothere.kaz shows.
    WriteWorld("other.kaz", kStamp);
    Send(GameSymbol::kLoadMission, Name("other.kaz"));
    EXPECT_EQ(rules.mWorldFileName, "other.kaz");
}

TEST_F(RouterGameTest, TheMissionStatusOfADescribedMissionComesFromItsThreeChecks)
{
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
    Record();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_TRUE(rules.IsMultiplayer());
    // Player 0 is set up as the local machine before the mission message arrives.
    rules.mLocalNetworkId = 0;
    rules.AddPlayer(0, "Me");
    MissionFileSpec spec;
    spec.mWorldFile = "m.kaz";
    spec.mTimeStamp = kStamp;
    spec.mTerrainFile = WorldFileWriter::kTinyTerrain;
    const std::filesystem::path scenarios = mFolder / "scenarios";
    struct Case {
        const char* name;
        // Changes either the files on disk or the spec before the index file is written from it. A
        // plain function pointer is enough because the lambdas capture nothing.
        void (*damage)(const std::filesystem::path& scenarios, MissionFileSpec& spec);
        int32_t status;
    };
    const Case cases[] = {
        {"every file checks", [](const std::filesystem::path&, MissionFileSpec&) {}, 2},
        {"no map picture",
         [](const std::filesystem::path& f, MissionFileSpec&) { std::filesystem::remove(f / "mhires.bmp"); }, 1},
        {"another world stamp", [](const std::filesystem::path&, MissionFileSpec& m) { m.mTimeStamp = kStamp + 1; }, 1},
        {"no terrain", [](const std::filesystem::path&, MissionFileSpec& m) { m.mTerrainFile = "none.tgf"; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the spec and rewritten pictures undo the damage of the row before, such
        // as the deleted mhires.bmp.
        MissionFileSpec file = spec;
        WriteFile(scenarios / "mhires.bmp", "x");
        WriteFile(scenarios / "mstrat.bmp", "x");
        c.damage(scenarios, file);
        ASSERT_TRUE(missionfile::Write((scenarios / "m.IDX").string(), file));
        // Cleared so that the count of one status message below belongs to this row alone.
        mRouter->mSent.clear();
        Send(GameSymbol::kLoadMission, Name("m.IDX"));
        ASSERT_TRUE(rules.mMission.IsValid());
        // The message named the index file, but the world file name is taken from its contents.
        EXPECT_EQ(rules.mWorldFileName, "m.kaz");
        ASSERT_EQ(mRouter->Count(GameSymbol::kMissionStatus), 1);
        // The status is 2 when all checks pass and 1 when any one fails, as with stamp 4243
        // against the world's 4242.
        EXPECT_EQ(mRouter->mSent.back().mArg2.GetInt(), c.status);
    }
}

TEST_F(RouterGameTest, TheInterfaceIsOfferedDeliveredMessages)
{
    Router* router = gGameApp.mBattle.mArbiter->GetRouter();
    // No interface loaded yet: nothing to offer it to.
    router->SendMessage(Router::kTargetObject, MessageArg(uint32_t(12345)), ObjectSymbol::kDamage, MessageArg(),
                        MessageArg());
    uitest::RecordingScreen* root = uitest::InstallRecordingRoot(*gGameApp.mDisplay->GetUIManager());
    // An unknown object: dropped, but symbol 9 still reaches the interface.
    router->SendMessage(Router::kTargetObject, MessageArg(uint32_t(12345)), ObjectSymbol::kDamage, MessageArg(),
                        MessageArg());
    // One message, not two: what was sent before the root existed was not kept for it.
    EXPECT_EQ(root->mMessages, 1);
    EXPECT_EQ(root->mLastSymbol, ObjectSymbol::kDamage);
    // A collision is not among the symbols the interface accepts for an unknown object, so the
    // count stays at 1.
    router->SendMessage(Router::kTargetObject, MessageArg(uint32_t(12345)), ObjectSymbol::kCollision, MessageArg(),
                        MessageArg());
    EXPECT_EQ(root->mMessages, 1);
}

} // namespace
