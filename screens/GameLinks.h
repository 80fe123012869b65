// What the screens read of the running game: the local force, its selected platoon, the manager.
#pragma once

#include "app/Display.h"
#include "app/GameApp.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"

namespace screens {

// The rules engine's force at the local force index; null outside a battle.
inline Force* LocalForce()
{
    const RulesEngine* rules = gGameApp.mRulesEngine.get();
    return rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
}

// The local force's selected platoon (its player unit), or null.
inline Unit* LocalPlatoon()
{
    const Force* force = LocalForce();
    return force != nullptr ? force->GetPlayerUnit() : nullptr;
}

inline UIManager* Manager()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr;
}

// The arbiter's router, through which the screens send; null before a session.
inline Router* GameRouter()
{
    return gGameApp.mArbiter != nullptr ? gGameApp.mArbiter->GetRouter() : nullptr;
}

inline bool IsNetworkGame()
{
    return gGameApp.mRulesEngine != nullptr && gGameApp.mRulesEngine->IsMultiplayer();
}

} // namespace screens
