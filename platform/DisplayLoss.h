// The end of the program when its display goes away (the X server ends or the connection breaks)
// or refuses what the game asks of it (another program destroyed the game's window).
#pragma once

#include <functional>

namespace platform {

// Once the connection to the display is broken nothing more can be drawn or read, and the window
// system's library would end the process from inside the call that found it: exit handlers and
// static destructors would then run while the game's objects are in the middle of a frame. The
// same holds for a request the display refuses. Instead the process ends in order: `lastWords`
// runs once, on the thread that found the break, with the display's name and what happened ("was
// lost", or "refused a request of the game (...)") (it may write files and the log, but must not
// touch windows, the display or anything else that could be in use), and then the process ends at
// once with `exitCode`, no destructor and no exit handler running. Without last words only the
// code is given. A break found while the last words run ends the process at once with the same
// code.
void SetDisplayLostAction(int exitCode, std::function<void(const char* display, const char* what)> lastWords);

// Called by the window system once its connection to an X server is open: from then on a broken
// connection or a refused request ends the process as above.
void WatchDisplayConnection();

} // namespace platform
