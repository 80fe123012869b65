// The tests' own folders: whatever a test is named, its folder is one folder directly under the
// temporary one, so that removing it leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestFolder.h"

namespace {

class TestFolderTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TestFolderTest, IsOneFolderUnderTheTemporaryOneAndRemovingItLeavesNothing)
{
    namespace fs = std::filesystem;
    const fs::path folder = testsupport::FreshTestFolder("folder-check");
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
    EXPECT_NE(folder.filename().string().find("IsOneFolderUnderTheTemporaryOne"), std::string::npos);
    std::ofstream(folder / "left.txt") << "x";
    fs::remove_all(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(folder.filename().string().substr(0, 30), 0),
                  std::string::npos)
            << entry.path() << " is left behind";
}

// A parameterised test's name carries its parameter after a '/'.
INSTANTIATE_TEST_SUITE_P(Named, TestFolderTest, ::testing::Values("Plain", "Ridge"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
