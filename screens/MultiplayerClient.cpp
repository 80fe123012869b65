// The client's game set-up screen.
#include "screens/MultiplayerClient.h"

#include "app/GameApp.h"
#include "objects/MessageSymbols.h"
#include "screens/BriefingScreen.h"
#include "screens/DialogOkPopup.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"

namespace {

// Index 0 belongs to slot 1, as in mPointsTexts.
const char* const kPointsTextNames[GameSetupScreen::kSlots] = {"PtsText1", "PtsText2", "PtsText3", "PtsText4"};

} // namespace

MultiplayerClient::~MultiplayerClient()
{
    // The pointers are only cleared; nothing is deleted here.
    mPointsTexts.fill(nullptr);
    mCommanders = nullptr;
    mMapText = nullptr;
    mPlayersText = nullptr;
    mMapSizeText = nullptr;
    mBriefTimeText = nullptr;
    mGameTimeText = nullptr;
    mGameTypeText = nullptr;
}

const String& MultiplayerClient::GetClassName() const
{
    static const String kName("MultiplayerClient");
    return kName;
}

void MultiplayerClient::BindChildren()
{
    GameSetupScreen::BindChildren();
    for (int i = 0; i < kSlots; ++i)
        mPointsTexts[size_t(i)] = screens::FindNamed(this, kPointsTextNames[i]);
    // The cast gives null when the child is not a button, so TimesStep tests the pointer before
    // use.
    mCommanders = dynamic_cast<VButton*>(screens::FindNamed(this, "ClientChooseCommandersBtn"));
    mMapText = screens::FindNamed(this, "MapText");
    mPlayersText = screens::FindNamed(this, "ClientPlayersText");
    mMapSizeText = screens::FindNamed(this, "ClientMapSizeText");
    mBriefTimeText = screens::FindNamed(this, "ClientBriefTimeText");
    mGameTimeText = screens::FindNamed(this, "ClientGameTimeText");
    mGameTypeText = screens::FindNamed(this, "ClientGameTypeText");
}

void MultiplayerClient::ApplyColorKey()
{
    GameSetupScreen::ApplyColorKey();
    // Bound after the base class's step, so the pointers are in place before Show fills the
    // fields.
    BindChildren();
}

void MultiplayerClient::Show(bool on)
{
    // Read before the base class changes it. Only the change from hidden to shown refreshes the
    // fields, and that happens before the screen appears; messages that came while it was hidden
    // are caught up here.
    const bool wasVisible = TestAttributes(kVisible);
    if (on && !wasVisible) {
        AssignmentStep();
        MapStep();
        TimesStep();
    }
    GameSetupScreen::Show(on);
}

void MultiplayerClient::MapStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    ShowMissionFields(mMapSizeText, mPlayersText);
    // Without a mission the points turn to dashes, while the game type and map texts are left as
    // they were.
    if (!HasMission(*rules)) {
        for (VComponent* points : mPointsTexts)
            screens::ShowText(points, "--");
        return;
    }
    // Both texts pass through PeerText before they are shown; the description is given an explicit
    // limit.
    screens::ShowText(mGameTypeText, PeerText(rules->mMission.GetDescription(), kPeerLineLimit));
    screens::ShowText(mMapText, PeerText(rules->mMission.GetDisplayName()));
}

void MultiplayerClient::TimesStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    // Slots count from 1. The widget arrays and mSlotValues are indexed by slot - 1 but
    // mForcePercentages by the slot itself: slot 2 reads mSlotValues[1] and mForcePercentages[2].
    const int count = SlotCount(*rules);
    for (int slot = 1; slot <= kSlots; ++slot) {
        VDropDownListBox* players = GetPlayerDropDown(slot);
        // Slots the mission does not have are reset, so nothing remains from a larger one. With a
        // count of 2, slots 3 and 4 get entry 0 and dashes.
        if (slot > count) {
            if (players != nullptr)
                players->SelectEntry(0);
            screens::ShowText(mPointsTexts[size_t(slot - 1)], "--");
            continue;
        }
        if (players != nullptr)
            players->SelectEntry(EntryOfPlayer(SlotPlayer(*rules, slot)));
        // The percentage comes from the host's message 116: any 32-bit value.
        screens::ShowText(mPointsTexts[size_t(slot - 1)],
                          PointsLive(*rules, slot) ? PointsText(rules->mMission.mSlotValues[size_t(slot - 1)],
                                                                rules->mForcePercentages[size_t(slot)])
                                                   : String("--"));
    }
    const bool commanders = CommandersOn(*rules);
    // The button's pressed state is the opposite of the flag: it is up while commanders are on.
    if (mCommanders != nullptr)
        mCommanders->SetPressed(!commanders);
    // The briefing time needs both the commander flag and its own option; otherwise it shows as
    // unset.
    screens::ShowText(mBriefTimeText, commanders && rules->mNetworkOptionB != 0
                                          ? screens::MinutesText(rules->mNetworkOptionValue)
                                          : String("--:--"));
    const bool gameLimit = rules->IsMultiplayer() && rules->mTimeLimitOn != 0;
    screens::ShowText(mGameTimeText, gameLimit ? screens::HoursText(rules->mTimeLimit) : String("--:--:--"));
}

bool MultiplayerClient::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    // Tested before the other events. The screen switch is made first, yet the event still reaches
    // the base class, unlike a click on Disconnect, which ends here.
    if (DialogOkPopup::IsLostConnectionOk(event)) {
        screens::SwitchTo(kMultiplayerSetupId);
        return GameSetupScreen::HandleEvent(event);
    }
    if (event.mType == ui::kEventClicked) {
        if (event.mB == 0)
            CloseDropDowns(source);
        if (source != nullptr && source->GetName() == "DisconnectBtn") {
            screens::SwitchTo(kMultiplayerSetupId);
            return true;
        }
    } else if (event.mType == ui::kEventPressed) {
        if (event.mB == 0)
            CloseDropDowns(source);
        // After a choice is sent, TimesStep selects the entries again from the rules, so the lists
        // show the assignment the rules hold and not merely what was clicked.
        if (SendPlayerChoice(source)) {
            TimesStep();
            Raise(source);
            return true;
        }
        Raise(source);
    }
    return GameSetupScreen::HandleEvent(event);
}

void MultiplayerClient::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                      const MessageArg& arg2)
{
    // Takes the span of symbols from kAddPlayer to kForcePercentage, less two that change nothing
    // shown here. A hidden screen skips the work because Show refreshes everything.
    if (IsVisible() && symbol >= GameSymbol::kAddPlayer && symbol <= GameSymbol::kForcePercentage &&
        symbol != GameSymbol::kMissionStatus && symbol != ForceSymbol::kCommanderEffects) {
        if (symbol == GameSymbol::kAddPlayer || symbol == GameSymbol::kRemovePlayer ||
            symbol == GameSymbol::kAssignSide) {
            AssignmentStep();
        } else if (symbol == GameSymbol::kLoadMission) {
            // A new mission refreshes its own fields and the assignments as well.
            MapStep();
            AssignmentStep();
        }
        // Runs last for every symbol let through, so the slot entries and points are set after the
        // steps above.
        TimesStep();
    }
    // The base class gets every message, including those filtered out above.
    GameSetupScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}
