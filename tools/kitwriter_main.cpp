// KitWriter: writes the fixture vehicle kits and their index, or a kit file cut short.
//   KitWriter vehicle <folder> [cuts]   Models\vehicle.kit, Models\vehicle_dead.kit, vehicle.txt
//   KitWriter cut <in.kit> <out.kit> <bytes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: KitWriter vehicle <folder> [cuts]\n       KitWriter cut <in.kit> <out.kit> <bytes>\n");
    return 2;
}

bool ParseCount(const char* text, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= max;
}

int WriteVehicle(const std::string& folder, int cuts)
{
    const std::filesystem::path root(folder);
    std::error_code error;
    std::filesystem::create_directories(root / "Models", error);
    if (error) {
        std::fprintf(stderr, "KitWriter: cannot make %s\n", (root / "Models").string().c_str());
        return 1;
    }
    using namespace kitwriter;
    if (!WriteFile((root / "Models" / "vehicle.kit").string(), Write(VehicleKit(false, cuts))) ||
        !WriteFile((root / "Models" / "vehicle_dead.kit").string(), Write(VehicleKit(true, cuts)))) {
        std::fprintf(stderr, "KitWriter: cannot write the kit files\n");
        return 1;
    }
    const std::string index = VehicleIndex("vehicle.kit", "vehicle_dead.kit");
    std::ofstream out(root / "vehicle.txt", std::ios::binary | std::ios::trunc);
    out << index;
    return out ? 0 : 1;
}

int Cut(const char* in, const char* out, long bytes)
{
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "KitWriter: cannot read %s\n", in);
        return 1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (size_t(bytes) < data.size())
        data.resize(size_t(bytes));
    return kitwriter::WriteFile(out, data) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    long value = 0;
    if (command == "vehicle" && (argc == 3 || argc == 4)) {
        if (argc == 4 && !ParseCount(argv[3], 64, value))
            return Usage();
        return WriteVehicle(argv[2], argc == 4 ? int(value) : 1);
    }
    if (command == "cut" && argc == 5 && ParseCount(argv[4], 1L << 30, value))
        return Cut(argv[2], argv[3], value);
    return Usage();
}
