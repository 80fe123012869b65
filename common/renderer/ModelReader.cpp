// The binary model format, field by field, every count checked against the bytes left.
#include "common/renderer/ModelReader.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FileName.h"

namespace {

// Smallest size of each record, so that a count can be checked before anything is made for it.
constexpr uint64_t kTextMin = 4;
// Three floats.
constexpr uint64_t kPositionSize = 12;
// Normal 12, texture coordinates 12, and three colour channels of 4 bytes each.
constexpr uint64_t kRecordSize = 36;
// Six indices 24, normal 12, value 4, material index 4.
constexpr uint64_t kFaceSize = 44;
// A word read past, an empty name, the position, and 48 bytes of orientation: 68 in all.
constexpr uint64_t kPointMin = 4 + kTextMin + 12 + 48;
// Value, kind and an empty name; a versioned header is longer, which a minimum may ignore.
constexpr uint64_t kChunkMin = 8 + kTextMin;
// In file order: header, name, opacity, illumination, a reserved word, nine colour words, power
// and the two-sided byte: 12 + 4 + 4 + 4 + 4 + 36 + 4 + 1 = 69. Change it along with ReadMaterial,
// or good files may be refused.
constexpr uint64_t kMaterialMin = kChunkMin + kTextMin + 4 + 4 + 4 + 36 + 4 + 1;
constexpr uint64_t kHierarchyEntryMin = 2 * kTextMin;

// Takes the signed value, so -5 becomes 0 and 300 becomes 255.
int ClampChannel(int32_t value)
{
    return std::clamp<int32_t>(value, 0, 255);
}

// The comparison is exact, so ReadMaterial lowers the name first.
bool IsNameless(const String& name)
{
    return name.Length() == 0 || name == "none" || name == "null";
}

} // namespace

ModelInput::ModelInput(std::istream& in, const char* name) : mIn(in), mName(name != nullptr ? name : "")
{
    const long long left = BinaryStream::BytesLeft(in);
    // A stream whose size is unknown fails at once, since no count could be checked against it.
    if (left < 0)
        Fail("its size cannot be told");
    else
        mLeft = uint64_t(left);
}

// Failure is final: from here on each read answers false, so callers may chain reads and look at
// the result once. Only the first reason is logged; later ones would just follow from it.
void ModelInput::Fail(const char* reason)
{
    if (mFailed)
        return;
    mFailed = true;
    gDebugLog << "Model file " << LogEscapedPath(mName) << ": " << reason << '\n';
    gDebugLog.Flush();
}

// The other readers all come down to this one, which keeps mLeft in step with the stream. Reading
// from the stream past it would make the checks in Fits, Text and Skip wrong. On false the
// contents of out must not be used.
bool ModelInput::Bytes(unsigned char* out, size_t count)
{
    if (mFailed)
        return false;
    if (count > mLeft || !mIn.read(reinterpret_cast<char*>(out), std::streamsize(count))) {
        Fail("it ends early");
        return false;
    }
    mLeft -= count;
    return true;
}

bool ModelInput::U32(uint32_t& value)
{
    unsigned char b[4];
    if (!Bytes(b, 4))
        return false;
    // Low byte first, whatever the byte order of the machine: 01 02 00 00 gives 1 + 2 x 256 = 513.
    // Each byte is widened before its shift, as a high byte shifted by 24 would not fit a signed
    // int.
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool ModelInput::I32(int32_t& value)
{
    uint32_t bits = 0;
    if (!U32(bits))
        return false;
    // The same bits read as signed: FF FF FF FF gives -1.
    value = int32_t(bits);
    return true;
}

bool ModelInput::F32(float& value)
{
    uint32_t bits = 0;
    if (!U32(bits))
        return false;
    // Copies the bit pattern; a cast would convert the number instead. NaN and infinity come
    // through, so users of the value must allow for them.
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ModelInput::U8(uint8_t& value)
{
    return Bytes(&value, 1);
}

bool ModelInput::U16(uint16_t& value)
{
    unsigned char b[2];
    if (!Bytes(b, 2))
        return false;
    value = uint16_t(b[0] | (b[1] << 8));
    return true;
}

// A length, then that many bytes, the closing zero counted: "hull" is stored with length 5. Length
// 0 is the empty text, with no bytes after it, hence the minimum of 4 for a text.
bool ModelInput::Text(String& text)
{
    uint32_t count = 0;
    if (!U32(count))
        return false;
    if (count == 0) {
        text = "";
        return true;
    }
    // Both length checks come before the buffer is made, so a damaged length cannot ask for a huge
    // allocation.
    if (count > kMaxTextLength) {
        Fail("a text is longer than any name");
        return false;
    }
    if (count > mLeft) {
        Fail("a text runs past its end");
        return false;
    }
    std::vector<unsigned char> bytes(count);
    if (!Bytes(bytes.data(), count))
        return false;
    // The assignment below stops at the first zero, so there must be one inside the buffer. Bytes
    // after it are consumed but dropped.
    if (std::memchr(bytes.data(), 0, count) == nullptr) {
        Fail("a text has no end within its length");
        return false;
    }
    text = reinterpret_cast<const char*>(bytes.data());
    return true;
}

bool ModelInput::Vec3(Vector3& value)
{
    return F32(value.x) && F32(value.y) && F32(value.z);
}

bool ModelInput::Mat(Matrix& value)
{
    for (float& element : value.m)
        if (!F32(element))
            return false;
    return true;
}

// Reads in pieces instead of seeking, so that Bytes keeps the count of what is left: 600 bytes go
// as 256, 256 and 88.
bool ModelInput::Skip(uint64_t bytes)
{
    if (mFailed)
        return false;
    if (bytes > mLeft) {
        Fail("it ends early");
        return false;
    }
    unsigned char scratch[256];
    while (bytes > 0) {
        const size_t step = size_t(std::min<uint64_t>(bytes, sizeof(scratch)));
        if (!Bytes(scratch, step))
            return false;
        bytes -= step;
    }
    return true;
}

// Consumes nothing; it asks whether count records of at least recordSize bytes can still follow.
// With 1000 bytes left, 83 positions of 12 bytes fit (996) and 84 do not (1008). True also means
// the count fits an int, which the callers' SetSize casts rely on.
bool ModelInput::Fits(uint64_t count, uint64_t recordSize, const char* what)
{
    if (mFailed)
        return false;
    // Both factors are below 2^32, so the product cannot overflow.
    if (count > 0x7FFFFFFFu || count * recordSize > mLeft) {
        gDebugLog << "Model file " << LogEscapedPath(mName) << ": " << count << " " << what << " cannot fit in the "
                  << mLeft << " bytes left" << '\n';
        gDebugLog.Flush();
        // Set directly, because Fail would log a second message for the same fault.
        mFailed = true;
        return false;
    }
    return true;
}

// The mark may stand anywhere in the first text; KitReader has a stricter test of its own.
bool ModelReader::TestHeader(ModelInput& in)
{
    String text;
    if (!in.Text(text))
        return false;
    return std::strstr(text.GetText(), "BeginModel") != nullptr;
}

bool ModelReader::ReadChunkHeader(ModelInput& in, uint32_t& value, uint32_t& kind, String& name, uint32_t& version)
{
    version = 0;
    if (!in.U32(value) || !in.U32(kind) || !in.Text(name))
        return false;
    // "Version" in place of the name means that the version number and the real name follow. Other
    // chunks report version 0, which ReadMesh treats as a layout of its own.
    if (name == "Version")
        return in.U32(version) && in.Text(name);
    return true;
}

// 0 stands for a failed read, a chunk of another kind, or a stored value of 0; ReadKit takes all
// three as no chunk.
uint32_t ModelReader::ReadModelChunk(ModelInput& in)
{
    uint32_t value = 0, kind = 0, version = 0;
    String name;
    if (!ReadChunkHeader(in, value, kind, name, version))
        return 0;
    return kind == kModelChunk ? value : 0;
}

uint32_t ModelReader::ReadMeshListChunk(ModelInput& in)
{
    uint32_t value = 0, kind = 0, version = 0;
    String name;
    if (!ReadChunkHeader(in, value, kind, name, version))
        return 0;
    return kind == kMeshListChunk ? value : 0;
}

bool ModelReader::ReadMaterials(ModelInput& in)
{
    // Faces name materials by their place in this list, so those of an earlier file must not stay
    // in front.
    mMaterials.RemoveAll();
    uint32_t count = 0;
    if (!ReadCount(in, count) || !in.Fits(count, kMaterialMin, "materials"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0, kind = 0, version = 0;
        String name;
        if (!ReadChunkHeader(in, value, kind, name, version) || kind != kMaterialChunk)
            return false;
        Material* material = ReadMaterial(in);
        if (material == nullptr)
            return false;
        // Appended in file order to keep the places right. When the list stops early, faces that
        // name a later place simply get no material.
        mMaterials.Append(material);
    }
    return true;
}

// A named material comes from the renderer before its values are read; a nameless one is asked for
// by its diffuse colour, so it stays null until the colours are in. Either way the file's values
// are then written over it.
Material* ModelReader::ReadMaterial(ModelInput& in)
{
    String name;
    if (!in.Text(name))
        return nullptr;
    name.ToLower();
    const bool nameless = IsNameless(name);
    Material* material = nullptr;
    if (!nameless) {
        if (!FileName::IsDataTreeName(name)) {
            gDebugLog << "Model file " << LogEscapedPath(in.GetName()) << ": material name refused ["
                      << LogEscapedPath(name) << "]" << '\n';
            gDebugLog.Flush();
            // Kept apart from the input's failure: the bytes are in order here, and this flag is
            // how ReadKit knows to give up the file all the same.
            mRefused = true;
            return nullptr;
        }
        material = gRenderer.GetMaterial(name, true);
        if (material == nullptr)
            return nullptr;
        material->mName = name;
        if (MaterialParser* parser = gRenderer.GetMaterialParser())
            material->mSerialNumber = ++parser->mMaterialCounter;
    }
    float opacity = 0.0f, illumination = 0.0f, power = 0.0f;
    uint32_t reserved = 0;
    uint32_t ambient[3], diffuse[3], specular[3];
    uint8_t twoSided = 0;
    if (!in.F32(opacity))
        return nullptr;
    // 0..1 in the file; anything else is held to what a byte can say.
    const float scaled = opacity * 255.0f;
    // Written as "not above 0" so that NaN gives 0 too, and tested against 255 before the cast,
    // which is undefined for a float too large for int. An opacity of 0.5 gives 127.5, cut to 127.
    const int alpha = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : int(scaled);
    if (!in.F32(illumination))
        return nullptr;
    // Nameless materials are still null here and take no illumination; nor do names that merely
    // contain "none".
    if (material != nullptr && std::strstr(name.GetText(), "none") == nullptr && illumination > 0.0f)
        material->mIllumination = illumination;
    if (!in.U32(reserved))
        return nullptr;
    // Nine words in the order ambient, diffuse, specular.
    for (uint32_t* triple : {ambient, diffuse, specular})
        for (int c = 0; c < 3; ++c)
            if (!in.U32(triple[c]))
                return nullptr;
    if (nameless) {
        // Limited while unsigned; a word above the int range would otherwise turn negative in the
        // cast.
        const auto channel = [](uint32_t value) { return int(std::min<uint32_t>(value, 255)); };
        material =
            gRenderer.GetColorMaterial(Color(channel(diffuse[0]), channel(diffuse[1]), channel(diffuse[2]), 255));
        if (material == nullptr)
            return nullptr;
    }
    // The last reads come before the setters below, so a record cut short does not leave the
    // material with half of its new colours.
    if (!in.F32(power) || !in.U8(twoSided))
        return nullptr;
    // The device record keeps the low byte of each channel.
    material->SetAmbient(int(ambient[0] & 255), int(ambient[1] & 255), int(ambient[2] & 255), alpha);
    material->SetDiffuse(int(diffuse[0] & 255), int(diffuse[1] & 255), int(diffuse[2] & 255), alpha);
    material->SetSpecular(int(specular[0] & 255), int(specular[1] & 255), int(specular[2] & 255), alpha);
    material->mAlpha = alpha;
    material->SetPower(power);
    material->mTwoSided = twoSided != 0;
    material->Update();
    return material;
}

// Positions, vertex records, faces and groups, in that order; each count is checked before its
// array is sized. On false the mesh may be partly filled, and the caller must throw it away.
bool ModelReader::ReadMesh(ModelInput& in, Mesh& mesh, uint32_t version)
{
    // From version 1 on, 8 bytes stand before the positions.
    if (version > 0 && !in.Skip(8))
        return false;

    uint32_t count = 0;
    if (!ReadCount(in, count) || !in.Fits(count, kPositionSize, "positions"))
        return false;
    if (!mesh.mPositions.SetSize(int(count))) {
        in.Fail("no room for its positions");
        return false;
    }
    for (int i = 0; i < int(count); ++i)
        if (!in.Vec3(mesh.GetVertex(i)))
            return false;

    if (!ReadCount(in, count) || !in.Fits(count, kRecordSize, "vertex records"))
        return false;
    if (!mesh.mRecords.SetSize(int(count))) {
        in.Fail("no room for its vertex records");
        return false;
    }
    for (int i = 0; i < int(count); ++i) {
        MeshVertex& record = mesh.GetRecord(i);
        Vector3 uvw;
        int32_t red = 0, green = 0, blue = 0;
        if (!in.Vec3(record.normal) || !in.Vec3(uvw) || !in.I32(red) || !in.I32(green) || !in.I32(blue))
            return false;
        // The third texture coordinate is read to stay in step and then dropped.
        record.u = uvw.x;
        record.v = uvw.y;
        record.color = Color(ClampChannel(red), ClampChannel(green), ClampChannel(blue), 255);
        record.stamp = 0;
    }

    if (!ReadCount(in, count) || !in.Fits(count, kFaceSize, "faces"))
        return false;
    if (!mesh.mFaces.SetSize(int(count))) {
        in.Fail("no room for its faces");
        return false;
    }
    const uint32_t positionCount = uint32_t(mesh.GetVertexCount());
    const uint32_t recordCount = uint32_t(mesh.GetRecordCount());
    for (int i = 0; i < int(count); ++i) {
        MeshFace& face = mesh.GetFace(i);
        // Starts from the defaults, so a face whose material index names nothing keeps the default
        // mMaterial.
        face = MeshFace();
        // Faces and groups point back at the mesh, so it must keep its address afterwards; ReadKit
        // moves the unique_ptr that owns it, not the mesh.
        face.mMesh = &mesh;
        uint32_t positions[3], records[3], value = 0;
        int32_t material = -1;
        for (uint32_t& p : positions)
            if (!in.U32(p))
                return false;
        for (uint32_t& r : records)
            if (!in.U32(r))
                return false;
        if (!in.Vec3(face.mNormal) || !in.U32(value) || !in.I32(material))
            return false;
        for (int k = 0; k < 3; ++k) {
            // Compared as unsigned, before the casts to int: with 8 positions 0 to 7 pass, and a
            // stored -1 is a huge number that fails. Positions and records have separate counts,
            // so each index is held to its own.
            if (positions[k] >= positionCount || records[k] >= recordCount) {
                in.Fail("a face names a position or vertex record past their count");
                return false;
            }
        }
        face.SetPositionIndices(int(positions[0]), int(positions[1]), int(positions[2]));
        face.SetRecordIndices(int(records[0]), int(records[1]), int(records[2]));
        face.mValue = int32_t(value);
        // An index outside this file's materials means no material: the face takes its colour.
        if (material >= 0 && material < mMaterials.GetSize() && mMaterials.At(material) != nullptr)
            face.mMaterial = mesh.GetMaterialIndex(mMaterials.At(material));
    }

    // Version 1 has no ignored list in its groups.
    const bool ignoredList = version != 1;
    // 28 bytes with the ignored list's count, 24 without it; the lists themselves may be empty.
    const uint64_t groupMin = 4 + kTextMin + (ignoredList ? 4 : 0) + 4 + 4 + kTextMin + 4;
    if (!ReadCount(in, count) || !in.Fits(count, groupMin, "groups"))
        return false;
    if (!mesh.mGroups.SetSize(int(count))) {
        in.Fail("no room for its groups");
        return false;
    }
    for (int i = 0; i < int(count); ++i) {
        MeshGroup& group = mesh.GetGroup(i);
        group = MeshGroup();
        uint32_t ignored = 0, indexCount = 0;
        String name, ignoredText;
        if (!in.U32(ignored) || !in.Text(name))
            return false;
        if (ignoredList) {
            uint32_t skipped = 0;
            // The count is in 4-byte values while Skip takes bytes.
            if (!in.U32(skipped) || !in.Fits(skipped, 4, "ignored group values") || !in.Skip(uint64_t(skipped) * 4))
                return false;
        }
        if (!in.U32(indexCount) || !in.Fits(indexCount, 4, "group indices"))
            return false;
        if (!group.mIndices.SetSize(int(indexCount))) {
            in.Fail("no room for its group indices");
            return false;
        }
        for (int k = 0; k < int(indexCount); ++k) {
            uint32_t index = 0;
            if (!in.U32(index))
                return false;
            group.mIndices[k] = uint16_t(index);
        }
        // The text and the last word are not kept, but must be read for the next group to begin at
        // the right place.
        if (!in.U32(group.mGroupValue) || !in.Text(ignoredText) || !in.U32(ignored))
            return false;
        group.mName = name;
        group.mSet = 1;
        group.mMesh = &mesh;
    }
    return true;
}

// The tag, the version number and the mark must all match exactly; 1.0 has an exact float form, so
// comparing with it is sound.
bool KitReader::TestHeader(ModelInput& in)
{
    String tag, begin;
    float version = 0.0f;
    if (!in.Text(tag) || tag != "KT" || !in.F32(version) || version != 1.0f || !in.Text(begin))
        return false;
    return begin == "BeginModel";
}

// This header is read without ReadChunkHeader: a name "Version" has no special meaning here, and
// the kind is tested before the name is read.
uint32_t KitReader::ReadHierarchyChunk(ModelInput& in)
{
    uint32_t value = 0, kind = 0;
    if (!in.U32(value) || !in.U32(kind) || kind != kHierarchyChunk)
        return 0;
    String name;
    return in.Text(name) ? value : 0;
}

bool KitReader::ReadHierarchy(ModelInput& in, std::map<String, String>& parents)
{
    uint32_t count = 0;
    if (!ReadCount(in, count) || !in.Fits(count, kHierarchyEntryMin, "hierarchy entries"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        String part, parent;
        if (!in.Text(part) || !in.Text(parent))
            return false;
        // A part listed twice keeps its last parent. Parents are not checked here; ReadKit finds
        // loops and missing ones.
        parents[part] = parent;
    }
    return true;
}

bool KitReader::ReadPoints(ModelInput& in, std::vector<ModelPoint>& points, const String& meshName)
{
    uint32_t count = 0;
    if (!ReadCount(in, count) || !in.Fits(count, kPointMin, "points"))
        return false;
    // Sized in one go, which is why the count had to pass Fits first.
    points.assign(count, ModelPoint());
    for (ModelPoint& point : points) {
        uint32_t ignored = 0;
        if (!in.U32(ignored) || !in.Text(point.name) || !in.Vec3(point.position) || !in.Mat(point.orientation))
            return false;
        point.meshName = meshName;
    }
    return true;
}
