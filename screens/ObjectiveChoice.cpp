/*
 * Keeps three objective buttons acting as one choice and puts the chosen objective's text in a
 * text box. Bind hands over the widgets, then Fill copies the texts out of the rules engine.
 * Presses are answered from those copies, so an objective that changes later appears only after
 * another Fill.
 */
#include "screens/ObjectiveChoice.h"

#include "app/GameApp.h"
#include "screens/BriefingScreen.h"
#include "screens/WidgetCalls.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"

void ObjectiveChoice::Bind(const std::array<VButton*, kCount>& buttons, VTextBtnBox* text)
{
    mButtons = buttons;
    mText = text;
}

const String& ObjectiveChoice::GetText(int i) const
{
    static const String kNone("");
    return i >= 0 && i < kCount ? mTexts[size_t(i)] : kNone;
}

// The index is used unchecked, so it must be 0 to 2; OnPressed passes only its own loop index.
void ObjectiveChoice::Show(int i)
{
    screens::ShowText(mText, mTexts[size_t(i)]);
    for (int other = 0; other < kCount; ++other) {
        VButton* button = mButtons[size_t(other)];
        if (other != i && button != nullptr && button->TestAttributes(VComponent::kEnabled))
            button->SetPressed(false);
    }
}

void ObjectiveChoice::Fill()
{
    for (String& text : mTexts)
        text = "";
    // Without a rules engine the texts stay empty, and the last loop then disables every button.
    if (const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get()) {
        const std::vector<Objective*>& list = rules->GetObjectiveList(rules->mLocalForce);
        for (size_t i = 0; i < list.size() && i < size_t(kCount); ++i)
            if (list[i] != nullptr)
                mTexts[i] = list[i]->GetText();
    }
    // Enabling all first brings back a button that an earlier Fill disabled. With two objectives,
    // the last loop then disables only the third.
    for (int i = 0; i < kCount; ++i)
        if (VButton* button = mButtons[size_t(i)]) {
            button->Enable(true);
            button->SetPressed(i == 0);
        }
    screens::ShowText(mText, mTexts[0]);
    for (int i = 0; i < kCount; ++i)
        if (VButton* button = mButtons[size_t(i)]; button != nullptr && mTexts[size_t(i)].Length() == 0) {
            button->SetPressed(false);
            button->Enable(false);
        }
}

bool ObjectiveChoice::OnPressed(const VComponent* source)
{
    for (int i = 0; i < kCount; ++i)
        if (source != nullptr && mButtons[size_t(i)] == source) {
            Show(i);
            return true;
        }
    return false;
}
