// ResourceFileList: up to four archive names, with the default archive for anything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ResourceFileList.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Feeds archive names to ResourceFileList from streams and from a file on disk, then asks GetPath
// for indexes inside and outside what was read. A path is the directory, a backslash and the name,
// and an index without a name gives the default archive in the same directory. Load returns true
// here when four names were read, so false can still leave usable names behind. The last case
// captures the log to check how a failed open is reported.
TEST(ResourceFileListTest, TwoNamesFallBackToTheDefaultArchive)
{
    ResourceFileList list;
    list.SetDirectory("C:\\Game");
    std::istringstream in("shell.rsf\n\"in game.rsf\"\n");
    // Two names were read and kept, yet the result is false because the list is not full.
    EXPECT_FALSE(list.Load(in));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetPath(0).GetText(), "C:\\Game\\shell.rsf");
    EXPECT_STREQ(list.GetPath(1).GetText(), "C:\\Game\\in game.rsf");
    EXPECT_STREQ(list.GetPath(2).GetText(), "C:\\Game\\tollamer.rsf");
    EXPECT_STREQ(list.GetPath(-1).GetText(), "C:\\Game\\tollamer.rsf");
}

TEST(ResourceFileListTest, ReadsFourNamesAndIgnoresTheRest)
{
    ResourceFileList list;
    list.SetDirectory("data");
    // Five names spread over lines and both comment styles: d.rsf is still number 3, and index 4
    // gives the default, not e.rsf.
    std::istringstream in("// archives\na.rsf b.rsf\nc.rsf /* gap */ d.rsf e.rsf\n");
    EXPECT_TRUE(list.Load(in));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.GetPath(3).GetText(), "data\\d.rsf");
    EXPECT_STREQ(list.GetPath(4).GetText(), "data\\tollamer.rsf");
}

TEST(ResourceFileListTest, NothingReadGivesTheDefault)
{
    ResourceFileList list;
    // With no directory set, the name stands alone without a leading separator.
    EXPECT_STREQ(list.GetPath(0).GetText(), "tollamer.rsf");
    list.SetDirectory("base");
    std::istringstream empty("  // nothing\n");
    EXPECT_FALSE(list.Load(empty));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_STREQ(list.GetPath(0).GetText(), "base\\tollamer.rsf");
}

TEST(ResourceFileListTest, LoadsFromTheDataDirectory)
{
    const fs::path root = testsupport::FreshTestFolder("resources");
    // The carriage returns must not stick to the names, or the last path would end in
    // "four.rsf\r".
    std::ofstream(root / "resourcefiles.txt") << "one.rsf\r\ntwo.rsf\r\nthree.rsf\r\nfour.rsf\r\n";
    std::string base = root.string();
    // Paths are joined with backslashes, so the expected text needs the same form throughout.
    for (char& c : base)
        if (c == '/')
            c = '\\';

    ResourceFileList list;
    list.SetDirectory(base.c_str());
    EXPECT_TRUE(list.Load((base + "\\resourcefiles.txt").c_str()));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(std::string(list.GetPath(3).GetText()), base + "\\four.rsf");

    // A missing list changes nothing.
    EXPECT_FALSE(list.Load((base + "\\absent.txt").c_str()));
    EXPECT_EQ(list.GetCount(), 4);
    fs::remove_all(root);
}

TEST(ResourceFileListTest, AHostFolderJoinsTheGameFormInPathsAndTheHostFormInLogLines)
{
    // Start-up joins the working folder (host form) with the list's game name.
    const std::string host = (fs::temp_directory_path() / "quendril_no_such_folder" / "game").string();
    std::string game = host;
    for (char& c : game)
        if (c == '/')
            c = '\\';
    ResourceFileList list;
    // The folder goes in unconverted; GetPath must still answer with backslashes only, as the
    // converted copy expects.
    list.SetDirectory(host.c_str());
    EXPECT_EQ(std::string(list.GetPath(0).GetText()), game + "\\tollamer.rsf");
    LogCapture log;
    // The name mixes both separators, and the capture has to exist before this call to catch its
    // line.
    EXPECT_FALSE(list.Load((host + "\\resourcefiles.txt").c_str()));
    // The path as the system names it, one separator throughout.
    const std::vector<std::string> expected{"ResourceFileList: cannot open " + host + "/resourcefiles.txt\n"};
    EXPECT_EQ(log.Lines(), expected);
}

} // namespace
