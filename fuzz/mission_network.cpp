// Mission descriptions in network messages: any bytes; a record that reads names only bare files
// of their kinds, is written and read again unchanged, and a refused one is left reset.
#include <cstdint>

#include "fuzz/Check.h"
#include "net/CommBuffer.h"
#include "world/MissionDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > CommBuffer::kMaxLength)
        return 0;
    CommBuffer in;
    if (!in.SetData(uint32_t(size), data, false))
        return 0;
    MissionDescription mission;
    if (!mission.Read(in)) {
        Check(mission == MissionDescription());
        return 0;
    }
    if (!mission.IsValid())
        return 0;
    Check(mission.mForceCount >= 1 && mission.mForceCount <= 4);
    Check(MissionDescription::IsBareNameWith(mission.mWorldFile, {"KAZ"}));
    Check(MissionDescription::IsBareNameWith(mission.mTerrainFile, {"tgf", "tgz"}));
    CommBuffer out;
    Check(mission.Write(out));
    out.Rewind();
    MissionDescription again;
    Check(again.Read(out));
    Check(again == mission);
    mission.GetForceName(int32_t(mission.mForceCount));
    return 0;
}
