// Structure: buildings and other fixed structures; a blocking one cuts its footprint out of the
// path planner's legal areas.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class ContainmentInfo;
class Polygon;

class Structure : public PhysicalObject {
public:
    // Footprint margins around the model box, and the height above which aircraft avoid it too.
    static constexpr float kLandMargin = 10.0f;
    static constexpr float kAirMargin = 60.0f;
    static constexpr float kAirHeight = 25.0f;

    Structure()
    {
        mKindBits |= kKindStructure;
        mCanFall = false;
    }
    // A copy enters its own footprints.
    Structure(const Structure& other) : PhysicalObject(other) {}
    GameObject* Clone() const override { return new (std::nothrow) Structure(*this); }
    void ReadResources(std::istream* file) override;

    // The footprint of the scaled model box grown by margin on every side, turned by the heading
    // about the position: a closed ring with its derived data.
    Polygon Footprint(float margin) const;

    // Appends a copy of the outline to the set when one of its points lies in a polygon of the set
    // but in none of that polygon's open holes; true when it did. Forests use it too.
    static bool AddObstacle(ContainmentInfo& set, const Polygon& outline);

private:
    // Resources are read again on every reload; the footprints go in once.
    bool mFootprintsEntered = false;
};
