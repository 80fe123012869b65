// WorldSprite: a textured square standing in the world and facing the camera (the drive-to
// marker); so far its texture, size and where it was last asked to stand.
#pragma once

#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector3.h"

class WorldSprite {
public:
    WorldSprite() = default;
    virtual ~WorldSprite() = default;

    void Initialize(const char* textureName, const Vector3& size)
    {
        mTextureName = textureName != nullptr ? textureName : "";
        mSize = size;
    }
    // The quad itself is drawn by the effects code.
    void Draw(const Vector3& position, const Quat& orientation)
    {
        mPosition = position;
        mOrientation = orientation;
        ++mDrawCount;
    }

    String mTextureName{""};
    Vector3 mSize;
    Vector3 mPosition;
    Quat mOrientation;
    int mDrawCount = 0;
};
