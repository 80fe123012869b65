// The running game's parts that take more than a read.
#include "world/GameServices.h"

#include <cstdio>
#include <string>

#include "core/Clock.h"
#include "core/MessageList.h"
#include "core/Random.h"
#include "core/Vector3.h"
#include "world/TerrainEngine.h"

LaggedFibonacciRandom& GameRandom()
{
    LaggedFibonacciRandom* random = gGameServices.random->get();
    return random != nullptr ? *random : gRandom;
}

float GameTime()
{
    const Clock* clock = GameClock();
    return clock != nullptr ? clock->GetGameTime() : 0.0f;
}

float GameSurfaceHeight(const Vector3& point)
{
    const TerrainEngine* terrain = GameTerrain();
    return terrain != nullptr ? terrain->GetSurfaceHeight(point) : 0.0f;
}

void PostReportLine(const char* text, int level)
{
    if (MessageList* list = gGameServices.reportLines())
        list->AddLine(text, level, MessageList::kWhite);
}

void PostReportLine(const char* prefix, const char* text, int level)
{
    const char* first = prefix != nullptr ? prefix : "";
    const char* second = text != nullptr ? text : "";
    char line[256];
    if (std::snprintf(line, sizeof(line), "%s%s", first, second) < int(sizeof(line)))
        PostReportLine(line, level);
    else
        PostReportLine((std::string(first) + second).c_str(), level);
}
