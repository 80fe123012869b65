// A small network battle for the router and state-message tests: a node whose phase handler
// keeps every packet it is asked to send, four players (the host 0 playing side 4, clients 1-3
// playing sides 1-3), platoons with five vehicle slots, a terrain height stub, a driven
// millisecond clock and game clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../objects/CapturedLog.h"
#include "tests/simsupport/TestGame.h"
#include "core/Clock.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/StateMessages.h"
#include "net/NetEndpoint.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/GroundShape.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace routertest {

// Flat ground at 7, with a bridge deck at 12 over x in [1000, 1100].
inline std::unique_ptr<TerrainEngine> StubTerrain(std::unique_ptr<Bridge>& deck)
{
    auto terrain = std::make_unique<TerrainEngine>();
    terrain->SetBareGround({.base = 7.0f});
    deck = std::make_unique<Bridge>();
    // The tests read the height of a place on the deck as this z, 12, while ground beside it gives
    // 7.
    deck->mPosition = Vector3(1050.0f, 0.0f, 12.0f);
    // The span runs a million units either way in y, so for the places the tests use x alone
    // decides whether a point is on the deck: 1050 is, 1110 is not.
    SpanOver(*deck, Vector2(1000.0f, -1.0e6f), Vector2(1100.0f, 1.0e6f));
    // The terrain receives a plain pointer, so the caller's unique_ptr must keep the bridge alive
    // for as long as the terrain is in use.
    terrain->AddBridge(deck.get());
    return terrain;
}

// One message in its encoded form. A packet kept by the endpoint also has its receivers and the
// way it was sent; one made by Of leaves those two at their defaults.
struct Packet {
    uint16_t type = 0;
    NetworkIDSet to;
    bool unreliable = false;
    std::vector<uint8_t> bytes; // the whole encoding, type first

    // A message as it goes on the wire; empty bytes when it cannot be encoded.
    static Packet Of(const NetMessage& message)
    {
        Packet packet;
        // Set before encoding is tried, so a message that cannot be encoded still shows its type
        // beside the empty bytes.
        packet.type = message.GetType();
        CommBuffer buffer;
        if (message.Encode(&buffer))
            packet.bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetLength());
        return packet;
    }

    // A fresh buffer over the bytes, for decoding.
    CommBuffer Buffer() const
    {
        CommBuffer buffer;
        buffer.SetData(uint32_t(bytes.size()), bytes.data(), false);
        return buffer;
    }
};

// Keeps what the routers send instead of sending it.
class RecordingEndpoint : public NetEndpoint {
public:
    RecordingEndpoint() : NetEndpoint(NetHost("127.0.0.1", 1), kLocalMachineId) {}
    void CloseQuietly() override {}
    void Poll() override {}
    bool IsOpen() override { return true; }
    void Flush() override { ++mFlushes; }
    // The argument is ignored and the same endpoint comes back, so a handover does not end the
    // recording.
    NetEndpoint* HandOver(NetEndpoint*) override { return this; }
    bool Send(const NetMessage* message, NetworkID id) override { return Keep(message, {id}, false); }
    bool SendToSet(const NetMessage* message, const NetworkIDSet& ids) override { return Keep(message, ids, false); }
    // The only send that marks its packet unreliable; Send and SendToSet both record false.
    bool SendPreferUnreliable(const NetMessage* message, NetworkID id) override { return Keep(message, {id}, true); }

    // Gives copies in the order of sending, so the result stays usable after further sends or
    // after the node has been replaced.
    std::vector<Packet> Of(uint16_t type) const
    {
        std::vector<Packet> found;
        for (const Packet& packet : mSent)
            if (packet.type == type)
                found.push_back(packet);
        return found;
    }

    std::vector<Packet> mSent;
    int mFlushes = 0;

private:
    // All three sends end here. The message is encoded at once, so later changes to it do not
    // reach the record. A null message or one that fails to encode returns false and leaves mSent
    // as it was.
    bool Keep(const NetMessage* message, const NetworkIDSet& to, bool unreliable)
    {
        CommBuffer buffer;
        if (message == nullptr || !message->Encode(&buffer))
            return false;
        mSent.push_back({message->GetType(), to, unreliable,
                         std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength())});
        return true;
    }
};

// Every phase handler, and the inherited mHandler, is the one mEndpoint, so a test finds all
// traffic in a single list in sending order, whichever handler a router picks.
class FakeNode : public NetworkNode {
public:
    explicit FakeNode(bool host) : NetworkNode("127.0.0.1", true), mIsHost(host) { mHandler = &mEndpoint; }
    bool IsActive() override { return mActive; }
    int32_t GetState(NetworkID user) const override
    {
        // Only ids 0 to 3 have an entry in mStates; -1 or 4 reads as unconnected instead of
        // indexing outside the array.
        return user >= 0 && user < 4 ? mStates[size_t(user)] : kUserUnconnected;
    }
    int64_t GetStateTime(NetworkID) const override { return 0; }
    NetEndpoint* GetPhaseHandler0() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler1() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler2() override { return &mEndpoint; }
    NetEndpoint* GetPhaseHandler3() override { return &mEndpoint; }
    void SetConnectionState(NetworkID, int32_t, const MessageArg&) override {}
    void Disconnect(NetworkID, int32_t) override {}
    void EnterGame(int32_t) override {}
    int32_t GetGameMode() const override { return 4; }
    bool IsHost() const override { return mIsHost; }

    RecordingEndpoint mEndpoint;
    bool mIsHost;
    bool mActive = true;
    std::array<int32_t, 4> mStates{kUserConnected, kUserConnected, kUserConnected, kUserConnected};
};

// Keeps every message it is sent, then handles it as its class does.
template <typename Base>
class Recorded : public Base {
public:
    struct Message {
        int32_t mSymbol;
        MessageArg mA;
        MessageArg mB;
    };
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        // Stored before the base class acts, so messages the base sends to this same object while
        // handling this one come after it in the list.
        mMessages.push_back({symbol, a, b});
        return Base::SetProperty(symbol, a, b);
    }
    int Count(int32_t symbol) const
    {
        int count = 0;
        for (const Message& message : mMessages)
            count += message.mSymbol == symbol ? 1 : 0;
        return count;
    }
    std::vector<Message> mMessages;
};

using Vehicle = Recorded<Actor>;
using Platoon = Recorded<Unit>;

// Builds the parts of the global battle before each test and takes them down afterwards. SetUp
// leaves out the node and the router: a test must call Become before it uses Sent, mNode or the
// arbiter's router.
class RouterWorld : public ::testing::Test {
protected:
    static constexpr uint32_t kStartMs = 100000;

    void SetUp() override
    {
        platform::UseManualClock(true);
        platform::SetClock(kStartMs);
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        Rules().SetGameType(RulesEngine::kMultiplayer, true);
        for (int index = 0; index < RulesEngine::kForceCount; ++index) {
            auto force = std::make_unique<Force>("Force", index, false);
            force->SetIndex(index);
            // Factions alternate while each force is its own team: sides 1 and 3 get faction 2,
            // sides 2 and 4 get faction 1, yet no two sides share a team.
            force->mFaction = index % 2 + 1;
            force->mTeam = index;
            Rules().mForces[size_t(index)] = std::move(force);
        }
        for (int id = 0; id < 4; ++id)
            Rules().AddPlayer(id, String("P"));
        for (int side = 1; side <= 3; ++side)
            Rules().AssignSide(side, side);
        // The side comes first and the player second, which the loop above does not show because
        // its two numbers are equal.
        Rules().AssignSide(4, 0);
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gTestGame.mBattle.mTerrain = StubTerrain(mDeck);
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
    }

    void TearDown() override
    {
        // The node goes here and mNode is not cleared, so it must not be used from this point on.
        gTestGame.mBattle.mNetworkNode.reset();
        gTestGame.mBattle.mArbiter.reset();
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mClock.reset();
        gTestGame.mBattle.mTerrain.reset();
        // Released only after the terrain, which still points to it.
        mDeck.reset();
        gTestGame.mBattle.mRulesEngine.reset();
        // Gives the platform clock back, so that tests run after this one are not left with a
        // stopped clock.
        platform::UseManualClock(false);
    }

    RulesEngine& Rules() { return *gTestGame.mBattle.mRulesEngine; }
    ObjectManager& Objects() { return *gTestGame.mBattle.mObjectManager; }

    // This machine as a network id with its router; the host plays side 4.
    template <class R>
    R& Become(int8_t id)
    {
        // May be called again within a test to change machine. That replaces the node, and with it
        // the sent packets and the stored sequence numbers; the objects and rules stay. R is not
        // checked against the id: the tests pair ServerRouter with 0 and ClientRouter with a
        // player.
        Rules().mIsServer = id == 0 ? 1 : 0;
        Rules().mLocalNetworkId = id;
        Rules().mLocalForce = id == 0 ? 4 : id;
        auto node = std::make_unique<FakeNode>(id == 0);
        // Taken before the move, since the battle owns the node afterwards.
        mNode = node.get();
        gTestGame.mBattle.mNetworkNode = std::move(node);
        auto router = std::make_unique<R>();
        R& made = *router;
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        return made;
    }

    // The reference belongs to the current node and is lost at the next Become.
    RecordingEndpoint& Sent() { return mNode->mEndpoint; }

    Platoon* MakePlatoon(ObjectId id, int32_t side, const Vector3& position, int vehicles)
    {
        auto* platoon = new Platoon;
        platoon->mId = id;
        platoon->mOwner = side;
        platoon->mPosition = position;
        platoon->Register();
        for (int slot = 0; slot < vehicles; ++slot) {
            auto* vehicle = new Vehicle;
            // Platoon 5 gets vehicles 51, 52, 53 and so on. Platoon ids must be picked so that
            // none equals such a vehicle id.
            vehicle->mId = id * 10 + ObjectId(slot) + 1;
            vehicle->mOwner = side;
            vehicle->mUnitId = id;
            // Vehicles stand in a row 10 units apart along x: a platoon at 300 has them at 300,
            // 310 and 320.
            vehicle->mPosition = position + Vector3(float(10 * slot), 0.0f, 0.0f);
            vehicle->mCanFall = false;
            vehicle->Register();
            // Drops what registering may have recorded, so a test counts only the messages it
            // causes itself.
            vehicle->mMessages.clear();
            // The slot is not checked, so callers must ask for no more vehicles than the platoon's
            // five slots.
            platoon->mVehicles[size_t(slot)] = vehicle->mId;
        }
        platoon->mVehicleCount = uint32_t(vehicles);
        platoon->mMessages.clear();
        return platoon;
    }

    // Null when the object is not a recorded Actor, for instance a platoon's id or a plain Tracked
    // put into a slot.
    Vehicle* VehicleOf(ObjectId id) { return dynamic_cast<Vehicle*>(Objects().FindObject(id)); }
    Platoon* PlatoonOf(ObjectId id) { return dynamic_cast<Platoon*>(Objects().FindObject(id)); }

    // Decodes a recorded packet as the receiving machine's creator would, with that sender.
    template <class M>
    static std::unique_ptr<M> Decode(const Packet& packet, NetworkID sender)
    {
        // The buffer lives only until the return, so M has to read all it needs while it is
        // constructed.
        CommBuffer buffer = packet.Buffer();
        auto message = std::make_unique<M>(sender, &buffer);
        // A message that found its bytes unacceptable becomes null, which is how tests see a
        // rejection. The move is needed because a unique_ptr cannot be copied out of the
        // conditional.
        return message->IsValid() ? std::move(message) : nullptr;
    }

    static MessageArg Id(ObjectId id) { return MessageArg(uint32_t(id)); }
    static MessageArg Machine(int8_t id) { return MessageArg(id); }
    static MessageArg Point(const Vector2& v)
    {
        MessageArg arg;
        arg.SetVector2(v);
        return arg;
    }

    FakeNode* mNode = nullptr;
    // Owned here on behalf of the terrain; a test may give the deck another span through it after
    // SetUp.
    std::unique_ptr<Bridge> mDeck;
};

} // namespace routertest
