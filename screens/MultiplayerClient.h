// A client's game set-up (shell screen 6): the host's choices as this machine's rules engine holds
// them. The one choice made here is a player for a force slot, sent as the host sends it.
#pragma once

#include <array>

#include "screens/GameSetupScreen.h"
#include "screens/ScreenManager.h"

class VButton;

class MultiplayerClient : public GameSetupScreen {
public:
    static constexpr int kScreenId = ScreenManager::kMultiplayerClient;

    ~MultiplayerClient() override;

    const String& GetClassName() const override;
    void ApplyColorKey() override;
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

private:
    void BindChildren() override;
    void MapStep();
    void TimesStep();

    std::array<VComponent*, kSlots> mPointsTexts{};
    VButton* mCommanders = nullptr;
    VComponent* mMapText = nullptr;
    VComponent* mPlayersText = nullptr;
    VComponent* mMapSizeText = nullptr;
    VComponent* mBriefTimeText = nullptr;
    VComponent* mGameTimeText = nullptr;
    VComponent* mGameTypeText = nullptr;
};
