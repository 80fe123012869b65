// What a network game runs on, made for a battle's arbiter by the machine's role: the node in the
// battle's slot and the router of the host or of a client.
#include <new>

#include "core/String.h"
#include "multiplayer/ClientRouter.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "session/NetworkLink.h"
#include "world/BattleParts.h"

NetworkLink* NetworkLinkOf(const BattleParts& battle)
{
    return battle.Network();
}

void DropNetworkNode(BattleParts& battle)
{
    if (battle.mNetworkNode != nullptr) {
        battle.mNetworkNode->Shutdown();
        battle.mNetworkNode.reset();
    }
}

std::unique_ptr<Router> MakeNetworkRouter(BattleParts& battle, bool isServer)
{
    if (isServer)
        return std::make_unique<ServerRouter>(battle);
    return std::make_unique<ClientRouter>(battle);
}

void MakeNetworkNode(BattleParts& battle, bool isServer, const String& address, bool open)
{
    if (isServer)
        battle.mNetworkNode.reset(new (std::nothrow) ServerNode(battle, address, open));
    else
        battle.mNetworkNode.reset(new (std::nothrow) ClientNode(battle, address, open));
}
