// The file search path: folder order, names with their own folder, repeated folders, the indexed mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/renderer/FileSearchPath.h"
#include "platform/Files.h"
#include "tests/renderer/ImageTestSupport.h"

using imagetest::TempFolder;

namespace {

class SearchPathTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.Path().empty());
        mFolder.Write("Bitmaps/Shell/both.bmp", "shell");
        mFolder.Write("Bitmaps/both.bmp", "bitmaps");
        mFolder.Write("Bitmaps/only.tga", "bitmaps");
        mFolder.Write("own/both.bmp", "own");
        mFolder.Write("Bitmaps/bell\x07.bmp", "bell");
        mPath.SetIndexed(GetParam());
        ASSERT_TRUE(mPath.AddDirectory((mFolder.Path() + "\\Bitmaps\\Shell").c_str()));
        ASSERT_TRUE(mPath.AddDirectory((mFolder.Path() + "\\Bitmaps").c_str()));
    }

    // The file a found path names, read back.
    std::string Found(const char* name)
    {
        String path;
        if (!mPath.FindFile(path, name))
            return "(not found)";
        std::ifstream stream(platform::HostPath(path));
        std::string text;
        stream >> text;
        return text;
    }

    TempFolder mFolder;
    FileSearchPath mPath;
};

} // namespace

TEST_P(SearchPathTest, FoldersAreSearchedInTheOrderAdded)
{
    EXPECT_EQ(Found("both.bmp"), "shell");
    EXPECT_EQ(Found("ONLY.TGA"), "bitmaps");
    EXPECT_EQ(Found("missing.bmp"), "(not found)");
}

TEST_P(SearchPathTest, TheSameFolderInOtherCapitalsIsNotAddedAgain)
{
    EXPECT_TRUE(mPath.AddDirectory((mFolder.Path() + "\\BITMAPS\\.\\shell\\").c_str()));
    EXPECT_EQ(mPath.GetDirectoryCount(), 2);
}

TEST_P(SearchPathTest, NamesLeavingTheDataTreeAreLookedUpByTheirFilePartOnly)
{
    const std::string outside = mFolder.Path() + "/own/both.bmp";
    EXPECT_EQ(Found(outside.c_str()), "shell");
    EXPECT_EQ(Found("..\\..\\own\\both.bmp"), "shell");
    EXPECT_EQ(Found("C:\\own\\only.tga"), "bitmaps");
    EXPECT_EQ(Found("*.bmp"), "(not found)");
    EXPECT_EQ(Found("sub\\"), "(not found)");
    EXPECT_EQ(Found("bell\x07.bmp"), "(not found)");
}

TEST(SearchPathDiskTest, AnExistingNameWithItsOwnFolderIsKept)
{
    TempFolder folder;
    folder.Write("data/own/both.bmp", "own");
    folder.Write("data/shared/both.bmp", "shared");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.File("data"));
    FileSearchPath path;
    ASSERT_TRUE(path.AddDirectory(".\\shared"));
    String found;
    ASSERT_TRUE(path.FindFile(found, "own\\both.bmp"));
    EXPECT_EQ(String(found), String("own\\both.bmp"));
    ASSERT_TRUE(path.FindFile(found, "other\\both.bmp"));
    EXPECT_TRUE(String(found).EndsWith("\\shared\\both.bmp"));
    std::filesystem::current_path(previous);
}

TEST(SearchPathIndexTest, FilesMadeAfterTheListingAreNotSeenInIndexedMode)
{
    TempFolder folder;
    folder.Write("maps/first.bmp", "x");
    FileSearchPath indexed, disk;
    indexed.SetIndexed(true);
    ASSERT_TRUE(indexed.AddDirectory((folder.Path() + "/maps").c_str()));
    ASSERT_TRUE(disk.AddDirectory((folder.Path() + "/maps").c_str()));
    folder.Write("maps/later.bmp", "x");
    String found;
    EXPECT_TRUE(indexed.FindFile(found, "FIRST.bmp"));
    EXPECT_FALSE(indexed.FindFile(found, "later.bmp"));
    EXPECT_TRUE(disk.FindFile(found, "later.bmp"));
}

// A name found once is not looked for on disk again: a file taken away after it was found is
// still found, until the search path forgets (at a release of the device's images), its folders
// or the working folder change. A name not found is looked for at every call: it stays missing,
// and is found once its file is there.
TEST(SearchPathDiskTest, ANameFoundIsRememberedUntilForgottenAndAMissingOneIsLookedForAgain)
{
    TempFolder folder;
    folder.Write("maps/kept.bmp", "x");
    folder.Write("other/note.txt", "x");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    FileSearchPath path;
    ASSERT_TRUE(path.AddDirectory((folder.Path() + "/maps").c_str()));
    String found;
    const auto finds = [&](const char* name) { return path.FindFile(found, name); };
    const std::string kept = folder.File("maps/kept.bmp");
    struct Case {
        const char* name;
        std::function<void()> change; // after the file was found and taken away
        bool foundAfter;
    };
    const Case cases[] = {
        {"nothing changes: remembered", [] {}, true},
        {"forgotten", [&] { path.ForgetFound(); }, false},
        {"a folder added", [&] { path.AddDirectory((folder.Path() + "/none").c_str()); }, false},
        {"indexed mode set again", [&] { path.SetIndexed(false); }, false},
        {"another working folder", [&] { std::filesystem::current_path(folder.File("other")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::current_path(folder.Path());
        folder.Write("maps/kept.bmp", "x");
        ASSERT_TRUE(finds("kept.bmp"));
        EXPECT_TRUE(String(found).EndsWith("\\maps\\kept.bmp"));
        ASSERT_TRUE(std::filesystem::remove(kept));
        c.change();
        EXPECT_EQ(finds("kept.bmp"), c.foundAfter);
        path.ForgetFound();
    }
    // Missing: looked for on disk every time, so a file that turns up is found; from then on it
    // is answered from memory.
    const int searches = path.GetDiskSearchCount();
    EXPECT_FALSE(finds("late.bmp"));
    EXPECT_FALSE(finds("late.bmp"));
    EXPECT_EQ(path.GetDiskSearchCount(), searches + 2);
    folder.Write("maps/late.bmp", "x");
    EXPECT_TRUE(finds("late.bmp"));
    EXPECT_TRUE(finds("late.bmp"));
    EXPECT_EQ(path.GetDiskSearchCount(), searches + 3);
    std::filesystem::current_path(previous);
}

TEST(SearchPathNameTest, FilePartFollowsTheLastSeparatorOfEitherKind)
{
    EXPECT_EQ(String(FileSearchPath::GetFilePart("C:\\a/b\\c.bmp")), String("c.bmp"));
}

INSTANTIATE_TEST_SUITE_P(DiskAndIndexed, SearchPathTest, ::testing::Bool());
