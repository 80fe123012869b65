// The images of the marks the viewpoint draws round the followed platoon's targets and vehicles.
// No object names them in the world file: the mission's load finds them with the rest.
#pragma once

namespace BattleMarkers {

inline constexpr const char* kSelectionImage = "selectioncorner.bmp";
inline constexpr const char* kTargetImage = "targetacquired.bmp";

} // namespace BattleMarkers
