// Points that messages carry: one that is not finite is refused with a line in the debug log.
#pragma once

#include <cstdint>

#include "session/MessageArg.h"

class GameObject;

// True when the argument holds a point (a Vector2 or a Vector3) with a coordinate that is not
// finite; any other argument, empty or of another type, is left to the handler's own checks.
bool HoldsNonFinitePoint(const MessageArg& arg);

// Logs that the receiver refused the message for the point in arg; returns 0 (nothing handled).
int RefuseNonFinitePoint(const GameObject& receiver, int32_t symbol, const MessageArg& arg);
