// The main menu.
#include "screens/MainMenu.h"

#include "app/GameApp.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "ui/WidgetManager.h"

// Routes clicks on the menu's buttons, matched by name, to a screen switch or to the quit state,
// and Esc to the quit state too. The constructor takes the focus slot only when a widget manager
// exists. After loading, ApplyColorKey puts VersionText into the version label.
MainMenu::MainMenu()
{
    if (gWidgetManager != nullptr)
        gWidgetManager->SetSlot(this, WidgetManager::kSlotFocus);
}

const String& MainMenu::GetClassName() const
{
    static const String kName("MainMenu");
    return kName;
}

String MainMenu::VersionText()
{
    // A default NetVersion stands in while there is no rules engine, so the text can be asked for
    // at any time.
    const NetVersion version =
        gGameApp.mBattle.mRulesEngine != nullptr ? gGameApp.mBattle.mRulesEngine->mVersion : NetVersion();
    return String("v") + String(version.ToText());
}

void MainMenu::ApplyColorKey()
{
    VContainer::ApplyColorKey();
    screens::ShowText(FindChild("VersionNum"), VersionText());
}

bool MainMenu::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked && event.mSource != nullptr) {
        const String& name = event.mSource->GetName();
        if (name == "SinglePlayer") {
            // The mode is set before the switch, so the set-up screen opens with the arbiter
            // already in single mode. Without an arbiter the switch still happens.
            if (gGameApp.mBattle.mArbiter != nullptr)
                gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
            screens::SwitchTo(ScreenManager::kSinglePlayerSetup);
            return true;
        }
        if (name == "MultiPlayer") {
            screens::SwitchTo(ScreenManager::kMultiplayerSetup);
            return true;
        }
        if (name == "GameOptions") {
            screens::SwitchTo(ScreenManager::kGameOptions);
            return true;
        }
        if (name == "Credits") {
            screens::SwitchTo(ScreenManager::kCredits);
            return true;
        }
        if (name == "Exit") {
            gGameApp.SetState(GameApp::kStateQuit);
            return true;
        }
    }
    // Other events and clicks with unknown names go on to the container.
    return VContainer::HandleEvent(event);
}

bool MainMenu::OnKeyDown(const ui::Event& event)
{
    if (event.mA == kKeyEscape) {
        gGameApp.SetState(GameApp::kStateQuit);
        return true;
    }
    // Other keys are reported as not handled and are not passed to the base class.
    return false;
}
