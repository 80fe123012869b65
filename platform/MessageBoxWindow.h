// The message box on a display: a window of the window system's own, drawn by us, since the
// desktop's toolkits and the X server's core fonts need not be there.
#pragma once

#include <functional>

#include "platform/WinTypes.h"

union SDL_Event;

namespace platform {

// The box's look, for what reads it back: its face, its frame and its button, which is centred
// kMessageBoxButtonBottom pixels above the box's bottom edge.
constexpr uint32_t kMessageBoxFace = 0xF0F0F0;
constexpr uint32_t kMessageBoxText = 0x000000;
constexpr int kMessageBoxButtonWidth = 88;
constexpr int kMessageBoxButtonHeight = 26;
constexpr int kMessageBoxButtonBottom = 14;

// Shows the text with an OK button in a window titled with the caption, above every other window,
// and waits until the player clicks OK, presses Enter, Space or Esc, or closes the window. Events
// meant for other windows meanwhile go to `other`. SDL's video must have started. False when no
// window could be made.
bool RunMessageBoxWindow(const char* text, const char* caption, UINT type,
                         const std::function<void(const SDL_Event&)>& other);

} // namespace platform
