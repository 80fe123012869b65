// RoadJunction: the textured square where roads meet. Attached roads mark its sides; the number of
// connected sides picks its material and the quarter turn of its texture.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "common/renderer/Vertex.h"
#include "objects/VisibleObject.h"

class Material;

class RoadJunction : public VisibleObject {
public:
    static constexpr int kSideCount = 4;
    // Corners lie this far above the bare terrain: just over the roads that meet them.
    static constexpr float kLift = 0.75f;
    // Corner places in storage order (a strip through them covers the square).
    enum Corner { kA = 0, kD = 1, kB = 2, kC = 3 };

    RoadJunction() = default;
    // Junctions come from their records: a copy keeps only the VisibleObject part.
    RoadJunction(const RoadJunction& other) : VisibleObject(other) {}
    GameObject* Clone() const override { return new (std::nothrow) RoadJunction(*this); }
    void ReadResources(std::istream* file) override;
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;
    void Draw(int pass) override;

    // A road attached an end to side 0-3.
    void MarkSideConnected(int side);
    int CountConnectedSides() const;
    // The material for the connected sides (material 1 with none).
    Material* GetSideMaterial() const;

    // The material of a road or junction record's name; a name outside the data tree is logged
    // and gets a material without a texture.
    static Material* FetchMaterial(const String& name, const char* who);

    float GetSize() const { return mSize; }
    int GetTurn() const { return mTurn; }
    bool IsSideConnected(int side) const { return side >= 0 && side < kSideCount && mSides[size_t(side)] != 0; }
    const std::array<Vertex, 4>& GetCorners() const { return mCorners; }
    const String& GetMaterialName(int n) const { return mMaterialNames[size_t(n)]; }
    Material* GetMaterial(int n) const { return mMaterials[size_t(n)]; }
    Material* GetCurrentMaterial() const { return mCurrentMaterial; }

private:
    // Turns the loaded texture layout by r quarter turns (0 is the loaded layout).
    void SetTurn(int r);

    std::array<uint8_t, kSideCount> mSides{};
    std::array<Vertex, 4> mCorners{};
    float mSize = 64.0f;
    int mTurn = 0;
    Material* mCurrentMaterial = nullptr;
    std::array<String, 4> mMaterialNames;
    std::array<Material*, 4> mMaterials{};
};
