// The pre-game screens of a network game that show the game (MPGameInfo, 17) and place the
// force's platoons on the strategic map (MPForcePlacement, 18).
#pragma once

#include <array>
#include <cstdint>

#include "objects/ObjectKind.h"
#include "screens/MPPreGameScreen.h"

class Objective;
class Unit;
class VButton;
class VContainer;
class VTextBtnBox;

class MPGameInfo : public MPPreGameScreen {
public:
    static constexpr int kObjectives = 3;
    // The longest time limit shown, in seconds (99:59:59).
    static constexpr float kMaxTimeLimit = 359999.0f;

    const String& GetClassName() const override;
    int GetScreenId() const override { return kGameInfoId; }
    bool HandleEvent(const ui::Event& event) override;
    void Draw(Surface* target) override;

    // Objective 0-2 into the objective text, its button alone pressed; others do nothing.
    void ShowObjective(int index);
    // "hh:mm:ss" of the game's time limit, or "--:--:--" without one.
    static String TimeLimitText();

protected:
    void BindChildren() override;
    void OnShown() override;
    void OnHidden() override;
    int GetTabTarget() const override { return kSetupForcesId; }
    const char* GetOwnTab() const override { return "GameInfoBtn"; }

private:
    std::array<VButton*, kObjectives> mObjectiveBtns{};
    VTextBtnBox* mObjectiveText = nullptr;
    VComponent* mMapText = nullptr;
    VComponent* mTimeLimitText = nullptr;
    std::array<Objective*, kObjectives> mObjectives{};
};

class MPForcePlacement : public MPPreGameScreen {
public:
    static constexpr int kPlatoonCount = 16;
    static constexpr int kVehicleSlots = 5;

    const String& GetClassName() const override;
    int GetScreenId() const override { return kForcePlacementId; }
    bool HandleEvent(const ui::Event& event) override;
    bool OnMouseButton(const ui::Event& event) override;
    void OnMouseMove(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    bool OnKeyUp(const ui::Event& event) override;
    void Draw(Surface* target) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // Platoon 0-15; any other index does nothing.
    void SelectPlatoon(int index);
    // Vehicle picture 0-4; any other slot does nothing.
    void SelectVehicle(int slot);
    // A click at a screen point: 97 to the local force when it lies on the map panel's relief.
    bool Place(int x, int y);
    int GetSelectedPlatoon() const { return mPlatoonIndex; }
    int32_t GetCommander() const { return mCommander; }

protected:
    void BindChildren() override;
    void OnShown() override;
    void OnHidden() override;
    int GetTabTarget() const override { return kGameInfoId; }
    const char* GetOwnTab() const override { return "ForcePlacementBtn"; }

private:
    Unit* CurrentPlatoon() const;
    // The index 0-15 of the force's selected platoon; 0 without one.
    int CurrentPlatoonIndex() const;
    void ShowPage(bool firstPage);

    int32_t mCommander = 0;
    int mPlatoonIndex = 0;
    int mVehicleSlot = 0;
    VContainer* mAtoH = nullptr;
    VContainer* mItoP = nullptr;
    VButton* mPressedToggle = nullptr;
    VButton* mPressedVehicle = nullptr;
    VComponent* mCommanderFace = nullptr;
    std::array<VButton*, kVehicleSlots> mTanks{};
    std::array<VButton*, kPlatoonCount> mToggles{};
};
