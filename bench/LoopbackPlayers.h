// Three players join a started host over the loopback and enter the game (state 5); the
// benchmarks of the host's frames run with them.
#pragma once

#include <memory>
#include <vector>

#include "app/GameApp.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "net/ClientEndpoint.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "session/RulesEngine.h"

// False when they did not all enter.
inline bool JoinThreePlayers(ServerNode& server, std::vector<std::unique_ptr<ClientEndpoint>>& clients)
{
    auto* handler = static_cast<ServerEndpoint*>(server.GetHandler());
    const uint16_t port = handler->GetListeningPort()->GetLocalAddress().GetPort();
    for (int i = 0; i < 3; ++i) {
        auto client = std::make_unique<ClientEndpoint>(NetHost("127.0.0.1", 0), 0);
        client->Connect(NetAddress(NetAddress::kTcpIp, "127.0.0.1", port));
        clients.push_back(std::move(client));
    }
    const JoinRequestMessage join(JoinRequestMessage::kClientKind, gGameApp.mRulesEngine->mVersion);
    const PlayerEntryMessage entry(String("Idle"));
    bool sent[3] = {false, false, false};
    for (int round = 0; round < 200000; ++round) {
        server.Poll();
        server.Flush();
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            clients[size_t(i)]->Poll();
            const NetworkID id = NetworkID(i + 1);
            if (!sent[i] && server.GetState(id) == NetworkNode::kUserPendingInfo) {
                clients[size_t(i)]->Send(&join, kServerId);
                clients[size_t(i)]->Send(&entry, kServerId);
                clients[size_t(i)]->Flush();
                sent[i] = true;
            }
            all = all && server.GetState(id) == NetworkNode::kUserConnected;
        }
        if (all)
            break;
    }
    return handler->GetClientCount() == 3;
}
