// Server browsing on the loopback: queries and answers, goodbyes, time stamps, limits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/ServerBrowser.h"
#include "net/SystemMessages.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::Loopback;
using nettest::NetTest;

constexpr uint8_t kGameKind = 7;

struct StatusSeen {
    uint32_t echoed = 0;
    uint32_t value = 0;
    int count = 0;
};
// The port creates and executes the message itself, so the result is left in a global where the
// test can find it. A test must reset it before use.
StatusSeen gStatus;

// Reads as an ordinary status message but records the echoed value when executed, so a test sees
// what arrived.
class RecordedStatus : public ServerStatusMessage {
public:
    using ServerStatusMessage::ServerStatusMessage;
    void Execute(NetPort*) override
    {
        gStatus.echoed = mValue;
        ++gStatus.count;
    }
    static std::unique_ptr<NetMessage> Create(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
    {
        // Without a sender address the message did not come as a datagram, and null refuses it.
        if (!address)
            return nullptr;
        return std::make_unique<RecordedStatus>(sender, std::move(address), packet);
    }
};

class ServerBrowserTest : public NetTest {
protected:
    void SetUp() override
    {
        // Must come first: it starts the sockets and sets the broadcast target that the browser
        // uses.
        NetTest::SetUp();
        mBrowser = std::make_unique<ServerBrowser>(kFilter(), NetAddress(NetAddress::kUdp, "255.255.255.255", 9),
                                                   Loopback(NetAddress::kUdp, 0), false);
        ASSERT_TRUE(mBrowser->IsReady());
        // The browser was opened on port 0, which lets the system pick a free one. The real number
        // is known only now, and MakeServer sends its announcements to it.
        mBrowserPort = mBrowser->GetConnection()->GetSocket()->GetLocalAddress().GetPort();
    }
    // Called from SetUp rather than a constructor, so a derived fixture's override takes effect.
    // Filter 0 lets the game kind used here through.
    virtual uint8_t kFilter() const { return 0; }

    std::unique_ptr<ServerInfo> MakeServer(uint8_t kind, const char* name)
    {
        // The advertised host differs from the loopback address the packets really come from, so a
        // test can tell which of the two was used.
        const NetAddress advertised[3] = {NetAddress(NetAddress::kUdp, "10.66.0.1", 2348),
                                          NetAddress(NetAddress::kTcpIp, "10.66.0.1", 2346),
                                          NetAddress(NetAddress::kTcpIp, "10.66.0.1", 2349)};
        return std::make_unique<ServerInfo>(kind, String(name), advertised,
                                            NetAddress(NetAddress::kUdp, "255.255.255.255", mBrowserPort),
                                            Loopback(NetAddress::kUdp, 0));
    }
    uint16_t PortOf(BrowsingPort& port) { return port.GetConnection()->GetSocket()->GetLocalAddress().GetPort(); }

    std::unique_ptr<ServerBrowser> mBrowser;
    uint16_t mBrowserPort = 0;
};

TEST_F(ServerBrowserTest, ServerAnnouncesAnswersAndSaysGoodbye)
{
    std::unique_ptr<ServerInfo> server = MakeServer(kGameKind, "Hill 203");
    ASSERT_TRUE(server->IsReady());
    ASSERT_TRUE(PollUntil(
        [&] {
            server->Update();
            mBrowser->Update();
        },
        [&] { return mBrowser->GetServers().size() == 1; }));
    EXPECT_TRUE(mBrowser->HasChanged());
    // Both names refer to the entry inside the browser's list, so they must not be used after the
    // Clear below.
    const auto& [sender, entry] = *mBrowser->GetServers().begin();
    EXPECT_TRUE(entry.name == "Hill 203");
    EXPECT_EQ(entry.kind, kGameKind);
    EXPECT_EQ(sender.GetPort(), PortOf(*server));

    // The join goes to where the answer came from, not to the advertised host.
    NetAddress join;
    ASSERT_TRUE(
        ServerBrowser::GetTrustedAddress(sender, entry, ServerBrowser::kGameAddress, NetAddress::kTcpIp, &join));
    EXPECT_STREQ(join.GetHost(), "127.0.0.1");
    // The port does come from the advertised game address, 2346; only the host is replaced by the
    // sender's.
    EXPECT_EQ(join.GetPort(), 2346);

    // A query is answered again, updating the one entry.
    mBrowser->Clear();
    mBrowser->ClearChanged();
    ASSERT_TRUE(mBrowser->SendQuery(NetAddress(NetAddress::kUdp, "255.255.255.255", PortOf(*server))));
    ASSERT_TRUE(PollUntil(
        [&] {
            mBrowser->Update();
            server->Update();
        },
        [&] { return mBrowser->GetServers().size() == 1; }));
    // Destroying the server sends its goodbye. The clock stands still here, so the entry goes
    // because of that message and not through age.
    server.reset();
    ASSERT_TRUE(PollUntil([&] { mBrowser->Update(); }, [&] { return mBrowser->GetServers().empty(); }));
}

TEST_F(ServerBrowserTest, AnswersAreRateLimitedPerSource)
{
    std::unique_ptr<ServerInfo> server = MakeServer(kGameKind, "Limited");
    const NetAddress query(NetAddress::kUdp, "127.0.0.1", PortOf(*server));
    // Lets the start-up announcement pass first, so that it is not taken for an answer below.
    ASSERT_TRUE(PollUntil(
        [&] {
            server->Update();
            mBrowser->Update();
        },
        [&] { return mBrowser->GetServers().size() == 1; }));
    Connection* out = server->GetConnection();
    int answers = 0;
    for (int i = 0; i < 10; ++i) {
        mBrowser->SendQuery(query);
        mBrowser->Update();
        // A datagram may not be readable at once, so the server gets up to 200 rounds. A query
        // over the limit simply uses them all up and adds no answer.
        for (int round = 0; round < 200 && out->OutputQueueSize() == 0; ++round)
            server->Update();
        if (out->OutputQueueSize() > 0)
            ++answers;
        server->Update();
        // The queue has to be empty before the next query, or a leftover answer would be counted
        // twice.
        out->FlushOutputQueue();
    }
    // All ten queries fall into one window because the clock does not move. After a full window
    // has passed, the same source is answered again.
    EXPECT_EQ(answers, ReplyLimiter::kRepliesPerWindow);
    platform::AdvanceClock(ReplyLimiter::kWindowMilliseconds);
    mBrowser->SendQuery(query);
    mBrowser->Update();
    ASSERT_TRUE(PollUntil([&] { server->Update(); }, [&] { return out->OutputQueueSize() > 0; }));
}

TEST_F(ServerBrowserTest, ListIsBounded)
{
    const NetAddress none[3];
    for (int i = 0; i < 70; ++i) {
        const std::string host = "10.0.1." + std::to_string(i + 1);
        mBrowser->AddServer(NetAddress(NetAddress::kUdp, host.c_str(), 2347), kGameKind, String("x"), none);
    }
    EXPECT_EQ(mBrowser->GetServers().size(), ServerBrowser::kMaxServers);
    // Removing an address that is not listed changes nothing.
    mBrowser->RemoveServer(NetAddress(NetAddress::kUdp, "10.9.9.9", 2347));
    EXPECT_EQ(mBrowser->GetServers().size(), ServerBrowser::kMaxServers);
    // The first host added is still there to be removed, so a full list turns newcomers away
    // instead of dropping its oldest entry.
    mBrowser->RemoveServer(NetAddress(NetAddress::kUdp, "10.0.1.1", 2347));
    EXPECT_EQ(mBrowser->GetServers().size(), ServerBrowser::kMaxServers - 1);
}

class FilteredBrowserTest : public ServerBrowserTest {
protected:
    uint8_t kFilter() const override { return kGameKind; }
};

TEST_F(FilteredBrowserTest, OtherKindsAreIgnored)
{
    std::unique_ptr<ServerInfo> other = MakeServer(3, "Other game");
    std::unique_ptr<ServerInfo> ours = MakeServer(kGameKind, "Ours");
    ASSERT_TRUE(PollUntil(
        [&] {
            other->Update();
            ours->Update();
            mBrowser->Update();
        },
        [&] { return mBrowser->GetServers().size() == 1; }));
    // One entry could also mean that the other server's announcement was still unread. These extra
    // rounds give it time to arrive and be ignored.
    for (int i = 0; i < 100; ++i)
        mBrowser->Update();
    ASSERT_EQ(mBrowser->GetServers().size(), 1u);
    EXPECT_TRUE(mBrowser->GetServers().begin()->second.name == "Ours");
}

TEST_F(ServerBrowserTest, TimeStampIsEchoedThroughTheCallback)
{
    int replies = 0;
    // Called with the time stamp out of the query; the reply it builds carries that value back
    // unchanged. Both versions are filled in because a status message with empty ones is not
    // valid.
    AnnouncePort announce(Loopback(NetAddress::kUdp, 0), [&](uint32_t milliseconds) {
        ++replies;
        return std::make_unique<ServerStatusMessage>(1, NetVersion(1, 2, 'a'), NetVersion("002.05b"), milliseconds);
    });
    InfoPort info(Loopback(NetAddress::kUdp, 0), RecordedStatus::Create, 0);
    ASSERT_TRUE(announce.IsReady() && info.IsReady());
    gStatus = StatusSeen();
    // Larger than 16 bits can hold: a stamp cut to 16 bits would come back as 4464 instead of
    // 70000.
    platform::SetClock(70000);
    ASSERT_TRUE(info.SendTimeStamp(Loopback(NetAddress::kUdp, PortOf(announce))));
    info.Update();
    ASSERT_TRUE(PollUntil(
        [&] {
            announce.Update();
            info.Update();
        },
        [&] { return gStatus.count == 1; }));
    EXPECT_EQ(gStatus.echoed, 70000u);
    platform::AdvanceClock(25);
    // The sender gets the round-trip time by subtracting its own echoed stamp from the present
    // time. Being unsigned, the difference stays right when the millisecond counter wraps.
    EXPECT_EQ(timeGetTime() - gStatus.echoed, 25u);
    EXPECT_EQ(replies, 1);
}

TEST(SystemMessageTest, CreatorsCheckHowMessagesArrived)
{
    // Has only the overrides needed to create a port; the test uses nothing but its message
    // registry.
    struct Port : NetPort {
        Port() : NetPort(0) {}
        void Close() override {}
        void Update() override {}
        bool IsReady() override { return true; }
    } port;
    ClientAddressMessage::Register(port);
    ServerQueryMessage::Register(port);
    CommBuffer encoded;
    ASSERT_TRUE(ClientAddressMessage(NetAddress(NetAddress::kUdp, "127.0.0.1", 5)).Encode(&encoded));
    ReceivedPacket fromClient(3, encoded);
    EXPECT_NE(fromClient.Decode(port.GetRegistry()), nullptr);
    // Decoding uses the packet up, so a second attempt gives nothing.
    EXPECT_EQ(fromClient.Decode(port.GetRegistry()), nullptr);
    // The same bytes are refused as a datagram and from the server's id: this message counts only
    // when it comes over a client's connection.
    auto asDatagram = ReceivedPacket::ReceivedPacketFromAddress(NetAddress(NetAddress::kUdp, "127.0.0.1", 9), encoded);
    EXPECT_EQ(asDatagram->Decode(port.GetRegistry()), nullptr);
    ReceivedPacket fromServer(kServerId, encoded);
    EXPECT_EQ(fromServer.Decode(port.GetRegistry()), nullptr);

    CommBuffer query;
    ASSERT_TRUE(ServerQueryMessage(0).Encode(&query));
    ReceivedPacket overConnection(2, query);
    // The reverse rule holds for a query, which is refused when it comes over a connection.
    EXPECT_EQ(overConnection.Decode(port.GetRegistry()), nullptr);
    // Only the type: the fields fail to read and nothing comes out.
    CommBuffer typeOnly;
    ASSERT_TRUE(typeOnly.WriteUInt16(kServerQueryMessage));
    auto shortPacket =
        ReceivedPacket::ReceivedPacketFromAddress(NetAddress(NetAddress::kUdp, "127.0.0.1", 9), typeOnly);
    EXPECT_EQ(shortPacket->Decode(port.GetRegistry()), nullptr);
}

TEST(SystemMessageTest, ServerInfoFormatAndRoundTrip)
{
    const NetAddress addresses[3] = {NetAddress(NetAddress::kUdp, "1.2.3.4", 2348),
                                     NetAddress(NetAddress::kTcpIp, "1.2.3.4", 2346), NetAddress()};
    CommBuffer encoded;
    ASSERT_TRUE(ServerInfoMessage(kGameKind, String("Game"), addresses).Encode(&encoded));
    auto from = std::make_unique<NetAddress>(NetAddress::kUdp, "1.2.3.4", 2347);
    ServerInfoMessage back(kUnknownMachineId, std::move(from), &encoded);
    ASSERT_TRUE(back.IsValid());
    EXPECT_TRUE(back.mName == "Game");
    EXPECT_TRUE(back.mAddresses[1] == addresses[1]);
    EXPECT_EQ(back.mAddresses[2].GetKind(), NetAddress::kUninitialized);

    std::vector<uint8_t> bytes(encoded.GetData(), encoded.GetData() + encoded.GetLength());
    // The first two bytes are the message type, so this changes the format byte behind it. An
    // unknown format makes the whole message invalid.
    bytes[2] = 3;
    CommBuffer wrongFormat;
    ASSERT_TRUE(wrongFormat.SetData(uint32_t(bytes.size()), bytes.data(), false));
    ServerInfoMessage refused(kUnknownMachineId, std::make_unique<NetAddress>(addresses[0]), &wrongFormat);
    EXPECT_FALSE(refused.IsValid());
}

TEST(SystemMessageTest, VersionText)
{
    EXPECT_STREQ(NetVersion(1, 2, 'a').ToText(), "001.02a");
    const NetVersion read("12.34c");
    EXPECT_TRUE(read == NetVersion(12, 34, 'c'));
    // A part above 255 voids the whole text. If 256 merely wrapped to 0, the 01 and the letter
    // would remain and the comparison would fail.
    EXPECT_TRUE(NetVersion("256.01a") == NetVersion(0, 0, 0));
    EXPECT_FALSE(ServerStatusMessage(0, NetVersion(), NetVersion(), 1).IsValid());
    CommBuffer buffer;
    // An invalid message also refuses to be encoded, so it cannot be sent.
    EXPECT_FALSE(ServerStatusMessage(0, NetVersion(), NetVersion(), 1).Encode(&buffer));
}

TEST(NetPortTest, ConflictingCreatorsMakeTheTypeUnreadable)
{
    struct Port : NetPort {
        Port() : NetPort(0) {}
        void Close() override {}
        void Update() override {}
        bool IsReady() override { return true; }
    } port;
    VersionMessage::Register(port);
    // Registering the same creator twice is no conflict; the type still decodes.
    VersionMessage::Register(port);
    CommBuffer encoded;
    ASSERT_TRUE(VersionMessage(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'b')).Encode(&encoded));
    ReceivedPacket first(1, encoded);
    EXPECT_NE(first.Decode(port.GetRegistry()), nullptr);
    // A different creator for a type already taken leaves neither in force, so the outcome does
    // not depend on which came first. The check needs a new packet because the first has been used
    // up.
    port.RegisterMessage(kVersionMessage, &RecordedStatus::Create);
    ReceivedPacket second(1, encoded);
    EXPECT_EQ(second.Decode(port.GetRegistry()), nullptr);
}

} // namespace
