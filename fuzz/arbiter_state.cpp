// The "[Arbiter]" section of a saved game over a mission with an integer, a text and a float
// global: a section that reads must write back to the bytes it read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "session/Arbiter.h"

namespace {

// The globals' types as a script layer: int, text, float; no programs.
const char kLayer[] = {3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    Arbiter arbiter;
    std::istringstream layer(std::string(kLayer, sizeof kLayer));
    if (!arbiter.GetScriptEngine().Load(layer, -1))
        __builtin_trap();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    if (!arbiter.ReadBinary(in))
        return 0;
    const std::streamoff used = in.tellg() < 0 ? std::streamoff(size) : std::streamoff(in.tellg());
    std::ostringstream out;
    arbiter.WriteBinary(out);
    // The fire flag is read as 0 or 1; the rest comes back as it was.
    std::string expected = bytes.substr(0, size_t(used));
    expected.back() = expected.back() != 0 ? 1 : 0;
    if (out.str() != expected)
        __builtin_trap();
    return 0;
}
