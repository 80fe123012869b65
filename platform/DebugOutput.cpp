// The debugger output channel.
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The mutex and the hook are function-local statics, so they are ready even for a call made while
// other static objects are still being constructed.
std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const char*)>& Hook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

bool WantsStandardError()
{
    static const bool wanted = [] {
        const char* value = std::getenv("QUENDRIL_DEBUG_OUTPUT");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return wanted;
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (text == nullptr)
        return;
    {
        // The hook runs with the lock held, so it must not print here or replace itself: the mutex
        // is not recursive.
        std::lock_guard<std::mutex> lock(HookMutex());
        if (Hook())
            Hook()(text);
    }
    if (WantsStandardError()) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

namespace platform {

void SetDebugOutputHook(std::function<void(const char*)> hook)
{
    // Waits for a hook call in progress, so the old hook is no longer running when this returns.
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

} // namespace platform
