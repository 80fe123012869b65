// NetworkLink: the network node as the session drives it: shut down, send what the frame built,
// move to a session phase or a game mode; why a connection ended or a game could not be joined. The multiplayer side's
// nodes (multiplayer/NetworkNode.h) derive from it, and that side makes a network game's node and router for the
// arbiter (multiplayer/NetworkParts.cpp), so the session drives a network game without knowing its nodes and routers.
#pragma once

#include <cstdint>
#include <memory>

class BattleParts;
class Router;
class String;

class NetworkLink {
public:
    // Why a connection ended or a game could not be joined: the value a disconnect message
    // carries, the client's reason, and the number of the misc text the player's notice (symbol
    // 95) shows.
    enum DisconnectReason : int32_t {
        kReasonNoAnswer = 0,       // a time-out or a step out of order
        kReasonConnectionLost = 1, // closed without a reason given: the host went, or was full
        kReasonClientTooOld = 2,   // older than the host accepts, or a malformed request
        kReasonHostTooOld = 3,     // the host is older than this game accepts
        kReasonWrongPassword = 4,
        kReasonLateEntry = 5, // the game had gone past its set-up
        kReasonNotSeated = 6, // the host started without a place for the player
        kReasonMapMissing = 7,
        kReasonMapDiffers = 8,
        kHighestReason = kReasonMapDiffers,
    };

    // Leaves at once: nothing more is polled or sent, and the connections close without notice.
    virtual void Shutdown() = 0;
    // The current phase handler sends what the frame built.
    virtual void Flush() = 0;
    // Phases 0 joining, 1 set-up, 2 briefing, 3 game. Answers the valid flag.
    virtual bool SetPhase(int32_t phase) = 0;
    // The in-game handler set's game mode 0-5.
    virtual void EnterGame(int32_t mode) = 0;
    virtual int32_t GetGameMode() const = 0;

protected:
    // Held and deleted only as the node it is part of.
    ~NetworkLink() = default;
};

// The battle's network node; null while there is none.
NetworkLink* NetworkLinkOf(const BattleParts& battle);
// Shuts the battle's network node down and drops it; nothing without one.
void DropNetworkNode(BattleParts& battle);
// The router of a network game's host or of a client, for the battle.
std::unique_ptr<Router> MakeNetworkRouter(BattleParts& battle, bool isServer);
// The host's or a client's node at the address, into the battle's slot; `open` when the machine
// is not behind a firewall.
void MakeNetworkNode(BattleParts& battle, bool isServer, const String& address, bool open);
