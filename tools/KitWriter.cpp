// The kit file layout, field by field, little-endian.
#include "tools/KitWriter.h"

#include <bit>
#include <fstream>

namespace kitwriter {

namespace {

// Serialises a kit by appending its fields to one growing byte buffer, so the order of the calls
// is the file layout and moving one shifts everything after it. Lists are written as a count
// followed by their elements, without separators. An override of zero or more replaces only the
// written count: 12 faces with an override of 99 still write 12 faces. Mesh bodies go through one
// function, whether inside a whole kit or alone.
uint32_t Count(size_t actual, CountOverride written)
{
    return written >= 0 ? uint32_t(written) : uint32_t(actual);
}

class Out {
public:
    void U32(uint32_t value)
    {
        // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            mBytes.push_back(uint8_t(value >> shift));
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void U8(uint8_t value) { mBytes.push_back(value); }
    void String(const Text& text)
    {
        // The count covers the terminator and padding as well as the characters: "Hull" terminated
        // with padding 3 writes 8, then four letters and four zeros. Without a terminator the
        // padding is ignored and the count is 4.
        const uint32_t count = uint32_t(text.text.size()) + (text.terminated ? 1 + text.padding : 0);
        U32(count);
        mBytes.insert(mBytes.end(), text.text.begin(), text.text.end());
        if (text.terminated)
            mBytes.insert(mBytes.end(), size_t(1 + text.padding), uint8_t(0));
    }
    void Vector(const Vec3& v)
    {
        for (float f : v)
            F32(f);
    }
    void Chunk(const ChunkHeader& header)
    {
        U32(header.value);
        U32(header.kind);
        // The word "Version" stands where the name would otherwise come, pushing the name behind
        // the number. versionForm forces this longer form even for version 0.
        if (header.version > 0 || header.versionForm) {
            String("Version");
            U32(header.version);
        }
        String(header.name);
    }

    std::vector<uint8_t> mBytes;
};

void WriteMaterial(Out& out, const Material& material)
{
    out.Chunk(ChunkHeader{1, material.chunkKind, material.name});
    out.String(material.name);
    out.F32(material.opacity);
    out.F32(material.illumination);
    out.U32(material.reserved);
    for (const auto* triple : {&material.ambient, &material.diffuse, &material.specular})
        for (uint32_t channel : *triple)
            out.U32(channel);
    out.F32(material.power);
    out.U8(material.twoSided);
}

void WriteBody(Out& out, const Mesh& mesh);

void WriteMesh(Out& out, const Mesh& mesh)
{
    out.Chunk(ChunkHeader{mesh.chunkValue, mesh.chunkKind, mesh.name, mesh.version});
    WriteBody(out, mesh);
}

// The version changes the layout but is not written here, so whoever reads a body alone must know
// it. Version 0 has the groups' ignoredList but no leading pair, version 1 the pair but no list,
// and higher versions have both.
void WriteBody(Out& out, const Mesh& mesh)
{
    if (mesh.version > 0) {
        out.U32(mesh.leading[0]);
        out.U32(mesh.leading[1]);
    }
    out.U32(Count(mesh.positions.size(), mesh.positionCount));
    for (const Vec3& p : mesh.positions)
        out.Vector(p);
    out.U32(Count(mesh.records.size(), mesh.recordCount));
    for (const Record& r : mesh.records) {
        out.Vector(r.normal);
        out.Vector(r.uvw);
        for (int32_t c : r.rgb)
            out.I32(c);
    }
    out.U32(Count(mesh.faces.size(), mesh.faceCount));
    for (const Face& f : mesh.faces) {
        for (uint32_t p : f.positions)
            out.U32(p);
        for (uint32_t r : f.records)
            out.U32(r);
        out.Vector(f.normal);
        out.U32(f.value);
        out.I32(f.material);
    }
    out.U32(Count(mesh.groups.size(), mesh.groupCount));
    for (const Group& g : mesh.groups) {
        out.U32(g.ignored);
        out.String(g.name);
        if (mesh.version != 1) {
            out.U32(uint32_t(g.ignoredList.size()));
            for (uint32_t v : g.ignoredList)
                out.U32(v);
        }
        out.U32(uint32_t(g.indices.size()));
        for (uint32_t i : g.indices)
            out.U32(i);
        out.U32(g.value);
        out.String(g.trailing);
        out.U32(g.trailingValue);
    }
    out.U32(Count(mesh.points.size(), mesh.pointCount));
    for (const Point& p : mesh.points) {
        out.U32(p.ignored);
        out.String(p.name);
        out.Vector(p.position);
        for (float f : p.orientation)
            out.F32(f);
    }
}

} // namespace

std::vector<uint8_t> Write(const Kit& kit)
{
    Out out;
    out.String(kit.tag);
    out.F32(kit.formatVersion);
    out.String(kit.begin);
    out.Chunk(kit.model);
    out.U32(Count(kit.materials.size(), kit.materialCount));
    for (const Material& material : kit.materials)
        WriteMaterial(out, material);
    // Written by hand in the order Chunk uses, but without the "Version" form.
    out.U32(kit.hierarchyValue);
    out.U32(kit.hierarchyKind);
    out.String(kit.hierarchyName);
    out.U32(Count(kit.hierarchy.size(), kit.hierarchyCount));
    for (const auto& [part, parent] : kit.hierarchy) {
        out.String(part);
        out.String(parent);
    }
    out.Chunk(kit.meshList);
    out.U32(Count(kit.meshes.size(), kit.meshCount));
    for (const Mesh& mesh : kit.meshes)
        WriteMesh(out, mesh);
    return out.mBytes;
}

std::vector<uint8_t> WriteMeshBody(const Mesh& mesh)
{
    Out out;
    WriteBody(out, mesh);
    return out.mBytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps bytes of value 10 from being expanded to line ends on Windows. If the file
    // cannot be opened, the stream is already failed, the write does nothing and the result is
    // false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

std::string WriteIndex(const std::vector<IndexLine>& lines, const std::string& before)
{
    // No separator is added after this text, so it must end with its own line break or the first
    // model line joins its last line.
    std::string text = before;
    for (const IndexLine& line : lines)
        text += "model " + std::to_string(line.lod) + " " + std::to_string(line.damage) + " " + line.file + "\r\n";
    return text;
}

} // namespace kitwriter
