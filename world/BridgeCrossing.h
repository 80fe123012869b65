// What the path planner and the ground queries read of a bridge on the terrain's list, and the
// store the planner keeps its routes from the bridge's ends in. The bridge answers it
// (objects/Bridge.h), so the terrain needs nothing of the objects above it.
#pragma once

#include <cstdint>

#include "core/Vector2.h"
#include "core/Vector3.h"

class Bridge;
class Polygon;

class BridgeCrossing {
public:
    // The object on the terrain's list that this crossing is.
    virtual Bridge* GetBridge() = 0;
    // End 0 (A) or 1 (B) on land, and the land region it lies in (-1 for none).
    virtual const Vector2& GetEnd(int end) const = 0;
    virtual int32_t GetEndRegion(int end) const = 0;
    // On the span.
    virtual bool CoversPoint(float x, float y) const = 0;
    // The deck's plane for the ground queries: a point on it (the bridge's position) and its
    // upward normal (the bridge's orientation turned onto the vertical), in one call.
    virtual void GetDeck(Vector3& origin, Vector3& normal) const = 0;
    // Frees the crossing when that platoon holds it; any other holder keeps it.
    virtual void ReleaseReservation(uint32_t platoon) = 0;
    // Whether the force (1 to 4) may drive it.
    virtual bool IsKnownTo(int32_t force) const = 0;
    // The planner's path store: a copy of the route under the key, replacing one stored before;
    // the route under the key, or null; and false when nothing was stored under the key.
    virtual void StorePath(int32_t key, const Polygon& path) = 0;
    virtual const Polygon* FindStoredPath(int32_t key) const = 0;
    virtual bool ErasePath(int32_t key) = 0;

protected:
    ~BridgeCrossing() = default;
};

// Places every bridge of the battle on its terrain, as PreparePathfinding does before it builds
// the bridge graph once the land is known: the bridge side installs it when the program starts
// (objects/Bridge.cpp). Until then no bridge is placed there.
class BattleParts;
using BridgePlacer = void (*)(const BattleParts& battle);
void SetBridgePlacer(BridgePlacer placer);
