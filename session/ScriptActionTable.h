// The script actions by number: compiled programs call an action by its number (the numbers are in
// the world files, so they never change), the script assembler reads its name, and the engine pops
// its arguments and pushes its result as the entry says. The handlers sit in the same table, in
// session/ScriptActions.cpp; this header lets the assembler read the table without them.
#pragma once

#include <cstdint>

struct ScriptActionInfo {
    int32_t mNumber = 0;
    // Null for a number without an action: it still pops its arguments and, when its result kind
    // is not 0, pushes a none value.
    const char* mName = nullptr;
    uint8_t mArgumentCount = 0;
    // 0 none, 1 integer, 2 float, 3 text.
    uint8_t mResultKind = 0;
};

// Every number from 0 up to here has an entry.
inline constexpr int32_t kScriptActionCount = 80;

// The entry of the number; null outside 0-79.
const ScriptActionInfo* FindScriptAction(int32_t number);
