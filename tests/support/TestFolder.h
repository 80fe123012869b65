// A test's own folder under the system's temporary folder, so that tests running at once (ctest -j,
// or two processes of one test) never share files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// "<tmp>/quendril-<tag>-<process>-<test>": the running test's name when there is one. Another
// process's folder (a child running the same test) is found by its process id. A parameterised
// test's name holds a '/' before its parameter ("Wins/Ridge"), which would make the folder one
// below a parent that removing the folder leaves behind: the name is kept to one path component.
inline std::filesystem::path TestFolderPath(const std::string& tag, pid_t process = getpid())
{
    std::string name = "quendril-" + tag + "-" + std::to_string(process);
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + test->name();
    for (char& c : name)
        if (c == '/')
            c = '.';
    return std::filesystem::temp_directory_path() / name;
}

// The folder above, emptied of anything an earlier run left and created.
inline std::filesystem::path FreshTestFolder(const std::string& tag)
{
    const std::filesystem::path folder = TestFolderPath(tag);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace testsupport
