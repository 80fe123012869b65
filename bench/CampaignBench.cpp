// The campaign screens: a loading frame's status bar at its full width on an 800x600 16-bit
// surface, and the set-up's listing of a saved-games folder holding 99 campaigns.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "core/PathManager.h"
#include "screens/EnterBriefing.h"
#include "screens/LoadProgress.h"
#include "screens/SinglePlayerSetup.h"
#include "ui/VTextBtnBox.h"

namespace {

namespace fs = std::filesystem;

// Runs two pieces of the campaign screens directly, without a game session. The status bar is
// drawn by a static function onto an off-screen surface, with the progress set to its last step.
// The listing goes through a small subclass of the set-up screen and reads real folders, found
// through a path manager that stands in gGameApp for the length of the run.
void BM_LoadScreenFullBar(benchmark::State& state)
{
    Surface target(800, 600);
    LoadProgress progress;
    progress.mStepsDone = float(progress.mTotalSteps);
    bool locked = false;
    // Read after the surface and the progress are built, so their allocations stay out of the
    // figure.
    const uint64_t allocations = AllocationCount();
    for (auto _ : state) {
        EnterBriefing::DrawStatusBar(&target, nullptr, progress, 800, 600);
        // Once true it stays true, so a single frame that leaves the surface locked shows in the
        // counter.
        locked = locked || target.GetLockedPointer() != nullptr;
        benchmark::ClobberMemory();
    }
    state.counters["fills"] = double(EnterBriefing::BarColumns(progress.mStepsDone, progress.mTotalSteps));
    state.counters["locked"] = locked ? 1.0 : 0.0;
    state.counters["allocs/frame"] =
        double(AllocationCount() - allocations) / double(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_LoadScreenFullBar)->Unit(benchmark::kMicrosecond);

// The set-up screen with only its campaign list, so that the listing can be run alone.
class ListingSetup : public SinglePlayerSetup {
public:
    // Builds the box inside its named container; ApplyColorKey comes last, when both are in the
    // tree.
    ListingSetup()
    {
        auto* info = new VContainer;
        info->SetName("CampaignInfo");
        AddChild(info);
        mList = new VTextBtnBox;
        mList->SetName("AvailCamps");
        info->AddChild(mList);
        ApplyColorKey();
    }
    void List() { FillList(); }
    int Count() const { return mList->GetEntryCount(); }

private:
    VTextBtnBox* mList = nullptr;
};

void BM_ListNinetyNineCampaigns(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    const fs::path folder = fs::temp_directory_path() / ("quendril-campaign-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    for (int i = 0; i < 99; ++i) {
        const fs::path campaign = folder / "save" / ("Campaign" + std::to_string(i));
        fs::create_directories(campaign);
        // The folders are Campaign0 to Campaign98, each with a small save file.
        std::ofstream(campaign / "campaign.svc") << "1\n0\n1\n";
    }
    auto paths = std::make_unique<PathManager>();
    paths->SetFolders(folder.c_str());
    // From here paths holds the previous manager, until the second swap puts it back and leaves
    // the benchmark's own to be destroyed on return.
    std::swap(gGameApp.mPathManager, paths);
    {
        // The block ends the screen's life before the path manager is swapped back and the folder
        // removed.
        ListingSetup setup;
        for (auto _ : state) {
            setup.List();
            benchmark::DoNotOptimize(setup.Count());
        }
        // Read from the box itself, so it shows what the last listing left there.
        state.counters["listed"] = double(setup.Count());
    }
    std::swap(gGameApp.mPathManager, paths);
    fs::remove_all(folder);
}
BENCHMARK(BM_ListNinetyNineCampaigns)->Unit(benchmark::kMicrosecond);

} // namespace
