// The circle's constants, one spelling each. Every float here is the float nearest the true value,
// the one the simulation has always used: lock-step results and the pinned pictures depend on them
// bit for bit, so a float use must never take the double.
#pragma once

inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 6.28318531f;
inline constexpr float kHalfPi = 1.57079633f;
inline constexpr float kQuarterPi = 0.78539816f;
// Computed as a float division: the same float the data and the camera have always been given.
inline constexpr float kRadiansPerDegree = kPi / 180.0f;

// Double precision, for code that works in doubles (waveforms, wire angles).
inline constexpr double kPiDouble = 3.14159265358979323846;
