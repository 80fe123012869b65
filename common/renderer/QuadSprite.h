// A small textured quad drawn in screen space, turned about its centre (dials, map markers).
#pragma once

#include <cstdint>

#include "common/renderer/Vertex.h"

class Material;

class QuadSprite {
public:
    // The material of that image name; without one the sprite is not set up and draws nothing.
    QuadSprite(const char* materialName, int width, int height);

    // Angle in radians; only on a set-up sprite.
    void SetRotation(float angle);
    // Top-left corner of the unturned quad at (x, y); false when it could not be drawn.
    bool Draw(int x, int y);
    bool IsSetUp() const { return mMaterial != nullptr; }
    const Vertex* GetVertices() const { return mVertices; }

private:
    Material* mMaterial = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    float mCos = 1.0f;
    float mSin = 0.0f;
    Vertex mVertices[4];
    uint16_t mIndices[6] = {0, 1, 2, 1, 3, 2};
};
