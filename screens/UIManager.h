// The game's UI manager: window messages, the dialog table and the in-game interface.
#pragma once

#include <array>
#include <memory>

#include "core/String.h"
#include "platform/Window.h"
#include "ui/WidgetManager.h"

class UIManager : public WidgetManager {
public:
    static constexpr int kDialogCount = 6;

    UIManager()
    {
        for (auto& dialog : mDialogs)
            dialog = std::make_unique<VComponent>();
    }

    bool HandleWindowMessage(unsigned, uintptr_t, intptr_t) override
    {
        ++mMessagesSeen;
        return mConsumeMessages;
    }
    void EnterGameInterface() { mInGameInterface = true; }
    bool IsDialogOpen() const
    {
        for (const auto& dialog : mDialogs)
            if (dialog->IsVisible())
                return true;
        return false;
    }
    // The root dialog's show operation: (show, page, mode).
    void OpenDialog(int show, int page, int mode)
    {
        mDialogs[0]->SetVisible(show != 0);
        mLastDialogPage = page;
        mLastDialogMode = mode;
    }
    // Shows a text in the message dialog.
    void MessageDialog(int modal, const String& text, int)
    {
        mMessageText = text;
        mDialogs[1]->SetVisible(modal != 0);
    }
    VComponent* GetDialog(int index)
    {
        return index >= 0 && index < kDialogCount ? mDialogs[size_t(index)].get() : nullptr;
    }
    // The root dialog shown or hidden, with a standard text (index) and buttons (mode).
    void ShowStandardMessage(bool show, int index, int mode) { OpenDialog(show ? 1 : 0, index, mode); }
    // Set while the game input handler holds the mouse for the camera.
    void SetMouseCaptured(bool captured) { mMouseCaptured = captured; }
    bool IsMouseCaptured() const { return mMouseCaptured; }
    // The toolkit's per-kind slots; slot 0 holds the widget being dragged.
    VComponent* GetSlot(int index) const { return index == 0 ? mDraggedWidget : nullptr; }

    HWND mWindow = nullptr;
    String mTextFolder;
    float mUISoundVolume = 100.0f;
    String mVictoryText = "Victory";
    String mDefeatText = "Defeat";
    // While set, every message is taken by the interface (tests and modal screens).
    bool mConsumeMessages = false;
    int mMessagesSeen = 0;
    bool mInGameInterface = false;
    int mLastDialogPage = -1;
    int mLastDialogMode = -1;
    String mMessageText;
    bool mMouseCaptured = false;
    VComponent* mDraggedWidget = nullptr;

private:
    std::array<std::unique_ptr<VComponent>, kDialogCount> mDialogs;
};
