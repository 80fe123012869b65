// Perspective-correct triangle drawers: one division by w per run of 32 pixels.
#include "common/renderer/software/PerspectiveTriangle.h"
#include "common/renderer/software/Drawers.h"

using namespace raster;

namespace {

// The depth rules that the span functions and drawers ending in Z share. A span function and the
// mask of its drawer both build on this value, so changing it here keeps the two in step.
constexpr unsigned kRulesZ = kRuleZTest | kRuleZWrite;

} // namespace

// Each span function fixes one rule mask for RunSpan at compile time and serves as the kSpan of
// one drawer below.
void SpanCopy(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<0>(span, texture, count);
}

void SpanCopyZTest(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRuleZTest>(span, texture, count);
}

void SpanCopyZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ>(span, texture, count);
}

void SpanKeyed(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRuleKeyed>(span, texture, count);
}

void SpanKeyedZ(SpanState& span, const TextureView& texture, int32_t count)
{
    // Of the keyed masks here, this one alone adds kRuleKeyKeepsDepth. DrawPerspectiveKeyedZ
    // repeats it in its own mask, so both lines have to change together.
    RunSpan<kRulesZ | kRuleKeyed | kRuleKeyKeepsDepth>(span, texture, count);
}

void SpanStippledZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleStipple>(span, texture, count);
}

void SpanKeyedStippledZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleStipple | kRuleKeyed>(span, texture, count);
}

void SpanGouraudZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleGouraud565>(span, texture, count);
}

void SpanGouraudKeyedZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleGouraud565 | kRuleKeyed>(span, texture, count);
}

// The rules are given twice, as a mask for the inlined spans and as the span function for the
// other path. They have to match, or the picture would depend on the processor. Mask 0 uses
// neither depth nor colour, so both flags are false.
void DrawPerspective(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<false, false, 0, SpanCopy>(drawer, a, b, c);
}

void DrawPerspectiveKeyed(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<false, false, kRuleKeyed, SpanKeyed>(drawer, a, b, c);
}

void DrawPerspectiveZTest(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // Testing depth already needs kDepth, even with nothing written: only under that flag does the
    // drawer require depth pixels and set the span's depth, z and dz.
    DrawPerspectiveChosen<true, false, kRuleZTest, SpanCopyZTest>(drawer, a, b, c);
}

void DrawPerspectiveZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<true, false, kRulesZ, SpanCopyZ>(drawer, a, b, c);
}

void DrawPerspectiveKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<true, false, kRulesZ | kRuleKeyed | kRuleKeyKeepsDepth, SpanKeyedZ>(drawer, a, b, c);
}

void DrawPerspectiveStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<true, false, kRulesZ | kRuleStipple, SpanStippledZ>(drawer, a, b, c);
}

void DrawPerspectiveKeyedStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<true, false, kRulesZ | kRuleStipple | kRuleKeyed, SpanKeyedStippledZ>(drawer, a, b, c);
}

void DrawPerspectiveGouraudZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // The second flag goes with kRuleGouraud565: without it the red, green and blue ramps of the
    // span would not be set.
    DrawPerspectiveChosen<true, true, kRulesZ | kRuleGouraud565, SpanGouraudZ>(drawer, a, b, c);
}

void DrawPerspectiveGouraudKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveChosen<true, true, kRulesZ | kRuleGouraud565 | kRuleKeyed, SpanGouraudKeyedZ>(drawer, a, b, c);
}
