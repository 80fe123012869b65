// The axis-aligned box that objects and models carry.
#pragma once

#include <iosfwd>

#include "core/Vector3.h"

// Empty while min > max: growing an empty box by a point makes it that point.
class BoundingBox {
public:
    static constexpr float kEmptyMin = 3.4028235e38f;

    BoundingBox() = default;
    BoundingBox(const Vector3& a, const Vector3& b) { SetCorners(a, b); }
    BoundingBox(const BoundingBox&) = default;
    BoundingBox& operator=(const BoundingBox&) = default;
    virtual ~BoundingBox() = default;

    // By other's two corners; an empty other is not skipped (it makes this box unbounded).
    virtual void Grow(const BoundingBox& other);
    virtual void GrowToPoint(const Vector3& p);
    // min and max of the two corners, per axis.
    virtual void Set(const Vector3& a, const Vector3& b);
    virtual void Reset();
    virtual void Expand(const Vector3& v);
    // Keeps the size and centres the box on the origin.
    virtual void CenterAtOrigin();

    void GetCorners(Vector3& min, Vector3& max) const
    {
        min = mMin;
        max = mMax;
    }
    // Bounds included.
    bool Contains(const Vector3& p) const;
    bool IsEmpty() const { return mMin.x > mMax.x || mMin.y > mMax.y || mMin.z > mMax.z; }

    Vector3 mMin{kEmptyMin, kEmptyMin, kEmptyMin};
    Vector3 mMax{-kEmptyMin, -kEmptyMin, -kEmptyMin};

private:
    // The constructor must not reach a derived class's Set.
    void SetCorners(const Vector3& a, const Vector3& b);
};

// Binary form: min then max, each a binary Vector3 (24 bytes). A short read leaves the box unchanged.
std::istream& ReadBinary(std::istream& in, BoundingBox& box);
std::ostream& WriteBinary(std::ostream& out, const BoundingBox& box);
