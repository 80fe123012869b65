// The network routers' costs: the host's platoon fan-out frame to three loopback players, one
// detailed platoon state encoded and decoded, and the traffic of a simulated minute of battle.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "LoopbackPlayers.h"
#include "app/GameApp.h"
#include "core/Clock.h"
#include "core/GameSettings.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "multiplayer/StateMessages.h"
#include "net/ClientEndpoint.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"
#include "battle/RunningBattle.h"

namespace {

constexpr int kPlatoons = 34;
constexpr int kVehicles = 5;
constexpr int kHostSide = 4;

// Lets a benchmark pick which platoons are due a full state.
class BenchServerRouter : public ServerRouter {
public:
    // The platoon's last full state is dated long enough ago that its next state is full, as a
    // platoon's is every few seconds in a game (its record is kept, not made again).
    void MakeFullUpdateDue(ObjectId id) { mLastFullUpdate[id] = GameTime() - 2.0f * kFullUpdateInterval; }
    // A vehicle of the platoon changed: its state is due at once.
    void Touch(ObjectId platoon)
    {
        DeliverMessage(kTargetObject, MessageArg(uint32_t(platoon * 10 + 1)), VehicleSymbol::kGoal,
                       MessageArg().SetVector2(Vector2(100.0f, 100.0f)), MessageArg());
    }
};

// A world of 34 host platoons of five moving vehicles; the host plays side 4.
BenchServerRouter* MakeWorld()
{
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
    gGameApp.mBattle.mRulesEngine->mLocalNetworkId = 0;
    gGameApp.mBattle.mRulesEngine->mLocalForce = kHostSide;
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    // Flat ground at 5.
    gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    gGameApp.mBattle.mTerrain->SetBareGround({.base = 5.0f});
    gGameApp.mBattle.mClock = std::make_unique<Clock>();
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    auto router = std::make_unique<BenchServerRouter>();
    BenchServerRouter* made = router.get();
    gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
    for (int p = 0; p < kPlatoons; ++p) {
        auto* platoon = new Unit;
        platoon->mId = ObjectId(100 + p);
        platoon->mOwner = kHostSide;
        platoon->mPosition = Vector3(1000.0f + 50.0f * float(p), 2000.0f, 5.0f);
        platoon->Register();
        for (int slot = 0; slot < kVehicles; ++slot) {
            auto* vehicle = new Actor;
            vehicle->mId = platoon->mId * 10 + ObjectId(slot) + 1;
            vehicle->mOwner = kHostSide;
            vehicle->mUnitId = platoon->mId;
            vehicle->mPosition = platoon->mPosition + Vector3(float(slot) * 8.0f, 3.0f, 0.0f);
            vehicle->mVelocity = Vector3(4.0f, 0.5f, 0.0f);
            vehicle->Register();
            platoon->mVehicles[size_t(slot)] = vehicle->mId;
        }
        platoon->mVehicleCount = kVehicles;
    }
    return made;
}

void DropWorld()
{
    gGameApp.mBattle.mNetworkNode.reset();
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mClock.reset();
    gGameApp.mBattle.mTerrain.reset();
    gGameApp.mSettings.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}

// Schedules one frame's states: 14 platoons in turn, the first two of them due a full state. The
// frames are a thirtieth of a second of game time apart: the host sends a round of states in each.
void ScheduleFrame(BenchServerRouter& router, int frame)
{
    gGameApp.mBattle.mClock->SetGameTime(float(frame) / 30.0f);
    for (int i = 0; i < ServerRouter::kPartialUpdatesPerFrame + 2; ++i) {
        const ObjectId platoon = ObjectId(100 + (frame * 14 + i) % kPlatoons);
        if (i < 2)
            router.MakeFullUpdateDue(platoon);
        router.Touch(platoon);
    }
}

// With `timeFlush` false the handler's Flush (the socket calls) runs outside the timing: what is
// left is the router's own share of the frame.
void FanOut(benchmark::State& state, bool timeFlush)
{
    WinsockStartup();
    BenchServerRouter* router = MakeWorld();
    gGameApp.mSettings = std::make_unique<GameSettings>(std::filesystem::temp_directory_path().string().c_str());
    gGameApp.mSettings->mJoinPort = 0;
    gGameApp.mSettings->mAnnouncePort = 0;
    gGameApp.mSettings->mInfoPort = 0;
    auto node = std::make_unique<ServerNode>("127.0.0.1", false);
    ServerNode* server = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    if (!server->Start()) {
        state.SkipWithError("the host did not start");
        DropWorld();
        WinsockCleanup();
        return;
    }
    std::vector<std::unique_ptr<ClientEndpoint>> clients;
    const bool joined = JoinThreePlayers(*server, clients);
    for (int id = 0; id < 4; ++id)
        if (gGameApp.mBattle.mRulesEngine->GetPlayer(id) == nullptr)
            gGameApp.mBattle.mRulesEngine->AddPlayer(id, String("Bench"));
    gGameApp.mBattle.mRulesEngine->AssignSide(kHostSide, 0);
    if (!joined) {
        state.SkipWithError("the players did not enter");
    } else {
        int frame = 0;
        // Counted after the first frames, once the buffers kept between frames have grown.
        constexpr int kWarmFrames = 100;
        uint64_t allocations = 0;
        // ROUTER_BENCH_ALLOC_SITES=<file> writes the call stack of each allocation of the counted
        // frames there (see SetAllocationSites).
        const char* sitesFile = std::getenv("ROUTER_BENCH_ALLOC_SITES");
        const int sites = sitesFile != nullptr ? open(sitesFile, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
        for (auto _ : state) {
            state.PauseTiming();
            for (auto& client : clients)
                client->Poll(); // the players read what came, so the sockets never fill
            ScheduleFrame(*router, frame++);
            const uint64_t before = AllocationCount();
            if (frame > kWarmFrames)
                SetAllocationSites(sites);
            state.ResumeTiming();
            router->Update(0.0f);
            if (!timeFlush)
                state.PauseTiming();
            server->GetHandler()->Flush();
            if (!timeFlush)
                state.ResumeTiming();
            SetAllocationSites(-1);
            if (frame > kWarmFrames)
                allocations += AllocationCount() - before;
        }
        if (sites >= 0)
            close(sites);
        state.SetItemsProcessed(state.iterations());
        if (frame > kWarmFrames)
            state.counters["allocations_per_frame"] = double(allocations) / double(frame - kWarmFrames);
    }
    clients.clear();
    DropWorld();
    WinsockCleanup();
}
void BM_ServerRouterFanOut(benchmark::State& state)
{
    FanOut(state, true);
}
BENCHMARK(BM_ServerRouterFanOut)->Unit(benchmark::kMicrosecond);

void BM_ServerRouterFanOutWithoutFlush(benchmark::State& state)
{
    FanOut(state, false);
}
BENCHMARK(BM_ServerRouterFanOutWithoutFlush)->Unit(benchmark::kMicrosecond);

void BM_DetailedPlatoonStateEncodeDecode(benchmark::State& state)
{
    MakeWorld();
    const GameObject* platoon = gGameApp.mBattle.mObjectManager->FindObject(100);
    CommBuffer buffer;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        const PlatoonStateMessage message(kPlatoonStateToClient, platoon, true);
        message.Encode(&buffer);
        buffer.Rewind();
        const PlatoonStateMessage back(kServerId, &buffer);
        benchmark::DoNotOptimize(back.IsValid());
        allocations = AllocationCount() - before;
    }
    state.counters["bytes"] = buffer.GetLength();
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations());
    DropWorld();
}
BENCHMARK(BM_DetailedPlatoonStateEncodeDecode);

// A minute at 30 frames a second with every platoon changing each frame: what reaches one
// player, counted by encoded size (states and batches).
class CountingEndpoint : public NetEndpoint {
public:
    CountingEndpoint() : NetEndpoint(NetHost("127.0.0.1", 1), kLocalMachineId) {}
    void CloseQuietly() override {}
    void Poll() override {}
    bool IsOpen() override { return true; }
    void Flush() override {}
    NetEndpoint* HandOver(NetEndpoint*) override { return this; }
    bool Send(const NetMessage* message, NetworkID id) override { return Count(message, id); }
    bool SendToSet(const NetMessage* message, const NetworkIDSet& ids) override
    {
        for (NetworkID id : ids)
            Count(message, id);
        return true;
    }
    bool SendPreferUnreliable(const NetMessage* message, NetworkID id) override { return Count(message, id); }
    uint64_t mBytes[4] = {0, 0, 0, 0};

private:
    bool Count(const NetMessage* message, NetworkID id)
    {
        if (message == nullptr || !message->Encode(&mBuffer) || id < 0 || id > 3)
            return false;
        mBytes[id] += mBuffer.GetLength();
        return true;
    }
    CommBuffer mBuffer;
};

// A host whose phase handler only counts.
class CountingNode : public NetworkNode {
public:
    CountingNode() : NetworkNode("127.0.0.1", false) { mHandler = &mEndpoint; }
    bool IsActive() override { return true; }
    int32_t GetState(NetworkID) const override { return kUserConnected; }
    int64_t GetStateTime(NetworkID) const override { return 0; }
    NetEndpoint* GetPhaseHandler0() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler1() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler2() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler3() override { return &mEndpoint; }
    void SetConnectionState(NetworkID, int32_t, const MessageArg&) override {}
    void Disconnect(NetworkID, int32_t) override {}
    void EnterGame(int32_t) override {}
    int32_t GetGameMode() const override { return 4; }
    bool IsHost() const override { return true; }
    CountingEndpoint mEndpoint;
};

void BM_BattleMinuteTraffic(benchmark::State& state)
{
    BenchServerRouter* router = MakeWorld();
    for (int id = 0; id < 4; ++id)
        gGameApp.mBattle.mRulesEngine->AddPlayer(id, String("Bench"));
    gGameApp.mBattle.mRulesEngine->AssignSide(kHostSide, 0);
    auto node = std::make_unique<CountingNode>();
    CountingNode* counting = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    constexpr int kFrames = 60 * 30;
    uint64_t allocations = 0;
    uint64_t states = 0;
    for (auto _ : state) {
        for (uint64_t& bytes : counting->mEndpoint.mBytes)
            bytes = 0;
        const uint64_t before = AllocationCount();
        for (int frame = 0; frame < kFrames; ++frame) {
            gGameApp.mBattle.mClock->SetGameTime(float(frame) / 30.0f);
            for (int p = 0; p < kPlatoons; ++p)
                router->Touch(ObjectId(100 + p));
            router->Update(1.0f / 30.0f);
        }
        allocations = AllocationCount() - before;
        states = uint64_t(kFrames) * ServerRouter::kPartialUpdatesPerFrame;
    }
    state.counters["bytes_per_client_per_s"] = double(counting->mEndpoint.mBytes[1]) / 60.0;
    state.counters["allocations_per_state"] = double(allocations) / double(states);
    DropWorld();
}
BENCHMARK(BM_BattleMinuteTraffic)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
