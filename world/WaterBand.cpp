// Water: the three bands, their materials and animation, and the patches drawn from the quadrant file.
#include "world/WaterBand.h"

#include <cctype>
#include <cmath>
#include <string>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/GradientNoise.h"
#include "core/String.h"
#include "platform/Time.h"
#include "world/QuadrantFile.h"
#include "world/TerrainEngine.h"
#include "world/TerrainEngineShared.h"

namespace {

// The name with the extension, unless it ends with it already.
std::string WithExtension(const char* name, const char* extension)
{
    std::string text = name;
    const std::string tail = extension;
    // Without this size test the unsigned subtraction below would wrap for names shorter than the
    // extension. Case is ignored: "lake" becomes "lake.bmp", while "LAKE.BMP" comes back
    // unchanged.
    if (text.size() >= tail.size()) {
        bool same = true;
        // The casts matter because tolower is undefined for negative char values other than EOF.
        for (size_t i = 0; i < tail.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) ==
                   std::tolower(static_cast<unsigned char>(tail[i]));
        if (same)
            return text;
    }
    return text + tail;
}

bool FindOnSearchPath(const std::string& name)
{
    const FileSearchPath* searchPath = gRenderer.GetSearchPath();
    String found;
    return searchPath != nullptr && searchPath->FindFile(found, name.c_str());
}

} // namespace

WaterBand::WaterBand()
{
    InitGradientNoise(GetTickCount());
}

WaterBand::~WaterBand() = default;

// Builds a flat grid of columns by rows vertices with its lower corner at the local origin.
// mTextureScale is baked into the texture coordinates, so it must be set before the call. On a
// refused size the old mesh is already gone, and Animate does nothing until a later Build
// succeeds.
bool WaterBand::Build(int columns, int rows, float cellSizeX, float cellSizeY, int materialCount,
                      Material* const* materials, float offsetU, float offsetV)
{
    mDrawable.reset();
    mMesh.reset();
    // Two vertices a side make the smallest quad; the upper limit of 64 by 64 means 4096 vertices
    // and 7938 faces.
    if (columns < 2 || rows < 2 || columns > 64 || rows > 64)
        return false;
    if (materialCount > kMaxMaterials) {
        gDebugLog << "hey! i can only handle " << kMaxMaterials << " water materials..." << '\n';
        gDebugLog.Flush();
        materialCount = kMaxMaterials;
    }
    mMaterialCount = 0;
    mMaterials.fill(nullptr);
    // Null entries are dropped and the rest moved together, so the first mMaterialCount slots are
    // all usable. A count of zero or less leaves none.
    for (int i = 0; i < materialCount && materials != nullptr; ++i)
        if (materials[i] != nullptr)
            mMaterials[size_t(mMaterialCount++)] = materials[i];
    mColumns = columns;
    mRows = rows;

    mMesh = std::make_unique<Mesh>();
    mMesh->mName = "water";
    const int count = columns * rows;
    mMesh->mPositions.SetSize(count);
    mMesh->mRecords.SetSize(count);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int k = r * columns + c;
            mMesh->SetVertex(k, float(c) * cellSizeX, float(r) * cellSizeY, 0.0f);
            MeshVertex& record = mMesh->GetRecord(k);
            record.normal = Vector3(0.0f, 0.0f, 1.0f);
            record.color = Color::White;
            record.u = float(c) * mTextureScale + offsetU;
            record.v = float(r) * mTextureScale + offsetV;
        }
    }
    // Two triangles for each cell: 3 by 3 vertices make 4 cells and 8 faces. The loops below must
    // fill exactly this many.
    mMesh->mFaces.SetSize(2 * (columns - 1) * (rows - 1));
    int face = 0;
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const int a = r * columns + c;
            // In a grid three columns wide the first cell gives (0, 3, 1) and (1, 3, 4). Both
            // triangles wind the same way, which culling depends on.
            const int corners[2][3] = {{a, a + columns, a + 1}, {a + 1, a + columns, a + columns + 1}};
            for (const auto& corner : corners) {
                MeshFace& f = mMesh->GetFace(face++);
                f.mMesh = mMesh.get();
                f.SetPositionIndices(corner[0], corner[1], corner[2]);
                f.SetRecordIndices(corner[0], corner[1], corner[2]);
                f.SetMaterial(mMaterialCount > 0 ? mMaterials[0] : nullptr);
            }
        }
    }
    mMesh->ComputeBounds();
    mDrawable = std::make_unique<MeshTriangleList>();
    return mDrawable->Build(*mMesh, nullptr);
}

void WaterBand::Animate(float dt)
{
    if (mMesh == nullptr || mDrawable == nullptr)
        return;
    // One infinite or NaN step would stay in mTime and in every texture coordinate from then on.
    if (!std::isfinite(dt))
        dt = 0.0f;
    mTime += dt;
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            const int k = r * mColumns + c;
            MeshVertex& record = mMesh->GetRecord(k);
            // Border vertices stay flat, so that neighbouring patches meet.
            if (c > 0 && r > 0 && c + 1 < mColumns && r + 1 < mRows) {
                Vector3& position = mMesh->GetVertex(k);
                // The cosine keeps the wave between -1 and 1 whatever the noise returns. A band of
                // 2 by 2 vertices has only border vertices, so it never ripples and only its
                // texture moves.
                const float height =
                    std::cos(10.0f * GradientNoise(position.x + 0.1f, position.y + 0.11f, mTime * 0.1f));
                position.z = height;
                // Maps the height from -1..1 onto the brightness range: between 64 and 255, a
                // height of 0 gives 64 + int(95.5) = 159, so crests are light and troughs dark.
                const int brightness =
                    mBrightnessMin + int((height + 1.0f) * 0.5f * float(mBrightnessMax - mBrightnessMin));
                const uint8_t grey = terrain::GammaChannel(float(brightness));
                record.color = Color(grey, grey, grey, 255);
            }
            // Border vertices scroll as well; otherwise the texture would stretch between the edge
            // and the interior.
            record.u += dt * mSpeedU;
            record.v += dt * mSpeedV;
        }
    }
    // The same vertices every frame: refreshed in place, nothing rebuilt or allocated.
    mDrawable->Refresh();
}

// ---- The engine's water ----

void TerrainEngine::SetWaterMaterials(int count, const char* const* names)
{
    // Skipped names leave no gap and do not count towards the limit: the usable materials are the
    // first mWaterMaterialCount slots.
    mWaterMaterials.fill(nullptr);
    mWaterMaterialCount = 0;
    for (int i = 0; i < count && names != nullptr; ++i) {
        const char* name = names[i];
        if (name == nullptr || name[0] == '\0')
            continue;
        if (mWaterMaterialCount == kMaxWaterMaterials) {
            gDebugLog << "hey! i can only handle " << kMaxWaterMaterials << " water materials..." << '\n';
            gDebugLog.Flush();
            break;
        }
        if (!terrain::CheckBareName(name, "water material"))
            continue;
        // For "lake" this looks for "lake.cxp" and then asks for "lake.bmp". The description file
        // is optional, and it is loaded before the material is requested.
        const std::string description = WithExtension(name, ".cxp");
        if (FindOnSearchPath(description))
            gRenderer.LoadMaterialFile(description.c_str());
        if (Material* material = gRenderer.GetMaterial(WithExtension(name, ".bmp").c_str(), true))
            mWaterMaterials[size_t(mWaterMaterialCount++)] = material;
    }
    // Each band keeps its own copy of the material pointers, so the bands have to be built again
    // to pick up the new ones.
    BuildWaterBands();
}

// Values that are not finite fall back to a scale of 1 and no movement. New speeds reach the
// existing bands at once, because Animate reads them on each call; the scale is read when the
// bands are built.
void TerrainEngine::SetWaterParameters(float scale, float speedU, float speedV)
{
    mWaterScale = std::isfinite(scale) ? scale : 1.0f;
    mWaterSpeedU = std::isfinite(speedU) ? speedU : 0.0f;
    mWaterSpeedV = std::isfinite(speedV) ? speedV : 0.0f;
    for (const auto& band : mWaterBands) {
        band->mSpeedU = mWaterSpeedU;
        band->mSpeedV = mWaterSpeedV;
    }
}

void TerrainEngine::BuildWaterBands()
{
    mWaterBands.clear();
    const bool on = terrain::WaterOn();
    for (int i = 0; i < kWaterBandCount; ++i) {
        const int size = WaterBand::kSizes[i];
        auto band = std::make_unique<WaterBand>();
        band->mSpeedU = mWaterSpeedU;
        band->mSpeedV = mWaterSpeedV;
        if (on) {
            band->mTextureScale = mWaterScale;
            // A band of size cells needs one more vertex than cells each way: size 8 gives 9 by 9
            // vertices and a patch 128 units wide.
            band->Build(size + 1, size + 1, 16.0f, 16.0f, mWaterMaterialCount, mWaterMaterials.data(), 0.0f, 0.0f);
        } else {
            // One quad a little larger than its patch, so that neighbours overlap.
            const float side = float(size * 16 + 4);
            // The single quad covers the whole patch, so one column step must carry all of the
            // texture repeats: size 8 gives a side of 132 and 4 times the water scale.
            band->mTextureScale = float(size / 2) * mWaterScale;
            band->Build(2, 2, side, side, mWaterMaterialCount, mWaterMaterials.data(), 0.0f, 0.0f);
        }
        mWaterBands.push_back(std::move(band));
    }
    mWaterBuiltFor = on ? 1 : 0;
}

const WaterBand* TerrainEngine::GetWaterBand(int band) const
{
    return band >= 0 && size_t(band) < mWaterBands.size() ? mWaterBands[size_t(band)].get() : nullptr;
}

// Animates each band once, then draws that shared mesh at every visible patch of the quadrants
// held in the atlas.
void TerrainEngine::DrawWater()
{
    const QuadrantFile* file = GetOpenQuadrantFile();
    const float level = GetWaterLevel();
    // The negated test stops on a NaN level as well as a negative one.
    if (file == nullptr || !(level >= 0.0f) || mWaterBands.empty())
        return;
    // Kept outside the patch loop: animating per patch would advance the waves once for every
    // patch drawn instead of once a frame.
    for (const auto& band : mWaterBands) {
        band->mBrightnessMin = 64;
        band->mBrightnessMax = 255;
        band->Animate(mWaterTickTime);
    }
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t cull = states.GetCullMode();
    states.SetCullMode(2);
    const int perRow = file->GetQuadrantsPerRow();
    for (int slot = 0; slot < TerrainAtlas::kSlotCount; ++slot) {
        int a = 0;
        int b = 0;
        mAtlas->GetSlotQuadrant(slot, a, b);
        // A free slot holds no quadrant, so its coordinates must not reach the index below.
        if (a == TerrainAtlas::kFreeSlot || b == TerrainAtlas::kFreeSlot)
            continue;
        // Quadrants are numbered row by row: with 10 per row, a = 3 and b = 2 give 23.
        const WaterPatchList* patches = file->GetWaterPatches(perRow * b + a);
        if (patches == nullptr)
            continue;
        for (int i = 0; i < patches->GetCount(); ++i) {
            const WaterPatch& patch = patches->Get(i);
            // The band number comes from the quadrant file, so it is checked against the list; a
            // patch naming a band that does not exist is skipped.
            const WaterBand* band = patch.band < mWaterBands.size() ? mWaterBands[patch.band].get() : nullptr;
            if (band == nullptr || band->GetDrawable() == nullptr || !IsPatchVisible(patch.x, patch.y))
                continue;
            // The mesh starts at its local origin, so the patch position becomes its lower corner
            // and the waves rise and fall around the water level.
            Drawable::DrawTransformed(*band->GetDrawable(), Vector3(patch.x, patch.y, level), Quat(),
                                      Vector3(1.0f, 1.0f, 1.0f), 0, Drawable::kOpaquePass | Drawable::kTranslucentPass);
        }
    }
    // The cull mode was saved before the loop so that whatever is drawn next finds it unchanged.
    states.SetCullMode(cull);
    gRenderer.SetWorldMatrix(Matrix());
}
