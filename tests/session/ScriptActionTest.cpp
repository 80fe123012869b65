#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Random.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "session/ScriptEngine.h"
#include "tests/session/ScriptTestSupport.h"
#include "tests/session/SessionWorld.h"

namespace {

// What a row expects to see sent: target kind, target ("" for none, else a name of the world
// below), symbol, and argument 1 and 2 as integers.
struct Sent {
    int32_t kind;
    std::string target;
    int32_t symbol;
    int64_t arg1;
    int64_t arg2;
};

constexpr int64_t kAny = INT64_MIN;

struct Row {
    const char* name;
    int32_t gameType;
    std::string body;
    std::vector<Sent> sent;
    int32_t type;
    std::string value; // the result as text: integer, float or text by type; "*" any
    std::vector<std::string> log;
};

class ScriptActionTest : public SessionWorld {
protected:
    void SetUp() override
    {
        SessionWorld::SetUp();
        AddForce(0, 0, 0);
        AddForce(1, 1, 1);       // the human player's
        AddForce(2, 2, 2, true); // the computer's
        Rules().mLocalForce = 1;
        Rules().mTimeLimitOn = 1;
        Rules().mTimeLimit = 3.0e9f;           // beyond the integers
        mIds["P1"] = AddPlatoon(1, 3, 2)->mId; // two destroyed vehicles
        mIds["P2"] = AddPlatoon(2, 2)->mId;
        auto* thing = new Actor;
        thing->mId = Objects().NextObjectId(false);
        thing->mOwner = 2;
        thing->mPosition = Vector3(10.0f, 20.0f, 3.0f);
        thing->mGameName = String("Tank");
        thing->Register();
        mIds["A"] = thing->mId;
    }

    std::string Expand(std::string text) const
    {
        for (const auto& [name, id] : mIds)
            for (size_t at; (at = text.find("$" + name)) != std::string::npos;)
                text.replace(at, name.size() + 1, std::to_string(id));
        return text;
    }

    std::map<std::string, ObjectId> mIds;
};

TEST_F(ScriptActionTest, ActionsSendReturnAndLogAsTheTableSays)
{
    const std::vector<Row> rows = {
        {"GetXPos of a missing object",
         1,
         "PushInt 999\nCallAction GetXPos",
         {},
         2,
         "-1.000000",
         {"Action GetXPos failed - object not found"}},
        {"GetXPos", 1, "PushInt $A\nCallAction GetXPos", {}, 2, "10.000000", {}},
        {"GetForce", 1, "PushInt $A\nCallAction GetForce", {}, 1, "2", {}},
        {"GetType", 1, "PushInt $A\nCallAction GetType", {}, 3, "Tank", {}},
        {"action 30 pops two, pushes none", 1, "PushInt 9\nPushInt 1\nPushInt 2\nCallAction 30\nPop", {}, 1, "9", {}},
        {"action 80 pops and pushes nothing", 1, "PushInt 9\nCallAction 80", {}, 1, "9", {}},
        // The computer's platoon has no controller here: each order that reaches it says so.
        {"OrderAttack on a platoon",
         1,
         "PushInt $P2\nPushInt $P1\nCallAction OrderAttack\nPushInt 0",
         {{0, "P2", 48, kAny, kAny}, {0, "P2", 48, kAny, kAny}, {0, "P2", 48, kAny, kAny}},
         1,
         "0",
         {"Unit: message 48 ignored: the platoon has no controller",
          "Unit: message 48 ignored: the platoon has no controller",
          "Unit: message 48 ignored: the platoon has no controller"}},
        {"OrderAttack on a missing target",
         1,
         "PushInt $P2\nPushInt 77\nCallAction OrderAttack\nPushInt 0",
         {},
         1,
         "0",
         {"Action OrderAttack failed - target 77 not found"}},
        {"a gated order to a human platoon in a network game",
         2,
         "PushInt $P1\nCallAction OrderCancel\nPushInt 0",
         {},
         1,
         "0",
         {}},
        {"a gated order to a computer platoon in a network game",
         2,
         "PushInt $P2\nCallAction OrderCancel\nPushInt 0",
         {{0, "P2", 49, 0, 0}},
         1,
         "0",
         {}},
        // The platoon sends each of its five vehicles its new place (45).
        {"SetFormation",
         1,
         "PushInt $P1\nPushInt 3\nCallAction SetFormation\nPushInt 0",
         {{0, "P1", 74, 3, kAny},
          {0, "", 45, kAny, kAny},
          {0, "", 45, kAny, kAny},
          {0, "", 45, kAny, kAny},
          {0, "", 45, kAny, kAny},
          {0, "", 45, kAny, kAny}},
         1,
         "0",
         {}},
        {"ObjectInKeyRadius without the object",
         1,
         "PushInt 999\nPushInt $A\nCallAction ObjectInKeyRadius",
         {},
         1,
         "0",
         {"Action ObjectInKeyRadius failed - object not found"}},
        {"ObjectInKeyRect with no marker",
         1,
         "PushInt $A\nPushInt $A\nCallAction ObjectInKeyRect",
         {},
         1,
         "0",
         {"Action ObjectInKeyRect failed - key rect not found"}},
        {"ObjectInKeyRegion with no marker",
         1,
         "PushInt $A\nPushInt 999\nCallAction ObjectInKeyRegion",
         {},
         1,
         "0",
         {"Action ObjectInKeyRegion failed - key region not found"}},
        {"Set Commander beyond the side's commanders",
         1,
         "PushInt $P1\nPushInt 0\nCallAction Set Commander\nPushInt 0",
         {},
         1,
         "0",
         {"Action Set Commander failed - commander index not valid"}},
        {"RandomInt over the whole range",
         1,
         "PushInt -2147483648\nPushInt 2147483647\nCallAction RandomInt",
         {},
         1,
         "*",
         {}},
        {"GetTimeLimit beyond the integers", 2, "CallAction GetTimeLimit", {}, 1, "0", {}},
        {"GetTimeLimit outside a network game", 1, "CallAction GetTimeLimit", {}, 1, "0", {}},
        {"RandomInt of one value", 1, "PushInt 4\nPushInt 4\nCallAction RandomInt", {}, 1, "4", {}},
        {"AddObjective refused keeps the next id",
         1,
         "PushText \"k\"\nPushInt 7\nCallAction AddObjective\nStoreGlobal 1\nPop\n"
         "PushText \"k\"\nPushInt 1\nCallAction AddObjective",
         {},
         1,
         "0",
         {"*"}},
        {"ShowMessage to another force in single player",
         1,
         "PushInt 3\nPushText \"hi\"\nCallAction ShowMessage\nPushInt 0",
         {},
         1,
         "0",
         {}},
        {"ShowMessage to a force outside",
         1,
         "PushInt 9\nPushText \"hi\"\nCallAction ShowMessage\nPushInt 0",
         {},
         1,
         "0",
         {}},
        {"ShowMessage to all",
         1,
         "PushInt -2\nPushText \"hi\"\nCallAction ShowMessage\nPushInt 0",
         {{4, "", 91, kAny, kAny}},
         1,
         "0",
         {}},
        {"ForceWon", 1, "PushInt 2\nCallAction ForceWon\nPushInt 0", {{2, "", 118, 1, kAny}}, 1, "0", {}},
        {"CompleteObjective",
         1,
         "PushInt 4\nCallAction CompleteObjective\nPushInt 0",
         {{4, "", 119, 4, 1}},
         1,
         "0",
         {}},
        {"Assert",
         1,
         "PushInt 0\nPushText \"boom\"\nCallAction Assert\nPushInt 0",
         {},
         1,
         "0",
         {"Assert called in a script:\nboom"}},
        {"Kill of a missing object",
         1,
         "PushInt 999\nCallAction Kill\nPushInt 0",
         {},
         1,
         "0",
         {"Action Kill failed - object not found"}},
        {"KillTimer of no timer",
         1,
         "PushInt 5\nCallAction KillTimer\nPushInt 0",
         {},
         1,
         "0",
         {"Action KillTimer failed - timerid not found"}},
        {"SetTimer with a float reads 0", 1, "PushFloat 2.5\nCallAction SetTimer", {}, 1, "0", {}},
        {"FloatToInt", 1, "PushFloat 2.5\nCallAction FloatToInt", {}, 1, "2", {}},
        {"FloatToInt of a huge float", 1, "PushFloat 1e30\nCallAction FloatToInt", {}, 1, "-2147483648", {}},
        {"IntToText", 1, "PushInt -12\nCallAction IntToText", {}, 3, "-12", {}},
        {"FloatToText", 1, "PushFloat 1.5\nCallAction FloatToText", {}, 3, "1.500000", {}},
        {"ConcatText", 1, "PushText \"ab\"\nPushText \"cd\"\nCallAction ConcatText", {}, 3, "abcd", {}},
        {"GetNumVehicles outside",
         1,
         "PushInt 7\nCallAction GetNumVehicles",
         {},
         1,
         "0",
         {"Action GetNumVehicles failed - Invalid Force ID Specified"}},
        {"GetNumVehicles", 1, "PushInt 1\nCallAction GetNumVehicles", {}, 1, "3", {}},
        {"GetNumLivePlatoons", 1, "PushInt 2\nCallAction GetNumLivePlatoons", {}, 1, "1", {}},
        {"GetForceUnit slot 16", 1, "PushInt 1\nPushInt 16\nCallAction GetForceUnit", {}, 1, "-1", {}},
        {"GetForceUnit", 1, "PushInt 2\nPushInt 0\nCallAction GetForceUnit", {}, 1, "$P2", {}},
        {"GetNumLiveVehicles", 1, "PushInt $P1\nCallAction GetNumLiveVehicles", {}, 1, "3", {}},
        {"DistanceToObject without the second",
         1,
         "PushInt $A\nPushInt 999\nCallAction DistanceToObject",
         {},
         0,
         "",
         {"Action DistanceToObject failed - object 2 not found"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rules().mGameType = row.gameType;
        ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
        mRouter->mSent.clear();
        mLog.clear();
        scripttest::RunBody(engine, Expand(row.body) + "\nStoreGlobal 0\nPushInt 5\nStoreGlobal 1\n");
        const ScriptValue& result = engine.GetGlobals()[0];
        EXPECT_EQ(engine.GetGlobals()[1].mInt, 5); // the instructions after the action ran
        EXPECT_EQ(result.mType, row.type);
        std::string text = result.mText;
        if (row.type == 1)
            text = std::to_string(result.mInt);
        else if (row.type == 2)
            text = std::to_string(result.mFloat);
        if (row.value != "*")
            EXPECT_EQ(text, Expand(row.value));
        ASSERT_EQ(mRouter->mSent.size(), row.sent.size());
        for (size_t i = 0; i < row.sent.size(); ++i) {
            const SentMessage& sent = mRouter->mSent[i];
            const Sent& want = row.sent[i];
            EXPECT_EQ(sent.mTargetKind, want.kind);
            EXPECT_EQ(sent.mSymbol, want.symbol);
            if (!want.target.empty())
                EXPECT_EQ(sent.mTarget.GetUnsigned(), mIds[want.target]);
            if (want.arg1 != kAny)
                EXPECT_EQ(sent.mArg1.GetInt(), want.arg1);
            if (want.arg2 != kAny)
                EXPECT_EQ(sent.mArg2.GetInt(), want.arg2);
        }
        std::vector<std::string> lines;
        for (std::string line : mLog) {
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        if (row.log != std::vector<std::string>{"*"})
            EXPECT_EQ(lines, row.log);
    }
}

// A script's random numbers are the battle's: they come from the game's generator, whatever the
// process-wide one holds.
TEST_F(ScriptActionTest, RandomActionsDrawFromTheGamesGenerator)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    gGameApp.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(77);
    LaggedFibonacciRandom twin(77);
    gRandom.Seed(78);
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    scripttest::RunBody(engine, "PushInt 0\nPushInt 1000000\nCallAction RandomInt\nStoreGlobal 0\n"
                                "PushFloat 0.0\nPushFloat 1.0\nCallAction RandomFloat\nStoreGlobal 1\n");
    EXPECT_EQ(engine.GetGlobals()[0].mInt, twin.RangeInt(0, 1000000));
    EXPECT_EQ(engine.GetGlobals()[1].mFloat, twin.Range(0.0f, 1.0f));
    gGameApp.mBattle.mRandom.reset();
}

// The key markers' actions say whether an object's ground point lies in the marker's shape, its
// bounds included; the height does not count.
TEST_F(ScriptActionTest, TheKeyMarkerActionsTellWhetherAnObjectStandsInTheShape)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    auto* circle = new KeyRadius;
    circle->mPosition = Vector3(100.0f, 100.0f, 0.0f);
    circle->mRadius = 50.0f;
    circle->mRadiusSquared = 2500.0f;
    auto* rect = new KeyRect;
    rect->mMinX = 200.0f;
    rect->mMinY = 0.0f;
    rect->mMaxX = 300.0f;
    rect->mMaxY = 50.0f;
    auto* region = new KeyRegion;
    for (const Vector2& corner : {Vector2(0, 0), Vector2(40, 0), Vector2(40, 40), Vector2(0, 40), Vector2(0, 0)})
        region->mRegion.AddPoint(corner);
    // As the world file's reader leaves it.
    region->mRegion.EnsureWinding();
    region->mRegion.Recompute();
    for (GameObject* marker :
         {static_cast<GameObject*>(circle), static_cast<GameObject*>(rect), static_cast<GameObject*>(region)}) {
        marker->mId = Objects().NextObjectId(false);
        marker->Register();
    }
    mIds["R"] = circle->mId;
    mIds["Q"] = rect->mId;
    mIds["G"] = region->mId;
    auto* walker = new Actor;
    walker->mId = Objects().NextObjectId(false);
    walker->mOwner = 1;
    walker->Register();
    mIds["W"] = walker->mId;
    struct Case {
        const char* action;
        const char* marker;
        Vector3 at;
        int32_t inside;
    };
    const Case cases[] = {
        {"ObjectInKeyRadius", "R", Vector3(130.0f, 140.0f, 500.0f), 1},
        {"ObjectInKeyRadius", "R", Vector3(150.0f, 100.0f, 0.0f), 1},
        {"ObjectInKeyRadius", "R", Vector3(140.0f, 140.0f, 0.0f), 0},
        {"ObjectInKeyRect", "Q", Vector3(200.0f, 50.0f, 0.0f), 1},
        {"ObjectInKeyRect", "Q", Vector3(250.0f, 51.0f, 0.0f), 0},
        {"ObjectInKeyRegion", "G", Vector3(10.0f, 20.0f, 3.0f), 1},
        {"ObjectInKeyRegion", "G", Vector3(50.0f, 20.0f, 0.0f), 0},
    };
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " at " + std::to_string(c.at.x) + " " + std::to_string(c.at.y));
        walker->mPosition = c.at;
        mLog.clear();
        scripttest::RunBody(engine, Expand("PushInt $W\nPushInt $" + std::string(c.marker) + "\nCallAction " +
                                           c.action + "\nStoreGlobal 0\n"));
        EXPECT_EQ(engine.GetGlobals()[0].mType, 1);
        EXPECT_EQ(engine.GetGlobals()[0].mInt, c.inside);
        EXPECT_TRUE(mLog.empty());
    }
}

// GetBehavior gives the platoon's movement order: the front order's type from 13 on, 0 for the
// others and for none, -1 without a controller.
TEST_F(ScriptActionTest, GetBehaviorGivesThePlatoonsMovementOrder)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    Unit* platoon = Objects().FindUnit(mIds["P2"]);
    ASSERT_NE(platoon, nullptr);
    const auto behaviour = [&] {
        scripttest::RunBody(engine, Expand("PushInt $P2\nCallAction GetBehavior\nStoreGlobal 0\n"));
        return engine.GetGlobals()[0].mInt;
    };
    EXPECT_EQ(behaviour(), -1);
    platoon->SetProperty(12, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetActiveController(), nullptr);
    EXPECT_EQ(behaviour(), 0);
    // Artillery fire (type 6) is no movement.
    MessageArg point;
    point.SetVector3(Vector3(500.0f, 500.0f, 0.0f));
    platoon->SetProperty(62, point, MessageArg());
    ASSERT_EQ(platoon->GetCurrentOrderType(), 6);
    EXPECT_EQ(behaviour(), 0);
    scripttest::RunBody(engine, Expand("PushInt $P2\nPushInt $A\nPushFloat 0.0\nCallAction MoveLocation\n"));
    ASSERT_EQ(platoon->GetCurrentOrderType(), 13);
    EXPECT_EQ(behaviour(), 13);
}

TEST_F(ScriptActionTest, OrderAttackNamesEachLiveVehicleOfTheTargetPlatoon)
{
    Rules().mGameType = 1;
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    scripttest::RunBody(engine, Expand("PushInt $P2\nPushInt $P1\nCallAction OrderAttack\n"));
    const Unit* target = Objects().FindUnit(mIds["P1"]);
    ASSERT_EQ(mRouter->mSent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mRouter->mSent[i].mArg1.GetUnsigned(), mIds["P2"]);
        EXPECT_EQ(mRouter->mSent[i].mArg2.GetUnsigned(), target->mVehicles[i]);
    }
}

// A MissionLoaded program runs while the mission's objects are read: its orders to platoons
// without controllers wait for the battle's start, in the order given; a saved game's platoons
// keep their own orders instead.
TEST_F(ScriptActionTest, AMissionLoadedProgramsOrdersWaitForTheBattlesStart)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    const std::string layer =
        scripttest::Layer(Expand("program MissionLoaded\n"
                                 "PushInt $P2\nPushInt $A\nPushFloat -1\nCallAction MoveLocation\n"
                                 "PushInt $P2\nPushInt 1\nCallAction Set ROE\n"
                                 "PushInt $P2\nPushInt $A\nCallAction MovePatrol\n"));
    // What the program sends the platoon (its controller sends it notices of its own).
    const auto symbols = [this] {
        std::vector<int32_t> sent;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mTargetKind == 0 && message.mTarget.GetUnsigned() == mIds["P2"] &&
                (message.mSymbol == 57 || message.mSymbol == 60 || message.mSymbol == 75))
                sent.push_back(message.mSymbol);
        return sent;
    };
    Unit* platoon = Objects().FindUnit(mIds["P2"]);
    ASSERT_NE(platoon, nullptr);

    ASSERT_TRUE(scripttest::Load(engine, layer, 0));
    mRouter->mSent.clear();
    engine.FireEvent10();
    // Only what the platoon does without a controller went at once.
    EXPECT_EQ(symbols(), std::vector<int32_t>{75});
    ASSERT_EQ(engine.GetHeldOrders().size(), 2u);
    // The controllers come (12), then the battle starts.
    platoon->SetProperty(12, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetActiveController(), nullptr);
    mRouter->mSent.clear();
    mLog.clear();
    engine.FireEvent0();
    EXPECT_EQ(symbols(), (std::vector<int32_t>{57, 60}));
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetUnsigned(), mIds["A"]);
    EXPECT_TRUE(engine.GetHeldOrders().empty());
    EXPECT_FALSE(Logged("no controller")) << "the orders reached the controller";
    mRouter->mSent.clear();
    engine.FireEvent0();
    EXPECT_TRUE(symbols().empty()) << "held orders are given once";

    // With its controller the platoon takes the program's orders at once.
    ASSERT_TRUE(scripttest::Load(engine, layer, 0));
    engine.FireEvent10();
    EXPECT_EQ(symbols(), (std::vector<int32_t>{57, 75, 60}));
    EXPECT_TRUE(engine.GetHeldOrders().empty());

    // A saved game read after the program ran: the saved platoons carry their orders.
    Unit* other = AddPlatoon(2, 1);
    mIds["P2"] = other->mId;
    ASSERT_TRUE(scripttest::Load(
        engine,
        scripttest::Layer(
            Expand("program MissionLoaded\nPushInt $P2\nPushInt $A\nPushFloat -1\nCallAction MoveLocation\n")),
        0));
    engine.FireEvent10();
    ASSERT_EQ(engine.GetHeldOrders().size(), 1u);
    std::stringstream state;
    ASSERT_TRUE(engine.WriteState(state));
    ASSERT_TRUE(engine.ReadState(state));
    EXPECT_TRUE(engine.GetHeldOrders().empty());

    // A platoon gone before the start is named in the log.
    engine.FireEvent10();
    ASSERT_EQ(engine.GetHeldOrders().size(), 1u);
    const ObjectId gone = other->mId;
    delete other;
    mRouter->mSent.clear();
    mLog.clear();
    engine.FireEvent0();
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_TRUE(
        Logged("ScriptEngine: order 57 for platoon " + std::to_string(gone) + " not given - the platoon is gone"));
}

} // namespace
