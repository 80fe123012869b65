// The aircraft: the turn rate that decides the torque scaling, the height band and the wreck that
// leaves it, the engine loop at the world volume, the inputs, the projectile and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "objects/MessageSymbols.h"
#include "tests/objects/PhysicsWorld.h"
#include "tests/session/RecordingRouter.h"
#include "vehicles/FixedWing.h"

namespace {

constexpr float kWingStep = 1.0f / 30.0f;
constexpr uint32_t kFlying =
    PhysicalObject::kCollidable | PhysicalObject::kObstacle | PhysicalObject::kGroundContact | PhysicalObject::kMover;

class FixedWingTest : public PhysicsWorld {
protected:
    // A registered aircraft of that box whose bottom is `above` over the plane.
    FixedWing* Aircraft(float above, kitwriter::Vec3 size = {10, 12, 3}, uint32_t flags = kFlying)
    {
        FixedWing* wing = Place<FixedWing>(Vector3(2000.0f, 2000.0f, 0.0f), size, flags);
        wing->mPosition.z = mTerrain->GetSurfaceHeight(wing->mPosition) + above - wing->mBoxMin.z;
        wing->mBaseMaxSpeed = 200.0f;
        wing->mMaxSpeed = 200.0f;
        wing->mAtRest = false;
        return wing;
    }

    float Above(const FixedWing& wing) const { return wing.GetBottom() - mTerrain->GetSurfaceHeight(wing.mPosition); }

    static std::string Binary(const GameObject& object)
    {
        std::ostringstream out;
        EXPECT_TRUE(object.WriteBinary(out));
        return out.str();
    }
};

TEST_F(FixedWingTest, AQuarterTurnSettlesAtTheAircraftTurnRateWhateverItsInertia)
{
    // Boxes of very different inertia: the rate is the clamp's, never the Actor's own agility.
    for (kitwriter::Vec3 size : {kitwriter::Vec3{10, 12, 3}, kitwriter::Vec3{40, 60, 8}}) {
        SCOPED_TRACE(size[0]);
        FixedWing* wing = Aircraft(75.0f, size);
        ASSERT_NE(wing->mAgility, FixedWing::kMaxTurnRate);
        for (int frame = 0; frame < int(8.0f / kWingStep); ++frame) {
            // The desired course stays 90 degrees to the left of the nose.
            const float course = wing->mHeading + 0.5f * kPi;
            wing->mDriveVector = Vector3(std::cos(course), std::sin(course), 0.0f) * 100.0f;
            wing->Update(kWingStep);
        }
        EXPECT_NEAR(wing->mAngularVelocity.z, 3.0f * kPi / 32.0f, 0.01f * 0.2945f);
        EXPECT_NEAR(wing->mAngularVelocity.z, 0.2945f, 0.003f);
        // It banks into the turn with the full roll at the full rate, and flies at its cruise.
        EXPECT_NEAR(wing->mThrottle, 1.0f, 0.0f);
        EXPECT_NEAR(std::sqrt(wing->ToWorld(wing->mVelocity).LengthSquared()), 200.0f, 1.0f);
        const Vector3 side = wing->ToWorld(Vector3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(std::fabs(std::asin(side.z)), FixedWing::kBankAtMaxTurn, 0.02f);
    }
}

// Straight and level it flies its cruise through every step, whatever the step: the air's drag
// would otherwise slow it within each step, by more the longer the step, so that it flew shorter
// (and its bombs fell shorter) at a low frame rate.
TEST_F(FixedWingTest, ItCoversTheSameGroundAtAnyStep)
{
    for (const float step : {1.0f / 300.0f, 1.0f / 60.0f, 1.0f / 10.0f, 0.25f, 0.75f}) {
        SCOPED_TRACE(step);
        FixedWing* wing = Aircraft(75.0f);
        const Vector3 start = wing->mPosition;
        wing->mDriveVector = Vector3(100.0f, 0.0f, 0.0f);
        // Already in the air, as an aircraft made at its entry height is.
        wing->mAirborne = true;
        const int steps = int(std::lround(3.0f / step));
        for (int i = 0; i < steps; ++i)
            wing->Update(step);
        EXPECT_NEAR(wing->mPosition.x - start.x, 600.0f, 0.5f);
        EXPECT_NEAR(wing->mPosition.y, start.y, 0.01f);
        EXPECT_NEAR(wing->ToWorld(wing->mVelocity).x, 200.0f, 0.01f);
        delete wing;
    }
}

// It turns onto a new course at the same rate whatever the step: its spin, built up step by step
// by a torque that adds less than a thousandth of a radian a second in a step of 1/300 s, hung on
// the step while the body stilled every spin that small after every step (at 300 frames a second
// the aircraft did not turn at all).
TEST_F(FixedWingTest, ItTurnsOntoACourseAtTheSameRateAtAnyStep)
{
    float reference = 0.0f;
    for (const float step : {1.0f / 300.0f, 1.0f / 60.0f, 1.0f / 10.0f, 0.25f}) {
        SCOPED_TRACE(step);
        FixedWing* wing = Aircraft(75.0f);
        wing->mAirborne = true;
        // The course a quarter turn to the left of the nose (east): north.
        wing->mDriveVector = Vector3(0.0f, 100.0f, 0.0f);
        const int steps = int(std::lround(2.0f / step));
        for (int i = 0; i < steps; ++i)
            wing->Update(step);
        // Two seconds of a turn at the clamp, its rate taken up over about the first second.
        EXPECT_GT(wing->mHeading, 0.3f);
        if (reference == 0.0f)
            reference = wing->mHeading;
        EXPECT_NEAR(wing->mHeading, reference, 0.01f);
        delete wing;
    }
}

TEST_F(FixedWingTest, ItHoldsItsBandOverTheGroundOnlyWhileItFlies)
{
    const struct {
        const char* name;
        float slope;
        float above;
        float expected;
    } cases[] = {
        {"30 above is lifted to 50", 0.0f, 30.0f, 50.0f},
        {"inside the band stays", 0.0f, 70.0f, 70.0f},
        {"150 above comes down to 100", 0.0f, 150.0f, 100.0f},
        {"on a slope, over the ground under it", 0.2f, 10.0f, 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetGround(*mTerrain, &BareGround::slopeX, c.slope);
        FixedWing* wing = Aircraft(c.above);
        wing->Update(kWingStep);
        EXPECT_NEAR(Above(*wing), c.expected, 0.05f);
    }
    SetGround(*mTerrain, &BareGround::slopeX, 0.0f);

    // A wreck falls through the band, bursts on the ground and leaves play.
    EnterMission();
    FixedWing* wreck = Aircraft(75.0f);
    wreck->Update(kWingStep);
    ASSERT_TRUE(wreck->HasEngineSound());
    wreck->mDamageState = PhysicalObject::kDestroyed;
    float lowest = Above(*wreck);
    for (int frame = 0; frame < int(10.0f / kWingStep) && wreck->mActive; ++frame) {
        Objects().Update(kWingStep);
        Objects().CollisionPass(kWingStep);
        lowest = std::min(lowest, Above(*wreck));
    }
    EXPECT_LT(lowest, 5.0f);
    EXPECT_FALSE(wreck->mActive);
    EXPECT_FALSE(wreck->HasEngineSound());
    EXPECT_FALSE(Effects<Gibs>("Gibs").empty());
}

// The band is held along the whole path of a step, not only at its end: a step of three quarters
// of a second (150 units) carried the aircraft over a ridge 80 units wide between two looks at the
// ground, and it flew on 30 units lower than at 300 frames a second, which climbed over the ridge
// and held its height beyond it (and a strike's window hangs on that height).
TEST_F(FixedWingTest, ItHoldsItsBandAlongTheWholePathOfALongStep)
{
    ASSERT_TRUE(LoadQuadrants(Ridge(2024.0f, 40.0f, 50.0f, 10.0f), "ridge.tgf"));
    const auto flyOver = [&](float step) {
        FixedWing* wing = Aircraft(50.0f);
        wing->mPosition.x = 1700.0f;
        wing->mPosition.z = 10.0f + 50.0f - wing->mBoxMin.z;
        wing->mDriveVector = Vector3(100.0f, 0.0f, 0.0f);
        wing->mAirborne = true;
        const int steps = int(std::lround(3.0f / step));
        for (int i = 0; i < steps; ++i)
            wing->Update(step);
        const float bottom = wing->GetBottom();
        EXPECT_NEAR(wing->mPosition.x, 2300.0f, 1.0f);
        delete wing;
        return bottom;
    };
    const float reference = flyOver(1.0f / 300.0f);
    // Over the crest (50 high where the map has its heights) at the band's floor, and kept there
    // beyond it, within the band.
    EXPECT_NEAR(reference, mTerrain->GetSurfaceHeight(Vector3(2016.0f, 2000.0f, 0.0f)) + 50.0f, 1.0f);
    EXPECT_GT(reference, 95.0f);
    for (const float step : {1.0f / 60.0f, 1.0f / 10.0f, 0.25f, 0.75f})
        EXPECT_NEAR(flyOver(step), reference, 1.0f) << step;
}

// The band is held by the model box's lowest z as the kit has it, not as the world draws it: a kit
// made at its own size with its bottom above its origin keeps the same heights at any scale.
TEST_F(FixedWingTest, ItsBandIsMeasuredFromTheKitsOwnBoxWhateverItsScale)
{
    SetGround(*mTerrain, &BareGround::slopeX, 0.0f);
    const float ground = mTerrain->GetSurfaceHeight(Vector3(2000.0f, 2000.0f, 0.0f));
    FixedWing* wing = Aircraft(30.0f);
    wing->mScale = Vector3(0.2f, 0.2f, 0.2f);
    wing->mBoxMin.z = 30.0f;
    // Its bottom 30 above the ground: lifted to the band's floor.
    wing->mPosition.z = ground;
    wing->Update(kWingStep);
    EXPECT_NEAR(wing->mPosition.z + 30.0f - ground, 50.0f, 0.05f);
    // 160 above: brought down to the band's ceiling.
    wing->mPosition.z = ground + 130.0f;
    wing->Update(kWingStep);
    EXPECT_NEAR(wing->mPosition.z + 30.0f - ground, 100.0f, 0.05f);
    EXPECT_NEAR(Above(*wing), 100.0f, 0.05f);
}

TEST_F(FixedWingTest, TheEngineLoopsAtTheWorldVolumeAndStopsWhenTakenOutOfPlay)
{
    EnterMission();
    gTestGame.mSettings->m3DSoundVolume = 60;
    const struct {
        int32_t viewMode;
        float volume;
    } cases[] = {{0, 60.0f}, {1, 30.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewMode);
        gTestGame.mViewMode = c.viewMode;
        FixedWing* wing = Aircraft(75.0f);
        wing->Update(kWingStep);
        ASSERT_TRUE(wing->HasEngineSound());
        const Sound* engine = wing->GetEngineSound();
        EXPECT_EQ(engine, Played("vm_saf.wav"));
        EXPECT_NEAR(engine->mVolume, c.volume, 1e-3f);
        EXPECT_EQ(engine->mLoop, 1);
        wing->SetProperty(ObjectSymbol::kActive, MessageArg(int32_t(0)), MessageArg());
        EXPECT_FALSE(wing->HasEngineSound());
    }
}

TEST_F(FixedWingTest, InputsClampAndTheFlightStepTakesTheThrottle)
{
    FixedWing* wing = Aircraft(75.0f);
    wing->mAtRest = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    wing->SetSteering(3.0f);
    EXPECT_EQ(wing->mSteeringInput, 1.0f);
    wing->SetLift(nan);
    EXPECT_EQ(wing->mPitchInput, 0.0f);
    wing->SetThrottle(0.3f);
    EXPECT_EQ(wing->mThrottle, 1.0f);
    EXPECT_TRUE(wing->mAtRest);
    // Every manual command, known or not, wakes it.
    for (int32_t code : {FixedWing::kManualSlower, 99}) {
        wing->mAtRest = true;
        wing->ManualCommand(code);
        EXPECT_FALSE(wing->mAtRest) << code;
    }
    wing->ManualCommand(FixedWing::kManualUp);
    EXPECT_NEAR(wing->mPitchInput, 0.1f, 1e-6f);
    wing->ManualCommand(FixedWing::kManualNeutral);
    EXPECT_EQ(wing->mPitchInput, 0.0f);
    EXPECT_EQ(wing->mSteeringInput, 0.0f);
}

TEST_F(FixedWingTest, AProjectileIsMadeWhereTheRulesRun)
{
    auto router = std::make_unique<RecordingRouter>();
    gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
    auto shell = std::make_unique<Watched<PhysicalObject>>();
    shell->mTemplateName = "Projectile";
    Objects().AddTemplate(std::move(shell));
    const struct {
        const char* name;
        int32_t gameType;
        uint8_t server;
        bool made;
    } cases[] = {
        {"single player", RulesEngine::kSinglePlayer, 0, true},
        {"network host", RulesEngine::kMultiplayer, 1, true},
        {"network client", RulesEngine::kMultiplayer, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules().mGameType = c.gameType;
        Rules().mIsServer = c.server;
        FixedWing* wing = Aircraft(75.0f);
        wing->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), 0.5f);
        wing->mInverseOrientation = wing->mOrientation.Conjugate();
        wing->mVelocity = Vector3(180.0f, 0.0f, 0.0f);
        const size_t before = Effects<Watched<PhysicalObject>>("Projectile").size();
        wing->LaunchProjectile();
        const auto made = Effects<Watched<PhysicalObject>>("Projectile");
        ASSERT_EQ(made.size(), before + (c.made ? 1 : 0));
        if (!c.made)
            continue;
        const auto* round = made.back();
        ASSERT_EQ(round->mMessages.size(), 3u);
        EXPECT_EQ(round->mMessages[0].mSymbol, ObjectSymbol::kPosition);
        EXPECT_EQ(round->mMessages[1].mSymbol, ObjectSymbol::kOrientation);
        EXPECT_EQ(round->mMessages[2].mSymbol, ObjectSymbol::kBodyVelocity);
        EXPECT_TRUE(round->mMessages[2].mB.IsNone());
        EXPECT_EQ(round->mPosition.x, wing->mPosition.x);
        EXPECT_NEAR(round->mVelocity.x, 180.0f, 1e-3f);
        EXPECT_EQ(round->mOwner, wing->mOwner);
    }
    Rules().mGameType = RulesEngine::kSinglePlayer;
    Rules().mIsServer = 0;
}

TEST_F(FixedWingTest, RecordsRoundTripAndRefuseWhatIsNotFinite)
{
    FixedWing* wing = Aircraft(75.0f);
    wing->mSteeringInput = -0.5f;
    wing->mPitchInput = 0.25f;
    wing->mThrottle = 1.0f;
    wing->mVectorF = Vector3(1, 2, 3);
    wing->mVectorG = Vector3(-4, 5, 6);
    const std::string bytes = Binary(*wing);
    FixedWing copy;
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.ReadBinary(in));
    EXPECT_EQ(Binary(copy), bytes);

    std::ostringstream text;
    ASSERT_TRUE(wing->WriteText(text));
    FixedWing fromText;
    std::istringstream textIn(text.str());
    ASSERT_TRUE(fromText.ReadText(textIn));
    EXPECT_EQ(fromText.mSteeringInput, -0.5f);
    EXPECT_EQ(fromText.mVectorG.x, -4.0f);

    // A short record and a NaN input fail; a cut record changes nothing it had.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 20}) {
        FixedWing shortCopy;
        std::istringstream shortIn(bytes.substr(0, cut));
        EXPECT_FALSE(shortCopy.ReadBinary(shortIn)) << cut;
    }
    std::string bad = bytes;
    const size_t steering = bytes.size() - 6 * 4 - 2 * 4;
    const uint32_t nanBits = 0x7FC00000u;
    for (int i = 0; i < 4; ++i)
        bad[steering + size_t(i)] = char((nanBits >> (8 * i)) & 0xFF);
    FixedWing nanCopy;
    std::istringstream nanIn(bad);
    EXPECT_FALSE(nanCopy.ReadBinary(nanIn));
    EXPECT_EQ(nanCopy.mSteeringInput, 0.0f);
}

TEST_F(FixedWingTest, TheCopyKeepsTheTemplateAndStartsWithoutSound)
{
    FixedWing prototype;
    EXPECT_EQ(prototype.mMass, FixedWing::kMass);
    EXPECT_TRUE(prototype.mAtRest);
    EXPECT_TRUE(prototype.mClampToGround);
    EXPECT_FALSE(prototype.mTiltToGround);
    prototype.mValueH = 3.0f;
    prototype.mMass = 9000.0f;
    std::unique_ptr<GameObject> clone(prototype.Clone());
    auto* copy = static_cast<FixedWing*>(clone.get());
    EXPECT_EQ(copy->mValueH, 3.0f);
    EXPECT_EQ(copy->mValueI, 3.0f);
    EXPECT_EQ(copy->mMass, 9000.0f);
    EXPECT_FALSE(copy->HasEngineSound());
    EXPECT_TRUE(copy->HasKind(kKindFixedWing | kKindActor));
}

} // namespace
