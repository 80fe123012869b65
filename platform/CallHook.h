// Where the display, 3-D and window calls enter: a test library may attach a hook that records
// them and makes them fail; the game attaches none, and then a call costs one load and one
// predictable branch.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/DirectXTypes.h"

namespace platform {

class CallHook {
public:
    // The answer the call gives instead of going on: DD_OK to go on.
    virtual HRESULT Enter(const char* name, std::initializer_list<long long> args) = 0;
    virtual HRESULT EnterWithTexts(const char* name, const std::vector<std::string>& texts) = 0;
    // The display device was reset: nothing recorded, nothing pending.
    virtual void Reset() = 0;

protected:
    ~CallHook() = default;
};

// Null in the game. An attached hook lives to the end of the program.
inline std::atomic<CallHook*> gCallHook{nullptr};

// Returns the injected failure, or DD_OK.
inline HRESULT EnterCall(const char* name, std::initializer_list<long long> args = {})
{
    CallHook* hook = gCallHook.load(std::memory_order_acquire);
    return hook == nullptr ? DD_OK : hook->Enter(name, args);
}

// The same for a call whose arguments are texts.
inline HRESULT EnterCallWithTexts(const char* name, const std::vector<std::string>& texts)
{
    CallHook* hook = gCallHook.load(std::memory_order_acquire);
    return hook == nullptr ? DD_OK : hook->EnterWithTexts(name, texts);
}

} // namespace platform
