// Table-driven square root and inverse square root, used instead of the library's in every
// per-frame path.
#pragma once

// Builds both tables once; called at start-up before any other use.
void InitInverseSqrtTable();
// About 1/sqrt(x) for x > 0 (table estimate and two Newton steps).
float FastInverseSqrt(float x);
// About sqrt(x); exactly 0 below 2^-46, zero and negatives included.
float FastSqrt(float x);
