/*
 * Draws a path as straight lines above the ground: DrawPath turns each pair of neighbouring points
 * into a raised segment, and DrawLine sets the world matrix and material on the shared gRenderer
 * before drawing it, logging a step that fails.
 */
#include "objects/RouteLines.h"

#include "common/renderer/Color.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/Matrix.h"
#include "core/Polygon.h"
#include "world/BattleParts.h"

namespace RouteLines {

void DrawLine(const Vector3& from, const Vector3& to, uint32_t colour)
{
    if (!gRenderer.SetWorldMatrix(Matrix())) {
        gDebugLog << "Actor::Draw() -- couldn't set world matrix\n";
        gDebugLog.Flush();
        return;
    }
    if (!gRenderer.SetMaterial(gRenderer.GetColorMaterial(
            Color(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF), 255)))) {
        gDebugLog << "Actor::Draw() -- couldn't set material\n";
        gDebugLog.Flush();
        return;
    }
    Vertex line[2];
    line[0].SetPosition(from.x, from.y, from.z);
    line[1].SetPosition(to.x, to.y, to.z);
    // The colour brings no alpha, so the top byte is set to opaque: 0x00FF00 becomes 0xFF00FF00.
    line[0].diffuse = line[1].diffuse = 0xFF000000u | colour;
    const HRESULT result = gRenderer.DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, line, 2, 0);
    if (result != 0) {
        gDebugLog << "bad draw value: " << int32_t(result) << '\n';
        gDebugLog.Flush();
    }
}

void DrawPath(const BattleParts& battle, const Polygon& path, uint32_t colour)
{
    for (int i = path.GetPointCount() - 1; i >= 1; --i) {
        Vector3 from(path.GetPoint(i).x, path.GetPoint(i).y, 0.0f);
        Vector3 to(path.GetPoint(i - 1).x, path.GetPoint(i - 1).y, 0.0f);
        from.z = battle.SurfaceHeight(from) + kHeight;
        to.z = battle.SurfaceHeight(to) + kHeight;
        DrawLine(from, to, colour);
    }
}

} // namespace RouteLines
