// Shared set-up for the node tests: the session pieces a node reaches through the application,
// a recording router, and scripted peers that speak the raw kinds over loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "multiplayer/NetworkNode.h"
#include "net/ClientEndpoint.h"
#include "net/ServerEndpoint.h"
#include "screens/ScreenManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tests/support/TestFolder.h"
#include <functional>

namespace nodetest {

// A packet a scripted peer received: its type and its bytes after the type.
struct Received {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

inline std::vector<Received>& ReceivedPackets()
{
    static std::vector<Received> packets;
    return packets;
}

// Keeps every packet of its type, makes no message.
inline std::unique_ptr<NetMessage> Keep(NetworkID, std::unique_ptr<NetAddress>, CommBuffer* packet)
{
    Received received;
    const uint8_t* data = packet->GetData();
    if (packet->GetLength() >= 2) {
        received.type = uint16_t(data[0] | (data[1] << 8));
        received.payload.assign(data + 2, data + packet->GetLength());
    }
    ReceivedPackets().push_back(received);
    return nullptr;
}

// A bare message of any type with raw payload bytes, as a peer of another make would send it.
class RawMessage : public NetMessage {
public:
    RawMessage(uint16_t type, std::vector<uint8_t> payload) : NetMessage(type, kLocalMachineId), mPayload(payload) {}
    bool Encode(CommBuffer* buffer) const override
    {
        if (!WriteHeader(buffer))
            return false;
        for (uint8_t byte : mPayload)
            if (!buffer->WriteUInt8(byte))
                return false;
        return true;
    }
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<RawMessage>(*this); }
    void Execute(NetPort*) override {}
    std::vector<uint8_t> mPayload;
};

// The shell's screens are not loaded here: the switch the node asks for is what counts.
class RecordingScreens : public ScreenManager {
public:
    void SwitchTo(int id) override { mLastSwitch = id; }
    int mLastSwitch = -1;
};

// Keeps every router message and by default delivers none: the node's steps are what the tests
// look at.
class SilentRouter : public RecordingRouter {
public:
    bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                     const MessageArg& arg2) override
    {
        SentMessage kept;
        kept.mTargetKind = targetKind;
        kept.mTarget = target;
        kept.mSymbol = symbol;
        kept.mArg1 = arg1;
        kept.mArg2 = arg2;
        mSent.push_back(kept);
        if (mOnSend)
            mOnSend(symbol);
        if (mDeliver)
            Router::DeliverMessage(targetKind, target, symbol, arg1, arg2);
        return mDeliver;
    }
    std::function<void(int32_t)> mOnSend;
    // Set: the game-level handling runs too, as on a real host.
    bool mDeliver = false;
};

inline constexpr uint16_t kKeptTypes[] = {1008, 3001, 3002, 3003,  4001,  4002, 4003,
                                          6001, 6002, 9004, 10006, 12001, 12002};

class NodeTest : public nettest::NetTest {
protected:
    void SetUp() override
    {
        nettest::NetTest::SetUp();
        ReceivedPackets().clear();
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
        // Written back at the end: into a folder of the test's own, not the current one.
        mSettingsFolder = testsupport::FreshTestFolder("node");
        gGameApp.mSettings = std::make_unique<GameSettings>(mSettingsFolder.string().c_str());
        gGameApp.mSettings->mJoinPort = 0;
        gGameApp.mSettings->mAnnouncePort = 0;
        gGameApp.mSettings->mInfoPort = 0;
        gGameApp.mSettings->mPlayerName = "Ann";
        auto screens = std::make_unique<RecordingScreens>();
        mScreens = screens.get();
        gGameApp.mScreenManager = std::move(screens);
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto router = std::make_unique<SilentRouter>();
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
    }
    void TearDown() override
    {
        mPeerClient.reset();
        mPeerServer.reset();
        gGameApp.mBattle.mNetworkNode.reset();
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mScreenManager.reset();
        gGameApp.mSettings.reset();
        std::error_code ignored;
        std::filesystem::remove_all(mSettingsFolder, ignored);
        gGameApp.mBattle.mRulesEngine.reset();
        nettest::NetTest::TearDown();
    }

    RulesEngine& Rules() { return *gGameApp.mBattle.mRulesEngine; }

    std::filesystem::path mSettingsFolder;

    // ---- The host under test, with a scripted client ----

    ServerNode* StartServer()
    {
        Rules().mIsServer = 1;
        auto node = std::make_unique<ServerNode>("127.0.0.1", true);
        ServerNode* server = node.get();
        gGameApp.mBattle.mNetworkNode = std::move(node);
        EXPECT_TRUE(server->Start());
        mServer = server;
        return server;
    }
    uint16_t JoinPort()
    {
        auto* handler = static_cast<ServerEndpoint*>(mServer->GetHandler());
        return handler->GetListeningPort()->GetLocalAddress().GetPort();
    }
    // A raw client that keeps what it receives; it is in the server's slot 1 once this returns.
    void ConnectPeerClient()
    {
        mPeerClient = std::make_unique<ClientEndpoint>(NetHost("127.0.0.1", 0), 0);
        for (uint16_t type : kKeptTypes)
            mPeerClient->RegisterMessage(type, Keep);
        ASSERT_TRUE(mPeerClient->Connect(nettest::Loopback(NetAddress::kTcpIp, JoinPort())));
        ASSERT_TRUE(PollUntil([this] { PollBoth(); }, [this] { return mServer->GetState(1) != 0; }));
    }
    void SendFromClient(uint16_t type, std::vector<uint8_t> payload)
    {
        const RawMessage message(type, std::move(payload));
        ASSERT_TRUE(mPeerClient->Send(&message, kServerId));
        mPeerClient->Flush();
    }

    // ---- The client under test, with a scripted host ----

    ClientNode* StartClient()
    {
        mPeerServer = std::make_unique<ServerEndpoint>(NetHost("127.0.0.1", 0), 0);
        for (uint16_t type : kKeptTypes)
            mPeerServer->RegisterMessage(type, Keep);
        EXPECT_TRUE(mPeerServer->Listen(nettest::Loopback(NetAddress::kTcpIp, 0)));
        mPeerServer->OpenListeningPort();
        const uint16_t port = mPeerServer->GetListeningPort()->GetLocalAddress().GetPort();
        Rules().mIsServer = 0;
        auto node = std::make_unique<ClientNode>("127.0.0.1", false);
        ClientNode* client = node.get();
        gGameApp.mBattle.mNetworkNode = std::move(node);
        EXPECT_TRUE(client->Connect(nettest::Loopback(NetAddress::kTcpIp, port)));
        mClient = client;
        EXPECT_TRUE(PollUntil([this] { PollBoth(); }, [client] { return client->GetState(-1) == 1; }));
        return client;
    }
    void SendFromServer(uint16_t type, std::vector<uint8_t> payload)
    {
        const RawMessage message(type, std::move(payload));
        ASSERT_TRUE(mPeerServer->Send(&message, 1));
        mPeerServer->Flush();
    }

    void PollBoth()
    {
        if (gGameApp.mBattle.mNetworkNode != nullptr) {
            gGameApp.mBattle.mNetworkNode->Poll();
            gGameApp.mBattle.mNetworkNode->Flush();
        }
        if (mPeerClient != nullptr)
            mPeerClient->Poll();
        if (mPeerServer != nullptr)
            mPeerServer->Poll();
    }
    // Polls until the scripted peer has received a packet of that type.
    bool AwaitPacket(uint16_t type, Received* out = nullptr)
    {
        const bool found = PollUntil([this] { PollBoth(); },
                                     [&] {
                                         for (const Received& packet : ReceivedPackets())
                                             if (packet.type == type) {
                                                 if (out != nullptr)
                                                     *out = packet;
                                                 return true;
                                             }
                                         return false;
                                     });
        return found;
    }
    bool AwaitState(NetworkID user, int32_t state)
    {
        return PollUntil([this] { PollBoth(); },
                         [&] { return gGameApp.mBattle.mNetworkNode->GetState(user) == state; });
    }

    SilentRouter* mRouter = nullptr;
    RecordingScreens* mScreens = nullptr;
    ServerNode* mServer = nullptr;
    ClientNode* mClient = nullptr;
    std::unique_ptr<ClientEndpoint> mPeerClient;
    std::unique_ptr<ServerEndpoint> mPeerServer;
};

} // namespace nodetest
