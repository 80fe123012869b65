#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "session/ScriptEngine.h"
#include "session/ScriptOpcodes.h"
#include "tests/session/ScriptTestSupport.h"

namespace {

// Loads the assembled text into the engine, bound to group 0, and checks that the layer reader
// took every byte the assembler wrote: an operand read shorter or longer than it was written
// leaves bytes over or runs past the end.
void LoadEveryByte(ScriptEngine& engine, const std::string& text)
{
    const std::string bytes = scripttest::Layer(text);
    std::istringstream in(bytes);
    ASSERT_TRUE(engine.Load(in, 0));
    EXPECT_EQ(in.tellg(), std::streampos(std::streamoff(bytes.size())));
}

// Each opcode by name with an operand of its type, then PushInt 77: the machine reads back the
// opcode's number, which names it again, its operand, and the marker after it.
TEST(ScriptOpcodesTest, EveryOpcodeRoundTripsByNameAndTheMachineReadsTheOperandTheAssemblerWrote)
{
    for (const scriptcode::OpcodeInfo& info : scriptcode::kOpcodes) {
        SCOPED_TRACE(info.mName);
        std::string operand;
        switch (info.mOperand) {
        case ScriptValue::kInteger: operand = " 1"; break; // a local, a global, a jump target and an action
        case ScriptValue::kFloat: operand = " -2.75"; break;
        case ScriptValue::kText: operand = R"( "say \"hi\"")"; break;
        case ScriptValue::kNone: break;
        }
        ScriptEngine engine;
        LoadEveryByte(engine, "global int\nglobal int\nprogram GameStart\n" + std::string(info.mName) + operand +
                                  "\nPushInt 77\n");
        const ScriptProgram* program = engine.GetProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->mInstructions.size(), 2u);
        const ScriptInstruction& read = program->mInstructions[0];
        EXPECT_EQ(read.mOpcode, info.mOpcode);
        const scriptcode::OpcodeInfo* named = scriptcode::FindOpcode(read.mOpcode);
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(named->mName, info.mName);
        EXPECT_EQ(read.mInt, info.mOperand == ScriptValue::kInteger ? 1 : 0);
        EXPECT_EQ(read.mFloat, info.mOperand == ScriptValue::kFloat ? -2.75f : 0.0f);
        EXPECT_EQ(read.mText, info.mOperand == ScriptValue::kText ? "say \"hi\"" : "");
        EXPECT_EQ(program->mInstructions[1].mOpcode, scriptcode::PushInt);
        EXPECT_EQ(program->mInstructions[1].mInt, 77);
    }
    // A number that is no opcode has no name and no operand on either side.
    for (const int32_t number : {-1, 0, int32_t(std::size(scriptcode::kOpcodes)) + 1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(scriptcode::FindOpcode(number), nullptr);
        ScriptEngine engine;
        LoadEveryByte(engine, "program GameStart\nop " + std::to_string(number) + "\nPushInt 77\n");
        const ScriptProgram* program = engine.GetProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->mInstructions.size(), 2u);
        EXPECT_EQ(program->mInstructions[0].mOpcode, number);
        EXPECT_EQ(program->mInstructions[1].mInt, 77);
    }
}

// Each event and each value type by name: the machine reads back the number, which names it again.
TEST(ScriptOpcodesTest, EveryEventAndValueTypeRoundTripsByName)
{
    for (const scriptcode::EventInfo& info : scriptcode::kEvents) {
        SCOPED_TRACE(info.mName);
        ScriptEngine engine;
        LoadEveryByte(engine, std::string("program ") + info.mName + "\n");
        ASSERT_NE(engine.GetProgram(0), nullptr);
        const int32_t number = engine.GetProgram(0)->mEventType;
        EXPECT_EQ(number, info.mEvent);
        EXPECT_EQ(engine.GetEventEntry(number), 0);
        const scriptcode::EventInfo* named = scriptcode::FindEvent(number);
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(named->mName, info.mName);
    }
    for (const scriptcode::ValueTypeInfo& info : scriptcode::kValueTypes) {
        SCOPED_TRACE(info.mName);
        ScriptEngine engine;
        LoadEveryByte(engine, std::string("global ") + info.mName + "\nprogram GameStart\nlocal " + info.mName + "\n");
        ASSERT_EQ(engine.GetGlobals().size(), 1u);
        ASSERT_NE(engine.GetProgram(0), nullptr);
        ASSERT_EQ(engine.GetProgram(0)->mLocalTypes.size(), 1u);
        EXPECT_EQ(engine.GetProgram(0)->mLocalTypes[0], info.mType);
        const int32_t number = engine.GetGlobals()[0].mType;
        EXPECT_EQ(number, info.mType);
        const scriptcode::ValueTypeInfo* named = scriptcode::FindValueType(number);
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(named->mName, info.mName);
    }
    EXPECT_EQ(scriptcode::FindEvent(-1), nullptr);
    EXPECT_EQ(scriptcode::FindEvent(scriptcode::kEventCount), nullptr);
    EXPECT_EQ(scriptcode::FindValueType(int32_t(std::size(scriptcode::kValueTypes))), nullptr);
}

} // namespace
