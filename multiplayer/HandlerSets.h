// The handler sets: one endpoint per session phase, each registering exactly the message kinds
// that phase accepts and turning connection events into node state changes.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "net/ClientEndpoint.h"
#include "net/ServerEndpoint.h"

class BattleParts;
class NetworkNode;
class ServerNode;

// Registers a game kind's creator on a port; kinds without a class yet are skipped.
void RegisterGameKind(NetPort& port, uint16_t type);
void UnregisterGameKind(NetPort& port, uint16_t type);
// The battle a handler set works for: its node's; the running battle's for a set made without a
// node and for any other port (a message run by hand).
BattleParts& BattleOfPort(NetPort* port);

class ClientGameEndpoint : public ClientEndpoint {
public:
    static constexpr uint16_t kBufferSize = 3096;

    ClientGameEndpoint(const NetHost& host, NetworkNode* node);

    bool IsReady() override;
    void OnConnected(NetworkID peer) override;
    void OnDisconnected(NetworkID peer) override;
    void OnConnectionClosed(NetworkID peer) override;
    // The client node's notices when its connection ends; the value is its disconnect reason.
    void OnEndedBeforeEntry(int32_t reason);
    void OnEndedAfterEntry(int32_t reason);

    NetworkNode* GetNode() const { return mNode; }
    BattleParts& GetBattle() const { return mBattle; }

private:
    void SendNotice(int32_t reason);

    NetworkNode* mNode;   // the owner
    BattleParts& mBattle; // the owner's
};

class ClientJoinEndpoint : public ClientGameEndpoint {
public:
    using ClientGameEndpoint::ClientGameEndpoint;
};

class ClientSetupEndpoint : public ClientGameEndpoint {
public:
    ClientSetupEndpoint(const NetHost& host, NetworkNode* node);
};

class ClientBriefingEndpoint : public ClientGameEndpoint {
public:
    ClientBriefingEndpoint(const NetHost& host, NetworkNode* node);
};

class ClientInGameEndpoint : public ClientGameEndpoint {
public:
    using ClientGameEndpoint::ClientGameEndpoint;

    // 0 none, 1 and 3 stored only, 2 loading, 4 running, 5 ended.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return mMode; }
    void OnHandOverBegin(NetEndpoint*) override { SetMode(0); }
    void OnHandOverEnd(NetEndpoint*) override { SetMode(0); }

private:
    int32_t mMode = 0;
};

class ServerGameEndpoint : public ServerEndpoint {
public:
    static constexpr uint16_t kBufferSize = 3096;
    static constexpr int kMaxClients = 3;

    ServerGameEndpoint(const NetHost& host, ServerNode* node);

    bool IsReady() override;
    int GetMaxClients() override { return kMaxClients; }
    void OnConnected(NetworkID peer) override;
    void OnDisconnected(NetworkID peer) override;
    // The player's name in state 5, else what the connection is doing.
    String GetClientName(NetworkID peer) override;

    // The node's events: a client reached state 5 (with its name, when it sent one), a known
    // client came back, a client left the game.
    virtual void OnPlayerEntered(NetworkID peer, const String* name);
    virtual void BringUpToPhase(NetworkID) {}
    virtual void OnPlayerLeft(NetworkID peer);

    ServerNode* GetNode() const { return mNode; }
    BattleParts& GetBattle() const { return mBattle; }

protected:
    bool Admit(const NetAddress& peer, bool full) override;
    // Symbol 9 with 65535 to every live vehicle of a side's force, here and on every player's game.
    void DisableSideVehicles(int32_t side) const;

    ServerNode* mNode;    // the owner
    BattleParts& mBattle; // the owner's
};

class ServerOptionsEndpoint : public ServerGameEndpoint {
public:
    ServerOptionsEndpoint(const NetHost& host, ServerNode* node);
    void OnPlayerEntered(NetworkID peer, const String* name) override;
    void BringUpToPhase(NetworkID peer) override;

    // What a late player needs of the set-up so far, sent to that player alone.
    void ReplaySetup(NetworkID peer);
};

class ServerBriefingEndpoint : public ServerGameEndpoint {
public:
    ServerBriefingEndpoint(const NetHost& host, ServerNode* node);
    void OnPlayerEntered(NetworkID peer, const String* name) override;
    void BringUpToPhase(NetworkID peer) override;
};

class ServerInGameEndpoint : public ServerGameEndpoint {
public:
    using ServerGameEndpoint::ServerGameEndpoint;
    void OnPlayerEntered(NetworkID peer, const String* name) override;
    void BringUpToPhase(NetworkID peer) override;
    void OnPlayerLeft(NetworkID peer) override;

    // 0 none, 1 entering, 2 loading (the mission-load broadcast), 3 waiting, 4 running, 5 ended.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return mMode; }
    int32_t GetReadyWord() const { return mReady; }

private:
    void BroadcastMissionLoad();
    // As the battle begins: the vehicles of each side whose player left after the set-up, wrecked.
    void DisableLeftSides() const;

    int32_t mMode = 0;
    int32_t mReady = 0;
};
