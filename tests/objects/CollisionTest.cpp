// The collision pass: box overlap, the strips and bins, impulses between bodies and against the
// ground, near misses and the messages of a contact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "core/BoundingBox.h"
#include "objects/Collision.h"
#include "objects/MessageSymbols.h"
#include "vehicles/Bomb.h"

namespace {

using WatchedBody = Watched<PhysicalObject>;

class CollisionTest : public PhysicsWorld {
protected:
    static constexpr uint32_t kMoving =
        PhysicalObject::kCollidable | PhysicalObject::kObstacle | PhysicalObject::kMover;

    // A body that moves and is an obstacle, with a 4 x 2 x 1 box.
    WatchedBody* Mover(const Vector3& position, const Vector3& velocity, float mass = 50.0f)
    {
        auto* body = Place<WatchedBody>(position, {4, 2, 1}, kMoving);
        body->mMass = mass;
        body->BindModel(0, 0);
        body->mVelocity = velocity;
        body->mAtRest = false;
        return body;
    }
};

TEST(BoxesIntersectTest, SeparatingAxesDecideTouching)
{
    const BoundingBox unit(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    const Vector3 one(1, 1, 1);
    const Quat level;
    const Quat diagonal = Quat::FromAxisAngle(Vector3(0, 0, 1), kPi / 4);
    // Turned about z and then about x, so that edges cross edges.
    const Quat edgewise =
        Quat::FromAxisAngle(Vector3(1, 0, 0), kPi / 4) * Quat::FromAxisAngle(Vector3(0, 0, 1), kPi / 4);
    const float half = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector3 position;
        Quat orientation;
        bool touch;
        float depth;
    };
    const Case cases[] = {
        {"0.005 apart", Vector3(1.005f, 0, 0), level, true, -0.005f},
        {"0.02 apart", Vector3(1.02f, 0, 0), level, false, 0},
        {"overlapping by 0.25", Vector3(0.75f, 0.1f, 0), level, true, 0.25f},
        {"45 degrees, corner just in", Vector3(0.5f + half - 0.1f, 0, 0), diagonal, true, 0.1f},
        {"45 degrees, corner just out", Vector3(0.5f + half + 0.05f, 0, 0), diagonal, false, 0},
        {"45 degrees past the corner in y", Vector3(0.5f + half - 0.1f, 0.5f + half + 0.2f, 0), diagonal, false, 0},
        // The edge-on-edge pair: only a cross-product axis separates them.
        {"edges apart", Vector3(0.5f + 0.6f, 0.5f + 0.6f, 0.5f + 0.6f), edgewise, false, 0},
        {"edges crossing", Vector3(0.75f, 0.75f, 0.75f), edgewise, true, -1},
    };
    for (const Case& c : cases) {
        float depth = 99.0f;
        EXPECT_EQ(BoxesIntersect(unit, Vector3(), level, one, unit, c.position, c.orientation, one, depth), c.touch)
            << c.name;
        if (c.touch && c.depth >= -0.01f) {
            EXPECT_NEAR(depth, c.depth, 1e-3f) << c.name;
        }
        // The test is the same either way round.
        float reverse = 0.0f;
        EXPECT_EQ(BoxesIntersect(unit, c.position, c.orientation, one, unit, Vector3(), level, one, reverse), c.touch)
            << c.name;
    }
}

TEST_F(CollisionTest, ObstaclesAroundAPointAreCollectedFromTheNearbyStrips)
{
    struct Place {
        float x;
        float y;
        bool active;
        bool obstacle;
        bool found;
    };
    const Place places[] = {
        {10, 1000, true, true, true},   // own strip 3
        {10, 1095, true, true, true},   // strip 4
        {10, 905, true, true, true},    // strip 3
        {10, 1150, true, true, false},  // beyond the radius
        {95, 940, true, true, false},   // beyond it on the ground
        {10, 1000, false, true, false}, // inactive
        {10, 1000, true, false, false}, // no obstacle
    };
    std::vector<PhysicalObject*> bodies;
    for (const Place& p : places) {
        auto* body = PhysicsWorld::Place<PhysicalObject>(Vector3(p.x, p.y, 500));
        body->mActive = p.active;
        if (!p.obstacle)
            body->mCollisionFlags = PhysicalObject::kCollidable;
        bodies.push_back(body);
    }
    DynamicArray<PhysicalObject*> found(8);
    EXPECT_TRUE(Objects().TestCollision(found, Vector3(10, 1000, 0), 100.0f));
    std::vector<PhysicalObject*> got(found.GetData(), found.GetData() + found.GetSize());
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(std::count(got.begin(), got.end(), bodies[i]), places[i].found ? 1 : 0) << i;
    // Unusable points and radii find nothing.
    for (const Vector3& point : {Vector3(0, -300, 0), Vector3(0, NAN, 0), Vector3(0, 1.0e30f, 0)})
        EXPECT_FALSE(Objects().TestCollision(found, point, 100.0f));
    EXPECT_FALSE(Objects().TestCollision(found, Vector3(10, 1000, 0), NAN));
    EXPECT_EQ(found.GetSize(), 0);
    // The strip of a y: RoundToInt (y) >> 8.
    EXPECT_EQ(CollisionGrid::StripIndex(1000.0f), 3);
    EXPECT_EQ(CollisionGrid::StripIndex(767.5f), 3); // rounds to 768, ties to even
    EXPECT_LT(CollisionGrid::StripIndex(-10.0f), 0);
    EXPECT_LT(CollisionGrid::StripIndex(NAN), 0);
}

TEST_F(CollisionTest, ADeletedObstacleLeavesTheStripsAtOnce)
{
    auto* rock = Place<PhysicalObject>(Vector3(100, 100, 0));
    auto* other = Place<PhysicalObject>(Vector3(110, 100, 0));
    Objects().CollisionPass(1.0f / 30.0f);
    Objects().RemoveObject(rock);
    Objects().Update(0.0f);
    // Asked before the next pass: only what is still there (ASan).
    DynamicArray<PhysicalObject*> found(4);
    EXPECT_TRUE(Objects().TestCollision(found, Vector3(100, 100, 0), 50.0f));
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_EQ(found.At(0), other);
}

TEST_F(CollisionTest, TheCoarseBinsHoldWhatLiesOnTheMap)
{
    // The manager's own bins: at the first update, latest registered first.
    auto* a = PhysicsWorld::Place<PhysicalObject>(Vector3(10, 10, 0));
    auto* b = PhysicsWorld::Place<PhysicalObject>(Vector3(20, 20, 0));
    Objects().Update(0.1f);
    EXPECT_EQ(Objects().GetStripRebinCount(), 1);
    const std::vector<ObjectId>& bin = Objects().GetSpatialStrips().GetBin(0, 0);
    ASSERT_EQ(bin.size(), 2u);
    EXPECT_EQ(bin[0], b->mId);
    EXPECT_EQ(bin[1], a->mId);
    Objects().RemoveObject(a);
    Objects().RemoveObject(b);
    Objects().Update(0.0f);

    struct Case {
        uint32_t extent;
        Vector3 position;
        int column;
        int row;
    };
    const Case cases[] = {
        {65536, Vector3(2100, 5000, 0), 2, 4},  {65536, Vector3(-50, 1023.9f, 0), 0, 0},
        {65536, Vector3(70000, 10, 0), -1, -1}, // beyond cell 63: not wrapped onto the map
        {65536, Vector3(NAN, 10, 0), -1, -1},   {65536, Vector3(10, 1.0e30f, 0), -1, -1},
        {16384, Vector3(17000, 10, 0), -1, -1}, // past a 16-cell map
        {0, Vector3(10, 10, 0), -1, -1},        // no terrain size: nothing binned
    };
    for (const Case& c : cases) {
        WorldExtent = c.extent;
        auto* body = PhysicsWorld::Place<PhysicalObject>(c.position);
        SpatialStrips bins;
        bins.Rebuild(Objects().GetObjectRegistry(), ObjectManager::GetAtlasWidth(CurrentBattle()));
        int binned = 0;
        for (int row = 0; row < SpatialStrips::kSide; ++row)
            for (int column = 0; column < SpatialStrips::kSide; ++column)
                for (ObjectId id : bins.GetBin(column, row)) {
                    ++binned;
                    EXPECT_EQ(id, body->mId);
                    EXPECT_EQ(column, c.column) << c.position.x;
                    EXPECT_EQ(row, c.row) << c.position.y;
                }
        EXPECT_EQ(binned, c.column >= 0 ? 1 : 0) << c.position.x << " " << c.position.y;
        Objects().RemoveObject(body);
        Objects().Update(0.0f);
    }
}

TEST_F(CollisionTest, EqualMassesMeetingHeadOnLeaveAtATenthOfTheirSpeed)
{
    auto* a = Mover(Vector3(1000, 1000, 0), Vector3(10, 0, 0));
    auto* b = Mover(Vector3(1003.9f, 1000, 0), Vector3(-10, 0, 0));
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_NEAR(a->ToWorld(a->mVelocity).x, -1.0f, 1e-4f);
    EXPECT_NEAR(b->ToWorld(b->mVelocity).x, 1.0f, 1e-4f);
    EXPECT_NEAR(a->mVelocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(a->mAngularVelocity.z, 0.0f, 1e-6f);
    // Each is told once whom it met; pushed apart by half of 1/16 of the depth each.
    ASSERT_EQ(a->Of(ObjectSymbol::kCollision).size(), 1u);
    ASSERT_EQ(b->Of(ObjectSymbol::kCollision).size(), 1u);
    EXPECT_EQ(a->Of(ObjectSymbol::kCollision)[0].mA.GetUnsigned(), b->mId);
    EXPECT_EQ(b->Of(ObjectSymbol::kCollision)[0].mA.GetUnsigned(), a->mId);
    EXPECT_NEAR(a->mPosition.x, 1000.0f - 0.1f * 0.0625f * 0.5f, 1e-3f);
    EXPECT_NEAR(b->mPosition.x, 1003.9f + 0.1f * 0.0625f * 0.5f, 1e-3f);
    // Now parting: a second pass leaves them alone.
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_EQ(a->Of(ObjectSymbol::kCollision).size(), 1u);
    EXPECT_TRUE(a->Of(ObjectSymbol::kNearMiss).empty());
}

TEST_F(CollisionTest, AMoverBouncesOffWhatDoesNotMoveWhateverItsMass)
{
    // Whatever the wall weighs, its inverse mass is 0: 10 - 1.1 x 10 leaves at -1.
    for (const float wallMass : {50.0f, 5.0f, 1.0e6f}) {
        auto* wall = Place<PhysicalObject>(Vector3(1003.9f, 1000, 0));
        wall->mCollisionFlags = PhysicalObject::kCollidable | PhysicalObject::kObstacle;
        wall->mMass = wallMass;
        auto* car = Mover(Vector3(1000, 1000, 0), Vector3(10, 0, 0));
        Objects().CollisionPass(1.0f / 30.0f);
        EXPECT_NEAR(car->ToWorld(car->mVelocity).x, -1.0f, 1e-4f) << wallMass;
        EXPECT_EQ(wall->mVelocity, Vector3()) << wallMass;
        EXPECT_EQ(wall->mPosition.x, 1003.9f) << wallMass;
        EXPECT_NEAR(car->mPosition.x, 1000.0f - 0.1f * 0.0625f, 1e-3f) << wallMass;
        Objects().RemoveObject(wall);
        Objects().RemoveObject(car);
        Objects().Update(0.0f);
    }
    // The other way round: the immovable body first, the mover arriving from the other side.
    auto* rock = Mover(Vector3(600, 600, 0), Vector3());
    rock->mCollisionFlags = PhysicalObject::kCollidable | PhysicalObject::kObstacle;
    auto* car = Mover(Vector3(603.9f, 600, 0), Vector3(-10, 0, 0));
    Vector3 va;
    Vector3 wa;
    Vector3 vb;
    Vector3 wb;
    ASSERT_TRUE(ComputeContactImpulse(rock, va, wa, car, vb, wb, 0.1f));
    EXPECT_EQ(va, Vector3());
    EXPECT_EQ(wa, Vector3());
    EXPECT_NEAR(vb.x, 11.0f, 1e-4f);
    EXPECT_NEAR(car->mPosition.x, 603.9f + 0.1f * 0.0625f, 1e-3f);
    EXPECT_EQ(rock->mPosition.x, 600.0f);
}

TEST_F(CollisionTest, CentresTogetherPushAlongTheUpAxis)
{
    auto* a = Mover(Vector3(500, 500, 0), Vector3(0, 0, -5));
    auto* b = Mover(Vector3(500.005f, 500, 0), Vector3());
    Vector3 va;
    Vector3 wa;
    Vector3 vb;
    Vector3 wb;
    ASSERT_TRUE(ComputeContactImpulse(a, va, wa, b, vb, wb, 0.5f));
    EXPECT_NEAR(va.x, 0.0f, 1e-6f);
    EXPECT_NEAR(va.y, 0.0f, 1e-6f);
    EXPECT_NEAR(va.z, 2.75f, 1e-4f); // -(1.1)(-5) / (2 / 50) / 50
    EXPECT_NEAR(vb.z, -2.75f, 1e-4f);
}

TEST_F(CollisionTest, UnusableMassesAndRadiiStayFinite)
{
    struct Case {
        const char* name;
        float massA;
        float massB;
        float radius;
        bool changes;
    };
    const Case cases[] = {
        {"one mass 0", 0.0f, 50.0f, -1.0f, true},       {"both masses 0", 0.0f, 0.0f, -1.0f, false},
        {"NaN mass", NAN, 50.0f, -1.0f, true},          {"negative mass", -5.0f, 50.0f, -1.0f, true},
        {"radii of no size", 50.0f, 50.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        auto* a = Mover(Vector3(800, 800, 0), Vector3(10, 0, 0), c.massA);
        auto* b = Mover(Vector3(803, 800, 0), Vector3(-10, 0, 0), c.massB);
        if (c.radius >= 0.0f)
            a->mBoundingRadius = b->mBoundingRadius = c.radius;
        Vector3 va;
        Vector3 wa;
        Vector3 vb;
        Vector3 wb;
        EXPECT_EQ(ComputeContactImpulse(a, va, wa, b, vb, wb, 1.0f), c.changes) << c.name;
        for (const Vector3& v : {va, wa, vb, wb}) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        }
        CollisionResponse(a, b, 1.0f);
        for (const PhysicalObject* body : {static_cast<PhysicalObject*>(a), static_cast<PhysicalObject*>(b)})
            EXPECT_TRUE(std::isfinite(body->mVelocity.x) && std::isfinite(body->mAngularVelocity.z) &&
                        std::isfinite(body->mPosition.x))
                << c.name;
        // A body that cannot move (no usable mass) keeps its speed.
        if (!(c.massA > 0.0f) || !std::isfinite(c.massA)) {
            EXPECT_EQ(va, Vector3()) << c.name;
        }
        Objects().RemoveObject(a);
        Objects().RemoveObject(b);
        Objects().Update(0.0f);
    }
    // A world-file mass of 0 through a whole pass.
    auto* light = Mover(Vector3(900, 900, 0), Vector3(10, 0, 0), 0.0f);
    auto* heavy = Mover(Vector3(903, 900, 0), Vector3(-10, 0, 0));
    for (int i = 0; i < 10; ++i) {
        Objects().CollisionPass(1.0f / 30.0f);
        Objects().Update(1.0f / 30.0f);
    }
    EXPECT_TRUE(std::isfinite(light->mPosition.x) && std::isfinite(heavy->mPosition.x));
    EXPECT_TRUE(std::isfinite(heavy->mVelocity.x) && std::isfinite(light->mVelocity.x));
}

TEST_F(CollisionTest, TheGroundBouncesAFallingMoverAndTellsIt)
{
    auto* faller = Mover(Vector3(300, 300, 1.0f), Vector3(0, 0, -10));
    faller->mCollisionFlags |= PhysicalObject::kGroundContact;
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_NEAR(faller->ToWorld(faller->mVelocity).z, 1.0f, 1e-3f);
    const auto contacts = faller->Of(ObjectSymbol::kCollision);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].mA.GetTag(), MessageArg::kUnsigned);
    EXPECT_EQ(contacts[0].mA.GetUnsigned(), 0xFFFFFFFFu);
    // Sunk in by 4: moved out by the whole depth, whatever its speed.
    faller->mPosition.z = -4.0f;
    faller->mVelocity = Vector3();
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_NEAR(faller->mPosition.z, 0.0f, 1e-4f);
    EXPECT_EQ(faller->Of(ObjectSymbol::kCollision).size(), 1u);
}

TEST_F(CollisionTest, NearMissesAndReleasedBombsGetSymbolNineteen)
{
    auto* car = Mover(Vector3(2000, 2000, 0), Vector3(10, 0, 0));
    auto* tree = Place<PhysicalObject>(Vector3(2005.0f, 2000, 0)); // 1 unit past touching
    Objects().CollisionPass(1.0f / 30.0f);
    ASSERT_EQ(car->Of(ObjectSymbol::kNearMiss).size(), 1u);
    EXPECT_EQ(car->Of(ObjectSymbol::kNearMiss)[0].mA.GetUnsigned(), tree->mId);
    EXPECT_TRUE(car->Of(ObjectSymbol::kCollision).empty());
    // The near-miss test leaves the mover's size as it was.
    EXPECT_FLOAT_EQ(car->mScale.x, 1.0f);

    auto* bomb = Place<Watched<Bomb>>(Vector3(3000, 3000, 0), {4, 2, 1}, kMoving);
    bomb->mVelocity = Vector3(10, 0, 0);
    auto* plane = Place<PhysicalObject>(Vector3(3003, 3000, 0));
    bomb->mLauncherId = plane->mId;
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_TRUE(bomb->Of(ObjectSymbol::kCollision).empty());
    EXPECT_EQ(bomb->Of(ObjectSymbol::kNearMiss).size(), 1u);
    EXPECT_EQ(plane->mVelocity, Vector3());

    // The releaser moving into its bomb passes too; another body moving into it collides.
    for (const bool released : {true, false}) {
        auto* releaser = Mover(Vector3(4000, 4000.0f + (released ? 0.0f : 500.0f), 0), Vector3(10, 0, 0));
        auto* lying = Place<Watched<Bomb>>(releaser->mPosition + Vector3(3, 0, 0), {4, 2, 1},
                                           PhysicalObject::kCollidable | PhysicalObject::kObstacle);
        lying->mLauncherId = released ? releaser->mId : kNoObjectId;
        Objects().CollisionPass(1.0f / 30.0f);
        EXPECT_EQ(releaser->Of(ObjectSymbol::kCollision).empty(), released) << released;
    }
}

// A mover's whole stretch of a step, not its end alone, against the obstacles about it: the first
// one its box meets on the way and approaches there, with the share of the stretch run until then.
// An obstacle is taken back along its own path over the time since the mover was at each end.
TEST_F(CollisionTest, TheFirstObstacleAlongAStretchIsTheFirstItsBoxMeetsApproaching)
{
    // The mover's box is 4 x 2 x 1 about (0, 0, 0.5); the obstacles' 20 x 10 x 6 stand on z = 0,
    // the near one at x 2000 (unless moved), the far one at x 2050.
    struct Case {
        const char* name;
        Vector3 from;
        Vector3 to;
        float ago; // of the stretch's start; its end is now
        Vector2 nearAt;
        Vector3 nearVelocity;
        bool released;
        bool skipped;
        int found; // the obstacle met: 0 the near one, 1 the far one, -1 none
        float share;
    };
    const Vector2 middle(2000, 5000);
    const Vector2 moved(2000, 5030);
    const Vector3 north(0, 60, 0);
    const Case cases[] = {
        {"through the near one", {1940, 5000, 2}, {2040, 5000, 2}, 0.0f, middle, {}, false, false, 0, 0.48f},
        {"beside both", {1940, 5020, 2}, {2140, 5020, 2}, 0.0f, middle, {}, false, false, -1, 0.0f},
        {"leaving it from inside", {2000, 5000, 2}, {2030, 5000, 2}, 0.0f, middle, {}, false, false, -1, 0.0f},
        {"over it", {1940, 5000, 9.1f}, {2040, 5000, 9.1f}, 0.0f, middle, {}, false, false, -1, 0.0f},
        {"through what released it", {1940, 5000, 2}, {2040, 5000, 2}, 0.0f, middle, {}, true, false, 1, 0.98f},
        {"through one left alone", {1940, 5000, 2}, {2040, 5000, 2}, 0.0f, middle, {}, false, true, 1, 0.98f},
        // Driving north, 30 units in the half second.
        {"where it stood then", {1980, 5000, 2}, {2040, 5000, 2}, 0.5f, moved, north, false, false, 0, 0.133f},
        {"before it drove into the way", {1970, 5000, 2}, {2030, 5000, 2}, 0.5f, middle, north, false, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mover = Place<Watched<Bomb>>(c.from, {4, 2, 1}, kMoving);
        auto* near = Place<PhysicalObject>(Vector3(c.nearAt.x, c.nearAt.y, 0), {20, 10, 6});
        auto* far = Place<PhysicalObject>(Vector3(2050, 5000, 0), {20, 10, 6});
        near->mVelocity = c.nearVelocity;
        mover->mLauncherId = c.released ? near->mId : kNoObjectId;
        Objects().CollisionPass(0.0f);
        const Vector3 velocity = (c.to - c.from) * (c.ago > 0.0f ? 1.0f / c.ago : 3.0f);
        float share = -1.0f;
        const PhysicalObject* met = Objects().FirstObstacleAlong(*mover, c.from, c.to, velocity, c.ago, 0.0f,
                                                                 c.skipped ? near->mId : kNoObjectId, share);
        const PhysicalObject* expected = c.found == 0 ? near : c.found == 1 ? far : nullptr;
        EXPECT_EQ(met, expected);
        if (expected != nullptr)
            EXPECT_NEAR(share, c.share, 0.01f);
        delete mover;
        delete near;
        delete far;
    }
}

TEST_F(CollisionTest, MoversOffTheGridAreNotTested)
{
    auto* lost = Mover(Vector3(10, -10, 0), Vector3(10, 0, 0));
    Place<PhysicalObject>(Vector3(13, -10, 0));
    auto* far = Mover(Vector3(10, 1.0e30f, 0), Vector3(10, 0, 0));
    Objects().CollisionPass(1.0f / 30.0f);
    EXPECT_TRUE(lost->mMessages.empty());
    EXPECT_TRUE(far->mMessages.empty());
}

TEST_F(CollisionTest, AMoverReachesIntoTheNeighbouringStrip)
{
    // The strip border lies at y = 1024: the mover is in strip 3, the obstacle in strip 4.
    auto* car = Mover(Vector3(100, 1022.5f, 0), Vector3(0, 10, 0));
    auto* wall = Place<PhysicalObject>(Vector3(100, 1024.4f, 0));
    Objects().CollisionPass(1.0f / 30.0f);
    ASSERT_EQ(car->Of(ObjectSymbol::kCollision).size(), 1u);
    EXPECT_EQ(car->Of(ObjectSymbol::kCollision)[0].mA.GetUnsigned(), wall->mId);
}

} // namespace
