// The host's server dialog in a network game: what the server's settings are, shown only; nothing
// chosen here reaches the game, so the controls that would change something are disabled.
#pragma once

#include "screens/ProcessContainer.h"

class VButton;
class VTextBtnBox;
class VTextComponent;

class MPServerDialog : public ProcessContainer {
public:
    static constexpr int32_t kCharEscape = 27;
    static constexpr int32_t kKeyF12 = 0x7B;

    const String& GetClassName() const override;
    void ApplyColorKey() override;
    // Centred on the screen: one empty entry per player, the lock and the limits released and
    // disabled, the password switch as the game has it.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;

private:
    // Hides and gives the focus to the shell's current screen.
    void Close();
    static bool PasswordRequired();

    VButton* mLock = nullptr; // children
    VButton* mMaxPlayers[3] = {};
    VButton* mRemove = nullptr;
    VButton* mInactive = nullptr;
    VButton* mOk = nullptr;
    VButton* mCancel = nullptr;
    VTextBtnBox* mRemovePlayers = nullptr;
    VTextComponent* mPassword = nullptr;
};
