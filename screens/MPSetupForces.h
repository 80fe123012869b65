// The force set-up screen of a network game (screen 8): each player fills the sixteen platoons
// of his force from eight vehicle categories within his points, buys air strikes, picks the
// platoons' commanders and declares himself ready. Every change goes out as a game message; the
// screen redraws when the answer comes back.
#pragma once

#include <array>
#include <cstdint>

#include "objects/ObjectKind.h"
#include "screens/MPPreGameScreen.h"
#include "screens/UnitCategoryList.h"

class Unit;
class VButton;
class VContainer;
class VTextBtnBox;

class MPSetupForces : public MPPreGameScreen {
public:
    static constexpr int kPlatoonCount = 16;
    static constexpr int kCategoryCount = UnitCategoryList::kCategoryCount;
    static constexpr int kCategoryRows = 10;
    static constexpr int kVehicleSlots = 5;
    static constexpr int32_t kCommanderCount = 21;
    // The keys of the category names in "UnitCategories.txt", by category.
    static const char* const kCategoryKeys[kCategoryCount];
    static const char* const kPlatoonNames[kPlatoonCount];

    // Reads the category names of the current language.
    MPSetupForces();
    const String& GetClassName() const override;
    int GetScreenId() const override { return kSetupForcesId; }
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // The buyable templates of the force's faction, under their categories.
    void BuildCategories();
    // Category 0-7 into the list of buyable units; others do nothing.
    void ShowCategory(int category);
    void RefreshPlatoonDisplay();
    void RefreshPointsDisplay();
    void RefreshCommanderDisplay();
    // The next free commander number up or down from the current one (0 is always free).
    int32_t NextCommander(int32_t current, bool up) const;

    const UnitCategoryList& GetCategories() const { return mCategories; }
    const String& GetCategoryName(int category) const;
    int GetCurrentCategory() const { return mCategory; }
    int GetCurrentPlatoon() const { return mPlatoonIndex; }
    Unit* GetSelectedPlatoon() const;

protected:
    void BindChildren() override;
    void OnShown() override;
    void OnHidden() override;
    int GetTabTarget() const override { return kForcePlacementId; }
    const char* GetOwnTab() const override { return "ForceCreationBtn"; }

private:
    void LoadCategoryNames();
    void StepCategory(int step);
    void StepPlatoon(int step);
    void SelectPlatoonAt(int index);
    void AddSelectedUnit();
    void RemoveSelectedUnit();
    void SendCommander(bool up);
    bool IsPlanningAvailable() const;
    bool UsesDefaultUnits() const;
    void ShowPage(bool firstPage);

    std::array<String, kCategoryCount> mCategoryNames;
    String mPlatoonWord{"Platoon"};
    UnitCategoryList mCategories;
    int mCategory = 0;
    int mPlatoonIndex = -1;
    ObjectId mSelectedId = kNoObjectId;

    VContainer* mCommanderBar = nullptr;
    VComponent* mSpecialty = nullptr;
    VComponent* mCombat = nullptr;
    VComponent* mMove = nullptr;
    VComponent* mDetect = nullptr;
    VContainer* mAtoH = nullptr;
    VContainer* mItoP = nullptr;
    VComponent* mCommanderFace = nullptr;
    std::array<VButton*, kVehicleSlots> mTanks{};
    std::array<VButton*, kPlatoonCount> mToggles{};
    VButton* mPressedToggle = nullptr;
    VContainer* mStructure = nullptr;
    VButton* mAddUnit = nullptr;
    VButton* mRemoveUnit = nullptr;
    std::array<VComponent*, kCategoryRows> mCosts{};
    VComponent* mPlatoonText = nullptr;
    VComponent* mUnitText = nullptr;
    VComponent* mPointsLeft = nullptr;
    VTextBtnBox* mPlatoonUnits = nullptr;
    VTextBtnBox* mCategoryUnits = nullptr;
    VButton* mDefaultUnits = nullptr;
    VComponent* mDefaultText = nullptr;
    VContainer* mCasBox = nullptr;
    VButton* mCasDown = nullptr;
    VComponent* mCasAmount = nullptr;
    VComponent* mCasCost = nullptr;
    VComponent* mPlanningInvalid = nullptr;
};
