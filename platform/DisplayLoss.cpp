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
    std::function<void(const char*)> lastWords;
};

DisplayLostAction& Action()
{
    // Never destroyed: a break found while static objects go away still finds it.
    static DisplayLostAction* action = new DisplayLostAction;
    return *action;
}

std::atomic<bool> gEnding{false};

[[noreturn]] void EndAfterLoss(const char* display)
{
    DisplayLostAction& action = Action();
    if (gEnding.exchange(true))
        _exit(action.exitCode);
    std::fprintf(stderr, "The connection to the display %s is broken: ending\n", display);
    std::function<void(const char*)> lastWords;
    int exitCode = kDefaultExitCode;
    {
        const std::lock_guard<std::mutex> lock(action.mutex);
        lastWords = action.lastWords;
        exitCode = action.exitCode;
    }
    if (lastWords) {
        try {
            lastWords(display);
        } catch (...) {
            std::fprintf(stderr, "The last words before the end threw\n");
        }
    }
    std::fflush(stderr);
    // Not exit(): nothing of what is half way through may be destroyed.
    _exit(exitCode);
}

// Xlib's handler for a broken connection: it must not return (Xlib would exit() then).
extern "C" int OnDisplayConnectionBroken(Display* display)
{
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    EndAfterLoss(name != nullptr && *name != '\0' ? name : "(unnamed)");
}

} // namespace

void SetDisplayLostAction(int exitCode, std::function<void(const char* display)> lastWords)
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
    std::call_once(once, [] { XSetIOErrorHandler(OnDisplayConnectionBroken); });
}

} // namespace platform
