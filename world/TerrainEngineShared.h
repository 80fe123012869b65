// What the terrain engine's source files share: the settings it follows, its log line and a matrix product.
#pragma once

#include <cstdint>

#include "core/Matrix4.h"

namespace terrain {

// The settings file's switches, with their defaults while no settings are read.
bool FogOn();
// "CloudsOn" equal to 1.
bool CloudsOn();
bool WaterOn();
bool AntiAliasOn();
bool HorizonCullOn();

// Row vectors: v x (a x b) = (v x a) x b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// A colour channel on the 0-255 scale, kept inside it (not a number gives 0), through the
// renderer's gamma table.
uint8_t GammaChannel(float value);
// A bare name the file search path may look up; otherwise logged (with what it was for) and false.
bool CheckBareName(const char* name, const char* use);

} // namespace terrain
