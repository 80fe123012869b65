/*
 * Checks when the script engine runs programs and with which parameters, without running real
 * ones: a derived engine records each task in place of executing it. Tests bind program numbers to
 * events, for the mission and for registered objects, then fire events, queue tasks or advance the
 * clock with Tick and compare the recorded list. The order of that list is part of what is
 * checked. Only the last test uses the plain engine, to see how it treats a program that does not
 * exist.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "session/ScriptEngine.h"
#include "tests/objects/CapturedLog.h"
#include "tests/session/ScriptTestSupport.h"

using scripttest::Task;

namespace {

struct RanTask {
    int32_t program;
    // Parameters that a task does not give are 0, so {} in an expected list stands for three
    // zeros.
    std::array<uint32_t, 3> parameters;
    bool operator==(const RanTask&) const = default;
};

// Keeps every task it runs instead of running a program; a hook may act while one runs.
class RecordingScriptEngine : public ScriptEngine {
public:
    std::vector<RanTask> mRan;
    std::function<void(const ScriptTask&)> mWhileRunning;

protected:
    // The task is recorded before the hook is called, so anything the hook causes comes after it
    // in the list.
    void Execute(const ScriptTask& task) override
    {
        mRan.push_back({task.mProgramIndex, task.mParameters});
        if (mWhileRunning)
            mWhileRunning(task);
    }
};

class ScriptEngineTest : public ::testing::Test {
protected:
    // Each test gets an empty object manager, so objects registered by one test cannot answer the
    // events of the next.
    void SetUp() override { gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>(); }
    void TearDown() override { gTestGame.mBattle.mObjectManager.reset(); }

    // A registered object with the given programs bound (event type, program index).
    GameObject* AddObject(ObjectId id, bool active, std::vector<std::pair<int, int32_t>> entries)
    {
        auto* object = new GameObject;
        object->mId = id;
        // Set apart from the id, so a parameter of 1004 can only be the unit id of object 4 and
        // not its id.
        object->mUnitId = id + 1000;
        object->mOwner = int32_t(id % 5);
        object->mActive = active;
        // Without entries the object is left with no table at all, which is a case of its own in
        // the event test.
        if (!entries.empty())
            object->ClearScriptEntries();
        for (const auto& [type, program] : entries)
            object->SetScriptEntry(type, program);
        object->Register();
        return object;
    }

    RecordingScriptEngine mEngine;
};

TEST_F(ScriptEngineTest, TasksRunFirstInFirstOutAndThoseQueuedMeanwhileJoinThePass)
{
    mEngine.QueueTask(Task(4, 1, 2, 3));
    // A null task is ignored, which is why the count below is 2 after three calls.
    mEngine.QueueTask(nullptr);
    mEngine.QueueTask(Task(2));
    // Queues program 9 while 4 is running. It runs in the same Tick, but behind program 2, which
    // was already waiting.
    mEngine.mWhileRunning = [this](const ScriptTask& task) {
        if (task.mProgramIndex == 4)
            mEngine.QueueTask(Task(9, 7));
    };
    EXPECT_EQ(mEngine.GetQueuedTaskCount(), 2u);
    mEngine.Tick(0.0f);
    EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{4, {1, 2, 3}}, {2, {0, 0, 0}}, {9, {7, 0, 0}}}));
    EXPECT_EQ(mEngine.GetQueuedTaskCount(), 0u);
}

TEST_F(ScriptEngineTest, AnEventRunsTheMissionProgramThenEachActiveBoundObjectAtOnce)
{
    struct Case {
        void (ScriptEngine::*fire)();
        int32_t type;
    };
    const Case cases[] = {
        {&ScriptEngine::FireEvent0, ScriptEngine::GameStart},
        {&ScriptEngine::FireEvent10, ScriptEngine::MissionLoaded},
        {&ScriptEngine::FireEvent11, ScriptEngine::TimeLimitReached},
    };
    // Every object is bound to all three events, program = 10 x object + event.
    const std::vector<std::pair<int, int32_t>> none;
    // Object 3 gets 30, 40 and 41 for the events 0, 10 and 11, so a recorded number tells both the
    // object and the event.
    auto bound = [](int32_t base) {
        return std::vector<std::pair<int, int32_t>>{{0, base}, {10, base + 10}, {11, base + 11}};
    };
    AddObject(3, true, bound(30));
    AddObject(1, false, bound(10)); // inactive: skipped
    AddObject(2, true, none);       // no table: skipped
    AddObject(5, true, bound(50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mEngine.mRan.clear();
        // Clears the mission's event entries but not the bindings of the objects, so the entry is
        // set again for each case.
        mEngine.Reset();
        mEngine.SetEventEntry(c.type, 7);
        (mEngine.*c.fire)();
        EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{7, {}}, {30 + c.type, {}}, {50 + c.type, {}}}));
    }
    // Without a mission program only the objects run.
    mEngine.mRan.clear();
    mEngine.Reset();
    mEngine.FireEvent0();
    EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{30, {}}, {50, {}}}));
}

TEST_F(ScriptEngineTest, ThePeriodicEventComesEveryThreeSecondsOfScriptTime)
{
    struct Case {
        float frame;
        int firstTick;
        float accumulatorAfter;
    };
    // The accumulator keeps the fraction of a period: 3.75 s leave 0.25, a third of the overshoot.
    const Case cases[] = {{1.25f, 3, 0.25f}, {0.75f, 4, 0.0f}, {3.0f, 1, 0.0f}, {7.5f, 1, 0.5f}};
    AddObject(4, true, {{ScriptEngine::Periodic, 44}});
    AddObject(6, false, {{ScriptEngine::Periodic, 66}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        mEngine.Reset();
        mEngine.mRan.clear();
        mEngine.SetEventEntry(ScriptEngine::Periodic, 1);
        int tick = 0;
        // The limit of ten ticks ends the loop should the event never come.
        while (mEngine.mRan.empty() && tick < 10) {
            ++tick;
            mEngine.Tick(c.frame);
        }
        EXPECT_EQ(tick, c.firstTick);
        EXPECT_EQ(mEngine.GetPeriodicAccumulator(), c.accumulatorAfter);
        EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{1, {0, 0, 0}}, {44, {1004, 4, 0}}}));
    }
}

TEST_F(ScriptEngineTest, TimersFireOnTheScriptClockInTheOrderTheyWereSet)
{
    AddObject(2, true, {{ScriptEngine::TimerExpired, 22}});
    mEngine.SetEventEntry(ScriptEngine::TimerExpired, 5);
    mEngine.Tick(1.0f);
    const int32_t late = mEngine.SetTimer(500);   // fires at 1.5 s
    const int32_t now = mEngine.SetTimer(0);      // next tick
    const int32_t killed = mEngine.SetTimer(250); // removed before it fires
    const int32_t tie = mEngine.SetTimer(500);    // with late, after it
    EXPECT_EQ((std::vector<int32_t>{late, now, killed, tie}), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(mEngine.KillTimer(killed));
    EXPECT_FALSE(mEngine.KillTimer(killed));

    mEngine.Tick(0.0f);
    // For each expired timer the mission's program runs first and then the object's, both with the
    // timer's id, before the next timer has its turn.
    EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{5, {1, 0, 0}}, {22, {1, 0, 0}}}));
    mEngine.mRan.clear();
    mEngine.Tick(0.25f);
    EXPECT_TRUE(mEngine.mRan.empty());
    mEngine.Tick(0.25f); // exactly 1.5 s
    EXPECT_EQ(mEngine.mRan, (std::vector<RanTask>{{5, {0, 0, 0}}, {22, {0, 0, 0}}, {5, {3, 0, 0}}, {22, {3, 0, 0}}}));
    EXPECT_TRUE(mEngine.GetTimers().empty());
    // Ids go on counting and are not given again, though every earlier timer is gone.
    EXPECT_EQ(mEngine.SetTimer(0), 4);
}

TEST_F(ScriptEngineTest, AnUndefinedOrNegativeFrameLeavesTheClocksAlone)
{
    // A NaN added to the clock would stay there, and no later comparison with a timer's due time
    // would hold. The timer is due at 2.5 s, so the good frame after the bad one, reaching 3.0 s,
    // must fire it.
    for (float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2.0f}) {
        SCOPED_TRACE(dt);
        mEngine.Reset();
        mEngine.Tick(2.0f);
        mEngine.SetTimer(500);
        mEngine.Tick(dt);
        EXPECT_EQ(mEngine.GetElapsedTime(), 2.0f);
        EXPECT_EQ(mEngine.GetPeriodicAccumulator(), 2.0f);
        mEngine.Tick(1.0f);
        EXPECT_TRUE(mEngine.GetTimers().empty());
    }
}

TEST_F(ScriptEngineTest, ATaskForAProgramThatIsNotLoadedIsDroppedWithALogLine)
{
    CapturedLog log;
    // The plain engine is needed here because the recording one replaces Execute, where a task's
    // program would be looked up.
    ScriptEngine engine;
    engine.QueueTask(Task(3));
    engine.Tick(0.0f);
    EXPECT_EQ(engine.GetQueuedTaskCount(), 0u);
    EXPECT_TRUE(log.Contains("ScriptEngine: no program 3 to run"));
}

} // namespace
