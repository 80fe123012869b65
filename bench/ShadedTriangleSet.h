// Screen-space triangles for the shaded fill benchmarks: the software drawers and the
// hardware-style comparison draw the very same set.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/renderer/Vertex.h"

namespace shadedbench {

constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 480;
constexpr uint32_t kTextureSide = 256;
constexpr int kTriangleCount = 2048;

// Texel i of the benchmark texture (row-major, 5/6/5).
inline uint16_t Texel(uint32_t i)
{
    return uint16_t(i * 2654435761u >> 16);
}

struct TriangleSet {
    std::vector<Vertex> vertices; // three per triangle, clockwise on screen
    double pixels = 0.0;          // the area they cover, in pixels
};

// Triangles about side pixels across, scattered over the screen, each nearer than the one
// before, so that every pixel passes the depth test; random colours and texture coordinates.
inline TriangleSet MakeTriangleSet(float side)
{
    TriangleSet set;
    uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kTriangleCount; ++i) {
        const float cx = side + (float(kScreenWidth) - 2.0f * side) * next();
        const float cy = side + (float(kScreenHeight) - 2.0f * side) * next();
        const float z = 0.9f - 0.8f * float(i) / float(kTriangleCount);
        const float u = 4.0f * next(), v = 4.0f * next();
        const float s = side * (0.75f + 0.5f * next());
        const float x[3] = {cx - 0.5f * s, cx + 0.5f * s, cx - 0.2f * s + 0.4f * s * next()};
        const float y[3] = {cy - 0.4f * s, cy - 0.3f * s + 0.2f * s * next(), cy + 0.5f * s};
        for (int k = 0; k < 3; ++k) {
            Vertex vertex;
            vertex.x = x[k];
            vertex.y = y[k];
            vertex.z = z;
            vertex.rhw = 0.5f + next();
            vertex.diffuse = 0xFF000000u | (uint32_t(next() * 16777216.0f) & 0xFFFFFFu);
            vertex.u = u + float(k == 1);
            vertex.v = v + float(k == 2);
            set.vertices.push_back(vertex);
        }
        set.pixels += 0.5 * std::fabs(double((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])));
    }
    return set;
}

} // namespace shadedbench
