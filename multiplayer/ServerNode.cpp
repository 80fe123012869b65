// The host's node: the users' states and time-outs, the browsing answer, and the game's flow from
// set-up through briefing into the battle.
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/RoutedMessage.h"
#include "net/ServerBrowser.h"
#include "objects/MessageSymbols.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"

namespace {

// Unlike the join port beside it in Start, this one does not come from the settings.
constexpr uint16_t kFixedGamePort = 2349;
// Bounds mAddresses. At 256 records CountWrongPassword first clears the expired ones, and a new
// address goes uncounted if none could be cleared.
constexpr size_t kMaxAddressRecords = 256;

// Goes through SetNetworkId so that the argument carries a network id, not a plain integer as
// MessageArg(status) does.
MessageArg IdArg(NetworkID id)
{
    MessageArg arg;
    arg.SetNetworkId(id);
    return arg;
}

} // namespace

ServerNode::ServerNode(const char* hostText, bool useUnreliable) : ServerNode(CurrentBattle(), hostText, useUnreliable)
{
}

// Endpoints are stored under their phase number, so slot 0 stays empty and the check starts at 1.
// A single invalid endpoint clears mValid for the whole node, and Start then refuses to run.
ServerNode::ServerNode(BattleParts& battle, const char* hostText, bool useUnreliable)
    : NetworkNode(battle, hostText, useUnreliable)
{
    mHandlers[1] = std::make_unique<ServerOptionsEndpoint>(*mHost, this);
    mHandlers[2] = std::make_unique<ServerBriefingEndpoint>(*mHost, this);
    mHandlers[3] = std::make_unique<ServerInGameEndpoint>(*mHost, this);
    for (int phase = 1; phase < kPhaseCount; ++phase)
        mValid = mValid && mHandlers[phase] != nullptr && mHandlers[phase]->IsValid();
}

ServerNode::~ServerNode()
{
    // Cleared before the endpoints close, so that whatever calls Handler() or IsActive() meanwhile
    // finds no current handler.
    mHandler = nullptr;
    for (auto& handler : mHandlers)
        if (handler != nullptr)
            handler->CloseQuietly();
    if (mServerInfo != nullptr)
        mServerInfo->Close();
}

NetEndpoint* ServerNode::GetPhaseHandler1()
{
    return mHandlers[1].get();
}

NetEndpoint* ServerNode::GetPhaseHandler2()
{
    return mHandlers[2].get();
}

NetEndpoint* ServerNode::GetPhaseHandler3()
{
    return mHandlers[3].get();
}

// The unchecked cast holds as long as mHandler is one of the server endpoints made in the
// constructor. The result can be null, before Start for one, so callers test it.
ServerGameEndpoint* ServerNode::Handler()
{
    return static_cast<ServerGameEndpoint*>(mHandler);
}

bool ServerNode::IsActive()
{
    return mValid && mHandler != nullptr && mHandler->IsOpen();
}

// An id outside the user range reads as unconnected instead of indexing past the table.
int32_t ServerNode::GetState(NetworkID user) const
{
    return IsUser(user) ? mStates[user] : kUserUnconnected;
}

int64_t ServerNode::GetStateTime(NetworkID user) const
{
    return IsUser(user) ? mStateTimes[user] : 0;
}

int32_t ServerNode::GetGameMode() const
{
    return static_cast<const ServerInGameEndpoint*>(mHandlers[3].get())->GetMode();
}

// Notes which sides had a machine at the moment set-up is left, for WasSeated to answer later. It
// compares the phase before and after the base call, not the argument, so a change that did not
// take place leaves mSeated alone.
bool ServerNode::SetPhase(int32_t phase)
{
    const int32_t from = mPhase;
    const bool valid = NetworkNode::SetPhase(phase);
    if (from == 1 && mPhase > 1)
        if (const RulesEngine* rules = mBattle.Rules())
            for (int32_t side = 1; side <= RulesEngine::kSideCount; ++side)
                mSeated[size_t(side)] = rules->GetSideMachine(side) != RulesEngine::kNoMachine;
    return valid;
}

// Sides count from 1; 0 and numbers above kSideCount give false without touching the array.
bool ServerNode::WasSeated(int32_t side) const
{
    return side >= 1 && side <= RulesEngine::kSideCount && mSeated[size_t(side)];
}

// Mode 2 re-arms the time limit, which PollTimeLimit lets fire once. Poll itself makes the step
// from mode 1 to mode 2.
void ServerNode::EnterGame(int32_t mode)
{
    if (mode == 2)
        mTimeLimitFired = false;
    static_cast<ServerInGameEndpoint*>(mHandlers[3].get())->SetMode(mode);
}

// Works only on a valid node that has no phase and no handler yet, so calling it on a running
// server returns false and changes nothing. The port has to be listening before phase 1 is set and
// before anything is announced or sent to the router.
bool ServerNode::Start()
{
    if (!mValid || mPhase != kNoPhase || mHandler != nullptr)
        return false;
    const GameSettings* settings = CurrentSettings();
    // Without settings the join, announce and info ports fall back to 2346, 2347 and 2348.
    const uint16_t joinPort = settings != nullptr ? settings->mJoinPort : 2346;
    const uint16_t announcePort = settings != nullptr ? settings->mAnnouncePort : 2347;
    const uint16_t infoPort = settings != nullptr ? settings->mInfoPort : 2348;
    auto* options = static_cast<ServerOptionsEndpoint*>(mHandlers[1].get());
    const NetAddress join = mHost->GetTcpAddress(joinPort);
    if (!options->Listen(join))
        return false;
    // A port that cannot listen is no server: said at once, not found out by the players.
    options->OpenListeningPort();
    if (options->GetListeningPort() == nullptr) {
        gDebugLog << "[ERROR] Unable to listen on port " << joinPort << '\n';
        gDebugLog.Flush();
        options->CloseQuietly();
        return false;
    }
    SetPhase(1);

    // The order matters: entry 0 is also where AnnouncePort works, and entries 3 and 4 are passed
    // to ServerInfo a second time as separate arguments.
    NetAddress addresses[5];
    addresses[0] = mHost->GetUdpAddress(infoPort);
    addresses[1] = mHost->GetTcpAddress(joinPort);
    addresses[2] = mHost->GetTcpAddress(kFixedGamePort);
    addresses[3] = mHost->GetBroadcastAddress(announcePort);
    addresses[4] = mHost->GetUdpAddressUnresolved(announcePort);
    const String name = settings != nullptr ? settings->mGameName : String();
    mServerInfo =
        std::make_unique<ServerInfo>(GameServerInfo::kGameStatus, name, addresses, addresses[3], addresses[4]);
    // The answer is built on request from the current mBattle and mPhase, so it follows the game
    // from phase to phase. The callback holds this, so the port must not outlive the node.
    mAnnouncePort = std::make_unique<AnnouncePort>(addresses[0], [this](uint32_t milliseconds) {
        return std::unique_ptr<NetMessage>(GameServerInfo::Build(mBattle, milliseconds, mPhase));
    });

    // The host is user 0. Clients start at 1, which is why the loops over users below begin there.
    if (Arbiter* arbiter = mBattle.GetArbiter())
        arbiter->SetLocalNetworkId(0);
    if (Router* router = RouterOf(mBattle)) {
        const String player = settings != nullptr ? settings->mPlayerName : String();
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kAddPlayer, IdArg(0), MessageArg(player));
        // 0 when the terrain files fail their check, 1 when they pass but the index or world file
        // does not, 2 when all three pass.
        int32_t status = 0;
        if (const RulesEngine* rules = mBattle.Rules()) {
            const MissionDescription& mission = rules->mMission;
            if (mission.CheckTerrainFiles())
                status = mission.CheckIndexFile() && mission.CheckWorldFile() ? 2 : 1;
        }
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kMissionStatus, IdArg(0),
                            MessageArg(status));
    }
    return true;
}

// Stops the browsing side before the base class shuts down. Both pointers end up null, so a second
// call, the destructor and Poll pass over them.
void ServerNode::Shutdown()
{
    if (mServerInfo != nullptr) {
        mServerInfo->Close();
        mServerInfo.reset();
    }
    mAnnouncePort.reset();
    NetworkNode::Shutdown();
}

// The state machine for one user. A client goes from unconnected through version, info, an
// optional password and entry to connected; each case checks the state it came from and sends the
// message that belongs to the step. The info argument is the player's name for kUserConnected and
// the reason for the two leaving states. Asking for the state already held does nothing, so it
// does not restart the time-out.
void ServerNode::SetConnectionState(NetworkID user, int32_t state, const MessageArg& info)
{
    if (!IsUser(user) || mStates[user] == state)
        return;
    const int32_t old = mStates[user];
    // Stored before the switch, because the calls below can come back into this node and must see
    // the new state.
    mStates[user] = state;
    // Three stamps for three uses: seconds for most time-outs, milliseconds for IsOverdue and the
    // introduction time-out, and a running count that settles ties in FindGivingWay.
    mStateTimes[user] = Now();
    mStateTicks[user] = timeGetTime();
    mStateOrder[user] = ++mStateCount;
    ServerGameEndpoint* handler = Handler();
    const RulesEngine* rules = mBattle.Rules();
    bool legal = true;
    switch (state) {
    case kUserUnconnected: break;
    case kUserPendingVersion:
        legal = old == kUserUnconnected;
        if (legal) {
            if (handler != nullptr && rules != nullptr)
                handler->SendAndRelease(std::make_unique<GameVersionMessage>(rules->mVersion, rules->mOldestVersion),
                                        user);
            // The version state is only passed through: once the version message is handed over,
            // the nested call moves the user on to waiting for its info. The outer call then
            // returns without writing the state again.
            SetConnectionState(user, kUserPendingInfo, MessageArg());
        }
        break;
    case kUserPendingInfo: legal = old == kUserPendingVersion; break;
    case kUserPendingPassword:
        legal = old == kUserPendingInfo;
        if (legal && handler != nullptr)
            handler->SendAndRelease(std::make_unique<PasswordRequestMessage>(), user);
        break;
    case kUserPendingEntry:
        // Coming straight from the info state is the path of a join that needs no password.
        legal = old == kUserPendingInfo || old == kUserPendingPassword;
        if (legal && handler != nullptr)
            handler->SendAndRelease(std::make_unique<JoinAcceptMessage>(user), user);
        break;
    case kUserConnected:
        // The host may become connected from any state, a client only after it was accepted.
        legal = user == 0 || old == kUserPendingEntry;
        if (!legal)
            break;
        // Players can enter during set-up only. The state goes back to pending entry first, so
        // that Disconnect rejects the user; left at connected, it would be treated as a player
        // leaving, and OnPlayerLeft would run for someone who never entered.
        if (mPhase != 1) {
            mStates[user] = kUserPendingEntry;
            Disconnect(user, 5);
            return;
        }
        if (handler != nullptr)
            handler->OnPlayerEntered(user, info.GetString());
        break;
    case kUserDisconnecting:
    case kUserRejecting: {
        // Client slots count from 0 and users from 1: with 4 slots, users 1 to 4 pass.
        if (handler != nullptr && handler->IsListening() && user >= 1 && user - 1 < handler->GetMaxClients()) {
            Connection* connection = handler->GetClientConnection(user);
            if (connection != nullptr && connection->GetState() == NetSocket::kConnected) {
                // Nothing more is taken from a leaving client; what we had queued gives way to the
                // reason.
                connection->SetInputAllowed(false);
                // The queue is flushed before the DisconnectMessage is handed over below; in the
                // other order the reason would be flushed with the rest.
                connection->SetOutputAllowed(true);
                connection->FlushQueue();
            }
        }
        int32_t reason = 0;
        info.ReadInteger(reason);
        if (handler != nullptr)
            handler->SendAndRelease(std::make_unique<DisconnectMessage>(reason), user);
        break;
    }
    case kUserDisconnected:
        // Only users who had entered are reported as leaving. One that was rejected or still
        // pending was never reported as entered.
        if ((old == kUserConnected || old == kUserDisconnecting) && handler != nullptr)
            handler->OnPlayerLeft(user);
        // A player who leaves must not hold up the start of the battle until the wait limit.
        if (mWaiting)
            mAwaited.erase(user);
        // Disconnected is also only passed through, which frees the id for the next connection.
        SetConnectionState(user, kUserUnconnected, MessageArg());
        break;
    default: legal = false; break;
    }
    if (legal)
        return;
    // An illegal step is undone and the user sent away according to its old state. For example,
    // kUserConnected asked for during pending info restores pending info, and Disconnect turns
    // that into rejecting with reason 0. For the host or an unconnected user Disconnect does
    // nothing, so only the state is restored.
    LogIllegalChange(old, state, user);
    mStates[user] = old;
    Disconnect(user, 0);
}

// Picks the way out: disconnecting for a player who has entered, rejecting for one still on the
// way in. Users already leaving match neither branch, so a repeated call neither sends a second
// reason nor restarts the time-out. The range test relies on the pending states being consecutive
// values.
void ServerNode::Disconnect(NetworkID user, int32_t reason)
{
    if (user < 1 || user >= kUsers)
        return;
    if (mStates[user] == kUserConnected)
        SetConnectionState(user, kUserDisconnecting, MessageArg(reason));
    else if (mStates[user] >= kUserPendingVersion && mStates[user] <= kUserPendingEntry)
        SetConnectionState(user, kUserRejecting, MessageArg(reason));
}

// Waits for every machine in the player map except the host. Calling it again during a wait
// rebuilds the list but keeps the first start time, so the limit is not extended.
void ServerNode::BeginPlayerWait()
{
    mAwaited.clear();
    if (const RulesEngine* rules = mBattle.Rules())
        for (const auto& entry : rules->mPlayerMap)
            if (entry.first != 0)
                mAwaited.insert(entry.first);
    mWaitLimit = kPlayerWaitLimit;
    if (!mWaiting) {
        mWaiting = true;
        mWaitStart = Now();
    }
}

// During the wait a ready player is only ticked off, and Poll starts the battle for everyone
// together. After the wait the start message goes to the late player alone.
void ServerNode::PlayerReady(NetworkID user)
{
    if (mWaiting) {
        mAwaited.erase(user);
        return;
    }
    if (Router* router = RouterOf(mBattle))
        router->SendMessage(Router::kTargetNetworkId, IdArg(user), GameSymbol::kStartBattle, MessageArg(),
                            MessageArg());
}

// Fails when any link is missing: no handler, no connection, no socket, no peer address, or one
// without an IPv4 form. Callers must not use the output after false.
bool ServerNode::UserAddress(NetworkID user, uint32_t* ipv4)
{
    ServerGameEndpoint* handler = Handler();
    Connection* connection = handler != nullptr ? handler->GetClientConnection(user) : nullptr;
    NetAddress peer;
    return connection != nullptr && connection->GetSocket() != nullptr &&
           connection->GetSocket()->CopyPeerAddress(&peer) && peer.FindIpv4(ipv4);
}

// Counts by IPv4 address, not by user, so that reconnecting under another id does not start the
// count afresh. A user whose address cannot be found is not counted.
void ServerNode::CountWrongPassword(NetworkID user)
{
    uint32_t ipv4 = 0;
    if (!UserAddress(user, &ipv4))
        return;
    const int64_t now = Now();
    // Tidied only when the table is full and the address is new. A record goes only if its
    // counting window and its refusal are both over, so making space does not lift a refusal
    // early.
    if (mAddresses.size() >= kMaxAddressRecords && mAddresses.count(ipv4) == 0) {
        for (auto it = mAddresses.begin(); it != mAddresses.end();)
            it = now - it->second.windowStart >= kPasswordWindow && now >= it->second.refusedUntil
                     ? mAddresses.erase(it)
                     : std::next(it);
        if (mAddresses.size() >= kMaxAddressRecords)
            return;
    }
    AddressRecord& record = mAddresses[ipv4];
    // The window runs from the first wrong try, not the latest. The count is also 0 just after a
    // refusal was set, so the next wrong password opens a new window.
    if (record.tries == 0 || now - record.windowStart >= kPasswordWindow) {
        record.windowStart = now;
        record.tries = 0;
    }
    if (++record.tries >= kPasswordTries) {
        record.refusedUntil = now + kPasswordWindow;
        record.tries = 0;
        MessageArg port;
        port.SetNetworkId(user);
        gDebugLog << "[NETWORKING] " << port << " gave " << kPasswordTries
                  << " wrong passwords: its address is refused for " << kPasswordWindow << " seconds\n";
        gDebugLog.Flush();
    }
}

// The end is exclusive: a refusal until second 500 still holds at 499 and is over at 500.
bool ServerNode::IsLockedOut(uint32_t ipv4) const
{
    const auto it = mAddresses.find(ipv4);
    return it != mAddresses.end() && Now() < it->second.refusedUntil;
}

bool ServerNode::IsRefused(NetworkID user)
{
    uint32_t ipv4 = 0;
    if (!UserAddress(user, &ipv4) || !IsLockedOut(ipv4))
        return false;
    gDebugLog << "[NETWORKING] Refused a connection after too many wrong passwords\n";
    gDebugLog.Flush();
    return true;
}

// Disconnecting is left out because that state is reached only from connected. The host never
// counts.
bool ServerNode::HasNotEntered(NetworkID user) const
{
    if (!IsUser(user) || user == 0)
        return false;
    const int32_t state = mStates[user];
    return (state >= kUserPendingVersion && state <= kUserPendingEntry) || state == kUserRejecting;
}

// Whether a user may lose its place to a newcomer. One being rejected qualifies at once; the
// others must have used up their allowance and have no fitting answer waiting in their connection.
bool ServerNode::IsOverdue(NetworkID user, uint32_t answerMilliseconds)
{
    if (!HasNotEntered(user))
        return false;
    const int32_t state = mStates[user];
    if (state == kUserRejecting)
        return true;
    const uint32_t allowed = state == kUserPendingPassword ? kPasswordAnswerMilliseconds : answerMilliseconds;
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 0x200, or 512 ms.
    if (timeGetTime() - mStateTicks[user] < allowed)
        return false;
    // Judged on what it has sent: an answer that has come waits only for its turn to be run. Only a
    // well-formed one counts, as only that moves it on.
    const uint16_t answer = state == kUserPendingPassword ? kPasswordMessage
                            : state == kUserPendingEntry  ? kPlayerEntryMessage
                                                          : kJoinRequestMessage;
    ServerGameEndpoint* handler = Handler();
    Connection* connection = handler != nullptr ? handler->GetClientConnection(user) : nullptr;
    // With no connection left there is nothing an answer could arrive on, so the user counts as
    // overdue.
    return connection == nullptr || !handler->HasPendingMessage(*connection, answer);
}

// With an address, only users from that address are considered and the same-address allowance
// applies; with null, anyone overdue will do. Returns 0 for nobody, which cannot be mistaken for a
// user because the host is not searched.
NetworkID ServerNode::FindGivingWay(const uint32_t* ipv4)
{
    // How far each state has come: the least gives way first.
    const auto progress = [](int32_t state) {
        switch (state) {
        case kUserRejecting: return 0;
        case kUserPendingPassword: return 2;
        case kUserPendingEntry: return 3;
        default: return 1;
        }
    };
    const uint32_t now = timeGetTime();
    NetworkID chosen = 0;
    for (NetworkID user = 1; user < kUsers; ++user) {
        uint32_t address = 0;
        if (!IsOverdue(user, ipv4 != nullptr ? kSameAddressAnswerMilliseconds : kAnswerMilliseconds) ||
            (ipv4 != nullptr && (!UserAddress(user, &address) || address != *ipv4)))
            continue;
        if (chosen == 0) {
            chosen = user;
            continue;
        }
        // Least progress goes first, then the longest wait, then the earlier state change. A user
        // being rejected for 1 second goes before one that has owed its introduction for 20, as 0
        // is below 1.
        const int mine = progress(mStates[user]);
        const int theirs = progress(mStates[chosen]);
        const uint32_t waited = now - mStateTicks[user];
        const uint32_t theyWaited = now - mStateTicks[chosen];
        if (mine < theirs || (mine == theirs && (waited > theyWaited ||
                                                 (waited == theyWaited && mStateOrder[user] < mStateOrder[chosen]))))
            chosen = user;
    }
    return chosen;
}

std::shared_ptr<DebugLog::Budget> ServerNode::MakeRoomBudget()
{
    // A flood of connections gives way one to another at every poll: their lines share one budget,
    // renewed every minute.
    const int64_t now = Now();
    if (mMakeRoomBudget == nullptr || now - mMakeRoomBudgetStart >= kMakeRoomLogWindow) {
        mMakeRoomBudget = std::make_shared<DebugLog::Budget>("Making room for new connections", kMakeRoomLogBytes);
        mMakeRoomBudgetStart = now;
    }
    return mMakeRoomBudget;
}

// Removes a user who has not entered, without sending it a reason. The why text finishes the log
// line, as in "had not entered and its time ran out". Players who have entered are left alone.
void ServerNode::DropUnentered(NetworkID user, const char* why, bool setAside)
{
    ServerGameEndpoint* handler = Handler();
    if (!HasNotEntered(user) || handler == nullptr)
        return;
    // Copied before the client is removed, since the removal may change mStates while the choice
    // below still needs the old state.
    const int32_t state = mStates[user];
    const char* what = state == kUserPendingPassword ? "had not given the password"
                       : state == kUserPendingEntry  ? "had not entered"
                       : state == kUserRejecting     ? "was being turned away"
                                                     : "had not introduced itself";
    MessageArg port;
    port.SetNetworkId(user);
    gDebugLog << "[NETWORKING] " << port << ' ' << what << " and " << why << '\n';
    gDebugLog.Flush();
    if (!setAside)
        handler->RemoveClient(user);
    else if (state == kUserRejecting)
        handler->LetClientGo(user);
    else
        handler->SetClientAside(user);
    // A slot already gone reports nothing: the user still leaves.
    if (mStates[user] != kUserUnconnected)
        SetConnectionState(user, kUserDisconnected, MessageArg());
}

void ServerNode::GiveWay(NetworkID user)
{
    // Must live to the end of the function, so that the line logged inside DropUnentered falls
    // under the shared budget.
    const DebugLog::BudgetScope budget(MakeRoomBudget());
    // Set aside unheard rather than closed: a socket that comes back whenever it is closed learns
    // nothing, and cannot come round to push out the newcomer before its answer is in.
    DropUnentered(user, "gave its place to a new connection", true);
}

// Decides whether a new connection gets in, making a place if it must. The tests run in order: a
// refused address, then the limit for one address, then the room on the server. A peer without an
// IPv4 address skips the first two.
bool ServerNode::Admit(const NetAddress& peer, bool full)
{
    uint32_t ipv4 = 0;
    const bool known = peer.FindIpv4(&ipv4);
    // An address closed for its wrong passwords is told so if there is a place, but none is made.
    if (known && IsLockedOut(ipv4))
        return !full;
    if (known) {
        int held = 0;
        uint32_t address = 0;
        for (NetworkID user = 1; user < kUsers; ++user)
            held += HasNotEntered(user) && UserAddress(user, &address) && address == ipv4 ? 1 : 0;
        if (held >= kMostUnenteredPerAddress) {
            const NetworkID yielding = FindGivingWay(&ipv4);
            if (yielding == 0) {
                const DebugLog::BudgetScope budget(MakeRoomBudget());
                gDebugLog << "[NETWORKING] Refused a connection: its address holds " << kMostUnenteredPerAddress
                          << " places of connections that have not entered\n";
                gDebugLog.Flush();
                return false;
            }
            // Returns true even when the server was full, because the place just given up is there
            // for the newcomer.
            GiveWay(yielding);
            return true;
        }
    }
    if (!full)
        return true;
    const NetworkID yielding = FindGivingWay(nullptr);
    if (yielding == 0)
        return false;
    GiveWay(yielding);
    return true;
}

// One turn of the server. The base class runs first, and what it or a later step does can close
// the node, so mClosing is tested again along the way. The in-game steps follow the endpoint's
// mode: 1 moves on to 2, 3 waits for the players, 4 watches the time limit.
void ServerNode::Poll()
{
    NetworkNode::Poll();
    if (!IsActive() || mClosing)
        return;
    if (mServerInfo != nullptr)
        mServerInfo->Update();
    if (mAnnouncePort != nullptr)
        mAnnouncePort->Update();
    auto* inGame = static_cast<ServerInGameEndpoint*>(mHandlers[3].get());
    if (mPhase == 3 && inGame->GetMode() == 1)
        EnterGame(2);
    if (mClosing)
        return;
    if (mPhase == 3 && inGame->GetMode() == 3 && mWaiting && (mAwaited.empty() || Now() - mWaitStart > mWaitLimit)) {
        // Cleared before sending, so the start goes out to everyone once and PlayerReady answers
        // later players singly from here on.
        mWaiting = false;
        if (Router* router = RouterOf(mBattle))
            router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kStartBattle, MessageArg(),
                                MessageArg());
        Flush();
    }
    if (mPhase == 2)
        PollBriefing();
    if (mPhase == 3 && inGame->GetMode() == 4)
        PollTimeLimit();
    if (!mClosing && IsActive())
        PollTimeOuts();
}

// Briefing ends in one of two ways: the planning time of a multiplayer game runs out, or every
// player is ready with a force in position.
void ServerNode::PollBriefing()
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    // The length is widened before it is turned into milliseconds, so a long one cannot overflow
    // 32 bits; 90 seconds become 90000.
    if (rules->IsMultiplayer() && rules->mPlanningAllowed != 0 && rules->mPlanningTimerRunning != 0 &&
        int64_t(timeGetTime() - rules->mPlanningStartTime) >= int64_t(rules->mPlanningLength) * 1000) {
        Router* router = RouterOf(mBattle);
        // Sides whose units are not in position get their set-up closed by message before the
        // phase changes.
        for (int32_t side = 1; side <= RulesEngine::kSideCount; ++side) {
            const Force* force = rules->GetForce(side);
            if (force != nullptr && !force->CheckUnitPositions() && router != nullptr)
                router->SendMessage(Router::kTargetForce, MessageArg(side), ForceSymbol::kCloseSetup,
                                    MessageArg(int32_t(1)), MessageArg());
        }
        SetPhase(3);
        return;
    }
    // With no players the loop below would find nobody unready and start the battle at once.
    if (rules->mPlayerMap.empty())
        return;
    for (const auto& entry : rules->mPlayerMap) {
        const Player* player = entry.second;
        if (player == nullptr || player->mReady == 0)
            return;
        // One side held by this player's machine with its units in position is enough. A player
        // without such a side keeps the briefing open until the timer ends it. Machine ids are
        // compared by their low byte, so -1 and 255 match.
        bool placed = false;
        for (int32_t side = 1; side <= RulesEngine::kSideCount && !placed; ++side) {
            const Force* force = rules->GetForce(side);
            placed = uint8_t(rules->GetSideMachine(side)) == uint8_t(entry.first) && force != nullptr &&
                     force->CheckUnitPositions();
        }
        if (!placed)
            return;
    }
    SetPhase(3);
}

// Runs until the game time has passed the limit, then fires the script event and sends defeat to
// the sides still undecided. A side whose outcome is already settled keeps it.
void ServerNode::PollTimeLimit()
{
    const RulesEngine* rules = mBattle.Rules();
    Arbiter* arbiter = mBattle.GetArbiter();
    const Clock* clock = mBattle.GetClock();
    if (mTimeLimitFired || rules == nullptr || arbiter == nullptr || clock == nullptr || !rules->IsMultiplayer() ||
        rules->mTimeLimitOn == 0 || !(clock->GetGameTime() > rules->mTimeLimit))
        return;
    // Once a mission: repeating it every frame would flood every machine with defeats.
    mTimeLimitFired = true;
    arbiter->FireScriptEvent11();
    for (int32_t side = 1; side <= rules->mForceCount && side <= RulesEngine::kSideCount; ++side) {
        const Force* force = rules->GetForce(side);
        if (force != nullptr && force->mOutcome == Force::kUndecided)
            arbiter->SendOutcomeLost(side);
    }
}

// Password and entry time-outs go through Disconnect, so the client is sent a reason and its state
// time starts again for the disconnect time-out. A missing introduction, and a departure that
// takes too long, end with the client being removed.
void ServerNode::PollTimeOuts()
{
    const int64_t now = Now();
    for (NetworkID user = 1; user < kUsers; ++user) {
        const int32_t state = mStates[user];
        const int64_t elapsed = now - mStateTimes[user];
        MessageArg id;
        id.SetNetworkId(user);
        switch (state) {
        case kUserUnconnected:
        case kUserConnected: break;
        case kUserPendingPassword:
            if (elapsed >= kPasswordTimeout) {
                gDebugLog << "[NETWORKING] " << id << " timed out waiting for password validation\n";
                gDebugLog.Flush();
                Disconnect(user, 0);
            }
            break;
        case kUserPendingVersion:
        case kUserPendingInfo:
            if (timeGetTime() - mStateTicks[user] >= uint32_t(kIntroductionTimeout * 1000))
                DropUnentered(user, "its time ran out", false);
            break;
        case kUserDisconnecting:
        case kUserRejecting:
            if (elapsed >= kDisconnectTimeout) {
                gDebugLog << "[NETWORKING] " << id << " timed out during disconnection\n";
                gDebugLog.Flush();
                // RemoveClient may already have reported the departure and changed the state, so
                // the step is taken here only if the state is still the same.
                if (ServerGameEndpoint* handler = Handler())
                    handler->RemoveClient(user);
                // A slot already gone reports nothing: the user still leaves.
                if (mStates[user] == state)
                    SetConnectionState(user, kUserDisconnected, MessageArg());
            }
            break;
        default:
            if (elapsed >= kStateTimeout) {
                gDebugLog << "[NETWORKING] " << id << " timed out in connection state " << state << '\n';
                gDebugLog.Flush();
                Disconnect(user, 0);
            }
            break;
        }
        // Any of the steps above may have closed the node, and the remaining users must not be
        // handled then.
        if (mClosing || !IsActive())
            return;
    }
}
