// The network game's pre-game screens: a chat line added to a display that already keeps its
// hundred lines, and the force set-up's category lists built from 1,000 vehicle templates.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "objects/Actor.h"
#include "objects/ObjectKind.h"
#include "objects/ObjectManager.h"
#include "screens/MPChatComponent.h"
#include "screens/MPSetupForces.h"
#include "session/RulesEngine.h"
#include "ui/VTextComponent.h"

namespace {

// Times AddLine when the display is already at its limit, so that each new line has to push out an
// old one. The counters show whether the state holds steady: all lines have the same length, so
// the shown bytes before and after should agree.
void ChatLineOnAFullDisplay(benchmark::State& state)
{
    MPChatComponent chat;
    auto* display = new VTextComponent;
    display->ParsePropertyLine("MPChatDisplay 0 0 330 200");
    chat.AddChild(display);
    // Called after AddChild, because binding can find only children that are already attached.
    chat.BindChildren();
    const std::string line = "Ann: " + std::string(120, 'x');
    // Fills the display to its limit outside the timed loop.
    for (int i = 0; i < MPChatComponent::kKeptLines; ++i)
        chat.AddLine(line.c_str());
    const size_t shownBefore = display->GetText().Length();
    // Read after the fill, so the counter covers the lines of the timed loop alone.
    const uint64_t before = AllocationCount();
    int64_t lines = 0;
    for (auto _ : state) {
        chat.AddLine(line.c_str());
        ++lines;
    }
    state.counters["allocations/line"] = double(AllocationCount() - before) / double(lines);
    state.counters["shown bytes before"] = double(shownBefore);
    state.counters["shown bytes after"] = double(display->GetText().Length());
    state.counters["lines kept"] = double(chat.GetLineCount());
}
BENCHMARK(ChatLineOnAFullDisplay)->Unit(benchmark::kMicrosecond);

// Sets up a single local force with money rules and templates in the global battle, then rebuilds
// the screen's lists from them on every pass.
void CategoryBuildOver1000Templates(benchmark::State& state)
{
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.SetGameType(RulesEngine::kMultiplayer, false);
    rules.SetForceCount(1);
    Force* force = rules.CreateForce(1, 1, String("One"), false);
    rules.mLocalForce = 1;
    force->mReinforcementFactor = 1000;
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    gGameApp.mBattle.mObjectManager->AddPlacementCircle({0.0f, 0.0f, 100.0f, 1});
    // Both factions, all eight categories, some free and so not for sale.
    const uint32_t kinds[] = {kKindTracked, kKindWheeled, kKindRotaryWing};
    for (int i = 0; i < 1000; ++i) {
        auto vehicle = std::make_unique<Actor>();
        // 7919 shares no factor with 1000, so the thousand names are all different but out of
        // order. For i = 12 the name is Vehicle28, the side 1, the price 62, the kind tracked and
        // the equipment 4.
        vehicle->mTemplateName = ("Vehicle" + std::to_string((i * 7919) % 1000)).c_str();
        vehicle->mWorldValue2 = 1 + i % 2;                // the side
        // Every tenth template is free, 100 in all. Those indices are even, so all of them fall on
        // side 1, leaving 400 priced templates there and 500 on side 2.
        vehicle->mWorldValue1 = i % 10 == 0 ? 0 : 50 + i; // the price
        // Added with an or, which keeps the bits that Actor's own constructor may have set.
        vehicle->mKindBits |= kinds[i % 3];
        // Dividing by 3 first moves the value on once per round of the three kinds, so each kind
        // meets all the values from 0 to 127.
        vehicle->mEquipment = uint32_t(i / 3 % 128);
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(vehicle));
    }
    MPSetupForces screen;
    screen.Show(true);
    int entries = 0;
    for (auto _ : state) {
        screen.BuildCategories();
        benchmark::DoNotOptimize(screen.GetCategories().GetCount(0));
    }
    // Counted once after the loop, from the lists the last build left.
    for (int c = 0; c < UnitCategoryList::kCategoryCount; ++c)
        entries += screen.GetCategories().GetCount(c);
    state.counters["entries"] = entries;
    // The screen is a local that outlives the two resets below, so it is hidden while the objects
    // and rules still exist.
    screen.Show(false);
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}
BENCHMARK(CategoryBuildOver1000Templates)->Unit(benchmark::kMicrosecond);

} // namespace
