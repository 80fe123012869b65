// The key below Esc as the X server reports it, for the window system of this folder.
#pragma once

namespace platform {

// Where the key below Esc is a dead key (a German keyboard's '^'), the desktop's input method may
// take its presses to join them with the next letter, and SDL may not report them as keys. Its
// system events carry the server's own key events: for an SDL_SYSWMEVENT (given as void*) that holds
// a press or a release of the key below Esc, true, with down set.
bool IsConsoleKeyEvent(const void* sdlEvent, bool& down);

} // namespace platform
