/*
 * Runs the session's Arbiter in a small game world and checks what it sends, creates, saves, sees
 * and reads. Tests call it through Session() and judge it by its effects: messages kept in
 * mRouter->mSent, objects in the object manager, fields of the rules engine and lines in the log.
 * Part of that world is global, so tests that set a clock, a terrain, the world extent or the game
 * state put it back, at their end or in TearDown. SightTest adds a flat world to the shared
 * fixture, and GameDataTest adds a force left from an earlier mission, against which refused
 * blocks are compared.
 */
#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/GameSettings.h"
#include "multiplayer/ClientRouter.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "core/Clock.h"
#include "objects/Actor.h"
#include "platform/Sockets.h"
#include "session/Arbiter.h"
#include "tests/session/SessionWorld.h"
#include "tests/support/AllocationCount.h"
#include "tools/WorldFileWriter.h"
#include "effects/Observer.h"
#include "world/MissionDescription.h"
#include "world/TerrainEngine.h"

namespace {

// Counts what reaches it.
class Counter : public GameObject {
public:
    int SetProperty(int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mCalls;
        return 1;
    }
    int mCalls = 0;
};

class ArbiterTest : public SessionWorld {
protected:
    Arbiter& Session() { return *gTestGame.mBattle.mArbiter; }

    // A registered unit template named "Platoon".
    void AddPlatoonTemplate()
    {
        auto platoon = std::make_unique<Unit>();
        // InitializeForces looks its template up by this name; without it the mission load fails.
        platoon->mTemplateName = "Platoon";
        Objects().AddTemplate(std::move(platoon));
    }

    // (target kind, target, symbol) of every message sent.
    std::vector<std::pair<int32_t, int32_t>> SentTo(int32_t symbol) const
    {
        // Keeps the order of sending, so callers can compare the whole list and not just its
        // members.
        std::vector<std::pair<int32_t, int32_t>> sent;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mSymbol == symbol)
                sent.emplace_back(message.mTargetKind, message.mTarget.GetInt());
        return sent;
    }

    // Compares whole lines, so the text must include the closing newline.
    int CountLogged(const std::string& line) const { return int(std::count(mLog.begin(), mLog.end(), line)); }
};

// ---- Sending ----

TEST_F(ArbiterTest, SendToTeamReachesEveryForceOfThatTeam)
{
    // The index is the force number: forces 0, 2 and 4 share team 4, while 1 and 3 are alone in
    // theirs.
    const int32_t teams[] = {4, 0, 4, 1, 4};
    for (int i = 0; i < 5; ++i)
        AddForce(i, i % 3, teams[i]);
    struct Case {
        int32_t force;
        std::vector<int32_t> reached;
    };
    // The given force selects its team and is itself among the receivers: 2 reaches 0, 2 and 4.
    // Numbers without a force, 7 and -2, send nothing.
    for (const Case& c : {Case{2, {0, 2, 4}}, Case{3, {3}}, Case{1, {1}}, Case{7, {}}, Case{-2, {}}}) {
        SCOPED_TRACE(c.force);
        mRouter->mSent.clear();
        // A symbol no force handles: the team's fan-out does not look at it.
        Session().SendToTeam(c.force, 42, MessageArg(), MessageArg());
        std::vector<int32_t> reached;
        for (const auto& [kind, target] : SentTo(42)) {
            EXPECT_EQ(kind, Router::kTargetForce);
            reached.push_back(target);
        }
        EXPECT_EQ(reached, c.reached);
    }
}

// The loss is announced by one message to the losing force, while the arbiter's call fills both
// records: the loser's entry names the attacker, the winner's entry names the destroyed unit. Both
// units must still be found for either to happen.
TEST_F(ArbiterTest, ADestructionIsToldToTheLoserAndRecordedOnBothSides)
{
    Force& loser = AddForce(1, 1, 0);
    Force& winner = AddForce(2, 2, 1);
    Unit* lost = AddPlatoon(1, 1);
    Unit* killer = AddPlatoon(2, 1);
    Session().SendForceUnitMessage(lost->mId, killer->mId);
    ASSERT_EQ(SentTo(ForceSymbol::kUnitDestroyed),
              (std::vector<std::pair<int32_t, int32_t>>{{Router::kTargetForce, 1}}));
    EXPECT_EQ(mRouter->mSent.back().mArg1.GetValueWord(), lost->mId);
    ASSERT_EQ(loser.mLosses.GetSize(), 1);
    EXPECT_EQ(loser.mLosses.At(0).mAttacker, killer->mId);
    ASSERT_EQ(winner.mKills.GetSize(), 1);
    EXPECT_EQ(winner.mKills.At(0).mDestroyed, lost->mId);
    // An attacker that is gone: nothing.
    Session().SendForceUnitMessage(lost->mId, 0x7000);
    EXPECT_EQ(loser.mLosses.GetSize(), 1);
    EXPECT_EQ(SentTo(ForceSymbol::kUnitDestroyed).size(), 1u);
}

TEST_F(ArbiterTest, GameLevelMessagesCarryTheirArguments)
{
    AddForce(1, 1, 0);
    Session().SendOutcomeWon(1);
    Session().SendOutcomeLost(1);
    Session().SendObjectiveStatus(12, 1);
    MissionDescription mission;
    Session().StartMission(mission);
    // The four calls above give one message each, so the indexes below follow the order of the
    // calls. An extra message would shift them, hence the assertion.
    ASSERT_EQ(mRouter->mSent.size(), 4u);
    const std::vector<SentMessage>& sent = mRouter->mSent;
    EXPECT_EQ(sent[0].mSymbol, ForceSymbol::kOutcome);
    EXPECT_EQ(sent[0].mArg1.GetInt(), Force::kWon);
    EXPECT_EQ(sent[1].mArg1.GetInt(), Force::kLost);
    EXPECT_EQ(sent[1].mArg2.GetTag(), MessageArg::kNone);
    // SendOutcomeLost still sends its message, but the rules keep the result that came before it.
    EXPECT_EQ(Rules().GetForceOutcome(1), Force::kWon); // the first outcome stands
    EXPECT_EQ(sent[2].mTargetKind, Router::kTargetNone);
    EXPECT_EQ(sent[2].mSymbol, GameSymbol::kObjectiveStatus);
    EXPECT_EQ(sent[2].mArg1.GetInt(), 12);
    EXPECT_EQ(sent[2].mArg2.GetInt(), 1);
    EXPECT_EQ(sent[3].mTargetKind, Router::kTargetNetworkId);
    EXPECT_EQ(sent[3].mSymbol, GameSymbol::kLoadMission);
    int8_t machine = 0;
    ASSERT_TRUE(sent[3].mTarget.ReadNetworkId(machine));
    EXPECT_EQ(machine, -2);
    EXPECT_TRUE(sent[3].mArg1.IsNone());
    Session().SetLocalNetworkId(3);
    EXPECT_EQ(Rules().mLocalNetworkId, 3);
    EXPECT_FALSE(Session().NetworkNodeRequest(2)); // no node

    // A running clock adds nothing to the outcome: its second argument stays empty.
    gTestGame.mBattle.mClock = std::make_unique<Clock>();
    gTestGame.mBattle.mClock->SetGameTime(42.5f);
    // Emptied so that index 0 below is the message sent while the clock runs.
    mRouter->mSent.clear();
    Session().SendOutcomeLost(1);
    // Removed before the assertion, which leaves the test when it fails and would otherwise leave
    // the clock in the shared game.
    gTestGame.mBattle.mClock.reset();
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(mRouter->mSent[0].mArg2.GetTag(), MessageArg::kNone);
}

TEST_F(ArbiterTest, TheSavedSectionKeepsTheFireFlag)
{
    for (uint8_t flag : {0, 1}) {
        Session().mFireEnabled = flag;
        std::ostringstream out;
        ASSERT_TRUE(Session().WriteBinary(out));
        // Set to the opposite value before reading, so a read that succeeds without restoring
        // anything is caught: a saved 1 is read over a 0.
        Session().mFireEnabled = uint8_t(1 - flag);
        std::istringstream in(out.str());
        ASSERT_TRUE(Session().ReadBinary(in));
        EXPECT_EQ(Session().mFireEnabled, flag);
    }
    std::ostringstream out;
    Session().WriteBinary(out);
    // One byte short is enough to lose the flag, and the read has to report that as a failure.
    std::istringstream cut(out.str().substr(0, out.str().size() - 1));
    EXPECT_FALSE(Session().ReadBinary(cut));
    EXPECT_TRUE(Logged("fire flag is missing"));
}

// ---- Where rules, scripts and objects run ----

struct Machine {
    int32_t gameType;
    bool server;
    // True for a single-player game, even with server false, and for the server of a network game;
    // a network client leaves the rules to the server.
    bool runsRules;
};
const Machine kMachines[] = {
    {RulesEngine::kSinglePlayer, false, true},
    {RulesEngine::kMultiplayer, true, true},
    {RulesEngine::kMultiplayer, false, false},
};

TEST_F(ArbiterTest, NetworkObjectsAndScriptTasksOnlyWhereTheRulesRun)
{
    Objects().AddTemplate(std::make_unique<GameObject>());
    Objects().GetTemplate(0)->mTemplateName = "Tank";
    for (const Machine& m : kMachines) {
        SCOPED_TRACE(m.gameType * 10 + m.server);
        Rules().SetGameType(m.gameType, m.server);
        // Counted anew for each row, because objects made in earlier rows stay in the manager.
        const int objects = Objects().GetObjectCount();
        const uint32_t ids = Objects().GetNetworkIdCounter();
        // The template is called "Tank"; the lower-case name has to find it too.
        GameObject* made = Session().CreateNetworkObject("tank", 1, Vector3(5.0f, 6.0f, 7.0f));
        EXPECT_EQ(made != nullptr, m.runsRules);
        EXPECT_EQ(Objects().GetObjectCount(), objects + (m.runsRules ? 1 : 0));
        EXPECT_EQ(Objects().GetNetworkIdCounter(), ids + (m.runsRules ? 1 : 0));
        if (made != nullptr) {
            // What marks a network object: an id outside the local range and an entry pending in
            // the router. Objects from CreateObjectByTemplateName have neither.
            EXPECT_FALSE(IsLocalObjectId(made->mId));
            EXPECT_EQ(made->mPosition, Vector3(5.0f, 6.0f, 7.0f));
            EXPECT_TRUE(mRouter->IsPending(made->mId));
        }

        // Each row starts with a fresh script engine, so its queue and its clock hold nothing from
        // the row before.
        Session().GetScriptEngine().Reset();
        auto task = std::make_unique<ScriptTask>();
        task->mProgramIndex = 3;
        // The task is handed over in either case; where the rules do not run it is not queued.
        Session().QueueScriptEvent(std::move(task));
        EXPECT_EQ(Session().GetScriptEngine().GetQueuedTaskCount(), m.runsRules ? 1u : 0u);

        // The session step ticks the script clock only here, and only in a battle.
        gTestGame.mState = TestGame::kStateShell;
        Session().Update(0.5f);
        EXPECT_EQ(Session().GetScriptEngine().GetElapsedTime(), 0.0f);
        gTestGame.mState = TestGame::kStateGame;
        // The expected total is 0.5 and not 1.0, which shows that the equal step taken in the
        // shell state added nothing.
        Session().Update(0.5f);
        EXPECT_EQ(Session().GetScriptEngine().GetElapsedTime(), m.runsRules ? 0.5f : 0.0f);
    }
    EXPECT_EQ(Session().CreateNetworkObject("NoSuchThing", 1, Vector3()), nullptr);
    // The loop leaves the state at kStateGame.
    gTestGame.mState = TestGame::kStateShell;
}

TEST_F(ArbiterTest, LocalObjectsComeFromTemplatesWithoutTheRouter)
{
    auto parent = std::make_unique<GameObject>();
    parent->mTemplateName = "Crate";
    parent->mPosition = Vector3(3.0f, 4.0f, 9.0f);
    Objects().AddTemplate(std::move(parent));
    GameObject* placed = Session().CreateObjectByTemplateName("crate", 2, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(IsLocalObjectId(placed->mId));
    EXPECT_EQ(placed->mOwner, 2);
    // Without a position the object takes x and y from its template, 3 and 4, but stands at height
    // 0 and not at the template's 9.
    EXPECT_EQ(placed->mPosition, Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_FALSE(mRouter->IsPending(placed->mId));
    EXPECT_EQ(Session().CreateObjectByTemplateName("Barrel", 2, nullptr), nullptr);
}

// Effects and rounds are made by their template's name all through a battle: the name is matched
// as the text it is (any case), and once one such object has been deleted the next takes nothing
// from the heap.
TEST_F(ArbiterTest, AnObjectMadeByItsTemplatesNameAfterADeletedOneTakesNothingFromTheHeap)
{
    // Without the hooks the count would prove nothing, so the test is skipped and does not pass by
    // accident.
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    auto parent = std::make_unique<GameObject>();
    parent->mTemplateName = "MuzzleFlash";
    parent->mClassName = "MuzzleFlash";
    Objects().AddTemplate(std::move(parent));
    // The first object may use the heap. Making and deleting it brings about the state the test is
    // about, in which the next one needs no allocation.
    delete Session().CreateObjectByTemplateName("MuzzleFlash", 0, nullptr);
    const Vector3 at(1.0f, 2.0f, 3.0f);
    for (const char* name : {"MuzzleFlash", "muzzleflash", "MUZZLEFLASH"}) {
        GameObject* made = nullptr;
        {
            // The inner block limits the count to the creation itself; the checks after it may
            // allocate freely.
            const AllocationCount allocations;
            made = Session().CreateObjectByTemplateName(name, 1, &at);
            EXPECT_EQ(allocations.Count(), 0) << name;
        }
        ASSERT_NE(made, nullptr) << name;
        // The object carries the template's spelling, whichever case the caller used.
        EXPECT_EQ(made->mTemplateName, "MuzzleFlash");
        EXPECT_EQ(made->mPosition, at);
        EXPECT_EQ(Objects().FindObject(made->mId), made);
        // Deleted at once, so the next spelling again starts just after a deletion.
        delete made;
    }
    const char* none = nullptr;
    EXPECT_EQ(Session().CreateObjectByTemplateName(none, 1, nullptr), nullptr);
    // One letter short: the whole name must match, not just its beginning.
    EXPECT_EQ(Session().CreateObjectByTemplateName("MuzzleFlas", 1, nullptr), nullptr);
}

// ---- Forces ----

TEST_F(ArbiterTest, EveryForceIsFilledToSixteenPlatoons)
{
    AddPlatoonTemplate();
    AddForce(0, 0, 4);
    Force& partly = AddForce(1, 1, 0);
    Force& full = AddForce(2, 2, 1);
    Unit* own = AddPlatoon(1, 2);
    partly.mPlatoons.Append(0x7777); // a stale entry: the lists are collected afresh
    // One more than sixteen, to show that filling sets a minimum and does not cut a longer list.
    for (int i = 0; i < 17; ++i)
        AddPlatoon(2, 1);
    const int before = Objects().GetObjectCount();
    Session().InitializeForces();
    EXPECT_EQ(Rules().GetForce(0)->GetPlatoonCount(), 16);
    EXPECT_EQ(partly.GetPlatoonCount(), 16);
    EXPECT_EQ(partly.GetUnitAt(0), own->mId);
    EXPECT_EQ(partly.FindUnitSlot(0x7777), Force::kNoSlot);
    EXPECT_EQ(full.GetPlatoonCount(), 17);
    // Force 0 had no platoon and gets 16, force 1 had one and gets 15, force 2 had 17 and gets
    // none: 31 new objects.
    EXPECT_EQ(Objects().GetObjectCount(), before + 16 + 15);
    // Slot 0 holds the platoon the force already had, so the made ones fill slots 1 to 15, each
    // knowing its own slot through mListIndex.
    for (int slot = 1; slot < 16; ++slot) {
        const Unit* made = partly.GetPlatoonAt(slot);
        ASSERT_NE(made, nullptr) << slot;
        EXPECT_EQ(made->mOwner, 1);
        EXPECT_FALSE(IsLocalObjectId(made->mId));
        EXPECT_EQ(made->mListIndex, slot);
    }
}

TEST_F(ArbiterTest, WithoutAPlatoonTemplateTheMissionLoadFails)
{
    Force& force = AddForce(1, 1, 0);
    // Marks a load as under way. The failure must clear this mark as well as set mLoadFailed.
    Rules().mLoading = 1;
    Session().InitializeForces();
    EXPECT_EQ(CountLogged("[MISSION LOAD] InitializeForces cannot find object template Platoon\n"), 1);
    EXPECT_EQ(Rules().mLoadFailed, 1);
    EXPECT_EQ(Rules().mLoading, 0);
    EXPECT_EQ(force.GetPlatoonCount(), 0);
}

TEST_F(ArbiterTest, TheObserverStartsBehindTheLocalForcesFirstPlatoon)
{
    // The extent is global and is put back at the end, so later tests do not see this map size.
    const uint32_t oldExtent = WorldExtent;
    WorldExtent = 2048;
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    Rules().mLocalForce = 1;
    AddForce(1, 1, 0);
    Unit* first = AddPlatoon(1, 1);
    // A quarter turn, which faces along +y. The observer's place 75 units behind is then (0, -75),
    // raised by 30. As the sine and cosine of a rounded angle are not exact, x and y are compared
    // with a tolerance.
    first->mHeading = 1.5707964f;
    Observer* observer = Session().CreateObserver();
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer, gTestGame.mBattle.mObserver);
    // The upper bounds follow the WorldExtent set above.
    EXPECT_EQ(observer->mBoundsMax, Vector2(2048.0f, 2048.0f));
    EXPECT_EQ(observer->mMinHeight, 5.0f);
    EXPECT_EQ(observer->mMaxHeight, 200.0f);
    EXPECT_EQ(observer->mPosition, Vector3(1000.0f, 1000.0f, 50.0f));
    EXPECT_EQ(observer->mOwner, 1);
    EXPECT_EQ(observer->mGameName, "Observer");
    EXPECT_TRUE(IsLocalObjectId(observer->mId));
    EXPECT_EQ(Objects().FindObject(observer->mId), observer);
    EXPECT_EQ(observer->GetFollowedId(), first->mId);
    EXPECT_NEAR(observer->mFollowOffset.x, 0.0f, 1e-4f);
    EXPECT_NEAR(observer->mFollowOffset.y, -75.0f, 1e-4f);
    EXPECT_EQ(observer->mFollowOffset.z, 30.0f);
    gTestGame.mBattle.mTerrain.reset();
    WorldExtent = oldExtent;
}

// ---- Line of sight ----

class SightTest : public ArbiterTest {
protected:
    void SetUp() override
    {
        ArbiterTest::SetUp();
        mOldExtent = WorldExtent;
        // Fixes the map edge for the cases: a target at x 1100 lies beyond it.
        WorldExtent = 1024;
        gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    }
    void TearDown() override
    {
        gTestGame.mBattle.mTerrain.reset();
        WorldExtent = mOldExtent;
        ArbiterTest::TearDown();
    }

    Actor* Place(const Vector3& position, uint32_t kind = 0)
    {
        auto* actor = new Actor;
        actor->mId = Objects().NextObjectId(false);
        actor->mPosition = position;
        // Adds to the kind bits the Actor already has and does not replace them.
        actor->mKindBits |= kind;
        // The actor joins the object manager of the moment, so a test that swaps the manager must
        // do so before placing anything.
        actor->Register();
        return actor;
    }

    uint32_t mOldExtent = 0;
};

TEST_F(SightTest, ObjectsAndTheMapEdgeBlockTheView)
{
    struct Case {
        const char* name;
        Vector3 target;
        uint32_t targetKind;
        bool targetActive;
        std::vector<Vector3> others;
        bool seen;
    };
    // The viewer stands at (100, 100, 0). An object at x 150 is halfway along the line and hides
    // the target; moved 10 units aside to y 110, or placed past the target at x 250, it does not.
    // With the target raised to 100 the line is already at height 50 halfway and clears the object
    // on the ground.
    const Case cases[] = {
        {"open ground", {200, 100, 0}, 0, true, {}, true},
        {"an object between", {200, 100, 0}, 0, true, {{150, 100, 0}}, false},
        {"an object beside the line", {200, 100, 0}, 0, true, {{150, 110, 0}}, true},
        {"an object behind the target", {200, 100, 0}, 0, true, {{250, 100, 0}}, true},
        {"a helicopter above it", {200, 100, 100}, kKindRotaryWing, true, {{150, 100, 0}}, true},
        {"off the map", {1100, 100, 0}, 0, true, {}, false},
        {"destroyed", {200, 100, 0}, 0, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so that actors of the case before cannot block the view.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        const Actor* viewer = Place({100, 100, 0});
        Actor* target = Place(c.target, c.targetKind);
        // An inactive target is still registered under its id, yet must not be seen.
        target->mActive = c.targetActive;
        for (const Vector3& other : c.others)
            Place(other);
        EXPECT_EQ(Session().HasLineOfSight(viewer, target->mId), c.seen);
    }
    const Actor* viewer = Place({100, 100, 0});
    EXPECT_FALSE(Session().HasLineOfSight(viewer, 0x7000)); // nothing there
}

TEST_F(SightTest, APointIsHiddenByObjectsOnTheWayAndByTheGround)
{
    struct Case {
        const char* name;
        Vector3 point;
        std::vector<Vector3> others;
        bool seen;
    };
    // Same line as for objects, but the end is a bare point. An object standing on that point does
    // not hide it, while one halfway does. The terrain is at height 0, so a point at -5 is covered
    // by the ground.
    const Case cases[] = {
        {"open ground", {200, 100, 0}, {}, true},
        {"an object between", {200, 100, 0}, {{150, 100, 0}}, false},
        {"an object standing on the point", {200, 100, 0}, {{200, 100, 0}}, true},
        {"under the ground", {200, 100, -5}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        const Actor* looker = Place({100, 100, 0});
        for (const Vector3& other : c.others)
            Place(other);
        EXPECT_EQ(Session().HasLineOfSightToPoint(looker, c.point), c.seen);
    }
}

// ---- The game-data block ----

class GameDataTest : public ArbiterTest {
protected:
    void SetUp() override
    {
        ArbiterTest::SetUp();
        Rules().SetGameType(RulesEngine::kSinglePlayer, false);
        // What a previous mission left: one force of faction 2.
        Rules().SetForceCount(1);
        // This force is what Unchanged() looks for after a block was refused.
        Rules().CreateForce(1, 2, "Force", false);
    }

    // The block read from a stream; the bytes it took.
    bool Read(const std::string& bytes, std::streamoff* taken = nullptr)
    {
        std::istringstream in(bytes);
        const bool read = Session().ReadGameData(in);
        // tellg gives the bytes taken while the stream is good, but -1 once a read has failed, so
        // the position is asked for with complete blocks.
        if (taken != nullptr)
            *taken = in.tellg();
        return read;
    }

    // True while the rules hold exactly what SetUp left. Looking for force 2 as well catches a
    // block of several forces that was applied in part before it failed.
    bool Unchanged()
    {
        return Rules().mForceCount == 1 && Rules().GetForce(1) != nullptr && Rules().GetForce(1)->mFaction == 2 &&
               Rules().GetForce(2) == nullptr;
    }
};

TEST_F(GameDataTest, AForceCountOutsideZeroToFourIsRefused)
{
    // The nearest values outside the range on both sides, and one far beyond it. The block itself
    // is complete, so the count alone is the reason for the refusal.
    for (int32_t count : {5, -1, 1 << 30}) {
        SCOPED_TRACE(count);
        GameDataFields fields;
        fields.mForceCount = count;
        // Emptied so that the message found below belongs to this count.
        mLog.clear();
        EXPECT_FALSE(Read(WorldFileWriter::GameDataBlock(fields)));
        EXPECT_TRUE(Logged("out of range"));
        EXPECT_TRUE(Unchanged());
    }
}

TEST_F(GameDataTest, NoForcesStillReadsEveryField)
{
    GameDataFields fields;
    fields.mForceCount = 0;
    fields.mRulesValue = 77;
    const std::string block = WorldFileWriter::GameDataBlock(fields);
    ASSERT_EQ(block.size(), size_t(Arbiter::kGameDataSize));
    std::streamoff taken = 0;
    // The added bytes stand for whatever follows the block; the reader must stop in front of them.
    EXPECT_TRUE(Read(block + "more", &taken));
    EXPECT_EQ(taken, Arbiter::kGameDataSize);
    EXPECT_EQ(Rules().mForceCount, 0);
    // A count of 0 still leaves force 0, the neutral one, while force 1 from the earlier mission
    // is gone.
    ASSERT_NE(Rules().GetForce(0), nullptr);
    EXPECT_EQ(Rules().GetForce(0)->mName, "Neutral");
    EXPECT_EQ(Rules().GetForce(1), nullptr);
    EXPECT_EQ(Rules().mGameDataValue, 77);

    // Skipping needs no session and must move the stream exactly as far as reading does, or what
    // follows would be read from the wrong place.
    std::istringstream skipped(block + "more");
    EXPECT_TRUE(Arbiter::SkipGameData(skipped));
    EXPECT_EQ(skipped.tellg(), Arbiter::kGameDataSize);
}

TEST_F(GameDataTest, AShortBlockFailsAtEveryFieldAndChangesNothing)
{
    GameDataFields fields;
    // Differs from the single force left by SetUp, so a count applied too early would show in
    // Unchanged().
    fields.mForceCount = 3;
    const std::string block = WorldFileWriter::GameDataBlock(fields);
    const std::vector<int> ends = WorldFileWriter::GameDataFieldEnds();
    // Makes sure the list of field ends covers the block to its last byte.
    ASSERT_EQ(ends.back(), Arbiter::kGameDataSize);
    for (int end : ends) {
        // Cuts each field one byte short, and once more four bytes before its end, but never below
        // zero: an end of 4 gives 3 and 0.
        for (int cut : {end - 1, end - 4 > 0 ? end - 4 : 0}) {
            SCOPED_TRACE(cut);
            EXPECT_FALSE(Read(block.substr(0, size_t(cut))));
            EXPECT_TRUE(Unchanged());
            std::istringstream in(block.substr(0, size_t(cut)));
            EXPECT_FALSE(Arbiter::SkipGameData(in));
        }
    }
}

TEST_F(GameDataTest, ForcesTakeFactionsReinforcementsAndControlFromTheBlock)
{
    GameDataFields fields;
    fields.mForceCount = 3;
    // The block holds four entries whatever the count is; with three forces the fourth is read but
    // makes no force.
    fields.mFactions = {2, 1, 2, 1};
    fields.mReinforcements = {10, 20, 30, 40};
    struct Case {
        int32_t gameType;
        int8_t sideTwoMachine;
        std::vector<uint8_t> computer;
    };
    // One machine: every force but the local one; a network game: every force nobody plays.
    for (const Case& c : {Case{RulesEngine::kSinglePlayer, RulesEngine::kNoMachine, {0, 1, 1}},
                          Case{RulesEngine::kMultiplayer, 0, {1, 0, 1}}}) {
        SCOPED_TRACE(c.gameType);
        Rules().SetGameType(c.gameType, true);
        // In the network row machine 0 plays side 2, so force 2 alone is not run by the computer.
        Rules().mSideMachines[2] = c.sideTwoMachine;
        // Set beforehand to show that reading a block clears it.
        Rules().mAllDecided = 1;
        // Reads through the C file interface this time; the tail shows that the file is left right
        // behind the block.
        auto file = WorldFileWriter::AsFile(WorldFileWriter::GameDataBlock(fields) + "tail");
        ASSERT_TRUE(Session().ReadGameData(file.get()));
        EXPECT_EQ(std::ftell(file.get()), Arbiter::kGameDataSize);
        EXPECT_EQ(Rules().mForceCount, 3);
        EXPECT_EQ(Rules().mAllDecided, 0);
        for (int i = 1; i <= 3; ++i) {
            const Force* force = Rules().GetForce(i);
            ASSERT_NE(force, nullptr) << i;
            EXPECT_EQ(force->mName, "Force");
            EXPECT_EQ(force->mFaction, fields.mFactions[size_t(i - 1)]);
            EXPECT_EQ(force->mReinforcementFactor, fields.mReinforcements[size_t(i - 1)]);
            EXPECT_EQ(force->mComputerControlled, c.computer[size_t(i - 1)]) << i;
        }
        EXPECT_EQ(Rules().GetForce(4), nullptr);
    }
}

TEST_F(GameDataTest, TeamTextsNameForcesOneToN)
{
    struct Case {
        std::array<std::string, 4> teams;
        std::array<int32_t, 3> expected; // teams of forces 1-3 (4 untouched)
        bool ignoredOne;
    };
    const std::string unended = std::string(31, ' ') + "2"; // all 32 bytes, no NUL
    // Each text lists the forces of the team with its index, and a force no text names gets team
    // 4. So "1,3" and "7" give {0, 4, 0}: forces 1 and 3 join team 0, while 7 is above the three
    // forces and is ignored. In "0,-1,x,,3" just the 3 counts. Leading spaces are accepted, and a
    // trailing comma, as in "2,", is not reported.
    const Case cases[] = {
        {{"1,3", "7", "", ""}, {0, 4, 0}, true},      {{"", "2", "3", "1"}, {3, 1, 2}, false},
        {{"", unended, "", ""}, {4, 1, 4}, false},    {{std::string(32, '9'), "", "", ""}, {4, 4, 4}, true},
        {{"0,-1,x,,3", "", "", ""}, {4, 4, 0}, true}, {{"2,", " 1", "", ""}, {1, 0, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.teams[0] + "|" + c.teams[1]);
        GameDataFields fields;
        fields.mForceCount = 3;
        fields.mTeams = c.teams;
        // Emptied so that the check for "ignored" sees this case's lines and none from the case
        // before.
        mLog.clear();
        ASSERT_TRUE(Read(WorldFileWriter::GameDataBlock(fields)));
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(Rules().GetForceTeam(i), c.expected[size_t(i - 1)]) << i;
        EXPECT_EQ(Logged("ignored"), c.ignoredOne);
    }
}

} // namespace
