// The atlas with only the packed (".tgz") terrain present: unpacked into a file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/world/TerrainTestSupport.h"
#include "tools/HuffmanPacker.h"
#include "world/TerrainAtlas.h"

namespace {

class PackedTerrainTest : public TerrainFolderTest {
protected:
    void WritePacked(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(mFolder / "terrain" / name, std::ios::binary);
        out << bytes;
    }
    std::string Packed(const std::vector<uint8_t>& plain)
    {
        std::vector<uint8_t> packed;
        std::string error;
        EXPECT_TRUE(huffmanpacker::PackHuffman(plain, {}, packed, error)) << error;
        return std::string(packed.begin(), packed.end());
    }
};

// Whatever fails after the temporary file is made, it is removed and Init fails.
TEST_F(PackedTerrainTest, AFailedUnpackLeavesNothing)
{
    struct Case {
        const char* name;
        std::string packed;
        const char* log;
    } cases[] = {
        // Decodes to nothing: an empty file cannot be mapped.
        {"empty", "", "*** error opening file: "},
        // Not a packed stream at all.
        {"garbage", std::string("\x01\x02\x03\x04", 4), "ERROR: cannot unpack terrain ./terrain/map.tgz"},
    };
    // A header the quadrant file refuses: found while unpacking, before the rest is written.
    std::vector<uint8_t> oldVersion = quadrantwriter::Write(quadrantwriter::Options{});
    oldVersion[16] ^= 0x01;
    // A 3 x 3 map followed by more bytes than its header allows: a small packed file must not
    // unpack to the 512 MiB allowed the largest map.
    std::vector<uint8_t> flood = quadrantwriter::Write(quadrantwriter::Options{});
    const uint64_t allowed =
        QuadrantFile::kHeaderBytes + 9 * uint64_t(QuadrantFile::kRecordSize) + QuadrantFile::kMaxArrayBytes;
    flood.resize(size_t(allowed) + 1, 0);
    const Case packedCases[] = {
        {"old version", Packed(oldVersion), "this file was created from version number"},
        {"beyond its header", Packed(flood), "HuffmanDecodeFile: output larger than its header allows"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(packedCases), std::end(packedCases));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        WritePacked("map.tgz", c.packed);
        TerrainAtlas atlas;
        EXPECT_EQ(atlas.Init(".\\terrain\\map.tgf"), 1);
        EXPECT_TRUE(Logged(c.log)) << c.log;
        if (c.packed.size() > 4)
            EXPECT_TRUE(Logged("ERROR: cannot unpack terrain ./terrain/map.tgz"));
        EXPECT_TRUE(atlas.GetTemporaryFileName().empty());
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_FALSE(AnythingMapped());
        // Never a file beside the packed one.
        EXPECT_FALSE(std::filesystem::exists(mFolder / "terrain" / "map.tgf"));
    }
}

// Up to its header's size (records and the room for the arrays after them) a map still unpacks.
TEST_F(PackedTerrainTest, AMapAsLargeAsItsHeaderAllowsUnpacks)
{
    std::vector<uint8_t> plain = quadrantwriter::Write(quadrantwriter::Options{});
    plain.resize(QuadrantFile::kHeaderBytes + 9 * size_t(QuadrantFile::kRecordSize) + QuadrantFile::kMaxArrayBytes, 0);
    WritePacked("map.tgz", Packed(plain));
    TerrainAtlas atlas;
    EXPECT_EQ(atlas.Init(".\\terrain\\map.tgf"), 0);
    EXPECT_EQ(std::filesystem::file_size(atlas.GetTemporaryFileName()), plain.size());
}

TEST_F(PackedTerrainTest, ThePlainFileIsPreferredAndNothingIsUnpacked)
{
    WritePacked("map.tgz", "not read");
    const std::string path = WriteTerrain("map.tgf", quadrantwriter::Options{});
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(path.c_str()), 0);
    EXPECT_TRUE(atlas.GetTemporaryFileName().empty());
    EXPECT_TRUE(TempFiles().empty());
}

// Only the packed file present: it is unpacked into a file of our own in TMPDIR, answers as the
// plain file does, and the file goes at Close and with the atlas.
TEST_F(PackedTerrainTest, APackedMapIsUnpackedUsedAndRemoved)
{
    quadrantwriter::Options options;
    options.heights = [](int column, int row) { return uint8_t((column + 2 * row) % 200); };
    options.land = quadrantwriter::RegionWithHoles(3072.0f, 10.0f, {{1000, 1000, 1200, 1200}});
    const std::vector<uint8_t> plain = quadrantwriter::Write(options);
    std::vector<uint8_t> packed;
    std::string error;
    ASSERT_TRUE(huffmanpacker::PackHuffman(plain, {}, packed, error)) << error;
    ASSERT_LT(packed.size(), plain.size());
    WritePacked("map.tgz", std::string(packed.begin(), packed.end()));
    const std::string reference = WriteTerrainBytes("plain.tgf", plain);

    TerrainAtlas unpacked;
    TerrainAtlas original;
    ASSERT_EQ(unpacked.Init(".\\terrain\\map.tgf"), 0);
    ASSERT_EQ(original.Init(reference.c_str()), 0);
    ASSERT_EQ(TempFiles().size(), 1u);
    EXPECT_EQ(TempFiles()[0], unpacked.GetTemporaryFileName());
    EXPECT_FALSE(std::filesystem::exists(mFolder / "terrain" / "map.tgf"));
    for (const Vector3 point : {Vector3(10, 10, 0), Vector3(1500, 700, 0), Vector3(3000, 2900, 0)})
        EXPECT_EQ(unpacked.GetHeight(point), original.GetHeight(point)) << point.x << "," << point.y;
    Polygon path;
    EXPECT_TRUE(unpacked.FindLegalAreaPath({900, 1100}, {1300, 1100}, path, false));
    EXPECT_GT(path.GetPointCount(), 2); // around the hole
    unpacked.Close();
    EXPECT_TRUE(TempFiles().empty());

    {
        TerrainAtlas destroyed;
        ASSERT_EQ(destroyed.Init(".\\terrain\\map.tgf"), 0);
        EXPECT_EQ(TempFiles().size(), 1u);
    }
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
