// Shared pieces of the core tests: a debug-log listener, a builder of binary input, builders of
// closed rings, and comparisons of vectors and rotations within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/Polygon.h"
#include "core/Quat.h"

// A closed ring from its corners (the first repeated at the end), its derived data computed.
inline Polygon Ring(std::initializer_list<Vector2> corners)
{
    Polygon polygon;
    for (const Vector2& corner : corners)
        polygon.AddPoint(corner);
    if (corners.size() > 0)
        polygon.AddPoint(*corners.begin());
    polygon.Recompute();
    return polygon;
}

// The ring of an axis-aligned box, corners counter-clockwise from (x0, y0).
inline Polygon Box(float x0, float y0, float x1, float y1)
{
    return Ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Collects the debug log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        gDebugLog.SetCallback([this](const char* text) { mLines.push_back(text); });
    }
    ~LogCapture() { gDebugLog.SetCallback({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& Lines() const { return mLines; }

    std::vector<std::string> mLines;
};

// Little-endian fields for hand-made binary input.
class Bytes {
public:
    Bytes& I32(int32_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            mText.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& F32(float value) { return I32(static_cast<int32_t>(std::bit_cast<uint32_t>(value))); }
    Bytes& Point(float x, float y) { return F32(x).F32(y); }
    // A polygon record of a triangle with no holes; its records follow.
    Bytes& Triangle() { return I32(4).F32(0).F32(0).F32(4).F32(0).F32(0).F32(4).F32(0).F32(0); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

inline void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tolerance) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tolerance) << a << " vs " << b;
}

inline void ExpectNear(const Quat& a, const Quat& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tolerance) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tolerance) << a << " vs " << b;
    EXPECT_NEAR(a.w, b.w, tolerance) << a << " vs " << b;
}
