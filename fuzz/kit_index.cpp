// Kit indexes: any text naming levels, damage states and kit files, over a data folder that holds
// a few good kit files.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "tools/KitFixtures.h"

namespace {

// Removed when the process ends.
struct DataFolder {
    std::filesystem::path path;
    ~DataFolder()
    {
        // The overload with an error code reports failure without throwing; an exception leaving
        // this destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void MakeDataFolder()
{
    static DataFolder data;
    // The path is set on the first call, so later inputs return here and the folder is neither
    // written nor added to the search path again.
    if (!data.path.empty())
        return;
    // The process id keeps fuzzers running side by side from writing into, or removing, each
    // other's folder.
    data.path = std::filesystem::temp_directory_path() / ("quendril-fuzz-kits-" + std::to_string(getpid()));
    const std::filesystem::path& folder = data.path;
    std::filesystem::create_directories(folder);
    kitwriter::WriteFile((folder / "vehicle.kit").string(), kitwriter::Write(kitwriter::VehicleKit(false)));
    kitwriter::WriteFile((folder / "dead.kit").string(), kitwriter::Write(kitwriter::VehicleKit(true)));
    kitwriter::Kit broken = kitwriter::VehicleKit(false);
    // Only the stored count is changed, not the meshes themselves, so an index can also name a kit
    // whose header was altered.
    broken.meshCount = 9;
    kitwriter::WriteFile((folder / "broken.kit").string(), kitwriter::Write(broken));
    gRenderer.GetSearchPath()->AddDirectory(folder.string().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    MakeDataFolder();
    gRenderer.GetMaterialParser()->SetTexturesEnabled(false);
    {
        // The inner block destroys the manager and its kits before the materials are cleared
        // below.
        ModelKitManager manager;
        // The low bit of the first byte picks the copy mode, and the index text starts at the
        // second byte.
        const bool copy = (data[0] & 1) != 0;
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        // Both rounds read the same text from a fresh stream, so the second meets a manager that
        // has already seen this index.
        for (int round = 0; round < 2; ++round) {
            std::istringstream index(text);
            ModelKit* kit = manager.LoadKitIndex(index, "Objects\\fuzz.txt", copy);
            if (kit == nullptr)
                continue;
            // A second call finds the kit made by the first.
            if (round == 1 && manager.GetKitCount() != 1)
                std::abort();
            for (int lod = 0; lod < 3; ++lod)
                for (int damage = 0; damage < 3; ++damage)
                    kit->GetBoundingBox(lod, damage);
            kit->GetPointPosition("Muzzle", 0, 0);
            // A kit asked for as a copy belongs to the caller. Without the copy flag the manager
            // keeps it, and deleting it here would break the second round's lookup.
            if (copy)
                delete kit;
        }
    }
    gRenderer.GetMaterialParser()->Clear();
    return 0;
}
