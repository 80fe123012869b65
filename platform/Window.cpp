// Windows and their message queue: SDL2 when a display is wanted, in memory otherwise.
#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Clipboard.h"
#include "platform/ConsoleKey.h"
#include "platform/DisplayLoss.h"
#include "platform/EscapedText.h"
#include "platform/GlContext.h"
#include "platform/MessageBoxWindow.h"
#include "platform/QuitSignals.h"
#include "platform/Time.h"

namespace {

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
};

struct Window {
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    std::string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    SDL_Window* sdl = nullptr;
};

struct WindowSystem {
    std::recursive_mutex mutex;
    std::map<std::string, WindowClass> classes; // by lower-case name
    std::vector<std::unique_ptr<Window>> windows;
    HWND mainWindow = nullptr;
    HWND focus = nullptr;
    std::deque<MSG> queue;
    std::array<bool, 256> keyDown{};
    std::array<bool, 256> keyToggled{};
    POINT cursor;
    int cursorCount = 0; // shown while >= 0
    std::vector<platform::MessageBoxRecord> boxes;
    int headless = -1;              // -1: not decided yet
    bool headlessRequested = false; // by QUENDRIL_HEADLESS=1 or SetHeadless(true), not for want of a display
    bool sdlStarted = false;
    int closeAfterFrames = -1; // -1: read the environment first
    int frames = 0;
    std::function<void(UINT)> exitHook;
    int priorityClass = 0;
    std::map<std::string, UINT> registeredMessages; // by lower-case name
    // The text the key below Esc types in the desktop's layout ('^', '²'...) is not the game's: the
    // key stands for the console's '`' on every layout.
    bool dropKeyText = false;
    // Events of the key below Esc taken from the X server's own events, whose SDL key events (where
    // the input method let SDL see them) are still to come and are passed over.
    int consoleKeyEventsAhead = 0;
    bool cursorClipped = false;
};

constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;
constexpr const char* kWheelMessageName = "mswheel_rollmsg";

WindowSystem& System()
{
    static WindowSystem system;
    return system;
}

thread_local DWORD gLastError = 0;

std::string Lower(const char* text)
{
    std::string result = text != nullptr ? text : "";
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

Window* Find(HWND handle)
{
    WindowSystem& system = System();
    for (auto& window : system.windows)
        if (window.get() == handle)
            return window.get();
    return nullptr;
}

HWND FindSdl(Uint32 windowId)
{
    for (auto& window : System().windows)
        if (window->sdl != nullptr && SDL_GetWindowID(window->sdl) == windowId)
            return window.get();
    return System().mainWindow;
}

// Where a window's client area (the game's pixels, at the size the game gave it) shows in its
// window on the display, which the player may have made larger or smaller and which covers the
// display in full screen: scaled to fit with its aspect kept, centred, black beside or above and
// below it. The caller holds the lock.
SDL_Rect ShownArea(const Window& window)
{
    int nativeWidth = window.width;
    int nativeHeight = window.height;
    if (window.sdl != nullptr)
        SDL_GetWindowSize(window.sdl, &nativeWidth, &nativeHeight);
    nativeWidth = std::max(nativeWidth, 1);
    nativeHeight = std::max(nativeHeight, 1);
    int width = nativeWidth;
    int height = nativeHeight;
    if (int64_t(nativeWidth) * window.height > int64_t(nativeHeight) * window.width)
        width = int(int64_t(nativeHeight) * window.width / window.height);
    else
        height = int(int64_t(nativeWidth) * window.height / window.width);
    width = std::max(width, 1);
    height = std::max(height, 1);
    return SDL_Rect{(nativeWidth - width) / 2, (nativeHeight - height) / 2, width, height};
}

// The client point under a point of the native window, kept inside the client area: the pointer
// over a black bar is at the picture's edge, where edge scrolling wants it. Pixel centres are
// mapped, so that a client point taken to the native window and back is the same point. The caller
// holds the lock.
POINT NativeToClient(const Window& window, int x, int y)
{
    const SDL_Rect shown = ShownArea(window);
    const int64_t cx = (2 * int64_t(x - shown.x) + 1) * window.width / (2 * int64_t(shown.w));
    const int64_t cy = (2 * int64_t(y - shown.y) + 1) * window.height / (2 * int64_t(shown.h));
    return POINT{LONG(std::clamp<int64_t>(cx, 0, window.width - 1)),
                 LONG(std::clamp<int64_t>(cy, 0, window.height - 1))};
}

// The native point that shows a client point (the centre of its scaled pixel). The caller holds
// the lock.
POINT ClientToNative(const Window& window, int x, int y)
{
    const SDL_Rect shown = ShownArea(window);
    const int64_t cx = std::clamp<int64_t>(x, 0, window.width - 1);
    const int64_t cy = std::clamp<int64_t>(y, 0, window.height - 1);
    return POINT{LONG(shown.x + (2 * cx + 1) * shown.w / (2 * int64_t(window.width))),
                 LONG(shown.y + (2 * cy + 1) * shown.h / (2 * int64_t(window.height)))};
}

// A mouse event's point in the client area of its window.
POINT ClientPointOf(Uint32 windowId, int x, int y)
{
    Window* window = Find(FindSdl(windowId));
    if (window == nullptr || window->sdl == nullptr)
        return POINT{x, y};
    return NativeToClient(*window, x, y);
}

// The display the environment names: the X display of DISPLAY, else the Wayland one of
// WAYLAND_DISPLAY ("" for neither).
std::string NamedDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* name = std::getenv(variable); name != nullptr && *name != '\0')
            return name;
    return "";
}

// Whether SDL shows its windows on a display: on the one the environment names, or on the one the
// user chose through SDL_VIDEODRIVER. Where SDL can reach no display it silently takes a driver of
// its own that shows nothing ("offscreen"): that is no display to the game.
bool ShowsOnADisplay(const char* driver)
{
    if (driver == nullptr)
        return false;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0')
        return true;
    return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0;
}

bool StartSdl()
{
    WindowSystem& system = System();
    if (system.sdlStarted)
        return true;
    // The game draws its own pixels and only shows them: a window shows them from its surface in
    // memory (on X11 the window's own shared picture), not through a GL context of SDL's beside the
    // game's own on its thread (which on X11 also costs a driver load at start, a slower present and
    // a second window). Over the user's environment, which wins otherwise. A driver without such a
    // surface (Wayland) has SDL's renderer show it: the device then keeps to its own context.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // A second press is a double click only within the system's box of 4 by 4 pixels round the
    // first, not within SDL's 32: quick presses on neighbouring controls (the platoon letters, 18
    // pixels apart) are each a press of its own.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2", SDL_HINT_OVERRIDE);
    // A server that goes away, or refuses a request, ends the game in order, not from inside the
    // library's exit(): from SDL's own start on, which talks to the server once it has opened it.
    platform::WatchDisplayConnection();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // SDL's words may name what the environment asked for ($SDL_VIDEODRIVER).
        std::fprintf(stderr, "No display (%s): running headless\n", platform::Escaped(SDL_GetError()).c_str());
        system.headless = 1;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!ShowsOnADisplay(driver)) {
        const std::string named = NamedDisplay();
        std::fprintf(stderr, "The display %s cannot be opened: running headless\n",
                     named.empty() ? "(none named)" : platform::Escaped(named).c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        system.headless = 1;
        return false;
    }
    system.sdlStarted = true;
    // The server's own key events: the key below Esc is read from them too (ConsoleKey.h).
    if (std::strcmp(driver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Typed characters come as text input, in the user's keyboard layout.
    SDL_StartTextInput();
    return true;
}

int VirtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

} // namespace

// The keypad by its keys' places: the game binds the digits whether NumLock is on or off (off,
// the keys would otherwise arrive as arrows, Home, End and the page keys). The console key is the
// key below Esc whatever the layout prints on it ('^' on a German keyboard, '²' on a French one);
// letters stay by their labels.
int platform::VirtualKeyFor(int scancode, int keycode)
{
    if (scancode == SDL_SCANCODE_GRAVE)
        return VK_OEM_3;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD1 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0)
        return VK_NUMPAD0;
    if (scancode == SDL_SCANCODE_KP_PERIOD)
        return VK_DECIMAL;
    return VirtualKeyOf(SDL_Keycode(keycode));
}

namespace {

WPARAM MouseFlags()
{
    const WindowSystem& system = System();
    WPARAM flags = 0;
    if (system.keyDown[VK_LBUTTON])
        flags |= MK_LBUTTON;
    if (system.keyDown[VK_RBUTTON])
        flags |= MK_RBUTTON;
    if (system.keyDown[VK_MBUTTON])
        flags |= MK_MBUTTON;
    if (system.keyDown[VK_SHIFT])
        flags |= MK_SHIFT;
    if (system.keyDown[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

void Queue(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    msg.pt = System().cursor;
    System().queue.push_back(msg);
}

void SetKey(int vk, bool down)
{
    WindowSystem& system = System();
    if (vk <= 0 || vk > 255)
        return;
    if (down && !system.keyDown[vk])
        system.keyToggled[vk] = !system.keyToggled[vk];
    system.keyDown[vk] = down;
}

// Text input becomes WM_CHAR for each character the game's single-byte text can hold: printable
// ASCII and the Latin-1 letters and signs. The caller holds the lock.
void QueueText(HWND window, const char* text)
{
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    while (*at != 0) {
        const uint8_t c = *at;
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1Fu) : length == 3 ? (c & 0x0Fu) : (c & 0x07u);
        int taken = 1;
        for (; taken < length && (at[taken] & 0xC0) == 0x80; ++taken)
            code = (code << 6) | (at[taken] & 0x3Fu);
        at += taken;
        if (taken < length)
            continue; // a broken sequence
        if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF))
            Queue(window, WM_CHAR, WPARAM(code), 1);
    }
}

void TranslateSdlEvent(const SDL_Event& event)
{
    WindowSystem& system = System();
    switch (event.type) {
    case SDL_QUIT:
        if (system.mainWindow != nullptr)
            Queue(system.mainWindow, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        HWND window = FindSdl(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Queue(window, WM_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Queue(window, WM_ACTIVATEAPP, 0, 0); break;
        // A window the player resizes (or that covers the display) keeps the game's client size:
        // its picture is scaled into it, so the game is not told.
        case SDL_WINDOWEVENT_MOVED:
            Queue(window, WM_MOVE, 0, MakeLParam(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_CLOSE: Queue(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: Queue(window, WM_PAINT, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_SYSWMEVENT: {
        bool down = false;
        if (platform::IsConsoleKeyEvent(&event, down)) {
            platform::QueueKeyboardKey(system.focus != nullptr ? system.focus : system.mainWindow, SDL_SCANCODE_GRAVE,
                                       SDLK_BACKQUOTE, down, false);
            ++system.consoleKeyEventsAhead;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The server's event of the same press came first and was taken.
        if (event.key.keysym.scancode == SDL_SCANCODE_GRAVE && system.consoleKeyEventsAhead > 0) {
            --system.consoleKeyEventsAhead;
            break;
        }
        platform::QueueKeyboardKey(FindSdl(event.key.windowID), event.key.keysym.scancode, event.key.keysym.sym,
                                   event.type == SDL_KEYDOWN, event.key.repeat != 0);
        break;
    case SDL_MOUSEMOTION:
        system.cursor = ClientPointOf(event.motion.windowID, event.motion.x, event.motion.y);
        Queue(FindSdl(event.motion.windowID), WM_MOUSEMOVE, MouseFlags(), MakeLParam(system.cursor.x, system.cursor.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        int vk = 0;
        UINT message = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            vk = VK_LBUTTON;
            message = down ? (event.button.clicks == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            vk = VK_RBUTTON;
            message = down ? (event.button.clicks == 2 ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            vk = VK_MBUTTON;
            message = down ? (event.button.clicks == 2 ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
            break;
        default: return;
        }
        SetKey(vk, down);
        system.cursor = ClientPointOf(event.button.windowID, event.button.x, event.button.y);
        Queue(FindSdl(event.button.windowID), message, MouseFlags(), MakeLParam(system.cursor.x, system.cursor.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        const int delta = std::clamp(notches, -256, 256) * 120;
        const LPARAM where = MakeLParam(system.cursor.x, system.cursor.y);
        const auto wheel = system.registeredMessages.find(kWheelMessageName);
        if (wheel != system.registeredMessages.end())
            Queue(FindSdl(event.wheel.windowID), wheel->second, WPARAM(intptr_t(delta)), where);
        else
            Queue(FindSdl(event.wheel.windowID), WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(delta))) << 16, where);
        break;
    }
    case SDL_TEXTINPUT: platform::QueueTypedText(FindSdl(event.text.windowID), event.text.text); break;
    default: break;
    }
}

// Screen place of a window's client area: the SDL window's, or (0, 0) in memory. The caller
// holds the lock.
bool ClientOrigin(HWND handle, POINT& origin)
{
    Window* window = Find(handle);
    if (window == nullptr)
        return false;
    origin = POINT{};
    if (window->sdl != nullptr) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window->sdl, &x, &y);
        origin = POINT{x, y};
    }
    return true;
}

// The character of a key on a US keyboard, for the headless back end, which has no text input.
int HeadlessCharacter(int vk, bool shift, bool capsLock)
{
    struct Key {
        int vk;
        char plain;
        char shifted;
    };
    static constexpr Key kKeys[] = {
        {'0', '0', ')'},         {'1', '1', '!'},          {'2', '2', '@'},          {'3', '3', '#'},
        {'4', '4', '$'},         {'5', '5', '%'},          {'6', '6', '^'},          {'7', '7', '&'},
        {'8', '8', '*'},         {'9', '9', '('},          {VK_SPACE, ' ', ' '},     {VK_OEM_1, ';', ':'},
        {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},    {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},
        {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},
    };
    if (vk >= 'A' && vk <= 'Z')
        return shift != capsLock ? vk : vk - 'A' + 'a';
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return '0' + (vk - VK_NUMPAD0);
    for (const Key& key : kKeys)
        if (key.vk == vk)
            return shift ? key.shifted : key.plain;
    return 0;
}

bool Matches(const MSG& msg, HWND window, UINT first, UINT last)
{
    if (window != nullptr && msg.hwnd != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

} // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->cbSize != sizeof(WNDCLASSEXA)) {
        gLastError = 87;
        return 0;
    }
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    const std::string key = Lower(windowClass->lpszClassName);
    if (system.classes.count(key) != 0) {
        gLastError = 1410; // class already exists
        return 0;
    }
    system.classes[key] = WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->style};
    return ATOM(0xC000 + system.classes.size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE)
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    return system.classes.erase(Lower(className)) != 0 ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*)
{
    WindowSystem& system = System();
    HWND handle = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(system.mutex);
        auto found = system.classes.find(Lower(className));
        if (found == system.classes.end()) {
            gLastError = 1407; // no such class
            return nullptr;
        }
        auto window = std::make_unique<Window>();
        window->proc = found->second.proc;
        window->classStyle = found->second.style;
        window->title = title != nullptr ? title : "";
        window->x = x;
        window->y = y;
        window->width = width > 0 ? width : 640;
        window->height = height > 0 ? height : 480;
        window->visible = (style & WS_VISIBLE) != 0;
        window->style = style;
        window->exStyle = exStyle;
        if (!platform::IsHeadless() && StartSdl()) {
            Uint32 flags = SDL_WINDOW_HIDDEN;
            SDL_Rect place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), window->width, window->height};
            // A pop-up is the full-screen window: it covers the display, whatever its client size.
            // It is made at the display's size too, for a desktop without a window manager to
            // make it full screen.
            if ((style & WS_POPUP) != 0) {
                flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_Rect display;
                if (SDL_GetDisplayBounds(0, &display) == 0 && display.w > 0 && display.h > 0)
                    place = display;
            } else if ((style & WS_THICKFRAME) != 0) {
                flags |= SDL_WINDOW_RESIZABLE;
            }
            window->sdl = SDL_CreateWindow(window->title.c_str(), place.x, place.y, place.w, place.h, flags);
            if (window->sdl != nullptr && window->visible)
                SDL_ShowWindow(window->sdl);
        }
        handle = window.get();
        system.windows.push_back(std::move(window));
        if (system.mainWindow == nullptr)
            system.mainWindow = handle;
    }
    SendMessageA(handle, WM_CREATE, 0, 0);
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    WindowSystem& system = System();
    if (Find(handle) == nullptr)
        return FALSE;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    auto it = std::find_if(system.windows.begin(), system.windows.end(),
                           [&](const std::unique_ptr<Window>& w) { return w.get() == handle; });
    if (it == system.windows.end())
        return FALSE;
    if ((*it)->sdl != nullptr) {
        // A surface the card shows frames on goes before its window.
        platform::gl::ForgetWindow((*it)->sdl);
        SDL_DestroyWindow((*it)->sdl);
    }
    system.windows.erase(it);
    system.queue.erase(
        std::remove_if(system.queue.begin(), system.queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
        system.queue.end());
    if (system.mainWindow == handle)
        system.mainWindow = nullptr;
    if (system.focus == handle)
        system.focus = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return Find(handle) != nullptr ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr)
        return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    window->visible = command != SW_HIDE;
    if (window->sdl != nullptr) {
        switch (command) {
        case SW_HIDE: SDL_HideWindow(window->sdl); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: SDL_MinimizeWindow(window->sdl); break;
        case SW_RESTORE:
            SDL_RestoreWindow(window->sdl);
            SDL_ShowWindow(window->sdl);
            break;
        default: SDL_ShowWindow(window->sdl); break;
        }
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND handle)
{
    return IsWindow(handle);
}

BOOL SetWindowTextA(HWND handle, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr)
        return FALSE;
    window->title = text != nullptr ? text : "";
    if (window->sdl != nullptr)
        SDL_SetWindowTitle(window->sdl, window->title.c_str());
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr || rect == nullptr)
        return FALSE;
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL)
{
    {
        std::lock_guard<std::recursive_mutex> lock(System().mutex);
        Window* window = Find(handle);
        if (window == nullptr || width <= 0 || height <= 0)
            return FALSE;
        window->x = x;
        window->y = y;
        window->width = width;
        window->height = height;
        // The full-screen window keeps covering the display: the new size is its picture's.
        if (window->sdl != nullptr && (window->style & WS_POPUP) == 0) {
            SDL_SetWindowSize(window->sdl, width, height);
            SDL_SetWindowPosition(window->sdl, x, y);
        }
    }
    SendMessageA(handle, WM_SIZE, 0, MakeLParam(width, height));
    return TRUE;
}

HWND SetFocus(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    HWND previous = System().focus;
    if (Find(handle) != nullptr) {
        System().focus = handle;
        if (Window* window = Find(handle); window->sdl != nullptr)
            SDL_RaiseWindow(window->sdl);
    }
    return previous;
}

HWND GetFocus()
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().focus;
}

HWND SetActiveWindow(HWND handle)
{
    return SetFocus(handle);
}

BOOL SetForegroundWindow(HWND handle)
{
    SetFocus(handle);
    return IsWindow(handle);
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (message == nullptr)
        return FALSE;
    platform::PumpWindowEvents();
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    // A quit signal quits as the program's own quit does.
    if (platform::TakeQuitSignal() != 0)
        Queue(nullptr, WM_QUIT, 0, 0);
    for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
        if (!Matches(*it, window, first, last) && it->message != WM_QUIT)
            continue;
        *message = *it;
        if ((remove & PM_REMOVE) != 0)
            system.queue.erase(it);
        return TRUE;
    }
    if ((remove & PM_REMOVE) != 0) {
        // A drained queue ends a frame of the main loop.
        if (system.closeAfterFrames < 0) {
            const char* frames = std::getenv("QUENDRIL_HEADLESS_FRAMES");
            system.closeAfterFrames = frames != nullptr ? std::max(0, std::atoi(frames)) : 0;
        }
        ++system.frames;
        if (system.closeAfterFrames > 0 && system.frames == system.closeAfterFrames && system.mainWindow != nullptr)
            Queue(system.mainWindow, WM_CLOSE, 0, 0);
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    const int vk = int(message->wParam);
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    int ch = 0;
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
        ch = vk;
    else if (vk == VK_OEM_3 && system.sdlStarted)
        ch = '`'; // the console key types its own character on every layout
    else if (!system.sdlStarted)
        ch = HeadlessCharacter(vk, system.keyDown[VK_SHIFT], system.keyToggled[VK_CAPITAL]);
    if (ch == 0)
        return FALSE;
    // Posted ahead of everything queued since, as the key's own character.
    MSG charMessage = *message;
    charMessage.message = WM_CHAR;
    charMessage.wParam = WPARAM(ch);
    system.queue.push_front(charMessage);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    if (window != nullptr && Find(window) == nullptr)
        return FALSE;
    Queue(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    Queue(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(System().mutex);
        Window* window = Find(handle);
        if (window == nullptr)
            return 0;
        proc = window->proc;
    }
    return proc(handle, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

UINT RegisterWindowMessageA(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        gLastError = 87;
        return 0;
    }
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    const std::string key = Lower(name);
    if (auto found = system.registeredMessages.find(key); found != system.registeredMessages.end())
        return found->second;
    const UINT number = kFirstRegisteredMessage + UINT(system.registeredMessages.size());
    if (number > kLastRegisteredMessage) {
        gLastError = 8; // out of numbers
        return 0;
    }
    system.registeredMessages.emplace(key, number);
    return number;
}

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    SHORT state = System().keyDown[virtualKey] ? SHORT(0x8000) : SHORT(0);
    if (System().keyToggled[virtualKey])
        state = SHORT(state | 1);
    return state;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().keyDown[virtualKey] ? SHORT(0x8000) : SHORT(0);
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    WindowSystem& system = System();
    *point = system.cursor;
    // The cursor is kept in main-window coordinates; the screen adds the window's place.
    POINT origin;
    if (ClientOrigin(system.mainWindow, origin)) {
        point->x += origin.x;
        point->y += origin.y;
    }
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    WindowSystem& system = System();
    POINT client{x, y};
    ScreenToClient(system.mainWindow, &client);
    system.cursor = client;
    if (Window* window = Find(system.mainWindow); window != nullptr && window->sdl != nullptr) {
        const POINT native = ClientToNative(*window, client.x, client.y);
        SDL_WarpMouseInWindow(window->sdl, native.x, native.y);
    }
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point)
{
    if (point == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    POINT origin;
    if (!ClientOrigin(handle, origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point)
{
    if (point == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    POINT origin;
    if (!ClientOrigin(handle, origin))
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

int ShowCursor(BOOL show)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    WindowSystem& system = System();
    system.cursorCount += show ? 1 : -1;
    if (system.sdlStarted)
        SDL_ShowCursor(system.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return system.cursorCount;
}

BOOL ClipCursor(const RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    WindowSystem& system = System();
    system.cursorClipped = rect != nullptr;
    if (Window* window = Find(system.mainWindow); window != nullptr && window->sdl != nullptr)
        SDL_SetWindowGrab(window->sdl, system.cursorClipped ? SDL_TRUE : SDL_FALSE);
    return TRUE;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type)
{
    WindowSystem& system = System();
    {
        std::lock_guard<std::recursive_mutex> lock(system.mutex);
        system.boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", type});
    }
    // One line, whatever names the text holds (a file's, a folder's).
    std::fprintf(stderr, "%s: %s\n", platform::Escaped(caption != nullptr ? caption : "").c_str(),
                 platform::Escaped(text != nullptr ? text : "").c_str());
    if (platform::IsHeadless() || !StartSdl())
        return IDOK;
    // The player needs the pointer on the box: the game's may be hidden or held in its window.
    SDL_Window* grabbed = SDL_GetGrabbedWindow();
    if (grabbed != nullptr)
        SDL_SetWindowGrab(grabbed, SDL_FALSE);
    const int cursorShown = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    const bool shown = platform::RunMessageBoxWindow(text, caption, type, [&system](const SDL_Event& event) {
        std::lock_guard<std::recursive_mutex> lock(system.mutex);
        TranslateSdlEvent(event);
    });
    if (!shown)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption != nullptr ? caption : "", text != nullptr ? text : "",
                                 nullptr);
    SDL_ShowCursor(cursorShown);
    if (grabbed != nullptr)
        SDL_SetWindowGrab(grabbed, SDL_TRUE);
    return IDOK;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(~uintptr_t(0));
}

BOOL SetPriorityClass(HANDLE, DWORD priorityClass)
{
    // Priorities are left to the system; the request is remembered for the record.
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    System().priorityClass = int(priorityClass);
    return TRUE;
}

void ExitProcess(UINT exitCode)
{
    std::function<void(UINT)> hook;
    {
        std::lock_guard<std::recursive_mutex> lock(System().mutex);
        hook = System().exitHook;
    }
    if (hook)
        hook(exitCode);
    // At once, as the system's own call ends a process: the program's static objects are not
    // destroyed, for whatever they hold may be half way through, and a static destroyed before
    // another that still reaches it would be used after its end. What must be kept is kept first.
    std::fflush(nullptr);
    _exit(int(exitCode));
}

DWORD GetLastError()
{
    return gLastError;
}

void SetLastError(DWORD error)
{
    gLastError = error;
}

namespace platform {

bool IsHeadless()
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    if (system.headless < 0) {
        const char* headless = std::getenv("QUENDRIL_HEADLESS");
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool noDisplay = (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
        system.headlessRequested = headless != nullptr && std::strcmp(headless, "1") == 0;
        system.headless = (system.headlessRequested || noDisplay) ? 1 : 0;
    }
    return system.headless == 1;
}

bool IsHeadlessRequested()
{
    IsHeadless();
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().headlessRequested;
}

void SetHeadless(bool headless)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    System().headless = headless ? 1 : 0;
    System().headlessRequested = headless;
}

void PumpWindowEvents()
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    if (!system.sdlStarted)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        TranslateSdlEvent(event);
}

void QueueKeyboardKey(HWND window, int scancode, int keycode, bool down, bool repeat)
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    if (down) {
        system.dropKeyText = scancode == SDL_SCANCODE_GRAVE;
        // A dead key there ('^' on a German keyboard) would otherwise wait to join the next letter.
        if (system.dropKeyText && system.sdlStarted) {
            SDL_StopTextInput();
            SDL_StartTextInput();
        }
    }
    const int vk = VirtualKeyFor(scancode, keycode);
    if (vk == 0)
        return;
    SetKey(vk, down);
    const bool alt = system.keyDown[VK_MENU] && vk != VK_MENU;
    const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Queue(window, message, WPARAM(vk), (repeat ? (LPARAM(1) << 30) : 0) | 1);
}

void QueueTypedText(HWND window, const char* text)
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    if (text == nullptr)
        return;
    if (system.dropKeyText) {
        system.dropKeyText = false;
        return;
    }
    QueueText(window, text);
}

const std::vector<MessageBoxRecord>& ShownMessageBoxes()
{
    return System().boxes;
}

void SetKeyDown(int virtualKey, bool down)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    SetKey(virtualKey, down);
}

void SetCursorPosition(int x, int y)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    System().cursor = POINT{x, y};
}

bool IsCursorShown()
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().cursorCount >= 0;
}

bool IsCursorClipped()
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().cursorClipped;
}

void SetCloseAfterFrames(int frames)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    System().closeAfterFrames = std::max(0, frames);
    System().frames = 0;
}

void ResetWindowSystem()
{
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> lock(system.mutex);
    for (auto& window : system.windows)
        if (window->sdl != nullptr) {
            platform::gl::ForgetWindow(window->sdl);
            SDL_DestroyWindow(window->sdl);
        }
    system.windows.clear();
    system.classes.clear();
    system.queue.clear();
    system.keyDown.fill(false);
    system.keyToggled.fill(false);
    system.cursor = POINT{};
    system.cursorCount = 0;
    system.cursorClipped = false;
    system.dropKeyText = false;
    system.consoleKeyEventsAhead = 0;
    system.boxes.clear();
    system.mainWindow = nullptr;
    system.focus = nullptr;
    system.closeAfterFrames = 0;
    system.frames = 0;
    system.exitHook = nullptr;
    system.priorityClass = 0;
    system.registeredMessages.clear();
    platform::ResetClipboard();
}

void SetExitHook(std::function<void(UINT)> hook)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    System().exitHook = std::move(hook);
}

HWND GetMainWindow()
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().mainWindow;
}

int GetPriorityClassSet()
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    return System().priorityClass;
}

bool GetWindowGeometry(HWND handle, WindowGeometry* geometry)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr || geometry == nullptr)
        return false;
    *geometry = WindowGeometry{window->x, window->y, window->width, window->height, window->style, window->exStyle};
    return true;
}

bool SetWindowGeometry(HWND handle, int x, int y, int width, int height)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr || width <= 0 || height <= 0)
        return false;
    WindowSystem& system = System();
    // The pointer stays where it is on the display: in the new client area it is at the point
    // shown there now.
    const bool keepPointer =
        window->sdl != nullptr && handle == system.mainWindow && (width != window->width || height != window->height);
    const POINT native = keepPointer ? ClientToNative(*window, system.cursor.x, system.cursor.y) : POINT{};
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    if (window->sdl != nullptr && (window->style & WS_POPUP) == 0)
        SDL_SetWindowSize(window->sdl, width, height);
    if (keepPointer)
        system.cursor = NativeToClient(*window, native.x, native.y);
    return true;
}

void* GetNativeWindow(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    return window != nullptr ? window->sdl : nullptr;
}

bool GetShownArea(HWND handle, RECT* shown, int* nativeWidth, int* nativeHeight)
{
    std::lock_guard<std::recursive_mutex> lock(System().mutex);
    Window* window = Find(handle);
    if (window == nullptr || window->sdl == nullptr)
        return false;
    const SDL_Rect area = ShownArea(*window);
    if (shown != nullptr)
        *shown = RECT{area.x, area.y, area.x + area.w, area.y + area.h};
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    if (nativeWidth != nullptr)
        *nativeWidth = width;
    if (nativeHeight != nullptr)
        *nativeHeight = height;
    return true;
}

} // namespace platform
