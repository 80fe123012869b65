// The in-game control panel: platoon panels, action buttons and the view toggle.
#pragma once

#include "screens/PlatoonActions.h"
#include "screens/ProcessContainer.h"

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
