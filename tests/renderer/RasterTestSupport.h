// In-memory 16-bit surfaces, a test texture and golden-image files for the rasteriser tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/LockedSurface.h"
#include "common/renderer/Vertex.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"

namespace rastertest {

// A 16-bit buffer with a pitch wider than its rows, so that pitch mistakes show.
struct Surface {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0; // in pixels
    std::vector<uint16_t> pixels;

    Surface(uint32_t w, uint32_t h, uint16_t fill, uint32_t padding = 3)
        : width(w), height(h), pitch(w + padding), pixels(size_t(pitch) * h, fill)
    {
    }
    uint16_t& At(uint32_t x, uint32_t y) { return pixels[size_t(y) * pitch + x]; }
    uint16_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * pitch + x]; }
    LockedSurface Lock()
    {
        LockedSurface locked;
        locked.mMemory = pixels.data();
        locked.mPitch = int32_t(pitch * 2);
        locked.mWidth = width;
        locked.mHeight = height;
        return locked;
    }
    int CountNot(uint16_t value) const
    {
        int count = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                count += At(x, y) != value;
        return count;
    }
};

inline Vertex ScreenVertex(float x, float y, float z, float u, float v, uint32_t diffuse = 0xFFFFFFFFu,
                           float rhw = 1.0f)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.rhw = rhw;
    vertex.diffuse = diffuse;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Texel (s, t) of the test texture: every texel tells its column and row apart, and the ones on
// a diagonal stripe hold the key value.
constexpr uint16_t kTestKey = 0xF81F;
inline uint16_t TestTexel(uint32_t s, uint32_t t)
{
    if ((s + 2 * t) % 7 == 0)
        return kTestKey;
    return uint16_t(((s * 2) & 31) << 11 | ((t * 4 + 3) & 63) << 5 | ((s + t) & 31));
}

inline Surface MakeTestTexture(uint32_t w, uint32_t h)
{
    Surface texture(w, h, 0, 0);
    for (uint32_t t = 0; t < h; ++t)
        for (uint32_t s = 0; s < w; ++s)
            texture.At(s, t) = TestTexel(s, t);
    return texture;
}

// Sets or clears one state bit (0 to 7) through its setter.
inline void SetBit(TriangleDrawer& drawer, int bit, bool on)
{
    switch (bit) {
    case 0: drawer.SetColorKeyEnable(on); break;
    case 1: drawer.SetStateBit2(on); break;
    case 2: drawer.SetStateBit4(on); break;
    case 3: drawer.SetStateBit8(on); break;
    case 4: drawer.SetStateBit16(on); break;
    case 5: drawer.SetStateBit32(on); break;
    case 6: drawer.SetStateBit64(on); break;
    default: drawer.SetStateBit128(on); break;
    }
}

// Brings the drawer's state mask to mask through its setters.
inline void SetMask(TriangleDrawer& drawer, uint32_t mask)
{
    for (int bit = 0; bit < 8; ++bit)
        SetBit(drawer, bit, ((mask >> bit) & 1) != 0);
}

// Counts the default-drawer warnings written while it lives.
class WarningCounter {
public:
    WarningCounter()
    {
        gDebugLog.SetCallback([this](const char* text) {
            mLines.push_back(text);
            if (std::string(text).rfind("WARNING! Using default drawer!", 0) == 0)
                ++mWarnings;
        });
    }
    ~WarningCounter() { gDebugLog.SetCallback({}); }
    int Warnings() const { return mWarnings; }
    void Reset()
    {
        mWarnings = 0;
        mLines.clear();
    }
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    int mWarnings = 0;
    std::vector<std::string> mLines;
};

// Golden images live as hex text under fixtures/software; QUENDRIL_REGENERATE_GOLDEN=1 rewrites
// them instead of comparing.
inline std::string DescribeImage(const char* label, const Surface& image)
{
    std::ostringstream text;
    text << label << ' ' << image.width << ' ' << image.height << '\n';
    char cell[8];
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            std::snprintf(cell, sizeof cell, "%04X", image.At(x, y));
            text << cell << (x + 1 < image.width ? " " : "");
        }
        text << '\n';
    }
    return text.str();
}

inline void ExpectGolden(const std::string& name, const Surface& color, const Surface* depth)
{
    std::string expected = DescribeImage("colour", color);
    if (depth != nullptr)
        expected += DescribeImage("depth", *depth);
    const std::string path = std::string(QUENDRIL_FIXTURES) + "/software/" + name + ".txt";
    const char* regenerate = std::getenv("QUENDRIL_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        std::ofstream out(path, std::ios::binary);
        out << expected;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden image " << path << " (QUENDRIL_REGENERATE_GOLDEN=1 writes it)";
    std::stringstream actual;
    actual << in.rdbuf();
    const std::string stored = actual.str();
    if (stored == expected)
        return;
    // Point at the first differing line to make a failure readable.
    std::istringstream a(stored), b(expected);
    std::string lineA, lineB;
    int line = 1;
    while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB)
        ++line;
    ADD_FAILURE() << name << " differs from its golden image at line " << line << "\n stored: " << lineA
                  << "\n drawn:  " << lineB;
}

} // namespace rastertest
