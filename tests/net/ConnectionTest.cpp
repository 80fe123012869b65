// Stream framing, TCP/IP and UDP sockets on the loopback, and connections exchanging messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "net/CommBuffer.h"
#include "net/Connection.h"
#include "net/NetMessage.h"
#include "net/NetResolver.h"
#include "net/TcpIpSocket.h"
#include "net/UdpSocket.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::Loopback;
using nettest::NetTest;

// A message with a number and an optional block of filler bytes.
class NumberMessage : public NetMessage {
public:
    // 500 is 0x01F4, the F4 01 that opens the payload in the hand-written datagrams below.
    static constexpr uint16_t kType = 500;
    // The sending side. An encoded message takes 8 bytes plus the filler: two for the type, four
    // for the number and two for the filler's length.
    explicit NumberMessage(uint32_t number, uint32_t filler = 0)
        : NetMessage(kType, kLocalMachineId), mNumber(number), mFiller(filler)
    {
    }
    // The receiving side, reached through Create. It reads the fields in the order Encode writes
    // them and clears mValid when one is short.
    NumberMessage(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
        : NetMessage(sender, std::move(address), packet)
    {
        char* filler = nullptr;
        // The number is read first; if that fails, or the base already found the packet invalid,
        // the filler pointer stays null.
        if (mValid && (!packet->ReadUInt32(&mNumber) || !packet->ReadCString(&filler)))
            mValid = false;
        if (filler != nullptr)
            mFiller = uint32_t(std::strlen(filler));
        // The text belongs to this constructor once read. Deleting a null pointer does nothing, so
        // the failed paths need no check.
        delete[] filler;
    }
    bool Encode(CommBuffer* buffer) const override
    {
        // Filled with a character other than zero, because the length is taken from the C string
        // on both sides.
        const std::string filler(mFiller, 'f');
        return NetMessage::Encode(buffer) && buffer->WriteUInt32(mNumber) && buffer->WriteCString(filler.c_str());
    }
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<NumberMessage>(*this); }
    // Nothing to carry out: the tests look at the fields of the decoded message instead.
    void Execute(NetPort*) override {}
    static std::unique_ptr<NetMessage> Create(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
    {
        return std::make_unique<NumberMessage>(sender, std::move(address), packet);
    }

    uint32_t mNumber = 0;
    uint32_t mFiller = 0;
};

// Knows the one type these tests send. Drain relies on that when it casts each decoded message to
// NumberMessage.
MessageRegistry Registry()
{
    return MessageRegistry{{NumberMessage::kType, NumberMessage::Create}};
}

// Decodes every packet waiting on a connection.
std::vector<uint32_t> Drain(Connection& connection, std::vector<NetworkID>* senders = nullptr)
{
    std::vector<uint32_t> numbers;
    std::unique_ptr<ReceivedPacket> packet;
    while (connection.TakePacket(&packet)) {
        std::unique_ptr<NetMessage> message = packet->Decode(Registry());
        // A packet that does not decode is left out, so a test sees it as a missing number.
        if (!message)
            continue;
        numbers.push_back(static_cast<NumberMessage&>(*message).mNumber);
        // Added together with the number, so both lists keep matching positions.
        if (senders != nullptr)
            senders->push_back(message->GetSender());
    }
    return numbers;
}

TEST(StreamInputBufferTest, PacketArrivingByteByByte)
{
    TcpIpInputBuffer input(64);
    // A data frame is the byte 0x42, a little-endian payload length and the payload, here three
    // bytes. The second frame has a payload of two.
    const uint8_t first[] = {0x42, 0x03, 0x00, 0xE9, 0x03, 0x07};
    const uint8_t second[] = {0x42, 0x02, 0x00, 0x01, 0x02};
    for (size_t i = 0; i < sizeof(first); ++i) {
        // Checked before each byte is added, so the frame must count as incomplete up to its sixth
        // and last byte.
        EXPECT_EQ(input.GetCompleteCount(), 0) << i;
        ASSERT_TRUE(input.Receive(first + i, 1));
    }
    EXPECT_EQ(input.GetCompleteCount(), 1);
    // Just the header of the second frame, which must not count as a packet yet.
    ASSERT_TRUE(input.Receive(second, 3));
    EXPECT_EQ(input.GetCompleteCount(), 1);
    input.PopPacket();
    // The partial packet moved to the front when the last complete one went.
    EXPECT_EQ(input.GetLength(), 3);
    ASSERT_TRUE(input.Receive(second + 3, 2));
    EXPECT_EQ(input.GetCompleteCount(), 1);
    const uint8_t* payload = nullptr;
    uint16_t length = 0;
    // Starts as the opposite of the expected answer, so FrontPayload has to set it.
    bool tagged = true;
    ASSERT_TRUE(input.FrontPayload(&payload, &length, &tagged));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(payload[1], 0x02);
    EXPECT_FALSE(tagged);
}

// A data header with length 0 does not make a packet, even though no payload byte is outstanding.
// A keep-alive is the single byte 0x20 with no length word.
TEST(StreamInputBufferTest, HeaderOnlyIsIncompleteAndKeepAliveIsOneByte)
{
    TcpIpInputBuffer input(64);
    const uint8_t header[] = {0x42, 0x00, 0x00};
    ASSERT_TRUE(input.Receive(header, 3));
    EXPECT_EQ(input.GetCompleteCount(), 0);
    TcpIpInputBuffer keepAlive(64);
    const uint8_t byte = 0x20;
    ASSERT_TRUE(keepAlive.Receive(&byte, 1));
    EXPECT_EQ(keepAlive.GetCompleteCount(), 1);
    EXPECT_EQ(keepAlive.NextPacketKind(), StreamInputBuffer::kKindKeepAlive);
}

TEST(StreamInputBufferTest, TaggedDataPacketCarriesFourMoreBytes)
{
    TcpIpInputBuffer input(64);
    // 0x43 is the data byte with its lowest bit set for tagged. Four extra bytes follow the
    // payload and are not counted in the length 2, so the frame is 3 + 2 + 4 = 9 bytes, of which
    // eight are here.
    const uint8_t tagged[] = {0x43, 0x02, 0x00, 0xAA, 0xBB, 1, 2, 3};
    const uint8_t rest[] = {4, 0x42, 0x02, 0x00, 0x05, 0x06};
    ASSERT_TRUE(input.Receive(tagged, sizeof(tagged)));
    EXPECT_EQ(input.GetCompleteCount(), 0) << "the fourth extra byte is still missing";
    ASSERT_TRUE(input.Receive(rest, sizeof(rest)));
    ASSERT_EQ(input.GetCompleteCount(), 2);
    const uint8_t* payload = nullptr;
    uint16_t length = 0;
    bool isTagged = false;
    ASSERT_TRUE(input.FrontPayload(&payload, &length, &isTagged));
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + length), (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_TRUE(isTagged);
    // Must remove the extra bytes along with the payload, or the next frame would be looked for
    // inside them.
    input.PopPacket();
    ASSERT_TRUE(input.FrontPayload(&payload, &length, &isTagged));
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + length), (std::vector<uint8_t>{0x05, 0x06}));
    EXPECT_FALSE(isTagged);
}

TEST(StreamInputBufferTest, RefusedFramingBreaksTheStream)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // The second case claims 0x0200 = 512 payload bytes, which could never become complete in a
    // buffer of 64.
    const Case cases[] = {
        {{0x04, 1, 2, 3}, "unframed"},
        {{0x42, 0x00, 0x02, 0x00}, "larger than the input buffer"},
    };
    for (const Case& c : cases) {
        TcpIpInputBuffer input(64);
        // Receive still returns true; the refusal shows in IsBroken, and the bytes held are thrown
        // away.
        ASSERT_TRUE(input.Receive(c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_TRUE(input.IsBroken()) << c.why;
        EXPECT_EQ(input.GetLength(), 0);
        EXPECT_EQ(input.GetCompleteCount(), 0);
    }
}

TEST(StreamOutputBufferTest, FramesDataPackets)
{
    StreamOutputBuffer output(16);
    const uint8_t payload[] = {0xE9, 0x03, 0x07};
    ASSERT_TRUE(output.AppendPacket(kDataPacketFlag, payload, 3));
    EXPECT_EQ(std::vector<uint8_t>(output.GetData(), output.GetData() + output.GetUsed()),
              (std::vector<uint8_t>{0x42, 0x03, 0x00, 0xE9, 0x03, 0x07}));
    // A length without a payload pointer is refused and adds nothing.
    EXPECT_FALSE(output.AppendPacket(kDataPacketFlag, nullptr, 2));
    // Six of the 16 bytes are used. A payload of 8 needs 11 with its header, one more than the ten
    // left.
    EXPECT_FALSE(output.CanAppend(kDataPacketFlag, 8));
    UdpOutputBuffer datagram(16);
    ASSERT_TRUE(datagram.AppendPacket(kDataPacketFlag, payload, 3));
    EXPECT_EQ(std::vector<uint8_t>(datagram.GetData(), datagram.GetData() + datagram.GetUsed()),
              (std::vector<uint8_t>{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x07}));
    // With the four signature bytes, ten are used by the first packet. One more payload byte is
    // refused, although its four-byte frame alone would fit the six left.
    EXPECT_FALSE(datagram.CanAppend(kDataPacketFlag, 1));
}

TEST(UdpInputBufferTest, KeepsOnlySignedDataPackets)
{
    struct Case {
        std::vector<uint8_t> datagram;
        int packets;
    };
    // The first two rows show that a signed datagram may hold one data packet or several. The
    // others have a wrong, lone or cut signature, a first byte that is not a data packet's, or a
    // length of 9 with two bytes behind it.
    const Case cases[] = {
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0x01, 0x02}, 1},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0x01, 0x02, 0x42, 0x02, 0x00, 0x01, 0x02}, 1},
        {{0xC0, 0xDE, 0xF1, 0x12, 0x42, 0x02, 0x00, 0x01, 0x02}, 0},
        {{0xC0, 0xDE, 0xF1, 0x11}, 0},
        {{0xC0, 0xDE, 0xF1}, 0},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x20}, 0},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x00}, 0},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x44, 0x02, 0x00, 0x01, 0x02}, 0},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x09, 0x00, 0x01, 0x02}, 0},
    };
    for (const Case& c : cases) {
        UdpInputBuffer input(64);
        // Already held when the case arrives, so the test also shows that a refused datagram does
        // not disturb earlier packets.
        const uint8_t good[] = {0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0x05, 0x06};
        ASSERT_TRUE(input.Receive(good, sizeof(good)));
        // True even for a datagram that is dropped: unlike a broken stream, it says nothing about
        // the next one.
        ASSERT_TRUE(input.Receive(c.datagram.data(), uint32_t(c.datagram.size())));
        EXPECT_EQ(input.GetCompleteCount(), 1 + c.packets);
        // Whatever was refused left nothing behind the packets already held.
        EXPECT_EQ(input.GetLength(), 5 + 5 * c.packets);
    }
}

class ConnectionTest : public NetTest {
protected:
    // A client connection and the server's accepted one over the loopback.
    void ConnectPair(uint16_t bufferSize = Connection::kDefaultBufferSize)
    {
        // Port 0 lets the system pick a free port, which is read back below for the client.
        mListener = std::make_unique<TcpIpListeningPort>(Loopback(NetAddress::kTcpIp, 0));
        ASSERT_TRUE(mListener->IsValid());
        const uint16_t port = mListener->GetLocalAddress().GetPort();
        // The id given here is the sender that messages arriving on this connection will carry.
        mClient = std::make_unique<Connection>(Loopback(NetAddress::kTcpIp, port), kServerId, bufferSize, bufferSize);
        ASSERT_TRUE(mClient->GetSocket() && mClient->GetSocket()->IsOpen());
        // Both ends have to be polled: the client to get on with its connect, the listener to
        // accept it.
        ASSERT_TRUE(PollUntil(
            [&] {
                mClient->Poll();
                mListener->PollAccept();
            },
            [&] { return mListener->HasPending(); }));
        std::unique_ptr<TcpIpSocket> accepted;
        ASSERT_TRUE(mListener->TakeAccepted(&accepted, bufferSize, bufferSize));
        // Takes over the accepted socket and names its peer 1, the sender the tests expect at the
        // server.
        mServer = std::make_unique<Connection>(std::move(accepted), 1);
        // The server can hold its end before the client has noticed its own success, so tests
        // start only when both are ready.
        ASSERT_TRUE(PollUntil([&] { mClient->Poll(); }, [&] { return mClient->GetState() == NetSocket::kConnected; }));
    }
    void PollBoth()
    {
        mClient->Poll();
        mServer->Poll();
    }

    std::unique_ptr<TcpIpListeningPort> mListener;
    std::unique_ptr<Connection> mClient;
    std::unique_ptr<Connection> mServer;
};

TEST_F(ConnectionTest, MessagesTravelBothWaysInOrder)
{
    ConnectPair();
    // The frames add up to 9125 bytes, far more than one output buffer, so messages have to wait
    // in the queue over several polls. Each message is destroyed at the end of its statement, so
    // Send cannot rely on the pointer afterwards.
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(mClient->Send(std::make_unique<NumberMessage>(i, i * 7).get()));
    NumberMessage reply(99);
    ASSERT_TRUE(mServer->Send(&reply));
    std::vector<uint32_t> atServer;
    std::vector<uint32_t> atClient;
    std::vector<NetworkID> senders;
    ASSERT_TRUE(PollUntil(
        [&] {
            PollBoth();
            for (uint32_t n : Drain(*mServer, &senders))
                atServer.push_back(n);
            for (uint32_t n : Drain(*mClient))
                atClient.push_back(n);
        },
        [&] { return atServer.size() == 50 && atClient.size() == 1; }));
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(atServer[i], i);
    // The sender is the id the server gave this connection, not one chosen by the client.
    EXPECT_EQ(senders.front(), 1);
    EXPECT_EQ(atClient.front(), 99u);

    std::ostringstream description;
    mServer->Describe(description);
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // text; the address after it varies from run to run.
    EXPECT_EQ(description.str().rfind("Connection (1), Connected to TCP/IP address of ", 0), 0u) << description.str();
}

// The system's own option query, declared here: its headers' macros clash with the socket
// library's names. Level 6 is TCP, option 1 its no-delay switch.
extern "C" int getsockopt(int fd, int level, int option, void* value, unsigned int* length);
constexpr int kSystemTcpLevel = 6;
constexpr int kSystemNoDelay = 1;

// Small packets leave at once from both ends: an accepted connection must not hold one back
// until the peer acknowledges the one before (the peer may wait a while to do so).
TEST_F(ConnectionTest, BothEndsSendSmallPacketsAtOnce)
{
    ConnectPair();
    for (const Connection* end : {mClient.get(), mServer.get()}) {
        // The connection returns its socket by base type; the cast gives null if it is not a
        // TCP/IP one.
        const auto* socket = dynamic_cast<const TcpIpSocket*>(end->GetSocket());
        ASSERT_NE(socket, nullptr);
        // Starts at zero, so only the query can make the check below pass. The system may report
        // any nonzero value for a switch that is on.
        int noDelay = 0;
        unsigned int length = sizeof(noDelay);
        ASSERT_EQ(getsockopt(int(socket->GetHandle()), kSystemTcpLevel, kSystemNoDelay, &noDelay, &length), 0);
        EXPECT_NE(noDelay, 0);
    }
}

TEST_F(ConnectionTest, PeerWritingOneByteAtATime)
{
    ConnectPair();
    NumberMessage message(4242, 5);
    CommBuffer encoded;
    ASSERT_TRUE(message.Encode(&encoded));
    // A keep-alive byte, then the data header. The message is 8 + 5 = 13 bytes, so the length is
    // 0D 00 and 17 bytes are sent in all.
    std::vector<uint8_t> frame = {0x20, 0x42, uint8_t(encoded.GetLength()), uint8_t(encoded.GetLength() >> 8)};
    frame.insert(frame.end(), encoded.GetData(), encoded.GetData() + encoded.GetLength());
    const auto* socket = static_cast<TcpIpSocket*>(mServer->GetSocket());
    std::vector<uint32_t> got;
    for (uint8_t byte : frame) {
        // Writes straight to the server's handle, past its queue and output buffer, to control how
        // the stream is cut up.
        ASSERT_EQ(platform::send(socket->GetHandle(), reinterpret_cast<const char*>(&byte), 1, 0), 1);
        ASSERT_TRUE(PollUntil([&] { mClient->Poll(); },
                              [&] {
                                  return mClient->GetSocket()->GetInput()->GetLength() > 0 ||
                                         mClient->InputQueueSize() > 0 ||
                                         mClient->GetSocket()->GetInput()->GetCompleteCount() == 0;
                              }));
        for (uint32_t n : Drain(*mClient))
            got.push_back(n);
    }
    // The last bytes may still be on their way when the loop ends, so polling goes on until the
    // message is whole.
    ASSERT_TRUE(PollUntil(
        [&] {
            mClient->Poll();
            for (uint32_t n : Drain(*mClient))
                got.push_back(n);
        },
        [&] { return !got.empty(); }));
    // Exactly one number: the keep-alive in front must not show up as a message.
    EXPECT_EQ(got, std::vector<uint32_t>{4242});
}

TEST_F(ConnectionTest, KeepAliveAfterTenSecondsAndCloseAfterFiveMinutes)
{
    ConnectPair();
    platform::AdvanceClock(11000);
    mClient->Poll();
    // The one pending byte is the keep-alive, put out because more than ten seconds passed on the
    // test clock.
    EXPECT_EQ(mClient->GetSocket()->PendingOutput(), 1u);
    ASSERT_TRUE(PollUntil([&] { PollBoth(); }, [&] { return mClient->GetSocket()->PendingOutput() == 0; }));
    // The keep-alive never reaches the connection's queue.
    for (int i = 0; i < 50; ++i)
        PollBoth();
    EXPECT_EQ(mServer->InputQueueSize(), 0u);
    EXPECT_EQ(mServer->GetState(), NetSocket::kConnected);

    // Keep-alives go out but nothing comes back from a silent peer.
    for (int step = 0; step < 30; ++step) {
        platform::AdvanceClock(10500);
        mClient->Poll();
    }
    EXPECT_EQ(mClient->GetState(), NetSocket::kClosed);
}

TEST_F(ConnectionTest, SendRulesAndResults)
{
    ConnectPair();
    NumberMessage message(1);
    const NetAddress udpTarget = Loopback(NetAddress::kUdp, 9);
    // A TCP/IP connection has a fixed peer, so naming a UDP destination is refused.
    EXPECT_FALSE(mClient->Send(udpTarget, &message));
    EXPECT_EQ(mClient->GetResult(), Connection::kNotAllowed);
    EXPECT_FALSE(mClient->Send(nullptr));
    EXPECT_EQ(mClient->GetResult(), Connection::kBadMessage);
    mClient->SetOutputAllowed(false);
    EXPECT_FALSE(mClient->Send(&message));
    EXPECT_EQ(mClient->GetResult(), Connection::kNotAllowed);
    // The refused message was not kept for later, so allowing output again does not send it.
    EXPECT_EQ(mClient->OutputQueueSize(), 0u);
    mClient->SetOutputAllowed(true);

    // A message whose frame cannot fit the socket's buffer is refused at once.
    NumberMessage large(2, 1100);
    EXPECT_FALSE(mClient->Send(&large));
    EXPECT_EQ(mClient->GetResult(), Connection::kTooLarge);
    EXPECT_TRUE(Logged("does not fit the socket's output buffer"));
    // Fills the buffer to the last byte: the frame header takes 3, the type 2, the number 4 and
    // the filler's length word 2.
    NumberMessage fits(3, Connection::kDefaultBufferSize - 3 - 2 - 4 - 2);
    EXPECT_TRUE(mClient->Send(&fits));
    std::vector<uint32_t> got;
    ASSERT_TRUE(PollUntil(
        [&] {
            PollBoth();
            for (uint32_t n : Drain(*mServer))
                got.push_back(n);
        },
        [&] { return !got.empty(); }));
    // The first number to arrive is 3, so none of the refused messages went out before it.
    EXPECT_EQ(got.front(), 3u);
}

TEST_F(ConnectionTest, NonDataPacketAtTheFrontIsDropped)
{
    ConnectPair();
    NumberMessage message(77);
    CommBuffer encoded;
    ASSERT_TRUE(message.Encode(&encoded));
    // Two bytes that are not data packets stand before a normal frame. The reader must drop
    // exactly those two, or it would misread the frame's header. The message is 8 bytes long, so
    // the high length byte is 0.
    std::vector<uint8_t> bytes = {0x00, 0x80, 0x42, uint8_t(encoded.GetLength()), 0};
    bytes.insert(bytes.end(), encoded.GetData(), encoded.GetData() + encoded.GetLength());
    const auto* socket = static_cast<TcpIpSocket*>(mServer->GetSocket());
    ASSERT_EQ(platform::send(socket->GetHandle(), reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0),
              int(bytes.size()));
    std::vector<uint32_t> got;
    ASSERT_TRUE(PollUntil(
        [&] {
            mClient->Poll();
            for (uint32_t n : Drain(*mClient))
                got.push_back(n);
        },
        [&] { return !got.empty(); }));
    EXPECT_EQ(got.front(), 77u);
}

TEST_F(ConnectionTest, UnframedStreamClosesTheSocket)
{
    ConnectPair();
    // In a stream nothing marks where the next frame starts after an unframed packet, so the
    // connection ends instead of skipping it as the UDP input does.
    const uint8_t bytes[] = {0x04, 1, 2, 3};
    const auto* socket = static_cast<TcpIpSocket*>(mServer->GetSocket());
    ASSERT_EQ(platform::send(socket->GetHandle(), reinterpret_cast<const char*>(bytes), 4, 0), 4);
    ASSERT_TRUE(PollUntil([&] { mClient->Poll(); }, [&] { return mClient->GetState() == NetSocket::kClosed; }));
    EXPECT_TRUE(Logged("Brannock: stream input refused"));
}

TEST_F(ConnectionTest, PeerClosingIsSeen)
{
    ConnectPair();
    mServer->Close();
    // The client learns of it only by polling, and the state is closed, not failed, since the
    // connection had been up.
    ASSERT_TRUE(PollUntil([&] { mClient->Poll(); }, [&] { return mClient->GetState() == NetSocket::kClosed; }));
}

TEST_F(ConnectionTest, ConnectingToNobodyFails)
{
    // Take a free port and close it again so nothing listens there.
    uint16_t port = 0;
    {
        // Its destructor at the end of the block frees the port again.
        TcpIpListeningPort probe(Loopback(NetAddress::kTcpIp, 0));
        port = probe.GetLocalAddress().GetPort();
    }
    Connection client(Loopback(NetAddress::kTcpIp, port), kServerId);
    // The connect runs in the background, so the refusal shows up only after some polling.
    ASSERT_TRUE(PollUntil([&] { client.Poll(); }, [&] { return client.GetState() != NetSocket::kConnecting; }));
    EXPECT_EQ(client.GetState(), NetSocket::kFailed);
    NumberMessage message(1);
    TcpIpSocket direct(Loopback(NetAddress::kTcpIp, port), 64, 64);
    // On the loopback the refusal may already be known here. Only while the socket is still
    // connecting does even an empty packet get the answer that there is no room.
    if (direct.GetState() == NetSocket::kConnecting) {
        EXPECT_FALSE(direct.SendPacket(kDataPacketFlag, 0, nullptr));
        EXPECT_EQ(direct.GetResult(), NetSocket::kNoRoom);
    }
}

TEST_F(ConnectionTest, PeerByNameConnectsOnceTheNameIsKnown)
{
    // Must be in place before the connection is made, because that starts the lookup this resolver
    // holds back.
    const auto gated = nettest::InstallGatedResolver();
    TcpIpListeningPort listener(Loopback(NetAddress::kTcpIp, 0));
    ASSERT_TRUE(listener.IsValid());
    Connection client(NetAddress(NetAddress::kTcpIp, "slowbox", listener.GetLocalAddress().GetPort()), kServerId);
    // The socket is open before the address is known; only the connect waits for the name.
    ASSERT_TRUE(client.GetSocket() && client.GetSocket()->IsOpen());
    // Polling neither blocks on the lookup nor gives up while the name is unknown.
    for (int i = 0; i < 100; ++i) {
        client.Poll();
        EXPECT_EQ(client.GetState(), NetSocket::kConnecting);
    }
    gated->Open();
    // The lookup has finished after this, so the polls below can pick up its answer.
    NetResolver::WaitUntilIdle();
    ASSERT_TRUE(PollUntil(
        [&] {
            client.Poll();
            listener.PollAccept();
        },
        [&] { return client.GetState() == NetSocket::kConnected && listener.HasPending(); }));
    // A lookup on the test's own thread would have blocked the polling.
    for (const std::thread::id& id : gated->Threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(ConnectionTest, ConnectThatNeverCompletesClosesAfterFiveMinutes)
{
    // The name service never answers, so the socket stays connecting.
    const auto gated = nettest::InstallGatedResolver();
    Connection client(NetAddress(NetAddress::kTcpIp, "slowbox", 2346), kServerId);
    ASSERT_TRUE(client.GetSocket() && client.GetSocket()->IsOpen());
    // Exactly at the limit the socket still waits; one second more closes it. The state is then
    // closed, not failed as after a refused connect.
    platform::AdvanceClock(TcpIpSocket::kTimeoutSeconds * 1000);
    client.Poll();
    EXPECT_EQ(client.GetState(), NetSocket::kConnecting);
    platform::AdvanceClock(1000);
    client.Poll();
    EXPECT_EQ(client.GetState(), NetSocket::kClosed);
    // Lets the held lookup go before the test ends.
    gated->Open();
}

// Adds nothing to NetTest; it gives the UDP tests a group name of their own.
class UdpTest : public NetTest {};

TEST_F(UdpTest, DatagramsCarryMessagesAndTheirSenders)
{
    Connection receiver(Loopback(NetAddress::kUdp, 0), kUnknownMachineId);
    Connection senderA(Loopback(NetAddress::kUdp, 0), kUnknownMachineId);
    Connection senderB(Loopback(NetAddress::kUdp, 0), kUnknownMachineId);
    ASSERT_TRUE(receiver.GetSocket()->IsOpen() && senderA.GetSocket()->IsOpen() && senderB.GetSocket()->IsOpen());
    const NetAddress to = Loopback(NetAddress::kUdp, receiver.GetSocket()->GetLocalAddress().GetPort());
    NumberMessage one(1);
    NumberMessage two(2);
    ASSERT_TRUE(senderA.Send(to, &one));
    ASSERT_TRUE(senderB.Send(to, &two));
    // A UDP connection has no fixed peer, so a message without a destination is refused.
    EXPECT_FALSE(senderA.Send(&one));
    EXPECT_EQ(senderA.GetResult(), Connection::kNotAllowed);
    // A sends and is polled before B; the order of the numbers expected below rests on that.
    senderA.Poll();
    senderB.Poll();

    std::vector<uint16_t> ports;
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(PollUntil(
        [&] {
            receiver.Poll();
            std::unique_ptr<ReceivedPacket> packet;
            while (receiver.TakePacket(&packet)) {
                ASSERT_NE(packet->GetSenderAddress(), nullptr);
                // Read before decoding, because a message's Create takes its address by
                // unique_ptr.
                ports.push_back(packet->GetSenderAddress()->GetPort());
                auto message = packet->Decode(Registry());
                ASSERT_NE(message, nullptr);
                numbers.push_back(static_cast<NumberMessage&>(*message).mNumber);
            }
        },
        [&] { return numbers.size() == 2; }));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2}));
    // Matching each packet with the local port of its sender shows that the address belongs to the
    // datagram and not to the connection.
    EXPECT_EQ(ports[0], senderA.GetSocket()->GetLocalAddress().GetPort());
    EXPECT_EQ(ports[1], senderB.GetSocket()->GetLocalAddress().GetPort());
}

TEST_F(UdpTest, UnsignedShortAndForeignDatagramsAreDropped)
{
    Connection receiver(Loopback(NetAddress::kUdp, 0), kUnknownMachineId);
    const uint16_t port = receiver.GetSocket()->GetLocalAddress().GetPort();
    // A plain socket, because a UdpSocket would add the signature and framing these datagrams have
    // to lack.
    const platform::SOCKET raw = platform::socket(platform::AF_INET, platform::SOCK_DGRAM, platform::IPPROTO_UDP);
    platform::sockaddr_in to;
    ASSERT_TRUE(Loopback(NetAddress::kUdp, port).ToSockaddr(&to));
    // In order: a frame without the signature, the signature alone, a signed keep-alive and a
    // signed unframed packet.
    const std::vector<std::vector<uint8_t>> junk = {
        {0x42, 0x02, 0x00, 0xF4, 0x01},
        {0xC0, 0xDE, 0xF1, 0x11},
        {0xC0, 0xDE, 0xF1, 0x11, 0x20},
        {0xC0, 0xDE, 0xF1, 0x11, 0x04, 0xF4, 0x01},
    };
    for (const auto& datagram : junk)
        ASSERT_EQ(platform::sendto(raw, reinterpret_cast<const char*>(datagram.data()), int(datagram.size()), 0, &to,
                                   sizeof(to)),
                  int(datagram.size()));
    // After the signature comes a frame of 8 bytes: type 500, number 5 and an empty filler. Sent
    // last, it is the only number allowed to come through.
    const std::vector<uint8_t> good = {0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x08, 0x00, 0xF4, 0x01, 5, 0, 0, 0, 0, 0};
    ASSERT_EQ(platform::sendto(raw, reinterpret_cast<const char*>(good.data()), int(good.size()), 0, &to, sizeof(to)),
              int(good.size()));
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(PollUntil(
        [&] {
            receiver.Poll();
            for (uint32_t n : Drain(receiver))
                numbers.push_back(n);
        },
        [&] { return !numbers.empty(); }));
    EXPECT_EQ(numbers, std::vector<uint32_t>{5});
    platform::closesocket(raw);
}

TEST_F(UdpTest, DestinationMustBeUdpWithPort)
{
    UdpSocket socket(Loopback(NetAddress::kUdp, 0), 64, 64);
    ASSERT_TRUE(socket.IsOpen());
    const uint8_t payload[] = {1, 2};
    // A TCP/IP address and port 0 are refused by their form. The name in the third call gives no
    // usable address and gets a result of its own, and a send without a destination is not
    // supported at all.
    EXPECT_FALSE(socket.SendPacketTo(kDataPacketFlag, 2, payload, Loopback(NetAddress::kTcpIp, 5)));
    EXPECT_EQ(socket.GetResult(), NetSocket::kNotUdpDestination);
    EXPECT_FALSE(socket.SendPacketTo(kDataPacketFlag, 2, payload, Loopback(NetAddress::kUdp, 0)));
    EXPECT_EQ(socket.GetResult(), NetSocket::kNotUdpDestination);
    EXPECT_FALSE(socket.SendPacketTo(kDataPacketFlag, 2, payload, NetAddress(NetAddress::kUdp, "nowhere", 5)));
    EXPECT_EQ(socket.GetResult(), NetSocket::kBadDestination);
    EXPECT_FALSE(socket.SendPacket(kDataPacketFlag, 2, payload));
    EXPECT_EQ(socket.GetResult(), NetSocket::kNotSupported);
}

TEST_F(UdpTest, FilterTakesOnlyTheChosenHost)
{
    Connection receiver(Loopback(NetAddress::kUdp, 0), kServerId);
    // Only the host counts: the second filter below has another kind and port than the real sender
    // and still lets its datagram in.
    receiver.SetFilter(NetAddress(NetAddress::kTcpIp, "10.9.9.9", 1));
    Connection sender(Loopback(NetAddress::kUdp, 0), kUnknownMachineId);
    const NetAddress to = Loopback(NetAddress::kUdp, receiver.GetSocket()->GetLocalAddress().GetPort());
    NumberMessage one(1);
    ASSERT_TRUE(sender.Send(to, &one));
    sender.Poll();
    // Gives the datagram time to arrive and be dropped, since its absence cannot be waited for.
    for (int i = 0; i < 200; ++i)
        receiver.Poll();
    EXPECT_EQ(receiver.InputQueueSize(), 0u);
    receiver.SetFilter(NetAddress(NetAddress::kTcpIp, "127.0.0.1", 1));
    // Sent again, because the first datagram was dropped under the old filter.
    ASSERT_TRUE(sender.Send(to, &one));
    std::vector<NetworkID> senders;
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(PollUntil(
        [&] {
            sender.Poll();
            receiver.Poll();
            for (uint32_t n : Drain(receiver, &senders))
                numbers.push_back(n);
        },
        [&] { return !numbers.empty(); }));
    // The message carries the id the receiver was created with, although the sending connection
    // was made with kUnknownMachineId.
    EXPECT_EQ(senders.front(), kServerId);
}

} // namespace
