// Affine triangle drawers, plain and shaded: texture coordinates linear in screen space.
#include "common/renderer/software/AffineTriangle.h"
#include "common/renderer/software/Drawers.h"

using namespace raster;

namespace {

// Gives each combination of depth, key, stipple and shading rules its own triangle function, fixed
// at compile time so that the pixel loops need not test for them. Plain drawers go through
// DrawAffineOrFlat, which takes a shorter path for a one-texel texture. Stippled and shaded ones
// call DrawAffineChosen directly, because DrawFlatTriangle refuses those rules at compile time.
constexpr unsigned kZ = kRuleZTest | kRuleZWrite;

} // namespace

void DrawAffine(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineOrFlat<0>(drawer, a, b, c);
}

void DrawAffineKeyed(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineOrFlat<kRuleKeyed>(drawer, a, b, c);
}

void DrawAffineZTest(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineOrFlat<kRuleZTest>(drawer, a, b, c);
}

void DrawAffineZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineOrFlat<kZ>(drawer, a, b, c);
}

void DrawAffineKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // Keyed-out texels leave the depth buffer alone here, so what is drawn later behind the holes
    // still shows. Without kRuleKeyKeepsDepth, as in DrawDefault, they store their depth.
    DrawAffineOrFlat<kZ | kRuleKeyed | kRuleKeyKeepsDepth>(drawer, a, b, c);
}

void DrawAffineStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineChosen<kZ | kRuleStipple, Channels::kNone>(drawer, a, b, c);
}

void DrawAffineKeyedStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineChosen<kZ | kRuleStipple | kRuleKeyed, Channels::kNone>(drawer, a, b, c);
}

void DrawDefault(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // The key bit is looked at once per triangle rather than per pixel.
    if ((drawer.GetStateMask() & kDrawColorKey) != 0)
        DrawAffineOrFlat<kZ | kRuleKeyed>(drawer, a, b, c);
    else
        DrawAffineOrFlat<kZ>(drawer, a, b, c);
}

void DrawAffineGouraudZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineChosen<kZ | kRuleGouraud565, Channels::kRgb565>(drawer, a, b, c);
}

void DrawAffineGouraudKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineChosen<kZ | kRuleGouraud565 | kRuleKeyed, Channels::kRgb565>(drawer, a, b, c);
}

void DrawAffineGouraudZ555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // The rule and the channel layout must name the same format: a green byte of 128 becomes 16 of
    // 31 here but 32 of 63 in 565.
    DrawAffineChosen<kZ | kRuleGouraud555, Channels::kRgb555>(drawer, a, b, c);
}

void DrawAffineGouraudKeyedZ555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineChosen<kZ | kRuleGouraud555 | kRuleKeyed, Channels::kRgb555>(drawer, a, b, c);
}

void DrawAffineIntensityZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // One channel is interpolated instead of three, taken from the top five bits of the lowest
    // diffuse byte; red and green are ignored.
    DrawAffineChosen<kZ | kRuleIntensity, Channels::kIntensity>(drawer, a, b, c);
}
