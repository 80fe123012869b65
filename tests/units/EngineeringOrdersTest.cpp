// The bridge and minefield orders: bridge planning, the phase machines with the workers' real
// flags, the stops, and the records they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "MoveWorld.h"
#include "objects/MessageSymbols.h"
#include "units/EngineeringOrders.h"
#include "units/OrderController.h"
#include "vehicles/Bridgelayer.h"

namespace {

// The gap map: land west of x 1400 and east of x 1460.
constexpr float kWestShore = 1400.0f;
// The strip between the shores is 60 wide, and the expected bridge ends in the tests are worked
// out from these two values: 1400 - 15 = 1385 and 1460 + 15 = 1475. Moving a shore means changing
// those numbers too.
constexpr float kEastShore = 1460.0f;

using Layer = Watched<Bridgelayer>;
using Engineer = Watched<Tracked>;

// The tests give a platoon an order by message, run frames until the order reaches a phase, then
// compare what the worker, driver, router and voices recorded. Orders are also built directly
// where only IsValid or the binary record matters.
class EngineeringOrdersTest : public MoveWorld {
protected:
    // The region is returned without Compute() having been called on it. The planning test, which
    // uses the land without loading it, has to call it itself; the other user hands the options to
    // LoadLand.
    static quadrantwriter::Options GapLand()
    {
        quadrantwriter::Options options;
        options.land.AddPolygon(quadrantwriter::Square(100, 100, kWestShore, 2900));
        options.land.AddPolygon(quadrantwriter::Square(kEastShore, 100, 2900, 2900));
        return options;
    }

    template <typename T>
    void AddTemplate(const char* name)
    {
        // The name is set before the object manager takes ownership. It has to match the name
        // under which the tests later look up the objects made, as in
        // Effects<Minefield>("Minefield").
        auto object = std::make_unique<T>();
        object->mTemplateName = name;
        Objects().AddTemplate(std::move(object));
    }

    // One frame with the game clock running.
    void Tick(Unit& platoon)
    {
        // The clock moves before the frame runs, so an order that reads the time during the frame
        // sees the same value as mNow. The end time checks depend on that.
        mNow += kFrame;
        SetTime(mNow);
        Frame(platoon);
    }

    // Frames until done() holds, at most limit of them.
    bool RunUntil(Unit& platoon, const std::function<bool()>& done, int limit = 3000)
    {
        // The condition is tested before each frame, so nothing runs if it already holds, and the
        // run stops on the very frame that made it true. It is evaluated once more for the result,
        // so it must not change anything. Running out of frames gives false.
        for (int frame = 0; frame < limit && !done(); ++frame)
            Tick(platoon);
        return done();
    }

    template <typename T>
    static T* FrontOf(Unit& platoon)
    {
        // The result is null when the controller has no front order or one of another type, hence
        // the null checks in the tests. The controller holds the order, so the tests leave the
        // pointer alone once the order count has dropped to zero.
        return dynamic_cast<T*>(Controller(platoon).GetFrontOrder());
    }

    // A worker's bridge set out (laid) with its animation over.
    static void LayOut(Bridgelayer& layer)
    {
        layer.SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(0)));
        FinishAnimation(layer);
    }
    static void FinishAnimation(Bridgelayer& layer)
    {
        // One step half a second longer than the whole animation ends it in a single call. The
        // ASSERT below returns only from this helper, so the calling test goes on even when it
        // fails.
        layer.Animate(Bridgelayer::kAnimationLength + 0.5f);
        ASSERT_FALSE(layer.IsAnimating());
    }

    // A registered map bridge over the islands' river at kBridgeX.
    Watched<Bridge>* RiverBridge()
    {
        auto* bridge = Plain<Watched<Bridge>>(Vector3(kBridgeX, (kRiverSouth + kRiverNorth) / 2.0f, 5.0f));
        // The bridge is put down first and the graph rebuilt after it, so that the graph is built
        // with the bridge in its place.
        bridge->PlaceOnTerrain();
        gTestGame.mBattle.mTerrain->RebuildBridgeGraph();
        return bridge;
    }

    // Each axis is compared by itself, so a point may be off by `within` on both. A NaN coordinate
    // makes the comparison false, so it can't pass as near.
    static bool Near(const Vector2& a, const Vector2& b, float within = 0.01f)
    {
        return std::fabs(a.x - b.x) <= within && std::fabs(a.y - b.y) <= within;
    }

    // Google Test makes a new fixture for each test, so the time starts from zero there, but it
    // runs on through the passes of a loop inside one test.
    float mNow = 0.0f;
};

// PlanBridge needs only the land, the wanted point and the platoon's place, so the planning is
// checked here with no world loaded and no order made.
TEST_F(EngineeringOrdersTest, TheBridgeSpansTheGapFromTheBankNearerThePlatoon)
{
    quadrantwriter::Options options = GapLand();
    ASSERT_TRUE(options.land.Compute());
    struct Case {
        const char* name;
        Vector2 point;
        Vector2 platoon;
        bool planned;
        Vector2 first;
        Vector2 second;
        float heading;
    };
    const float pi = 3.14159265f;
    // With the platoon in the west the first end is 1400 - 15 - 10 = 1375 and the second 1460 + 15
    // = 1475. From the east it is mirrored: 1460 + 15 + 10 = 1485 and 1400 - 15 = 1385. The
    // platoon's side decides, not the point's: the fourth case points at the west bank and still
    // starts from the east. The point at x 120 is near the land's outer edge at 100, with no land
    // beyond it.
    const Case cases[] = {
        // Ends 15 onto each bank of the 60-wide gap; the first end set back 10 more.
        {"west bank, platoon west", {1380, 1500}, {1000, 1500}, true, {1375, 1500}, {1475, 1500}, 0.0f},
        {"in the gap, platoon west", {1420, 1500}, {1000, 1500}, true, {1375, 1500}, {1475, 1500}, 0.0f},
        {"east bank, platoon east", {1480, 1500}, {2000, 1500}, true, {1485, 1500}, {1385, 1500}, pi},
        {"west bank, platoon east", {1380, 1500}, {2000, 1500}, true, {1485, 1500}, {1385, 1500}, pi},
        {"too far inland", {1300, 1500}, {1000, 1500}, false, {}, {}, 0.0f},
        {"no far bank within reach", {120, 1500}, {1000, 1500}, false, {}, {}, 0.0f},
        {"a point that is no number", {NAN, 1500}, {1000, 1500}, false, {}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        DeployBridgeOrder::Plan plan;
        ASSERT_EQ(DeployBridgeOrder::PlanBridge(options.land, c.point, c.platoon, plan), c.planned) << c.name;
        if (!c.planned)
            continue;
        EXPECT_TRUE(Near(plan.firstEnd, c.first)) << c.name << " " << plan.firstEnd.x << "," << plan.firstEnd.y;
        EXPECT_TRUE(Near(plan.secondEnd, c.second)) << c.name << " " << plan.secondEnd.x;
        EXPECT_TRUE(Near(plan.deployPoint, plan.firstEnd)) << c.name;
        // The remainder wraps the difference into half a turn either way, so headings a full turn
        // apart count as equal: -pi passes for pi, as the difference of -2 pi wraps to 0.
        EXPECT_LT(std::fabs(std::remainder(plan.heading - c.heading, kTwoPi)), 1e-5f) << c.name << " " << plan.heading;
    }
}

// The phases run in order: 0 while the platoon drives to its halt, 1 while the worker goes to the
// deploy point and turns, 2 while it unfolds the bridge, 3 on the way back. The order then leaves
// the controller.
TEST_F(EngineeringOrdersTest, ALayerLaysTheBridgeWhenItFacesTheGapAndComesBack)
{
    quadrantwriter::Options options = GapLand();
    LoadLand(options);
    AddTemplate<Bridge>("WolverineBridge");
    WatchedUnit* platoon = Squad<Layer>(2, Vector3(1000, 1500, 0));
    platoon->ClearScriptEntries();
    // The old entries are cleared first, so that the one queued task counted at the end of the
    // test is about this entry.
    platoon->SetScriptEntry(7, 3);
    platoon->SetProperty(PlatoonSymbol::kDeployBridge, Point2(Vector2(1380, 1500)), MessageArg());
    DeployBridgeOrder* order = FrontOf<DeployBridgeOrder>(*platoon);
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(order->IsValid());
    EXPECT_TRUE(Near(order->GetDeployPoint(), Vector2(1375, 1500)));
    EXPECT_EQ(order->GetFinalHeading(), 0.0f);
    // The platoon halts 200 short of the gap.
    const Polygon& route = order->GetRoute();
    // The 200 is measured from the deploy point, which is itself 25 inland of the shore: 1375 -
    // 200 = 1175.
    EXPECT_TRUE(Near(route.GetPoint(route.GetPointCount() - 1), Vector2(1175, 1500)));

    ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() != 0; }));
    ASSERT_EQ(order->GetPhase(), 1u);
    auto* worker = static_cast<Layer*>(Member(*platoon, 1)); // the higher of two capable slots
    EXPECT_EQ(order->GetWorkerId(), worker->mId);
    EXPECT_TRUE(Near(Driver(*platoon, 1).mGoals.back(), order->GetDeployPoint()));

    // Facing away it is told to face the gap and waits; a full turn round is facing it.
    worker->mHeading = 1.0f;
    ASSERT_TRUE(RunUntil(*platoon, [&] { return !worker->Of(VehicleSymbol::kDesiredHeading).empty(); }));
    // One more frame shows that sending the heading is not enough to go on: the worker's own
    // heading is still 1.0, so the order stays in phase 1 and nothing unfolds.
    Tick(*platoon);
    EXPECT_EQ(order->GetPhase(), 1u);
    float facing = 1.0f;
    ASSERT_TRUE(worker->Of(VehicleSymbol::kDesiredHeading).back().mA.ReadFloat(facing));
    EXPECT_EQ(facing, 0.0f);
    EXPECT_TRUE(worker->Of(BridgelayerSymbol::kAnimate).empty());
    // This is three full turns less 0.05, about 18.8 radians. Compared raw with the wanted heading
    // of 0 it would look far off; wrapped, it is only 0.05 away and counts as facing the gap.
    worker->mHeading = kTwoPi - 0.05f + 2.0f * kTwoPi;
    Tick(*platoon);
    ASSERT_EQ(order->GetPhase(), 2u);
    ASSERT_EQ(worker->Of(BridgelayerSymbol::kAnimate).size(), 1u);

    // Busy unfolding, it is not told to lay; done, it lays between the planned ends.
    Tick(*platoon);
    EXPECT_TRUE(worker->Of(BridgelayerSymbol::kLay).empty());
    FinishAnimation(*worker);
    Tick(*platoon);
    const auto lays = worker->Of(BridgelayerSymbol::kLay);
    ASSERT_EQ(lays.size(), 1u);
    EXPECT_TRUE(Near(*lays[0].mA.GetVector2(), Vector2(1375, 1500)));
    EXPECT_TRUE(Near(*lays[0].mB.GetVector2(), Vector2(1475, 1500)));
    EXPECT_TRUE(worker->IsBridgeLaid());
    EXPECT_EQ(Effects<Bridge>("WolverineBridge").size(), 1u);
    // The frame that sends the lay message also moves the order to phase 3 and gives the driver
    // its goal for the way back, so all of this is checked without another frame.
    ASSERT_EQ(order->GetPhase(), 3u);
    Vector2 goal;
    Driver(*platoon, 1).GetGoal(goal);
    EXPECT_TRUE(Near(order->GetReturnPoint(), goal));

    // Earlier voices are dropped so that only the one for the finished order is counted. Which of
    // the three lines is played is a choice made at run time, so the test accepts any of them.
    mVoices->mPlayed.clear();
    const size_t over = platoon->Of(PlatoonSymbol::kOrderOver).size();
    ASSERT_TRUE(RunUntil(*platoon, [&] { return Controller(*platoon).GetOrderCount() == 0; }));
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), over + 1);
    ASSERT_EQ(mVoices->mPlayed.size(), 1u);
    EXPECT_EQ(std::set<std::string>({"va_bdd1.wav", "va_gd1.wav", "va_gd2.wav"}).count(mVoices->mPlayed[0]), 1u)
        << mVoices->mPlayed[0];
    EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 1u);
}

// Lifting has one phase more than laying: 1 to reach and face the bridge, 2 to have it picked up,
// 3 while it folds away, 4 for the way back. The first pass goes through to the end; the second
// cancels in phase 3, when the bridge is already off the river. Each pass makes its own bridge and
// platoon.
TEST_F(EngineeringOrdersTest, ALayerLiftsTheBridgeAndAStopHalfWayLeavesItStanding)
{
    LoadIslands(false);
    for (bool stopped : {false, true}) {
        Watched<Bridge>* bridge = RiverBridge();
        ASSERT_TRUE(bridge->IsDeployed());
        WatchedUnit* platoon = Squad<Layer>(2, Vector3(kBridgeX, 1000, 0));
        platoon->ClearScriptEntries();
        platoon->SetScriptEntry(7, 3);
        auto* worker = static_cast<Layer*>(Member(*platoon, 1));
        LayOut(*worker); // only its bridge is out: it is the one that can lift one

        // Only a laid, free Bridge can be lifted.
        const ObjectId field = Plain<Minefield>(Vector3(2400, 900, 0))->mId;
        EXPECT_FALSE(RetrieveBridgeOrder(platoon->GetBattle(), platoon->mId, Vector2(), field).IsValid());
        // No object has this id, so the order has nothing to lift. The case before it names an
        // object that exists but is a minefield.
        EXPECT_FALSE(
            RetrieveBridgeOrder(platoon->GetBattle(), platoon->mId, Vector2(), ObjectId(0x7FFF0000)).IsValid());
        bridge->SetReservation(platoon->mId);
        EXPECT_FALSE(RetrieveBridgeOrder(platoon->GetBattle(), platoon->mId, Vector2(), bridge->mId).IsValid());
        bridge->SetReservation(kNoObjectId);

        // The point (5, 5) is a decoy: the pick-up point must come from the bridge's own ends, and
        // be the southern one, as the platoon stands south of the river.
        platoon->SetProperty(PlatoonSymbol::kRetrieveBridge, Point2(Vector2(5, 5)), Id(bridge->mId));
        RetrieveBridgeOrder* order = FrontOf<RetrieveBridgeOrder>(*platoon);
        ASSERT_NE(order, nullptr);
        ASSERT_TRUE(order->IsValid());
        EXPECT_TRUE(Near(order->GetPickUpPoint(), bridge->mEndA) || Near(order->GetPickUpPoint(), bridge->mEndB));
        EXPECT_LT(order->GetPickUpPoint().y, kRiverSouth + 1.0f);

        ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 1; }));
        EXPECT_EQ(order->GetWorkerId(), worker->mId);
        // One turn down and 0.1 off the wanted heading, so the order must wrap the difference here
        // too before it finds the worker facing the bridge.
        worker->mHeading = order->GetFinalHeading() - kTwoPi + 0.1f;
        ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 2; }));
        EXPECT_EQ(bridge->Of(BridgeSymbol::kSetSpan).size(), 1u);
        Tick(*platoon); // told to pick it up, the worker lifts it
        ASSERT_EQ(worker->Of(BridgelayerSymbol::kPickUp).size(), 1u);
        EXPECT_FALSE(bridge->IsDeployed());
        Tick(*platoon);
        ASSERT_EQ(order->GetPhase(), 3u);

        if (!stopped) {
            // Busy folding it away, then back to the platoon.
            Tick(*platoon);
            EXPECT_EQ(order->GetPhase(), 3u);
            worker->Animate(Bridgelayer::kAnimationLength + 1.0f);
            ASSERT_FALSE(worker->IsAnimating());
            EXPECT_FALSE(worker->IsBridgeLaid());
            Tick(*platoon);
            ASSERT_EQ(order->GetPhase(), 4u);
            Vector2 goal;
            Driver(*platoon, 1).GetGoal(goal);
            EXPECT_TRUE(Near(order->GetPickUpPoint(), goal));
            const size_t over = platoon->Of(PlatoonSymbol::kOrderOver).size();
            ASSERT_TRUE(RunUntil(*platoon, [&] { return Controller(*platoon).GetOrderCount() == 0; }));
            EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), over + 1);
            EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 1u);
            EXPECT_FALSE(bridge->IsDeployed());
            continue;
        }
        // The bridge already got a span message on entering phase 2. Clearing the record leaves
        // only what the cancel sends, which is why exactly one of each is expected below.
        bridge->mMessages.clear();
        platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
        const auto active = bridge->Of(ObjectSymbol::kActive);
        ASSERT_EQ(active.size(), 1u);
        int32_t on = 0;
        ASSERT_TRUE(active[0].mA.ReadInteger(on));
        EXPECT_EQ(on, 1);
        const auto spans = bridge->Of(BridgeSymbol::kSetSpan);
        ASSERT_EQ(spans.size(), 1u);
        // The cancel has to give the bridge back its full length, the distance between its two
        // ends, as well as make it active again. The variables read into start at values other
        // than the expected ones.
        float length = 0.0f;
        ASSERT_TRUE(spans[0].mA.ReadFloat(length));
        EXPECT_NEAR(length, std::sqrt((bridge->mEndA - bridge->mEndB).LengthSquared()), 1e-3f);
        EXPECT_TRUE(bridge->mActive);
        EXPECT_TRUE(bridge->IsDeployed());
        ASSERT_FALSE(worker->Of(BridgelayerSymbol::kAnimate).empty());
        int32_t way = 1;
        ASSERT_TRUE(worker->Of(BridgelayerSymbol::kAnimate).back().mA.ReadInteger(way));
        EXPECT_EQ(way, 0);
    }
}

// Phase 1 sends a worker to the point, 2 is the timed work and 3 follows once the field has been
// asked for. Losing the worker takes the order back from 2 to 1, and the time starts anew with the
// next one.
TEST_F(EngineeringOrdersTest, TheMinefieldComesFromTheForceThirtySecondsAfterTheLastWorkerArrives)
{
    LoadIslands(false);
    AddTemplate<Minefield>("Minefield");
    WatchedUnit* platoon = Squad<Engineer>(3);
    // Slots 0 and 2 get the equipment and slot 1 stays without. The order should take the higher
    // slot first, then fall back to slot 0 and pass over slot 1.
    Member(*platoon, 0)->mEquipment = Actor::kEquipEngineer;
    Member(*platoon, 2)->mEquipment = Actor::kEquipEngineer;
    platoon->SetProperty(PlatoonSymbol::kLayMines, Point2(Vector2(1500, 1000)), Float(0.7f));
    LayMinefieldOrder* order = FrontOf<LayMinefieldOrder>(*platoon);
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(order->IsValid());
    const Polygon& route = order->GetRoute();
    EXPECT_TRUE(Near(route.GetPoint(route.GetPointCount() - 1), Vector2(1300, 1000), 0.1f));

    ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 1; }));
    EXPECT_EQ(order->GetWorkerId(), Member(*platoon, 2)->mId);
    ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 2; }));
    // The end time is fixed on the frame that enters phase 2. RunUntil stops on that same frame,
    // so mNow is still the time it was worked out from.
    EXPECT_NEAR(order->GetEndTime(), mNow + LayMinefieldOrder::kWorkTime, 1e-3f);
    // It wanders about the point and is sent on every update; then it is destroyed at work.
    for (int frame = 0; frame < 100; ++frame) {
        const size_t goals = Driver(*platoon, 2).mGoals.size();
        Tick(*platoon);
        ASSERT_EQ(Driver(*platoon, 2).mGoals.size(), goals + 1);
        const Vector2 wander = order->GetWanderPoint() - order->GetMinefieldPoint();
        EXPECT_LE(std::fabs(wander.x), LayMinefieldOrder::kWander);
        EXPECT_LE(std::fabs(wander.y), LayMinefieldOrder::kWander);
    }
    Member(*platoon, 2)->mDamageState = PhysicalObject::kDestroyed;
    // The loss takes two frames to make good: the first only drops back to phase 1, the second
    // picks the other engineer and sends it off.
    Tick(*platoon);
    EXPECT_EQ(order->GetPhase(), 1u);
    Tick(*platoon);
    EXPECT_EQ(order->GetWorkerId(), Member(*platoon, 0)->mId);
    EXPECT_TRUE(Near(Driver(*platoon, 0).mGoals.back(), Vector2(1500, 1000)));
    ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 2; }));
    // Taken as the second worker starts. The check on the full work time below therefore fails if
    // the 100 frames of the destroyed worker were credited to the new one.
    const float started = mNow;

    // Nothing is laid before the end time, and the order never makes the field itself.
    EXPECT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 3; }));
    // The small allowance is for rounding, as mNow is a float summed up frame by frame.
    EXPECT_GE(mNow, started + LayMinefieldOrder::kWorkTime - 1e-3f);
    // The order sends a single message to its force, with the point first and the angle second.
    // The 0.7 given with the order has to arrive unchanged.
    ASSERT_EQ(mRouter->Count(ForceSymbol::kMinefield), 1);
    for (const SentMessage& sent : mRouter->mSent)
        if (sent.mSymbol == ForceSymbol::kMinefield) {
            EXPECT_EQ(sent.mTargetKind, Router::kTargetForce);
            EXPECT_EQ(sent.mTarget.GetInt(), 0);
            ASSERT_NE(sent.mArg1.GetVector2(), nullptr);
            EXPECT_TRUE(Near(*sent.mArg1.GetVector2(), Vector2(1500, 1000)));
            float angle = 0.0f;
            ASSERT_TRUE(sent.mArg2.ReadFloat(angle));
            EXPECT_EQ(angle, 0.7f);
        }
    const auto fields = Effects<Minefield>("Minefield");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(Near(Flat(fields[0]->mPosition), Vector2(1500, 1000)));

    mVoices->mPlayed.clear();
    ASSERT_TRUE(RunUntil(*platoon, [&] { return Controller(*platoon).GetOrderCount() == 0; }));
    ASSERT_EQ(mVoices->mPlayed.size(), 1u);
    EXPECT_EQ(std::set<std::string>({"va_mdd1.wav", "va_gd1.wav", "va_gd2.wav"}).count(mVoices->mPlayed[0]), 1u)
        << mVoices->mPlayed[0];
    // The count is still one after the way back, so the request was not sent again in phase 3 or
    // when the order ended.
    EXPECT_EQ(mRouter->Count(ForceSymbol::kMinefield), 1);
}

// In the first pass the field is still there when the work ends; in the second it is deleted
// during phase 2. The order was given the field's id, not a pointer, so it can find out that the
// object is gone.
TEST_F(EngineeringOrdersTest, ClearingEndsTheFieldOrStopsWhenItIsGone)
{
    LoadIslands(false);
    for (bool goneFirst : {false, true}) {
        WatchedUnit* platoon = Squad<Engineer>(2);
        Member(*platoon, 1)->mEquipment = Actor::kEquipEngineer;
        auto* field = Plain<Watched<Minefield>>(Vector3(1500, 1100, 0));
        const ObjectId fieldId = field->mId;
        // The given point is not where it goes: the platoon goes to the field itself.
        platoon->SetProperty(PlatoonSymbol::kClearMines, Point2(Vector2(5, 5)), Id(fieldId));
        ClearMinefieldOrder* order = FrontOf<ClearMinefieldOrder>(*platoon);
        ASSERT_NE(order, nullptr);
        ASSERT_TRUE(order->IsValid());
        EXPECT_TRUE(Near(order->GetMinefieldPoint(), Vector2(1500, 1100)));
        ASSERT_TRUE(RunUntil(*platoon, [&] { return order->GetPhase() == 2; }));
        if (goneFirst)
            delete field;
        mVoices->mPlayed.clear();
        ASSERT_TRUE(RunUntil(*platoon, [&] { return Controller(*platoon).GetOrderCount() == 0; }));
        if (goneFirst) {
            // Silence tells the two endings apart: an order that stops because its field has gone
            // leaves the controller without the voice of a finished one.
            EXPECT_TRUE(mVoices->mPlayed.empty());
        } else {
            EXPECT_EQ(field->Of(MinefieldSymbol::kClear).size(), 1u);
            EXPECT_TRUE(field->IsCleared());
            ASSERT_EQ(mVoices->mPlayed.size(), 1u);
            EXPECT_EQ(std::set<std::string>({"va_mrd1.wav", "va_gd1.wav", "va_gd2.wav"}).count(mVoices->mPlayed[0]),
                      1u);
        }
    }
}

// Neither member gets the engineer equipment. The order is still taken, and it ends by itself
// without asking the force for a minefield.
TEST_F(EngineeringOrdersTest, WithoutACapableMemberTheOrderStopsAtTheStagingPoint)
{
    LoadIslands(false);
    WatchedUnit* platoon = Squad<Engineer>(2);
    platoon->SetProperty(PlatoonSymbol::kLayMines, Point2(Vector2(1500, 1000)), Float(1.0f));
    ASSERT_NE(FrontOf<LayMinefieldOrder>(*platoon), nullptr);
    ASSERT_TRUE(RunUntil(*platoon, [&] { return Controller(*platoon).GetOrderCount() == 0; }));
    EXPECT_EQ(mRouter->Count(ForceSymbol::kMinefield), 0);
    // Standing on the point, the staging point is the point itself: no goal is lost to a NaN.
    LayMinefieldOrder onTheSpot(platoon->GetBattle(), platoon->mId, Place(*platoon), 1.0f);
    ASSERT_TRUE(onTheSpot.IsValid());
    for (int i = 0; i < onTheSpot.GetRoute().GetPointCount(); ++i) {
        EXPECT_TRUE(std::isfinite(onTheSpot.GetRoute().GetPoint(i).x));
        EXPECT_TRUE(std::isfinite(onTheSpot.GetRoute().GetPoint(i).y));
    }
}

TEST_F(EngineeringOrdersTest, NoMinesAreLaidInAHoleOfTheLand)
{
    quadrantwriter::Options options;
    // The hole runs from 1400 to 1600 on both axes. (1500, 1500) is its middle and is refused;
    // (1300, 1300) is 100 outside it on each axis and is accepted.
    options.land = quadrantwriter::RegionWithHoles(3072.0f, 100.0f, {{1400, 1400, 1600, 1600}});
    LoadLand(options);
    WatchedUnit* platoon = Squad<Engineer>(1);
    EXPECT_FALSE(LayMinefieldOrder(platoon->GetBattle(), platoon->mId, Vector2(1500, 1500), 1.0f).IsValid());
    EXPECT_TRUE(LayMinefieldOrder(platoon->GetBattle(), platoon->mId, Vector2(1300, 1300), 1.0f).IsValid());
}

// The record's 4 bytes at offset from its end replaced.
std::string Patched(const std::string& record, size_t fromEnd, uint32_t value)
{
    std::string bad = record;
    // fromEnd counts back to the first byte of the word, so 4 is the last word of the record and 8
    // the one before it. It must be at least 4 and no more than the record's length, or the copy
    // would run outside the string.
    std::memcpy(&bad[bad.size() - fromEnd], &value, 4);
    return bad;
}

// Copying the bytes keeps the exact pattern, NaN and infinity included, so that a float can stand
// in the same table column as ids and phases.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Each case writes the record of a valid order and reads it twice, first untouched and then with
// one word replaced. The untouched read must succeed, which shows that the replaced word alone
// causes the refusal.
TEST_F(EngineeringOrdersTest, RecordsOfImpossibleStatesAreRefused)
{
    LoadIslands(false);
    Watched<Bridge>* bridge = RiverBridge();
    WatchedUnit* platoon = Squad<Layer>(1, Vector3(kBridgeX, 1000, 0));
    LayOut(*static_cast<Layer*>(Member(*platoon, 0)));
    auto* field = Plain<Minefield>(Vector3(1500, 1100, 0));
    const uint32_t nan = Bits(NAN);
    // A real object of the wrong kind: looking the id up succeeds, so the record can be refused
    // only by checking what the object is.
    const uint32_t tank = Member(*platoon, 0)->mId;

    struct Case {
        const char* name;
        std::function<std::unique_ptr<Order>()> make;
        size_t fromEnd;
        uint32_t value;
    };
    const auto deploy = [&] {
        auto order = std::make_unique<DeployBridgeOrder>(platoon->GetBattle(), platoon->mId, Vector2(2000, 1380));
        EXPECT_TRUE(order->IsValid());
        return std::unique_ptr<Order>(std::move(order));
    };
    const auto retrieve = [&] {
        return std::unique_ptr<Order>(
            std::make_unique<RetrieveBridgeOrder>(platoon->GetBattle(), platoon->mId, Vector2(), bridge->mId));
    };
    const auto lay = [&] {
        return std::unique_ptr<Order>(
            std::make_unique<LayMinefieldOrder>(platoon->GetBattle(), platoon->mId, Vector2(1500, 1000), 1.0f));
    };
    const auto clear = [&] {
        return std::unique_ptr<Order>(
            std::make_unique<ClearMinefieldOrder>(platoon->GetBattle(), platoon->mId, Vector2(), field->mId));
    };
    // The offsets depend on the order in which each class writes its fields. In the minefield
    // records the phase is 32 from the end and the worker's id follows at 28. A field added at the
    // end of a record moves all of that record's offsets by its size.
    const Case cases[] = {
        {"deploy phase beyond its machine", deploy, 44, 5},
        {"deploy worker that is a platoon", deploy, 40, platoon->mId},
        {"deploy point no number", deploy, 36, nan},
        {"deploy heading no number", deploy, 20, nan},
        {"deploy second end no number", deploy, 4, nan},
        {"retrieve phase 7", retrieve, 20, 7},
        {"retrieve pick-up no number", retrieve, 8, nan},
        {"retrieve bridge that is a tank", retrieve, 4, tank},
        {"retrieve without a bridge", retrieve, 4, kNoObjectId},
        {"lay phase 5", lay, 32, 5},
        {"lay end time no number", lay, 8, nan},
        {"lay parameter infinite", lay, 4, Bits(INFINITY)},
        {"clear phase 5", clear, 32, 5},
        {"clear wander point no number", clear, 20, nan},
        {"clear field that is a bridge", clear, 4, bridge->mId},
        {"clear without a field", clear, 4, kNoObjectId},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Order> order = c.make();
        ASSERT_TRUE(order->IsValid()) << c.name;
        std::ostringstream out;
        ASSERT_TRUE(order->WriteBinary(out));
        for (bool bad : {false, true}) {
            std::istringstream in(bad ? Patched(out.str(), c.fromEnd, c.value) : out.str());
            // Each read gets a new order made from the type code, so nothing left from the order
            // that was written, or from the read before, can help it succeed.
            std::unique_ptr<Order> read = OrderController::CreateOrder(CurrentBattle(), int32_t(order->GetTypeCode()));
            EXPECT_EQ(read->ReadBinary(in), !bad) << c.name;
        }
    }
    // A worker that is gone when the record is read is looked up again when the order runs.
    auto order = std::make_unique<LayMinefieldOrder>(platoon->GetBattle(), platoon->mId, Vector2(1500, 1000), 1.0f);
    std::ostringstream out;
    ASSERT_TRUE(order->WriteBinary(out));
    // The word at 28 is the worker's id, replaced by one that no object has. A missing worker is
    // accepted, while one of the wrong kind, like the platoon in the deploy case above, is
    // refused.
    std::istringstream in(Patched(out.str(), 28, 0x7FFF0000));
    EXPECT_TRUE(OrderController::CreateOrder(CurrentBattle(), 11)->ReadBinary(in));
}

} // namespace
