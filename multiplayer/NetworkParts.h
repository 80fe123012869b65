// A battle's network parts, made for its arbiter by the machine's role: the node in the battle's
// slot and the router of the host or of a client. The forms without a battle (session/
// NetworkLink.h) work on the battle the program runs.
#pragma once

#include <memory>

class BattleParts;
class NetworkLink;
class Router;
class String;

// The battle's network node; null while there is none.
NetworkLink* NetworkLinkOf(const BattleParts& battle);
// Shuts the battle's network node down and drops it; nothing without one.
void DropNetworkNode(BattleParts& battle);
// The router of a network game's host or of a client, for the battle.
std::unique_ptr<Router> MakeNetworkRouter(BattleParts& battle, bool isServer);
// The host's or a client's node at the address, into the battle's slot; `open` when the machine
// is not behind a firewall.
void MakeNetworkNode(BattleParts& battle, bool isServer, const String& address, bool open);
