/*
 * Checks how a text list of commanders becomes a side's table of profiles, from the record format
 * down to the files on disk. Several cases feed a string stream to ReadList, which fills the slots
 * of a SideRecord in list order, and then look at the slots or the captured log. The details of a
 * profile come from a folder path, from a reader callback that shows which names were let through,
 * or from real files found through the settings and language manager placed in the shared
 * gTestGame. A separate table test covers the unit type limits.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../core/CoreTestSupport.h"
#include "tests/simsupport/TestGame.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "tests/support/OutsideNames.h"
#include "tests/support/TestFolder.h"
#include "objects/CommanderProfiles.h"

namespace {

TEST(CommanderProfilesTest, TheListFillsAtMost22ProfilesWithTheirKinds)
{
    // A record is a file name, a text, a kind word, three ratings and a flag, with quotes holding
    // words together. The list offers 27 records for 22 slots, so the last five must be dropped
    // without failing the read.
    std::string list = "Smith \"Col. Smith\" recon 3.5 2 1.25 1\nJones Jones Recon 1 1 1 0\n";
    for (int i = 0; i < 25; ++i)
        list += "Extra Extra armor 1 1 1 0\n";
    std::istringstream in(list);
    SideRecord side;
    // No profile file can be found under this folder, so only what the list itself carries reaches
    // the slots.
    CommanderProfiles::ReadList(side, in, "nowhere\\");
    EXPECT_EQ(side.mProfileCount, SideRecord::kProfileCount);
    const CommanderProfile& smith = CommanderProfiles::GetProfile(side, 0);
    EXPECT_EQ(smith.mIndex, 0);
    EXPECT_EQ(smith.mListText, "Col. Smith");
    EXPECT_EQ(smith.mKind, 0);
    EXPECT_FLOAT_EQ(smith.mRating1, 3.5f);
    EXPECT_FLOAT_EQ(smith.mRating3, 1.25f);
    EXPECT_TRUE(smith.mFlagB);
    EXPECT_EQ(smith.mName, "");                                 // no profile file
    EXPECT_EQ(CommanderProfiles::GetProfile(side, 1).mKind, 4); // the words are exact
    EXPECT_EQ(CommanderProfiles::GetProfile(side, 21).mKind, 1);
    // An index outside 0 to 21 falls back to the first profile, so a caller gets a valid reference
    // back even for -1. Comparing addresses proves it is the slot itself and not a copy.
    for (int32_t outside : {-1, 22, 1000})
        EXPECT_EQ(&CommanderProfiles::GetProfile(side, outside), &smith) << outside;
}

TEST(CommanderProfilesTest, AMissingListLeavesTheSideAsItWas)
{
    SideRecord side;
    // The marker shows that a list that can't be opened fails before any slot is reset. A null
    // path has to fail in the same way.
    side.mProfiles[0].mName = "Kept";
    EXPECT_FALSE(CommanderProfiles::Read(side, "no\\such\\list.txt"));
    EXPECT_FALSE(CommanderProfiles::Read(side, nullptr));
    EXPECT_EQ(side.mProfiles[0].mName, "Kept");
    EXPECT_EQ(side.mProfileCount, 0);
}

// A list that yields no commander is still read, but leaves one log line naming it. Blank lines
// and a // line count as no record, while a single valid record keeps the log silent.
TEST(CommanderProfilesTest, AnEmptiedListIsNamedInTheLog)
{
    struct Case {
        const char* text;
        int32_t count;
    };
    const CommanderProfiles::ProfileReader reader = [](const String&, CommanderProfile&) {};
    for (const Case& c :
         {Case{"", 0}, Case{"\n \n", 0}, Case{"// every commander was here\n", 0}, Case{"A a recon 1 1 1 1\n", 1}}) {
        SCOPED_TRACE(c.text);
        // The capture is made anew in each round, so the line counted below belongs to this case
        // alone.
        LogCapture log;
        std::istringstream in(c.text);
        SideRecord side;
        CommanderProfiles::ReadList(side, in, reader, "Lists\\USCommanders.txt");
        EXPECT_EQ(side.mProfileCount, c.count);
        ASSERT_EQ(log.Lines().size(), c.count == 0 ? 1u : 0u);
        if (c.count == 0)
            EXPECT_NE(log.Lines()[0].find("USCommanders.txt"), std::string::npos) << log.Lines()[0];
    }
}

// The limit depends on the type and on which side asks: type 1 is reached at 11 for the first side
// but at 9 for the other, and type 19 at 5 for the first while 5 is still allowed for the other.
// Types outside the table, -1 and 22, count as reached even at zero.
TEST(CommanderProfilesTest, UnitTypeLimits)
{
    struct Case {
        int32_t type;
        uint32_t count;
        bool first;
        bool reached;
    };
    const Case cases[] = {
        {0, 0, true, true},           {21, 0, false, true}, {1, 10, true, false}, {1, 11, true, true},
        {1, 8, false, false},         {1, 9, false, true},  {19, 4, true, false}, {19, 5, true, true},
        {19, 5, false, false},        {4, 0, true, true},   {-1, 0, true, true},  {22, 0, false, true},
        {3, 0xFFFFFFFFu, true, true}, // count + 1 does not wrap to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUnitTypeLimitReached(c.type, c.count, c.first), c.reached)
            << c.type << " " << c.count << " " << c.first;
}

// The second, shorter list must not leave commanders of the first behind: after three records and
// then one, slots 1 and 2 have to look as unused as the rest.
TEST(CommanderProfilesTest, ReadingAgainResetsEveryProfile)
{
    SideRecord side;
    std::istringstream three("A a recon 1 1 1 1\nB b armor 2 2 2 1\nC c aircav 3 3 3 1\n");
    CommanderProfiles::ReadList(side, three, "nowhere\\");
    // This field is not part of a list record, so it shows that the reset covers the whole profile
    // and not just what the list sets.
    side.mProfiles[2].mLost = true;
    std::istringstream one("D d engineer 4 5 6 0\n");
    CommanderProfiles::ReadList(side, one, "nowhere\\");
    EXPECT_EQ(side.mProfileCount, 1);
    EXPECT_EQ(side.mProfiles[0].mKind, 3);
    for (int i = 1; i < SideRecord::kProfileCount; ++i) {
        const CommanderProfile& profile = side.mProfiles[size_t(i)];
        // An unused slot has index -1 and kind 4, the same kind that an unknown word gives.
        EXPECT_TRUE(profile.mIndex == -1 && profile.mKind == 4 && profile.mListText == "" && !profile.mFlagB &&
                    !profile.mLost && profile.mRating1 == 0.0f)
            << i;
    }
}

// The first token of a record may only name a file in the profile folder; the ratings must be
// numbers; a record cut short keeps the defaults of what it lacks.
TEST(CommanderProfilesTest, UnsafeNamesAndNonFiniteRatingsAreRefused)
{
    // These two names sit on either side of the length limit: exactly kMaxProfileName characters
    // pass, one more is refused.
    const std::string longest(CommanderProfiles::kMaxProfileName, 'x');
    const std::string tooLong(CommanderProfiles::kMaxProfileName + 1, 'y');
    // Records 0 to 6 each break the name rule in another way: parent path, slash, backslash,
    // colon, bare dots, control character, length. Records 7 and 8 have good names. The last
    // record also stops after its second rating.
    const std::string list = "../../etc/passwd a recon 1 1 1 1\n"
                             "sub/dir b recon nan 2 3 1\n"
                             "\"back\\slash\" c recon inf -inf 1e999 1\n"
                             "c:drive d recon 1e300 1 1 1\n"
                             ".. e recon 1 1 1 1\n"
                             "\"bell\x07\" f recon 1 1 1 1\n" +
                             tooLong + " g recon 1 1 1 1\n" + longest + " h recon 1 1 1 1\n" +
                             "Good \"Good Text\" armor 2.5 nan\n";
    std::vector<std::string> asked;
    // The reader stands in for the disk and notes the names it is asked for, so a refused name
    // shows up as one that is absent here.
    const CommanderProfiles::ProfileReader reader = [&asked](const String& name, CommanderProfile& profile) {
        asked.emplace_back(name.GetText());
        profile.mName = name;
    };
    LogCapture log;
    std::istringstream in(list);
    SideRecord side;
    CommanderProfiles::ReadList(side, in, reader, "Lists\\USCommanders.txt");
    EXPECT_EQ(asked, (std::vector<std::string>{longest, "Good"}));
    ASSERT_EQ(side.mProfileCount, 9);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(side.mProfiles[size_t(i)].mName, "") << i;
    EXPECT_EQ(side.mProfiles[0].mListText, "a"); // the record itself is still read
    EXPECT_EQ(side.mProfiles[1].mRating1, 0.0f);
    // A refused rating becomes 0 but still uses up its word, so the ratings after it stay in their
    // places.
    EXPECT_EQ(side.mProfiles[1].mRating3, 3.0f);
    // 1e999 and 1e300 are written as ordinary numbers but are too large for a float, so they are
    // treated like inf.
    for (float rating : {side.mProfiles[2].mRating1, side.mProfiles[2].mRating2, side.mProfiles[2].mRating3,
                         side.mProfiles[3].mRating1})
        EXPECT_EQ(rating, 0.0f);
    const CommanderProfile& good = side.mProfiles[8];
    EXPECT_EQ(good.mListText, "Good Text");
    EXPECT_EQ(good.mKind, 1);
    EXPECT_EQ(good.mRating1, 2.5f);
    EXPECT_EQ(good.mRating2, 0.0f);
    EXPECT_EQ(good.mRating3, 0.0f);
    EXPECT_FALSE(good.mFlagB);
    int refused = 0;
    int ratings = 0;
    for (const std::string& line : log.Lines()) {
        EXPECT_NE(line.find("Lists/USCommanders.txt"), std::string::npos) << line;
        refused += line.find("refused profile file name") != std::string::npos ? 1 : 0;
        ratings += line.find("not a finite number") != std::string::npos ? 1 : 0;
        // The bell of a refused name reads escaped.
        EXPECT_EQ(testsupport::RawControlIn(line), "") << line;
    }
    EXPECT_EQ(refused, 7);
    // One from record 1, three from record 2, one from record 3 and one from record 8. The ratings
    // record 8 lacks are not reported.
    EXPECT_EQ(ratings, 6);
    EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
        return line.find("refused profile file name \"bell\\x07\"") != std::string::npos;
    }));

    // A list from outside is named escaped, as the system names it.
    log.mLines.clear();
    std::istringstream none("");
    CommanderProfiles::ReadList(side, none, reader,
                                (std::string("Lists\\") + testsupport::kHostileName + "\\USCommanders.txt").c_str());
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), std::string("CommanderProfiles: Lists/") + testsupport::kHostileNameEscaped +
                                      "/USCommanders.txt holds no commander\n");
    EXPECT_EQ(testsupport::RawControlIn(log.Lines().back()), "");
}

// The list and profile files on disk: profiles lie in <list folder>\<language>\Commanders\.
class CommanderFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are given this folder and the language list is a count followed by names,
        // which together make English the folder searched for profiles.
        mFolder = testsupport::FreshTestFolder("commanders");
        std::filesystem::create_directories(mFolder / "English" / "Commanders");
        gTestGame.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
        gTestGame.mLanguageManager = std::make_unique<LanguageManager>();
        std::istringstream languages("1\nEnglish\n");
        gTestGame.mLanguageManager->ReadList(languages);
    }
    void TearDown() override
    {
        gTestGame.mLanguageManager.reset();
        gTestGame.mSettings.reset();
        std::error_code ignored;
        // The error code form does not throw, so a failed removal can't break the teardown.
        std::filesystem::remove_all(mFolder, ignored);
    }
    void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
    // The game's form of a path below the folder.
    std::string GamePath(const std::string& relative) const
    {
        std::string path = (mFolder / relative).string();
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    std::filesystem::path mFolder;
};

TEST_F(CommanderFilesTest, ProfilesComeFromTheLanguagesCommanderFolder)
{
    Write(mFolder / "English" / "Commanders" / "smith.txt", "\"Col. Smith\" \"Leads from the front\"\n");
    // A decoy beside the list: were profiles looked up in the list's own folder, the name would
    // come out as Wrong.
    Write(mFolder / "smith.txt", "Wrong Wrong\n");
    Write(mFolder / "USCommanders.txt", "smith face1 recon 3 2 1 1\nnobody face2 armor 1 1 1 0\n");
    SideRecord side;
    // A successful read clears slots beyond the two it fills, unlike a failed one.
    side.mProfiles[5].mName = "Stale";
    ASSERT_TRUE(CommanderProfiles::Read(side, GamePath("USCommanders.txt").c_str()));
    EXPECT_EQ(side.mProfileCount, 2);
    EXPECT_EQ(side.mProfiles[0].mName, "Col. Smith");
    EXPECT_EQ(side.mProfiles[0].mProfileText, "Leads from the front");
    EXPECT_EQ(side.mProfiles[0].mListText, "face1");
    EXPECT_EQ(side.mProfiles[1].mName, ""); // no profile file
    EXPECT_EQ(side.mProfiles[1].mListText, "face2");
    EXPECT_EQ(side.mProfiles[5].mName, "");
}

} // namespace
