// The move order driving a platoon: its route and lead-in, the messages of each update, waiting
// for laggards, the turn on the spot and the completion; bridges on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MoveWorld.h"
#include "session/Arbiter.h"

namespace {

// Builds move orders for small platoons and checks how they plan, drive, finish and are stored. An
// order either stands alone, so that the route its constructor planned can be read and its methods
// called by hand, or belongs to the platoon's controller, through AppendOrder or the kMove
// property, and is stepped frame by frame. The results are read from the platoon's recorded
// messages, the goals its drivers received, the voices played and the bridge's reservation. These
// records pile up during a test, so checks on one stretch clear them or note their size first. The
// two later fixtures load islands parted by a river.
class MoveOrderTest : public MoveWorld {};

MessageArg MoveTo(const Vector3& point)
{
    return PlatoonWorld::Point3(point);
}

TEST_F(MoveOrderTest, TheRouteRunsBackThroughTheLastVehiclesPlace)
{
    // Wedge: the lead-in starts at slot 4's column place behind the platoon.
    WatchedUnit* wedge = Squad(3);
    MoveOrder order(wedge->mId, Vector3(1600, 1000, 0));
    ASSERT_TRUE(order.IsValid());
    // Point 0 is the lead-in, point 1 the platoon's own place and point 2 the goal. With 4 x 52.5
    // = 210 the lead-in lies at x = 1000 - 210 = 790.
    ASSERT_EQ(order.GetRoute().GetPointCount(), 3);
    EXPECT_EQ(order.GetRoute().GetPoint(0), Vector2(790, 1000)); // 4 x 52.5 behind
    EXPECT_EQ(order.GetRoute().GetPoint(1), Vector2(1000, 1000));
    EXPECT_EQ(order.GetRoute().GetPoint(2), Vector2(1600, 1000));
    // The route index marks where the way ahead begins, so the order starts past the lead-in. The
    // length leaves the lead-in out as well: 1600 - 1000 = 600, not 810.
    EXPECT_EQ(order.GetRouteIndex(), 1);
    EXPECT_NEAR(order.GetRoute().GetLength(), 600.0f, 0.01f); // the way ahead only
    EXPECT_FLOAT_EQ(order.GetFinalHeading(), 0.0f);

    // Column: through the goal of the highest member with a controller; one without is skipped.
    WatchedUnit* column = Squad(3, Vector3(1000, 2000, 0));
    column->mFormation = 2;
    Driver(*column, 1).mGoal = Vector2(900, 2000);
    Driver(*column, 2).mGoal = Vector2(800, 2000);
    // Slot 2 is the highest slot, but without a controller its goal at x = 800 must not count.
    // Slot 1 is then the highest that does, which is why the lead-in is expected at x = 900.
    Member(*column, 2)->mController.reset();
    MoveOrder alongColumn(column->mId, Vector3(1000, 2500, 0));
    ASSERT_EQ(alongColumn.GetRoute().GetPointCount(), 3);
    EXPECT_EQ(alongColumn.GetRoute().GetPoint(0), Vector2(900, 2000));
    EXPECT_EQ(alongColumn.GetRouteIndex(), 1);

    // A lead-in that cannot be planned puts nothing in front either.
    Driver(*column, 1).mGoal = Vector2(std::numeric_limits<float>::quiet_NaN(), 2000);
    // The bad goal costs only the lead-in. The order stays valid with the platoon's place and the
    // destination as its two points, and the index is 0 because nothing precedes the way ahead.
    MoveOrder unplanned(column->mId, Vector3(1000, 2500, 0));
    ASSERT_TRUE(unplanned.IsValid());
    EXPECT_EQ(unplanned.GetRoute().GetPointCount(), 2);
    EXPECT_EQ(unplanned.GetRouteIndex(), 0);

    // Without any member with a controller nothing is put in front.
    for (int slot = 0; slot < 3; ++slot)
        Member(*column, slot)->mController.reset();
    MoveOrder bare(column->mId, Vector3(1000, 2500, 0));
    EXPECT_EQ(bare.GetRoute().GetPointCount(), 2);
    EXPECT_EQ(bare.GetRouteIndex(), 0);
}

TEST_F(MoveOrderTest, APlatoonDrivesTurnsOnTheSpotAndCompletesOnce)
{
    WatchedUnit* platoon = Squad(4);
    platoon->ClearScriptEntries();
    platoon->SetScriptEntry(7, 5);
    const float wanted = 1.0f;
    platoon->SetProperty(PlatoonSymbol::kMove, MoveTo(Vector3(1400, 1000, 0)), Float(wanted));
    ASSERT_NE(Front(*platoon), nullptr);
    // Drops whatever was spoken while the order was given, so the single voice expected at the end
    // can only come from the drive and its completion.
    mVoices->mPlayed.clear();

    bool turnedOnTheSpot = false;
    bool reachedTheEnd = false;
    // The order leaves the controller when it is done, which ends the loop. The 600 frames are a
    // ceiling for a platoon that never arrives; the order count checked afterwards tells the two
    // endings apart.
    for (int frame = 0; frame < 600 && Controller(*platoon).GetOrderCount() != 0; ++frame) {
        // Heading, place and message count are taken before the frame, because the checks below
        // compare this one update with the state it started from.
        const size_t seen = platoon->mMessages.size();
        const float heading = platoon->mHeading;
        const Vector2 before = Place(*platoon);
        Frame(*platoon);

        // The platoon's own messages of the update: 0, then 7 when it turns, then 2.
        std::vector<int32_t> symbols;
        for (size_t i = seen; i < platoon->mMessages.size(); ++i)
            if (int32_t s = platoon->mMessages[i].mSymbol;
                s == ObjectSymbol::kPosition || s == ObjectSymbol::kHeading || s == ObjectSymbol::kOrientation ||
                s == PlatoonSymbol::kOrderOver) {
                symbols.push_back(s);
                if (s == ObjectSymbol::kHeading) {
                    float sent = 0.0f;
                    ASSERT_TRUE(platoon->mMessages[i].mA.ReadFloat(sent));
                    // One update turns by a fixed step of 0.05, to either side, hence the absolute
                    // value. From heading 0 to the wanted 1.0 that makes about 20 updates.
                    EXPECT_NEAR(std::fabs(sent - heading), 0.05f, 1e-5f);
                }
            }
        if (symbols.empty())
            continue; // waiting for laggards, or the frame the order is dropped
        // The completion message comes ahead of the others in its update. It is taken off so that
        // the rest can be held against the same two patterns as an ordinary update.
        if (symbols.front() == PlatoonSymbol::kOrderOver) {
            reachedTheEnd = true;
            symbols.erase(symbols.begin());
        }
        ASSERT_TRUE(symbols == (std::vector<int32_t>{ObjectSymbol::kPosition, ObjectSymbol::kOrientation}) ||
                    symbols == (std::vector<int32_t>{ObjectSymbol::kPosition, ObjectSymbol::kHeading,
                                                     ObjectSymbol::kOrientation}))
            << frame;
        // An unchanged place together with a heading message means turning without driving. That
        // may happen only near the goal: 562.5 is a squared distance, so within about 23.7 units.
        // Reading symbols[1] relies on the assertion above, which leaves at least two entries.
        if (Place(*platoon) == before && symbols[1] == ObjectSymbol::kHeading) {
            turnedOnTheSpot = true;
            EXPECT_LT((Place(*platoon) - Vector2(1400, 1000)).LengthSquared(), 562.5f);
        }
    }
    EXPECT_TRUE(turnedOnTheSpot);
    EXPECT_TRUE(reachedTheEnd);
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u);
    // The platoon need not hit the wanted heading exactly; 0.1 allows for two turning steps of
    // 0.05.
    EXPECT_LT(std::fabs(platoon->mHeading - wanted), 0.1f);
    EXPECT_LT((Place(*platoon) - Vector2(1400, 1000)).LengthSquared(), 562.5f);
    // The members followed: each got goals and stands near its place.
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_GT(Driver(*platoon, slot).mGoals.size(), 5u) << slot;
        Vector2 goal;
        Driver(*platoon, slot).GetGoal(goal);
        EXPECT_LT((Flat(Member(*platoon, slot)->mPosition) - goal).LengthSquared(), 1.0f) << slot;
    }
    // One report, its name local force 0's (faction 1), and one script event 7.
    ASSERT_EQ(mVoices->mPlayed.size(), 1u)
        << ::testing::PrintToString(mVoices->mPlayed) << platoon->Of(PlatoonSymbol::kOrderOver).size();
    const std::set<std::string> forms{"va_md1.wav", "va_md2.wav", "va_md3.wav", "va_gd1.wav", "va_gd2.wav"};
    EXPECT_EQ(forms.count(mVoices->mPlayed[0]), 1u) << mVoices->mPlayed[0];
    EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 1u);
}

TEST_F(MoveOrderTest, TheCompletionVoiceTakesEveryFormOfItsSide)
{
    WatchedUnit* platoon = Squad(1);
    std::vector<std::string> names;
    // The orders are completed without being driven. Sixty rounds give each of the five forms
    // ample chances to turn up, while the totals of 60 voices and 60 messages show that the second
    // Complete adds neither.
    for (int i = 0; i < 60; ++i) {
        MoveOrder order(platoon->mId, Vector3(1100, 1000, 0));
        order.Complete();
        order.Complete(); // once only
    }
    std::set<std::string> forms(mVoices->mPlayed.begin(), mVoices->mPlayed.end());
    EXPECT_EQ(mVoices->mPlayed.size(), 60u);
    EXPECT_EQ(forms, (std::set<std::string>{"va_md1.wav", "va_md2.wav", "va_md3.wav", "va_gd1.wav", "va_gd2.wav"}));
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 60u);
}

TEST_F(MoveOrderTest, LaggardsHoldThePlatoonWhileTheirGoalsStillGoOut)
{
    WatchedUnit* platoon = Squad(1);
    Controller(*platoon).AppendOrder(std::make_unique<MoveOrder>(platoon->mId, Vector3(1600, 1000, 0)));
    // 100 from its goal: more than twice the speed of 30.
    Member(*platoon, 0)->mPosition = Vector3(900, 1000, 0);
    platoon->mMessages.clear();
    // Only the platoon is updated here, so its vehicle stays at x = 900, 100 behind, and the limit
    // of 2 x 30 = 60 remains exceeded in each round. Frame, used further down, lets it close up.
    for (int frame = 0; frame < 3; ++frame) {
        platoon->Update(kFrame);
        EXPECT_EQ(Place(*platoon), Vector2(1000, 1000)) << frame;
    }
    EXPECT_TRUE(platoon->Of(ObjectSymbol::kPosition).empty());
    EXPECT_TRUE(Driver(*platoon, 0).mGoals.empty()); // it has the goal it should have
    // A goal it lost goes out again while the platoon waits.
    Driver(*platoon, 0).mGoal = Vector2(1010, 1000);
    platoon->Update(kFrame);
    ASSERT_EQ(Driver(*platoon, 0).mGoals.size(), 1u);
    EXPECT_EQ(Driver(*platoon, 0).mGoals[0], Vector2(1000, 1000));
    EXPECT_EQ(Place(*platoon), Vector2(1000, 1000));
    // Caught up, the platoon moves on.
    for (int frame = 0; frame < 40; ++frame)
        Frame(*platoon);
    EXPECT_GT(platoon->mPosition.x, 1000.0f);
}

TEST_F(MoveOrderTest, ASecondDestinationThatCannotBeReachedHoldsThePlatoon)
{
    WatchedUnit* platoon = Squad(2);
    auto order = std::make_unique<MoveOrder>(platoon->mId, Vector3(1200, 1000, 0));
    order->AddDestination(Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The controller takes ownership of the order below, so a plain pointer is kept for the
    // checks. Comparing it with the front order first proves that the order still exists before it
    // is read.
    MoveOrder* move = order.get();
    Controller(*platoon).AppendOrder(std::move(order));
    for (int frame = 0; frame < 400; ++frame)
        Frame(*platoon);
    ASSERT_EQ(Front(*platoon), move);
    EXPECT_FALSE(move->IsFinished());
    // The order has driven its first route to the last point but cannot plan the next one. It
    // therefore keeps the first destination and the old route, and reports no completion, rather
    // than skipping the bad destination or finishing early.
    EXPECT_EQ(move->GetDestinationIndex(), 0);
    EXPECT_EQ(move->GetRouteIndex(), move->GetRoute().GetPointCount() - 1);
    EXPECT_EQ(move->GetRoute().GetPoint(move->GetRouteIndex()), Vector2(1200, 1000));
    EXPECT_LT((Place(*platoon) - Vector2(1200, 1000)).LengthSquared(), 562.5f);
    EXPECT_TRUE(platoon->Of(PlatoonSymbol::kOrderOver).empty());
}

TEST_F(MoveOrderTest, AGoalThatBarelyDiffersIsNotSent)
{
    WatchedUnit* platoon = Squad(1);
    MoveOrder order(platoon->mId, Vector3(1500, 1000, 0));
    // One live vehicle: its goal is the platoon's own place.
    Driver(*platoon, 0).mGoal = Vector2(1000.00005f, 999.99995f);
    // Floats near 1000 are about 0.00006 apart, so both coordinates of this goal really differ
    // from 1000 by one step. An exact comparison would send the goal again; the tolerance keeps it
    // back. The 0.001 tried next lies beyond that tolerance.
    order.UpdateVehicleGoals(false);
    EXPECT_TRUE(Driver(*platoon, 0).mGoals.empty());
    Driver(*platoon, 0).mGoal = Vector2(1000.001f, 1000);
    order.UpdateVehicleGoals(false);
    ASSERT_EQ(Driver(*platoon, 0).mGoals.size(), 1u);
    EXPECT_EQ(Driver(*platoon, 0).mGoals[0], Vector2(1000, 1000));
}

TEST_F(MoveOrderTest, ARecordWithAPlaceThatIsNotFiniteIsRefused)
{
    WatchedUnit* platoon = Squad(1);
    const MoveOrder source(platoon->mId, Vector3(1500, 1000, 0));
    std::ostringstream out;
    ASSERT_TRUE(source.WriteBinary(out));
    const std::string bytes = out.str();
    // The bytes of the float 0x7FC00000, a quiet NaN, lowest byte first. The cast is needed
    // because 0xC0 does not fit a signed char inside braces.
    const char nan[4] = {0, 0, char(0xC0), 0x7F};
    // The first destination's x (after the flags, the unit id and the count), and the final heading.
    for (size_t at : {size_t(10), bytes.size() - 4}) {
        std::string bad = bytes;
        // The length is passed explicitly because the array begins with zero bytes and has no
        // terminator; as a plain C string it would count as empty and shorten the record instead
        // of overwriting four bytes.
        bad.replace(at, 4, nan, 4);
        std::istringstream in(bad);
        MoveOrder read;
        EXPECT_FALSE(read.ReadBinary(in)) << at;
    }
    std::istringstream in(bytes);
    MoveOrder read;
    // The untouched record must load, which shows that the refusals above come from the NaN and
    // not from the record's form.
    EXPECT_TRUE(read.ReadBinary(in));
}

// ---- Bridges ----

class BridgeCrossingTest : public MoveWorld {
protected:
    void SetUp() override
    {
        MoveWorld::SetUp();
        mCrossing = LoadIslands(true);
        // A fatal failure in SetUp keeps the test body from running, and the bodies use mCrossing
        // without checking it.
        ASSERT_NE(mCrossing, nullptr);
        ASSERT_EQ(gTestGame.mBattle.mTerrain->GetBridges().size(), 1u);
        // Force 1's platoons may use the ownerless bridge; the local player is force 1.
        Rules().mLocalForce = 1;
    }
    Bridge* mCrossing = nullptr;
};

TEST_F(BridgeCrossingTest, APlatoonReservesTheBridgeCrossesAndFreesIt)
{
    WatchedUnit* platoon = Squad(3, Vector3(kBridgeX, 1200, 0), 1);
    platoon->mHeading = 1.5707964f;
    platoon->SetProperty(PlatoonSymbol::kMove, MoveTo(Vector3(kBridgeX, 1800, 0)), MessageArg());
    ASSERT_NE(Front(*platoon), nullptr);
    bool reserved = false;
    for (int frame = 0; frame < 800 && Controller(*platoon).GetOrderCount() != 0; ++frame) {
        Frame(*platoon);
        // The bridge is free again by the time the order ends, so the reservation has to be looked
        // for after each frame and remembered.
        reserved = reserved || mCrossing->GetReservation() == platoon->mId;
    }
    EXPECT_TRUE(reserved);
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_GT(Member(*platoon, slot)->mPosition.y, kRiverNorth) << slot;
    EXPECT_EQ(mCrossing->GetReservation(), kNoObjectId);
}

TEST_F(BridgeCrossingTest, TheReservationGoesWhenOneVehicleIsLeftOnTheBridge)
{
    WatchedUnit* platoon = Squad(2, Vector3(kBridgeX, 1800, 0), 1);
    MoveOrder order(platoon->mId, Vector3(kBridgeX, 2200, 0));
    mCrossing->SetReservation(platoon->mId);
    Member(*platoon, 1)->mPosition = Vector3(kBridgeX, 1500, 0);
    // The order is updated directly, outside the controller, so the vehicles stay where they were
    // put: slot 1 on the bridge at y = 1500 and slot 0 beyond it. One straggler is not enough to
    // keep the bridge reserved.
    order.Update(kFrame);
    EXPECT_EQ(mCrossing->GetReservation(), kNoObjectId);
    // Two on it: it stays held.
    mCrossing->SetReservation(platoon->mId);
    // Slot 1 is still at y = 1500, so this puts both vehicles on the bridge. The reservation had
    // to be set again first, as the update before released it.
    Member(*platoon, 0)->mPosition = Vector3(kBridgeX, 1450, 0);
    order.Update(kFrame);
    EXPECT_EQ(mCrossing->GetReservation(), platoon->mId);
}

TEST_F(BridgeCrossingTest, ABridgeAheadThatIsHeldOrNotLaidStopsThePlatoon)
{
    struct Case {
        const char* what;
        bool lifting;
        bool heldByAnother;
        bool stops; // else waits
    };
    const Case cases[] = {
        {"lifted", true, false, true},
        {"held by another platoon", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedUnit* platoon = Squad(1, Vector3(kBridgeX, 1380, 0), 1);
        platoon->mHeading = 1.5707964f;
        mCrossing->mLifting = c.lifting;
        // Any id other than the platoon's own counts as another holder. Setting the reservation in
        // both cases also wipes what the previous case left.
        mCrossing->SetReservation(c.heldByAnother ? platoon->mId + 77 : kNoObjectId);
        auto order = std::make_unique<MoveOrder>(platoon->mId, Vector3(kBridgeX, 1800, 0));
        MoveOrder* move = order.get();
        // A lifted or reserved bridge does not spoil the planning: the order is valid, and the
        // obstacle takes effect only once the platoon drives up to it.
        ASSERT_TRUE(move->IsValid());
        Controller(*platoon).AppendOrder(std::move(order));
        float furthest = 0.0f;
        for (int frame = 0; frame < 60; ++frame) {
            Frame(*platoon);
            furthest = std::max(furthest, platoon->mPosition.y);
        }
        EXPECT_FALSE(mCrossing->CoversPoint(kBridgeX, furthest));
        // Stopping ends the order, with one completion message and an empty controller. Waiting
        // keeps the order in the controller and sends nothing, so the platoon can still go on
        // later.
        EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), c.stops ? 1u : 0u);
        EXPECT_EQ(Controller(*platoon).GetOrderCount(), c.stops ? 0u : 1u);
        Controller(*platoon).StopAndClear();
        mCrossing->mLifting = false;
    }
}

TEST_F(BridgeCrossingTest, ARouteFarLongerThanTheWayAcrossIsReportedAsADetour)
{
    // From the west of the south island to the north bank: round by the bridge in the east.
    WatchedUnit* platoon = Squad(1, Vector3(400, 1200, 0), 1);
    int detours = 0;
    for (int i = 0; i < 6; ++i) {
        mVoices->mPlayed.clear();
        platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        platoon->SetProperty(PlatoonSymbol::kMove, MoveTo(Vector3(400, 1800, 0)), MessageArg());
        ASSERT_EQ(mVoices->mPlayed.size(), 1u);
        detours += mVoices->mPlayed[0] == "ca_dr.wav" ? 1 : 0;
    }
    // All six rounds must give the detour voice, so it is not one of several replies drawn by
    // chance. The goal is 600 away in a straight line, while the route by the bridge is over 4000.
    EXPECT_EQ(detours, 6);
    ASSERT_NE(Front(*platoon), nullptr);
    EXPECT_GT(Front(*platoon)->GetRoute().GetLength(), 4000.0f);
    // Straight ahead on the island: never.
    for (int i = 0; i < 6; ++i) {
        mVoices->mPlayed.clear();
        platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        platoon->SetProperty(PlatoonSymbol::kMove, MoveTo(Vector3(900, 1200, 0)), MessageArg());
        ASSERT_EQ(mVoices->mPlayed.size(), 1u);
        EXPECT_NE(mVoices->mPlayed[0], "ca_dr.wav");
    }
}

class AirRouteTest : public MoveWorld {
protected:
    void SetUp() override
    {
        MoveWorld::SetUp();
        // Loaded without the bridge, so a route over the river can only be one through the air.
        LoadIslands(false);
    }
};

TEST_F(AirRouteTest, AHighAirPlatoonFliesStraightIntoTheAirArea)
{
    WatchedUnit* platoon = Squad<RotaryWing>(2, Vector3(1000, 1500, 0));
    const Vector2 outside(3068, 1500); // the air area ends at 3060
    struct Case {
        const char* what;
        bool high;
        Vector2 destination;
        bool movedIn;
    };
    const Case cases[] = {
        {"high, inside", true, Vector2(2000, 1500), false},
        {"high, outside: moved into the area", true, outside, true},
        {"low: the planner's air route", false, Vector2(2000, 1500), false},
    };
    const ContainmentInfo& air = gTestGame.mBattle.mTerrain->GetAirContainment();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the order is built, because the constructor plans the route and the
        // height decides how.
        platoon->mHeightHigh = c.high;
        MoveOrder order(platoon->mId, Vector3(c.destination.x, c.destination.y, 0));
        ASSERT_TRUE(order.IsValid());
        const Polygon& route = order.GetRoute();
        // The way ahead, over the river, without a bridge.
        ASSERT_EQ(route.GetPointCount() - order.GetRouteIndex(), 2);
        EXPECT_EQ(route.GetPoint(order.GetRouteIndex()), Vector2(1000, 1500));
        const Vector2 end = route.GetPoint(route.GetPointCount() - 1);
        int polygon = 0;
        // The end must lie inside one of the air area's polygons in each case. For the goal at x =
        // 3068 that means being pulled back below 3060, though by little, hence the lower bound of
        // 2950; a goal already inside stays exactly as given.
        EXPECT_TRUE(air.FindPolygon(end, polygon));
        if (c.movedIn) {
            EXPECT_GT(end.x, 2950.0f);
            EXPECT_LT(end.x, 3060.0f);
        } else {
            EXPECT_EQ(end, c.destination);
        }
    }
}

} // namespace
