// TreadMark: the marks a vehicle's tracks leave: a ground-hugging strip along a line of points.
#pragma once

#include <vector>

#include "common/renderer/Vertex.h"
#include "core/Polygon.h"
#include "core/Vector2.h"
#include "objects/VisibleObject.h"

class Material;
class TerrainEngine;

class TreadMark : public VisibleObject {
public:
    // The strip's half width and its height above the surface.
    static constexpr float kHalfWidth = 0.5f;
    static constexpr float kLift = 0.95f;
    // Points closer than this to the last add nothing.
    static constexpr float kMinStep = 0.01f;
    static constexpr int kMaxPoints = 256;
    // A vehicle ends its marks after about this many points: the storage a mark is built in is
    // taken for them at its first point, when no gone mark's is kept.
    static constexpr int kUsualPoints = 16;
    // Vehicles end a mark after this much length and begin another.
    static constexpr float kMaxLength = 64.0f;

    TreadMark() = default;
    TreadMark(const TreadMark& other) = default;
    // The line's and strip's storage is kept for the next mark.
    ~TreadMark() override;
    GameObject* Clone() const override;
    // Gives back to the heap the storage kept for marks (with the objects' kept storage, when the
    // mission's objects go).
    static void ReleaseKeptStorage() noexcept;
    // The material of the terrain's season.
    void ReadResources(std::istream* file) override;
    void Draw(int pass) override;

    // Appends the ground point and rebuilds the strip; false when it is ignored (too near the last
    // point, or the mark is full).
    bool AddPoint(const Vector2& point);
    const Polygon& GetLine() const { return mLine; }
    const std::vector<Vertex>& GetStrip() const { return mStrip; }
    Material* GetMaterial() const { return mMaterial; }
    // The texture of a season: 2 desert, 0 summer, any other winter.
    static const char* SeasonTexture(int season);

    // Under a cell the terrain draws this frame, or with its bounds in view.
    bool IsInView(const TerrainEngine& terrain) const;

private:
    void RebuildStrip();

    Polygon mLine;
    std::vector<Vertex> mStrip;
    Material* mMaterial = nullptr;
};
