// Decodes a packet as one of the object and platoon state kinds (the first byte picks the sender:
// the host or a client). A decoded message must encode, and that encoding must decode and encode
// to the same bytes; then it runs against a small world: a platoon of five vehicles, a vehicle
// template, terrain, and a router that keeps what it is handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/GameApp.h"
#include "multiplayer/StateMessages.h"
#include "net/NetHost.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "multiplayer/NetworkRouter.h"
#include "session/RulesEngine.h"
#include "objects/Bridge.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// A level deck at 40 whose span holds every point past x 8000; made once, it outlives the worlds.
Bridge& Ridge()
{
    static Bridge* const ridge = [] {
        auto* deck = new Bridge;
        deck->mPosition = Vector3(9000.0f, 0.0f, 40.0f);
        deck->mBoxMin = Vector3(-1000.0f, -1.0e6f, 0.0f);
        deck->mBoxMax = Vector3(1.0e6f, 1.0e6f, 0.0f);
        deck->mCentre = Vector2(9000.0f, 0.0f);
        deck->mRadiusSquared = 4.0e12f;
        return deck;
    }();
    return *ridge;
}

// Counts what reaches it; delivers nothing, so no object runs its game code here.
class KeepingRouter : public NetworkRouter {
public:
    void DeliverMessage(int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mDelivered;
    }
    void ReceiveMessage(int8_t, int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mReceived;
    }
    int mDelivered = 0;
    int mReceived = 0;
};

class Registry : public NetPort {
public:
    Registry() : NetPort(kLocalMachineId)
    {
        for (uint16_t type = 9005; type <= 10014; ++type)
            RegisterStateMessage(*this, type);
    }
    void Close() override {}
    void Update() override {}
    bool IsReady() override { return true; }
};

void MakeStateWorld()
{
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
    gGameApp.mBattle.mRulesEngine->mLocalForce = 1;
    gGameApp.mBattle.mRulesEngine->AssignSide(1, 1);
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    auto parent = std::make_unique<Actor>();
    parent->mTemplateName = "Tank";
    gGameApp.mBattle.mObjectManager->AddTemplate(std::move(parent));
    auto* platoon = new Unit;
    platoon->mId = 5;
    platoon->mOwner = 1;
    platoon->Register();
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        auto* vehicle = new Actor;
        vehicle->mId = ObjectId(51 + slot);
        vehicle->mOwner = 1;
        vehicle->mUnitId = 5;
        vehicle->mPosition = Vector3(300.0f + 10.0f * float(slot), 600.0f, 3.0f);
        vehicle->Register();
        platoon->mVehicles[size_t(slot)] = vehicle->mId;
    }
    platoon->mVehicleCount = Unit::kMaxVehicles;
    // Flat ground at 3, and at 40 past x 8000 (a bridge deck that stands over the ground there).
    gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    gGameApp.mBattle.mTerrain->SetBareGround({.base = 3.0f});
    gGameApp.mBattle.mTerrain->AddBridge(&Ridge());
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<KeepingRouter>());
}

void DropWorld()
{
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mTerrain.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}

std::unique_ptr<NetMessage> DecodeState(const MessageRegistry& registry, const CommBuffer& bytes, NetworkID sender)
{
    ReceivedPacket packet(sender, bytes);
    return packet.Decode(registry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Registry registry;
    if (size < 1 || size > 65535)
        return 0;
    const NetworkID sender = (data[0] & 1) != 0 ? NetworkID(1) : kServerId;
    CommBuffer buffer;
    if (!buffer.SetData(uint32_t(size - 1), data + 1, false))
        return 0;
    MakeStateWorld();
    std::unique_ptr<NetMessage> message = DecodeState(registry.GetRegistry(), buffer, sender);
    if (message && message->IsValid()) {
        CommBuffer first;
        if (!message->Encode(&first))
            std::abort(); // what decoded must be sendable again
        const std::unique_ptr<NetMessage> again = DecodeState(registry.GetRegistry(), first, sender);
        if (!again || !again->IsValid())
            std::abort();
        CommBuffer second;
        if (!again->Encode(&second) || second.GetLength() != first.GetLength() ||
            std::memcmp(first.GetData(), second.GetData(), first.GetLength()) != 0)
            std::abort();
        message->Execute(nullptr);
    }
    DropWorld();
    return 0;
}
