/*
 * Gives handlers one test for unusable vectors and rotations, plus a logged refusal whose result
 * they can return directly.
 */
#include "objects/MessageValues.h"

#include <cmath>

#include "core/DebugLog.h"
#include "objects/GameObject.h"

bool HoldsNonFiniteValue(const MessageArg& arg)
{
    if (const Vector3* v = arg.GetVector3())
        return !v->IsFinite();
    if (const Vector2* v = arg.GetVector2())
        return !v->IsFinite();
    if (const Quat* q = arg.GetQuat()) {
        // One sum covers the four components: NaN carries through it, a zero Quat gives 0, and a
        // component of 1e20 overflows to infinity when squared.
        const float squared = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
        return !(squared > 0.0f) || !std::isfinite(squared);
    }
    return false;
}

int RefuseNonFiniteValue(const GameObject& receiver, int32_t symbol, const MessageArg& arg)
{
    const bool named = receiver.mClassName.HasBuffer() && receiver.mClassName.Length() > 0;
    gDebugLog << "[MESSAGE] " << (named ? receiver.mClassName.GetText() : "GameObject") << " refused symbol " << symbol
              << ": value not finite, got " << arg << '\n';
    gDebugLog.Flush();
    return 0;
}
