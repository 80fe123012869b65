#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tests/simsupport/TestGame.h"
#include "core/Clock.h"
#include "core/MessageList.h"
#include "core/Random.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "effects/Observer.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "battle/Battle.h"
#include "sound/TollamerSoundManager.h"
#include "world/TerrainEngine.h"

namespace {

// The parts are the application's own: one made, replaced or dropped there is what the
// simulation reads next.
TEST(GameServicesTest, TheSimulationReadsThePartsTheApplicationHoldsNow)
{
    ASSERT_EQ(gTestGame.mBattle.mClock, nullptr);
    EXPECT_EQ(GameClock(), nullptr);
    EXPECT_EQ(GameTime(), 0.0f);
    gTestGame.mBattle.mClock = std::make_unique<Clock>();
    EXPECT_EQ(GameClock(), gTestGame.mBattle.mClock.get());
    gTestGame.mBattle.mClock.reset();
    EXPECT_EQ(GameClock(), nullptr);

    ASSERT_EQ(gTestGame.mBattle.mRandom, nullptr);
    EXPECT_EQ(&GameRandom(), &gRandom) << "the process's own numbers before the game makes its";
    gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(7u);
    EXPECT_EQ(&GameRandom(), gTestGame.mBattle.mRandom.get());
    gTestGame.mBattle.mRandom.reset();

    const int32_t viewMode = gTestGame.mViewMode;
    gTestGame.mViewMode = 1;
    EXPECT_EQ(GameViewMode(), 1);
    gTestGame.mViewMode = viewMode;
    const int32_t state = gTestGame.mState;
    gTestGame.mState = TestGame::kStateGame;
    EXPECT_EQ(GameState(), kGameStateBattle);
    gTestGame.mState = state;
}

TEST(GameServicesTest, AReportLineGoesToTheProgramsListAndIsDroppedWithoutOne)
{
    ASSERT_EQ(gTestGame.mReportLines, nullptr);
    PostReportLine("nobody shows this", 0);
    gTestGame.mReportLines = std::make_unique<MessageList>();
    struct DropLines {
        ~DropLines() { gTestGame.mReportLines.reset(); }
    } dropLines;
    MessageList& lines = *gTestGame.mReportLines;
    lines.Clear();
    lines.SetFilter(MessageList::kFilterAtMost, 100);
    PostReportLine("Commander effects disabled.", 0);
    PostReportLine("filtered out", 101);
    ASSERT_EQ(lines.GetLineCount(), 1);
    EXPECT_STREQ(lines.GetLine(0).GetText(), "Commander effects disabled.");
    EXPECT_EQ(lines.GetLineColour(0), MessageList::kWhite);
}

// A program that installs no table of its own: nothing is made, no mission loads.
TEST(GameServicesTest, WithoutAnInstalledTableEveryPartReadsAsNotMade)
{
    const GameServices installed = gGameServices;
    gGameServices = UnmadeGameServices();
    EXPECT_EQ(GameObjects(), nullptr);
    EXPECT_EQ(GameTerrain(), nullptr);
    EXPECT_EQ(CurrentSettings(), nullptr);
    EXPECT_EQ(GameSounds(), nullptr);
    EXPECT_EQ(GameObserver(), nullptr);
    EXPECT_EQ(GameAccelerationScale(), 1.0f);
    EXPECT_EQ(GameSpeedScale(), 1.0f);
    EXPECT_EQ(GameState(), 0);
    EXPECT_FALSE(GameDeactivated());
    EXPECT_EQ(SessionRouter(), nullptr);
    EXPECT_EQ(LocalForce(), nullptr);
    EXPECT_EQ(GameTime(), 0.0f);
    PostReportLine("nobody shows this", 0);
    EXPECT_FALSE(GameMissionFlow().LoadMission("Valley.kaz"));
    gGameServices = installed;
}

// The saved-game check's second battle: while its scope lives the simulation reaches an empty
// battle of its own and no sound manager, the program's own parts as before; however the scope is
// left, the running battle's parts again, as they were.
TEST(GameServicesTest, ASpareBattleIsReachedOnlyWhileItsScopeLives)
{
    Battle& running = gTestGame.mBattle;
    running.mObjectManager = std::make_unique<ObjectManager>();
    running.mTerrain = std::make_unique<TerrainEngine>();
    running.mClock = std::make_unique<Clock>();
    running.mRandom = std::make_unique<LaggedFibonacciRandom>(7u);
    Observer viewpoint;
    running.mObserver = &viewpoint;
    gTestGame.mSoundManager = std::make_unique<TollamerSoundManager>();
    gTestGame.mModelKitManager = std::make_unique<ModelKitManager>();
    struct DropParts {
        ~DropParts()
        {
            gTestGame.mBattle = Battle();
            gTestGame.mSoundManager.reset();
            gTestGame.mModelKitManager.reset();
        }
    } dropParts;
    const LaggedFibonacciRandom numbers = *running.mRandom;
    auto expectRunning = [&] {
        EXPECT_EQ(GameObjects(), running.mObjectManager.get());
        EXPECT_EQ(GameTerrain(), running.mTerrain.get());
        EXPECT_EQ(GameClock(), running.mClock.get());
        EXPECT_EQ(&GameRandom(), running.mRandom.get());
        EXPECT_EQ(GameObserver(), &viewpoint);
        EXPECT_EQ(GameSounds(), gTestGame.mSoundManager.get());
        EXPECT_EQ(GameModelKits(), gTestGame.mModelKitManager.get());
    };
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "left by a throw" : "left at its end");
        try {
            SpareBattleScope spare;
            ASSERT_NE(GameObjects(), nullptr);
            EXPECT_NE(GameObjects(), running.mObjectManager.get());
            EXPECT_EQ(GameObjects()->GetObjectRegistry().GetCount(), 0);
            ASSERT_NE(GameClock(), nullptr);
            EXPECT_NE(GameClock(), running.mClock.get());
            EXPECT_NE(&GameRandom(), running.mRandom.get());
            EXPECT_NE(&GameRandom(), &gRandom) << "the process's numbers are not the second battle's";
            GameRandom().Next();
            EXPECT_EQ(GameTerrain(), nullptr);
            EXPECT_EQ(GameObserver(), nullptr);
            EXPECT_EQ(GameSounds(), nullptr);
            EXPECT_EQ(GameArbiter(), nullptr);
            EXPECT_EQ(GameRules(), nullptr);
            EXPECT_EQ(GameModelKits(), gTestGame.mModelKitManager.get()) << "the program's parts stay";
            if (throws)
                throw std::runtime_error("left");
        } catch (const std::runtime_error&) {
        }
        expectRunning();
        EXPECT_EQ(running.mRandom->GetIndex(), numbers.GetIndex());
        for (int i = 0; i < LaggedFibonacciRandom::kRingSize; ++i)
            EXPECT_EQ(running.mRandom->GetState(i), numbers.GetState(i));
    }
}

TEST(GameServicesTest, AViewpointThatGoesForgetsOnlyItself)
{
    Observer other;
    {
        Observer viewpoint;
        gTestGame.mBattle.mObserver = &other;
        ForgetGameObserver(&viewpoint);
        EXPECT_EQ(GameObserver(), &other) << "another viewpoint stays the game's";
        gTestGame.mBattle.mObserver = &viewpoint;
    }
    EXPECT_EQ(GameObserver(), nullptr) << "a viewpoint's end leaves the game without one";
}

// Two battles side by side: an object belongs to the battle the program ran when it was made, a
// clone to its original's, and each object manager to the battle it was made for, whichever battle
// the program runs later.
TEST(GameServicesTest, AnObjectKeepsTheBattleItWasMadeFor)
{
    Battle first;
    Battle second;
    first.mClock = std::make_unique<Clock>();
    second.mClock = std::make_unique<Clock>();
    first.mRandom = std::make_unique<LaggedFibonacciRandom>(3u);
    second.mRandom = std::make_unique<LaggedFibonacciRandom>(4u);
    struct RunTheTestGame {
        ~RunTheTestGame() { UseBattle(gTestGame.mBattle); }
    } runTheTestGame;

    UseBattle(first);
    GameObject made;
    ObjectManager manager;
    ObjectManager given(second);
    UseBattle(second);
    const std::unique_ptr<GameObject> clone(made.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(&made.GetBattle(), &first);
    EXPECT_EQ(&clone->GetBattle(), &first) << "a clone belongs to its original's battle";
    EXPECT_EQ(&manager.GetBattle(), &first);
    EXPECT_EQ(&given.GetBattle(), &second);
    EXPECT_EQ(&made.GetBattle().Random(), first.mRandom.get());
    EXPECT_EQ(made.GetBattle().GetClock(), first.mClock.get());
    EXPECT_EQ(&CurrentBattle(), &second);
}

} // namespace
