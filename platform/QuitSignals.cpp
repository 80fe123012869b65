/*
 * Turns SIGINT, SIGTERM and SIGHUP into one pending number that the program collects when it is
 * ready. The constructor saves the earlier actions and installs the handler, the handler stores
 * the signal, TakeQuitSignal empties the slot, and the destructor puts the earlier actions back. A
 * later signal overwrites one not yet taken.
 */
#include "platform/QuitSignals.h"

#include <signal.h>

#include <atomic>
#include <cstddef>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Written from the handler: it must be a lock-free atomic to be safe there.
std::atomic<int> gPendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> gCatching{false};
struct sigaction gEarlier[kSignalCount];

extern "C" void OnQuitSignal(int signal)
{
    gPendingSignal.store(signal, std::memory_order_relaxed);
}

} // namespace

QuitSignals::QuitSignals()
{
    if (gCatching.exchange(true))
        return;
    gPendingSignal.store(0);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; the first delivery puts the default action back.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    size_t set = 0;
    for (; set < kSignalCount; ++set)
        if (sigaction(kSignals[set], &action, &gEarlier[set]) != 0)
            break;
    // All or nothing: if the third sigaction fails, set is 2 and entries 1 and 0 are put back.
    if (set < kSignalCount) {
        while (set > 0) {
            --set;
            sigaction(kSignals[set], &gEarlier[set], nullptr);
        }
        gCatching.store(false);
        return;
    }
    mCatching = true;
}

QuitSignals::~QuitSignals()
{
    // An object that lost the exchange must not restore gEarlier, which belongs to the one
    // catching.
    if (!mCatching)
        return;
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gEarlier[i], nullptr);
    gPendingSignal.store(0);
    gCatching.store(false);
}

int TakeQuitSignal()
{
    return gPendingSignal.exchange(0, std::memory_order_relaxed);
}

void IgnoreBrokenPipes()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace platform
