// Script layers for tests: assembled from the text form, loaded into an engine, run as tasks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "session/ScriptEngine.h"
#include "tools/ScriptAssembler.h"

namespace scripttest {

// A 32-bit field as the records store it, low byte first.
inline std::string I32(uint32_t v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Layer(const std::string& text)
{
    std::string bytes;
    std::string error;
    EXPECT_TRUE(scriptassembler::Assemble(text, bytes, error)) << error;
    return bytes;
}

inline bool Load(ScriptEngine& engine, const std::string& bytes, int32_t group = 0)
{
    std::istringstream in(bytes);
    return engine.Load(in, group);
}

inline std::unique_ptr<ScriptTask> Task(int32_t program, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    return std::make_unique<ScriptTask>(ScriptTask{program, {a, b, c}});
}

// Runs program 0 of a one-program layer with two globals in front of it.
inline void RunBody(ScriptEngine& engine, const std::string& body)
{
    ASSERT_TRUE(Load(engine, Layer("global none\nglobal none\nprogram GameStart\n" + body)));
    engine.QueueTask(Task(0));
    engine.Tick(0.0f);
}

} // namespace scripttest
