// R_Road: a road of the map; its centre line shapes the terrain's ground queries.
#pragma once

#include <new>
#include <vector>

#include "core/Vector2.h"
#include "objects/VisibleObject.h"

class R_Road : public VisibleObject {
public:
    // Closer than this to the centre line is on the road.
    static constexpr float kNearDistance = 80.0f;

    R_Road() { mKindBits |= kKindRoad; }
    // A copy is a new object: it registers on its own.
    R_Road(const R_Road& other) : VisibleObject(other), mCentreLine(other.mCentreLine) {}
    // Leaves the terrain's road list (its entry emptied in place).
    ~R_Road() override;
    GameObject* Clone() const override { return new (std::nothrow) R_Road(*this); }
    // Joins the terrain's road list and road graph once the terrain exists (message 12 comes
    // after its load).
    void ReadResources(std::istream* file) override;

    bool IsPointNear(const Vector2& point) const;

    std::vector<Vector2> mCentreLine;
};
