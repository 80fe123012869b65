// The debugger output channel: standard error when QUENDRIL_DEBUG_OUTPUT=1, else nowhere.
#pragma once

#include <functional>

void OutputDebugStringA(const char* text);

namespace platform {

// Tests watch what reaches the debugger output; an empty function removes the hook.
void SetDebugOutputHook(std::function<void(const char*)> hook);

} // namespace platform
