#include "world/KAZFile.h"

#include <cstdint>
#include <fstream>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "platform/Files.h"
#include "world/TerrainEngine.h"

namespace {

bool Exists(const char* name)
{
    if (name == nullptr || *name == '\0' || GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
        gDebugLog << "[MISSION LOAD] Cannot open world file " << (name != nullptr ? name : "") << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

} // namespace

// The record readers come with the world subsystem; until then an existing file loads empty.
bool KAZFile::Read(const char* worldFileName, int, int)
{
    return Exists(worldFileName);
}

bool KAZFile::ReadTerrainOnly(const char* worldFileName)
{
    if (!Exists(worldFileName))
        return false;
    gGameApp.mTerrain = std::make_unique<TerrainEngine>();
    return true;
}

bool KAZFile::ReadForMission(const char* worldFileName)
{
    return Exists(worldFileName);
}

uint32_t KAZFile::ReadTimeStamp(const char* worldFileName)
{
    if (worldFileName == nullptr || *worldFileName == '\0')
        return 0;
    std::ifstream file;
    if (!platform::OpenInput(file, worldFileName, true))
        return 0;
    uint8_t bytes[12];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return 0;
    auto word = [&bytes](int at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (word(0) != kSectionMarker || word(4) != kVersion)
        return 0;
    return word(8);
}
