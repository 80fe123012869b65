// FileName: splitting DOS paths, rebuilding them, the two file-system questions and the outside-name checks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/FileName.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// A null expectation means the string must hold no buffer at all, while "" means a buffer with
// empty text; the two are different results here. The ASSERT leaves this helper before GetText is
// compared when there is no buffer, but the calling test carries on.
void ExpectText(const String& actual, const char* expected)
{
    if (expected == nullptr) {
        EXPECT_FALSE(actual.HasBuffer());
    } else {
        ASSERT_TRUE(actual.HasBuffer());
        EXPECT_STREQ(actual.GetText(), expected);
    }
}

TEST(FileNameTest, SplitsThePath)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* fileName;
        const char* baseName;
        const char* extension;
    };
    // The extension starts after the last dot of the whole path, even when that dot belongs to a
    // directory: "C:\a.b\file" has its last dot inside "a.b", so the extension is "b\file" and the
    // base name is "a", although the file name is still "file". A path without a backslash is all
    // file name, so "C:" comes back both as drive and as file name. Parts that are absent are
    // empty strings with a buffer.
    const Case cases[] = {
        {"C:\\dir\\file.txt", "C:", "\\dir\\", "file.txt", "file", "txt"},
        {"C:\\a.b\\file", "C:", "\\a.b\\", "file", "a", "b\\file"},
        {"data\\maps\\Alpha.WLD", "", "data\\maps\\", "Alpha.WLD", "Alpha", "WLD"},
        {"D:data\\file.txt", "D:", "data\\", "file.txt", "file", "txt"},
        {"plain", "", "", "plain", "plain", ""},
        {"archive.tar.gz", "", "", "archive.tar.gz", "archive.tar", "gz"},
        {"C:", "C:", "", "C:", "C:", ""},
        {"\\folder\\", "", "\\folder\\", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // ExpectText reports failures at its own lines, so the trace is what tells which path
        // failed.
        SCOPED_TRACE(c.path);
        const FileName name(c.path);
        ExpectText(name.GetDrive(), c.drive);
        ExpectText(name.GetDirectory(), c.directory);
        ExpectText(name.GetFileName(), c.fileName);
        ExpectText(name.GetBaseName(), c.baseName);
        ExpectText(name.GetExtension(), c.extension);
        EXPECT_STREQ(name.GetText(), c.path); // getters leave it alone
    }
    // A default-constructed name has no text, and its parts have no buffer either, unlike the
    // parts of the empty path in the table.
    const FileName none;
    ExpectText(none.GetDirectory(), nullptr);
    ExpectText(none.GetExtension(), nullptr);
    ExpectText(none.GetFileName(), nullptr);
}

TEST(FileNameTest, RebuildsThePath)
{
    struct Case {
        const char* path;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(FileName&);
        const char* expected;
    };
    // A new base name is followed by a dot even when there was no extension, hence "new.".
    // SetDirectory takes the drive from its argument if a directory comes with it ("D:data"
    // replaces "C:") and otherwise keeps the old drive. An argument with no directory part, such
    // as "E:" or "", changes nothing, not even the drive. The separator before the file name is
    // added only when missing.
    const Case cases[] = {
        {"C:\\dir\\file", [](FileName& f) { f.SetBaseName("new"); }, "C:\\dir\\new."},
        {"C:\\dir\\file.txt", [](FileName& f) { f.SetBaseName("new"); }, "C:\\dir\\new.txt"},
        {"C:\\old\\file.txt", [](FileName& f) { f.SetDirectory("D:data"); }, "D:data\\file.txt"},
        {"C:\\old\\file.txt", [](FileName& f) { f.SetDirectory("\\new\\"); }, "C:\\new\\file.txt"},
        {"C:\\old\\file.txt", [](FileName& f) { f.SetDirectory("E:"); }, "C:\\old\\file.txt"},
        {"C:\\old\\file.txt", [](FileName& f) { f.SetDirectory(""); }, "C:\\old\\file.txt"},
        {"file.txt", [](FileName& f) { f.SetDirectory("text\\english"); }, "text\\english\\file.txt"},
        {"C:\\dir\\file.txt", [](FileName& f) { f.SetDrive("D:"); }, "D:\\dir\\file.txt"},
        {"C:\\dir\\file.txt", [](FileName& f) { f.SetDrive(""); }, "C:\\dir\\file.txt"},
        {"C:\\dir\\file.txt", [](FileName& f) { f.SetFileName("other.bmp"); }, "C:\\dir\\other.bmp"},
        {"C:\\dir\\tank.tga", [](FileName& f) { f.SetExtension("IDX"); }, "C:\\dir\\tank.IDX"},
        {"tank", [](FileName& f) { f.SetExtension("bmp"); }, "tank.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileName name(c.path);
        c.change(name);
        ExpectText(name, c.expected);
    }
}

struct NameCase {
    const char* name;
    bool accepted;
};

TEST(FileNameTest, BareFileNames)
{
    // Two dots in a row are refused anywhere in a bare name, even in "x..y", but a single leading
    // dot is fine. The byte E7 must pass although it is negative where char is signed, so a signed
    // test for control characters below 32 would wrongly refuse it. Its literal is split because a
    // hex escape would otherwise swallow the following "a" as another digit.
    const NameCase cases[] = {
        {"tank", true},
        {"tank.rsc", true},
        {"a-b_c.rsc", true},
        {"desert map.kaz", true},
        {".hidden", true},
        {"Fran\xE7"
         "ais",
         true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"x..y", false},
        {"..\\x", false},
        {"a/b", false},
        {"a\\b", false},
        {"/etc/passwd", false},
        {"c:x", false},
        {"x:", false},
        {"tab\tname", false},
        {"m.kaz\n", false},
        {"m\x01.kaz", false},
        {"del\x7f", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(FileName::IsBareFileName(c.name), c.accepted) << '"' << c.name << '"';
    EXPECT_FALSE(FileName::IsBareFileName(nullptr));
}

TEST(FileNameTest, DataTreeNames)
{
    // Here both separators are allowed inside the name, and ".." is refused only as a whole
    // component: "a..b.bmp" passes, "tracks\.." does not. A leading separator, a colon, wildcards
    // and control characters are refused as well.
    const NameCase cases[] = {
        {"tank.bmp", true},
        {"tracks\\frame1.bmp", true},
        {"tracks/frame1.bmp", true},
        {"a..b.bmp", true},
        {"Fran\xE7"
         "ais\\x.bmp",
         true},
        {"", false},
        {"..", false},
        {"..\\x.bmp", false},
        {"a/../../x.bmp", false},
        {"tracks\\..", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"C:x.bmp", false},
        {"fr?me.bmp", false},
        {"fr*me.bmp", false},
        {"tab\tname.bmp", false},
        {"a\\line\n.bmp", false},
        {"del\x7f.bmp", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(FileName::IsDataTreeName(c.name), c.accepted) << '"' << c.name << '"';
    EXPECT_FALSE(FileName::IsDataTreeName(nullptr));
}

class FileNameFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::FreshTestFolder("filename");
        fs::create_directories(mRoot / "Data");
        // The temporary stream closes at the end of its statement, so the file is complete before
        // its write time is set further down.
        std::ofstream(mRoot / "Data" / "Old.txt") << "old";
        std::ofstream(mRoot / "Data" / "new.txt") << "new";
        // Both times are set from one reading of the clock, exactly an hour apart, so the
        // comparison depends neither on the order of creation nor on how finely the file system
        // stores times.
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(mRoot / "Data" / "Old.txt", now - std::chrono::hours(2));
        fs::last_write_time(mRoot / "Data" / "new.txt", now - std::chrono::hours(1));
    }
    void TearDown() override { fs::remove_all(mRoot); }

    // The game's spelling of a path under the temporary folder.
    FileName GamePath(const char* relative) const
    {
        // The root may come with forward slashes, so the conversion runs over the joined path and
        // not only over the relative part.
        std::string path = mRoot.string() + "\\" + relative;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return FileName(path.c_str());
    }

    // Set by SetUp and deleted with its contents by TearDown, so GamePath is of use only within a
    // test body.
    fs::path mRoot;
};

TEST_F(FileNameFilesTest, ExistsFindsFilesAndPatterns)
{
    EXPECT_TRUE(GamePath("Data\\Old.txt").Exists());
    // Neither the directory nor the file is spelled as on disk, so the lookup must ignore case
    // even where the file system does not.
    EXPECT_TRUE(GamePath("DATA\\old.TXT").Exists());
    EXPECT_TRUE(GamePath("Data\\*.txt").Exists());
    EXPECT_FALSE(GamePath("Data\\missing.txt").Exists());
    EXPECT_FALSE(GamePath("Data\\*.wav").Exists());
    EXPECT_FALSE(FileName().Exists());
}

TEST_F(FileNameFilesTest, IsOlderThanComparesLastWriteTimes)
{
    const FileName older = GamePath("Data\\Old.txt");
    const FileName newer = GamePath("Data\\new.txt");
    const FileName missing = GamePath("Data\\missing.txt");
    EXPECT_TRUE(older.IsOlderThan(newer));
    EXPECT_FALSE(newer.IsOlderThan(older));
    // The comparison is strict: equal times are not older.
    EXPECT_FALSE(older.IsOlderThan(older));
    // A missing file on either side gives false, so a false answer alone does not show that the
    // first file is up to date.
    EXPECT_FALSE(older.IsOlderThan(missing));
    EXPECT_FALSE(missing.IsOlderThan(newer));
}

} // namespace
