// Three players join a started host over the loopback and enter the game (state 5); the
// benchmarks of the host's frames run with them.
#pragma once

#include <memory>
#include <vector>

#include "world/GameServices.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "net/ClientEndpoint.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "session/RulesEngine.h"
#include "battle/RunningBattle.h"

// False when they did not all enter. They join one after another: the host refuses a second
// joining connection from an address while the first is still joining.
inline bool JoinThreePlayers(ServerNode& server, std::vector<std::unique_ptr<ClientEndpoint>>& clients)
{
    auto* handler = static_cast<ServerEndpoint*>(server.GetHandler());
    const uint16_t port = handler->GetListeningPort()->GetLocalAddress().GetPort();
    const JoinRequestMessage join(JoinRequestMessage::kClientKind, GameRules()->mVersion);
    const PlayerEntryMessage entry(String("Idle"));
    for (int i = 0; i < 3; ++i) {
        auto client = std::make_unique<ClientEndpoint>(NetHost("127.0.0.1", 0), 0);
        client->Connect(NetAddress(NetAddress::kTcpIp, "127.0.0.1", port));
        clients.push_back(std::move(client));
        const NetworkID id = NetworkID(i + 1);
        bool sent = false;
        for (int round = 0; round < 200000 && server.GetState(id) != NetworkNode::kUserConnected; ++round) {
            server.Poll();
            server.Flush();
            for (auto& each : clients)
                each->Poll();
            if (!sent && server.GetState(id) == NetworkNode::kUserPendingInfo) {
                clients.back()->Send(&join, kServerId);
                clients.back()->Send(&entry, kServerId);
                clients.back()->Flush();
                sent = true;
            }
        }
    }
    return handler->GetClientCount() == 3;
}
