#include "session/Arbiter.h"

#include "app/GameApp.h"
#include "multiplayer/NetworkNode.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "session/RulesEngine.h"
#include "vehicles/Observer.h"

bool Arbiter::Init()
{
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
    SetRouter(mode == kModeNone ? nullptr : std::make_unique<Router>());
    if (RulesEngine* rules = gGameApp.mRulesEngine.get()) {
        const int32_t type = mode == kModeSingle ? RulesEngine::kSinglePlayer
                             : mode == kModeNetwork ? RulesEngine::kMultiplayer
                                                    : 0;
        rules->SetGameType(type, mode == kModeNetwork && isServer);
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
    if (mRouter == nullptr)
        return gGameApp.mRulesEngine->LoadMission(worldFileName);
    const MessageArg none;
    MessageArg name;
    name.SetString(worldFileName);
    mRouter->SendMessage(Router::kTargetNone, none, 110, name, none);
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

GameObject* Arbiter::CreateNetworkObject(const String& templateName, int32_t owner, const Vector3& position)
{
    const RulesEngine* rules = gGameApp.mRulesEngine.get();
    ObjectManager* objects = gGameApp.mObjectManager.get();
    if (rules == nullptr || objects == nullptr || mRouter == nullptr || !rules->RunsRulesHere())
        return nullptr;
    return mRouter->CreateObject(templateName, owner, &position, objects->NextObjectId(false));
}

bool Arbiter::CreateObserver()
{
    gGameApp.mObserver = std::make_unique<Observer>();
    return true;
}

void Arbiter::SendToObject(GameObject* object, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (object == nullptr)
        return;
    if (IsLocalObjectId(object->mId)) {
        object->SetProperty(symbol, arg1, arg2);
        return;
    }
    if (mRouter != nullptr)
        mRouter->SendMessage(Router::kTargetObject, MessageArg(object), symbol, arg1, arg2);
}

void Arbiter::SendToObjectId(ObjectId id, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (!IsLocalObjectId(id)) {
        if (mRouter != nullptr)
            mRouter->SendMessage(Router::kTargetObject, MessageArg(id), symbol, arg1, arg2);
        return;
    }
    if (id == kNoObjectId || gGameApp.mObjectManager == nullptr)
        return;
    if (GameObject* object = gGameApp.mObjectManager->FindObject(id))
        object->SetProperty(symbol, arg1, arg2);
}

void Arbiter::SendOutcomeWon(int32_t force)
{
    SendToForce(force, 118, MessageArg(int32_t(1)), MessageArg());
}

void Arbiter::SendOutcomeLost(int32_t force)
{
    SendToForce(force, 118, MessageArg(int32_t(2)), MessageArg());
}
