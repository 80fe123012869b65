// Feeds bytes to the vehicle controller's records, binary or text by the first byte: what a reader
// accepts must write, read and write back to the same bytes, and its waypoint must lie on its path.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "units/VehicleController.h"

namespace {

std::string WriteController(const VehicleController& controller, bool binary)
{
    std::ostringstream out;
    if (binary)
        controller.WriteBinary(out);
    else
        controller.WriteText(out);
    return out.str();
}

bool ReadController(VehicleController& controller, const std::string& bytes, bool binary)
{
    std::istringstream in(bytes);
    return binary ? controller.ReadBinary(in) : controller.ReadText(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size < 1)
        return 0;
    const bool binary = (data[0] & 1) != 0;
    VehicleController controller(kNoObjectId, 0.0f);
    if (!ReadController(controller, std::string(reinterpret_cast<const char*>(data + 1), size - 1), binary))
        return 0;
    const int32_t waypoint = controller.mWaypointIndex;
    if (waypoint != 0 && (waypoint < 1 || waypoint >= controller.mPath.GetPointCount()))
        __builtin_trap();
    const std::string written = WriteController(controller, binary);
    VehicleController copy(kNoObjectId, 0.0f);
    if (!ReadController(copy, written, binary) || WriteController(copy, binary) != written)
        __builtin_trap();
    return 0;
}
