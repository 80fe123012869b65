// The force configuration's model view as the screen is made to draw it: the camera at (50, 0, 30)
// looking at the origin, the display's field of view of 60 degrees across the view's width, the
// kit standing at the origin at 0.4 of its size (a helicopter at 0.2), turned about the up axis.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/BoundingBox.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "core/Vector3.h"
#include "screens/ForceConfig.h"

namespace forcescreen {

constexpr float kGroundScale = 0.4f;
constexpr float kHelicopterScale = 0.2f;
constexpr float kFieldOfView = 60.0f * kRadiansPerDegree;

// Pixels of the view, from its top left corner.
struct Extent {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// Where the eight corners of the box fall in the view, the kit scaled and turned by angle (radians).
inline Extent BoxInView(const BoundingBox& box, float scale, float angle)
{
    const Matrix view = Matrix::LookAt(Vector3(50.0f, 0.0f, 30.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::UnitZ);
    const float width = float(ForceConfig::kViewWidth), height = float(ForceConfig::kViewHeight);
    const float t = std::tan(kFieldOfView * 0.5f), aspect = width / height;
    const float c = std::cos(angle), s = std::sin(angle);
    Extent extent;
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) != 0 ? box.mMax.x : box.mMin.x, y = (corner & 2) != 0 ? box.mMax.y : box.mMin.y,
                    z = (corner & 4) != 0 ? box.mMax.z : box.mMin.z;
        const Vector3 p = view.TransformPoint(Vector3((c * x - s * y) * scale, (s * x + c * y) * scale, z * scale));
        const float sx = width * 0.5f * (1.0f + p.x / (t * p.z));
        const float sy = height * 0.5f * (1.0f - p.y * aspect / (t * p.z));
        extent.left = std::min(extent.left, sx);
        extent.right = std::max(extent.right, sx);
        extent.top = std::min(extent.top, sy);
        extent.bottom = std::max(extent.bottom, sy);
    }
    return extent;
}

// The widest the box shows while it turns, in steps of pi/32.
inline float WidestInView(const BoundingBox& box, float scale)
{
    float widest = 0.0f;
    for (int step = 0; step < 64; ++step)
        widest = std::max(widest, BoxInView(box, scale, float(step) * kPi / 32.0f).Width());
    return widest;
}

} // namespace forcescreen
