#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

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

[[noreturn]] void EndAfterLoss(const char* display, const char* what)
{
    DisplayLostAction& action = Action();
    if (gEnding.exchange(true))
        _exit(action.exitCode);
    std::fprintf(stderr, "The display %s %s: ending\n", display, what);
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

} // namespace platform
