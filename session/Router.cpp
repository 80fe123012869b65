#include "session/Router.h"

#include "app/GameApp.h"
#include "platform/Files.h"
#include "session/RulesEngine.h"

void Router::SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                         const MessageArg& arg2)
{
    RoutedMessage message{targetKind, target, symbol, arg1, arg2};
    mDelivered.push_back(message);
    if (targetKind == kTargetNone)
        HandleGameMessage(mDelivered.back());
}

void Router::HandleGameMessage(const RoutedMessage& message)
{
    RulesEngine* rules = gGameApp.mRulesEngine.get();
    const String* name = message.mArg1.GetString();
    const char* worldFile = name != nullptr && name->GetText() != nullptr ? name->GetText() : "";
    switch (message.mSymbol) {
    case 121:
        if (rules != nullptr && (*worldFile == '\0' || GetFileAttributesA(worldFile) == INVALID_FILE_ATTRIBUTES))
            rules->mLoadFailed = true;
        break;
    case 122:
        if (!gGameApp.LoadMissionObjects(worldFile) && rules != nullptr)
            rules->mLoadFailed = true;
        break;
    case 123:
        if (!gGameApp.LoadMissionTerrain(worldFile) && rules != nullptr)
            rules->mLoadFailed = true;
        break;
    case 124: gGameApp.EnterBattle(); break;
    case 125: gGameApp.EndMission(); break;
    default: break;
    }
}
