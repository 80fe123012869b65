// Game paths over the host file system: separators, drives, letter case, searches, no-follow.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "platform/Files.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quendril_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        mkdir((mRoot + "/Data").c_str(), 0755);
        mkdir((mRoot + "/Data/Maps").c_str(), 0755);
        Write(mRoot + "/Data/Maps/Alpha.WLD", "alpha");
        Write(mRoot + "/Data/Maps/beta.wld", "beta");
        Write(mRoot + "/Data/Maps/notes.txt", "n");
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + mRoot + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void Write(const std::string& path, const char* text)
    {
        std::ofstream out(path);
        out << text;
    }
    std::string mRoot;
};

TEST_F(FilesTest, HostPathMapsSeparatorsDrivesAndCase)
{
    const std::string game = "C:" + mRoot + "\\data\\MAPS\\alpha.wld";
    EXPECT_EQ(platform::HostPath(game.c_str()), mRoot + "/Data/Maps/Alpha.WLD");
    // A name that exists nowhere keeps its spelling, so it can be created.
    const std::string missing = mRoot + "\\data\\New.txt";
    EXPECT_EQ(platform::HostPath(missing.c_str()), mRoot + "/Data/New.txt");
    EXPECT_EQ(platform::HostPath(nullptr), "");
}

TEST_F(FilesTest, FindFirstAndNextListMatchesWithoutRegardToCase)
{
    WIN32_FIND_DATAA found;
    const std::string pattern = mRoot + "\\DATA\\maps\\*.wld";
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::set<std::string> names{found.cFileName};
    while (FindNextFileA(search, &found))
        names.insert(found.cFileName);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(names, (std::set<std::string>{"Alpha.WLD", "beta.wld"}));

    const std::string none = mRoot + "\\Data\\Maps\\*.bmp";
    EXPECT_EQ(FindFirstFileA(none.c_str(), &found), INVALID_HANDLE_VALUE);
    const std::string noFolder = mRoot + "\\Nowhere\\*.*";
    EXPECT_EQ(FindFirstFileA(noFolder.c_str(), &found), INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, AttributesDeleteCreateAndTimes)
{
    const std::string file = mRoot + "\\Data\\Maps\\BETA.wld";
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((mRoot + "\\data").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((mRoot + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);

    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (mRoot + "/Data/Maps/beta.wld").c_str(), times, 0), 0);
    FILETIME older, newer;
    ASSERT_TRUE(platform::GetLastWriteTime(file.c_str(), &older));
    ASSERT_TRUE(platform::GetLastWriteTime((mRoot + "\\data\\maps\\alpha.wld").c_str(), &newer));
    EXPECT_EQ(CompareFileTime(&older, &newer), -1);
    EXPECT_EQ(CompareFileTime(&newer, &older), 1);
    EXPECT_EQ(CompareFileTime(&newer, &newer), 0);
    EXPECT_FALSE(platform::GetLastWriteTime((mRoot + "/none").c_str(), &newer));

    EXPECT_TRUE(CreateDirectoryA((mRoot + "\\Saves").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA((mRoot + "\\Saves").c_str(), nullptr));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
}

TEST_F(FilesTest, CurrentDirectoryRoundTrip)
{
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    EXPECT_GT(GetCurrentDirectoryA(1, before), 1u); // too small: the size needed
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA((mRoot + "\\DATA").c_str()));
    char now[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_EQ(std::string(now), mRoot + "/Data");
    std::ifstream in;
    EXPECT_TRUE(platform::OpenInput(in, "maps\\ALPHA.wld"));
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST_F(FilesTest, WriteNoFollowRefusesASymbolicLink)
{
    const std::string target = mRoot + "/target.txt";
    Write(target, "keep");
    const std::string link = mRoot + "/Debug.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(platform::OpenForWriteNoFollow(link.c_str()), nullptr);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");

    std::FILE* file = platform::OpenForWriteNoFollow((mRoot + "/plain.txt").c_str());
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

} // namespace
