/*
 * Assembles short script texts and compares the bytes, or the error message, with what is
 * expected. Assemble reports success by its result and fills either the bytes or the error given
 * to it. The bytes are a row of 32-bit words, with text put in as it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/ScriptAssembler.h"
#include "tests/session/ScriptTestSupport.h"

using scripttest::I32;

namespace {

TEST(ScriptAssemblerTest, TheEmptyLayerIsTwelveZeroBytes)
{
    std::string bytes;
    std::string error;
    ASSERT_TRUE(scriptassembler::Assemble("# nothing\n\n", bytes, error)) << error;
    // Three words of zero: no globals, no groups and no programs. Comments and blank lines add
    // nothing.
    EXPECT_EQ(bytes, std::string(12, '\0'));
}

TEST(ScriptAssemblerTest, OneSmallProgramAssemblesToItsBytes)
{
    const std::string text = "global float\n"
                             "group\n"
                             "program TimerExpired\n"
                             "  local int\n"
                             "top:\n"
                             "  PushFloat 1.5\n"
                             "  PushText \"a\\\"#\"   # a comment\n"
                             "  CallAction set commander\n"
                             "  op 99\n"
                             "  JumpIfFalse end\n"
                             "  Jump top\n"
                             "end:\n";
    // 0x3FC00000 is 1.5 as a 32-bit float. The text is its length, 3, and its bytes without
    // padding. Labels become instruction indexes: "top" is 0, and "end" is 6, one past the last
    // instruction.
    const std::string expected = I32(1) + I32(2) + I32(1) + I32(1) + // globals, groups, programs
                                 I32(1) + I32(2) + I32(1) + I32(1) + // group count, event, locals
                                 I32(6) +                            // instructions
                                 I32(2) + I32(0x3FC00000) + I32(3) + I32(3) + "a\"#" + I32(13) + I32(76) + I32(99) +
                                 I32(12) + I32(6) + I32(11) + I32(0);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(scriptassembler::Assemble(text, bytes, error)) << error;
    EXPECT_EQ(bytes, expected);
}

TEST(ScriptAssemblerTest, MistakesAreNamedWithTheirLine)
{
    // Lines count from 1, and the first mistake ends the assembly.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"program 0\nJump nowhere\n", "line 2: label nowhere is not defined"},
        {"PushInt 1\n", "line 1: instruction outside a program"},
        {"program 0\nCallAction Fly\n", "line 2: unknown action Fly"},
        {"program 0\nPushInt x\n", "line 2: bad integer operand x"},
        {"program 0\na:\na:\n", "line 3: label a defined twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes;
        std::string error;
        EXPECT_FALSE(scriptassembler::Assemble(c.text, bytes, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
