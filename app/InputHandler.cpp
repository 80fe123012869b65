#include "app/InputHandler.h"

#include "app/GameApp.h"
#include "multiplayer/NetworkNode.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"

namespace {

bool InitOnce(InputHandler& handler)
{
    handler.mInitialized = handler.BindKeys();
    return handler.mInitialized;
}

constexpr int32_t kSymbolGameText = 91;

void Disconnect()
{
    if (gGameApp.mNetworkNode != nullptr)
        gGameApp.mNetworkNode->Disconnect();
}

// The local force gives up; the victory check runs again.
void Surrender(RulesEngine& rules, Arbiter& arbiter)
{
    rules.mVictoryCheckDisabled = 0;
    arbiter.SendOutcomeLost(rules.mLocalForce);
}

void SendLeaveText(Arbiter& arbiter)
{
    Router* router = arbiter.GetRouter();
    if (router == nullptr)
        return;
    MessageArg text;
    text.SetString(gGameApp.GetNetworkText(0));
    router->SendMessage(Router::kTargetNone, MessageArg(), kSymbolGameText, text, MessageArg());
}

} // namespace

void InputHandler::ConfirmPendingAction(bool confirmed)
{
    RulesEngine* rules = gGameApp.mRulesEngine.get();
    Arbiter* arbiter = gGameApp.mArbiter.get();
    if (!confirmed)
        return;
    switch (mPendingAction) {
    case 1:
        if (rules != nullptr && arbiter != nullptr)
            Surrender(*rules, *arbiter);
        break;
    case 3:
        if (rules == nullptr || arbiter == nullptr)
            break;
        if (rules->mGameType == RulesEngine::kSinglePlayer) {
            rules->mVictoryCheckDisabled = 0;
            SendLeaveText(*arbiter);
            arbiter->SendOutcomeLost(rules->mLocalForce);
        } else if (rules->mIsServer != 0) {
            SendLeaveText(*arbiter);
            for (int32_t force = 1; force <= rules->mForceCount; ++force)
                arbiter->SendOutcomeLost(force);
        } else {
            Disconnect();
        }
        break;
    case 5: Disconnect(); break;
    default: break;
    }
}

bool GameInputHandler::Init()
{
    return InitOnce(*this);
}

void GameInputHandler::ExecuteCommand(int32_t id)
{
    if (JournalManager* journal = gGameApp.mJournal.get(); journal != nullptr && journal->IsRecording())
        journal->RecordCommand(id);
}

bool ShellInputHandler::Init()
{
    return InitOnce(*this);
}

bool MovieInputHandler::Init()
{
    return InitOnce(*this);
}
