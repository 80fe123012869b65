#include "world/KAZFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "world/TerrainEngine.h"

namespace {

constexpr size_t kEnvironmentNameSize = 32;
constexpr size_t kEnvironmentRecordSize = 524;
constexpr size_t kTerrainNameSize = 256;
constexpr size_t kLabelSize = 32;
constexpr size_t kGroundMaterialSize = 36;
// Bounds on the elevation layer's counts: far above any map, far below what would overflow.
constexpr uint32_t kMaxMapSide = 65536;
constexpr uint32_t kMaxEntries = 65536;
constexpr uint32_t kMaxTransitionName = 4096;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void LogLine(const char* text)
{
    gDebugLog << text << '\n';
    gDebugLog.Flush();
}

bool ReadU32(std::FILE* file, uint32_t& out)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
    out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// Reads and drops count bytes, a block at a time.
bool SkipBytes(std::FILE* file, uint64_t count)
{
    char buffer[4096];
    while (count > 0) {
        const size_t step = count < sizeof buffer ? size_t(count) : sizeof buffer;
        if (std::fread(buffer, 1, step, file) != step)
            return false;
        count -= step;
    }
    return true;
}

bool CheckMarker(std::FILE* file)
{
    uint32_t marker = 0;
    if (!ReadU32(file, marker))
        return false;
    if (marker != KAZFile::kSectionMarker) {
        LogLine(".KAZ file signature is incorrect!");
        return false;
    }
    return true;
}

// The elevation layer, checked and passed over: its terrain is read by the terrain loader.
bool SkipElevationLayer(std::FILE* file)
{
    char name[kTerrainNameSize];
    if (std::fread(name, 1, sizeof name, file) != sizeof name)
        return false;
    if (name[0] == '\0')
        return true; // a map without terrain: the layer ends here
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t materials = 0;
    if (!ReadU32(file, width) || !ReadU32(file, height) || !ReadU32(file, materials) || width > kMaxMapSide ||
        height > kMaxMapSide || materials > kMaxEntries)
        return false;
    if (!SkipBytes(file, uint64_t(materials) * (kLabelSize + kGroundMaterialSize)))
        return false;
    uint32_t transitions = 0;
    if (!ReadU32(file, transitions) || transitions > kMaxEntries)
        return false;
    for (uint32_t i = 0; i < transitions; ++i) {
        uint32_t code = 0;
        uint32_t length = 0;
        if (!ReadU32(file, code) || !ReadU32(file, length) || length > kMaxTransitionName ||
            !SkipBytes(file, length))
            return false;
    }
    return SkipBytes(file, uint64_t(width) * height / 4) && CheckMarker(file);
}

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

// So far the sections up to the templates: the header, the environment (passed over), the game
// data into the forces, the elevation layer (passed over) and the templates. The script layers
// and the instance layers come with their readers.
bool KAZFile::Read(const char* worldFileName, int, int)
{
    if (!Exists(worldFileName))
        return false;
    FilePtr file(std::fopen(platform::HostPath(worldFileName).c_str(), "rb"));
    if (file == nullptr) {
        gDebugLog << "Cannot open .KAZ file " << worldFileName << '\n';
        gDebugLog.Flush();
        return false;
    }
    gDebugLog << "Reading KAZ file " << worldFileName << '\n';
    gDebugLog.Flush();
    uint32_t value = 0;
    if (!ReadU32(file.get(), value)) {
        LogLine("*** couldn't read KAZ signature!");
        return false;
    }
    if (value != kSectionMarker) {
        LogLine(".KAZ file signature is incorrect!");
        return false;
    }
    if (!ReadU32(file.get(), value)) {
        LogLine("*** couldn't read KAZ version number.");
        return false;
    }
    if (value != kVersion) {
        LogLine(".KAZ file version is incorrect!");
        return false;
    }
    if (!ReadU32(file.get(), value)) {
        LogLine("*** couldn't read time stamp.");
        return false;
    }
    if (!SkipBytes(file.get(), kEnvironmentNameSize + 4 + kEnvironmentRecordSize)) {
        LogLine("*** couldn't read environment info!");
        return false;
    }
    Arbiter* arbiter = gGameApp.mArbiter.get();
    if (arbiter == nullptr || !arbiter->ReadGameData(file.get())) {
        LogLine("*** couldn't read game data!");
        return false;
    }
    if (!CheckMarker(file.get()))
        return false;
    if (!SkipElevationLayer(file.get())) {
        LogLine("*** couldn't read elevation layer!");
        return false;
    }
    LogLine("Reading KAZ templates...");
    ObjectManager* objects = gGameApp.mObjectManager.get();
    if (objects == nullptr || !objects->ReadTemplates(file.get())) {
        LogLine("*** error reading templates");
        return false;
    }
    return CheckMarker(file.get());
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
