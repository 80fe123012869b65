// Window-manager calls beside Window.h: frame sizes, placing and sizing, styles, tracking limits.
#pragma once

#include "platform/Window.h"

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;
constexpr UINT SWP_NOACTIVATE = 0x10;

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// wParam of WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// lParam of WM_GETMINMAXINFO.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
// Grows a client rectangle to the window rectangle of a window of that style.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle);
// Sizing sends WM_GETMINMAXINFO, then WM_SIZE before it returns; moving sends WM_MOVE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// The window rectangle in screen coordinates (frame included).
BOOL GetWindowRect(HWND window, RECT* rect);
LONG GetWindowLongA(HWND window, int index);
// Windows here have no menus.
HMENU GetMenu(HWND window);

namespace platform {

// Placement of topmost windows, as SetWindowPos left it.
bool IsWindowTopmost(HWND window);

} // namespace platform
