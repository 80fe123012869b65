// The 32-byte vertex that drawables hand to the renderer and the renderer to the software rasteriser.
#pragma once

#include <cstdint>

// One layout serves the lit model-space vertex (fourth word reserved) and the pre-transformed
// screen-space vertex (fourth word rhw). In the software path the clip-space w travels in rhw.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 0.0f;
    uint32_t diffuse = 0xFF000000u;  // 0xAARRGGBB, opaque black
    uint32_t specular = 0xFF000000u; // 0xAARRGGBB
    float u = 0.0f;
    float v = 0.0f;

    Vertex() = default;

    void SetPosition(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    void SetUV(float au, float av)
    {
        u = au;
        v = av;
    }
    void SetRhw(float w) { rhw = w; }
};

static_assert(sizeof(Vertex) == 32, "Vertex arrays go to the device unchanged");
