// The mission script machine: its task queue, event entry points, script clock and timers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <vector>

// A program waiting to run, with the parameters of its event.
struct ScriptTask {
    int32_t mProgramIndex = -1;
    std::array<uint32_t, 3> mParameters{};
};

// A pending script timer: fires when the script clock reaches its fire time.
struct ScriptTimer {
    int32_t mId = 0;
    int32_t mInterval = 0; // milliseconds, as the script gave it
    float mFireTime = 0.0f;
};

// Runs only in a single-player game and on the host; the owner decides that.
class ScriptEngine {
public:
    enum ScriptEventType : int32_t {
        GameStart = 0,
        Periodic = 1,
        TimerExpired = 2,
        PlatoonContact = 3,
        UnusedEvent4 = 4,
        ObjectDamaged = 5,
        ObjectDestroyed = 6,
        OrderFinished = 7,
        VehicleControllerEvent = 8,
        EnemyForceEvent = 9,
        MissionLoaded = 10,
        TimeLimitReached = 11,
    };
    static constexpr int kEventTypeCount = 12;
    static constexpr float kPeriodicInterval = 3.0f;

    ScriptEngine() = default;
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    virtual ~ScriptEngine() = default;

    // Appends the task; the engine owns it from here on. Null is ignored.
    void QueueTask(std::unique_ptr<ScriptTask> task);
    // A task without parameters for the mission's program of the event and for each active
    // object's, then a tick of 0 s so that they run at once.
    void FireEvent0() { FireEvent(GameStart); }
    void FireEvent10() { FireEvent(MissionLoaded); }
    void FireEvent11() { FireEvent(TimeLimitReached); }
    // Advances the script clock by dt seconds, queues the periodic and timer events that fall
    // due, then runs the queue until it is empty.
    void Tick(float dt);

    // The mission's program bound to the event type; -1 for none.
    int32_t GetEventEntry(int32_t eventType) const;
    void SetEventEntry(int32_t eventType, int32_t programIndex);
    void ClearEventTable() { mEventTable.reset(); }

    // A new timer interval milliseconds from now on the script clock; returns its id.
    int32_t SetTimer(int32_t interval);
    // False when no timer has the id.
    bool KillTimer(int32_t id);

    // Drops every queued task and timer and restarts the clocks.
    void Reset();

    // Clears the engine, then reads the world file's script layers, checking every count, index
    // and jump; the programs of group (when not negative) are bound to the mission's event table.
    // False (logged) for a malformed or cut layer.
    bool Load(std::FILE* file, int32_t group);
    int32_t GetProgramCount() const { return int32_t(mProgramEventTypes.size()); }
    int32_t GetGroupCount() const { return int32_t(mGroupStart.size()); }
    // The event type a program was compiled for; -1 outside the programs.
    int32_t GetProgramEventType(int32_t program) const
    {
        return program >= 0 && size_t(program) < mProgramEventTypes.size() ? mProgramEventTypes[size_t(program)] : -1;
    }

    float GetElapsedTime() const { return mElapsedTime; }
    float GetPeriodicAccumulator() const { return mPeriodicAccumulator; }
    int32_t GetLastTimerId() const { return mLastTimerId; }
    size_t GetQueuedTaskCount() const { return mTasks.size(); }
    const std::list<ScriptTimer>& GetTimers() const { return mTimers; }

protected:
    // Runs one program. No programs are loaded yet, so every task names an unknown one.
    virtual void Execute(const ScriptTask& task);

private:
    void FireEvent(int32_t eventType);
    // One task for the mission's program of the event and one for each active object bound to
    // it; the parameters of an object's task come from parameters(object).
    template <typename Parameters>
    void QueueForEvent(int32_t eventType, const std::array<uint32_t, 3>& global, Parameters parameters);

    // Created on first use; null reads as every entry -1.
    std::unique_ptr<std::array<int32_t, kEventTypeCount>> mEventTable;
    std::list<ScriptTimer> mTimers;
    int32_t mLastTimerId = -1;
    float mPeriodicAccumulator = 0.0f;
    float mElapsedTime = 0.0f;
    std::deque<std::unique_ptr<ScriptTask>> mTasks;
    // From the script layers: each global's type, each group's first program and count, and each
    // program's event type.
    std::vector<int32_t> mGlobalTypes;
    std::vector<int32_t> mGroupStart;
    std::vector<int32_t> mGroupCount;
    std::vector<int32_t> mProgramEventTypes;
};
