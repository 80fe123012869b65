// Events, threads and waits over one lock and one condition variable: few objects exist (two
// events and a thread per streaming sound), and one lock lets the driven clock see at once
// whether every thread has settled.
#include "platform/Threads.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Gives the program Windows-style events, threads, waits and critical sections on top of the
// standard library. A handle is a number that the registry maps to a shared object, and waits
// sleep on the registry's condition variable until a change of state wakes them to look again.
// Event and thread state is read and written under the registry's mutex, while joins happen after
// it is released. Threads started here also record what they are waiting for, which lets
// WaitForIdleThreads tell a blocked thread from a working one. Critical sections stand apart and
// hold their own recursive mutex.
struct SyncObject {
    bool isThread = false;
    bool signalled = false; // an event's state; for a thread: it has ended
    bool manualReset = false;
    // Set once, when the handle is closed, and never cleared. Waits hold the object by shared
    // pointer, so they still see this flag after the handle has left the map.
    bool closed = false;
    std::thread thread;
    // While the thread waits: the objects it waits for.
    bool waiting = false;
    std::vector<std::shared_ptr<SyncObject>> waitSet;
};

// The mutex guards the fields here and the state inside each SyncObject. Whoever changes a state
// that a wait looks at must notify `changed` afterwards, or sleepers miss it.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<uintptr_t, std::shared_ptr<SyncObject>> handles;
    std::vector<std::shared_ptr<SyncObject>> threads; // running, or ended and not yet seen
    uintptr_t next = 1;
};

Registry& TheRegistry()
{
    // Never destroyed: detached threads may still touch it while the process ends.
    static Registry* registry = new Registry;
    return *registry;
}

// Null on threads that CreateThread did not start, such as the main thread; their waits work but
// are not recorded for WaitForIdleThreads.
thread_local SyncObject* tCurrentThread = nullptr;

// Handles are odd numbers, so they are never mistaken for an object's address.
HANDLE MakeHandle(Registry& registry, std::shared_ptr<SyncObject> object)
{
    // The counter is shifted left and the low bit set: 1 gives handle 3, 2 gives 5.
    // CloseSyncHandle relies on that low bit.
    const uintptr_t value = (registry.next++ << 1) | 1u;
    registry.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The caller must hold the registry's mutex. The returned pointer keeps the object alive even if
// its handle is closed later.
std::shared_ptr<SyncObject> Find(Registry& registry, HANDLE handle)
{
    const auto found = registry.handles.find(reinterpret_cast<uintptr_t>(handle));
    return found != registry.handles.end() ? found->second : nullptr;
}

// Needs the registry's mutex. A thread whose wait could end now, because an object is signalled or
// closed, counts as busy even though it has not woken yet. A timeout is not considered, so a timed
// sleep counts as settled.
bool Settled(const SyncObject& thread)
{
    if (thread.signalled)
        return true;
    if (!thread.waiting)
        return false;
    for (const auto& object : thread.waitSet)
        if (object->signalled || object->closed)
            return false;
    return true;
}

// Holding `self` by value keeps the object alive when the handle is closed and the thread detached
// while the routine still runs.
void RunThread(std::shared_ptr<SyncObject> self, LPTHREAD_START_ROUTINE start, void* parameter)
{
    tCurrentThread = self.get();
    start(parameter);
    Registry& registry = TheRegistry();
    {
        // Changing the flag under the lock means a waiter cannot check it, miss the change and
        // then go to sleep.
        std::lock_guard<std::mutex> lock(registry.mutex);
        self->signalled = true;
    }
    registry.changed.notify_all();
}

} // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name)
{
    if (name != nullptr)
        return nullptr;
    auto event = std::make_shared<SyncObject>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return MakeHandle(registry, std::move(event));
}

BOOL SetEvent(HANDLE handle)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto event = Find(registry, handle);
        if (event == nullptr || event->isThread)
            return FALSE;
        // The state is a flag, not a count: setting an auto-reset event twice before anyone waits
        // still releases one wait.
        event->signalled = true;
    }
    // Waiters for different objects share this condition variable, so waking just one could pick a
    // thread that waits for something else.
    registry.changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto event = Find(registry, handle);
    if (event == nullptr || event->isThread)
        return FALSE;
    event->signalled = false;
    return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags, DWORD* threadId)
{
    if (start == nullptr || flags != 0)
        return nullptr;
    auto thread = std::make_shared<SyncObject>();
    thread->isThread = true;
    Registry& registry = TheRegistry();
    // Held while the thread starts: the new thread may begin its routine at once, but it cannot
    // mark itself ended until its object is in the list and has a handle.
    std::lock_guard<std::mutex> lock(registry.mutex);
    try {
        thread->thread = std::thread(RunThread, thread, start, parameter);
    } catch (const std::exception&) {
        return nullptr;
    }
    registry.threads.push_back(thread);
    const HANDLE handle = MakeHandle(registry, thread);
    // Undoes the shift in MakeHandle: handle 7 gives thread id 3.
    if (threadId != nullptr)
        *threadId = DWORD(reinterpret_cast<uintptr_t>(handle) >> 1);
    return handle;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > 64 || handles == nullptr || waitAll != FALSE)
        return WAIT_FAILED;
    Registry& registry = TheRegistry();
    std::unique_lock<std::mutex> lock(registry.mutex);
    // Handles are looked up once. Later rounds use these pointers, so closing a handle during the
    // wait shows up as `closed` and not as a failed lookup.
    std::vector<std::shared_ptr<SyncObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = Find(registry, handles[i]);
        if (object == nullptr)
            return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    SyncObject* self = tCurrentThread;
    DWORD result = WAIT_FAILED;
    std::shared_ptr<SyncObject> joined;
    for (;;) {
        bool done = false;
        // The lowest index that is closed or signalled decides. If handle 0 is closed and handle 1
        // signalled, the wait fails, because `result` still holds WAIT_FAILED.
        for (DWORD i = 0; i < count && !done; ++i) {
            SyncObject& object = *objects[i];
            if (object.closed) {
                done = true;
            } else if (object.signalled) {
                // Cleared under the same lock that saw it set, so one waiter alone takes an
                // auto-reset signal. Manual-reset events and ended threads stay signalled for
                // later waits.
                if (!object.isThread && !object.manualReset)
                    object.signalled = false;
                else if (object.isThread)
                    joined = objects[i];
                result = WAIT_OBJECT_0 + i;
                done = true;
            }
        }
        if (done)
            break;
        // Tested after the scan, so a timeout of 0 is a poll that can still take a signal, and a
        // signal found at the deadline beats the timeout.
        if (milliseconds != INFINITE && (milliseconds == 0 || std::chrono::steady_clock::now() >= deadline)) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (self != nullptr) {
            self->waiting = true;
            self->waitSet = objects;
            registry.changed.notify_all(); // the driven clock may be waiting for us to settle
        }
        if (milliseconds == INFINITE)
            registry.changed.wait(lock);
        else
            registry.changed.wait_until(lock, deadline);
        // The thread counts as working again before the lock is released, so WaitForIdleThreads
        // cannot take it for blocked while it acts on the result.
        if (self != nullptr) {
            self->waiting = false;
            self->waitSet.clear();
        }
    }
    // An ended thread is joined by whoever waits for it, outside the lock.
    if (joined != nullptr && joined->thread.joinable() && joined->thread.get_id() != std::this_thread::get_id()) {
        // Moved out under the lock, so when several threads wait for the same one, the first joins
        // it and the rest find nothing joinable.
        std::thread thread = std::move(joined->thread);
        lock.unlock();
        thread.join();
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    // The section owns this mutex until DeleteCriticalSection frees it.
    if (section != nullptr)
        section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (section == nullptr)
        return;
    delete static_cast<std::recursive_mutex*>(section->lock);
    // With the pointer null, a repeated delete does nothing, and Enter and Leave return without
    // locking.
    section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    if (section != nullptr && section->lock != nullptr)
        static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    if (section != nullptr && section->lock != nullptr)
        static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

namespace platform {

bool CloseSyncHandle(HANDLE handle)
{
    // Even values, null among them, are not from MakeHandle; returning false lets the caller treat
    // them as another kind of handle.
    if ((reinterpret_cast<uintptr_t>(handle) & 1u) == 0)
        return false;
    Registry& registry = TheRegistry();
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.handles.find(reinterpret_cast<uintptr_t>(handle));
        if (found == registry.handles.end())
            return false;
        std::shared_ptr<SyncObject> object = found->second;
        registry.handles.erase(found);
        // Erasing the handle stops new lookups; this flag, with the notify below, makes waits
        // already under way return WAIT_FAILED.
        object->closed = true;
        if (object->isThread && object->thread.joinable()) {
            if (object->signalled)
                finished = std::move(object->thread);
            else
                object->thread.detach(); // it ends by itself; nobody will wait for it
        }
    }
    registry.changed.notify_all();
    // A thread cannot join itself, so one that closes its own handle is detached instead.
    if (finished.joinable() && finished.get_id() != std::this_thread::get_id())
        finished.join();
    else if (finished.joinable())
        finished.detach();
    return true;
}

// The caller is skipped if it is one of these threads, since it is plainly running. The check is
// repeated on each notify, which comes when a thread starts to wait, ends, or has an event set.
void WaitForIdleThreads()
{
    Registry& registry = TheRegistry();
    std::unique_lock<std::mutex> lock(registry.mutex);
    registry.changed.wait(lock, [&] {
        for (const auto& thread : registry.threads)
            if (thread.get() != tCurrentThread && !Settled(*thread))
                return false;
        return true;
    });
    // Ended threads no longer matter here; their handles keep what the waits need.
    std::erase_if(registry.threads, [](const std::shared_ptr<SyncObject>& thread) { return thread->signalled; });
}

} // namespace platform
