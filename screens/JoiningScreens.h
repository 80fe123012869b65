// The two shell screens of a network game's connection and start: JoiningMPGame (11), where a
// joining machine answers the server's password prompt, and EnterMPBriefing (16), the loading
// screen of a network mission.
#pragma once

#include <cstdint>

#include "screens/EnterBriefing.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class VTextComponent;

class JoiningMPGame : public ProcessContainer {
public:
    static constexpr int32_t kServerId = 255;
    static constexpr int kMultiplayerSetupId = ScreenManager::kMultiplayerSetup;

    const String& GetClassName() const override;
    // The toolkit's post-load step, then the dialog passes its children's events on.
    void ApplyColorKey() override;
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // Sends what was typed as the password and waits for the server's entry.
    void SendPassword();

private:
    VContainer* Dialog() const;
    VTextComponent* Entry() const;
};

// The network game's loading screen: the single-player one's layout, title and bar; a lost
// connection's OK leads back to the multiplayer set-up.
class EnterMPBriefing : public EnterBriefing {
public:
    const String& GetClassName() const override;
    bool HandleEvent(const ui::Event& event) override;
};
