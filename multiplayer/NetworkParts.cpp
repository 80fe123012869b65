// What a network game runs on, made for the session's arbiter by the machine's role: the node in
// the game's slot and the router of the host or of a client.
#include <new>

#include "core/String.h"
#include "multiplayer/ClientRouter.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "session/NetworkLink.h"
#include "world/GameServices.h"

NetworkLink* GameNetworkLink()
{
    return GameNetworkNode();
}

void DropGameNetworkNode()
{
    if (GameNetworkNode() != nullptr) {
        GameNetworkNode()->Shutdown();
        GameNetworkNodeSlot().reset();
    }
}

std::unique_ptr<Router> MakeNetworkRouter(bool isServer)
{
    if (isServer)
        return std::make_unique<ServerRouter>();
    return std::make_unique<ClientRouter>();
}

void MakeGameNetworkNode(bool isServer, const String& address, bool open)
{
    if (isServer)
        GameNetworkNodeSlot().reset(new (std::nothrow) ServerNode(address, open));
    else
        GameNetworkNodeSlot().reset(new (std::nothrow) ClientNode(address, open));
}
