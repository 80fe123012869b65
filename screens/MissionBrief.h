// The first briefing screen: the scenario's brief, spoken and written, the strategic map and up to
// three objectives of the local force.
#pragma once

#include <array>

#include "screens/BriefingScreen.h"

class MissionBrief : public BriefingScreen {
public:
    static constexpr int kObjectiveCount = 3;

    const String& GetClassName() const override;
    int GetScreenId() const override { return kMissionBriefId; }
    bool HandleEvent(const ui::Event& event) override;
    void Draw(Surface* target) override;

    const String& GetObjectiveText(int i) const { return mObjectives[size_t(i)]; }

protected:
    String GetSpokenText(const Scenario& scenario) const override;
    String GetSpeechName(const Scenario& scenario) const override;
    void BindChildren() override;
    void OnShown() override;

private:
    // Objective i (0-2) into ObjectiveText, the other two buttons released when enabled.
    void ShowObjective(int i);

    std::array<VButton*, kObjectiveCount> mObjectiveButtons{};
    VTextBtnBox* mObjectiveText = nullptr;
    std::array<String, kObjectiveCount> mObjectives{String(""), String(""), String("")};
};
