// The report after a network battle (shell screen 12): the map, the game time and this machine's
// result, then player by player the side's flag, its losses and kills, its objectives and its
// platoons with their commanders and vehicles. The host continues to a new set-up from here.
#pragma once

#include <array>
#include <cstdint>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class Force;
class ForceStructureRecord;
class Objective;
class RulesEngine;
class VButton;

class MPAAR : public ProcessContainer {
public:
    static constexpr int kScreenId = ScreenManager::kMPAAR;
    static constexpr int kPlayers = 4;
    static constexpr int kPlatoons = 16;
    static constexpr int kVehicles = 5;
    static constexpr int kObjectives = 3;
    static constexpr int kColourRows = 5;
    // The name shown for a slot no player holds.
    static constexpr const char* kNoPlayerName = "              --";

    ~MPAAR() override;

    const String& GetClassName() const override;
    void ApplyColorKey() override;
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Enter and Esc are taken and do nothing.
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;

    // Player 1 to the mission's player count; the player already shown changes nothing.
    void ShowPlayer(int player);
    void ShowObjective(int index);
    void ShowPlatoon(int platoon);
    int GetShownPlayer() const { return mShownPlayer; }
    int GetShownPlatoon() const { return mShownPlatoon; }
    // Row of a colour value: one outside 0-4 reads row 0.
    static int ColourRow(int32_t value);
    // The application's force colour of a player button 1-4 in the row of its colour value.
    static uint32_t PlayerColour(int32_t value, int player);
    // The mission's players, at most four.
    static int PlayerCount(const RulesEngine& rules);

private:
    void BindChildren();
    void Forget();
    // "US-" or "China-", the vehicle's name and ".bmp", on the image search path; null when the
    // name is no bare file name or no picture is found.
    static class Surface* VehiclePicture(int32_t faction, const String& vehicle);

    VComponent* mCommanderFace = nullptr;
    std::array<VButton*, kVehicles> mTanks{};
    std::array<VButton*, kPlatoons> mToggles{};
    VComponent* mAtoH = nullptr;
    VComponent* mItoP = nullptr;
    VButton* mPressedToggle = nullptr;
    std::array<VButton*, kObjectives> mObjComplete{};
    std::array<VButton*, kObjectives> mObjInc{};
    VComponent* mObjectiveText = nullptr;
    VComponent* mPlayerName = nullptr;
    VComponent* mPlayerNameText = nullptr;
    std::array<VButton*, kPlayers> mPlayerButtons{};
    VButton* mContinue = nullptr;
    VButton* mDisconnect = nullptr;
    VComponent* mChat = nullptr;
    VComponent* mFlagUs = nullptr;
    VComponent* mFlagCh = nullptr;
    Force* mLocalForce = nullptr;
    Force* mShownForce = nullptr;
    ForceStructureRecord* mRecord = nullptr;
    std::array<Objective*, kObjectives> mObjectives{};
    int mShownPlayer = 0;
    int mShownPlatoon = -1;
    bool mCaptionsSwapped = false;
};
