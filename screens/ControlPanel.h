// The in-game control panel: platoon panels, action buttons and the view toggle.
#pragma once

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
    void Refresh() {}
    void UpdateActionButtons() { ++mActionButtonUpdates; }

    int mRightBorderWidth = 0;
    int mBottomPanelHeight = 0;
    float mUpdatedTime = 0.0f;
    int mToggleSwaps = 0;
    int mActionButtonUpdates = 0;
    GameObject* mShownPlatoon = nullptr;
};
