// Call record and injected failures. Every display call enters here: while nothing is recorded or
// injected, a call only reads one flag.
#include "tests/support/CallRecorder.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

// One pending failure: skip counts the calls still let through, times the failures still to give.
// An entry stays listed only while times is above zero.
struct Injection {
    std::string name;
    HRESULT result = DD_OK;
    int skip = 0;
    int times = 0;
};

// The mutex guards on, calls and injections. The atomic busy flag repeats their state so that an
// idle call needs no lock.
struct Recorder final : CallHook {
    HRESULT Enter(const char* name, std::initializer_list<long long> args) override;
    HRESULT EnterWithTexts(const char* name, const std::vector<std::string>& texts) override;
    // Each of these calls takes the mutex itself, so it must not be held here: it isn't recursive.
    void Reset() override
    {
        ClearInjectedFailures();
        ClearRecordedCalls();
        SetCallRecording(false);
    }

    std::mutex mutex;
    bool on = false;
    std::vector<RecordedCall> calls;
    std::vector<Injection> injections;
    // Recording or an injection pending; written under the lock.
    std::atomic<bool> busy{false};

    // Call it with the lock held after each change to on or injections; a stale false would make
    // calls pass unseen.
    void UpdateBusy() { busy.store(on || !injections.empty(), std::memory_order_release); }
};

Recorder& TheRecorder()
{
    static Recorder recorder;
    // The comma expression stores the hook and yields true, so the static's one-time
    // initialisation attaches the recorder exactly once.
    static const bool attached = (gCallHook.store(&recorder, std::memory_order_release), true);
    (void)attached;
    return recorder;
}

} // namespace

void SetCallRecording(bool on)
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    TheRecorder().on = on;
    TheRecorder().UpdateBusy();
}

bool IsCallRecording()
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    return TheRecorder().on;
}

// Hands out the live list without the lock. Read it while no other thread records, and copy what
// must outlast the next recorded call or clearing.
const std::vector<RecordedCall>& RecordedCalls()
{
    return TheRecorder().calls;
}

std::vector<std::string> RecordedCallNames(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    std::vector<std::string> names;
    for (const RecordedCall& call : TheRecorder().calls)
        if (call.name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(call.name);
    return names;
}

void ClearRecordedCalls()
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    TheRecorder().calls.clear();
}

// With skip 2 and times 3, calls one and two pass, three to five fail and the sixth passes. A
// times of zero or less adds nothing.
void InjectFailure(const std::string& name, HRESULT result, int skip, int times)
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    if (times > 0)
        TheRecorder().injections.push_back({name, result, skip < 0 ? 0 : skip, times});
    TheRecorder().UpdateBusy();
}

void ClearInjectedFailures()
{
    std::lock_guard<std::mutex> lock(TheRecorder().mutex);
    TheRecorder().injections.clear();
    TheRecorder().UpdateBusy();
}

namespace {

// Under the recorder's lock: the injected answer for the call, or DD_OK.
HRESULT TakeInjection(Recorder& recorder, const char* name)
{
    // Only the first entry of that name acts on a call. A later one of the same name waits, its
    // skip untouched, until the first is used up and erased.
    for (auto it = recorder.injections.begin(); it != recorder.injections.end(); ++it) {
        if (it->name != name)
            continue;
        if (it->skip > 0) {
            --it->skip;
            return DD_OK;
        }
        // Copied before the erase below, which destroys the entry.
        const HRESULT result = it->result;
        if (--it->times == 0) {
            recorder.injections.erase(it);
            recorder.UpdateBusy();
        }
        return result;
    }
    return DD_OK;
}

} // namespace

HRESULT Recorder::Enter(const char* name, std::initializer_list<long long> args)
{
    Recorder& recorder = *this;
    // The acquire pairs with the release in UpdateBusy.
    if (!recorder.busy.load(std::memory_order_acquire))
        return DD_OK;
    std::lock_guard<std::mutex> lock(recorder.mutex);
    // The call is recorded before its injected answer is looked up, so failed calls are in the
    // record too. Arguments 3, 0 and 7 become "3 0 7".
    if (recorder.on) {
        std::string text;
        for (long long value : args) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(value);
        }
        recorder.calls.push_back({name, std::move(text), {}});
    }
    return TakeInjection(recorder, name);
}

// Works as Enter does, but stores the texts and leaves args empty.
HRESULT Recorder::EnterWithTexts(const char* name, const std::vector<std::string>& texts)
{
    Recorder& recorder = *this;
    if (!recorder.busy.load(std::memory_order_acquire))
        return DD_OK;
    std::lock_guard<std::mutex> lock(recorder.mutex);
    if (recorder.on)
        recorder.calls.push_back({name, std::string(), texts});
    return TakeInjection(recorder, name);
}

} // namespace platform
