// The phase handler sets of the client and the host, their events and the in-game modes.
#include "multiplayer/HandlerSets.h"

#include <array>
#include <vector>

#include "core/DebugLog.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/RoutedMessage.h"
#include "multiplayer/StateMessages.h"
#include "net/NetSocket.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"

namespace {

// The damage DisableSideVehicles gives a vehicle to wreck it. Typed uint32_t so that MessageArg
// takes it as an unsigned number.
constexpr uint32_t kDisabledValue = 65535;

// The symbol messages of this file go out through here. A battle without a router drops them
// silently, so callers neither check for one nor learn that nothing was sent.
void SendGame(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
              const MessageArg& arg2)
{
    if (Router* router = RouterOf(battle))
        router->SendMessage(kind, target, symbol, arg1, arg2);
}

// Feeds the mBattle reference of both base sets. A reference binds once, so a set made without a
// node stays with the battle that was current at its construction, even if another becomes current
// later.
BattleParts& BattleOfNode(const NetworkNode* node)
{
    return node != nullptr ? node->GetBattle() : CurrentBattle();
}

// Ids go through SetNetworkId rather than the number constructor, which would make the argument a
// plain integer.
MessageArg NetworkIdArg(int8_t id)
{
    MessageArg arg;
    arg.SetNetworkId(id);
    return arg;
}

// The kinds of each in-game mode, as the tables of the design list them.
constexpr uint16_t kClientModeZero[] = {10001, 10002, 10003, 10004, 10005, 10007, 10008,
                                        10006, 10010, 10009, 10012, 10011, 10014, 10013};
// Modes 2, 4 and 5 register and remove only the difference to the mode before. Mode 2 adds these
// four, mode 4 takes out two and adds nine, so 10002, 10004 and the nine remain: exactly the
// eleven of kClientEndedOut. A kind added to one table needs its place in the later ones and in
// kClientModeZero.
constexpr uint16_t kClientLoading[] = {10001, 10006, 10002, 10004};
constexpr uint16_t kClientRunningOut[] = {10001, 10006};
constexpr uint16_t kClientRunningIn[] = {10005, 10007, 10008, 10010, 10009, 10012, 10011, 10014, 10013};
constexpr uint16_t kClientEndedOut[] = {10002, 10004, 10005, 10007, 10008, 10010, 10009, 10012, 10011, 10014, 10013};
constexpr uint16_t kServerModeZero[] = {9001, 9002, 9003, 9005, 9004, 9006, 9008, 9007};
// The same scheme on the host: mode 3 adds these three, mode 4 drops 9001 and 9004 and adds four,
// which leaves 9002 and the four, the five kinds that kServerEndedOut removes.
constexpr uint16_t kServerWaiting[] = {9001, 9002, 9004};
constexpr uint16_t kServerRunningOut[] = {9001, 9004};
constexpr uint16_t kServerRunningIn[] = {9005, 9006, 9008, 9007};
constexpr uint16_t kServerEndedOut[] = {9002, 9005, 9006, 9008, 9007};

// N is deduced from the array, so a table can grow or shrink without a count to keep in step.
template <size_t N>
void RegisterAll(NetPort& port, const uint16_t (&types)[N])
{
    for (uint16_t type : types)
        RegisterGameKind(port, type);
}

// Mode 0 runs this over its full table whatever is registered at the time, so the callers depend
// on UnregisterMessage accepting a kind the port does not hold.
template <size_t N>
void UnregisterAll(NetPort& port, const uint16_t (&types)[N])
{
    for (uint16_t type : types)
        UnregisterGameKind(port, type);
}

} // namespace

// Three registries are asked in turn: the routed kinds, then the state kinds, whose function
// returns false for a number that is not its own, and last the connection kinds. That last call
// returns nothing, so a caller cannot tell whether a creator was added.
void RegisterGameKind(NetPort& port, uint16_t type)
{
    if (RoutedMessage::IsRoutedType(type))
        RoutedMessage::Register(port, type);
    else if (!RegisterStateMessage(port, type))
        RegisterConnectionMessage(port, type);
}

void UnregisterGameKind(NetPort& port, uint16_t type)
{
    port.UnregisterMessage(type);
}

// A null port gives null too, as dynamic_cast passes null through, and so does a set made without
// a node. Callers must check the result.
NetworkNode* NodeOfPort(NetPort* port)
{
    if (auto* client = dynamic_cast<ClientGameEndpoint*>(port))
        return client->GetNode();
    if (auto* server = dynamic_cast<ServerGameEndpoint*>(port))
        return server->GetNode();
    return nullptr;
}

BattleParts& BattleOfPort(NetPort* port)
{
    if (auto* client = dynamic_cast<ClientGameEndpoint*>(port))
        return client->GetBattle();
    if (auto* server = dynamic_cast<ServerGameEndpoint*>(port))
        return server->GetBattle();
    return CurrentBattle();
}

// ---- Client sets ----

ClientGameEndpoint::ClientGameEndpoint(const NetHost& host, NetworkNode* node)
    : ClientEndpoint(host, kLocalMachineId), mNode(node), mBattle(BattleOfNode(node))
{
    SetBufferSize(true, kBufferSize);
    // An endpoint that failed to open gets no kinds. The derived constructors test mValid again
    // for the same reason, because this return ends only the base part.
    if (!mValid)
        return;
    // These six are accepted in every client phase; the derived sets add their own on top. The
    // casts give the braced list a single element type, which the loop needs.
    for (uint16_t type : {uint16_t(kVersionMessage), uint16_t(kPasswordRequestMessage), uint16_t(kDisconnectMessage),
                          uint16_t(kPhaseChangeMessage), uint16_t(kJoinAcceptMessage), uint16_t(kRoutedChatToClient)})
        RegisterGameKind(*this, type);
}

bool ClientGameEndpoint::IsReady()
{
    Connection* reliable = GetReliable();
    if (!mValid || reliable == nullptr || !reliable->IsUsable())
        return false;
    // A connection still being made counts as ready, so waiting for the host is not taken for a
    // lost connection.
    const int32_t state = reliable->GetState();
    return state == NetSocket::kConnecting || state == NetSocket::kConnected;
}

void ClientGameEndpoint::OnConnected(NetworkID peer)
{
    // Only a fresh peer starts the version exchange. One already further on keeps its state, so a
    // repeated event cannot throw it back to the beginning.
    if (mNode != nullptr && mNode->GetState(peer) == NetworkNode::kUserUnconnected)
        mNode->SetConnectionState(peer, NetworkNode::kUserPendingVersion, MessageArg());
}

void ClientGameEndpoint::OnDisconnected(NetworkID peer)
{
    // The empty argument carries no reason, whereas OnConnectionClosed passes an explicit integer
    // 0 with the same state. The node can tell the two apart by the argument.
    if (mNode != nullptr)
        mNode->SetConnectionState(peer, NetworkNode::kUserDisconnected, MessageArg());
}

void ClientGameEndpoint::OnConnectionClosed(NetworkID peer)
{
    if (mNode != nullptr)
        mNode->SetConnectionState(peer, NetworkNode::kUserDisconnected, MessageArg(int32_t(0)));
}

// Addressed to this machine's own id, so the fatal error is meant for the local game and not for
// the host. Both end notices below use it with the node's disconnect reason.
void ClientGameEndpoint::SendNotice(int32_t reason)
{
    SendGame(mBattle, Router::kTargetNetworkId, NetworkIdArg(kLocalMachineId), GameSymbol::kFatalError,
             MessageArg(reason), MessageArg());
}

void ClientGameEndpoint::OnEndedBeforeEntry(int32_t reason)
{
    SendNotice(reason);
}

void ClientGameEndpoint::OnEndedAfterEntry(int32_t reason)
{
    SendNotice(reason);
}

ClientSetupEndpoint::ClientSetupEndpoint(const NetHost& host, NetworkNode* node) : ClientGameEndpoint(host, node)
{
    if (mValid) {
        RegisterGameKind(*this, kRoutedSetupToClient);
        RegisterGameKind(*this, kGameSetupMessage);
    }
}

ClientBriefingEndpoint::ClientBriefingEndpoint(const NetHost& host, NetworkNode* node) : ClientGameEndpoint(host, node)
{
    if (mValid)
        RegisterGameKind(*this, kRoutedBriefingToClient);
}

// Modes 2, 4 and 5 build on each other and are meant to be entered in that order: going straight
// to 4 would leave 10002 and 10004 unregistered. Modes 1 and 3 only store the number.
void ClientInGameEndpoint::SetMode(int32_t mode)
{
    mMode = mode;
    switch (mode) {
    case 0: UnregisterAll(*this, kClientModeZero); break;
    case 2: RegisterAll(*this, kClientLoading); break;
    case 4:
        UnregisterAll(*this, kClientRunningOut);
        RegisterAll(*this, kClientRunningIn);
        break;
    case 5:
        // The running kinds are gone and the end kind is in place before EndMission runs, so
        // whatever it sets off already meets the ended set.
        UnregisterAll(*this, kClientEndedOut);
        RegisterGameKind(*this, kRoutedEndToClient);
        GameMissionFlow().EndMission();
        break;
    default: break;
    }
}

// ---- Server sets ----

ServerGameEndpoint::ServerGameEndpoint(const NetHost& host, ServerNode* node)
    : ServerEndpoint(host, kLocalMachineId), mNode(node), mBattle(BattleOfNode(node))
{
    SetBufferSize(true, kBufferSize);
    if (!mValid)
        return;
    // The handshake kinds stay registered in every phase, so a client can complete its entry
    // during the briefing or the battle too. Those sets then turn it away in OnPlayerEntered.
    for (uint16_t type : {uint16_t(kJoinRequestMessage), uint16_t(kPasswordMessage), uint16_t(kPlayerEntryMessage),
                          uint16_t(kRoutedChatToServer)})
        RegisterGameKind(*this, type);
}

bool ServerGameEndpoint::IsReady()
{
    // A host that no longer listens is still ready while at least one client is connected; with no
    // clients it needs both the listener and the unreliable port.
    return mValid && ((IsListening() && GetUnreliablePort() != nullptr) || GetClientCount() > 0);
}

void ServerGameEndpoint::OnConnected(NetworkID peer)
{
    if (mNode == nullptr)
        return;
    // Three outcomes: a new peer starts the handshake or is refused, a peer that was already in or
    // on its way out is told the current phase, and a peer in a pending state or in kUserRejecting
    // is left as it is.
    const int32_t state = mNode->GetState(peer);
    if (state == NetworkNode::kUserUnconnected) {
        if (mNode->IsRefused(peer)) {
            // The return matters: a refused peer must not go on to kUserPendingVersion, which
            // would open the handshake to it.
            RefuseClient(peer, DisconnectMessage(NetworkNode::kReasonWrongPassword));
            return;
        }
        mNode->SetConnectionState(peer, NetworkNode::kUserPendingVersion, MessageArg());
    } else if (state == NetworkNode::kUserConnected || state == NetworkNode::kUserDisconnecting ||
               state == NetworkNode::kUserDisconnected) {
        BringUpToPhase(peer);
    }
}

bool ServerGameEndpoint::Admit(const NetAddress& peer, bool full)
{
    // Connections that have not entered hold a place only while they answer in time, and only two
    // of one address: neither silent sockets nor ones that stop halfway keep a player out.
    return mNode != nullptr ? mNode->Admit(peer, full) : ServerEndpoint::Admit(peer, full);
}

void ServerGameEndpoint::OnDisconnected(NetworkID peer)
{
    if (mNode != nullptr)
        mNode->SetConnectionState(peer, NetworkNode::kUserDisconnected, MessageArg());
}

String ServerGameEndpoint::GetClientName(NetworkID peer)
{
    const int32_t state = mNode != nullptr ? mNode->GetState(peer) : NetworkNode::kUserUnconnected;
    if (state == NetworkNode::kUserConnected) {
        const RulesEngine* rules = mBattle.Rules();
        // A connected peer without a player record yields an empty name, not one of the bracketed
        // texts.
        const Player* player = rules != nullptr ? rules->GetPlayer(peer) : nullptr;
        return player != nullptr ? player->mName : String();
    }
    // The range test relies on the order of the state values: the pending states must stay
    // together between kUserPendingVersion and kUserPendingEntry.
    if (state >= NetworkNode::kUserPendingVersion && state <= NetworkNode::kUserPendingEntry)
        return String("[CONNECTING]");
    return String("[DISCONNECTING/UNCONNECTED]");
}

// With a null name the argument stays empty, so kAddPlayer goes out without a name and the log
// shows whatever LogEscaped makes of null. The derived sets call this first and then add what
// their phase needs.
void ServerGameEndpoint::OnPlayerEntered(NetworkID peer, const String* name)
{
    MessageArg nameArg;
    if (name != nullptr)
        nameArg.SetString(*name);
    gDebugLog << "[NETWORKING] " << NetworkIdArg(peer) << " entered the game as \""
              << LogEscaped(name != nullptr ? name->GetText() : nullptr) << "\"\n";
    gDebugLog.Flush();
    SendGame(mBattle, Router::kTargetNone, MessageArg(), GameSymbol::kAddPlayer, NetworkIdArg(peer), nameArg);
}

void ServerGameEndpoint::OnPlayerLeft(NetworkID peer)
{
    const RulesEngine* rules = mBattle.Rules();
    // Looked up before kRemovePlayer is sent, since that message takes effect here at once and the
    // record may be gone afterwards.
    const Player* player = rules != nullptr ? rules->GetPlayer(peer) : nullptr;
    MessageArg name;
    name.SetString(player != nullptr ? player->mName : String("[UNKNOWN]"));
    gDebugLog << "[NETWORKING] " << NetworkIdArg(peer) << " left the game (\""
              << LogEscaped(name.GetString()->GetText()) << "\")\n";
    gDebugLog.Flush();
    SendGame(mBattle, Router::kTargetNone, MessageArg(), GameSymbol::kRemovePlayer, NetworkIdArg(peer), name);
}

// Goes from the side's force to its platoon ids, from each id to the unit object, and from there
// to the vehicles. It does nothing when the side has no force or the battle no object manager.
void ServerGameEndpoint::DisableSideVehicles(int32_t side) const
{
    const RulesEngine* rules = mBattle.Rules();
    const ObjectManager* objects = mBattle.Objects();
    const Force* force = rules != nullptr ? rules->GetForce(side) : nullptr;
    if (force == nullptr || objects == nullptr)
        return;
    const MessageArg disabled(kDisabledValue);
    for (int slot = 0; slot < force->GetPlatoonCount(); ++slot) {
        // The cast gives null both for an id that finds no object and for an object that is not a
        // Unit, so one test skips both.
        const auto* unit = dynamic_cast<const Unit*>(objects->FindObject(force->GetUnitAt(slot)));
        if (unit == nullptr)
            continue;
        for (int v = 0; v < Unit::kMaxVehicles; ++v) {
            GameObject* vehicle = unit->GetVehicle(v);
            if (vehicle == nullptr || !vehicle->IsActive())
                continue;
            // The host's own copy takes it at once; the players learn it through the router.
            vehicle->SetProperty(ObjectSymbol::kDamage, disabled, MessageArg());
            MessageArg target;
            target.SetUnsigned(vehicle->mId);
            SendGame(mBattle, Router::kTargetObject, target, ObjectSymbol::kDamage, disabled, MessageArg());
        }
    }
}

ServerOptionsEndpoint::ServerOptionsEndpoint(const NetHost& host, ServerNode* node) : ServerGameEndpoint(host, node)
{
    if (mValid)
        RegisterGameKind(*this, kRoutedSetupToServer);
}

void ServerOptionsEndpoint::OnPlayerEntered(NetworkID peer, const String* name)
{
    ServerGameEndpoint::OnPlayerEntered(peer, name);
    // The order counts. The base call has already put the newcomer in the player table, so the
    // replay includes him, and the phase byte must arrive before the replay because only the
    // client's set-up endpoint registers the set-up kinds.
    SendAndRelease(std::make_unique<PhaseChangeMessage>(1), peer);
    ReplaySetup(peer);
}

// A returning client gets the phase alone; the replay is for players who have just entered.
void ServerOptionsEndpoint::BringUpToPhase(NetworkID peer)
{
    SendAndRelease(std::make_unique<PhaseChangeMessage>(1), peer);
}

void ServerOptionsEndpoint::ReplaySetup(NetworkID peer)
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    const MessageArg target = NetworkIdArg(peer);
    const MessageArg none;
    // Copied first: delivering 107 here replaces the player records the table points at.
    struct Entry {
        int8_t id;
        bool known;
        String name;
        int32_t status;
    };
    std::vector<Entry> players;
    for (const auto& [id, player] : rules->mPlayerMap)
        players.push_back({id, player != nullptr, player != nullptr ? player->mName : String("Unknown"),
                           player != nullptr ? player->mStatus : 0});
    // Two known players make four messages, a name and a status each. An id whose record is null
    // is still announced, as "Unknown", but sends no status.
    for (const Entry& entry : players) {
        SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kAddPlayer, NetworkIdArg(entry.id),
                 MessageArg(entry.name));
        if (entry.known)
            SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kMissionStatus, NetworkIdArg(entry.id),
                     MessageArg(entry.status));
    }
    SendAndRelease(std::make_unique<GameSetupMessage>(rules->mMission), peer);
    const bool network = rules->IsMultiplayer();
    // Option B counts only with option A, and A only in a network game. With A at 0, B at 1 and a
    // value of 5, the player is sent 0 for A, then 0 and value 0 for B.
    const bool optionA = network && rules->mNetworkOptionA != 0;
    SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kNetworkOptionA,
             MessageArg(int32_t(optionA ? 1 : 0)), none);
    const bool optionB = optionA && rules->mNetworkOptionB != 0;
    SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kNetworkOptionB,
             MessageArg(int32_t(optionB ? 1 : 0)), MessageArg(uint32_t(optionB ? rules->mNetworkOptionValue : 0)));
    // Sent even when the limit is off, as 0 and 0, so the player's game is told so rather than
    // left with what it had.
    const bool limit = network && rules->mTimeLimitOn != 0;
    SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kTimeLimit, MessageArg(int32_t(limit ? 1 : 0)),
             MessageArg(uint32_t(limit ? uint32_t(rules->mTimeLimit) : 0)));
    for (int32_t side = 1; side <= RulesEngine::kSideCount; ++side) {
        // Mind the argument order: this message takes the machine first and the side second, while
        // the percentage below takes the side first. Sides count from 1, so entry 0 of
        // mForcePercentages is never sent.
        SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kAssignSide,
                 NetworkIdArg(rules->GetSideMachine(side)), MessageArg(side));
        SendGame(mBattle, Router::kTargetNetworkId, target, GameSymbol::kForcePercentage, MessageArg(side),
                 MessageArg(uint32_t(rules->mForcePercentages[size_t(side)])));
    }
}

ServerBriefingEndpoint::ServerBriefingEndpoint(const NetHost& host, ServerNode* node) : ServerGameEndpoint(host, node)
{
    if (mValid)
        RegisterGameKind(*this, kRoutedBriefingToServer);
}

// The newcomer is first announced like any other player and only then disconnected with the
// late-entry reason. Without a node nobody can disconnect him, and he stays.
void ServerBriefingEndpoint::OnPlayerEntered(NetworkID peer, const String* name)
{
    ServerGameEndpoint::OnPlayerEntered(peer, name);
    if (mNode != nullptr)
        mNode->Disconnect(peer, NetworkNode::kReasonLateEntry);
}

void ServerBriefingEndpoint::BringUpToPhase(NetworkID peer)
{
    // The byte is the phase number that NetworkNode::SetPhase takes: 1 for the options, 2 for the
    // briefing, 3 for the game.
    SendAndRelease(std::make_unique<PhaseChangeMessage>(2), peer);
}

void ServerInGameEndpoint::OnPlayerEntered(NetworkID peer, const String* name)
{
    ServerGameEndpoint::OnPlayerEntered(peer, name);
    if (mNode != nullptr)
        mNode->Disconnect(peer, NetworkNode::kReasonLateEntry);
}

void ServerInGameEndpoint::BringUpToPhase(NetworkID peer)
{
    SendAndRelease(std::make_unique<PhaseChangeMessage>(3), peer);
}

void ServerInGameEndpoint::OnPlayerLeft(NetworkID peer)
{
    // The sides he played are read first: the leave message frees them on delivery, here at once.
    const RulesEngine* rules = mBattle.Rules();
    // One element more than there are sides, so that a side number is its own index; element 0
    // stays false.
    std::array<bool, RulesEngine::kSideCount + 1> played{};
    // Compared as bytes, because the same id may be held signed or unsigned: -6 and 250 are both
    // 0xFA. Without rules the loop does not run.
    for (int32_t side = 1; rules != nullptr && side <= RulesEngine::kSideCount; ++side)
        played[size_t(side)] = uint8_t(rules->GetSideMachine(side)) == uint8_t(peer);
    ServerGameEndpoint::OnPlayerLeft(peer);
    // Only a running battle wrecks the vehicles here. For a player who leaves earlier,
    // DisableLeftSides does it on entering mode 4.
    if (mMode != 4 || rules == nullptr)
        return;
    for (int32_t side = 1; side <= RulesEngine::kSideCount; ++side)
        if (played[size_t(side)])
            DisableSideVehicles(side);
}

void ServerInGameEndpoint::SetMode(int32_t mode)
{
    mMode = mode;
    switch (mode) {
    case 0:
        UnregisterAll(*this, kServerModeZero);
        mReady = 0;
        break;
    case 1: mReady = 1; break;
    // Ends by calling SetMode(3) itself, so the mode is normally 3 when this returns. If the
    // broadcast gives up early, it stays 2.
    case 2: BroadcastMissionLoad(); break;
    case 3:
        RegisterAll(*this, kServerWaiting);
        mReady = 0;
        // The wait begins only once the waiting kinds are registered, so the players' answers find
        // their creators.
        if (mNode != nullptr)
            mNode->BeginPlayerWait();
        break;
    case 4:
        UnregisterAll(*this, kServerRunningOut);
        RegisterAll(*this, kServerRunningIn);
        DisableLeftSides();
        break;
    case 5:
        UnregisterAll(*this, kServerEndedOut);
        RegisterGameKind(*this, kRoutedEndToServer);
        GameMissionFlow().EndMission();
        break;
    default: break;
    }
}

void ServerInGameEndpoint::DisableLeftSides() const
{
    // A side the set-up left empty is the computer's: its force was made computer-controlled as the
    // mission loaded, and its platoons fight. A side whose player has left since has no one to
    // play it on any machine: its vehicles are wrecks from the start, as they would be had he left
    // in the battle.
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr || mNode == nullptr)
        return;
    for (int32_t side = 1; side <= rules->mForceCount && side <= RulesEngine::kSideCount; ++side) {
        const Force* force = rules->GetForce(side);
        // WasSeated tells a side that lost its player from one that never had any, as both now
        // have no machine. A force whose outcome is already settled is left alone.
        if (mNode->WasSeated(side) && rules->GetSideMachine(side) == RulesEngine::kNoMachine && force != nullptr &&
            force->mOutcome == Force::kUndecided)
            DisableSideVehicles(side);
    }
}

void ServerInGameEndpoint::BroadcastMissionLoad()
{
    RulesEngine* rules = mBattle.Rules();
    ServerNode* node = mNode;
    if (rules == nullptr || node == nullptr)
        return;
    Arbiter* arbiter = mBattle.GetArbiter();
    // Every set-up step after the interface's goes out to the clients at once.
    const auto flush = [node](int32_t symbol) {
        if (symbol != GameSymbol::kLoadInterface)
            node->Flush();
    };
    // A start that cannot be sent shuts the node down and leaves before the query, so no client is
    // waited for. Without an arbiter this step is skipped and the query still goes out.
    if (arbiter != nullptr && !arbiter->SendMissionStart(nullptr, flush)) {
        node->Shutdown();
        return;
    }
    NetworkIDSet players;
    for (const auto& entry : rules->mPlayerMap)
        players.insert(entry.first);
    SendToAllAndRelease(std::make_unique<DatestampQueryMessage>(), players);
    // Registers the waiting kinds right after the query, before control returns to anything that
    // polls for answers.
    SetMode(3);
}
