// Bodies: falling and resting on the ground, the model's box and inertia, ground contact, tilting
// on slopes, the lists they enter and leave, and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PhysicsWorld.h"
#include "common/renderer/Drawable.h"
#include "common/renderer/Renderer.h"
#include "core/Matrix.h"
#include "objects/MessageSymbols.h"
#include "mapobjects/Structure.h"
#include "tests/objects/CapturedLog.h"
#include "tools/WorldFileWriter.h"

namespace {

constexpr float kBodyFrame = 1.0f / 30.0f;

std::string Text(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteText(out));
    return out.str();
}

bool Contains(const std::vector<PhysicalObject*>& list, const PhysicalObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

class PhysicalObjectTest : public PhysicsWorld {};

TEST_F(PhysicalObjectTest, ABoxDroppedFromTwentyUnitsLandsAndRests)
{
    auto* box = Place<PhysicalObject>(Vector3(100, 100, 20));
    EXPECT_TRUE(box->mAirborne);
    box->mAtRest = false;
    int frames = 0;
    while (!box->mAtRest && frames < 600) {
        Objects().Update(kBodyFrame);
        ++frames;
    }
    EXPECT_TRUE(box->mAtRest);
    EXPECT_FALSE(box->mAirborne);
    // The bottom of the box (z = 0 in its frame) stands on the ground.
    EXPECT_NEAR(box->mPosition.z, 0.0f, 1e-4f);
    EXPECT_LT(frames, 60);
    // It fell under gravity: about sqrt(2 x 17 / 29.4) s before it was within 3 units.
    EXPECT_GT(frames, 25);
    // At rest it is not moved again.
    const Vector3 rested = box->mPosition;
    Objects().Update(kBodyFrame);
    EXPECT_EQ(box->mPosition, rested);
}

// A body set down on the ground by a message while it flew lies still there, through the first
// frame after a long stop too (it runs the whole stop, in steps of 0.75 s): it kept its flight for
// a step and fell, its tilt turning the fall into a slide, and the ground's drag over such steps
// carried the slide on for hundreds of units.
TEST_F(PhysicalObjectTest, ABodySetDownOnTheGroundLiesStillThroughAFrameOfHalfAMinute)
{
    auto* body = Place<PhysicalObject>(Vector3(100, 100, 40));
    ASSERT_TRUE(body->mAirborne);
    body->mAtRest = false;
    const Vector3 ground(300, 100, 0);
    MessageArg arg;
    body->SetProperty(ObjectSymbol::kPosition, arg.SetVector3(ground), MessageArg());
    body->SetProperty(ObjectSymbol::kOrientation, arg.SetQuat(Quat::FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.4f)),
                      MessageArg());
    body->SetProperty(ObjectSymbol::kWorldVelocity, arg.SetVector3(Vector3()), MessageArg());
    EXPECT_FALSE(body->mAirborne);
    Objects().Update(30.0f);
    EXPECT_TRUE(body->mAtRest);
    const Vector3 moved = body->mPosition - ground;
    EXPECT_LE(std::sqrt(moved.x * moved.x + moved.y * moved.y), 0.1f) << body->mPosition.x << " " << body->mPosition.y;
    delete body;
}

TEST_F(PhysicalObjectTest, AStepThatOverflowsStopsTheBodyWhereItWas)
{
    // Finite but huge motion (a saved game may hold any float) overflows within one step.
    struct Case {
        const char* name;
        void (*spoil)(PhysicalObject&);
    } cases[] = {
        {"speed against the ground's drag", [](PhysicalObject& b) { b.mVelocity.x = 3.0e38f; }},
        {"roll against a huge inertia",
         [](PhysicalObject& b) {
             b.mAngularVelocity.x = -2.4e30f;
             b.mInertia.m[0] = 4.6e19f;
         }},
        {"spin against a huge inertia",
         [](PhysicalObject& b) {
             b.mAngularVelocity.z = 1.0e30f;
             b.mInertia.m[8] = 1.0e30f;
         }},
    };
    for (const Case& c : cases) {
        auto* body = Place<PhysicalObject>(Vector3(100, 100, 0));
        const Quat turn = Quat::FromAxisAngle(Vector3(0, 0, 1), 0.5f);
        body->mOrientation = turn;
        body->mInverseOrientation = turn.Conjugate();
        body->mHeading = 0.5f;
        body->mAtRest = false;
        c.spoil(*body);
        CapturedLog log;
        body->Update(kBodyFrame);
        EXPECT_TRUE(log.Contains("PhysicalObject " + std::to_string(body->mId) + ": motion ran out of range; stopped"))
            << c.name;
        EXPECT_EQ(body->mPosition, Vector3(100, 100, 0)) << c.name;
        EXPECT_EQ(body->mLastPosition, body->mPosition) << c.name;
        EXPECT_FLOAT_EQ(body->mHeading, 0.5f) << c.name;
        EXPECT_FLOAT_EQ(body->mOrientation.w, turn.w) << c.name;
        EXPECT_EQ(body->mVelocity, Vector3()) << c.name;
        EXPECT_EQ(body->mTorque, Vector3()) << c.name;
        EXPECT_TRUE(body->mAtRest) << c.name;
        delete body;
    }
}

// A body on the ground driven about its vertical axis by a steady torque of its own.
class Spinner : public PhysicalObject {
public:
    int UpdateMotion(const Vector3&) override
    {
        mAcceleration = Vector3();
        mTorque = mInertia * Vector3(0.0f, 0.0f, mDrive);
        return 0;
    }
    float mDrive = 0.0f;
};

// The body stills a spin below a thousandth of a radian a second after each step, so that it can
// come to rest; a spin that a steady torque builds up is not stilled. A step adds the torque times
// the step to the spin: 0.1 radian a second squared added a third of a thousandth at 300 frames a
// second and was stilled after every step, and the body did not turn at all; at 20 it did.
TEST_F(PhysicalObjectTest, ASteadyTorqueTurnsTheBodyAtAnyFrameRateAndASpinLeftAloneIsStilled)
{
    const auto turned = [&](float rate, float drive, float spin, bool& rested) {
        auto* body = Place<Spinner>(Vector3(100, 100, 0));
        body->mDrive = drive;
        body->mAtRest = false;
        body->mAngularMomentum.z = (body->mInertia * Vector3(0.0f, 0.0f, spin)).z;
        body->mAngularVelocity.z = spin;
        for (int i = 0; i < int(std::lround(3.0f * rate)); ++i)
            Objects().Update(1.0f / rate);
        rested = body->mAtRest && body->mAngularVelocity.z == 0.0f;
        const float heading = body->mHeading;
        delete body;
        return heading;
    };
    bool rested = false;
    // Settling at a spin of a sixtieth of a radian a second against the ground's damping.
    const float reference = turned(800.0f, 0.1f, 0.0f, rested);
    EXPECT_NEAR(reference, 0.1f / 6.0f * (3.0f - 1.0f / 6.0f), 0.002f);
    EXPECT_FALSE(rested);
    for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f, 800.0f}) {
        SCOPED_TRACE(testing::Message() << rate << " frames a second");
        EXPECT_NEAR(turned(rate, 0.1f, 0.0f, rested), reference, 0.05f * reference);
        EXPECT_FALSE(rested);
        // Left alone, half a radian a second dies away, is stilled and the body comes to rest.
        const float spun = turned(rate, 0.0f, 0.5f, rested);
        EXPECT_TRUE(rested);
        EXPECT_NEAR(spun, 0.5f / 6.0f, 0.02f);
    }
}

TEST_F(PhysicalObjectTest, TheWorldRecordScalesTheMassAndSetsTheHitPoints)
{
    struct Case {
        float mass;
        uint32_t hitPoints;
        float expectedMass;
    };
    for (const Case& c : {Case{50, 300, 150}, Case{2, 0, 6}}) {
        WorldRecord record;
        record.mVisible = record.mPhysical = true;
        record.mBody.mMass = c.mass;
        record.mBody.mHitPoints = c.hitPoints;
        record.mBody.mArmour[3] = 7;
        std::istringstream in(WorldFileWriter::Record(record));
        PhysicalObject body;
        ASSERT_TRUE(body.LoadFromKAZ(in));
        EXPECT_FLOAT_EQ(body.mMass, c.expectedMass);
        EXPECT_EQ(body.mMaxHitPoints, c.hitPoints);
        EXPECT_EQ(body.mHitPoints, c.hitPoints);
        EXPECT_EQ(body.mArmour[3], 7u);
        EXPECT_FLOAT_EQ(body.mBoundingRadius, 2.0f);
    }
}

TEST_F(PhysicalObjectTest, ShortWorldRecordsFail)
{
    WorldRecord record;
    record.mVisible = record.mPhysical = true;
    const std::string whole = WorldFileWriter::Record(record);
    ASSERT_EQ(whole.size(), size_t(VisibleObject::kWorldRecordSize + PhysicalObject::kWorldRecordSize));
    for (size_t cut : {size_t(1), size_t(4), size_t(20), size_t(PhysicalObject::kWorldRecordSize)}) {
        std::istringstream in(whole.substr(0, whole.size() - cut));
        PhysicalObject body;
        EXPECT_FALSE(body.LoadFromKAZ(in)) << cut;
        EXPECT_FLOAT_EQ(body.mMass, 50.0f) << "a refused record leaves the defaults";
    }
}

TEST_F(PhysicalObjectTest, WorldRecordsOutsideTheSavedRangeAreRefused)
{
    // What the world file gives must save and load again: a damage state outside the three and
    // values that are not finite are refused there already, each with a log line.
    struct Case {
        const char* name;
        void (*spoil)(WorldRecord&);
        const char* logged;
    } cases[] = {
        {"damage state 3", [](WorldRecord& r) { r.mBody.mDamageState = 3; }, "world record with damage state 3"},
        {"damage state -1", [](WorldRecord& r) { r.mBody.mDamageState = -1; }, "world record with damage state -1"},
        {"mass not finite", [](WorldRecord& r) { r.mBody.mMass = INFINITY; }, "mass inf"},
        {"mass past a float once scaled", [](WorldRecord& r) { r.mBody.mMass = 3.0e38f; }, "mass 3e+38"},
        {"position not finite", [](WorldRecord& r) { r.mPosition.z = std::nanf(""); },
         "saved record with a value that is not finite"},
        {"heading not finite", [](WorldRecord& r) { r.mHeadingDegrees = INFINITY; },
         "saved record with a value that is not finite"},
        {"lifetime not finite", [](WorldRecord& r) { r.mLifetime = std::nanf(""); },
         "saved record with a value that is not finite"},
        {"scale past a float once scaled", [](WorldRecord& r) { r.mScale = 3.0e38f; },
         "saved record with a value that is not finite"},
    };
    for (const Case& c : cases) {
        WorldRecord record;
        record.mVisible = record.mPhysical = true;
        c.spoil(record);
        std::istringstream in(WorldFileWriter::Record(record));
        PhysicalObject body;
        CapturedLog log;
        EXPECT_FALSE(body.LoadFromKAZ(in)) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        EXPECT_FLOAT_EQ(body.mMass, 50.0f) << c.name;
        EXPECT_EQ(body.mDamageState, 0) << c.name;
    }
}

TEST_F(PhysicalObjectTest, TheInertiaOfTheBoxAndItsSingularCases)
{
    struct Case {
        const char* name;
        kitwriter::Vec3 size;
        float mass;
        Matrix3 inverse;
    };
    // A 4 x 2 x 1 box of mass 12: I = (5, 17, 20).
    const Case cases[] = {
        {"solid box", {4, 2, 1}, 12, Matrix3(0.2f, 0, 0, 0, 1.0f / 17.0f, 0, 0, 0, 0.05f)},
        {"flat along two axes", {4, 0, 0}, 12, Matrix3()},
        {"no mass", {4, 2, 1}, 0, Matrix3()},
        {"infinite mass", {4, 2, 1}, INFINITY, Matrix3()},
    };
    for (const Case& c : cases) {
        PhysicalObject body;
        body.mMass = c.mass;
        body.mModel = LoadKit(BoxKit(c.size));
        body.BindModel(0, 0);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(body.mInverseInertia.m[i], c.inverse.m[i], 1e-6f) << c.name << " " << i;
    }
    // The radius reaches the farthest corner of the scaled box.
    PhysicalObject scaled;
    scaled.mScale = Vector3(2, 1, 1);
    scaled.mModel = LoadKit(BoxKit({4, 2, 1}));
    scaled.BindModel(0, 0);
    EXPECT_NEAR(scaled.mBoundingRadius, std::sqrt(16.0f + 1.0f + 1.0f), 1e-5f);
    EXPECT_NEAR(scaled.mHeight, 1.0f, 1e-6f);
}

TEST_F(PhysicalObjectTest, GroundContactWithinThreeUnitsHasNoDepth)
{
    struct Case {
        float bottomAbove;
        bool contact;
        float depth;
    };
    auto* box = Place<PhysicalObject>(Vector3(50, 50, 0));
    for (const Case& c : {Case{2.9f, true, 0}, Case{-2.9f, true, 0}, Case{-3.5f, true, 3.5f}, Case{3.5f, false, 0},
                          Case{0.0f, true, 0}}) {
        box->mPosition.z = c.bottomAbove;
        Vector3 point;
        float depth = -1.0f;
        EXPECT_EQ(box->GroundContact(point, depth), c.contact) << c.bottomAbove;
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.bottomAbove;
        EXPECT_NEAR(point.z, c.bottomAbove, 1e-5f);
    }
}

TEST_F(PhysicalObjectTest, AMovingBodyTiltsOntoASlope)
{
    SetGround(*mTerrain, &BareGround::slopeX, 0.5f);
    auto* box = Place<PhysicalObject>(Vector3(100, 100, 50));
    box->mPosition.z = mTerrain->GetSurfaceHeight(box->mPosition);
    box->mAtRest = false;
    box->mVelocity = Vector3(0, 2, 0);
    Objects().Update(kBodyFrame);
    Vector3 normal;
    mTerrain->GetSurfaceNormal(box->mPosition, normal);
    const Vector3 up = box->ToWorld(Vector3(0, 0, 1));
    EXPECT_NEAR(up.Dot(normal), 1.0f, 1e-4f);
    // The body frame follows: world up seen from the body is the normal seen from the body.
    EXPECT_NEAR(box->mInverseOrientation.Rotate(normal).z, 1.0f, 1e-4f);
    EXPECT_FALSE(box->mAirborne);
}

TEST_F(PhysicalObjectTest, RegistrationFillsTheListsAndDeletionLeavesThem)
{
    AddForce(0, 0, 4);
    AddForce(1, 1, 1);
    AddForce(2, 2, 2);
    Rules().mLocalForce = 1;
    auto* mover = Place<Actor>(Vector3(10, 10, 0));
    auto* obstacle = Place<PhysicalObject>(Vector3(20, 10, 0));
    auto* building = new Structure;
    building->mId = Objects().NextObjectId(true);
    building->mOwner = 2;
    building->Register();
    EXPECT_TRUE(Contains(Objects().GetMovers(), mover));
    EXPECT_TRUE(Contains(Objects().GetObstacles(), mover)); // flags 12 | 0x20
    EXPECT_TRUE(Contains(Objects().GetObstacles(), obstacle));
    EXPECT_FALSE(Contains(Objects().GetMovers(), obstacle));
    EXPECT_EQ(Objects().GetPhysicalObjects().GetSize(), 3);
    EXPECT_EQ(Objects().GetActors().GetSize(), 1);
    // Both forces are player forces of a game run here: the enemy's structure is known to force 1.
    EXPECT_NE(Rules().GetForce(1)->mKnownObjects.Find(building->mId), nullptr);
    EXPECT_EQ(Rules().GetForce(2)->mKnownObjects.Find(building->mId), nullptr);
    // Registering again changes nothing.
    mover->Register();
    EXPECT_EQ(Objects().GetMovers().size(), 1u);

    for (GameObject* object :
         {static_cast<GameObject*>(mover), static_cast<GameObject*>(obstacle), static_cast<GameObject*>(building)})
        Objects().RemoveObject(object);
    Objects().Update(0.0f);
    EXPECT_TRUE(Objects().GetMovers().empty());
    EXPECT_TRUE(Objects().GetObstacles().empty());
    EXPECT_EQ(Objects().GetPhysicalObjects().GetSize(), 0);
    EXPECT_EQ(Objects().GetActors().GetSize(), 0);
    // The force forgets the deleted structure: its walk must not reach freed memory (ASan).
    EXPECT_TRUE(Rules().GetForce(1)->mKnownObjects.IsEmpty());
    RBTree<ObjectId, float> near;
    Rules().GetForce(1)->CollectObjectsNear(near, Vector3(), 1.0e9f);
    EXPECT_TRUE(near.IsEmpty());
}

// A force whose vehicles look for enemies on this machine learns of the other sides' vehicles and
// structures as they register: where the rules run that is every force, the computer's too (else
// its vehicles would see nothing and never fire first); on a network client only the local one.
TEST_F(PhysicalObjectTest, TheForcesThatLookHereKnowTheOtherSidesVehiclesAndStructures)
{
    struct Case {
        const char* name;
        int32_t gameType;
        uint8_t server;
        uint8_t secondIsComputer;
        bool secondKnows;
    };
    const Case cases[] = {
        {"single player, the computer's force", RulesEngine::kSinglePlayer, 0, 1, true},
        {"network server, a computer force", RulesEngine::kMultiplayer, 1, 1, true},
        {"network server, another machine's force", RulesEngine::kMultiplayer, 1, 0, true},
        {"network client, another machine's force", RulesEngine::kMultiplayer, 0, 0, false},
        {"network client, the server's computer force", RulesEngine::kMultiplayer, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddForce(0, 0, 4);
        AddForce(1, 1, 1);
        AddForce(2, 2, 2).mComputerControlled = c.secondIsComputer;
        AddForce(3, 1, 3);
        Rules().mLocalForce = 1;
        Rules().mGameType = c.gameType;
        Rules().mIsServer = c.server;
        auto* vehicle = new Actor;
        vehicle->mId = Objects().NextObjectId(true);
        vehicle->mOwner = 3;
        vehicle->Register();
        auto* building = new Structure;
        building->mId = Objects().NextObjectId(true);
        building->mOwner = 3;
        building->Register();
        for (const GameObject* object : {static_cast<GameObject*>(vehicle), static_cast<GameObject*>(building)}) {
            EXPECT_NE(Rules().GetForce(1)->mKnownObjects.Find(object->mId), nullptr);
            EXPECT_EQ(Rules().GetForce(2)->mKnownObjects.Find(object->mId) != nullptr, c.secondKnows);
            EXPECT_EQ(Rules().GetForce(3)->mKnownObjects.Find(object->mId), nullptr); // its own side
        }
        Objects().RemoveObject(vehicle);
        Objects().RemoveObject(building);
        Objects().Update(0.0f);
    }
}

TEST_F(PhysicalObjectTest, RecordsRoundTripAndASecondSaveIsTheSame)
{
    auto* body = Place<PhysicalObject>(Vector3(300, 400, 2));
    body->mAtRest = false;
    body->mVelocity = Vector3(1, 2, 3);
    body->mAngularVelocity = Vector3(0, 0, 0.5f);
    body->mMass = 75.0f;
    body->mDamageState = 1;
    body->mHitPoints = 123; // a damaged body keeps what it has left
    body->mTemplateName = "Crate";

    const std::string bytes = RecordOf(*body);
    EXPECT_EQ(bytes.size(), size_t(VisibleObject::kBinaryRecordSize + PhysicalObject::kBinaryRecordSize));
    PhysicalObject copy;
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.ReadBinary(in));
    EXPECT_EQ(RecordOf(copy), bytes);
    EXPECT_EQ(copy.mVelocity, body->mVelocity);
    EXPECT_EQ(copy.mDamageState, 1);
    EXPECT_EQ(copy.mHitPoints, 123u);
    // The record ends in the damage state and the hit points; a state outside 0-2 or more hit
    // points than the body has intact is refused.
    const struct {
        int32_t state;
        uint32_t hitPoints;
    } refusedDamage[] = {{3, 10}, {-1, 10}, {2, 301}};
    for (const auto& damage : refusedDamage) {
        std::string altered = bytes;
        std::ostringstream tail;
        ObjectRecord::WriteI32(tail, damage.state);
        ObjectRecord::WriteU32(tail, damage.hitPoints);
        altered.replace(altered.size() - 8, 8, tail.str());
        std::istringstream alteredIn(altered);
        PhysicalObject refused;
        EXPECT_FALSE(refused.ReadBinary(alteredIn)) << damage.state << " " << damage.hitPoints;
        EXPECT_EQ(refused.mHitPoints, 300u);
        EXPECT_EQ(refused.mDamageState, 0);
    }
    for (size_t cut : {size_t(1), size_t(100), size_t(PhysicalObject::kBinaryRecordSize)}) {
        std::istringstream shortened(bytes.substr(0, bytes.size() - cut));
        PhysicalObject refused;
        EXPECT_FALSE(refused.ReadBinary(shortened)) << cut;
        EXPECT_FLOAT_EQ(refused.mMass, 50.0f) << cut;
    }

    PhysicalObject fromText;
    std::istringstream text(Text(*body));
    ASSERT_TRUE(fromText.ReadText(text));
    EXPECT_EQ(Text(fromText), Text(*body));
    EXPECT_EQ(fromText.mHitPoints, 123u);

    // The saved object list twice: the same bytes.
    Objects().AddTemplate(std::unique_ptr<GameObject>(body->Clone()));
    Objects().GetTemplate(Objects().GetTemplateCount() - 1)->mTemplateName = "Crate";
    std::ostringstream first;
    std::ostringstream second;
    ASSERT_TRUE(Objects().SaveObjects(first));
    ASSERT_TRUE(Objects().SaveObjects(second));
    EXPECT_EQ(first.str(), second.str());
}

TEST_F(PhysicalObjectTest, RecordsWithMotionThatIsNotFiniteAreRefused)
{
    // A body loaded moving at a speed that is not finite would carry itself, its ground tests and
    // whatever is measured from it to nowhere at the next step.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        void (*spoil)(PhysicalObject&, float);
    } cases[] = {
        {"mass", [](PhysicalObject& b, float v) { b.mMass = v; }},
        {"velocity", [](PhysicalObject& b, float v) { b.mVelocity.x = v; }},
        {"acceleration", [](PhysicalObject& b, float v) { b.mAcceleration.z = v; }},
        {"turn", [](PhysicalObject& b, float v) { b.mInverseOrientation.w = v; }},
        {"angular momentum", [](PhysicalObject& b, float v) { b.mAngularMomentum.y = v; }},
        {"torque", [](PhysicalObject& b, float v) { b.mTorque.z = v; }},
        {"inverse inertia", [](PhysicalObject& b, float v) { b.mInverseInertia.m[8] = v; }},
    };
    for (const Case& c : cases)
        for (float value : {nan, inf}) {
            PhysicalObject source;
            source.mId = 33;
            source.mAtRest = false;
            c.spoil(source, value);
            std::istringstream in(RecordOf(source));
            PhysicalObject refused;
            CapturedLog log;
            EXPECT_FALSE(refused.ReadBinary(in)) << c.name << " " << value;
            EXPECT_TRUE(log.Contains("PhysicalObject 33: saved motion with a value that is not finite refused"))
                << c.name << " " << value;
            EXPECT_TRUE(refused.mAtRest) << c.name << " " << value;
            EXPECT_TRUE(std::isfinite(refused.mMass)) << c.name << " " << value;
        }
}

// Drawing picks the level of detail by the body's distance from the viewpoint, in the opaque pass
// that comes first in a frame; the translucent pass after it draws that level.
TEST_F(PhysicalObjectTest, TheOpaquePassPicksTheLevelOfDetailByTheDistance)
{
    mTerrain->SetCullingImage(mTerrain->GetImageOrigin(), 1.0f,
                              std::vector<uint8_t>(mTerrain->GetCullingImage().size(), 1));
    auto* body = Place<PhysicalObject>(Vector3(100, 120, 0));
    mObserver->mZoomed = false;
    struct Case {
        float distance;
        int level;
    } const cases[] = {{100, 0}, {400, 1}, {800, 2}, {300, 0}};
    for (const Case& c : cases) {
        mObserver->mPosition = body->mPosition + Vector3(c.distance, 0, 0);
        body->Draw(int(Drawable::kOpaquePass));
        EXPECT_EQ(body->mDetailLevel, c.level) << c.distance;
        // Moved off before the translucent pass: it keeps the opaque pass's level.
        mObserver->mPosition = body->mPosition;
        body->Draw(int(Drawable::kTranslucentPass));
        EXPECT_EQ(body->mDetailLevel, c.level) << c.distance;
    }
    mObserver->mPosition = Vector3();
}

TEST_F(PhysicalObjectTest, OutsideTheOpaquePassABodyIsPlacedOnlyWhereItsModelHasTranslucentBatches)
{
    // Every cell in view.
    mTerrain->SetCullingImage(mTerrain->GetImageOrigin(), 1.0f,
                              std::vector<uint8_t>(mTerrain->GetCullingImage().size(), 1));
    const std::vector<uint8_t> box = kitwriter::Write(BoxKit({4, 2, 1}));
    kitwriter::Kit glass;
    glass.materials.push_back(kitwriter::Material());
    glass.materials[0].name = "glass";
    glass.materials[0].opacity = 0.5f;
    glass.meshes = {kitwriter::BoxMesh("Glass", {0, 0, 1.5f}, {1, 1, 1}, 1, 1)};
    glass.hierarchy = {{"Glass", "*"}};
    const std::vector<uint8_t> pane = kitwriter::Write(glass);
    // The opaque box in every variant, the glass in the one of that detail and damage, if any.
    const auto kitWithGlassAt = [&](int glassLod, int glassDamage) {
        auto kit = std::make_unique<ModelKit>();
        for (int lod = 0; lod < 3; ++lod)
            for (int damage = 0; damage < 3; ++damage) {
                std::istringstream in(std::string(box.begin(), box.end()));
                EXPECT_TRUE(mKits.LoadKitStream(*kit, in, "Models\\opaque.kit", lod, damage));
            }
        if (glassLod >= 0) {
            std::istringstream in(std::string(pane.begin(), pane.end()));
            EXPECT_TRUE(mKits.LoadKitStream(*kit, in, "Models\\glass.kit", glassLod, glassDamage));
        }
        mKitStore.push_back(std::move(kit));
        return mKitStore.back().get();
    };
    auto* body = Place<PhysicalObject>(Vector3(100, 120, 0));
    const uint32_t kinds = body->mKindBits;
    const struct {
        const char* name;
        int glassLod, glassDamage;
        int lod, damage;
        bool rotaryWing;
        bool placed;
    } cases[] = {
        {"no glass", -1, 0, 0, 0, false, false},
        {"glass at detail 1, drawn at 0", 1, 0, 0, 0, false, false},
        {"glass at detail 1, drawn at 1", 1, 0, 1, 0, false, true},
        {"glass when destroyed, intact", 0, 2, 0, 0, false, false},
        {"glass when destroyed, destroyed", 0, 2, 0, 2, false, true},
        {"a destroyed rotary wing draws its damaged model", 0, 1, 0, 2, true, true},
        {"so the destroyed one's glass is not drawn", 0, 2, 0, 2, true, false},
    };
    const Vector3 elsewhere(-7, -8, -9);
    Matrix away;
    away.Translate(elsewhere);
    for (const auto& c : cases) {
        body->mModel = kitWithGlassAt(c.glassLod, c.glassDamage);
        body->mDetailLevel = c.lod;
        body->mDamageState = c.damage;
        body->mKindBits = c.rotaryWing ? kinds | kKindRotaryWing : kinds;
        for (uint32_t pass : {Drawable::kTranslucentPass, Drawable::kOpaquePass}) {
            const bool placed = pass == Drawable::kOpaquePass || c.placed;
            gRenderer.SetWorldMatrix(away);
            body->Draw(int(pass));
            EXPECT_EQ(gRenderer.mWorld.m[12], placed ? 100.0f : elsewhere.x) << c.name << ", pass " << pass;
            EXPECT_EQ(gRenderer.mWorld.m[13], placed ? 120.0f : elsewhere.y) << c.name << ", pass " << pass;
        }
    }
    body->mKindBits = kinds;
    gRenderer.SetWorldMatrix(Matrix());
}

} // namespace
