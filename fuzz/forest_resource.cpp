// Feeds bytes to a forest template's resource text: "tree index kit" lines, every kit name checked
// before it is looked for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "common/renderer/ModelKitManager.h"
#include "core/DebugLog.h"
#include "mapobjects/Forest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (gGameApp.mModelKitManager == nullptr)
        gGameApp.mModelKitManager = std::make_unique<ModelKitManager>();
    Forest forest;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    forest.ReadTreeKinds(in);
    if (forest.GetKindCount() < 0 || forest.GetKindCount() > Forest::kMaxKinds)
        __builtin_trap();
    for (int i = forest.GetKindCount(); i < Forest::kMaxKinds; ++i)
        if (forest.GetKind(i) != nullptr)
            __builtin_trap();
    return 0;
}
