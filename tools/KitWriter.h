// Writes model kit files (".KIT") and kit indexes, well formed or broken on purpose, for the tests
// and the demo data set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kitwriter {

// A text field: u32 byte count n, then the text, its NUL and `padding` more NULs. Without its
// terminator the n bytes hold the text alone (a broken field).
struct Text {
    std::string text;
    uint32_t padding = 0;
    bool terminated = true;

    Text() = default;
    Text(const char* value) : text(value) {}
    Text(std::string value) : text(std::move(value)) {}
};

using Vec3 = std::array<float, 3>;
// Rotation rows then translation, as the engine's 3x4 matrix keeps them.
using Mat = std::array<float, 12>;
constexpr Mat kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Before each material and mesh. A version above 0 is written in the "Version" form.
struct ChunkHeader {
    uint32_t value = 1;
    uint32_t kind = 0;
    Text name;
    uint32_t version = 0;
    bool versionForm = false; // write the "Version" form even for version 0
};

struct Material {
    Text name = "none";
    float opacity = 1.0f;
    float illumination = 0.0f;
    uint32_t reserved = 0;
    std::array<uint32_t, 3> ambient{0, 0, 0};
    std::array<uint32_t, 3> diffuse{200, 200, 200};
    std::array<uint32_t, 3> specular{0, 0, 0};
    float power = 0.0f;
    uint8_t twoSided = 0;
    uint32_t chunkKind = 2;
};

struct Record {
    Vec3 normal{0, 0, 1};
    Vec3 uvw{0, 0, 0};
    std::array<int32_t, 3> rgb{255, 255, 255};
};

// A face of a solid has its corners in OutwardFace's order.
struct Face {
    std::array<uint32_t, 3> positions{0, 1, 2};
    std::array<uint32_t, 3> records{0, 1, 2};
    Vec3 normal{0, 0, 1};
    uint32_t value = 0;
    int32_t material = 0;
};

struct Group {
    uint32_t ignored = 0;
    Text name = "group";
    std::vector<uint32_t> ignoredList; // written for every version but 1
    std::vector<uint32_t> indices;
    uint32_t value = 0;
    Text trailing = "";
    uint32_t trailingValue = 0;
};

struct Point {
    uint32_t ignored = 0;
    Text name;
    Vec3 position{0, 0, 0};
    Mat orientation = kIdentity;
};

// The corners of a face given counter-clockwise seen from outside (its normal by the right-hand
// rule points out of the solid) in the order the renderer draws it from outside: it draws the
// faces whose corners turn clockwise as the camera sees them and, in its usual cull state, drops
// the others, so a solid shows its near faces.
inline std::array<uint32_t, 3> OutwardFace(uint32_t a, uint32_t b, uint32_t c)
{
    return {a, c, b};
}

// A count written in place of the true one when not negative (a broken file).
using CountOverride = int64_t;

struct Mesh {
    Text name;
    uint32_t version = 0;
    uint32_t chunkValue = 1;
    uint32_t chunkKind = 0;
    std::array<uint32_t, 2> leading{0, 0}; // version above 0 only
    std::vector<Vec3> positions;
    std::vector<Record> records;
    std::vector<Face> faces;
    std::vector<Group> groups;
    std::vector<Point> points;
    CountOverride positionCount = -1;
    CountOverride recordCount = -1;
    CountOverride faceCount = -1;
    CountOverride groupCount = -1;
    CountOverride pointCount = -1;
};

struct Kit {
    Text tag = "KT";
    float formatVersion = 1.0f;
    Text begin = "BeginModel";
    ChunkHeader model{1, 8, "Model"};
    std::vector<Material> materials;
    uint32_t hierarchyValue = 1;
    uint32_t hierarchyKind = 27;
    Text hierarchyName = "Hierarchy";
    // Part name and parent name ("*" for a root).
    std::vector<std::pair<Text, Text>> hierarchy;
    ChunkHeader meshList{1, 7, "Meshes"};
    std::vector<Mesh> meshes;
    CountOverride materialCount = -1;
    CountOverride hierarchyCount = -1;
    CountOverride meshCount = -1;
};

// The whole file.
std::vector<uint8_t> Write(const Kit& kit);
// One mesh's body and point list as they follow its chunk header (version from the mesh).
std::vector<uint8_t> WriteMeshBody(const Mesh& mesh);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A kit index line: "model <lod> <damage> <file>".
struct IndexLine {
    long lod = 0;
    long damage = 0;
    std::string file;
};
std::string WriteIndex(const std::vector<IndexLine>& lines, const std::string& before = "");

} // namespace kitwriter
