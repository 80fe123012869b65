// The screen-space sprite quad.
#include "common/renderer/QuadSprite.h"

#include <cmath>

#include "common/renderer/Renderer.h"

namespace {

// Builds a textured quad whose texture coordinates and colours are fixed at construction, then
// places and turns it anew on each draw. SetRotation only stores the cosine and sine; Draw
// combines them with the position it is given, so the angle lasts until it is set again. Without a
// material both return at once.
constexpr float kDepth = 0.1f;

} // namespace

QuadSprite::QuadSprite(const char* materialName, int width, int height) : mWidth(width), mHeight(height)
{
    mMaterial = materialName != nullptr ? gRenderer.GetMaterial(materialName, true) : nullptr;
    const float w = float(width), h = float(height);
    const float corners[4][4] = {
        {w, h, 0.99f, 0.99f}, {0.0f, h, 0.0f, 0.99f}, {w, 0.0f, 0.99f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        Vertex& vertex = mVertices[i];
        vertex.SetPosition(corners[i][0], corners[i][1], kDepth);
        vertex.SetUV(corners[i][2], corners[i][3]);
        vertex.SetRhw(1.0f);
        vertex.SetColor(Color(255, 255, 255, 128));
        vertex.SetSpecular(Color(255, 255, 255, 128));
    }
}

void QuadSprite::SetRotation(float angle)
{
    if (!IsSetUp())
        return;
    mCos = std::cos(angle);
    mSin = std::sin(angle);
}

bool QuadSprite::Draw(int x, int y)
{
    if (!IsSetUp())
        return false;
    const float hw = float(mWidth) * 0.5f, hh = float(mHeight) * 0.5f;
    const float cx = float(x) + hw, cy = float(y) + hh;
    const float c = mCos, s = mSin;
    // A corner offset (ox, oy) from the centre turns into (ox*c - oy*s, ox*s + oy*c). For a 64 by
    // 32 quad at (10, 20) and angle 0, the centre is (42, 36) and vertex 0 lands on (10, 20).
    mVertices[0].SetPosition(cx - hw * c + hh * s, cy - hh * c - hw * s, kDepth);
    mVertices[1].SetPosition(cx + hw * c + hh * s, cy + hw * s - hh * c, kDepth);
    mVertices[2].SetPosition(cx - hw * c - hh * s, cy + hh * c - hw * s, kDepth);
    mVertices[3].SetPosition(cx + hw * c - hh * s, cy + hh * c + hw * s, kDepth);
    if (!gRenderer.SetMaterial(mMaterial))
        return false;
    RenderStateCache& states = gRenderer.mStateCache;
    // Both modes sit in the renderer's shared cache, so they are put back even when the draw call
    // fails.
    const uint32_t savedFilter = states.GetTextureFilter();
    const uint32_t savedFog = states.GetFogEnable();
    states.SetTextureFilter(0);
    // Mode 1 is fog off.
    states.SetFogEnable(1);
    const HRESULT result =
        gRenderer.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, mVertices, 4, mIndices, 6, 0);
    states.SetTextureFilter(savedFilter);
    states.SetFogEnable(savedFog);
    return SUCCEEDED(result);
}
