// The drawer functions of the software rasteriser's table and the perspective span functions.
#pragma once

#include <cstdint>

#include "common/renderer/Vertex.h"

class TriangleDrawer;
struct SpanState;

// Affine family: texture coordinates interpolated linearly in screen space.
void DrawAffine(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineKeyed(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineZTest(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineKeyedStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
// Serves every mask without a drawer of its own: depth tested and stored, key from the mask.
void DrawDefault(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);

// Shaded affine family: texels scaled by the interpolated vertex colour.
void DrawAffineGouraudZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineGouraudKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineGouraudZ555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineGouraudKeyedZ555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawAffineIntensityZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);

// Perspective-correct family: one division by w per 32-pixel run.
void DrawPerspective(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveKeyed(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveZTest(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveKeyedStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveGouraudZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
void DrawPerspectiveGouraudKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);
