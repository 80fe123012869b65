// Terrain lighting: the sun, the lit near grid, the ground and transition materials of its cells.
#include <algorithm>
#include <cmath>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "world/TerrainCells.h"
#include "world/TerrainEngine.h"
#include "world/TerrainEngineShared.h"

namespace {

// The same window always picks the same ground variants.
constexpr uint32_t kVariantSeed = 31415;

} // namespace

// Takes degrees and stores radians. The direction follows at once, but the colours in mNearGrid
// stay as they are until UpdateLighting runs.
void TerrainEngine::SetSunAzimuth(float degrees)
{
    mSunAzimuth = degrees * kPi / 180.0f;
    ComputeSunDirection();
}

void TerrainEngine::SetSunEquatorial(float degrees)
{
    mSunEquatorial = degrees * kPi / 180.0f;
    ComputeSunDirection();
}

void TerrainEngine::ComputeSunDirection()
{
    // Here mSunAzimuth is the angle away from straight up and mSunEquatorial the turn around the z
    // axis. An azimuth of 0 gives (0, 0, 1) for any finite equatorial angle; 90 degrees with an
    // equatorial angle of 0 gives (1, 0, 0).
    const Vector3 direction(std::cos(mSunEquatorial) * std::sin(mSunAzimuth),
                            std::sin(mSunEquatorial) * std::sin(mSunAzimuth), std::cos(mSunAzimuth));
    const float length = std::sqrt(direction.LengthSquared());
    // An infinite or NaN angle makes the length NaN, which fails the test, so the sun then stands
    // overhead.
    mSunDirection = length > 0.0f ? direction * (1.0f / length) : Vector3(0.0f, 0.0f, 1.0f);
}

uint32_t TerrainEngine::TransitionKey(uint32_t code)
{
    // The first character in the file is the low byte of the word; each is 1-based.
    const uint32_t packed = PackCornerTypes(uint8_t(code & 15), uint8_t((code >> 8) & 15), uint8_t((code >> 16) & 15),
                                            uint8_t((code >> 24) & 15));
    // Masking with 15 turns a digit character into its value, and the subtraction makes it
    // 0-based: '3' is 0x33, becomes 3, then 2. A digit of 0 would borrow from the neighbouring
    // byte.
    return packed - 0x01010101u;
}

void TerrainEngine::AddTransitionTexture(uint32_t code, const char* name)
{
    if (!terrain::CheckBareName(name, "transition texture"))
        return;
    const uint32_t key = TransitionKey(code);
    // The first texture registered for a key stays. A name that yields no material stores nothing,
    // so a later call may still fill that key.
    if (mTransitionTextures.count(key) != 0)
        return;
    if (Material* material = gRenderer.GetMaterial(name, true))
        mTransitionTextures.emplace(key, material);
}

Material* TerrainEngine::FindTransitionTexture(uint32_t key) const
{
    const auto found = mTransitionTextures.find(key);
    return found != mTransitionTextures.end() ? found->second : nullptr;
}

void TerrainEngine::CreateGroundMaterials(const std::vector<GroundMaterialRecord>& records)
{
    // Each record owns four consecutive slots, one per variant: record 2, variant 1 is slot 9.
    // Slots with an empty or refused name stay null.
    mGroundTextures.assign(records.size() * 4, nullptr);
    for (size_t i = 0; i < records.size(); ++i) {
        for (size_t k = 0; k < 4; ++k) {
            const std::string& name = records[i].mTextures[k];
            if (!name.empty() && terrain::CheckBareName(name.c_str(), "ground texture"))
                mGroundTextures[i * 4 + k] = gRenderer.GetMaterial(name.c_str(), true);
        }
    }
    // The cells hold pointers chosen from the previous table, so they have to be chosen again.
    UpdateLighting();
}

// Reads corner positions from mNearGrid, so UpdateLighting must have written the whole grid first.
// A null result means the cell has no material to draw.
Material* TerrainEngine::ChooseCellMaterial(int column, int row)
{
    const int count = int(mGroundTextures.size() / 4);
    if (count == 0)
        return nullptr;
    auto at = [this](int i, int j) {
        const Vertex& v = mNearGrid[size_t(j) * kGridSide + size_t(i)];
        return Vector3(v.x, v.y, v.z);
    };
    const Vector3 v00 = at(column, row);
    const Vector3 v10 = at(column + 1, row);
    const Vector3 v01 = at(column, row + 1);
    const Vector3 v11 = at(column + 1, row + 1);
    auto type = [this](const Vector3& p) { return mAtlas->GetGroundType(p); };
    uint32_t base = 0;
    const uint32_t key = SplitCornerKey(PackCornerTypes(type(v01), type(v11), type(v10), type(v00)), base);
    Material* material = nullptr;
    if (key != 0)
        material = FindTransitionTexture(key);
    // Reached with null both when the corners need no transition and when no texture is registered
    // for their key; the ground type at the cell's centre then decides.
    if (material == nullptr) {
        const Vector3 centre((v00.x + v11.x) * 0.5f, (v00.y + v11.y) * 0.5f, (v00.z + v11.z) * 0.5f);
        int ground = type(centre);
        if (ground < 0 || ground >= count) {
            // 255 (no type) or a bad byte: the first material stands in.
            if (!mGroundTypeWarned) {
                gDebugLog << "terrain: ground type " << ground << " outside the " << count
                          << " ground materials; material 0 used" << '\n';
                gDebugLog.Flush();
                mGroundTypeWarned = true;
            }
            ground = 0;
        }
        // A number is drawn only for cells that reach this point, so each variant depends on the
        // cells handled before it.
        const int variant = mRandomVariants != 0 ? mVariantRandom.RangeInt(0, 3) : 0;
        material = mGroundTextures[size_t(ground) * 4 + size_t(variant)];
    }
    // Wholly under water: not drawn.
    const float water = GetWaterLevel();
    // Tested after the variant is drawn: an early return for submerged cells would skip their draw
    // and change the ground of later cells whenever the water level moves.
    if (water >= v00.z && water >= v10.z && water >= v01.z && water >= v11.z)
        return nullptr;
    return material;
}

void TerrainEngine::UpdateLighting()
{
    if (GetOpenQuadrantFile() == nullptr)
        return;
    for (int j = 0; j < kGridSide; ++j) {
        for (int i = 0; i < kGridSide; ++i) {
            Vertex& vertex = mNearGrid[size_t(j) * kGridSide + size_t(i)];
            const float x = mImageOrigin.x + kCellSize * float(i);
            const float y = mImageOrigin.y + kCellSize * float(j);
            vertex.SetPosition(x, y, GetTerrainHeight(x, y));
            Vector3 normal;
            mAtlas->GetNormal(Vector3(x, y, 0.0f), normal);
            // Ground turned away from the sun gets ambient light only; a negative value would
            // darken it below that.
            const float facing = std::max(normal.Dot(mSunDirection), 0.0f);
            uint8_t channels[3];
            // With directional 200, facing 0.5 and ambient 40 the channel is 140 before the gamma
            // table.
            for (int c = 0; c < 3; ++c)
                channels[c] = terrain::GammaChannel(mDirectional[c] * facing + mAmbient[c]);
            vertex.diffuse = 0xFF000000u | uint32_t(channels[0]) << 16 | uint32_t(channels[1]) << 8 | channels[2];
            vertex.specular = 0xFFFFFFFFu;
        }
    }
    // Reseeding on each run, together with the fixed column-then-row order below, keeps the
    // variants repeatable. Swapping the loops would give the cells other variants.
    mVariantRandom.Seed(kVariantSeed);
    for (int column = 0; column < kImageSide; ++column)
        for (int row = 0; row < kImageSide; ++row)
            mCellMaterials[size_t(row) * kImageSide + size_t(column)] = ChooseCellMaterial(column, row);
}
