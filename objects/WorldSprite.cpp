/*
 * Draws a textured quad turned toward the viewer, showing one cell of a texture grid. Initialize
 * finds the material and sizes the quad, SetAnimation lays out the grid, and each draw first
 * writes the chosen frame's coordinates into the shared corners and then builds the billboard
 * matrix. The frame comes either from the clock that Animate advances or from a time the caller
 * passes in, which lets one sprite serve many puffs of different ages. Queued quads collect in a
 * single run shared by all sprites, so one sprite's StartRun, queue calls and DrawRun must finish
 * before another's begin.
 */
#include "objects/WorldSprite.h"

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"

namespace {

// Two triangles share the edge between corners 1 and 2 and wind the same way, so culling treats
// both halves alike.
WORD gQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// The run being queued: the game draws on one thread, and the buffer keeps its room between runs.
std::vector<Renderer::Quad>& QuadRun()
{
    static std::vector<Renderer::Quad> run;
    return run;
}

// The frame number of a time in frames, truncated; far outside the int range counts as past the end.
int64_t TruncatedFrame(float time, float framesPerSecond)
{
    // Computed in double and range-checked before the cast, since converting a value that does not
    // fit is undefined. Both tests are negated so that a NaN fails the first and gives -1.
    // Truncation goes toward zero: 0.26 s at 10 frames per second is 2.6, hence frame 2, and -0.5
    // becomes frame 0.
    const double value = double(time) * double(framesPerSecond);
    if (!(value > -1.0e9))
        return -1;
    if (!(value < 1.0e9))
        return int64_t(1.0e9);
    return int64_t(value);
}

} // namespace

namespace EffectMaterials {

// The material description beside a texture: the name with its extension replaced by ".cxp".
std::string DescriptionName(const char* textureName)
{
    // "smoke.tga" becomes "smoke.cxp"; a name without a dot just gets the extension added.
    std::string name = textureName;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".cxp";
}

} // namespace EffectMaterials

WorldSprite::WorldSprite()
{
    // Frame 0 of a 1 x 1 grid; white, so that the texture's own colours show (the devices scale
    // a texel by its vertex colour), until DrawColored tints them.
    mCorners[0].SetUV(1.0f, 1.0f);
    mCorners[1].SetUV(0.0f, 1.0f);
    mCorners[2].SetUV(1.0f, 0.0f);
    mCorners[3].SetUV(0.0f, 0.0f);
    for (Vertex& corner : mCorners)
        corner.diffuse = 0xFFFFFFFFu;
}

WorldSprite::WorldSprite(const WorldSprite& other)
{
    *this = other;
}

WorldSprite& WorldSprite::operator=(const WorldSprite& other)
{
    if (this == &other)
        return *this;
    for (int i = 0; i < 4; ++i)
        mCorners[i] = other.mCorners[i];
    std::memcpy(mTextureName, other.mTextureName, sizeof mTextureName);
    mTilt = other.mTilt;
    mFrameWidth = other.mFrameWidth;
    mFrameHeight = other.mFrameHeight;
    mFrame = other.mFrame;
    mFrameCount = other.mFrameCount;
    mColumns = other.mColumns;
    mRows = other.mRows;
    mFramesPerSecond = other.mFramesPerSecond;
    mElapsed = other.mElapsed;
    mLooping = other.mLooping;
    // Never the other's pointer: it may point into a material list a reset has freed.
    mMaterial = nullptr;
    // Needs the texture name copied above, because the material is looked up by it. A copy with an
    // empty name stays without a material.
    Refresh();
    return *this;
}

bool WorldSprite::Refresh()
{
    mMaterial = mTextureName[0] != '\0' ? gRenderer.GetMaterial(mTextureName, true) : nullptr;
    return mMaterial != nullptr;
}

bool WorldSprite::Initialize(const char* textureName, const Vector3& size, bool buildMaterial, bool, bool tilt)
{
    const char* name = textureName != nullptr ? textureName : "";
    const size_t length = std::strlen(name);
    // The whole buffer is zeroed first, so a name of up to 31 characters is terminated without
    // further work. A longer name is not cut short; the stored name stays empty instead.
    std::memset(mTextureName, 0, sizeof mTextureName);
    if (length < sizeof mTextureName)
        std::memcpy(mTextureName, name, length);
    if (buildMaterial) {
        const std::string description = EffectMaterials::DescriptionName(name);
        gDebugLog << "WS INIT: " << LogEscapedPath(description) << '\n';
        gRenderer.LoadMaterialFile(description.c_str());
    }
    // Size and tilt are taken over only after this lookup succeeds, so a failed call leaves the
    // earlier ones in place.
    mMaterial = name[0] != '\0' ? gRenderer.GetMaterial(name, true) : nullptr;
    if (mMaterial == nullptr) {
        gDebugLog << "WorldSprite::Initialize. Material: " << LogEscaped(name) << " was not found!" << '\n';
        gDebugLog.Flush();
        return false;
    }
    SetSize(size);
    mTilt = tilt ? 1 : 0;
    return true;
}

void WorldSprite::SetSize(const Vector3& size)
{
    // The quad lies in the x-z plane around the origin with y as its normal, which is what
    // BillboardMatrix expects. A size of 4 by 2 puts the corners at x = ±2 and z = ±1.
    const float x = 0.5f * size.x;
    const float z = 0.5f * size.y;
    mCorners[0].SetPosition(x, 0.0f, -z);
    mCorners[1].SetPosition(-x, 0.0f, -z);
    mCorners[2].SetPosition(x, 0.0f, z);
    mCorners[3].SetPosition(-x, 0.0f, z);
}

void WorldSprite::SetAnimation(float duration, int columns, int rows, bool looping)
{
    // A grid of no cells or a duration of no length would divide by zero.
    mColumns = columns > 0 ? columns : 1;
    mRows = rows > 0 ? rows : 1;
    mFrameCount = mColumns * mRows;
    mElapsed = 0.0f;
    mFrame = 0;
    mLooping = looping ? 1 : 0;
    // A grid of 4 by 2 over 0.8 s gives 8 frames at 10 per second, each cell 0.25 wide and 0.5
    // high. A rate of 0 keeps the sprite on frame 0.
    mFramesPerSecond = duration > 0.0f ? float(mFrameCount) / duration : 0.0f;
    mFrameWidth = 1.0f / float(mColumns);
    mFrameHeight = 1.0f / float(mRows);
}

void WorldSprite::Animate(float dt)
{
    mElapsed += dt;
    int64_t frame = TruncatedFrame(mElapsed, mFramesPerSecond);
    // With 8 frames, a looping frame 9 wraps to 1. The remainder of a negative number is negative
    // in C++, so -3 needs the addition to become 5. A sprite that does not loop holds its first or
    // last frame here, where FrameAt reports -1.
    if (mLooping != 0) {
        frame %= mFrameCount;
        if (frame < 0)
            frame += mFrameCount;
    } else if (frame >= mFrameCount) {
        frame = mFrameCount - 1;
    } else if (frame < 0) {
        frame = 0;
    }
    mFrame = int32_t(frame);
}

int WorldSprite::FrameAt(float time) const
{
    int64_t frame = TruncatedFrame(time, mFramesPerSecond);
    if (mLooping != 0) {
        frame %= mFrameCount;
        if (frame < 0)
            frame += mFrameCount;
        return int(frame);
    }
    return frame >= 0 && frame < mFrameCount ? int(frame) : -1;
}

void WorldSprite::FrameCoordinates(int frame, float& uMin, float& vMin, float& uMax, float& vMax) const
{
    // Cells are numbered along a row, then down. In a grid of 4 by 2, frame 5 is column 1, row 1:
    // u from 0.25 to 0.5 and v from 0.5 to 1.
    const int column = frame % mColumns;
    const int row = frame / mColumns;
    uMin = float(column) * mFrameWidth;
    uMax = float(column + 1) * mFrameWidth;
    vMin = float(row) * mFrameHeight;
    vMax = float(row + 1) * mFrameHeight;
}

void WorldSprite::SetFrameCoordinates(int frame)
{
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 1.0f;
    float vMax = 1.0f;
    FrameCoordinates(frame, uMin, vMin, uMax, vMax);
    // The order must match SetSize: corners 0 and 2 are at +x and take uMax, corners 0 and 1 are
    // at -z and take vMax.
    mCorners[0].SetUV(uMax, vMax);
    mCorners[1].SetUV(uMin, vMax);
    mCorners[2].SetUV(uMax, vMin);
    mCorners[3].SetUV(uMin, vMin);
}

Matrix WorldSprite::BillboardMatrix(const Vector3& view, const Vector3& position, float spin) const
{
    // Rows are the images of the axes: spin about the quad's normal, tilt toward the viewer, yaw.
    const float cs = std::cos(spin);
    const float ss = std::sin(spin);
    Matrix m(cs, 0.0f, -ss, 0.0f, 1.0f, 0.0f, ss, 0.0f, cs, 0.0f, 0.0f, 0.0f);
    if (mTilt != 0) {
        // The elevation is the view's angle above the horizontal. Without this step the quad stays
        // upright however steeply the viewer looks down.
        const float elevation = std::atan2(view.z, std::sqrt(view.x * view.x + view.y * view.y));
        const float ct = std::cos(-elevation);
        const float st = std::sin(-elevation);
        m = m * Matrix(1.0f, 0.0f, 0.0f, 0.0f, ct, st, 0.0f, -st, ct, 0.0f, 0.0f, 0.0f);
    }
    // The quarter turn brings the normal, the y axis, to point against the view. For a view along
    // +x the yaw is 90 degrees and the y axis lands on -x.
    const float yaw = std::atan2(view.y, view.x) + kHalfPi;
    const float cy = std::cos(yaw);
    const float sy = std::sin(yaw);
    m = m * Matrix(cy, sy, 0.0f, -sy, cy, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // Elements 9 to 11 are the translation row. It is written after the products, so the position
    // is not rotated.
    m.m[9] = position.x;
    m.m[10] = position.y;
    m.m[11] = position.z;
    return m;
}

void WorldSprite::DrawQuad(const Vector3& view, const Vector3& position, float spin, bool plain)
{
    if (mMaterial == nullptr)
        return;
    // The world matrix is renderer-wide state, so each way out from here on puts the default one
    // back for whatever is drawn next.
    gRenderer.SetWorldMatrix(BillboardMatrix(view, position, spin));
    if (!gRenderer.SetMaterial(mMaterial)) {
        gRenderer.SetWorldMatrix(Matrix());
        return;
    }
    RenderStateCache& states = gRenderer.mStateCache;
    // Dithering is on only around the plain draw and goes off again before the result is looked
    // at, so a failed draw does not leave it on.
    if (plain)
        states.SetDitherEnable(1);
    const HRESULT result =
        gRenderer.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, mCorners, 4, gQuadIndices, 6, 0);
    if (plain)
        states.SetDitherEnable(0);
    if (result != 0) {
        gDebugLog << "Unable to Draw() the triangle list for worldsprite " << int32_t(result) << '\n';
        gDebugLog.Flush();
    }
    gRenderer.SetWorldMatrix(Matrix());
}

void WorldSprite::Draw(const Vector3& view, const Vector3& position)
{
    DrawRotated(view, position, 0.0f);
}

void WorldSprite::DrawRotated(const Vector3& view, const Vector3& position, float spin)
{
    // Uses the frame Animate last chose, so the sprite's own clock must be advanced for the
    // picture to change.
    SetFrameCoordinates(mFrame);
    DrawQuad(view, position, spin, true);
}

void WorldSprite::DrawAtTime(const Vector3& view, const Vector3& position, float time, float spin)
{
    const int frame = FrameAt(time);
    if (frame < 0)
        return;
    // Only the corners change, not mFrame, so drawing at a given time does not disturb the running
    // animation.
    SetFrameCoordinates(frame);
    DrawQuad(view, position, spin, true);
}

bool WorldSprite::TintCorners(Color color, float time)
{
    int frame = mFrame;
    if (time >= 0.0f) {
        // Checked before anything is written: a time that draws nothing leaves the corners as they
        // were.
        frame = FrameAt(time);
        if (frame < 0)
            return false;
    }
    SetFrameCoordinates(frame);
    const uint32_t value = color.GetValue();
    const uint8_t* table = gRenderer.mColorCorrection;
    // The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF4000 keeps
    // alpha 0x80 and takes entries 0xFF, 0x40 and 0 of the table for red, green and blue. The tint
    // stays in the corners for later draws.
    const uint32_t tinted = (value & 0xFF000000u) | uint32_t(table[(value >> 16) & 0xFF]) << 16 |
                            uint32_t(table[(value >> 8) & 0xFF]) << 8 | uint32_t(table[value & 0xFF]);
    for (Vertex& corner : mCorners)
        corner.diffuse = tinted;
    return true;
}

void WorldSprite::DrawColored(const Vector3& view, const Vector3& position, Color color, float time, float spin)
{
    if (TintCorners(color, time))
        DrawQuad(view, position, spin, false);
}

void WorldSprite::StartRun()
{
    QuadRun().clear();
}

void WorldSprite::Queue(const Vector3& view, const Vector3& position, float spin)
{
    if (mMaterial == nullptr)
        return;
    // The corners are copied because the next queued quad writes its own frame and tint into the
    // same four.
    Renderer::Quad& quad = QuadRun().emplace_back();
    for (int i = 0; i < 4; ++i)
        quad.corners[i] = mCorners[i];
    quad.world = BillboardMatrix(view, position, spin);
}

void WorldSprite::QueueAtTime(const Vector3& view, const Vector3& position, float time, float spin)
{
    const int frame = FrameAt(time);
    if (frame < 0)
        return;
    SetFrameCoordinates(frame);
    Queue(view, position, spin);
}

void WorldSprite::QueueColored(const Vector3& view, const Vector3& position, Color color, float time, float spin)
{
    if (TintCorners(color, time))
        Queue(view, position, spin);
}

void WorldSprite::DrawRun(bool plain)
{
    std::vector<Renderer::Quad>& run = QuadRun();
    // The whole run is drawn with this sprite's material, whichever sprite queued the quads.
    if (mMaterial == nullptr || run.empty())
        return;
    if (!gRenderer.DrawQuads(mMaterial, run.data(), run.size(), plain)) {
        gDebugLog << "Unable to Draw() the run of " << int32_t(run.size()) << " quads for worldsprite" << '\n';
        gDebugLog.Flush();
    }
    // Emptied after a failed draw too, so its quads cannot turn up in a later run.
    run.clear();
}
