// Values that messages carry: a point, vector or rotation that is not finite is refused with a
// line in the debug log.
#pragma once

#include <cstdint>

#include "objects/MessageArg.h"

class GameObject;

// True when the argument holds a Vector2 or a Vector3 with a component that is not finite, or a
// Quat whose squared length is not finite and above 0 (no rotation can be made of it); any other
// argument, empty or of another type, is left to the handler's own checks.
bool HoldsNonFiniteValue(const MessageArg& arg);

// Logs that the receiver refused the message for the value in arg; returns 0 (nothing handled).
int RefuseNonFiniteValue(const GameObject& receiver, int32_t symbol, const MessageArg& arg);
