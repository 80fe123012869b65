// Draws a mission's map picture from the sources its terrain and world file are made from: the
// relief shaded and contoured from the heights, water where the ground lies under the water level,
// forests, swamps, the houses of a village and its built-up ground, roads, bridges and the gaps a
// bridge layer can close, in the colours of a military map.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ImageWriter.h"
#include "tools/WorldFileWriter.h"

namespace mapimage {

// The terrain as the terrain writer made it: the stored height bytes (height / 2) on a square grid
// of samples 16 world units apart, row 0 along y 0; the ground under the water level (world units;
// negative: no water) is water.
struct Heights {
    int side = 0;
    std::vector<uint8_t> bytes;
    float waterLevel = -1.0f;
};

struct Sources {
    Heights heights;
    // The map's side in world units; the world file's objects stand with y turned over about it.
    float extent = 0.0f;
    std::vector<MapFeature> features;
};

// The picture covers the playable area, the map less a border of kBorder world units on each side,
// north at the top and east to the right: pixel (px, py) shows the world point
// (kBorder + (px + 0.5) x W / width, kBorder + (height - py - 0.5) x W / height), W the playable side.
// An empty picture when the sizes or the sources are refused.
constexpr float kBorder = 1024.0f;
imagewriter::Picture Draw(const Sources& sources, int width, int height);

} // namespace mapimage
