// Feeds bytes to the binary ContainmentInfo reader, then computes small accepted sets.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ContainmentInfo info;
    if (!info.ReadBinary(in))
        return 0;

    std::ostringstream out;
    info.WriteBinary(out);
    std::istringstream again(out.str());
    ContainmentInfo copy;
    if (!copy.ReadBinary(again) || copy.GetPolygonCount() != info.GetPolygonCount())
        __builtin_trap();

    // The queries must hold on whatever the reader accepted, before and after computing.
    int points = 0;
    for (int i = 0; i < info.GetPolygonCount(); ++i)
        points += info.GetPolygon(i).GetPointCount();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < info.GetPolygonCount(); ++i) {
            int polygon = 0;
            int edge = 0;
            Vector2 point;
            info.IntersectSegment(i, Vector2(0.0f, 0.0f), Vector2(64.0f, 32.0f), polygon, edge, point);
            info.IsSegmentClear(i, Vector2(1.0f, 1.0f), Vector2(-20.0f, 40.0f));
            info.VertexCount(i);
            info.FindNeighbourPolygon(Vector2(2.0f, 2.0f), i, polygon);
        }
        int index = 0;
        info.FindPolygon(Vector2(2.0f, 2.0f), index);
        // Computing is quadratic in the points; keep the fuzzer fast.
        if (pass == 0 && (info.GetPolygonCount() > 16 || points > 256 || !info.Compute()))
            break;
    }
    return 0;
}
