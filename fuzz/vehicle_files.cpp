// The force configuration screen's vehicle files: any bytes as a resource file (the "model" search,
// its line and the kit path made from it) and as a description file.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "core/FileName.h"
#include "fuzz/Check.h"
#include "screens/VehicleFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::istringstream resource(bytes);
    vehiclefiles::ModelLine line;
    if (vehiclefiles::FindModelLine(resource, line)) {
        const size_t length = std::strlen(line.mName.GetText());
        Check(length > 0 && length <= vehiclefiles::kMaxModelName);
        const String kit = vehiclefiles::KitPathFromModelName(line.mName);
        if (kit.Length() > 0) {
            Check(std::strncmp(kit.GetText(), "Models\\", 7) == 0);
            Check(FileName::IsBareFileName(kit.GetText() + 7));
        }
    }
    // The same bytes as a name straight away: the rewrite must stay inside the text.
    if (size <= vehiclefiles::kMaxModelName)
        vehiclefiles::KitPathFromModelName(String(std::string(bytes.c_str()).c_str()));

    std::istringstream description(bytes);
    String text("unchanged");
    if (!vehiclefiles::ReadDescription(description, text))
        Check(text == "unchanged");
    return 0;
}
