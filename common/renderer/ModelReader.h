// Readers of the binary model format (".KIT"): chunk headers, materials, mesh bodies, the part
// hierarchy and named points.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

#include "core/DynamicArray.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector3.h"

class Material;
class Mesh;

// Little-endian fields of one model file, with the bytes still left counted: a count that asks
// for more records than could fit, or a read past the end, fails the input for good (logged once).
class ModelInput {
public:
    // Longest String accepted.
    static constexpr uint32_t kMaxTextLength = 1u << 16;

    ModelInput(std::istream& in, const char* name);

    bool U32(uint32_t& value);
    bool I32(int32_t& value);
    bool F32(float& value);
    bool U8(uint8_t& value);
    bool U16(uint16_t& value);
    // u32 byte count n, then n bytes holding the text and its NUL; n = 0 is the empty text.
    bool Text(String& text);
    bool Vec3(Vector3& value);
    bool Mat(Matrix& value);
    bool Skip(uint64_t bytes);
    // True when count records of at least recordSize bytes each fit in what is left; otherwise
    // the input fails with what as the reason.
    bool Fits(uint64_t count, uint64_t recordSize, const char* what);

    uint64_t GetBytesLeft() const { return mLeft; }
    bool Failed() const { return mFailed; }
    void Fail(const char* reason);
    const String& GetName() const { return mName; }

private:
    bool Bytes(unsigned char* out, size_t count);

    std::istream& mIn;
    String mName;
    uint64_t mLeft = 0;
    bool mFailed = false;
};

// A named point that comes with a mesh: a muzzle, a dirt point, where a sub-part sits.
struct ModelPoint {
    String name;
    Vector3 position;
    Matrix orientation;
    String meshName;
};

class ModelReader {
public:
    // Chunk kinds.
    static constexpr uint32_t kMaterialChunk = 2;
    static constexpr uint32_t kMeshListChunk = 7;
    static constexpr uint32_t kModelChunk = 8;
    static constexpr uint32_t kHierarchyChunk = 27;

    ModelReader() = default;
    virtual ~ModelReader() = default;

    // Reads one String: true when it holds "BeginModel".
    virtual bool TestHeader(ModelInput& in);
    // The chunk's value when it is of that kind, else 0.
    uint32_t ReadModelChunk(ModelInput& in);
    uint32_t ReadMeshListChunk(ModelInput& in);
    // The material list; false when it ended early (the materials read so far stay).
    bool ReadMaterials(ModelInput& in);
    // One material record; null when it cannot be had.
    Material* ReadMaterial(ModelInput& in);
    bool ReadChunkHeader(ModelInput& in, uint32_t& value, uint32_t& kind, String& name, uint32_t& version);
    bool ReadCount(ModelInput& in, uint32_t& count) { return in.U32(count); }
    // The mesh body of that version into an empty mesh; false for a broken body (an index past
    // its count, a count past the bytes left, a short read).
    bool ReadMesh(ModelInput& in, Mesh& mesh, uint32_t version);

    const DynamicArray<Material*>& GetMaterials() const { return mMaterials; }
    // Set when a material named a file outside the data tree: the file must be refused.
    bool WasRefused() const { return mRefused; }

protected:
    DynamicArray<Material*> mMaterials;
    bool mRefused = false;
};

// Adds the strict ".KIT" header, the hierarchy and the named points.
class KitReader : public ModelReader {
public:
    // "KT", format version 1.0, "BeginModel".
    bool TestHeader(ModelInput& in) override;
    // The hierarchy chunk's value when its kind is 27, else 0.
    uint32_t ReadHierarchyChunk(ModelInput& in);
    // Part name to parent name ("*" for a root); a later entry for a name replaces an earlier one.
    bool ReadHierarchy(ModelInput& in, std::map<String, String>& parents);
    bool ReadPoints(ModelInput& in, std::vector<ModelPoint>& points, const String& meshName);
};
