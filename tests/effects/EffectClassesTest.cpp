// The effect classes: starting, moving, ending and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "core/DebugLog.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MachineGunMuzzleFlash.h"
#include "effects/MissileTrail.h"
#include "effects/SmokeStack.h"
#include "effects/Snow.h"
#include "effects/TreadMark.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "tests/effects/EffectWorld.h"
#include "tests/support/AllocationCount.h"

using effecttest::EffectWorld;

namespace {

// A weapon whose muzzle sits at a known point of its owner's kit.
class FakeWeapon : public Weapon {
public:
    // Hands out the point and turn unchanged, in the owner's own coordinates. Scaling, turning and
    // moving them by the owner is left to the flash under test.
    bool GetMuzzleTransform(Vector3& position, Quat& orientation) const override
    {
        position = mPoint;
        orientation = mTurn;
        return true;
    }
    Vector3 mPoint{2.0f, 0.0f, 1.0f};
    Quat mTurn = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
};

} // namespace

class EffectClassesTest : public ::testing::Test {
protected:
    EffectWorld mWorld{-1};
};

TEST_F(EffectClassesTest, DebrisBouncesAtSixTenthsLessTwelveAndStopsWhenSpentOrSlow)
{
    struct Case {
        float arriving;
        int bouncesBefore;
        bool stillFlying;
        float leaving;
    };
    // A bounce keeps six tenths of the speed less 12: 50 gives 30 - 12 = 18, while 30 gives only
    // 6, which is too slow to go on. The last two rows set the limit on bounces: the fourth still
    // leaves the ground, the fifth ends the flight.
    for (const Case& c : {Case{-50.0f, 0, true, 18.0f}, Case{-30.0f, 0, false, 0.0f}, Case{-50.0f, 3, true, 18.0f},
                          Case{-50.0f, 4, false, 0.0f}}) {
        Gibs* gibs = mWorld.Make<Gibs>(Vector3(300.0f, 300.0f, 0.0f));
        gibs->Start(1, Vector3(), 1.0f, Gibs::kFlagLasting, 0);
        Gibs::Debris& piece = gibs->GetDebris(0);
        // Half a unit under the ground, so the very next step has to treat the piece as landed.
        piece.mPosition = Vector3(300.0f, 300.0f, -0.5f);
        // The step damps and pulls before the piece meets the ground.
        piece.mVelocity = Vector3(0.0f, 0.0f, (c.arriving + 8.0f) / 0.95f);
        piece.mBounces = c.bouncesBefore;
        // Damping by 0.95 and a pull of 8 apply per step whatever its duration, so even a step of
        // zero seconds runs them. To arrive at -50 the piece starts at -42 / 0.95, about -44.2,
        // and gets -42 - 8.
        gibs->Update(0.0f);
        EXPECT_EQ(piece.mActive, c.stillFlying) << c.arriving << " after " << c.bouncesBefore;
        EXPECT_NEAR(piece.mVelocity.z, c.leaving, 1e-3f) << c.arriving << " after " << c.bouncesBefore;
        EXPECT_EQ(piece.mPosition.z, 0.0f);
        EXPECT_EQ(piece.mBounces, c.bouncesBefore + 1);
    }
}

TEST_F(EffectClassesTest, GibsHoldSixPiecesAndAPassingBurstRemovesItself)
{
    Gibs* many = mWorld.Make<Gibs>();
    many->Start(9, Vector3(0.0f, 0.0f, 1.0f), 3.0f, 3, 7);
    EXPECT_EQ(many->GetDebrisCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(many->GetDebris(i).mActive);
    // Starting again on the same object replaces its pieces, and a negative count is taken as
    // none.
    many->Start(-2, Vector3(), 1.0f, 3, 0);
    EXPECT_EQ(many->GetDebrisCount(), 0);

    struct Case {
        float size;
        int flags;
        int stepsToGo; // 0: stays
    };
    // Steps are an eighth of a second, which floats hold exactly: four make 0.5 s and eight make 1
    // s. The quarter-size burst lasts twice as long as the full-size one. Flag 2 alone does not
    // keep a burst, flag 1 does.
    for (const Case& c : {Case{1.0f, 0, 4}, Case{0.25f, 0, 8}, Case{0.0f, 2, 4}, Case{1.0f, 1, 0}}) {
        Gibs* gibs = mWorld.Make<Gibs>();
        // The id is kept because the manager may destroy the burst inside the loop, after which
        // the pointer must not be used.
        const ObjectId id = gibs->mId;
        gibs->mLifetime = 0.0f;
        gibs->Start(0, Vector3(), c.size, c.flags, 0);
        int gone = 0;
        for (int step = 1; step <= 40 && gone == 0; ++step) {
            // The manager is stepped, not the burst itself, because it is the manager that takes
            // ended objects away. Forty steps watch a lasting burst for 5 s.
            mWorld.Objects().Update(0.125f);
            if (mWorld.Objects().FindObject(id) == nullptr)
                gone = step;
        }
        EXPECT_EQ(gone, c.stepsToGo) << "size " << c.size << " flags " << c.flags;
    }
}

TEST_F(EffectClassesTest, AGibsTemplateCopyStartsItselfWithFourPieces)
{
    Gibs templateGibs;
    std::unique_ptr<GameObject> copy(templateGibs.Clone());
    auto* gibs = static_cast<Gibs*>(copy.get());
    // Cloning marks only the copy for a restart. Its first Update then does the start, with four
    // pieces and flags 3, and clears the mark.
    EXPECT_TRUE(gibs->IsRestartPending());
    gibs->Update(0.01f);
    EXPECT_FALSE(gibs->IsRestartPending());
    EXPECT_EQ(gibs->GetDebrisCount(), 4);
    EXPECT_EQ(gibs->GetFlags(), 3);
    EXPECT_FALSE(templateGibs.IsRestartPending());
}

TEST_F(EffectClassesTest, TheGibsBinaryRecordRoundTripsAndRefusesBadFields)
{
    Gibs* gibs = mWorld.Make<Gibs>(Vector3(100.0f, 120.0f, 3.0f));
    gibs->Start(6, Vector3(0.0f, 0.0f, 1.0f), 3.0f, 3, 1);
    // A short step moves the pieces off their starting values, so the record holds a burst in
    // flight.
    gibs->Update(0.05f);
    std::ostringstream out;
    ASSERT_TRUE(gibs->WriteBinary(out));
    const std::string bytes = out.str();

    Gibs copy;
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.ReadBinary(in));
    // Nothing may be left in the stream, or whatever is stored after this record would be read
    // from the wrong place.
    EXPECT_EQ(in.peek(), EOF);
    std::ostringstream again;
    ASSERT_TRUE(copy.WriteBinary(again));
    // Comparing the rewritten bytes covers all fields of the record at once, including those
    // without an accessor here.
    EXPECT_EQ(again.str(), bytes);
    EXPECT_EQ(copy.GetDebrisCount(), 6);
    EXPECT_EQ(copy.GetDebris(5).mPosition, gibs->GetDebris(5).mPosition);
    EXPECT_EQ(copy.GetElapsed(), gibs->GetElapsed());

    // The Gibs part starts after the visible-object record: count, then 61 bytes a piece.
    const size_t start = bytes.size() - (4 + 6 * 61 + 12 + 4 + 1 + 4 + 16 + 4);
    // Each helper changes one field in a copy of the good record, so a refusal can come only from
    // that field. The bytes are copied with memcpy because the one-byte fields leave the floats
    // unaligned.
    auto withFloat = [&](size_t at, float value) {
        std::string bad = bytes;
        std::memcpy(&bad[at], &value, 4);
        return bad;
    };
    auto withCount = [&](int32_t count) {
        std::string bad = bytes;
        std::memcpy(&bad[start], &count, 4);
        return bad;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A piece begins with one byte and two vectors of 12 bytes, so its rotation starts 25 bytes
    // in. Offsets 1 and 13, used below for the NaN and the infinity, are the first floats of those
    // two vectors.
    const size_t firstQuat = start + 4 + 1 + 12 + 12;
    std::string zeroQuat = bytes;
    std::memset(&zeroQuat[firstQuat], 0, 16);
    // Seven is one more than a burst can hold, and a rotation of all zeros has no direction. The
    // last record lacks its final byte, so it is refused only after all six pieces have been read.
    for (const std::string& bad : {withCount(7), withCount(-1), withFloat(start + 4 + 1, nan),
                                   withFloat(start + 4 + 1 + 12, std::numeric_limits<float>::infinity()), zeroQuat,
                                   bytes.substr(0, bytes.size() - 1)}) {
        Gibs refused;
        std::istringstream badIn(bad);
        EXPECT_FALSE(refused.ReadBinary(badIn));
        // A refused record leaves no pieces behind, not even those read before the bad field.
        EXPECT_EQ(refused.GetDebrisCount(), 0);
    }
}

TEST_F(EffectClassesTest, ALargeFireBurnsAndSmokesUntilFiveSecondsBeforeItsEnd)
{
    SmokeStack* stack = mWorld.Make<SmokeStack>(Vector3(400.0f, 400.0f, 50.0f));
    // The stack was made at height 50 and the ground lies at 12, so only Update can have brought
    // it down.
    SetGround(*mWorld.mTerrain, &BareGround::base, 12.0f);
    stack->Start(3, 20, 2.0f, SmokeStack::kLargeFire);
    // The end of the fire counts from this lifetime: 30 - 5 = 25 s. The 49 half-second steps stop
    // just short of it at 24.5 s, and three more pass it at 26 s.
    stack->mLifetime = 30.0f;
    ASSERT_NE(stack->GetPuffs(), nullptr);
    EXPECT_EQ(stack->GetPuffs()->GetPoolSize(), 120);
    for (int step = 0; step < 49; ++step)
        stack->Update(0.5f);
    EXPECT_EQ(stack->mPosition.z, 12.0f) << "the stack stands on the ground";
    EXPECT_TRUE(stack->IsBurning()) << "24.5 s";
    EXPECT_EQ(stack->GetPuffs()->GetRate(), 12.0f);
    EXPECT_GT(stack->GetPuffs()->GetLiveCount(), 90);
    for (int step = 0; step < 3; ++step)
        stack->Update(0.5f);
    EXPECT_FALSE(stack->IsBurning()) << "26 s";
    EXPECT_EQ(stack->GetPuffs()->GetRate(), 0.0f);
    const int live = stack->GetPuffs()->GetLiveCount();
    // Eight more steps reach 30 s. With the rate at zero no puff is added, so the live count can
    // only fall.
    for (int step = 0; step < 8; ++step)
        stack->Update(0.5f);
    EXPECT_LT(stack->GetPuffs()->GetLiveCount(), live) << "only the remaining puffs fade";

    SmokeStack* other = mWorld.Make<SmokeStack>();
    other->Start(3, 10, 1.0f, 5);
    EXPECT_EQ(other->GetPuffs(), nullptr) << "other kinds only set up the smoke sprite";
    EXPECT_FALSE(other->IsBurning());
}

// A fire that starts after another has ended takes the ended one's puff storage: a battle's fires
// take nothing from the heap while no more burn at once than before, and burn as a first fire does.
TEST_F(EffectClassesTest, AFireAfterAnEndedOneTakesNothingFromTheHeapAndBurnsAlike)
{
    // The puffs of a fire after its first seconds, from the same numbers.
    const auto burn = [this](int kind, long& allocated) {
        // Both burns must draw the same numbers, or their puffs could not be compared.
        LocalRandom().Seed(11);
        auto* stack = mWorld.Make<SmokeStack>(Vector3(400.0f, 400.0f, 0.0f));
        {
            // This world has no sprite materials, which is logged: the log is not kept meanwhile.
            gDebugLog.SetCallback([](const char*) {});
            // Only Start is counted. The object itself was made before, and the log callback is
            // changed outside this scope so that neither adds to the number.
            const AllocationCount allocations;
            stack->Start(3, 20, 2.0f, kind);
            allocated = allocations.Count();
        }
        gDebugLog.SetCallback({});
        stack->mLifetime = 30.0f;
        for (int step = 0; step < 6; ++step)
            stack->Update(0.5f);
        // The whole pool is read, not just the live puffs, so anything left over in reused storage
        // shows up as a difference.
        std::vector<Vector3> puffs;
        for (int i = 0; i < stack->GetPuffs()->GetPoolSize(); ++i)
            puffs.push_back(stack->GetPuffs()->GetParticle(i).mPosition);
        mWorld.Objects().RemoveObject(stack);
        // RemoveObject takes full effect in the manager's next Update. Without this step the next
        // fire would find no puff storage given back.
        mWorld.Objects().Update(0.0f);
        return puffs;
    };
    for (int kind : {SmokeStack::kLargeFire, SmokeStack::kSmallFire}) {
        SCOPED_TRACE(kind);
        long first = 0;
        const std::vector<Vector3> burnt = burn(kind, first);
        long again = 0;
        EXPECT_EQ(burn(kind, again), burnt);
        // Where allocations cannot be counted, the comparison of the puffs above still runs.
        if (AllocationCount::Available()) {
            EXPECT_EQ(again, 0);
        }
    }
}

TEST_F(EffectClassesTest, TheMachineGunFlashFollowsItsWeaponsMuzzleWhileTheWeaponLasts)
{
    Actor* tank = mWorld.Make<Actor>(Vector3(200.0f, 300.0f, 10.0f));
    tank->mOrientation = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    tank->mScale = Vector3(2.0f, 2.0f, 2.0f);
    FakeWeapon* gun = mWorld.Make<FakeWeapon>();
    gun->mOwnerId = tank->mId;
    MachineGunMuzzleFlash* flash = mWorld.Make<MachineGunMuzzleFlash>();
    EXPECT_EQ(flash->SetProperty(RoundSymbol::kShooter, MessageArg(uint32_t(gun->mId)), MessageArg()), 1);
    // The world's log is shared with everything done so far, so the new line is counted from here.
    const size_t lines = mWorld.mLog.size();
    MessageArg wrong;
    wrong.SetFloat(1.5f);
    EXPECT_EQ(flash->SetProperty(RoundSymbol::kShooter, wrong, MessageArg()), 0);
    EXPECT_EQ(flash->mWeaponId, gun->mId) << "a wrong tag is ignored";
    EXPECT_EQ(mWorld.mLog.size(), lines + 1) << "with a log line";

    // The muzzle point (2, 0, 1) is scaled by 2 to (4, 0, 2), turned a quarter circle to (0, 4, 2)
    // and added to the tank at (200, 300, 10), which gives (200, 304, 12). The two turns about z
    // add up, 1.5708 + 0.5.
    flash->Update(0.01f);
    EXPECT_NEAR(flash->mPosition.x, 200.0f, 1e-4f);
    EXPECT_NEAR(flash->mPosition.y, 304.0f, 1e-4f);
    EXPECT_NEAR(flash->mPosition.z, 12.0f, 1e-4f);
    const Vector3 forward = flash->mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(std::atan2(forward.y, forward.x), 1.5707964f + 0.5f, 1e-4f);

    const Vector3 last = flash->mPosition;
    mWorld.Objects().RemoveObject(gun);
    mWorld.Objects().Update(0.0f);
    // The tank moves so that a flash still following it would show: it would jump to (10, 14, 2).
    tank->mPosition = Vector3(10.0f, 10.0f, 0.0f);
    flash->Update(0.01f);
    EXPECT_EQ(flash->mPosition, last) << "its weapon gone, the flash stays";
}

TEST_F(EffectClassesTest, AnImpactSparkDriftsAndEndsAfterAFifthOfASecond)
{
    ImpactEffect* spark = mWorld.Make<ImpactEffect>(Vector3(50.0f, 60.0f, 5.0f));
    spark->mLifetime = 0.0f;
    spark->Start(1.0f, Vector3(8.0f, 0.0f, 0.0f));
    const ObjectId id = spark->mId;
    // An eighth of a second at speed 8 moves the spark by exactly 1. The second step reaches 0.25
    // s, past its end at 0.2 s, so from there on it is looked up by id only.
    mWorld.Objects().Update(0.125f);
    ASSERT_EQ(mWorld.Objects().FindObject(id), spark);
    EXPECT_EQ(spark->mPosition, Vector3(51.0f, 60.0f, 5.0f));
    mWorld.Objects().Update(0.125f);
    EXPECT_EQ(mWorld.Objects().FindObject(id), nullptr);
}

TEST_F(EffectClassesTest, AMissileTrailGlowsWhileAttachedAndThinsOutAfter)
{
    MissileTrail* trail = mWorld.Make<MissileTrail>(Vector3(100.0f, 100.0f, 30.0f));
    ASSERT_NE(trail->GetPuffs(), nullptr);
    for (int step = 0; step < 10; ++step)
        trail->Update(0.1f);
    EXPECT_GE(trail->GetPuffs()->GetLiveCount(), 9);
    EXPECT_EQ(trail->GetPuffs()->GetRate(), 15.0f);
    // Giving the trail a limited lifetime is what ends its glow here: the next step drops the rate
    // from 15 to 0 and the puffs already out are left to fade.
    trail->mLifetime = 5.0f;
    trail->Update(0.1f);
    EXPECT_EQ(trail->GetPuffs()->GetRate(), 0.0f);
    std::unique_ptr<GameObject> copy(trail->Clone());
    // The copy needs puffs of its own, otherwise two trails would feed and move the same pool.
    EXPECT_NE(static_cast<MissileTrail*>(copy.get())->GetPuffs(), trail->GetPuffs());
}

TEST_F(EffectClassesTest, SnowFallsInFrontOfTheViewerAndNeverStaysUnderTheGround)
{
    mWorld.Camera().mPosition = Vector3(1000.0f, 1000.0f, 100.0f);
    mWorld.Camera().mForward = Vector3(1.0f, 0.0f, 0.0f);
    SetGround(*mWorld.mTerrain, &BareGround::base, 60.0f);
    Snow* snow = mWorld.Make<Snow>();
    snow->mGameName = "Snow";
    snow->mLifetime = 0.1f;
    // These steps add up to 5 s, far beyond the lifetime of 0.1 s set above.
    for (int step = 0; step < 20; ++step)
        snow->Update(0.25f);
    EXPECT_EQ(mWorld.Objects().FindObject(snow->mId), snow) << "snow never expires";
    EXPECT_EQ(snow->mPosition, Vector3(1050.0f, 1000.0f, 100.0f));
    ASSERT_EQ(snow->GetFlakes().size(), size_t(Snow::kFlakeCount));
    for (const Snow::Flake& flake : snow->GetFlakes()) {
        // A flake may sink below the ground within one step before it is put back up, and the 2
        // units allow for that.
        EXPECT_GE(flake.mPosition.z, 60.0f - 2.0f);
        // The flakes fill a box centred 100 units ahead of the camera: x from 1000 to 1200 and y
        // from 900 to 1100. After the camera moves, the reset has to bring all of them to x from
        // 3000 to 3200.
        EXPECT_NEAR(flake.mPosition.x, 1100.0f, 100.0f);
        EXPECT_NEAR(flake.mPosition.y, 1000.0f, 100.0f);
    }
    mWorld.Camera().mPosition = Vector3(3000.0f, 3000.0f, 100.0f);
    Snow::ResetAll(CurrentBattle());
    for (const Snow::Flake& flake : snow->GetFlakes())
        EXPECT_NEAR(flake.mPosition.x, 3100.0f, 100.0f);
}

TEST_F(EffectClassesTest, SnowRespawnsAboveTheGroundUnderALowCamera)
{
    // A camera 5 above the ground: pitched down over flat ground, or level before a rising slope.
    const float down = 20.0f * 3.14159265f / 180.0f;
    const struct {
        const char* name;
        Vector3 forward;
        float slope;
    } cases[] = {
        {"pitched down", Vector3(std::cos(down), 0.0f, -std::sin(down)), 0.0f},
        {"level, ground rising ahead", Vector3(1.0f, 0.0f, 0.0f), 0.3f},
    };
    for (const auto& c : cases) {
        SetGround(*mWorld.mTerrain, &BareGround::base, 60.0f);
        SetGround(*mWorld.mTerrain, &BareGround::slopeX, c.slope);
        // The slope rises along x from zero, so under the camera at x = 1000 the second case has
        // its ground at 60 + 300 = 360.
        const float ground = 60.0f + c.slope * 1000.0f;
        mWorld.Camera().mPosition = Vector3(1000.0f, 1000.0f, ground + 5.0f);
        mWorld.Camera().mForward = c.forward;
        Snow* snow = mWorld.Make<Snow>();
        snow->mGameName = "Snow";
        snow->Update(0.0f);
        // Placed anew: every flake over the ground beneath it, in the 80-unit band.
        Snow::ResetAll(CurrentBattle());
        // This is the height of the view's centre 100 units ahead. Pitched down by 20 degrees it
        // is 60 + 5 - 34.2 = 30.8, below the ground, so a band of 40 either side of it would bury
        // flakes. The upper bound below therefore uses at least 40 above the surface, which puts
        // the band at 60 to 140 there.
        const float middle = ground + 5.0f + 100.0f * c.forward.z;
        int under = 0;
        int over = 0;
        for (const Snow::Flake& flake : snow->GetFlakes()) {
            // The surface is asked for at each flake, since on the slope it differs by 60 units
            // across the box.
            const float surface = mWorld.mTerrain->GetSurfaceHeight(flake.mPosition);
            under += flake.mPosition.z < surface ? 1 : 0;
            over += flake.mPosition.z > std::max(middle, surface + 40.0f) + 40.0f ? 1 : 0;
        }
        EXPECT_EQ(under, 0) << c.name;
        EXPECT_EQ(over, 0) << c.name;
        // Falling: no flake is ever more than one step's fall under the ground.
        const float dt = 0.25f;
        under = 0;
        // The count runs on over all steps, so a flake that dips too deep and is then lifted again
        // is still caught.
        for (int step = 0; step < 20; ++step) {
            snow->Update(dt);
            for (const Snow::Flake& flake : snow->GetFlakes())
                under += flake.mPosition.z < mWorld.mTerrain->GetSurfaceHeight(flake.mPosition) - Snow::kFallSpeed * dt;
        }
        EXPECT_EQ(under, 0) << c.name;
        // Taken away before the next case, whose ResetAll would otherwise place this snow again
        // too.
        mWorld.Objects().RemoveObject(snow);
        mWorld.Objects().Update(0.0f);
    }
}

TEST_F(EffectClassesTest, ATreadStripIsMitredAtARightAngleAndSkipsRepeatedPoints)
{
    SetGround(*mWorld.mTerrain, &BareGround::base, 4.0f);
    TreadMark mark;
    EXPECT_TRUE(mark.AddPoint(Vector2(10.0f, 10.0f)));
    EXPECT_TRUE(mark.AddPoint(Vector2(20.0f, 10.0f)));
    // The refused point must leave the strip alone: three points make six vertices. Kept, it would
    // add a segment with almost no length, from which no steady direction can be taken.
    EXPECT_FALSE(mark.AddPoint(Vector2(20.005f, 10.0f))) << "within 0.01 of the last";
    EXPECT_TRUE(mark.AddPoint(Vector2(20.0f, 20.0f)));
    const std::vector<Vertex>& strip = mark.GetStrip();
    ASSERT_EQ(strip.size(), 6u);
    for (const Vertex& v : strip) {
        // Each vertex lies 0.95 above the ground at 4.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        EXPECT_NEAR(v.z, 4.95f, 1e-5f);
    }
    // First point: straight across the segment, half a unit each side.
    EXPECT_NEAR(strip[0].y, 9.5f, 1e-5f);
    EXPECT_NEAR(strip[1].y, 10.5f, 1e-5f);
    // The joint: both edge points on the bisector, 0.5 x 1.414 from the centre.
    EXPECT_NEAR(strip[2].x, 20.5f, 1e-4f);
    EXPECT_NEAR(strip[2].y, 9.5f, 1e-4f);
    EXPECT_NEAR(strip[3].x, 19.5f, 1e-4f);
    EXPECT_NEAR(strip[3].y, 10.5f, 1e-4f);
    // u is the distance travelled along the strip, 10 at the joint and 20 at the end, and v tells
    // the two edges apart.
    EXPECT_EQ(strip[2].u, 10.0f);
    EXPECT_EQ(strip[5].u, 20.0f);
    EXPECT_EQ(strip[4].v, 1.0f);
    EXPECT_EQ(strip[5].v, 0.0f);

    TreadMark full;
    // Points one unit apart are far beyond the 0.01 limit, so each is taken until the strip is
    // full. The one after that is refused and the count stays.
    for (int i = 0; i < TreadMark::kMaxPoints; ++i)
        ASSERT_TRUE(full.AddPoint(Vector2(float(i), 0.0f)));
    EXPECT_FALSE(full.AddPoint(Vector2(1000.0f, 0.0f)));
    EXPECT_EQ(full.GetLine().GetPointCount(), TreadMark::kMaxPoints);
}

TEST(TreadMarkSeasonTest, EachSeasonGetsItsOwnMaterial)
{
    EffectWorld world;
    struct Case {
        int season;
        const char* texture;
    };
    // Filled in the table's order, not by season number: summer, desert, then two winters. Seasons
    // 1 and 3 share a texture and so have to share the material.
    Material* seen[4] = {};
    int n = 0;
    for (const Case& c : {Case{0, "tread-summer.bmp"}, Case{2, "tread-desert.bmp"}, Case{1, "tread-winter.bmp"},
                          Case{3, "tread-winter.bmp"}}) {
        world.mTerrain->SetSeason(c.season);
        TreadMark mark;
        // The season is read from the terrain at this moment, so SetSeason has to come first.
        mark.ReadResources(nullptr);
        EXPECT_STREQ(TreadMark::SeasonTexture(c.season), c.texture);
        ASSERT_NE(mark.GetMaterial(), nullptr);
        // The mark must hold the very material the renderer hands out for that name, not one of
        // its own.
        EXPECT_EQ(mark.GetMaterial(), gRenderer.GetMaterial(c.texture, true));
        seen[n++] = mark.GetMaterial();
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[2], seen[3]);
}
