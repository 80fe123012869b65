// Frames are a convention here: their sizes only need to agree between AdjustWindowRectEx and the others.
#include "platform/WindowExtras.h"

#include <algorithm>
#include <set>

#include "platform/CallHook.h"
#include "platform/GdiTypes.h"

namespace {

// Converts between client areas and framed window rectangles, and moves and sizes windows through
// platform::GetWindowGeometry and SetWindowGeometry. FrameOf gives the thickness used both ways:
// AdjustWindowRectEx and GetWindowRect add it to a client area, SetWindowPos takes it off a
// requested outer size. SetWindowPos also sends the messages that follow from a change. The state
// kept here is the set of topmost handles and one variable whose address stands for every device
// context.
constexpr int kBorder = 3;
constexpr int kCaption = 19;
constexpr int kMenu = 19;

// A popup gets no border or caption whatever its other bits, but a menu still adds to the top.
// WS_OVERLAPPEDWINDOW without a menu gives left 3, top 22, right 3, bottom 3.
RECT FrameOf(DWORD style, bool hasMenu)
{
    RECT frame; // thickness on each side
    if ((style & (WS_CAPTION | WS_THICKFRAME)) != 0 && (style & WS_POPUP) == 0) {
        frame = RECT{kBorder, kBorder, kBorder, kBorder};
        // WS_CAPTION is two bits: either one brings the border, but the caption height needs both.
        if ((style & WS_CAPTION) == WS_CAPTION)
            frame.top += kCaption;
    }
    if (hasMenu)
        frame.top += kMenu;
    return frame;
}

std::set<HWND>& Topmost()
{
    static std::set<HWND> windows;
    return windows;
}

int gDeviceContext = 0; // the address is the handle of every window and screen context

} // namespace

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (rect == nullptr)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD)
{
    platform::EnterCall("AdjustWindowRectEx", {rect != nullptr ? rect->right - rect->left : 0,
                                               rect != nullptr ? rect->bottom - rect->top : 0, hasMenu});
    if (rect == nullptr)
        return FALSE;
    const RECT frame = FrameOf(style, hasMenu != FALSE);
    // With WS_OVERLAPPEDWINDOW and no menu, a 640 by 480 client at 0,0 becomes -3,-22,643,483.
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    platform::EnterCall("SetWindowPos", {x, y, width, height, flags});
    platform::WindowGeometry geometry;
    if (!platform::GetWindowGeometry(window, &geometry))
        return FALSE;
    // Other values of insertAfter, HWND_TOP among them, leave the topmost state as it was.
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST)
            Topmost().insert(window);
        else if (insertAfter == HWND_NOTOPMOST)
            Topmost().erase(window);
    }
    const RECT frame = FrameOf(geometry.style, false);
    const bool move = (flags & SWP_NOMOVE) == 0;
    const bool size = (flags & SWP_NOSIZE) == 0;
    int newX = move ? x : geometry.x;
    int newY = move ? y : geometry.y;
    int clientWidth = geometry.width;
    int clientHeight = geometry.height;
    if (size) {
        // The window procedure may narrow the size, as it can on any sizing.
        MINMAXINFO limits;
        // Limits are outer sizes; this minimum leaves one client pixel inside the frame.
        limits.ptMinTrackSize = POINT{1 + frame.left + frame.right, 1 + frame.top + frame.bottom};
        limits.ptMaxTrackSize = POINT{32767, 32767};
        // Must be sent, not posted: the window procedure writes its answer into this local before
        // the clamping below.
        SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        // std::clamp needs its upper bound not below its lower one, so if the procedure sets a
        // maximum under the minimum, the minimum wins.
        const int outerWidth = std::clamp(width, int(limits.ptMinTrackSize.x),
                                          std::max(int(limits.ptMinTrackSize.x), int(limits.ptMaxTrackSize.x)));
        const int outerHeight = std::clamp(height, int(limits.ptMinTrackSize.y),
                                           std::max(int(limits.ptMinTrackSize.y), int(limits.ptMaxTrackSize.y)));
        // Holds the client at one pixel or more even if the procedure lowered the minimum below
        // the frame's thickness.
        clientWidth = std::max(1, outerWidth - frame.left - frame.right);
        clientHeight = std::max(1, outerHeight - frame.top - frame.bottom);
    }
    // Stored before the messages go out, so handlers that ask for the geometry see the new one.
    if (!platform::SetWindowGeometry(window, newX, newY, clientWidth, clientHeight))
        return FALSE;
    // geometry still holds the old place, so a move to the same spot sends nothing. WM_MOVE
    // carries the client origin, not the frame's corner.
    if (move && (newX != geometry.x || newY != geometry.y)) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        SendMessageA(window, WM_MOVE, 0, MakeLParam(origin.x, origin.y));
    }
    // Sent even when the size is unchanged, with the client size after clamping.
    if (size)
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, MakeLParam(clientWidth, clientHeight));
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    platform::WindowGeometry geometry;
    if (rect == nullptr || !platform::GetWindowGeometry(window, &geometry))
        return FALSE;
    // Built around the client origin, so that it agrees with ClientToScreen.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT frame = FrameOf(geometry.style, false);
    *rect = RECT{origin.x - frame.left, origin.y - frame.top, origin.x + geometry.width + frame.right,
                 origin.y + geometry.height + frame.bottom};
    return TRUE;
}

// Zero can also be a real style value, and success doesn't reset the last error, so a caller must
// clear it beforehand to tell the two apart.
LONG GetWindowLongA(HWND window, int index)
{
    platform::WindowGeometry geometry;
    if (!platform::GetWindowGeometry(window, &geometry)) {
        SetLastError(1400); // invalid window handle
        return 0;
    }
    switch (index) {
    case GWL_STYLE: return LONG(geometry.style);
    case GWL_EXSTYLE: return LONG(geometry.exStyle);
    default: SetLastError(87); return 0;
    }
}

HMENU GetMenu(HWND)
{
    return nullptr;
}

HDC GetDC(HWND window)
{
    if (window != nullptr && !IsWindow(window))
        return nullptr;
    return &gDeviceContext;
}

int ReleaseDC(HWND, HDC dc)
{
    return dc == &gDeviceContext ? 1 : 0;
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries)
{
    // Testing start first keeps the unsigned 256 - start from wrapping. Start 250 allows a count
    // of 6; 7 returns 0 and writes nothing.
    if (dc == nullptr || entries == nullptr || start > 256 || count > 256 - start)
        return 0;
    std::fill_n(entries, count, PALETTEENTRY{});
    return count;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    platform::EnterCall("BeginPaint");
    if (paint == nullptr || !IsWindow(window))
        return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = &gDeviceContext;
    // The paint rectangle is the whole client area; no smaller update region is tracked here.
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    platform::EnterCall("EndPaint");
    return paint != nullptr && IsWindow(window) ? TRUE : FALSE;
}

namespace platform {

bool IsWindowTopmost(HWND window)
{
    return Topmost().count(window) != 0;
}

} // namespace platform
