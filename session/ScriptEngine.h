// The mission script machine: programs of the world file, their binding to events, the task
// queue, script clock and timers, the stack machine and its numbered actions.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "objects/ObjectKind.h"
#include "objects/MessageArg.h"
#include "objects/ScriptTask.h"
#include "session/ScriptActionTable.h"
#include "session/ScriptOpcodes.h"
#include "session/ScriptValue.h"

class BattleParts;
class GameObject;
class Unit;

// A pending script timer: fires when the script clock reaches its fire time.
struct ScriptTimer {
    int32_t mId = 0;
    int32_t mInterval = 0; // milliseconds, as the script gave it
    float mFireTime = 0.0f;
};

// Only the operand the opcode uses is filled.
struct ScriptInstruction {
    int32_t mOpcode = 0;
    int32_t mInt = 0;
    float mFloat = 0.0f;
    std::string mText;
};

// An order a program gave a platoon that had no controller yet.
struct HeldOrder {
    ObjectId mPlatoon = kNoObjectId;
    int32_t mSymbol = 0;
    MessageArg mA;
    MessageArg mB;
};

struct ScriptProgram {
    int32_t mEventType = 0;
    std::vector<int32_t> mLocalTypes;
    std::vector<ScriptInstruction> mInstructions;
};

// Runs only in a single-player game and on the host; the owner decides that.
class ScriptEngine {
public:
    // The events and opcodes by name, as ScriptEngine::GameStart and the like.
    using enum scriptcode::Event;
    using enum scriptcode::Opcode;
    static constexpr int kEventTypeCount = scriptcode::kEventCount;
    static constexpr int kActionCount = kScriptActionCount;
    static constexpr float kPeriodicInterval = 3.0f;
    static constexpr int kLocalCount = 300;
    // Bounds on what a world file and a running program may ask for.
    static constexpr size_t kMaxTextLength = 65535;
    static constexpr size_t kMaxStackDepth = 65536;
    static constexpr int64_t kMaxInstructionsPerTask = 1000000;
    static constexpr int kMaxTasksPerTick = 10000;
    static constexpr size_t kMaxHeldOrders = 65536;

    // Parameter counts of the event types.
    static int EventParameterCount(int32_t eventType);
    // Argument count and result kind (0 none, 1 integer, 2 float, 3 text) of an action 0-79.
    static int ActionArgumentCount(int32_t action);
    static int ActionResultKind(int32_t action);

    // The scripts of the given battle; the first form's battle is the one the program runs.
    ScriptEngine();
    explicit ScriptEngine(BattleParts& battle);
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    virtual ~ScriptEngine();

    // Reads the world file's script layers; each check failing refuses the whole layer with one
    // log line and leaves no programs. A group that is not negative is bound to the mission.
    bool Load(std::FILE* file, int32_t scriptParameter);
    bool Load(std::istream& in, int32_t scriptParameter);
    // Programs, globals, tables, tasks and timers go; the clocks start again.
    void Clear();
    // Each active object's and each template's table from its script group; then the group
    // tables go.
    void BindObjectPrograms();
    void BindObjectEvents(GameObject& object) const;

    // Appends the task; the engine owns it from here on. Null is ignored.
    void QueueTask(std::unique_ptr<ScriptTask> task);
    // A task without parameters for the mission's program of the event and for each active
    // object's, then a tick of 0 s so that they run at once. The battle's start first gives the
    // held orders, in the order they were given.
    void FireEvent0();
    void FireEvent10() { FireEvent(MissionLoaded); }
    void FireEvent11() { FireEvent(TimeLimitReached); }
    // Advances the script clock by dt seconds, queues the periodic and timer events that fall
    // due, then runs the queue.
    void Tick(float dt);

    // The mission's program bound to the event type; -1 for none.
    int32_t GetEventEntry(int32_t eventType) const;
    void SetEventEntry(int32_t eventType, int32_t programIndex);
    void ClearEventTable() { mEventTable.reset(); }

    // A new timer interval milliseconds from now on the script clock; returns its id.
    int32_t SetTimer(int32_t interval);
    // False when no timer has the id.
    bool KillTimer(int32_t id);

    // Clear, and the locals and the value stack emptied as well.
    void Reset();

    // The saved-game part: globals (integers and floats), timers, last timer id and clocks.
    bool WriteState(std::ostream& out) const;
    // All or nothing; the saved timers replace those set meanwhile. A count or field beyond
    // the bytes left is a read error.
    bool ReadState(std::istream& in);

    float GetElapsedTime() const { return mElapsedTime; }
    float GetPeriodicAccumulator() const { return mPeriodicAccumulator; }
    int32_t GetLastTimerId() const { return mLastTimerId; }
    size_t GetQueuedTaskCount() const { return mTasks.size(); }
    const std::vector<HeldOrder>& GetHeldOrders() const { return mHeldOrders; }
    const std::list<ScriptTimer>& GetTimers() const { return mTimers; }
    int32_t GetProgramCount() const { return int32_t(mPrograms.size()); }
    const ScriptProgram* GetProgram(int32_t index) const;
    const std::vector<ScriptValue>& GetGlobals() const { return mGlobals; }
    const ScriptValue& GetLocal(int index) const { return mLocals[size_t(index)]; }
    size_t GetStackDepth() const { return mStack.size(); }
    // The battle whose objects, rules and arbiter the programs read and order.
    BattleParts& GetBattle() const { return mBattle; }

    int32_t mNextObjectiveId = 0;

protected:
    // Runs one program.
    virtual void Execute(const ScriptTask& task);

private:
    // The actions' handlers give orders through OrderPlatoon.
    friend struct ScriptActionHandlers;

    template <typename Source>
    bool LoadFrom(Source& source, int32_t scriptParameter);
    template <typename Source>
    bool ReadLayer(Source& source);
    void FireEvent(int32_t eventType);
    // One task for the mission's program of the event and one for each active object bound to
    // it; the parameters of an object's task come from parameters(object).
    template <typename Parameters>
    void QueueForEvent(int32_t eventType, const std::array<uint32_t, 3>& global, Parameters parameters);
    // False ends the program.
    bool Step(const ScriptProgram& program, int32_t& next);
    bool PopValue(ScriptValue& out);
    bool PushValue(ScriptValue value);
    bool BinaryOperator(int32_t opcode);
    // Locals or globals[a + i], null when outside (a log line).
    ScriptValue* Slot(bool global, int32_t base, int32_t index);
    // Pops the action's arguments, runs its handler from the table of actions and pushes its result.
    bool ScriptAction(int32_t action);
    // An order for the platoon's controller. MissionLoaded programs run while the mission's
    // objects are read, before the platoons have controllers: their orders are held until the
    // battle starts.
    void OrderPlatoon(const Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b);
    void GiveHeldOrders();
    void Fail(const char* text) const;

    BattleParts& mBattle;
    std::vector<int32_t> mGroupStart;
    std::vector<int32_t> mGroupCount;
    std::vector<ScriptValue> mGlobals;
    // Shared so that a program keeps running over a Clear from one of its own actions.
    std::vector<std::shared_ptr<const ScriptProgram>> mPrograms;
    // Created on first use; null reads as every entry -1.
    std::unique_ptr<std::array<int32_t, kEventTypeCount>> mEventTable;
    std::list<ScriptTimer> mTimers;
    int32_t mLastTimerId = -1;
    float mPeriodicAccumulator = 0.0f;
    float mElapsedTime = 0.0f;
    std::deque<std::unique_ptr<ScriptTask>> mTasks;
    std::vector<HeldOrder> mHeldOrders;
    std::array<ScriptValue, kLocalCount> mLocals;
    std::vector<ScriptValue> mStack;
    // A task runs the queue only from the outermost tick: a program's action never runs another.
    bool mRunning = false;
    int32_t mRunningProgram = -1;
};
