// Ready-made kits: boxes cut into many triangles, and a small vehicle (hull, turret, wheels) in
// an intact and a destroyed variant.
#pragma once

#include <string>

#include "tools/KitWriter.h"

namespace kitwriter {

// A box of that size centred on centre, each side cut into cuts x cuts squares (12 x cuts^2
// triangles), faces wound to face outwards, every face on material 0 and in group 0.
Mesh BoxMesh(const std::string& name, Vec3 centre, Vec3 size, int cuts, uint32_t version,
             std::array<int32_t, 3> colour = {200, 200, 200});

// The vehicle. Hull (root) carries the points "Turret", "LeftWheel" and "RightWheel" where its
// sub-parts sit; Turret carries "Muzzle". Intact: version-1 meshes, all four parts. Destroyed:
// version-0 meshes, hull and turret only, the turret point lower and turned a quarter about z.
// cuts sets the triangles per part.
Kit VehicleKit(bool destroyed, int cuts = 1);

// The vehicle's kit index: intact file for (0, 0), destroyed for (0, 2).
std::string VehicleIndex(const std::string& intactFile, const std::string& destroyedFile);

} // namespace kitwriter
