// Bridge: a span that platoons cross and bridge layers lay and lift; so far its place in the class
// tree and the edge point that puts a vehicle back on the deck.
#pragma once

#include <new>

#include "core/Vector2.h"
#include "objects/PhysicalObject.h"

class Bridge : public PhysicalObject {
public:
    Bridge() { mKindBits |= kKindBridge; }
    GameObject* Clone() const override { return new (std::nothrow) Bridge(*this); }

    // The nearest point of the span box's outline (its sides shortened by 1 at each corner) to
    // the ground point, lifted onto the deck plane.
    void ClosestEdgePoint(const Vector2& point, Vector3& out) const;
};
