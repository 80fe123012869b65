// The multiplayer protocol's costs: a routed message with a Vector3 argument encoded and decoded,
// and the host node's frame with three idle players connected over the loopback.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "LoopbackPlayers.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/RoutedMessage.h"
#include "net/ClientEndpoint.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"

namespace {

// Encoding and decoding go through one buffer that lives across iterations. The message is built
// inside the loop, so its construction counts in the time along with both conversions.
void BM_RoutedMessageVector3(benchmark::State& state)
{
    const Vector3 position(1200.5f, 8000.25f, 35.0f);
    MessageArg target(uint32_t(4711));
    // This argument is given the address of position, which is declared first and outside the
    // loop, so it outlives every message built from it.
    MessageArg where;
    where.SetVector3Ref(&position);
    CommBuffer buffer;
    for (auto _ : state) {
        const RoutedMessage message(kRoutedGameToServer, 0, target, 53, where, MessageArg(int32_t(2)));
        message.Encode(&buffer);
        // The decoded message is owned by this iteration, so freeing it is timed too.
        const std::unique_ptr<NetMessage> back = CreateGameMessage<RoutedMessage>(1, nullptr, &buffer);
        benchmark::DoNotOptimize(back->IsValid());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = buffer.GetLength();
}
BENCHMARK(BM_RoutedMessageVector3);

void BM_ServerNodePollThreeIdleClients(benchmark::State& state)
{
    WinsockStartup();
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
    // Written back at the end: into the temporary folder, not the current one.
    gGameApp.mSettings = std::make_unique<GameSettings>(std::filesystem::temp_directory_path().string().c_str());
    gGameApp.mSettings->mJoinPort = 0;
    gGameApp.mSettings->mAnnouncePort = 0;
    gGameApp.mSettings->mInfoPort = 0;
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
    auto node = std::make_unique<ServerNode>("127.0.0.1", false);
    // Ownership moves to the global battle below. This plain pointer stays usable until
    // mNetworkNode is reset.
    ServerNode* server = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    if (!server->Start()) {
        state.SkipWithError("the host did not start");
        return;
    }
    std::vector<std::unique_ptr<ClientEndpoint>> clients;
    // A failed join skips the timed loop but still falls through to the teardown below.
    if (!JoinThreePlayers(*server, clients)) {
        state.SkipWithError("the players did not enter");
    } else {
        // Only the host is polled: the loop makes no call on the client endpoints, which just stay
        // alive in clients.
        for (auto _ : state)
            server->Poll();
        state.SetItemsProcessed(state.iterations());
    }
    // The client ends go before the host node, and the node before the arbiter, settings and rules
    // engine that were set up ahead of it. Winsock is shut down last, once both ends are gone.
    clients.clear();
    gGameApp.mBattle.mNetworkNode.reset();
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mSettings.reset();
    gGameApp.mBattle.mRulesEngine.reset();
    WinsockCleanup();
}
BENCHMARK(BM_ServerNodePollThreeIdleClients);

} // namespace
