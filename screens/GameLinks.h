// What the screens read of the running game: the local force, its selected platoon, the manager;
// the screen switch, and the clock's texts.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/String.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "battle/RunningBattle.h"

namespace screens {

using ::LocalForce;

// The local force's selected platoon (its player unit), or null.
inline Unit* LocalPlatoon()
{
    const Force* force = LocalForce();
    return force != nullptr ? force->GetPlayerUnit() : nullptr;
}

inline UIManager* Manager()
{
    return GameUI();
}

// The arbiter's router, through which the screens send; null before a session.
inline Router* GameRouter()
{
    return SessionRouter();
}

inline bool IsNetworkGame()
{
    return gGameApp.mBattle.mRulesEngine != nullptr && gGameApp.mBattle.mRulesEngine->IsMultiplayer();
}

// The shell shows the screen of that id; nothing before the screen manager exists.
inline void SwitchTo(int id)
{
    if (ScreenManager* screens = gGameApp.mScreenManager.get())
        screens->SwitchTo(id);
}

// "MM:SS", a negative count as none; the minutes as many as there are.
inline String MinutesText(int64_t seconds)
{
    seconds = seconds < 0 ? 0 : seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return String(text);
}

// "HH:MM:SS", a negative count as none; the hours as many as there are.
inline String HoursText(int64_t seconds)
{
    seconds = seconds < 0 ? 0 : seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return String(text);
}

// A float count of seconds cut to whole ones: NaN, negative and past a thousand million as none.
inline int64_t WholeSeconds(float seconds)
{
    return seconds == seconds && seconds >= 0.0f && seconds < 1.0e9f ? int64_t(seconds) : 0;
}

inline String HoursText(float seconds)
{
    return HoursText(WholeSeconds(seconds));
}

} // namespace screens
