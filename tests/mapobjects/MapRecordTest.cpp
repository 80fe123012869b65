// World-file records of the map objects and the scenario markers, written by the tools.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mapobjects/Forest.h"
#include "mapobjects/KeyPath.h"
#include "mapobjects/KeyPoint.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "mapobjects/MultiplayerPlacementRadius.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Swamp.h"
#include "mapobjects/TextPoint.h"
#include "tests/mapobjects/MapObjectWorld.h"
#include "world/KAZFile.h"

namespace {

using Writer = WorldFileWriter;

// Joins a base record to the bytes of one class. The record comes by value, so the caller's base
// is left as it was. The base has to suit the class that reads it: forests, roads and junctions
// start from VisibleRecord here, the other classes from PlainRecord.
WorldRecord With(WorldRecord record, const std::string& tail)
{
    record.mTail = tail;
    return record;
}

// Adds nothing to the fixture but a suite name. Every test starts with a fresh terrain and object
// manager and with WorldExtent at 3072, the height the expected y values are turned over against.
class MapRecordTest : public MapObjectTest {};

// Read calls LoadFromKAZ and nothing after it, so the turned y values checked here come from the
// record readers themselves. An object's own mPosition is turned later, by the object loader,
// which is why the placement circle has a test of its own below.
TEST_F(MapRecordTest, EveryRecordTurnsItsYOverAndFailsWhenCut)
{
    const float e = kExtent;
    const std::vector<RecordPoint> two = {{300, 400}, {500, 400}};

    // The record's position is the first outline point and the tail's points follow it. The
    // outline is kept in units of 50: file point (100, 200) becomes (100 / 50, (3072 - 200) / 50)
    // = (2, 57.44).
    const WorldRecord forest = With(Writer::VisibleRecord(100, 200), Writer::ForestTail(two));
    auto f = Read<Forest>(forest);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetOutline().GetPoint(0), Vector2(2.0f, (e - 200) / 50.0f));
    EXPECT_EQ(f->GetOutline().GetPoint(1), Vector2(6.0f, (e - 400) / 50.0f));
    ExpectCutsFail<Forest>(forest, "forest");

    const WorldRecord road = With(Writer::VisibleRecord(100, 200), Writer::RoadTail(two, 12.0f, "asphalt"));
    auto r = Read<R_Road>(road);
    ASSERT_NE(r, nullptr);
    // The centre line starts at the position, so it has one point more than the tail.
    // GetStoredPoint counts the tail's points alone: its index 1 is index 2 of the centre line.
    EXPECT_EQ(r->mCentreLine, (std::vector<Vector2>{{100, e - 200}, {300, e - 400}, {500, e - 400}}));
    EXPECT_EQ(r->GetStoredPoint(1), Vector2(500, e - 400));
    EXPECT_EQ(r->GetWidth(), 12.0f);
    ExpectCutsFail<R_Road>(road, "road");

    const WorldRecord junction = With(Writer::VisibleRecord(100, 200), Writer::JunctionTail(64, {"a", "b", "c", "d"}));
    auto j = Read<RoadJunction>(junction);
    ASSERT_NE(j, nullptr);
    // The position is the junction's centre and corner A lies half the size away on both axes: 100
    // - 32 = 68, and (3072 - 200) - 32 = 2840, which is e - 232.
    EXPECT_EQ(j->GetCorners()[RoadJunction::kA].x, 68.0f);
    EXPECT_EQ(j->GetCorners()[RoadJunction::kA].y, e - 232.0f);
    EXPECT_EQ(j->GetMaterialName(3), String("d"));
    ExpectCutsFail<RoadJunction>(junction, "junction");

    const WorldRecord swamp = With(Writer::PlainRecord(100, 200), Writer::SwampTail(two, 12.0f));
    auto s = Read<Swamp>(swamp);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->ContainsPoint(Vector2(300, e - 390)));
    // The same spot without the turn must miss, or a swamp left in file coordinates would go
    // unnoticed. The turned shape lies between y 2672 and 2872.
    EXPECT_FALSE(s->ContainsPoint(Vector2(300, 390)));
    EXPECT_EQ(s->GetLevel(), 12.0f);
    ExpectCutsFail<Swamp>(swamp, "swamp");

    // The second corner up and to the left gives the same rectangle.
    for (const auto& [position, corner] :
         {std::pair{Vector2(100, 200), Vector2(300, 400)}, std::pair{Vector2(300, 400), Vector2(100, 200)}}) {
        auto rect =
            Read<KeyRect>(With(Writer::PlainRecord(position.x, position.y), Writer::CornerTail(corner.x, corner.y)));
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->mMinX, 100.0f);
        EXPECT_EQ(rect->mMaxX, 300.0f);
        // Turning y over swaps the ends: the larger file y, 400, gives the minimum 2672, and 200
        // gives the maximum 2872.
        EXPECT_EQ(rect->mMinY, e - 400.0f);
        EXPECT_EQ(rect->mMaxY, e - 200.0f);
    }
    ExpectCutsFail<KeyRect>(With(Writer::PlainRecord(100, 200), Writer::CornerTail(300, 400)), "key rect");
    EXPECT_FALSE(KeyRect().Contains(Vector2(100000.0f, 100000.0f)));

    const WorldRecord path = With(Writer::PlainRecord(100, 200), Writer::KeyPathTail(two, 7));
    auto p = Read<KeyPath>(path);
    ASSERT_NE(p, nullptr);
    // Unlike a road, a key path does not take the record's position as its first point; index 0 is
    // the tail's first point.
    EXPECT_EQ(p->mPoints[0], Vector2(300, e - 400));
    // Points not in use are turned over too; their x marks them.
    EXPECT_EQ(p->mPoints[4], Vector2(-1, e + 1));
    EXPECT_FALSE(p->IsPointUsed(4));
    EXPECT_EQ(p->mLink, 7);
    ExpectCutsFail<KeyPath>(path, "key path");

    const std::vector<RecordPoint> five = {{300, 200}, {300, 400}, {200, 500}, {100, 400}, {100, 300}};
    const WorldRecord region = With(Writer::PlainRecord(100, 200), Writer::KeyRegionTail(five));
    auto g = Read<KeyRegion>(region);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Contains(Vector2(200, e - 300)));
    EXPECT_FALSE(g->Contains(Vector2(200, 300)));
    ExpectCutsFail<KeyRegion>(region, "key region");

    // The tail holds a point on the circle, not a radius: the offset (18, 24) from the position
    // gives 30. The tolerance of 3 on the square matches 0.05 on the radius, as 2 * 30 * 0.05 = 3.
    const WorldRecord radius = With(Writer::PlainRecord(100, 200), Writer::CornerTail(118, 224));
    auto k = Read<KeyRadius>(radius);
    ASSERT_NE(k, nullptr);
    EXPECT_NEAR(k->mRadius, 30.0f, 0.05f);
    EXPECT_NEAR(k->mRadiusSquared, 900.0f, 3.0f);
    ExpectCutsFail<KeyRadius>(radius, "key radius");

    ExpectCutsFail<TextPoint>(With(Writer::PlainRecord(1, 2), Writer::TextPointTail("Bridge")), "text point");
}

TEST_F(MapRecordTest, TextsStopAtTheirFieldAndNamesAtTheirNul)
{
    // Thirty-two characters fill the text field with no room for a nul, so the reader has to stop
    // at the field's end; the extra "tail" must not show up in mText.
    const std::string full(32, 'x');
    auto text = Read<TextPoint>(With(Writer::PlainRecord(1, 2), Writer::TextPointTail(full + "tail")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->mText, String(full.c_str()));
    EXPECT_TRUE(text->HasKind(kKindKeyPoint | kKindTextPoint));
    auto shorter = Read<TextPoint>(With(Writer::PlainRecord(1, 2), Writer::TextPointTail("Ford")));
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(shorter->mText, String("Ford"));
}

TEST_F(MapRecordTest, NonFiniteOrFarOffValuesFailTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // With the position (100, 100) as the first corner, these three points close a square of side
    // 200.
    const std::vector<RecordPoint> square = {{300, 100}, {300, 300}, {100, 300}};
    struct Case {
        const char* name;
        bool accepted;
        bool (*read)(const WorldRecord&);
        WorldRecord record;
    };
    // Each lambda hides its class behind one signature, so a single table can hold all four. They
    // must stay without captures to convert to the plain function pointer in Case.
    const auto forest = [](const WorldRecord& r) { return Read<Forest>(r) != nullptr; };
    const auto road = [](const WorldRecord& r) { return Read<R_Road>(r) != nullptr; };
    const auto junction = [](const WorldRecord& r) { return Read<RoadJunction>(r) != nullptr; };
    const auto swamp = [](const WorldRecord& r) { return Read<Swamp>(r) != nullptr; };
    // Each class has an accepted row ahead of its refused ones, so a reader that refuses
    // everything cannot pass. For the swamp, x = 2 * 3072 = 6144 is still read while 1e9 is
    // refused.
    const Case cases[] = {
        {"forest", true, forest, With(Writer::VisibleRecord(100, 100), Writer::ForestTail(square))},
        {"forest NaN point", false, forest, With(Writer::VisibleRecord(100, 100), Writer::ForestTail({{300, nan}}))},
        {"forest infinite position", false, forest, With(Writer::VisibleRecord(inf, 100), Writer::ForestTail(square))},
        {"road", true, road, With(Writer::VisibleRecord(100, 100), Writer::RoadTail(square, 10, "r"))},
        {"road NaN width", false, road, With(Writer::VisibleRecord(100, 100), Writer::RoadTail(square, nan, "r"))},
        {"road infinite point", false, road,
         With(Writer::VisibleRecord(100, 100), Writer::RoadTail({{inf, 3}}, 10, "r"))},
        {"junction", true, junction, With(Writer::VisibleRecord(100, 100), Writer::JunctionTail(64, {}))},
        {"junction NaN size", false, junction, With(Writer::VisibleRecord(100, 100), Writer::JunctionTail(nan, {}))},
        {"swamp", true, swamp, With(Writer::PlainRecord(100, 100), Writer::SwampTail(square, 5))},
        {"swamp NaN level", false, swamp, With(Writer::PlainRecord(100, 100), Writer::SwampTail(square, nan))},
        {"swamp infinite point", false, swamp, With(Writer::PlainRecord(100, 100), Writer::SwampTail({{inf, 1}}, 5))},
        // Points are counted along each edge: one far off the map would make millions.
        {"swamp far off the map", false, swamp, With(Writer::PlainRecord(100, 100), Writer::SwampTail({{1e9f, 1}}, 5))},
        {"swamp just inside the limit", true, swamp,
         With(Writer::PlainRecord(100, 100), Writer::SwampTail({{2 * kExtent, 1}}, 5))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(c.record), c.accepted) << c.name;
}

// The object loader turns y over before registering: the placement circle copies its centre then.
TEST_F(MapRecordTest, APlacementCircleIsListedOnceAtTheMapsY)
{
    WorldFileWriter layer;
    WorldRecord record = With(Writer::PlainRecord(500, 700), Writer::CornerTail(500, 800));
    record.mId = 12;
    record.mOwner = 2;
    layer.AddInstance("MultiplayerPlacementRadius", record);
    const auto file = WorldFileWriter::AsFile(layer.InstanceLayer());
    ASSERT_TRUE(gTestGame.mBattle.mObjectManager->ReadInstanceLayer(file.get()));
    auto* circle = dynamic_cast<MultiplayerPlacementRadius*>(gTestGame.mBattle.mObjectManager->FindObject(12));
    ASSERT_NE(circle, nullptr);
    // The object is registered a second time on purpose: the list must still hold one circle.
    circle->Register();
    const auto& circles = gTestGame.mBattle.mObjectManager->GetPlacementCircles();
    // This has to stop the test on failure, since the lines below read entry 0.
    ASSERT_EQ(circles.GetSize(), 1);
    EXPECT_EQ(circles.At(0).mX, 500.0f);
    EXPECT_EQ(circles.At(0).mY, kExtent - 700.0f);
    EXPECT_NEAR(circles.At(0).mRadiusSquared, 10000.0f, 30.0f);
    EXPECT_EQ(circles.At(0).mOwner, 2);
    // Still 3072 - 700 = 2372 after the second Register; another turn would bring it back to 700.
    EXPECT_EQ(circle->GetPosition().y, kExtent - 700.0f);
}

} // namespace
