// Models of the demo data set from part lists: boxes, wedges (prisms) and cylinders, each a part
// of the kit's tree, with named points where sub-parts, muzzles and effects sit.
#pragma once

#include <string>

#include "tools/KitWriter.h"

namespace kitwriter {

// Recipe lines ('#' starts a comment):
//   part <name> <parent or *> box <cx cy cz> <sx sy sz> <r g b>
//   part <name> <parent or *> wedge <cx cy cz> <sx sy sz> <r g b>     top face sloping down to +x
//   part <name> <parent or *> cylinder <cx cy cz> <radius> <length> <axis x|y|z> <sides> <r g b>
//   point <part> <name> <x y z>
// A part's parent must come before it; names are at most 31 bytes, in double quotes when they
// hold blanks ("Front Left Wheel").
// One kit per damage state. The damaged kit keeps every part and point, its colours dimmed; the
// wreck has every colour darkened and no part but the roots and their first level, and the points
// of the parts it drops (a muzzle) sit on the nearest part it keeps, where they were.
// Each colour is the paint of a material of its own as well, so that a light that colours the
// faces by their material shows the paint.
// The level of detail (0 to kDetailLevels - 1) is what the game draws past a distance: every part
// and point as at level 0, with fewer triangles that look the same from there. Level 1 gives the
// cylinders half their sides and leaves out the faces thinner than half a unit (the edges of
// blades, wings and tailplanes); level 2 gives the cylinders three sides and leaves out besides
// the faces thinner than a unit or smaller than four square units (a gun's muzzle end, a mount's
// cap). A wreck's lower levels leave out its faces that look straight down, on the ground.
enum class Damage { Intact = 0, Damaged = 1, Wreck = 2 };
constexpr int kDetailLevels = 3;
bool ParseModelRecipe(const std::string& text, Damage damage, Kit& kit, std::string& error, int level = 0);

// A convex solid from its faces (corners counter-clockwise seen from outside), one triangle fan a face.
Mesh SolidMesh(const std::string& name, const std::vector<std::vector<Vec3>>& faces, std::array<int32_t, 3> colour);

} // namespace kitwriter
