// WorldSprite: a textured quad that turns to face the camera and plays a flip-book of frames laid
// out as a grid in one texture (flashes, bursts, smoke puffs, sparks, snow, the drive-to marker).
#pragma once

#include <cstdint>
#include <string>

#include "common/renderer/Color.h"
#include "common/renderer/Vertex.h"
#include "core/Vector3.h"

class Material;
struct Matrix;

namespace EffectMaterials {
// The material description beside a texture: its extension (from the last '.') becomes ".cxp".
std::string DescriptionName(const char* textureName);
} // namespace EffectMaterials

class WorldSprite {
public:
    WorldSprite();
    virtual ~WorldSprite() = default;
    // A copy takes its material from the renderer anew: the original's may be gone with a
    // display reset since it was made (a template's sprite, copied into every effect made of it).
    WorldSprite(const WorldSprite& other);
    WorldSprite& operator=(const WorldSprite& other);

    // Loads "<name>.cxp" first when buildMaterial is set; then the material by the texture name.
    // False (logged) when there is none: the sprite then draws nothing.
    bool Initialize(const char* textureName, const Vector3& size, bool buildMaterial = false, bool unused = false,
                    bool tilt = false);
    // Takes the material of the texture named at Initialize from the renderer again, as the
    // object's resources are read again after a display reset; false when there is none.
    bool Refresh();
    // x across, y up; size.z is not used.
    void SetSize(const Vector3& size);
    void SetAnimation(float duration, int columns, int rows, bool looping);
    void Animate(float dt);

    // The quad faces back along the view direction.
    void Draw(const Vector3& view, const Vector3& position);
    // The frame of that time; a non-looping sprite past its last frame draws nothing.
    void DrawAtTime(const Vector3& view, const Vector3& position, float time, float spin);
    void DrawRotated(const Vector3& view, const Vector3& position, float spin);
    // Tinted through the renderer's colour-correction table (alpha kept); a time below 0 keeps
    // the current frame.
    void DrawColored(const Vector3& view, const Vector3& position, Color color, float time, float spin);

    // Many quads of this sprite (a puff system's puffs) drawn as one run: StartRun, each queued as
    // DrawAtTime or DrawColored would draw it (the sprite's corners change as theirs do), then
    // DrawRun; the same triangles in the same order. Plain runs are queued by QueueAtTime alone.
    static void StartRun();
    void QueueAtTime(const Vector3& view, const Vector3& position, float time, float spin);
    void QueueColored(const Vector3& view, const Vector3& position, Color color, float time, float spin);
    void DrawRun(bool plain);

    // u, v of the frame's corners 0 (max, max) and 3 (min, min).
    void FrameCoordinates(int frame, float& uMin, float& vMin, float& uMax, float& vMax) const;
    // The billboard transform for that view, position and spin.
    Matrix BillboardMatrix(const Vector3& view, const Vector3& position, float spin) const;

    int GetFrame() const { return mFrame; }
    int GetFrameCount() const { return mFrameCount; }
    float GetElapsed() const { return mElapsed; }
    const Vertex* GetCorners() const { return mCorners; }
    Material* GetMaterial() const { return mMaterial; }

private:
    // -1 when the time lies outside a non-looping animation.
    int FrameAt(float time) const;
    void SetFrameCoordinates(int frame);
    void DrawQuad(const Vector3& view, const Vector3& position, float spin, bool plain);
    // The corners of DrawColored's tint (and frame of that time, or the current one for a time
    // below 0); false when that time draws nothing.
    bool TintCorners(Color color, float time);
    // The corners as they are, turned by the billboard, join the run.
    void Queue(const Vector3& view, const Vector3& position, float spin);

    Vertex mCorners[4];
    Material* mMaterial = nullptr;
    // The texture's name, when it fits; empty: nothing to take again.
    char mTextureName[32] = {};
    uint8_t mTilt = 0;
    float mFrameWidth = 1.0f;
    float mFrameHeight = 1.0f;
    int32_t mFrame = 0;
    int32_t mFrameCount = 1;
    int32_t mColumns = 1;
    int32_t mRows = 1;
    float mFramesPerSecond = 0.1f;
    float mElapsed = 0.0f;
    uint8_t mLooping = 0;
};
