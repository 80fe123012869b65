// Feeds bytes to the platoon controller's records, binary or text by the first byte: what a
// reader accepts must write, read and write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "units/PlatoonController.h"

namespace {

std::string WriteOrders(const PlatoonController& controller, bool binary)
{
    std::ostringstream out;
    if (binary)
        PlatoonController::WriteBinary(out, controller);
    else
        PlatoonController::WriteText(out, controller);
    return out.str();
}

bool ReadOrders(PlatoonController& controller, const std::string& bytes, bool binary)
{
    std::istringstream in(bytes);
    return binary ? PlatoonController::ReadBinary(in, controller) : PlatoonController::ReadText(in, controller);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size < 1)
        return 0;
    const bool binary = (data[0] & 1) != 0;
    PlatoonController controller;
    if (!ReadOrders(controller, std::string(reinterpret_cast<const char*>(data + 1), size - 1), binary))
        return 0;
    const std::string written = WriteOrders(controller, binary);
    PlatoonController copy;
    if (!ReadOrders(copy, written, binary) || WriteOrders(copy, binary) != written)
        __builtin_trap();
    controller.StopAndClear();
    return 0;
}
