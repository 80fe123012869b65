/*
 * Runs the message box from set-up to answer. ApplyColorKey must have bound the children before
 * SetUp can fit the text and choose the buttons; Show then places the box and holds the pause. A
 * click, Return or Escape ends in Answer, which hides the box first and then passes the result on.
 * Whether a screen manager exists decides the receiver: the input handler in a battle, the current
 * screen in the shell.
 */
#include "screens/DialogOkPopup.h"

#include <algorithm>
#include <string>

#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "platform/Window.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"

namespace {

constexpr int32_t kCharReturn = 13;

} // namespace

DialogOkPopup::~DialogOkPopup()
{
    mOkButton = mOkButton2 = mCancelButton = nullptr;
    mTextArea = nullptr;
}

const String& DialogOkPopup::GetClassName() const
{
    static const String kName("DialogOkPopup");
    return kName;
}

void DialogOkPopup::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    mOkButton = dynamic_cast<VButton*>(FindChild("OkBtn"));
    mOkButton2 = dynamic_cast<VButton*>(FindChild("OkBtn2"));
    mCancelButton = dynamic_cast<VButton*>(FindChild("CancelBtn"));
    mTextArea = dynamic_cast<VTextBtnBox*>(FindChild("DialogText"));
    // SetUp overwrites the button texts, so both captions are kept here while they are still those
    // of the definition. Modes 0 and 2 can then alternate without losing either one.
    if (mOkButton != nullptr) {
        mOkText = mOkButton->GetText();
        mOkText2 = mOkButton->GetText2();
    }
    if (mCancelButton != nullptr) {
        mCancelText = mCancelButton->GetText();
        mCancelText2 = mCancelButton->GetText2();
    }
}

bool DialogOkPopup::InBattle() const
{
    // The shell is told from the battle by its screen manager, so a false result also means that
    // mScreenManager may be used without a check, as Answer does.
    return gGameApp.mScreenManager == nullptr;
}

void DialogOkPopup::Show(bool on)
{
    // Must be read before the base call, which may change the flag that decides below whether a
    // pause is taken.
    const bool wasVisible = TestAttributes(kVisible);
    ProcessContainer::Show(on);
    if (on) {
        if (gGameApp.GetState() == GameApp::kStateGame) {
            const Viewport* view = gRenderer.GetCurrentViewport();
            const int left = view != nullptr ? int(view->GetX()) : 0;
            const int top = view != nullptr ? int(view->GetY()) : 0;
            const int width = view != nullptr ? int(view->GetWidth()) : gGameApp.GetScreenWidth();
            const int height = view != nullptr ? int(view->GetHeight()) : gGameApp.GetScreenHeight();
            // Centred within the viewport, not the whole display: a box 300 wide in a view 800
            // wide at x 0 lands at x 250.
            SetPosition(left + (width - GetWidth()) / 2, top + (height - GetHeight()) / 2);
            if (GetParent() != nullptr)
                GetParent()->BringToTop(this);
            // Only a pop-up that came up takes a pause, and only one.
            if (!wasVisible)
                mPause.Take();
        } else if (gGameApp.mScreenManager != nullptr) {
            // The shell is laid out on 640 by 480, so a box of 320 by 200 lands at (160, 140).
            SetPosition((640 - GetWidth()) / 2, (480 - GetHeight()) / 2);
            if (GetParent() != nullptr)
                GetParent()->BringToTop(this);
        }
        return;
    }
    if (gGameApp.mScreenManager == nullptr && gGameApp.mControlPanel != nullptr)
        if (UIManager* ui = screens::Manager()) {
            // Both slots go back to the control panel, so that it receives the battle's input
            // again once the box is down.
            ui->SetSlot(gGameApp.mControlPanel, WidgetManager::kSlotActive);
            ui->SetSlot(gGameApp.mControlPanel, WidgetManager::kSlotFocus);
        }
    // Only the pause this pop-up took is given back.
    mPause.Release();
}

bool DialogOkPopup::WrapWithin(const std::string& text)
{
    // Needs a text area; SetUp checks for it first. The text stays in the area even when it does
    // not fit, so the last call decides what the player sees.
    mTextArea->SetWrappedText(text.c_str());
    return mTextArea->GetEntryCount() <= mTextArea->GetButtonCount();
}

void DialogOkPopup::SetUp(bool, const String& text, int mode, const char* shortenable)
{
    const std::string whole = text.GetText() != nullptr ? text.GetText() : "";
    const std::string part = shortenable != nullptr ? shortenable : "";
    // An empty part would be found at position 0, so it is ruled out first.
    const size_t at = part.empty() ? std::string::npos : whole.find(part);
    // The whole text is wrapped before the position is tested, so it is set even when there is
    // nothing to shorten.
    if (mTextArea != nullptr && !WrapWithin(whole) && at != std::string::npos) {
        // The path keeps its start (where it lies) and as much of its end (the folder and file the
        // player looks for) as the rows leave room for.
        const std::string before = whole.substr(0, at);
        const std::string after = whole.substr(at + part.size());
        // A quarter of the part, at most 12 characters: 10 of a 40-character path, 12 of a
        // 100-character one.
        const size_t head = std::min<size_t>(part.size() / 4, 12);
        bool fits = false;
        // Tries the longest end first and drops one character a round, so the first fit keeps the
        // most. With 40 characters and a head of 10, the tail runs from 29 down to 0.
        for (size_t tail = part.size() - head; !fits && tail-- > 0;)
            fits = WrapWithin(before + part.substr(0, head) + kCut + part.substr(part.size() - tail) + after);
        if (!fits)
            WrapWithin(before + kCut + after);
    }
    // A button the definition lacks is skipped, and a null caption leaves the button's text as it
    // is.
    auto set = [](VButton* button, bool shown, const String* caption) {
        if (button == nullptr)
            return;
        button->Show(shown);
        if (caption != nullptr)
            button->SetText(caption->GetText());
    };
    switch (mode) {
    case 0:
        set(mOkButton, true, &mOkText);
        set(mCancelButton, true, &mCancelText);
        set(mOkButton2, false, nullptr);
        break;
    // The single OK is a button of its own, OkBtn2, which keeps the caption it was defined with.
    case 1:
        set(mOkButton, false, nullptr);
        set(mCancelButton, false, nullptr);
        set(mOkButton2, true, nullptr);
        break;
    case 2:
        set(mOkButton, true, &mOkText2);
        set(mCancelButton, true, &mCancelText2);
        set(mOkButton2, false, nullptr);
        break;
    default: break;
    }
}

void DialogOkPopup::Answer(bool yes, int32_t code)
{
    // Hidden before the answer is given: hiding afterwards would also take down a box that the
    // answer itself brought up.
    Show(false);
    if (InBattle()) {
        if (gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->ConfirmPendingAction(yes);
        return;
    }
    // OK on a notice that the connection ended leaves the network game, as in a battle; the
    // screen then takes the player back.
    if (code == 0 && gGameApp.mInputHandler != nullptr && gGameApp.mInputHandler->mPendingAction == kLostConnection)
        gGameApp.mInputHandler->ConfirmPendingAction(true);
    VComponent* screen = gGameApp.mScreenManager->GetCurrent();
    if (screen == nullptr)
        return;
    // The screen sees a click whose source is the pop-up and whose mA is the code, 0 for OK and 1
    // for Cancel.
    screen->HandleEvent(ui::Event(ui::kEventClicked, code, 0, this));
    if (UIManager* ui = screens::Manager())
        for (int slot : {WidgetManager::kSlotActive, WidgetManager::kSlotFocus})
            if (ui->GetSlot(slot) == this)
                ui->SetSlot(screen, slot);
}

bool DialogOkPopup::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked && event.mSource != nullptr) {
        // Names are matched as well as pointers, so a button that was not bound still answers.
        if (event.mSource == mOkButton || event.mSource == mOkButton2 || event.mSource->GetName() == "OkBtn" ||
            event.mSource->GetName() == "OkBtn2") {
            Answer(true, 0);
            return true;
        }
        if (event.mSource == mCancelButton || event.mSource->GetName() == "CancelBtn") {
            Answer(false, 1);
            return true;
        }
    }
    return ProcessContainer::HandleEvent(event);
}

bool DialogOkPopup::OnChar(const ui::Event& event)
{
    if (event.mA != kCharReturn)
        return false;
    const bool cancelShown = mCancelButton != nullptr && mCancelButton->TestAttributes(kVisible);
    Answer(cancelShown, cancelShown ? 0 : 1);
    return true;
}

bool DialogOkPopup::OnKeyUp(const ui::Event& event)
{
    // In a battle Escape is reported as not handled and the box stays up.
    if (event.mA != VK_ESCAPE || InBattle())
        return false;
    Answer(false, 1);
    return true;
}

bool DialogOkPopup::IsLostConnectionOk(const ui::Event& event)
{
    // Matches the event Answer sends to the screen. A null source fails the cast, so it needs no
    // test of its own.
    return event.mType == ui::kEventClicked && event.mA == 0 &&
           dynamic_cast<DialogOkPopup*>(event.mSource) != nullptr && gGameApp.mInputHandler != nullptr &&
           gGameApp.mInputHandler->mPendingAction == kLostConnection;
}
