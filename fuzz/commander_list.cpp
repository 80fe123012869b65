// Commander list files: any bytes fill at most the 22 profiles of a side.
#include <cstdint>
#include <sstream>
#include <string>

#include "units/CommanderProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SideRecord side;
    CommanderProfiles::ReadList(side, in, "nowhere\\");
    if (side.mProfileCount < 0 || side.mProfileCount > SideRecord::kProfileCount)
        __builtin_trap();
    for (int i = 0; i < side.mProfileCount; ++i)
        if (side.mProfiles[size_t(i)].mIndex != i || side.mProfiles[size_t(i)].mKind < 0 ||
            side.mProfiles[size_t(i)].mKind > 4)
            __builtin_trap();
    return 0;
}
