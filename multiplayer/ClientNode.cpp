// The joining machine's node: one connection to the host, its states and time-outs.
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"

ClientNode::ClientNode(const char* hostText, bool useUnreliable) : ClientNode(CurrentBattle(), hostText, useUnreliable)
{
}

// The slot in mHandlers is the phase number. One endpoint that is missing or not valid makes the
// whole node invalid, and Connect then refuses.
ClientNode::ClientNode(BattleParts& battle, const char* hostText, bool useUnreliable)
    : NetworkNode(battle, hostText, useUnreliable)
{
    mHandlers[0] = std::make_unique<ClientJoinEndpoint>(*mHost, this);
    mHandlers[1] = std::make_unique<ClientSetupEndpoint>(*mHost, this);
    mHandlers[2] = std::make_unique<ClientBriefingEndpoint>(*mHost, this);
    mHandlers[3] = std::make_unique<ClientInGameEndpoint>(*mHost, this);
    for (const auto& handler : mHandlers)
        mValid = mValid && handler != nullptr && handler->IsValid();
}

ClientNode::~ClientNode()
{
    // The sets must not call back into a node that is going.
    mHandler = nullptr;
    for (auto& handler : mHandlers)
        if (handler != nullptr)
            handler->CloseQuietly();
}

NetEndpoint* ClientNode::GetPhaseHandler0()
{
    return mHandlers[0].get();
}

NetEndpoint* ClientNode::GetPhaseHandler1()
{
    return mHandlers[1].get();
}

NetEndpoint* ClientNode::GetPhaseHandler2()
{
    return mHandlers[2].get();
}

NetEndpoint* ClientNode::GetPhaseHandler3()
{
    return mHandlers[3].get();
}

// The cast is unchecked: mHandler must be null or a ClientGameEndpoint. Null passes through, so
// callers test the result.
ClientGameEndpoint* ClientNode::Handler()
{
    return static_cast<ClientGameEndpoint*>(mHandler);
}

// Needs a valid node with no phase, no handler and no connection, and an address of the host's own
// kind. When the endpoint cannot connect, the node's phase and state are left as they were.
bool ClientNode::Connect(const NetAddress& server)
{
    if (!mValid || mPhase != kNoPhase || mState != kUserUnconnected || mHandler != nullptr || !server.IsValid() ||
        server.GetKind() != mHost->GetKind())
        return false;
    if (!mHandlers[0]->Connect(server))
        return false;
    mConnecting = true;
    SetPhase(0);
    return true;
}

void ClientNode::Poll()
{
    // The base poll may change the state or close the node, so the time-out is worked out after
    // it.
    NetworkNode::Poll();
    if (!IsActive() || mClosing)
        return;
    const int64_t elapsed = Now() - mStateTime;
    switch (mState) {
    case kUserUnconnected:
    case kUserConnected: return;
    case kUserPendingPassword:
        if (elapsed < kPasswordTimeout)
            return;
        gDebugLog << "[NETWORKING] Timed out waiting for password validation\n";
        break;
    case kUserDisconnecting:
    case kUserRejecting:
        if (elapsed < kDisconnectTimeout)
            return;
        gDebugLog << "[NETWORKING] Timed out during disconnection\n";
        gDebugLog.Flush();
        // A disconnect cannot go further from here: the connection is dropped so the state
        // does not time out again on every frame.
        if (mHandler != nullptr)
            mHandler->CloseQuietly();
        // The empty argument keeps the reason already stored in mReason.
        SetConnectionState(kServerId, kUserDisconnected, MessageArg());
        return;
    default:
        if (elapsed < kStateTimeout)
            return;
        gDebugLog << "[NETWORKING] Timed out in connection state " << mState << '\n';
        break;
    }
    gDebugLog.Flush();
    Disconnect(kServerId, 0);
}

// Writes the new state and restarts its clock first, then checks the step against the old state.
// Some cases lead to this method again, directly or through the handler, so the state may already
// be a later one when they return; a legal change therefore writes nothing to mState afterwards.
void ClientNode::SetConnectionState(NetworkID user, int32_t state, const MessageArg& info)
{
    const int32_t old = mState;
    mState = state;
    mStateTime = Now();
    bool legal = true;
    switch (state) {
    case kUserUnconnected:
        mConnecting = false;
        mReason = 1;
        break;
    case kUserPendingVersion: legal = old == kUserUnconnected; break;
    case kUserPendingInfo:
        legal = old == kUserPendingVersion;
        if (legal) {
            const RulesEngine* rules = mBattle.Rules();
            const NetVersion version = rules != nullptr ? rules->mVersion : NetVersion();
            if (mHandler != nullptr)
                mHandler->SendAndRelease(std::make_unique<JoinRequestMessage>(JoinRequestMessage::kClientKind, version),
                                         kServerId);
            // The request is not answered in this state: the node moves straight on to waiting for
            // entry. The nested call sees kUserPendingInfo as its old state, which makes the step
            // legal.
            SetConnectionState(user, kUserPendingEntry, MessageArg());
        }
        break;
    case kUserPendingPassword:
        legal = old == kUserPendingEntry;
        if (legal) {
            Arbiter* arbiter = mBattle.GetArbiter();
            // The prompt is addressed to the local machine's id, not to the host.
            if (Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr) {
                MessageArg local;
                local.SetNetworkId(kLocalMachineId);
                router->SendMessage(Router::kTargetNetworkId, local, GameSymbol::kPasswordPrompt, MessageArg(),
                                    MessageArg());
            }
        }
        break;
    case kUserPendingEntry: legal = old == kUserPendingInfo || old == kUserPendingPassword; break;
    case kUserConnected: {
        int8_t id = 0;
        // Without a network id in info the change counts as illegal, even in the right order.
        legal = old == kUserPendingEntry && info.ReadNetworkId(id);
        if (legal) {
            if (Arbiter* arbiter = mBattle.GetArbiter())
                arbiter->SetLocalNetworkId(id);
            const String name = CurrentSettings() != nullptr ? CurrentSettings()->mPlayerName : String();
            if (mHandler != nullptr)
                mHandler->SendAndRelease(std::make_unique<PlayerEntryMessage>(name), kServerId);
        }
        break;
    }
    case kUserDisconnecting:
    case kUserRejecting: {
        int32_t reason = 0;
        if (info.ReadInteger(reason))
            mReason = reason;
        // Closing reports the end at once (state 7, then 0).
        if (mHandler != nullptr)
            mHandler->Close();
        break;
    }
    case kUserDisconnected: {
        int32_t reason = 0;
        if (!info.IsNone() && info.ReadInteger(reason))
            mReason = reason;
        // The state being left picks the report; a join ended through kUserRejecting counts as
        // ended before entry.
        if (ClientGameEndpoint* handler = Handler()) {
            if (old < kUserConnected || old == kUserRejecting)
                handler->OnEndedBeforeEntry(mReason);
            else
                handler->OnEndedAfterEntry(mReason);
        }
        // Comes after the report, since entering kUserUnconnected sets mReason back to 1.
        SetConnectionState(user, kUserUnconnected, MessageArg());
        break;
    }
    default: legal = false; break;
    }
    if (legal)
        return;
    LogIllegalChange(old, state, user);
    // Put back before Disconnect, which chooses its path by mState. If kUserConnected arrives
    // during kUserPendingVersion, the node returns to kUserPendingVersion and from there goes to
    // kUserRejecting with reason 0.
    mState = old;
    Disconnect(user, 0);
}

// The range test relies on the numeric order of the states. Outside the joining states and
// kUserConnected nothing happens, so a second call while a disconnect is under way has no effect.
void ClientNode::Disconnect(NetworkID user, int32_t reason)
{
    if (mState >= kUserPendingVersion && mState <= kUserPendingEntry)
        SetConnectionState(user, kUserRejecting, MessageArg(reason));
    else if (mState == kUserConnected)
        SetConnectionState(user, kUserDisconnecting, MessageArg(reason));
}

void ClientNode::EnterGame(int32_t mode)
{
    // The constructor filled slot 3 with a ClientInGameEndpoint, which is what the unchecked cast
    // rests on, here and in GetGameMode.
    static_cast<ClientInGameEndpoint*>(mHandlers[3].get())->SetMode(mode);
}

int32_t ClientNode::GetGameMode() const
{
    return static_cast<const ClientInGameEndpoint*>(mHandlers[3].get())->GetMode();
}
