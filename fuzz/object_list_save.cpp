// Feeds bytes to the object manager's saved object list; whatever it accepts must save, load
// into an empty manager and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/Bridge.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/VisibleObject.h"

namespace {

// Loads an object list from the input, advances it by one update and, if the load was accepted,
// checks that saving and loading it again gives the same bytes. The manager is replaced before
// each load, and the same three templates are added each time so that both loads start alike.
void FreshManager()
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    auto marker = std::make_unique<VisibleObject>();
    marker->mTemplateName = "Marker";
    gGameApp.mBattle.mObjectManager->AddTemplate(std::move(marker));
    auto thing = std::make_unique<GameObject>();
    thing->mTemplateName = "Thing";
    gGameApp.mBattle.mObjectManager->AddTemplate(std::move(thing));
    auto bridge = std::make_unique<Bridge>();
    bridge->mTemplateName = "Bridge";
    gGameApp.mBattle.mObjectManager->AddTemplate(std::move(bridge));
}

std::string Save()
{
    std::ostringstream out;
    gGameApp.mBattle.mObjectManager->SaveObjects(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    FreshManager();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const bool accepted = gGameApp.mBattle.mObjectManager->LoadObjects(in);
    // Runs for rejected input too, on whatever the load left behind. It comes before the first
    // save, so the comparison covers the updated state.
    gGameApp.mBattle.mObjectManager->Update(0.5f);
    if (accepted) {
        // Must be taken before FreshManager discards the loaded objects.
        const std::string first = Save();
        FreshManager();
        std::istringstream again(first);
        if (!gGameApp.mBattle.mObjectManager->LoadObjects(again) || Save() != first)
            __builtin_trap();
    }
    gGameApp.mBattle.mObjectManager.reset();
    return 0;
}
