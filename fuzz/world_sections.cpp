// Feeds bytes to the world file's template section and an instance layer behind it, read into a
// fresh object manager as the world-file reader does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/ObjectManager.h"
#include "world/TerrainEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::rewind(file);
    WorldExtent = 16384;
    gGameApp.mObjectManager = std::make_unique<ObjectManager>();
    ObjectManager& manager = *gGameApp.mObjectManager;
    if (manager.ReadTemplates(file)) {
        while (manager.ReadInstanceLayer(file) && !std::feof(file)) {
        }
    }
    for (int i = 0; i < manager.GetTemplateCount(); ++i)
        if (manager.GetTemplate(i) == nullptr)
            __builtin_trap();
    manager.Update(1.0f);
    gGameApp.mObjectManager.reset();
    std::fclose(file);
    return 0;
}
