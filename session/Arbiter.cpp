#include "session/Arbiter.h"

#include "app/GameApp.h"
#include "multiplayer/NetworkNode.h"
#include "session/RulesEngine.h"
#include "vehicles/Observer.h"

bool Arbiter::Init()
{
    if (sFailNextInit) {
        sFailNextInit = false;
        return false;
    }
    SetMode(kModeNone, false);
    mInitialized = true;
    return true;
}

void Arbiter::SetMode(int32_t mode, bool isServer)
{
    if (gGameApp.mNetworkNode != nullptr) {
        gGameApp.mNetworkNode->Shutdown();
        gGameApp.mNetworkNode.reset();
    }
    mMode = mode;
    mRouter = mode == kModeNone ? nullptr : std::make_unique<Router>();
    if (RulesEngine* rules = gGameApp.mRulesEngine.get()) {
        rules->mGameType = mode == kModeNetwork ? RulesEngine::kMultiplayer : RulesEngine::kSinglePlayer;
        rules->mIsServer = mode == kModeNetwork && isServer;
    }
    if (mode == kModeNetwork) {
        if (isServer)
            gGameApp.mNetworkNode = std::make_unique<ServerNode>("", true);
        else
            gGameApp.mNetworkNode = std::make_unique<ClientNode>("", true);
    }
}

bool Arbiter::LoadMission(const char* worldFileName)
{
    if (worldFileName == nullptr || gGameApp.mRulesEngine == nullptr)
        return false;
    gGameApp.mRulesEngine->mWorldFileName = worldFileName;
    return true;
}

void Arbiter::Update(float dt)
{
    mUpdatedTime += dt;
    if (mRouter != nullptr)
        mRouter->Update(dt);
}

void Arbiter::SendToForce(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (mRouter != nullptr)
        mRouter->SendMessage(Router::kTargetForce, MessageArg(force), symbol, arg1, arg2);
}

bool Arbiter::CreateObserver()
{
    gGameApp.mObserver = std::make_unique<Observer>();
    return true;
}
