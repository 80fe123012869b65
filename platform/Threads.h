// Threads, auto-reset and manual-reset events, waits and critical sections.
#pragma once

#include <cstddef>

#include "platform/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// An event starts signalled or not; an auto-reset event wakes one wait and clears itself.
// Names are not supported (a non-null name fails).
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Runs `start(parameter)` on a new thread. Its handle is signalled once the routine has returned;
// a wait on it joins the thread. Flags must be 0. Null on failure.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId);

// Waits for an event or a thread. A handle that is closed (before or during the wait) or was
// never made fails the wait with WAIT_FAILED; INFINITE waits for ever.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits until any one of the handles is signalled: WAIT_OBJECT_0 + its index (the first in
// order when several are). Waiting for all at once is not supported (WAIT_FAILED).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Closes an event, a thread (which goes on to its end if it runs) or a file mapping.
BOOL CloseHandle(HANDLE handle);

// A recursive lock, as the system's critical section.
struct CRITICAL_SECTION {
    void* lock = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

namespace platform {

// Closes an event or thread handle made here; false for any other value. CloseHandle uses it.
bool CloseSyncHandle(HANDLE handle);
// Returns once every thread made by CreateThread is blocked in a wait that nothing satisfies yet,
// or has ended. The driven clock uses it so that woken threads finish their step first.
void WaitForIdleThreads();

} // namespace platform
