// Scene objects into mesh groups, faces and materials.
#include "common/renderer/MeshCompiler.h"

#include <algorithm>

#include "common/renderer/Mesh.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/Matrix3.h"
#include "core/Stopwatch.h"

namespace {

// Turns each scene object into one group of a mesh: its positions are appended, every triangle
// gets three records of its own and one face, and the material names are resolved last. An
// object's counts and indices are checked before the mesh is touched, so a refused object leaves
// nothing behind in it. Material entries have to be added before compiling, because names are
// looked up at that point. A refused texture name does not stop its object; it travels to
// CompileAll() through mRefused.
constexpr size_t kMaxObjectCount = 65535;

// Corner indices must be below the position count: with 4 positions, 0 to 3 pass and 4 refuses the
// object. Material face lists are not checked here; CompileObject() filters them.
bool ObjectFits(const MeshCompiler::SceneObject& object)
{
    const size_t vertexCount = object.positions.size();
    if (vertexCount > kMaxObjectCount || object.faces.size() > kMaxObjectCount)
        return false;
    if (!object.uvs.empty() && object.uvs.size() != vertexCount)
        return false;
    for (const auto& face : object.faces)
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount)
            return false;
    return true;
}

} // namespace

void MeshCompiler::Clear()
{
    mMaterials.clear();
    mObjects.clear();
}

bool MeshCompiler::CompileAll(Mesh& mesh)
{
    // Cleared for each run, so a refusal in an earlier run does not fail this one.
    mRefused = false;
    bool ok = true;
    for (const auto& object : mObjects) {
        Stopwatch stopwatch;
        stopwatch.Start();
        // The call stands left of the && so that later objects are still compiled after one fails.
        ok = CompileObject(mesh, *object) && ok;
        stopwatch.Stop();
        const String label = String("\t\tMeshCompiler::CompileObject(): ") + object->name;
        stopwatch.Print(label);
    }
    return ok && !mRefused;
}

bool MeshCompiler::CompileObject(Mesh& mesh, const SceneObject& object)
{
    if (object.materialGroups.empty()) {
        gDebugLog << "**** WARNING!  Object " << object.name << " has no materials!" << '\n';
        gDebugLog.Flush();
        // Counts as success and adds no group, so it does not fail the whole run.
        return true;
    }
    if (!ObjectFits(object)) {
        gDebugLog << "MeshCompiler: object " << object.name << " refused: its counts or indices do not fit" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const int groupIndex = mesh.GetGroupCount();
    MeshGroup& group = mesh.GetGroup(groupIndex);
    group.mMesh = &mesh;

    const int vertexCount = int(object.positions.size());
    // The object's indices start at 0, so they are shifted by what the mesh already holds: with
    // 100 positions stored, corner 2 becomes 102.
    const int firstPosition = mesh.GetVertexCount();
    mesh.mPositions.SetSize(firstPosition + vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        const Vector3& position = object.positions[size_t(i)];
        mesh.SetVertex(firstPosition + i, position);
        mesh.mBox.GrowToPoint(position);
        group.mBox.GrowToPoint(position);
    }

    const int faceCount = int(object.faces.size());
    group.SetIndices(object.name, 0, faceCount);
    // Needs the group box complete, so it follows the position loop.
    group.mCentre = (group.mBox.mMin + group.mBox.mMax) * 0.5f;

    const int firstRecord = mesh.GetRecordCount();
    const int firstFace = mesh.GetFaceCount();
    mesh.mRecords.SetSize(firstRecord + 3 * faceCount);
    mesh.mFaces.SetSize(firstFace + faceCount);
    const Matrix& m = object.matrix;
    // The sign of the determinant tells whether the matrix mirrors, and so which corner order the
    // faces get.
    const bool mirrored =
        Matrix3(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]).Determinant() <= 0.0f;
    for (int i = 0; i < faceCount; ++i) {
        const SceneObject::Face& source = object.faces[size_t(i)];
        const int corners[3] = {source.a, source.b, source.c};
        const int r = firstRecord + 3 * i;
        for (int k = 0; k < 3; ++k) {
            MeshVertex& record = mesh.GetRecord(r + k);
            record = MeshVertex();
            if (!object.uvs.empty()) {
                record.u = object.uvs[size_t(corners[k])].u;
                record.v = object.uvs[size_t(corners[k])].v;
            }
        }
        MeshFace& face = mesh.GetFace(firstFace + i);
        face = MeshFace();
        face.mMesh = &mesh;
        face.mValue = groupIndex;
        const int a = firstPosition + corners[0], b = firstPosition + corners[1], c = firstPosition + corners[2];
        if (mirrored) {
            face.SetPositionIndices(a, b, c);
            face.SetRecordIndices(r, r + 1, r + 2);
        } else {
            // Swapping the first two corners turns the winding round, and with it the normal
            // ComputePlane() finds. The records are swapped alike, so each texture coordinate
            // stays with its position.
            face.SetPositionIndices(b, a, c);
            face.SetRecordIndices(r + 1, r, r + 2);
        }
        group.SetIndex(i, uint16_t(firstFace + i));
    }

    for (const MaterialGroup& materialGroup : object.materialGroups) {
        Material* material = GetMaterialFor(materialGroup.materialName);
        // Face numbers past the object's list are ignored. A face listed in several groups ends
        // with the material of the last one.
        for (uint16_t f : materialGroup.faces)
            if (int(f) < faceCount)
                mesh.GetFace(firstFace + f).SetMaterial(material);
    }
    return true;
}

Material* MeshCompiler::GetMaterialFor(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const MaterialEntry& entry : mMaterials) {
        if (entry.name != name)
            continue;
        if (!entry.textureName.empty()) {
            // Null leaves the faces without a material of their own, and the flag makes
            // CompileAll() report failure. An unknown material name also gives null, but sets no
            // flag.
            if (!FileName::IsDataTreeName(entry.textureName.c_str())) {
                gDebugLog << "MeshCompiler: texture name refused [" << LogEscapedPath(entry.textureName)
                          << "] in material " << LogEscaped(name) << '\n';
                gDebugLog.Flush();
                mRefused = true;
                return nullptr;
            }
            return gRenderer.GetMaterial(entry.textureName.c_str(), true);
        }
        // Larger channel values are capped, not wrapped: 300 becomes 255.
        const auto channel = [](uint32_t value) { return int(std::min<uint32_t>(value, 255)); };
        return gRenderer.GetColorMaterial(Color(channel(entry.red), channel(entry.green), channel(entry.blue), 255));
    }
    return nullptr;
}
