// The second briefing screen: each platoon's commander, chosen within the campaign's limits, and
// each vehicle's description and turning model.
#pragma once

#include "screens/BriefingScreen.h"

class ModelKit;

class ForceConfig : public PlatoonBarScreen {
public:
    static constexpr int32_t kCommanderSteps = 21; // indices 0-20 on this screen
    static constexpr int32_t kSetCommanderSymbol = 105;
    // The model view draws a kit at this share of its size: vehicle kits are made at ten units a
    // metre, so a ground vehicle fills the view and a helicopter, about twice as long, does too.
    static constexpr float kGroundScale = 0.4f;
    static constexpr float kHelicopterScale = 0.2f;
    // The model view's rectangle.
    static constexpr int kViewX = 45, kViewY = 39, kViewWidth = 371, kViewHeight = 174;

    const String& GetClassName() const override;
    int GetScreenId() const override { return kForceConfigId; }
    bool HandleEvent(const ui::Event& event) override;
    void Draw(Surface* target) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    void SelectPlatoon(int index) override;
    void SelectVehicle(int slot) override;
    // The next allowed commander up or down, sent to the selected platoon as message 105.
    void CycleCommander(bool up);
    // The commander of mCommanderIndex into the commander bar.
    void ShowCommander();

    ModelKit* GetModelKit() const { return mModelKit; }
    float GetModelScale() const { return mModelScale; }
    float GetModelAngle() const { return mAngle; }

protected:
    String GetSpokenText(const Scenario& scenario) const override;
    String GetSpeechName(const Scenario& scenario) const override;
    void BindChildren() override;
    void ShowEmptyPlatoon() override;
    void ShowPlatoon(Unit& platoon) override;
    bool ReselectsSamePlatoon() const override { return false; }

private:
    void LoadVehicleModel(const GameObject& vehicle);
    void ReadVehicleDescription(const String& typeName);
    void DrawVehicleModel();

    VComponent* mSpecialtyType = nullptr;
    VComponent* mMovementStat = nullptr;
    VComponent* mCombatStat = nullptr;
    VComponent* mDetectionStat = nullptr;
    VComponent* mVehicleText = nullptr;
    VComponent* mNameText = nullptr;
    VContainer* mCommanderBar = nullptr;
    VContainer* mVehicleBar = nullptr;
    VComponent* mVehicleDescription = nullptr;
    VComponent* mCommanderDescription = nullptr;
    ModelKit* mModelKit = nullptr; // the kit manager's
    float mAngle = 0.0f;
    float mModelScale = kGroundScale;
};
