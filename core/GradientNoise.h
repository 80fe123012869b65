// Smooth 3D lattice gradient noise over a fixed, seeded permutation and gradient table.
#pragma once

#include <cstdint>

#include "core/Vector3.h"

// Noise at a point, continuous in the point and repeating every 256 units along each axis.
// The first call builds the tables with seed 1, so the field is the same in every run.
// Main thread only.
float GradientNoise(const Vector3& point);
float GradientNoise(float x, float y, float z);

// Rebuilds the tables from a generator of their own seeded with seed; the shared generators are
// left alone.
void InitGradientNoise(uint32_t seed);
