// The host's platoon states as three players receive them over the loopback: every byte each
// player gets over several frames is pinned, so the way the host fans them out cannot change
// what goes on the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "bench/LoopbackPlayers.h"
#include "core/Clock.h"
#include "core/GameSettings.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "net/ClientEndpoint.h"
#include "net/Connection.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Sockets.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestFolder.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// What one player received: packets in order, folded into a count, a length and a hash.
struct Received {
    int packets = 0;
    uint64_t bytes = 0;
    uint64_t hash = 14695981039346656037ull;

    void Add(const CommBuffer& packet)
    {
        ++packets;
        bytes += packet.GetLength();
        for (uint16_t i = 0; i < packet.GetLength(); ++i)
            hash = (hash ^ packet.GetData()[i]) * 1099511628211ull;
        // The packet's end, so that the same bytes split otherwise differ.
        hash = (hash ^ 0x1FFu) * 1099511628211ull;
    }
};

class HostFanOutTest : public ::testing::Test {
protected:
    static constexpr int kHostSide = 4;

    void SetUp() override
    {
        WinsockStartup();
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gTestGame.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
        gTestGame.mBattle.mRulesEngine->mLocalNetworkId = 0;
        gTestGame.mBattle.mRulesEngine->mLocalForce = kHostSide;
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        // Flat ground at 5.
        gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gTestGame.mBattle.mTerrain->SetBareGround({.base = 5.0f});
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto router = std::make_unique<ServerRouter>();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        // Written back at the end: into a folder of the test's own.
        mSettingsFolder = testsupport::FreshTestFolder("fanout");
        gTestGame.mSettings = std::make_unique<GameSettings>(mSettingsFolder.string().c_str());
        gTestGame.mSettings->mJoinPort = 0;
        gTestGame.mSettings->mAnnouncePort = 0;
        gTestGame.mSettings->mInfoPort = 0;
        auto node = std::make_unique<ServerNode>("127.0.0.1", false);
        mServer = node.get();
        gTestGame.mBattle.mNetworkNode = std::move(node);
    }

    void TearDown() override
    {
        mClients.clear();
        gTestGame.mBattle.mNetworkNode.reset();
        gTestGame.mBattle.mArbiter.reset();
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mClock.reset();
        gTestGame.mBattle.mTerrain.reset();
        gTestGame.mSettings.reset();
        std::error_code ignored;
        std::filesystem::remove_all(mSettingsFolder, ignored);
        gTestGame.mBattle.mRulesEngine.reset();
        WinsockCleanup();
        platform::UseManualClock(false);
    }

    // Platoons 100.. of five moving vehicles: the first `host` of the host's side, the rest of
    // side 1 (player 1), which player 1 is not sent.
    void MakePlatoons(int host, int total)
    {
        for (int p = 0; p < total; ++p) {
            auto* platoon = new Unit;
            platoon->mId = ObjectId(100 + p);
            platoon->mOwner = p < host ? kHostSide : 1;
            platoon->mPosition = Vector3(1000.0f + 50.0f * float(p), 2000.0f + 7.0f * float(p), 5.0f);
            platoon->Register();
            for (int slot = 0; slot < 5; ++slot) {
                auto* vehicle = new Actor;
                vehicle->mId = platoon->mId * 10 + ObjectId(slot) + 1;
                vehicle->mOwner = platoon->mOwner;
                vehicle->mUnitId = platoon->mId;
                vehicle->mPosition = platoon->mPosition + Vector3(float(slot) * 8.0f, 3.0f, 0.0f);
                vehicle->mVelocity = Vector3(4.0f, 0.5f * float(slot), 0.0f);
                vehicle->mCanFall = false;
                vehicle->Register();
                platoon->mVehicles[size_t(slot)] = vehicle->mId;
            }
            platoon->mVehicleCount = 5;
        }
    }

    // Hands the server's queued bytes to the sockets and reads what reached each player, until
    // nothing more comes.
    void Exchange(std::vector<Received>* received)
    {
        int quiet = 0;
        for (int round = 0; round < 100000 && quiet < 200; ++round) {
            mServer->GetHandler()->Flush();
            bool any = false;
            for (size_t i = 0; i < mClients.size(); ++i) {
                for (Connection* connection : {mClients[i]->GetReliable(), mClients[i]->GetUnreliable()}) {
                    if (connection == nullptr)
                        continue;
                    connection->Poll();
                    std::unique_ptr<ReceivedPacket> packet;
                    while (connection->TakePacket(&packet)) {
                        any = true;
                        if (received != nullptr)
                            (*received)[i].Add(packet->GetBuffer());
                    }
                }
            }
            quiet = any ? 0 : quiet + 1;
        }
    }

    // Three players in the game, the host playing side 4 and player 1 side 1, with the platoons
    // of MakePlatoons(12, 18); the frames then run on a driven clock.
    void StartGame()
    {
        ASSERT_TRUE(mServer->Start());
        ASSERT_TRUE(JoinThreePlayers(*mServer, mClients));
        // The join runs on the real clock; the frames on a driven one.
        platform::UseManualClock(true);
        platform::SetClock(100000);
        RulesEngine& rules = *gTestGame.mBattle.mRulesEngine;
        for (int id = 0; id < 4; ++id)
            if (rules.GetPlayer(id) == nullptr)
                rules.AddPlayer(id, String("Pinned"));
        rules.AssignSide(kHostSide, 0);
        rules.AssignSide(1, 1);
        MakePlatoons(12, 18);
        // What the joining left unread is not part of the pin.
        Exchange(nullptr);
    }

    // Frame `frame` 0.7 s after the one before: every platoon is due, some of them a full state.
    void ScheduleFrame(int frame)
    {
        platform::AdvanceClock(700);
        gTestGame.mBattle.mClock->SetGameTime(0.7f * float(frame + 1));
        for (int p = 0; p < 18; ++p) {
            const ObjectId platoon = ObjectId(100 + (frame * 5 + p) % 18);
            MessageArg goal;
            goal.SetVector2(Vector2(100.0f + float(p), 100.0f + float(frame)));
            mRouter->DeliverMessage(Router::kTargetObject, MessageArg(uint32_t(platoon * 10 + 1)), VehicleSymbol::kGoal,
                                    goal, MessageArg());
        }
    }

    ServerRouter* mRouter = nullptr;
    std::filesystem::path mSettingsFolder;
    ServerNode* mServer = nullptr;
    std::vector<std::unique_ptr<ClientEndpoint>> mClients;
};

TEST_F(HostFanOutTest, EachPlayerReceivesThePinnedBytes)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    std::vector<Received> received(3);
    for (int frame = 0; frame < 8; ++frame) {
        ScheduleFrame(frame);
        mRouter->Update(0.7f);
        Exchange(&received);
    }
    struct Pin {
        int packets;
        uint64_t bytes;
        uint64_t hash;
    };
    // Taken on the host that encoded every state once for each connection.
    const Pin pins[3] = {
        {26, 3990, 0xe8389919ff8ab9abull},
        {42, 6534, 0xa7bc71aa247243f7ull},
        {42, 6534, 0xa7bc71aa247243f7ull},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(received[i].packets, pins[i].packets);
        EXPECT_EQ(received[i].bytes, pins[i].bytes);
        EXPECT_EQ(received[i].hash, pins[i].hash);
    }
}

// Once every platoon has had its first full state and the buffers kept between frames have
// grown (the connections' spare packet buffers take a few waves of full states), the host's
// frame (the router's update, full states and batches, and the flush to the sockets) takes
// nothing from the heap.
TEST_F(HostFanOutTest, AFrameAfterWarmUpTakesNothingFromTheHeap)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "built without the allocation hooks";
    ASSERT_NO_FATAL_FAILURE(StartGame());
    constexpr int kWarmFrames = 30;
    constexpr int kFrames = 30;
    std::vector<Received> received(3);
    for (int frame = 0; frame < kWarmFrames + kFrames; ++frame) {
        ScheduleFrame(frame);
        long allocations = 0;
        {
            const AllocationCount count;
            mRouter->Update(0.7f);
            mServer->GetHandler()->Flush();
            allocations = count.Count();
        }
        if (frame >= kWarmFrames)
            EXPECT_EQ(allocations, 0) << "frame " << frame;
        Exchange(frame >= kWarmFrames ? &received : nullptr);
    }
    // Every full state is a packet of its own, besides each frame's batch.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(received[i].packets, kFrames) << "player " << i + 1;
}

} // namespace
