// Reads a legal-area set as a file gives it (regions, holes and corner graphs, not recomputed),
// then asks the queries and the path search for the points that follow it in the input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/Polygon.h"
#include "core/PathGraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ContainmentInfo info;
    if (!info.ReadBinary(in))
        return 0;

    // Pairs of start and goal: from the rest of the input, then around the first region.
    std::vector<Vector2> points;
    float x = 0.0f;
    float y = 0.0f;
    while (points.size() < 16 && BinaryStream::ReadFloat(in, x) && BinaryStream::ReadFloat(in, y))
        points.emplace_back(x, y);
    if (info.GetRegionCount() > 0 && info.GetRegion(0) < info.GetPolygonCount()) {
        const Polygon& region = info.GetPolygon(info.GetRegion(0));
        const Vector2 middle = (region.GetMin() + region.GetMax()) * 0.5f;
        points.push_back(region.GetMin() - Vector2(10.0f, 10.0f));
        points.push_back(middle);
        points.push_back(middle + Vector2(1.0f, 2.0f));
        points.push_back(region.GetMax() + Vector2(5.0f, -5.0f));
    }

    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const Vector2& start = points[k];
        const Vector2& goal = points[k + 1];
        int index = 0;
        int other = 0;
        Vector2 result;
        info.FindPolygon(start, index);
        info.FindNeighbourPolygon(start, index, other);
        info.MovePointInside(start, goal, index, result, 0.5f);
        info.StepAcrossPolygonEdge(start, goal, index, result, 0.5f);
        info.FindNearestEdgePoint(start, index, result, 0.5f);
        info.NearestPointOnPolygon(start, index, 0.5f, result);

        Polygon path;
        FindLegalAreaPath(info, start, goal, path);
        if (path.GetPointCount() < 2 || !(path.GetPoint(0) == start || start != start))
            __builtin_trap();
    }
    return 0;
}
