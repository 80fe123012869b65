// The debug console's route view: lines that actors draw for their drive vectors and paths and
// the camera for the followed platoon's route.
#pragma once

#include <cstdint>

#include "core/Vector3.h"

class BattleParts;
class Polygon;

namespace RouteLines {

// Route lines run this far above the ground.
constexpr float kHeight = 25.0f;

// One line in the colour (0xRRGGBB); failures are logged as the actor's draw logs them.
void DrawLine(const Vector3& from, const Vector3& to, uint32_t colour);
// The lines between successive points of the path, each point kHeight above the battle's ground.
void DrawPath(const BattleParts& battle, const Polygon& path, uint32_t colour);

} // namespace RouteLines
