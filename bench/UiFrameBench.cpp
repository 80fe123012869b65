// The battle's interface: one frame of the control panel at 800x600 into the 16-bit surface, the
// action buttons' refresh with sixteen platoons, mouse moves through the game's filter and routed
// messages through the interface's root.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "common/renderer/Surface.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonPanel.h"
#include "screens/UIManager.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"

namespace {

// A platoon whose vehicles take every order.
class BenchPlatoon : public Unit {
public:
    // The platoons below are given no vehicles, so the answer is fixed here and does not depend on
    // the order asked about.
    bool AnyVehicleCan(int32_t) const override { return true; }
    int32_t GetCurrentOrderType() const override { return 4; }
};

// The battle: a local force of sixteen platoons, the display's interface from the tests' fixture.
class Battle {
public:
    // The order matters: the rules exist before the force is created from them, the object manager
    // before ids are drawn from it, and the display before its interface is fetched and loaded.
    Battle()
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(1);
        Force* force = rules.CreateForce(1, 1, "Force", false);
        // The same number as the force created above and as each platoon's mOwner below, which
        // makes the sixteen platoons the local player's.
        rules.mLocalForce = 1;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        for (int i = 0; i < Force::kUnitSlots; ++i) {
            auto* platoon = new BenchPlatoon;
            // The id is set before Register and before AddPlatoon, which hands the force the id
            // and not the pointer. Only the first platoon is also passed by pointer, as the
            // player's unit.
            platoon->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
            platoon->mOwner = 1;
            platoon->Register();
            force->AddPlatoon(platoon->mId);
            if (i == 0)
                force->SetPlayerUnit(platoon);
        }
        gGameApp.mInputHandler = std::make_unique<GameInputHandler>();
        gGameApp.mInputHandler->Init();
        gGameApp.mDisplay = std::make_unique<Display>(800, 600, 800, 600, true, false);
        gGameApp.mDisplay->ResetUI();
        mUi = gGameApp.mDisplay->GetUIManager();
        // A missing UI manager or a description that fails to load leaves mLoaded false. The
        // constructor still finishes, and the benchmark reports the error.
        mLoaded = mUi != nullptr &&
                  mUi->LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/game_interface.txt").c_str());
        gGameApp.mState = GameApp::kStateGame;
        if (mLoaded)
            mUi->EnterGameInterface();
        // Read only after the description is loaded and the interface entered; it may still be
        // null, which also clears mLoaded.
        mPanel = gGameApp.mControlPanel;
        mLoaded = mLoaded && mPanel != nullptr;
        if (mLoaded) {
            // Faces to fill: the panel, the platoon panel, the buttons take their own backgrounds.
            mPanel->ParsePropertyLine(".set_color 40 40 40");
            if (VComponent* platoonPanel = mPanel->GetPlatoonPanel())
                platoonPanel->ParsePropertyLine(".set_color 20 60 20");
        }
    }
    ~Battle()
    {
        // This global is a plain pointer, so it is cleared before the display goes. The rest is
        // released in the reverse of the order it was built, and the state returns to the shell
        // for whatever runs next in the process.
        gGameApp.mControlPanel = nullptr;
        gGameApp.mDisplay.reset();
        gGameApp.mInputHandler.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        gGameApp.mState = GameApp::kStateShell;
    }

    // Both pointers are borrowed from the global game state and are usable only while this Battle
    // lives.
    UIManager* mUi = nullptr;
    ControlPanel* mPanel = nullptr;
    // True only when the description loaded and a control panel exists; check it before using
    // mPanel.
    bool mLoaded = false;
};

void InterfaceFrameAt800x600(benchmark::State& state)
{
    Battle battle;
    // Made after Battle, whose constructor resets the display device. The check below then skips
    // the run unless pixels take two bytes, as the figure is meant for a 16-bit surface.
    Surface target(800, 600);
    if (!battle.mLoaded || target.GetBytesPerPixel() != 2) {
        state.SkipWithError("no interface or no 16-bit surface");
        return;
    }
    HeadingDial* dial = gGameApp.mDisplay->GetHeadingDial();
    // The dial is optional: without one the frame is still timed, just without its share.
    if (dial != nullptr)
        dial->ReloadImages();
    for (auto _ : state) {
        // Requested again on each pass, so that every iteration starts from a panel waiting to be
        // redrawn.
        battle.mPanel->RequestRedraw();
        battle.mUi->Draw(&target);
        if (dial != nullptr)
            dial->Draw(0.5f);
    }
}
BENCHMARK(InterfaceFrameAt800x600)->Unit(benchmark::kMicrosecond);

void UpdateActionButtonsWith16Platoons(benchmark::State& state)
{
    Battle battle;
    if (!battle.mLoaded) {
        state.SkipWithError("no interface");
        return;
    }
    // Nothing changes between passes, so this is the cost of a refresh with the platoons' state
    // unchanged.
    for (auto _ : state)
        battle.mPanel->UpdateActionButtons();
}
BENCHMARK(UpdateActionButtonsWith16Platoons)->Unit(benchmark::kMicrosecond);

void MouseMoveThroughTheFilter(benchmark::State& state)
{
    Battle battle;
    if (!battle.mLoaded) {
        state.SkipWithError("no interface");
        return;
    }
    int x = 0;
    for (auto _ : state) {
        // 37 and 800 share no factor, so x visits all 800 columns before repeating. The remainders
        // keep the point inside 800x600: x = 222 gives y = 666 % 600 = 66.
        x = (x + 37) % 800;
        benchmark::DoNotOptimize(battle.mUi->HandleWindowMessage(WM_MOUSEMOVE, 0, MakeLParam(x, (x * 3) % 600)));
    }
}
BENCHMARK(MouseMoveThroughTheFilter);

void ThousandRoutedMessagesThroughTheRoot(benchmark::State& state)
{
    Battle battle;
    // One null check covers both a failed load and a missing root screen.
    ProcessContainer* root = battle.mLoaded ? battle.mUi->GetRootScreen() : nullptr;
    if (root == nullptr) {
        state.SkipWithError("no interface");
        return;
    }
    const MessageArg none;
    const MessageArg id(uint32_t(7));
    // The index below is taken modulo 8, so it must change along with the length of this list.
    // Each symbol is sent 125 times per iteration.
    const int32_t symbols[] = {9, 64, 65, 66, 83, 12, 40, 7};
    // One iteration is a thousand calls, so a reported 50 microseconds means 50 nanoseconds a
    // message.
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            root->OnGameMessage(0, id, symbols[i % 8], none, none);
}
BENCHMARK(ThousandRoutedMessagesThroughTheRoot)->Unit(benchmark::kMicrosecond);

} // namespace
