#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "app/PathManager.h"
#include "core/BinaryStream.h"
#include "world/MissionDescription.h"

namespace {

// The 984-byte index file, field by field.
struct IndexFile {
    std::string world = "Hills.KAZ";
    uint32_t stamp = 77;
    std::string terrain = "Hills.tgf";
    std::string map;
    std::string strategic;
    uint32_t forceCount = 2;
    std::string groups[4] = {"1,3", "2", "", ""};

    std::string Bytes() const
    {
        std::ostringstream out;
        auto text = [&out](const std::string& value, size_t width) {
            std::string field(width, '\0');
            std::memcpy(field.data(), value.data(), std::min(width, value.size()));
            out << field;
        };
        text(world, 256);
        BinaryStream::WriteU32(out, stamp);
        text(terrain, 256);
        text(map, 32);
        text(strategic, 32);
        text("NameKey", 32);
        text("DescriptionKey", 32);
        BinaryStream::WriteU32(out, 512);
        BinaryStream::WriteU32(out, 256);
        BinaryStream::WriteU32(out, forceCount);
        for (int slot = 0; slot < 4; ++slot) {
            text("Slot" + std::to_string(slot + 1), 32);
            for (uint32_t value : {1u, uint32_t(slot), 0u, slot == 3 ? 1u : 0u})
                BinaryStream::WriteU32(out, value);
        }
        BinaryStream::WriteU32(out, 9);
        for (const std::string& group : groups)
            text(group, 32);
        BinaryStream::WriteU32(out, 1);
        return out.str();
    }
};

bool Read(MissionDescription& mission, const std::string& bytes)
{
    std::istringstream in(bytes);
    return mission.Read(in, "Hills.IDX");
}

TEST(MissionDescriptionTest, FieldsPicturesAndGroupsComeFromTheIndexFile)
{
    IndexFile file;
    file.groups[1] = "2," + std::string(25, '9') + "1";
    MissionDescription mission;
    ASSERT_TRUE(Read(mission, file.Bytes()));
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
    EXPECT_EQ(mission.GetForceName(1), "Slot1");
    EXPECT_EQ(mission.GetForceName(5), "");
}

TEST(MissionDescriptionTest, ABadFileLeavesTheRecordReset)
{
    const std::string good = IndexFile().Bytes();
    ASSERT_EQ(good.size(), size_t(MissionDescription::kFileSize));
    MissionDescription mission;
    for (size_t cut : {size_t(0), size_t(100), size_t(260), size_t(700), good.size() - 1}) {
        ASSERT_TRUE(Read(mission, good));
        EXPECT_FALSE(Read(mission, good.substr(0, cut))) << cut;
        EXPECT_FALSE(mission.IsValid()) << cut;
        EXPECT_EQ(mission.mWorldFile, "") << cut;
    }
    struct Case {
        const char* name;
        IndexFile file;
    };
    IndexFile upward, slash, drive, picture, count, empty;
    upward.world = "..\\Hills.KAZ";
    slash.terrain = "terrain/Hills.tgf";
    drive.world = "c:Hills.KAZ";
    picture.map = "..\\..\\secret";
    count.forceCount = 5;
    empty.world = "";
    for (const Case& c : {Case{"up a folder", upward}, Case{"a folder", slash}, Case{"a drive", drive},
                          Case{"a picture path", picture}, Case{"five forces", count}, Case{"no world", empty}}) {
        EXPECT_FALSE(Read(mission, c.file.Bytes())) << c.name;
        EXPECT_FALSE(mission.IsValid()) << c.name;
    }
}

TEST(MissionDescriptionTest, TheTerrainCheckAcceptsTheOtherTerrainExtension)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quendril-mission-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "scenarios");
    fs::create_directories(folder / "terrain");
    gGameApp.mPathManager = std::make_unique<PathManager>();
    gGameApp.mPathManager->SetFolders(folder.c_str());
    std::ofstream(folder / "scenarios" / "Hills.IDX", std::ios::binary) << IndexFile().Bytes();
    for (const char* name : {"Hills.KAZ", "Hillshires.bmp", "Hillsstrat.bmp"})
        std::ofstream(folder / "scenarios" / name) << "x";
    MissionDescription mission;
    ASSERT_TRUE(mission.ReadFile("Hills.kaz"));
    EXPECT_FALSE(mission.CheckTerrainFiles());
    std::ofstream(folder / "terrain" / "Hills.tgz") << "x";
    EXPECT_TRUE(mission.CheckTerrainFiles());
    EXPECT_TRUE(mission.CheckIndexFile());
    EXPECT_FALSE(mission.CheckWorldFile()); // no world-file header
    EXPECT_FALSE(mission.ReadFile("..\\Hills.kaz"));
    gGameApp.mPathManager.reset();
    fs::remove_all(folder);
}

} // namespace
