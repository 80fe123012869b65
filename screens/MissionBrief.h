// The first briefing screen: the scenario's brief, spoken and written, the strategic map and up to
// three objectives of the local force.
#pragma once

#include "screens/BriefingScreen.h"
#include "screens/ObjectiveChoice.h"

class MissionBrief : public BriefingScreen {
public:
    static constexpr int kObjectiveCount = ObjectiveChoice::kCount;

    const String& GetClassName() const override;
    int GetScreenId() const override { return kMissionBriefId; }
    bool HandleEvent(const ui::Event& event) override;
    void Draw(Surface* target) override;

    const String& GetObjectiveText(int i) const { return mObjectives.GetText(i); }

protected:
    String GetSpokenText(const Scenario& scenario) const override;
    String GetSpeechName(const Scenario& scenario) const override;
    void BindChildren() override;
    void OnShown() override;

private:
    ObjectiveChoice mObjectives;
};
