// The cloud layer: one screen-space strip above the horizon, textured where its rays meet a huge sphere.
#include <algorithm>
#include <cmath>

#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/FastSqrt.h"
#include "world/TerrainCells.h"
#include "world/TerrainEngine.h"
#include "world/TerrainEngineShared.h"

namespace {

// The radius is huge beside the cloud height, so the layer is nearly flat overhead yet still
// curves down to meet level rays. With mCloudHeight 500, a level ray hits it about 9987 units
// away: the root of 2 * 100000 * 500 - 500 * 500.
constexpr float kSphereRadius = 100000.0f;
constexpr float kEdgeInset = 1.01f;
constexpr float kStripDepth = 0.99f;
// The application's scale value, 1.0 from its construction.
constexpr float kApplicationScale = 1.0f;

} // namespace

// The file is loaded before the lookup by texture name, so that what it defines is there to be
// found. Without a texture name there is no cloud material, and DrawSkyLayer fills its strip but
// draws nothing.
void TerrainEngine::SetCloudMaterial(const char* textureName, const char* materialFileName)
{
    mCloudMaterial = nullptr;
    if (materialFileName != nullptr && materialFileName[0] != '\0' &&
        terrain::CheckBareName(materialFileName, "cloud material file"))
        gRenderer.LoadMaterialFile(materialFileName);
    if (textureName != nullptr && textureName[0] != '\0' && terrain::CheckBareName(textureName, "cloud texture"))
        mCloudMaterial = gRenderer.GetMaterial(textureName, true);
}

void TerrainEngine::DrawSkyLayer(const Vector3& ahead, const Vector3& eye, const TerrainView& view)
{
    // Stays 0 on every early return below, so a half-filled strip never counts as rows.
    mSkyRowCount = 0;
    // A negative height turns the layer off; the negated test also stops a height that is not a
    // number.
    if (!(mCloudHeight >= 0.0f))
        return;
    const float width = float(view.width);
    const float height = float(view.height);
    Vector3 forward = ahead - eye;
    forward = forward * FastInverseSqrt(forward.LengthSquared());
    const float g = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // Half the vertical view angle, from half the horizontal one: 45 degrees at an aspect of 4/3
    // gives atan(0.75), about 36.9 degrees.
    const float vertical = std::atan2(std::tan(mHalfFieldOfView), mAspect);
    // Written so that a forward that is not a number draws nothing.
    if (!(g > 0.01f))
        return;
    const float elevation = std::atan2(forward.z, g);
    float horizon = height;
    // Looking up past the half angle, the whole height is sky; looking down past it, none is.
    // Between them the horizon slides with the pitch: a level view 480 high puts it at 240.
    if (!(elevation > vertical)) {
        if (elevation < -vertical)
            return;
        horizon = height / 2.0f + (forward.z / g) * (height / 2.0f) / std::tan(vertical);
    }
    if (!(horizon >= 1.01f))
        return;
    // One row every 32 pixels of sky, at most what the strip holds: a taller sky takes longer steps.
    const int rows = std::min(std::max(int(horizon) / 32, 2), kMaxSkyRows);
    // A horizon at 240 gives 7 rows, 40 pixels apart.
    const float step = horizon / float(rows - 1);
    const Camera* camera = view.camera;
    const Viewport* viewport =
        camera != nullptr && camera->GetViewport() != nullptr ? camera->GetViewport() : gRenderer.GetCurrentViewport();
    const float left = viewport != nullptr ? float(viewport->GetX()) : 0.0f;
    const float right = left + width;
    const float scale = mCloudScale / kApplicationScale;
    // The sphere moves with the eye, its top mCloudHeight above it, so rays start inside and
    // climbing brings the clouds no nearer.
    const Vector3 centre(eye.x, eye.y, eye.z + mCloudHeight - kSphereRadius);
    const bool fog = terrain::FogOn();
    // Cloud fog is stretched: it starts at mFogStart but is full only at ten times mFogEnd.
    const float fogRange = 10.0f * mFogEnd - mFogStart;
    const uint32_t background =
        uint32_t(mBackground[0]) << 16 | uint32_t(mBackground[1]) << 8 | uint32_t(mBackground[2]);

    float y = 0.0f;
    for (int i = 0; i < rows; ++i, y += step) {
        // Rays are taken 1.01 pixels inside the strip's edges, while the vertices stay on the
        // edges themselves.
        const float probe = i == 0 ? kEdgeInset : (i == rows - 1 ? -kEdgeInset : 0.0f);
        uint32_t fogValue = 255;
        for (int side = 0; side < 2; ++side) {
            const float screen[2] = {side == 0 ? left + kEdgeInset : right - kEdgeInset, y + probe};
            Vector3 direction;
            gRenderer.GetPickRay(direction, viewport, screen);
            Vector3 hit;
            float t = 0.0f;
            if (!IntersectRaySphereForward(eye, direction, centre, kSphereRadius, hit, t))
                return;
            const Vector4 clip = mViewProjection.TransformVector4(Vector4(hit.x, hit.y, hit.z, 1.0f));
            // The left ray's fog serves both ends of the row. 255 means no fog; a k of 0.25 gives
            // 191.
            if (side == 0 && fog) {
                const float depth = t * direction.Dot(forward);
                float k = fogRange > 0.0f ? (depth - mFogStart) / fogRange : 0.0f;
                k = std::isfinite(k) ? std::clamp(k, 0.0f, 1.0f) : 0.0f;
                fogValue = uint32_t((1.0f - k) * 255.0f);
            }
            Vertex& vertex = mSkyStrip[size_t(2 * i + side)];
            vertex.SetPosition(side == 0 ? left : right, y, kStripDepth);
            // The vertex sits on the screen's grid but takes its rhw from the projected hit, so
            // the texture is drawn in the perspective of the sphere.
            vertex.rhw = clip.w != 0.0f ? 1.0f / clip.w : 1.0f;
            vertex.diffuse = 0xFF000000u | background;
            vertex.specular = fogValue << 24 | background;
            vertex.SetUV(hit.x * scale + mCloudOffsetU, hit.y * scale + mCloudOffsetV);
        }
    }
    mCurrentMaterial = nullptr;
    RenderStateCache& states = gRenderer.mStateCache;
    // The mode is put back after the strip, so later drawing keeps its depth setting.
    const uint32_t zMode = states.GetZMode();
    states.SetZMode(0);
    if (mCloudMaterial != nullptr && gRenderer.SetMaterial(mCloudMaterial))
        gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, mSkyStrip.data(), DWORD(2 * rows), 0);
    states.SetZMode(zMode);
    mSkyRowCount = rows;
}
