/*
 * Mission records are read from index files built in memory or on disk, sent through a network
 * buffer and back, and sorted into a list, with the results compared field by field or as whole
 * records. The helpers turn a file spec into bytes and the bytes into a record, so a test spoils
 * one field and sees whether the reader refuses it. A refused read must leave the record equal to
 * a new one, which is why the refusal tests fill it with good data first. The tests that touch the
 * disk share the global game object's path manager, which a folder fixture sets up and takes down
 * around each of them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "core/PathManager.h"
#include "net/CommBuffer.h"
#include "tests/support/TestFolder.h"
#include "tools/MissionFileWriter.h"
#include "world/MissionDescription.h"
#include "world/MissionList.h"

namespace {

// Parses from memory under a fixed file name, so no folder or path manager is needed and the name
// in the record is known beforehand.
bool Read(MissionDescription& mission, const std::string& bytes)
{
    std::istringstream in(bytes);
    return mission.Read(in, "Hills.IDX");
}

bool Read(MissionDescription& mission, const MissionFileSpec& spec)
{
    return Read(mission, missionfile::Bytes(spec));
}

// Through the network form and back.
bool RoundTrip(const MissionDescription& from, MissionDescription& to)
{
    CommBuffer buffer;
    // False can come from either side. A refused Write returns before the target is touched, so a
    // caller that expects the target to be reset also proves that the writing succeeded and the
    // reading refused.
    if (!from.Write(buffer))
        return false;
    // Reading has to start again at the first byte written.
    buffer.Rewind();
    return to.Read(buffer);
}

// Comparing with a new record catches any compared field left over from an earlier read; the label
// tells which loop pass failed.
void ExpectReset(const MissionDescription& mission, const std::string& label)
{
    EXPECT_EQ(mission, MissionDescription()) << label;
    EXPECT_FALSE(mission.IsValid()) << label;
}

// A folder with the world-file folder and the terrain folder, set as the game's paths.
class MissionFolder {
public:
    MissionFolder()
    {
        mRoot = testsupport::FreshTestFolder("mission");
        std::filesystem::create_directories(mRoot / "scenarios");
        std::filesystem::create_directories(mRoot / "terrain");
        gTestGame.mPathManager = std::make_unique<PathManager>();
        gTestGame.mPathManager->SetFolders(mRoot.c_str());
    }
    ~MissionFolder()
    {
        // The global outlives the fixture, so its path manager is dropped here before the folder
        // it points to is deleted.
        gTestGame.mPathManager.reset();
        std::filesystem::remove_all(mRoot);
    }
    // The file gets one byte, enough to exist but not to pass as real content. The temporary
    // stream closes at the end of the statement, so the file is complete when the call returns.
    void Touch(const std::filesystem::path& relative) const { std::ofstream(mRoot / relative) << "x"; }
    // Ends in a slash because callers append the bare file name.
    std::string Scenarios() const { return (mRoot / "scenarios").string() + "/"; }

    std::filesystem::path mRoot;
};

TEST(MissionDescriptionTest, FieldsPicturesAndGroupsComeFromTheIndexFile)
{
    MissionFileSpec file;
    // The second number has 26 digits, too many for 64 bits. The expected groups hold a single 1,
    // at index 1, which comes from the 2 since the text counts slots from one; the long number
    // must add no slot.
    file.mGroups[1] = "2," + std::string(25, '9') + "1";
    MissionDescription mission;
    ASSERT_TRUE(Read(mission, file));
    EXPECT_TRUE(mission.IsValid());
    EXPECT_EQ(mission.mDescriptionFile, "Hills.IDX");
    EXPECT_EQ(mission.mWorldFile, "Hills.KAZ");
    EXPECT_EQ(mission.mTimeStamp, 77u);
    EXPECT_EQ(mission.mMapPicture, "Hillshires.bmp");
    EXPECT_EQ(mission.mStrategicMapPicture, "Hillsstrat.bmp");
    EXPECT_EQ(mission.mGroups, (std::array<uint32_t, 4>{0, 1, 4, 4})); // 3 lies beyond the count
    EXPECT_EQ(mission.mSlotIds[2], 2);
    EXPECT_EQ(mission.mSlotFlags2, (std::array<uint8_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(mission.mMissionFlag, 1);
    EXPECT_EQ(mission.mMissionValue3, 9u);
    // Force names are asked for by slot number from 1 to 4, while the arrays above are indexed
    // from 0. The numbers just outside that range, and a negative one, give an empty text.
    EXPECT_EQ(mission.GetForceName(1), "Slot1");
    for (int32_t slot : {0, 5, -1})
        EXPECT_EQ(mission.GetForceName(slot), "") << slot;
    // Texts that fill their field have no NUL and are taken whole.
    file.mNameKey = std::string(32, 'k');
    ASSERT_TRUE(Read(mission, file));
    EXPECT_EQ(mission.mNameKey, std::string(32, 'k').c_str());
}

TEST(MissionDescriptionTest, ABadFileLeavesTheRecordReset)
{
    const MissionFileSpec good;
    MissionDescription mission;
    // Tries every length from an empty file to one byte short of a full one, so a missing check on
    // any single field shows up.
    for (size_t cut = 0; cut < missionfile::kFileSize; ++cut) {
        // Filled again on each pass: after the first refusal the record is already reset, and a
        // later read that failed without resetting it would go unnoticed.
        ASSERT_TRUE(Read(mission, good));
        EXPECT_FALSE(Read(mission, missionfile::Bytes(good, cut))) << cut;
        ExpectReset(mission, "cut at " + std::to_string(cut));
    }
    struct Case {
        const char* name;
        void (*damage)(MissionFileSpec&);
    };
    // Each case spoils one field of an otherwise good spec, so a refusal can be traced to it. The
    // drive case has no slash at all, so looking for separators is not enough. Force counts of 0
    // and 5 lie just outside the accepted 1 to 4.
    const Case cases[] = {
        {"up a folder", [](MissionFileSpec& f) { f.mWorldFile = "..\\Hills.KAZ"; }},
        {"a folder", [](MissionFileSpec& f) { f.mTerrainFile = "terrain/Hills.tgf"; }},
        {"a drive", [](MissionFileSpec& f) { f.mWorldFile = "c:Hills.KAZ"; }},
        {"a picture path", [](MissionFileSpec& f) { f.mMapPicture = "..\\..\\secret"; }},
        {"no forces", [](MissionFileSpec& f) { f.mForceCount = 0; }},
        {"five forces", [](MissionFileSpec& f) { f.mForceCount = 5; }},
        {"no world", [](MissionFileSpec& f) { f.mWorldFile = ""; }},
        {"a world that is no world file", [](MissionFileSpec& f) { f.mWorldFile = "Hills.exe"; }},
        {"a terrain that is no terrain file", [](MissionFileSpec& f) { f.mTerrainFile = "Hills.KAZ"; }},
    };
    for (const Case& c : cases) {
        MissionFileSpec file;
        c.damage(file);
        ASSERT_TRUE(Read(mission, good));
        EXPECT_FALSE(Read(mission, file)) << c.name;
        ExpectReset(mission, c.name);
    }
}

TEST(MissionDescriptionTest, TheNetworkFormCarriesTheFileRecord)
{
    MissionFileSpec file;
    // With four forces the slot at index 2 is within the count, so its id is one that has to be
    // carried.
    file.mForceCount = 4;
    file.mSlots[2].mId = uint32_t(-1); // "no id" survives the 16-bit field
    file.mMapPicture = "Map.BMP";
    MissionDescription fromFile, fromNetwork;
    ASSERT_TRUE(Read(fromFile, file));
    ASSERT_TRUE(RoundTrip(fromFile, fromNetwork));
    EXPECT_EQ(fromNetwork, fromFile);
    // Cut to 16 bits, 0xFFFFFFFF becomes 0xFFFF, which must be widened with its sign to give -1
    // and not 65535.
    EXPECT_EQ(fromNetwork.mSlotIds[2], -1);
    // A record that was never loaded travels as one byte and arrives reset.
    ASSERT_TRUE(RoundTrip(MissionDescription(), fromNetwork));
    ExpectReset(fromNetwork, "not loaded");
}

TEST(MissionDescriptionTest, TheNetworkFormRefusesBadCountsLongTextsAndPaths)
{
    MissionDescription good;
    ASSERT_TRUE(Read(good, MissionFileSpec()));
    struct Case {
        const char* name;
        void (*damage)(MissionDescription&);
    };
    // These records are spoiled after a good read, as a faulty sender's would be. The long key has
    // 33 characters against the 32 that the file test accepts, and the long world name has 258 but
    // keeps its proper ending, so its length alone is at fault.
    const Case cases[] = {
        {"no forces", [](MissionDescription& m) { m.mForceCount = 0; }},
        {"five forces", [](MissionDescription& m) { m.mForceCount = 5; }},
        {"up a folder", [](MissionDescription& m) { m.mWorldFile = "..\\x.KAZ"; }},
        {"an absolute path", [](MissionDescription& m) { m.mWorldFile = "/etc/x"; }},
        {"a terrain path", [](MissionDescription& m) { m.mTerrainFile = "..\\terrain\\x.tgf"; }},
        {"a description path", [](MissionDescription& m) { m.mDescriptionFile = "a/Hills.IDX"; }},
        {"a picture of another kind", [](MissionDescription& m) { m.mMapPicture = "Hills.exe"; }},
        {"a control character", [](MissionDescription& m) { m.mStrategicMapPicture = "a\x01.bmp"; }},
        {"a world of another kind", [](MissionDescription& m) { m.mWorldFile = "Hills.IDX"; }},
        {"a key longer than its field", [](MissionDescription& m) { m.mNameKey = std::string(33, 'k').c_str(); }},
        {"a name longer than its field",
         [](MissionDescription& m) { m.mWorldFile = std::string(254, 'w').append(".KAZ").c_str(); }},
        {"a group past the last", [](MissionDescription& m) { m.mGroups[1] = 5; }},
    };
    for (const Case& c : cases) {
        MissionDescription sent = good;
        c.damage(sent);
        // Starts as a good record, so the reset seen below must come from the refused read.
        MissionDescription received = good;
        EXPECT_FALSE(RoundTrip(sent, received)) << c.name;
        ExpectReset(received, c.name);
    }
    // Cut anywhere, the network form is refused too.
    CommBuffer whole;
    ASSERT_TRUE(good.Write(whole));
    // Stops one byte short of the whole form, which is the one length that must be accepted.
    for (uint16_t length = 1; length < whole.GetLength(); ++length) {
        CommBuffer cut;
        ASSERT_TRUE(cut.SetData(length, whole.GetData(), false));
        MissionDescription received = good;
        EXPECT_FALSE(received.Read(cut)) << length;
        ExpectReset(received, "cut at " + std::to_string(length));
    }
}

TEST(MissionDescriptionTest, TheChecksFindTheFilesInTheirFolders)
{
    MissionFolder folder;
    ASSERT_TRUE(missionfile::Write(folder.Scenarios() + "Hills.IDX", MissionFileSpec()));
    for (const char* name : {"Hills.KAZ", "Hillshires.bmp", "Hillsstrat.bmp"})
        folder.Touch(std::filesystem::path("scenarios") / name);
    MissionDescription mission;
    // Asked for by the world file's name in other letter case, the record still comes from
    // Hills.IDX, the only index file in the folder.
    ASSERT_TRUE(mission.ReadFile("Hills.kaz"));
    // Has to run before the terrain file is made, to show that the check looks at the disk and not
    // just at the record.
    EXPECT_FALSE(mission.CheckTerrainFiles());
    folder.Touch("terrain/Hills.tgz"); // recorded as Hills.tgf
    EXPECT_TRUE(mission.CheckTerrainFiles());
    EXPECT_TRUE(mission.CheckIndexFile());
    EXPECT_FALSE(mission.CheckWorldFile()); // no world-file header
    // The last name has a proper ending, so it is refused for its folder part; the two in the
    // middle have no ending or a wrong one.
    for (const char* name : {"..\\Hills.kaz", "Hills", "Hills.txt", "a/Hills.IDX"})
        EXPECT_FALSE(mission.ReadFile(name)) << name;
}

TEST(MissionListTest, TheListIsOrderedByDisplayNameAndKnowsItsNames)
{
    MissionFolder folder;
    struct File {
        const char* file;
        const char* world;
        const char* name;
    };
    // File names, world names and display names sort differently here: by file Zeta would come
    // first, by display name it comes last. Two records share the name Alpha to make a tie.
    for (const File& f : {File{"a.idx", "Zeta.KAZ", "Zeta"}, File{"b.IDX", "Alpha.KAZ", "Alpha"},
                          File{"c.idx", "Mid.KAZ", "Mid"}, File{"d.idx", "Beta.KAZ", "Alpha"}}) {
        MissionFileSpec spec;
        spec.mWorldFile = f.world;
        spec.mNameKey = f.name;
        ASSERT_TRUE(missionfile::Write(folder.Scenarios() + f.file, spec));
    }
    // Five forces make this record unreadable, so five files in the folder give a count of four.
    MissionFileSpec broken;
    broken.mForceCount = 5;
    ASSERT_TRUE(missionfile::Write(folder.Scenarios() + "e.idx", broken));
    MissionList list;
    list.ReadFolder(folder.Scenarios().c_str());
    // Stops the test on a wrong count, since the sort below needs at least two names.
    ASSERT_EQ(list.GetValidCount(), 4);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.GetValidCount(); ++i)
        names.push_back(std::string(list.GetValid(i)->GetDisplayName().GetText()) + "/" +
                        list.GetValid(i)->mWorldFile.GetText());
    // Equal names keep their order of arrival, which the folder scan does not fix.
    std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha/Alpha.KAZ", "Alpha/Beta.KAZ", "Mid/Mid.KAZ", "Zeta/Zeta.KAZ"}));
    EXPECT_EQ(list.GetValid(4), nullptr);
    EXPECT_EQ(list.GetValid(-1), nullptr);
    // A name is known if it is a listed record's index file or world file, whatever its letter
    // case.
    for (const char* known : {"A.IDX", "zeta.kaz", "Beta.KAZ"})
        EXPECT_TRUE(list.IsKnownName(known)) << known;
    // The file e.idx is in the folder, but its record was refused. Zeta is a display name, which
    // does not count as a file name.
    for (const char* unknown : {"e.idx", "Hills.KAZ", "", "Zeta"})
        EXPECT_FALSE(list.IsKnownName(unknown)) << unknown;
    // Invalid records stay out of the count and the index.
    list.InsertByName(MissionDescription());
    EXPECT_EQ(list.GetValidCount(), 4);
    EXPECT_EQ(list.GetValid(3)->mWorldFile, "Zeta.KAZ");
    list.Clear();
    EXPECT_EQ(list.GetValidCount(), 0);
}

TEST(MissionListTest, EqualNamesKeepTheirOrderOfArrival)
{
    MissionList list;
    // B arrives before A, so an order that broke ties by world file would swap them. C arrives
    // last but has the earlier display name, so it must move to the front past both.
    for (const char* world : {"B.KAZ", "A.KAZ", "C.KAZ"}) {
        MissionFileSpec spec;
        spec.mWorldFile = world;
        spec.mNameKey = std::string(world) == "C.KAZ" ? "Early" : "Same";
        MissionDescription mission;
        ASSERT_TRUE(Read(mission, spec));
        list.InsertByName(mission);
    }
    ASSERT_EQ(list.GetValidCount(), 3);
    EXPECT_EQ(list.GetValid(0)->mWorldFile, "C.KAZ");
    EXPECT_EQ(list.GetValid(1)->mWorldFile, "B.KAZ");
    EXPECT_EQ(list.GetValid(2)->mWorldFile, "A.KAZ");
}

} // namespace
