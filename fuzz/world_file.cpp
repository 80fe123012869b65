// The world-file readers over a tool-written file: the first byte picks a section, the writer's
// valid file runs up to it, and the fuzz bytes take its place. Read, ReadTerrainOnly,
// ReadForMission and ReadTimeStamp all run on it; the object manager must stay sound.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/ObjectManager.h"
#include "tools/WorldFileWriter.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

// A folder of our own holding terrain\tiny.tgf, made the current one once.
const std::string& WorldFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendril_fuzz_world_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        WorldFileWriter::WriteTinyTerrain(pattern);
        std::filesystem::current_path(pattern);
        std::atexit([] { std::filesystem::remove_all(std::filesystem::current_path()); });
        return pattern;
    }();
    return folder;
}

std::string ValidFile(std::array<size_t, WorldFileWriter::kStepCount>& ends)
{
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGroundMaterials = {{"Grass", "grass"}};
    contents.mTransitions = {{0x32313131u, "grassedge"}};
    WorldFileWriter layer;
    WorldRecord record;
    record.mVisible = true;
    layer.AddInstance("GameObject", record);
    contents.mLayers.emplace_back("Objects", layer.InstanceLayer());
    return WorldFileWriter::Write(contents, &ends);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    const std::string path = WorldFolder() + "/fuzz.kaz";
    std::array<size_t, WorldFileWriter::kStepCount> ends{};
    static const std::string valid = ValidFile(ends);
    static const std::array<size_t, WorldFileWriter::kStepCount> stepEnds = ends;
    std::string bytes;
    if (size > 0) {
        // Step kStepCount keeps the whole file and appends the bytes.
        const int step = data[0] % (WorldFileWriter::kStepCount + 1);
        const size_t keep = step == 0 ? 0 : stepEnds[size_t(step) - 1];
        bytes = valid.substr(0, keep);
        bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    if (!WorldFileWriter::WriteFile(path, bytes))
        return 0;

    WorldExtent = 0;
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    KAZFile::Read(gGameApp.mBattle, path.c_str(), 1, 1);
    ObjectManager& manager = *gGameApp.mBattle.mObjectManager;
    for (int i = 0; i < manager.GetTemplateCount(); ++i)
        if (manager.GetTemplate(i) == nullptr)
            __builtin_trap();
    manager.Update(1.0f);
    if (KAZFile::ReadTerrainOnly(gGameApp.mBattle, path.c_str(), gGameApp.mMainCamera.get()) &&
        gGameApp.mBattle.mTerrain == nullptr)
        __builtin_trap();
    KAZFile::ReadForMission(gGameApp.mBattle, path.c_str());
    KAZFile::ReadTimeStamp(path.c_str());
    gGameApp.mBattle.mTerrain.reset();
    gGameApp.mBattle.mObjectManager.reset();
    return 0;
}
