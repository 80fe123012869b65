// The campaign status file "campaign.svc": any bytes.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "session/Campaign.h"

// Parses the input as a status file and checks both outcomes. A refused file must leave the
// caller's values untouched, and an accepted one must keep its ranges and survive being written
// out and parsed again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Campaign::StatusValues values;
    // A marker to show writes: if parsing fails, a value other than -99 means that it was changed
    // before the refusal.
    values.fill(-99);
    if (!Campaign::ParseCampaignStatus(in, "fuzz", &values)) {
        for (const int32_t value : values)
            if (value != -99)
                __builtin_trap();
        return 0;
    }
    if (values[0] != 1 && values[0] != 2)
        __builtin_trap();
    // Values 1 and 2 have no range check here; they are covered only by the comparison after
    // rereading.
    for (size_t i = 3; i < values.size(); ++i)
        if (values[i] < 0 || values[i] > Campaign::kNotLost)
            __builtin_trap();
    // What was taken reads back the same once written as the game writes it.
    std::string written;
    for (const int32_t value : values)
        written += std::to_string(value) + "\n";
    std::istringstream again(written);
    Campaign::StatusValues reread{};
    if (!Campaign::ParseCampaignStatus(again, "fuzz", &reread) || reread != values)
        __builtin_trap();
    return 0;
}
