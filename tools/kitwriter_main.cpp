// KitWriter: writes the fixture vehicle kits and their index, or a kit file cut short.
//   KitWriter vehicle <folder> [cuts]   Models\vehicle.kit, Models\vehicle_dead.kit, vehicle.txt
//   KitWriter cut <in.kit> <out.kit> <bytes>
//   KitWriter body <out> <version>      a version byte, then the vehicle hull's mesh body and points
//   KitWriter plate <out.kit>           a kit of one triangle
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/EscapedText.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: KitWriter vehicle <folder> [cuts]\n       KitWriter cut <in.kit> <out.kit> <bytes>\n"
                         "       KitWriter body <out> <version>\n       KitWriter plate <out.kit>\n");
    return 2;
}

// Accepts text only if strtol consumes all of it and the number lies in 0..max. Empty text fails
// because end stays at its start, and "12x" fails on the leftover x. A number too large for long
// saturates and so exceeds the limits used here. The value is written even when the result is
// false, so use it only after true.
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
    // A folder that already exists is no error here, so the command can be run again over its own
    // output.
    std::filesystem::create_directories(root / "Models", error);
    if (error) {
        std::fprintf(stderr, "KitWriter: cannot make %s\n", platform::Escaped((root / "Models").string()).c_str());
        return 1;
    }
    using namespace kitwriter;
    // The second kit is built and written only if the first was written, and the index comes last,
    // so a failure here leaves no new index.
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

// Copies at most the given number of bytes and never pads: of a 100-byte file, 40 keeps the first
// 40 bytes and 500 keeps all 100.
int Cut(const char* in, const char* out, long bytes)
{
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "KitWriter: cannot read %s\n", platform::Escaped(in).c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (size_t(bytes) < data.size())
        data.resize(size_t(bytes));
    return kitwriter::WriteFile(out, data) ? 0 : 1;
}

// Version 0 takes its hull from the kit that WriteVehicle stores as vehicle_dead.kit, the other
// versions from the one stored as vehicle.kit. Only the first mesh is used.
int WriteBody(const char* out, long version)
{
    kitwriter::Kit kit = kitwriter::VehicleKit(version == 0);
    kitwriter::Mesh hull = kit.meshes[0];
    // The version goes both into the mesh, before its body is written, and into the leading byte,
    // so the two agree. ParseCount has limited it to 0..2, which fits the byte.
    hull.version = uint32_t(version);
    std::vector<uint8_t> bytes{uint8_t(version)};
    const std::vector<uint8_t> body = kitwriter::WriteMeshBody(hull);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return kitwriter::WriteFile(out, bytes) ? 0 : 1;
}

int WritePlate(const char* out)
{
    kitwriter::Kit kit;
    kit.materials.push_back(kitwriter::Material{});
    kitwriter::Mesh plate;
    plate.name = "Plate";
    plate.positions = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
    // One record for each of the three positions; these records, the face and the material keep
    // their default values.
    plate.records.resize(3);
    plate.faces.push_back(kitwriter::Face{});
    plate.points.push_back(kitwriter::Point{0, "Centre", {0, 0, 0}, kitwriter::kIdentity});
    kit.meshes.push_back(plate);
    kit.hierarchy = {{"Plate", "*"}};
    return kitwriter::WriteFile(out, kitwriter::Write(kit)) ? 0 : 1;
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
        // Without a count the kits are built with one cut; a given count may be 0 to 64.
        return WriteVehicle(argv[2], argc == 4 ? int(value) : 1);
    }
    // A bad number makes this condition false, and control falls through the remaining commands to
    // the usage text.
    if (command == "cut" && argc == 5 && ParseCount(argv[4], 1L << 30, value))
        return Cut(argv[2], argv[3], value);
    if (command == "body" && argc == 4 && ParseCount(argv[3], 2, value))
        return WriteBody(argv[2], value);
    if (command == "plate" && argc == 3)
        return WritePlate(argv[2]);
    return Usage();
}
