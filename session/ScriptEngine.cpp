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

namespace {

constexpr int32_t kMaxLocals = 300;

// The world file's bytes with the count of those left, for the checks before anything is kept.
class ScriptLayerInput {
public:
    explicit ScriptLayerInput(std::FILE* file) : mFile(file)
    {
        const long here = std::ftell(file);
        if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            std::fseek(file, here, SEEK_SET);
            mLeft = end > here ? uint64_t(end - here) : 0;
        }
    }
    bool Int(int32_t& value)
    {
        unsigned char bytes[4];
        if (mLeft < 4 || std::fread(bytes, 1, 4, mFile) != 4)
            return false;
        mLeft -= 4;
        value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24);
        return true;
    }
    // A count of items of at least itemBytes each that the bytes left can hold.
    bool Count(int32_t& value, uint64_t itemBytes)
    {
        return Int(value) && value >= 0 && uint64_t(value) * itemBytes <= mLeft;
    }
    bool Skip(uint64_t count)
    {
        if (count > mLeft || std::fseek(mFile, long(count), SEEK_CUR) != 0)
            return false;
        mLeft -= count;
        return true;
    }

private:
    std::FILE* mFile;
    uint64_t mLeft = 0;
};

bool Refuse(const char* what, int32_t value)
{
    gDebugLog << "ScriptEngine::Load: " << what << " " << value << '\n';
    gDebugLog.Flush();
    return false;
}

// One program after its event type: locals, then instructions with their operands.
bool SkipProgramBody(ScriptLayerInput& in, int32_t globals)
{
    int32_t locals = 0;
    if (!in.Count(locals, 4) || locals > kMaxLocals)
        return Refuse("bad local count", locals);
    for (int32_t i = 0; i < locals; ++i) {
        int32_t type = 0;
        if (!in.Int(type))
            return Refuse("cut in the local types of a program with locals", locals);
    }
    int32_t instructions = 0;
    if (!in.Count(instructions, 4))
        return Refuse("bad instruction count", instructions);
    for (int32_t i = 0; i < instructions; ++i) {
        int32_t opcode = 0;
        if (!in.Int(opcode))
            return Refuse("cut at instruction", i);
        int32_t operand = 0;
        switch (opcode) {
        case 2: // a float
            if (!in.Int(operand))
                return Refuse("cut at instruction", i);
            break;
        case 3: { // a text of n bytes
            int32_t length = 0;
            if (!in.Count(length, 1) || !in.Skip(uint64_t(length)))
                return Refuse("bad text length", length);
            break;
        }
        case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13:
        case 18: case 19: case 20: case 21:
            if (!in.Int(operand))
                return Refuse("cut at instruction", i);
            if ((opcode == 11 || opcode == 12) && (operand < 0 || operand > instructions))
                return Refuse("jump outside its program to", operand);
            if ((opcode == 4 || opcode == 5 || opcode == 6 || opcode == 18 || opcode == 19) &&
                (operand < 0 || operand >= kMaxLocals))
                return Refuse("no local", operand);
            if ((opcode == 7 || opcode == 8 || opcode == 9 || opcode == 20 || opcode == 21) &&
                (operand < 0 || operand >= globals))
                return Refuse("no global", operand);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool ScriptEngine::Load(std::FILE* file, int32_t group)
{
    Reset();
    mGlobalTypes.clear();
    mGroupStart.clear();
    mGroupCount.clear();
    mProgramEventTypes.clear();
    if (file == nullptr)
        return false;
    ScriptLayerInput in(file);
    int32_t globals = 0;
    if (!in.Count(globals, 4))
        return Refuse("bad global count", globals);
    std::vector<int32_t> globalTypes(size_t(globals), 0);
    for (int32_t& type : globalTypes)
        if (!in.Int(type))
            return Refuse("cut in the globals", globals);
    int32_t groups = 0;
    int32_t programs = 0;
    // A group holds its count; a program at least its event type and two counts.
    if (!in.Count(groups, 4))
        return Refuse("bad group count", groups);
    if (!in.Count(programs, 12))
        return Refuse("bad program count", programs);
    std::vector<int32_t> starts;
    std::vector<int32_t> counts;
    std::vector<int32_t> eventTypes;
    for (int32_t g = 0; g < groups; ++g) {
        int32_t count = 0;
        if (!in.Count(count, 12) || count > programs - int32_t(eventTypes.size()))
            return Refuse("bad program count in group", g);
        starts.push_back(int32_t(eventTypes.size()));
        counts.push_back(count);
        for (int32_t p = 0; p < count; ++p) {
            int32_t eventType = 0;
            if (!in.Int(eventType) || eventType < 0 || eventType >= kEventTypeCount)
                return Refuse("bad event type in group", g);
            if (!SkipProgramBody(in, globals))
                return false;
            eventTypes.push_back(eventType);
        }
    }
    if (int32_t(eventTypes.size()) != programs)
        return Refuse("the groups do not hold all programs:", programs);
    mGlobalTypes = std::move(globalTypes);
    mGroupStart = std::move(starts);
    mGroupCount = std::move(counts);
    mProgramEventTypes = std::move(eventTypes);
    ClearEventTable();
    if (group >= 0 && group < GetGroupCount()) {
        const int32_t first = mGroupStart[size_t(group)];
        for (int32_t p = first; p < first + mGroupCount[size_t(group)]; ++p)
            SetEventEntry(mProgramEventTypes[size_t(p)], p);
    }
    return true;
}
