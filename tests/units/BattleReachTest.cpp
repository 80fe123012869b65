// The platoon code of one battle while another runs: controllers, orders and lookups reach the
// objects, time and random numbers of the battle they were made for, never the running one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "../vehicles/SecondBattle.h"
#include "PlatoonWorld.h"
#include "units/ArtilleryOrder.h"
#include "units/MoveToLocationOrder.h"
#include "units/VehicleController.h"

namespace {

// Checks that platoon code uses the battle it was given while a second battle is the running one.
// Each test makes its platoon in the first battle, then calls mSecond.Run, so lookups that name no
// battle go to the second. It then makes controllers and orders for a named battle and compares
// their battle references, random number positions and validity. TearDown stops the second battle
// before the base class takes down its world.
class BattleReachTest : public PlatoonWorld {
protected:
    void TearDown() override
    {
        SecondBattle::Stop();
        PlatoonWorld::TearDown();
    }

    static BattleParts& First() { return gTestGame.mBattle; }

    // Made with the fixture but not running until a test calls Run, so objects created before that
    // call belong to the first battle.
    SecondBattle mSecond;
};

TEST_F(BattleReachTest, ControllersFindTheirObjectsAndDrawTheirNumbersInTheirOwnBattle)
{
    WatchedUnit* platoon = PlatoonOf(2);
    GameObject* tank = platoon->GetVehicle(0);
    ASSERT_NE(tank, nullptr);
    tank->mPosition = Vector3(1234, 1010, 0);
    mSecond.Run(kSeed + 1);

    // The same id is looked up twice: with the battle named, and without, which asks the running
    // battle.
    EXPECT_EQ(FindPlatoon(First(), platoon->mId), platoon);
    EXPECT_EQ(FindPlatoon(platoon->mId), nullptr) << "the running battle has no platoons";
    EXPECT_EQ(&Controller(*platoon).GetBattle(), &First()) << "the platoon made its controller";

    // Both positions are noted before the controller is made. Its draw must move the first
    // battle's generator and leave the second's where it was.
    const uint32_t firstIndex = First().Random().GetIndex();
    const uint32_t secondIndex = mSecond.mBattle.mRandom->GetIndex();
    const VehicleController driver(First(), tank->mId);
    EXPECT_EQ(&driver.GetBattle(), &First());
    // The goal is flat: x and y come from the tank's position set above, and the height is left
    // out.
    EXPECT_EQ(driver.mGoal, Vector2(1234, 1010)) << "the goal starts where the vehicle of the first battle stands";
    EXPECT_NE(First().Random().GetIndex(), firstIndex) << "the first report's time is drawn there";
    EXPECT_EQ(mSecond.mBattle.mRandom->GetIndex(), secondIndex);

    // The platoon's controller scans at its battle's time.
    SetTime(50.0f);
    // The scan time must be the battle's clock, 50, not a sum of the 0.1 steps passed to Update.
    Controller(*platoon).Update(0.1f);
    EXPECT_FLOAT_EQ(Controller(*platoon).GetLastScanTime(), 50.0f);
}

TEST_F(BattleReachTest, AnOrderFindsItsPlatoonInTheBattleItWasMadeFor)
{
    WatchedUnit* platoon = PlatoonOf(2);
    // Needed by the follow case alone, as the platoon to be followed.
    WatchedUnit* leader = PlatoonOf(1, 0, Vector3(1200, 1000, 0));
    const ObjectId id = platoon->mId;
    const ObjectId tank = platoon->GetVehicle(0)->mId;
    // Each case takes the battle as an argument, so the same ids can be tried in both. The lambdas
    // hold references to the locals above and must not outlive this test.
    const struct {
        const char* name;
        std::function<std::unique_ptr<Order>(BattleParts&)> make;
    } cases[] = {
        {"move", [&](BattleParts& b) { return std::make_unique<MoveOrder>(b, id, Vector3(1500, 1000, 0)); }},
        {"patrol", [&](BattleParts& b) { return std::make_unique<PatrolOrder>(b, id, Vector3(1500, 1000, 0)); }},
        {"waiting move",
         [&](BattleParts& b) { return std::make_unique<WaitingMoveOrder>(b, id, Vector3(1500, 1000, 0)); }},
        {"move to location",
         [&](BattleParts& b) { return std::make_unique<MoveToLocationOrder>(b, id, Vector2(1500, 1000), 90.0f); }},
        {"roam", [&](BattleParts& b) { return std::make_unique<RoamOrder>(b, id, Vector2(1500, 1000), 200.0f); }},
        {"follow", [&](BattleParts& b) { return std::make_unique<FollowOrder>(b, id, leader->mId); }},
        {"artillery", [&](BattleParts& b) { return std::make_unique<ArtilleryOrder>(b, id, Vector3(3000, 3000, 0)); }},
        {"vehicle fire",
         [&](BattleParts& b) { return std::make_unique<VehicleFireOrder>(b, tank, Vector3(3000, 3000, 0)); }},
    };
    mSecond.Run(kSeed + 1);
    for (const auto& c : cases) {
        // Read again in each round, because making the order for the second battle at the end of
        // the last round may have drawn numbers there.
        const uint32_t secondIndex = mSecond.mBattle.mRandom->GetIndex();
        const std::unique_ptr<Order> order = c.make(First());
        EXPECT_TRUE(order->IsValid()) << c.name;
        EXPECT_EQ(&order->GetBattle(), &First()) << c.name;
        EXPECT_EQ(mSecond.mBattle.mRandom->GetIndex(), secondIndex) << c.name << ": the numbers are the first battle's";
        // The ids are those of the first battle. The order is still made in the second, but it
        // finds nothing under them and is not valid.
        EXPECT_FALSE(c.make(mSecond.mBattle)->IsValid()) << c.name << ": the second battle has no such platoon";
    }
}

TEST_F(BattleReachTest, RecordsAreReadIntoTheControllersBattleAndCheckedAgainstItsObjects)
{
    WatchedUnit* platoon = PlatoonOf(1);
    mSecond.Run(kSeed + 1);

    // Tries a run of type codes; those for which CreateOrder returns null are passed over, and
    // each order made must belong to the battle passed in.
    for (int32_t type = 1; type <= 16; ++type)
        if (const std::unique_ptr<Order> order = OrderController::CreateOrder(First(), type))
            EXPECT_EQ(&order->GetBattle(), &First()) << type;

    // The controller takes ownership of the order, then its queue goes out to a stream and back
    // into a second controller.
    PlatoonController source(First());
    source.AppendOrder(std::make_unique<MoveOrder>(First(), platoon->mId, Vector3(1500, 1000, 0)));
    std::stringstream queue;
    ASSERT_TRUE(OrderController::WriteBinary(queue, source));
    PlatoonController read(First());
    ASSERT_TRUE(OrderController::ReadBinary(queue, read));
    ASSERT_EQ(read.GetOrderCount(), 1u);
    // The battle of the order read back must come from the controller it was read into, since
    // another battle is running at the time.
    EXPECT_EQ(&read.GetFrontOrder()->GetBattle(), &First());

    // A fire order naming the platoon, which is no vehicle: the first battle knows it, the
    // second does not.
    const VehicleFireOrder named(First(), platoon->mId, Vector3(1, 2, 3));
    std::stringstream record;
    ASSERT_TRUE(named.WriteBinary(record));
    const std::string bytes = record.str();
    // Each read gets a stream of its own, because reading uses the bytes up.
    std::istringstream inFirst(bytes);
    // If this read looked in the running battle it would find no object under the id and return
    // true, as the second read does.
    EXPECT_FALSE(VehicleFireOrder(First()).ReadBinary(inFirst));
    std::istringstream inSecond(bytes);
    EXPECT_TRUE(VehicleFireOrder(mSecond.mBattle).ReadBinary(inSecond));
}

} // namespace
