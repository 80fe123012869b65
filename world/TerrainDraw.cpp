// Drawing the terrain: render states, the near grid's marked cells, the horizon test and the debug lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "world/TerrainCells.h"
#include "world/TerrainEngine.h"
#include "world/TerrainEngineShared.h"

namespace {

// The screen width at which cells are drawn nearest first behind the horizon test.
constexpr int kLowResolutionWidth = 640;

// The grid vertices of the cell whose lowest corner is vertex, in the order of its fan.
void CellCorners(int vertex, int corners[4])
{
    constexpr int side = TerrainEngine::kGridSide;
    corners[0] = vertex + side;
    corners[1] = vertex + side + 1;
    corners[2] = vertex + 1;
    corners[3] = vertex;
}

} // namespace

int TerrainEngine::Draw(const TerrainView& view)
{
    mDrawnTriangles = 0;
    mCurrentMaterial = nullptr;

    RenderStateCache& states = gRenderer.mStateCache;
    states.SetWrapU(1);
    states.SetWrapV(1);
    if (terrain::AntiAliasOn())
        states.SetAntialias(0);
    states.SetSpecularEnable(1);
    states.SetCullMode(0);
    if (terrain::FogOn()) {
        states.SetFogEnable(0);
        states.SetFogMode(3);
        states.SetFogColor(Color(mBackground[0], mBackground[1], mBackground[2], 255).GetValue());
        states.SetFogStart(mFogStart);
        states.SetFogEnd(mFogEnd);
    } else {
        states.SetFogEnable(1);
    }
    states.SetShadeMode(1);
    gRenderer.SetWorldMatrix(Matrix());

    const float aspect = view.camera != nullptr ? view.camera->mAspectRatio : mAspect;
    if (std::fabs(aspect - mAspect) > 0.0f)
        UpdateFrustum(view.camera);
    mScreenWidth = float(view.width);
    if (mViewChanged != 0) {
        mViewChanged = 0;
        mHorizon.assign(size_t(std::max(0.0f, mScreenWidth)) + 1, kHorizonNone);
    }
    if (terrain::CloudsOn() && gRenderer.mCurrentDriver != nullptr && gRenderer.mCurrentDriver->mIsHardware != 0) {
        const Vector3 axis(mCameraToWorld.m[6], mCameraToWorld.m[7], mCameraToWorld.m[8]);
        DrawSkyLayer(mCameraPosition + axis * mFarDistance, mCameraPosition, view);
    }
    if (view.shown)
        DrawNearGrid();
    DrawDebugLines();
    if (mShowWater != 0)
        DrawWater();
    return mDrawnTriangles;
}

void TerrainEngine::DrawNearGrid()
{
    const int width = std::max(0, int(mScreenWidth));
    const bool lowResolution = width == kLowResolutionWidth;
    const bool horizonTest = lowResolution && terrain::HorizonCullOn();
    // Sized from this frame's width: a wider window never writes past it.
    mHorizon.assign(size_t(width) + 1, kHorizonNone);

    mCellRecords.clear();
    static_assert(kImageSide % 8 == 0, "the image is read eight cells at a time");
    const uint8_t* image = mCullingImage.data();
    for (int row = 0; row < kImageSide; ++row) {
        for (int column = 0; column < kImageSide; ++column) {
            const int cell = row * kImageSide + column;
            // Most of the image lies out of view: eight such cells are passed over at once.
            if (column % 8 == 0) {
                uint64_t eight = 0;
                std::memcpy(&eight, image + cell, sizeof eight);
                if (eight == 0) {
                    column += 7;
                    continue;
                }
            }
            if (image[size_t(cell)] == 0 || mCellMaterials[size_t(cell)] == nullptr)
                continue;
            CellRecord record;
            record.vertex = row * kGridSide + column;
            record.cell = cell;
            if (lowResolution) {
                const Vertex& v = mNearGrid[size_t(record.vertex)];
                const Vector3 offset = Vector3(v.x, v.y, v.z) - mCameraPosition;
                record.distance = offset.LengthSquared();
                // The sort wants an order: a distance that is not a number goes last.
                if (std::isnan(record.distance))
                    record.distance = INFINITY;
            }
            mCellRecords.push_back(record);
        }
    }
    // Nearest first; equal distances keep their row order (the records come in cell order).
    if (lowResolution)
        SortNearestFirst(mCellRecords, mCellScratch);

    // A cell's corners in fan order, each with its corner of the texture.
    static constexpr float kUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // In software mode each grid vertex is transformed and projected once for all its cells: the
    // renderer lists the patch once per texture corner and draws the cells of a material run from
    // it, triangle for triangle as their fans.
    const bool direct = mDirectDeviceDrawing != 0 && gRenderer.mDevice != nullptr;
    if (direct)
        gRenderer.SendWorldToDevice(); // software mode holds it back from the device
    bool shared = !direct && gRenderer.mSoftwareRasteriser != 0;
    if (shared || horizonTest)
        ListPatch(horizonTest);
    if (shared)
        shared = gRenderer.ListVertices(mPatchVertices.data(), DWORD(mPatchVertices.size()), kUV, 4);
    mPendingCorners.clear();
    // The software drawers skip the key test for a texture none of whose texels has the key: the
    // same pixels, without the test per pixel. States 0 = keyed.
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t keyState = states.GetColorKeyEnable();
    const bool keyChoice = keyState == 0 && gRenderer.mSoftwareRasteriser != 0;

    for (const CellRecord& record : mCellRecords) {
        int corners[4];
        CellCorners(record.vertex, corners);
        int32_t entries[4] = {0, 0, 0, 0};
        if (shared || horizonTest)
            for (int k = 0; k < 4; ++k)
                entries[k] = mGridSlot[size_t(corners[k])];
        Material* material = mCellMaterials[size_t(record.cell)];
        if (material != mCurrentMaterial) {
            DrawPendingCells();
            gRenderer.SetMaterial(material);
            mCurrentMaterial = material;
            if (keyChoice) {
                Texture* texture = material->mTexture;
                const bool keyFree = texture != nullptr && !material->mSolidColor &&
                                     gRenderer.mMaterialSetsTexture != 0 &&
                                     !texture->HasTexelOfValue(TriangleDrawer::GetKeyValue());
                states.SetColorKeyEnable(keyFree ? 1 : 0);
            }
        }
        if (horizonTest && IsBehindHorizon(entries))
            continue;
        mDrawnTriangles += 2;
        if (shared) {
            for (int k = 0; k < 4; ++k)
                mPendingCorners.push_back(uint32_t(entries[k]) * 4u + uint32_t(k));
            continue;
        }
        Vertex quad[4];
        for (int k = 0; k < 4; ++k) {
            quad[k] = mNearGrid[size_t(corners[k])];
            quad[k].SetUV(kUV[k][0], kUV[k][1]);
        }
        if (direct)
            gRenderer.mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, 0);
        else
            gRenderer.DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, 0);
    }
    DrawPendingCells();
    if (keyChoice)
        states.SetColorKeyEnable(keyState);
    // The slots go back to unlisted for the next frame.
    for (const int32_t vertex : mPatchGrid)
        mGridSlot[size_t(vertex)] = -1;
    mPatchGrid.clear();
}

void TerrainEngine::DrawPendingCells()
{
    if (mPendingCorners.empty())
        return;
    gRenderer.DrawListedQuads(mPendingCorners.data(), DWORD(mPendingCorners.size() / 4));
    mPendingCorners.clear();
}

void TerrainEngine::ListPatch(bool horizonTest)
{
    if (mGridSlot.size() != size_t(kGridSide) * kGridSide)
        mGridSlot.assign(size_t(kGridSide) * kGridSide, -1);
    mPatchGrid.clear();
    mPatchVertices.clear();
    for (const CellRecord& record : mCellRecords) {
        int corners[4];
        CellCorners(record.vertex, corners);
        for (const int vertex : corners) {
            int32_t& slot = mGridSlot[size_t(vertex)];
            if (slot >= 0)
                continue;
            slot = int32_t(mPatchGrid.size());
            mPatchGrid.push_back(vertex);
            mPatchVertices.push_back(mNearGrid[size_t(vertex)]);
        }
    }
    if (!horizonTest)
        return;
    // Each corner as the horizon test took it, once per vertex instead of once per cell.
    mPatchClip.resize(mPatchVertices.size());
    const float half = float(int(mHorizon.size()) - 1) * 0.5f;
    for (size_t i = 0; i < mPatchVertices.size(); ++i) {
        const Vertex& v = mPatchVertices[i];
        PatchVertex& out = mPatchClip[i];
        const Vector4 p = mViewProjection.TransformVector4(Vector4(v.x, v.y, v.z, 1.0f));
        out.clip = p;
        out.inside = p.x >= -p.w && p.x <= p.w && p.y >= -p.w && p.y <= p.w && p.z >= 0.0f && p.z <= p.w;
        out.onScreen = false;
        if (p.w > 0.0f) {
            out.x = (p.x / p.w + 1.0f) * half;
            out.y = p.y / p.w;
            out.onScreen = std::isfinite(out.x) && std::isfinite(out.y);
        }
    }
}

bool TerrainEngine::IsBehindHorizon(const int32_t corners[4])
{
    const int width = int(mHorizon.size()) - 1;
    float* horizon = mHorizon.data();
    bool inside = true;
    for (int k = 0; k < 4; ++k)
        inside = inside && mPatchClip[size_t(corners[k])].inside;
    bool raised = false;
    if (inside) {
        // Wholly in view: the corners are the polygon, projected already.
        for (int i = 0; i < 4; ++i) {
            const PatchVertex& a = mPatchClip[size_t(corners[i])];
            const PatchVertex& b = mPatchClip[size_t(corners[(i + 1) % 4])];
            if (a.onScreen && b.onScreen && RaiseHorizon(horizon, width, a.x, a.y, b.x, b.y))
                raised = true;
        }
        return !raised;
    }
    constexpr int kCapacity = 16;
    ClipVertex polygon[kCapacity];
    ClipVertex scratch[kCapacity];
    for (int k = 0; k < 4; ++k) {
        const Vector4& p = mPatchClip[size_t(corners[k])].clip;
        polygon[k] = ClipVertex{p.x, p.y, p.z, p.w};
    }
    int count = 4;
    if (!ClipHomogeneous(ClipBounds(), 4, polygon, count, scratch, kCapacity))
        return true; // nothing of it lies in view
    const float half = float(width) * 0.5f;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& a = polygon[i];
        const ClipVertex& b = polygon[(i + 1) % count];
        if (!(a.w > 0.0f) || !(b.w > 0.0f))
            continue;
        const float ax = (a.x / a.w + 1.0f) * half;
        const float ay = a.y / a.w;
        const float bx = (b.x / b.w + 1.0f) * half;
        const float by = b.y / b.w;
        if (!std::isfinite(ax) || !std::isfinite(bx) || !std::isfinite(ay) || !std::isfinite(by))
            continue;
        RaiseHorizon(horizon, width, ax, ay, bx, by);
    }
    // Partly out of view: drawn whatever it raised.
    return false;
}

void TerrainEngine::DrawDebugLines()
{
    if (mShowDebugRay == 0 && (mShowOutlines == 0 || mOutlineLists.empty()))
        return;
    if (mOutlineMaterial != nullptr) {
        gRenderer.SetMaterial(mOutlineMaterial);
        mCurrentMaterial = mOutlineMaterial;
    }
    if (mShowDebugRay != 0) {
        Vertex line[2];
        const Vector3 end = mDebugRayOrigin + mDebugRayDirection * mFarDistance;
        line[0].SetPosition(mDebugRayOrigin.x, mDebugRayOrigin.y, mDebugRayOrigin.z);
        line[1].SetPosition(end.x, end.y, end.z);
        line[0].diffuse = line[1].diffuse = 0xFFFFFFFFu;
        gRenderer.DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, line, 2, 0);
    }
    if (mShowOutlines != 0)
        for (std::vector<Vertex>& list : mOutlineLists)
            if (list.size() >= 2)
                gRenderer.DrawPrimitive(D3DPT_LINESTRIP, D3DVT_LVERTEX, list.data(), DWORD(list.size()), 0);
}
