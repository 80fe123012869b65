// A scenario's brief file (four texts): any bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "core/TextTokenizer.h"
#include "session/Campaign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Scenario scenario;
    scenario.mTexts[4] = "from the list";
    const bool whole = scenario.ReadBrief(in, "fuzz");
    for (size_t i = 0; i < 4; ++i) {
        if (scenario.mTexts[i].Length() >= TextTokenizer::kLineSize)
            __builtin_trap();
        // Texts read are kept; a short file leaves the later ones as they were.
        if (whole && !scenario.mTexts[i].HasBuffer())
            __builtin_trap();
    }
    // The brief fills texts 1-4 only.
    if (!(scenario.mTexts[4] == "from the list") || scenario.mTexts[5].HasBuffer())
        __builtin_trap();
    return 0;
}
