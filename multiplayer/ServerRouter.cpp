// The host's router: its filters, what each client may do, relays, object announcements and the
// platoon schedule with its per-client batches.
#include "multiplayer/ServerRouter.h"

#include <array>

#include "core/DebugLog.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/StateMessages.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Force.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"

namespace {

// The host's number in the player map and in message targets. The filters below skip this entry,
// because the host gets messages by local delivery and not through its network endpoint.
constexpr int32_t kHostId = 0;

// The first side 1-4 the machine plays, or -1.
int32_t FirstSideOf(const BattleParts& battle, int32_t machine)
{
    // Sides are tried in rising order, so a machine that plays sides 2 and 3 is answered with 2.
    // Callers rely on this one side standing for the machine.
    for (int32_t side = 1; side <= RulesEngine::kSideCount; ++side)
        if (NetworkRouter::SideOwner(battle, side) == machine)
            return side;
    return -1;
}

// Texts compared as the rules hold them.
bool SameText(const MessageArg& arg, const String& text)
{
    // An argument that holds no text matches nothing, not even an empty name.
    const String* given = arg.GetString();
    return given != nullptr && *given == text;
}

} // namespace

// ---- Filters ----

bool ServerRouter::ShouldSend(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol,
                              const MessageArg&, const MessageArg&, const Router& router)
{
    // A message addressed to the host's own machine needs no network copy; ShouldDeliverLocally
    // tests the same three numbers and takes it.
    if (kind == kTargetNetworkId) {
        const int32_t machine = TargetMachine(target);
        if (machine == kLocalMachineId || machine == kHostId || machine == kServerId)
            return false;
    }
    // Symbols the host keeps to itself. The table is read before the switch below, so a symbol
    // added here no longer reaches its own case there.
    if (InRanges(symbol, {{0, 5},
                          {7, 7},
                          {10, 10},
                          {19, 20},
                          {22, 22},
                          {26, 31},
                          {35, 35},
                          {43, 44},
                          {46, 48},
                          {50, 52},
                          {57, 62},
                          {70, 70},
                          {77, 77},
                          {84, 88},
                          {96, 96},
                          {110, 110}}))
        return false;
    switch (symbol) {
    case VehicleSymbol::kDropTarget: return MayDropTarget(battle, target);
    case VehicleSymbol::kGoal: {
        const GameObject* object = TargetObject(battle, target);
        // A platoon vehicle's goal travels inside its platoon's state, which DeliverMessage
        // schedules. Sent here as well it would go out twice, so just a vehicle outside a platoon
        // has its goal sent as a message.
        return object != nullptr && !IsPlatoon(*object) && object->mUnitId == kNoObjectId;
    }
    case VehicleSymbol::kCancel: {
        const GameObject* object = TargetObject(battle, target);
        return object != nullptr && !IsPlatoon(*object);
    }
    case ForceSymbol::kPlace:
    case ForceSymbol::kAddVehicle:
    case ForceSymbol::kRemoveVehicle:
    // With another kind of target these symbols stay on the host; SenderMayAct and ShouldRelay
    // apply the same condition.
    case ForceSymbol::kCloseSetup: return kind == kTargetForce;
    default: break;
    }
    if (kind != kTargetObject)
        return true;
    ObjectId id = kNoObjectId;
    // A message for an object that is still pending is held back from the clients. A target that
    // yields no id cannot be looked up and passes.
    return !TargetId(target, id) || !router.IsPending(id);
}

// Answers for one player at a time; Recipients asks it for each connected player. The tests on the
// target kind come first and can only exclude, then the symbol may exclude the player too.
bool ServerRouter::PlayerFilter(const BattleParts& battle, int32_t player, int32_t kind, const MessageArg& target,
                                int32_t symbol, const MessageArg& arg1, const MessageArg&, bool relay)
{
    if (player == kHostId)
        return false;
    if (kind == kTargetNetworkId && TargetMachine(target) != player)
        return false;
    // The player's first side stands for its team. A player without a side, or a battle without
    // rules, gives no matching force and the message passes that player by.
    if (kind == kTargetTeam) {
        const RulesEngine* rules = battle.Rules();
        const Force* force = rules != nullptr ? rules->GetForce(FirstSideOf(battle, player)) : nullptr;
        if (force == nullptr || force->mTeam != target.GetInt())
            return false;
    }
    // True when the object exists and another machine plays its side. An object that cannot be
    // found excludes the player.
    const auto sideTest = [&] {
        const GameObject* object = TargetObject(battle, target);
        return object != nullptr && SideOwner(battle, object->mOwner) != player;
    };
    // A shortcut past the switch. It works because the cases below lie between these two symbols;
    // a new case outside that range would not be reached unless the bounds move with it.
    if (symbol < VehicleSymbol::kDropTarget || symbol > GameSymbol::kRemovePlayer)
        return true;
    switch (symbol) {
    case VehicleSymbol::kDropTarget:
    // A relayed drop was sent by the player of the object's side, as SenderMayAct demands, so that
    // player has done it already and is left out. The host's own message goes to that player too.
    case BridgeSymbol::kSetSpan: return !relay || sideTest();
    case VehicleSymbol::kCancel:
    case PlatoonSymbol::kTransferVehicle:
    case PlatoonSymbol::kRemoveVehicle:
    case PlatoonSymbol::kSwapVehicles: return sideTest();
    // The first argument names the player being removed, and that player is not told.
    case GameSymbol::kRemovePlayer: return NetworkRouter::TargetMachine(arg1) != player;
    default: return true;
    }
}

bool ServerRouter::ShouldDeliverLocally(const BattleParts& battle, int32_t kind, const MessageArg& target,
                                        int32_t symbol)
{
    // The counterpart of the first test in ShouldSend: a message for another machine is not run
    // here.
    if (kind == kTargetNetworkId) {
        const int32_t machine = TargetMachine(target);
        return machine == kLocalMachineId || machine == kHostId || machine == kServerId;
    }
    // Messages outside this run of platoon symbols are delivered here without regard to the owner.
    // Those inside it concern whoever commands the platoon, which the rest of the method finds
    // out.
    if (kind != kTargetObject || symbol < PlatoonSymbol::kTargetLost || symbol > PlatoonSymbol::kUndesignate)
        return true;
    const GameObject* object = TargetObject(battle, target);
    if (object == nullptr)
        return false;
    const RulesEngine* rules = battle.Rules();
    if (rules == nullptr)
        return false;
    // The host acts for the force it plays itself and, below, for those the computer controls. A
    // platoon of another human player is left to that player's machine.
    if (object->mOwner == rules->mLocalForce)
        return true;
    const Force* force = rules->GetForce(object->mOwner);
    return force != nullptr && force->mComputerControlled != 0;
}

bool ServerRouter::ShouldAccept(int32_t kind, const MessageArg& target, int32_t symbol)
{
    if (kind == kTargetNetworkId && TargetMachine(target) == kLocalMachineId)
        return false;
    if (symbol < 0 || symbol >= kMessageSymbolCount)
        return true;
    // Symbols a client may not send. The list is not the one in ShouldSend: symbol 8 falls in 7 to
    // 20 here and is refused from a client, while no range there holds it, so the host may still
    // send it.
    return !InRanges(symbol, {{0, 5},
                              {7, 20},
                              {22, 22},
                              {24, 31},
                              {34, 35},
                              {41, 47},
                              {50, 54},
                              {57, 62},
                              {71, 73},
                              {81, 81},
                              {84, 88},
                              {91, 91},
                              {93, 96},
                              {107, 108},
                              {110, 110},
                              {113, 119},
                              {124, 125}});
}

// Judges first whether the sender may address the target, then whether it may use the symbol with
// these arguments. It reads the object straight from the argument, so the target must have been
// through ResolveTarget, as in ReceiveMessage.
bool ServerRouter::SenderMayAct(const BattleParts& battle, int32_t sender, int32_t kind, const MessageArg& target,
                                int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (kind == kTargetObject) {
        const GameObject* object = target.GetObject();
        if (object == nullptr)
            return false;
        // Clearing a minefield is the one order accepted for an object of a side the sender does
        // not play.
        if (SideOwner(battle, object->mOwner) != sender && symbol != MinefieldSymbol::kClear)
            return false;
    } else if (kind == kTargetForce) {
        const int32_t side = FirstSideOf(battle, sender);
        // A machine without a side may address force -1, and one with sides just its first: a
        // player of sides 2 and 3 can speak to force 2 but not to 3, except to report something
        // spotted or lost.
        const bool ownSide = side < 0 ? target.GetInt() == -1 : target.GetInt() == side;
        if (!ownSide && symbol != ForceSymbol::kSpotted && symbol != ForceSymbol::kLost)
            return false;
    } else if (kind == kTargetAllObjects) {
        // Messages to all objects come from the host alone.
        return false;
    }
    const RulesEngine* rules = battle.Rules();
    switch (symbol) {
    case VehicleSymbol::kCancel: {
        const GameObject* object = TargetObject(battle, target);
        return object != nullptr && !IsPlatoon(*object);
    }
    case ForceSymbol::kPlace:
    case ForceSymbol::kAddVehicle:
    case ForceSymbol::kRemoveVehicle:
    case ForceSymbol::kCloseSetup: return kind == kTargetForce;
    // No client speaks as another.
    case GameSymbol::kChat:
    case GameSymbol::kPlayerReady:
    case GameSymbol::kRemovePlayer:
    case GameSymbol::kMissionStatus: return NetworkRouter::TargetMachine(arg1) == sender;
    case GameSymbol::kAssignSide: {
        // The first argument is the machine to be put on the side, the second the side. To clear
        // side 3 the sender must be playing it; to take side 3 the sender must name itself and the
        // side must be free. Nobody can move another player.
        int32_t side = 0;
        arg2.ReadInteger(side);
        if (NetworkRouter::TargetMachine(arg1) == RulesEngine::kNoMachine)
            return SideOwner(battle, side) == sender;
        return NetworkRouter::TargetMachine(arg1) == sender && SideOwner(battle, side) == RulesEngine::kNoMachine;
    }
    // A client never makes the host load a file of its choosing.
    case GameSymbol::kLoadInterface: return rules != nullptr && rules->mLoading != 0;
    // The load steps count only while the host is loading and only when they name the host's own
    // world file, so a step left over from another load is dropped.
    case GameSymbol::kStartLoad:
    case GameSymbol::kLoadObjects:
    case GameSymbol::kLoadTerrain:
        return rules != nullptr && rules->mLoading != 0 && SameText(arg1, rules->mWorldFileName);
    default: return true;
    }
}

bool ServerRouter::ShouldRelay(int32_t kind, const MessageArg& target, int32_t symbol)
{
    // A message meant for the host ends here. The local machine number is missing from the test
    // because ShouldAccept has already refused it.
    if (kind == kTargetNetworkId) {
        const int32_t machine = TargetMachine(target);
        if (machine == kServerId || machine == kHostId)
            return false;
    }
    // Symbols the host handles without passing them on. Symbols 70 and 77, for example, are not
    // refused by ShouldAccept, so the host can run them, but other clients do not hear of them.
    if (InRanges(symbol, {{45, 45}, {47, 47}, {50, 52}, {57, 62}, {70, 70}, {77, 77}, {84, 88}}))
        return false;
    if (symbol == ForceSymbol::kPlace || symbol == ForceSymbol::kAddVehicle || symbol == ForceSymbol::kRemoveVehicle ||
        symbol == ForceSymbol::kCloseSetup)
        return kind == kTargetForce;
    return true;
}

// ---- Sending ----

std::unique_ptr<NetMessage> ServerRouter::MakeClientMessage(int32_t kind, const MessageArg& target, int32_t symbol,
                                                            const MessageArg& arg1, const MessageArg& arg2)
{
    // Five symbols have compact kinds of their own, built around the object's id; without an id
    // they give null, and SendToClients then sends nothing. Other symbols go into a RoutedMessage
    // whose type follows from the symbol's class.
    ObjectId id = kNoObjectId;
    const bool byId = TargetId(target, id);
    switch (symbol) {
    case ObjectSymbol::kDamage:
        // The damage kind has a 16-bit field, so values up to 65535 arrive unchanged.
        return byId ? std::make_unique<Symbol9Message>(id, uint16_t(arg1.GetValueWord())) : nullptr;
    case VehicleSymbol::kSetTarget:
        return byId ? std::make_unique<Symbol36Message>(kSetTargetToClient, id, arg1.GetValueWord(),
                                                        arg2.GetValueWord() != 0)
                    : nullptr;
    case VehicleSymbol::kDropTarget: return byId ? std::make_unique<Symbol40Message>(kDropTargetToClient, id) : nullptr;
    case WeaponSymbol::kFireAt: return byId ? std::make_unique<Symbol41Message>(id, arg1.GetValueWord()) : nullptr;
    case AircraftSymbol::kReleaseBomb:
        return byId ? std::make_unique<Symbol73Message>(id, arg1.GetVector3(), arg2.GetVector3()) : nullptr;
    default: break;
    }
    const uint16_t type = RoutedMessage::TypeOfClass(GetMessageClass(symbol), false);
    // Type 0 means that the symbol's class has no kind that goes to clients.
    if (type == 0) {
        LogNoKind(target, symbol, arg1, arg2);
        return nullptr;
    }
    return std::make_unique<RoutedMessage>(type, kind, target, symbol, arg1, arg2);
}

NetworkIDSet ServerRouter::AllPlayers() const
{
    // Empty without rules, and map entries without a player are passed over, so the caller can
    // treat an empty set as nobody to send to.
    NetworkIDSet players;
    if (const RulesEngine* rules = mBattle.Rules())
        for (const auto& [id, player] : rules->mPlayerMap)
            if (id != kHostId && player != nullptr)
                players.insert(id);
    return players;
}

NetworkIDSet ServerRouter::PlayersBut(int32_t side) const
{
    NetworkIDSet players;
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return players;
    // The side's own player reports its platoons to the host, so sending them back would set its
    // vehicles to older places. The local machine is left out under its network id as well as
    // under kHostId.
    const NetworkID owner = NetworkID(SideOwner(mBattle, side));
    for (const auto& [id, player] : rules->mPlayerMap)
        if (id != kHostId && player != nullptr && NetworkID(id) != owner && NetworkID(id) != rules->mLocalNetworkId)
            players.insert(NetworkID(id));
    return players;
}

NetworkIDSet ServerRouter::Recipients(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                      const MessageArg& arg2, bool relay) const
{
    // The relay flag is handed through to PlayerFilter, which leaves the sending side out of some
    // symbols when it is set.
    NetworkIDSet recipients;
    for (NetworkID id : AllPlayers())
        if (PlayerFilter(mBattle, id, kind, target, symbol, arg1, arg2, relay))
            recipients.insert(id);
    return recipients;
}

void ServerRouter::SendToClients(const NetworkIDSet& recipients, int32_t kind, const MessageArg& target, int32_t symbol,
                                 const MessageArg& arg1, const MessageArg& arg2)
{
    NetEndpoint* handler = SendingHandler();
    // Tested before the message is built, so with nobody to receive it no message is made and no
    // missing kind is logged.
    if (handler == nullptr || recipients.empty())
        return;
    std::unique_ptr<NetMessage> message = MakeClientMessage(kind, target, symbol, arg1, arg2);
    // The endpoint takes the message over from here.
    if (message != nullptr && message->IsValid())
        handler->SendToAllAndRelease(std::move(message), recipients);
}

// Returns whether the host itself handled the message, not whether it was sent to clients.
bool ServerRouter::SendMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                               const MessageArg& arg2)
{
    // Clients are served before local delivery: the filters look at the object's owner, platoon
    // and existence, which the delivery may change.
    if (ShouldSend(mBattle, kind, target, symbol, arg1, arg2, *this))
        SendToClients(Recipients(kind, target, symbol, arg1, arg2, false), kind, target, symbol, arg1, arg2);
    if (!ShouldDeliverLocally(mBattle, kind, target, symbol))
        return false;
    DeliverMessage(kind, target, symbol, arg1, arg2);
    return true;
}

void ServerRouter::ReceiveMessage(int8_t sender, int32_t kind, const MessageArg& target, int32_t symbol,
                                  const MessageArg& arg1, const MessageArg& arg2)
{
    MessageArg resolved;
    // From here on the resolved target is used in place of the one received, so that the checks,
    // the relay and the delivery speak of the same object.
    if (!ResolveTarget(kind, target, symbol, arg1, arg2, &sender, resolved))
        return;
    // A message must pass all three gates: a connected sender, a symbol clients may send, and the
    // right to use it on this target. One that fails is dropped without an answer.
    if (!IsConnectedClient(mBattle, sender) || !ShouldAccept(kind, resolved, symbol) ||
        !SenderMayAct(mBattle, sender, kind, resolved, symbol, arg1, arg2))
        return;
    // Relayed before it is delivered, for the same reason as in SendMessage: PlayerFilter still
    // has to find the object.
    if (ShouldRelay(kind, resolved, symbol))
        SendToClients(Recipients(kind, resolved, symbol, arg1, arg2, true), kind, resolved, symbol, arg1, arg2);
    DeliverMessage(kind, resolved, symbol, arg1, arg2);
}

void ServerRouter::DeliverMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    // Looked up before the delivery because both the scheduling here and the snapshot after it
    // need the object.
    GameObject* object = kind == kTargetObject ? TargetObject(mBattle, target) : nullptr;
    if (symbol == VehicleSymbol::kGoal) {
        const auto* vehicle = dynamic_cast<const PhysicalObject*>(object);
        if (vehicle != nullptr && vehicle->HasKind(kKindActor) && !IsPlatoon(*vehicle)) {
            // An owner number below 1 means that the host or nobody plays the side. Such a
            // platoon's state waits for the message delay, unless the vehicle can fall; a client's
            // platoon is scheduled with no delay.
            const bool hostSide = SideOwner(mBattle, vehicle->mOwner) < 1;
            ScheduleUpdate(vehicle->mUnitId, !vehicle->mCanFall && hostSide ? RulesEngine::GetMessageDelay() : 0);
        }
    } else if (symbol == PlatoonSymbol::kOrderOver) {
        ObjectId id = kNoObjectId;
        // The snapshot sent below carries the platoon's motion in full, so a state still waiting
        // for it is taken off the schedule.
        if (TargetId(target, id))
            Unschedule(id);
    }
    // The base delivery comes between the two halves: the snapshot must show the platoon as the
    // order's end leaves it, and the mission setup must be the one just loaded.
    Router::DeliverMessage(kind, target, symbol, arg1, arg2);
    NetworkNode* node = mBattle.Network();
    if (symbol == PlatoonSymbol::kOrderOver && object != nullptr && IsPlatoon(*object) && node != nullptr &&
        !(node->IsValid() && node->IsClosing()) && node->GetHandler() != nullptr) {
        // Making the snapshot uses up a sequence number even when nobody receives it. The gap does
        // no harm, since a receiver asks just for a newer number, not for the next one.
        auto snapshot = std::make_unique<PlatoonSnapshotMessage>(kPlatoonSnapshotToClient, object);
        const NetworkIDSet recipients = PlayersBut(object->mOwner);
        if (snapshot->IsValid() && !recipients.empty())
            node->GetHandler()->SendToAllAndRelease(std::move(snapshot), recipients);
    }
    if (symbol == GameSymbol::kLoadMission && mBattle.Rules() != nullptr)
        if (NetEndpoint* handler = SendingHandler())
            handler->SendToAllAndRelease(std::make_unique<GameSetupMessage>(mBattle.Rules()->mMission), AllPlayers());
}

// ---- Objects ----

void ServerRouter::DestroyObject(GameObject* object)
{
    if (object == nullptr)
        return;
    // Announced before the purge, while the object's id can still be read. An object with a local
    // id goes without an announcement.
    if (NetEndpoint* handler = SendingHandler(); handler != nullptr && !IsLocalObjectId(object->mId))
        handler->SendToAllAndRelease(std::make_unique<ObjectRemoveMessage>(object->mId), AllPlayers());
    PurgeObject(object);
}

void ServerRouter::ForgetObject(GameObject* object)
{
    if (object == nullptr)
        return;
    NetEndpoint* handler = SendingHandler();
    // The creation message copies template, owner, id and motion now, before the base class lets
    // go of the object.
    if (handler != nullptr)
        handler->SendToAllAndRelease(std::make_unique<ObjectCreateMessage>(*object), AllPlayers());
    Router::ForgetObject(object);
    NetworkNode* node = mBattle.Network();
    const auto* inGame = dynamic_cast<ServerInGameEndpoint*>(handler);
    // In this mode the creation is flushed at once instead of waiting for the endpoint's next
    // turn.
    if (inGame != nullptr && inGame->GetMode() == 2 && node->IsValid() && !node->IsClosing())
        handler->Flush();
}

// ---- The platoon schedule ----

void ServerRouter::SendLoneStates(NetEndpoint& handler)
{
    ObjectManager* objects = mBattle.Objects();
    const NetworkIDSet players = AllPlayers();
    if (objects == nullptr || players.empty())
        return;
    const MessageArg none;
    // Sends one value of one object to all players. The message lives on the stack, so it goes
    // through SendToSet, which leaves ownership here.
    const auto send = [&](const MessageArg& target, int32_t symbol, const MessageArg& value) {
        const RoutedMessage message(RoutedMessage::TypeOfClass(GetMessageClass(symbol), false), kTargetObject, target,
                                    symbol, value, none);
        handler.SendToSet(&message, players);
    };
    for (const auto* node = objects->GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
        const GameObject* object = node->mValue;
        if (object == nullptr || !object->HasKind(kKindActor) || IsLocalObjectId(object->mId))
            continue;
        const auto& body = static_cast<const PhysicalObject&>(*object);
        // A wreck has no platoon state any more: while it falls or slides it is sent as a lone
        // vehicle is, and where it came to lie (crashed, or at rest) once, until it moves again.
        const bool wreck = body.mDamageState == PhysicalObject::kDestroyed;
        const bool moving = object->mActive && !body.mAtRest;
        // A wreck that moves again loses its mark, so its next resting place will be sent too.
        if (wreck && moving)
            mWrecksLaid.erase(object->mId);
        // Three cases go on: a moving wreck, a resting wreck not yet marked, and a moving vehicle
        // outside a platoon. A resting vehicle that is no wreck is skipped, and so is a live one
        // in a platoon, whose state covers it.
        if (wreck ? !moving && mWrecksLaid.count(object->mId) != 0 : !moving || object->mUnitId != kNoObjectId)
            continue;
        if (wreck && !moving)
            mWrecksLaid.insert(object->mId);
        const MessageArg target(uint32_t(object->mId));
        MessageArg value;
        send(target, ObjectSymbol::kPosition, value.SetVector3(body.mPosition));
        send(target, ObjectSymbol::kOrientation, value.SetQuat(body.mOrientation));
        // After the turn: the player's copy takes the motion in the frame it has just been given.
        // Where a wreck lies it lies still: a copy that kept the motion of its fall slid on, and
        // after a long stop, whose first frame runs the whole stop, hundreds of units.
        send(target, ObjectSymbol::kWorldVelocity, value.SetVector3(moving ? body.ToWorld(body.mVelocity) : Vector3()));
        // A resting wreck's copy must stop turning as well; for a moving one the turn rate is not
        // sent.
        if (!moving)
            send(target, ObjectSymbol::kAngularVelocity, value.SetVector3(Vector3()));
    }
}

bool ServerRouter::ReportsPlatoon(const GameObject& platoon) const
{
    // The same set that Update sends platoon states to, so the two agree on whether a platoon has
    // an audience.
    return !PlayersBut(platoon.mOwner).empty();
}

void ServerRouter::Update(float elapsed)
{
    Router::Update(elapsed);
    ObjectManager* objects = mBattle.Objects();
    NetEndpoint* handler = SendingHandler();
    // Due, or the clock went back (a new mission).
    const float now = mBattle.Time();
    // A round at time 50 sets the next to 51. At 50.5 neither test holds; at 51 the first does. If
    // a new mission puts the clock at 3, then 4 is below 51 and the round runs at once instead of
    // 48 seconds late.
    if (handler != nullptr && (now >= mNextLoneStates || now + kLoneStateInterval < mNextLoneStates)) {
        if (now + kLoneStateInterval < mNextLoneStates)
            mWrecksLaid.clear();
        mNextLoneStates = now + kLoneStateInterval;
        SendLoneStates(*handler);
    }
    if (handler != nullptr)
        ScheduleStaleStates();
    // Emptied but kept, so that Add can fill last frame's entries again.
    for (PlatoonStateBatchMessage& batch : mBatches)
        batch.Clear();
    int partial = 0;
    // A round that met the frame's limit of partial states goes on in the next frame.
    while (partial < kPartialUpdatesPerFrame && StateRoundDue()) {
        // An empty schedule closes the round. Leaving the loop by the limit does not, which is how
        // the next frame knows to carry on.
        const int32_t key = PopTimedMessage();
        if (key == kNoTimedMessage) {
            EndStateRound();
            break;
        }
        BeginStateRound();
        GameObject* platoon = objects != nullptr ? objects->FindObject(ObjectId(key)) : nullptr;
        // The id has left the schedule by now, so a platoon that is gone or inactive is simply
        // dropped from this round.
        if (platoon == nullptr || !platoon->mActive || handler == nullptr)
            continue;
        const bool full = TakeFullUpdate(platoon->mId);
        // The constructor draws the sequence number, so one message is built per platoon and its
        // recipients see the same number.
        const PlatoonStateMessage state(kPlatoonStateToClient, platoon, full);
        if (!state.IsValid())
            continue;
        // Encoded once for every player it goes to.
        const bool encodedOnce = state.Encode(&mEncoded);
        const NetworkIDSet recipients = PlayersBut(platoon->mOwner);
        // A full state goes out on its own straight away and does not count towards the limit of
        // 12.
        if (full) {
            if (encodedOnce) {
                const EncodedMessage encoded(mEncoded);
                handler->SendToSet(&encoded, recipients);
            } else {
                handler->SendToSet(&state, recipients);
            }
            continue;
        }
        for (NetworkID id : recipients) {
            if (!encodedOnce || id < 1 || id > kClientIds)
                continue;
            // Client 1 fills batch 0 and client 3 batch 2; the test above keeps other ids away
            // from the array.
            mBatches[size_t(id - 1)].Add(mEncoded);
        }
        // Counted per platoon, whatever the number of recipients, so a batch gets at most 12
        // states in a frame.
        ++partial;
    }
    // The index turns back into the client's id, batch 0 going to client 1. Loss can be borne
    // here: later states follow, and a late one is refused by its sequence number.
    for (size_t i = 0; i < mBatches.size(); ++i)
        if (mBatches[i].GetCount() > 0 && handler != nullptr)
            handler->SendPreferUnreliable(&mBatches[i], NetworkID(i + 1));
}
