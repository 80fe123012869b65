// Forest: a wooded area of the map. Its outline fills with trees at load time, is drawn as trees
// turned to the camera, and becomes an obstacle of the path planner's legal areas.
#pragma once

#include <array>
#include <new>
#include <vector>

#include "core/Polygon.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "objects/VisibleObject.h"

class ModelKit;

class Forest : public VisibleObject {
public:
    static constexpr float kCellSize = 50.0f;
    // Trees stand this far at most from their grid points.
    static constexpr float kJitter = 20.0f;
    // The placement and the drawing sequences start from this seed.
    static constexpr uint32_t kSeed = 120266;
    static constexpr int kMaxKinds = 3;
    // Resource words are read up to this length.
    static constexpr int kMaxWord = 255;

    Forest() { mKindBits |= kKindForest; }
    // The copy keeps the outline and kinds; its trees come from its own record.
    Forest(const Forest& other);
    GameObject* Clone() const override { return new (std::nothrow) Forest(*this); }
    void ReadResources(std::istream* file) override;
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;
    void Draw(int pass) override;

    // Reads the "tree index kit" lines of a resource text into the kinds.
    void ReadTreeKinds(std::istream& in);
    // Fills the outline (cell units) with trees.
    void PlaceTrees();
    // The outline in world units, closed, with its derived data.
    Polygon WorldOutline() const;

    const Polygon& GetOutline() const { return mOutline; }
    const std::vector<Vector3>& GetTrees() const { return mTrees; }
    int GetKindCount() const { return mKindCount; }
    ModelKit* GetKind(int index) const { return index >= 0 && index < kMaxKinds ? mKinds[size_t(index)] : nullptr; }

private:
    Polygon mOutline;
    std::array<ModelKit*, kMaxKinds> mKinds{};
    int32_t mKindCount = 0;
    std::vector<Vector3> mTrees;
    // Kept while the view looks straight down.
    Quat mTreeRotation;
    // Resources are read again on every reload; the outline goes into the sets once.
    bool mOutlineEntered = false;
};
