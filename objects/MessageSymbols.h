// The message symbols, named once, grouped by the receiver that handles them: one number can mean
// different things to different receivers, so each group keeps the names its receiver gives.
#pragma once

#include <cstdint>

// The orders a player or a script gives a platoon: a point (Vector3) and a heading; a bridge point
// (Vector2); a minefield point (Vector2) and its angle; an artillery point (Vector3).
namespace PlatoonSymbol {
inline constexpr int32_t kMove = 50;
inline constexpr int32_t kDeployBridge = 53;
inline constexpr int32_t kRetrieveBridge = 54;
inline constexpr int32_t kLayMines = 55;
inline constexpr int32_t kArtillery = 62;
} // namespace PlatoonSymbol
