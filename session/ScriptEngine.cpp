/*
 * Reads event programs from a world file layer, checks them, binds them to the mission and its
 * objects, and runs them on a small stack machine driven by a script clock. Load replaces whatever
 * was held before; binding the objects has to come after it and works once per load, since it
 * drops the group tables. Events, periods and expired timers only put tasks in a queue, and Tick
 * drains that queue through Execute and Step. Programs share one set of globals, one set of locals
 * and one value stack. Saved state holds values without their types, so the matching layer must be
 * loaded before ReadState.
 */
#include "session/ScriptEngine.h"

#include <bit>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"

namespace {

// Smallest program: event type, local count, instruction count.
constexpr int64_t kMinProgramBytes = 12;

void LogLine(const std::string& text)
{
    gDebugLog << text.c_str() << '\n';
    gDebugLog.Flush();
}

// The bytes of the layer, counted against what the file still holds.
class FileLayerSource {
public:
    // Measures from the current position to the end and seeks back, so reading starts where the
    // caller left the file. If the position or the end cannot be found, mLeft keeps its huge start
    // value and only fread itself limits the reads.
    explicit FileLayerSource(std::FILE* file) : mFile(file)
    {
        const long here = std::ftell(file);
        if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            if (end >= here)
                mLeft = end - here;
        }
        if (here >= 0)
            std::fseek(file, here, SEEK_SET);
    }
    bool Read(void* into, size_t count)
    {
        // The remainder is tested first, so a request that is too long consumes nothing. mLeft
        // drops only after a full read.
        if (int64_t(count) > mLeft || std::fread(into, 1, count, mFile) != count)
            return false;
        mLeft -= int64_t(count);
        return true;
    }
    int64_t Left() const { return mLeft; }

private:
    std::FILE* mFile;
    int64_t mLeft = std::numeric_limits<int64_t>::max();
};

class StreamLayerSource {
public:
    explicit StreamLayerSource(std::istream& in) : mIn(in)
    {
        // A negative result means the length is unknown; mLeft then stays at its maximum and a
        // short read is caught by the stream instead.
        const long long left = BinaryStream::BytesLeft(in);
        if (left >= 0)
            mLeft = left;
    }
    bool Read(void* into, size_t count)
    {
        if (int64_t(count) > mLeft || !mIn.read(static_cast<char*>(into), std::streamsize(count)))
            return false;
        mLeft -= int64_t(count);
        return true;
    }
    int64_t Left() const { return mLeft; }

private:
    std::istream& mIn;
    int64_t mLeft = std::numeric_limits<int64_t>::max();
};

// Builds the number from little-endian bytes whatever the host's byte order: 01 02 00 00 gives 1 +
// 2 * 256 = 513. The shifts are done unsigned, so a high top byte does not overflow a signed
// value. On failure value is left untouched.
template <typename Source>
bool ReadI32(Source& source, int32_t& value)
{
    unsigned char bytes[4];
    if (!source.Read(bytes, 4))
        return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

// A count that is not negative and whose items of itemBytes each fit in what is left.
template <typename Source>
bool CountFits(const Source& source, int32_t count, int64_t itemBytes)
{
    // The product is taken in 64 bits, so even the largest count times 12 cannot overflow. Testing
    // before a resize keeps a bogus count from asking for gigabytes when the length of the source
    // is known.
    return count >= 0 && int64_t(count) * itemBytes <= source.Left();
}

// Keeps the low 32 bits, so integer arithmetic wraps: 2147483647 + 1 arrives as 2147483648 and
// becomes -2147483648. Two 32-bit operands cannot overflow the 64-bit sum, difference or product
// passed in.
int32_t Wrap(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

} // namespace

// ---- Tables ----

int ScriptEngine::EventParameterCount(int32_t eventType)
{
    const scriptcode::EventInfo* event = scriptcode::FindEvent(eventType);
    return event != nullptr ? event->mParameterCount : 0;
}

// ---- Life ----

ScriptEngine::ScriptEngine() : ScriptEngine(CurrentBattle()) {}

// Only a reference is kept, so the battle must outlive the engine.
ScriptEngine::ScriptEngine(BattleParts& battle) : mBattle(battle) {}
ScriptEngine::~ScriptEngine() = default;

// A program's own action may end up here, so the stack, the locals and mRunning are left alone:
// the running program carries on, and an outer Tick still owns the queue, now empty. A later
// access to a global then fails in Slot, as there are none left.
void ScriptEngine::Clear()
{
    mGroupStart.clear();
    mGroupCount.clear();
    mGlobals.clear();
    mPrograms.clear();
    mEventTable.reset();
    mTimers.clear();
    mTasks.clear();
    mHeldOrders.clear();
    mLastTimerId = -1;
    mPeriodicAccumulator = 0.0f;
    mElapsedTime = 0.0f;
    mNextObjectiveId = 0;
}

void ScriptEngine::Reset()
{
    Clear();
    mStack.clear();
    for (ScriptValue& local : mLocals)
        local.SetNone();
}

const ScriptProgram* ScriptEngine::GetProgram(int32_t index) const
{
    return index >= 0 && size_t(index) < mPrograms.size() ? mPrograms[size_t(index)].get() : nullptr;
}

// ---- Loading ----

bool ScriptEngine::Load(std::FILE* file, int32_t scriptParameter)
{
    if (file == nullptr)
        return false;
    FileLayerSource source(file);
    return LoadFrom(source, scriptParameter);
}

bool ScriptEngine::Load(std::istream& in, int32_t scriptParameter)
{
    StreamLayerSource source(in);
    return LoadFrom(source, scriptParameter);
}

// Clears before reading and again after a refusal, so a layer that breaks off halfway leaves no
// programs behind. The previous layer is gone either way.
template <typename Source>
bool ScriptEngine::LoadFrom(Source& source, int32_t scriptParameter)
{
    Clear();
    if (!ReadLayer(source)) {
        Clear();
        return false;
    }
    ClearEventTable();
    // A negative or too large group number is no error: the layer loads and the mission simply has
    // no programs of its own.
    if (scriptParameter >= 0 && size_t(scriptParameter) < mGroupStart.size()) {
        // Groups lie one after another in mPrograms. Counts of 2, 0 and 3 give starts 0, 2 and 2,
        // so group 2 binds programs 2, 3 and 4. If two programs of a group have the same event
        // type, the later one wins.
        const int32_t first = mGroupStart[size_t(scriptParameter)];
        for (int32_t i = 0; i < mGroupCount[size_t(scriptParameter)]; ++i)
            SetEventEntry(mPrograms[size_t(first + i)]->mEventType, first + i);
    }
    return true;
}

// The layer is the global count and types, the group count, the total program count, then for each
// group its count followed by its programs. A refusal returns at once with the tables partly
// filled; LoadFrom empties them.
template <typename Source>
bool ScriptEngine::ReadLayer(Source& source)
{
    auto refuse = [](const std::string& why) {
        LogLine("ScriptEngine::Load: script layer refused: " + why);
        return false;
    };
    int32_t globalCount = 0;
    // Each global takes 4 bytes in the layer, its type alone; the values start at their defaults.
    if (!ReadI32(source, globalCount) || !CountFits(source, globalCount, 4))
        return refuse("bad global count");
    mGlobals.resize(size_t(globalCount));
    for (ScriptValue& global : mGlobals) {
        int32_t type = 0;
        if (!ReadI32(source, type))
            return refuse("short global types");
        if (scriptcode::FindValueType(type) == nullptr)
            return refuse("bad global type " + std::to_string(type));
        global.mType = type;
    }
    int32_t groupCount = 0;
    int32_t programCount = 0;
    // Every group has at least its own 4-byte count, which gives the smallest size to test
    // against.
    if (!ReadI32(source, groupCount) || !CountFits(source, groupCount, 4))
        return refuse("bad group count");
    if (!ReadI32(source, programCount) || !CountFits(source, programCount, kMinProgramBytes))
        return refuse("bad program count");
    mGroupStart.reserve(size_t(groupCount));
    mGroupCount.reserve(size_t(groupCount));
    mPrograms.reserve(size_t(programCount));
    for (int32_t group = 0; group < groupCount; ++group) {
        int32_t count = 0;
        // Compares with what is still to come: with 5 programs announced and 3 read, a group of 3
        // is refused because only 2 remain. This keeps every start plus offset inside mPrograms,
        // which the binding code indexes without a test.
        if (!ReadI32(source, count) || count < 0 || count > programCount - int32_t(mPrograms.size()))
            return refuse("group counts do not add up to the program count");
        mGroupStart.push_back(int32_t(mPrograms.size()));
        mGroupCount.push_back(count);
        for (int32_t p = 0; p < count; ++p) {
            auto program = std::make_shared<ScriptProgram>();
            int32_t localCount = 0;
            int32_t instructionCount = 0;
            if (!ReadI32(source, program->mEventType))
                return refuse("short program");
            if (scriptcode::FindEvent(program->mEventType) == nullptr)
                return refuse("bad event type " + std::to_string(program->mEventType));
            if (!ReadI32(source, localCount) || !CountFits(source, localCount, 4))
                return refuse("bad local count");
            // Execute writes the declared types into the fixed array of locals without a bounds
            // test and relies on this limit.
            if (localCount > kLocalCount)
                return refuse("more than 300 locals");
            program->mLocalTypes.resize(size_t(localCount));
            for (int32_t& type : program->mLocalTypes) {
                if (!ReadI32(source, type))
                    return refuse("short local types");
                if (scriptcode::FindValueType(type) == nullptr)
                    return refuse("bad local type " + std::to_string(type));
            }
            if (!ReadI32(source, instructionCount) || !CountFits(source, instructionCount, 4))
                return refuse("bad instruction count");
            program->mInstructions.resize(size_t(instructionCount));
            for (ScriptInstruction& instruction : program->mInstructions) {
                if (!ReadI32(source, instruction.mOpcode))
                    return refuse("short instructions");
                // The opcode decides whether an operand follows and of what kind. Taking the wrong
                // kind would shift the reading of everything after it. Fields that are not read
                // keep their defaults, so mInt is 0 for an opcode without an integer operand.
                switch (scriptcode::OperandOf(instruction.mOpcode)) {
                case ScriptValue::kInteger:
                    if (!ReadI32(source, instruction.mInt))
                        return refuse("short instructions");
                    break;
                case ScriptValue::kFloat: {
                    int32_t bits = 0;
                    if (!ReadI32(source, bits))
                        return refuse("short instructions");
                    // The 4 bytes are the float's bit pattern, not a number to convert: 00 00 80
                    // 3F is read as 0x3F800000 and becomes 1.0.
                    instruction.mFloat = std::bit_cast<float>(bits);
                    break;
                }
                case ScriptValue::kText: {
                    int32_t length = 0;
                    // CountFits has already turned down a negative length when the cast to size_t
                    // is made; otherwise -1 would become a huge size.
                    if (!ReadI32(source, length) || !CountFits(source, length, 1) || size_t(length) > kMaxTextLength)
                        return refuse("bad text length");
                    instruction.mText.resize(size_t(length));
                    if (length > 0 && !source.Read(instruction.mText.data(), size_t(length)))
                        return refuse("short text");
                    break;
                }
                case ScriptValue::kNone: break;
                }
                const int32_t a = instruction.mInt;
                switch (instruction.mOpcode) {
                case scriptcode::Jump:
                case scriptcode::JumpIfFalse:
                    // A target equal to the instruction count is allowed: it is the position just
                    // past the last instruction, where Execute's loop ends the program normally.
                    if (a < 0 || a > instructionCount)
                        return refuse("jump target " + std::to_string(a) + " outside the program");
                    break;
                // Only the direct forms can be checked here. The indexed forms add an index known
                // at run time, so Slot checks those. The limit is the full 300 slots, not the
                // number of locals the program declares.
                case scriptcode::LoadLocal:
                case scriptcode::StoreLocal:
                    if (a < 0 || a >= kLocalCount)
                        return refuse("local " + std::to_string(a) + " out of range");
                    break;
                case scriptcode::LoadGlobal:
                case scriptcode::StoreGlobal:
                    if (a < 0 || a >= globalCount)
                        return refuse("global " + std::to_string(a) + " out of range");
                    break;
                default: break;
                }
            }
            mPrograms.push_back(std::move(program));
        }
    }
    // The test inside the loop catches groups that hold too many programs; this one catches a
    // total that falls short.
    if (int32_t(mPrograms.size()) != programCount)
        return refuse("group counts do not add up to the program count");
    return true;
}

// ---- Binding ----

void ScriptEngine::BindObjectEvents(GameObject& object) const
{
    // Emptied first, so an object whose group number is out of range ends up with no entries
    // rather than with old ones.
    object.ClearScriptEntries();
    const int32_t group = object.mWorldRef;
    if (group < 0 || size_t(group) >= mGroupStart.size())
        return;
    const int32_t first = mGroupStart[size_t(group)];
    for (int32_t i = 0; i < mGroupCount[size_t(group)]; ++i)
        object.SetScriptEntry(mPrograms[size_t(first + i)]->mEventType, first + i);
}

// Inactive objects are passed over, while templates are bound whether active or not. The mission's
// own binding is not affected, as it was copied into the event table during the load.
void ScriptEngine::BindObjectPrograms()
{
    if (ObjectManager* objects = mBattle.Objects()) {
        objects->GetObjectRegistry().ForEach([this](GameObject* object) {
            if (object->mActive)
                BindObjectEvents(*object);
        });
        for (int i = 0; i < objects->GetTemplateCount(); ++i)
            if (GameObject* templateObject = objects->GetTemplate(i))
                BindObjectEvents(*templateObject);
    }
    // From here on BindObjectEvents finds no groups and would only clear an object's entries, so
    // objects that need binding must exist before this call.
    mGroupStart.clear();
    mGroupCount.clear();
}

// ---- Events and the clock ----

void ScriptEngine::QueueTask(std::unique_ptr<ScriptTask> task)
{
    if (task != nullptr)
        mTasks.push_back(std::move(task));
}

void ScriptEngine::FireEvent0()
{
    // Comes before the event so that orders given by GameStart programs follow the held ones.
    GiveHeldOrders();
    FireEvent(GameStart);
}

// When called from a running program, the inner Tick only queues and the tasks run later in the
// outer pass. A timer already due, such as one set for 0 ms, is queued by this tick too, behind
// the event's own tasks.
void ScriptEngine::FireEvent(int32_t eventType)
{
    QueueForEvent(eventType, {}, [](const GameObject&) { return std::array<uint32_t, 3>{}; });
    Tick(0.0f);
}

// The mission's task goes in ahead of the objects' tasks. Parameters are read from each object
// now, so a change made before the task runs does not show in them.
template <typename Parameters>
void ScriptEngine::QueueForEvent(int32_t eventType, const std::array<uint32_t, 3>& global, Parameters parameters)
{
    if (const int32_t entry = GetEventEntry(eventType); entry >= 0)
        QueueTask(std::make_unique<ScriptTask>(ScriptTask{entry, global}));
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return;
    objects->GetObjectRegistry().ForEach([&](GameObject* object) {
        const int32_t entry = object->GetScriptEntry(eventType);
        if (object->mActive && entry >= 0)
            QueueTask(std::make_unique<ScriptTask>(ScriptTask{entry, parameters(*object)}));
    });
}

// Works in a fixed order: advance the clocks, queue the periodic event, queue expired timers, run
// tasks. A timer set by a task therefore fires in a later tick at the earliest, even with an
// interval of 0.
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
    // One Periodic event is queued however many periods have passed. At 7 s there are 2.33
    // periods: one event, and 0.33 is kept. At 3.3 s 0.1 is kept, where the overshoot would be
    // 0.3.
    if (mPeriodicAccumulator >= kPeriodicInterval) {
        // What is kept is the fraction of a period, not the overshoot itself.
        const float periods = mPeriodicAccumulator / kPeriodicInterval;
        mPeriodicAccumulator = periods - std::floor(periods);
        QueueForEvent(Periodic, {}, unitAndOwner);
    }
    // The list is sorted by fire time, so looking at the front is enough. The negated comparison
    // fires a timer that is due exactly now, and one whose time is not a number, which could
    // otherwise block those behind it.
    while (!mTimers.empty() && !(mTimers.front().mFireTime > mElapsedTime)) {
        const uint32_t id = uint32_t(mTimers.front().mId);
        mTimers.pop_front();
        // The timer is already off the list and is not set again, so it fires once. The mission
        // and every active object with a TimerExpired program get the id as first parameter and
        // can tell by it whose timer it was.
        QueueForEvent(TimerExpired, {id, 0, 0}, [id](const GameObject&) { return std::array<uint32_t, 3>{id, 0, 0}; });
    }
    // A tick from inside a program's action stops here: its clock advance and queued events count,
    // but the outer loop runs the tasks, so programs never nest on the shared stack and locals.
    if (mRunning)
        return;
    mRunning = true;
    // Tasks queued by the running ones join this pass, up to the budget; the rest wait for the
    // next tick. Each leaves the queue before it runs, so a program that resets the engine frees
    // nothing under itself.
    int ran = 0;
    while (!mTasks.empty()) {
        // Tested before a task is taken, so the one that exceeds the budget stays at the head of
        // the queue and keeps its turn.
        if (ran == kMaxTasksPerTick) {
            LogLine("ScriptEngine: more than " + std::to_string(kMaxTasksPerTick) + " tasks in one tick, " +
                    std::to_string(mTasks.size()) + " wait for the next");
            break;
        }
        const std::unique_ptr<ScriptTask> task = std::move(mTasks.front());
        mTasks.pop_front();
        Execute(*task);
        ++ran;
    }
    mRunning = false;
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
    // Filled with -1 because 0 is a valid program index and a fresh array would bind every event
    // to program 0.
    if (mEventTable == nullptr) {
        mEventTable = std::make_unique<std::array<int32_t, kEventTypeCount>>();
        mEventTable->fill(-1);
    }
    (*mEventTable)[size_t(eventType)] = programIndex;
}

// The first id after a Clear is 0. An interval of 0 or less gives a fire time that is not in the
// future, so the timer is due at the next tick.
int32_t ScriptEngine::SetTimer(int32_t interval)
{
    ScriptTimer timer;
    // Wraps instead of overflowing after 2^31 timers.
    mLastTimerId = int32_t(uint32_t(mLastTimerId) + 1u);
    timer.mId = mLastTimerId;
    timer.mInterval = interval;
    // Milliseconds to seconds on the script clock: 1500 set at 10.0 s fires at 11.5 s.
    timer.mFireTime = mElapsedTime + float(interval) * 0.001f;
    // Before the first later timer: equal fire times keep the order they were set in.
    auto place = mTimers.begin();
    while (place != mTimers.end() && !(place->mFireTime > timer.mFireTime))
        ++place;
    mTimers.insert(place, timer);
    return timer.mId;
}

// Reaches pending timers only. Once Tick has taken a timer off the list its tasks are queued; they
// still run, and this returns false.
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

// ---- Running ----

void ScriptEngine::Fail(const char* text) const
{
    // Only logs. The program ends because the caller then returns false, which travels up through
    // Step to Execute.
    gDebugLog << "ScriptEngine: program " << mRunningProgram << ": " << text << '\n';
    gDebugLog.Flush();
}

void ScriptEngine::Execute(const ScriptTask& task)
{
    // Objects keep their entries over a Clear, so a task can name a program that is no longer
    // there.
    if (task.mProgramIndex < 0 || size_t(task.mProgramIndex) >= mPrograms.size()) {
        gDebugLog << "ScriptEngine: no program " << task.mProgramIndex << " to run" << '\n';
        gDebugLog.Flush();
        return;
    }
    const std::shared_ptr<const ScriptProgram> program = mPrograms[size_t(task.mProgramIndex)];
    mRunningProgram = task.mProgramIndex;
    // Sets the type alone. The locals are shared by all programs and not emptied in between, so a
    // program must store a local before it relies on its value.
    for (size_t i = 0; i < program->mLocalTypes.size(); ++i)
        mLocals[i].mType = program->mLocalTypes[i];
    // Parameters take the first locals and are written after the types, so they are integers
    // whatever was declared. The event table may not list more than three, the size of the task's
    // array. Values keep their bits: 4294967295 arrives as -1.
    const int parameters = EventParameterCount(program->mEventType);
    for (int i = 0; i < parameters; ++i)
        mLocals[size_t(i)].SetInt(int32_t(task.mParameters[size_t(i)]));
    const int32_t count = int32_t(program->mInstructions.size());
    int32_t next = 0;
    int64_t steps = 0;
    while (next >= 0 && next < count) {
        // Ends a program that loops without end: 1000000 instructions run, the next one does not.
        // What it changed up to then stays changed.
        if (++steps > kMaxInstructionsPerTask) {
            Fail("ran past 1000000 instructions and was ended");
            break;
        }
        if (!Step(*program, next))
            break;
    }
    // Stores leave their value on the stack, so leftovers are normal; without this they would be
    // seen by the next program.
    mStack.clear();
    mRunningProgram = -1;
}

bool ScriptEngine::PopValue(ScriptValue& out)
{
    if (mStack.empty()) {
        Fail("pop from an empty stack");
        return false;
    }
    out = std::move(mStack.back());
    mStack.pop_back();
    return true;
}

bool ScriptEngine::PushValue(ScriptValue value)
{
    if (mStack.size() >= kMaxStackDepth) {
        Fail("stack deeper than 65536 values");
        return false;
    }
    mStack.push_back(std::move(value));
    return true;
}

// The sum is taken in 64 bits, so a large base plus an index cannot wrap back into range. The
// pointer is for immediate use: a Clear or a load frees the globals it may point into.
ScriptValue* ScriptEngine::Slot(bool global, int32_t base, int32_t index)
{
    const int64_t at = int64_t(base) + int64_t(index);
    const int64_t size = global ? int64_t(mGlobals.size()) : int64_t(kLocalCount);
    if (at < 0 || at >= size) {
        Fail(global ? "global index outside the globals" : "local index outside the locals");
        return nullptr;
    }
    return global ? &mGlobals[size_t(at)] : &mLocals[size_t(at)];
}

bool ScriptEngine::Step(const ScriptProgram& program, int32_t& next)
{
    const ScriptInstruction& instruction = program.mInstructions[size_t(next)];
    // Moved on before the opcode runs, so a jump only has to overwrite it and every other opcode
    // falls through to the next instruction.
    ++next;
    const int32_t a = instruction.mInt;
    ScriptValue value;
    switch (instruction.mOpcode) {
    case PushInt: value.SetInt(a); return PushValue(std::move(value));
    case PushFloat: value.SetFloat(instruction.mFloat); return PushValue(std::move(value));
    case PushText: value.SetText(instruction.mText); return PushValue(std::move(value));
    case LoadLocal:
    case LoadGlobal: {
        // Checked again although loading checked it: an action may have cleared the globals since.
        const ScriptValue* slot = Slot(instruction.mOpcode == LoadGlobal, a, 0);
        return slot != nullptr && PushValue(*slot);
    }
    case LoadLocalIndexed:
    case LoadGlobalIndexed:
    case LoadLocalIndexedKeep:
    case LoadGlobalIndexedKeep: {
        // The Keep forms leave the index under the loaded value, for compound assignment. Adding 5
        // to element 2: push 2; load with Keep gives 2, v; push 5 and Add give 2, v+5; the indexed
        // store then takes both and leaves v+5.
        const bool global = instruction.mOpcode == LoadGlobalIndexed || instruction.mOpcode == LoadGlobalIndexedKeep;
        const bool keep = instruction.mOpcode == LoadLocalIndexedKeep || instruction.mOpcode == LoadGlobalIndexedKeep;
        ScriptValue index;
        if (keep) {
            if (mStack.empty()) {
                Fail("pop from an empty stack");
                return false;
            }
            index = mStack.back();
        } else if (!PopValue(index)) {
            return false;
        }
        const ScriptValue* slot = Slot(global, a, index.AsIndex());
        return slot != nullptr && PushValue(*slot);
    }
    case Pop: return PopValue(value);
    case Jump: next = a; return true;
    case JumpIfFalse:
        // The condition is consumed whether or not the jump is taken, so both paths continue with
        // the same stack depth.
        if (!PopValue(value))
            return false;
        if (!value.ToBool())
            next = a;
        return true;
    case CallAction: return ScriptAction(a);
    case StoreLocal:
    case StoreGlobal: {
        ScriptValue* slot = Slot(instruction.mOpcode == StoreGlobal, a, 0);
        if (slot == nullptr)
            return false;
        // The value is copied, not popped, so an assignment can be used as an expression or
        // chained; a Pop has to follow where it is not wanted.
        if (mStack.empty()) {
            Fail("pop from an empty stack");
            return false;
        }
        *slot = mStack.back();
        return true;
    }
    case StoreLocalIndexed:
    case StoreGlobalIndexed: {
        ScriptValue index;
        // The value lies on top and the index beneath it, so they must be popped in this order.
        if (!PopValue(value) || !PopValue(index))
            return false;
        ScriptValue* slot = Slot(instruction.mOpcode == StoreGlobalIndexed, a, index.AsIndex());
        if (slot == nullptr)
            return false;
        *slot = value;
        // Put back so that indexed stores, like the direct ones, leave the assigned value on top.
        return PushValue(std::move(value));
    }
    case Not:
        if (mStack.empty()) {
            Fail("pop from an empty stack");
            return false;
        }
        // Rewrites the top value in place, so the depth does not change and no limit needs
        // testing.
        mStack.back().SetInt(mStack.back().ToBool() ? 0 : 1);
        return true;
    case Add:
    case Subtract:
    case Multiply:
    case Divide:
    case And:
    case Or:
    case Equal:
    case NotEqual:
    case Less:
    case Greater:
    case LessEqual:
    case GreaterEqual: return BinaryOperator(instruction.mOpcode);
    default: return true; // unknown opcodes are skipped
    }
}

// The right operand was pushed last and so comes off first: push 7, push 2, Subtract gives 5. Two
// values go and one comes back.
bool ScriptEngine::BinaryOperator(int32_t opcode)
{
    ScriptValue right;
    ScriptValue left;
    if (!PopValue(right) || !PopValue(left))
        return false;
    ScriptValue result;
    // Integer arithmetic needs both sides to be integers; any other pair is computed as floats. So
    // 7 / 2 gives 3, while 7 / 2.0 gives 3.5.
    const bool ints = left.mType == ScriptValue::kInteger && right.mType == ScriptValue::kInteger;
    const bool texts = left.mType == ScriptValue::kText && right.mType == ScriptValue::kText;
    const int64_t l = left.mInt;
    const int64_t r = right.mInt;
    const float lf = left.ToFloat();
    const float rf = right.ToFloat();
    switch (opcode) {
    case Add: ints ? result.SetInt(Wrap(l + r)) : result.SetFloat(lf + rf); break;
    case Subtract: ints ? result.SetInt(Wrap(l - r)) : result.SetFloat(lf - rf); break;
    case Multiply: ints ? result.SetInt(Wrap(l * r)) : result.SetFloat(lf * rf); break;
    case Divide:
        // Two integer cases are held back because the division is undefined in C++: a divisor of
        // 0, and -2147483648 / -1, whose result 2147483648 does not fit. A float division by 0
        // goes ahead.
        if (!ints)
            result.SetFloat(lf / rf);
        else if (r != 0 && !(l == std::numeric_limits<int32_t>::min() && r == -1))
            result.SetInt(int32_t(l / r));
        break; // an integer quotient with no value stays none
    // Both operands were evaluated before this opcode runs, so an action called in the right one
    // takes place even when the left one already decides the result.
    case And: result.SetInt(left.ToBool() && right.ToBool() ? 1 : 0); break;
    case Or: result.SetInt(left.ToBool() || right.ToBool() ? 1 : 0); break;
    case Equal:
        // Integers and texts compare exactly. Other pairs, a text against a number included,
        // compare as floats within 0.001, so 1.0 equals 1.0005.
        if (ints)
            result.SetInt(l == r ? 1 : 0);
        else if (texts)
            result.SetInt(left.mText == right.mText ? 1 : 0);
        else
            result.SetInt(std::fabs(lf - rf) < 0.001f ? 1 : 0);
        break;
    case NotEqual:
        if (ints)
            result.SetInt(l != r ? 1 : 0);
        else if (texts)
            result.SetInt(left.mText != right.mText ? 1 : 0);
        else
            result.SetInt(std::fabs(lf - rf) > 0.001f ? 1 : 0);
        break;
    // The order comparisons have no tolerance, and two texts are compared by their float values,
    // not alphabetically.
    case Less: result.SetInt((ints ? l < r : lf < rf) ? 1 : 0); break;
    case Greater: result.SetInt((ints ? l > r : lf > rf) ? 1 : 0); break;
    case LessEqual: result.SetInt((ints ? l <= r : lf <= rf) ? 1 : 0); break;
    case GreaterEqual: result.SetInt((ints ? l >= r : lf >= rf) ? 1 : 0); break;
    default: break;
    }
    return PushValue(std::move(result));
}

// ---- Saved state ----

bool ScriptEngine::WriteState(std::ostream& out) const
{
    // Neither a count nor the types are written, so the globals present at ReadState must match
    // these in number and type. Text and none globals write nothing.
    for (const ScriptValue& global : mGlobals) {
        if (global.mType == ScriptValue::kInteger)
            BinaryStream::WriteInt32(out, global.mInt);
        else if (global.mType == ScriptValue::kFloat)
            BinaryStream::WriteFloat(out, global.mFloat);
    }
    BinaryStream::WriteInt32(out, int32_t(mTimers.size()));
    for (const ScriptTimer& timer : mTimers) {
        BinaryStream::WriteInt32(out, timer.mId);
        BinaryStream::WriteInt32(out, timer.mInterval);
        BinaryStream::WriteFloat(out, timer.mFireTime);
    }
    BinaryStream::WriteInt32(out, mLastTimerId);
    BinaryStream::WriteFloat(out, mPeriodicAccumulator);
    BinaryStream::WriteFloat(out, mElapsedTime);
    // A stream that has failed stays failed, so one test at the end covers all the writes.
    return bool(out);
}

bool ScriptEngine::ReadState(std::istream& in)
{
    auto fail = [](const char* why) {
        gDebugLog << "ScriptEngine::ReadState: " << why << '\n';
        gDebugLog.Flush();
        return false;
    };
    // Read aside and applied whole. The saved timers replace the list: the mission's own
    // MissionLoaded programs have just run again and may have set theirs.
    std::vector<ScriptValue> globals = mGlobals;
    // The current types decide how many bytes are taken. Globals of other types keep the values
    // they have now.
    for (ScriptValue& global : globals) {
        if (global.mType == ScriptValue::kInteger) {
            int32_t value = 0;
            if (!BinaryStream::ReadInt32(in, value))
                return fail("short globals");
            global.SetInt(value);
        } else if (global.mType == ScriptValue::kFloat) {
            float value = 0.0f;
            if (!BinaryStream::ReadFloat(in, value))
                return fail("short globals");
            global.SetFloat(value);
        }
    }
    int32_t count = 0;
    if (!BinaryStream::ReadInt32(in, count))
        return fail("short timer count");
    // A timer takes 12 bytes, three fields of 4: a count of 3 with 35 bytes left is refused. When
    // the length is unknown, the reads below find the shortage.
    const long long left = BinaryStream::BytesLeft(in);
    if (count < 0 || (left >= 0 && int64_t(count) * 12 > left))
        return fail("bad timer count");
    std::list<ScriptTimer> timers;
    for (int32_t i = 0; i < count; ++i) {
        ScriptTimer timer;
        if (!BinaryStream::ReadInt32(in, timer.mId) || !BinaryStream::ReadInt32(in, timer.mInterval) ||
            !BinaryStream::ReadFloat(in, timer.mFireTime))
            return fail("short timers");
        // Kept in file order, which is the order of the saved list and so sorted by fire time, as
        // Tick and SetTimer need it.
        timers.push_back(timer);
    }
    int32_t lastTimerId = 0;
    float accumulator = 0.0f;
    float elapsed = 0.0f;
    if (!BinaryStream::ReadInt32(in, lastTimerId) || !BinaryStream::ReadFloat(in, accumulator) ||
        !BinaryStream::ReadFloat(in, elapsed))
        return fail("short clocks");
    // Nothing below can fail, so an error above leaves the engine as it was, though the stream has
    // moved on. Queued tasks are not part of the saved state and stay as they are.
    mGlobals = std::move(globals);
    mTimers = std::move(timers);
    // The saved platoons carry the orders they had: those of the mission's start are not given
    // again.
    mHeldOrders.clear();
    // Restored with the timers so that new ids continue after the saved ones. The fire times are
    // points on the script clock, so they mean the same only together with the saved elapsed time.
    mLastTimerId = lastTimerId;
    mPeriodicAccumulator = accumulator;
    mElapsedTime = elapsed;
    return true;
}
