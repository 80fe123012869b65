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
// code is given. A break found inside the last words ends the process at once with the same code;
// one found on another thread meanwhile waits for them.
void SetDisplayLostAction(int exitCode, std::function<void(const char* display, const char* what)> lastWords);

// Called by the window system once its connection to an X server is open: from then on a broken
// connection or a refused request ends the process as above.
void WatchDisplayConnection();

// Some calls into the display's libraries do not come back soon once the connection has broken:
// the OpenGL driver's software present to an X window, on a connection that has failed, cuts the
// picture into pieces by the size the failed connection allows (none) and sends them for tens of
// seconds at full speed before it returns. Such calls run inside a DisplayCall, with the window
// system's connection to the same server watched: a call begun after the server hung up ends the
// process as above at once, and a hang-up while a call runs ends it from the watcher's thread (the
// calling thread is inside the library then and touches nothing of the game; it never comes out of
// the call). A thread that waits for another's last words ends the process itself after ten
// seconds, should they never end.

// Watches the window system's connection to its X server (the socket, which stays open for the
// rest of the process) from a thread of its own. The first socket given is the one watched.
void WatchDisplaySocket(int socket, const char* displayName);

class DisplayCall {
public:
    DisplayCall();
    ~DisplayCall();
    DisplayCall(const DisplayCall&) = delete;
    DisplayCall& operator=(const DisplayCall&) = delete;
};

} // namespace platform
