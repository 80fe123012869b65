// The screens that answer the simulation's notifications are the application's current ones,
// looked up at each notification: panels and screens come and go with the interface.
#include "screens/InterfaceLink.h"

#include "app/GameApp.h"
#include "multiplayer/ConnectionMessages.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/LoadProgress.h"
#include "screens/MPSetup.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"

namespace {

// The multiplayer set-up screen, where a server's details are shown.
constexpr int kJoinScreen = ScreenManager::kMultiplayerSetup;

} // namespace

// The link is built on the first call and lives until the program ends, so a registered pointer to
// it stays valid. The class adds no fields of its own: each handler finds its target when it is
// called.
InterfaceLink& InterfaceLink::Get()
{
    static InterfaceLink link;
    return link;
}

void InterfaceLink::OnOrdersChanged()
{
    // Without a control panel the notice is dropped, not kept for a panel created later.
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->UpdateActionButtons();
}

void InterfaceLink::OnSelectionChanged()
{
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->Refresh();
}

void InterfaceLink::OnStandingOrdersChanged(uint32_t platoonId)
{
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->OnStandingOrdersChanged(platoonId);
}

void InterfaceLink::OnTerrainReady()
{
    // A strategic view created after this notice does not get it from here.
    if (gGameApp.mStrategicView != nullptr)
        gGameApp.mStrategicView->SetUpGrid();
}

void InterfaceLink::OnMapPictureReady()
{
    if (gGameApp.mStrategicView != nullptr)
        gGameApp.mStrategicView->LoadBackground();
}

void InterfaceLink::OnGameMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    // The message enters at the root screen, whose own OnGameMessage decides how it goes further
    // down.
    if (UIManager* ui = screens::Manager())
        if (ProcessContainer* root = ui->GetRootScreen())
            root->OnGameMessage(targetKind, target, symbol, arg1, arg2);
}

bool InterfaceLink::IsLoadScreenUp() const
{
    // Without a screen manager the answer is false, the same as for another screen being up.
    return gGameApp.mScreenManager != nullptr &&
           gGameApp.mScreenManager->GetCurrentScreen() == ScreenManager::kLoadScreen;
}

void InterfaceLink::ShowFatalMessage(const char* text)
{
    if (UIManager* ui = screens::Manager())
        ui->ShowMessage(true, text, 1);
}

void InterfaceLink::ShowScreen(int32_t screen)
{
    screens::SwitchTo(screen);
}

void InterfaceLink::AdvanceLoadProgress(float steps)
{
    // This is the counter that LoadScreen::OnGameMessage raises by 1 for a loading message.
    // Fractions are allowed: 0.5 on top of 1 gives 1.5. The sum is not held to mTotalSteps here.
    if (gGameApp.mLoadProgress != nullptr)
        gGameApp.mLoadProgress->mStepsDone += steps;
}

void InterfaceLink::ResetLoadProgress()
{
    // Just the count goes back; mTotalSteps keeps its value, so the next load runs on the same
    // scale.
    if (gGameApp.mLoadProgress != nullptr)
        gGameApp.mLoadProgress->mStepsDone = 0.0f;
}

void InterfaceLink::OnServerInfo(const GameServerInfo& info, uint32_t ping)
{
    // Only the multiplayer join screen shows a server's details, and only while it is up.
    if (gGameApp.GetState() != GameApp::kStateShell || gGameApp.mScreenManager == nullptr ||
        gGameApp.mScreenManager->GetCurrentScreen() != kJoinScreen)
        return;
    // A matching screen id does not prove the object's type, so the cast decides; another type
    // gives null and the details are dropped.
    if (auto* screen = dynamic_cast<MultiplayerSetup*>(gGameApp.mScreenManager->GetCurrent()))
        screen->ShowGameDetails(info.GetSenderAddress(), info, ping);
}
