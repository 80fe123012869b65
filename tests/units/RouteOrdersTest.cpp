// The route orders built on the move: patrols, the waiting move, move to a location with the
// platoon's behaviours, roam and follow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "MoveWorld.h"
#include "units/MoveToLocationOrder.h"

namespace {

// Gives a test platoon one order and steps it frame by frame, then reads back the order's
// destinations, route and finished flag, the platoon's place and the messages it recorded. Orders
// the tests build are kept as a plain reference before the controller takes ownership, so that
// reference relies on the controller keeping the order alive. Other orders come from a message to
// the platoon and are picked up from the front of its queue. Loops over cases make a new squad for
// each case in the same world and end with StopAndClear, so an earlier squad does not go on
// driving.
class PatrolOrderTest : public MoveWorld {};

// The destination index each time it changes, from the first.
std::vector<int> Visits(Unit& platoon, const MoveOrder& order, size_t wanted, int frames)
{
    // The starting index is recorded before the first update, so it counts towards the wanted
    // number.
    std::vector<int> visits{order.GetDestinationIndex()};
    // The frame limit ends a patrol that stalls: the list then comes back short and the caller's
    // comparison fails, instead of the test hanging.
    for (int frame = 0; frame < frames && visits.size() < wanted; ++frame) {
        platoon.Update(0.1f);
        // Members are put straight onto their drivers' goals after the update, so the walk never
        // waits for simulated driving.
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
            if (Actor* vehicle = static_cast<Actor*>(platoon.GetVehicle(slot))) {
                Vector2 goal;
                vehicle->mController->GetGoal(goal);
                vehicle->mPosition = Vector3(goal.x, goal.y, 0);
            }
        // Compared with the last entry only, so an index that stays put is recorded once, while a
        // point passed again on the way back is recorded again.
        if (order.GetDestinationIndex() != visits.back())
            visits.push_back(order.GetDestinationIndex());
    }
    return visits;
}

TEST_F(PatrolOrderTest, ARoutePatrolWalksItsPointsThereAndBack)
{
    WatchedUnit* platoon = Squad(2);
    Polygon route;
    for (const Vector2& point : {Vector2(1000, 1000), Vector2(1200, 1000), Vector2(1200, 1200), Vector2(1000, 1200)})
        route.AddPoint(point);
    auto order = std::make_unique<RoutePatrolOrder>(platoon->GetBattle(), platoon->mId, route);
    ASSERT_TRUE(order->IsValid());
    // Taken before the move below, which leaves the unique_ptr null.
    const MoveOrder& patrol = *order;
    Controller(*platoon).AppendOrder(std::move(order));
    // Out over 0 to 3, back over 2, 1 and 0, then 1 again: eight visits are enough to show a turn
    // at both ends. A closed loop would have gone from 3 straight to 0.
    EXPECT_EQ(Visits(*platoon, patrol, 8, 4000), (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
    // After turning at both ends the patrol is still running and has not reported itself over.
    EXPECT_FALSE(patrol.IsFinished());
    EXPECT_TRUE(platoon->Of(PlatoonSymbol::kOrderOver).empty());
}

// A patrol left with its point alone, as a record may hold it.
class OnePointPatrol : public PatrolOrder {
public:
    OnePointPatrol(ObjectId unit, const Vector3& point) : PatrolOrder(CurrentBattle(), unit, point)
    {
        // The base constructor leaves a destination in front of the given point. Dropping it
        // leaves the point alone, which the test confirms by asserting a count of 1.
        mDestinations.erase(mDestinations.begin());
        // Points the index at the one entry left, so it cannot lie past the end of the shortened
        // list.
        mDestinationIndex = 0;
    }
};

TEST_F(PatrolOrderTest, APatrolOfOnePointStaysOnIt)
{
    // The two classes get to one point differently: a route patrol from a one-point route, a plain
    // patrol from the shortened list above.
    for (bool routePatrol : {true, false}) {
        SCOPED_TRACE(routePatrol ? "route patrol" : "patrol");
        WatchedUnit* platoon = Squad(2);
        std::unique_ptr<MoveOrder> order;
        if (routePatrol) {
            Polygon route;
            route.AddPoint(Vector2(1150, 1000));
            order = std::make_unique<RoutePatrolOrder>(platoon->GetBattle(), platoon->mId, route);
        } else {
            order = std::make_unique<OnePointPatrol>(platoon->mId, Vector3(1150, 1000, 0));
        }
        ASSERT_TRUE(order->IsValid());
        ASSERT_EQ(order->GetDestinationCount(), 1);
        const MoveOrder& patrol = *order;
        Controller(*platoon).AppendOrder(std::move(order));
        // With one point there is no next index to turn to, so the index is checked after each
        // frame and the assertion stops at the first one that leaves 0.
        for (int frame = 0; frame < 300; ++frame) {
            Frame(*platoon);
            ASSERT_EQ(patrol.GetDestinationIndex(), 0) << frame;
        }
        // The limit is a squared distance: 562.5 allows about 23.7 units from the point.
        EXPECT_LT((Place(*platoon) - Vector2(1150, 1000)).LengthSquared(), 562.5f);
        EXPECT_FALSE(patrol.IsFinished());
        EXPECT_EQ(Controller(*platoon).GetOrderCount(), 1u);
        Controller(*platoon).StopAndClear();
    }
}

TEST_F(PatrolOrderTest, AWaitingMoveIsReleasedWhenThePlatoonIsWornDown)
{
    struct Case {
        const char* what;
        std::vector<int32_t> damage; // per slot of five
        bool released;
    };
    // The rows bracket two separate triggers. One destroyed of five holds and two release; four
    // damaged with one intact hold, and none intact releases even though only one is destroyed.
    const Case cases[] = {
        {"one destroyed", {2, 0, 0, 0, 0}, false},
        {"two destroyed", {2, 2, 0, 0, 0}, true},
        {"four damaged", {1, 1, 1, 1, 0}, false},
        {"every one damaged or destroyed", {1, 1, 2, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedUnit* platoon = Squad(5);
        for (int slot = 0; slot < 5; ++slot)
            Member(*platoon, slot)->mDamageState = c.damage[size_t(slot)];
        auto order = std::make_unique<WaitingMoveOrder>(platoon->GetBattle(), platoon->mId, Vector3(1500, 1000, 0));
        const WaitingMoveOrder& waiting = *order;
        Controller(*platoon).AppendOrder(std::move(order));
        // A single update must decide the release, and the position check below shows that the
        // same update does not yet move the platoon.
        platoon->Update(kFrame);
        EXPECT_EQ(waiting.IsReleased(), c.released);
        EXPECT_EQ(Place(*platoon), Vector2(1000, 1000)); // not in the update that releases it
        // Its members first take their places.
        for (int frame = 0; frame < 60; ++frame)
            Frame(*platoon);
        // The destination lies due east of the start, so a gain in x is enough to tell a platoon
        // that set off from one still waiting.
        EXPECT_EQ(platoon->mPosition.x > 1000.0f, c.released);
        Controller(*platoon).StopAndClear();
    }
}

// ---- Move to a location, roam, follow ----

class LocationOrderTest : public MoveWorld {};

TEST_F(LocationOrderTest, TheArrivalHeadingComesFromTheOrderOrTheRoute)
{
    WatchedUnit* platoon = Squad(1);
    const float pi = 3.14159265f;
    // The pairs follow heading = (degrees - 90) * pi / 180: 0 gives -pi/2, 90 gives 0 and 270
    // gives pi.
    for (auto [degrees, heading] : {std::pair{0.0f, -pi / 2.0f}, std::pair{90.0f, 0.0f}, std::pair{270.0f, pi}}) {
        MoveToLocationOrder order(platoon->GetBattle(), platoon->mId, Vector2(1000, 1500), degrees);
        // The order reports the 270 degree case as -pi, the same direction as pi, so the expected
        // value is wrapped to match.
        EXPECT_NEAR(order.GetFinalHeading(), heading > 3.0f ? -pi : heading, 1e-5f) << degrees;
        EXPECT_TRUE(order.HasHeading());
    }
    // A negative angle means that no heading was ordered. The final heading then comes from the
    // route, here straight up the y axis and so pi/2, while HasHeading stays false.
    MoveToLocationOrder alongRoute(platoon->GetBattle(), platoon->mId, Vector2(1000, 1500), -1.0f);
    EXPECT_NEAR(alongRoute.GetFinalHeading(), pi / 2.0f, 1e-5f);
    EXPECT_FALSE(alongRoute.HasHeading());
}

TEST_F(LocationOrderTest, ARoamOfRadiusBelowOneGoesToTheCentreAndStays)
{
    WatchedUnit* platoon = Squad(2);
    auto order = std::make_unique<RoamOrder>(platoon->GetBattle(), platoon->mId, Vector2(1200, 1100), 0.5f);
    ASSERT_TRUE(order->IsValid());
    const RoamOrder& roam = *order;
    Controller(*platoon).AppendOrder(std::move(order));
    for (int frame = 0; frame < 400; ++frame)
        Frame(*platoon);
    EXPECT_LT((Place(*platoon) - Vector2(1200, 1100)).LengthSquared(), 562.5f);
    // Still one destination after 400 frames: the small radius adds no further points, yet the
    // order does not end.
    EXPECT_EQ(roam.GetDestinationCount(), 1);
    EXPECT_FALSE(roam.IsFinished());
    EXPECT_TRUE(platoon->Of(PlatoonSymbol::kOrderOver).empty());
}

TEST_F(LocationOrderTest, ARoamKeepsAddingPointsOnItsCircle)
{
    WatchedUnit* platoon = Squad(1);
    auto order = std::make_unique<RoamOrder>(platoon->GetBattle(), platoon->mId, Vector2(1000, 1000), 200.0f);
    const RoamOrder& roam = *order;
    Controller(*platoon).AppendOrder(std::move(order));
    // Runs until four destinations exist, with a frame limit so that a roam which stops adding
    // points fails the assertion below.
    for (int frame = 0; frame < 3000 && roam.GetDestinationCount() < 4; ++frame)
        Frame(*platoon);
    ASSERT_GE(roam.GetDestinationCount(), 4);
    // Starts at 1, since the first destination is not held to the circle. The later ones must lie
    // 200 from the centre, whatever their angle.
    for (int i = 1; i < roam.GetDestinationCount(); ++i) {
        const Vector3& point = roam.GetDestination(i);
        EXPECT_NEAR(std::hypot(point.x - 1000.0f, point.y - 1000.0f), 200.0f, 1e-2f) << i;
    }
    EXPECT_FALSE(roam.IsFinished());
}

TEST_F(LocationOrderTest, AFollowEndsWhenTheFollowedObjectIsGone)
{
    WatchedUnit* platoon = Squad(2);
    WatchedUnit* leader = Squad(1, Vector3(1000, 1600, 0));
    platoon->SetProperty(PlatoonSymbol::kFollow, Id(leader->mId), MessageArg());
    // The message makes the order, so the cast also checks its class: a different order at the
    // front gives null.
    auto* follow = dynamic_cast<FollowOrder*>(Front(*platoon));
    ASSERT_NE(follow, nullptr);
    ASSERT_TRUE(follow->IsValid());
    for (int frame = 0; frame < 50; ++frame)
        Frame(*platoon);
    EXPECT_GT(platoon->mPosition.y, 1000.0f);
    EXPECT_FALSE(follow->IsFinished());

    delete leader;
    // Cleared so that the counts below cover only the frame in which the loss is noticed.
    platoon->mMessages.clear();
    Frame(*platoon);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u);
    // The frame that ends the order must not move the platoon as well, so no position message goes
    // out.
    EXPECT_TRUE(platoon->Of(ObjectSymbol::kPosition).empty());
    // Reading the order here relies on it staying queued for the frame in which it finishes. The
    // next frame removes it, and the pointer must not be used after that.
    EXPECT_TRUE(follow->IsFinished());
    EXPECT_FALSE(follow->IsValid());
    Frame(*platoon);
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
}

TEST_F(LocationOrderTest, AFollowPlansAgainOnlyWhenTheObjectMovesAwayFromTheRoutesEnd)
{
    WatchedUnit* platoon = Squad(2);
    WatchedUnit* leader = Squad(1, Vector3(1000, 1400, 0));
    platoon->SetProperty(PlatoonSymbol::kFollow, Id(leader->mId), MessageArg());
    const MoveOrder* follow = Front(*platoon);
    ASSERT_NE(follow, nullptr);
    // Looks up the last route point afresh at each call, so a route planned again is seen.
    auto end = [&] { return follow->GetRoute().GetPoint(follow->GetRoute().GetPointCount() - 1); };
    EXPECT_EQ(end(), Vector2(1000, 1300)); // 100 behind the leader
    for (int frame = 0; frame < 200; ++frame)
        Frame(*platoon);
    EXPECT_LT((Place(*platoon) - Vector2(1000, 1300)).LengthSquared(), 25.0f);
    struct Step {
        Vector3 leader;
        Vector2 end;
    };
    // The first step shifts the leader by 4, which keeps the old end. The second puts it at y
    // 1600, so the new end is 1600 - 100 = 1500, and one frame must be enough for it.
    const Step steps[] = {
        {Vector3(1004, 1400, 0), Vector2(1000, 1300)}, // within 5 of where it was: kept
        {Vector3(1000, 1600, 0), Vector2(1000, 1500)}, // away: planned again behind it
    };
    for (const Step& step : steps) {
        leader->mPosition = step.leader;
        Frame(*platoon);
        EXPECT_EQ(end(), step.end);
    }
}

// The platoon at (1000, 700) on the south island moves east; one enemy stands north-east of it.
class BehaviourTest : public MoveWorld {
protected:
    void SetUp() override
    {
        MoveWorld::SetUp();
        LoadIslands(false);
    }
};

TEST_F(BehaviourTest, EachBehaviourMovesThePlatoonItsOwnWay)
{
    struct Case {
        int32_t behaviour;
        int dx; // sign of the move along x, then along y
        int dy;
        bool turns; // a sidestep faces the enemy
    };
    // The enemy lies 200 east and 100 north of the platoon's starting place and the goal is due
    // east, so a plain move changes x alone, while moves towards or away from the enemy change
    // both axes with the same sign.
    const Case cases[] = {
        {0, 1, 0, false},  // plain
        {1, 0, 0, false},  // cautious: east brings it closer
        {2, -1, -1, true}, // evading: away from the enemy
        {3, 1, 1, true},   // pursuing: towards it
        {4, 0, 0, false},  // holding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        WatchedUnit* platoon = Squad(2, Vector3(1000, 700, 0));
        Actor* enemy = Vehicle(Vector3(1200, 800, 0), 1);
        platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(enemy->mId));
        ASSERT_EQ(Controller(*platoon).GetTargets().GetCount(), 1);
        platoon->SetProperty(PlatoonSymbol::kBehaviour, MessageArg(c.behaviour), Float(100.0f));
        platoon->SetProperty(PlatoonSymbol::kMoveToObject, Id(Vehicle(Vector3(1600, 700, 0), 1)->mId), MessageArg());
        ASSERT_NE(Front(*platoon), nullptr);
        ASSERT_EQ(Front(*platoon)->GetTypeCode(), MoveToLocationOrder::kType);
        platoon->mHeading = 3.0f; // facing away: every update turns
        Frame(*platoon);          // on to the first point ahead
        // Measured after the first frame, so only the single update below counts as the move.
        const Vector2 start = Place(*platoon);
        const float heading = platoon->mHeading;
        platoon->mMessages.clear();
        std::vector<size_t> goals{Driver(*platoon, 0).mGoals.size(), Driver(*platoon, 1).mGoals.size()};
        platoon->Update(kFrame);
        const Vector2 moved = Place(*platoon) - start;
        // Shifts of up to 0.001 count as no move, which keeps float rounding from showing up as a
        // direction.
        auto sign = [](float v) { return v > 1e-3f ? 1 : v < -1e-3f ? -1 : 0; };
        EXPECT_EQ(sign(moved.x), c.dx);
        EXPECT_EQ(sign(moved.y), c.dy);
        // Heading and orientation, and the members' goals, whatever the behaviour.
        ASSERT_EQ(platoon->Of(ObjectSymbol::kHeading).size(), 1u);
        EXPECT_EQ(platoon->Of(ObjectSymbol::kOrientation).size(), 1u);
        EXPECT_GT(Driver(*platoon, 1).mGoals.size(), goals[1]);
        float sent = 0.0f;
        ASSERT_TRUE(platoon->Of(ObjectSymbol::kHeading)[0].mA.ReadFloat(sent));
        if (c.turns) { // towards the enemy's bearing of about 0.46
            // From a heading near 3.0 the short way to 0.46 is downwards, and one update turns by
            // 0.05. Evading turns the same way as pursuing: it faces the enemy while backing off.
            EXPECT_NEAR(sent, heading - 0.05f, 1e-5f);
        }
        Controller(*platoon).StopAndClear();
    }
}

TEST_F(BehaviourTest, HoldingNeverMovesThePlatoonButItsMessagesGoOut)
{
    WatchedUnit* platoon = Squad(3, Vector3(1000, 700, 0));
    platoon->SetProperty(PlatoonSymbol::kBehaviour, MessageArg(int32_t(4)), Float(0.0f));
    platoon->SetProperty(PlatoonSymbol::kMoveToObject, Id(Vehicle(Vector3(1600, 700, 0), 1)->mId), MessageArg());
    // Turned away from the eastward goal, so the platoon has a reason to turn while it holds its
    // place.
    platoon->mHeading = 2.0f;
    platoon->mMessages.clear();
    for (int frame = 0; frame < 20; ++frame)
        Frame(*platoon);
    EXPECT_EQ(Place(*platoon), Vector2(1000, 700));
    // One message of each kind for each of the 20 frames, although the position never changes.
    EXPECT_EQ(platoon->Of(ObjectSymbol::kPosition).size(), 20u);
    EXPECT_EQ(platoon->Of(ObjectSymbol::kHeading).size(), 20u);
    EXPECT_EQ(platoon->Of(ObjectSymbol::kOrientation).size(), 20u);
    EXPECT_FALSE(Driver(*platoon, 2).mGoals.empty());
}

} // namespace
