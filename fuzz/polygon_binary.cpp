// Feeds bytes to the binary Polygon reader; whatever it accepts must write and read back alike.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "core/Polygon.h"

// An accepted polygon goes through the geometry queries, whose results are dropped, then through a
// write and a second read; a failed read or a different point count traps, while the coordinates
// are not compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Polygon polygon;
    if (!polygon.ReadBinary(in))
        return 0;

    polygon.ContainsPoint(Vector2(1.0f, 1.0f));
    float t = 0.0f;
    int edge = 0;
    Vector2 point;
    polygon.IntersectSegment(Vector2(-1.0f, -1.0f), Vector2(100.0f, 50.0f), t, edge, point);
    // A polygon of zero or one point skips the offset vertex.
    if (polygon.GetPointCount() > 1)
        polygon.GetOffsetVertex(0, 1.0f, point);

    std::ostringstream out;
    polygon.WriteBinary(out);
    std::istringstream again(out.str());
    Polygon copy;
    if (!copy.ReadBinary(again) || copy.GetPointCount() != polygon.GetPointCount())
        __builtin_trap();
    return 0;
}
