// The atlas with only the packed (".tgz") terrain present: unpacked into a file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/world/TerrainTestSupport.h"
#include "world/TerrainAtlas.h"

namespace {

class PackedTerrainTest : public TerrainFolderTest {
protected:
    void WritePacked(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(mFolder / "terrain" / name, std::ios::binary);
        out << bytes;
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
        {"garbage", std::string("\x01\x02\x03\x04", 4), "ERROR: cannot unpack terrain .\\terrain\\map.tgz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        WritePacked("map.tgz", c.packed);
        TerrainAtlas atlas;
        EXPECT_EQ(atlas.Init(".\\terrain\\map.tgf"), 1);
        EXPECT_TRUE(Logged(c.log)) << c.log;
        EXPECT_TRUE(atlas.GetTemporaryFileName().empty());
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_FALSE(AnythingMapped());
        // Never a file beside the packed one.
        EXPECT_FALSE(std::filesystem::exists(mFolder / "terrain" / "map.tgf"));
    }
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

// The round trip through a real packed file (unpacked into TMPDIR, used, deleted at Close and
// by the destructor) needs the packer tool; it joins this file with it.

} // namespace
