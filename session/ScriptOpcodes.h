// The script machine's opcodes and events by number. The numbers are in the world files' script
// layers, so they never change.
#pragma once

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

enum Opcode : int32_t {
    PushInt = 1,
    PushFloat = 2,
    PushText = 3,
    LoadLocal = 4,
    LoadLocalIndexed = 5,
    LoadLocalIndexedKeep = 6,
    LoadGlobal = 7,
    LoadGlobalIndexed = 8,
    LoadGlobalIndexedKeep = 9,
    Pop = 10,
    Jump = 11,
    JumpIfFalse = 12,
    CallAction = 13,
    Add = 14,
    Subtract = 15,
    Multiply = 16,
    Divide = 17,
    StoreLocal = 18,
    StoreLocalIndexed = 19,
    StoreGlobal = 20,
    StoreGlobalIndexed = 21,
    And = 22,
    Or = 23,
    Not = 24,
    Equal = 25,
    NotEqual = 26,
    Less = 27,
    Greater = 28,
    LessEqual = 29,
    GreaterEqual = 30,
};

} // namespace scriptcode
