// What both nodes share: phases with their hand-over and screens, polling, shutting down.
#include "multiplayer/NetworkNode.h"

#include <vector>

#include "core/DebugLog.h"
#include "objects/MessageSymbols.h"
#include "platform/Sockets.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "session/RulesEngine.h"
#include "world/InterfaceObserver.h"

namespace {

// The observer is optional: without one these helpers do nothing, and the phases still change.
void SwitchScreen(int screen)
{
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->ShowScreen(screen);
}

void AdvanceProgress(float steps)
{
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->AdvanceLoadProgress(steps);
}

void ResetProgress()
{
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->ResetLoadProgress();
}

} // namespace

NetworkNode::NetworkNode(const char* hostText, bool useUnreliable)
    : NetworkNode(CurrentBattle(), hostText, useUnreliable)
{
}

NetworkNode::NetworkNode(BattleParts& battle, const char* hostText, bool useUnreliable)
    : mBattle(battle),
      mHost(std::make_unique<NetHost>(hostText != nullptr ? hostText : "", uint8_t(useUnreliable ? 1 : 0)))
{
}

NetworkNode::~NetworkNode()
{
    mSequences.clear();
}

int64_t NetworkNode::Now()
{
    return platform::time(nullptr);
}

// Gives null for a number outside 0 to 3; a derived node may also give null for a phase, and
// SetPhase copes with that.
NetEndpoint* NetworkNode::GetPhaseHandler(int32_t phase)
{
    switch (phase) {
    case 0: return GetPhaseHandler0();
    case 1: return GetPhaseHandler1();
    case 2: return GetPhaseHandler2();
    case 3: return GetPhaseHandler3();
    default: return nullptr;
    }
}

void NetworkNode::Poll()
{
    // Closing stops the polling only of a valid node. One that is closing but not valid is still
    // polled while IsActive holds.
    if (IsActive() && !(mValid && mClosing) && mHandler != nullptr)
        mHandler->Poll();
}

void NetworkNode::Shutdown()
{
    // Set before the handler closes, so that a Flush or SetPhase called from within CloseQuietly
    // already does nothing. The handler pointer is kept.
    mClosing = true;
    if (mHandler != nullptr)
        mHandler->CloseQuietly();
}

void NetworkNode::Flush()
{
    if (mValid && !mClosing && mHandler != nullptr)
        mHandler->Flush();
}

// The result is mValid, not whether the phase changed: asking for the current phase or for number
// 7 on a valid node returns true and does nothing.
bool NetworkNode::SetPhase(int32_t phase)
{
    // A phase byte read sign-extended may be negative: it must never index before the sets.
    if (!mValid || mClosing || phase == mPhase || phase < 0 || phase >= kPhaseCount)
        return mValid;
    NetEndpoint* next = GetPhaseHandler(phase);
    const RulesEngine* rules = mBattle.Rules();
    // A single-player game counts as host here, but only for the choice of the set-up screen;
    // EnterGame below goes by IsHost().
    const bool host = rules != nullptr && (rules->mGameType == RulesEngine::kSinglePlayer || rules->mIsServer != 0);
    int screen = ShellScreen::kJoiningMPGame;
    switch (phase) {
    case 1: screen = host ? ShellScreen::kMPSetupOptions : ShellScreen::kMultiplayerClient; break;
    case 2: screen = ShellScreen::kEnterMPBriefing; break;
    case 3: screen = ShellScreen::kLoadScreen; break;
    default: break;
    }
    if (phase == 3)
        mSequences.clear();
    if (mHandler != nullptr) {
        NetEndpoint* old = mHandler;
        // During the hand-over the node has no handler and no phase, so a Poll or Flush set off by
        // it does nothing instead of reaching an endpoint halfway through the change.
        mHandler = nullptr;
        mPhase = kNoPhase;
        // HandOver decides which endpoint is used from now on. With no set for the new phase the
        // old one stays, under the new phase number.
        mHandler = next != nullptr ? old->HandOver(next) : old;
    } else {
        mHandler = next;
    }
    mPhase = phase;
    gDebugLog << "[NETWORKING] Entering phase " << phase << '\n';
    gDebugLog.Flush();
    SwitchScreen(screen);
    // Comes last because both calls work with the new handler and phase. The host enters with 1
    // and a client with 2.
    if (phase == 3)
        EnterGame(IsHost() ? 1 : 2);
    else if (phase == 2)
        BeginBriefing();
    return mValid;
}

void NetworkNode::BeginBriefing()
{
    RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    Arbiter* arbiter = mBattle.GetArbiter();
    Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
    if (IsHost() && router != nullptr) {
        // The ids are copied first, since delivering a message may change the player map, which
        // would break a loop running over it.
        std::vector<int8_t> ids;
        for (const auto& entry : rules->mPlayerMap)
            ids.push_back(entry.first);
        for (int8_t id : ids) {
            MessageArg player;
            player.SetNetworkId(id);
            router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kPlayerReady, player,
                                MessageArg(int32_t(0)));
        }
        // Sends the cleared ready marks now, because the mission load below keeps this function
        // busy without polling or flushing.
        Flush();
    }
    rules->mPhase2Time = timeGetTime();
    ResetProgress();
    SwitchScreen(ShellScreen::kEnterMPBriefing);
    GameMissionFlow().SetLoading(true);
    AdvanceProgress(1.0f);
    GameMissionFlow().UnloadMission();
    AdvanceProgress(1.0f);
    // The name came from the host: only a bare name of our own mission list is opened.
    MessageArg name;
    name.SetString(rules->mWorldFileName);
    const String path = Router::ResolveMissionName(mBattle, name);
    // An empty path means the name was not resolved, and LoadMission is then not tried. Either
    // failure is only logged: the loading flag is still cleared and the game info screen still
    // shown.
    if (path.Length() == 0 || !GameMissionFlow().LoadMission(path.GetText())) {
        gDebugLog << "[ERROR] Unable to load the mission for the briefing\n";
        gDebugLog.Flush();
    }
    AdvanceProgress(1.0f);
    GameMissionFlow().SetLoading(false);
    SwitchScreen(ShellScreen::kMPGameInfo);
    ResetProgress();
}

const char* NetworkNode::StateName(int32_t state)
{
    switch (state) {
    case kUserUnconnected: return "kUserUnconnected";
    case kUserPendingVersion: return "kUserPendingVersion";
    case kUserPendingInfo: return "kUserPendingInfo";
    case kUserPendingPassword: return "kUserPendingPassword";
    case kUserPendingEntry: return "kUserPendingEntry";
    case kUserConnected: return "kUserConnected";
    case kUserDisconnecting: return "kUserDisconnecting";
    case kUserDisconnected: return "kUserDisconnected";
    case kUserRejecting: return "kUserRejecting";
    default: return "an unknown state";
    }
}

void NetworkNode::LogIllegalChange(int32_t from, int32_t to, NetworkID user)
{
    MessageArg port;
    port.SetNetworkId(user);
    // The state left as its number, the one refused by its name.
    gDebugLog << "[NETWORKING] Illegal connection state change from " << from << " to " << StateName(to) << " on port "
              << port << '\n';
    gDebugLog.Flush();
}

void NetworkNode::RefuseChange(NetworkID user, int32_t to)
{
    // Logged before the disconnect, which may change the state that GetState reads; the line
    // should show the state the user was in when the change was refused.
    LogIllegalChange(GetState(user), to, user);
    Disconnect(user, 0);
}
