// Windows, window messages, keyboard state, cursor, message boxes and the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

using HWND = void*;
using HINSTANCE = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;
using HMENU = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = WORD;
using SHORT = int16_t;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
    UINT cbSize = 0;
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

// Message numbers.
constexpr UINT WM_NULL = 0;
constexpr UINT WM_CREATE = 1;
constexpr UINT WM_DESTROY = 2;
constexpr UINT WM_MOVE = 3;
constexpr UINT WM_SIZE = 5;
constexpr UINT WM_ACTIVATE = 6;
constexpr UINT WM_SETFOCUS = 7;
constexpr UINT WM_KILLFOCUS = 8;
constexpr UINT WM_PAINT = 15;
constexpr UINT WM_CLOSE = 16;
constexpr UINT WM_QUIT = 18;
constexpr UINT WM_ACTIVATEAPP = 28;
constexpr UINT WM_GETMINMAXINFO = 36;
constexpr UINT WM_ICONERASEBKGND = 39;
constexpr UINT WM_NCPAINT = 133;
constexpr UINT WM_KEYDOWN = 256;
constexpr UINT WM_KEYUP = 257;
constexpr UINT WM_CHAR = 258;
constexpr UINT WM_SYSKEYDOWN = 260;
constexpr UINT WM_SYSKEYUP = 261;
constexpr UINT WM_MOUSEMOVE = 512;
constexpr UINT WM_LBUTTONDOWN = 513;
constexpr UINT WM_LBUTTONUP = 514;
constexpr UINT WM_LBUTTONDBLCLK = 515;
constexpr UINT WM_RBUTTONDOWN = 516;
constexpr UINT WM_RBUTTONUP = 517;
constexpr UINT WM_RBUTTONDBLCLK = 518;
constexpr UINT WM_MBUTTONDOWN = 519;
constexpr UINT WM_MBUTTONUP = 520;
constexpr UINT WM_MBUTTONDBLCLK = 521;
constexpr UINT WM_MOUSEWHEEL = 522;
constexpr UINT WM_MOVING = 534;
constexpr UINT MM_MCINOTIFY = 953;
constexpr UINT WM_USER = 1024;

// Mouse-message key flags in wParam.
constexpr WPARAM MK_LBUTTON = 1;
constexpr WPARAM MK_RBUTTON = 2;
constexpr WPARAM MK_SHIFT = 4;
constexpr WPARAM MK_CONTROL = 8;
constexpr WPARAM MK_MBUTTON = 16;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr UINT CS_VREDRAW = 1;
constexpr UINT CS_HREDRAW = 2;
constexpr UINT CS_DBLCLKS = 8;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
// A sizing border: on a display the player may resize the window, its picture scaled into it.
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_TOPMOST = 0x8u;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT MB_OK = 0;
constexpr UINT MB_ICONEXCLAMATION = 48;
constexpr int IDOK = 1;

constexpr DWORD NORMAL_PRIORITY_CLASS = 32;
constexpr DWORD HIGH_PRIORITY_CLASS = 128;

// Virtual-key codes.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

constexpr LPARAM MakeLParam(int low, int high)
{
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr int LowWord(uintptr_t value)
{
    return int(value & 0xFFFF);
}
constexpr int HighWord(uintptr_t value)
{
    return int((value >> 16) & 0xFFFF);
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
BOOL SetForegroundWindow(HWND window);

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Posts the key's WM_CHAR ahead of the queue. With a window on a display, typed characters come
// from the desktop's text input (keyboard layout and all), so only Backspace, Tab, Return, Escape
// and the console key below Esc (VK_OEM_3, '`' on every layout) are made here; headless, a US
// keyboard table makes them.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One message number from 0xC000 up for each name (case ignored); 0 for no name. Once
// "MSWHEEL_ROLLMSG" is registered, wheel turns arrive as that message with the signed delta
// (120 a notch) as wParam, instead of WM_MOUSEWHEEL.
UINT RegisterWindowMessageA(const char* name);

// High bit set while the key is down (low bit: toggled, for the lock keys).
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Mouse points are the client area's, at the size the game gave it, however large the window
// shows it: a window that covers the display, or one the player resized, shows the client's
// picture scaled to fit with its aspect kept (black bars at the sides), and points on the bars are
// at the picture's nearest edge.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int ShowCursor(BOOL show);
// Keeps the pointer inside the main window while rect is not null (the game gives the window's
// client area); null lets it go again.
BOOL ClipCursor(const RECT* rect);

// The text goes to standard error; on a display a box shows it too and waits for the player's OK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

HANDLE GetCurrentProcess();
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// Ends the process at once with the code (standard output flushed): no static object is destroyed
// and no exit handler runs.
[[noreturn]] void ExitProcess(UINT exitCode);

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// True when no display is used: QUENDRIL_HEADLESS=1, no display named, SetHeadless(true), or a
// display that could not be opened for the first window or message box.
bool IsHeadless();
// Headless because it was asked for (QUENDRIL_HEADLESS=1 or SetHeadless(true)), not for want of a display.
bool IsHeadlessRequested();
void SetHeadless(bool headless);

// Feeds what the window system has for us (SDL events) into the message queue. PeekMessageA
// calls it; the display calls it while it waits.
void PumpWindowEvents();

// What tests see and drive in the headless back end.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
};
const std::vector<MessageBoxRecord>& ShownMessageBoxes();
void SetKeyDown(int virtualKey, bool down);
// The virtual-key code of an SDL key (scancode: the key's place; keycode: what the layout prints
// on it); 0 for a key the game does not know.
int VirtualKeyFor(int scancode, int keycode);
// A key pressed or let go, as the window system reports it, queued as the window's key message
// (a system key while Alt is held) with the code of VirtualKeyFor; nothing for an unknown key.
// The key below Esc is the console key on every layout: the text the layout gives it ('^', '²')
// is dropped, and TranslateMessage gives it the console's '`'.
void QueueKeyboardKey(HWND window, int scancode, int keycode, bool down, bool repeat);
// Text typed in the keyboard's layout (UTF-8), queued as WM_CHAR messages, one per character the
// game's single-byte text holds.
void QueueTypedText(HWND window, const char* text);
void SetCursorPosition(int x, int y);
bool IsCursorShown();
bool IsCursorClipped();
// Frames (a drained message queue) after which the main window is sent WM_CLOSE; 0 never.
// The environment variable QUENDRIL_HEADLESS_FRAMES sets it at start.
void SetCloseAfterFrames(int frames);
// Forgets every window, class, queued message, key and box (between tests).
void ResetWindowSystem();
// Replaces ExitProcess for tests: the hook is called and must not return normally (throw).
void SetExitHook(std::function<void(UINT)> hook);
// The first window created (the main window), or null.
HWND GetMainWindow();
int GetPriorityClassSet();

// A window's place, client size and styles, for the window-manager calls built beside this file.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;  // client
    int height = 0; // client
    DWORD style = 0;
    DWORD exStyle = 0;
};
bool GetWindowGeometry(HWND window, WindowGeometry* geometry);
// Sets the place and the client size without sending messages; the caller sends them. The pointer
// keeps its place on the display: the main window's pointer point becomes the client point shown
// there at the new size.
bool SetWindowGeometry(HWND window, int x, int y, int width, int height);
// The SDL window behind a window (as void*), or null when headless.
void* GetNativeWindow(HWND window);
// Where a window's client area shows in its window on the display, in that window's pixels, and
// that window's size: the client's picture scaled to fit with its aspect kept, centred. False
// without a window on a display.
bool GetShownArea(HWND window, RECT* shown, int* nativeWidth, int* nativeHeight);

} // namespace platform
