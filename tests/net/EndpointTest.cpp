// Client and server endpoints on the loopback: joining, limits, slots, hand-over, unreliable data.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "net/ClientEndpoint.h"
#include "net/ServerEndpoint.h"
#include "net/SystemMessages.h"
#include "net/TcpIpSocket.h"
#include "platform/Sockets.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::Loopback;
using nettest::NetTest;

// Clients and server run in this one process and append to the same list, so a test tells the
// receivers apart only by the values it sends, such as 11 to the server and 21 to the client.
std::vector<uint32_t> gExecuted;

// The smallest message with a body: one 32-bit value after the base class's part. Encode and the
// decoding constructor must keep that same order.
class PingMessage : public NetMessage {
public:
    static constexpr uint16_t kType = 4100;
    explicit PingMessage(uint32_t value) : NetMessage(kType, kLocalMachineId), mValue(value) {}
    // Decodes a received message. The base constructor reads its own part first; the value is read
    // only if that left mValid set, and a packet too short for the value makes the message
    // invalid.
    PingMessage(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
        : NetMessage(sender, std::move(address), packet)
    {
        if (mValid && !packet->ReadUInt32(&mValue))
            mValid = false;
    }
    // The value is written only once the base part has gone in, so a failure of either makes the
    // whole encoding fail.
    bool Encode(CommBuffer* buffer) const override { return NetMessage::Encode(buffer) && buffer->WriteUInt32(mValue); }
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PingMessage>(*this); }
    void Execute(NetPort*) override { gExecuted.push_back(mValue); }
    static std::unique_ptr<NetMessage> Create(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
    {
        return std::make_unique<PingMessage>(sender, std::move(address), packet);
    }
    uint32_t mValue = 0;
};

class TestServer : public ServerEndpoint {
public:
    TestServer(const NetHost& host, int maxClients) : ServerEndpoint(host, 0), mMax(maxClients)
    {
        // Both endpoint classes register the ping, because the tests send it in both directions
        // and each receiver needs the factory to rebuild it.
        RegisterMessage(PingMessage::kType, PingMessage::Create);
    }
    int GetMaxClients() override { return mMax; }
    void OnConnected(NetworkID id) override { mConnected.push_back(id); }
    void OnDisconnected(NetworkID id) override { mDisconnected.push_back(id); }

    int mMax;
    // Ids are appended and never taken out, so the size counts the joins so far, not the clients
    // present. Join relies on this growth.
    std::vector<NetworkID> mConnected;
    std::vector<NetworkID> mDisconnected;
};

class TestClient : public ClientEndpoint {
public:
    explicit TestClient(const NetHost& host) : ClientEndpoint(host, 0)
    {
        RegisterMessage(PingMessage::kType, PingMessage::Create);
    }
    // The count goes up before the hook runs, so the hook already sees the client as connected. It
    // runs inside the endpoint's own call, which lets a test act before that call goes on.
    void OnConnected(NetworkID) override
    {
        ++mConnected;
        if (mWhenConnected)
            mWhenConnected();
    }
    void OnDisconnected(NetworkID) override { ++mDisconnected; }
    // The end of a connection can be told in either of two ways. Tests for which both will do add
    // the two counters together.
    void OnConnectionClosed(NetworkID) override { ++mClosed; }

    std::function<void()> mWhenConnected;
    int mConnected = 0;
    int mDisconnected = 0;
    int mClosed = 0;
};

class EndpointTest : public NetTest {
protected:
    // Brings up a server with the given number of slots. With unreliable at 0 the clients get no
    // unreliable channel; with 1 the server opens an unreliable port as well.
    void StartServer(uint8_t unreliable, int maxClients)
    {
        mHost = std::make_unique<NetHost>("127.0.0.1", unreliable);
        mServer = std::make_unique<TestServer>(*mHost, maxClients);
        // Port 0 lets the system pick a free one, so the real number is known only after the port
        // is open and is read back below for the clients to use.
        ASSERT_TRUE(mServer->Listen(Loopback(NetAddress::kTcpIp, 0)));
        mServer->OpenListeningPort();
        ASSERT_NE(mServer->GetListeningPort(), nullptr);
        mPort = mServer->GetListeningPort()->GetLocalAddress().GetPort();
        gExecuted.clear();
    }
    std::unique_ptr<TestClient> Join() { return Join(*mHost); }
    // Connects a client and drives both ends until each has reported the join. The host may differ
    // from the server's, which gives a client other channels than the server offers.
    std::unique_ptr<TestClient> Join(const NetHost& host)
    {
        auto client = std::make_unique<TestClient>(host);
        EXPECT_TRUE(client->Connect(Loopback(NetAddress::kTcpIp, mPort)));
        // Taken before the server is polled for this client, so growth beyond it means this very
        // join. With three earlier joins it waits for a fourth entry, even if one of those clients
        // has left since.
        const size_t before = mServer->mConnected.size();
        // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(PollUntil(
            [&] {
                client->Poll();
                mServer->Poll();
            },
            [&] { return client->mConnected == 1 && mServer->mConnected.size() > before; }));
        return client;
    }
    // Runs a fixed number of rounds without waiting for a result, which also suits showing that
    // nothing further happens. The server goes first, so clients can read in the same round what
    // it has just sent.
    void PollAll(std::vector<std::unique_ptr<TestClient>>& clients, int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            mServer->Poll();
            for (auto& client : clients)
                client->Poll();
        }
    }

    // Declared before the server, which is built from a reference to it: members are destroyed in
    // reverse order, so the host outlives the server.
    std::unique_ptr<NetHost> mHost;
    std::unique_ptr<TestServer> mServer;
    uint16_t mPort = 0;
};

TEST_F(EndpointTest, ClientJoinsAndMessagesAreExecuted)
{
    StartServer(0, 3);
    std::unique_ptr<TestClient> client = Join();
    EXPECT_EQ(mServer->mConnected, std::vector<NetworkID>{1});
    EXPECT_EQ(client->GetUnreliable(), nullptr);
    EXPECT_FALSE(Logged("unreliable data port"));
    // An endpoint that is already connected refuses a second connect.
    EXPECT_FALSE(client->Connect(Loopback(NetAddress::kTcpIp, mPort)));

    EXPECT_TRUE(client->SendAndRelease(std::make_unique<PingMessage>(11), kServerId));
    // A client can address the server only; its own id as a target is refused. Value 12 therefore
    // never counts towards the two executions awaited below.
    EXPECT_FALSE(client->SendAndRelease(std::make_unique<PingMessage>(12), 1));
    EXPECT_TRUE(mServer->SendAndRelease(std::make_unique<PingMessage>(21), 1));
    ASSERT_TRUE(PollUntil(
        [&] {
            client->Poll();
            client->Flush();
            mServer->Poll();
            mServer->Flush();
        },
        [&] { return gExecuted.size() == 2; }));
    EXPECT_EQ(gExecuted.size(), 2u);

    // Id 2 has no client here and yields a fixed text instead of a connection's description.
    EXPECT_TRUE(mServer->GetClientName(2) == "Non-Client ID");
    EXPECT_TRUE(mServer->GetClientName(1).StartsWith("Connection (1), Connected to TCP/IP address of "));

    client->Close();
    // The closing side hears of the end within Close itself, without a poll. The server learns of
    // it only by polling.
    EXPECT_EQ(client->mDisconnected, 1);
    ASSERT_TRUE(PollUntil([&] { mServer->Poll(); }, [&] { return mServer->GetClientCount() == 0; }));
    EXPECT_EQ(mServer->mDisconnected, std::vector<NetworkID>{1});
}

TEST_F(EndpointTest, FourthClientIsRefusedAndLowestSlotReused)
{
    StartServer(0, 3);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(Join());
    EXPECT_EQ(mServer->mConnected, (std::vector<NetworkID>{1, 2, 3}));

    auto fourth = std::make_unique<TestClient>(*mHost);
    // Connecting succeeds even though no slot is free: the refusal comes when the server handles
    // the connection, and the client sees it as an end.
    ASSERT_TRUE(fourth->Connect(Loopback(NetAddress::kTcpIp, mPort)));
    ASSERT_TRUE(PollUntil(
        [&] {
            mServer->Poll();
            fourth->Poll();
        },
        [&] { return fourth->mDisconnected + fourth->mClosed > 0; }));
    EXPECT_EQ(mServer->GetClientCount(), 3);

    clients[1]->Close();
    ASSERT_TRUE(PollUntil([&] { mServer->Poll(); }, [&] { return mServer->GetClientCount() == 2; }));
    EXPECT_EQ(mServer->mDisconnected, std::vector<NetworkID>{2});
    clients.push_back(Join());
    // Ids 1 and 3 are still taken, so the newcomer gets the freed 2 and not a new 4.
    EXPECT_EQ(mServer->mConnected.back(), 2);

    // A set with 0 and a departed id fails but still reaches the connected ones.
    clients[0]->Close();
    ASSERT_TRUE(PollUntil([&] { mServer->Poll(); }, [&] { return mServer->GetClientCount() == 2; }));
    // Ids 2 and 3 are connected now. Each of them executes the ping once, which gives the two
    // entries awaited below, counted from an empty list.
    gExecuted.clear();
    EXPECT_FALSE(mServer->SendToAllAndRelease(std::make_unique<PingMessage>(5), NetworkIDSet{0, 1, 2, 3}));
    ASSERT_TRUE(PollUntil([&] { PollAll(clients, 1); }, [&] { return gExecuted.size() == 2; }));
}

TEST_F(EndpointTest, AFullServerClosesTheConnectionWithoutAWord)
{
    StartServer(0, 1);
    gExecuted.clear();
    std::unique_ptr<TestClient> first = Join();
    // Two more find the only slot taken: each is closed at once, and the slot stays with the first.
    std::vector<std::unique_ptr<TestClient>> turnedAway;
    for (int i = 0; i < 2; ++i) {
        turnedAway.push_back(std::make_unique<TestClient>(*mHost));
        ASSERT_TRUE(turnedAway.back()->Connect(Loopback(NetAddress::kTcpIp, mPort)));
    }
    ASSERT_TRUE(PollUntil([&] { PollAll(turnedAway, 1); },
                          [&] { return !turnedAway[0]->IsOpen() && !turnedAway[1]->IsOpen(); }));
    // Each refused client is told of the end exactly once, whichever notice it gets.
    for (const auto& client : turnedAway)
        EXPECT_EQ(client->mDisconnected + client->mClosed, 1);
    EXPECT_TRUE(gExecuted.empty());
    EXPECT_EQ(mServer->GetClientCount(), 1);
    // A refused connection never held a slot, so it is not kept among the leaving ones and the
    // server reports neither a join nor a departure for it.
    EXPECT_EQ(mServer->GetLeavingCount(), 0u);
    EXPECT_EQ(mServer->mConnected, std::vector<NetworkID>{1});
    EXPECT_TRUE(mServer->mDisconnected.empty());
}

// A client let go out of its slot still hears what was queued for it (a reason it was given), one set
// aside hears nothing; both slots are free at once, and both connections end with the time for
// leaving.
TEST_F(EndpointTest, AClientLetGoHearsWhatWasQueuedAndOneSetAsideNothing)
{
    StartServer(0, 3);
    std::vector<std::unique_ptr<TestClient>> clients;
    clients.push_back(Join());
    clients.push_back(Join());
    gExecuted.clear();
    ASSERT_TRUE(mServer->SendAndRelease(std::make_unique<PingMessage>(1), 1));
    ASSERT_TRUE(mServer->SendAndRelease(std::make_unique<PingMessage>(2), 2));
    mServer->LetClientGo(1);
    mServer->SetClientAside(2);
    // Both calls empty the slot at once and move the connection to the leaving ones, so the counts
    // change before a poll.
    EXPECT_EQ(mServer->GetClientCount(), 0);
    EXPECT_EQ(mServer->GetLeavingCount(), 2u);
    ASSERT_TRUE(PollUntil([&] { PollAll(clients, 1); }, [&] { return !gExecuted.empty(); }));
    // The wait above stops at the first ping. These extra rounds give the second one time to turn
    // up, if it had been sent after all.
    PollAll(clients, 10);
    EXPECT_EQ(gExecuted, std::vector<uint32_t>{1});
    EXPECT_TRUE(clients[0]->IsOpen());
    EXPECT_TRUE(clients[1]->IsOpen());
    // Moves the clock on by the whole leaving time, seconds turned into milliseconds, so the test
    // need not sleep. Until then both connections were still open.
    platform::AdvanceClock(uint32_t(ServerEndpoint::kLeavingSeconds) * 1000);
    ASSERT_TRUE(
        PollUntil([&] { PollAll(clients, 1); }, [&] { return !clients[0]->IsOpen() && !clients[1]->IsOpen(); }));
    EXPECT_EQ(mServer->GetLeavingCount(), 0u);
}

// Callers that connected and closed before the server polled, even within the same round of
// accepts, give up their slots before a client that came after them is turned away.
TEST_F(EndpointTest, ClosedConnectionsLeaveTheirSlotsBeforeANewcomerIsRefused)
{
    StartServer(0, 3);
    for (int i = 0; i < 3; ++i) {
        // The kernel completes a connect to a listening port before the server accepts it, so
        // these callers can come and go while the server is not polled.
        const platform::SOCKET handle = nettest::ConnectLoopback(mPort);
        ASSERT_NE(handle, platform::INVALID_SOCKET);
        platform::closesocket(handle);
    }
    TestClient client(*mHost);
    ASSERT_TRUE(client.Connect(Loopback(NetAddress::kTcpIp, mPort)));
    ASSERT_TRUE(PollUntil([&] { client.Poll(); }, [&] { return client.mConnected == 1; }));
    // One poll meets all four: the closed three are let go, the client takes a slot.
    mServer->Poll();
    EXPECT_EQ(mServer->GetClientCount(), 1);
    // The closed callers did get slots and were reported as joined: four joins less three
    // departures leave one client. With three slots, the fourth fits only because the others gave
    // theirs up first.
    EXPECT_EQ(mServer->mConnected.size(), 4u);
    EXPECT_EQ(mServer->mDisconnected.size(), 3u);
    // Further polls must not take the remaining client for one of those that left.
    for (int i = 0; i < 10; ++i) {
        mServer->Poll();
        client.Poll();
    }
    EXPECT_TRUE(client.IsOpen());
    EXPECT_EQ(client.mDisconnected + client.mClosed, 0);
}

// The server turns the caller away after the client has seen its connect complete but before the
// client's first read: the end still reaches the client, at once.
TEST_F(EndpointTest, AServerClosingRightAfterTheConnectIsSeenAsTheEnd)
{
    StartServer(0, 1);
    std::unique_ptr<TestClient> first = Join();
    TestClient late(*mHost);
    // Runs inside the client's poll, between the report of the connect and its first read. Polling
    // the server from here puts the close exactly into that gap.
    late.mWhenConnected = [&] {
        const auto* socket = dynamic_cast<const TcpIpSocket*>(late.GetReliable()->GetSocket());
        ASSERT_NE(socket, nullptr);
        char byte = 0;
        // The server accepts it, finds no slot and closes; the client's kernel has the end.
        EXPECT_TRUE(PollUntil([&] { mServer->Poll(); },
                              [&] { return platform::recv(socket->GetHandle(), &byte, 1, platform::MSG_PEEK) == 0; }));
    };
    ASSERT_TRUE(late.Connect(Loopback(NetAddress::kTcpIp, mPort)));
    ASSERT_TRUE(PollUntil([&] { late.Poll(); }, [&] { return late.mConnected > 0; }));
    for (int i = 0; i < 10; ++i)
        late.Poll();
    EXPECT_FALSE(late.IsOpen());
    // The connect that was reported stands, followed by a single disconnect.
    EXPECT_EQ(late.mConnected, 1);
    EXPECT_EQ(late.mDisconnected, 1);
    EXPECT_EQ(late.mClosed, 0);
    EXPECT_EQ(mServer->GetClientCount(), 1);
}

// Frames of one byte carry no message type: each would add a line to the log.
TEST_F(EndpointTest, APeerThatFloodsTheLogIsMutedAlone)
{
    StartServer(0, 3);
    std::unique_ptr<TestClient> flooder = Join();
    std::unique_ptr<TestClient> quiet = Join();
    // Writes frames straight to the client's socket, bypassing message encoding, which would put a
    // type in.
    auto sendBadFrames = [&](TestClient& client, int count) {
        NetSocket* socket = client.GetReliable()->GetSocket();
        const uint8_t typeless = 0x7F;
        int sent = 0;
        while (sent < count) {
            // Only frames the socket accepts are counted. When it refuses one, its output is moved
            // on and the server reads, so that the same frame can be tried again.
            if (socket->SendPacket(kDataPacketFlag, 1, &typeless)) {
                ++sent;
                continue;
            }
            socket->Update();
            mServer->Poll();
        }
        // At least 200 rounds, and more while output is pending, so the server gets to read what
        // was sent before the log is checked.
        for (int i = 0; i < 200 || socket->PendingOutput() > 0; ++i) {
            socket->Update();
            mServer->Poll();
        }
    };
    const std::string line = "Brannock: Unable to determine packet type\n";
    // The number of whole lines that fit the budget, plus 500 that do not. A line is 42
    // characters, so a budget of 100 would hold 2 lines and 502 frames would be sent.
    const int frames = int(DebugLog::kDefaultBudget / line.size()) + 500;
    sendBadFrames(*flooder, frames);
    auto count = [&](const std::string& text) {
        int found = 0;
        for (const std::string& logged : mLog)
            found += logged == text ? 1 : 0;
        return found;
    };
    EXPECT_EQ(count(line), int(DebugLog::kDefaultBudget / line.size()));
    int muted = 0;
    // Searching backwards from position 0 matches at the start only. The text between the two
    // parts names the peer and is left open. One notice is expected, however many frames follow
    // it.
    for (const std::string& logged : mLog)
        muted += logged.rfind("[LOG] Connection (1) with ", 0) == 0 &&
                         logged.find(" has logged too much: its further messages are muted\n") != std::string::npos
                     ? 1
                     : 0;
    EXPECT_EQ(muted, 1);
    // The other client still has its say.
    mLog.clear();
    sendBadFrames(*quiet, 1);
    EXPECT_EQ(count(line), 1);
}

TEST_F(EndpointTest, HandOverKeepsTheConnections)
{
    StartServer(0, 3);
    std::unique_ptr<TestClient> client = Join();
    TestClient nextClient(*mHost);
    // Returns the endpoint that took over. It reports the connection as a join of its own, while
    // the old one is no longer open.
    EXPECT_EQ(client->HandOver(&nextClient), &nextClient);
    EXPECT_FALSE(client->IsOpen());
    EXPECT_TRUE(nextClient.IsOpen());
    EXPECT_EQ(nextClient.mConnected, 1);

    // This server never listens itself: its client comes from the hand-over, under the same id.
    TestServer nextServer(*mHost, 3);
    EXPECT_EQ(mServer->HandOver(&nextServer), &nextServer);
    EXPECT_EQ(nextServer.GetClientCount(), 1);
    EXPECT_EQ(nextServer.mConnected, std::vector<NetworkID>{1});
    EXPECT_EQ(mServer->GetClientCount(), 0);
    EXPECT_FALSE(mServer->IsOpen());

    // Both ends have changed owner by now, so the ping arrives only if the connection itself was
    // carried over.
    EXPECT_TRUE(nextClient.SendAndRelease(std::make_unique<PingMessage>(7), kServerId));
    ASSERT_TRUE(PollUntil(
        [&] {
            nextClient.Poll();
            nextServer.Poll();
        },
        [&] { return gExecuted.size() == 1; }));
    EXPECT_EQ(gExecuted.front(), 7u);
}

TEST_F(EndpointTest, UnreliableDataReachesTheClient)
{
    StartServer(1, 3);
    ASSERT_NE(mServer->GetUnreliablePort(), nullptr);
    std::unique_ptr<TestClient> client = Join();
    ASSERT_NE(client->GetUnreliable(), nullptr);
    // The client's UDP address arrives as system message 1.
    ASSERT_TRUE(PollUntil(
        [&] {
            client->Poll();
            mServer->Poll();
        },
        [&] { return mServer->HasUnreliableAddress(1); }));
    // Takes a plain pointer and leaves ownership with the caller, unlike SendAndRelease. The
    // temporary message is destroyed at the end of this statement.
    EXPECT_TRUE(mServer->SendPreferUnreliable(std::make_unique<PingMessage>(33).get(), 1));
    // Checked before the next poll can send it: the entry shows that the ping took the unreliable
    // way and not the reliable one.
    EXPECT_EQ(mServer->GetUnreliablePort()->OutputQueueSize(), 1u);
    ASSERT_TRUE(PollUntil(
        [&] {
            mServer->Poll();
            client->Poll();
        },
        [&] { return gExecuted.size() == 1; }));
    EXPECT_EQ(gExecuted.front(), 33u);
}

TEST_F(EndpointTest, UnreliableAddressMustBeTheClientsOwnHost)
{
    StartServer(1, 3);
    // This client never offers its own address.
    const NetHost reliableOnly("127.0.0.1", 0);
    std::unique_ptr<TestClient> client = Join(reliableOnly);
    EXPECT_EQ(client->GetUnreliable(), nullptr);
    for (int i = 0; i < 50; ++i)
        mServer->Poll();
    EXPECT_FALSE(mServer->HasUnreliableAddress(1));
    // This host differs from the one the client is connected from, so the address is ignored and
    // the client stays without one.
    mServer->SetClientUnreliableAddress(1, NetAddress(NetAddress::kUdp, "10.9.9.9", 4000));
    EXPECT_FALSE(mServer->HasUnreliableAddress(1));
    gExecuted.clear();
    EXPECT_TRUE(mServer->SendPreferUnreliable(std::make_unique<PingMessage>(44).get(), 1));
    // With no address known the send still succeeds, but over the reliable connection: the
    // unreliable queue stays empty and the ping arrives all the same.
    EXPECT_EQ(mServer->GetUnreliablePort()->OutputQueueSize(), 0u);
    ASSERT_TRUE(PollUntil(
        [&] {
            mServer->Poll();
            client->Poll();
        },
        [&] { return gExecuted.size() == 1; }));
    // The client's own host is enough for the address to be accepted, although this client has no
    // unreliable channel behind it.
    mServer->SetClientUnreliableAddress(1, NetAddress(NetAddress::kUdp, "127.0.0.1", 4000));
    EXPECT_TRUE(mServer->HasUnreliableAddress(1));
}

} // namespace
