// The mission script's events as the objects raise them, and the task that runs a program for one:
// an object holds the program bound to each event and queues a task when the event happens.
#pragma once

#include <array>
#include <cstdint>

namespace scriptcode {

enum Event : int32_t {
    GameStart = 0,
    Periodic = 1,
    TimerExpired = 2,
    PlatoonContact = 3,
    UnusedEvent4 = 4,
    ObjectDamaged = 5,
    ObjectDestroyed = 6,
    OrderFinished = 7,
    VehicleControllerEvent = 8,
    EnemyForceEvent = 9,
    MissionLoaded = 10,
    TimeLimitReached = 11,
};

} // namespace scriptcode

// A program waiting to run, with the parameters of its event (every event parameter is an integer).
struct ScriptTask {
    int32_t mProgramIndex = -1;
    std::array<uint32_t, 3> mParameters{};
};
