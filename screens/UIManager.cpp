// The game's UI manager over the toolkit.
#include "screens/UIManager.h"

#include <cstring>
#include <new>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameSettings.h"
#include "screens/ControlPanel.h"
#include "screens/ProcessContainer.h"
#include "sound/TollamerSoundManager.h"

const char* const UIManager::kDialogNames[kDialogCount] = {"RootDialog",    "ActionDialog",   "Objectives",
                                                           "OptionsDialog", "MPServerDialog", "MissionEndDialog"};

UIManager::~UIManager()
{
    mDialogs.fill(nullptr);
}

bool UIManager::Init()
{
    if (gGameApp.mSettings != nullptr)
        SetUISoundVolume(float(gGameApp.mSettings->mUISoundVolume));
    return WidgetManager::Init();
}

bool UIManager::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return WidgetManager::HandleWindowMessage(message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        if (mMouseCaptured)
            return false;
        break;
    default: break;
    }
    return WidgetManager::HandleWindowMessage(message, wParam, lParam);
}

VComponent* UIManager::CreateWidget(const char* className)
{
    if (VComponent* widget = WidgetManager::CreateWidget(className))
        return widget;
    if (className != nullptr && std::strcmp(className, "ProcessContainer") == 0)
        return new (std::nothrow) ProcessContainer;
    return nullptr;
}

SoundManager* UIManager::GetSoundSystem()
{
    return gGameApp.mSoundManager.get();
}

FontManager* UIManager::GetFontManager()
{
    return gGameApp.mFontManager.get();
}

void UIManager::OnRootLoaded()
{
    WidgetManager::OnRootLoaded();
    mDialogs.fill(nullptr);
    if (VContainer* root = GetRoot())
        for (int i = 0; i < kDialogCount; ++i)
            mDialogs[size_t(i)] = root->FindChild(kDialogNames[i]);
}

// The dialog shows the text and buttons once it is the game's OK pop-up; until then only its
// visibility changes.
void UIManager::ShowStandardMessage(bool show, int, int)
{
    if (VComponent* dialog = mDialogs[0])
        dialog->Show(show);
}

void UIManager::ShowMessage(bool show, const char*, int)
{
    if (VComponent* dialog = mDialogs[0])
        dialog->Show(show);
}

bool UIManager::IsDialogOpen() const
{
    for (const VComponent* dialog : mDialogs)
        if (dialog != nullptr && dialog->IsVisible())
            return true;
    return false;
}

VComponent* UIManager::GetDialog(int index) const
{
    return index >= 0 && index < kDialogCount ? mDialogs[size_t(index)] : nullptr;
}

void UIManager::EnterGameInterface()
{
    VContainer* root = GetRoot();
    if (root == nullptr)
        return;
    if (gGameApp.mDisplay != nullptr)
        root->SetSize(gGameApp.mDisplay->GetWidth(), gGameApp.mDisplay->GetHeight());
    auto* panel = dynamic_cast<ControlPanel*>(root->FindChild("ControlPanel"));
    gGameApp.mControlPanel = panel;
    if (panel != nullptr)
        panel->Show(true);
}

ProcessContainer* UIManager::GetRootScreen() const
{
    return ProcessContainer::Of(GetRoot());
}
