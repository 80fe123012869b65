// The runtime's 15-bit random source and the debugger output hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CRuntime.h"
#include "platform/DebugOutput.h"

namespace {

TEST(Runtime, RandIsFifteenBitsAndRepeatsForASeed)
{
    platform::SRand(1);
    // The classic sample generator's first values for seed 1.
    EXPECT_EQ(platform::Rand(), 16838);
    EXPECT_EQ(platform::Rand(), 5758);
    EXPECT_EQ(platform::Rand(), 10113);
    platform::SRand(99);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) {
        first.push_back(platform::Rand());
        ASSERT_GE(first.back(), 0);
        ASSERT_LE(first.back(), platform::kRandMax);
    }
    // Reseeding must restart the sequence, so the 1000 values kept above are compared one by one.
    platform::SRand(99);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(platform::Rand(), first[i]);
}

TEST(Runtime, DebugOutputReachesTheHook)
{
    std::vector<std::string> seen;
    // The hook holds a reference to seen, so it must be cleared before the test returns, as the
    // empty hook below does.
    platform::SetDebugOutputHook([&](const char* text) { seen.push_back(text); });
    OutputDebugStringA("hello");
    // A null text must not reach the hook, where push_back would build a std::string from it.
    OutputDebugStringA(nullptr);
    platform::SetDebugOutputHook({});
    OutputDebugStringA("unseen");
    EXPECT_EQ(seen, std::vector<std::string>{"hello"});
}

} // namespace
