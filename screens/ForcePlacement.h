// The third briefing screen: the strategic map that the player turns and tilts, on which each
// platoon is placed where the player clicks inside the force's placement area, and the platoon
// that the player leads.
#pragma once

#include "screens/BriefingScreen.h"

class ForcePlacement : public PlatoonBarScreen {
public:
    // The voice of a refused placement ("Say again?") for each side.
    static constexpr const char* kRefusedVoiceUS = "va_gq1.wav";
    static constexpr const char* kRefusedVoiceChina = "ca_gq1.wav";

    const String& GetClassName() const override;
    int GetScreenId() const override { return kForcePlacementId; }

    // A left click on the map places the selected platoon there.
    bool OnMouseButton(const ui::Event& event) override;
    void OnMouseMove(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    bool OnKeyUp(const ui::Event& event) override;
    void Draw(Surface* target) override;

    void SelectVehicle(int slot) override;
    // The selected platoon to the ground under a click on the map, when that lies in the local
    // force's placement area; true when it was sent there.
    bool Place(int x, int y);

protected:
    String GetSpokenText(const Scenario& scenario) const override;
    String GetSpeechName(const Scenario& scenario) const override;
    void OnHidden() override;
    void ShowEmptyPlatoon() override;
    void ShowPlatoon(Unit& platoon) override;
    bool ReselectsSamePlatoon() const override { return true; }
};
