/*
 * Runs short script programs through the battle's script engine and checks what each action does:
 * the messages it sends, the result it leaves on the script's stack, and the lines it logs. The
 * fixture builds a world of forces, platoons and one loose object, and records their ids under
 * short names that script texts use as $name. A test assembles and runs a body, then reads the
 * engine's globals, the router's sent messages and the captured log. These records last from one
 * run to the next, so they are cleared before a run whose output is counted. Other tests pin
 * action numbers, random draws, marker shapes and held orders.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Random.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "session/ScriptActionTable.h"
#include "session/ScriptEngine.h"
#include "tests/session/ScriptTestSupport.h"
#include "tests/session/SessionWorld.h"

namespace {

using scripttest::I32;

// What a row expects to see sent: target kind, target ("" for none, else a name of the world
// below), symbol, and argument 1 and 2 as integers.
struct Sent {
    // The rows use 0 with platoons and vehicles, 2 for a force's outcome and 4 for messages to the
    // whole game. It is compared for each message, so it has no "any" value.
    int32_t kind;
    // An empty name skips the target check, which the rows use for vehicles and for messages not
    // sent to a named object. Any other name must be a key of mIds.
    std::string target;
    int32_t symbol;
    int64_t arg1;
    int64_t arg2;
};

// Marks an argument that the row leaves unchecked. The lowest 64-bit value cannot be mistaken for
// an expected 0 or 1, so a row can still demand a real zero, as the OrderCancel row does.
constexpr int64_t kAny = INT64_MIN;

// One script body with all that it should cause. The body must leave a value on the stack, since
// the test stores the top in global 0; rows whose action has no result therefore push a 0 of their
// own after the call.
struct Row {
    const char* name;
    int32_t gameType;
    std::string body;
    // Must match the messages in number and order, so an empty list states that the action sends
    // nothing.
    std::vector<Sent> sent;
    // 0 is no value, 1 integer, 2 float and 3 text, the same numbers as the result kinds in the
    // pinned table below.
    int32_t type;
    std::string value; // the result as text: integer, float or text by type; "*" any
    // The expected log lines without their ends, in order. An empty list demands silence, while
    // the single entry "*" accepts whatever was logged.
    std::vector<std::string> log;
};

// The number each action keeps in compiled scripts, the name script texts call it by, its argument
// count and its result kind; a null name for a number without an action.
struct PinnedAction {
    int32_t number;
    const char* name;
    // Numbers without an action have a count too: the engine still takes that many values off the
    // stack, so an old script calling such a number keeps its stack in balance.
    int count;
    // 0 means nothing is pushed. Any other kind means one value is always pushed, though it may be
    // an empty one of type none when the action fails.
    int kind;
};
// The rows run from 0 to 79 without a gap, because the test compares their number with
// kScriptActionCount. Adding an action means adding its row here and, when it has a name, raising
// the named count checked at the end of that test.
const PinnedAction kPinnedActions[] = {
    {0, "CreateObject", 3, 1},
    {1, "ForceWon", 1, 0},
    {2, "ForceLost", 1, 0},
    {3, "SetTimer", 1, 1},
    {4, "KillTimer", 1, 0},
    {5, "ObjectExists", 1, 1},
    {6, "Kill", 1, 0},
    {7, "ShowMessage", 2, 0},
    {8, "Assert", 2, 0},
    {9, "OrderAttack", 2, 0},
    {10, "OrderCancel", 1, 0},
    {11, nullptr, 2, 0},
    {12, nullptr, 2, 0},
    {13, nullptr, 2, 0},
    {14, nullptr, 2, 0},
    {15, nullptr, 2, 0},
    {16, "OrderPlaceMines", 2, 0},
    {17, nullptr, 2, 0},
    {18, nullptr, 2, 0},
    {19, "Request Artillery", 2, 0},
    {20, "Request CAS", 2, 0},
    {21, "SetFormation", 2, 0},
    {22, "OrderSetHeight", 2, 0},
    {23, "OrderSetJamming", 1, 0},
    {24, "OrderSetRadar", 1, 0},
    {25, "Set ROE", 2, 0},
    {26, "GetType", 1, 3},
    {27, "GetForce", 1, 1},
    {28, "GetXPos", 1, 2},
    {29, "GetYPos", 1, 2},
    {30, nullptr, 2, 1},
    {31, nullptr, 2, 1},
    {32, "ConcatText", 2, 3},
    {33, "IntToText", 1, 3},
    {34, "FloatToText", 1, 3},
    {35, "CopyText", 1, 3},
    {36, nullptr, 2, 0},
    {37, nullptr, 2, 0},
    {38, nullptr, 2, 0},
    {39, nullptr, 2, 0},
    {40, nullptr, 2, 0},
    {41, "AddObjective", 2, 1},
    {42, "CompleteObjective", 1, 0},
    {43, nullptr, 1, 1},
    {44, "GetNumLivePlatoons", 1, 1},
    {45, "GetNumVehicles", 1, 1},
    {46, "IntToFloat", 1, 2},
    {47, "FloatToInt", 1, 1},
    {48, nullptr, 2, 0},
    {49, "HideObject", 2, 0},
    {50, "FactionInRadius", 3, 1},
    {51, "DistanceToObject", 2, 2},
    {52, "ObjectInKeyRadius", 2, 1},
    {53, "ObjectInKeyRect", 2, 1},
    {54, "ObjectInKeyRegion", 2, 1},
    {55, nullptr, 1, 2},
    {56, "SetToAvoid", 2, 0},
    {57, "SetToEngage", 1, 0},
    {58, "SetToFlee", 2, 0},
    {59, "SetToPursue", 2, 0},
    {60, "SetToReinforce", 2, 0},
    {61, "MoveLocation", 3, 0},
    {62, "MovePatrol", 2, 0},
    {63, "MoveRoam", 3, 0},
    {64, "MoveFollow", 2, 0},
    {65, "GetBehavior", 1, 1},
    {66, nullptr, 0, 0},
    {67, nullptr, 0, 0},
    {68, nullptr, 0, 0},
    {69, nullptr, 0, 0},
    {70, nullptr, 0, 0},
    {71, "OrderCamo", 1, 0},
    {72, "OrderFortify", 1, 0},
    {73, "RandomInt", 2, 1},
    {74, "RandomFloat", 2, 2},
    {75, "GetTimeLimit", 0, 1},
    {76, "Set Commander", 2, 0},
    {77, "GetForceUnit", 2, 1},
    {78, "GetNumLiveVehicles", 1, 1},
    {79, "UncompleteObjective", 1, 0},
};

// Adds to the session world what the script texts refer to: a human and a computer force, a
// platoon for each, and an actor that belongs to no platoon.
class ScriptActionTest : public SessionWorld {
protected:
    void SetUp() override
    {
        // The base world must stand first, since the forces, rules and objects below are put into
        // it.
        SessionWorld::SetUp();
        AddForce(0, 0, 0);
        AddForce(1, 1, 1);       // the human player's
        AddForce(2, 2, 2, true); // the computer's
        // Makes force 1 the one at this machine, so the single player row that shows a message to
        // force 3 expects nothing to be sent.
        Rules().mLocalForce = 1;
        Rules().mTimeLimitOn = 1;
        // The largest 32-bit integer is 2147483647, so 3000000000 cannot be returned as one, and
        // the GetTimeLimit row for a network game expects 0.
        Rules().mTimeLimit = 3.0e9f;           // beyond the integers
        // Three live vehicles and two destroyed ones make the two counts differ: the vehicle
        // counts expect 3, and so does the number of attack messages, while SetFormation sends
        // places to all five.
        mIds["P1"] = AddPlatoon(1, 3, 2)->mId; // two destroyed vehicles
        mIds["P2"] = AddPlatoon(2, 2)->mId;
        auto* thing = new Actor;
        // The id is set before Register, as for every object made by hand in these tests, and
        // scripts then find the object by it.
        thing->mId = Objects().NextObjectId(false);
        thing->mOwner = 2;
        thing->mPosition = Vector3(10.0f, 20.0f, 3.0f);
        thing->mGameName = String("Tank");
        thing->Register();
        mIds["A"] = thing->mId;
    }

    // Turns "$A" into the decimal id of A, so a body reads "PushInt 12" if A has id 12. The text
    // is taken by value and edited in place; names that are not in mIds stay as written.
    std::string Expand(std::string text) const
    {
        // No name may begin with another one: a "P" next to "P1" would be replaced first and leave
        // a stray "1" behind the id. The inner loop ends because the digits put in never contain a
        // "$".
        for (const auto& [name, id] : mIds)
            for (size_t at; (at = text.find("$" + name)) != std::string::npos;)
                text.replace(at, name.size() + 1, std::to_string(id));
        return text;
    }

    // Filled by SetUp and extended by single tests. Expand reads it at the moment of the call, so
    // a name must be entered, or pointed at another object, before the text using it is expanded.
    std::map<std::string, ObjectId> mIds;
};

// All rows share one world and run in the order written, so what a row changes is there for the
// rows after it.
TEST_F(ScriptActionTest, ActionsSendReturnAndLogAsTheTableSays)
{
    // StoreGlobal copies the top of the stack and leaves it there, so bodies drop a stored value
    // with Pop. In the action 30 row the call takes 1 and 2 and pushes an empty value; Pop removes
    // that and 9 is on top again. Action 80 is past the table, so it takes nothing and the 9
    // stays. A failed action may still give a typed value: GetXPos gives -1.0 and
    // ObjectInKeyRadius 0, but DistanceToObject gives none.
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
         {{0, "P2", PlatoonSymbol::kAttack, kAny, kAny},
          {0, "P2", PlatoonSymbol::kAttack, kAny, kAny},
          {0, "P2", PlatoonSymbol::kAttack, kAny, kAny}},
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
         {{0, "P2", PlatoonSymbol::kCancel, 0, 0}},
         1,
         "0",
         {}},
        // The platoon sends each of its five vehicles its new place (45).
        {"SetFormation",
         1,
         "PushInt $P1\nPushInt 3\nCallAction SetFormation\nPushInt 0",
         {{0, "P1", PlatoonSymbol::kFormation, 3, kAny},
          {0, "", VehicleSymbol::kGoal, kAny, kAny},
          {0, "", VehicleSymbol::kGoal, kAny, kAny},
          {0, "", VehicleSymbol::kGoal, kAny, kAny},
          {0, "", VehicleSymbol::kGoal, kAny, kAny},
          {0, "", VehicleSymbol::kGoal, kAny, kAny}},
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
         {{4, "", GameSymbol::kGameText, kAny, kAny}},
         1,
         "0",
         {}},
        {"ForceWon",
         1,
         "PushInt 2\nCallAction ForceWon\nPushInt 0",
         {{2, "", ForceSymbol::kOutcome, 1, kAny}},
         1,
         "0",
         {}},
        {"CompleteObjective",
         1,
         "PushInt 4\nCallAction CompleteObjective\nPushInt 0",
         {{4, "", GameSymbol::kObjectiveStatus, 4, 1}},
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
        ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
        // Messages and log lines of the row before would otherwise be counted as this row's.
        mRouter->mSent.clear();
        mLog.clear();
        // The tail stores the row's result in global 0 and then a 5 in global 1. The 5 shows that
        // the program went on after the action, even one that failed.
        scripttest::RunBody(engine, Expand(row.body) + "\nStoreGlobal 0\nPushInt 5\nStoreGlobal 1\n");
        const ScriptValue& result = engine.GetGlobals()[0];
        EXPECT_EQ(engine.GetGlobals()[1].mInt, 5); // the instructions after the action ran
        EXPECT_EQ(result.mType, row.type);
        // Holds for text results and for none, where the expected text is empty. Numbers are
        // written over it below.
        std::string text = result.mText;
        // Chosen by the expected type, not the actual one, which has its own check above. Floats
        // come out with six decimals, so 10 is compared as "10.000000".
        if (row.type == 1)
            text = std::to_string(result.mInt);
        else if (row.type == 2)
            text = std::to_string(result.mFloat);
        // Only the random draw over the whole integer range uses "*", as its value cannot be
        // foretold. The expected text is expanded as well, so that GetForceUnit can name the
        // platoon as $P2.
        if (row.value != "*")
            EXPECT_EQ(text, Expand(row.value));
        // Must stop the test on a mismatch, because the loop below reads both lists by the same
        // index. It ends the whole test, so later rows do not run either.
        ASSERT_EQ(mRouter->mSent.size(), row.sent.size());
        for (size_t i = 0; i < row.sent.size(); ++i) {
            const SentMessage& sent = mRouter->mSent[i];
            const Sent& want = row.sent[i];
            EXPECT_EQ(sent.mTargetKind, want.kind);
            EXPECT_EQ(sent.mSymbol, want.symbol);
            // The ids are compared unsigned, as ObjectId values, while symbol arguments are read
            // as signed integers.
            if (!want.target.empty())
                EXPECT_EQ(sent.mTarget.GetUnsigned(), mIds[want.target]);
            if (want.arg1 != kAny)
                EXPECT_EQ(sent.mArg1.GetInt(), want.arg1);
            if (want.arg2 != kAny)
                EXPECT_EQ(sent.mArg2.GetInt(), want.arg2);
        }
        std::vector<std::string> lines;
        // Each line is copied, so cutting its line ends leaves the captured log itself as it was.
        // Line breaks inside a message stay, as the Assert row needs: its one entry is "Assert
        // called in a script:\nboom".
        for (std::string line : mLog) {
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        if (row.log != std::vector<std::string>{"*"})
            EXPECT_EQ(lines, row.log);
    }
}

// A compiled script calls an action by number: each number keeps its action, each action has a name
// of its own, the assembler turns the name into the number and the engine pops that many arguments
// and pushes a result only when the action has one.
TEST_F(ScriptActionTest, EachNumberKeepsItsActionAndTheAssemblerAndTheEngineAgreeOnIt)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    // With the sizes equal, every number the table knows is pinned, and a new action fails here
    // until it has a row.
    ASSERT_EQ(std::size(kPinnedActions), size_t(kScriptActionCount));
    // Both neighbours of the valid range, -1 and the count itself, must give null and not read
    // outside the table.
    EXPECT_EQ(FindScriptAction(-1), nullptr);
    EXPECT_EQ(FindScriptAction(kScriptActionCount), nullptr);
    // Case and blanks do not count in the names the assembler reads.
    const auto key = [](std::string name) {
        // Together with the lower case below, "Set Commander" becomes "setcommander". Two actions
        // whose names differ only in blanks or case would be one name to the assembler, so
        // uniqueness is judged on this form.
        std::erase(name, ' ');
        // The cast matters because tolower is defined only for values of unsigned char and EOF,
        // and a plain char may be negative.
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    std::set<std::string> names;
    // Grows in step with code: each named action adds a source line here and its two words there,
    // 13 for the call and then the number. At the end the lines are assembled and must give those
    // words.
    std::string calls;
    std::string code;
    int32_t named = 0;
    for (const PinnedAction& pinned : kPinnedActions) {
        SCOPED_TRACE("action " + std::to_string(pinned.number));
        const ScriptActionInfo* action = FindScriptAction(pinned.number);
        // Stops the test on null, as the action is dereferenced in the next checks.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->mNumber, pinned.number);
        // Also accepts two null pointers as equal, which is how a number without an action passes.
        EXPECT_STREQ(action->mName, pinned.name);
        EXPECT_EQ(ScriptEngine::ActionArgumentCount(pinned.number), pinned.count);
        EXPECT_EQ(ScriptEngine::ActionResultKind(pinned.number), pinned.kind);
        // A number without a name is written as digits, as in "CallAction 11", so the engine's
        // handling of it is tried as well.
        const std::string called = pinned.name != nullptr ? pinned.name : std::to_string(pinned.number);
        if (pinned.name != nullptr) {
            EXPECT_TRUE(names.insert(key(pinned.name)).second) << pinned.name << " names two actions";
            calls += "CallAction " + called + "\n";
            code += I32(13) + I32(uint32_t(pinned.number));
            ++named;
        }
        // A marker under the arguments (ids of no object) is on top again once the result is off.
        std::string body = "PushInt 4242\n";
        // For CreateObject the stack becomes 4242, -5, -5, -5. Popping three leaves 4242 under the
        // result, and once that is dropped the marker is on top. One argument too few popped would
        // show -5 instead, one too many would take the marker itself.
        for (int i = 0; i < pinned.count; ++i)
            body += "PushInt -5\n";
        body += "CallAction " + called + "\n";
        if (pinned.kind != 0)
            body += "StoreGlobal 1\nPop\n";
        scripttest::RunBody(engine, body + "StoreGlobal 0\n");
        EXPECT_EQ(engine.GetGlobals()[0].mType, ScriptValue::kInteger);
        EXPECT_EQ(engine.GetGlobals()[0].mInt, 4242);
        // A result is of the action's kind, or none when the action failed.
        const int32_t type = engine.GetGlobals()[1].mType;
        // For an action of kind 0 the body never writes global 1, so there it has to be none.
        EXPECT_TRUE(type == ScriptValue::kNone || type == pinned.kind) << "result type " << type;
    }
    // The 80 rows less the 22 with a null name.
    EXPECT_EQ(named, 58);
    // The words before the code are: no globals, one group, one program, one program in the group,
    // event 0 for GameStart, no locals, and 58 instructions. The text has no group line, yet the
    // program gets a group of its own.
    EXPECT_EQ(scripttest::Layer("program GameStart\n" + calls),
              I32(0) + I32(1) + I32(1) + I32(1) + I32(0) + I32(0) + I32(uint32_t(named)) + code);
}

// A script's random numbers are the battle's: they come from the game's generator, whatever the
// process-wide one holds.
TEST_F(ScriptActionTest, RandomActionsDrawFromTheGamesGenerator)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(77);
    // Has the same seed as the battle's generator, so it foretells the script's numbers, provided
    // it draws the same ranges in the same order: the integer first, then the float.
    LaggedFibonacciRandom twin(77);
    // Given another seed, so that a draw taken from the process-wide generator by mistake would
    // not agree with the twin.
    gRandom.Seed(78);
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    scripttest::RunBody(engine, "PushInt 0\nPushInt 1000000\nCallAction RandomInt\nStoreGlobal 0\n"
                                "PushFloat 0.0\nPushFloat 1.0\nCallAction RandomFloat\nStoreGlobal 1\n");
    EXPECT_EQ(engine.GetGlobals()[0].mInt, twin.RangeInt(0, 1000000));
    EXPECT_EQ(engine.GetGlobals()[1].mFloat, twin.Range(0.0f, 1.0f));
    // The test game is global and outlives this test, so the seeded generator is taken out again.
    gTestGame.mBattle.mRandom.reset();
}

// The key markers' actions say whether an object's ground point lies in the marker's shape, its
// bounds included; the height does not count.
TEST_F(ScriptActionTest, TheKeyMarkerActionsTellWhetherAnObjectStandsInTheShape)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    auto* circle = new KeyRadius;
    circle->mPosition = Vector3(100.0f, 100.0f, 0.0f);
    circle->mRadius = 50.0f;
    // The square of the radius is a field of its own, so both are filled here and must agree: 50 x
    // 50 = 2500.
    circle->mRadiusSquared = 2500.0f;
    auto* rect = new KeyRect;
    rect->mMinX = 200.0f;
    rect->mMinY = 0.0f;
    rect->mMaxX = 300.0f;
    rect->mMaxY = 50.0f;
    auto* region = new KeyRegion;
    // The first corner is given again at the end to close the square's outline.
    for (const Vector2& corner : {Vector2(0, 0), Vector2(40, 0), Vector2(40, 40), Vector2(0, 40), Vector2(0, 0)})
        region->mRegion.AddPoint(corner);
    // As the world file's reader leaves it.
    region->mRegion.EnsureWinding();
    region->mRegion.Recompute();
    // The casts give the list one element type; three different pointer types could not form one.
    // The loop can then give all markers an id and register them alike.
    for (GameObject* marker :
         {static_cast<GameObject*>(circle), static_cast<GameObject*>(rect), static_cast<GameObject*>(region)}) {
        marker->mId = Objects().NextObjectId(false);
        marker->Register();
    }
    mIds["R"] = circle->mId;
    mIds["Q"] = rect->mId;
    mIds["G"] = region->mId;
    // One actor serves all cases and is moved before each script runs, so only its position
    // differs between them.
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
    // The first point is 30 and 40 away from the centre: 900 + 1600 = 2500, just on the circle,
    // and its height of 500 changes nothing. (140, 140) gives 1600 + 1600 = 3200 and is outside.
    // (200, 50) is a corner of the rectangle and still inside, while y = 51 is past its edge at
    // 50. The region ends at x = 40, so x = 50 is outside.
    const Case cases[] = {
        {"ObjectInKeyRadius", "R", Vector3(130.0f, 140.0f, 500.0f), 1},
        {"ObjectInKeyRadius", "R", Vector3(150.0f, 100.0f, 0.0f), 1},
        {"ObjectInKeyRadius", "R", Vector3(140.0f, 140.0f, 0.0f), 0},
        {"ObjectInKeyRect", "Q", Vector3(200.0f, 50.0f, 0.0f), 1},
        {"ObjectInKeyRect", "Q", Vector3(250.0f, 51.0f, 0.0f), 0},
        {"ObjectInKeyRegion", "G", Vector3(10.0f, 20.0f, 3.0f), 1},
        {"ObjectInKeyRegion", "G", Vector3(50.0f, 20.0f, 0.0f), 0},
    };
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " at " + std::to_string(c.at.x) + " " + std::to_string(c.at.y));
        walker->mPosition = c.at;
        mLog.clear();
        scripttest::RunBody(engine, Expand("PushInt $W\nPushInt $" + std::string(c.marker) + "\nCallAction " +
                                           c.action + "\nStoreGlobal 0\n"));
        EXPECT_EQ(engine.GetGlobals()[0].mType, 1);
        EXPECT_EQ(engine.GetGlobals()[0].mInt, c.inside);
        // A 0 with an empty log means "outside". The failing calls give 0 too, but they log why.
        EXPECT_TRUE(mLog.empty());
    }
}

// GetBehavior gives the platoon's movement order: the front order's type from 13 on, 0 for the
// others and for none, -1 without a controller.
TEST_F(ScriptActionTest, GetBehaviorGivesThePlatoonsMovementOrder)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    Unit* platoon = Objects().FindUnit(mIds["P2"]);
    ASSERT_NE(platoon, nullptr);
    // Runs the script anew at each call, so the same question can be put after every change to the
    // platoon.
    const auto behaviour = [&] {
        scripttest::RunBody(engine, Expand("PushInt $P2\nCallAction GetBehavior\nStoreGlobal 0\n"));
        return engine.GetGlobals()[0].mInt;
    };
    EXPECT_EQ(behaviour(), -1);
    platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetActiveController(), nullptr);
    EXPECT_EQ(behaviour(), 0);
    // Artillery fire (type 6) is no movement.
    MessageArg point;
    point.SetVector3(Vector3(500.0f, 500.0f, 0.0f));
    platoon->SetProperty(PlatoonSymbol::kArtillery, point, MessageArg());
    // Makes sure the artillery order is really in front; otherwise the 0 below would only repeat
    // the answer for a platoon without orders.
    ASSERT_EQ(platoon->GetCurrentOrderType(), 6);
    EXPECT_EQ(behaviour(), 0);
    // Gives the order through a script, not by a property, so one action's effect is read back by
    // another.
    scripttest::RunBody(engine, Expand("PushInt $P2\nPushInt $A\nPushFloat 0.0\nCallAction MoveLocation\n"));
    ASSERT_EQ(platoon->GetCurrentOrderType(), 13);
    EXPECT_EQ(behaviour(), 13);
}

// The table above leaves the arguments of these messages open; here they are checked. The first
// repeats the id of the platoon under orders and the second names one target vehicle.
TEST_F(ScriptActionTest, OrderAttackNamesEachLiveVehicleOfTheTargetPlatoon)
{
    Rules().mGameType = 1;
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    scripttest::RunBody(engine, Expand("PushInt $P2\nPushInt $P1\nCallAction OrderAttack\n"));
    const Unit* target = Objects().FindUnit(mIds["P1"]);
    ASSERT_EQ(mRouter->mSent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mRouter->mSent[i].mArg1.GetUnsigned(), mIds["P2"]);
        // The live vehicles are the first three of the platoon's list and the two destroyed ones
        // come after them, so the message index serves as the vehicle index.
        EXPECT_EQ(mRouter->mSent[i].mArg2.GetUnsigned(), target->mVehicles[i]);
    }
}

// A MissionLoaded program runs while the mission's objects are read: its orders to platoons
// without controllers wait for the battle's start, in the order given; a saved game's platoons
// keep their own orders instead.
TEST_F(ScriptActionTest, AMissionLoadedProgramsOrdersWaitForTheBattlesStart)
{
    Rules().mGameType = RulesEngine::kSinglePlayer;
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    // The ids are written into the assembled bytes, so this layer keeps ordering the first P2 even
    // after the name is given to another platoon below.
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
                (message.mSymbol == PlatoonSymbol::kMoveToObject || message.mSymbol == PlatoonSymbol::kRoutePatrol ||
                 message.mSymbol == PlatoonSymbol::kRules))
                sent.push_back(message.mSymbol);
        return sent;
    };
    Unit* platoon = Objects().FindUnit(mIds["P2"]);
    ASSERT_NE(platoon, nullptr);

    ASSERT_TRUE(scripttest::Load(engine, layer, 0));
    mRouter->mSent.clear();
    engine.FireEvent10();
    // Only what the platoon does without a controller went at once.
    EXPECT_EQ(symbols(), std::vector<int32_t>{PlatoonSymbol::kRules});
    // The two movement orders wait, while Set ROE, which stood between them, has already gone
    // through.
    ASSERT_EQ(engine.GetHeldOrders().size(), 2u);
    // The controllers come (12), then the battle starts.
    platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetActiveController(), nullptr);
    // Creating the controller may send messages of its own, and index 0 is read below as the first
    // held order.
    mRouter->mSent.clear();
    mLog.clear();
    engine.FireEvent0();
    EXPECT_EQ(symbols(), (std::vector<int32_t>{PlatoonSymbol::kMoveToObject, PlatoonSymbol::kRoutePatrol}));
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetUnsigned(), mIds["A"]);
    EXPECT_TRUE(engine.GetHeldOrders().empty());
    EXPECT_FALSE(Logged("no controller")) << "the orders reached the controller";
    mRouter->mSent.clear();
    engine.FireEvent0();
    EXPECT_TRUE(symbols().empty()) << "held orders are given once";

    // With its controller the platoon takes the program's orders at once.
    ASSERT_TRUE(scripttest::Load(engine, layer, 0));
    // Same bytes as before, but now the rules message stands between the two moves, in the
    // program's own order, since nothing has to wait.
    engine.FireEvent10();
    EXPECT_EQ(symbols(),
              (std::vector<int32_t>{PlatoonSymbol::kMoveToObject, PlatoonSymbol::kRules, PlatoonSymbol::kRoutePatrol}));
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
    // The state is read back into the same engine while an order is still held, and reading it
    // drops that order.
    ASSERT_TRUE(engine.ReadState(state));
    EXPECT_TRUE(engine.GetHeldOrders().empty());

    // A platoon gone before the start is named in the log.
    engine.FireEvent10();
    ASSERT_EQ(engine.GetHeldOrders().size(), 1u);
    // Kept before the delete, because the log line has to name the platoon by its id.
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
