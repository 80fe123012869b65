// The world-file readers over tool-written files: every failure step, the elevation-layer checks,
// the empty terrain name, the ground-material variants and the time stamp.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "common/renderer/Renderer.h"
#include "objects/ObjectManager.h"
#include "tests/world/TerrainTestSupport.h"
#include "tools/WorldFileWriter.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

using Step = WorldFileWriter::Step;

// Gives each test a folder holding the tiny terrain, an empty object manager and a cleared world
// extent. A test describes a world as WorldFileContents, World writes it out as a file, and the
// KAZFile readers are judged by their result, the battle's terrain and objects, WorldExtent and
// the log lines.
class KAZFileTest : public TerrainFolderTest {
protected:
    void SetUp() override
    {
        // The base goes first because the terrain is written into its folder. WorldExtent is
        // global, so it is zeroed here and again at the end; a value left by another test could
        // pass for one the reader published.
        TerrainFolderTest::SetUp();
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        WorldExtent = 0;
    }
    void TearDown() override
    {
        // The battle belongs to the test program and outlives the test, so its terrain and objects
        // are dropped here, before the base takes down its own part.
        gTestGame.mBattle.mTerrain.reset();
        gTestGame.mBattle.mObjectManager.reset();
        WorldExtent = 0;
        TerrainFolderTest::TearDown();
    }

    // Writes the world file and returns its path.
    std::string World(const WorldFileContents& contents)
    {
        // The name is fixed, so a second call overwrites the first file and a path kept from
        // earlier reads the new contents. The log is cleared after writing, which leaves the lines
        // of the reader to be checked.
        const std::string path = (mFolder / "m.kaz").string();
        EXPECT_TRUE(WorldFileWriter::WriteFile(path, WorldFileWriter::Write(contents)));
        mLog.clear();
        return path;
    }

    // Where each step of the plain file ends.
    static std::array<size_t, WorldFileWriter::kStepCount> Ends(const WorldFileContents& contents)
    {
        // Writes the file for its offsets alone and lets the bytes go. The ends hold for these
        // contents; a longer table or name moves the steps after it.
        std::array<size_t, WorldFileWriter::kStepCount> ends{};
        WorldFileWriter::Write(contents, &ends);
        return ends;
    }

    // The plain file with one instance layer of two objects.
    static WorldFileContents WithLayer()
    {
        WorldFileContents contents = WorldFileWriter::PlainContents();
        WorldFileWriter layer;
        WorldRecord record;
        record.mPosition = Vector3(100.0f, 200.0f, 0.0f);
        layer.AddInstance("GameObject", record);
        layer.AddInstance("GameObject", record);
        contents.mLayers.emplace_back("Objects", layer.InstanceLayer());
        return contents;
    }

    // An empty log gives an empty string, so a comparison fails normally where back() on an empty
    // vector would be undefined.
    std::string LastLine() const { return mLog.empty() ? std::string() : mLog.back(); }
};

TEST_F(KAZFileTest, EachFailingStepLogsItsLineAndReadsNothingAfterIt)
{
    const WorldFileContents plain = WithLayer();
    const auto ends = Ends(plain);
    // Cut one byte into a step, or damage it.
    auto cutInto = [&](Step step) {
        WorldFileContents c = plain;
        // The byte just past the previous step's end is kept, so the reader gets into the step and
        // runs out there. The first step has no step before it and is counted from 0, which would
        // leave a file of one byte.
        c.mCutAt = (step == 0 ? 0 : ends[size_t(step) - 1]) + 1;
        return c;
    };
    auto cutAt = [&](size_t at) {
        WorldFileContents c = plain;
        c.mCutAt = at;
        return c;
    };
    auto wrongMarker = [&](Step step) {
        WorldFileContents c = plain;
        c.mWrongMarkerAt = step;
        return c;
    };
    auto version = [&](uint32_t value) {
        WorldFileContents c = plain;
        c.mVersion = value;
        return c;
    };
    WorldFileContents empty = plain;
    empty.mCutAt = 0;
    struct Case {
        const char* name;
        WorldFileContents contents;
        std::vector<std::string> lines; // the last lines logged, in order
        // Holds for the steps up to the marker closing the elevation layer. The rows from the
        // templates on are for Read alone.
        bool terrainReaders;            // ReadTerrainOnly and ReadForMission stop here too
    };
    const std::string elevation = "*** couldn't read elevation layer!";
    const std::string marker = ".KAZ file signature is incorrect!";
    // The expected lines are the end of the log, so progress lines before them don't matter. A bad
    // marker closing the elevation layer logs two: the marker's own line, then the one for the
    // layer as a whole.
    const Case cases[] = {
        {"empty file", empty, {"*** couldn't read KAZ signature!"}, true},
        {"wrong signature", wrongMarker(WorldFileWriter::kStepSignature), {marker}, true},
        {"cut in the version", cutInto(WorldFileWriter::kStepVersion), {"*** couldn't read KAZ version number."}, true},
        {"version 8", version(8), {".KAZ file version is incorrect!"}, true},
        {"version 10", version(10), {".KAZ file version is incorrect!"}, true},
        {"cut in the time stamp", cutInto(WorldFileWriter::kStepTimeStamp), {"*** couldn't read time stamp."}, true},
        {"cut in the environment",
         cutInto(WorldFileWriter::kStepEnvironment),
         {"*** couldn't read environment info!"},
         true},
        {"cut in the game data", cutInto(WorldFileWriter::kStepGameData), {"*** couldn't read game data!"}, true},
        {"marker after the game data", wrongMarker(WorldFileWriter::kStepGameDataMarker), {marker}, true},
        {"cut in the elevation layer", cutInto(WorldFileWriter::kStepElevationLayer), {elevation}, true},
        {"marker closing the elevation layer",
         wrongMarker(WorldFileWriter::kStepElevationMarker),
         {marker, elevation},
         true},
        {"cut in the templates", cutInto(WorldFileWriter::kStepTemplates), {"*** error reading templates"}, false},
        {"marker after the templates", wrongMarker(WorldFileWriter::kStepTemplatesMarker), {marker}, false},
        {"cut in the layer count",
         cutInto(WorldFileWriter::kStepLayerCount),
         {"*** error reading numlayers from KAZ file"},
         false},
        {"cut in the instances",
         cutAt(ends[WorldFileWriter::kStepLayerCount] + 256 + 30),
         {"*** error reading instances"},
         false},
        {"marker after a layer", wrongMarker(WorldFileWriter::kStepLayers), {marker}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = World(c.contents);
        // A read that fails late may already have added templates or objects, so each row starts
        // with an empty manager.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        EXPECT_FALSE(KAZFile::Read(CurrentBattle(), path.c_str(), 1, 1));
        // This must be fatal: with a shorter log the next line would step back past the beginning
        // of the vector.
        ASSERT_GE(mLog.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(mLog.end() - std::ptrdiff_t(c.lines.size()), mLog.end()), c.lines);
        if (!c.terrainReaders)
            continue;
        mLog.clear();
        EXPECT_FALSE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
        // A failed terrain read leaves the battle without an engine, even when it fails in the
        // elevation layer.
        EXPECT_EQ(gTestGame.mBattle.mTerrain, nullptr);
        ASSERT_GE(mLog.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(mLog.end() - std::ptrdiff_t(c.lines.size()), mLog.end()), c.lines);
    }
    // Versions 8 and 10 are refused before anything else is read.
    World(version(8));
    EXPECT_FALSE(KAZFile::Read(CurrentBattle(), (mFolder / "m.kaz").c_str(), 1, 1));
    // World has just cleared the log, so this looks at the one read above it.
    EXPECT_FALSE(Logged("reading Environment"));
    EXPECT_EQ(KAZFile::ReadTimeStamp((mFolder / "m.kaz").c_str()), 0u);
}

TEST_F(KAZFileTest, AWholeFileReachesTheObjectManagerAndPublishesTheExtent)
{
    const std::string path = World(WithLayer());
    ASSERT_TRUE(KAZFile::Read(CurrentBattle(), path.c_str(), 1, 1));
    EXPECT_EQ(gTestGame.mBattle.mObjectManager->GetTemplateCount(), 2);
    EXPECT_EQ(gTestGame.mBattle.mObjectManager->GetObjectCount(), 2);
    EXPECT_EQ(WorldExtent, WorldFileWriter::kTinySide * 16);
    EXPECT_EQ(LastLine(), "Reading KAZ layers...");

    // Zeroed before each reader, so that each has to publish the extent itself. ReadTerrainOnly
    // also has to come before ReadForMission, which works on the engine it makes and fails without
    // one.
    WorldExtent = 0;
    ASSERT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
    ASSERT_NE(gTestGame.mBattle.mTerrain, nullptr);
    EXPECT_EQ(WorldExtent, WorldFileWriter::kTinySide * 16);
    WorldExtent = 0;
    EXPECT_TRUE(KAZFile::ReadForMission(CurrentBattle(), path.c_str()));
    EXPECT_EQ(WorldExtent, WorldFileWriter::kTinySide * 16);
    // The stamp written here is 0, the same as the answer for a refused file; a stamp that can be
    // told from a refusal is tested further down.
    EXPECT_EQ(KAZFile::ReadTimeStamp(path.c_str()), 0u);
}

TEST_F(KAZFileTest, TheEmptyTerrainNameStillGivesTheExtentButNoTerrain)
{
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mTerrainName.clear();
    // With no terrain file to compare with, the size in the world file stands by itself: 64
    // samples x 16 gives an extent of 1024.
    contents.mWidth = contents.mHeight = 64;
    const std::string path = World(contents);
    ASSERT_TRUE(KAZFile::Read(CurrentBattle(), path.c_str(), 1, 1));
    EXPECT_EQ(WorldExtent, 64u * 16);
    EXPECT_FALSE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
    EXPECT_EQ(gTestGame.mBattle.mTerrain, nullptr);
    EXPECT_EQ(LastLine(), "*** couldn't read elevation layer!");
    // ReadForMission fails in any case without an engine. Giving it one leaves the terrain name as
    // the reason for the refusal.
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    mLog.clear();
    EXPECT_FALSE(KAZFile::ReadForMission(CurrentBattle(), path.c_str()));
    EXPECT_EQ(LastLine(), "*** couldn't read elevation layer!");
}

TEST_F(KAZFileTest, TheElevationLayerIsCheckedBeforeAnyTerrainIsMade)
{
    struct Case {
        const char* name;
        std::string terrain;
        uint32_t width;
        uint32_t height;
    };
    // Each row should be refused for the one thing its name says. The tiny terrain at its proper
    // size is accepted elsewhere in these tests, so the size and name are what make the
    // difference.
    const Case cases[] = {
        {"not square", "tiny.tgf", 192, 128},
        {"other than the quadrant file", "tiny.tgf", 128, 128},
        {"over 4096 samples", "tiny.tgf", 8192, 8192},
        {"a folder in the name", "../tiny.tgf", 192, 192},
        {"a backslash in the name", "terrain\\tiny.tgf", 192, 192},
        {"a drive in the name", "c:tiny.tgf", 192, 192},
        {"no such file", "other.tgf", 192, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFileContents contents = WorldFileWriter::PlainContents();
        contents.mTerrainName = c.terrain;
        contents.mWidth = c.width;
        contents.mHeight = c.height;
        contents.mGroundTypes.clear();
        // The product is taken in 64 bits so that large sides can't wrap. Of these rows 8192 x
        // 8192 alone is over 36,864, so its file is cut short and a reader that trusted the size
        // would have far too few bytes.
        if (uint64_t(c.width) * c.height > 192u * 192u)
            contents.mCutAt = 5000; // the size alone must refuse it
        const std::string path = World(contents);
        EXPECT_FALSE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
        // A failed load leaves no half-made engine behind.
        EXPECT_EQ(gTestGame.mBattle.mTerrain, nullptr);
        EXPECT_EQ(LastLine(), "*** couldn't read elevation layer!");
    }
}

TEST_F(KAZFileTest, ReadForMissionWithoutAnEngineFails)
{
    const std::string path = World(WorldFileWriter::PlainContents());
    EXPECT_FALSE(KAZFile::ReadForMission(CurrentBattle(), path.c_str()));
    // The line with the cause comes first and the general one for the layer last, so the cause is
    // searched for in the whole log.
    EXPECT_TRUE(Logged("ReadForMission: no terrain engine"));
    EXPECT_EQ(LastLine(), "*** couldn't read elevation layer!");
}

TEST_F(KAZFileTest, CountsPastTheFileAreRefusedBeforeAllocating)
{
    // A ground material count and a transition name length far past the bytes left.
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mGroundMaterials = {{"Grass", "grass"}};
    contents.mTransitions = {{0x31313132u, "edge"}};
    const auto ends = Ends(contents);
    std::string bytes = WorldFileWriter::Write(contents);
    // Counted from the end of the marker before the elevation layer. The second offset is 80 bytes
    // further on (4 + 32 + 36 + 4 + 4) and depends on the one material and one transition set
    // above; change those and it points elsewhere.
    const size_t materials = ends[WorldFileWriter::kStepGameDataMarker] + 256 + 8;
    for (size_t at : {materials, materials + 4 + 32 + 36 + 4 + 4}) {
        // A fresh copy for each offset keeps the damage to one field. Four bytes of 0xFF make
        // 4,294,967,295 in either byte order, more than the file could hold.
        std::string damaged = bytes;
        for (int i = 0; i < 4; ++i)
            damaged[at + size_t(i)] = char(0xFF);
        const std::string path = (mFolder / "m.kaz").string();
        ASSERT_TRUE(WorldFileWriter::WriteFile(path, damaged));
        mLog.clear();
        EXPECT_FALSE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
        EXPECT_EQ(LastLine(), "*** couldn't read elevation layer!");
    }
}

TEST_F(KAZFileTest, TheSunAzimuthLandsInTheCircleForAnyTime)
{
    // The angle starts at 270 and goes once round in a day: half a day gives 270 + 180 = 450,
    // which is 90, and a quarter gives 360, which must come out as 0. A day length of 0 or less is
    // read as 86400, so the last two rows match the first two.
    struct Case {
        int32_t time;
        int32_t day;
        float degrees;
    } cases[] = {
        {43200, 86400, 90.0f}, {0, 86400, 270.0f}, {21600, 86400, 0.0f}, {0, 0, 270.0f}, {43200, -5, 90.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KAZFile::SunAzimuth(c.time, c.day), c.degrees) << c.time << " " << c.day;
    // Times before midnight and at the ends of the integer range must still land from 0 up to but
    // not including 360. A remainder keeps the sign of a negative time, and rounding can reach 360
    // itself, so both edges are checked; a NaN fails too.
    for (int32_t time : {INT_MIN, -1, 86400 * 3 + 7, INT_MAX})
        for (int32_t day : {1, 7, 86400, INT_MAX}) {
            const float degrees = KAZFile::SunAzimuth(time, day);
            EXPECT_TRUE(degrees >= 0.0f && degrees < 360.0f) << time << " " << day << " " << degrees;
        }
}

TEST_F(KAZFileTest, TheTimeStampNeedsMarkerAndVersionAndLogsNothing)
{
    WorldFileContents contents = WorldFileWriter::PlainContents(0x12345678u);
    const std::string path = World(contents);
    EXPECT_EQ(KAZFile::ReadTimeStamp(path.c_str()), 0x12345678u);
    EXPECT_EQ(KAZFile::ReadTimeStamp((mFolder / "missing.kaz").c_str()), 0u);
    // The path is the same, so the next write replaces the good file. The stamp is still in it,
    // and the reader must answer 0 because of the marker.
    contents.mWrongMarkerAt = WorldFileWriter::kStepSignature;
    World(contents);
    EXPECT_EQ(KAZFile::ReadTimeStamp(path.c_str()), 0u);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(KAZFileTest, TheEnvironmentReachesTheEngineWithNamesCutAtTheirField)
{
    WorldFileContents contents = WorldFileWriter::PlainContents();
    contents.mEnvironment.mSeason = 1;
    contents.mEnvironment.mAmbientSound = std::string(32, 'w'); // fills its field: no NUL
    contents.mEnvironment.mAmbientVolume = 0.5f;
    contents.mEnvironment.mSoundB = "owl";
    contents.mEnvironment.mInterval = 30.0f;
    contents.mEnvironment.mSpread = 5.0f;
    contents.mEnvironment.mFogStart = 123.0f;
    contents.mEnvironment.mFogEnd = 456.0f;
    const std::string path = World(contents);
    ASSERT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
    TerrainEngine& terrain = *gTestGame.mBattle.mTerrain;
    EXPECT_EQ(terrain.GetSeason(), 1);
    // The name fills all 32 characters, so the reader has to stop at the end of the field. Running
    // on would add the bytes that follow it to the text.
    EXPECT_EQ(std::string(terrain.GetEnvironmentSounds().ambientName.GetText()), std::string(32, 'w'));
    EXPECT_EQ(terrain.GetEnvironmentSounds().ambientVolume, 0.5f);
    EXPECT_EQ(std::string(terrain.GetEnvironmentSounds().soundBName.GetText()), "owl");
    EXPECT_EQ(terrain.GetEnvironmentSounds().interval, 30.0f);
    EXPECT_EQ(terrain.GetEnvironmentSounds().spread, 5.0f);
    // Works on the engine made by the read above, so the reference taken to it still holds when
    // the fog distances are compared.
    ASSERT_TRUE(KAZFile::ReadForMission(CurrentBattle(), path.c_str()));
    EXPECT_EQ(terrain.GetFogStart(), 123.0f);
    EXPECT_EQ(terrain.GetFogEnd(), 456.0f);
}

TEST_F(KAZFileTest, TheWriterCommandSourceParses)
{
    std::ifstream source(std::string(QUENDRIL_FIXTURES) + "/../../data/tiny_world.txt");
    ASSERT_TRUE(source);
    const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    WorldFileContents contents;
    std::string error;
    ASSERT_TRUE(WorldFileWriter::ParseSource(text, contents, error)) << error;
    EXPECT_EQ(contents.mTerrainName, "tiny.tgf");
    // Parsed contents go through the same writer and readers as those built in code, so a source
    // that parses but makes an unreadable world fails here.
    const std::string path = World(contents);
    EXPECT_TRUE(KAZFile::Read(CurrentBattle(), path.c_str(), 1, 1));
    EXPECT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), nullptr));
    // One size where two are needed. The search with position 0 matches at the start of the text
    // or not at all, so the message has to open with the line number.
    EXPECT_FALSE(WorldFileWriter::ParseSource("terrain tiny.tgf 192\n", contents, error));
    EXPECT_EQ(error.rfind("line 1:", 0), 0u);
}

} // namespace
