// Campaign scenario lists ("Demous.mis", "Demochina.mis"): any bytes.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/TextTokenizer.h"
#include "session/Campaign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // No program folders here: the briefs are not looked for.
    std::vector<Scenario> scenarios(1);
    scenarios[0].mMissionFile = "Held.KAZ";
    if (!Campaign::ParseScenarioList(in, "fuzz", &scenarios)) {
        // A refused list leaves the caller's as it was.
        if (scenarios.size() != 1 || !(scenarios[0].mMissionFile == "Held.KAZ"))
            __builtin_trap();
        return 0;
    }
    if (scenarios.size() > size_t(Campaign::kMaxScenarios))
        __builtin_trap();
    for (const Scenario& scenario : scenarios) {
        // Mission names end up in paths of the scenarios and campaign folders.
        if (!FileName::IsBareFileName(scenario.GetMissionFileName()))
            __builtin_trap();
        for (const String& text : scenario.mTexts)
            if (text.Length() >= TextTokenizer::kLineSize)
                __builtin_trap();
    }
    return 0;
}
