// Programs started with an argument vector: each argument reaches the program as one word, never
// through a shell, and the exit code comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Process.h"

namespace {

TEST(RunProgramTest, ArgumentsArriveWholeAndTheExitCodeComesBack)
{
    EXPECT_EQ(platform::RunProgram({"true"}), 0);
    EXPECT_EQ(platform::RunProgram({"false"}), 1);
    // A shell would split these words and run what follows the semicolon.
    EXPECT_EQ(platform::RunProgram({"test", "a; touch quendril-spawned", "=", "a; touch quendril-spawned"}), 0);
    EXPECT_FALSE(std::filesystem::exists("quendril-spawned"));
    EXPECT_EQ(platform::RunProgram({"test", "*", "=", "*"}), 0) << "no wildcard expansion";
    EXPECT_EQ(platform::RunProgram({"quendril-no-such-program"}), -1);
    EXPECT_EQ(platform::RunProgram({}), -1);
    EXPECT_EQ(platform::RunProgram({""}), -1);
}

TEST(RunProgramTest, ProgramsAreFoundOnThePathOrByTheirOwnPath)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quendril-process-" + std::to_string(getpid()));
    EXPECT_EQ(platform::RunProgram({"sh", "-c", "echo hello; exit 3"}), 3);
    EXPECT_EQ(platform::RunProgram({"cp", "/dev/null", file.string()}), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    EXPECT_TRUE(platform::HasProgram("sh"));
    EXPECT_TRUE(platform::HasProgram("/bin/sh"));
    EXPECT_FALSE(platform::HasProgram("quendril-no-such-program"));
    EXPECT_FALSE(platform::HasProgram(""));
}

} // namespace
