// Bridges: placing between two land squares, the span a bridge layer lays and lifts, drawing the
// leaves, the deck edge, the traffic a destroyed bridge takes with it, and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "objects/MessageSymbols.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "objects/Bridge.h"
#include "vehicles/Bomb.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

namespace {

class BridgeTest : public PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Flat ground with two land squares, x 0-100 and 150-250 (y 0-200), and water between;
        // their edges lie half a unit out, so that whole-unit points on them count as land.
        quadrantwriter::Options options;
        options.land.AddPolygon(quadrantwriter::Square(-0.5f, -0.5f, 100.5f, 200.5f));
        options.land.AddPolygon(quadrantwriter::Square(149.5f, -0.5f, 250.5f, 200.5f));
        ASSERT_TRUE(options.land.Compute());
        // The game reads terrain by game path, from the folder it runs in.
        std::filesystem::create_directories(mFolder / "terrain");
        ASSERT_TRUE(
            quadrantwriter::WriteFile((mFolder / "terrain" / "lands.tgf").string(), quadrantwriter::Write(options)));
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);
        auto terrain = std::make_unique<TerrainEngine>();
        const bool loaded = terrain->Load(".\\terrain\\lands.tgf", {}, 0, 0);
        std::filesystem::current_path(old);
        ASSERT_TRUE(loaded);
        mTerrain = terrain.get();
        gTestGame.mBattle.mTerrain = std::move(terrain);
    }

    // A map bridge over the gap, its deck (the kit's y axis) running along the world's x axis.
    Bridge* MapBridge(const Vector3& position = Vector3(125, 100, 0), int32_t owner = 0)
    {
        Bridge* bridge = Place<Bridge>(position, {20, 30, 2});
        bridge->mOwner = owner;
        bridge->mHeading = 1.5f * kPi;
        bridge->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), bridge->mHeading);
        return bridge;
    }
    // A bridge layer's span along the world's x axis.
    Bridge* LaidBridge()
    {
        Bridge* bridge = Place<Bridge>(Vector3(100, 100, 0), {10, 8, 2});
        bridge->mSegmented = true;
        bridge->mGameName = "MTU72Bridge";
        return bridge;
    }
    static int Send(GameObject* to, int32_t symbol, const MessageArg& a = MessageArg(),
                    const MessageArg& b = MessageArg())
    {
        return to->SetProperty(symbol, a, b);
    }
};

TEST_F(BridgeTest, PlacingFindsTheEndsOnLandAndJoinsTheTerrain)
{
    Bridge* bridge = MapBridge();
    Send(bridge, BridgeSymbol::kPlace);
    EXPECT_NEAR(bridge->mEndA.x, 75.0f, 1e-3f);
    EXPECT_NEAR(bridge->mEndA.y, 100.0f, 1e-3f);
    EXPECT_NEAR(bridge->mEndB.x, 175.0f, 1e-3f);
    EXPECT_NEAR(bridge->mEndB.y, 100.0f, 1e-3f);
    EXPECT_NEAR(bridge->mCentre.x, 125.0f, 1e-3f);
    EXPECT_NEAR(bridge->mRadiusSquared, 2500.0f, 0.1f);
    EXPECT_EQ(bridge->mPolygonA, 0);
    EXPECT_EQ(bridge->mPolygonB, 1);
    // The box runs from land to land along the deck, the kit's width plus 10 each side across it.
    EXPECT_NEAR(bridge->mBoxMin.y, -35.0f, 1e-3f);
    EXPECT_NEAR(bridge->mBoxMax.y, 35.0f, 1e-3f);
    EXPECT_NEAR(bridge->mBoxMin.x, -20.0f, 1e-3f);
    EXPECT_TRUE(bridge->HasFootprint());
    ASSERT_EQ(mTerrain->GetBridges().size(), 1u);
    EXPECT_EQ(mTerrain->GetBridges()[0], bridge);
    Send(bridge, BridgeSymbol::kPlace); // placed again, listed once
    EXPECT_EQ(mTerrain->GetBridges().size(), 1u);

    EXPECT_TRUE(bridge->CoversPoint(125, 100));
    EXPECT_TRUE(bridge->CoversPoint(160, 100));  // on the box bound
    EXPECT_FALSE(bridge->CoversPoint(161, 100)); // past it
    bridge->mBoxMin.x = -50.0f;                  // wider than the circle now
    bridge->mBoxMax.x = 50.0f;
    EXPECT_TRUE(bridge->CoversPoint(155, 125));
    EXPECT_FALSE(bridge->CoversPoint(155, 145)); // inside the box, outside the circle

    // Over water only: no polygon holds either end, and the terrain does not list it.
    Bridge* adrift = MapBridge(Vector3(125, 1000, 0));
    Send(adrift, BridgeSymbol::kPlace);
    EXPECT_EQ(adrift->mPolygonA, -1);
    EXPECT_EQ(adrift->mPolygonB, -1);
    EXPECT_EQ(mTerrain->GetBridges().size(), 1u);
    delete bridge;
    // Emptied in place: the indices of later bridges do not move.
    ASSERT_EQ(mTerrain->GetBridges().size(), 1u);
    EXPECT_EQ(mTerrain->GetBridges()[0], nullptr);
}

TEST_F(BridgeTest, TheDeckTurnsWithTheOrientationWhateverTheHeadingSays)
{
    // A saved record carries the heading beside the orientation; one out of step must not turn
    // the deck away from the box measured in the orientation's frame.
    for (float heading : {1.5f * kPi, 0.5f, 0.0f, -2.0f}) {
        Bridge* bridge = MapBridge();
        bridge->mHeading = heading;
        bridge->PlaceOnTerrain();
        EXPECT_TRUE(bridge->CoversPoint(160, 100)) << heading;
        EXPECT_FALSE(bridge->CoversPoint(161, 100)) << heading;
        EXPECT_TRUE(bridge->CoversPoint(125, 119)) << heading;
        EXPECT_FALSE(bridge->CoversPoint(125, 121)) << heading;
        delete bridge;
    }
}

TEST_F(BridgeTest, ABridgeStandsWhereItWasPlaced)
{
    // Its ends, box and the terrain's crossing are measured from where it was placed: a push, or
    // a saved game's motion, must not carry the body away from them.
    Bridge* bridge = MapBridge();
    bridge->PlaceOnTerrain();
    MessageArg push;
    push.SetVector3(Vector3(50, 0, 100));
    Send(bridge, ObjectSymbol::kWorldVelocity, push);
    bridge->mAngularMomentum = Vector3(0, 0, 5);
    for (int frame = 0; frame < 30; ++frame)
        Objects().Update(1.0f / 30.0f);
    EXPECT_EQ(bridge->mPosition, Vector3(125, 100, 0));
    EXPECT_FLOAT_EQ(bridge->mHeading, 1.5f * kPi);
    EXPECT_TRUE(bridge->CoversPoint(160, 100));
    EXPECT_FALSE(bridge->CoversPoint(161, 100));

    // Off the map's low edges it stands on them, as every object is kept, from its placing on.
    Bridge* offEdge = MapBridge(Vector3(-5, -3, 0));
    offEdge->PlaceOnTerrain();
    Bridge* onEdge = MapBridge(Vector3(0, 0, 0));
    onEdge->PlaceOnTerrain();
    Objects().Update(1.0f / 30.0f);
    EXPECT_EQ(offEdge->mPosition, Vector3(0, 0, 0));
    for (Vector2 Bridge::*point : {&Bridge::mEndA, &Bridge::mEndB, &Bridge::mCentre}) {
        EXPECT_FLOAT_EQ((offEdge->*point).x, (onEdge->*point).x);
        EXPECT_FLOAT_EQ((offEdge->*point).y, (onEdge->*point).y);
    }
}

TEST_F(BridgeTest, OnlyForcesOneToFourAreMarkedAsKnowing)
{
    struct Case {
        int32_t owner;
        std::array<uint8_t, 4> known;
    } cases[] = {
        {0, {1, 1, 1, 1}}, {2, {0, 1, 0, 0}}, {4, {0, 0, 0, 1}}, {5, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bridge* bridge = MapBridge(Vector3(125, 100, 0), c.owner);
        bridge->PlaceOnTerrain();
        EXPECT_EQ(bridge->mKnownToForce, c.known) << c.owner;
        // Nothing beside the four flags is written.
        EXPECT_FALSE(bridge->mSegmented) << c.owner;
        EXPECT_EQ(bridge->mCrossingPlatoon, kNoObjectId) << c.owner;
        for (int32_t force = 1; force <= 4; ++force)
            EXPECT_EQ(bridge->IsKnownTo(force), c.known[size_t(force - 1)] != 0) << c.owner;
        delete bridge;
    }
}

TEST_F(BridgeTest, TheSpanGrowsToItsLengthAndIsLiftedByEitherMessage)
{
    Bridge* bridge = LaidBridge();
    Send(bridge, BridgeSymbol::kPlace);
    const auto grow = [&](int steps) {
        std::vector<float> spans;
        for (int i = 0; i < steps; ++i) {
            bridge->Animate(0.21f);
            spans.push_back(bridge->mSpanLength);
        }
        return spans;
    };
    MessageArg length;
    for (const MessageArg& sixty : {MessageArg().SetFloat(60.0f), MessageArg(int32_t(60)), MessageArg(uint32_t(60))}) {
        Send(bridge, BridgeSymbol::kSetSpan, sixty);
        EXPECT_EQ(bridge->mTargetLength, 60.0f) << sixty.GetTag();
        EXPECT_EQ(grow(7), (std::vector<float>{10, 20, 30, 40, 50, 60, 60})) << sixty.GetTag();
        EXPECT_TRUE(bridge->IsDeployed());
    }
    // Steps of 0.2 s or less add up before the span moves.
    Send(bridge, BridgeSymbol::kSetSpan, length.SetFloat(30.0f));
    bridge->Animate(0.1f);
    EXPECT_EQ(bridge->mSpanLength, 0.0f);
    bridge->Animate(0.15f);
    EXPECT_EQ(bridge->mSpanLength, 10.0f);
    // No argument keeps the length and starts again from 0.
    Send(bridge, BridgeSymbol::kSetSpan);
    EXPECT_EQ(bridge->mSpanLength, 0.0f);
    EXPECT_EQ(grow(4).back(), 30.0f);

    // Lengths that would never be reached are refused with a line.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -10.0f};
    for (float value : bad) {
        mLog.Clear();
        Send(bridge, BridgeSymbol::kSetSpan, length.SetFloat(value));
        EXPECT_EQ(bridge->mTargetLength, 30.0f) << value;
        EXPECT_EQ(bridge->mSpanLength, 30.0f) << value;
        EXPECT_TRUE(mLog.Contains("span length")) << value;
    }

    // 90 with 0 and 25 with 0 reach the same lifted state.
    struct Lift {
        const char* name;
        int32_t symbol;
        MessageArg arg;
        bool active;
    } lifts[] = {
        {"set span 0.0", BridgeSymbol::kSetSpan, MessageArg().SetFloat(0.0f), true},
        {"set span integer 0", BridgeSymbol::kSetSpan, MessageArg(int32_t(0)), true},
        {"inactive", ObjectSymbol::kActive, MessageArg(int32_t(0)), false},
    };
    for (const Lift& lift : lifts) {
        Send(bridge, ObjectSymbol::kActive, MessageArg(int32_t(1)));
        Send(bridge, BridgeSymbol::kSetSpan, length.SetFloat(40.0f));
        grow(3);
        Send(bridge, lift.symbol, lift.arg);
        EXPECT_EQ(bridge->mTargetLength, 0.0f) << lift.name;
        EXPECT_EQ(bridge->mSpanLength, 0.0f) << lift.name;
        EXPECT_TRUE(bridge->mLifting) << lift.name;
        EXPECT_EQ(bridge->mActive, lift.active) << lift.name;
        EXPECT_FALSE(bridge->IsDeployed()) << lift.name;
        EXPECT_EQ(grow(3).back(), 0.0f) << lift.name;
    }
    // Laid again from 0 after a lift.
    Send(bridge, ObjectSymbol::kActive, MessageArg(int32_t(1)));
    Send(bridge, BridgeSymbol::kSetSpan, length.SetFloat(20.0f));
    EXPECT_FALSE(bridge->mLifting);
    EXPECT_EQ(grow(3), (std::vector<float>{10, 20, 20}));
}

TEST_F(BridgeTest, LeavesAreCountedOnceAndCapped)
{
    struct Case {
        const char* name;
        float span;
        float scale;
        float x0;
        int32_t leaves;
    } cases[] = {
        {"a 60-unit span", 60.0f, 0.1f, 0.0f, 33},
        {"too short to pass the end", 200.0f, 1.0f, 0.0f, 0},
        {"a scale of 0", 60.0f, 0.0f, 0.0f, 0},
        {"a negative scale", 60.0f, -1.0f, 0.0f, 0},
        {"a scale that is not a number", 60.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {"a tiny scale on a long span", 1.0e6f, 1.0e-3f, 0.0f, Bridge::kMaxLeaves},
        {"past 2^27, where adding 10 no longer moves x", 60.0f, 1.0f, 2.0e8f, 0},
        {"a leaf placed far out", 1.0e9f, 1.0f, 2.0e8f, Bridge::kMaxLeaves},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bridge::LeafCount(c.span, c.scale, c.x0), c.leaves) << c.name;

    // Drawing with a scale of 0 returns, and the leaf keeps its place.
    Bridge* bridge = LaidBridge();
    bridge->mSpanLength = 60.0f;
    bridge->mScale = Vector3(0, 1, 1);
    bridge->Draw(2);
    bridge->mScale = Vector3(1.0e-6f, 1, 1);
    bridge->Draw(2);
}

TEST_F(BridgeTest, TheEdgePointLiesOnTheDeckPlane)
{
    Bridge* bridge = MapBridge();
    bridge->PlaceOnTerrain();
    struct Case {
        const char* name;
        Quat tilt;
        Vector2 point;
        float x, y, z;
    } cases[] = {
        // Nearest side: the one at box x = 20, shortened by a unit at each corner.
        {"level deck", Quat(), {125, 130}, 125, 120, 0},
        {"deck tilted 0.2 about x",
         Quat::FromAxisAngle(Vector3(1, 0, 0), 0.2f),
         {125, 130},
         125,
         120,
         20.0f * std::tan(0.2f)},
        {"all but upright deck (no division by a near-zero normal)",
         Quat::FromAxisAngle(Vector3(1, 0, 0), 1.5707960f),
         {125, 130},
         125,
         120,
         0},
    };
    for (const Case& c : cases) {
        bridge->mOrientation = c.tilt * Quat::FromAxisAngle(Vector3(0, 0, 1), bridge->mHeading);
        Vector3 out;
        bridge->ClosestEdgePoint(c.point, out);
        EXPECT_NEAR(out.x, c.x, 1e-3f) << c.name;
        EXPECT_NEAR(out.y, c.y, 1e-3f) << c.name;
        EXPECT_NEAR(out.z, c.z, 1e-3f) << c.name;
        EXPECT_TRUE(std::isfinite(out.z)) << c.name;
    }
}

TEST_F(BridgeTest, ADestroyedBridgeDestroysItsGroundTrafficAndNothingInTheAirOverIt)
{
    Bridge* bridge = MapBridge();
    bridge->PlaceOnTerrain();
    bridge->mBoundingRadius = 60.0f;
    auto* onDeck = Place<Watched<Tracked>>(Vector3(120, 100, 0));
    auto* helicopter = Place<Watched<RotaryWing>>(Vector3(130, 100, 20));
    // A bomb in flight over the deck: a strike's bombs over a bridge its first ones bring down.
    auto* bomb = Place<Watched<Bomb>>(Vector3(125, 100, 60));
    bomb->mCollisionFlags = Bomb::kArmedFlags;
    auto* ashore = Place<Watched<Tracked>>(Vector3(60, 100, 0));
    // The crossing platoon: ahead on land, then on the deck, then behind on land.
    auto* ahead = Place<Watched<Tracked>>(Vector3(180, 100, 0));
    auto* behind = Place<Watched<Tracked>>(Vector3(70, 100, 0));
    auto* platoon = new RecordingUnit;
    platoon->mId = Objects().NextObjectId(true);
    platoon->Register();
    platoon->mVehicles = {ahead->mId, onDeck->mId, kNoObjectId, behind->mId, kNoObjectId};
    bridge->mCrossingPlatoon = platoon->mId;

    bridge->mHitPoints = 10;
    Send(bridge, ObjectSymbol::kDamage, MessageArg(uint32_t(10)));
    ASSERT_EQ(bridge->mDamageState, PhysicalObject::kDestroyed);
    const auto hits = [&](const auto* vehicle) {
        const auto damage = vehicle->Of(ObjectSymbol::kDamage);
        const auto collision = vehicle->Of(ObjectSymbol::kCollision);
        if (damage.empty() || collision.empty())
            return 0;
        EXPECT_EQ(damage[0].mA.GetUnsigned(), Bridge::kTrafficDamage);
        EXPECT_EQ(collision[0].mA.GetUnsigned(), bridge->mId);
        return int(damage.size());
    };
    EXPECT_EQ(hits(onDeck), 1);
    EXPECT_EQ(hits(helicopter), 0);
    EXPECT_EQ(hits(bomb), 0);
    EXPECT_TRUE(bomb->mActive);
    EXPECT_EQ(hits(ashore), 0);
    EXPECT_EQ(hits(ahead), 0);
    EXPECT_EQ(hits(behind), 1);
}

TEST_F(BridgeTest, RecordsRoundTripWithTheirRegions)
{
    WorldRecord record;
    record.mVisible = record.mPhysical = true;
    std::string world = WorldFileWriter::Record(record);
    WorldFileWriter::PutI32(world, 1);
    {
        Bridge bridge;
        std::istringstream in(world);
        ASSERT_TRUE(bridge.LoadFromKAZ(in));
        EXPECT_TRUE(bridge.mSegmented);
        std::istringstream cut(world.substr(0, world.size() - 2));
        EXPECT_FALSE(Bridge().LoadFromKAZ(cut));
    }

    Bridge* bridge = MapBridge();
    bridge->PlaceOnTerrain();
    bridge->mCrossingPlatoon = 77;
    bridge->mTargetLength = 0.0f;
    for (int32_t key : {9, -3}) {
        auto* region = new Polygon;
        region->AddPoint(Vector2(float(key), 1));
        region->AddPoint(Vector2(5, float(key)));
        region->AddPoint(Vector2(7, 7));
        ASSERT_TRUE(bridge->InsertRegion(key, region));
    }
    EXPECT_FALSE(bridge->InsertRegion(9, new Polygon));
    std::ostringstream binary;
    ASSERT_TRUE(bridge->WriteBinary(binary));
    std::ostringstream text;
    ASSERT_TRUE(bridge->WriteText(text));
    EXPECT_NE(text.str().find("#2 {\n-3,\n"), std::string::npos);

    for (bool asText : {false, true}) {
        Bridge copy;
        std::istringstream in(asText ? text.str() : binary.str());
        ASSERT_TRUE(asText ? copy.ReadText(in) : copy.ReadBinary(in)) << asText;
        EXPECT_EQ(copy.mEndB, bridge->mEndB) << asText;
        EXPECT_EQ(copy.mPolygonB, 1) << asText;
        EXPECT_EQ(copy.mKnownToForce, bridge->mKnownToForce) << asText;
        EXPECT_TRUE(copy.mLifting) << asText;
        ASSERT_EQ(copy.GetRegions().GetCount(), 2) << asText;
        EXPECT_EQ(copy.GetRegions().Find(-3)->GetValue()->GetPoint(0).x, -3.0f) << asText;
        // A second save is the same bytes.
        std::ostringstream again;
        copy.WriteBinary(again);
        if (!asText) {
            EXPECT_EQ(again.str(), binary.str());
        }
    }

    // Counts beyond the bytes there, and a key given twice, fail the record and keep the map.
    const std::string bytes = binary.str();
    const size_t countAt = bytes.find(std::string("\x02\x00\x00\x00\xfd\xff\xff\xff", 8));
    ASSERT_NE(countAt, std::string::npos);
    struct Broken {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"a huge count", bytes.substr(0, countAt) + std::string("\xff\xff\xff\x7f", 4) + bytes.substr(countAt + 4)},
        {"a negative count", bytes.substr(0, countAt) + std::string("\xff\xff\xff\xff", 4) + bytes.substr(countAt + 4)},
        {"a key twice",
         [&] {
             std::string twice = bytes;
             const size_t second = twice.find(std::string("\x09\x00\x00\x00", 4), countAt + 8);
             twice.replace(second, 4, std::string("\xfd\xff\xff\xff", 4));
             return twice;
         }()},
        {"cut short", bytes.substr(0, bytes.size() - 3)},
    };
    for (const Broken& b : broken) {
        Bridge copy;
        copy.InsertRegion(5, new Polygon);
        std::istringstream in(b.bytes);
        EXPECT_FALSE(copy.ReadBinary(in)) << b.name;
        EXPECT_EQ(copy.GetRegions().GetCount(), 1) << b.name;
    }
    std::string textBytes = text.str();
    textBytes.replace(textBytes.find("#2 {"), 4, "#99999999 {");
    std::istringstream textIn(textBytes);
    EXPECT_FALSE(Bridge().ReadText(textIn));

    // A clone keeps the settings, not the ends or the regions.
    std::unique_ptr<GameObject> clone(bridge->Clone());
    auto* copy = static_cast<Bridge*>(clone.get());
    EXPECT_EQ(copy->mCrossingPlatoon, 77u);
    EXPECT_EQ(copy->mPolygonB, 1);
    EXPECT_EQ(copy->mEndA, Vector2());
    EXPECT_FALSE(copy->mLifting);
    EXPECT_EQ(copy->GetRegions().GetCount(), 0);
    EXPECT_EQ(copy->mCollisionFlags, 0u);
}

} // namespace
