// The terrain atlas on tools-written files: shape checks, the quadrant cache, ground types, paths refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/TerrainTestSupport.h"
#include "world/TerrainAtlas.h"
#include "world/TerrainEngine.h"

namespace {

using quadrantwriter::Options;

// Writes small terrain files with known heights and legal areas, loads them through TerrainAtlas
// and checks what comes back. A successful Init returns 0 and has to come before Update, which
// keeps the 3 x 3 block of quadrants around the camera in nine slots and fills two arrays by slot:
// the record pointer, and a flag set to 1 where the quadrant is new. The helpers Block and Cached
// turn the expected and the actual block into sets, so the tests compare contents without fixing
// which slot holds which quadrant. A second Init drops the map and cache of the first, and the
// last test reads the same data through TerrainEngine.
class TerrainAtlasTest : public TerrainFolderTest {
protected:
    // Writes a map of perRow x rows quadrants and returns the path to hand to Init. The two counts
    // are separate so that a test can ask for a map that is not square. A second call with the
    // same name writes to the same path.
    std::string Map(int perRow, int rows, const char* name = "map.tgf")
    {
        Options options;
        options.quadrantsPerRow = perRow;
        options.rows = rows;
        // Each quadrant flat at its own height: byte 1 + b x 64 + a.
        options.heights = [perRow, rows](int column, int row) {
            // A quadrant is 64 samples a side; the min keeps a sample past the last quadrant's
            // start in that quadrant. In a 3 x 3 map, column 192 gives 192 / 64 = 3, held to 2.
            const int a = std::min(column / 64, perRow - 1);
            const int b = std::min(row / 64, rows - 1);
            // In a 3 x 3 map the bytes run from 1 to 1 + 2 x 64 + 2 = 131, each quadrant with its
            // own. From b = 4 the sum passes 255 and wraps (257 becomes 1), so check heights only
            // on maps of fewer rows.
            return uint8_t(1 + b * 64 + a);
        };
        // The two sets differ on purpose: air is one outline starting at 100, land an outline with
        // one hole, which counts as a second polygon. A mix-up of the two would show in the
        // polygon counts 1 and 2.
        options.air = quadrantwriter::RegionWithHoles(float(perRow) * 1024.0f, 100.0f, {});
        options.land = quadrantwriter::RegionWithHoles(float(perRow) * 1024.0f, 300.0f, {{1500, 1500, 1600, 1600}});
        return WriteTerrain(name, options);
    }

    // A map of side x side quadrants whose records are a hole in a sparse file (all zero bytes),
    // with empty legal areas and patch lists: the largest map costs no disk.
    std::string SparseMap(int side, const char* name)
    {
        Options options;
        // Only these two header words claim the larger side; the writer still lays out its default
        // nine quadrants. The header and the arrays are then taken from that small file and set
        // apart by the right distance.
        options.headerWords = {{0, uint32_t(side)}, {1, uint32_t(side)}};
        const std::vector<uint8_t> small = quadrantwriter::Write(options);
        const size_t smallRecordsEnd = 124 + 9 * size_t(quadrantwriter::kRecordSize);
        // The reserved value, both sets and the water level; then one empty patch list a quadrant.
        std::vector<uint8_t> arrays(small.begin() + long(smallRecordsEnd), small.end() - 9 * 4);
        // Four zero bytes a quadrant stand for an empty patch list, so a map of 64 a side needs 64
        // x 64 x 4 = 16384 bytes here.
        arrays.resize(arrays.size() + size_t(side) * size_t(side) * 4, 0);
        std::ofstream out(mFolder / "terrain" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(small.data()), 124);
        // Seeking past the end before writing leaves a gap that reads as zeros. The gap has to be
        // exactly side x side records long, or the arrays behind it would be read from the wrong
        // place.
        out.seekp(std::streamoff(124 + size_t(side) * size_t(side) * size_t(quadrantwriter::kRecordSize)));
        out.write(reinterpret_cast<const char*>(arrays.data()), std::streamsize(arrays.size()));
        EXPECT_TRUE(out.good());
        return std::string(".\\terrain\\") + name;
    }

    // The 3 x 3 block of quadrants around (a, b).
    static std::set<std::pair<int, int>> Block(int a, int b)
    {
        // Nothing is held to the map here: Block(0, 0) would include (-1, -1). Callers pass a
        // centre at least one quadrant in from each edge.
        std::set<std::pair<int, int>> block;
        for (int qa = a - 1; qa <= a + 1; ++qa)
            for (int qb = b - 1; qb <= b + 1; ++qb)
                block.insert({qa, qb});
        return block;
    }

    // The quadrants in the cache, as (a, b) pairs.
    static std::set<std::pair<int, int>> Cached(const TerrainAtlas& atlas)
    {
        std::set<std::pair<int, int>> quadrants;
        for (int slot = 0; slot < TerrainAtlas::kSlotCount; ++slot) {
            int a = 0;
            int b = 0;
            atlas.GetSlotQuadrant(slot, a, b);
            // A free slot is told by its a alone, so b is not looked at.
            if (a != TerrainAtlas::kFreeSlot) {
                quadrants.insert({a, b});
                // The lookup has to agree in both directions. Two slots holding the same quadrant
                // would merge into one entry of the set, but GetSlot can name only one of them, so
                // the other fails here.
                EXPECT_EQ(atlas.GetSlot(a, b), slot);
            }
        }
        return quadrants;
    }
};

TEST_F(TerrainAtlasTest, MapShapeChecks)
{
    // The limits are 3 and 64 quadrants of 64 samples: 192 and 4096 pass, while 128 and 4160, one
    // quadrant less and more, do not. 200 is 3 x 64 + 8, and 192 x 256 fails only for not being
    // square, as both sides are good by themselves.
    struct Case {
        int x, y;
        bool good;
        const char* log;
    } cases[] = {
        {192, 192, true, ""},
        {4096, 4096, true, ""},
        {128, 128, false, "ERROR: map is too small:128"},
        {4160, 4160, false, "ERROR: map is too big:4160"},
        {200, 200, false, "ERROR: map is not a multiple of quadrant size: 200:64"},
        {192, 256, false, "ERROR: map is not square."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        mLog.clear();
        EXPECT_EQ(TerrainAtlas::CheckMapShape(c.x, c.y), c.good);
        // Comparing the whole log demands exactly one message, so a shape that fails must be
        // reported once and not by several checks.
        if (c.good)
            EXPECT_TRUE(mLog.empty());
        else
            EXPECT_EQ(mLog, std::vector<std::string>{c.log});
    }
}

TEST_F(TerrainAtlasTest, ANonSquareFileIsRefusedAndReleased)
{
    TerrainAtlas atlas;
    // Init reports failure as 1. The file itself is well formed with 3 x 4 quadrants, so it is the
    // shape check that turns it down.
    EXPECT_EQ(atlas.Init(Map(3, 4).c_str()), 1);
    EXPECT_TRUE(Logged("ERROR: map is not square."));
    EXPECT_FALSE(Logged("atlas is initialized"));
    EXPECT_FALSE(atlas.IsInitialized());
    EXPECT_EQ(atlas.GetQuadrantFile(), nullptr);
    // The refusal comes after the file was opened, so the mapping has to be given back as well as
    // the pointer cleared.
    EXPECT_FALSE(AnythingMapped());
    const uint8_t* records[9] = {};
    uint8_t flags[9] = {};
    // Update on an atlas without a map must return false and not reach for records.
    EXPECT_FALSE(atlas.Update(Vector3(1500, 1500, 0), records, flags));
}

TEST_F(TerrainAtlasTest, PathsOutsideTheDataTreeAreRefused)
{
    // The file exists, so the paths below that point near it are turned down for their form and
    // not because nothing is there.
    Map(3, 3);
    // One path for each form: a leading parent step, a parent step further in, a root with either
    // slash, a drive letter, an empty path and a wildcard.
    const char* refused[] = {"..\\terrain\\map.tgf", ".\\terrain\\..\\..\\map.tgf", "\\terrain\\map.tgf",
                             "/tmp/map.tgf",         "C:\\terrain\\map.tgf",        "",
                             ".\\terrain\\*.tgf"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        mLog.clear();
        TerrainAtlas atlas;
        EXPECT_EQ(atlas.Init(path), 1);
        EXPECT_TRUE(Logged("ERROR: terrain path refused: "));
        // The path has to be judged before any file is touched, so no opening message may appear.
        EXPECT_FALSE(Logged("opening memory mapped file"));
    }
    TerrainAtlas atlas;
    EXPECT_EQ(atlas.Init(nullptr), 1);
    EXPECT_EQ(atlas.Init(".\\terrain\\missing.tgf"), 1);
    // The message shows the path with its backslashes already turned into forward slashes.
    EXPECT_TRUE(Logged("ERROR: no terrain file ./terrain/missing.tgf"));
    // The same atlas has just failed twice; a failed Init must leave it able to load a good file.
    EXPECT_EQ(atlas.Init(".\\terrain\\map.tgf"), 0);
}

TEST_F(TerrainAtlasTest, ACameraAtTheCornerCachesTheCornerBlock)
{
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(Map(5, 5).c_str()), 0);
    EXPECT_TRUE(Logged("atlas is initialized"));
    EXPECT_EQ(atlas.GetWorldSize(), 5120);
    EXPECT_EQ(atlas.GetQuadrantsPerSide(), 5);
    const uint8_t* records[9] = {};
    uint8_t flags[9] = {};
    // The camera stands in quadrant (0, 0), but a block centred there would reach to -1. The
    // centre is moved to (1, 1), so the nine slots cover 0 to 2 on both axes.
    EXPECT_TRUE(atlas.Update(Vector3(0, 0, 0), records, flags));
    int a = -1;
    int b = -1;
    atlas.GetCameraQuadrant(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 1));
    std::set<std::pair<int, int>> expected;
    for (int qa = 0; qa < 3; ++qa)
        for (int qb = 0; qb < 3; ++qb)
            expected.insert({qa, qb});
    EXPECT_EQ(Cached(atlas), expected);
    for (int slot = 0; slot < 9; ++slot) {
        // The cache was empty before this first Update, so every slot counts as new.
        EXPECT_EQ(flags[slot], 1);
        int qa = 0;
        int qb = 0;
        atlas.GetSlotQuadrant(slot, qa, qb);
        // The array holds the file's own record pointers, compared by address and not by content.
        EXPECT_EQ(records[slot], atlas.GetQuadrantFile()->GetRecord(qa, qb));
    }
    // Quadrant (3, 0) is on the map but outside the block; the two lookups after it lie off the
    // map and must give -1 rather than index past a table.
    EXPECT_FALSE(atlas.IsCached(3, 0));
    EXPECT_EQ(atlas.GetSlot(-1, 0), -1);
    EXPECT_EQ(atlas.GetSlot(5, 0), -1);
    // Staying put loads nothing.
    EXPECT_FALSE(atlas.Update(Vector3(1100, 1900, 0), records, flags));
    // The flags of the Update before were all 1, so a call that loads nothing still has to clear
    // them.
    for (uint8_t flag : flags)
        EXPECT_EQ(flag, 0);
}

TEST_F(TerrainAtlasTest, AtEveryEdgeAndCornerTheNineSlotsHoldQuadrantsOfTheMap)
{
    // 3 is the smallest side, where (1, 1) is the only centre possible, and 64 the largest, where
    // centres run from 1 to 62.
    for (int side : {3, 64}) {
        SCOPED_TRACE(testing::Message() << side << " quadrants a side");
        TerrainAtlas atlas;
        ASSERT_EQ(atlas.Init(SparseMap(side, "edges.tgf").c_str()), 0);
        const float world = float(atlas.GetWorldSize());
        const int last = side - 1;
        // Along one axis: a coordinate and the centre of the block cached around it.
        struct Axis {
            float coordinate;
            int centre;
        } axes[] = {
            {0.0f, 1},
            {world * 0.5f, std::min(std::max(side / 2, 1), last - 1)},
            {world - 1024.0f, last - 1}, // the camera bound: the last quadrant
            {world - 1.0f, last - 1},
            {world, last - 1},
            {1e9f, last - 1},
        };
        const uint8_t* records[9] = {};
        uint8_t flags[9] = {};
        // Each point from the one before, so that slots are freed near the edges as well.
        for (const Axis& x : axes) {
            for (const Axis& y : axes) {
                SCOPED_TRACE(testing::Message() << "at " << x.coordinate << ", " << y.coordinate);
                // The result is not checked, because neighbouring points often share a block and
                // then nothing loads. With 64 a side, going from 0 to the middle moves the centre
                // from 1 to 32 and replaces all nine quadrants.
                atlas.Update(Vector3(x.coordinate, y.coordinate, 0), records, flags);
                const std::set<std::pair<int, int>> cached = Cached(atlas);
                EXPECT_EQ(cached, Block(x.centre, y.centre));
                for (const auto& [a, b] : cached) {
                    EXPECT_TRUE(a >= 0 && a <= last && b >= 0 && b <= last) << a << ", " << b;
                    EXPECT_EQ(records[atlas.GetSlot(a, b)], atlas.GetQuadrantFile()->GetRecord(a, b));
                }
            }
        }
    }
}

TEST_F(TerrainAtlasTest, MovingOneQuadrantReloadsOneColumn)
{
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(Map(5, 5).c_str()), 0);
    const uint8_t* records[9] = {};
    uint8_t flags[9] = {};
    // 1500 / 1024 is 1 and 2500 / 1024 is 2, so the block covers a from 0 to 2 and b from 1 to 3.
    // Both centres used in this test are away from the edges, so no clamping hides the move.
    ASSERT_TRUE(atlas.Update(Vector3(1500, 2500, 0), records, flags));
    std::set<int> leftColumnSlots;
    for (int qb = 1; qb <= 3; ++qb)
        leftColumnSlots.insert(atlas.GetSlot(0, qb));

    ASSERT_TRUE(atlas.Update(Vector3(2600, 2500, 0), records, flags));
    std::set<std::pair<int, int>> expected;
    for (int qa = 1; qa <= 3; ++qa)
        for (int qb = 1; qb <= 3; ++qb)
            expected.insert({qa, qb});
    EXPECT_EQ(Cached(atlas), expected);
    int newCount = 0;
    for (int slot = 0; slot < 9; ++slot) {
        int qa = 0;
        int qb = 0;
        atlas.GetSlotQuadrant(slot, qa, qb);
        SCOPED_TRACE(testing::Message() << "slot " << slot << " holds " << qa << ", " << qb);
        // The three freed slots take the new column, flagged; the six others are not.
        EXPECT_EQ(flags[slot], qa == 3 ? 1 : 0);
        // Slots are reused in place: the new column a = 3 must land exactly in the slots that
        // column a = 0 gave up, and the other six must not move.
        EXPECT_EQ(leftColumnSlots.count(slot) != 0, qa == 3);
        EXPECT_EQ(records[slot], atlas.GetQuadrantFile()->GetRecord(qa, qb));
        newCount += flags[slot];
    }
    EXPECT_EQ(newCount, 3);
}

TEST_F(TerrainAtlasTest, HeightsAreClampedToTheWorld)
{
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(Map(3, 3).c_str()), 0);
    const QuadrantFile& file = *atlas.GetQuadrantFile();
    // The point lies in quadrant (1, 2), whose byte is 1 + 128 + 1 = 130; each step of the byte is
    // 2 units high, giving 260.
    EXPECT_EQ(atlas.GetHeight(Vector3(1500, 2500, 0)), 2.0f * float(1 + 2 * 64 + 1));
    EXPECT_EQ(atlas.GetHeight(Vector3(-100, 99999, 0)), file.GetHeight(0, 3072));
    // Held to (3072, 0), the point falls in the last quadrant of the first row: byte 1 + 0 + 2 =
    // 3, height 6.
    EXPECT_EQ(atlas.GetHeight(Vector3(99999, -5, 0)), 2.0f * 3.0f);
    Vector3 normal;
    // (700, 700) is well inside the flat quadrant (0, 0), so no step between quadrants tilts the
    // normal.
    atlas.GetNormal(Vector3(700, 700, 0), normal);
    EXPECT_EQ(normal, Vector3(0, 0, 1));
}

TEST_F(TerrainAtlasTest, GroundTypesUseTheMapsOwnSide)
{
    // A 4 x 4 map over a 192-sample terrain (whose own ground-type side would be 96): rows
    // stored from the highest y down.
    const std::vector<uint8_t> types = {
        1,  2,  3,  4,  // cy = 3
        5,  6,  7,  8,  // cy = 2
        9,  10, 11, 0,  // cy = 1
        13, 14, 15, 16, // cy = 0
    };
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(Map(3, 3).c_str(), types, 4), 0);
    // Cells are 32 units wide, and a cell past the map's side is held to the last one. (40, 0) is
    // cell (1, 0), stored 14, answer 13; (3000, 0) is cell 93, held to 3, stored 16, answer 15.
    // The answer is the stored byte less one, so a 0 wraps to 255.
    struct Case {
        float x, y;
        uint8_t type;
    } cases[] = {
        {0, 0, 12},      {40, 0, 13},    {127, 127, 3}, {100, 40, 255}, // a stored 0 is no type
        {3000, 3000, 3}, {-50, -50, 12}, {0, 3000, 0},  {3000, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(atlas.GetGroundType(Vector3(c.x, c.y, 0)), c.type);
    }

    // Without a map every answer is 0; a map that does not match its side is refused.
    ASSERT_EQ(atlas.Init(Map(3, 3).c_str()), 0);
    // This atlas had a ground-type map a moment ago; loading without one must drop it, or this
    // point would still answer 9.
    EXPECT_EQ(atlas.GetGroundType(Vector3(40, 40, 0)), 0);
    // A side of 96 would need 96 x 96 = 9216 bytes, and 16 are given. The side of 0 further down
    // is refused too.
    EXPECT_EQ(atlas.Init(Map(3, 3).c_str(), types, 96), 1);
    EXPECT_TRUE(Logged("ERROR: ground-type map of 16 bytes does not match its side 96"));
    EXPECT_EQ(atlas.Init(Map(3, 3).c_str(), types, 0), 1);
}

TEST_F(TerrainAtlasTest, CellIndexIsTheQuadrantAlongOneAxis)
{
    TerrainAtlas atlas;
    // Before a map is loaded there is no side to work with, and the answer is 0.
    EXPECT_EQ(atlas.CellIndex(5000.0f), 0);
    ASSERT_EQ(atlas.Init(Map(3, 3).c_str()), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Coordinates past the far edge wrap round instead of stopping at the last quadrant: 3072 is
    // quadrant 3 and gives 0, 4100 is quadrant 4 and gives 1. Negative and not-a-number input
    // gives 0, and even 1e30 stays within 0 to 2.
    struct Case {
        float coordinate;
        int16_t index;
    } cases[] = {{0, 0}, {1023.9f, 0}, {1024, 1}, {2500, 2}, {3072, 0}, {4100, 1}, {-700, 0}, {nan, 0}, {1e30f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        EXPECT_EQ(atlas.CellIndex(c.coordinate), c.index);
    }
}

TEST_F(TerrainAtlasTest, ReinitialisingEmptiesTheCache)
{
    TerrainAtlas atlas;
    ASSERT_EQ(atlas.Init(Map(5, 5, "big.tgf").c_str()), 0);
    const uint8_t* records[9] = {};
    uint8_t flags[9] = {};
    // The far corner: the block keeps to the map.
    ASSERT_TRUE(atlas.Update(Vector3(5120, 5120, 0), records, flags));
    EXPECT_EQ(Cached(atlas), Block(3, 3));
    ASSERT_EQ(atlas.Init(Map(3, 3, "small.tgf").c_str()), 0);
    // Quadrant (2, 2) exists in both maps. If it stayed cached, its record pointer would still
    // lead into the file just released.
    EXPECT_TRUE(Cached(atlas).empty());
    EXPECT_TRUE(atlas.Update(Vector3(1500, 1500, 0), records, flags));
    for (uint8_t flag : flags)
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(Cached(atlas).size(), 9u);
    // A failed load leaves nothing cached and nothing open.
    EXPECT_EQ(atlas.Init(".\\terrain\\missing.tgf"), 1);
    EXPECT_TRUE(Cached(atlas).empty());
    EXPECT_FALSE(AnythingMapped());
}

TEST_F(TerrainAtlasTest, TheTerrainsSetsAreTheQuadrantFilesAirThenLand)
{
    TerrainEngine terrain;
    EXPECT_EQ(terrain.GetAirContainment().GetPolygonCount(), 0);
    // Without an atlas the call still returns a set that can be written to, but what is added must
    // not turn up in the next call.
    terrain.GetLandContainment().AddPolygon(quadrantwriter::Square(0, 0, 10, 10));
    EXPECT_EQ(terrain.GetLandContainment().GetPolygonCount(), 0);

    // The terrain takes ownership of an atlas that is not loaded yet. Its sets are looked up at
    // each call, so the Init that follows is enough to make them appear.
    terrain.AdoptAtlas(std::make_unique<TerrainAtlas>());
    ASSERT_EQ(terrain.GetAtlas()->Init(Map(3, 3).c_str()), 0);
    EXPECT_EQ(terrain.GetAirContainment().GetPolygonCount(), 1);
    EXPECT_EQ(terrain.GetAirContainment().GetPolygon(0).GetPoint(0).x, 100.0f);
    EXPECT_EQ(terrain.GetLandContainment().GetPolygonCount(), 2);
    // Comparing addresses shows that the terrain hands out the file's own set and not a copy.
    EXPECT_EQ(&terrain.GetLandContainment(), &terrain.GetAtlas()->GetQuadrantFile()->GetLandContainment());

    // The failed load releases the quadrant file, so the terrain has to go back to empty sets.
    // References taken from it earlier must not be used after this.
    EXPECT_EQ(terrain.GetAtlas()->Init(".\\terrain\\missing.tgf"), 1);
    EXPECT_EQ(terrain.GetAirContainment().GetPolygonCount(), 0);
    EXPECT_EQ(terrain.GetLandContainment().GetPolygonCount(), 0);
}

} // namespace
