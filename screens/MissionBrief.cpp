// The mission brief screen.
#include "screens/MissionBrief.h"

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"

const String& MissionBrief::GetClassName() const
{
    static const String kName("MissionBrief");
    return kName;
}

String MissionBrief::GetSpokenText(const Scenario& scenario) const
{
    return scenario.GetMissionBriefText();
}

String MissionBrief::GetSpeechName(const Scenario& scenario) const
{
    return scenario.GetMissionBriefSpeech();
}

void MissionBrief::BindChildren()
{
    BriefingScreen::BindChildren();
    static const char* const kNames[kObjectiveCount] = {"ObjBtn1", "ObjBtn2", "ObjBtn3"};
    for (int i = 0; i < kObjectiveCount; ++i)
        mObjectiveButtons[size_t(i)] = dynamic_cast<VButton*>(FindNamed(this, kNames[i]));
    mObjectiveText = dynamic_cast<VTextBtnBox*>(FindNamed(this, "ObjectiveText"));
}

void MissionBrief::ShowObjective(int i)
{
    ShowText(mObjectiveText, mObjectives[size_t(i)]);
    for (int other = 0; other < kObjectiveCount; ++other) {
        VButton* button = mObjectiveButtons[size_t(other)];
        if (other != i && button != nullptr && button->TestAttributes(kEnabled))
            button->SetPressed(false);
    }
}

void MissionBrief::OnShown()
{
    for (String& text : mObjectives)
        text = "";
    if (const RulesEngine* rules = gGameApp.mRulesEngine.get()) {
        const std::vector<Objective*>& list = rules->GetObjectiveList(rules->mLocalForce);
        for (size_t i = 0; i < list.size() && i < size_t(kObjectiveCount); ++i)
            if (list[i] != nullptr)
                mObjectives[i] = list[i]->GetText();
    }
    for (int i = 0; i < kObjectiveCount; ++i)
        if (VButton* button = mObjectiveButtons[size_t(i)]) {
            button->Enable(true);
            button->SetPressed(i == 0);
        }
    ShowText(mObjectiveText, mObjectives[0]);
    for (int i = 0; i < kObjectiveCount; ++i)
        if (VButton* button = mObjectiveButtons[size_t(i)]; button != nullptr && mObjectives[size_t(i)].Length() == 0) {
            button->SetPressed(false);
            button->Enable(false);
        }
}

bool MissionBrief::HandleEvent(const ui::Event& event)
{
    if (event.mSource != nullptr) {
        const String& name = event.mSource->GetName();
        if (event.mType == ui::kEventClicked && name == "MajorBtn")
            return true;
        if (event.mType == ui::kEventPressed)
            for (int i = 0; i < kObjectiveCount; ++i)
                if (mObjectiveButtons[size_t(i)] != nullptr && event.mSource == mObjectiveButtons[size_t(i)]) {
                    ShowObjective(i);
                    return BriefingScreen::HandleEvent(event);
                }
    }
    return BriefingScreen::HandleEvent(event);
}

void MissionBrief::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    BriefingScreen::Draw(target);
    StrategicFullScreenFrameCallback();
}
