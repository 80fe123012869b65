// One water band: a small grid mesh of a patch size with its drawable, materials, scrolling texture and moving surface.
#pragma once

#include <array>
#include <memory>

#include "common/renderer/Drawable.h"
#include "common/renderer/Mesh.h"

class Material;

class WaterBand {
public:
    static constexpr int kMaxMaterials = 3;
    // Patch sides of the three bands, in height samples of 16 world units.
    static constexpr int kSizes[3] = {8, 4, 2};

    // Seeds the gradient noise from the tick count.
    WaterBand();
    ~WaterBand();
    WaterBand(const WaterBand&) = delete;
    WaterBand& operator=(const WaterBand&) = delete;

    // A grid of columns x rows vertices, cellSizeX x cellSizeY apart in the x-y plane, two
    // triangles per grid cell; at most three materials are kept (the faces draw with the first).
    bool Build(int columns, int rows, float cellSizeX, float cellSizeY, int materialCount, Material* const* materials,
               float offsetU, float offsetV);
    // Moves the inner vertices and their brightness, scrolls the texture and refreshes the drawable.
    void Animate(float dt);

    Drawable* GetDrawable() const { return mDrawable.get(); }
    const Mesh* GetMesh() const { return mMesh.get(); }

    float mTime = 0.0f;
    float mSpeedU = 0.02f;
    float mSpeedV = 0.02f;
    float mTextureScale = 0.5f;
    int mMaterialCount = 0;
    std::array<Material*, kMaxMaterials> mMaterials{};
    int mColumns = 0;
    int mRows = 0;
    int mBrightnessMin = 55;
    int mBrightnessMax = 255;

private:
    std::unique_ptr<Mesh> mMesh;
    std::unique_ptr<MeshTriangleList> mDrawable;
};
