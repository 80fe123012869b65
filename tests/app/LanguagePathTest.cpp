// The language list and the data folders.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"

namespace {

namespace fs = std::filesystem;

// Copies the names in index order through the public count and getter, so a test can compare a
// whole list, order and length included, in one EXPECT_EQ.
std::vector<std::string> LanguageNames(const LanguageManager& languages)
{
    std::vector<std::string> names;
    for (int i = 0; i < languages.GetLanguageCount(); ++i)
        names.push_back(languages.GetLanguageName(i).GetText());
    return names;
}

// Gives each test its own temporary root with an empty text folder and collects what gDebugLog
// reports. No languages.dir exists until a test calls WriteList, so a Load before that meets a
// missing list.
class LanguagePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quendril_languages_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "text");
        // The game spells its folders with backslashes.
        mTextFolder = (mRoot.string() + "\\text").c_str();
        // The callback captures this fixture, so it must not stay installed after the test;
        // TearDown takes it out again.
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    void TearDown() override
    {
        gDebugLog.SetCallback({});
        fs::remove_all(mRoot);
    }
    void WriteList(const std::string& text)
    {
        // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end
        // of the statement, so the text is on disk before a following Load, and a second call
        // replaces the earlier list.
        std::ofstream(mRoot / "text" / "languages.dir", std::ios::binary) << text;
    }
    void MakeFolder(const char* name) { fs::create_directories(mRoot / "text" / name); }

    fs::path mRoot;
    String mTextFolder;
    std::vector<std::string> mLog;
};

TEST(LanguageList, ReadsTheCountedNames)
{
    // A result of 1 does not mean that names were found: an empty text or a count that is no
    // number also gives 1 with an empty list. Skipped names still use up the count: with 4
    // promised and three refused, one name is left and three lines are logged, with no fourth line
    // for a shortage.
    const struct {
        const char* text;
        int result;
        std::vector<std::string> names;
        size_t logLines;
    } cases[] = {
        {"2\nEnglish\nGerman\n", 1, {"English", "German"}, 0},
        {"2\r\nEnglish\r\nGerman", 1, {"English", "German"}, 0},
        {"1\nEnglish\nGerman\n", 1, {"English"}, 0},
        {"0\nEnglish\n", 1, {}, 0},
        {"", 1, {}, 0},
        {"many\nEnglish\n", 1, {}, 0},
        {"\"2\"\n\"Old English\"\nFrench\n", 1, {"Old English", "French"}, 0},
        // More promised than present: cut to the names there are.
        {"3\nEnglish\n", 1, {"English"}, 1},
        {"2147483647\nEnglish\nGerman\n", 1, {"English", "German"}, 1},
        {"99999999999999999999\nEnglish\n", 1, {"English"}, 1},
        // A negative count is refused and leaves nothing.
        {"-1\nEnglish\n", 0, {}, 1},
        {"-99999999999999999999\n", 0, {}, 1},
        // Names become folders: one that is not a bare name is skipped, each with its own line.
        {"4\n..\nEnglish\n..\\..\\etc\n/tmp\n", 1, {"English"}, 3},
        {"3\nc:\n.\nGerman\n", 1, {"German"}, 2},
        {"2\n\"Fr\x01\"\n\"\"\n", 1, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> log;
        gDebugLog.SetCallback([&log](const char* text) { log.push_back(text); });
        std::istringstream in(c.text);
        LanguageManager languages;
        EXPECT_EQ(languages.ReadList(in), c.result);
        EXPECT_EQ(LanguageNames(languages), c.names);
        EXPECT_EQ(log.size(), c.logLines);
        // The callback holds a reference to this pass's log, so it is removed before that vector
        // goes out of scope.
        gDebugLog.SetCallback({});
    }
}

TEST(LanguageList, IndexOutsideTheListGivesTheEmptyName)
{
    std::istringstream in("2\nEnglish\nGerman\n");
    LanguageManager languages;
    ASSERT_EQ(languages.ReadList(in), 1);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and the
    // braced list needs elements of one type. With two names, 2 is the first index past the end.
    for (int index : {-2147483647 - 1, -1, 2, 3, 2147483647})
        EXPECT_STREQ(languages.GetLanguageName(index), "") << index;
    EXPECT_STREQ(languages.GetLanguageName(1), "German");

    LanguageManager empty;
    EXPECT_STREQ(empty.GetLanguageName(0), "");
}

TEST(LanguageList, ReadingAgainReplacesTheList)
{
    LanguageManager languages;
    std::istringstream first("2\nEnglish\nGerman\n");
    languages.ReadList(first);
    // The refused count must also drop the two names read before, not leave the old list in place.
    std::istringstream second("-4\n");
    EXPECT_EQ(languages.ReadList(second), 0);
    EXPECT_EQ(languages.GetLanguageCount(), 0);
}

TEST_F(LanguagePathTest, MissingLanguageFoldersTakeTheFirstThatExists)
{
    // The list is English, German, French in each case. With folders for English and French only,
    // German becomes English, the first listed name that has a folder, and French keeps its own. A
    // folder "english" matches regardless of case, but the name keeps the list's spelling. With no
    // folder at all the names stay unchanged.
    const struct {
        std::vector<const char*> folders;
        std::vector<std::string> names;
    } cases[] = {
        {{"German"}, {"German", "German", "German"}},
        {{"English", "French"}, {"English", "English", "French"}},
        {{"english"}, {"English", "English", "English"}},
        {{}, {"English", "German", "French"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front());
        // Starts each case from an empty text folder, since a folder left by the previous case
        // would count as an existing language.
        fs::remove_all(mRoot / "text");
        fs::create_directories(mRoot / "text");
        WriteList("3\nEnglish\nGerman\nFrench\n");
        for (const char* folder : c.folders)
            MakeFolder(folder);
        // A file with a language's name is not its folder.
        std::ofstream(mRoot / "text" / "French.txt") << "x";
        LanguageManager languages;
        ASSERT_EQ(languages.Load(mTextFolder), 1);
        EXPECT_EQ(LanguageNames(languages), c.names);
    }
}

TEST_F(LanguagePathTest, LoadFailsWithoutTheListOrWithANegativeCount)
{
    LanguageManager languages;
    EXPECT_EQ(languages.Load(mTextFolder), 0);
    EXPECT_EQ(languages.GetLanguageCount(), 0);

    WriteList("-1\nEnglish\n");
    // With this folder present, the negative count is the only reason left for the load to fail.
    MakeFolder("English");
    EXPECT_EQ(languages.Load(mTextFolder), 0);
    EXPECT_EQ(languages.GetLanguageCount(), 0);

    // Zero is a valid count: the load succeeds with an empty list, unlike the missing file and the
    // negative count above.
    WriteList("0\n");
    EXPECT_EQ(languages.Load(mTextFolder), 1);
    EXPECT_EQ(languages.GetLanguageCount(), 0);
    // The log gathers over all three loads, so a total of one also shows that the missing file is
    // not logged.
    EXPECT_EQ(mLog.size(), 1u); // the negative count
}

TEST(PathManager, FoldersFollowTheBase)
{
    PathManager paths;
    // Before SetFolders the folder is a null pointer, not an empty string.
    EXPECT_STREQ(paths.GetTextFolder(), nullptr);
    paths.SetFolders("C:\\Games\\Q");
    EXPECT_STREQ(paths.GetBaseFolder(), "C:\\Games\\Q");
    // The scenarios and save folders end in a backslash, the others do not, so code that appends a
    // file name must know which kind it has.
    EXPECT_STREQ(paths.GetScenariosFolder(), "C:\\Games\\Q\\scenarios\\");
    EXPECT_STREQ(paths.GetInterfaceTextFolder(), "C:\\Games\\Q\\text\\interface");
    EXPECT_STREQ(paths.GetTextFolder(), "C:\\Games\\Q\\text");
    EXPECT_STREQ(paths.GetFontFolder(), "C:\\Games\\Q\\text\\font");
    EXPECT_STREQ(paths.GetSaveFolder(), "C:\\Games\\Q\\save\\");
}

TEST(PathManager, LanguageFolderIsBelowTheTextFolder)
{
    PathManager paths;
    paths.SetFolders("base");
    std::istringstream in("2\nEnglish\nGerman\n");
    LanguageManager languages;
    languages.ReadList(in);
    EXPECT_STREQ(paths.GetLanguageFolder(languages, 1), "base\\text\\German");
    // A name that is not bare never becomes part of a folder.
    std::istringstream outside("2\n..\nGerman\n");
    // The refused ".." leaves no gap: German moves from second place in the text to index 0.
    languages.ReadList(outside);
    EXPECT_STREQ(paths.GetLanguageFolder(languages, 0), "base\\text\\German");
    // Outside the list the language part is empty, as with a missing list.
    EXPECT_STREQ(paths.GetLanguageFolder(languages, 5), "base\\text\\");
}

TEST(PathManager, MissionFilesAreBareNamesInTheScenariosFolder)
{
    PathManager paths;
    paths.SetFolders("base");
    // An empty path means the name was refused. Two dots in a row are enough for that, even inside
    // a name without separators such as "x..kaz", while a name without an extension, such as "m1",
    // is accepted.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"desert.kaz", "base\\scenarios\\desert.kaz"},
        {"m1", "base\\scenarios\\m1"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"..\\save\\x.kaz", ""},
        {"sub\\x.kaz", ""},
        {"sub/x.kaz", ""},
        {"/etc/passwd", ""},
        {"c:x.kaz", ""},
        {"x..kaz", ""},
        {"m1\x01.kaz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(paths.GetMissionPath(c.name), c.path);
    }
}

} // namespace
