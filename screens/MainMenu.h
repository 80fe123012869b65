// The shell's first screen: single-player and multiplayer set-up, options, credits, the version
// and the way out.
#pragma once

#include "ui/VContainer.h"

class MainMenu : public VContainer {
public:
    static constexpr int32_t kKeyEscape = 27;

    // Takes the keyboard focus slot when a manager is there.
    MainMenu();
    const String& GetClassName() const override;
    // The toolkit's step, then the version text.
    void ApplyColorKey() override;
    bool HandleEvent(const ui::Event& event) override;
    // Esc ends the program as Exit does.
    bool OnKeyDown(const ui::Event& event) override;

    // "v" and the rules' own protocol version.
    static String VersionText();
};
