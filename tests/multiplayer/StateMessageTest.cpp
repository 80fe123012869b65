// Platoon states, snapshots, batches, object creation and their wire forms.
#include "RouterWorld.h"

#include "multiplayer/ClientRouter.h"
#include "multiplayer/ServerRouter.h"
#include "objects/MessageSymbols.h"
#include "units/VehicleController.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

using namespace routertest;

namespace {

std::vector<uint8_t> Bytes(const NetMessage& message)
{
    CommBuffer buffer;
    if (!message.Encode(&buffer))
        return {};
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// A raw packet of a kind: the type, then the bytes.
Packet Raw(uint16_t type, std::vector<uint8_t> payload)
{
    Packet packet;
    packet.type = type;
    packet.bytes = {uint8_t(type), uint8_t(type >> 8)};
    packet.bytes.insert(packet.bytes.end(), payload.begin(), payload.end());
    return packet;
}

// The vehicle was given that goal (the platoon gives its own goals too).
bool HasGoal(const Vehicle& vehicle, const Vector2& goal)
{
    for (const Vehicle::Message& message : vehicle.mMessages)
        if (const Vector2* given = message.mA.GetVector2();
            message.mSymbol == VehicleSymbol::kGoal && given != nullptr && given->x == goal.x && given->y == goal.y)
            return true;
    return false;
}

// A tank in the platoon's slot, standing there.
Tracked* AddTank(Platoon& platoon, int slot, const Vector3& at)
{
    auto* tank = new Tracked;
    tank->mId = platoon.mId * 10 + ObjectId(slot) + 1;
    tank->mOwner = platoon.mOwner;
    tank->mUnitId = platoon.mId;
    tank->mPosition = at;
    tank->Register();
    platoon.mVehicles[size_t(slot)] = tank->mId;
    platoon.mVehicleCount = std::max(platoon.mVehicleCount, uint32_t(slot + 1));
    return tank;
}

} // namespace

class StateMessageTest : public RouterWorld {};

TEST_F(StateMessageTest, MinimalPlatoonStateHasTheDocumentedBytes)
{
    Become<ServerRouter>(0);
    MakePlatoon(5, 1, Vector3(300.0f, 600.0f, 0.0f), 0);
    const PlatoonStateMessage state(kPlatoonStateToClient, PlatoonOf(5), false);
    EXPECT_EQ(Bytes(state),
              (std::vector<uint8_t>{0x17, 0x27, 0x05, 0x00, 0x00, 0x84, 0x03, 0x08, 0x07, 0x00, 0x01, 0x00}));
    // The next state of the platoon takes the next number.
    EXPECT_EQ(PlatoonStateMessage(kPlatoonStateToClient, PlatoonOf(5), false).mSequence, 2);
    EXPECT_FALSE(PlatoonStateMessage(kPlatoonStateToClient, VehicleOf(1), false).IsValid());
}

TEST_F(StateMessageTest, DetailedStateCarriesVehiclesAndTakesGroundHeightOnReceipt)
{
    Become<ServerRouter>(0);
    Platoon* platoon = MakePlatoon(5, 1, Vector3(1050.0f, 600.0f, 0.0f), 3);
    VehicleOf(52)->mDamageState = PhysicalObject::kDestroyed;
    const PlatoonStateMessage state(kPlatoonStateToClient, platoon, true);
    ASSERT_EQ(state.mCount, 2); // the destroyed one stays out
    const auto decoded = Decode<PlatoonStateMessage>(Packet::Of(state), kServerId);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->mDetailed);
    EXPECT_EQ(decoded->mVehicles[1].mId, 53u);
    // On the deck of the bridge, whatever height was sent.
    EXPECT_FLOAT_EQ(decoded->mPosition.z, 12.0f);
    EXPECT_FLOAT_EQ(decoded->mVehicles[0].mState.mPosition.z, 12.0f);
    EXPECT_EQ(decoded->mVehicles[0].mState.mFlags & MotionState::kGroundPosition, MotionState::kGroundPosition);
}

// The receiver finds a ground position's height on the deck that covers the place it reads, so
// the sender keeps the place it writes on the deck its vehicle stands on, or beside it as the
// vehicle is. The deck's sides here lie between two of the wire's steps (thirds of a unit): cut
// down to its step, a tank just inside the low side arrived off the deck, and its copy in the
// river below, and one just beside the high side arrived on it.
TEST_F(StateMessageTest, APlaceOnTheWireLiesOnTheDeckItsVehicleStandsOnOrBesideIt)
{
    SpanOver(*mDeck, Vector2(1000.5f, -1.0e6f), Vector2(1100.5f, 1.0e6f));
    Become<ServerRouter>(0);
    struct Case {
        const char* name;
        float x;
        float z;
    };
    const Case cases[] = {{"inside the low side", 1000.6f, 12.0f},
                          {"beside the low side", 1000.4f, 7.0f},
                          {"inside the high side", 1100.4f, 12.0f},
                          {"beside the high side", 1100.6f, 7.0f}};
    Platoon* platoon = MakePlatoon(5, 1, Vector3(1050.0f, 600.0f, 0.0f), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        AddTank(*platoon, int(i), Vector3(cases[i].x, 600.0f, 0.0f));
    const auto decoded =
        Decode<PlatoonStateMessage>(Packet::Of(PlatoonStateMessage(kPlatoonStateToClient, platoon, true)), kServerId);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->mCount, 4);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Vector3& arrived = decoded->mVehicles[i].mState.mPosition;
        EXPECT_FLOAT_EQ(arrived.z, cases[i].z);
        EXPECT_NEAR(arrived.x, cases[i].x, 0.5f);
        EXPECT_NEAR(arrived.y, 600.0f, 0.5f);
    }
}

// A copy set down by the host's state takes its next step from there: it stood on the deck, and
// the jump to where its tank stands beside it, on the ground below, read as a drive off the deck's
// side, which put the copy back on the deck.
TEST_F(StateMessageTest, ACopySetDownBesideADeckStaysWhereItWasSetDown)
{
    Become<ClientRouter>(1);
    Platoon* platoon = MakePlatoon(5, 2, Vector3(1050.0f, 600.0f, 0.0f), 0);
    Tracked* tank = AddTank(*platoon, 0, Vector3(1110.0f, 600.0f, 7.0f));
    const Packet state = Packet::Of(PlatoonStateMessage(kPlatoonStateToClient, platoon, true));
    mNode->GetSequences().clear();
    tank->mPosition = tank->mLastPosition = Vector3(1090.0f, 600.0f, 12.0f);
    const auto decoded = Decode<PlatoonStateMessage>(state, kServerId);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    tank->FollowGround();
    EXPECT_NEAR(tank->mPosition.x, 1110.0f, 0.5f);
    EXPECT_FLOAT_EQ(tank->mPosition.z, 7.0f - tank->mContactPoints[PhysicalObject::kBottomCentre].z);
}

TEST_F(StateMessageTest, SequencesAreComparedAsSerialNumbers)
{
    struct Case {
        uint16_t stored;
        uint16_t arriving;
        bool applied;
    };
    const Case cases[] = {{65535, 0, true}, {5, 4, false},      {5, 5, false},
                          {5, 6, true},     {65000, 100, true}, {100, 65000, false}};
    Become<ClientRouter>(1);
    Platoon* platoon = MakePlatoon(5, 2, Vector3(300.0f, 600.0f, 0.0f), 0);
    for (const Case& c : cases) {
        PlatoonStateMessage state(kPlatoonStateToClient, platoon, false);
        state.mSequence = c.arriving;
        mNode->GetSequences()[5] = c.stored;
        const auto decoded = Decode<PlatoonStateMessage>(Packet::Of(state), kServerId);
        ASSERT_NE(decoded, nullptr);
        platoon->mMessages.clear();
        decoded->Execute(nullptr);
        EXPECT_EQ(platoon->Count(ObjectSymbol::kHeading), c.applied ? 1 : 0) << c.stored << " then " << c.arriving;
        EXPECT_EQ(mNode->GetSequences()[5], c.applied ? c.arriving : c.stored);
    }
}

TEST_F(StateMessageTest, MoreThanFiveVehiclesMakeAStateInvalid)
{
    const std::vector<uint8_t> head = {0x05, 0x00, 0x00, 0x84, 0x03, 0x08, 0x07};
    struct Case {
        uint16_t type;
        uint8_t count;
        bool snapshot;
    };
    for (const Case c : {Case{kPlatoonStateToServer, 6, false}, Case{kPlatoonStateToClient, 0x86, false},
                         Case{kPlatoonSnapshotToServer, 6, true}, Case{kPlatoonSnapshotToClient, 200, true}}) {
        std::vector<uint8_t> payload = head;
        payload.push_back(c.count);
        // Enough whole vehicle entries for the count to be read.
        for (int i = 0; i < 6; ++i)
            payload.insert(payload.end(), {0x01, 0x00, 0x84, 0x03, 0x08, 0x07, 0x00});
        payload.insert(payload.end(), {0x01, 0x00});
        const Packet packet = Raw(c.type, payload);
        if (c.snapshot)
            EXPECT_EQ(Decode<PlatoonSnapshotMessage>(packet, 1), nullptr) << c.type;
        else
            EXPECT_EQ(Decode<PlatoonStateMessage>(packet, 1), nullptr) << c.type;
    }
}

TEST_F(StateMessageTest, StrayClientStateLeavesTheVehicleAndAnswersThatClientAlone)
{
    Become<ServerRouter>(0);
    Platoon* platoon = MakePlatoon(5, 1, Vector3(300.0f, 600.0f, 0.0f), 2);
    // The client's copy: the first vehicle 70 units east, the second 20.
    PlatoonStateMessage report(kPlatoonStateToServer, platoon, true);
    report.mVehicles[0].mState.mPosition.x += 70.0f;
    report.mVehicles[1].mState.mPosition.x += 20.0f;
    report.mVehicles[0].mGoal = Vector2(900.0f, 300.0f);
    const auto decoded = Decode<PlatoonStateMessage>(Packet::Of(report), 1);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    EXPECT_EQ(VehicleOf(51)->Count(ObjectSymbol::kPosition), 0);
    EXPECT_FLOAT_EQ(VehicleOf(51)->mPosition.x, 300.0f);
    EXPECT_EQ(VehicleOf(52)->Count(ObjectSymbol::kPosition), 1);
    EXPECT_TRUE(HasGoal(*VehicleOf(51), Vector2(900.0f, 300.0f)));
    const std::vector<Packet> answers = Sent().Of(kPlatoonStateToClient);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].to, NetworkIDSet{1});
    const auto answer = Decode<PlatoonStateMessage>(answers[0], kServerId);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->mDetailed);
}

// The host's full state sets a player's copy right wherever it stands: near (within the proximity
// distance) or far, of the player's own side or another's. A copy of another side's vehicle
// left alone while near went its own way for as long as a fight lasted.
TEST_F(StateMessageTest, APlayersCopyTakesTheHostsFullStateNearOrFar)
{
    struct Case {
        const char* name;
        int32_t side;
        float off;
    };
    const Case cases[] = {{"another side's, near", 2, 20.0f},
                          {"another side's, far", 2, 70.0f},
                          {"the player's own, near", 1, 20.0f},
                          {"the player's own, far", 1, 70.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Become<ClientRouter>(1);
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        Platoon* platoon = MakePlatoon(5, c.side, Vector3(300.0f, 600.0f, 0.0f), 1);
        const Packet state = Packet::Of(PlatoonStateMessage(kPlatoonStateToClient, platoon, true));
        mNode->GetSequences().clear(); // the number went out from here; it arrives as new
        VehicleOf(51)->mPosition.x += c.off;
        VehicleOf(51)->mMessages.clear();
        const auto decoded = Decode<PlatoonStateMessage>(state, kServerId);
        ASSERT_NE(decoded, nullptr);
        decoded->Execute(nullptr);
        EXPECT_EQ(VehicleOf(51)->Count(ObjectSymbol::kPosition), 1);
        EXPECT_NEAR(VehicleOf(51)->mPosition.x, 300.0f, 0.5f);
    }
}

// Every member of the platoon takes the host's snapshot, a wreck as a living one: a wreck on the
// ground is stood on its origin (the ground here is at 7), where every demo helicopter has its skids.
TEST_F(StateMessageTest, ASnapshotSetsEveryMemberAWreckToo)
{
    Become<ClientRouter>(1);
    Platoon* platoon = MakePlatoon(5, 2, Vector3(300.0f, 600.0f, 0.0f), 2);
    const Packet snapshot = Packet::Of(PlatoonSnapshotMessage(kPlatoonSnapshotToClient, platoon));
    mNode->GetSequences().clear();
    VehicleOf(51)->mDamageState = PhysicalObject::kDestroyed;
    for (ObjectId id : {51u, 52u}) {
        VehicleOf(id)->mPosition.z = -7.0f;
        VehicleOf(id)->mMessages.clear();
    }
    const auto decoded = Decode<PlatoonSnapshotMessage>(snapshot, kServerId);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    for (ObjectId id : {51u, 52u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(VehicleOf(id)->Count(ObjectSymbol::kPosition), 1);
        EXPECT_FLOAT_EQ(VehicleOf(id)->mPosition.z, 7.0f);
    }
}

// The host is the authority over a wreck: a player's snapshot of its platoon sets the living
// members alone. A player's copy of a wreck may lie anywhere (after a long stop it slid hundreds of
// units), and the host's next snapshot would have moved every other player's too.
TEST_F(StateMessageTest, APlayersSnapshotLeavesTheHostsWrecksWhereTheyLie)
{
    Become<ServerRouter>(0);
    Platoon* platoon = MakePlatoon(5, 1, Vector3(300.0f, 600.0f, 0.0f), 3);
    const Packet snapshot = Packet::Of(PlatoonSnapshotMessage(kPlatoonSnapshotToServer, platoon));
    VehicleOf(52)->mDamageState = PhysicalObject::kDestroyed;
    VehicleOf(53)->mActive = false;
    for (ObjectId id : {51u, 52u, 53u}) {
        VehicleOf(id)->mPosition.x += 50.0f;
        VehicleOf(id)->mMessages.clear();
    }
    const auto decoded = Decode<PlatoonSnapshotMessage>(snapshot, 1);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    EXPECT_EQ(VehicleOf(51)->Count(ObjectSymbol::kPosition), 1);
    EXPECT_NEAR(VehicleOf(51)->mPosition.x, 300.0f, 0.5f);
    for (ObjectId id : {52u, 53u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(VehicleOf(id)->Count(ObjectSymbol::kPosition), 0);
        EXPECT_EQ(VehicleOf(id)->Count(ObjectSymbol::kWorldVelocity), 0);
        EXPECT_FLOAT_EQ(VehicleOf(id)->mPosition.x, 300.0f + 10.0f * float(id - 51) + 50.0f);
    }
}

TEST_F(StateMessageTest, ClientStatesForAnotherSidesPlatoonAreDropped)
{
    Become<ServerRouter>(0);
    Platoon* platoon = MakePlatoon(5, 1, Vector3(300.0f, 600.0f, 0.0f), 1);
    const Packet state = Packet::Of(PlatoonStateMessage(kPlatoonStateToServer, platoon, true));
    const Packet snapshot = Packet::Of(PlatoonSnapshotMessage(kPlatoonSnapshotToServer, platoon));
    CapturedLog log;
    Decode<PlatoonStateMessage>(state, 2)->Execute(nullptr);
    Decode<PlatoonSnapshotMessage>(snapshot, 2)->Execute(nullptr);
    EXPECT_TRUE(platoon->mMessages.empty());
    EXPECT_TRUE(VehicleOf(51)->mMessages.empty());
    EXPECT_EQ(log.Lines().size(), 2u);
    Decode<PlatoonStateMessage>(state, 1)->Execute(nullptr);
    EXPECT_GE(VehicleOf(51)->Count(VehicleSymbol::kGoal), 1);
}

// A platoon's new heading would send its members to formation places around its old position; a
// snapshot carries no goals, so they must keep driving where they were going, as on the sender.
TEST_F(StateMessageTest, SnapshotsTurnThePlatoonButLeaveItsMembersGoals)
{
    struct Case {
        const char* name;
        int8_t machine;
        uint16_t type;
        NetworkID sender;
    };
    const Case cases[] = {{"a player's copy of another side", 1, kPlatoonSnapshotToClient, kServerId},
                          {"the host's copy of the sender's side", 0, kPlatoonSnapshotToServer, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.machine == 0)
            Become<ServerRouter>(0);
        else
            Become<ClientRouter>(c.machine);
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        Platoon* platoon = MakePlatoon(5, 2, Vector3(300.0f, 600.0f, 0.0f), 2);
        platoon->mHeading = 1.5f;
        const Packet turned = Packet::Of(PlatoonSnapshotMessage(c.type, platoon));
        platoon->mHeading = 0.0f;
        mNode->GetSequences().clear(); // the number went out from here; it arrives as new
        for (ObjectId id : {51u, 52u}) {
            Vehicle* vehicle = VehicleOf(id);
            vehicle->mController = std::make_unique<VehicleController>(id);
            vehicle->mController->BindVehicle(id);
            vehicle->mController->HandleMessage(VehicleSymbol::kGoal, Point(Vector2(400.0f + float(id), 700.0f)),
                                                MessageArg());
        }
        const auto decoded = Decode<PlatoonSnapshotMessage>(turned, c.sender);
        ASSERT_NE(decoded, nullptr);
        decoded->Execute(nullptr);
        EXPECT_NEAR(platoon->mHeading, 1.5f, 0.03f);
        for (ObjectId id : {51u, 52u}) {
            Vector2 goal;
            ASSERT_TRUE(VehicleOf(id)->mController->GetGoal(goal));
            EXPECT_FLOAT_EQ(goal.x, 400.0f + float(id));
            EXPECT_FLOAT_EQ(goal.y, 700.0f);
        }
    }
}

TEST_F(StateMessageTest, BatchesRunOnlyTheirNestedPlatoonStates)
{
    Become<ClientRouter>(1);
    Platoon* platoon = MakePlatoon(5, 2, Vector3(300.0f, 600.0f, 0.0f), 0);
    PlatoonStateBatchMessage batch;
    // A nested client state with the server's kind number of fields: not read as a host state.
    PlatoonStateMessage foreign(kPlatoonStateToServer, platoon, false);
    ASSERT_TRUE(batch.Add(foreign));
    PlatoonStateMessage state(kPlatoonStateToClient, platoon, false);
    state.mSequence = 1;
    ASSERT_TRUE(batch.Add(state));
    mNode->GetSequences().clear();
    const auto decoded = Decode<PlatoonStateBatchMessage>(Packet::Of(batch), kServerId);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    EXPECT_EQ(platoon->Count(ObjectSymbol::kHeading), 1);

    // The host encodes a state once for every player's batch: the same bytes as adding the message.
    CommBuffer encoded;
    ASSERT_TRUE(foreign.Encode(&encoded));
    PlatoonStateBatchMessage preEncoded;
    ASSERT_TRUE(preEncoded.Add(encoded));
    ASSERT_TRUE(state.Encode(&encoded));
    ASSERT_TRUE(preEncoded.Add(encoded));
    EXPECT_FALSE(preEncoded.Add(CommBuffer()));
    EXPECT_EQ(Packet::Of(preEncoded).bytes, Packet::Of(batch).bytes);

    PlatoonStateBatchMessage full;
    for (size_t i = 0; i < PlatoonStateBatchMessage::kMaxEntries; ++i)
        ASSERT_TRUE(i % 2 == 0 ? full.Add(state) : full.Add(encoded));
    EXPECT_FALSE(full.Add(state));
    EXPECT_FALSE(full.Add(encoded));
    EXPECT_EQ(full.GetCount(), 255u);
}

TEST_F(StateMessageTest, CreationNeedsAKnownTemplateAFreeIdAndAnOwnerInRange)
{
    Become<ClientRouter>(1);
    auto parent = std::make_unique<Actor>();
    parent->mTemplateName = "Tank";
    Objects().AddTemplate(std::move(parent));
    MakePlatoon(5, 2, Vector3(300.0f, 600.0f, 0.0f), 1);
    Actor made;
    made.mTemplateName = "Tank";
    made.mId = 77;
    made.mOwner = 2;
    made.mPosition = Vector3(500.0f, 500.0f, 9.0f);
    struct Case {
        const char* name;
        ObjectId id;
        int32_t owner;
        bool created;
    };
    const Case cases[] = {{"Unknown", 77, 2, false},
                          {"Tank", 51, 2, false},
                          {"Tank", 77, 5, false},
                          {"Tank", 77, -2, false},
                          {"Tank", 77, -1, true}};
    for (const Case& c : cases) {
        made.mTemplateName = c.name;
        made.mId = c.id;
        made.mOwner = c.owner;
        const auto decoded = Decode<ObjectCreateMessage>(Packet::Of(ObjectCreateMessage(made)), kServerId);
        ASSERT_NE(decoded, nullptr);
        CapturedLog log;
        const int before = Objects().GetObjectRegistry().GetCount();
        decoded->Execute(nullptr);
        EXPECT_EQ(Objects().GetObjectRegistry().GetCount() - before, c.created ? 1 : 0) << c.name << c.id << c.owner;
        EXPECT_EQ(log.Lines().size(), c.created ? 0u : 1u);
    }
    GameObject* object = Objects().FindObject(77);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mOwner, -1);
    EXPECT_NEAR(object->mPosition.x, 500.0f, 0.34f);
}

TEST_F(StateMessageTest, CoordinatesOutsideTheMapAndLongIdsCannotBeWritten)
{
    Become<ServerRouter>(0);
    MakePlatoon(5, 1, Vector3(-1.0f, 600.0f, 0.0f), 0);
    EXPECT_TRUE(Bytes(PlatoonStateMessage(kPlatoonStateToClient, PlatoonOf(5), false)).empty());
    MakePlatoon(0x10000, 1, Vector3(1.0f, 600.0f, 0.0f), 0);
    EXPECT_TRUE(Bytes(PlatoonStateMessage(kPlatoonStateToClient, PlatoonOf(0x10000), false)).empty());
    // A whole turn travels as 0.
    EXPECT_EQ(AngleToByte(float(2.0 * 3.141592653589793)), 0);
}

// A state turns the copy before it gives it the motion: the motion travels in the world's frame,
// and a body turned otherwise than the sender's would take it the wrong way round.
TEST_F(StateMessageTest, AnAppliedStateTurnsTheBodyBeforeItTakesTheMotion)
{
    Become<ClientRouter>(1);
    MakePlatoon(6, 2, Vector3(300.0f, 600.0f, 0.0f), 1);
    Actor sender;
    sender.mPosition = Vector3(310.0f, 620.0f, 0.0f);
    sender.mOrientation = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f);
    sender.mVelocity = Vector3(10.0f, 0.0f, 0.0f); // along its own nose: north
    const MotionState state = MotionState::Take(sender, MotionState::kVehicleFlags);
    Vehicle* copy = VehicleOf(61); // facing east
    state.Apply(*gTestGame.mBattle.mArbiter->GetRouter(), copy);
    const Vector3 motion = copy->ToWorld(copy->mVelocity);
    EXPECT_NEAR(motion.x, 0.0f, 0.2f);
    EXPECT_NEAR(motion.y, 10.0f, 0.2f);
}

// A new object stands where the host's stands, whatever its own making did with the place (a
// helicopter is lifted into its band over the ground).
TEST_F(StateMessageTest, ACreatedObjectStandsWhereTheHostsStands)
{
    Become<ClientRouter>(1);
    auto model = std::make_unique<RotaryWing>();
    model->mTemplateName = "Hawk";
    Objects().AddTemplate(std::move(model));
    RotaryWing flying;
    flying.mTemplateName = "Hawk";
    flying.mId = 77;
    flying.mOwner = 1;
    flying.mPosition = Vector3(500.0f, 500.0f, 400.0f); // above its band
    flying.mAirborne = true;
    const auto decoded = Decode<ObjectCreateMessage>(Packet::Of(ObjectCreateMessage(flying)), kServerId);
    ASSERT_NE(decoded, nullptr);
    decoded->Execute(nullptr);
    const GameObject* made = Objects().FindObject(77);
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(made->mPosition.z, 400.0f, 0.34f);
}
