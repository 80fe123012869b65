// Model kits: the drawable form of one game object's model, a tree of named parts with one
// drawable per variant (level of detail and damage state) and their named points.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/renderer/ModelReader.h"
#include "core/BoundingBox.h"
#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector3.h"

class Drawable;
class Light;
class ModelKit;

// variant = lod x 3 + damage, both 0..2. Only the low 16 bits of either number count; a number
// above 2 names no variant, and every operation answers as for a missing one.
constexpr int kVariantCount = 9;
int KitVariant(int lod, int damage);

using VariantFlags = std::array<uint8_t, kVariantCount>;

class ModelKitPart {
public:
    explicit ModelKitPart(const char* name);
    ModelKitPart(const ModelKitPart&) = delete;
    ModelKitPart& operator=(const ModelKitPart&) = delete;
    ~ModelKitPart();

    // Draws this part at its place under a parent placed at position with rotation, and the
    // children present in the variant.
    void Draw(const Vector3& position, const Quat& rotation, const Vector3& scale, int lod, int damage, uint32_t pass);
    // This part or the first below it of that name (binary search of each level, then deeper).
    ModelKitPart* FindPart(const char* name);
    // In this part's parent's frame; false when neither this part nor a child knows the point.
    bool GetPointPosition(const char* name, int lod, int damage, Vector3& out) const;
    bool GetPointOrientation(const char* name, int lod, int damage, Quat& out) const;
    void SetAlpha(int alpha, int lod, int damage);
    BoundingBox GetBoundingBox(int lod, int damage) const;
    // Adds the child under this part, sorted by name; a child of the same name already there takes
    // the new one's drawable and points for the variant instead. Returns the part that holds the
    // variant now (the child itself when it was inserted); null for a variant out of range.
    ModelKitPart* AddChild(ModelKitPart* child, int lod, int damage);

    const String& GetName() const { return mName; }
    int GetChildCount() const { return int(mChildren.size()); }
    ModelKitPart* GetChild(int i) const { return mChildren[size_t(i)]; }
    bool IsChildPresent(int i, int variant) const { return mChildPresence[size_t(i)][size_t(variant)] != 0; }

    uint8_t mComplete = 1;
    uint16_t mUses = 0;
    std::shared_ptr<Drawable> mDrawables[kVariantCount];
    String mName;
    // Per variant: where the parent's point of this part's name puts it.
    Vector3 mOffsets[kVariantCount];
    // Set by the owning object: an extra offset, the turn against the parent, drawn or not.
    Vector3 mPosition;
    Quat mOrientation;
    uint8_t mVisible = 1;
    // Looked up by plain names too, without making a String of them.
    std::map<String, ModelPoint, std::less<>> mPoints[kVariantCount];

private:
    friend class ModelKit;

    void DrawVariant(const Vector3& position, const Quat& rotation, const Vector3& scale, int variant, uint32_t pass);
    bool PointPosition(const char* name, int variant, Vector3& out) const;
    bool PointOrientation(const char* name, int variant, Quat& out) const;
    BoundingBox BoxOf(int variant) const;
    // The pass flags of this part's drawable and of the children present in the variant.
    uint32_t PassesOf(int variant) const;
    void Relight(const Light& source, int variant);
    void SetAlphaVariant(int alpha, int variant);
    void SetStateVariant(const Quat& value, int variant);
    ModelKitPart* FindBelow(const char* name);
    // This part and everything below it, copied into the kit (drawables shared).
    ModelKitPart* CopyInto(ModelKit& kit) const;

    // Sorted by name, non-owning: the kit owns every part. Each part has one place in the tree.
    std::vector<ModelKitPart*> mChildren;
    std::vector<VariantFlags> mChildPresence;
};

class ModelKit {
public:
    ModelKit() = default;
    // Shares the drawables, copies everything else: parts, offsets, turns, points.
    ModelKit(const ModelKit& other);
    ModelKit& operator=(const ModelKit&) = delete;
    virtual ~ModelKit();

    ModelKitPart* FindPart(const char* name) const;
    // In the kit's frame; (0, 0, 0) when no part knows the point.
    Vector3 GetPointPosition(const char* name, int lod, int damage) const;
    // (0, 0, 0, 1) when no part knows the point.
    Quat GetPointOrientation(const char* name, int lod, int damage) const;
    bool HasPoint(const char* name, int lod, int damage) const;
    void Draw(const Vector3& position, const Quat& rotation, const Vector3& scale, int lod, int damage, uint32_t pass);
    // False when Draw with these would draw nothing: no drawable it reaches has batches of the
    // pass (hidden parts count as drawn). Worked out once for every variant, and again only after
    // a drawable's batches or the kit's parts have changed.
    bool DrawsInPass(int lod, int damage, uint32_t pass);
    // Relights every part's drawable of the variant with the source, but parts whose name ends
    // with "Wheel": they keep their lighting.
    void LightParts(const Light& source, int lod, int damage);
    void SetAlpha(int alpha, int lod, int damage);
    // Turns every part of the variant against its parent by the value, but parts whose name ends
    // with "Wheel": the vehicles turn those themselves.
    void SetPartsState(const Quat& value, int lod, int damage);
    BoundingBox GetBoundingBox(int lod, int damage) const;

    // Adds a root part, sorted by name (a root of that name takes its drawable and points instead);
    // returns the part that holds the variant now, as AddChild.
    ModelKitPart* AddPart(ModelKitPart* part, int lod, int damage);
    // The kit keeps every part it is given, wherever in the tree it ends up.
    ModelKitPart* Adopt(std::unique_ptr<ModelKitPart> part);

    int GetPartCount() const { return int(mParts.size()); }
    ModelKitPart* GetPart(int i) const { return mParts[size_t(i)]; }
    bool IsPartPresent(int i, int variant) const { return mPresence[size_t(i)][size_t(variant)] != 0; }

    String mName;

private:
    std::vector<ModelKitPart*> mParts;
    std::vector<VariantFlags> mPresence;
    std::vector<std::unique_ptr<ModelKitPart>> mOwned;
    // Per variant, the pass flags Draw draws in, as of gDrawableShapeChanges at mPassesStamp.
    VariantFlags mPasses{};
    uint32_t mPassesStamp = 0;
    bool mPassesKnown = false;
};
