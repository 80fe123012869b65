/*
 * Grows a wood from a map record, draws it and closes its area to path planning. LoadFromKAZ turns
 * the record into an outline in cell units, and PlaceTrees fills it with trees in world units
 * whose height is still a placeholder. ReadResources comes next: it picks the model kits, sets the
 * heights from the terrain and enters the outline once into the land and air containment. Draw
 * gives each tree its kit by replaying a seeded random sequence, so mTrees must keep its order
 * between draws.
 */
#include "mapobjects/Forest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <istream>
#include <limits>
#include <numeric>
#include <string>

#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/Random.h"
#include "core/ScanEdgeTable.h"
#include "mapobjects/Structure.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

// A tree on a lake bed stands this far under the water surface, then sinks its roots.
constexpr float kLakeBedDepth = 2.5f;
constexpr float kRootDepth = 1.0f;
constexpr float kAbsent = -1.0f;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Clamped as floats first, so that no huge value reaches the integer conversion.
int64_t ClampCell(float value, float low, float high)
{
    return int64_t(std::clamp(value, low, high));
}

} // namespace

// mOutlineEntered is not copied, so a clone enters its own outline into the containment sets.
Forest::Forest(const Forest& other)
    : VisibleObject(other), mOutline(other.mOutline), mKinds(other.mKinds), mKindCount(other.mKindCount)
{
}

bool Forest::LoadFromKAZ(std::istream& in)
{
    if (!VisibleObject::LoadFromKAZ(in))
        return false;
    float pairs[5][2];
    for (auto& pair : pairs)
        if (!ObjectRecord::ReadFloat(in, pair[0]) || !ObjectRecord::ReadFloat(in, pair[1]))
            return false;
    bool finite = std::isfinite(mPosition.x) && std::isfinite(mPosition.y);
    for (const auto& pair : pairs)
        finite = finite && std::isfinite(pair[0]) && std::isfinite(pair[1]);
    // The outline and trees are touched only below this point, so a refused record leaves them as
    // they were.
    if (!finite) {
        gDebugLog << "Forest::LoadFromKAZ() -- coordinate out of range" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const float extent = float(WorldExtent);
    mOutline.Clear();
    // y is turned over and both axes become cells: with an extent of 16384, a position of (500,
    // 15384) gives (10, 20).
    mOutline.AddPoint(Vector2(mPosition.x / kCellSize, (extent - mPosition.y) / kCellSize));
    for (const auto& pair : pairs)
        if (pair[0] != kAbsent && pair[1] != kAbsent)
            mOutline.AddPoint(Vector2(pair[0] / kCellSize, (extent - pair[1]) / kCellSize));
    mOutline.ComputeBounds();
    PlaceTrees();
    return true;
}

// A scanline fill: vertices are taken in order of y, the edges crossing the current row are kept
// in a table, and trees go between pairs of edges.
void Forest::PlaceTrees()
{
    mTrees.clear();
    const int n = mOutline.GetPointCount();
    if (n == 0)
        return;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return mOutline.GetPoint(a).y < mOutline.GetPoint(b).y; });
    LaggedFibonacciRandom random(kSeed);

    const float lastCell = float(WorldExtent) / kCellSize;
    const float ymin = mOutline.GetPoint(order.front()).y;
    const float ymax = mOutline.GetPoint(order.back()).y;
    // Rows outside the map are never scanned: a huge outline costs no more than the map.
    const int64_t r0 = ClampCell(std::ceil(ymin - 0.5f), -1.0f, lastCell + 1.0f);
    // With ymin 2.2 and ymax 9.8, r0 is 2 and r1 is 9, and trees stand on rows 3 to 8, strictly
    // between them. The limits reach past the map, so an outline beginning well off it still fills
    // row 0.
    const int64_t r1 = ClampCell(std::trunc(ymax - 0.5f), -1.0f, lastCell + 1.0f);
    const int64_t firstRow = std::max<int64_t>(r0, 0);
    const int64_t lastRow = std::min<int64_t>(r1, int64_t(lastCell));

    ScanEdgeTable edges(n);
    int next = 0;
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        const float top = float(r) + 0.5f;
        const float bottom = float(r) - 0.5f;
        // next is never reset, so no vertex is handled twice; the first row also takes the
        // vertices below the map.
        for (; next < n && mOutline.GetPoint(order[size_t(next)]).y <= top; ++next) {
            const int v = order[size_t(next)];
            const int neighbours[2] = {(v + n - 1) % n, (v + 1) % n};
            for (int nb : neighbours) {
                // An edge is known by the index of its first vertex in outline order.
                const int id = nb == (v + 1) % n ? v : nb;
                // An edge enters the table at its lower vertex and leaves at its upper one, under
                // the same id from both ends. A neighbour between bottom and top needs neither, as
                // that edge ends within this row.
                const float y = mOutline.GetPoint(nb).y;
                if (y > top)
                    edges.Add(mOutline.GetPoint(v), mOutline.GetPoint(nb), id, int(r));
                else if (y <= bottom)
                    edges.Remove(id);
            }
        }
        edges.SortByX();
        // Sorted by x, the crossings alternate between entering and leaving the outline, so edges
        // 0 and 1 bound one span, 2 and 3 the next.
        for (int e = 0; e + 1 < edges.GetCount(); e += 2) {
            ScanEdge& left = edges.GetEdge(e);
            ScanEdge& right = edges.GetEdge(e + 1);
            if (r0 < r && r < r1) {
                // Keeps clear of both edges: crossings at 3.2 and 9.7 give columns 4 to 8.
                const int64_t c0 = ClampCell(std::ceil(left.x - 0.5f) + 1.0f, -1.0f, lastCell + 1.0f);
                const int64_t c1 = ClampCell(std::floor(right.x - 0.5f) - 1.0f, -1.0f, lastCell + 1.0f);
                for (int64_t c = std::max<int64_t>(c0, 0); c <= std::min<int64_t>(c1, int64_t(lastCell)); ++c) {
                    // y first: the order of the draws fixes each forest's offsets.
                    const float y = float(r) * kCellSize + random.Around(0.0f, kJitter);
                    const float x = float(c) * kCellSize + random.Around(0.0f, kJitter);
                    mTrees.emplace_back(x, y, 1.0f);
                }
            }
            // Done on the rows without trees as well, or the crossings would be out of step on the
            // next row.
            left.x += left.dxdy;
            right.x += right.dxdy;
        }
    }
}

void Forest::ReadTreeKinds(std::istream& in)
{
    ModelKitManager* kits = GameModelKits();
    std::string word;
    while (in >> std::setw(kMaxWord) >> word) {
        if (Lower(word) != "tree")
            continue;
        int index = -1;
        std::string name;
        if (!(in >> index))
            return;
        const bool named = bool(in >> std::setw(kMaxWord) >> name);
        // The rest of the line is skipped, so that a "tree" in it is not taken for a new entry.
        if (index < 0 || index >= kMaxKinds) {
            if (named)
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (!named)
            return;
        const std::string path = "Models\\" + Lower(name);
        ModelKit* kit = nullptr;
        if (!FileName::IsDataTreeName(path.c_str())) {
            gDebugLog << "Forest::ReadResources() -- refused kit name \"" << LogEscapedPath(path) << "\"" << '\n';
            gDebugLog.Flush();
        } else if (kits != nullptr) {
            kit = kits->GetKit(path.c_str());
        }
        // A refused name empties the slot. The count never falls and follows the highest index:
        // kind 2 alone makes it 3, and trees that draw the empty kinds 0 or 1 are not shown.
        mKinds[size_t(index)] = kit;
        if (kit != nullptr && mKindCount < index + 1)
            mKindCount = index + 1;
    }
}

void Forest::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    if (file != nullptr) {
        ReadTreeKinds(*file);
        // Reading the kinds to the end leaves failbit set, under which seekg would not move.
        file->clear();
        file->seekg(0);
    }
    TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return;
    const float floor = terrain->GetWaterLevel() - kLakeBedDepth;
    for (Vector3& tree : mTrees) {
        // Taken from the terrain on each call, so reloads do not sink the trees further. At water
        // level 10 a bed at 2 is raised to 7.5, and the tree stands at 6.5.
        float z = terrain->GetSurfaceHeightAt(Vector2(tree.x, tree.y));
        if (z < floor)
            z = floor;
        tree.z = z - kRootDepth;
    }
    if (mOutlineEntered)
        return;
    mOutlineEntered = true;
    const Polygon outline = WorldOutline();
    // A ring of fewer than three corners is no area: it must not reach the planner.
    int corners = 0;
    // The loop stops before the closing point and counts a repeated corner once: A, B, A and the
    // closing point make two corners, too few.
    for (int i = 0; i + 1 < outline.GetPointCount(); ++i) {
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = outline.GetPoint(j).x == outline.GetPoint(i).x && outline.GetPoint(j).y == outline.GetPoint(i).y;
        corners += seen ? 0 : 1;
    }
    if (corners < 3)
        return;
    Structure::AddObstacle(terrain->GetLandContainment(), outline);
    Structure::AddObstacle(terrain->GetAirContainment(), outline);
}

Polygon Forest::WorldOutline() const
{
    Polygon outline;
    const int n = mOutline.GetPointCount();
    // Corners A, B, C are added as C, B, A, then C again to close the ring. Recompute comes last
    // because the derived data must match the final points.
    for (int i = n - 1; i >= 0; --i)
        outline.AddPoint(mOutline.GetPoint(i) * kCellSize);
    if (n > 0)
        outline.AddPoint(mOutline.GetPoint(n - 1) * kCellSize);
    outline.RemoveDuplicatePoints();
    outline.EnsureWinding();
    outline.Recompute();
    return outline;
}

void Forest::Draw(int pass)
{
    if ((pass & 1) != 0)
        return;
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return;
    const Vector2& low = mOutline.GetMin();
    const Vector2& high = mOutline.GetMax();
    // The margin is a tenth of the coordinate itself: 1000 to 2000 is tested as 900 to 2200.
    if (!terrain->IsRectVisible(Vector2(low.x * kCellSize * 0.9f, low.y * kCellSize * 0.9f),
                                Vector2(high.x * kCellSize * 1.1f, high.y * kCellSize * 1.1f)))
        return;
    // The camera's look axis, flattened; straight down keeps the last turn.
    const Matrix& camera = gRenderer.mCameraToWorld;
    const Vector3 ahead(camera.m[6], camera.m[7], 0.0f);
    if (ahead.LengthSquared() > 1e-12f && std::isfinite(ahead.LengthSquared())) {
        mTreeRotation = Quat::FromTwoVectors(Vector3(0.0f, 1.0f, 0.0f), ahead);
        mTreeRotation.Normalize();
    }
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetDitherEnable(1);
    // The kinds' own sequence, restarted each draw: drawing never takes the simulation's numbers.
    LaggedFibonacciRandom random(kSeed);
    for (size_t i = mTrees.size(); i-- > 0;) {
        // Drawn for every tree, seen or not, so that each keeps its kind.
        const int kind = mKindCount > 0 ? random.RangeInt(0, mKindCount - 1) : -1;
        ModelKit* kit = GetKind(kind);
        if (kit == nullptr || !terrain->IsCellVisible(Vector2(mTrees[i].x, mTrees[i].y)))
            continue;
        kit->Draw(mTrees[i], mTreeRotation, mScale, 0, 0, uint32_t(pass));
    }
    states.SetDitherEnable(0);
}
