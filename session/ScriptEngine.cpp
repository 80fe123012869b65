#include "session/ScriptEngine.h"

#include <cmath>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"

void ScriptEngine::QueueTask(std::unique_ptr<ScriptTask> task)
{
    if (task != nullptr)
        mTasks.push_back(std::move(task));
}

void ScriptEngine::FireEvent(int32_t eventType)
{
    QueueForEvent(eventType, {}, [](const GameObject&) { return std::array<uint32_t, 3>{}; });
    Tick(0.0f);
}

template <typename Parameters>
void ScriptEngine::QueueForEvent(int32_t eventType, const std::array<uint32_t, 3>& global, Parameters parameters)
{
    if (const int32_t entry = GetEventEntry(eventType); entry >= 0)
        QueueTask(std::make_unique<ScriptTask>(ScriptTask{entry, global}));
    ObjectManager* objects = gGameApp.mObjectManager.get();
    if (objects == nullptr)
        return;
    objects->GetObjectRegistry().ForEach([&](GameObject* object) {
        const int32_t entry = object->GetScriptEntry(eventType);
        if (object->mActive && entry >= 0)
            QueueTask(std::make_unique<ScriptTask>(ScriptTask{entry, parameters(*object)}));
    });
}

void ScriptEngine::Tick(float dt)
{
    // One bad frame time must not stop the script clock for the rest of the mission.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    mPeriodicAccumulator += dt;
    mElapsedTime += dt;
    const auto unitAndOwner = [](const GameObject& object) {
        return std::array<uint32_t, 3>{object.mUnitId, uint32_t(object.mOwner), 0};
    };
    if (mPeriodicAccumulator >= kPeriodicInterval) {
        // What is kept is the fraction of a period, not the overshoot itself.
        const float periods = mPeriodicAccumulator / kPeriodicInterval;
        mPeriodicAccumulator = periods - std::floor(periods);
        QueueForEvent(Periodic, {}, unitAndOwner);
    }
    while (!mTimers.empty() && !(mTimers.front().mFireTime > mElapsedTime)) {
        const uint32_t id = uint32_t(mTimers.front().mId);
        mTimers.pop_front();
        QueueForEvent(TimerExpired, {id, 0, 0}, [id](const GameObject&) { return std::array<uint32_t, 3>{id, 0, 0}; });
    }
    // Tasks queued by the running ones join this pass. Each leaves the queue before it runs, so
    // a program that resets the engine frees nothing under itself.
    while (!mTasks.empty()) {
        const std::unique_ptr<ScriptTask> task = std::move(mTasks.front());
        mTasks.pop_front();
        Execute(*task);
    }
}

int32_t ScriptEngine::GetEventEntry(int32_t eventType) const
{
    if (mEventTable == nullptr || eventType < 0 || eventType >= kEventTypeCount)
        return -1;
    return (*mEventTable)[size_t(eventType)];
}

void ScriptEngine::SetEventEntry(int32_t eventType, int32_t programIndex)
{
    if (eventType < 0 || eventType >= kEventTypeCount) {
        gDebugLog << "ScriptEngine: no event type " << eventType << '\n';
        gDebugLog.Flush();
        return;
    }
    if (mEventTable == nullptr) {
        mEventTable = std::make_unique<std::array<int32_t, kEventTypeCount>>();
        mEventTable->fill(-1);
    }
    (*mEventTable)[size_t(eventType)] = programIndex;
}

int32_t ScriptEngine::SetTimer(int32_t interval)
{
    ScriptTimer timer;
    // Wraps instead of overflowing after 2^31 timers.
    mLastTimerId = int32_t(uint32_t(mLastTimerId) + 1u);
    timer.mId = mLastTimerId;
    timer.mInterval = interval;
    timer.mFireTime = mElapsedTime + float(interval) * 0.001f;
    // Before the first later timer: equal fire times keep the order they were set in.
    auto place = mTimers.begin();
    while (place != mTimers.end() && !(place->mFireTime > timer.mFireTime))
        ++place;
    mTimers.insert(place, timer);
    return timer.mId;
}

bool ScriptEngine::KillTimer(int32_t id)
{
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        if (it->mId == id) {
            mTimers.erase(it);
            return true;
        }
    }
    return false;
}

void ScriptEngine::Reset()
{
    mEventTable.reset();
    mTimers.clear();
    mTasks.clear();
    mLastTimerId = -1;
    mPeriodicAccumulator = 0.0f;
    mElapsedTime = 0.0f;
}

void ScriptEngine::Execute(const ScriptTask& task)
{
    gDebugLog << "ScriptEngine: no program " << task.mProgramIndex << " to run" << '\n';
    gDebugLog.Flush();
}
