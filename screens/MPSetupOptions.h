// The host's game set-up (shell screen 7): the verified missions of the missions folder, the players
// seated in the mission's force slots, each slot's points, the briefing and game time limits and the
// commander flag; Continue starts the briefing or the loading for every machine.
#pragma once

#include <array>
#include <cstdint>

#include "screens/GameSetupScreen.h"
#include "screens/ScreenManager.h"
#include "world/MissionList.h"

class VButton;
class VTextBtnBox;

class MPSetupOptions : public GameSetupScreen {
public:
    static constexpr int kScreenId = ScreenManager::kMPSetupOptions;
    static constexpr int32_t kPhaseBriefing = 2;
    static constexpr int32_t kPhaseLoading = 3;
    static constexpr int kLimitEntries = 4;
    static constexpr std::array<int32_t, kLimitEntries> kBriefSeconds{0, 180, 300, 600};
    static constexpr std::array<int32_t, kLimitEntries> kGameSeconds{0, 600, 900, 1800};
    static constexpr const char* kNoMissionsLine = "MPServerSetupOptions: No missions found.\n";

    ~MPSetupOptions() override;

    const String& GetClassName() const override;
    // The post-load step: the toolkit's, then the children are bound, the time lists filled and the
    // missions folder scanned.
    void ApplyColorKey() override;
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // Reads every "*.idx" of the missions folder; only missions that read, are valid and pass the
    // terrain and world-file checks are listed.
    void ScanMissions();
    const MissionList& GetMissions() const { return mMissions; }
    // Every seated player has the mission (state 2); each human slot has a player and each closed
    // slot none; the local machine plays a force.
    static bool ContinueAllowed(const RulesEngine& rules);

private:
    void BindChildren() override;
    int OverlayCount() const override { return 2 * kSlots + 2; }
    VDropDownListBox* Overlay(int index) const override;
    void MapStep();
    void PointsStep();
    void FillMapBox();
    void ContinueStep();
    // The mission of a MapBox entry, loaded when it is not the one loaded already.
    void ChooseMission(int entry);
    bool SendSelection(const VComponent* source);
    // Selects the entry of `seconds`, or resets the limit to off with a message.
    static void SelectLimit(VDropDownListBox* box, const std::array<int32_t, kLimitEntries>& table, bool on,
                            int64_t seconds, int32_t symbol);
    int SlotOfPointsDropDown(const VComponent* source) const;

    MissionList mMissions;
    VButton* mContinue = nullptr;
    VDropDownListBox* mBriefLimit = nullptr;
    VDropDownListBox* mGameLimit = nullptr;
    VButton* mCommanders = nullptr;
    VComponent* mPlayersText = nullptr;
    VComponent* mMapSizeText = nullptr;
    std::array<VDropDownListBox*, kSlots> mPointsBoxes{};
    VTextBtnBox* mMapBox = nullptr;
    VTextBtnBox* mGameTypeBox = nullptr;
    VContainer* mServerBox = nullptr;
    // The child that took the last press while the screen was up: Continue and Disconnect act only
    // on a release over the button that was pressed. A press on another screen that brought this
    // one up must not start or leave the game with its release.
    const VComponent* mPressed = nullptr;
};
