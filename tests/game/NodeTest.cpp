// The nodes against scripted peers on loopback, with the clocks driven: joining, the checks,
// time-outs, phases, the set-up replay, the mission-load broadcast and the time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "net/TcpIpSocket.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Force.h"
#include "units/Unit.h"
#include "vehicles/Tracked.h"
#include "tests/game/NodeTestSupport.h"

namespace nodetest {
namespace {

const std::vector<uint8_t> kVersion100a{1, 0, 'a'};

std::vector<uint8_t> Text(const char* text)
{
    std::vector<uint8_t> bytes{uint8_t(std::string(text).size()), 0};
    bytes.insert(bytes.end(), text, text + std::string(text).size());
    return bytes;
}

std::vector<uint8_t> JoinRequest(const std::vector<uint8_t>& version = kVersion100a)
{
    std::vector<uint8_t> bytes{7};
    bytes.insert(bytes.end(), version.begin(), version.end());
    return bytes;
}

// ---- The host ----

class ServerNodeTest : public NodeTest {
protected:
    // What a bare connection hears next: the packet's type and payload, while the host runs.
    static bool HearNext(ServerNode& server, Connection& connection, Received* heard)
    {
        return PollUntil(
            [&] {
                server.Poll();
                server.Flush();
                connection.Poll();
            },
            [&] {
                std::unique_ptr<ReceivedPacket> packet;
                if (!connection.TakePacket(&packet))
                    return false;
                const CommBuffer& bytes = packet->GetBuffer();
                if (bytes.GetLength() < 2)
                    return false;
                heard->type = uint16_t(bytes.GetData()[0] | (bytes.GetData()[1] << 8));
                heard->payload.assign(bytes.GetData() + 2, bytes.GetData() + bytes.GetLength());
                return true;
            });
    }
    static void SendOn(Connection& connection, uint16_t type, std::vector<uint8_t> payload)
    {
        const RawMessage message(type, std::move(payload));
        ASSERT_TRUE(connection.Send(&message));
        connection.Poll();
    }
    // Whether the host greets a new connection with its version, or closes it unheard.
    bool Greeted(Connection& connection)
    {
        bool heard = false;
        PollUntil(
            [&] {
                mServer->Poll();
                mServer->Flush();
                connection.Poll();
            },
            [&] {
                std::unique_ptr<ReceivedPacket> packet;
                if (connection.TakePacket(&packet)) {
                    const CommBuffer& bytes = packet->GetBuffer();
                    heard = bytes.GetLength() >= 2 && (bytes.GetData()[0] | (bytes.GetData()[1] << 8)) == 1008;
                    return true;
                }
                return connection.GetState() == NetSocket::kClosed;
            });
        return heard;
    }
    // Whether the connection, still open, heard nothing more while the host ran.
    bool Unheard(Connection& connection)
    {
        for (int i = 0; i < 20; ++i) {
            mServer->Poll();
            mServer->Flush();
            connection.Poll();
        }
        std::unique_ptr<ReceivedPacket> packet;
        return connection.GetState() == NetSocket::kConnected && !connection.TakePacket(&packet);
    }
    // Users that have not answered the version.
    int Waiting() const
    {
        int count = 0;
        for (NetworkID user = 1; user < ServerNode::kUsers; ++user)
            count += mServer->GetState(user) == NetworkNode::kUserPendingInfo ? 1 : 0;
        return count;
    }
    // A bare connection answers the version with its join request: its id once accepted, else 0.
    NetworkID Answer(Connection& connection)
    {
        Received heard;
        if (!HearNext(*mServer, connection, &heard) || heard.type != 1008)
            return 0;
        SendOn(connection, 3001, JoinRequest());
        if (!HearNext(*mServer, connection, &heard) || heard.type != 4002 || heard.payload.size() != 1)
            return 0;
        return NetworkID(heard.payload[0]);
    }
    // ... and enters the game: its id once in state 5, else 0.
    NetworkID Join(Connection& connection)
    {
        const NetworkID id = Answer(connection);
        if (id == 0)
            return 0;
        SendOn(connection, 3003, Text("Ann"));
        const bool entered = PollUntil(
            [&] {
                mServer->Poll();
                mServer->Flush();
                connection.Poll();
            },
            [&] { return mServer->GetState(id) == NetworkNode::kUserConnected; });
        return entered ? id : 0;
    }
};

// A bare connection to the host from a chosen loopback address, as another machine's comes in.
std::unique_ptr<Connection> ConnectFrom(const char* source, uint16_t port)
{
    const platform::SOCKET handle = nettest::ConnectLoopback(port, source);
    if (handle == platform::INVALID_SOCKET)
        return nullptr;
    std::unique_ptr<TcpIpSocket> socket = TcpIpSocket::TcpIpSocketAccepted(handle, 3096, 3096);
    if (!socket || !socket->IsValid())
        return nullptr;
    return std::make_unique<Connection>(std::move(socket), kServerId);
}

// Two players of one machine who connect 0.2 s apart both join: a connection within its time to
// say who it is keeps its slot, whatever connects after it from its address.
TEST_F(ServerNodeTest, TwoPlayersOfOneAddressBothJoin)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> players;
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            platform::AdvanceClock(200);
        players.push_back(ConnectFrom("127.0.0.1", JoinPort()));
        ASSERT_NE(players.back(), nullptr);
        Received heard;
        ASSERT_TRUE(HearNext(*mServer, *players.back(), &heard)) << i;
        ASSERT_EQ(heard.type, 1008) << i;
    }
    std::vector<NetworkID> ids;
    for (auto& player : players) {
        SendOn(*player, 3001, JoinRequest());
        Received heard;
        ASSERT_TRUE(HearNext(*mServer, *player, &heard)) << ids.size();
        ASSERT_EQ(heard.type, 4002) << ids.size();
        ASSERT_EQ(heard.payload.size(), 1u);
        ids.push_back(NetworkID(heard.payload[0]));
        SendOn(*player, 3003, Text("Ann"));
    }
    for (NetworkID id : ids)
        ASSERT_TRUE(AwaitState(id, NetworkNode::kUserConnected)) << int(id);
    EXPECT_NE(ids[0], ids[1]);
}

// Sockets that connect and never say who they are fill every place: a player who comes once they
// have had their time to answer takes the place of the one waiting longest, which is set aside
// unheard, a second player of his machine 0.2 s later the next one's; the last silent socket is
// closed at the fifth second after it came, to the millisecond, those set aside once the host's time
// for leaving is over, the players kept. Two of the sockets may be of the players' machine: the
// first player takes the place of one of those.
TEST_F(ServerNodeTest, SilentSocketsGiveWayToPlayersAndCloseWhenTheirTimeIsOver)
{
    struct Case {
        const char* name;
        std::vector<const char*> silent;
        const char* player;
    };
    const Case cases[] = {
        {"the players' address", {"127.0.0.1", "127.0.0.1", "127.0.0.2"}, "127.0.0.1"},
        {"other addresses", {"127.0.0.1", "127.0.0.2", "127.0.0.3"}, "127.0.0.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // They come in the middle of a second of the clock.
        platform::AdvanceClock(500);
        StartServer();
        auto* handler = static_cast<ServerGameEndpoint*>(mServer->GetHandler());
        std::vector<std::unique_ptr<Connection>> silent;
        for (const char* address : c.silent) {
            silent.push_back(ConnectFrom(address, JoinPort()));
            ASSERT_NE(silent.back(), nullptr);
            Received heard;
            ASSERT_TRUE(HearNext(*mServer, *silent.back(), &heard));
            EXPECT_EQ(heard.type, 1008);
        }
        ASSERT_EQ(Waiting(), 3);

        platform::AdvanceClock(ServerNode::kAnswerMilliseconds);
        std::vector<std::unique_ptr<Connection>> players;
        std::vector<NetworkID> ids;
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            if (i > 0)
                platform::AdvanceClock(200);
            players.push_back(ConnectFrom(c.player, JoinPort()));
            ASSERT_NE(players.back(), nullptr);
            ids.push_back(Join(*players.back()));
            ASSERT_NE(ids.back(), 0);
            EXPECT_EQ(Waiting(), int(2 - i));
            EXPECT_EQ(handler->GetLeavingCount(), i + 1);
        }
        EXPECT_NE(ids[0], ids[1]);
        EXPECT_TRUE(Logged("had not introduced itself and gave its place to a new connection"));

        platform::AdvanceClock(uint32_t(ServerNode::kIntroductionTimeout) * 1000 - ServerNode::kAnswerMilliseconds -
                               200 - 1);
        mServer->Poll();
        EXPECT_EQ(Waiting(), 1);
        platform::AdvanceClock(1);
        mServer->Poll();
        EXPECT_EQ(Waiting(), 0);
        EXPECT_TRUE(Logged("had not introduced itself and its time ran out"));
        ASSERT_TRUE(PollUntil([&] { silent[2]->Poll(); }, [&] { return silent[2]->GetState() == NetSocket::kClosed; }));
        EXPECT_EQ(silent[0]->GetState(), NetSocket::kConnected);
        EXPECT_EQ(handler->GetLeavingCount(), 2u);
        platform::AdvanceClock(uint32_t(ServerEndpoint::kLeavingSeconds) * 1000);
        mServer->Poll();
        EXPECT_EQ(handler->GetLeavingCount(), 0u);
        for (auto& connection : silent) {
            ASSERT_TRUE(
                PollUntil([&] { connection->Poll(); }, [&] { return connection->GetState() == NetSocket::kClosed; }));
            std::unique_ptr<ReceivedPacket> packet;
            EXPECT_FALSE(connection->TakePacket(&packet));
        }
        EXPECT_EQ(handler->GetClientCount(), 2);
        for (NetworkID id : ids)
            EXPECT_EQ(mServer->GetState(id), NetworkNode::kUserConnected) << int(id);
        silent.clear();
        players.clear();
        gGameApp.mBattle.mNetworkNode.reset();
        mLog.clear();
    }
}

// A connection that stops before it enters keeps its place while it has its time to answer the
// host's last message, a newcomer to the full game closed unheard, and gives it to the newcomer once
// that time is over: one that never sent its join request, one asked for the password that never
// gave it, one admitted that never sent its name, and one turned away that does not close, at once.
// The one waiting longest gives way and is set aside: it hears nothing more, and goes once the
// host's time for leaving is over.
TEST_F(ServerNodeTest, ConnectionsThatStopBeforeEnteringGiveWayOnceTheirTimeIsOver)
{
    struct Case {
        int32_t state;
        uint32_t time;
        const char* line;
    };
    const Case cases[] = {
        {NetworkNode::kUserPendingInfo, ServerNode::kAnswerMilliseconds,
         "[NETWORKING] NetworkID: 1 had not introduced itself and gave its place to a new connection"},
        {NetworkNode::kUserPendingPassword, ServerNode::kPasswordAnswerMilliseconds,
         "[NETWORKING] NetworkID: 1 had not given the password and gave its place to a new connection"},
        {NetworkNode::kUserPendingEntry, ServerNode::kAnswerMilliseconds,
         "[NETWORKING] NetworkID: 1 had not entered and gave its place to a new connection"},
        {NetworkNode::kUserRejecting, 0,
         "[NETWORKING] NetworkID: 1 was being turned away and gave its place to a new connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Rules().mPasswordRequired = c.state == NetworkNode::kUserPendingPassword ? 1 : 0;
        Rules().mPassword = "pw";
        StartServer();
        std::vector<std::unique_ptr<Connection>> stopped;
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            if (!stopped.empty())
                platform::AdvanceClock(100);
            stopped.push_back(ConnectFrom(address, JoinPort()));
            ASSERT_NE(stopped.back(), nullptr);
            Received heard;
            ASSERT_TRUE(HearNext(*mServer, *stopped.back(), &heard));
            ASSERT_EQ(heard.type, 1008);
            // Then the step that brings it to the state, and its answer.
            if (c.state == NetworkNode::kUserPendingPassword || c.state == NetworkNode::kUserPendingEntry)
                SendOn(*stopped.back(), 3001, JoinRequest());
            else if (c.state == NetworkNode::kUserRejecting)
                SendOn(*stopped.back(), 3003, Text("Ann"));
            if (c.state != NetworkNode::kUserPendingInfo)
                ASSERT_TRUE(HearNext(*mServer, *stopped.back(), &heard));
            ASSERT_EQ(mServer->GetState(NetworkID(stopped.size())), c.state);
        }
        if (c.time > 0) {
            platform::AdvanceClock(c.time - 200 - 1);
            std::unique_ptr<Connection> early = ConnectFrom("127.0.0.4", JoinPort());
            ASSERT_NE(early, nullptr);
            EXPECT_FALSE(Greeted(*early));
            EXPECT_FALSE(Logged("gave its place"));
            platform::AdvanceClock(1);
        }
        std::unique_ptr<Connection> newcomer = ConnectFrom("127.0.0.4", JoinPort());
        ASSERT_NE(newcomer, nullptr);
        EXPECT_TRUE(Greeted(*newcomer));
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserPendingInfo);
        EXPECT_TRUE(Unheard(*stopped[0]));
        for (NetworkID user = 2; user < ServerNode::kUsers; ++user)
            EXPECT_EQ(mServer->GetState(user), c.state) << int(user);
        platform::AdvanceClock(uint32_t(ServerEndpoint::kLeavingSeconds) * 1000);
        mServer->Poll();
        ASSERT_TRUE(
            PollUntil([&] { stopped[0]->Poll(); }, [&] { return stopped[0]->GetState() == NetSocket::kClosed; }));
        stopped.clear();
        newcomer.reset();
        gGameApp.mBattle.mNetworkNode.reset();
        mLog.clear();
    }
}

// Once every place holds a player who entered, a newcomer is closed without a word, however long the
// players have been in.
TEST_F(ServerNodeTest, AGameFullOfPlayersWhoEnteredClosesTheNewcomer)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> players;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        players.push_back(ConnectFrom(address, JoinPort()));
        ASSERT_NE(players.back(), nullptr);
        ASSERT_NE(Join(*players.back()), 0);
    }
    platform::AdvanceClock(120 * 1000);
    std::unique_ptr<Connection> late = ConnectFrom("127.0.0.4", JoinPort());
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(Greeted(*late));
    for (auto& player : players) {
        player->Poll();
        EXPECT_EQ(player->GetState(), NetSocket::kConnected);
    }
    for (NetworkID user = 1; user < ServerNode::kUsers; ++user)
        EXPECT_EQ(mServer->GetState(user), NetworkNode::kUserConnected) << int(user);
    EXPECT_FALSE(Logged("gave its place"));
}

// Of the connections whose time is over, the one that came least far gives way first: the silent
// one, then the one asked for the password, then the one admitted, whatever their ages.
TEST_F(ServerNodeTest, TheConnectionThatCameLeastFarGivesWayFirst)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> stopped;
    const auto connect = [&](const char* address, bool password, bool request) {
        Rules().mPasswordRequired = password ? 1 : 0;
        stopped.push_back(ConnectFrom(address, JoinPort()));
        ASSERT_NE(stopped.back(), nullptr);
        Received heard;
        ASSERT_TRUE(HearNext(*mServer, *stopped.back(), &heard));
        if (request) {
            SendOn(*stopped.back(), 3001, JoinRequest());
            ASSERT_TRUE(HearNext(*mServer, *stopped.back(), &heard));
        }
    };
    ASSERT_NO_FATAL_FAILURE(connect("127.0.0.1", true, true));
    platform::AdvanceClock(ServerNode::kPasswordAnswerMilliseconds - ServerNode::kAnswerMilliseconds - 100);
    ASSERT_NO_FATAL_FAILURE(connect("127.0.0.2", false, true));
    platform::AdvanceClock(100);
    ASSERT_NO_FATAL_FAILURE(connect("127.0.0.3", false, false));
    platform::AdvanceClock(ServerNode::kAnswerMilliseconds);
    ASSERT_EQ(mServer->GetState(1), NetworkNode::kUserPendingPassword);
    ASSERT_EQ(mServer->GetState(2), NetworkNode::kUserPendingEntry);
    ASSERT_EQ(mServer->GetState(3), NetworkNode::kUserPendingInfo);
    const std::pair<const char*, const char*> steps[] = {
        {"127.0.0.4", "NetworkID: 3 had not introduced itself and gave its place"},
        {"127.0.0.5", "NetworkID: 1 had not given the password and gave its place"},
        {"127.0.0.6", "NetworkID: 2 had not entered and gave its place"},
    };
    std::vector<std::unique_ptr<Connection>> newcomers;
    for (const auto& [address, line] : steps) {
        SCOPED_TRACE(line);
        newcomers.push_back(ConnectFrom(address, JoinPort()));
        ASSERT_NE(newcomers.back(), nullptr);
        EXPECT_TRUE(Greeted(*newcomers.back()));
        EXPECT_TRUE(Logged(line));
    }
}

// A connection is judged on what it has sent, not on what the host has run: one whose join request
// has come keeps its place when a newcomer comes before the host ran it, and another whose time is
// over gives way, though it sent a request too short to read.
TEST_F(ServerNodeTest, AnAnswerThatHasComeKeepsThePlaceBeforeItIsRun)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> silent;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        silent.push_back(ConnectFrom(address, JoinPort()));
        ASSERT_NE(silent.back(), nullptr);
        ASSERT_TRUE(Greeted(*silent.back()));
        platform::AdvanceClock(100);
    }
    platform::AdvanceClock(ServerNode::kAnswerMilliseconds);
    // The oldest answers, the next sends its broken request, and a newcomer comes, all before the
    // host runs a poll.
    SendOn(*silent[0], 3001, JoinRequest());
    SendOn(*silent[1], 3001, {7});
    std::unique_ptr<Connection> newcomer = ConnectFrom("127.0.0.4", JoinPort());
    ASSERT_NE(newcomer, nullptr);
    mServer->Poll();
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserPendingEntry);
    EXPECT_TRUE(Logged("NetworkID: 2 had not introduced itself and gave its place to a new connection"));
    EXPECT_FALSE(Logged("NetworkID: 1 had not"));
    EXPECT_EQ(mServer->GetState(3), NetworkNode::kUserPendingInfo);
    EXPECT_TRUE(Greeted(*newcomer));
    Received heard;
    ASSERT_TRUE(HearNext(*mServer, *silent[0], &heard));
    EXPECT_EQ(heard.type, 4002);
}

// Two players race for the last place and the host meets both in one poll: the one that came first
// keeps it, though he has not had the time to answer, and the other is closed unheard.
TEST_F(ServerNodeTest, OfTwoPlayersRacingForTheLastPlaceTheFirstJoins)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> players;
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        players.push_back(ConnectFrom(address, JoinPort()));
        ASSERT_NE(players.back(), nullptr);
        ASSERT_NE(Join(*players.back()), 0);
    }
    std::unique_ptr<Connection> first = ConnectFrom("127.0.0.3", JoinPort());
    std::unique_ptr<Connection> second = ConnectFrom("127.0.0.4", JoinPort());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    mServer->Poll();
    EXPECT_FALSE(Greeted(*second));
    EXPECT_EQ(Join(*first), 3);
}

// Connections of one address that have not entered hold two places at most, a place being free or
// not: a third is closed unheard until one of them has had its time to answer (shorter against a
// newcomer of their own machine), and then takes the place of the one waiting longest; another
// machine's player takes the free place at once.
TEST_F(ServerNodeTest, ConnectionsOfOneAddressHoldTwoPlacesAtMost)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> own;
    for (int i = 0; i < 2; ++i) {
        platform::AdvanceClock(100);
        own.push_back(ConnectFrom("127.0.0.1", JoinPort()));
        ASSERT_NE(own.back(), nullptr);
        ASSERT_TRUE(Greeted(*own.back()));
    }
    std::unique_ptr<Connection> third = ConnectFrom("127.0.0.1", JoinPort());
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(Greeted(*third));
    EXPECT_TRUE(Logged("[NETWORKING] Refused a connection: its address holds 2 places of connections that have not "
                       "entered"));
    std::unique_ptr<Connection> other = ConnectFrom("127.0.0.2", JoinPort());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(Answer(*other), 0);

    // Against a newcomer of their own address they have a machine's answer time on that address's way.
    platform::AdvanceClock(ServerNode::kSameAddressAnswerMilliseconds - 100);
    third = ConnectFrom("127.0.0.1", JoinPort());
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(Greeted(*third));
    EXPECT_TRUE(Logged("NetworkID: 1 had not introduced itself and gave its place to a new connection"));
    EXPECT_TRUE(Unheard(*own[0]));
    EXPECT_EQ(own[1]->GetState(), NetSocket::kConnected);
    EXPECT_EQ(mServer->GetState(2), NetworkNode::kUserPendingInfo);
    EXPECT_EQ(mServer->GetState(3), NetworkNode::kUserPendingEntry);
}

// Silent sockets that come back the moment they are closed, by the host's time limit, once set aside
// or refused, never keep a player out: once they have had their time to answer he takes a place,
// joins and stays while they go round.
TEST_F(ServerNodeTest, SilentSocketsThatReconnectNeverKeepAPlayerOut)
{
    StartServer();
    const char* addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    std::vector<std::unique_ptr<Connection>> silent;
    for (const char* address : addresses)
        silent.push_back(ConnectFrom(address, JoinPort()));
    int reconnects = 0;
    std::unique_ptr<Connection> player;
    const auto step = [&] {
        mServer->Poll();
        mServer->Flush();
        for (size_t i = 0; i < silent.size(); ++i) {
            if (silent[i] != nullptr)
                silent[i]->Poll();
            if (silent[i] == nullptr || silent[i]->GetState() == NetSocket::kClosed) {
                silent[i] = ConnectFrom(addresses[i], JoinPort());
                ++reconnects;
            }
        }
        if (player != nullptr)
            player->Poll();
    };
    ASSERT_TRUE(PollUntil(step, [&] { return Waiting() == 3; }));
    // Their time runs out and they are back at once.
    platform::AdvanceClock(uint32_t(ServerNode::kIntroductionTimeout) * 1000);
    ASSERT_TRUE(PollUntil(step, [&] { return reconnects >= 3 && Waiting() == 3; }));

    platform::AdvanceClock(ServerNode::kAnswerMilliseconds);
    player = ConnectFrom("127.0.0.4", JoinPort());
    ASSERT_NE(player, nullptr);
    const auto hear = [&](uint16_t type, Received* heard) {
        return PollUntil(step, [&] {
            std::unique_ptr<ReceivedPacket> packet;
            if (!player->TakePacket(&packet) || packet->GetBuffer().GetLength() < 2)
                return player->GetState() == NetSocket::kClosed;
            const uint8_t* data = packet->GetBuffer().GetData();
            heard->type = uint16_t(data[0] | (data[1] << 8));
            heard->payload.assign(data + 2, data + packet->GetBuffer().GetLength());
            return heard->type == type;
        });
    };
    Received heard;
    ASSERT_TRUE(hear(1008, &heard));
    ASSERT_EQ(heard.type, 1008);
    SendOn(*player, 3001, JoinRequest());
    ASSERT_TRUE(hear(4002, &heard));
    ASSERT_EQ(heard.type, 4002);
    ASSERT_EQ(heard.payload.size(), 1u);
    const NetworkID id = NetworkID(heard.payload[0]);
    SendOn(*player, 3003, Text("Ann"));
    ASSERT_TRUE(PollUntil(step, [&] { return mServer->GetState(id) == NetworkNode::kUserConnected; }));
    // Each round the host's clock moves on by its time for leaving: the silent ones are closed by
    // their time limit, let go once set aside, or give their places to those that came back, and
    // two of them hold the places beside the player again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int before = reconnects;
        platform::AdvanceClock(uint32_t(ServerEndpoint::kLeavingSeconds) * 1000);
        ASSERT_TRUE(PollUntil(step, [&] { return reconnects > before && Waiting() == 2; }));
    }
    EXPECT_EQ(player->GetState(), NetSocket::kConnected);
    EXPECT_EQ(mServer->GetState(id), NetworkNode::kUserConnected);
}

// A flood of silent connections from one address, a tenth of a second apart: those that find its two
// places held by connections within their time are refused, the others take the place of the one
// waiting longest. Their lines share a bounded part of the log.
TEST_F(ServerNodeTest, AFloodOfSilentConnectionsLogsWithinItsBudget)
{
    StartServer();
    std::vector<std::unique_ptr<Connection>> flood;
    int greeted = 0;
    for (int i = 0; i < 150; ++i) {
        platform::AdvanceClock(100);
        flood.push_back(ConnectFrom("127.0.0.1", JoinPort()));
        ASSERT_NE(flood.back(), nullptr);
        greeted += Greeted(*flood.back()) ? 1 : 0;
    }
    // Each holds its place for a machine's answer time on its own address's way, then gives it up:
    // with the two places, two of every three get in and the third is refused.
    static_assert(ServerNode::kSameAddressAnswerMilliseconds == 300);
    EXPECT_GT(greeted, 90);
    EXPECT_LT(greeted, 110);
    size_t gaveWay = 0;
    size_t bytes = 0;
    for (const std::string& line : mLog) {
        const bool gave = line.find("gave its place to a new connection") != std::string::npos;
        gaveWay += gave ? 1 : 0;
        if (gave || line.find("Refused a connection: its address holds") != std::string::npos)
            bytes += line.size();
    }
    EXPECT_GT(gaveWay, 10u);
    EXPECT_LE(bytes, ServerNode::kMakeRoomLogBytes);
    EXPECT_TRUE(Logged("[LOG] Making room for new connections has logged too much"));
}

// Three connections that connect and close, then at once a player: the closed ones are let go
// before he is accepted, and he joins.
TEST_F(ServerNodeTest, APlayerJoinsAsOthersLeave)
{
    StartServer();
    for (int i = 0; i < 3; ++i) {
        const platform::SOCKET handle = nettest::ConnectLoopback(JoinPort());
        ASSERT_NE(handle, platform::INVALID_SOCKET);
        platform::closesocket(handle);
    }
    std::unique_ptr<Connection> player = ConnectFrom("127.0.0.1", JoinPort());
    ASSERT_NE(player, nullptr);
    ASSERT_NE(Join(*player), 0);
    EXPECT_EQ(static_cast<ServerGameEndpoint*>(mServer->GetHandler())->GetClientCount(), 1);
    // Let go as closed, not made to give way.
    EXPECT_FALSE(Logged("gave its place"));
}

TEST_F(ServerNodeTest, AClientJoinsWithoutPassword)
{
    StartServer();
    ConnectPeerClient();
    Received version;
    ASSERT_TRUE(AwaitPacket(1008, &version));
    EXPECT_EQ(version.payload, (std::vector<uint8_t>{1, 0, 'a', 1, 0, 'a'}));
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserPendingInfo);
    SendFromClient(3001, JoinRequest());
    Received accept;
    ASSERT_TRUE(AwaitPacket(4002, &accept));
    EXPECT_EQ(accept.payload, std::vector<uint8_t>{1});
    SendFromClient(3003, Text("Ann\x01"));
    Received phase;
    ASSERT_TRUE(AwaitPacket(12002, &phase));
    EXPECT_EQ(phase.payload, std::vector<uint8_t>{1});
    ASSERT_TRUE(AwaitPacket(6002));
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserConnected);
    // The player entered: 107 with the cleaned name.
    ASSERT_FALSE(mRouter->mSent.empty());
    bool entered = false;
    for (const SentMessage& sent : mRouter->mSent)
        if (sent.mSymbol == GameSymbol::kAddPlayer && sent.mArg1.GetValueWord() == 1) {
            entered = true;
            ASSERT_NE(sent.mArg2.GetString(), nullptr);
            EXPECT_EQ(*sent.mArg2.GetString(), String("Ann"));
        }
    EXPECT_TRUE(entered);
}

// A player's name reaches the host's lines of his entry and his leaving escaped: it cannot end the
// line, forge another or turn the text around.
TEST_F(ServerNodeTest, APlayersNameCannotForgeALineOfTheLog)
{
    StartServer();
    auto* handler = static_cast<ServerGameEndpoint*>(mServer->GetHandler());
    // What the name cleaning keeps: line and direction marks of UTF-8, and the bytes of no character.
    const String name("Eve\xC2\x85[NETWORKING] NetworkID: 2 left the game (\"Bob\")\xE2\x80\xAE\x9B");
    const std::string shown = "Eve\\u0085[NETWORKING] NetworkID: 2 left the game (\"Bob\")\\u202E\\x9B";
    handler->OnPlayerEntered(1, &name);
    Rules().AddPlayer(1, name);
    handler->OnPlayerLeft(1);
    EXPECT_TRUE(Logged("[NETWORKING] NetworkID: 1 entered the game as \"" + shown + "\"\n"));
    EXPECT_TRUE(Logged("[NETWORKING] NetworkID: 1 left the game (\"" + shown + "\")\n"));
}

// Each script of client steps ends in the host's last answer.
TEST_F(ServerNodeTest, VersionPasswordAndIllegalStepsEndInTheirAnswers)
{
    struct Step {
        uint16_t type;
        std::vector<uint8_t> payload;
    };
    struct Case {
        const char* name;
        bool password;
        std::vector<uint8_t> oldest;
        std::vector<Step> steps;
        uint16_t lastType;
        std::vector<uint8_t> lastPayload;
    };
    const Case cases[] = {
        {"asked", true, kVersion100a, {{3001, JoinRequest()}}, 4001, {}},
        {"wrong", true, kVersion100a, {{3001, JoinRequest()}, {3002, Text("PW")}}, 4003, {4}},
        {"right", true, kVersion100a, {{3001, JoinRequest()}, {3002, Text("pw")}}, 4002, {1}},
        {"too old", false, {1, 0, 'b'}, {{3001, JoinRequest()}}, 4003, {2}},
        {"same", false, kVersion100a, {{3001, JoinRequest()}}, 4002, {1}},
        {"bad kind", false, kVersion100a, {{3001, {6, 1, 0, 'a'}}}, 4003, {2}},
        {"entry first", false, kVersion100a, {{3003, Text("Ann")}}, 4003, {0}},
        {"password unasked", false, kVersion100a, {{3002, Text("pw")}}, 4003, {0}},
        {"password after accept", false, kVersion100a, {{3001, JoinRequest()}, {3002, Text("pw")}}, 4003, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules().mPasswordRequired = c.password ? 1 : 0;
        Rules().mPassword = "pw";
        Rules().mOldestVersion = NetVersion(c.oldest[0], c.oldest[1], c.oldest[2]);
        StartServer();
        ConnectPeerClient();
        ASSERT_TRUE(AwaitPacket(1008));
        ReceivedPackets().clear();
        // One connection keeps the order: the host answers each step in turn.
        for (const Step& step : c.steps)
            SendFromClient(step.type, step.payload);
        Received last;
        ASSERT_TRUE(AwaitPacket(c.lastType, &last));
        EXPECT_EQ(last.payload, c.lastPayload);
        mPeerClient.reset();
        gGameApp.mBattle.mNetworkNode.reset();
        ReceivedPackets().clear();
    }
    // The password never reaches the log.
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("PW"), std::string::npos) << line;
}

TEST_F(ServerNodeTest, WrongPasswordsCloseTheAddressForAMinute)
{
    Rules().mPasswordRequired = 1;
    Rules().mPassword = "pw";
    StartServer();
    for (int attempt = 0; attempt < ServerNode::kPasswordTries; ++attempt) {
        SCOPED_TRACE(attempt);
        ConnectPeerClient();
        SendFromClient(3001, JoinRequest());
        ASSERT_TRUE(AwaitPacket(4001));
        SendFromClient(3002, Text("guess"));
        ASSERT_TRUE(AwaitPacket(4003));
        mPeerClient.reset();
        ASSERT_TRUE(AwaitState(1, NetworkNode::kUserUnconnected));
        ReceivedPackets().clear();
    }
    // Refused at once: the slot is freed and only the reason is sent.
    mPeerClient = std::make_unique<ClientEndpoint>(NetHost("127.0.0.1", 0), 0);
    for (uint16_t type : kKeptTypes)
        mPeerClient->RegisterMessage(type, Keep);
    ASSERT_TRUE(mPeerClient->Connect(nettest::Loopback(NetAddress::kTcpIp, JoinPort())));
    Received refused;
    ASSERT_TRUE(AwaitPacket(4003, &refused));
    EXPECT_EQ(refused.payload, std::vector<uint8_t>{4});
    ASSERT_EQ(ReceivedPackets().size(), 1u);
    EXPECT_EQ(static_cast<ServerGameEndpoint*>(mServer->GetHandler())->GetClientCount(), 0);
    EXPECT_TRUE(Logged("Refused a connection after too many wrong passwords"));
    mPeerClient.reset();
    platform::AdvanceClock(60 * 1000);
    ConnectPeerClient();
    EXPECT_TRUE(AwaitPacket(1008));
}

// The first second that times out, per state; one second before does not.
TEST_F(ServerNodeTest, UsersTimeOutInEachState)
{
    struct Case {
        int32_t state;
        int64_t seconds;
        const char* log;
    };
    const Case cases[] = {
        {NetworkNode::kUserPendingInfo, ServerNode::kIntroductionTimeout,
         "[NETWORKING] NetworkID: 1 had not introduced itself and its time ran out"},
        {NetworkNode::kUserPendingPassword, 91, "[NETWORKING] NetworkID: 1 timed out waiting for password validation"},
        {NetworkNode::kUserPendingEntry, 31, "[NETWORKING] NetworkID: 1 timed out in connection state 4"},
        {NetworkNode::kUserDisconnecting, 6, "[NETWORKING] NetworkID: 1 timed out during disconnection"},
        {NetworkNode::kUserRejecting, 6, "[NETWORKING] NetworkID: 1 timed out during disconnection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Rules().mPasswordRequired = c.state == NetworkNode::kUserPendingPassword ? 1 : 0;
        StartServer();
        ConnectPeerClient();
        ASSERT_TRUE(AwaitPacket(1008));
        if (c.state != NetworkNode::kUserPendingInfo && c.state != NetworkNode::kUserRejecting) {
            SendFromClient(3001, JoinRequest());
            const int32_t after = c.state == NetworkNode::kUserPendingPassword ? NetworkNode::kUserPendingPassword
                                                                               : NetworkNode::kUserPendingEntry;
            ASSERT_TRUE(AwaitState(1, after));
        }
        if (c.state == NetworkNode::kUserDisconnecting) {
            SendFromClient(3003, Text("Ann"));
            ASSERT_TRUE(AwaitState(1, NetworkNode::kUserConnected));
        }
        if (c.state >= NetworkNode::kUserDisconnecting)
            mServer->Disconnect(1, 6);
        ASSERT_EQ(mServer->GetState(1), c.state);
        mLog.clear();
        platform::AdvanceClock(uint32_t(c.seconds - 1) * 1000);
        mServer->Poll();
        EXPECT_EQ(mServer->GetState(1), c.state);
        EXPECT_FALSE(Logged("timed out"));
        platform::AdvanceClock(1000);
        mServer->Poll();
        EXPECT_TRUE(Logged(c.log));
        EXPECT_NE(mServer->GetState(1), c.state);
        mPeerClient.reset();
        gGameApp.mBattle.mNetworkNode.reset();
        ReceivedPackets().clear();
    }
}

TEST_F(ServerNodeTest, AnIllegalChangeKeepsTheStateRestartsItsTimeAndDisconnects)
{
    StartServer();
    // The host's own user: the state stays, its time stamp moves, no disconnect applies.
    platform::AdvanceClock(7000);
    mServer->SetConnectionState(0, NetworkNode::kUserPendingInfo, MessageArg());
    EXPECT_EQ(mServer->GetState(0), NetworkNode::kUserUnconnected);
    EXPECT_EQ(mServer->GetStateTime(0), platform::time(nullptr));
    EXPECT_TRUE(Logged("[NETWORKING] Illegal connection state change from 0 to kUserPendingInfo on "
                       "port NetworkID: 0"));
    // A client: logged, then refused with reason 0.
    ConnectPeerClient();
    ASSERT_TRUE(AwaitPacket(1008));
    MessageArg id;
    id.SetNetworkId(1);
    mServer->SetConnectionState(1, NetworkNode::kUserConnected, id);
    EXPECT_TRUE(Logged("[NETWORKING] Illegal connection state change from 2 to kUserConnected on port NetworkID: 1"));
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserRejecting);
    Received refused;
    ASSERT_TRUE(AwaitPacket(4003, &refused));
    EXPECT_EQ(refused.payload, std::vector<uint8_t>{0});
}

TEST_F(ServerNodeTest, NamesFollowTheConnectionState)
{
    StartServer();
    auto* handler = static_cast<ServerGameEndpoint*>(mServer->GetHandler());
    EXPECT_EQ(handler->GetClientName(1), String("[DISCONNECTING/UNCONNECTED]"));
    Rules().mPasswordRequired = 1;
    ConnectPeerClient();
    SendFromClient(3001, JoinRequest());
    ASSERT_TRUE(AwaitState(1, NetworkNode::kUserPendingPassword));
    EXPECT_EQ(handler->GetClientName(1), String("[CONNECTING]"));
    mPeerClient.reset();
    // The connection is gone (state 7, then 0 at once).
    ASSERT_TRUE(AwaitState(1, NetworkNode::kUserUnconnected));
    EXPECT_EQ(handler->GetClientName(1), String("[DISCONNECTING/UNCONNECTED]"));
}

TEST_F(ServerNodeTest, AnEntryOutsideTheSetUpIsRefusedWithReason5)
{
    StartServer();
    ConnectPeerClient();
    SendFromClient(3001, JoinRequest());
    ASSERT_TRUE(AwaitPacket(4002));
    mServer->SetPhase(2);
    ASSERT_EQ(mServer->GetPhase(), 2);
    SendFromClient(3003, Text("Late"));
    Received refused;
    ASSERT_TRUE(AwaitPacket(4003, &refused));
    EXPECT_EQ(refused.payload, std::vector<uint8_t>{5});
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserRejecting);
    EXPECT_EQ(mRouter->Count(GameSymbol::kAddPlayer), 1); // only the host's own entry from Start
}

// The briefing set takes the players over from the set-up and tells each its phase.
TEST_F(ServerNodeTest, PlayersAreBroughtUpToTheBriefing)
{
    StartServer();
    ConnectPeerClient();
    SendFromClient(3001, JoinRequest());
    SendFromClient(3003, Text("Ann"));
    ASSERT_TRUE(AwaitState(1, NetworkNode::kUserConnected));
    ReceivedPackets().clear();
    mServer->SetPhase(2);
    Received phase;
    ASSERT_TRUE(AwaitPacket(12002, &phase));
    EXPECT_EQ(phase.payload, std::vector<uint8_t>{2});
    EXPECT_EQ(mServer->GetState(1), NetworkNode::kUserConnected);
    EXPECT_EQ(mScreens->mLastSwitch, ScreenManager::kMPGameInfo); // after the briefing's load
}

TEST_F(ServerNodeTest, ALatePlayerGetsTheSetUpReplayedInOrder)
{
    Rules().AddPlayer(0, String("Host"));
    Rules().mNetworkOptionA = 1;
    Rules().mNetworkOptionB = 1;
    Rules().mNetworkOptionValue = 300;
    Rules().mTimeLimitOn = 1;
    Rules().mTimeLimit = 900.0f;
    Rules().AssignSide(2, 0);
    StartServer();
    ConnectPeerClient();
    SendFromClient(3001, JoinRequest());
    ASSERT_TRUE(AwaitPacket(4002));
    Rules().AddPlayer(1, String("Ann")); // as the host's 107 would
    mRouter->mSent.clear();
    // Delivered here, the replayed 107s renew the player records while the replay reads them.
    mRouter->mDeliver = true;
    SendFromClient(3003, Text("Ann"));
    ASSERT_TRUE(AwaitPacket(6002));
    const std::vector<int32_t> expected{107, 107, 111, 107, 111, 113, 114, 115, 109, 116, 109, 116, 109, 116, 109, 116};
    EXPECT_EQ(mRouter->Symbols(), expected);
    for (size_t i = 1; i < mRouter->mSent.size(); ++i) {
        const SentMessage& sent = mRouter->mSent[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sent.mTargetKind, Router::kTargetNetworkId);
        EXPECT_EQ(sent.mTarget.GetValueWord(), 1u);
        if (sent.mSymbol == GameSymbol::kAssignSide || sent.mSymbol == GameSymbol::kMissionStatus) {
            EXPECT_EQ(sent.mArg1.GetTag(), MessageArg::kNetworkId);
            EXPECT_EQ(sent.mArg2.GetTag(), MessageArg::kInt);
        }
    }
    // Side 2 belongs to the host (0); side 1 to no one (250).
    EXPECT_EQ(mRouter->mSent[8].mArg1.GetValueWord(), 250u);
    EXPECT_EQ(mRouter->mSent[10].mArg1.GetValueWord(), 0u);
    EXPECT_EQ(mRouter->mSent[10].mArg2.GetInt(), 2);
    EXPECT_EQ(mRouter->mSent[6].mArg2.GetUnsigned(), 300u);
    EXPECT_EQ(mRouter->mSent[7].mArg2.GetUnsigned(), 900u);
}

// Counts the flushes between the router's messages.
class FlushMarkingServer : public ServerNode {
public:
    FlushMarkingServer(SilentRouter* router) : ServerNode("127.0.0.1", true), mRouter(router) {}
    void Flush() override
    {
        mMarks.push_back(int32_t(mRouter->mSent.size()));
        ServerNode::Flush();
    }
    SilentRouter* mRouter;
    std::vector<int32_t> mMarks;
};

TEST_F(ServerNodeTest, TheMissionLoadIsBroadcastInOrderWithItsFlushes)
{
    Rules().mWorldFileName = "m.KAZ";
    Rules().AddPlayer(0, String("Host"));
    Rules().AddPlayer(1, String("Ann"));
    auto node = std::make_unique<FlushMarkingServer>(mRouter);
    FlushMarkingServer* server = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    mServer = server;
    ASSERT_TRUE(server->Start());
    ConnectPeerClient();
    SendFromClient(3001, JoinRequest());
    SendFromClient(3003, Text("Ann"));
    ASSERT_TRUE(AwaitState(1, NetworkNode::kUserConnected));
    server->SetPhase(3);
    mRouter->mSent.clear();
    server->mMarks.clear();
    server->Poll(); // stage 1 moves on to the load
    EXPECT_EQ(mRouter->Symbols(),
              (std::vector<int32_t>{GameSymbol::kStartLoad, GameSymbol::kLoadObjects, GameSymbol::kLoadTerrain,
                                    GameSymbol::kLoadInterface, PlatoonSymbol::kCreateController,
                                    GameSymbol::kPreparePathfinding, PlatoonSymbol::kCreateVehicles,
                                    VehicleSymbol::kCreateWeapons, ForceSymbol::kStartController}));
    EXPECT_EQ(server->mMarks, (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(mRouter->mSent[8].mTargetKind, Router::kTargetForce);
    EXPECT_EQ(mRouter->mSent[8].mTarget.GetInt(), Router::kAllForces);
    EXPECT_EQ(*mRouter->mSent[0].mArg1.GetString(), String("m.KAZ"));
    EXPECT_EQ(server->GetGameMode(), 3);
    EXPECT_TRUE(server->IsWaitingForPlayers());
    EXPECT_EQ(server->GetAwaitedPlayers(), (std::set<int8_t>{1}));
    ASSERT_TRUE(AwaitPacket(10006));
    // The report settles the wait; then the battle starts for everyone.
    Rules().mExpectedDatestamp = Rules().mLoadedDatestamp = 77;
    mRouter->mSent.clear();
    SendFromClient(9004, {77, 0, 0, 0});
    ASSERT_TRUE(PollUntil([this] { PollBoth(); }, [&] { return !server->IsWaitingForPlayers(); }));
    EXPECT_EQ(mRouter->Symbols(), std::vector<int32_t>{GameSymbol::kStartBattle});
}

TEST_F(ServerNodeTest, AFailedLoadStepShutsTheNodeDown)
{
    Rules().mWorldFileName = "m.KAZ";
    StartServer();
    mRouter->mOnSend = [this](int32_t symbol) {
        if (symbol == GameSymbol::kLoadObjects)
            Rules().mLoadFailed = 1;
    };
    mServer->SetPhase(3);
    mRouter->mSent.clear();
    mServer->Poll();
    EXPECT_EQ(mRouter->Symbols(), (std::vector<int32_t>{GameSymbol::kStartLoad, GameSymbol::kLoadObjects}));
    EXPECT_TRUE(mServer->IsClosing());
    EXPECT_NE(mServer->GetGameMode(), 3);
}

TEST_F(ServerNodeTest, TheTimeLimitDefeatsUndecidedSidesOnce)
{
    Rules().SetForceCount(3);
    for (int side = 1; side <= 3; ++side)
        Rules().CreateForce(side, side == 3 ? 2 : 1, String("Side"), false);
    Rules().GetForce(3)->mOutcome = Force::kWon;
    Rules().mTimeLimitOn = 1;
    Rules().mTimeLimit = 10.0f;
    gGameApp.mBattle.mClock = std::make_unique<Clock>();
    gGameApp.mBattle.mClock->SetGameTime(11.0f);
    StartServer();
    mServer->SetPhase(3);
    mServer->EnterGame(4);
    mRouter->mSent.clear();
    for (int frame = 0; frame < 3; ++frame)
        mServer->Poll();
    gGameApp.mBattle.mClock.reset();
    ASSERT_EQ(mRouter->Symbols(), (std::vector<int32_t>{ForceSymbol::kOutcome, ForceSymbol::kOutcome}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mRouter->mSent[i].mTargetKind, Router::kTargetForce);
        EXPECT_EQ(mRouter->mSent[i].mTarget.GetInt(), int32_t(i + 1));
        EXPECT_EQ(mRouter->mSent[i].mArg1.GetInt(), Force::kLost);
    }
}

// The four sides of a mission as its load makes them: each a force (the computer's when no machine
// plays it) with a platoon of two tanks. The tanks, in side order.
std::vector<const Tracked*> MakeSides(RulesEngine& rules)
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    rules.SetForceCount(4);
    std::vector<const Tracked*> vehicles;
    for (int side = 1; side <= 4; ++side) {
        rules.CreateForce(side, side % 2 + 1, String("Side"), rules.GetSideMachine(side) == RulesEngine::kNoMachine);
        auto* platoon = new Unit;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = side;
        platoon->Register();
        for (int member = 0; member < 2; ++member) {
            auto* tank = new Tracked;
            tank->mId = objects.NextObjectId(false);
            tank->mOwner = side;
            tank->Register();
            EXPECT_TRUE(platoon->AddVehicle(tank->mId));
            vehicles.push_back(tank);
        }
        rules.GetForce(side)->AddPlatoon(platoon->mId);
    }
    return vehicles;
}

// A side no player holds is the computer's, and its platoons fight the battle: the battle's start
// leaves every side's vehicles standing, whichever sides the players hold (the first one too).
TEST_F(ServerNodeTest, TheBattlesStartLeavesTheComputersSidesStanding)
{
    // The machine that plays each side, -6 none.
    constexpr int kNone = RulesEngine::kNoMachine;
    const std::array<int, 4> seatings[] = {{0, kNone, kNone, kNone}, {kNone, 0, 1, kNone}, {kNone, kNone, kNone, 0}};
    for (const std::array<int, 4>& seating : seatings) {
        SCOPED_TRACE(::testing::PrintToString(seating));
        for (int side = 1; side <= 4; ++side)
            Rules().AssignSide(side, seating[size_t(side - 1)]);
        const std::vector<const Tracked*> vehicles = MakeSides(Rules());
        StartServer();
        // Delivered as on a real host: a damage message would wreck the vehicle here.
        mRouter->mDeliver = true;
        mRouter->mSent.clear();
        mServer->SetPhase(3);
        mServer->EnterGame(4);
        for (int frame = 0; frame < 3; ++frame)
            mServer->Poll();
        EXPECT_EQ(mRouter->Count(ObjectSymbol::kDamage), 0);
        for (const Tracked* tank : vehicles)
            EXPECT_EQ(tank->mDamageState, PhysicalObject::kIntact) << "#" << tank->mId << " of side " << tank->mOwner;
        // A player who leaves the battle leaves his sides as wrecks (the leave frees them as it is
        // delivered), and only his: the computer's and the other player's stand.
        Rules().AddPlayer(0, String("Host"));
        Rules().AddPlayer(1, String("Guest"));
        static_cast<ServerGameEndpoint*>(mServer->GetHandler())->OnPlayerLeft(1);
        for (const Tracked* tank : vehicles) {
            const bool his = seating[size_t(tank->mOwner - 1)] == 1;
            EXPECT_EQ(tank->mDamageState == PhysicalObject::kIntact, !his)
                << "#" << tank->mId << " of side " << tank->mOwner << " after the guest left";
        }
        EXPECT_EQ(mRouter->Count(ObjectSymbol::kDamage), 2 * int(std::count(seating.begin(), seating.end(), 1)));
        mRouter->mDeliver = false;
        gGameApp.mBattle.mNetworkNode.reset();
        mServer = nullptr;
        gGameApp.mBattle.mObjectManager.reset();
    }
}

// A player who leaves once the set-up is over leaves a side that no machine plays: the computer was
// not given it, and his own game is gone. Wherever he left (in the briefing, as the battle is
// entered, while the host waits for the players' loads, or in the battle), his side's vehicles are
// wrecks once the battle runs, on the host and, through the router, on every player's game. One who
// leaves in the set-up leaves his side to the computer, which plays it; the host's, the other
// player's and the computer's sides stand.
TEST_F(ServerNodeTest, APlayerWhoLeavesAfterTheSetUpLeavesHisSideAsWrecks)
{
    enum Moment { kInSetUp, kInBriefing, kEntering, kWaiting, kInBattle };
    const std::pair<Moment, const char*> moments[] = {{kInSetUp, "in the set-up"},
                                                      {kInBriefing, "in the briefing"},
                                                      {kEntering, "as the battle is entered"},
                                                      {kWaiting, "while the host waits for the loads"},
                                                      {kInBattle, "in the battle"}};
    for (const auto& [moment, name] : moments) {
        SCOPED_TRACE(name);
        Rules().SetGameType(RulesEngine::kMultiplayer, true);
        // The host plays side 1, the leaving player side 2, another player side 3; side 4 is the
        // computer's.
        for (int8_t id = 0; id <= 2; ++id) {
            Rules().AddPlayer(id, String("Player"));
            Rules().AssignSide(id + 1, id);
        }
        StartServer();
        // Delivered as on a real host: the leave frees his side, a damage message wrecks here.
        mRouter->mDeliver = true;
        const auto leave = [&](Moment now) {
            if (now == moment)
                static_cast<ServerGameEndpoint*>(mServer->GetHandler())->OnPlayerLeft(1);
        };
        leave(kInSetUp);
        mServer->SetPhase(2);
        // The briefing's load makes the sides.
        const std::vector<const Tracked*> vehicles = MakeSides(Rules());
        leave(kInBriefing);
        mServer->SetPhase(3);
        leave(kEntering);
        mServer->EnterGame(3);
        leave(kWaiting);
        mRouter->mSent.clear();
        mServer->EnterGame(4);
        leave(kInBattle);
        EXPECT_EQ(Rules().GetSideMachine(2), RulesEngine::kNoMachine);
        const bool wrecked = moment != kInSetUp;
        std::vector<uint32_t> told;
        for (const SentMessage& sent : mRouter->mSent)
            if (sent.mSymbol == ObjectSymbol::kDamage && sent.mTargetKind == Router::kTargetObject)
                told.push_back(sent.mTarget.GetValueWord());
        std::vector<uint32_t> his;
        for (const Tracked* tank : vehicles) {
            const bool leavers = tank->mOwner == 2;
            EXPECT_EQ(tank->mDamageState == PhysicalObject::kDestroyed, leavers && wrecked)
                << "#" << tank->mId << " of side " << tank->mOwner;
            if (leavers && wrecked)
                his.push_back(tank->mId);
        }
        EXPECT_EQ(told, his) << "the players' games are told of the wrecks";
        mRouter->mDeliver = false;
        gGameApp.mBattle.mNetworkNode.reset();
        mServer = nullptr;
        gGameApp.mBattle.mObjectManager.reset();
    }
}

TEST_F(ServerNodeTest, PhasesOutsideTheTableAreRefused)
{
    StartServer();
    for (int32_t phase : {-1, -128, 4, 127, 1}) {
        SCOPED_TRACE(phase);
        EXPECT_TRUE(mServer->SetPhase(phase));
        EXPECT_EQ(mServer->GetPhase(), 1);
    }
    mServer->Shutdown();
    mServer->SetPhase(2);
    EXPECT_EQ(mServer->GetPhase(), 1);
}

// ---- The client ----

class ClientNodeTest : public NodeTest {};

TEST_F(ClientNodeTest, JoinsAndFollowsTheHostIntoTheSetUp)
{
    ClientNode* client = StartClient();
    EXPECT_EQ(client->GetPhase(), 0);
    SendFromServer(1008, {1, 0, 'a', 1, 0, 'a'});
    Received request;
    ASSERT_TRUE(AwaitPacket(3001, &request));
    EXPECT_EQ(request.payload, (std::vector<uint8_t>{7, 1, 0, 'a'}));
    EXPECT_EQ(client->GetState(-1), NetworkNode::kUserPendingEntry);
    SendFromServer(4001, {});
    ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserPendingPassword));
    EXPECT_EQ(mRouter->Count(GameSymbol::kPasswordPrompt), 1);
    // The password screen sends it and moves the state on.
    client->SetConnectionState(-1, NetworkNode::kUserPendingEntry, MessageArg());
    SendFromServer(4002, {2});
    Received entry;
    ASSERT_TRUE(AwaitPacket(3003, &entry));
    EXPECT_EQ(entry.payload, Text("Ann"));
    EXPECT_EQ(client->GetState(-1), NetworkNode::kUserConnected);
    EXPECT_EQ(Rules().mLocalNetworkId, 2);
    SendFromServer(12002, {1});
    ASSERT_TRUE(PollUntil([this] { PollBoth(); }, [client] { return client->GetPhase() == 1; }));
    EXPECT_EQ(mScreens->mLastSwitch, ScreenManager::kMultiplayerClient);
}

// The host speaks first, at once: its version may come in with the completed connect.
TEST_F(ClientNodeTest, AVersionThatArrivesWithTheConnectIsAnswered)
{
    mPeerServer = std::make_unique<ServerEndpoint>(NetHost("127.0.0.1", 0), 0);
    for (uint16_t type : kKeptTypes)
        mPeerServer->RegisterMessage(type, Keep);
    ASSERT_TRUE(mPeerServer->Listen(nettest::Loopback(NetAddress::kTcpIp, 0)));
    mPeerServer->OpenListeningPort();
    Rules().mIsServer = 0;
    auto node = std::make_unique<ClientNode>("127.0.0.1", false);
    ClientNode* client = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    ASSERT_TRUE(client->Connect(
        nettest::Loopback(NetAddress::kTcpIp, mPeerServer->GetListeningPort()->GetLocalAddress().GetPort())));
    ASSERT_TRUE(PollUntil([this] { mPeerServer->Poll(); }, [this] { return mPeerServer->GetClientCount() == 1; }));
    SendFromServer(1008, {1, 0, 'a', 1, 0, 'a'});
    ASSERT_TRUE(AwaitPacket(3001));
    EXPECT_EQ(client->GetState(-1), NetworkNode::kUserPendingEntry);
}

TEST_F(ClientNodeTest, VersionsDecideWhoIsTooOld)
{
    struct Case {
        std::vector<uint8_t> server;
        int32_t reason;
    };
    const Case cases[] = {
        {{1, 0, 'a', 1, 0, 'b'}, 2}, // we are older than the host accepts
        {{0, 9, 'z', 0, 9, 'a'}, 3}, // the host is older than we accept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Rules().mOldestVersion = NetVersion(1, 0, 'a');
        ClientNode* client = StartClient();
        mRouter->mSent.clear();
        SendFromServer(1008, c.server);
        ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserUnconnected));
        EXPECT_EQ(mRouter->Symbols(), std::vector<int32_t>{GameSymbol::kFatalError});
        EXPECT_EQ(mRouter->mSent[0].mArg1.GetInt(), c.reason);
        EXPECT_FALSE(client->IsActive());
        gGameApp.mBattle.mNetworkNode.reset();
        mPeerServer.reset();
    }
}

// The host's answers that end the join, and what the player is told (symbol 95).
TEST_F(ClientNodeTest, BadAnswersEndTheJoinWithAKnownReason)
{
    struct Case {
        uint16_t type;
        std::vector<uint8_t> payload;
        int32_t notice;
    };
    const Case cases[] = {
        {4003, {4}, 4}, {4003, {8}, 8},    {4003, {9}, 0},  {4003, {10}, 0},     {4003, {0xC8}, 0},
        {4002, {0}, 2}, {4002, {0xFA}, 2}, {4002, {32}, 2}, {12002, {0xFF}, -1}, // refused as a message: nothing
                                                                                 // happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.payload[0]);
        ClientNode* client = StartClient();
        SendFromServer(1008, {1, 0, 'a', 1, 0, 'a'});
        ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserPendingEntry));
        mRouter->mSent.clear();
        SendFromServer(c.type, c.payload);
        if (c.notice < 0) {
            for (int i = 0; i < 200; ++i)
                PollBoth();
            EXPECT_EQ(client->GetState(-1), NetworkNode::kUserPendingEntry);
            EXPECT_EQ(client->GetPhase(), 0);
        } else {
            ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserUnconnected));
            EXPECT_EQ(mRouter->Symbols(), std::vector<int32_t>{GameSymbol::kFatalError});
            EXPECT_EQ(mRouter->mSent[0].mArg1.GetInt(), c.notice);
            EXPECT_EQ(mRouter->mSent[0].mTarget.GetValueWord(), uint32_t(uint8_t(kLocalMachineId)));
        }
        gGameApp.mBattle.mNetworkNode.reset();
        mPeerServer.reset();
    }
}

// A host that turns the connection away before any version tells the player why.
TEST_F(ClientNodeTest, ARefusalAtTheDoorIsShown)
{
    ClientNode* client = StartClient();
    mRouter->mSent.clear();
    SendFromServer(4003, {0});
    ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserUnconnected));
    EXPECT_EQ(mRouter->Symbols(), std::vector<int32_t>{GameSymbol::kFatalError});
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetInt(), 0);
    EXPECT_FALSE(client->IsActive());
}

TEST_F(ClientNodeTest, TheClientTimesOutInEachState)
{
    struct Case {
        int32_t state;
        int64_t seconds;
        const char* log;
    };
    const Case cases[] = {
        {NetworkNode::kUserPendingVersion, 31, "[NETWORKING] Timed out in connection state 1"},
        {NetworkNode::kUserPendingEntry, 31, "[NETWORKING] Timed out in connection state 4"},
        {NetworkNode::kUserPendingPassword, 91, "[NETWORKING] Timed out waiting for password validation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ClientNode* client = StartClient();
        if (c.state != NetworkNode::kUserPendingVersion) {
            SendFromServer(1008, {1, 0, 'a', 1, 0, 'a'});
            ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserPendingEntry));
        }
        if (c.state == NetworkNode::kUserPendingPassword) {
            SendFromServer(4001, {});
            ASSERT_TRUE(AwaitState(-1, NetworkNode::kUserPendingPassword));
        }
        mLog.clear();
        platform::AdvanceClock(uint32_t(c.seconds - 1) * 1000);
        client->Poll();
        EXPECT_EQ(client->GetState(-1), c.state);
        EXPECT_FALSE(Logged("Timed out"));
        platform::AdvanceClock(1000);
        client->Poll();
        EXPECT_TRUE(Logged(c.log));
        EXPECT_EQ(client->GetState(-1), NetworkNode::kUserUnconnected);
        gGameApp.mBattle.mNetworkNode.reset();
        mPeerServer.reset();
    }
}

TEST_F(ClientNodeTest, GameModesChooseTheKindsTaken)
{
    ClientNode client("127.0.0.1", false);
    NetEndpoint* inGame = client.GetPhaseHandler3();
    struct Case {
        int32_t mode;
        std::vector<uint16_t> taken;
        std::vector<uint16_t> dropped;
    };
    const Case cases[] = {
        {2, {10001, 10002, 10006, 12001}, {10003, 10007}},
        {4, {10002, 12001}, {10001, 10006, 10003}},
        {5, {10003, 12001}, {10001, 10002}},
        {0, {12001, 12002}, {10001, 10002, 10003, 10006}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        client.EnterGame(c.mode);
        EXPECT_EQ(client.GetGameMode(), c.mode);
        for (uint16_t type : c.taken)
            EXPECT_EQ(inGame->GetRegistry().count(type), 1u) << type;
        for (uint16_t type : c.dropped)
            EXPECT_EQ(inGame->GetRegistry().count(type), 0u) << type;
    }
}

} // namespace
} // namespace nodetest
