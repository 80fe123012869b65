#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/EscapedText.h"

namespace platform {
namespace {

// Without an action, the code of a failed run.
constexpr int kDefaultExitCode = 1;

struct DisplayLostAction {
    std::mutex mutex;
    int exitCode = kDefaultExitCode;
    std::function<void(const char*, const char*)> lastWords;
};

DisplayLostAction& Action()
{
    // Never destroyed: a break found while static objects go away still finds it.
    static DisplayLostAction* action = new DisplayLostAction;
    return *action;
}

std::atomic<bool> gEnding{false};
// This thread runs the last words.
thread_local bool tEndingHere = false;

// Another thread is ending the process: this one waits while its last words are written. Should
// they never end (waiting for something this thread holds), the process still ends, with the code.
[[noreturn]] void AwaitTheEnd()
{
    for (int waits = 0; waits < 100; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    _exit(Action().exitCode);
}

[[noreturn]] void EndAfterLoss(const char* display, const char* what)
{
    DisplayLostAction& action = Action();
    // A break found inside the last words.
    if (tEndingHere)
        _exit(action.exitCode);
    if (gEnding.exchange(true))
        AwaitTheEnd();
    tEndingHere = true;
    // The name is the user's $DISPLAY.
    std::fprintf(stderr, "The display %s %s: ending\n", Escaped(display).c_str(), what);
    std::function<void(const char*, const char*)> lastWords;
    int exitCode = kDefaultExitCode;
    {
        const std::lock_guard<std::mutex> lock(action.mutex);
        lastWords = action.lastWords;
        exitCode = action.exitCode;
    }
    if (lastWords) {
        try {
            lastWords(display, what);
        } catch (...) {
            std::fprintf(stderr, "The last words before the end threw\n");
        }
    }
    std::fflush(stderr);
    // Not exit(): nothing of what is half way through may be destroyed.
    _exit(exitCode);
}

const char* NameOf(Display* display)
{
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    return name != nullptr && *name != '\0' ? name : "(unnamed)";
}

// Xlib's handler for a broken connection: it must not return (Xlib would exit() then).
extern "C" int OnDisplayConnectionBroken(Display* display)
{
    EndAfterLoss(NameOf(display), "was lost");
}

// Xlib's handler for a request the server refused, such as one on a window that another program
// destroyed. The library's own handler would exit() from inside the frame; the window system's
// calls that expect a refusal set handlers of their own for the time.
extern "C" int OnDisplayRequestRefused(Display* display, XErrorEvent* error)
{
    char text[128] = "an unknown error";
    if (display != nullptr && error != nullptr)
        XGetErrorText(display, error->error_code, text, int(sizeof text));
    char what[256];
    std::snprintf(what, sizeof what, "refused a request of the game (%s, request %d)", text,
                  error != nullptr ? int(error->request_code) : 0);
    EndAfterLoss(NameOf(display), what);
}

// The window system's connection, watched while calls that could hang on a broken one run.
struct SocketWatch {
    std::mutex mutex;
    int socket = -1;
    std::string name;
    int inside = 0;      // display calls running
    bool gone = false;   // the server hung up
    bool ending = false; // the watcher ends the process while a call runs
};

SocketWatch& Watch()
{
    // Never destroyed: its thread may still look at it while static objects go away.
    static SocketWatch* watch = new SocketWatch;
    return *watch;
}

// The events of a connection whose other end has gone (the server ended or closed it).
constexpr short kHangUp = POLLRDHUP | POLLHUP | POLLERR;

bool HungUp(int socket)
{
    pollfd entry{socket, POLLRDHUP, 0};
    int ready = 0;
    do
        ready = poll(&entry, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & kHangUp) != 0;
}

void WatchSocket(int socket)
{
    for (;;) {
        // Only a hang-up wakes the thread: the window system reads what the server sends.
        pollfd entry{socket, POLLRDHUP, 0};
        const int ready = poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (entry.revents & POLLNVAL) != 0)
            return;
        if ((entry.revents & kHangUp) != 0)
            break;
    }
    SocketWatch& watch = Watch();
    std::unique_lock<std::mutex> lock(watch.mutex);
    watch.gone = true;
    // Outside a call, the next call or the window system's next look at its connection finds it.
    if (watch.inside == 0)
        return;
    watch.ending = true;
    const std::string name = watch.name;
    lock.unlock();
    EndAfterLoss(name.c_str(), "was lost");
}

} // namespace

void SetDisplayLostAction(int exitCode, std::function<void(const char* display, const char* what)> lastWords)
{
    DisplayLostAction& action = Action();
    const std::lock_guard<std::mutex> lock(action.mutex);
    action.exitCode = exitCode;
    action.lastWords = std::move(lastWords);
}

void WatchDisplayConnection()
{
    // Process-wide, and the same library the window system loads: set once.
    static std::once_flag once;
    std::call_once(once, [] {
        XSetIOErrorHandler(OnDisplayConnectionBroken);
        XSetErrorHandler(OnDisplayRequestRefused);
    });
}

void WatchDisplaySocket(int socket, const char* displayName)
{
    if (socket < 0)
        return;
    SocketWatch& watch = Watch();
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        if (watch.socket >= 0)
            return;
        watch.socket = socket;
        watch.name = displayName != nullptr && *displayName != '\0' ? displayName : "(unnamed)";
    }
    try {
        std::thread(WatchSocket, socket).detach();
    } catch (const std::system_error&) {
        // Unwatched during calls: each call still looks before it starts.
    }
}

DisplayCall::DisplayCall()
{
    SocketWatch& watch = Watch();
    std::unique_lock<std::mutex> lock(watch.mutex);
    if (watch.socket >= 0 && !watch.gone && HungUp(watch.socket))
        watch.gone = true;
    if (watch.gone) {
        const std::string name = watch.name;
        lock.unlock();
        EndAfterLoss(name.c_str(), "was lost");
    }
    ++watch.inside;
}

DisplayCall::~DisplayCall()
{
    SocketWatch& watch = Watch();
    std::unique_lock<std::mutex> lock(watch.mutex);
    --watch.inside;
    if (watch.ending) {
        // The watcher's thread writes the last words: nothing of the game may run meanwhile.
        lock.unlock();
        AwaitTheEnd();
    }
}

} // namespace platform
