#include "app/WinMain.h"

#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "platform/DebugOutput.h"
#include "platform/DisplayLoss.h"
#include "platform/EscapedText.h"
#include "platform/FileMapping.h"
#include "platform/QuitSignals.h"
#include "sound/TollamerSoundManager.h"

namespace {

uint8_t gFatalExitCalled = 0;
uint8_t gRendererFailureHandled = 0;

bool RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = GameWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kProductName;
    return RegisterClassExA(&windowClass) != 0;
}

// The game ends from where it is, without its shutdown: only what the player would lose is kept,
// the settings and the log with its last line. Nothing here may touch the display.
void KeepWhatCanBeKept(const char* lastLine)
{
    if (gGameApp.mSettings != nullptr)
        gGameApp.mSettings->Write(gGameApp.mSettings->mFileName);
    gDebugLog << lastLine << '\n';
    gDebugLog.Flush();
}

// The last log line: the message, then what became of the game. A message is a sentence of its
// own (the texts' files end theirs with a full stop), which would read ".:" in the middle of the line.
std::string LastLine(const std::string& message)
{
    size_t end = message.size();
    while (end > 0 && (message[end - 1] == '.' || message[end - 1] == ' ' || message[end - 1] == '\t'))
        --end;
    return message.substr(0, end) + ": the game ends here";
}

// The display is gone, or refused the game's window: the loop and the shutdown cannot run. Its
// name is the user's $DISPLAY.
void EndWithoutDisplay(const char* display, const char* what)
{
    KeepWhatCanBeKept(LastLine(std::string("The display ") + platform::Escaped(display) + " " + what).c_str());
}

} // namespace

void ResetExitOnceFlags()
{
    gFatalExitCalled = 0;
    gRendererFailureHandled = 0;
}

bool CheckSingleInstance(HANDLE* handle)
{
    *handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, kProductName);
    return *handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

void ShowErrorBox(const char* text)
{
    if (gRenderer.mIsFullscreen)
        gRenderer.Release();
    if (text != nullptr)
        MessageBoxA(nullptr, text, kProductName, MB_OK | MB_ICONEXCLAMATION);
}

void FatalExit(const char* text)
{
    if (gFatalExitCalled != 0)
        return;
    gFatalExitCalled = 1;
    // Kept before the box: a player may end the game while it waits.
    KeepWhatCanBeKept(LastLine(std::string("Fatal: ") + (text != nullptr ? text : "")).c_str());
    ShowErrorBox(text);
    // The process ends from inside whatever called: nothing of the game may be destroyed after this,
    // neither by the shutdown nor by static destructors (see ExitProcess).
    ExitProcess(kExitFatal);
}

void QuitAfterRendererFailure()
{
    if (gRendererFailureHandled != 0)
        return;
    gRenderer.Release();
    gRendererFailureHandled = 1;
    PostQuitMessage(0);
}

KeyEvent MakeKeyEvent(UINT message, WPARAM wParam)
{
    KeyEvent key;
    key.mKeyCode = uint32_t(wParam);
    key.mShift = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0;
    key.mControl = (GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0;
    key.mAlt = (GetKeyState(VK_MENU) & 0x8000) != 0 ? 1 : 0;
    key.mReleased = (message == WM_KEYUP || message == WM_SYSKEYUP) ? 1 : 0;
    return key;
}

LRESULT GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    if (!gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam)) {
        QuitAfterRendererFailure();
        return 0;
    }
    if (handled)
        return result;

    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case MM_MCINOTIFY: {
        CdAudioPlayer* player = gGameApp.mSoundManager != nullptr ? gGameApp.mSoundManager->GetCdPlayer() : nullptr;
        if (player != nullptr && lParam == LPARAM(player->mDeviceId) && wParam == 1)
            player->OnTrackEnd();
        return 0;
    }
    default: break;
    }
    if (!gGameApp.HandleWindowMessage(window, message, wParam, lParam))
        return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

int WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int showCommand)
{
    HANDLE mapping = nullptr;
    if (CheckSingleInstance(&mapping)) {
        // Silently: the running copy's log is left as it is.
        CloseHandle(mapping);
        return kExitAlreadyRunning;
    }
    gDebugLog.OpenFile("Debug.txt");
    // From here on Ctrl-C, a hang-up or a termination request quits through the loop's normal end.
    const platform::QuitSignals quitSignals;
    platform::SetDisplayLostAction(kExitDisplayLost, EndWithoutDisplay);

    if (!RegisterWindowClass(instance)) {
        gDebugLog << "RegisterClassEx() failed with error = " << GetLastError() << '\n';
        gDebugLog.Flush();
        CloseHandle(mapping);
        return kExitFatal;
    }

    try {
        if (!gGameApp.Init(instance, commandLine, showCommand)) {
            const String& text = gGameApp.GetStartFailureText();
            if (text.Length() > 0)
                ShowErrorBox(text);
            // What start-up made goes now, while the layers below it are whole: left to the
            // application's static destructor, a display made before the failure would be released
            // into the device's records after they were gone.
            gGameApp.Shutdown();
            CloseHandle(mapping);
            return kExitInitFailed;
        }
        // WM_QUIT also ends the loop when the state cannot change (no camera after a failure).
        bool quit = false;
        while (!quit && gGameApp.GetState() != GameApp::kStateQuit) {
            gGameApp.Tick();
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
                if (message.message == WM_QUIT) {
                    gGameApp.SetState(GameApp::kStateQuit);
                    quit = true;
                    break;
                }
            }
        }
    } catch (const AssertException& error) {
        char text[512];
        std::snprintf(text, sizeof text, "Assertion Failed!\nFile %s\nLine %d",
                      error.mFile != nullptr ? error.mFile : "", error.mLine);
        OutputDebugStringA(text);
    }

    gGameApp.Shutdown();
    // Without a lock (its folder could not be used) there is nothing to close: a normal end is 0.
    if (mapping == nullptr)
        return 0;
    return CloseHandle(mapping) ? 0 : 1;
}
