// Kit parts: placing, drawing, points, boxes, lighting and copies.
#include "common/renderer/ModelKit.h"

#include <algorithm>

#include "common/renderer/Drawable.h"
#include "common/renderer/Light.h"

namespace {

// Inserts the part into a name-sorted list, or merges the variant into the part of that name.
// Returns the part that holds the variant.
ModelKitPart* InsertSorted(std::vector<ModelKitPart*>& parts, std::vector<VariantFlags>& presence, ModelKitPart* part,
                           int variant)
{
    // Stays at the end when no stored name sorts after the new one.
    size_t at = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        ModelKitPart* existing = parts[i];
        if (existing->mName == part->mName) {
            // The same part added for another variant needs only its presence flag. A different
            // part of that name hands over its drawable and points for this variant, and nothing
            // else; it does not enter the list itself.
            if (existing != part) {
                existing->mDrawables[variant] = part->mDrawables[variant];
                for (const auto& [name, point] : part->mPoints[variant])
                    existing->mPoints[variant][name] = point;
            }
            presence[i][size_t(variant)] = 1;
            // DrawsInPass() compares this counter with its stamp, so raising it makes kits rebuild
            // their cached passes.
            ++gDrawableShapeChanges;
            return existing;
        }
        // In a sorted list the first greater name also proves that the name is absent: B goes
        // between A and C, at index 1.
        if (existing->mName > part->mName) {
            at = i;
            break;
        }
    }
    parts.insert(parts.begin() + std::ptrdiff_t(at), part);
    VariantFlags flags{};
    flags[size_t(variant)] = 1;
    // The flags sit at the same index as their part, so both lists must change together.
    presence.insert(presence.begin() + std::ptrdiff_t(at), flags);
    // Counts entries into a list; merging into an existing part does not raise it.
    ++part->mUses;
    ++gDrawableShapeChanges;
    return part;
}

// Binary search of a name-sorted list.
ModelKitPart* FindSorted(const std::vector<ModelKitPart*>& parts, const char* name)
{
    // The name, if present, lies in lo up to but not including hi. This needs the list in the
    // order String::Compare() gives, which InsertSorted() maintains.
    size_t lo = 0, hi = parts.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int order = String::Compare(parts[mid]->mName, name);
        if (order == 0)
            return parts[mid];
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

Vector3 Scaled(const Vector3& v, const Vector3& scale)
{
    return Vector3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
}

} // namespace

// Numbers the nine pairs 0 to 8: lod 2 with damage 1 is 2 * 3 + 1 = 7. The result indexes the
// per-variant arrays, so callers must stop at -1. The unsigned conversion turns a negative such as
// -1 into 65535, so one comparison per value covers both ends.
int KitVariant(int lod, int damage)
{
    const uint16_t l = uint16_t(lod), d = uint16_t(damage);
    if (l > 2 || d > 2)
        return -1;
    return int(l) * 3 + int(d);
}

ModelKitPart::ModelKitPart(const char* name) : mName(name != nullptr ? name : "") {}

ModelKitPart::~ModelKitPart() = default;

void ModelKitPart::Draw(const Vector3& position, const Quat& rotation, const Vector3& scale, int lod, int damage,
                        uint32_t pass)
{
    const int variant = KitVariant(lod, damage);
    if (variant >= 0)
        DrawVariant(position, rotation, scale, variant, pass);
}

void ModelKitPart::DrawVariant(const Vector3& position, const Quat& rotation, const Vector3& scale, int variant,
                               uint32_t pass)
{
    // Hides the whole subtree, since the children are drawn from here.
    if (mVisible == 0)
        return;
    // The part's place is turned by the parent's rotation only, not by its own orientation. With
    // no rotation, an offset of (1, 0, 0), scale 2 and position (10, 0, 0) give (12, 0, 0).
    const Vector3 place = Scaled(rotation.Rotate(mOffsets[variant] + mPosition), scale) + position;
    const Quat turn = rotation * mOrientation;
    if (Drawable* drawable = mDrawables[variant].get())
        Drawable::DrawTransformed(*drawable, place, turn, scale, 0, pass);
    // Children hang on this part's place and turn, and are drawn even when it has no drawable in
    // the variant.
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (mChildPresence[i][size_t(variant)] != 0)
            mChildren[i]->DrawVariant(place, turn, scale, variant, pass);
}

ModelKitPart* ModelKitPart::FindPart(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return mName == name ? this : FindBelow(name);
}

// Direct children are tried before anything deeper, so a child wins over a grandchild of the same
// name. The part itself is not compared; FindPart() does that first.
ModelKitPart* ModelKitPart::FindBelow(const char* name)
{
    if (ModelKitPart* found = FindSorted(mChildren, name))
        return found;
    for (ModelKitPart* child : mChildren)
        if (ModelKitPart* found = child->FindBelow(name))
            return found;
    return nullptr;
}

bool ModelKitPart::GetPointPosition(const char* name, int lod, int damage, Vector3& out) const
{
    const int variant = KitVariant(lod, damage);
    return variant >= 0 && name != nullptr && PointPosition(name, variant, out);
}

bool ModelKitPart::GetPointOrientation(const char* name, int lod, int damage, Quat& out) const
{
    const int variant = KitVariant(lod, damage);
    return variant >= 0 && name != nullptr && PointOrientation(name, variant, out);
}

// The part's own points come before those of its children, and the first match in depth-first
// order wins. Presence flags and visibility play no part, so a point can be found on a part that
// is not drawn.
bool ModelKitPart::PointPosition(const char* name, int variant, Vector3& out) const
{
    const auto found = mPoints[variant].find(name);
    if (found != mPoints[variant].end()) {
        // Point (1, 0, 0) without rotation, position (0, 2, 0) and offset (0, 0, 3) give (1, 2,
        // 3). Scale is not applied.
        out = mOrientation.Rotate(found->second.position) + mPosition + mOffsets[variant];
        return true;
    }
    for (const ModelKitPart* child : mChildren) {
        Vector3 below;
        if (child->PointPosition(name, variant, below)) {
            // Each level on the way up adds its own turn and place, so the result ends in the
            // space the outermost part is placed in.
            out = mOrientation.Rotate(below) + mOffsets[variant] + mPosition;
            return true;
        }
    }
    return false;
}

// Searches in the same order as PointPosition(), so both answer for the same point when a name
// occurs twice.
bool ModelKitPart::PointOrientation(const char* name, int variant, Quat& out) const
{
    const auto found = mPoints[variant].find(name);
    if (found != mPoints[variant].end()) {
        out = mOrientation * Quat::FromMatrix(found->second.orientation);
        return true;
    }
    for (const ModelKitPart* child : mChildren) {
        Quat below;
        if (child->PointOrientation(name, variant, below)) {
            out = mOrientation * below;
            return true;
        }
    }
    return false;
}

void ModelKitPart::SetAlpha(int alpha, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant >= 0)
        SetAlphaVariant(alpha, variant);
}

void ModelKitPart::SetAlphaVariant(int alpha, int variant)
{
    if (Drawable* drawable = mDrawables[variant].get())
        drawable->SetAlpha(alpha);
    // Reaches all children, whether or not they are marked present in the variant.
    for (ModelKitPart* child : mChildren)
        child->SetAlphaVariant(alpha, variant);
}

void ModelKitPart::SetStateVariant(const Quat& value, int variant)
{
    // The orientation belongs to the part and not to the variant, so the new value shows in all
    // nine. Parts whose name ends in Wheel keep their own, but still pass the value on to their
    // children.
    if (!mName.EndsWith("Wheel"))
        mOrientation = value;
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (mChildPresence[i][size_t(variant)] != 0)
            mChildren[i]->SetStateVariant(value, variant);
}

BoundingBox ModelKitPart::GetBoundingBox(int lod, int damage) const
{
    const int variant = KitVariant(lod, damage);
    return variant >= 0 ? BoxOf(variant) : BoundingBox();
}

BoundingBox ModelKitPart::BoxOf(int variant) const
{
    BoundingBox box;
    if (const Drawable* drawable = mDrawables[variant].get())
        box = drawable->mBox;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildPresence[i][size_t(variant)] == 0)
            continue;
        // A child is placed by this part's point of the same name; without such a point its box is
        // joined unshifted. Orientations and mPosition are left out, so the box describes the
        // parts unturned.
        const auto point = mPoints[variant].find(mChildren[i]->mName);
        const Vector3 offset = point != mPoints[variant].end() ? point->second.position : Vector3();
        BoundingBox child = mChildren[i]->BoxOf(variant);
        // Flat children (wheels seen edge-on, decals) do not widen the box.
        if (child.mMax.z - child.mMin.z > 0.25f) {
            // A child 0.2 high in z is left out, one 0.3 high counts.
            child.mMin += offset;
            child.mMax += offset;
            box.Grow(child);
        }
    }
    return box;
}

uint32_t ModelKitPart::PassesOf(int variant) const
{
    uint32_t passes = 0;
    if (const Drawable* drawable = mDrawables[variant].get())
        passes = drawable->GetPasses();
    // Joins the pass bits of the subtree: 1 and 4 make 5. Visibility is not consulted, so the
    // cached passes stay right when a part is hidden or shown.
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (mChildPresence[i][size_t(variant)] != 0)
            passes |= mChildren[i]->PassesOf(variant);
    return passes;
}

void ModelKitPart::Relight(const Light& source, int variant)
{
    // Parts named as wheels are left as they are, while the children below them are still lit.
    if (Drawable* drawable = mDrawables[variant].get(); drawable != nullptr && !mName.EndsWith("Wheel")) {
        drawable->ResetLighting();
        drawable->Relight(source, false);
    }
    for (ModelKitPart* child : mChildren)
        child->Relight(source, variant);
}

ModelKitPart* ModelKitPart::AddChild(ModelKitPart* child, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0 || child == nullptr || child == this)
        return nullptr;
    // Has to be worked out before the insertion, after which the child or its name would be found
    // in any case.
    const bool inserted = std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end() &&
                          FindSorted(mChildren, child->mName) == nullptr;
    // This may be an older part of the same name instead of the child passed in, so callers should
    // go on with the returned one.
    ModelKitPart* holder = InsertSorted(mChildren, mChildPresence, child, variant);
    // The place comes from this part's point named like the child, so the points of the variant
    // must be filled in before children are added.
    const auto point = mPoints[variant].find(holder->mName);
    if (point != mPoints[variant].end()) {
        holder->mOffsets[variant] = point->second.position;
        // All variants share one orientation, so only the first insertion sets it; adding a
        // further variant does not overwrite it.
        if (inserted)
            holder->mOrientation = Quat::FromMatrix(point->second.orientation);
    }
    return holder;
}

// Copies the part and everything below it. The new parts are owned by the given kit, while the
// tree itself links them with plain pointers.
ModelKitPart* ModelKitPart::CopyInto(ModelKit& kit) const
{
    auto copy = std::make_unique<ModelKitPart>(mName);
    copy->mComplete = mComplete;
    copy->mUses = mUses;
    for (int v = 0; v < kVariantCount; ++v) {
        copy->mDrawables[v] = mDrawables[v];
        copy->mOffsets[v] = mOffsets[v];
        copy->mPoints[v] = mPoints[v];
    }
    copy->mPosition = mPosition;
    copy->mOrientation = mOrientation;
    copy->mVisible = mVisible;
    ModelKitPart* part = kit.Adopt(std::move(copy));
    for (size_t i = 0; i < mChildren.size(); ++i) {
        // Children are appended in their existing order, which keeps the list sorted for the
        // binary search and in step with the presence flags. Going round InsertSorted() also
        // leaves the copied use counts unchanged.
        part->mChildren.push_back(mChildren[i]->CopyInto(kit));
        part->mChildPresence.push_back(mChildPresence[i]);
    }
    return part;
}

// The presence flags can be taken over whole because the roots are copied in the same order.
ModelKit::ModelKit(const ModelKit& other) : mName(other.mName), mPresence(other.mPresence)
{
    for (const ModelKitPart* part : other.mParts)
        mParts.push_back(part->CopyInto(*this));
}

ModelKit::~ModelKit() = default;

ModelKitPart* ModelKit::Adopt(std::unique_ptr<ModelKitPart> part)
{
    mOwned.push_back(std::move(part));
    // The list holds pointers to the parts, so this address stays good when the list grows.
    return mOwned.back().get();
}

ModelKitPart* ModelKit::AddPart(ModelKitPart* part, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0 || part == nullptr)
        return nullptr;
    // Files the pointer without taking ownership, which is Adopt()'s work. The returned part can
    // be an older one of the same name.
    return InsertSorted(mParts, mPresence, part, variant);
}

ModelKitPart* ModelKit::FindPart(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Roots are searched first, then each root's subtree in list order.
    if (ModelKitPart* found = FindSorted(mParts, name))
        return found;
    for (ModelKitPart* part : mParts)
        if (ModelKitPart* found = part->FindBelow(name))
            return found;
    return nullptr;
}

Vector3 ModelKit::GetPointPosition(const char* name, int lod, int damage) const
{
    const int variant = KitVariant(lod, damage);
    Vector3 position;
    if (variant >= 0 && name != nullptr)
        for (const ModelKitPart* part : mParts)
            if (part->PointPosition(name, variant, position))
                return position;
    // A missing point and a point at the origin look the same to the caller; HasPoint() tells them
    // apart.
    return Vector3();
}

Quat ModelKit::GetPointOrientation(const char* name, int lod, int damage) const
{
    const int variant = KitVariant(lod, damage);
    Quat orientation;
    if (variant >= 0 && name != nullptr)
        for (const ModelKitPart* part : mParts)
            if (part->PointOrientation(name, variant, orientation))
                return orientation;
    return Quat();
}

bool ModelKit::HasPoint(const char* name, int lod, int damage) const
{
    const int variant = KitVariant(lod, damage);
    Vector3 position;
    if (variant >= 0 && name != nullptr)
        for (const ModelKitPart* part : mParts)
            if (part->PointPosition(name, variant, position))
                return true;
    return false;
}

void ModelKit::Draw(const Vector3& position, const Quat& rotation, const Vector3& scale, int lod, int damage,
                    uint32_t pass)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return;
    // Every root is asked: one missing in the variant has no drawable there, but may have children.
    for (ModelKitPart* part : mParts)
        part->DrawVariant(position, rotation, scale, variant, pass);
}

bool ModelKit::DrawsInPass(int lod, int damage, uint32_t pass)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return false;
    // The passes of all variants are worked out together and reused until the counter moves. The
    // counter is shared by all kits, so a change in one makes the others rebuild as well.
    if (!mPassesKnown || mPassesStamp != gDrawableShapeChanges) {
        // As Draw walks: every root, whether present in the variant or not.
        for (int v = 0; v < kVariantCount; ++v) {
            uint32_t passes = 0;
            for (const ModelKitPart* part : mParts)
                passes |= part->PassesOf(v);
            // Only the low eight pass bits are kept.
            mPasses[size_t(v)] = uint8_t(passes);
        }
        mPassesStamp = gDrawableShapeChanges;
        mPassesKnown = true;
    }
    // The argument is a bit mask: passes 5 asked with 4 is true, with 2 false.
    return (mPasses[size_t(variant)] & pass) != 0;
}

void ModelKit::LightParts(const Light& source, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return;
    for (ModelKitPart* part : mParts)
        part->Relight(source, variant);
}

void ModelKit::SetAlpha(int alpha, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return;
    for (ModelKitPart* part : mParts)
        part->SetAlphaVariant(alpha, variant);
}

void ModelKit::SetPartsState(const Quat& value, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return;
    // Skips roots absent from the variant, unlike SetAlpha() and LightParts(), which visit every
    // root.
    for (size_t i = 0; i < mParts.size(); ++i)
        if (mPresence[i][size_t(variant)] != 0)
            mParts[i]->SetStateVariant(value, variant);
}

BoundingBox ModelKit::GetBoundingBox(int lod, int damage) const
{
    BoundingBox box;
    const int variant = KitVariant(lod, damage);
    if (variant < 0)
        return box;
    for (const ModelKitPart* part : mParts) {
        // The box is in the part's own space: a root's mPosition and mOrientation are not applied
        // before the boxes are joined.
        const BoundingBox partBox = part->BoxOf(variant);
        // Parts without geometry in the variant are empty: they do not widen the kit.
        if (partBox.mMax.x - partBox.mMin.x > 0.0f)
            box.Grow(partBox);
    }
    return box;
}
