// The blending drawers: texels decoded to 8-bit channels, scaled by the vertex colour and laid over
// the target by their alpha, as the devices blend the effects' sprites.
#include "common/renderer/software/BlendTriangle.h"
#include "common/renderer/software/Drawers.h"

using namespace raster;

namespace {

// Whether the drawers' bodies in the wider encoding use the wide blocks.
#if defined(__SSE2__) && defined(__x86_64__)
constexpr bool kWideBlocks = true;
#else
constexpr bool kWideBlocks = false;
#endif

} // namespace

// Its own namespace: the helpers' names stay out of the other files of a unity batch.
namespace blenddrawers {

namespace {

// An opaque texel under opaque vertices blends to itself: such a triangle goes to the drawer of
// its mask without blending, for the same pixels at that drawer's speed (blending left on by a
// draw before does not slow or change what follows).
inline bool DrawnOpaque(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (a == nullptr || b == nullptr || c == nullptr || (a->diffuse & b->diffuse & c->diffuse) < 0xFF000000u)
        return false;
    drawer.GetDrawer(drawer.GetStateMask() & ~kDrawBlend)(drawer, a, b, c);
    return true;
}

} // namespace

} // namespace blenddrawers

void DrawBlended(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (!blenddrawers::DrawnOpaque(drawer, a, b, c))
        DrawChosen<blenddrawers::DrawBlendedTriangle<false, true, false, true, kWideBlocks>,
                   blenddrawers::DrawBlendedTriangle<false, true, false>>(drawer, a, b, c);
}

void DrawBlended555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (!blenddrawers::DrawnOpaque(drawer, a, b, c))
        DrawChosen<blenddrawers::DrawBlendedTriangle<false, true, true, true, kWideBlocks>,
                   blenddrawers::DrawBlendedTriangle<false, true, true>>(drawer, a, b, c);
}

void DrawBlendedAlpha(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawChosen<blenddrawers::DrawBlendedTriangle<true, true, false, true, kWideBlocks>,
               blenddrawers::DrawBlendedTriangle<true, true, false>>(drawer, a, b, c);
}

void DrawBlendedAlpha555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawChosen<blenddrawers::DrawBlendedTriangle<true, true, true, true, kWideBlocks>,
               blenddrawers::DrawBlendedTriangle<true, true, true>>(drawer, a, b, c);
}

void DrawTexelAlpha(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawChosen<blenddrawers::DrawBlendedTriangle<true, false, false, true, kWideBlocks>,
               blenddrawers::DrawBlendedTriangle<true, false, false>>(drawer, a, b, c);
}

void DrawTexelAlpha555(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawChosen<blenddrawers::DrawBlendedTriangle<true, false, true, true, kWideBlocks>,
               blenddrawers::DrawBlendedTriangle<true, false, true>>(drawer, a, b, c);
}
