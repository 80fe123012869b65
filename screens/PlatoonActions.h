// The control panel's twelve order buttons, by the command index they share with the game input
// handler's command modes.
#pragma once

#include "screens/ProcessContainer.h"

class VButton;

class PlatoonActions : public ProcessContainer {
public:
    static constexpr int kButtonCount = 12;
    static constexpr int32_t kStateDisabled = 3;
    // The buttons' names in the screen description, index 1 to 12.
    static constexpr const char* kButtonNames[kButtonCount + 1] = {
        nullptr,    "StHeliHeight", "StCamo",   "StFortify",   "StMove",      "StBridge", "StMinefield",
        "StPatrol", "StRally",      "StEWMode", "StArtillery", "StAirstrike", "StHold"};

    const String& GetClassName() const override;
    // A plain component's: the buttons are not clipped to the panel.
    bool Init() override;
    // A pressed button sets its command mode or issues its order; the panel then mirrors the
    // platoon again.
    bool HandleEvent(const ui::Event& event) override;
    // Presses on the panel never reach the 3-D view.
    bool OnMouseButton(const ui::Event& event) override;

    // The button of a command index 1-12; null for any other index or a button not there.
    VComponent* GetButton(int index) const
    {
        return index >= 1 && index <= kButtonCount ? FindChild(kButtonNames[index]) : nullptr;
    }
};
