// Mission index files: any bytes; a record that reads names only bare files and one to four
// forces, and a refused one is left reset.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/FileName.h"
#include "fuzz/Check.h"
#include "world/MissionDescription.h"

namespace {

bool SafeName(const String& name)
{
    return name.Length() == 0 || FileName::IsBareFileName(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MissionDescription mission;
    if (!mission.Read(in, "fuzz.IDX")) {
        Check(mission == MissionDescription());
        return 0;
    }
    Check(size >= size_t(MissionDescription::kFileSize));
    Check(mission.mForceCount >= 1 && mission.mForceCount <= 4);
    Check(MissionDescription::IsBareNameWith(mission.mWorldFile, {"KAZ"}));
    for (const String* name :
         {&mission.mWorldFile, &mission.mTerrainFile, &mission.mMapPicture, &mission.mStrategicMapPicture})
        Check(SafeName(*name));
    for (uint32_t group : mission.mGroups)
        Check(group <= 4);
    mission.GetDisplayName();
    mission.GetForceName(4);
    return 0;
}
