/*
 * Lets a message handler test an argument for a NaN or infinite coordinate before using it, and
 * answer with the logged refusal in one return statement.
 */
#include "objects/MessagePoints.h"

#include <cmath>

#include "core/DebugLog.h"
#include "objects/GameObject.h"

bool HoldsNonFinitePoint(const MessageArg& arg)
{
    if (const Vector3* point = arg.GetVector3())
        return !std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(point->z);
    if (const Vector2* point = arg.GetVector2())
        return !std::isfinite(point->x) || !std::isfinite(point->y);
    return false;
}

int RefuseNonFinitePoint(const GameObject& receiver, int32_t symbol, const MessageArg& arg)
{
    // A receiver with no class name text is logged as GameObject.
    const bool named = receiver.mClassName.HasBuffer() && receiver.mClassName.Length() > 0;
    gDebugLog << "[MESSAGE] " << (named ? receiver.mClassName.GetText() : "GameObject") << " refused symbol "
              << symbol << ": point not finite, got " << arg << '\n';
    gDebugLog.Flush();
    return 0;
}
