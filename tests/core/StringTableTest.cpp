// StringTable: loading pairs from files, first text wins, missing keys show themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/StringTable.h"
#include "platform/Files.h"
#include "tests/support/OutsideNames.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Tests StringTable with real files in a fresh folder and with in-memory streams, while the
// fixture collects log lines. Load adds key and text pairs to what the table already holds, an
// earlier text wins over a later one, and Lookup returns the key itself when it is absent. A false
// result has two meanings: a missing file or one without a pair changes nothing, but an over-long
// line or too many pairs keeps what was read before the stop. Write hands back names with
// backslashes, so the loads also cover the conversion to the system's form.
class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::FreshTestFolder("strings");
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    void TearDown() override
    {
        // The callback holds this, so it is removed before the fixture goes away.
        gDebugLog.SetCallback({});
        fs::remove_all(mRoot);
    }
    // Writes a file and returns its name as the game spells it.
    std::string Write(const char* name, const std::string& text)
    {
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete before a test loads it.
        std::ofstream(mRoot / name, std::ios::binary) << text;
        std::string path = (mRoot / name).string();
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    fs::path mRoot;
    std::vector<std::string> mLog;
};

TEST_F(StringTableTest, LoadsPairsAndLooksThemUp)
{
    const std::string file = Write("MiscStrings.txt", "// texts shown in the shell\n"
                                                      "Quit \"Leave the game\"\n"
                                                      "Ok OK /* button */ Cancel \"\"\n"
                                                      "Quit \"second text is ignored\"\n"
                                                      "Dangling");
    StringTable table;
    ASSERT_TRUE(table.Load(file.c_str()));
    // Quit, Ok and Cancel: pairs are read word by word, so two share a line. The repeated Quit
    // adds nothing and Dangling has no text.
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_TRUE(table.Lookup("Quit") == "Leave the game");
    EXPECT_TRUE(table.Lookup("Ok") == "OK");
    // A quoted empty text is a real entry, so the answer is "" and not the key.
    EXPECT_TRUE(table.Lookup("Cancel") == "");
    // Absent keys, the dropped odd key among them, come back as themselves.
    EXPECT_TRUE(table.Lookup("Dangling") == "Dangling");
    EXPECT_TRUE(table.Lookup("Missing") == "Missing");
    // A key without a buffer is absent too, and returning it as it is keeps it without one.
    EXPECT_FALSE(table.Lookup(String()).HasBuffer());
}

TEST_F(StringTableTest, FilesAccumulateAndClearEmpties)
{
    StringTable table;
    ASSERT_TRUE(table.Load(Write("a.txt", "one 1 two 2").c_str()));
    ASSERT_TRUE(table.Load(Write("b.txt", "two TWO three 3").c_str()));
    // Four pairs but three keys: "two" is in both files, and the text from the first file stays.
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_TRUE(table.Lookup("two") == "2");
    EXPECT_TRUE(table.Lookup("three") == "3");
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_TRUE(table.Lookup("one") == "one");
}

TEST_F(StringTableTest, MissingFileLeavesTheTableAlone)
{
    StringTable table;
    ASSERT_TRUE(table.Load(Write("a.txt", "k v").c_str()));
    const std::string missing = (mRoot / "none.txt").string();
    // The failure list outlives a single Load, so it is emptied first to leave just this test's
    // entry, and again at the end.
    platform::ClearOpenFailures();
    EXPECT_FALSE(table.Load(missing.c_str()));
    // A null name is refused without adding an open failure; the list checked below holds the one
    // missing path.
    EXPECT_FALSE(table.Load(nullptr));
    EXPECT_EQ(table.GetCount(), 1);
    // The platform's audit of files that failed to open names it.
    EXPECT_EQ(platform::OpenFailures(), std::vector<std::string>{missing});
    platform::ClearOpenFailures();
}

// A table in a folder from outside, spelt as the game spells it: its lines name it as the system
// does, escaped.
TEST_F(StringTableTest, ATableFromOutsideIsNamedEscaped)
{
    // The stream in Write creates files but not folders, so the folder must exist first.
    fs::create_directories(mRoot / testsupport::kHostileName);
    const std::string name = std::string(testsupport::kHostileName) + "/texts.txt";
    // The file is loaded by a name with backslashes, while the log line is expected with forward
    // slashes and the escaped folder name.
    const std::string shown = mRoot.string() + "/" + testsupport::kHostileNameEscaped + "/texts.txt";
    const struct {
        const char* what;
        std::string text;
        std::string line;
    } cases[] = {
        {"no text", "", "StringTable: " + shown + " holds no text\n"},
        {"an over-long line", "k v\n" + std::string(5000, 'x') + "\n",
         "StringTable: " + shown + " was read only up to an over-long line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        StringTable table;
        // The second case has a good pair, "k v", before the long line, and the result is still
        // false.
        EXPECT_FALSE(table.Load(Write(name.c_str(), c.text).c_str()));
        ASSERT_FALSE(mLog.empty());
        EXPECT_EQ(mLog.back(), c.line);
        EXPECT_EQ(testsupport::RawControlIn(mLog.back()), "") << mLog.back();
    }
}

TEST_F(StringTableTest, AFileWithoutAPairIsRefusedWithALineAndLeavesTheTableAlone)
{
    // Four files without a pair: empty, blank, a comment alone, and a key with no text after it.
    for (const char* text : {"", " \n\t\n", "// the texts were here\n", "Lonely"}) {
        SCOPED_TRACE(text);
        mLog.clear();
        StringTable table;
        // Loading one pair first makes an accidental clearing visible in the count.
        ASSERT_TRUE(table.Load(Write("a.txt", "k v").c_str()));
        const std::string emptied = Write("emptied.txt", text);
        EXPECT_FALSE(table.Load(emptied.c_str()));
        EXPECT_EQ(table.GetCount(), 1);
        ASSERT_EQ(mLog.size(), 1u);
        EXPECT_NE(mLog[0].find("emptied.txt"), std::string::npos) << mLog[0];
    }
}

TEST_F(StringTableTest, StopsAfterTheLimitOfPairs)
{
    std::string text;
    for (int i = 0; i < StringTable::kMaxPairs + 50; ++i)
        text += "k" + std::to_string(i) + " v" + std::to_string(i) + "\n";
    std::istringstream in(text);
    StringTable table;
    EXPECT_FALSE(table.Load(in, "big.txt"));
    // The pair that crosses the limit is still taken; the rest is not.
    EXPECT_EQ(table.GetCount(), StringTable::kMaxPairs + 1);
    // Keys start at k0, so kMaxPairs + 1 pairs end at k10000. These literals assume a limit of
    // 10000 and must change with it.
    EXPECT_TRUE(table.Contains("k10000"));
    EXPECT_FALSE(table.Contains("k10001"));
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_NE(mLog[0].find("big.txt"), std::string::npos);

    std::string exact;
    for (int i = 0; i < StringTable::kMaxPairs; ++i)
        exact += "k" + std::to_string(i) + " v\n";
    std::istringstream exactIn(exact);
    StringTable full;
    // Exactly kMaxPairs pairs load without complaint, so the refusal begins with the pair after
    // them.
    EXPECT_TRUE(full.Load(exactIn, "full.txt"));
    EXPECT_EQ(full.GetCount(), StringTable::kMaxPairs);
}

TEST_F(StringTableTest, AnOverLongLineFailsTheLoadButKeepsWhatCameBefore)
{
    std::istringstream in("a 1\nb " + std::string(2000, 'x') + "\nc 3\n");
    StringTable table;
    EXPECT_FALSE(table.Load(in, "long.txt"));
    // The long line costs its own pair, and reading stops there, so "c 3" is not reached either.
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_TRUE(table.Lookup("a") == "1");
    EXPECT_FALSE(mLog.empty());
}

} // namespace
