#include "world/KAZFile.h"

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
