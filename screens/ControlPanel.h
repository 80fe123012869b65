// The in-game control panel: platoon panels, action buttons and the view toggle.
#pragma once

#include <vector>

#include "app/DebugConsole.h"
#include "app/GameApp.h"
#include "screens/PlatoonActions.h"
#include "screens/ProcessContainer.h"
#include "session/RulesEngine.h"
#include "ui/Event.h"
#include "ui/VTextComponent.h"

class GameObject;

class ControlPanel : public ProcessContainer {
public:
    void Tick(float dt) override { mUpdatedTime += dt; }
    void SwapToggleCaption() { ++mToggleSwaps; }
    void SelectFirstPlatoon() {}
    // Shows the platoon in the panels.
    void SetSelectedPlatoon(GameObject* platoon) { mShownPlatoon = platoon; }
    // Shows the arbiter's selected platoon again.
    void Refresh() { ++mRefreshes; }
    void UpdateActionButtons() { ++mActionButtonUpdates; }
    // Opens the one-line text entry: chat to all, or the debug command line.
    void OpenTextLine(bool toAll)
    {
        mTextLineOpen = true;
        mTextLineToAll = toAll;
    }
    // A line entered in the open text line closes it; outside a network game the debug console
    // runs it (in one it is chat).
    bool HandleEvent(const ui::Event& event) override
    {
        auto* field = dynamic_cast<VTextComponent*>(event.mSource);
        if (event.mType != ui::kEventEditFinished || field == nullptr || !mTextLineOpen)
            return ProcessContainer::HandleEvent(event);
        mTextLineOpen = false;
        const RulesEngine* rules = gGameApp.mRulesEngine.get();
        if (rules == nullptr || !rules->IsMultiplayer()) {
            // The console tokenises its line in place: a copy of the field's text.
            const String& text = field->GetText();
            std::vector<char> line(text.GetText(), text.GetText() + text.Length());
            line.push_back('\0');
            DispatchDebugCommand(line.data());
        }
        field->Clear();
        return true;
    }
    // The order buttons ("PlatoonActions"), the view toggle ("Strat") and the platoon step button
    // ("NextPlatoon"); null when the screen has none.
    PlatoonActions* GetPlatoonActions() const { return dynamic_cast<PlatoonActions*>(FindChild("PlatoonActions")); }
    VComponent* GetStratButton() const { return FindChild("Strat"); }
    VComponent* GetNextButton() const { return FindChild("NextPlatoon"); }

    int mRightBorderWidth = 0;
    int mBottomPanelHeight = 0;
    float mUpdatedTime = 0.0f;
    int mToggleSwaps = 0;
    int mActionButtonUpdates = 0;
    GameObject* mShownPlatoon = nullptr;
    bool mTextLineOpen = false;
    bool mTextLineToAll = false;
    int mRefreshes = 0;
};
