/*
 * Assembles small script layers from text, loads them into a ScriptEngine and checks what running
 * them leaves in globals, locals, stack, bindings and log. The usual path is Layer for the bytes,
 * Load to install them, QueueTask with a program index, then Tick to run the queue. Layers that
 * must be refused are built from raw I32 fields instead. Case tables that share the fixture's
 * engine load a layer afresh on each pass, and clear the log first where its lines are checked.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "session/ScriptEngine.h"
#include "tests/objects/CapturedLog.h"
#include "tests/session/ScriptTestSupport.h"

using scripttest::I32;

namespace {

using scripttest::Layer;
using scripttest::Load;
using scripttest::RunBody;
using scripttest::Task;

class ScriptMachineTest : public ::testing::Test {
protected:
    // A new manager per test keeps registered objects and their ids from carrying over into the
    // next one.
    void SetUp() override { gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>(); }
    void TearDown() override { gTestGame.mBattle.mObjectManager.reset(); }

    // The group goes into the world reference, from which BindObjectPrograms finds the object's
    // programs. The unit id starts out equal to the id; a test that must tell the two apart
    // changes it afterwards.
    GameObject* AddObject(ObjectId id, int32_t group)
    {
        auto* object = new GameObject;
        object->mId = id;
        object->mUnitId = id;
        object->mWorldRef = group;
        object->Register();
        return object;
    }

    ScriptEngine mEngine;
    CapturedLog mLog;
};

// Program indexes run on through the whole layer: group 0 holds 0, 1 and 2, group 1 holds 3.
const char* const kTwoGroups = "group\n"
                               "program GameStart\n"
                               "program Periodic\n"
                               "program GameStart\n" // the later one of group 0 wins
                               "group\n"
                               "program ObjectDestroyed\n";

TEST_F(ScriptMachineTest, LoadingBindsTheGroupOfTheParameterAndObjectsTheirOwn)
{
    ASSERT_TRUE(Load(mEngine, Layer(kTwoGroups), 0));
    EXPECT_EQ(mEngine.GetProgramCount(), 4);
    EXPECT_EQ(mEngine.GetEventEntry(ScriptEngine::GameStart), 2);
    EXPECT_EQ(mEngine.GetEventEntry(ScriptEngine::Periodic), 1);

    // A negative group binds nothing to the mission; objects still get their groups.
    ASSERT_TRUE(Load(mEngine, Layer(kTwoGroups), -1));
    EXPECT_EQ(mEngine.GetProgramCount(), 4);
    for (int type = 0; type < ScriptEngine::kEventTypeCount; ++type)
        EXPECT_EQ(mEngine.GetEventEntry(type), -1);
    // Group 1 exists, -1 names no group, and 7 lies past the layer's two groups.
    GameObject* one = AddObject(1, 1);
    GameObject* none = AddObject(2, -1);
    GameObject* beyond = AddObject(3, 7);
    mEngine.BindObjectPrograms();
    // The entry counts from the start of the layer, so the first program of group 1 is 3, not 0.
    EXPECT_EQ(one->GetScriptEntry(ScriptEngine::ObjectDestroyed), 3);
    // An event the object's own group lacks stays -1, although group 0 has a GameStart program.
    EXPECT_EQ(one->GetScriptEntry(ScriptEngine::GameStart), -1);
    EXPECT_EQ(none->GetScriptEntry(ScriptEngine::ObjectDestroyed), -1);
    EXPECT_EQ(beyond->GetScriptEntry(ScriptEngine::ObjectDestroyed), -1);
}

TEST_F(ScriptMachineTest, AMalformedLayerIsRefusedWholeWithOneLine)
{
    // A program: event, locals, instructions.
    auto program = [](int32_t event, const std::string& locals, const std::string& code) {
        return I32(event) + locals + code;
    };
    // The shortest complete program: event 0, no locals and no instructions, twelve bytes in all.
    const std::string plain = program(0, I32(0), I32(0));
    // The fields come in the order global count, global types, group count, program count,
    // programs per group, then the programs. In "group counts short" two programs follow but the
    // one group claims 1; in "group counts over" it claims 2 of 1. An instruction list is a count,
    // then opcode and operand pairs, so a lone instruction with jump target 2 points outside.
    const struct {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"negative globals", I32(-1), "bad global count"},
        {"globals beyond the bytes", I32(1000), "bad global count"},
        {"global type", I32(1) + I32(4) + I32(0) + I32(0), "bad global type 4"},
        {"negative groups", I32(0) + I32(-1) + I32(0), "bad group count"},
        {"programs beyond the bytes", I32(0) + I32(0) + I32(50), "bad program count"},
        {"group counts short", I32(0) + I32(1) + I32(2) + I32(1) + plain + I32(0) + I32(0) + I32(0),
         "group counts do not add up"},
        {"group counts over", I32(0) + I32(1) + I32(1) + I32(2) + plain + plain, "group counts do not add up"},
        {"event type", I32(0) + I32(1) + I32(1) + I32(1) + program(12, I32(0), I32(0)), "bad event type 12"},
        {"301 locals", I32(0) + I32(1) + I32(1) + I32(1) + I32(0) + I32(301) + std::string(301 * 4, '\0') + I32(0),
         "more than 300 locals"},
        {"local type", I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(1) + I32(-1), I32(0)), "bad local type -1"},
        {"text beyond the bytes",
         I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(3) + I32(100) + "ab"), "bad text length"},
        {"text over 65535",
         I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(3) + I32(65536) + std::string(65536, 'x')),
         "bad text length"},
        {"jump beyond the end", I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(11) + I32(2)),
         "jump target 2 outside"},
        {"negative jump", I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(12) + I32(-1)),
         "jump target -1 outside"},
        {"local operand", I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(4) + I32(300)),
         "local 300 out of range"},
        {"global operand", I32(1) + I32(1) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(1) + I32(20) + I32(1)),
         "global 1 out of range"},
        {"cut short", I32(0) + I32(1) + I32(1) + I32(1) + program(0, I32(0), I32(2) + I32(10)), "bad instruction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good layer goes in first, so the zero count and the -1 below show that a refused load
        // also drops what was there before.
        ASSERT_TRUE(Load(mEngine, Layer("group\nprogram GameStart\n")));
        mLog.Clear();
        EXPECT_FALSE(Load(mEngine, c.bytes));
        EXPECT_EQ(mEngine.GetProgramCount(), 0);
        EXPECT_EQ(mEngine.GetEventEntry(ScriptEngine::GameStart), -1);
        // This has to stop the test on a mismatch, since the next check reads the first line.
        ASSERT_EQ(mLog.Lines().size(), 1u);
        EXPECT_NE(mLog.Lines()[0].find(std::string("ScriptEngine::Load: script layer refused: ") + c.line),
                  std::string::npos)
            << mLog.Lines()[0];
    }
}

TEST_F(ScriptMachineTest, OperatorsGiveTheirValues)
{
    // Type 0 is none, 1 an integer, 2 a float. Dividing by zero gives none, and so does the lowest
    // integer divided by -1, whose quotient does not fit 32 bits. Sums and products wrap: 65536 *
    // 65536 is 2^32, which leaves 0. Floats 0.0005 apart count as equal, and 0.0005 itself as
    // false. The text "0" is true. StoreLocalIndexed 10 with index 3 below the value 4 writes
    // local 13, which the later load reads back.
    const struct {
        const char* body;
        int32_t type;
        int32_t integer;
        float real;
    } cases[] = {
        {"PushInt 7\nPushInt 2\nDivide", 1, 3, 0.0f},
        {"PushInt 7\nPushFloat 2.0\nDivide", 2, 0, 3.5f},
        {"PushInt 1\nPushInt 0\nDivide", 0, 0, 0.0f},
        {"PushInt -2147483648\nPushInt -1\nDivide", 0, 0, 0.0f},
        {"PushInt 2147483647\nPushInt 1\nAdd", 1, INT_MIN, 0.0f},
        {"PushInt -2147483648\nPushInt 1\nSubtract", 1, INT_MAX, 0.0f},
        {"PushInt 65536\nPushInt 65536\nMultiply", 1, 0, 0.0f},
        {"PushFloat 1.0\nPushFloat 1.0005\nEqual", 1, 1, 0.0f},
        {"PushFloat 1.0\nPushFloat 1.0005\nNotEqual", 1, 0, 0.0f},
        {"PushText \"b\"\nPushText \"a\"\nLess", 1, 0, 0.0f},
        {"PushText \"ab\"\nPushText \"ab\"\nEqual", 1, 1, 0.0f},
        {"PushFloat 0.0005\nNot", 1, 1, 0.0f},
        {"PushText \"0\"\nNot", 1, 0, 0.0f},
        {"PushInt 1\nPushInt 0\nDivide\nJumpIfFalse 5\nPushInt 8\nPushInt 9", 1, 9, 0.0f},
        {"PushInt 3\nPushInt 4\nStoreLocalIndexed 10\nPop\nPushInt 3\nLoadLocalIndexedKeep 10", 1, 4, 0.0f},
        {"PushFloat 2.0\nLoadGlobalIndexed 0", 0, 0, 0.0f}, // a float index counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The result is kept in a global because the stack is emptied when the program ends.
        RunBody(mEngine, std::string(c.body) + "\nStoreGlobal 0\n");
        const ScriptValue& result = mEngine.GetGlobals()[0];
        // All three fields are compared, so a float result must also leave the integer at 0, and
        // the other way round.
        EXPECT_EQ(result.mType, c.type);
        EXPECT_EQ(result.mInt, c.integer);
        EXPECT_EQ(result.mFloat, c.real);
        EXPECT_EQ(mEngine.GetStackDepth(), 0u);
    }
}

TEST_F(ScriptMachineTest, BoundsAndBudgetsEndTheProgramWithALine)
{
    // A store leaves its value on the stack, so after the opening lines one value is there and the
    // second pop fails. The pushing loop takes two instructions per value and reaches 65536 values
    // long before a million instructions. The text loop doubles eight bytes: twelve rounds give
    // 32768, and the thirteenth would give 65536, one over the limit.
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"PushInt 1\nStoreGlobal 1\nloop:\nJump loop", "ran past 1000000 instructions"},
        {"PushInt 1\nStoreGlobal 1\nPushInt 2147483647\nLoadLocalIndexed 1", "local index outside the locals"},
        {"PushInt 1\nStoreGlobal 1\nPushInt -1\nLoadGlobalIndexed 0", "global index outside the globals"},
        {"PushInt 1\nStoreGlobal 1\nPushInt 2\nPushInt 5\nStoreGlobalIndexed 1", "global index outside the globals"},
        {"PushInt 1\nStoreGlobal 1\nPop\nPop", "pop from an empty stack"},
        {"PushInt 1\nStoreGlobal 1\nAdd", "pop from an empty stack"},
        {"PushInt 1\nStoreGlobal 1\nCallAction ConcatText", "pop from an empty stack"},
        {"PushInt 1\nStoreGlobal 1\nloop:\nPushInt 1\nJump loop", "stack deeper than 65536 values"},
        {"PushInt 1\nStoreGlobal 1\nPushText \"xxxxxxxx\"\nStoreGlobal 0\n"
         "loop:\nLoadGlobal 0\nLoadGlobal 0\nCallAction ConcatText\nStoreGlobal 0\nJumpIfFalse done\nJump loop\n"
         "done:\nPop\nPop\nPop", // the none result goes on; the third pop ends the program
         "text result longer than 65535 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The lines added after the body would turn global 1 from 1 into 2 if the faulty program
        // ran on. Program 1 writes 7 to global 0 to show that the tick continued.
        ASSERT_TRUE(
            Load(mEngine, Layer(std::string("global none\nglobal none\nprogram GameStart\n") + c.body +
                                "\nPushInt 2\nStoreGlobal 1\n" + "program GameStart\nPushInt 7\nStoreGlobal 0\n")));
        mLog.Clear();
        mEngine.QueueTask(Task(0));
        mEngine.QueueTask(Task(1)); // still runs after the first ends
        mEngine.Tick(0.0f);
        EXPECT_TRUE(mLog.Contains(c.line));
        EXPECT_EQ(mEngine.GetGlobals()[1].mInt, 1); // nothing after the fault ran
        EXPECT_EQ(mEngine.GetGlobals()[0].mInt, 7);
        EXPECT_EQ(mEngine.GetStackDepth(), 0u);
    }
}

TEST_F(ScriptMachineTest, AStaleProgramIndexIsDroppedAndTheTickTakesTenThousandTasks)
{
    // The layer has one program, so both -1 and 1 miss it, one on each side.
    ASSERT_TRUE(Load(mEngine, Layer("global int\nprogram Periodic\nLoadGlobal 0\nPushInt 1\nAdd\nStoreGlobal 0\n")));
    mEngine.QueueTask(Task(-1));
    mEngine.QueueTask(Task(1));
    for (int i = 0; i < 10005; ++i)
        mEngine.QueueTask(Task(0));
    mEngine.Tick(0.0f);
    EXPECT_TRUE(mLog.Contains("ScriptEngine: no program -1 to run"));
    EXPECT_TRUE(mLog.Contains("ScriptEngine: no program 1 to run"));
    EXPECT_TRUE(mLog.Contains("ScriptEngine: more than 10000 tasks in one tick, 7 wait for the next"));
    // Dropped tasks use up the budget too: of 10007 queued, 10000 are taken, two of them stale,
    // which leaves 9998 runs. The next tick takes the waiting 7 and reaches 10005.
    EXPECT_EQ(mEngine.GetGlobals()[0].mInt, 9998);
    mEngine.Tick(0.0f);
    EXPECT_EQ(mEngine.GetGlobals()[0].mInt, 10005);
}

TEST_F(ScriptMachineTest, AKillInItsOwnDestroyedProgramDoesNotHangTheTick)
{
    // The three task parameters arrive in locals 0 to 2. Global 1 records the third, global 0
    // counts the runs, and Kill on the object queues this same program again.
    ASSERT_TRUE(Load(mEngine,
                     Layer("global int\nglobal int\ngroup\ngroup\nprogram ObjectDestroyed\n"
                           "LoadLocal 2\nStoreGlobal 1\nPop\n"
                           "LoadLocal 0\nCallAction Kill\nLoadGlobal 0\nPushInt 1\nAdd\nStoreGlobal 0\n"),
                     -1));
    GameObject* object = AddObject(42, 1);
    // With a unit id unlike the object id, global 1 would end as 7 if Kill passed the wrong one.
    object->mUnitId = 7;
    mEngine.BindObjectPrograms();
    mEngine.QueueTask(Task(object->GetScriptEntry(ScriptEngine::ObjectDestroyed), 42, 0, 42));
    mEngine.Tick(0.0f);
    EXPECT_EQ(mEngine.GetGlobals()[0].mInt, ScriptEngine::kMaxTasksPerTick);
    EXPECT_EQ(mEngine.GetGlobals()[1].mInt, 42); // Kill passes the id as the third parameter
    // Each run takes one task and queues one, so the tick stops at its budget with a single task
    // left.
    EXPECT_EQ(mEngine.GetQueuedTaskCount(), 1u);
}

TEST_F(ScriptMachineTest, TheStateRoundTripsAndABadTimerCountIsARefusal)
{
    ASSERT_TRUE(Load(mEngine, Layer("global int\nglobal text\nglobal float\n")));
    mEngine.Tick(1.5f);
    mEngine.SetTimer(250);
    mEngine.SetTimer(4000);
    std::ostringstream out;
    ASSERT_TRUE(mEngine.WriteState(out));
    const std::string bytes = out.str();
    // The timer count sits at offset 8, followed by two timers of twelve bytes and three globals
    // of four.
    EXPECT_EQ(bytes.size(), 8u + 4u + 24u + 12u);

    ScriptEngine copy;
    ASSERT_TRUE(Load(copy, Layer("global int\nglobal text\nglobal float\n")));
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.ReadState(in));
    std::ostringstream again;
    copy.WriteState(again);
    // Writing the copy out again compares everything in the state without naming its fields.
    EXPECT_EQ(again.str(), bytes);
    // Timer ids count from 0, so the second timer set is 1.
    EXPECT_EQ(copy.GetLastTimerId(), 1);

    // After the count 36 bytes remain, room for three timers at most, so 4 is the smallest count
    // that cannot fit.
    for (int32_t count : {-1, 4}) {
        SCOPED_TRACE(count);
        ScriptEngine bad;
        ASSERT_TRUE(Load(bad, Layer("global int\nglobal float\n")));
        std::istringstream cut(bytes.substr(0, 8) + I32(count) + bytes.substr(12));
        mLog.Clear();
        EXPECT_FALSE(bad.ReadState(cut));
        EXPECT_TRUE(mLog.Contains("ScriptEngine::ReadState: bad timer count"));
    }
}

TEST_F(ScriptMachineTest, AValueLeftOnTheStackIsFreedWhenTheProgramEnds)
{
    // LeakSanitizer watches the text left behind.
    RunBody(mEngine, "PushText \"a text long enough to live on the heap\"\nStoreLocal 5\nStoreLocal 6\n");
    EXPECT_EQ(mEngine.GetStackDepth(), 0u);
    EXPECT_EQ(mEngine.GetLocal(6).mText, "a text long enough to live on the heap");
}

} // namespace
