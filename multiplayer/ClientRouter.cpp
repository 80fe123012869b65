// The client's router: its filters, the network kinds it sends, and its platoon schedule.
#include "multiplayer/ClientRouter.h"

#include "core/DebugLog.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/StateMessages.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"

namespace {

// Gives -1 when the battle has no rules engine. The filters compare the result with an object's
// mOwner or with a force target, so without rules only the number -1 would count as the local
// side.
int32_t LocalSide(const BattleParts& battle)
{
    const RulesEngine* rules = battle.Rules();
    return rules != nullptr ? rules->mLocalForce : -1;
}

// Gives kNoMachine without rules, so a target that also reads as kNoMachine would compare equal to
// this machine. The kAssignSide case tests for that value before it compares.
int32_t LocalMachineId(const BattleParts& battle)
{
    const RulesEngine* rules = battle.Rules();
    return rules != nullptr ? rules->mLocalNetworkId : RulesEngine::kNoMachine;
}

} // namespace

// Decides in stages whether a message raised here goes to the server: the target may settle it,
// then the table of withheld symbols, then a few symbols that depend on the battle's state.
// ShouldDeliverLocally is asked separately, so a message may be forwarded, acted on here, both or
// neither.
bool ClientRouter::ShouldForward(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol,
                                 const MessageArg& arg1, const MessageArg& arg2)
{
    if (kind == kTargetNetworkId) {
        const int32_t machine = TargetMachine(target);
        if (machine == kLocalMachineId || machine == LocalMachineId(battle))
            return false;
    } else if (kind == kTargetObject) {
        const GameObject* object = TargetObject(battle, target);
        if (object == nullptr)
            return false;
        // An object of another side settles the matter before the symbol table is read: kClear is
        // forwarded for it and nothing else.
        if (object->mOwner != LocalSide(battle))
            return symbol == MinefieldSymbol::kClear;
    } else if (kind == kTargetForce && target.GetInt() != LocalSide(battle)) {
        // Returns at once as well, so for a force other than the local one the table and the
        // switch below have no say.
        return symbol == ForceSymbol::kSpotted || symbol == ForceSymbol::kLost;
    }
    // Symbols outside the known range are forwarded, and the table and switch below see only 0 to
    // kMessageSymbolCount - 1.
    if (symbol < 0 || symbol >= kMessageSymbolCount)
        return true;
    // Symbols in this table stay on this machine. A pair such as {48, 48} names a single symbol.
    // Symbol 6 falls in the gap between {0, 5} and {7, 20} and so goes on to the switch.
    if (InRanges(symbol, {{0, 5},
                          {7, 20},
                          {24, 31},
                          {34, 35},
                          {41, 46},
                          {48, 48},
                          {50, 54},
                          {57, 62},
                          {71, 73},
                          {81, 81},
                          {84, 88},
                          {91, 91},
                          {93, 93},
                          {95, 96},
                          {107, 108},
                          {113, 119},
                          {124, 125}}))
        return false;
    switch (symbol) {
    case VehicleSymbol::kDropTarget: return MayDropTarget(battle, target);
    case VehicleSymbol::kCancel: {
        // A message of kind kTargetObject has had its owner checked above. Here the object must
        // also be something other than a platoon; ShouldAccept puts the same test to a cancel that
        // arrives.
        const GameObject* object = TargetObject(battle, target);
        return object != nullptr && !IsPlatoon(*object);
    }
    case ForceSymbol::kPlace:
    case ForceSymbol::kAddVehicle:
    case ForceSymbol::kRemoveVehicle:
    case ForceSymbol::kCloseSetup: return kind == kTargetForce;
    case GameSymbol::kAssignSide: {
        int32_t side = 0;
        arg2.ReadInteger(side);
        const int32_t machine = NetworkRouter::TargetMachine(arg1);
        // A side is given up when arg1 names no machine, and only the local side may be. Otherwise
        // this machine may claim a side nobody owns. With local side 2, side 3 free and side 4
        // owned, the pairs (no machine, 2) and (this machine, 3) are forwarded, while (this
        // machine, 4) is not.
        if (machine == RulesEngine::kNoMachine)
            return side == LocalSide(battle);
        return machine == LocalMachineId(battle) && SideOwner(battle, side) == RulesEngine::kNoMachine;
    }
    case GameSymbol::kMissionStatus: return NetworkRouter::TargetMachine(arg1) == LocalMachineId(battle);
    default: return true;
    }
}

// The second filter SendMessage asks, about acting on the message here. Symbols below kDamage pass
// as soon as the machine check does, without reaching the table.
bool ClientRouter::ShouldDeliverLocally(const BattleParts& battle, int32_t kind, const MessageArg& target,
                                        int32_t symbol)
{
    if (kind == kTargetNetworkId) {
        const int32_t machine = TargetMachine(target);
        // The two ids that pass here are the two ShouldForward refuses, so a message addressed to
        // this machine stays on it, and one addressed to another machine is never acted on here.
        if (machine != kLocalMachineId && machine != LocalMachineId(battle))
            return false;
    }
    if (symbol < ObjectSymbol::kDamage || symbol >= kMessageSymbolCount)
        return true;
    // Symbols in this table are not acted on when they are sent. Symbol 63 is in this table but
    // not in ShouldAccept's, so it can still take effect when it arrives from the network.
    if (InRanges(symbol, {{9, 9},
                          {11, 16},
                          {18, 18},
                          {24, 29},
                          {41, 42},
                          {63, 66},
                          {69, 73},
                          {77, 79},
                          {81, 81},
                          {91, 92},
                          {100, 101},
                          {103, 109},
                          {111, 111},
                          {113, 119},
                          {124, 125}}))
        return false;
    const GameObject* object = nullptr;
    switch (symbol) {
    case PlatoonSymbol::kTransferVehicle:
    case PlatoonSymbol::kRemoveVehicle:
    case PlatoonSymbol::kSwapVehicles:
        object = TargetObject(battle, target);
        // Acted on only for an object of the local side; a target that cannot be found counts as
        // not ours.
        return object != nullptr && object->mOwner == LocalSide(battle);
    case PlatoonSymbol::kTargetLost:
    case PlatoonSymbol::kAddTarget:
    case PlatoonSymbol::kRemoveTarget:
    case PlatoonSymbol::kClearTargets:
    case PlatoonSymbol::kUndesignate:
        object = TargetObject(battle, target);
        return object != nullptr && object->mOwner == LocalSide(battle);
    case ForceSymbol::kPlace:
    case ForceSymbol::kAddVehicle:
    case ForceSymbol::kRemoveVehicle:
    // Mirrors the kTargetForce test in ShouldForward: addressed to a force, these four are left to
    // the server, and addressed in another way they are acted on here and not sent.
    case ForceSymbol::kCloseSetup: return kind != kTargetForce;
    default: return true;
    }
}

// The filter for messages from the network, used by ReceiveMessage after the target is resolved.
// It compares a machine target with the local network id alone and, unlike the sending filters,
// has no separate test for kLocalMachineId.
bool ClientRouter::ShouldAccept(const BattleParts& battle, int32_t kind, const MessageArg& target, int32_t symbol)
{
    if (kind == kTargetNetworkId && TargetMachine(target) != LocalMachineId(battle))
        return false;
    if (InRanges(symbol, {{26, 29}, {47, 48}, {50, 52}, {57, 62}, {70, 70}, {77, 77}, {84, 88}, {96, 96}}))
        return false;
    if (symbol == VehicleSymbol::kCancel) {
        const GameObject* object = TargetObject(battle, target);
        return object != nullptr && !IsPlatoon(*object);
    }
    return true;
}

// Four symbols have a message kind of their own; the rest travel as a RoutedMessage whose type
// follows from the symbol's class. A new symbol with its own layout needs a case here, or it takes
// the general path.
std::unique_ptr<NetMessage> ClientRouter::MakeServerMessage(const BattleParts& battle, int32_t kind,
                                                            const MessageArg& target, int32_t symbol,
                                                            const MessageArg& arg1, const MessageArg& arg2)
{
    ObjectId id = kNoObjectId;
    switch (symbol) {
    case VehicleSymbol::kSetTarget:
        if (!TargetId(target, id))
            return nullptr;
        // arg2 is reduced to a flag, so a value of 5 is sent as true, while arg1 goes as its whole
        // value word.
        return std::make_unique<Symbol36Message>(kSetTargetToServer, id, arg1.GetValueWord(), arg2.GetValueWord() != 0);
    case VehicleSymbol::kDropTarget:
        if (!TargetId(target, id))
            return nullptr;
        return std::make_unique<Symbol40Message>(kDropTargetToServer, id);
    case PlatoonSymbol::kOrderOver: {
        // The snapshot is built from the platoon itself, so an id is not enough here: the object
        // must be found.
        const GameObject* platoon = TargetObject(battle, target);
        if (platoon == nullptr) {
            gDebugLog << "[ERROR] Target not found for: [" << GetMessageTargetName(target) << " / " << target << "] "
                      << GetMessageSymbolName(symbol) << '\n';
            gDebugLog.Flush();
            return nullptr;
        }
        return std::make_unique<PlatoonSnapshotMessage>(kPlatoonSnapshotToServer, platoon);
    }
    case GameSymbol::kPassword: {
        const String* text = arg1.GetString();
        // A null string must not be dereferenced, so an empty text takes its place.
        return std::make_unique<PasswordMessage>(text != nullptr ? *text : String(""));
    }
    default: break;
    }
    const uint16_t type = RoutedMessage::TypeOfClass(GetMessageClass(symbol), true);
    // Type 0 means that the symbol's class has no kind to carry it to the server.
    if (type == 0) {
        LogNoKind(target, symbol, arg1, arg2);
        return nullptr;
    }
    return std::make_unique<RoutedMessage>(type, kind, target, symbol, arg1, arg2);
}

// Does nothing while there is no endpoint to send through. A message that is null or not valid is
// dropped here, and a sent one passes into the endpoint's ownership.
void ClientRouter::SendToServer(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                const MessageArg& arg2)
{
    NetEndpoint* handler = SendingHandler();
    if (handler == nullptr)
        return;
    std::unique_ptr<NetMessage> message = MakeServerMessage(mBattle, kind, target, symbol, arg1, arg2);
    if (message != nullptr && message->IsValid())
        handler->SendAndRelease(std::move(message), kServerId);
}

bool ClientRouter::SendMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                               const MessageArg& arg2)
{
    // Forwarding comes before delivery because the filter and the message read the battle as it
    // stands: acting first could change an owner or a platoon before the server's copy is made.
    // The return value tells only whether the message was acted on here, not whether it was sent.
    if (ShouldForward(mBattle, kind, target, symbol, arg1, arg2))
        SendToServer(kind, target, symbol, arg1, arg2);
    if (!ShouldDeliverLocally(mBattle, kind, target, symbol))
        return false;
    DeliverMessage(kind, target, symbol, arg1, arg2);
    return true;
}

void ClientRouter::ReceiveMessage(int8_t, int32_t kind, const MessageArg& target, int32_t symbol,
                                  const MessageArg& arg1, const MessageArg& arg2)
{
    // The target is resolved first because ShouldAccept looks up objects by it; a target that
    // cannot be resolved ends the matter. Accepted messages go straight to DeliverMessage and not
    // through SendMessage, so this path does not forward them to the server again.
    MessageArg resolved;
    if (!ResolveTarget(kind, target, symbol, arg1, arg2, nullptr, resolved))
        return;
    if (ShouldAccept(mBattle, kind, resolved, symbol))
        DeliverMessage(kind, resolved, symbol, arg1, arg2);
}

void ClientRouter::DeliverMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    if (symbol == VehicleSymbol::kGoal) {
        // Both sent and received messages pass through here, so either can change the report
        // schedule. The cast gives null for a missing object and for one that is not a
        // PhysicalObject. Only a local actor that is no platoon schedules its unit: with delay 0
        // if mCanFall is set, otherwise with the rules' message delay.
        const auto* vehicle = dynamic_cast<const PhysicalObject*>(TargetObject(mBattle, target));
        if (vehicle != nullptr && vehicle->mOwner == LocalSide(mBattle) && vehicle->HasKind(kKindActor) &&
            !IsPlatoon(*vehicle))
            ScheduleUpdate(vehicle->mUnitId, vehicle->mCanFall ? 0 : RulesEngine::GetMessageDelay());
    } else if (symbol == PlatoonSymbol::kOrderOver) {
        // The platoon's order has ended, so its pending entry is taken off the schedule before the
        // base class delivers the message.
        ObjectId id = kNoObjectId;
        if (TargetId(target, id))
            Unschedule(id);
    }
    Router::DeliverMessage(kind, target, symbol, arg1, arg2);
}

bool ClientRouter::ReportsPlatoon(const GameObject& platoon) const
{
    return platoon.mOwner == LocalSide(mBattle);
}

void ClientRouter::Update(float elapsed)
{
    Router::Update(elapsed);
    // Without an endpoint nothing could be sent, so stale states are not scheduled either.
    if (SendingHandler() != nullptr)
        ScheduleStaleStates();
    // A round's every due state goes in its first frame.
    if (!StateRoundDue())
        return;
    ObjectManager* objects = mBattle.Objects();
    for (int32_t key = PopTimedMessage(); key != kNoTimedMessage; key = PopTimedMessage()) {
        // Called for each key taken from the schedule, so a round with nothing due does not reach
        // it, though EndStateRound still runs.
        BeginStateRound();
        // Fetched anew on each pass. If it is gone the loop stops: the key just taken is not sent,
        // and the later ones have not been popped.
        NetEndpoint* handler = SendingHandler();
        if (handler == nullptr)
            break;
        // The key is an object id, and the platoon may have been removed or made inactive since it
        // was scheduled; such a key is passed over and the round goes on.
        GameObject* platoon = objects != nullptr ? objects->FindObject(ObjectId(key)) : nullptr;
        if (platoon == nullptr || !platoon->mActive)
            continue;
        // TakeFullUpdate is called only for a platoon that passed the checks above.
        auto state =
            std::make_unique<PlatoonStateMessage>(kPlatoonStateToServer, platoon, TakeFullUpdate(platoon->mId));
        if (state->IsValid())
            handler->SendAndRelease(std::move(state), kServerId);
    }
    EndStateRound();
}
