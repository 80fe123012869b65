// The host's game set-up: the scan of a missions folder of 100 index files, and one 640x480 frame
// of the screen into the 16-bit surface with a player list open over the rest.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/Display.h"
#include "app/GameApp.h"
#include "common/renderer/Surface.h"
#include "core/PathManager.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "screens/MPSetupOptions.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tools/MissionFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "ui/VDropDownListBox.h"

namespace {

// A folder with 100 missions: each with its world file, pictures and the shared tiny terrain.
class MissionsFolder {
public:
    MissionsFolder()
    {
        // The process id keeps runs side by side apart, and the removal below clears what an
        // earlier process with the same id may have left.
        mRoot = std::filesystem::temp_directory_path() / ("quendril-bench-missions-" + std::to_string(getpid()));
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot / "scenarios");
        WorldFileWriter::WriteTinyTerrain(mRoot.string());
        const std::string world = WorldFileWriter::PlainWorldFile(7);
        for (int i = 0; i < 100; ++i) {
            const std::string base = "m" + std::to_string(i);
            MissionFileSpec spec;
            spec.mWorldFile = base + ".kaz";
            // The same 7 that was given to PlainWorldFile above; change the two together.
            spec.mTimeStamp = 7;
            spec.mTerrainFile = WorldFileWriter::kTinyTerrain;
            // Names count down while file numbers count up: m0 is "Mission 99" and m99 is "Mission
            // 0". A list in file order is therefore not in name order.
            spec.mNameKey = "Mission " + std::to_string(99 - i);
            missionfile::Write((mRoot / "scenarios" / (base + ".idx")).string(), spec);
            std::ofstream(mRoot / "scenarios" / (base + ".kaz"), std::ios::binary) << world;
            // One byte stands in for each picture: the file is there to be found, not to be
            // decoded.
            std::ofstream(mRoot / "scenarios" / (base + "hires.bmp")) << "x";
            std::ofstream(mRoot / "scenarios" / (base + "strat.bmp")) << "x";
        }
        // The scan takes its folders from this global path manager, so it has to be in place
        // before ScanMissions is called.
        gGameApp.mPathManager = std::make_unique<PathManager>();
        gGameApp.mPathManager->SetFolders(mRoot.c_str());
    }
    ~MissionsFolder()
    {
        gGameApp.mPathManager.reset();
        std::filesystem::remove_all(mRoot);
    }
    std::filesystem::path mRoot;
};

void ScanOf100MissionFiles(benchmark::State& state)
{
    // Declared before the screen, so the screen is destroyed while the path manager and the files
    // still exist.
    MissionsFolder folder;
    MPSetupOptions screen;
    // An untimed scan first proves that all 100 missions verify. Rejected ones would make the
    // timed scans look faster than they are.
    screen.ScanMissions();
    if (screen.GetMissions().GetValidCount() != 100) {
        state.SkipWithError("the missions do not verify");
        return;
    }
    for (auto _ : state) {
        screen.ScanMissions();
        benchmark::DoNotOptimize(screen.GetMissions().GetValidCount());
    }
}
BENCHMARK(ScanOf100MissionFiles)->Unit(benchmark::kMillisecond);

// Builds a host's session by hand, loads the set-up screen from its description file and draws it
// to a surface in memory. A failed set-up does not return early: it skips the loop and still
// reaches the resets at the end, since the session lives in globals.
void HostSetupFrameWithAListOpen(benchmark::State& state)
{
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.SetGameType(RulesEngine::kMultiplayer, true);
    // Id 0 is also the first player added below, so the local player is Player 0.
    rules.mLocalNetworkId = 0;
    for (int id = 0; id < 4; ++id)
        rules.AddPlayer(id, ("Player " + std::to_string(id)).c_str());
    // The mission is filled in directly instead of being read from a file, with as many forces as
    // there are players.
    rules.mMission.mValid = 1;
    rules.mMission.mForceCount = 4;
    rules.mMission.mMissionFlag = 1;
    rules.mMission.mSlotValues.fill(1000);
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
    gGameApp.mDisplay = std::make_unique<Display>(640, 480, 640, 480, true, false);
    gGameApp.mDisplay->ResetUI();
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    MPSetupOptions* screen = nullptr;
    // The screen stays null if there is no manager, the description does not load, or the child is
    // missing or of another type; the one check below covers all of these.
    if (ui != nullptr && ui->LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/mp_game_setup.txt").c_str()))
        screen = dynamic_cast<MPSetupOptions*>(ui->GetRoot()->FindChild("MPSetupOptions"));
    // The frame is meant for 16-bit pixels, so a surface with any other pixel size ends the
    // benchmark instead of timing different drawing code.
    Surface target(640, 480);
    if (screen == nullptr || target.GetBytesPerPixel() != 2) {
        state.SkipWithError("no screen or no 16-bit surface");
    } else {
        ui->GetRoot()->ParsePropertyLine(".set_color 0 0 80");
        screen->ParsePropertyLine(".set_color 40 40 40");
        screen->Show(true);
        VDropDownListBox* list = screen->GetPlayerDropDown(1);
        if (list != nullptr)
            list->SetOpen(true);
        for (auto _ : state) {
            // Asked for before every draw, so an iteration does not depend on what the previous
            // one already painted.
            screen->RequestRedraw();
            ui->Draw(&target);
        }
    }
    // Taken down in the reverse order of creation: the display and its screens go before the
    // arbiter and the rules they were built on.
    gGameApp.mDisplay.reset();
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}
BENCHMARK(HostSetupFrameWithAListOpen)->Unit(benchmark::kMicrosecond);

} // namespace
