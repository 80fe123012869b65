#include "effects/TreadMark.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/Matrix.h"
#include "effects/SpecialFX.h"
#include "objects/ObjectStorage.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kEpsilon = 1.1920929e-07f;

Vector3 UnitVector(const Vector3& v)
{
    const float length = std::sqrt(v.LengthSquared());
    return length > 0.0f ? v * (1.0f / length) : v;
}

float GroundAt(const TerrainEngine* terrain, float x, float y)
{
    return terrain != nullptr ? terrain->GetSurfaceHeight(Vector3(x, y, 0.0f)) : 0.0f;
}

Vector3 Normal(const TerrainEngine* terrain, const Vector3& point)
{
    Vector3 normal(0.0f, 0.0f, 1.0f);
    if (terrain != nullptr)
        terrain->GetSurfaceNormal(point, normal);
    return normal;
}

// The storage of a mark that is gone, for the next mark: the line's points and the strip's
// vertices, both empty.
struct MarkStorage {
    DynamicArray<Vector2> mPoints{TreadMark::kUsualPoints};
    std::vector<Vertex> mStrip;
};

// Boxes below mFilled hold storage to hand out; the ones above are empty and wait for the storage
// of the next mark that goes. A box is made only when more marks' storage is kept than ever
// before, and all go back to the heap with the mission's objects.
struct KeptMarks {
    std::vector<std::unique_ptr<MarkStorage>> mBoxes;
    size_t mFilled = 0;

    MarkStorage& NextEmpty()
    {
        if (mFilled == mBoxes.size())
            mBoxes.push_back(std::make_unique<MarkStorage>());
        return *mBoxes[mFilled++];
    }
};

// Given back with the objects' kept storage, and never destroyed: a mark may be deleted at exit.
KeptMarks& Kept()
{
    static auto* kept = [] {
        objectstorage::AlsoReleaseKept(&TreadMark::ReleaseKeptStorage);
        return new KeptMarks();
    }();
    return *kept;
}

} // namespace

TreadMark::~TreadMark()
{
    // A mark that never took a point holds nothing worth keeping.
    if (mStrip.capacity() == 0)
        return;
    MarkStorage& box = Kept().NextEmpty();
    mLine.SwapPoints(box.mPoints);
    box.mPoints.ClearKeepingStorage();
    mStrip.swap(box.mStrip);
    box.mStrip.clear();
}

void TreadMark::ReleaseKeptStorage() noexcept
{
    KeptMarks& kept = Kept();
    std::vector<std::unique_ptr<MarkStorage>>().swap(kept.mBoxes);
    kept.mFilled = 0;
}

GameObject* TreadMark::Clone() const
{
    return new (std::nothrow) TreadMark(*this);
}

const char* TreadMark::SeasonTexture(int season)
{
    if (season == 2)
        return "tread-desert.bmp";
    if (season == 0)
        return "tread-summer.bmp";
    return "tread-winter.bmp";
}

void TreadMark::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    const TerrainEngine* terrain = GetBattle().Terrain();
    mMaterial = gRenderer.GetMaterial(SeasonTexture(terrain != nullptr ? terrain->GetSeason() : 0), true);
}

bool TreadMark::AddPoint(const Vector2& point)
{
    const int count = mLine.GetPointCount();
    // A zero-length segment has no direction: its strip vertices would not be numbers.
    if (count > 0 && (point - mLine.GetPoint(count - 1)).LengthSquared() < kMinStep * kMinStep)
        return false;
    if (count >= kMaxPoints)
        return false;
    if (count == 0) {
        // The storage of a mark that is gone, when one is kept; else the usual points' storage is
        // taken with the strip's, as it would be at the second point, so that a mark takes the
        // heap only in the frame it begins in.
        KeptMarks& kept = Kept();
        if (kept.mFilled > 0 && mStrip.capacity() == 0) {
            MarkStorage& box = *kept.mBoxes[--kept.mFilled];
            mLine.SwapPoints(box.mPoints);
            mStrip.swap(box.mStrip);
        } else {
            mLine.ReservePoints(kUsualPoints);
        }
        mLine.SetPointGrowth(kUsualPoints);
        mStrip.reserve(size_t(kUsualPoints) * 2);
    }
    mLine.AddPoint(point);
    mLine.ComputeBounds();
    mLine.ComputeLength();
    RebuildStrip();
    return true;
}

void TreadMark::RebuildStrip()
{
    const int n = mLine.GetPointCount();
    mStrip.clear();
    if (n < 2)
        return;
    const TerrainEngine* terrain = GetBattle().Terrain();
    auto centre = [&](int i) {
        const Vector2& p = mLine.GetPoint(i);
        return Vector3(p.x, p.y, GroundAt(terrain, p.x, p.y));
    };
    mStrip.resize(size_t(n) * 2);
    float along = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vector3 p = centre(i);
        const Vector3 d = i == 0 ? UnitVector(centre(1) - p) : UnitVector(p - centre(i - 1));
        Vector3 side = Normal(terrain, p).Cross(d);
        if (i > 0 && i < n - 1) {
            // Mitre a joint of about 67 to 120 degrees, as the road builder does.
            const Vector3 e = UnitVector(p - centre(i + 1));
            Vector3 b = (d + e) * 0.5f;
            if (b.LengthSquared() > kEpsilon)
                b = UnitVector(b);
            const float c = b.Dot(side);
            const float k = c != 0.0f ? 1.0f / c : 0.0f;
            if (std::fabs(k) > 1.2f && std::fabs(k) < 2.0f)
                side = b * k;
        }
        if (i > 0)
            along += std::sqrt((p - centre(i - 1)).LengthSquared());
        const Vector3 offset = side * kHalfWidth;
        Vertex& left = mStrip[size_t(i) * 2];
        Vertex& right = mStrip[size_t(i) * 2 + 1];
        left = Vertex();
        right = Vertex();
        left.SetPosition(p.x - offset.x, p.y - offset.y, GroundAt(terrain, p.x - offset.x, p.y - offset.y) + kLift);
        right.SetPosition(p.x + offset.x, p.y + offset.y, GroundAt(terrain, p.x + offset.x, p.y + offset.y) + kLift);
        left.SetUV(along, 1.0f);
        right.SetUV(along, 0.0f);
        left.diffuse = 0xFFFFFFFFu;
        right.diffuse = 0xFFFFFFFFu;
    }
}

bool TreadMark::IsInView(const TerrainEngine& terrain) const
{
    // The rectangle test takes the bounds at height 200: a camera below that height looking down
    // sees none of them near it. The cells the terrain draws this frame show the marks it shows.
    for (int i = 0; i < mLine.GetPointCount(); ++i)
        if (terrain.IsCellVisible(mLine.GetPoint(i)))
            return true;
    return terrain.IsRectVisible(mLine.GetMin(), mLine.GetMax());
}

void TreadMark::Draw(int pass)
{
    if ((pass & SpecialFX::kEffectPass) == 0 || mStrip.size() < 4)
        return;
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain != nullptr && !IsInView(*terrain))
        return;
    if (mMaterial == nullptr)
        ReadResources(nullptr);
    for (Vertex& vertex : mStrip)
        vertex.z = GroundAt(terrain, vertex.x, vertex.y) + kLift;
    SpecialFX::BeginEffectDraw(mMaterial);
    gRenderer.SetWorldMatrix(Matrix());
    if (gRenderer.SetMaterial(mMaterial)) {
        const HRESULT result =
            gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, mStrip.data(), DWORD(mStrip.size()), 0);
        if (result != 0) {
            gDebugLog << "TreadMark::Draw() -- bad draw value: " << int32_t(result) << '\n';
            gDebugLog.Flush();
        }
    }
    SpecialFX::EndEffectDraw();
}
