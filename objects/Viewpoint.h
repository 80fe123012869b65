// Viewpoint: the local player's camera as the objects see it: where it stands, where it looks and
// whether the narrow zoom view is on. effects/Observer derives from it and is the only one.
#pragma once

#include <memory>

#include "core/Vector3.h"
#include "objects/PhysicalObject.h"

class Viewpoint : public PhysicalObject {
public:
    bool IsZoomView() const { return mZoomed; }

    // Set with the 20-degree field of view; chooses the nearer detail distances.
    bool mZoomed = false;
    // The unit x axis turned by the orientation.
    Vector3 mForward{1.0f, 0.0f, 0.0f};
};

// The battle's viewpoint; null while there is none. Both are defined with the viewpoint's class,
// in effects/Observer.cpp.
Viewpoint* ViewpointOf(const BattleParts& battle);
// A new viewpoint of the game's own class, as the saved-game check reads one apart.
std::unique_ptr<Viewpoint> MakeViewpoint();
