// The mission brief screen.
#include "screens/MissionBrief.h"

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"

// Supplies the shared briefing screen with the scenario's mission text and speech name, and adds
// the objective buttons to it. BindChildren hands the buttons and their text box to the
// ObjectiveChoice, which has to happen before OnShown fills it. Presses then go to that object and
// on to the base class.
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
    std::array<VButton*, kObjectiveCount> buttons{};
    for (int i = 0; i < kObjectiveCount; ++i)
        buttons[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kNames[i]));
    // A child of another type is passed on as null by the cast.
    mObjectives.Bind(buttons, dynamic_cast<VTextBtnBox*>(screens::FindNamed(this, "ObjectiveText")));
}

void MissionBrief::OnShown()
{
    mObjectives.Fill();
}

bool MissionBrief::HandleEvent(const ui::Event& event)
{
    if (event.mSource != nullptr) {
        // This click is consumed here, so the base class does not see it.
        if (event.mType == ui::kEventClicked && event.mSource->GetName() == "MajorBtn")
            return true;
        if (event.mType == ui::kEventPressed)
            mObjectives.OnPressed(event.mSource);
    }
    return BriefingScreen::HandleEvent(event);
}

void MissionBrief::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    BriefingScreen::Draw(target);
    // Runs after the base class has drawn, and not at all while the screen is hidden.
    StrategicFullScreenFrameCallback();
}
