// A whole saved game read over a fixture session: a missions folder holding "m.kaz" (two forces,
// a platoon template, a script that adds an objective and sets two timers), the rules, objects, observer and an arbiter
// with a plain router. Whatever the bytes, reading ends without a fault and the session can be torn down.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tools/ScriptAssembler.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

// The camera stays out of the object manager here.
std::unique_ptr<Observer> gOwnedObserver;

std::string& SaveFolder()
{
    static std::string folder =
        std::filesystem::temp_directory_path() / ("quendril-save-fuzz-" + std::to_string(getpid()));
    return folder;
}

// The mission's world file with its script: an objective and two timers once it is loaded.
void PrepareSaveFolders()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string layer;
    std::string error;
    scriptassembler::Assemble("program MissionLoaded\n"
                              "PushText \"take\"\nPushInt 1\nCallAction AddObjective\nPop\n"
                              "PushInt 5000\nCallAction SetTimer\nPop\nPushInt 9000\nCallAction SetTimer\nPop\n",
                              layer, error);
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGameData.mTeams = {"", "1", "", "2"};
    contents.mScriptParameter = 0;
    contents.mScriptLayer = layer;
    std::filesystem::create_directories(SaveFolder() + "/scenarios");
    WorldFileWriter::WriteTinyTerrain(SaveFolder());
    WorldFileWriter::WriteFile(SaveFolder() + "/scenarios/m.kaz", WorldFileWriter::Write(contents));
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(SaveFolder(), ignored);
    });
}

void MakeSession()
{
    gGameApp.mPathManager = std::make_unique<PathManager>();
    gGameApp.mPathManager->SetFolders(SaveFolder().c_str());
    gGameApp.mSettings = std::make_unique<GameSettings>(SaveFolder().c_str());
    gGameApp.mLanguageManager = std::make_unique<LanguageManager>();
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    gOwnedObserver = std::make_unique<Observer>();
    gGameApp.mBattle.mObserver = gOwnedObserver.get();
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
}

void FreeSession()
{
    gGameApp.mBattle.mArbiter.reset();
    gOwnedObserver.reset();
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mTerrain.reset();
    gGameApp.mBattle.mRulesEngine.reset();
    gGameApp.mLanguageManager.reset();
    gGameApp.mSettings.reset();
    gGameApp.mPathManager.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    PrepareSaveFolders();
    MakeSession();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    JournalManager journal;
    journal.ReadSavedGame(in);
    FreeSession();
    return 0;
}
