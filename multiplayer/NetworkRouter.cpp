// The schedule and helpers both network routers share.
#include "multiplayer/NetworkRouter.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/DebugLog.h"
#include "multiplayer/NetworkNode.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "platform/Time.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"

// Decides when platoon states are sent and which incoming targets can be acted on. Pending updates
// sit in the base router's timed queue under the owner's object id, so an id has one at a time.
// ScheduleStaleStates fills that queue from the times that TakeFullUpdate records, while
// StateRoundDue and BeginStateRound limit how often states may leave. These three clocks run on
// battle time and each copes with it jumping back; only the queue's due times use the system's
// millisecond clock. The target helpers turn ids into objects, machines and side owners through
// the battle, and accept that an object or the rules may be absent.
NetworkRouter::NetworkRouter() : NetworkRouter(CurrentBattle()) {}

void NetworkRouter::HandleGameMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    // Cleared before the base router runs, so that anything it queues while handling the load is
    // kept.
    if (symbol == GameSymbol::kStartLoad)
        ClearTimedMessages();
    Router::HandleGameMessage(symbol, arg1, arg2);
}

void NetworkRouter::PurgeObject(GameObject* object)
{
    if (object == nullptr)
        return;
    // Comes first because the id is read from the object, which must not be touched once it has
    // been destroyed.
    Unschedule(object->mId);
    Router::DestroyObject(object);
}

GameObject* NetworkRouter::TargetObject(const BattleParts& battle, const MessageArg& target)
{
    if (GameObject* object = target.GetObject())
        return object;
    ObjectId id = kNoObjectId;
    ObjectManager* objects = battle.Objects();
    // An object tag holding a null pointer also gets here; TargetId refuses it, so the result is
    // null and no lookup is made.
    return objects != nullptr && TargetId(target, id) ? objects->FindObject(id) : nullptr;
}

// On false, id keeps what the caller put in it, so the result must be tested before the id is
// used.
bool NetworkRouter::TargetId(const MessageArg& target, ObjectId& id)
{
    switch (target.GetTag()) {
    case MessageArg::kObject:
        if (target.GetObject() == nullptr)
            return false;
        id = target.GetObject()->mId;
        return true;
    case MessageArg::kUnsigned:
    case MessageArg::kInt: id = target.GetValueWord(); return true;
    default: return false;
    }
}

int32_t NetworkRouter::TargetMachine(const MessageArg& target)
{
    int8_t id = 0;
    if (target.ReadNetworkId(id))
        return id;
    return target.GetInt();
}

int32_t NetworkRouter::SideOwner(const BattleParts& battle, int32_t side)
{
    const RulesEngine* rules = battle.Rules();
    // Without rules no side has an owner, which gives the same answer as a side that no machine
    // plays.
    return rules != nullptr ? rules->GetSideMachine(side) : RulesEngine::kNoMachine;
}

bool NetworkRouter::MayDropTarget(const BattleParts& battle, const MessageArg& target)
{
    // The cast yields null both for a missing object and for one that is not an actor, so one test
    // covers the two.
    const auto* actor = dynamic_cast<const Actor*>(TargetObject(battle, target));
    return actor != nullptr && !actor->IsHeld() && actor->GetTargetId() != kNoObjectId;
}

bool NetworkRouter::IsConnectedClient(const BattleParts& battle, int32_t sender)
{
    NetworkNode* node = battle.Network();
    // The range leaves out user 0, and it is tested before the state is asked for, so a sender
    // outside 1-3 never reaches GetState.
    return node != nullptr && node->IsHost() && sender >= 1 && sender <= 3 &&
           node->GetState(NetworkID(sender)) == NetworkNode::kUserConnected;
}

void NetworkRouter::ScheduleUpdate(ObjectId owner, uint32_t delay)
{
    const int32_t key = int32_t(owner);
    // A pending update keeps its time: a second call with a shorter delay does not bring it
    // forward.
    if (owner == kNoObjectId || IsTimedMessagePending(key))
        return;
    QueueTimedMessage(key, timeGetTime() + delay);
}

void NetworkRouter::Unschedule(ObjectId id)
{
    CancelTimedMessage(int32_t(id));
}

bool NetworkRouter::TakeFullUpdate(ObjectId id)
{
    const float now = mBattle.Time();
    auto found = mLastFullUpdate.find(id);
    if (found != mLastFullUpdate.end()) {
        const float since = now - found->second;
        if (since >= 0.0f && since < kFullUpdateInterval)
            return false;
    }
    mLastFullUpdate[id] = now;
    return true;
}

void NetworkRouter::ScheduleStaleStates()
{
    const float now = mBattle.Time();
    // Due, or the clock went back (a new mission).
    if (now < mNextStaleLook && now + kStaleStateLook >= mNextStaleLook)
        return;
    // The next look: in a kStaleStateLook, or when the first platoon's full state falls due.
    mNextStaleLook = now + kStaleStateLook;
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return;
    for (const auto* node = objects->GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
        const GameObject* object = node->mValue;
        // The order of the tests matters: the cast to PlatoonBase is valid only after HasKind has
        // passed.
        if (object == nullptr || !object->mActive || !object->HasKind(kKindUnit) || IsLocalObjectId(object->mId) ||
            static_cast<const PlatoonBase*>(object)->CountLiveVehicles() == 0 || !ReportsPlatoon(*object))
            continue;
        const auto found = mLastFullUpdate.find(object->mId);
        const bool stale =
            found == mLastFullUpdate.end() || !(now - found->second < kFullUpdateInterval) || now < found->second;
        // Scheduling does not stamp the time, so the platoon stays stale until TakeFullUpdate runs
        // for it; ScheduleUpdate ignores the repeats meanwhile. A platoon last sent in full at
        // 10.5 and seen at 13.0 is not stale yet, and moves the next look from 14.0 to 13.5.
        if (stale)
            ScheduleUpdate(object->mId, 0);
        else
            mNextStaleLook = std::min(mNextStaleLook, found->second + kFullUpdateInterval);
    }
}

bool NetworkRouter::StateRoundDue() const
{
    if (mStateRoundOpen)
        return true;
    const float now = mBattle.Time();
    // With the next round at 10.000, a frame at 9.9995 is let in by the slack. The second test
    // spots a clock that went back: at 9.9 the next round lies further off than one interval and
    // the slack, which cannot happen while time runs forward.
    return now + kStateRoundSlack >= mNextStateRound || now + kStateRoundInterval + kStateRoundSlack < mNextStateRound;
}

void NetworkRouter::BeginStateRound()
{
    if (mStateRoundOpen)
        return;
    mStateRoundOpen = true;
    const float now = mBattle.Time();
    // On the beat while the frames keep up with it; from now on after a quiet spell or a new
    // mission.
    const bool onBeat = now + kStateRoundSlack >= mNextStateRound && now < mNextStateRound + kStateRoundInterval;
    // Adding to the planned time rather than to now keeps late frames from slowing the rate: a
    // round planned for 10.000 and begun at 10.010 puts the next at about 10.033, not 10.043.
    mNextStateRound = onBeat ? mNextStateRound + kStateRoundInterval : now + kStateRoundInterval;
}

// Callers must test the result: it is null without a node, with one that may not send, and also
// while the node has no handler for its phase.
NetEndpoint* NetworkRouter::SendingHandler() const
{
    NetworkNode* node = mBattle.Network();
    if (node == nullptr || !node->IsActive() || (node->IsValid() && node->IsClosing()))
        return nullptr;
    return node->GetHandler();
}

bool NetworkRouter::ResolveTarget(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2, const int8_t* sender, MessageArg& resolved) const
{
    resolved = target;
    // Only an unsigned target of the object kind is looked up; anything else passes through
    // unchanged and counts as resolved.
    if (kind != kTargetObject || target.GetTag() != MessageArg::kUnsigned)
        return true;
    if (GameObject* object = TargetObject(mBattle, target)) {
        resolved.SetObject(object);
        return true;
    }
    gDebugLog << "[ERROR] Discarding Network Message with a Missing Target Object: [" << GetMessageTargetName(target)
              << " / " << target << "] " << GetMessageSymbolName(symbol) << "( " << arg1 << " , " << arg2 << ")";
    if (sender != nullptr) {
        const char* name = NetworkIDName(*sender);
        gDebugLog << " from ";
        if (name != nullptr)
            gDebugLog << name;
        else
            gDebugLog << int(*sender);
    }
    gDebugLog << '\n';
    gDebugLog.Flush();
    return false;
}

void NetworkRouter::LogNoKind(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    gDebugLog << "[ERROR] No default Brannock message exists for: [" << GetMessageTargetName(target) << " / " << target
              << "] " << GetMessageSymbolName(symbol) << "( ";
    // The password symbol's argument is the password itself.
    if (symbol == GameSymbol::kPassword)
        gDebugLog << "-";
    else
        gDebugLog << arg1 << " , " << arg2;
    gDebugLog << ") - Message cannot be sent" << '\n';
    gDebugLog.Flush();
}
