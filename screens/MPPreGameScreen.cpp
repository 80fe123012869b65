// The shared part of the pre-game screens of a network game.
#include "screens/MPPreGameScreen.h"

#include <algorithm>
#include <cstdio>

#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "objects/MessageSymbols.h"
#include "platform/Sockets.h"
#include "screens/BriefingScreen.h"
#include "screens/DialogOkPopup.h"
#include "screens/GameLinks.h"
#include "screens/MPChatComponent.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "objects/CommanderProfiles.h"
#include "battle/RunningBattle.h"

namespace {

// Pairs the widget name of a tab button with the id of the screen it opens. HandleEvent searches
// the table by the pressed widget's name, so a tab works without a stored pointer.
struct Tab {
    const char* mName;
    int mScreen;
};
constexpr Tab kTabs[] = {{"GameInfoBtn", MPPreGameScreen::kGameInfoId},
                         {"ForceCreationBtn", MPPreGameScreen::kSetupForcesId},
                         {"ForcePlacementBtn", MPPreGameScreen::kForcePlacementId}};

} // namespace

VComponent* MPPreGameScreen::Find(const char* name) const
{
    return screens::FindNamed(this, name);
}

void MPPreGameScreen::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

// A lookup gives null when the widget is absent or of another type, so the pointers are tested
// before use. The screen's own tab is pressed here once and stays so, because HandleEvent swallows
// presses on it without releasing it.
void MPPreGameScreen::BindChildren()
{
    mReadyBtn = FindAs<VButton>("ReadyBtn");
    mQuitBtn = FindAs<VButton>("QuitBtn");
    mTimeLeft = Find("TimeLeftTimeText");
    mChat = FindAs<MPChatComponent>("Chat");
    if (auto* own = FindAs<VButton>(GetOwnTab()))
        own->SetPressed(true);
}

// The -1 matters to the callers: SendReady sends nothing for a negative slot, and OnGameMessage
// matches no player with it.
int32_t MPPreGameScreen::LocalSlot()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    return rules != nullptr ? rules->mLocalNetworkId : -1;
}

bool MPPreGameScreen::IsLocalPlayerReady()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Player* player = rules != nullptr ? rules->GetPlayer(rules->mLocalNetworkId) : nullptr;
    return player != nullptr && player->mReady != 0;
}

bool MPPreGameScreen::IsDirectOrServer()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    return rules != nullptr && (rules->mGameType == RulesEngine::kSinglePlayer || rules->mIsServer != 0);
}

// Show calls this once on showing and once on hiding, so the second swap undoes the first. That
// holds as long as IsDirectOrServer answers the same both times.
void MPPreGameScreen::SwapQuitTexts()
{
    if (mQuitBtn != nullptr && !IsDirectOrServer())
        mQuitBtn->SwapTexts();
}

void MPPreGameScreen::Show(bool on)
{
    // Read before the base call, which changes the attribute; read afterwards, it could not tell a
    // real change from a repeated call.
    const bool wasVisible = TestAttributes(kVisible);
    ProcessContainer::Show(on);
    if (on == wasVisible)
        return;
    if (on) {
        // Set before OnShown, so that a derived screen's hook can already use the force and
        // SendToForce.
        mForce = screens::LocalForce();
        SwapQuitTexts();
        OnShown();
        RefreshReadyButton();
        screens::ShowText(mTimeLeft, String(""));
        // The chat panel is shown and hidden with its screen; shown, it takes the keys.
        if (mChat != nullptr)
            mChat->Show(true);
    } else {
        if (mChat != nullptr)
            mChat->Show(false);
        // Cleared before the hook: in OnHidden there is no force any more, and SendToForce called
        // from there sends nothing.
        mForce = nullptr;
        OnHidden();
        SwapQuitTexts();
    }
}

void MPPreGameScreen::RefreshReadyButton()
{
    if (mReadyBtn == nullptr)
        return;
    // Sets the button from the player's flag, which overrides the pressed state a click has just
    // left on it.
    mReadyBtn->SetPressed(IsLocalPlayerReady());
    mReadyBtn->Invalidate();
}

void MPPreGameScreen::SendReady()
{
    Router* router = screens::GameRouter();
    const int32_t slot = LocalSlot();
    if (router == nullptr || slot < 0)
        return;
    // Asks for the opposite of the present flag: a ready player sends 0, one not ready sends 1.
    // The slot goes out as an int8_t, and OnGameMessage tries the network id form first when it
    // reads the slot back.
    router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kPlayerReady, MessageArg(int8_t(slot)),
                        MessageArg(int32_t(IsLocalPlayerReady() ? 0 : 1)));
    // The button follows the rules engine's answer, not the click.
    RefreshReadyButton();
}

void MPPreGameScreen::Leave()
{
    // A server or a single player hands the leaving to the arbiter and switches no screen here. A
    // client goes straight to the set-up screen, whose Show sets the arbiter back to no network.
    if (IsDirectOrServer()) {
        if (gGameApp.mBattle.mArbiter != nullptr)
            gGameApp.mBattle.mArbiter->NetworkNodeRequest(1);
        return;
    }
    screens::SwitchTo(kMultiplayerSetupId);
}

Surface* MPPreGameScreen::CommanderFace(int32_t commander)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const SideRecord* side = rules != nullptr ? rules->GetSideRecord(rules->mLocalForce) : nullptr;
    if (side == nullptr)
        return nullptr;
    const String& name = CommanderProfiles::GetProfile(*side, commander).mListText;
    // The profile's text is about to serve as a file name, so one that is not bare is logged in
    // escaped form and does not reach the renderer.
    if (!FileName::IsBareFileName(name.GetText())) {
        gDebugLog << "MPPreGameScreen: refused commander face \"" << LogEscaped(name) << "\"" << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    return gRenderer.GetSurface(name.GetText(), 0);
}

void MPPreGameScreen::SendToForce(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) const
{
    Router* router = screens::GameRouter();
    if (router == nullptr || mForce == nullptr)
        return;
    router->SendMessage(Router::kTargetForce, MessageArg(int32_t(mForce->GetIndex())), symbol, arg1, arg2);
}

bool MPPreGameScreen::HandleEvent(const ui::Event& event)
{
    if (event.mSource == nullptr)
        return ProcessContainer::HandleEvent(event);
    // Tested before the names, so a click on the popup is not compared with the quit button or the
    // tabs. The base still receives it, even after the switch.
    if (event.mType == ui::kEventClicked && dynamic_cast<DialogOkPopup*>(event.mSource) != nullptr) {
        if (DialogOkPopup::IsLostConnectionOk(event))
            screens::SwitchTo(kMultiplayerSetupId);
        return ProcessContainer::HandleEvent(event);
    }
    const String& name = event.mSource->GetName();
    if (event.mType == ui::kEventPressed) {
        if (event.mSource == mReadyBtn) {
            SendReady();
            return true;
        }
        for (const Tab& tab : kTabs) {
            if (!(name == tab.mName))
                continue;
            // On the screen with id 17, a press on GameInfoBtn ends here with the button left
            // pressed. ForcePlacementBtn passes on, is released so that it does not look pressed
            // when this screen comes back, and opens 18.
            if (tab.mScreen == GetScreenId())
                return true;
            if (auto* button = dynamic_cast<VButton*>(event.mSource))
                button->SetPressed(false);
            screens::SwitchTo(tab.mScreen);
            return true;
        }
    }
    if (event.mType == ui::kEventClicked && event.mSource == mQuitBtn) {
        Leave();
        return true;
    }
    return ProcessContainer::HandleEvent(event);
}

bool MPPreGameScreen::OnChar(const ui::Event& event)
{
    if (event.mA == kKeyTab) {
        screens::SwitchTo(GetTabTarget());
        return true;
    }
    if (event.mA == kKeyEscape) {
        Leave();
        return true;
    }
    return ProcessContainer::OnChar(event);
}

bool MPPreGameScreen::PlanningTimeLeft(int64_t& seconds)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr || !rules->IsMultiplayer() || rules->mPlanningAllowed == 0 ||
        rules->mPlanningTimerRunning == 0)
        return false;
    // The planning start is a stamp of the seconds clock.
    const int64_t left = int64_t(rules->mPlanningStartTime) + rules->mPlanningLength - platform::time(nullptr);
    // The sum is made in 64 bits and cut at zero: start 1000, length 300 and clock 1250 leave 50,
    // while clock 1400 gives -100 and so 0. A countdown that has run out still returns true and is
    // shown as zero.
    seconds = std::max<int64_t>(0, left);
    return true;
}

void MPPreGameScreen::Tick(float dt)
{
    ProcessContainer::Tick(dt);
    int64_t left = 0;
    // Without a countdown the text is left alone, which after Show(true) is the empty text set
    // there.
    if (!TestAttributes(kVisible) || mTimeLeft == nullptr || !PlanningTimeLeft(left))
        return;
    // The minutes stop at eight digits.
    screens::ShowText(mTimeLeft, screens::MinutesText(std::min<int64_t>(left / 60, 99999999) * 60 + left % 60));
}

void MPPreGameScreen::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                    const MessageArg& arg2)
{
    // The slot may arrive as a network id or as a plain integer; if neither can be read it stays
    // -1 and nothing is refreshed. The new flag is not taken from the message, as
    // RefreshReadyButton reads it from the rules engine.
    if (symbol == GameSymbol::kPlayerReady && TestAttributes(kVisible)) {
        int8_t id = 0;
        int32_t slot = -1;
        if (arg1.ReadNetworkId(id))
            slot = id;
        else
            arg1.ReadInteger(slot);
        if (slot >= 0 && slot == LocalSlot())
            RefreshReadyButton();
    }
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}
