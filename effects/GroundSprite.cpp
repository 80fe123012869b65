/*
 * Lays a textured quad on the terrain as a six-vertex triangle fan. The constructor fixes texture
 * places and colour once; each Draw recomputes the positions from the ground height, sets its
 * render states, draws and puts the states back. The material pointer is looked up by name in
 * Initialize and Refresh, and Draw does nothing while it is null. ShadowSprite adds a global
 * switch in front of the same drawing.
 */
#include "effects/GroundSprite.h"

#include <cstring>

#include <string>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/Matrix.h"
#include "objects/WorldSprite.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

// Corners in fan order round the centre, as signs of the half-extents, with their texture places.
constexpr float kCornerSigns[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
constexpr float kCornerUV[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

} // namespace

GroundSprite::GroundSprite()
{
    mFan[0].SetUV(0.5f, 0.5f);
    for (int i = 0; i < 4; ++i)
        mFan[i + 1].SetUV(kCornerUV[i][0], kCornerUV[i][1]);
    // The last vertex repeats the first corner, texture place included, to close the fan; Draw
    // does the same for its position.
    mFan[5].SetUV(kCornerUV[0][0], kCornerUV[0][1]);
    for (Vertex& vertex : mFan)
        vertex.diffuse = 0xFFFFFFFFu;
}

GroundSprite::GroundSprite(const GroundSprite& other)
{
    *this = other;
}

GroundSprite& GroundSprite::operator=(const GroundSprite& other)
{
    if (this == &other)
        return *this;
    for (int i = 0; i < 6; ++i)
        mFan[i] = other.mFan[i];
    std::memcpy(mTextureName, other.mTextureName, sizeof mTextureName);
    mWidth = other.mWidth;
    mLength = other.mLength;
    // The other sprite's pointer is not taken over; Refresh looks the material up by the copied
    // name.
    mMaterial = nullptr;
    Refresh();
    return *this;
}

bool GroundSprite::Refresh()
{
    mMaterial = mTextureName[0] != '\0' ? gRenderer.GetMaterial(mTextureName, true) : nullptr;
    return mMaterial != nullptr;
}

bool GroundSprite::Initialize(const char* textureName, float width, float length, bool buildMaterial, bool)
{
    mWidth = width;
    mLength = length;
    const char* name = textureName != nullptr ? textureName : "";
    const size_t nameLength = std::strlen(name);
    std::memset(mTextureName, 0, sizeof mTextureName);
    // Names of up to 31 characters are kept for Refresh and for copies; the zero fill above
    // supplies the terminator.
    if (nameLength < sizeof mTextureName)
        std::memcpy(mTextureName, name, nameLength);
    // The description has to be loaded before the lookup below asks the renderer for the material.
    if (buildMaterial)
        gRenderer.LoadMaterialFile(EffectMaterials::DescriptionName(name).c_str());
    mMaterial = name[0] != '\0' ? gRenderer.GetMaterial(name, true) : nullptr;
    return mMaterial != nullptr;
}

void GroundSprite::Draw(const Vector3& position, const Quat& orientation, float xFactor, float yFactor)
{
    Draw(CurrentBattle(), position, orientation, xFactor, yFactor);
}

void GroundSprite::Draw(const BattleParts& battle, const Vector3& position, const Quat& orientation, float xFactor,
                        float yFactor)
{
    if (mMaterial == nullptr)
        return;
    const TerrainEngine* terrain = battle.Terrain();
    // Centre and corners each sample the height at their own place, so the quad bends with a
    // slope. Without a terrain the ground counts as 0 and the points lie at 0.75.
    auto ground = [terrain](const Vector3& point) {
        return (terrain != nullptr ? terrain->GetSurfaceHeight(point) : 0.0f) + kLift;
    };
    // Half-extents: a width of 25 with factor 1 puts the corners 25 to either side, 50 across.
    const float a = xFactor * mWidth;
    const float b = yFactor * mLength;
    mFan[0].SetPosition(position.x, position.y, ground(position));
    for (int i = 0; i < 4; ++i) {
        // The orientation only settles where the corner lies in x and y; its height is replaced by
        // the ground's, so a tilted owner does not lift the quad off the terrain.
        Vector3 corner = position + orientation.Rotate(Vector3(kCornerSigns[i][0] * a, kCornerSigns[i][1] * b, 0.0f));
        corner.z = ground(corner);
        mFan[i + 1].SetPosition(corner.x, corner.y, corner.z);
    }
    mFan[5].SetPosition(mFan[1].x, mFan[1].y, mFan[1].z);

    RenderStateCache& states = gRenderer.mStateCache;
    // The state cache is shared with all other drawing, so the five states changed below are
    // remembered and restored at the end, also when the material cannot be set or the draw fails.
    const uint32_t saved[5] = {states.GetAlphaBlendEnable(), states.GetSourceBlend(), states.GetDestBlend(),
                               states.GetZWriteEnable(), states.GetColorKeyEnable()};
    states.SetAlphaBlendEnable(0);
    states.SetSourceBlend(2);
    states.SetDestBlend(3);
    // The quad is tested against depth values but writes none, so it does not hide what is drawn
    // later close to the ground.
    states.SetZWriteEnable(0);
    if (mMaterial->mTransparentPercent > 0.0f)
        states.SetColorKeyEnable(0);
    // The fan is already in world coordinates and must not be moved by the matrix of an earlier
    // draw.
    gRenderer.SetWorldMatrix(Matrix());
    if (gRenderer.SetMaterial(mMaterial)) {
        const HRESULT result = gRenderer.DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, mFan, 6, 0);
        if (result != 0) {
            gDebugLog << "GroundSprite::Draw() -- bad draw value: " << int32_t(result) << '\n';
            gDebugLog.Flush();
        }
    }
    states.SetAlphaBlendEnable(saved[0]);
    states.SetSourceBlend(saved[1]);
    states.SetDestBlend(saved[2]);
    states.SetZWriteEnable(saved[3]);
    states.SetColorKeyEnable(saved[4]);
}

void ShadowSprite::Draw(const Vector3& position, const Quat& orientation, float xFactor, float yFactor)
{
    Draw(CurrentBattle(), position, orientation, xFactor, yFactor);
}

void ShadowSprite::Draw(const BattleParts& battle, const Vector3& position, const Quat& orientation, float xFactor,
                        float yFactor)
{
    // Draw is not virtual: a call through a GroundSprite reference or pointer goes to the base
    // version and does not consult sHidden.
    if (!sHidden)
        GroundSprite::Draw(battle, position, orientation, xFactor, yFactor);
}
