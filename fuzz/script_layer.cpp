// Feeds bytes to the script layer loader as the world file reader hands them over: the first
// byte picks the group bound to the mission (0xFF none), the rest is the layer. A refused layer
// leaves no programs; an accepted one has its programs and binding within range.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "session/ScriptEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size == 0)
        return 0;
    const int32_t group = data[0] == 0xFF ? -1 : int32_t(data[0]);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ScriptEngine engine;
    const bool accepted = engine.Load(in, group);
    if (!accepted && engine.GetProgramCount() != 0)
        __builtin_trap();
    for (int type = 0; type < ScriptEngine::kEventTypeCount; ++type) {
        const int32_t entry = engine.GetEventEntry(type);
        if (entry != -1 && (entry < 0 || entry >= engine.GetProgramCount()))
            __builtin_trap();
    }
    return 0;
}
