// The debug console: any typed line against a small battle without a display.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DebugConsole.h"
#include "app/GameApp.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "screens/StrategicView.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "world/TerrainEngine.h"

// Builds a small battle on the first call, then gives each input to the console as one command
// line. The battle lives in the global game object and is not rebuilt between inputs, so what one
// command changes is still there for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        // DumpRoads writes a bare name into the working folder: a folder of our own.
        static char folder[] = "/tmp/quendril-console-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the array must be writable; it is static
        // because the exit handler reads it later.
        if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
            __builtin_trap();
        std::atexit([] {
            // Leaves the folder before removing it, and takes errors as codes so that nothing is
            // thrown during exit.
            std::error_code ignored;
            std::filesystem::current_path("/", ignored);
            std::filesystem::remove_all(folder, ignored);
        });
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->SetForceCount(2);
        gGameApp.mBattle.mRulesEngine->mLocalForce = 1;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        // The battle is handed a plain pointer, so this static keeps the observer alive across
        // calls.
        static std::unique_ptr<Observer> observer = std::make_unique<Observer>();
        gGameApp.mBattle.mObserver = observer.get();
        gGameApp.mJournal = std::make_unique<JournalManager>();
        gGameApp.mStrategicView = std::make_unique<StrategicView>();
        return true;
    }();
    (void)ready;
    std::string line(reinterpret_cast<const char*>(data), size);
    line.resize(std::strlen(line.c_str()));
    DispatchDebugCommand(line.data());
    return 0;
}
