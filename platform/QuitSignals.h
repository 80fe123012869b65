// The process's quit signals (terminal interrupt, hang-up, termination) turned into a quit message.
#pragma once

namespace platform {

// While one exists, SIGINT, SIGTERM and SIGHUP ask the program to quit as its own menu does: the
// handler only marks the request, and the next look at the message queue posts WM_QUIT, so the
// main loop ends through its normal path and the shutdown writes what it always writes. The first
// signal of a kind disarms that kind: a second one ends the process at once, as without us, so a
// program stuck away from its queue can still be stopped. The earlier actions come back when it
// goes, and a request still pending then is forgotten. One at a time: a second catches nothing.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the actions could not be set (or another one is already catching them).
    bool IsCatching() const { return mCatching; }

private:
    bool mCatching = false;
};

// The signal that asked to quit since the last call, 0 for none; the request is taken.
int TakeQuitSignal();

// From the process's entry on, a write to a pipe or socket whose reader has gone fails with EPIPE
// instead of ending the process: a closed terminal, or a display server that dies between the
// window library's look at its connection and its write, then ends the program in order, its
// settings and log written, rather than by the signal. Programs it starts get the default back.
void IgnoreBrokenPipes();

} // namespace platform
