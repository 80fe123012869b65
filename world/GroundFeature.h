// GroundFeature: what the terrain's ground queries ask of a map object lying on the ground, a swamp
// or a road: whether a point lies on it. mapobjects/Swamp and mapobjects/R_Road implement it and
// hand themselves to the terrain's lists as one.
#pragma once

struct Vector2;

class GroundFeature {
public:
    // Inside a swamp's outline; near a road's line.
    virtual bool Covers(const Vector2& point) const = 0;

protected:
    // Held and deleted only as the object it is part of.
    ~GroundFeature() = default;
};
