// Events, threads, waits and critical sections.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Threads.h"

namespace {

// Exercises events, waits, threads and critical sections, often with a zero timeout, which reads a
// handle's state without blocking. A Worker is shared between a test and its thread: the test
// creates and signals the event, CountWakes counts the wake-ups, and closing the event is what
// ends the thread. Where a thread uses a test's local variables, the test waits for the thread's
// end before it returns.
struct Worker {
    HANDLE wake = nullptr;
    // Atomic because the test reads it while the thread is still running.
    std::atomic<int> rounds{0};
    // Not atomic: the test reads it only after its wait on the thread handle has succeeded.
    DWORD lastWait = 0;
};

// Counts its wake-ups until its wait fails.
DWORD CountWakes(void* parameter)
{
    auto* worker = static_cast<Worker*>(parameter);
    for (;;) {
        worker->lastWait = WaitForSingleObject(worker->wake, INFINITE);
        if (worker->lastWait != WAIT_OBJECT_0)
            return 7;
        ++worker->rounds;
    }
}

TEST(Events, AutoResetWakesOnceManualResetStays)
{
    HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The wait before this one consumed the signal, so the event is unsignalled again.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    // The first signalled handle in order wins.
    SetEvent(manual);
    SetEvent(automatic);
    const HANDLE both[] = {automatic, manual};
    // Both events are signalled. This wait returns index 0 and resets the automatic event, which
    // leaves only the manual one, index 1, for the next wait.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    // Waiting for all handles at once is refused, and so is an empty list.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    // Closed handles fail every use, and a second close.
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_FALSE(CloseHandle(automatic));
    EXPECT_FALSE(SetEvent(automatic));
    // Even an endless wait must return at once with a failure, or the test would hang.
    EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_FAILED);
    // One closed handle fails the whole wait, although the manual event is still signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
    CloseHandle(manual);
}

TEST(Threads, SettleAfterEachWakeAndEndWhenTheirEventIsClosed)
{
    Worker worker;
    worker.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, CountWakes, &worker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int i = 1; i <= 50; ++i) {
        SetEvent(worker.wake);
        // An auto-reset event holds a single signal, so two SetEvent calls in a row could merge
        // into one wake-up. Letting the thread settle first makes the count exact.
        platform::WaitForIdleThreads();
        ASSERT_EQ(worker.rounds.load(), i);
    }
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // Closing the event it waits for ends its wait with a failure.
    CloseHandle(worker.wake);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(worker.lastWait, WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// Ends only once it has obtained the section, so its thread handle tells the test whether the
// section was free.
DWORD TakeSection(void* parameter)
{
    auto* section = static_cast<CRITICAL_SECTION*>(parameter);
    EnterCriticalSection(section);
    LeaveCriticalSection(section);
    return 0;
}

TEST(CriticalSections, AreRecursiveForTheirHolder)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    HANDLE thread = CreateThread(nullptr, 0, TakeSection, &section, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // Entered twice, the section needs two leaves before the other thread can take it.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    DeleteCriticalSection(&section);
}

} // namespace
