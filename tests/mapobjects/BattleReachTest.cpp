// Two battles side by side: a map object of a battle that is not the running one enters and
// leaves its own battle's ground, never the running battle's.
#include <gtest/gtest.h>

#include <memory>

#include "battle/Battle.h"
#include "mapobjects/Structure.h"
#include "mapobjects/Swamp.h"
#include "tests/mapobjects/MapObjectWorld.h"

namespace {

using Writer = WorldFileWriter;

// The tiny map's terrain belongs to the first battle; the test game's battle runs on a bare plane.
class MapBattleReachTest : public MapObjectTest {
protected:
    void SetUp() override
    {
        MapObjectTest::SetUp();
        mFirst.mTerrain = std::move(gTestGame.mBattle.mTerrain);
        UsePlane(kGround, 0.0f);
    }
    void TearDown() override
    {
        UseBattle(gTestGame.mBattle);
        MapObjectTest::TearDown();
    }

    // Made while the first battle runs; the test game's runs again after.
    template <typename T>
    std::unique_ptr<T> MadeInFirst(const WorldRecord* record = nullptr)
    {
        UseBattle(mFirst);
        std::unique_ptr<T> made = record != nullptr ? Read<T>(*record) : std::make_unique<T>();
        UseBattle(gTestGame.mBattle);
        return made;
    }

    Battle mFirst;
};

TEST_F(MapBattleReachTest, MapObjectsChangeTheGroundOfTheirOwnBattle)
{
    TerrainEngine& first = *mFirst.mTerrain;
    TerrainEngine& running = Terrain();

    const int firstLand = first.GetLandContainment().GetPolygonCount();
    const int runningLand = running.GetLandContainment().GetPolygonCount();
    const std::unique_ptr<Structure> structure = MadeInFirst<Structure>();
    structure->mPosition = Vector3(1000, 1000, 0);
    structure->mScale = Vector3(1, 1, 1);
    structure->mBoxMin = Vector3(-5, -5, 0);
    structure->mBoxMax = Vector3(5, 5, 25);
    structure->mCollisionFlags = PhysicalObject::kObstacle;
    structure->ReadResources(nullptr);
    EXPECT_EQ(first.GetLandContainment().GetPolygonCount(), firstLand + 1) << "a structure cuts its footprint";
    EXPECT_EQ(running.GetLandContainment().GetPolygonCount(), runningLand);

    const float e = kExtent;
    WorldRecord record = Writer::PlainRecord(100, e - 100);
    record.mTail = Writer::SwampTail({{350, e - 100}, {350, e - 350}, {100, e - 350}}, 12.0f);
    std::unique_ptr<Swamp> swamp = MadeInFirst<Swamp>(&record);
    ASSERT_NE(swamp, nullptr);
    swamp->ReadResources(nullptr);
    ASSERT_EQ(first.GetSwamps().size(), 1u) << "a swamp enters its battle's list";
    EXPECT_EQ(first.GetSwamps()[0], swamp.get());
    EXPECT_TRUE(running.GetSwamps().empty());
    swamp.reset();
    EXPECT_EQ(first.GetSwamps()[0], nullptr) << "a swamp that goes leaves its battle's list";
}

} // namespace
