// The running game's parts that take more than a read.
#include "world/GameServices.h"

#include <cstdio>
#include <string>

#include "core/Clock.h"
#include "core/MessageList.h"
#include "core/Random.h"
#include "core/Vector3.h"
#include "world/TerrainEngine.h"

LaggedFibonacciRandom& BattleParts::Random() const
{
    // A reference kept from before mRandom is made goes on drawing from gRandom.
    return mRandom != nullptr ? *mRandom : gRandom;
}

float BattleParts::Time() const
{
    return mClock != nullptr ? mClock->GetGameTime() : 0.0f;
}

float BattleParts::SurfaceHeight(const Vector3& point) const
{
    return mTerrain != nullptr ? mTerrain->GetSurfaceHeight(point) : 0.0f;
}

void PostReportLine(const char* text, int level)
{
    // The list is asked for at each post, so no pointer to it outlives the call.
    if (MessageList* list = gGameServices.reportLines())
        list->AddLine(text, level, MessageList::kWhite);
}

void PostReportLine(const char* prefix, const char* text, int level)
{
    const char* first = prefix != nullptr ? prefix : "";
    const char* second = text != nullptr ? text : "";
    char line[256];
    // snprintf returns the full length without the closing NUL: 255 characters still fit, while
    // 256 take the string path, so a long line is posted whole instead of cut.
    if (std::snprintf(line, sizeof(line), "%s%s", first, second) < int(sizeof(line)))
        PostReportLine(line, level);
    else
        PostReportLine((std::string(first) + second).c_str(), level);
}
