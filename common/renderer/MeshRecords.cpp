// Faces, groups and the vector and 4x4 helpers.
#include "common/renderer/MeshRecords.h"

#include <cmath>

#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/Renderer.h"
#include "core/FastSqrt.h"

// Lets faces reach their corners through indices into the mesh they point to, and supplies the
// vector and 4x4 helpers. Corner lookups go through GetPositionIndex() and GetRecordIndex(), whose
// -1 for a bad corner fails the same range test as a bad stored index. The mesh pointer is shared
// by copies and not owned, so a face without one has no corners, and it must be set before a
// material is.
MeshFace& MeshFace::operator=(const MeshFace& other)
{
    mMesh = other.mMesh;
    mValue = other.mValue;
    for (int k = 0; k < 3; ++k) {
        mPositions[k] = other.mPositions[k];
        mRecords[k] = other.mRecords[k];
    }
    mMaterial = other.mMaterial;
    mNormal = other.mNormal;
    mDistance = other.mDistance;
    return *this;
}

bool MeshFace::GetCornerPosition(int k, Vector3& out) const
{
    const int index = GetPositionIndex(k);
    // The range is tested first because GetVertex() would grow the mesh for an index past the end.
    if (mMesh == nullptr || index < 0 || index >= mMesh->GetVertexCount())
        return false;
    out = mMesh->GetVertex(index);
    return true;
}

MeshVertex* MeshFace::GetCornerRecord(int k) const
{
    const int index = GetRecordIndex(k);
    if (mMesh == nullptr || index < 0 || index >= mMesh->GetRecordCount())
        return nullptr;
    return &mMesh->GetRecord(index);
}

bool MeshFace::GetCornerNormal(int k, Vector3& out) const
{
    const MeshVertex* record = GetCornerRecord(k);
    if (record == nullptr)
        return false;
    out = record->normal;
    return true;
}

// Writes into the mesh's record, so every face that shares the record sees the new normal.
void MeshFace::SetCornerNormal(int k, const Vector3& normal)
{
    if (MeshVertex* record = GetCornerRecord(k))
        record->normal = normal;
}

void MeshFace::SetPositionIndices(int a, int b, int c)
{
    mPositions[0] = a;
    mPositions[1] = b;
    mPositions[2] = c;
}

void MeshFace::SetRecordIndices(int a, int b, int c)
{
    mRecords[0] = a;
    mRecords[1] = b;
    mRecords[2] = c;
}

int MeshFace::GetPositionIndex(int k) const
{
    return k >= 0 && k < 3 ? mPositions[k] : -1;
}

int MeshFace::GetRecordIndex(int k) const
{
    return k >= 0 && k < 3 ? mRecords[k] : -1;
}

int MeshFace::SetMaterial(Material* material)
{
    // Without a mesh there is no material list to index, so even a real material is stored as -1.
    mMaterial = material != nullptr && mMesh != nullptr ? mMesh->GetMaterialIndex(material) : -1;
    return mMaterial;
}

Material* MeshFace::GetMaterial() const
{
    // A stored index is final: if the mesh has nothing there the result is null, and the record
    // colour is not tried.
    if (mMaterial != -1 && mMesh != nullptr)
        return mMesh->GetMaterial(mMaterial);
    const MeshVertex* record = GetCornerRecord(0);
    return record != nullptr ? gRenderer.GetColorMaterial(record->color) : nullptr;
}

Vector3 MeshFace::ComputePlane()
{
    Vector3 p0, p1, p2;
    // If a corner cannot be found, the earlier normal and distance stay as they were.
    if (!GetCornerPosition(0, p0) || !GetCornerPosition(1, p1) || !GetCornerPosition(2, p2))
        return mNormal;
    Vector3 cross;
    CrossProduct(cross, p1 - p0, p2 - p0);
    NormalizeVector(mNormal, cross);
    // Makes normal . p + mDistance zero on the plane: with normal (0, 0, 1) and a corner at z = 5
    // it is -5.
    mDistance = -mNormal.Dot(p0);
    return mNormal;
}

MeshGroup& MeshGroup::operator=(const MeshGroup& other)
{
    if (this == &other)
        return *this;
    mIndices = other.mIndices;
    mSet = other.mSet;
    mName = other.mName;
    mCentre = other.mCentre;
    mBox = other.mBox;
    for (int i = 0; i < 4; ++i)
        mMoreValues[i] = other.mMoreValues[i];
    mMesh = other.mMesh;
    mGroupValue = other.mGroupValue;
    return *this;
}

void MeshGroup::SetIndices(const char* name, int, int count)
{
    mName = name != nullptr ? name : "unnamed";
    // Only sizes the list; the entries are filled afterwards through SetIndex().
    mIndices.SetSize(count);
    mGroupValue = 0;
    mSet = 1;
}

void MeshGroup::SetIndex(int i, uint16_t value)
{
    if (i >= 0)
        mIndices[i] = value;
}

void CrossProduct(Vector3& out, const Vector3& a, const Vector3& b)
{
    out = a.Cross(b);
}

void NormalizeVector(Vector3& out, const Vector3& a)
{
    const float squared = a.LengthSquared();
    out = squared > 0.0f ? a * FastInverseSqrt(squared) : Vector3();
}

void Matrix4Zero(Matrix4& out)
{
    for (float& element : out.m)
        element = 0.0f;
}

void Matrix4Identity(Matrix4& out)
{
    out = Matrix4();
}

// Relies on a default Matrix4 being the identity and replaces four elements. With points as row
// vectors, 90 degrees takes (0, 1, 0) to (0, 0, -1).
void Matrix4RotationX(Matrix4& out, float angle)
{
    out = Matrix4();
    const float c = std::cos(angle), s = std::sin(angle);
    out.m[5] = c;
    out.m[6] = -s;
    out.m[9] = s;
    out.m[10] = c;
}

// Under the same row-vector rule, 90 degrees takes (1, 0, 0) to (0, -1, 0).
void Matrix4RotationZ(Matrix4& out, float angle)
{
    out = Matrix4();
    const float c = std::cos(angle), s = std::sin(angle);
    out.m[0] = c;
    out.m[1] = -s;
    out.m[4] = s;
    out.m[5] = c;
}

// For row vectors the product applies b first and then a, so the argument order matters.
Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += b.m[i * 4 + k] * a.m[k * 4 + j];
            out.m[i * 4 + j] = sum;
        }
    return out;
}

Vector3 Matrix4TransformPoint(const Matrix4& m, const Vector3& p)
{
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p.x * m.m[j] + p.y * m.m[4 + j] + p.z * m.m[8 + j] + m.m[12 + j];
    // The fourth component must not be zero. It is 1 when the last column of m is 0, 0, 0, 1.
    return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}
