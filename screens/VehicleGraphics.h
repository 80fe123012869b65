// The "set_vehicle_graphics" property of the screens that show a platoon's vehicles.
#pragma once

#include <cstddef>

#include "core/String.h"

namespace screens {

// Longest vehicle-graphics name kept; longer ones are cut.
constexpr size_t kMaxGraphicName = 63;

// A "set_vehicle_graphics" line: its first `count` names into `names`, in order (the rest are read
// and dropped). Only stored: names from a screen file are never opened. False for any other line.
bool ParseVehicleGraphics(const char* line, String* names, int count);

} // namespace screens
