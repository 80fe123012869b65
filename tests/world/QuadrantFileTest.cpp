// The quadrant file on tools-written files: header and size checks, the arrays, sampling and clamping.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/QuadrantFile.h"

namespace {

using quadrantwriter::Options;
using quadrantwriter::Patch;

// Offset of the first byte after the records in a 3 x 3 file: a 124-byte header and nine records
// of 60604 bytes, 545560 in all. The cut-file cases count from here, so it must change together
// with the header or record size.
constexpr size_t kRecords3x3 = 124 + 9 * 60604;

class QuadrantFileTest : public TerrainFolderTest {
protected:
    // A legal-area set of one region with a hole, so the arrays carry real polygons and records.
    static Options WithLegalAreas(Options options)
    {
        // Air gets an outline and one hole, two polygons, starting at 100; land gets an outline
        // alone, starting at 200. The unequal counts and corners let a test notice when the two
        // sets are swapped.
        options.air = quadrantwriter::RegionWithHoles(3072.0f, 100.0f, {{1000, 1000, 1200, 1200}});
        options.land = quadrantwriter::RegionWithHoles(3072.0f, 200.0f, {});
        return options;
    }
};

TEST_F(QuadrantFileTest, EveryBadHeaderFieldIsLoggedAndRefused)
{
    // perRow and rows shape the file that is written, while words replaces single header words by
    // index: 0 is the quadrants per row, 1 the rows, 2 the quadrant size, 3 the record size and 4
    // the version as float bits. A header can so claim 65 rows or -1 quadrants without a file of
    // that shape.
    struct Case {
        const char* name;
        int perRow;
        int rows;
        std::map<int, uint32_t> words;
        std::vector<std::string> logs;
    } cases[] = {
        {"quadrant size", 3, 3, {{2, 32}}, {"quadrant size has changed since this file was created"}},
        {"record size", 3, 3, {{3, 60000}}, {"quadrant format has changed since this file was created"}},
        {"version and record size",
         3,
         3,
         {{3, 60000}, {4, std::bit_cast<uint32_t>(1.3f)}},
         {"quadrant format has changed since this file was created", "this file was created from version number 1.3"}},
        {"two per row", 2, 3, {}, {" this file has 2 quadrants per row "}},
        {"negative per row", 3, 3, {{0, uint32_t(-1)}}, {" this file has -1 quadrants per row "}},
        {"65 rows", 3, 3, {{1, 65}}, {" this file has 65 rows"}},
        {"two rows", 3, 2, {}, {" this file has 2 rows"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message logged by an earlier case could satisfy the check for this one.
        mLog.clear();
        Options options;
        options.quadrantsPerRow = c.perRow;
        options.rows = c.rows;
        options.headerWords = c.words;
        const std::string path = WriteTerrain("bad.tgf", options);
        QuadrantFile file;
        EXPECT_FALSE(file.Open(path.c_str()));
        // The case with both a wrong record size and a wrong version expects two messages, so Open
        // has to go on checking after the first bad field.
        for (const std::string& log : c.logs)
            EXPECT_TRUE(Logged(log)) << log;
        EXPECT_FALSE(Logged("...file initialized"));
        EXPECT_FALSE(file.IsOpen());
        // A refused file answers null here, although GetRecord clamps its indices to the map once
        // a file is open.
        EXPECT_EQ(file.GetRecord(0, 0), nullptr);
        EXPECT_FALSE(AnythingMapped());
    }
}

TEST_F(QuadrantFileTest, ShortFilesAndOverrunsAreRefusedWithoutAMapping)
{
    const std::vector<uint8_t> whole = quadrantwriter::Write(WithLegalAreas(Options{}));
    // Four bytes sit between the last record and the air set, so keeping 40 more than this cuts
    // inside that set.
    const size_t setsStart = kRecords3x3 + 4;
    struct Case {
        // The number of leading bytes left in the file. With no water patches the tail is nine
        // zero counts of four bytes, 36 in all. Dropping 37 therefore takes the last byte of the
        // land set, dropping 34 leaves two bytes of quadrant 0's count, and dropping 1 spoils the
        // count of quadrant 8.
        size_t keep;
        const char* log;
    } cases[] = {
        {0, "*** error opening file: "},
        {100, "too few for its header"},
        {124, "too few for its 9 records"},
        {kRecords3x3 - 1, "too few for its 9 records"},
        {kRecords3x3, "ends before its legal areas"},
        {setsStart + 40, "the air legal areas cannot be read"},
        {whole.size() - 37, "the land legal areas cannot be read"},
        {whole.size() - 34, "the water patches of quadrant 0 cannot be read"},
        {whole.size() - 1, "the water patches of quadrant 8 cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        mLog.clear();
        const std::string path =
            WriteTerrainBytes("cut.tgf", std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.keep)));
        QuadrantFile file;
        EXPECT_FALSE(file.Open(path.c_str()));
        EXPECT_TRUE(Logged(c.log)) << c.log;
        EXPECT_FALSE(file.IsOpen());
        // In the last three cases the air set had already been read in full, so a later failure
        // has to throw it away again.
        EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 0);
        EXPECT_FALSE(AnythingMapped());
    }
    // The uncut bytes do open, which ties the refusals above to the cut and not to the data.
    QuadrantFile file;
    EXPECT_TRUE(file.Open(WriteTerrainBytes("whole.tgf", whole).c_str()));
    EXPECT_TRUE(Logged("...file initialized"));
    // Held in memory: nothing of the file stays mapped.
    EXPECT_FALSE(AnythingMapped());
    file.Close(true);
    EXPECT_FALSE(AnythingMapped());
}

TEST_F(QuadrantFileTest, AFileThatCannotBeReadWholeIsRefusedAndNothingIsHeld)
{
    const std::string path = WriteTerrain("read.tgf", WithLegalAreas(Options{}));
    // The header, a record half way, the arrays: each read in turn fails.
    struct Case {
        // The number of ReadFile calls that succeed before one fails. Open reads the header, then
        // one record per call, then the rest: after 5 good reads the header and records 0 to 3 are
        // in and record 4 fails, and after 10 the nine records are in and the arrays fail.
        int skip;
        const char* log;
    } cases[] = {
        {0, "the header cannot be read"},
        {5, "record 4 cannot be read"},
        {10, "the bytes after the records cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        mLog.clear();
        // Set just before Open and cleared right after it, so that no other read in the test meets
        // the failure.
        platform::InjectFailure("ReadFile", -1, c.skip);
        QuadrantFile file;
        EXPECT_FALSE(file.Open(path.c_str()));
        platform::ClearInjectedFailures();
        EXPECT_TRUE(Logged(c.log));
        EXPECT_FALSE(Logged("...file initialized"));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetRecord(0, 0), nullptr);
        EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 0);
        // With no records held, a height query answers 0 instead of reaching for a record.
        EXPECT_EQ(file.GetHeight(1500.0f, 1500.0f), 0.0f);
    }
}

TEST_F(QuadrantFileTest, WhatWasReadOutlivesTheFile)
{
    Options options = WithLegalAreas(Options{});
    // column and row count samples over the whole map, 64 to a quadrant, and the sum wraps to a
    // byte.
    options.heights = [](int column, int row) { return uint8_t((column * 7 + row * 3) & 0xFF); };
    options.waterLevel = 12.0f;
    options.patches.resize(9);
    options.patches[2] = {{2500.0f, 100.0f, 1}};
    const std::string path = WriteTerrain("gone.tgf", options);
    QuadrantFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    // Taken while the file still has its bytes, to compare with the same query after the cut.
    const float before = file.GetHeight(2100.0f, 1300.0f);
    const Vector2 origin = QuadrantRecord(file.GetRecord(2, 1)).GetOrigin();
    ASSERT_EQ(origin.x, 2048.0f);
    // Cut to nothing under the open file.
    std::filesystem::resize_file(mFolder / "terrain" / "gone.tgf", 0);
    EXPECT_EQ(file.GetHeight(2100.0f, 1300.0f), before);
    EXPECT_EQ(QuadrantRecord(file.GetRecord(2, 1)).GetOrigin().y, 1024.0f);
    // Sample 64 of quadrant 2 is map sample 2 x 64 + 64 = 192 on both axes. 192 x 7 + 192 x 3 =
    // 1920, which leaves 128 in a byte.
    EXPECT_EQ(QuadrantRecord(file.GetRecord(2, 2)).GetHeightByte(64, 64), uint8_t((192 * 7 + 192 * 3) & 0xFF));
    EXPECT_EQ(file.GetWaterLevel(), 12.0f);
    ASSERT_NE(file.GetWaterPatches(2), nullptr);
    EXPECT_EQ(file.GetWaterPatches(2)->Get(0).x, 2500.0f);
    EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 2);
}

TEST_F(QuadrantFileTest, PatchCountsBeyondTheFileAreRefused)
{
    const std::vector<uint8_t> whole = quadrantwriter::Write(Options{});
    // The last list's count (0) is the file's last four bytes.
    for (uint32_t count : {2u, 0x7FFFFFFFu, 0x1C71C71Du}) {
        // A patch takes 9 bytes: two floats and a band byte. A count of 2 needs 18 where 9 follow.
        // 0x1C71C71D is 477218589, and nine times that is 4294967301, or 5 when cut to 32 bits,
        // which would seem to fit; the size check must therefore not wrap at 32 bits.
        SCOPED_TRACE(count);
        mLog.clear();
        std::vector<uint8_t> bytes(whole.begin(), whole.end() - 4);
        // Low byte first, the order in which the file keeps its counts.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(count >> shift));
        bytes.insert(bytes.end(), 9, 0); // room for one patch only
        QuadrantFile file;
        EXPECT_FALSE(file.Open(WriteTerrainBytes("patches.tgf", bytes).c_str()));
        EXPECT_TRUE(Logged("patches do not fit in 9 bytes"));
        EXPECT_FALSE(AnythingMapped());
    }
}

TEST_F(QuadrantFileTest, ArraysAfterTheRecordsAreRead)
{
    Options options = WithLegalAreas(Options{});
    options.waterLevel = 36.5f;
    options.patches.resize(9);
    // With lists for quadrants 4 and 8 alone, the reader has to step over each empty count and
    // still land exactly on the next filled list.
    options.patches[4] = {{1500.0f, 1600.0f, 2}, {1700.0f, 1800.0f, 0}};
    options.patches[8] = {{2500.0f, 2600.0f, 1}};
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("arrays.tgf", options).c_str()));
    EXPECT_EQ(file.GetWaterLevel(), 36.5f);
    EXPECT_EQ(file.GetWorldSize(), 3072.0f);
    // Air first, land second.
    EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 2);
    EXPECT_EQ(file.GetLandContainment().GetPolygonCount(), 1);
    EXPECT_EQ(file.GetLandContainment().GetPolygon(0).GetPoint(0).x, 200.0f);
    // The path graph has to come through the file too, not just the polygon's points.
    EXPECT_GT(file.GetAirContainment().GetPolygon(file.GetAirContainment().GetRegion(0)).GetNodeCount(), 0);
    ASSERT_NE(file.GetWaterPatches(4), nullptr);
    ASSERT_EQ(file.GetWaterPatches(4)->GetCount(), 2);
    EXPECT_EQ(file.GetWaterPatches(4)->Get(1).x, 1700.0f);
    EXPECT_EQ(file.GetWaterPatches(4)->Get(0).band, 2);
    EXPECT_EQ(file.GetWaterPatches(8)->Get(0).y, 2600.0f);
    // A quadrant without patches has an empty list, while an index outside 0 to 8 gives null, so a
    // caller with an unchecked index must test the pointer first.
    EXPECT_EQ(file.GetWaterPatches(0)->GetCount(), 0);
    EXPECT_EQ(file.GetWaterPatches(-1), nullptr);
    EXPECT_EQ(file.GetWaterPatches(9), nullptr);
    // Close(false) drops the patches and keeps the legal areas; Close(true) drops those as well.
    // The order matters here, as after Close(true) nothing would be left to show the difference.
    file.Close(false);
    EXPECT_EQ(file.GetWaterPatches(4), nullptr);
    EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 2);
    file.Close(true);
    EXPECT_EQ(file.GetAirContainment().GetPolygonCount(), 0);
}

TEST_F(QuadrantFileTest, PatchesOutsideTheThreeBandsAreDroppedAndLoggedOnce)
{
    Options options;
    options.patches.resize(9);
    // Bands 3 and 255 go, while 0 and 2 stay in file order, so the third patch written becomes
    // entry 1.
    options.patches[0] = {{1.0f, 1.0f, 0}, {2.0f, 2.0f, 3}, {3.0f, 3.0f, 2}, {4.0f, 4.0f, 255}};
    // The band of the second patch is valid, so its coordinate alone gets it dropped.
    options.patches[5] = {{5.0f, 5.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 5.0f, 1}};
    options.bandThree = true;
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("bands.tgf", options).c_str()));
    const WaterPatchList* first = file.GetWaterPatches(0);
    ASSERT_EQ(first->GetCount(), 2);
    EXPECT_EQ(first->Get(0).x, 1.0f);
    EXPECT_EQ(first->Get(1).band, 2);
    EXPECT_EQ(file.GetWaterPatches(5)->GetCount(), 1);
    EXPECT_EQ(CountLogged("band other than 0, 1 or 2 dropped"), 1);
    EXPECT_EQ(CountLogged("not a number dropped"), 1);
}

TEST_F(QuadrantFileTest, AnEdgeTargetPastTheNodesRefusesTheWholeFile)
{
    Options options = WithLegalAreas(Options{});
    // A bad edge is not dropped the way a bad water patch is: its set fails to read, and the file
    // with it.
    options.badEdgeTarget = true;
    QuadrantFile file;
    EXPECT_FALSE(file.Open(WriteTerrain("edge.tgf", options).c_str()));
    EXPECT_TRUE(Logged("edge target out of range"));
    EXPECT_TRUE(Logged("the land legal areas cannot be read"));
    EXPECT_FALSE(AnythingMapped());
}

TEST_F(QuadrantFileTest, FlatBytesOfTenGiveHeightTwentyAndAnUprightNormal)
{
    Options options;
    // A height is twice its byte, so 10 gives 20.
    options.heights = quadrantwriter::Flat(10);
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("flat.tgf", options).c_str()));
    // Besides points inside the map, the list has its far corner at 3072, where no further
    // quadrant begins, and a point off the map on both axes, which is clamped to the edge.
    const float points[][2] = {{0, 0}, {16, 16}, {31.9f, 0.1f}, {1500, 1700}, {3071, 3071}, {3072, 3072}, {-50, 9999}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        EXPECT_EQ(file.GetHeight(p[0], p[1]), 20.0f);
        Vector3 normal;
        file.GetNormal(p[0], p[1], normal);
        EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 1.0f));
    }
}

TEST_F(QuadrantFileTest, SlopedCellUsesItsEvenSamplesAndTheRightTriangle)
{
    // One 32-unit cell at samples (2..4, 4..6) of quadrant (1, 0) with corners 10, 20, 40, 30;
    // every other sample, the odd ones inside the cell too, is 100.
    Options options;
    // Quadrant (1, 0) begins at map column 64, so c is the column within it. Rows need no shift,
    // because the quadrant is in row 0.
    options.heights = [](int column, int row) -> uint8_t {
        const int c = column - 64;
        if (c == 2 && row == 4)
            return 10;
        if (c == 4 && row == 4)
            return 20;
        if (c == 4 && row == 6)
            return 40;
        if (c == 2 && row == 6)
            return 30;
        return 100;
    };
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("slope.tgf", options).c_str()));
    // Samples are 16 units apart (1024 / 64), so column 2 lies 32 units into the quadrant and row
    // 4 lies at 64.
    const float x0 = 1024.0f + 32.0f;
    const float y0 = 64.0f;
    // Heights 20, 40, 80, 60 at (0, 0), (32, 0), (32, 32), (0, 32) of the cell.
    struct Case {
        // Offsets within the cell. At (16, 8) the height is 20 + 0.625 x 16 + 1.25 x 8 = 40. At
        // (20, 8), reading the odd column at 16 would bring in its byte of 100, a height of 200,
        // and miss 42.5 by far.
        float lx, ly, height;
    } cases[] = {
        {16, 8, 40.0f},  // below the diagonal: 20 + 0.625 lx + 1.25 ly
        {20, 8, 42.5f},  // an odd sample column still reads the even cell
        {8, 16, 45.0f},  // above it: 20 + 0.625 lx + 1.25 ly on the other plane
        {16, 16, 50.0f}, // on it
        {0, 0, 20.0f},   {31, 1, 20.0f + 0.625f * 31 + 1.25f * 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lx << ", " << c.ly);
        EXPECT_FLOAT_EQ(file.GetHeight(x0 + c.lx, y0 + c.ly), c.height);
    }
    // The normal uses the samples themselves: below the diagonal of sample (2, 4) the slope
    // runs from byte 10 to 100 along x and is level along y.
    Vector3 normal;
    file.GetNormal(x0 + 8.0f, y0 + 4.0f, normal);
    // The 90 bytes between two samples are 180 units of height over 16 units of ground. The cross
    // product of the edges (16, 0, 180) and (0, 16, 0) is (-2880, 0, 256), and dividing by its
    // length gives the unit normal.
    const float length = std::sqrt(2880.0f * 2880.0f + 256.0f * 256.0f);
    EXPECT_FLOAT_EQ(normal.x, -2880.0f / length);
    EXPECT_FLOAT_EQ(normal.y, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 256.0f / length);
    // Above it (ly >= lx), from byte 10 to 100 along y.
    file.GetNormal(x0 + 4.0f, y0 + 4.0f, normal);
    // The point (4, 4) lies on the diagonal itself, which counts as the upper triangle. The rise
    // there runs along y, so the same -2880 moves to the other axis.
    EXPECT_FLOAT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, -2880.0f / length);
}

TEST_F(QuadrantFileTest, SamplingClampsEachAxisByItsOwnCount)
{
    // 3 quadrants per row and 4 rows: quadrant (a, b) is flat at 10 + 10 (b x 3 + a).
    Options options;
    options.rows = 4;
    // The far border samples, column 192 and row 256, would give quadrants 3 and 4, which do not
    // exist, so they take the value of the last one. The largest byte is 10 + 10 x 11 = 120, which
    // fits.
    options.heights = [](int column, int row) {
        const int a = std::min(column / 64, 2);
        const int b = std::min(row / 64, 3);
        return uint8_t(10 + 10 * (b * 3 + a));
    };
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("tall.tgf", options).c_str()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        // The quadrant expected to answer. With 3 across and 4 rows, a y of 9000 must reach row 3;
        // clamping it by the per-row count would stop at 2. A coordinate that is not finite goes
        // to quadrant 0 on its own axis, so plus infinity gives 0 where 9000 gives 2.
        int a, b;
    } cases[] = {
        {3072.0f, 100.0f, 2, 0}, // the map's right edge: quadrant 2, not the next row's first
        {9000.0f, 100.0f, 2, 0}, {100.0f, 9000.0f, 0, 3}, {-5.0f, 4095.0f, 0, 3},
        {nan, 2000.0f, 0, 1},    {inf, -inf, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Quadrant (0, 1) holds byte 10 + 10 x 3 = 40, so the point (nan, 2000) expects 80.
        EXPECT_EQ(file.GetHeight(c.x, c.y), 2.0f * float(10 + 10 * (c.b * 3 + c.a)));
        Vector3 normal;
        file.GetNormal(c.x, c.y, normal);
        EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 1.0f));
    }
    struct RecordCase {
        // Record indices clamp on each axis too. Without that, (5, 0) would run on to index 0 x 3
        // + 5 = 5, which is quadrant (2, 1), and (3, 3) to index 12, past the last of the twelve
        // records.
        int a, b, originA, originB;
    } records[] = {{-5, 70, 0, 3}, {5, 0, 2, 0}, {1, 2, 1, 2}, {3, 3, 2, 3}};
    for (const RecordCase& r : records) {
        const QuadrantRecord record(file.GetRecord(r.a, r.b));
        ASSERT_TRUE(record.IsValid());
        EXPECT_EQ(record.GetOrigin().x, 1024.0f * r.originA);
        EXPECT_EQ(record.GetOrigin().y, 1024.0f * r.originB);
    }
}

TEST_F(QuadrantFileTest, NeighbouringRecordsShareTheirBorderSamples)
{
    Options options;
    // One column changes the byte by 7 and one row by 3, so a read that is off by one sample does
    // not match.
    options.heights = [](int column, int row) { return uint8_t((column * 7 + row * 3) & 0xFF); };
    QuadrantFile file;
    ASSERT_TRUE(file.Open(WriteTerrain("borders.tgf", options).c_str()));
    const QuadrantRecord left(file.GetRecord(0, 1));
    const QuadrantRecord right(file.GetRecord(1, 1));
    const QuadrantRecord above(file.GetRecord(0, 2));
    // A record has 65 samples a side, so the loop includes 64. Sample 64 of quadrant 0 and sample
    // 0 of quadrant 1 are both map column 64.
    for (int k = 0; k <= 64; ++k) {
        EXPECT_EQ(left.GetHeightByte(64, k), right.GetHeightByte(0, k));
        EXPECT_EQ(left.GetHeightByte(k, 64), above.GetHeightByte(k, 0));
    }
}

} // namespace
