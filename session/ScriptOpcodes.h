// The script machine's opcodes, events and value types, each named once in a table that both the
// machine and the script assembler read: the machine decodes a program's operands and checks its
// events and types by them, the assembler takes the names from them. The numbers are in the world
// files' script layers, so they never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "objects/ScriptTask.h"
#include "session/ScriptValue.h"

namespace scriptcode {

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

// What follows an opcode in a program: nothing (kNone), or its operand as a value of that type;
// an integer or a float is 4 bytes, a text its 4-byte length and then its bytes.
struct OpcodeInfo {
    Opcode mOpcode;
    const char* mName;
    ScriptValue::Type mOperand;
};

inline constexpr OpcodeInfo kOpcodes[] = {
    {PushInt, "PushInt", ScriptValue::kInteger},
    {PushFloat, "PushFloat", ScriptValue::kFloat},
    {PushText, "PushText", ScriptValue::kText},
    {LoadLocal, "LoadLocal", ScriptValue::kInteger},
    {LoadLocalIndexed, "LoadLocalIndexed", ScriptValue::kInteger},
    {LoadLocalIndexedKeep, "LoadLocalIndexedKeep", ScriptValue::kInteger},
    {LoadGlobal, "LoadGlobal", ScriptValue::kInteger},
    {LoadGlobalIndexed, "LoadGlobalIndexed", ScriptValue::kInteger},
    {LoadGlobalIndexedKeep, "LoadGlobalIndexedKeep", ScriptValue::kInteger},
    {Pop, "Pop", ScriptValue::kNone},
    {Jump, "Jump", ScriptValue::kInteger},
    {JumpIfFalse, "JumpIfFalse", ScriptValue::kInteger},
    {CallAction, "CallAction", ScriptValue::kInteger},
    {Add, "Add", ScriptValue::kNone},
    {Subtract, "Subtract", ScriptValue::kNone},
    {Multiply, "Multiply", ScriptValue::kNone},
    {Divide, "Divide", ScriptValue::kNone},
    {StoreLocal, "StoreLocal", ScriptValue::kInteger},
    {StoreLocalIndexed, "StoreLocalIndexed", ScriptValue::kInteger},
    {StoreGlobal, "StoreGlobal", ScriptValue::kInteger},
    {StoreGlobalIndexed, "StoreGlobalIndexed", ScriptValue::kInteger},
    {And, "And", ScriptValue::kNone},
    {Or, "Or", ScriptValue::kNone},
    {Not, "Not", ScriptValue::kNone},
    {Equal, "Equal", ScriptValue::kNone},
    {NotEqual, "NotEqual", ScriptValue::kNone},
    {Less, "Less", ScriptValue::kNone},
    {Greater, "Greater", ScriptValue::kNone},
    {LessEqual, "LessEqual", ScriptValue::kNone},
    {GreaterEqual, "GreaterEqual", ScriptValue::kNone},
};

struct EventInfo {
    Event mEvent;
    const char* mName;
    // The integers a task of the event brings; its program finds them in its first locals.
    int mParameterCount;
};

inline constexpr EventInfo kEvents[] = {
    {GameStart, "GameStart", 0},
    {Periodic, "Periodic", 2},
    {TimerExpired, "TimerExpired", 1},
    {PlatoonContact, "PlatoonContact", 3},
    {UnusedEvent4, "UnusedEvent4", 3},
    {ObjectDamaged, "ObjectDamaged", 3},
    {ObjectDestroyed, "ObjectDestroyed", 3},
    {OrderFinished, "OrderFinished", 2},
    {VehicleControllerEvent, "VehicleControllerEvent", 3},
    {EnemyForceEvent, "EnemyForceEvent", 2},
    {MissionLoaded, "MissionLoaded", 0},
    {TimeLimitReached, "TimeLimitReached", 0},
};
inline constexpr int kEventCount = int(std::size(kEvents));

// The types a global or a local is declared with.
struct ValueTypeInfo {
    ScriptValue::Type mType;
    const char* mName;
};

inline constexpr ValueTypeInfo kValueTypes[] = {
    {ScriptValue::kNone, "none"},
    {ScriptValue::kInteger, "int"},
    {ScriptValue::kFloat, "float"},
    {ScriptValue::kText, "text"},
};

// Each table lists every number from its first one up, in order: a number finds its entry by index.
template <typename Info, size_t N, typename Number>
constexpr bool NumberedInOrder(const Info (&table)[N], Number Info::*number)
{
    for (size_t i = 0; i < N; ++i)
        if (int64_t(table[i].*number) != int64_t(table[0].*number) + int64_t(i))
            return false;
    return true;
}
static_assert(NumberedInOrder(kOpcodes, &OpcodeInfo::mOpcode) && kOpcodes[0].mOpcode == 1);
static_assert(NumberedInOrder(kEvents, &EventInfo::mEvent) && kEvents[0].mEvent == 0);
static_assert(NumberedInOrder(kValueTypes, &ValueTypeInfo::mType) && kValueTypes[0].mType == 0);

// The entry at the index; null outside the table.
template <typename Info, size_t N>
constexpr const Info* EntryAt(const Info (&table)[N], int64_t index)
{
    return index >= 0 && index < int64_t(N) ? &table[index] : nullptr;
}

// Null for a number that is no opcode: the machine skips such an instruction, and it has no operand.
constexpr const OpcodeInfo* FindOpcode(int32_t number)
{
    return EntryAt(kOpcodes, int64_t(number) - kOpcodes[0].mOpcode);
}

// The operand's type; kNone for a number that is no opcode.
constexpr ScriptValue::Type OperandOf(int32_t opcode)
{
    const OpcodeInfo* info = FindOpcode(opcode);
    return info != nullptr ? info->mOperand : ScriptValue::kNone;
}

constexpr const EventInfo* FindEvent(int32_t number)
{
    return EntryAt(kEvents, number);
}

constexpr const ValueTypeInfo* FindValueType(int32_t number)
{
    return EntryAt(kValueTypes, number);
}

} // namespace scriptcode
