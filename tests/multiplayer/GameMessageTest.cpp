// The game message kinds on the wire: argument codes, routed messages, the set-up record and the
// checks of the connection kinds' stream constructors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "multiplayer/ConnectionMessages.h"
#include "objects/MessageSymbols.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/RoutedMessage.h"
#include "net/NetHost.h"

namespace {

// Copies out everything the buffer holds, from its first byte whatever has been read, so an
// encoded message's vector starts with its two type bytes.
std::vector<uint8_t> Bytes(const CommBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Callers may pass a temporary vector, as RoundTrip does, which is gone before the buffer is read.
// The helper therefore relies on the buffer keeping its own copy of the bytes.
CommBuffer BufferOf(const std::vector<uint8_t>& bytes)
{
    CommBuffer buffer;
    buffer.SetData(uint32_t(bytes.size()), bytes.data(), false);
    return buffer;
}

// Encodes, then decodes through the kind's creator as a packet from client slot 1.
template <class M>
std::unique_ptr<NetMessage> RoundTrip(const NetMessage& message, std::vector<uint8_t>* wire = nullptr)
{
    CommBuffer buffer;
    // A null result has two possible causes: the message refused to encode, or the creator refused
    // the packet. In the first case the wire vector is left as it was, so a caller that checks the
    // bytes should also check the result.
    if (!message.Encode(&buffer))
        return nullptr;
    if (wire != nullptr)
        *wire = Bytes(buffer);
    // Decoding starts from a fresh buffer, so that only the bytes on the wire, and no state left
    // over from encoding, can reach the decoded message.
    CommBuffer received = BufferOf(Bytes(buffer));
    return CreateGameMessage<M>(1, nullptr, &received);
}

// The integer rows sit on the edges where the width changes: 127 and -128 fit one byte, 128 and
// -32768 need two, -32769 needs four, and 255, 256 and 65536 do the same for unsigned values. The
// code tells the width, but the tag read back does not: codes 2, 3 and 4 all come back as kInt.
TEST(MessageArgWireTest, EachArgumentTakesItsCodeAndReadsBackEqual)
{
    struct Case {
        MessageArg arg;
        uint8_t code;
        // Bytes after the code byte. A float takes three, so the vectors take 9 and 6; the string
        // "Ann" takes 5, a two-byte length and three characters.
        size_t valueBytes;
        int32_t readTag;
    };
    const Vector3 vector(1.5f, -2.0f, 300.25f);
    MessageArg vector3;
    vector3.SetVector3(vector);
    MessageArg vector2;
    vector2.SetVector2(Vector2(4.0f, -8.5f));
    MessageArg floating;
    floating.SetFloat(-0.375f);
    MessageArg id;
    id.SetNetworkId(-6);
    const Case cases[] = {
        {MessageArg(), 0, 0, MessageArg::kNone},
        {id, 1, 1, MessageArg::kNetworkId},
        {MessageArg(int32_t(127)), 2, 1, MessageArg::kInt},
        {MessageArg(int32_t(-128)), 2, 1, MessageArg::kInt},
        {MessageArg(int32_t(128)), 3, 2, MessageArg::kInt},
        {MessageArg(int32_t(-32768)), 3, 2, MessageArg::kInt},
        {MessageArg(int32_t(-32769)), 4, 4, MessageArg::kInt},
        {MessageArg(uint32_t(255)), 5, 1, MessageArg::kUnsigned},
        {MessageArg(uint32_t(256)), 6, 2, MessageArg::kUnsigned},
        {MessageArg(uint32_t(65536)), 7, 4, MessageArg::kUnsigned},
        {floating, 8, 3, MessageArg::kFloat},
        {vector3, 9, 9, MessageArg::kVector3},
        {vector2, 10, 6, MessageArg::kVector2},
        {MessageArg(String("Ann")), 12, 5, MessageArg::kString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        CommBuffer buffer;
        ASSERT_TRUE(WriteMessageArg(buffer, c.arg));
        ASSERT_EQ(buffer.GetLength(), 1 + c.valueBytes);
        EXPECT_EQ(buffer.GetData()[0], c.code);
        // The same buffer is written and then read, so the reading has to start again at the code
        // byte.
        buffer.Rewind();
        MessageArg read;
        ASSERT_TRUE(ReadMessageArg(buffer, read));
        EXPECT_EQ(read.GetTag(), c.readTag);
        // Floats travel with a 16-bit mantissa.
        if (c.readTag != MessageArg::kFloat) {
            EXPECT_EQ(read.GetValueWord(), c.arg.GetValueWord());
        }
        if (c.readTag == MessageArg::kVector3) {
            // Between 256 and 512 neighbouring values of a 16-bit mantissa lie less than 0.01
            // apart, hence a wider tolerance than for the small numbers below.
            EXPECT_NEAR(read.GetVector3()->z, vector.z, 0.01f);
            // A vector read from a packet has no owner outside the argument, unlike one set by
            // reference, so the argument must hold it itself.
            EXPECT_TRUE(read.IsOwned());
        }
        if (c.readTag == MessageArg::kVector2) {
            EXPECT_NEAR(read.GetVector2()->y, -8.5f, 0.001f);
        }
        if (c.readTag == MessageArg::kString) {
            EXPECT_EQ(*read.GetString(), String("Ann"));
        }
        if (c.readTag == MessageArg::kFloat) {
            float f = 0.0f;
            EXPECT_TRUE(read.ReadFloat(f));
            EXPECT_NEAR(f, -0.375f, 0.0001f);
        }
    }
}

// A null object is written with code 5, the one-byte unsigned, and value 255. These are the same
// two bytes as for MessageArg(uint32_t(255)), so the receiver gets a plain number and cannot tell
// the two apart by the argument alone.
TEST(MessageArgWireTest, ANullObjectTravelsAs255AndBadInputFails)
{
    CommBuffer buffer;
    ASSERT_TRUE(WriteMessageArg(buffer, MessageArg(static_cast<GameObject*>(nullptr))));
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{5, 255}));
    buffer.Rewind();
    MessageArg read;
    ASSERT_TRUE(ReadMessageArg(buffer, read));
    EXPECT_EQ(read.GetTag(), MessageArg::kUnsigned);
    EXPECT_EQ(read.GetUnsigned(), 255u);

    // Unknown codes and short values are refused and leave no argument.
    for (const std::vector<uint8_t>& bytes :
         std::vector<std::vector<uint8_t>>{{13}, {0xFF}, {4, 1, 2}, {12, 5, 0, 'a'}}) {
        // Code 13 is one past the string's 12, the highest code in these tests. Code 4 needs four
        // value bytes and finds two; the string announces five characters and brings one.
        CommBuffer bad = BufferOf(bytes);
        // Starts with a value, so that the check for none shows that a failed read clears the
        // argument rather than leaving it untouched.
        MessageArg out(int32_t(7));
        EXPECT_FALSE(ReadMessageArg(bad, out));
        EXPECT_TRUE(out.IsNone());
    }
}

// The circle is cut into 256 steps of pi/128, and the nearest step is taken modulo 256: -pi/2 is
// step -64, which wraps to 192, and 5pi/2 is step 320, which wraps to 64. NaN, the infinities and
// huge values give 0. Bringing 1e30 into range by taking off 2pi again and again would never end,
// because a float that large does not change when 2pi is subtracted.
TEST(MessageArgWireTest, AnglesTakeOneByteAndNeverHang)
{
    struct Case {
        float angle;
        uint8_t byte;
    };
    const Case cases[] = {
        {-kPi / 2.0f, 192},
        {0.0f, 0},
        {kPi, 128},
        {2.0f * kPi, 0},
        {-2.0f * kPi, 0},
        {5.0f * kPi / 2.0f, 64},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {3.0e38f, 0},
        {-1.0e30f, 0},
        // The nearest step, not the one below: an angle cut down would turn every copy one way.
        {0.9f * kPi / 128.0f, 1},
        {0.4f * kPi / 128.0f, 0},
        {-0.1f * kPi / 128.0f, 0},
        {kPi / 2.0f - 0.3f * kPi / 128.0f, 64},
        {2.0f * kPi - 0.3f * kPi / 128.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(AngleToByte(c.angle), c.byte);
    }
    // Angles read back lie from 0 up to just under 2pi, so -pi/2, sent as 192, returns as 192 *
    // pi/128 = 3pi/2: the same heading but another number.
    EXPECT_FLOAT_EQ(ByteToAngle(192), 3.0f * kPi / 2.0f);
}

TEST(MessageArgWireTest, EveryAngleByteReadBackIsSentOnAsTheSameByte)
{
    // A host passes on the headings its players sent: a read-back angle that went out a step lower
    // would turn a vehicle's copies apart by 1.4 degrees at every pass.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const float angle = ByteToAngle(uint8_t(b));
        EXPECT_EQ(AngleToByte(angle), b);
        // Equal bytes alone would also pass if both conversions were off in matching ways, so the
        // angle itself is pinned too: byte 128 must be pi.
        EXPECT_NEAR(angle, b * kPi / 128.0f, 1.0e-5f);
    }
}

// Code 11 is the one missing from the table of the first test. The rotation is sent as Euler
// angles, one byte each, so the argument takes four bytes with its code.
TEST(MessageArgWireTest, AQuaternionTravelsAsThreeAngleBytes)
{
    const Quat turned = Quat::FromEuler(Vector3(1.0f, 0.25f, -0.5f));
    MessageArg arg;
    arg.SetQuat(turned);
    CommBuffer buffer;
    ASSERT_TRUE(WriteMessageArg(buffer, arg));
    ASSERT_EQ(buffer.GetLength(), 4);
    EXPECT_EQ(buffer.GetData()[0], 11);
    // Second angle first.
    const Vector3 angles = EulerAnglesFromQuat(turned);
    EXPECT_EQ(buffer.GetData()[1], AngleToByte(angles.y));
    EXPECT_EQ(buffer.GetData()[2], AngleToByte(angles.x));
    buffer.Rewind();
    MessageArg read;
    ASSERT_TRUE(ReadMessageArg(buffer, read));
    ASSERT_NE(read.GetQuat(), nullptr);
    const Quat& q = *read.GetQuat();
    // The same rotation within a step of 2π/256 an angle.
    const float dot = std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so
    // 0.999 allows about 5 degrees in total. The absolute value is taken because q and -q are the
    // same rotation.
    EXPECT_GT(dot, 0.999f);
}

TEST(RoutedMessageTest, AssignSideHasItsExactBytes)
{
    MessageArg player;
    player.SetNetworkId(1);
    const RoutedMessage message(kRoutedSetupToClient, 4, MessageArg(), 109, player, MessageArg(int32_t(2)));
    std::vector<uint8_t> wire;
    const std::unique_ptr<NetMessage> back = RoundTrip<RoutedMessage>(message, &wire);
    // Low bytes come first. 71 17 is the type, 04 the target kind, 00 an empty target argument, 6D
    // 00 the symbol 109, 01 01 network id 1 and 02 02 the one-byte integer 2.
    EXPECT_EQ(wire, (std::vector<uint8_t>{0x71, 0x17, 0x04, 0x00, 0x6D, 0x00, 0x01, 0x01, 0x02, 0x02}));
    ASSERT_NE(back, nullptr);
    const auto& routed = static_cast<const RoutedMessage&>(*back);
    EXPECT_EQ(routed.GetType(), kRoutedSetupToClient);
    // The sender is not among the bytes above: it is the client slot that RoundTrip hands to the
    // creator.
    EXPECT_EQ(routed.GetSender(), 1);
    EXPECT_EQ(routed.mTargetKind, 4);
    EXPECT_EQ(routed.mSymbol, GameSymbol::kAssignSide);
    EXPECT_EQ(routed.mArg1.GetTag(), MessageArg::kNetworkId);
    EXPECT_EQ(routed.mArg2.GetInt(), 2);
}

TEST(RoutedMessageTest, WideFieldsWrapAndUnsetPayloadsFail)
{
    // The symbol has two bytes and is read back signed, so 40000 returns as 40000 - 65536 =
    // -25536. The target kind keeps its sign in one byte, and 70000 needs the four-byte unsigned
    // code.
    const RoutedMessage wide(kRoutedGameToServer, -1, MessageArg(uint32_t(70000)), 40000, MessageArg(), MessageArg());
    const std::unique_ptr<NetMessage> back = RoundTrip<RoutedMessage>(wide);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<const RoutedMessage&>(*back).mSymbol, 40000 - 65536);
    EXPECT_EQ(static_cast<const RoutedMessage&>(*back).mTargetKind, -1);

    // A vector argument whose vector was never set cannot travel: nothing is sent.
    MessageArg unset;
    unset.SetVector3Ref(nullptr);
    // The unset vector goes in turn into the target, the first and the second argument, since a
    // failure in any one of them must stop the whole message.
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const RoutedMessage broken(kRoutedGameToServer, 0, slot == 0 ? unset : MessageArg(), 5,
                                   slot == 1 ? unset : MessageArg(), slot == 2 ? unset : MessageArg());
        CommBuffer buffer;
        EXPECT_FALSE(broken.Encode(&buffer));
    }

    // Cut anywhere, the packet is refused.
    std::vector<uint8_t> wire;
    ASSERT_NE(RoundTrip<RoutedMessage>(wide, &wire), nullptr);
    // Cuts start after the two type bytes, so each packet still names its kind and only the body
    // is short.
    for (size_t cut = 2; cut < wire.size(); ++cut) {
        CommBuffer shortPacket = BufferOf(std::vector<uint8_t>(wire.begin(), wire.begin() + long(cut)));
        const std::unique_ptr<NetMessage> cutShort = CreateGameMessage<RoutedMessage>(1, nullptr, &shortPacket);
        // A refusal may show in two ways, as no message at all or as a message marked invalid, and
        // both count.
        EXPECT_TRUE(cutShort == nullptr || !cutShort->IsValid()) << cut;
    }
}

// A valid 6002 record with the given slot count byte.
std::vector<uint8_t> SetupRecord(uint8_t slots)
{
    // The record has to be marked valid, because an invalid one is sent as three bytes and has no
    // slot count to change.
    MissionDescription mission;
    mission.mValid = 1;
    mission.mDescriptionFile = "m.IDX";
    mission.mWorldFile = "m.KAZ";
    mission.mMapPicture = "map.bmp";
    mission.mStrategicMapPicture = "smap.bmp";
    mission.mTerrainFile = "m.tgf";
    mission.mForceCount = 1;
    mission.mGroups[0] = 1;
    mission.mSlotIds[0] = -2;
    CommBuffer buffer;
    const GameSetupMessage message(mission);
    EXPECT_TRUE(message.Encode(&buffer));
    std::vector<uint8_t> bytes = Bytes(buffer);
    // type, valid, five names and the stamp, name key, flag, description key, two sizes: then the count.
    size_t at = 3;
    // The offset is found by walking the record, so other file names above do not break it. A text
    // is a two-byte length, low byte first, and then its characters; steps 4 and 6 pass fixed
    // widths of four bytes and one byte instead.
    for (int field = 0; field < 9; ++field) {
        if (field == 4) {
            at += 4;
            continue;
        }
        if (field == 6) {
            at += 1;
            continue;
        }
        at += 2 + size_t(bytes[at] | (bytes[at + 1] << 8));
    }
    at += 4;
    // Confirms that the walk ended on the count, which is 1 as set above, before it is
    // overwritten. A fatal ASSERT cannot be used here, since it returns without a value and this
    // function returns one.
    EXPECT_EQ(bytes[at], 1);
    bytes[at] = slots;
    return bytes;
}

TEST(GameSetupMessageTest, RecordsTravelAndBadCountsAreRefused)
{
    MissionDescription empty;
    std::vector<uint8_t> wire;
    EXPECT_NE(RoundTrip<GameSetupMessage>(GameSetupMessage(empty), &wire), nullptr);
    EXPECT_EQ(wire, (std::vector<uint8_t>{0x72, 0x17, 0x00}));

    struct Case {
        uint8_t slots;
        bool valid;
    };
    // 0 and 5 lie just outside the accepted counts. 0xFF is out of range whether it is taken as
    // 255 or as -1.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{5, false}, Case{0xFF, false}}) {
        SCOPED_TRACE(int(c.slots));
        CommBuffer packet = BufferOf(SetupRecord(c.slots));
        GameSetupMessage read(1, &packet);
        EXPECT_EQ(read.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(read.mMission.mSlotIds[0], -2); // read back sign-extended
        } else {
            EXPECT_EQ(read.mMission, MissionDescription()); // left reset
        }
    }
}

// A phase is a signed byte and must be 0 to 3, so 0x80 is refused as -128. The value read is kept
// even when the message is invalid. An empty payload leaves -1, or 250 for a join accept, whose
// byte is unsigned: 0xFA is 250, while a disconnect's 0xFE is -2.
TEST(ConnectionMessageTest, ByteKindsCheckWhatTheyRead)
{
    struct Case {
        uint16_t type;
        std::vector<uint8_t> payload;
        bool valid;
        int32_t value;
    };
    const Case cases[] = {
        {kPhaseChangeMessage, {3}, true, 3},      {kPhaseChangeMessage, {0}, true, 0},
        {kPhaseChangeMessage, {4}, false, 4},     {kPhaseChangeMessage, {0x80}, false, -128},
        {kPhaseChangeMessage, {0xFF}, false, -1}, {kPhaseChangeMessage, {}, false, -1},
        {kDisconnectMessage, {0xFE}, true, -2},   {kDisconnectMessage, {}, false, -1},
        {kJoinAcceptMessage, {0xFA}, true, 250},  {kJoinAcceptMessage, {}, false, 250},
    };
    for (const Case& c : cases) {
        // Makes one number of type and first byte for the trace, with -1 for an empty payload; a
        // byte stays below 1000, so cases do not run together.
        SCOPED_TRACE(c.type * 1000 + int(c.payload.empty() ? -1 : c.payload[0]));
        std::vector<uint8_t> bytes{uint8_t(c.type), uint8_t(c.type >> 8)};
        bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
        CommBuffer packet = BufferOf(bytes);
        std::unique_ptr<ByteMessage> message;
        if (c.type == kPhaseChangeMessage)
            message = std::make_unique<PhaseChangeMessage>(1, &packet);
        else if (c.type == kDisconnectMessage)
            message = std::make_unique<DisconnectMessage>(1, &packet);
        else
            message = std::make_unique<JoinAcceptMessage>(1, &packet);
        EXPECT_EQ(message->IsValid(), c.valid);
        EXPECT_EQ(message->mValue, c.value);
    }
}

TEST(ConnectionMessageTest, ServerInfoHoldsAtMostFourNames)
{
    GameServerInfo info(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'a'), 1234);
    info.mGameName = "Game";
    info.mPlayers = {String("A"), String("B\x01"), String("C")};
    info.mForceSlots = {String("North"), String("South")};
    CommBuffer buffer;
    ASSERT_TRUE(info.Encode(&buffer));
    std::vector<uint8_t> bytes = Bytes(buffer);
    CommBuffer good = BufferOf(bytes);
    GameServerInfo read(kUnknownMachineId, std::make_unique<NetAddress>(NetAddress::kUdp, "127.0.0.1", 5), &good);
    ASSERT_TRUE(read.IsValid());
    EXPECT_EQ(read.mValue, 1234u);
    ASSERT_EQ(read.mPlayers.size(), 3u);
    EXPECT_EQ(read.mPlayers[1], String("B")); // control characters never reach the screen
    EXPECT_EQ(read.mForceSlots[1], String("South"));
    // Only answers from an address are taken.
    CommBuffer again = BufferOf(bytes);
    // Here the same good bytes come from machine 1 without an address, so the refusal is due to
    // the source and not to the contents.
    EXPECT_EQ(GameServerInfo::Create(1, nullptr, &again), nullptr);

    // A fifth name would overflow what the join screen holds.
    for (const bool players : {true, false}) {
        GameServerInfo many(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'a'), 1);
        (players ? many.mPlayers : many.mForceSlots) = std::vector<String>(4, String("x"));
        CommBuffer four;
        ASSERT_TRUE(many.Encode(&four));
        std::vector<uint8_t> raw = Bytes(four);
        // The player count sits right after the three empty texts and three flag bytes, after
        // the status body (type 2, status 1, versions 6, flag 1, stamp 4).
        const size_t playerCount = 14 + 6 + 3;
        // Only one list is filled at a time. With no players, no names stand between the two
        // counts, so the slot count follows directly: byte 23 for players, 24 for force slots.
        const size_t countAt = players ? playerCount : playerCount + 1;
        ASSERT_EQ(raw[countAt], 4);
        raw[countAt] = 5;
        CommBuffer five = BufferOf(raw);
        GameServerInfo refused(kUnknownMachineId, std::make_unique<NetAddress>(NetAddress::kUdp, "127.0.0.1", 5),
                               &five);
        EXPECT_FALSE(refused.IsValid()) << players;
    }
}

TEST(ConnectionMessageTest, PlayerNamesAreCutAndCleaned)
{
    EXPECT_EQ(CleanPlayerName(String("Ann")), String("Ann"));
    // Tab, escape and 0x7F are dropped, while the printable percent sign stays. A hex escape takes
    // in every hex digit after it, so a letter from a to f straight after one would change the
    // character.
    EXPECT_EQ(CleanPlayerName(String("A\tn\x1bn\x7f%s")), String("Ann%s"));
    EXPECT_EQ(CleanPlayerName(String(std::string(40, 'x').c_str())), String(std::string(31, 'x').c_str()));
}

// Every game kind: a packet from an address is never taken, and client kinds are only known to
// client sets, server kinds only to server sets.
TEST(HandlerSetTest, KindsAreRegisteredOnlyWhereTheyTravel)
{
    NetHost host("127.0.0.1", 1);
    std::vector<std::unique_ptr<NetPort>> clientSets;
    clientSets.push_back(std::make_unique<ClientJoinEndpoint>(host, nullptr));
    clientSets.push_back(std::make_unique<ClientSetupEndpoint>(host, nullptr));
    clientSets.push_back(std::make_unique<ClientBriefingEndpoint>(host, nullptr));
    auto inGame = std::make_unique<ClientInGameEndpoint>(host, nullptr);
    for (int mode : {2, 4})
        inGame->SetMode(mode);
    std::vector<std::unique_ptr<NetPort>> serverSets;
    serverSets.push_back(std::make_unique<ServerOptionsEndpoint>(host, nullptr));
    serverSets.push_back(std::make_unique<ServerBriefingEndpoint>(host, nullptr));
    // The move leaves inGame empty, so its modes have to be set before this line.
    clientSets.push_back(std::move(inGame));
    int clientKinds = 0;
    int serverKinds = 0;
    for (const auto& set : clientSets)
        for (const auto& [type, creator] : set->GetRegistry()) {
            // The version message is the one kind that a client set may know although it counts as
            // client to server.
            EXPECT_TRUE(!IsClientToServerType(type) || type == kVersionMessage) << type;
            ++clientKinds;
            // 0x42 is any type byte: the creator refuses before reading.
            CommBuffer packet = BufferOf({uint8_t(type), uint8_t(type >> 8), 0, 0, 0, 0, 0, 0});
            EXPECT_EQ(
                creator(kUnknownMachineId, std::make_unique<NetAddress>(NetAddress::kUdp, "127.0.0.1", 9), &packet),
                nullptr)
                << type;
        }
    for (const auto& set : serverSets)
        for (const auto& [type, creator] : set->GetRegistry()) {
            if (type == 1) // the layer's client address message
                continue;
            EXPECT_TRUE(IsClientToServerType(type)) << type;
            ++serverKinds;
            CommBuffer packet = BufferOf({uint8_t(type), uint8_t(type >> 8), 0, 0, 0, 0, 0, 0});
            // The server's creators get no address here, only the unknown machine id, and must
            // refuse that too.
            EXPECT_EQ(creator(kUnknownMachineId, nullptr, &packet), nullptr) << type;
        }
    // Without these lower bounds the loops above would pass over empty registries and check
    // nothing. A kind counts once for each set that knows it, so shared kinds are counted several
    // times.
    EXPECT_GE(clientKinds, 6 * 3 + 6 + 2 + 1);
    EXPECT_GE(serverKinds, 5 + 5);
}

} // namespace
