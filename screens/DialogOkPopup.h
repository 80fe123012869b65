// The interface's message box: a text and up to three buttons over the shell or the battle; in a
// single-player battle it pauses the game while it is up.
#pragma once

#include "screens/PauseHold.h"
#include "screens/ProcessContainer.h"

class VButton;
class VTextBtnBox;

class DialogOkPopup : public ProcessContainer {
public:
    DialogOkPopup() = default;
    ~DialogOkPopup() override;

    const String& GetClassName() const override;
    // After the definition: finds the buttons and the text area and keeps the buttons' captions.
    void ApplyColorKey() override;
    // Centres the pop-up over the battle's view or the shell's screen; in a single-player battle
    // the first show takes a pause and the hide gives it back.
    void Show(bool on) override;
    // "OkBtn" and "OkBtn2" answer yes, "CancelBtn" no.
    bool HandleEvent(const ui::Event& event) override;
    // Return answers.
    bool OnChar(const ui::Event& event) override;
    // Escape answers no in the shell.
    bool OnKeyUp(const ui::Event& event) override;

    // The text, word-wrapped, and the buttons of the mode: 0 OK and Cancel, 1 the single OK,
    // 2 OK and Cancel with their second captions; any other mode leaves the buttons. When the text
    // holds `shortenable` (a file's path) and takes more rows than the text area has, that part
    // gives up characters from its middle ("...") until the whole fits: the words around it, the
    // reason a file could not be written, are always shown whole.
    void SetUp(bool show, const String& text, int mode, const char* shortenable = nullptr);

    // The marker that stands for the characters a shortened part gave up.
    static constexpr const char* kCut = "...";

    bool HoldsPause() const { return mPause.IsHeld(); }

    // The question of a pop-up that says a connection ended or a join was refused.
    static constexpr int32_t kLostConnection = 5;
    // Whether the event is that pop-up's accept button: the network screens go back to the
    // multiplayer set-up on it.
    static bool IsLostConnectionOk(const ui::Event& event);

private:
    // Hides the pop-up and gives the answer to the input handler (battle) or the current screen
    // (shell).
    void Answer(bool yes, int32_t code);
    bool InBattle() const;
    // Wraps the text into the text area; false when it takes more rows than the area has.
    bool WrapWithin(const std::string& text);

    VButton* mOkButton = nullptr; // children
    VButton* mOkButton2 = nullptr;
    VButton* mCancelButton = nullptr;
    VTextBtnBox* mTextArea = nullptr;
    String mOkText2{""};
    String mCancelText2{""};
    String mOkText{""};
    String mCancelText{""};
    PauseHold mPause;
};
