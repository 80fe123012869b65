// The helicopter: placement in its band, hover and climb, the yaw step, the tilt rule and the bank
// that must not trip it, the tumble and the single crash, the rotors, and the records.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/MathConstants.h"
#include "objects/MessageSymbols.h"
#include "tests/objects/PhysicsWorld.h"
#include "tools/ModelRecipe.h"
#include "vehicles/RotaryWing.h"

namespace {

// Drives a RotaryWing by hand, in steps of a thirtieth of a second, over a plane of ground, and
// checks what the steps leave in its fields. A test builds the object, often through Helicopter,
// which loads it into its height band; it then overwrites fields such as orientation, velocity or
// damage state and runs Update, UpdateMotion or Animate. Orientation and its inverse are separate
// fields, so a test that turns the helicopter writes both. Watched wraps the class where messages
// have to be counted. The last tests pass records through string streams and compare bytes and
// fields.
constexpr float kRotorStep = 1.0f / 30.0f;

class RotaryWingTest : public PhysicsWorld {
protected:
    // A registered helicopter of a 4 x 2 x 2 box whose bottom is at z, loaded as the world does.
    template <typename T = RotaryWing>
    T* Helicopter(const Vector3& at)
    {
        // The speed of 60 is what the bank tests measure against: flying at 30 is half of top
        // speed and gives half of kBankAtTopSpeed. ReadResources comes last and moves the
        // helicopter into its band, so a caller asking for a bottom at 10 gets one back at 30.
        T* wing = Place<T>(at, {4, 2, 2});
        wing->mBaseMaxSpeed = 60.0f;
        wing->mMaxSpeed = 60.0f;
        wing->ReadResources(nullptr);
        return wing;
    }

    // A helicopter kit: a hull with the two rotor blades as its children.
    ModelKit* RotorKit()
    {
        // A blade's name has to be the same in three places: the point on the hull, the mesh, and
        // the row of the hierarchy that hangs it under the hull. The hull box is centred at z 1
        // and 2 high, so the main rotor's point at z 2 is on its roof and the tail rotor's at x -2
        // is at its back end.
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 1}, {4, 2, 2}, 1, 1);
        hull.points.push_back(kitwriter::Point{0, "Main Rotor Blade", {0, 0, 2}, kitwriter::kIdentity});
        hull.points.push_back(kitwriter::Point{0, "Tail Rotor Blade", {-2, 0, 1.5f}, kitwriter::kIdentity});
        kit.meshes = {hull, kitwriter::BoxMesh("Main Rotor Blade", {0, 0, 0}, {6, 0.2f, 0.05f}, 1, 1),
                      kitwriter::BoxMesh("Tail Rotor Blade", {0, 0, 0}, {1, 0.05f, 0.2f}, 1, 1)};
        kit.hierarchy = {{"Hull", "*"}, {"Main Rotor Blade", "Hull"}, {"Tail Rotor Blade", "Hull"}};
        return LoadKit(kit);
    }

    static void Fly(RotaryWing& wing, float seconds)
    {
        // The half rounds to the nearest frame. Without it a quotient just under a whole number
        // would lose a frame: 10 seconds has to give 300 updates, even if the float division
        // yields 299.9999.
        for (int i = 0; i < int(seconds / kRotorStep + 0.5f); ++i)
            wing.Update(kRotorStep);
    }

    static std::string Binary(const GameObject& object)
    {
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
        // so compiles only in a void function. If the write fails the test is marked failed and
        // the caller gets whatever was written.
        std::ostringstream out;
        EXPECT_TRUE(object.WriteBinary(out));
        return out.str();
    }
    static std::string Text(const GameObject& object)
    {
        std::ostringstream out;
        EXPECT_TRUE(object.WriteText(out));
        return out.str();
    }
};

TEST_F(RotaryWingTest, LoadingPlacesItInItsBandOverTheGround)
{
    // Heights are above the ground at the loading point. A helicopter outside the band on either
    // side goes to 30, so one loaded at 200 comes down the whole way and doesn't stop at the top
    // of the band.
    const struct {
        const char* name;
        float slope;
        float loadedAbove;
        float expectedAbove;
    } cases[] = {
        {"too low is lifted to 30", 0.0f, 10.0f, 30.0f},
        {"within the band stays", 0.0f, 60.0f, 60.0f},
        {"on a slope, from the ground under it", 0.25f, 10.0f, 30.0f},
        {"above the band comes down to 30", 0.0f, 200.0f, 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slope has to be in place before the helicopter is made, because the load measures
        // from the ground as it is then.
        SetGround(*mTerrain, &BareGround::slopeX, c.slope);
        const float ground = mTerrain->GetSurfaceHeight(Vector3(400.0f, 100.0f, 0.0f));
        RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, ground + c.loadedAbove));
        // GetBottom is a height in the world, not above the ground, so the ground is taken off
        // first.
        EXPECT_NEAR(wing->GetBottom() - ground, c.expectedAbove, 1e-3f);
        EXPECT_TRUE(wing->mAirborne);
    }
}

// The band is held by the model box's lowest z as the kit has it, not as the world draws it: a kit
// made at its own size with its bottom above its origin keeps the same heights at any scale.
TEST_F(RotaryWingTest, ItsBandIsMeasuredFromTheKitsOwnBoxWhateverItsScale)
{
    SetGround(*mTerrain, &BareGround::slopeX, 0.0f);
    auto* wing = Place<RotaryWing>(Vector3(400.0f, 100.0f, -10.0f), {4, 2, 2});
    wing->mScale = Vector3(0.3f, 0.3f, 0.3f);
    // Put in after Place, so that the box and the scale disagree. With the bottom 24 above the
    // origin, the kit's own box asks for an origin at 6, since 6 + 24 = 30. Measuring the drawn
    // box would use 0.3 x 24 = 7.2, put the origin at 22.8 and make the next check read 46.8.
    wing->mBoxMin.z = 24.0f;
    wing->mBaseMaxSpeed = wing->mMaxSpeed = 60.0f;
    wing->ReadResources(nullptr);
    EXPECT_NEAR(wing->mPosition.z + 24.0f, 30.0f, 1e-3f);
    // Loading and flying must use the same measure. If the climb command used the scaled box, ten
    // seconds would be enough to drift away from the loaded height.
    Fly(*wing, 10.0f);
    EXPECT_NEAR(wing->mPosition.z + 24.0f, 30.0f, 0.5f);
    EXPECT_NEAR(wing->GetFlightHeight(), 30.0f, 0.5f);
}

TEST_F(RotaryWingTest, ItHoversAtThirtyAndClimbsForAHighPlatoonWithinItsBand)
{
    RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 10.0f));
    Fly(*wing, 10.0f);
    // Gravity is cancelled and the climb command holds it where it was put.
    EXPECT_NEAR(wing->GetBottom(), 30.0f, 0.5f);
    EXPECT_EQ(wing->mDamageState, PhysicalObject::kIntact);

    // The helicopter is tied to its platoon by id, not by pointer: the platoon takes an id and
    // registers, and the helicopter then holds that number. Raising mHeightHigh on the platoon is
    // the whole order; nothing on the helicopter itself is told to climb.
    auto* platoon = new Unit;
    platoon->mId = Objects().NextObjectId(true);
    platoon->Register();
    wing->mUnitId = platoon->mId;
    platoon->mHeightHigh = true;
    // The peak is kept rather than the final height, since the climb may overshoot or settle back
    // within the minute. The lower limit is checked after each update, so a dip on the way up
    // can't hide behind a good end.
    float highest = 0.0f;
    for (int i = 0; i < int(60.0f / kRotorStep); ++i) {
        wing->Update(kRotorStep);
        highest = std::max(highest, wing->GetBottom());
        ASSERT_GE(wing->GetBottom(), wing->mMinAltitude - 1e-3f) << i;
    }
    EXPECT_GT(highest, 110.0f);
    EXPECT_LE(highest, wing->mMaxAltitude + 1e-3f);
}

TEST_F(RotaryWingTest, ControlInputsClampAndWake)
{
    RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 30.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lift and aux input share the range -1 to 1, so 3 is stored as 1 and -2 as -1. Comparisons
    // with NaN are false, which could let it slip through a plain clamp; it has to be stored as 0.
    const struct {
        float in;
        float stored;
    } lifts[] = {{3.0f, 1.0f}, {-2.0f, -1.0f}, {0.25f, 0.25f}, {nan, 0.0f}};
    for (const auto& c : lifts) {
        SCOPED_TRACE(c.in);
        // Raised before the call so that the check below shows SetLift lowering it, and not a flag
        // that was down already.
        wing->mInputChanged = true;
        wing->SetLift(c.in);
        EXPECT_EQ(wing->mLiftInput, c.stored);
        EXPECT_FALSE(wing->mInputChanged);
        wing->SetAuxInput(c.in);
        EXPECT_EQ(wing->mAuxInput, c.stored);
    }
    // Set again before the second setter too, because the first one has woken the helicopter.
    // Neither value is clamped here: a steering of 1.25 is kept as the desired heading and a
    // throttle of 7 stays 7, unlike a lift of 3.
    wing->mAtRest = true;
    wing->SetSteering(1.25f);
    EXPECT_FALSE(wing->mAtRest);
    EXPECT_EQ(wing->mDesiredHeading, 1.25f);
    wing->mAtRest = true;
    wing->SetThrottle(7.0f);
    EXPECT_FALSE(wing->mAtRest);
    EXPECT_EQ(wing->mThrottle, 7.0f);
}

TEST_F(RotaryWingTest, TheYawStepTurnsTheShortWayWithinTheTurnRate)
{
    RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 30.0f));
    wing->mAgility = 1.0f;
    // The last element of the inertia matrix is the one for turning about z. Dividing the torque
    // by it gives back the heading error the yaw step used, whatever the size of the box, and the
    // assertion guards that division.
    const float yawInertia = wing->mInertia.m[8];
    ASSERT_GT(yawInertia, 0.0f);
    // The expected error is three quarters of the shortest turn, clamped to 1 either way at this
    // agility. So 0.5 gives 0.375, 1.5 gives 1.125 and is cut to 1, and -2 gives -1.5 and is cut
    // to -1. From 3 to -3 the plain difference is -6; adding a full turn makes it about 0.283,
    // which gives 0.212 to the left instead of a long way round.
    const struct {
        const char* name;
        float heading;
        float desired;
        float error;
    } cases[] = {
        {"small errors are softened", 0.0f, 0.5f, 0.375f},
        {"large errors are clamped to the turn rate", 0.0f, 1.5f, 1.0f},
        {"across pi the short way", 3.0f, -3.0f, 0.75f * (kPi * 2.0f - 6.0f)},
        {"to the left", 0.0f, -2.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wing->mOrientation = Quat::FromEuler(c.heading, 0.0f, 0.0f);
        wing->mInverseOrientation = wing->mOrientation.Conjugate();
        wing->mHeading = c.heading;
        // One helicopter serves all the rows, so any spin left over is cleared; damping of it
        // would otherwise be mixed into the torque.
        wing->mAngularVelocity = Vector3();
        wing->mDesiredHeading = c.desired;
        wing->UpdateMotion(Vector3());
        EXPECT_NEAR(wing->mTorque.z / yawInertia, c.error, 1e-4f);
    }
}

TEST_F(RotaryWingTest, ATiltDestroysItOnlyWhereTheRulesRun)
{
    // The server flag alone doesn't decide: in single player it is 0 and the rule still runs. A
    // multiplayer client has the same 0 and must leave the destruction to the server.
    const struct {
        const char* name;
        int32_t gameType;
        uint8_t server;
        bool destroyed;
    } cases[] = {
        {"single player", RulesEngine::kSinglePlayer, 0, true},
        {"multiplayer server", RulesEngine::kMultiplayer, 1, true},
        {"multiplayer client", RulesEngine::kMultiplayer, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules().mGameType = c.gameType;
        Rules().mIsServer = c.server;
        RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 40.0f));
        // 35 degrees of roll: past the limit of about 30.7.
        wing->mOrientation = Quat::FromEuler(0.0f, 0.0f, 35.0f * kPi / 180.0f);
        wing->mInverseOrientation = wing->mOrientation.Conjugate();
        // Uprightness is the cosine of the tilt, so a smaller number means further over. At 35
        // degrees it is about 0.819, against about 0.860 for the limit. The assertion makes sure
        // the row starts beyond the limit before the update is judged.
        ASSERT_LT(wing->GetUprightness(), RotaryWing::kTiltLimit);
        wing->Update(kRotorStep);
        EXPECT_EQ(wing->mDamageState == PhysicalObject::kDestroyed, c.destroyed);
        // A client's helicopter levels out again.
        if (!c.destroyed) {
            EXPECT_GE(wing->GetUprightness(), RotaryWing::kBankLimit - 1e-5f);
        }
    }
}

// The fastest an actor may be asked to fly is the top speed times the best commander on a road
// (rating 5, matching speciality: 1.25 x 1.1); pitch alone passed the tilt limit above 1.02 x.
TEST_F(RotaryWingTest, BankingAtTheHighestSpeedNeverTripsTheTiltRule)
{
    // Velocities are along the body's own axes, x forward and y sideways, and 60 x 1.375 = 82.5.
    // The mixed rows matter because pitch and roll add up: each could be within the limit by
    // itself while the two together lean too far.
    const struct {
        const char* name;
        Vector3 bodyVelocity;
    } cases[] = {
        {"flat out", {60.0f * 1.375f, 0.0f, 0.0f}},
        {"flat out, drifting sideways", {60.0f * 1.375f, 20.0f, 0.0f}},
        {"at top speed, drifting sideways", {60.0f, -15.0f, 0.0f}},
        {"sideways only", {0.0f, 60.0f * 1.375f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 40.0f));
        // A heading other than 0 makes body and world axes differ, so a velocity used in the wrong
        // frame would lean the helicopter the wrong way. The desired heading is the same, which
        // keeps the yaw step out of the result.
        wing->mOrientation = Quat::FromEuler(0.75f, 0.0f, 0.0f);
        wing->mInverseOrientation = wing->mOrientation.Conjugate();
        wing->mHeading = 0.75f;
        wing->mDesiredHeading = 0.75f;
        wing->mVelocity = c.bodyVelocity;
        // The first update starts from level and the later ones from an attitude already banked,
        // so a bank that piled up from frame to frame would fail here.
        for (int i = 0; i < 3; ++i) {
            // Held at speed, as a controller asking for it would.
            wing->mDriveVector = wing->ToWorld(wing->mVelocity);
            // Once banked, a forward body velocity has a vertical part in the world. It is dropped
            // so that the drive asks for level flight.
            wing->mDriveVector.z = 0.0f;
            wing->Update(kRotorStep);
            ASSERT_EQ(wing->mDamageState, PhysicalObject::kIntact) << i;
            EXPECT_GE(wing->GetUprightness(), RotaryWing::kBankLimit - 1e-5f) << i;
            // The bank is applied on top of the heading and must not leak into it.
            EXPECT_NEAR(wing->mHeading, 0.75f, 1e-3f);
        }
    }
}

TEST_F(RotaryWingTest, BelowTheLimitItBanksInProportionToItsSpeedKeepingItsVelocity)
{
    RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 40.0f));
    wing->mVelocity = Vector3(30.0f, 0.0f, 0.0f);
    // Taken in world axes because the update tilts the body's axes: the body components change
    // even when the motion doesn't.
    const Vector3 before = wing->ToWorld(wing->mVelocity);
    wing->mDriveVector = before;
    wing->Update(kRotorStep);
    // At 30 of 60 the pitch is half the bank at top speed. With no sideways speed there is no
    // roll, so uprightness is just the cosine of that pitch.
    const float pitch = RotaryWing::kBankAtTopSpeed * 30.0f / 60.0f;
    EXPECT_NEAR(wing->GetUprightness(), std::cos(pitch), 1e-3f);
    // Nose down when flying forward.
    EXPECT_LT(wing->ToWorld(Vector3(1.0f, 0.0f, 0.0f)).z, -0.1f);
    const Vector3 after = wing->ToWorld(wing->mVelocity);
    EXPECT_NEAR(after.x, before.x, 0.5f);
    EXPECT_NEAR(after.y, before.y, 0.5f);
}

TEST_F(RotaryWingTest, AWreckTumblesDownAndCrashesOnce)
{
    auto* wing = Helicopter<Watched<RotaryWing>>(Vector3(400.0f, 100.0f, 60.0f));
    // Killed through a damage message rather than by setting the state, so that the helicopter
    // goes through its own destruction and starts to tumble.
    SendObjectMessage(wing, ObjectSymbol::kDamage, MessageArg(uint32_t(PhysicalObject::kMaxLoss)), MessageArg());
    ASSERT_EQ(wing->mDamageState, PhysicalObject::kDestroyed);
    const float startHeading = wing->mHeading;
    int frames = 0;
    // A wreck ends by going inactive. The cap of about 30 seconds turns one that never comes down
    // into a failed check instead of an endless loop.
    while (wing->mActive && frames < int(30.0f / kRotorStep)) {
        wing->Update(kRotorStep);
        ++frames;
    }
    EXPECT_FALSE(wing->mActive);
    EXPECT_NE(wing->mHeading, startHeading) << "a wreck spins";
    EXPECT_LE(wing->GetBottom(), RotaryWing::kCrashHeight + 1e-3f);
    // More updates send nothing more.
    for (int i = 0; i < 10; ++i)
        wing->Update(kRotorStep);
    int crashes = 0;
    for (const auto& message : wing->Of(ObjectSymbol::kCollision)) {
        uint32_t value = 0;
        // Counts the collision messages whose first argument reads as 0xFFFFFFFF. Other collisions
        // are passed over, and so is an argument that can't be read as unsigned, since the value
        // is looked at after a successful read.
        crashes += message.mA.ReadUnsigned(value) && value == 0xFFFFFFFFu;
    }
    EXPECT_EQ(crashes, 1);
}

// Every helicopter of the demo set (the forces' RotaryWing templates), its kits made from their
// part lists and drawn at its template's scale: shot down in flight, its wreck comes down and
// crashes once with its bottom within the crash height of the ground, and ends where it fell. A kit
// whose bottom stood above its origin lay on the ground with that bottom still above the crash
// height, and slid on along the ground for good.
TEST_F(RotaryWingTest, AWreckOfEachDemoHelicopterComesDownAndCrashes)
{
    const std::string data = std::string(QUENDRIL_FIXTURES) + "/../../data/";
    // This local type hides the fixture's Helicopter function inside the test, so the object is
    // put together by hand below. The scale stays 1 for a template line that gives none.
    struct Helicopter {
        std::string resource;
        float scale = 1.0f;
    };
    std::vector<Helicopter> helicopters;
    std::ifstream forces(data + "maps/forces.txt");
    for (std::string line; std::getline(forces, line);) {
        std::istringstream words(line);
        std::string word, kind;
        Helicopter helicopter;
        // The kind is the third word of a line. Blank or shorter lines fail the extraction and are
        // skipped along with the other kinds.
        if (!(words >> word >> word >> kind) || kind != "RotaryWing")
            continue;
        while (words >> word)
            if (word == "resource")
                words >> helicopter.resource;
            else if (word == "scale")
                words >> helicopter.scale;
        helicopters.push_back(helicopter);
    }
    // Without this a forces file that couldn't be opened would give an empty list and the loop
    // below would pass without testing anything.
    ASSERT_GE(helicopters.size(), 2u);
    for (const Helicopter& h : helicopters) {
        SCOPED_TRACE(h.resource);
        std::ifstream file(data + "models/" + h.resource + ".txt");
        const std::string recipe((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // One recipe gives all three kits, in the order intact, damaged, wreck, and that order is
        // how they are handed to LoadKits.
        std::array<kitwriter::Kit, 3> kits;
        const kitwriter::Damage states[] = {kitwriter::Damage::Intact, kitwriter::Damage::Damaged,
                                            kitwriter::Damage::Wreck};
        for (size_t i = 0; i < kits.size(); ++i) {
            std::string error;
            ASSERT_TRUE(kitwriter::ParseModelRecipe(recipe, states[i], kits[i], error)) << error;
        }
        SetGround(*mTerrain, &BareGround::slopeX, 0.0f);
        auto* wing = new Watched<RotaryWing>;
        wing->mId = Objects().NextObjectId(true);
        wing->mPosition = Vector3(400.0f, 100.0f, 40.0f);
        wing->mScale = Vector3(h.scale, h.scale, h.scale);
        wing->mModel = LoadKits(kits);
        wing->BindModel(0, 0);
        wing->Register();
        wing->mBaseMaxSpeed = wing->mMaxSpeed = 60.0f;
        wing->ReadResources(nullptr);
        Fly(*wing, 1.0f);
        SendObjectMessage(wing, ObjectSymbol::kDamage, MessageArg(uint32_t(PhysicalObject::kMaxLoss)), MessageArg());
        ASSERT_EQ(wing->mDamageState, PhysicalObject::kDestroyed);
        // Kept to measure how far the wreck travels over the ground; the limit of 60 further down
        // is one second at top speed and catches a wreck that slides on.
        const Vector3 shotDown = wing->mPosition;
        for (int frame = 0; wing->mActive && frame < int(30.0f / kRotorStep); ++frame)
            wing->Update(kRotorStep);
        EXPECT_FALSE(wing->mActive) << "still going at " << wing->mPosition.x << ", " << wing->mPosition.y << ", "
                                    << wing->mPosition.z;
        // Where it crashed: its bottom within the crash height of the ground, as the band measures
        // it, and its bottom as drawn not under the ground.
        EXPECT_LE(wing->GetBottom() - wing->GetGround(), RotaryWing::kCrashHeight + 1e-3f);
        const float ground = mTerrain->GetSurfaceHeight(wing->mPosition);
        // GetBottom uses the box as the kit has it, while this applies the scale to find the
        // bottom as drawn. A wreck can satisfy one and fail the other, so both are checked.
        EXPECT_GE(wing->mPosition.z + h.scale * wing->mBoxMin.z - ground, -1.0f);
        EXPECT_LT(std::hypot(wing->mPosition.x - shotDown.x, wing->mPosition.y - shotDown.y), 60.0f);
        // The wreck's lowest point is its origin, where a ground position sets it on the ground.
        EXPECT_NEAR(wing->mBoxMin.z, 0.0f, 1e-3f);
        int crashes = 0;
        for (const auto& message : wing->Of(ObjectSymbol::kCollision)) {
            uint32_t value = 0;
            crashes += message.mA.ReadUnsigned(value) && value == 0xFFFFFFFFu;
        }
        EXPECT_EQ(crashes, 1);
    }
}

TEST_F(RotaryWingTest, EachHelicopterTurnsItsOwnRotorsOnASharedKit)
{
    // Both helicopters point at this one kit, so the blade parts are shared while the turn of the
    // rotors belongs to each helicopter.
    ModelKit* kit = RotorKit();
    RotaryWing* wings[2];
    for (RotaryWing*& wing : wings) {
        wing = new RotaryWing;
        wing->mId = Objects().NextObjectId(true);
        wing->mPosition = Vector3(400.0f, 100.0f, 40.0f);
        wing->mModel = kit;
        wing->BindModel(0, 0);
        wing->Register();
        wing->ReadResources(nullptr);
        ASSERT_NE(wing->mMainRotor, nullptr);
        ASSERT_NE(wing->mTailRotor, nullptr);
    }
    // Full lift slows the main rotor's rate from 1.5 to 1.0 in the expected angles, which gives
    // the two helicopters different turns to tell apart. The tail rotor isn't affected.
    wings[1]->mLiftInput = 1.0f;
    for (RotaryWing* wing : wings)
        wing->Animate(0.1f);
    // Each draw shows the drawing helicopter's own turn, however many share the parts.
    const struct {
        // In a tenth of a second the main rotor turns about 1.70 radians without lift and 1.13
        // with full lift. The tail turns about 2.36, or 135 degrees, for both.
        int index;
        float mainAngle;
    } cases[] = {{0, 1.5f * kPi * 0.1f * 3.6f}, {1, 1.0f * kPi * 0.1f * 3.6f}};
    const float tailAngle = 1.5f * kPi * 0.1f * 5.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Both helicopters were animated before either is drawn. A turn kept in the shared part
        // would by now be the second one's, so Draw has to write the drawing helicopter's own turn
        // before the parts are read.
        wings[c.index]->Draw(2);
        const Quat main = kit->FindPart("Main Rotor Blade")->mOrientation;
        const Quat tail = kit->FindPart("Tail Rotor Blade")->mOrientation;
        // A turn by an angle about an axis has the cosine of half the angle in w and its sine on
        // that axis: z for the main rotor, y for the tail. The absolute value is taken because a
        // quaternion and its negative are the same rotation.
        EXPECT_NEAR(std::fabs(main.w), std::cos(c.mainAngle * 0.5f), 1e-4f);
        EXPECT_NEAR(std::fabs(main.z), std::sin(c.mainAngle * 0.5f), 1e-4f);
        EXPECT_NEAR(std::fabs(tail.w), std::cos(tailAngle * 0.5f), 1e-4f);
        EXPECT_NEAR(std::fabs(tail.y), std::sin(tailAngle * 0.5f), 1e-4f);
    }
    // A wreck's rotors stop.
    wings[0]->mDamageState = PhysicalObject::kDestroyed;
    const Quat stopped = wings[0]->mMainRotorTurn;
    wings[0]->Animate(0.1f);
    EXPECT_EQ(wings[0]->mMainRotorTurn.w, stopped.w);
}

TEST_F(RotaryWingTest, TheWorldRecordAddsTheLiftPower)
{
    // The Actor part as an actor writes it, then the lift power.
    constexpr size_t kActorRecord =
        size_t(VisibleObject::kWorldRecordSize + PhysicalObject::kWorldRecordSize + Actor::kWorldRecordSize);
    // The actor part is zero bytes, which the loader accepts, as the first row shows; a refusal in
    // the other rows therefore comes from the lift power. The lambda can use kActorRecord without
    // a capture because it is a constant taken by value.
    auto worldRecord = [](float power) {
        std::string bytes(kActorRecord, '\0');
        std::ostringstream tail;
        ObjectRecord::WriteFloat(tail, power);
        return bytes + tail.str();
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"whole", worldRecord(7.5f), true},
        {"short by a byte", worldRecord(7.5f).substr(0, kActorRecord + RotaryWing::kWorldRecordSize - 1), false},
        {"infinite lift power", worldRecord(inf), false},
        {"lift power not a number", worldRecord(nan), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RotaryWing wing;
        std::istringstream in(c.bytes);
        EXPECT_EQ(wing.LoadFromKAZ(in), c.loads);
        // A refused record must leave the lift power as a new helicopter has it, 5, and not
        // half-read or infinite. A fresh object for each row makes that visible.
        EXPECT_EQ(wing.mLiftPower, c.loads ? 7.5f : 5.0f);
    }
}

TEST_F(RotaryWingTest, SaveRecordsRoundTripInFlightAndRefuseWhatCannotBe)
{
    RotaryWing* wing = Helicopter(Vector3(400.0f, 100.0f, 40.0f));
    wing->mDriveVector = Vector3(20.0f, 5.0f, 0.0f);
    wing->mDesiredHeading = 1.0f;
    Fly(*wing, 1.0f);
    // Set after the flight so that no update comes between these values and the save. They differ
    // from one another, which shows up swapped fields, and are short binary fractions, so they
    // come back exact from text as well.
    wing->mThrottle = 0.5f;
    wing->mAuxInput = -0.25f;
    wing->mTailInput = 0.125f;
    wing->mInputChanged = true;
    wing->mVectorA = Vector3(1.0f, 2.0f, 3.0f);
    wing->mVectorB = Vector3(-4.0f, 5.5f, 6.0f);
    wing->mValueC = 2.0f;
    wing->mValueD = 0.75f;

    const std::string binary = Binary(*wing);
    std::unique_ptr<RotaryWing> copy(static_cast<RotaryWing*>(wing->Clone()));
    std::istringstream in(binary);
    ASSERT_TRUE(copy->ReadBinary(in));
    // Comparing the two saves byte by byte covers whatever the record holds, including fields not
    // named in the checks below.
    EXPECT_EQ(Binary(*copy), binary);
    EXPECT_EQ(copy->mLiftInput, wing->mLiftInput);
    EXPECT_TRUE(copy->mInputChanged);
    EXPECT_EQ(copy->mVectorB.y, 5.5f);

    const std::string text = Text(*wing);
    std::unique_ptr<RotaryWing> fromText(static_cast<RotaryWing*>(wing->Clone()));
    std::istringstream textIn(text);
    ASSERT_TRUE(fromText->ReadText(textIn));
    EXPECT_EQ(fromText->mAuxInput, -0.25f);
    EXPECT_EQ(fromText->mVectorB.y, 5.5f);
    EXPECT_TRUE(fromText->mInputChanged);
    // Text keeps six digits and normalises the turns: from the second save on it is stable.
    const std::string second = Text(*fromText);
    std::unique_ptr<RotaryWing> again(static_cast<RotaryWing*>(wing->Clone()));
    std::istringstream secondIn(second);
    ASSERT_TRUE(again->ReadText(secondIn));
    EXPECT_EQ(Text(*again), second);

    // The flight fields close the record: its last 49 bytes.
    const size_t flight = binary.size() - 49;
    // Overwrites one four-byte float at an offset from the start of the flight fields and leaves
    // the rest of the record as saved, so a row differs from a good record in a single field.
    auto withFloat = [&](size_t offset, float value) {
        std::string bytes = binary;
        std::ostringstream field;
        ObjectRecord::WriteFloat(field, value);
        bytes.replace(flight + offset, 4, field.str());
        return bytes;
    };
    // Out of range and not finite are treated differently: a lift of 5 is clamped to 1 and the
    // record loads, but a NaN or an infinity refuses it. Offset 45 is the last float, as 45 + 4 =
    // 49. The lift column counts only where the record reads.
    const struct {
        const char* name;
        std::string bytes;
        bool reads;
        float lift;
    } cases[] = {
        {"lift input beyond its range is clamped", withFloat(0, 5.0f), true, 1.0f},
        {"a throttle not a number", withFloat(8, std::numeric_limits<float>::quiet_NaN()), false, 0.0f},
        {"value D infinite", withFloat(45, std::numeric_limits<float>::infinity()), false, 0.0f},
        {"short by a byte", binary.substr(0, binary.size() - 1), false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RotaryWing> target(static_cast<RotaryWing*>(wing->Clone()));
        std::istringstream bytes(c.bytes);
        EXPECT_EQ(target->ReadBinary(bytes), c.reads);
        if (c.reads) {
            EXPECT_EQ(target->mLiftInput, c.lift);
        }
    }
    // Replaces the last line by "nan". The search starts two from the end to step over the closing
    // newline and finds the one before the last line: "1\n2\n" is cut to "1\n" and becomes
    // "1\nnan\n".
    std::istringstream badText(text.substr(0, text.rfind('\n', text.size() - 2) + 1) + "nan\n");
    std::unique_ptr<RotaryWing> target(static_cast<RotaryWing*>(wing->Clone()));
    EXPECT_FALSE(target->ReadText(badText));
}

} // namespace
