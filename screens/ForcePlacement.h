// The third briefing screen: the strategic map that the player turns and tilts, and the platoon
// that the player leads.
#pragma once

#include "screens/BriefingScreen.h"

class ForcePlacement : public PlatoonBarScreen {
public:
    const String& GetClassName() const override;
    int GetScreenId() const override { return kForcePlacementId; }

    // Every click ends here.
    bool OnMouseButton(const ui::Event& event) override;
    void OnMouseMove(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    bool OnKeyUp(const ui::Event& event) override;
    void Draw(Surface* target) override;

    void SelectVehicle(int slot) override;

protected:
    String GetSpokenText(const Scenario& scenario) const override;
    String GetSpeechName(const Scenario& scenario) const override;
    void OnHidden() override;
    void ShowEmptyPlatoon() override;
    void ShowPlatoon(Unit& platoon) override;
    bool ReselectsSamePlatoon() const override { return true; }
};
