// The client's game set-up screen.
#include "screens/MultiplayerClient.h"

#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "screens/BriefingScreen.h"
#include "screens/ScreenManager.h"
#include "session/MessageArg.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"

namespace {

const char* const kPointsTextNames[GameSetupScreen::kSlots] = {"PtsText1", "PtsText2", "PtsText3", "PtsText4"};

int64_t NonNegative(int64_t seconds)
{
    return seconds < 0 ? 0 : seconds;
}

} // namespace

MultiplayerClient::~MultiplayerClient()
{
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
        mPointsTexts[size_t(i)] = BriefingScreen::FindNamed(this, kPointsTextNames[i]);
    mCommanders = dynamic_cast<VButton*>(BriefingScreen::FindNamed(this, "ClientChooseCommandersBtn"));
    mMapText = BriefingScreen::FindNamed(this, "MapText");
    mPlayersText = BriefingScreen::FindNamed(this, "ClientPlayersText");
    mMapSizeText = BriefingScreen::FindNamed(this, "ClientMapSizeText");
    mBriefTimeText = BriefingScreen::FindNamed(this, "ClientBriefTimeText");
    mGameTimeText = BriefingScreen::FindNamed(this, "ClientGameTimeText");
    mGameTypeText = BriefingScreen::FindNamed(this, "ClientGameTypeText");
}

void MultiplayerClient::ApplyColorKey()
{
    GameSetupScreen::ApplyColorKey();
    BindChildren();
}

String MultiplayerClient::BriefTimeText(int64_t seconds)
{
    seconds = NonNegative(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return String(text);
}

String MultiplayerClient::GameTimeText(int64_t seconds)
{
    seconds = NonNegative(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return String(text);
}

void MultiplayerClient::Show(bool on)
{
    const bool wasVisible = TestAttributes(kVisible);
    if (on && !wasVisible) {
        AssignmentStep();
        MapStep();
        TimesStep();
    }
    GameSetupScreen::Show(on);
    if (mChat != nullptr && wasVisible != on)
        mChat->Show(on);
}

void MultiplayerClient::MapStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    if (!HasMission(*rules)) {
        if (mMiniMap != nullptr)
            mMiniMap->SetSurface(nullptr);
        for (int slot = 1; slot <= kSlots; ++slot) {
            SetText(mForceTexts[size_t(slot - 1)], "");
            if (VDropDownListBox* box = GetPlayerDropDown(slot))
                box->Enable(false);
            SetText(mPointsTexts[size_t(slot - 1)], "--");
        }
        return;
    }
    ShowMapPicture();
    SetText(mGameTypeText, PeerText(rules->mMission.GetDescription()));
    SetText(mMapText, PeerText(rules->mMission.GetDisplayName()));
    const std::string size =
        std::to_string(rules->mMission.mMapSizeX) + " x " + std::to_string(rules->mMission.mMapSizeY);
    SetText(mMapSizeText, size.c_str());
    SetText(mPlayersText, std::to_string(HumanSlots(*rules)).c_str());
    const int count = SlotCount(*rules);
    for (int slot = 1; slot <= kSlots; ++slot)
        SetText(mForceTexts[size_t(slot - 1)], slot <= count ? PeerText(rules->mMission.GetForceName(slot)) : "");
}

void MultiplayerClient::TimesStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    const int count = SlotCount(*rules);
    for (int slot = 1; slot <= kSlots; ++slot) {
        VDropDownListBox* players = GetPlayerDropDown(slot);
        if (slot > count) {
            if (players != nullptr)
                players->SelectEntry(0);
            SetText(mPointsTexts[size_t(slot - 1)], "--");
            continue;
        }
        if (players != nullptr)
            players->SelectEntry(EntryOfPlayer(SlotPlayer(*rules, slot)));
        // The percentage comes from the host's message 116: any 32-bit value.
        SetText(mPointsTexts[size_t(slot - 1)],
                PointsLive(*rules, slot)
                    ? PointsText(rules->mMission.mSlotValues[size_t(slot - 1)], rules->mForcePercentages[size_t(slot)])
                    : String("--"));
    }
    const bool commanders = CommandersOn(*rules);
    if (mCommanders != nullptr)
        mCommanders->SetPressed(!commanders);
    SetText(mBriefTimeText,
            commanders && rules->mNetworkOptionB != 0 ? BriefTimeText(rules->mNetworkOptionValue) : String("--:--"));
    const bool gameLimit = rules->IsMultiplayer() && rules->mTimeLimitOn != 0;
    // A float from the network: only finite values within a day's worth of hours are written.
    const float limit = rules->mTimeLimit;
    const bool finite = limit == limit && limit >= 0.0f && limit < 1.0e9f;
    SetText(mGameTimeText, gameLimit ? GameTimeText(finite ? int64_t(limit) : 0) : String("--:--:--"));
}

bool MultiplayerClient::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    if (event.mType == ui::kEventClicked) {
        if (event.mB == 0)
            CloseDropDowns(source);
        if (source != nullptr && source->GetName() == "DisconnectBtn") {
            if (gGameApp.mScreenManager != nullptr)
                gGameApp.mScreenManager->SwitchTo(kMultiplayerSetupId);
            return true;
        }
    } else if (event.mType == ui::kEventPressed) {
        if (event.mB == 0)
            CloseDropDowns(source);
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
    if (IsVisible() && symbol >= kSymbolAddPlayer && symbol <= kSymbolPoints && symbol != kSymbolPlayerState &&
        symbol != 112) {
        if (symbol == kSymbolAddPlayer || symbol == kSymbolRemovePlayer || symbol == kSymbolSlotPlayer) {
            AssignmentStep();
        } else if (symbol == kSymbolLoadMission) {
            MapStep();
            AssignmentStep();
        }
        TimesStep();
    }
    GameSetupScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}
