// Axis-aligned box operations and binary form.
#include "core/BoundingBox.h"

#include <algorithm>
#include <istream>
#include <ostream>

void BoundingBox::Grow(const BoundingBox& other)
{
    GrowToPoint(other.mMin);
    GrowToPoint(other.mMax);
}

void BoundingBox::GrowToPoint(const Vector3& p)
{
    // Minimum and maximum are tested independently, not as alternatives, because the first point
    // put into an empty box has to replace both. A NaN coordinate fails both comparisons and
    // leaves that axis alone.
    if (mMin.x > p.x)
        mMin.x = p.x;
    if (mMin.y > p.y)
        mMin.y = p.y;
    if (mMin.z > p.z)
        mMin.z = p.z;
    if (mMax.x < p.x)
        mMax.x = p.x;
    if (mMax.y < p.y)
        mMax.y = p.y;
    if (mMax.z < p.z)
        mMax.z = p.z;
}

void BoundingBox::Set(const Vector3& a, const Vector3& b)
{
    SetCorners(a, b);
}

void BoundingBox::SetCorners(const Vector3& a, const Vector3& b)
{
    mMin = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    mMax = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

void BoundingBox::Reset()
{
    mMin = Vector3(kEmptyMin, kEmptyMin, kEmptyMin);
    mMax = Vector3(-kEmptyMin, -kEmptyMin, -kEmptyMin);
}

void BoundingBox::Expand(const Vector3& v)
{
    // Each side moves by v, so the size grows by twice v; a negative component shrinks the box and
    // can push min past max, which makes it empty.
    mMin -= v;
    mMax += v;
}

void BoundingBox::CenterAtOrigin()
{
    // An axis from 2 to 6 has its centre at 4 and becomes -2 to 2. The bounds of an empty box
    // cancel to 0, so it stays empty.
    const Vector3 centre = (mMin + mMax) / 2.0f;
    mMin -= centre;
    mMax -= centre;
}

bool BoundingBox::Contains(const Vector3& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.y <= p.y && p.y <= mMax.y && mMin.z <= p.z && p.z <= mMax.z;
}

std::istream& ReadBinary(std::istream& in, BoundingBox& box)
{
    float f[6];
    if (FloatStream::ReadBinary(in, f, 6, "BoundingBox")) {
        box.mMin = Vector3(f[0], f[1], f[2]);
        box.mMax = Vector3(f[3], f[4], f[5]);
    }
    return in;
}

std::ostream& WriteBinary(std::ostream& out, const BoundingBox& box)
{
    WriteBinary(out, box.mMin);
    WriteBinary(out, box.mMax);
    return out;
}
