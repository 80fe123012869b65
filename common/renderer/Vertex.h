// The 32-byte vertex that drawables hand to the renderer and the renderer to the software rasteriser.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/renderer/Color.h"
#include "core/Vector2.h"

// One layout serves the lit model-space vertex (fourth word reserved) and the pre-transformed
// screen-space vertex (fourth word rhw). In the software path the clip-space w travels in rhw.
struct Vertex {
    // Bytes of the stream form: everything but rhw.
    static constexpr int kStreamSize = 28;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 0.0f;
    uint32_t diffuse = 0xFF000000u;  // 0xAARRGGBB, opaque black
    uint32_t specular = 0xFF000000u; // 0xAARRGGBB
    float u = 0.0f;
    float v = 0.0f;

    Vertex() = default;
    // All 32 bytes zero, colours included.
    struct Cleared {};
    explicit Vertex(Cleared) : diffuse(0), specular(0) {}

    void SetAll(const float position[3], const float uv[2], Color color)
    {
        SetPosition(position[0], position[1], position[2]);
        SetUV(uv[0], uv[1]);
        diffuse = color.GetValue();
    }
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
    void SetTextureCoords(const Vector2& uv) { SetUV(uv.x, uv.y); }
    Vector2 GetTextureCoords() const { return Vector2(u, v); }
    void SetRhw(float w) { rhw = w; }
    void SetColor(Color color) { diffuse = color.GetValue(); }
    void GetColor(Color& color) const { color = Color::FromValue(diffuse); }
    void SetSpecular(Color color) { specular = color.GetValue(); }
    // Only the low byte of alpha counts.
    void SetAlpha(int alpha) { diffuse = (diffuse & 0x00FFFFFFu) | (uint32_t(alpha & 0xFF) << 24); }

    // x, y, z, diffuse, specular, u, v, little-endian.
    void Write(std::ostream& out) const;
    // A short read leaves the vertex unchanged and fails the stream.
    bool Read(std::istream& in);
};

static_assert(sizeof(Vertex) == 32, "Vertex arrays go to the device unchanged");
