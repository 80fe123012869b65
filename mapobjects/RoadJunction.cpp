/*
 * Places a textured square on the map and picks its look from the roads that meet there. Loading
 * computes the four corners in world coordinates. Each later call of MarkSideConnected sets a
 * flag, and the flags decide both which of the four materials is used and how far the texture is
 * turned. Drawing chooses the material again and takes fresh corner heights from the terrain.
 */
#include "mapobjects/RoadJunction.h"

#include <cmath>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

// Texture coordinates of the corners A, B, C, D as loaded.
constexpr float kLoadedUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
// Storage place of the corners A, B, C, D.
constexpr int kPlace[4] = {RoadJunction::kA, RoadJunction::kB, RoadJunction::kC, RoadJunction::kD};

} // namespace

bool RoadJunction::LoadFromKAZ(std::istream& in)
{
    float size = 0.0f;
    if (!VisibleObject::LoadFromKAZ(in) || !ObjectRecord::ReadFloat(in, size))
        return false;
    char names[4][kNameFieldSize];
    for (auto& name : names)
        if (!ObjectRecord::ReadBytes(in, name, kNameFieldSize))
            return false;
    // Checked before the junction's own members are written, though the base part has already been
    // read by then.
    if (!std::isfinite(size) || !std::isfinite(mPosition.x) || !std::isfinite(mPosition.y) ||
        !std::isfinite(mPosition.z) || !std::isfinite(mHeading)) {
        gDebugLog << "RoadJunction::LoadFromKAZ() -- value out of range" << '\n';
        gDebugLog.Flush();
        return false;
    }
    mSize = size;
    for (size_t i = 0; i < 4; ++i)
        mMaterialNames[i] = NameFromField(names[i]);
    const float px = mPosition.x;
    const float py = float(WorldExtent) - mPosition.y;
    const float ex = std::cos(mHeading) * size, ey = std::sin(mHeading) * size;
    const float fx = -std::sin(mHeading) * size, fy = std::cos(mHeading) * size;
    // The centre minus half of both edge vectors is corner A. With size 64, heading 0 and centre
    // (100, 200), A is (68, 168) and C is (132, 232).
    const float ax = px - (ex + fx) * 0.5f, ay = py - (ey + fy) * 0.5f;
    const float corners[4][2] = {{ax, ay}, {ax + ex, ay + ey}, {ax + ex + fx, ay + ey + fy}, {ax + fx, ay + fy}};
    for (int i = 0; i < 4; ++i) {
        Vertex& v = mCorners[size_t(kPlace[i])];
        v = Vertex();
        v.SetPosition(corners[i][0], corners[i][1], mPosition.z);
        v.SetColor(Color(255, 255, 255, 255));
    }
    SetTurn(0);
    return true;
}

// A refused name is still passed on to the renderer, only with a different second argument. A null
// text counts as empty.
Material* RoadJunction::FetchMaterial(const String& name, const char* who)
{
    const char* text = name.GetText() != nullptr ? name.GetText() : "";
    if (!FileName::IsDataTreeName(text)) {
        gDebugLog << who << " -- refused material name \"" << LogEscapedPath(text) << "\"" << '\n';
        gDebugLog.Flush();
        return gRenderer.GetMaterial(text, false);
    }
    return gRenderer.GetMaterial(text, true);
}

void RoadJunction::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    for (size_t i = 0; i < 4; ++i)
        mMaterials[i] = FetchMaterial(mMaterialNames[i], "RoadJunction::ReadResources()");
    mCurrentMaterial = GetSideMaterial();
}

int RoadJunction::CountConnectedSides() const
{
    int count = 0;
    for (uint8_t side : mSides)
        count += side != 0 ? 1 : 0;
    return count;
}

Material* RoadJunction::GetSideMaterial() const
{
    const int count = CountConnectedSides();
    return mMaterials[size_t(count > 0 ? count - 1 : 0)];
}

// The sides are flags, not a counter, so marking one twice changes nothing. With three sides the
// turn is the open side, with one or two the highest connected side, with four 0: sides 1 and 3
// give 3, sides 0, 1 and 3 give 2.
void RoadJunction::MarkSideConnected(int side)
{
    if (side < 0 || side >= kSideCount)
        return;
    mSides[size_t(side)] = 1;
    const int count = CountConnectedSides();
    int turn = 0;
    for (int s = 0; s < kSideCount; ++s)
        if (count == 3 ? mSides[size_t(s)] == 0 : (count < 3 && mSides[size_t(s)] != 0))
            turn = s;
    mCurrentMaterial = mMaterials[size_t(count - 1)];
    SetTurn(turn);
}

// Corner i takes the coordinates loaded for corner i - r: with r = 1, A takes D's and B takes A's.
// Adding 4 keeps the index from going below zero for turns 0 to 3.
void RoadJunction::SetTurn(int r)
{
    mTurn = r;
    for (int i = 0; i < 4; ++i) {
        const float* uv = kLoadedUV[(i - r + 4) % 4];
        mCorners[size_t(kPlace[i])].SetUV(uv[0], uv[1]);
    }
}

void RoadJunction::Draw(int pass)
{
    if ((pass & 2) == 0)
        return;
    // The corners are already in world coordinates, so the current world matrix is set aside and
    // put back at the end.
    const Matrix saved(gRenderer.mWorld);
    gRenderer.SetWorldMatrix(Matrix());
    // Chosen at every draw: roads and junctions may read their resources in any order.
    mCurrentMaterial = GetSideMaterial();
    if (!gRenderer.SetMaterial(mCurrentMaterial)) {
        gDebugLog << "RoadJunction::Draw() -- couldn't set material" << '\n';
        gDebugLog.Flush();
    }
    if (const TerrainEngine* terrain = GetBattle().Terrain())
        for (Vertex& corner : mCorners)
            corner.z = terrain->GetTerrainHeight(corner.x, corner.y) + kLift;
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t filter = states.GetTextureFilter();
    states.SetTextureFilter(1);
    gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, mCorners.data(), 4, 0);
    states.SetTextureFilter(filter);
    gRenderer.SetWorldMatrix(saved);
}
