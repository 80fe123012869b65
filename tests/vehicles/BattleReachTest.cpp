// Vehicles of one battle while another runs: each reads the ground, finds its marks and hits the
// objects of the battle it was made for, never the running one.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "SecondBattle.h"
#include "VehicleWorld.h"
#include "tests/support/GroundShape.h"
#include "vehicles/FixedWing.h"
#include "vehicles/Projectile.h"

namespace {

// Each test places its objects while the fixture's battle is the current one, then starts a second
// battle with another seed through mSecond.Run, and only then checks the objects. A lookup through
// the running battle would therefore miss the ground, marks or targets the assertions expect.
// TearDown stops the second battle before the base fixture takes down its own world.
class BattleReachTest : public VehicleWorld {
protected:
    void TearDown() override
    {
        SecondBattle::Stop();
        VehicleWorld::TearDown();
    }

    SecondBattle mSecond;
};

TEST_F(BattleReachTest, AnAircraftReadsTheGroundOfItsOwnBattle)
{
    SetGround(*mTerrain, &BareGround::base, 40.0f);
    auto* wing = Place<FixedWing>(Vector3(2000, 2000, 300));
    mSecond.Run(kSeed + 1);
    EXPECT_FLOAT_EQ(wing->GetGround(), 40.0f);
    // Height 0 lies 40 units under this battle's ground, so the read has something to correct.
    wing->mPosition.z = 0.0f;
    wing->ReadResources(nullptr);
    EXPECT_NEAR(wing->GetBottom(), 40.0f, 1e-3f) << "a wing read below the ground is lifted onto it";
}

TEST_F(BattleReachTest, TreadMarksAreFoundAndLetGoInTheVehiclesBattle)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    tank->mMotionState = Actor::kIdle;
    tank->mPrevMotionState = Actor::kStopping;
    GroundDrive::TreadMarks marks(tank->GetBattle());
    marks.Step(*tank, {Vector3(-8, 4, 0), Vector3(-8, -4, 0)});
    ASSERT_FALSE(marks.IsFree());
    // The pointers are kept because the handle is empty after Release, while the fading marks
    // still have to be checked.
    std::array<TreadMark*, 2> laid{marks.Get(0), marks.Get(1)};
    mSecond.Run(kSeed + 1);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(marks.Get(side), laid[size_t(side)]) << side;
    marks.Release();
    EXPECT_TRUE(marks.IsFree());
    for (TreadMark* mark : laid)
        EXPECT_FLOAT_EQ(mark->mLifetime, GroundDrive::TreadMarks::kLifetime) << "the mark fades in its battle";
}

TEST_F(BattleReachTest, ABlastHitsTheObjectsOfItsOwnBattle)
{
    auto* hit = Place<Watched<PhysicalObject>>(Vector3(1000, 1000, 0));
    // The source stands about 707 units from the blast point, well apart from the watched object.
    auto* source = Place<PhysicalObject>(Vector3(1500, 1500, 0));
    mSecond.Run(kSeed + 1);
    DynamicArray<PhysicalObject*> list;
    Munition::Blast(*source, Vector3(1000, 1000, 1), 20.0f, list, false, kNoObjectId);
    EXPECT_EQ(hit->Of(ObjectSymbol::kCollision).size(), 1u);
}

} // namespace
