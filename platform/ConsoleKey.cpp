// Apart from Window.cpp: the X headers' names (Window, None...) would clash with its own.
#include "platform/ConsoleKey.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace platform {

namespace {

// The server's code of the key below Esc: the kernel's KEY_GRAVE (41) moved by the 8 codes the X
// protocol keeps below its first key, the same on every layout.
constexpr unsigned kKeyBelowEscape = 41 + 8;

} // namespace

bool IsConsoleKeyEvent(const void* sdlEvent, bool& down)
{
    const auto* event = static_cast<const SDL_Event*>(sdlEvent);
    if (event == nullptr || event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
        event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& xevent = event->syswm.msg->msg.x11.event;
    if ((xevent.type != KeyPress && xevent.type != KeyRelease) || xevent.xkey.keycode != kKeyBelowEscape)
        return false;
    down = xevent.type == KeyPress;
    return true;
}

} // namespace platform
