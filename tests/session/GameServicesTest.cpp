/*
 * Checks that the simulation's free functions, such as GameClock and GameRandom, answer with the
 * parts of the battle that runs at the moment of the call, and that objects and session parts stay
 * with the battle they were made for. The first tests place parts in gTestGame and compare
 * addresses through those functions. The later ones switch between battles with UseBattle and then
 * look at the parts of the one that is not running. The test game, the installed table of services
 * and the choice of running battle are global, so a test has to put back what it changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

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
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/JournalManager.h"
#include "session/Router.h"
#include "tests/session/ScriptTestSupport.h"
#include "vehicles/Tracked.h"
#include "battle/RunningBattle.h"

namespace {

// The parts are the application's own: one made, replaced or dropped there is what the
// simulation reads next.
TEST(GameServicesTest, TheSimulationReadsThePartsTheApplicationHoldsNow)
{
    // Nothing may be left here by another test, since the checks below depend on starting without
    // a clock. Without one the time reads 0 and nothing is dereferenced.
    ASSERT_EQ(gTestGame.mBattle.mClock, nullptr);
    EXPECT_EQ(GameClock(), nullptr);
    EXPECT_EQ(GameTime(), 0.0f);
    gTestGame.mBattle.mClock = std::make_unique<Clock>();
    EXPECT_EQ(GameClock(), gTestGame.mBattle.mClock.get());
    // After the reset the accessor has to give null, not the address of the destroyed clock, so it
    // cannot keep a pointer from an earlier call.
    gTestGame.mBattle.mClock.reset();
    EXPECT_EQ(GameClock(), nullptr);

    ASSERT_EQ(gTestGame.mBattle.mRandom, nullptr);
    // GameRandom returns a reference and so has no null to give. Without a generator in the battle
    // it falls back to gRandom, which is why addresses are compared here.
    EXPECT_EQ(&GameRandom(), &gRandom) << "the process's own numbers before the game makes its";
    gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(7u);
    EXPECT_EQ(&GameRandom(), gTestGame.mBattle.mRandom.get());
    gTestGame.mBattle.mRandom.reset();

    // The view mode and the state are plain values of the shared test game, so each is saved first
    // and written back after its check.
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
    // With no list installed the call has to return quietly. The line is not kept for later
    // either, because the list made below ends up with one line only.
    PostReportLine("nobody shows this", 0);
    gTestGame.mReportLines = std::make_unique<MessageList>();
    // An ASSERT that fails returns from the test at once. The destructor still drops the list
    // then, so the next test does not find one.
    struct DropLines {
        ~DropLines() { gTestGame.mReportLines.reset(); }
    } dropLines;
    MessageList& lines = *gTestGame.mReportLines;
    lines.Clear();
    // The filter lets through values up to 100. The line posted with 0 is therefore kept and the
    // one posted with 101 is dropped, which leaves a count of 1.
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
    // The whole table is copied and put back on the last line. Only EXPECT checks stand in
    // between, because a failing ASSERT would return with the unmade table still installed.
    const GameServices installed = gGameServices;
    gGameServices = UnmadeGameServices();
    EXPECT_EQ(GameObjects(), nullptr);
    EXPECT_EQ(GameTerrain(), nullptr);
    EXPECT_EQ(CurrentSettings(), nullptr);
    EXPECT_EQ(GameSounds(), nullptr);
    EXPECT_EQ(GameObserver(), nullptr);
    // The scales read 1 and not 0 without a game, so that multiplying by them changes nothing.
    EXPECT_EQ(GameAccelerationScale(), 1.0f);
    EXPECT_EQ(GameSpeedScale(), 1.0f);
    EXPECT_EQ(GameState(), 0);
    EXPECT_FALSE(GameDeactivated());
    EXPECT_EQ(SessionRouter(), nullptr);
    EXPECT_EQ(LocalForce(), nullptr);
    EXPECT_EQ(GameTime(), 0.0f);
    PostReportLine("nobody shows this", 0);
    // GameMissionFlow still gives an object that can be called without a table, and its
    // LoadMission answers false.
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
    // The viewpoint is declared before the guard dropParts. Locals are destroyed in reverse order,
    // so the battle that points to it is replaced while the viewpoint still exists.
    Observer viewpoint;
    running.mObserver = &viewpoint;
    gTestGame.mSoundManager = std::make_unique<TollamerSoundManager>();
    gTestGame.mModelKitManager = std::make_unique<ModelKitManager>();
    struct DropParts {
        ~DropParts()
        {
            // Assigning a new Battle drops every part set above in one step, also when an ASSERT
            // ends the test early.
            gTestGame.mBattle = Battle();
            gTestGame.mSoundManager.reset();
            gTestGame.mModelKitManager.reset();
        }
    } dropParts;
    // A copy of the generator by value, taken before the spare battle exists. It shows afterwards
    // whether any number was drawn from the running battle's own generator.
    const LaggedFibonacciRandom numbers = *running.mRandom;
    // The lambda captures by reference and asks for the pointers again on each call, so it
    // compares with what the battle holds at that moment.
    auto expectRunning = [&] {
        EXPECT_EQ(GameObjects(), running.mObjectManager.get());
        EXPECT_EQ(GameTerrain(), running.mTerrain.get());
        EXPECT_EQ(GameClock(), running.mClock.get());
        EXPECT_EQ(&GameRandom(), running.mRandom.get());
        EXPECT_EQ(GameObserver(), &viewpoint);
        EXPECT_EQ(GameSounds(), gTestGame.mSoundManager.get());
        EXPECT_EQ(GameModelKits(), gTestGame.mModelKitManager.get());
    };
    // The first pass leaves the scope at its closing brace, the second by an exception. Both have
    // to lead to the same state.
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
            // This draw moves the spare battle's generator on. Had it reached the running battle's
            // generator instead, the index and ring comparison after the scope would fail.
            GameRandom().Next();
            // The running battle does have a terrain, a viewpoint and a sound manager, so null
            // here means that the spare one neither shares nor copies them.
            EXPECT_EQ(GameTerrain(), nullptr);
            EXPECT_EQ(GameObserver(), nullptr);
            EXPECT_EQ(GameSounds(), nullptr);
            EXPECT_EQ(GameArbiter(), nullptr);
            EXPECT_EQ(GameRules(), nullptr);
            EXPECT_EQ(GameModelKits(), gTestGame.mModelKitManager.get()) << "the program's parts stay";
            // The throw happens while spare is alive, so its destructor runs during unwinding,
            // before the handler is entered.
            if (throws)
                throw std::runtime_error("left");
        } catch (const std::runtime_error&) {
        }
        expectRunning();
        // The index alone could match by chance after a full turn of the ring, so every state word
        // is compared as well.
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
        // The viewpoint passed in is not the one the battle holds. The call has to compare the two
        // before clearing, or it would take away a viewpoint that is still in use.
        ForgetGameObserver(&viewpoint);
        EXPECT_EQ(GameObserver(), &other) << "another viewpoint stays the game's";
        // No call to forget follows this line. The end of the block destroys the viewpoint, and
        // that alone has to clear the pointer, which would otherwise dangle.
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
    // The guard stands after the two battles and before the objects. On leaving, the objects go
    // first, then the test game becomes the running battle, and only then are the two battles
    // destroyed.
    struct RunTheTestGame {
        ~RunTheTestGame() { UseBattle(gTestGame.mBattle); }
    } runTheTestGame;

    UseBattle(first);
    GameObject made;
    ObjectManager manager;
    // The battle passed in counts here, although the first one is running. The manager above takes
    // no argument and gets the running battle.
    ObjectManager given(second);
    UseBattle(second);
    // The clone is made while the second battle runs. An ordinary new object would belong to the
    // second, so the check below can tell copying the original's battle from taking the running
    // one.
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

// An object that keeps the symbols it is sent.
class RecordingObject : public GameObject {
public:
    // The arguments are ignored and the base class is not called, so a message leaves no trace
    // here but its symbol.
    int SetProperty(int32_t symbol, const MessageArg&, const MessageArg&) override
    {
        mSymbols.push_back(symbol);
        return 1;
    }
    std::vector<int32_t> mSymbols;
};

// Two battles with the session's parts each, those of the first made while it ran (by the
// constructors that take the running battle), those of the second for it by name; both hold an
// object of the same local id, the first one more of its own. The second runs while the checks
// look at the first's parts.
struct TwoBattles {
    // The same id exists in both battles on purpose. A lookup in the wrong battle would succeed
    // and show up as a symbol noted by the wrong object.
    static constexpr ObjectId kSharedId = kFirstLocalObjectId + 5;
    // This id exists in the first battle alone, so a lookup that went to the running second battle
    // would find nothing.
    static constexpr ObjectId kFirstOnlyId = kFirstLocalObjectId + 6;
    // The seeds differ so that the two battles draw different numbers, and a separate generator
    // with the same seed can predict what a battle draws.
    static constexpr uint32_t kFirstSeed = 3;
    static constexpr uint32_t kSecondSeed = 4;

    TwoBattles()
    {
        // A battle has to run before its objects are made, because a new object joins the running
        // battle. Its object manager comes before Add, which registers the object there.
        UseBattle(first);
        first.mObjectManager = std::make_unique<ObjectManager>();
        first.mRandom = std::make_unique<LaggedFibonacciRandom>(kFirstSeed);
        first.mRulesEngine = std::make_unique<RulesEngine>();
        first.mArbiter = std::make_unique<Arbiter>();
        firstObject = Add<RecordingObject>(kSharedId, 0);
        Add<RecordingObject>(kFirstOnlyId, 0);
        UseBattle(second);
        second.mObjectManager = std::make_unique<ObjectManager>(second);
        second.mRandom = std::make_unique<LaggedFibonacciRandom>(kSecondSeed);
        second.mRulesEngine = std::make_unique<RulesEngine>(second);
        second.mArbiter = std::make_unique<Arbiter>(second);
        secondObject = Add<RecordingObject>(kSharedId, 0);
    }
    // Each battle goes while it runs, then the test game runs again.
    ~TwoBattles()
    {
        UseBattle(second);
        second = Battle();
        UseBattle(first);
        first = Battle();
        // The running battle must not remain one of the two members, which are destroyed right
        // after this body.
        UseBattle(gTestGame.mBattle);
    }

    // An object of the running battle, entered in its object manager.
    template <class Kind>
    Kind* Add(ObjectId id, int32_t owner)
    {
        auto* object = new Kind;
        // The id has to be set before Register, because the object is entered under it.
        object->mId = id;
        object->mOwner = owner;
        object->Register();
        return object;
    }

    Battle first;
    Battle second;
    RecordingObject* firstObject = nullptr;
    RecordingObject* secondObject = nullptr;
};

// The session's parts reach the battle they were made for, not the one the program runs: they
// send to, find, count and draw the numbers of their own battle's objects and parts.
TEST(GameServicesTest, TheSessionsPartsKeepTheBattleTheyWereMadeFor)
{
    // A number no object handles: the recording object only notes it.
    constexpr int32_t kNotedNumber = 4242;
    const MessageArg none;
    const struct {
        const char* name;
        std::function<void(TwoBattles&)> check;
    } cases[] = {
        {"the arbiter sends to a local object of its own battle",
         [&](TwoBattles& b) {
             b.first.mArbiter->SendToObjectId(TwoBattles::kSharedId, kNotedNumber, none, none);
             EXPECT_EQ(b.firstObject->mSymbols, std::vector<int32_t>{kNotedNumber});
             EXPECT_TRUE(b.secondObject->mSymbols.empty());
         }},
        {"the arbiter's router delivers to every object of its battle, and the game type is its rules'",
         [&](TwoBattles& b) {
             // The mode is set first. The checks below expect it to provide the router and to set
             // the game type of the first battle's rules, leaving the second's alone.
             b.first.mArbiter->SetMode(Arbiter::kModeSingle, false);
             Router* router = b.first.mArbiter->GetRouter();
             ASSERT_NE(router, nullptr);
             EXPECT_EQ(&router->GetBattle(), &b.first);
             router->SendMessage(Router::kTargetAllObjects, none, kNotedNumber, none, none);
             EXPECT_EQ(b.firstObject->mSymbols, std::vector<int32_t>{kNotedNumber});
             EXPECT_TRUE(b.secondObject->mSymbols.empty());
             EXPECT_EQ(b.first.mRulesEngine->mGameType, RulesEngine::kSinglePlayer);
             EXPECT_NE(b.second.mRulesEngine->mGameType, RulesEngine::kSinglePlayer);
         }},
        {"a force of the rules finds its placement circle in their battle",
         [&](TwoBattles& b) {
             const Force* force = b.first.mRulesEngine->CreateForce(1, 0, "Force", true);
             ASSERT_NE(force, nullptr);
             EXPECT_EQ(&force->GetBattle(), &b.first);
             // The two centres lie about 566 apart and the circles' size is 100, so neither point
             // falls within the other battle's circle. A force that asked the running battle would
             // give both answers the wrong way round.
             b.first.mObjectManager->AddPlacementCircle({100.0f, 100.0f, 100.0f, 1});
             b.second.mObjectManager->AddPlacementCircle({500.0f, 500.0f, 100.0f, 1});
             EXPECT_TRUE(force->IsInPlacementArea(Vector2(100.0f, 100.0f)));
             EXPECT_FALSE(force->IsInPlacementArea(Vector2(500.0f, 500.0f)));
         }},
        {"the force-structure record counts the vehicles of the rules' battle",
         [&](TwoBattles& b) {
             ASSERT_NE(b.first.mRulesEngine->CreateForce(1, 0, "Force", true), nullptr);
             // Add makes its object in the running battle, so the first has to run for one
             // vehicle. The second then gets two, and a count of 1 can only come from the first.
             UseBattle(b.first);
             b.Add<Tracked>(kFirstLocalObjectId + 7, 1);
             UseBattle(b.second);
             b.Add<Tracked>(kFirstLocalObjectId + 7, 1);
             b.Add<Tracked>(kFirstLocalObjectId + 8, 1);
             b.first.mRulesEngine->RecordForceStructure();
             EXPECT_EQ(b.first.mRulesEngine->GetForceStructureRecord()->GetBlock(1).mInitialVehicles, 1);
         }},
        {"the rules pick the quote with their battle's numbers",
         [&](TwoBattles& b) {
             const int32_t secondIndex = b.second.mRandom->GetIndex();
             // The twin starts from the same seed as the first battle's generator and so predicts
             // its first draw. Any draw added to the setup of TwoBattles would put the two out of
             // step.
             LaggedFibonacciRandom twin(TwoBattles::kFirstSeed);
             const char* const quotes[] = {"one", "two", "three"};
             const char* const expected = quotes[twin.RangeInt(0, 2)];
             std::istringstream in("3\none by\ntwo by\nthree by\n");
             b.first.mRulesEngine->ReadScreenQuotes(in, "quotes");
             EXPECT_STREQ(b.first.mRulesEngine->mQuoteText.GetText(), expected);
             EXPECT_EQ(b.second.mRandom->GetIndex(), secondIndex);
         }},
        {"the arbiter's scripts draw their battle's numbers and find its objects",
         [&](TwoBattles& b) {
             ScriptEngine& engine = b.first.mArbiter->GetScriptEngine();
             EXPECT_EQ(&engine.GetBattle(), &b.first);
             LaggedFibonacciRandom twin(TwoBattles::kFirstSeed);
             // The script stores a random number in global 0 and the answer about the object in
             // global 1. With a range of a million, a match with the twin is hardly chance.
             scripttest::RunBody(engine, "PushInt 0\nPushInt 1000000\nCallAction RandomInt\nStoreGlobal 0\n"
                                         "PushInt " +
                                             std::to_string(int32_t(TwoBattles::kFirstOnlyId)) +
                                             "\nCallAction ObjectExists\nStoreGlobal 1\n");
             EXPECT_EQ(engine.GetGlobals()[0].mInt, twin.RangeInt(0, 1000000));
             EXPECT_EQ(engine.GetGlobals()[1].mInt, 1);
         }},
        {"the journal saves its own battle",
         [&](TwoBattles& b) {
             Observer viewpoint;
             b.first.mObserver = &viewpoint;
             b.first.mRulesEngine->mWorldFileName = "First.kaz";
             std::ostringstream out;
             JournalManager journal(b.first);
             journal.WriteSavedGame(out);
             EXPECT_TRUE(out.good()) << "the second battle has no viewpoint to save";
             EXPECT_NE(out.str().find("First.kaz"), std::string::npos);
             // The viewpoint is local to this lambda while the battle outlives it, so the pointer
             // is cleared before the viewpoint is destroyed.
             b.first.mObserver = nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case keeps the generators at their seeds and the noted symbols
        // empty, whatever the case before did.
        TwoBattles battles;
        c.check(battles);
    }
}

} // namespace
