// The engineers, the artillery and the air strikes of the demo set at work in a battle: the ridge
// mission from a test copy of its source with the new vehicles placed in it, every platoon holding
// its fire, the clock driven and nothing drawn. Each check gives the order as the player's panel
// gives it and looks at the game's own state: bursts, the minefield, the aircraft, the bridge.
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/renderer/ModelKit.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "units/EngineeringOrders.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/Bridgelayer.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr float kTick = 0.04f;

class VehicleClassesOnDemoDataTest : public AppTest {
protected:
    // The ridge battle with the lines added to its source, the same at every run. The map's own
    // platoons and those named hold their fire, so that nothing happens but what the test orders.
    void StartRidgeWith(const std::string& lines, const std::vector<int>& holdFire = {})
    {
        std::vector<int> holding = {11, 12, 13, 21, 22};
        holding.insert(holding.end(), holdFire.begin(), holdFire.end());
        StartMapWith("ridge", lines, holding);
    }

    // The mission of the map (its source data/maps/<name>.txt, its mission <name>.IDX) with the
    // lines added, and a script that has the platoons named hold their fire.
    void StartMapWith(const std::string& name, const std::string& lines, const std::vector<int>& holdFire)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        std::string script = "group\nprogram MissionLoaded\n";
        for (int platoon : holdFire)
            script += "  PushInt " + std::to_string(platoon) + "\n  PushInt 3\n  CallAction Set ROE\n";
        ASSERT_TRUE(demodatatest::RewriteWorld(mFolder.string(), report, name, lines, script, error)) << error;

        mLog.clear();
        platform::ClearOpenFailures();
        demodatatest::StartAlike();
        StartApp(("window gogogo kazfile=" + name + ".IDX").c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        // Nothing here is looked at on the screen: the battle runs undrawn.
        gGameApp.mMinimized = 1;
    }

    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    Unit& Platoon(ObjectId id)
    {
        Unit* platoon = Objects().FindUnit(id);
        EXPECT_NE(platoon, nullptr) << id;
        return *platoon;
    }

    // The ground point of the map source's coordinates (its y runs the other way).
    static Vector3 MapPoint(float x, float y)
    {
        float width = 0.0f;
        float height = 0.0f;
        EXPECT_TRUE(gGameApp.mBattle.mTerrain != nullptr && gGameApp.mBattle.mTerrain->GetMapExtent(width, height));
        Vector3 point(x, height - y, 0.0f);
        point.z = gGameApp.mBattle.mTerrain->GetSurfaceHeight(point);
        return point;
    }

    void Order(GameObject& target, int32_t symbol, const MessageArg& a, const MessageArg& b = MessageArg())
    {
        gGameApp.mBattle.mArbiter->SendToObject(&target, symbol, a, b);
    }
    static MessageArg Point3(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector3(v);
        return arg;
    }
    static MessageArg Point2(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector2(Vector2(v.x, v.y));
        return arg;
    }
    static MessageArg Float(float value)
    {
        MessageArg arg;
        arg.SetFloat(value);
        return arg;
    }

    // Ticks of the driven clock until done() holds or the game time runs out; each tick the new
    // bursts (the debris clouds of heavy rounds and bombs) are noted where they stand.
    bool RunUntil(const std::function<bool()>& done, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kTick) {
            if (done())
                return true;
            platform::AdvanceClock(DWORD(kTick * 1000.0f));
            gGameApp.Tick();
            Objects().GetObjectRegistry().ForEach([this](GameObject* object) {
                if (object->mTemplateName == "Gibs" && mBursts.count(object->mId) == 0)
                    mBursts[object->mId] = object->mPosition;
            });
        }
        return done();
    }

    // The bursts within the distance of the point, on the ground plane.
    int BurstsNear(const Vector3& point, float distance) const
    {
        int near = 0;
        for (const auto& [id, where] : mBursts)
            near += std::hypot(where.x - point.x, where.y - point.y) <= distance ? 1 : 0;
        return near;
    }

    // No error line, and nothing the game asked for (sounds, pictures, kits) missing.
    void ExpectNoErrorLine() const
    {
        for (const std::string& line : mLog)
            if (demodatatest::IsErrorLine(line))
                ADD_FAILURE() << line;
        demodatatest::ExpectNothingMissing();
    }

    std::map<ObjectId, Vector3> mBursts;
};

// An artillery platoon told to fire at a point 900 units off: its rounds burst around the point.
TEST_F(VehicleClassesOnDemoDataTest, AnArtilleryPlatoonsRoundsBurstAroundThePoint)
{
    // Both sides' guns far from every enemy: they fire at nothing but the point.
    StartRidgeWith("place Unit id 14 owner 1 at 700 600 heading 0 member Longbow member Longbow formation 3\n"
                   "place Unit id 24 owner 2 at 3400 3500 heading 180 member Thunder formation 3\n");
    const Vector3 targets[2] = {MapPoint(1500, 600), MapPoint(3400, 2700)};
    Unit* platoons[2] = {&Platoon(14), &Platoon(24)};
    for (int side = 0; side < 2; ++side) {
        ASSERT_TRUE(platoons[side]->AnyVehicleCan(VehicleSymbol::kFireOrder)) << side;
        Order(*platoons[side], PlatoonSymbol::kArtillery, Point3(targets[side]));
    }
    // The rounds of guns that do not see the point spread by 100 each way.
    ASSERT_TRUE(
        RunUntil([&] { return BurstsNear(targets[0], 450.0f) >= 4 && BurstsNear(targets[1], 450.0f) >= 3; }, 30.0f))
        << "rounds burst: " << mBursts.size();
    for (const Vector3& target : targets)
        EXPECT_GE(BurstsNear(target, 150.0f), 1);
    EXPECT_EQ(BurstsNear(targets[0], 450.0f) + BurstsNear(targets[1], 450.0f), int(mBursts.size()))
        << "a round burst away from both points";
    ExpectNoErrorLine();
}

// Each side's air strike at a point: its own aircraft comes in from the map edge nearest to the
// strike's marker, its bombs burst around the point, and it flies off the map and is gone.
TEST_F(VehicleClassesOnDemoDataTest, AnAirStrikesAircraftBombsThePointAndLeavesTheMap)
{
    StartRidgeWith("place CAS id 19 owner 1 at 300 600 aircraft Falcon Swift sorties 2 cost 150\n"
                   "place CAS id 29 owner 2 at 3800 3500 aircraft Falcon Swift sorties 1 cost 150\n");
    struct Side {
        int force;
        ObjectId strike;
        Vector3 target;
        const char* aircraft;
        float entryX;
    } sides[] = {{1, 19, MapPoint(1300, 600), "Falcon", 0.0f}, {2, 29, MapPoint(2800, 3500), "Swift", 4096.0f}};
    std::map<int, ObjectId> aircraft;
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        auto* strike = dynamic_cast<CAS*>(Objects().FindObject(side.strike));
        ASSERT_NE(strike, nullptr);
        const int32_t sorties = strike->GetSortiesLeft();
        ASSERT_TRUE(gGameApp.mBattle.mRulesEngine->GetForce(side.force)->HasUsableStrike());
        gGameApp.mBattle.mArbiter->SendToForce(side.force, ForceSymbol::kRequestStrike, Point3(side.target),
                                               MessageArg());
        ASSERT_TRUE(strike->IsSortieActive());
        EXPECT_EQ(strike->GetSortiesLeft(), sorties - 1);
        const auto* plane = dynamic_cast<const FixedWing*>(strike->GetAircraft());
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->mTemplateName, side.aircraft);
        EXPECT_EQ(plane->mOwner, side.force);
        EXPECT_NEAR(plane->mPosition.x, side.entryX, 1.0f);
        EXPECT_NEAR(plane->mPosition.y, side.target.y, 1.0f);
        aircraft[side.force] = plane->mId;
    }
    const auto over = [&] {
        for (const Side& side : sides)
            if (static_cast<CAS*>(Objects().FindObject(side.strike))->IsSortieActive())
                return false;
        return true;
    };
    // In, over the point and out across the whole map: about 30 seconds.
    ASSERT_TRUE(RunUntil(over, 45.0f)) << "bursts: " << mBursts.size();
    float width = 0.0f;
    float height = 0.0f;
    ASSERT_TRUE(gGameApp.mBattle.mTerrain->GetMapExtent(width, height));
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        // A stick of pairs along the course, falling while the predicted impact lies about the
        // point: before it, on it and past it.
        EXPECT_GE(BurstsNear(side.target, 150.0f), 4);
        // The aircraft is out of play at the map's edge, the strike ready for another sortie.
        const GameObject* plane = Objects().FindObject(aircraft[side.force]);
        ASSERT_NE(plane, nullptr);
        EXPECT_FALSE(plane->mActive);
        const Vector3& p = plane->mPosition;
        EXPECT_TRUE(p.x <= 0.0f || p.x >= width || p.y <= 0.0f || p.y >= height) << p.x << "," << p.y;
    }
    EXPECT_EQ(BurstsNear(sides[0].target, 800.0f) + BurstsNear(sides[1].target, 800.0f), int(mBursts.size()))
        << "a bomb burst away from both points";
    // The US strike has a sortie left and flies again.
    EXPECT_TRUE(gGameApp.mBattle.mRulesEngine->GetForce(1)->HasUsableStrike());
    EXPECT_FALSE(gGameApp.mBattle.mRulesEngine->GetForce(2)->HasUsableStrike());
    ExpectNoErrorLine();
}

// A mine-laying platoon of each side told to lay a minefield: the field lies where it was told, and
// an enemy tank driven across it sets off its mines and is hit.
TEST_F(VehicleClassesOnDemoDataTest, AMinefieldLaidByEitherSideHitsTheEnemyThatCrossesIt)
{
    StartRidgeWith("place Unit id 15 owner 1 at 1000 2450 heading 90 member Badger formation 3\n"
                   "place Unit id 25 owner 2 at 1300 2750 heading 180 member Dragon formation 3\n"
                   "place Unit id 26 owner 2 at 3200 2450 heading 90 member Viper formation 3\n"
                   "place Unit id 16 owner 1 at 2900 2750 heading 0 member Bison formation 3\n",
                   {15, 16, 25, 26});
    struct Side {
        ObjectId layers;
        int force;
        Vector3 field;
        ObjectId enemy;
        Vector3 across;
    } sides[] = {{15, 1, MapPoint(1000, 2750), 25, MapPoint(600, 2750)},
                 {26, 2, MapPoint(3200, 2750), 16, MapPoint(3600, 2750)}};
    for (const Side& side : sides) {
        Unit& layers = Platoon(side.layers);
        ASSERT_TRUE(layers.AnyVehicleCan(PlatoonSymbol::kLayMines));
        Order(layers, PlatoonSymbol::kLayMines, Point2(side.field), Float(0.0f));
    }
    const auto fieldOf = [this](int force) {
        Minefield* found = nullptr;
        Objects().GetMinefieldRegistry().ForEach([&](GameObject* object) {
            if (object->mOwner == force)
                found = static_cast<Minefield*>(object);
        });
        return found;
    };
    ASSERT_TRUE(RunUntil([&] { return fieldOf(1) != nullptr && fieldOf(2) != nullptr; }, 90.0f));
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        const Minefield* field = fieldOf(side.force);
        EXPECT_LT(std::hypot(field->mPosition.x - side.field.x, field->mPosition.y - side.field.y), 1.0f);
        EXPECT_TRUE(field->mArmed);
        // The enemy drives straight across the field, not knowing it is there.
        EXPECT_FALSE(field->IsRevealedTo(side.force == 1 ? 2 : 1));
        // A move given while another order runs only stops that one (the computer's platoon
        // stands in a roam about its place): the second one goes.
        Unit& enemy = Platoon(side.enemy);
        for (int i = 0; i < 2 && enemy.GetCurrentOrderType() != int32_t(MoveOrder::kType); ++i)
            Order(enemy, PlatoonSymbol::kMove, Point3(side.across));
        EXPECT_EQ(enemy.GetCurrentOrderType(), int32_t(MoveOrder::kType));
    }
    const auto hit = [this](ObjectId platoon) {
        const auto* tank = static_cast<const Actor*>(Platoon(platoon).GetVehicle(0));
        return tank == nullptr || tank->mHitPoints < tank->mMaxHitPoints || tank->mDamageState != 0;
    };
    EXPECT_TRUE(RunUntil([&] { return hit(25) && hit(16); }, 30.0f))
        << "hit points " << static_cast<const Actor*>(Platoon(25).GetVehicle(0))->mHitPoints << ", "
        << static_cast<const Actor*>(Platoon(16).GetVehicle(0))->mHitPoints;
    ExpectNoErrorLine();
}

// A bridge layer of each side told to bridge the valley's river: it drives to the bank, lays its
// bridge, and the bridge stands from bank to bank, a crossing of the terrain.
TEST_F(VehicleClassesOnDemoDataTest, ABridgeLayerOfEitherSideBridgesTheValleysRiver)
{
    // The US layer on the west bank short of the main road's gap (the bridge site), the China
    // layer on the east bank farther south.
    StartMapWith("valley",
                 "place Unit id 17 owner 1 at 3700 4096 heading 0 member Beaver formation 3\n"
                 "place Unit id 27 owner 2 at 4550 6192 heading 180 member Ox formation 3\n",
                 {11, 12, 13, 14, 15, 17, 21, 22, 23, 24, 25, 26, 27});
    struct Side {
        ObjectId layers;
        int force;
        Vector3 site;
    } sides[] = {{17, 1, MapPoint(4096, 4096)}, {27, 2, MapPoint(4117, 6192)}};
    std::map<int, ObjectId> layerIds;
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        Unit& layers = Platoon(side.layers);
        const auto* layer = dynamic_cast<const Bridgelayer*>(layers.GetVehicle(0));
        ASSERT_NE(layer, nullptr);
        ASSERT_FALSE(layer->IsBridgeLaid());
        layerIds[side.force] = layer->mId;
        EXPECT_TRUE(layers.CanIssueOrder(PlatoonSymbol::kDeployBridge, true, side.site, false, nullptr));
        // The river's bed: no ground vehicle crosses here.
        EXPECT_LT(gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(Vector2(side.site.x, side.site.y)),
                  gGameApp.mBattle.mTerrain->GetWaterLevel());
        Order(layers, PlatoonSymbol::kDeployBridge, Point2(side.site));
        EXPECT_EQ(layers.GetCurrentOrderType(), int32_t(DeployBridgeOrder::kType));
    }
    const auto bridgeOf = [this](int force) {
        Bridge* found = nullptr;
        Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
            if (object->mOwner == force && object->mTemplateName == "WolverineBridge")
                found = static_cast<Bridge*>(object);
        });
        return found;
    };
    const auto laid = [&](int force) {
        const Bridge* bridge = bridgeOf(force);
        const auto* layer = static_cast<const Bridgelayer*>(Objects().FindObject(layerIds[force]));
        return bridge != nullptr && bridge->mSpanLength >= bridge->mTargetLength && layer->IsBridgeLaid() &&
               !layer->IsAnimating();
    };
    ASSERT_TRUE(RunUntil([&] { return laid(1) && laid(2); }, 90.0f));
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        const Bridge* bridge = bridgeOf(side.force);
        EXPECT_TRUE(bridge->IsDeployed());
        // Its ends lie on the two banks' land, the water between them under its deck.
        EXPECT_GE(bridge->mPolygonA, 0);
        EXPECT_GE(bridge->mPolygonB, 0);
        EXPECT_NE(bridge->mPolygonA, bridge->mPolygonB);
        EXPECT_LT(std::fabs(bridge->mCentre.y - side.site.y), 20.0f);
        EXPECT_LT(std::fabs(bridge->mEndA.x - bridge->mEndB.x), 400.0f);
        EXPECT_GT(std::fabs(bridge->mEndA.x - bridge->mEndB.x), 150.0f);
        // The terrain carries ground traffic over the water on its deck.
        EXPECT_EQ(gGameApp.mBattle.mTerrain->FindBridgeAt(side.site), bridge);
        EXPECT_GT(gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(Vector2(side.site.x, side.site.y)),
                  gGameApp.mBattle.mTerrain->GetWaterLevel());
        // Its deck is drawn from bank to bank: the body at its near end, a leaf every 10 units of
        // the kit as far as the span reaches less the far end, and the far end, which the last leaf
        // carries, to the span's length.
        ASSERT_NE(bridge->mModel, nullptr);
        ModelKitPart* leaf = bridge->mModel->FindPart("Bridge Leaf");
        ASSERT_NE(leaf, nullptr);
        EXPECT_NE(leaf->FindPart("Bridge End"), nullptr) << "the last leaf does not carry the far end";
        const int32_t leaves = Bridge::LeafCount(bridge->mSpanLength, bridge->mScale.x, leaf->mPosition.x);
        const float reach = (bridge->mModel->GetPointPosition("Bridge Leaf", 0, 0).x + leaf->mPosition.x +
                             10.0f * float(leaves) + leaf->GetBoundingBox(0, 0).mMax.x) *
                            bridge->mScale.x;
        EXPECT_GE(reach, bridge->mSpanLength) << "the deck stops short of the far bank";
        EXPECT_LE(reach, bridge->mSpanLength + 60.0f) << "the deck runs far onto the far bank";
        EXPECT_LE(bridge->mModel->GetBoundingBox(0, 0).mMin.x, 0.0f) << "the deck starts beyond the near bank";
        // The layer no longer carries it.
        const auto* layer = static_cast<const Bridgelayer*>(Objects().FindObject(layerIds[side.force]));
        EXPECT_FALSE(layer->IsActionAvailable(PlatoonSymbol::kDeployBridge));
    }

    // Told to take its bridge up, each layer drives to it and lifts it: the river is a gap again
    // and the layer carries the bridge, ready to lay it anew.
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        const Bridge* bridge = bridgeOf(side.force);
        Unit& layers = Platoon(side.layers);
        MessageArg id;
        id.SetUnsigned(uint32_t(bridge->mId));
        Order(layers, PlatoonSymbol::kRetrieveBridge, Point2(side.site), id);
        EXPECT_EQ(layers.GetCurrentOrderType(), int32_t(RetrieveBridgeOrder::kType));
    }
    const auto carried = [&](int force) {
        const auto* layer = static_cast<const Bridgelayer*>(Objects().FindObject(layerIds[force]));
        const Bridge* bridge = bridgeOf(force);
        return (bridge == nullptr || !bridge->IsDeployed()) && !layer->IsBridgeLaid() && !layer->IsAnimating();
    };
    EXPECT_TRUE(RunUntil([&] { return carried(1) && carried(2); }, 60.0f));
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        EXPECT_EQ(gGameApp.mBattle.mTerrain->FindBridgeAt(side.site), nullptr);
        EXPECT_LT(gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(Vector2(side.site.x, side.site.y)),
                  gGameApp.mBattle.mTerrain->GetWaterLevel());
        const auto* layer = static_cast<const Bridgelayer*>(Objects().FindObject(layerIds[side.force]));
        EXPECT_TRUE(layer->IsActionAvailable(PlatoonSymbol::kDeployBridge));
        EXPECT_FALSE(layer->IsActionAvailable(PlatoonSymbol::kRetrieveBridge));
        EXPECT_TRUE(Platoon(side.layers).CanIssueOrder(PlatoonSymbol::kDeployBridge, true, side.site, false, nullptr));
    }
    ExpectNoErrorLine();
}

} // namespace
