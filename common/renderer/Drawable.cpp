// Building batches from meshes, drawing them in their passes, their stream form and relighting.
#include "common/renderer/Drawable.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <ostream>
#include <unordered_map>

#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelReader.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/Matrix.h"

namespace {

// Number of the latest lighting pass, shared by all lists. A mesh record whose stamp equals the
// current number has been handled in that pass, so stamps need no clearing between passes.
uint32_t gLightingPass = 0;

// Decides which of the two batch lists a material's faces go to. An alpha of 254 is already
// enough, and so is a texture with alpha under a material alpha of 255.
bool IsTranslucent(const Material& material)
{
    return material.mAlpha < 255 || (material.mTexture != nullptr && material.mTexture->HasAlpha());
}

// With no driver chosen yet the answer is false, so a list built then gets the reversed triangles
// for two-sided materials, as in software.
bool IsHardwareDriver()
{
    return gRenderer.mCurrentDriver != nullptr && gRenderer.mCurrentDriver->mIsHardware != 0;
}

// Where a generated vertex sits until the batches stop growing.
struct PendingLink {
    // The batch is held by its own unique_ptr, so this pointer stays good while the list grows.
    // The vertex is kept as an index because push_back may move the vertex array and leave an
    // earlier address dangling.
    TriangleList::Batch* batch;
    uint32_t index;
    int position;
    int record;
};

// Starts from the all-zero colour and lets the material fill it in. The material must not be null;
// RelightCore falls back to a record's colour in that case.
Color MaterialColor(Material* material)
{
    Color colour;
    material->GetDiffuseColor(colour);
    return colour;
}

// A device colour channel from an illumination level: level x 255, held to 0..255.
int IlluminationChannel(float level)
{
    const float scaled = level * 255.0f;
    // The comparison is written negated so that a NaN gives 0, and both ends are settled before
    // the cast, since converting an out-of-range float to int is undefined. The fraction is cut
    // off: level 0.5 gives 127.5 and so 127.
    return !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : int(scaled);
}

// The layout must match ReadBatches step for step: the batch count, then for each batch the
// material name, the vertices and the triangles, each of these two led by its count. The count
// before the indices is in triangles, so the reader multiplies it by three.
void WriteBatches(std::ostream& out, const TriangleList::BatchList& list)
{
    BinaryStream::WriteU32(out, uint32_t(list.size()));
    for (const auto& batch : list) {
        const String name = batch->material != nullptr ? String(batch->material->mName) : String("");
        WriteBinary(out, name);
        BinaryStream::WriteU32(out, uint32_t(batch->vertices.size()));
        for (const Vertex& vertex : batch->vertices)
            vertex.Write(out);
        BinaryStream::WriteU32(out, batch->GetTriangleCount());
        for (uint16_t index : batch->triangles) {
            // Low byte first, whatever the machine's own order: index 0x1234 goes out as 34 12.
            const char bytes[2] = {char(index & 0xFF), char(index >> 8)};
            out.write(bytes, 2);
        }
    }
}

// Appends to the list as it goes, so after a failure the list may hold the batches read so far.
// The caller passes a temporary one and drops it on false.
bool ReadBatches(ModelInput& in, TriangleList::BatchList& list)
{
    // The least a batch can take in the stream, three parts of 4 bytes. The count is put to Fits
    // with this size before the loop relies on it, as the vertex and triangle counts are before
    // the arrays are sized.
    constexpr uint64_t kBatchMin = 4 + 4 + 4;
    uint32_t count = 0;
    if (!in.U32(count) || !in.Fits(count, kBatchMin, "batches"))
        return false;
    for (uint32_t b = 0; b < count; ++b) {
        auto batch = std::make_unique<TriangleList::Batch>();
        String name;
        uint32_t vertexCount = 0, triangleCount = 0;
        if (!in.Text(name) || !in.U32(vertexCount) || !in.Fits(vertexCount, Vertex::kStreamSize, "vertices"))
            return false;
        // Sixteen-bit indices reach no further.
        if (vertexCount > 65535) {
            in.Fail("a batch holds more vertices than its indices reach");
            return false;
        }
        batch->vertices.resize(vertexCount);
        for (Vertex& vertex : batch->vertices) {
            // Seven words in stream order: position, diffuse, specular, then the texture
            // coordinates. The floats are taken over bit for bit, and members the stream does not
            // hold keep the values of a fresh Vertex.
            uint32_t bits[7];
            for (uint32_t& word : bits)
                if (!in.U32(word))
                    return false;
            vertex = Vertex();
            vertex.x = std::bit_cast<float>(bits[0]);
            vertex.y = std::bit_cast<float>(bits[1]);
            vertex.z = std::bit_cast<float>(bits[2]);
            vertex.diffuse = bits[3];
            vertex.specular = bits[4];
            vertex.u = std::bit_cast<float>(bits[5]);
            vertex.v = std::bit_cast<float>(bits[6]);
        }
        if (!in.U32(triangleCount) || !in.Fits(triangleCount, 6, "triangles"))
            return false;
        batch->triangles.resize(size_t(triangleCount) * 3);
        for (uint16_t& index : batch->triangles) {
            if (!in.U16(index))
                return false;
            // Indices count within their own batch. With three vertices, 0 to 2 pass and 3 is
            // refused; a batch without vertices can have no triangles at all.
            if (index >= vertexCount) {
                in.Fail("a triangle names a vertex past its batch");
                return false;
            }
        }
        // The name is checked before the renderer is asked for the material, and a refused name
        // fails the whole read. A batch without a name keeps a null material, which DrawBatch
        // passes over.
        if (name.Length() > 0) {
            if (!FileName::IsDataTreeName(name)) {
                gDebugLog << "Triangle list " << LogEscapedPath(in.GetName()) << ": material name refused ["
                          << LogEscapedPath(name) << "]" << '\n';
                gDebugLog.Flush();
                in.Fail("a material name was refused");
                return false;
            }
            batch->material = gRenderer.GetMaterial(name, true);
        }
        list.push_back(std::move(batch));
    }
    return true;
}

} // namespace

// Take one number per walk over the mesh records and compare their stamps with it. After
// 0xFFFFFFFF the counter goes to 0, is raised again, and the pass is 1.
uint32_t NextLightingPass()
{
    // Records start stamped 0: that value is never a pass.
    if (++gLightingPass == 0)
        ++gLightingPass;
    return gLightingPass;
}

bool Drawable::DrawTransformed(Drawable& drawable, const Vector3& position, const Quat& rotation, const Vector3& scale,
                               uint32_t reserved, uint32_t pass)
{
    // Scale is put in first, then rotation, then translation, so the position is neither scaled
    // nor turned. The world matrix stays set afterwards; the next drawer has to set its own.
    Matrix world(scale.x, 0.0f, 0.0f, 0.0f, scale.y, 0.0f, 0.0f, 0.0f, scale.z, 0.0f, 0.0f, 0.0f);
    world.RotateQuat(rotation);
    world.Translate(position);
    if (!gRenderer.SetWorldMatrix(world))
        return false;
    return drawable.Draw(reserved, pass);
}

bool Drawable::Read(std::istream& in)
{
    // The present name only labels messages about the input. Everything is read into locals first,
    // so a failed read leaves the old box and name as they were.
    ModelInput input(in, mName.GetText());
    BoundingBox box;
    String name;
    if (!input.Vec3(box.mMin) || !input.Vec3(box.mMax) || !input.Text(name))
        return false;
    mBox = box;
    mName = name;
    return true;
}

bool Drawable::Write(std::ostream& out) const
{
    WriteBinary(out, mBox);
    return WriteBinary(out, mName) && bool(out);
}

// Frees the vertices, so any address kept in a VertexLink is dead after this. The shape counter is
// raised even when the lists were already empty.
void TriangleList::ReleaseBatches()
{
    mOpaque.clear();
    mTranslucent.clear();
    mHasBatches = 0;
    ++gDrawableShapeChanges;
}

void TriangleList::Release()
{
    if (!mOpaque.empty() || !mTranslucent.empty()) {
        gDebugLog << "TriangleList::Release() " << mName << ": " << int(mOpaque.size() + mTranslucent.size())
                  << " batches" << '\n';
        gDebugLog.Flush();
    }
    ReleaseBatches();
}

uint32_t TriangleList::GetBatchVertexLimit()
{
    // Without a driver the reach of 16-bit indices is the limit. The lower bound of 3 lets a
    // single triangle fit even if the driver reports 0.
    const DWORD limit =
        gRenderer.mCurrentDriver != nullptr ? gRenderer.mCurrentDriver->mDeviceDesc.dwMaxVertexCount : 65535u;
    return std::clamp<uint32_t>(limit, 3u, 65535u);
}

bool TriangleList::Build(Mesh& mesh, const FaceFilter& filter)
{
    return BuildWith(mesh, filter, nullptr, nullptr);
}

// Groups the faces by material. The first face not yet taken opens a batch, and the inner loop
// gathers the later faces with the same material into it. Link vectors, when given, must already
// be sized to the mesh's position and record counts, because they are indexed directly.
bool TriangleList::BuildWith(Mesh& mesh, const FaceFilter& filter, std::vector<VertexLink>* positionLinks,
                             std::vector<VertexLink>* recordLinks)
{
    ReleaseBatches();
    mBox.Reset();
    mBlended = 0;
    mColorKeyed = 0;
    const int faceCount = mesh.GetFaceCount();
    std::vector<Material*> materials(size_t(faceCount), nullptr);
    // Faces already in a batch, or not to be drawn at all.
    std::vector<uint8_t> taken(size_t(faceCount), 1);
    // A face stays marked as taken, and so is left out, if it is invalid, turned down by the
    // filter or without a material. The grouping loops can therefore use the material without a
    // null check.
    for (int i = 0; i < faceCount; ++i) {
        const MeshFace& face = mesh.GetFace(i);
        if (!mesh.IsFaceValid(face) || (filter && !filter(mesh, face.mValue)))
            continue;
        materials[size_t(i)] = face.GetMaterial();
        taken[size_t(i)] = materials[size_t(i)] == nullptr ? 1 : 0;
    }
    const uint32_t limit = GetBatchVertexLimit();
    const bool reverseTwoSided = !IsHardwareDriver();
    std::vector<PendingLink> links;
    std::unordered_map<uint64_t, uint16_t> keys;
    for (int first = 0; first < faceCount; ++first) {
        if (taken[size_t(first)] != 0)
            continue;
        Material* material = materials[size_t(first)];
        if (material->mTexture != nullptr && material->mTexture->IsColorKeyed())
            mColorKeyed = 1;
        const bool translucent = IsTranslucent(*material);
        if (translucent)
            mBlended = 1;
        BatchList& list = translucent ? mTranslucent : mOpaque;
        list.push_back(std::make_unique<Batch>());
        Batch* batch = list.back().get();
        batch->material = material;
        keys.clear();
        for (int i = first; i < faceCount; ++i) {
            if (taken[size_t(i)] != 0 || materials[size_t(i)] != material)
                continue;
            taken[size_t(i)] = 1;
            // A face must fit whole; a batch always takes at least one.
            if (!batch->vertices.empty() && batch->vertices.size() + 3 >= limit) {
                list.push_back(std::make_unique<Batch>());
                batch = list.back().get();
                batch->material = material;
                keys.clear();
            }
            const MeshFace& face = mesh.GetFace(i);
            uint16_t corner[3];
            for (int k = 0; k < 3; ++k) {
                const int position = face.mPositions[k];
                const int record = face.mRecords[k];
                // Corners share a vertex only if both position and record agree. Position 2 with
                // record 5 gives 0x0000000200000005; the casts to 32 bits keep a sign from
                // spreading into the upper half.
                const uint64_t key = (uint64_t(uint32_t(position)) << 32) | uint32_t(record);
                const auto found = keys.find(key);
                if (found != keys.end()) {
                    corner[k] = found->second;
                    continue;
                }
                const uint16_t index = uint16_t(batch->vertices.size());
                const Vector3& p = mesh.GetVertex(position);
                const MeshVertex& source = mesh.GetRecord(record);
                Vertex vertex;
                vertex.SetPosition(p.x, p.y, p.z);
                vertex.SetUV(source.u, source.v);
                vertex.SetColor(source.color);
                if (translucent)
                    vertex.SetAlpha(material->mAlpha);
                batch->vertices.push_back(vertex);
                mBox.GrowToPoint(p);
                keys.emplace(key, index);
                corner[k] = index;
                if (positionLinks != nullptr || recordLinks != nullptr)
                    links.push_back(PendingLink{batch, index, position, record});
            }
            batch->triangles.insert(batch->triangles.end(), {corner[0], corner[1], corner[2]});
            // Without hardware culling control both sides are drawn as two triangles.
            if (reverseTwoSided && material->mTwoSided)
                batch->triangles.insert(batch->triangles.end(), {corner[0], corner[2], corner[1]});
        }
    }
    // The vertex arrays are final now: their addresses can be kept.
    for (const PendingLink& link : links) {
        Vertex* vertex = &link.batch->vertices[link.index];
        if (positionLinks != nullptr)
            (*positionLinks)[size_t(link.position)].vertices.push_back(vertex);
        if (recordLinks != nullptr)
            (*recordLinks)[size_t(link.record)].vertices.push_back(vertex);
    }
    mHasBatches = 1;
    mName = mesh.mName;
    return true;
}

// Each list is drawn before the earlier result is joined in, so a failure among the opaque batches
// does not keep the translucent ones from being drawn.
bool TriangleList::Draw(uint32_t, uint32_t pass)
{
    gRenderer.mMaterialSetsTexture = mTextured;
    bool ok = true;
    if ((pass & kOpaquePass) != 0 && !mOpaque.empty())
        ok = DrawList(mOpaque, false) && ok;
    if ((pass & kTranslucentPass) != 0 && !mTranslucent.empty())
        ok = DrawList(mTranslucent, true) && ok;
    return ok;
}

uint32_t TriangleList::GetPasses() const
{
    // As Draw decides: a list with batches is drawn, whatever its batches hold.
    return (mOpaque.empty() ? 0 : kOpaquePass) | (mTranslucent.empty() ? 0 : kTranslucentPass);
}

bool TriangleList::DrawList(const BatchList& list, bool translucent)
{
    RenderStateCache& states = gRenderer.mStateCache;
    const bool keyed = mColorKeyed != 0;
    const bool blend = translucent && mBlended != 0;
    // Read before anything is changed, so that the states altered for this list can be put back
    // for whatever is drawn next.
    const uint32_t savedKey = states.GetColorKeyEnable();
    const uint32_t savedBlend = states.GetAlphaBlendEnable();
    const uint32_t savedSource = states.GetSourceBlend();
    const uint32_t savedDest = states.GetDestBlend();
    const uint32_t savedZWrite = states.GetZWriteEnable();
    if (keyed)
        states.SetColorKeyEnable(0);
    if (blend) {
        states.SetAlphaBlendEnable(0);
        states.SetSourceBlend(2);
        states.SetDestBlend(3);
        if (gObjectPass == 0)
            states.SetZWriteEnable(0);
    }
    bool ok = true;
    for (const auto& batch : list)
        ok = DrawBatch(*batch, batch->material) && ok;
    if (blend) {
        states.SetAlphaBlendEnable(savedBlend);
        states.SetSourceBlend(savedSource);
        states.SetDestBlend(savedDest);
        states.SetZWriteEnable(savedZWrite);
    }
    if (keyed)
        states.SetColorKeyEnable(savedKey);
    return ok;
}

bool TriangleList::DrawBatch(const Batch& batch, Material* material)
{
    // Nothing to draw counts as success, so such a batch does not make the whole Draw report
    // failure.
    if (material == nullptr || batch.triangles.empty())
        return true;
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t savedCull = states.GetCullMode();
    if (material->mTwoSided)
        states.SetCullMode(2);
    if (material->mHasMipMaps)
        states.SetTextureFilter(3);
    // The renderer counts what it draws. In software the drawer's state is left as it is found: a
    // texture is drawn as it is, modulated by the vertex colours only while the strategic map asks
    // for it (a solid colour draws untextured, in those colours).
    bool ok = gRenderer.SetMaterial(material);
    if (ok) {
        const HRESULT result = gRenderer.DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, D3DVT_LVERTEX, const_cast<Vertex*>(batch.vertices.data()), DWORD(batch.vertices.size()),
            const_cast<uint16_t*>(batch.triangles.data()), DWORD(batch.triangles.size()), 0);
        ok = SUCCEEDED(result);
    }
    if (!ok) {
        gDebugLog << "Unable to Draw() the triangle list" << '\n';
        gDebugLog.Flush();
    }
    // Runs after a failed draw too; otherwise one bad batch would leave its states to the
    // following ones.
    if (material->mTwoSided)
        states.SetCullMode(savedCull);
    if (material->mHasMipMaps)
        states.SetTextureFilter(1);
    return ok;
}

bool TriangleList::Write(std::ostream& out) const
{
    WriteBatches(out, mOpaque);
    WriteBatches(out, mTranslucent);
    WriteBinary(out, mBox);
    return bool(out);
}

// The two lists and the box replace the old ones only when all of them have been read. A failed
// read leaves the list drawable as before and the shape counter unchanged.
bool TriangleList::Read(std::istream& in)
{
    ModelInput input(in, mName.Length() > 0 ? mName.GetText() : "triangle list");
    BatchList opaque, translucent;
    BoundingBox box;
    if (!ReadBatches(input, opaque) || !ReadBatches(input, translucent) || !input.Vec3(box.mMin) ||
        !input.Vec3(box.mMax))
        return false;
    mOpaque = std::move(opaque);
    mTranslucent = std::move(translucent);
    mBox = box;
    mHasBatches = 1;
    ++gDrawableShapeChanges;
    return true;
}

void TriangleList::DumpInfo() const
{
    for (const BatchList* list : {&mOpaque, &mTranslucent}) {
        for (const auto& batch : *list) {
            gDebugLog << "  " << (list == &mOpaque ? "opaque" : "translucent")
                      << " batch: " << int(batch->vertices.size()) << " vertices, " << batch->GetTriangleCount()
                      << " triangles, "
                      << (batch->material != nullptr ? batch->material->mName.GetText() : "no material") << '\n';
            gDebugLog.Flush();
        }
    }
}

// Swaps the first and third index of each triangle: 0, 1, 2 becomes 2, 1, 0. A second call
// restores the order.
void TriangleList::FlipWinding()
{
    for (BatchList* list : {&mOpaque, &mTranslucent})
        for (auto& batch : *list)
            for (size_t i = 0; i + 2 < batch->triangles.size(); i += 3)
                std::swap(batch->triangles[i], batch->triangles[i + 2]);
}

// Batches stay in the list they were built into, even if the new material is translucent and the
// old one was not. Only a new build sorts them again.
void TriangleList::SetMaterial(Material* material)
{
    for (BatchList* list : {&mOpaque, &mTranslucent})
        for (auto& batch : *list)
            batch->material = material;
}

void MeshTriangleList::Release()
{
    // The links point into the batches freed here, so they are cleared along with them. The mesh
    // and the filter are kept, and Rebuild can still be called.
    TriangleList::Release();
    mPositionLinks.clear();
    mRecordLinks.clear();
}

// The mesh is held by pointer and must outlive its use by Rebuild, Refresh and the lighting
// methods. The links are emptied and sized first because BuildWith writes into them by position
// and record number.
bool MeshTriangleList::Build(Mesh& mesh, const FaceFilter& filter)
{
    mMesh = &mesh;
    mFilter = filter;
    mPositionLinks.assign(size_t(mesh.GetVertexCount()), VertexLink());
    mRecordLinks.assign(size_t(mesh.GetRecordCount()), VertexLink());
    return BuildWith(mesh, filter, &mPositionLinks, &mRecordLinks);
}

bool MeshTriangleList::Rebuild()
{
    return mMesh != nullptr && Build(*mMesh, mFilter);
}

// Copies changed positions, texture coordinates and colours into the existing vertices without
// regrouping. Only the counts are compared with the mesh: if faces or their materials change while
// the counts stay equal, call Rebuild instead.
bool MeshTriangleList::Refresh()
{
    if (mMesh == nullptr || mHasBatches == 0 || mPositionLinks.size() != size_t(mMesh->GetVertexCount()) ||
        mRecordLinks.size() != size_t(mMesh->GetRecordCount()))
        return Rebuild();
    Mesh& mesh = *mMesh;
    mBox.Reset();
    for (size_t i = 0; i < mPositionLinks.size(); ++i) {
        if (mPositionLinks[i].vertices.empty())
            continue;
        const Vector3& p = mesh.GetVertex(int(i));
        for (Vertex* vertex : mPositionLinks[i].vertices)
            vertex->SetPosition(p.x, p.y, p.z);
        mBox.GrowToPoint(p);
    }
    for (size_t i = 0; i < mRecordLinks.size(); ++i) {
        const MeshVertex& source = mesh.GetRecord(int(i));
        for (Vertex* vertex : mRecordLinks[i].vertices) {
            vertex->SetUV(source.u, source.v);
            vertex->SetColor(source.color);
        }
    }
    // A translucent batch's vertices take its material's alpha, as the build gives it.
    for (const std::unique_ptr<Batch>& batch : mTranslucent)
        for (Vertex& vertex : batch->vertices)
            vertex.SetAlpha(batch->material->mAlpha);
    return true;
}

const std::vector<Vertex*>& MeshTriangleList::GetRecordVertices(int i) const
{
    static const std::vector<Vertex*> kNone;
    return i >= 0 && size_t(i) < mRecordLinks.size() ? mRecordLinks[size_t(i)].vertices : kNone;
}

// Lights each record once per pass, even if several faces share it; the first valid face that
// reaches it supplies the position and the material. The starting colour is the one now on the
// record's first vertex, so successive sources build on each other until ResetLighting. With keep
// set, the result also goes into the mesh.
void MeshTriangleList::RelightCore(const Light& source, bool keep)
{
    if (mMesh == nullptr)
        return;
    Mesh& mesh = *mMesh;
    const uint32_t pass = NextLightingPass();
    for (int i = 0; i < mesh.GetFaceCount(); ++i) {
        const MeshFace& face = mesh.GetFace(i);
        if (!mesh.IsFaceValid(face))
            continue;
        // A face without material takes the colour of its first record.
        Material* material = face.mMaterial != -1 ? mesh.GetMaterial(face.mMaterial) : nullptr;
        const Color materialColour =
            material != nullptr ? MaterialColor(material) : mesh.GetRecord(face.mRecords[0]).color;
        const float illumination = material != nullptr ? material->mIllumination : 0.0f;
        for (int k = 0; k < 3; ++k) {
            const int r = face.mRecords[k];
            MeshVertex& record = mesh.GetRecord(r);
            if (record.stamp == pass)
                continue;
            record.stamp = pass;
            const std::vector<Vertex*>& vertices = GetRecordVertices(r);
            Color colour = vertices.empty() ? record.color : Color::FromValue(vertices.front()->diffuse);
            // A self-lit material ignores the source: an illumination of 0.5 gives the grey 127,
            // 127, 127, and alpha is kept.
            if (illumination > 0.0f) {
                const int level = IlluminationChannel(illumination);
                colour = Color(level, level, level, colour.GetAlpha());
            } else {
                source.Illuminate(mesh.GetVertex(face.mPositions[k]), record.normal, colour, materialColour, true);
            }
            if (keep)
                record.color = colour;
            for (Vertex* vertex : vertices)
                vertex->diffuse = colour.GetValue();
        }
    }
}

// Blackens only the first vertex of each record, the one RelightCore starts from: 0x80FF4020
// becomes 0x80000000. The other vertices keep their colour until a relight or SpreadColors.
void MeshTriangleList::ResetLighting()
{
    NextLightingPass();
    for (VertexLink& link : mRecordLinks)
        if (!link.vertices.empty())
            link.vertices.front()->diffuse &= 0xFF000000u;
}

void MeshTriangleList::SpreadColors()
{
    for (VertexLink& link : mRecordLinks) {
        if (link.vertices.empty())
            continue;
        const uint32_t colour = link.vertices.front()->diffuse;
        for (Vertex* vertex : link.vertices)
            vertex->diffuse = colour;
    }
}

// Maps the colour in place, so a second call would apply the ramp twice. Only the record and its
// first vertex change; SpreadColors brings the result to the others.
void MeshTriangleList::ApplyGamma()
{
    if (mMesh == nullptr || gRenderer.mGamma == 1.0f)
        return;
    const uint8_t* ramp = gRenderer.mGammaRamp;
    for (size_t r = 0; r < mRecordLinks.size(); ++r) {
        if (mRecordLinks[r].vertices.empty())
            continue;
        Vertex* first = mRecordLinks[r].vertices.front();
        const Color colour = Color::FromValue(first->diffuse);
        const Color mapped(ramp[colour.GetRed()], ramp[colour.GetGreen()], ramp[colour.GetBlue()], colour.GetAlpha());
        first->diffuse = mapped.GetValue();
        mMesh->GetRecord(int(r)).color = mapped;
    }
}

void MeshTriangleList::SetAlpha(int alpha)
{
    if (mMesh == nullptr)
        return;
    for (size_t r = 0; r < mRecordLinks.size(); ++r) {
        mMesh->GetRecord(int(r)).color.SetAlpha(alpha & 0xFF);
        if (!mRecordLinks[r].vertices.empty())
            mRecordLinks[r].vertices.front()->SetAlpha(alpha);
    }
    // Copies the whole first colour, not just alpha, so anything else pending on the first
    // vertices is spread as well.
    SpreadColors();
}

// The faces get the material too, so that a later Rebuild groups by the new one instead of
// bringing the old back.
void MeshTriangleList::SetMaterial(Material* material)
{
    if (mMesh != nullptr)
        for (int i = 0; i < mMesh->GetFaceCount(); ++i)
            mMesh->GetFace(i).SetMaterial(material);
    TriangleList::SetMaterial(material);
}

void MeshTriangleList::DrawNormals(const Vector3& position, const Quat& rotation, uint32_t pass, int)
{
    if (mMesh == nullptr)
        return;
    // Debug display only: the marker is built afresh, so it never outlives the materials.
    Mesh marker;
    BuildBoxMesh(1.0f, 1.0f, 1.0f, marker);
    for (int r = 0; r < marker.GetRecordCount(); ++r)
        marker.GetRecord(r).color = r < 3 ? Color(255, 255, 0, 255) : Color(255, 0, 0, 255);
    MeshTriangleList markerList;
    markerList.Build(marker, nullptr);
    Mesh& mesh = *mMesh;
    const uint32_t lightingPass = NextLightingPass();
    const int faceCount = mesh.GetFaceCount();
    // An index within the mesh narrows the display to that face; any other value shows them all.
    const bool one = gDebugFaceIndex >= 0 && gDebugFaceIndex < faceCount;
    for (int i = one ? gDebugFaceIndex : 0; i < (one ? gDebugFaceIndex + 1 : faceCount); ++i) {
        const MeshFace& face = mesh.GetFace(i);
        if (!mesh.IsFaceValid(face))
            continue;
        for (int k = 0; k < 3; ++k) {
            MeshVertex& record = mesh.GetRecord(face.mRecords[k]);
            if (record.stamp == lightingPass)
                continue;
            record.stamp = lightingPass;
            // The offset of 15 is half the marker's length of 30, so a box centred on its origin
            // starts at the vertex and reaches out along the normal.
            const Vector3 at = mesh.GetVertex(face.mPositions[k]) + position + record.normal * 15.0f;
            const Quat turn = Quat::Multiply(rotation, Quat::FromTwoVectors(Vector3(0.0f, 0.0f, 1.0f), record.normal));
            DrawTransformed(markerList, at, turn, Vector3(2.0f, 2.0f, 30.0f), 0, pass);
        }
    }
}
