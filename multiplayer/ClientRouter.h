// A client's router of a network game: sends what the server must see, delivers what this machine
// may act on, and reports its own platoons' states on a schedule.
#pragma once

#include "multiplayer/NetworkRouter.h"

class ClientRouter : public NetworkRouter {
public:
    // The router of the battle the program runs, or of the one given.
    ClientRouter() = default;
    explicit ClientRouter(BattleParts& battle) : NetworkRouter(battle) {}

    void Update(float elapsed) override;
    bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                     const MessageArg& arg2) override;
    void DeliverMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                        const MessageArg& arg2) override;
    void ReceiveMessage(int8_t sender, int32_t targetKind, const MessageArg& target, int32_t symbol,
                        const MessageArg& arg1, const MessageArg& arg2) override;
    // Objects are made and removed by the server only.
    GameObject* CreateObject(const String&, int32_t, const Vector3*, ObjectId) override { return nullptr; }
    void DestroyObject(GameObject*) override {}
    void ForgetObject(GameObject*) override {}

    // The filters read the battle's rules and objects.
    static bool ShouldForward(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol,
                              const MessageArg& arg1, const MessageArg& arg2);
    static bool ShouldDeliverLocally(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol);
    static bool ShouldAccept(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol);
    // The network message that carries the message to the server; null (logged) when none does.
    static std::unique_ptr<NetMessage> MakeServerMessage(const BattleParts& battle, int32_t kind,
                                                         const MessageArg& target, int32_t symbol,
                                                         const MessageArg& arg1, const MessageArg& arg2);

protected:
    // The player's own platoons.
    bool ReportsPlatoon(const GameObject& platoon) const override;

private:
    void SendToServer(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                      const MessageArg& arg2);
};
