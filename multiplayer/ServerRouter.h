// The host's router of a network game: the authority that delivers, relays to the players each
// may see, checks what each client may do, announces objects and sends platoon states.
#pragma once

#include <array>
#include <set>

#include "multiplayer/NetworkRouter.h"
#include "multiplayer/StateMessages.h"
#include "net/CommBuffer.h"
#include "net/NetEndpoint.h"

class ServerRouter : public NetworkRouter {
public:
    // Partial platoon states batched in one frame.
    static constexpr int kPartialUpdatesPerFrame = 12;
    static constexpr int kClientIds = 3;
    // Seconds of game time between the states of the vehicles outside platoons.
    static constexpr float kLoneStateInterval = 1.0f;

    // The router of the battle the program runs, or of the one given.
    ServerRouter() = default;
    explicit ServerRouter(BattleParts& battle) : NetworkRouter(battle) {}

    void Update(float elapsed) override;
    bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                     const MessageArg& arg2) override;
    void DeliverMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                        const MessageArg& arg2) override;
    void ReceiveMessage(int8_t sender, int32_t targetKind, const MessageArg& target, int32_t symbol,
                        const MessageArg& arg1, const MessageArg& arg2) override;
    void DestroyObject(GameObject* object) override;
    void ForgetObject(GameObject* object) override;

    // The filters read the battle's rules and objects.
    static bool ShouldSend(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol,
                           const MessageArg& arg1, const MessageArg& arg2, const Router& router);
    static bool PlayerFilter(const BattleParts& battle, int32_t player, int32_t kind, const MessageArg& target,
                             int32_t symbol, const MessageArg& arg1, const MessageArg& arg2, bool relay);
    static bool ShouldDeliverLocally(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol);
    static bool ShouldAccept(int32_t kind, const MessageArg& target, int32_t symbol);
    // What a client may do: its own sides' objects, its own name, the load it was asked for.
    static bool SenderMayAct(const BattleParts& battle, int32_t sender, int32_t kind, const MessageArg& target,
                             int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    static bool ShouldRelay(int32_t kind, const MessageArg& target, int32_t symbol);
    // The network message that carries the message to clients; null (logged) when none does.
    static std::unique_ptr<NetMessage> MakeClientMessage(int32_t kind, const MessageArg& target, int32_t symbol,
                                                         const MessageArg& arg1, const MessageArg& arg2);

protected:
    // Every platoon some player sees: all but those of a side the host alone plays.
    bool ReportsPlatoon(const GameObject& platoon) const override;

private:
    NetworkIDSet Recipients(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                            const MessageArg& arg2, bool relay) const;
    // Every player but the one that plays the side and the host.
    NetworkIDSet PlayersBut(int32_t side) const;
    NetworkIDSet AllPlayers() const;
    void SendToClients(const NetworkIDSet& recipients, int32_t kind, const MessageArg& target, int32_t symbol,
                       const MessageArg& arg1, const MessageArg& arg2);
    // A vehicle outside a platoon (an air strike's aircraft) and a wreck have no platoon state to
    // keep the players' copies with the host's: each moving one is sent where it stands, its turn
    // and its motion, every kLoneStateInterval of game time; a wreck that has come to lie, where
    // it lies, once.
    void SendLoneStates(NetEndpoint& handler);

    // Kept from frame to frame, so that the states of a frame allocate nothing: the encoding of
    // the state being sent and each client's batch.
    CommBuffer mEncoded;
    std::array<PlatoonStateBatchMessage, kClientIds> mBatches;
    float mNextLoneStates = 0.0f;
    // The wrecks whose place has been sent, until a new mission.
    std::set<ObjectId> mWrecksLaid;
};
