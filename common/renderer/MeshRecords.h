// The records meshes are made of: per-corner vertex records, faces and named index groups; and
// the small vector and 4x4 helpers of the screen-space code.
#pragma once

#include <cstdint>

#include "common/renderer/Color.h"
#include "core/BoundingBox.h"
#include "core/DynamicArray.h"
#include "core/Matrix4.h"
#include "core/String.h"
#include "core/Vector3.h"

class Material;
class Mesh;

// One distinct corner of a mesh: texture coordinates, normal and colour. Faces point at these.
struct MeshVertex {
    float u = 0.0f;
    float v = 0.0f;
    Vector3 normal;
    Color color{100, 100, 100, 255};
    // The lighting pass that last coloured this record.
    uint32_t stamp = 0;
};

class MeshFace {
public:
    MeshFace() = default;
    MeshFace(const MeshFace& other) { *this = other; }
    // Copies everything but the extra word.
    MeshFace& operator=(const MeshFace& other);

    // False (out untouched) when corner k or its position index is not in the mesh.
    bool GetCornerPosition(int k, Vector3& out) const;
    // Null when corner k or its record index is not in the mesh.
    MeshVertex* GetCornerRecord(int k) const;
    bool GetCornerNormal(int k, Vector3& out) const;
    void SetCornerNormal(int k, const Vector3& normal);
    void SetPositionIndices(int a, int b, int c);
    void SetRecordIndices(int a, int b, int c);
    // -1 for a corner outside 0..2.
    int GetPositionIndex(int k) const;
    int GetRecordIndex(int k) const;
    // The mesh's index of the material (added to the mesh when new); -1 for none.
    int SetMaterial(Material* material);
    // The face's own material, else the solid-colour material of corner 0's record colour; null
    // when neither is there.
    Material* GetMaterial() const;
    // Plane of the three corners: unit normal (zero for a degenerate face) and distance.
    Vector3 ComputePlane();

    Mesh* mMesh = nullptr;
    int32_t mValue = -1;
    int32_t mPositions[3] = {-1, -1, -1};
    int32_t mRecords[3] = {-1, -1, -1};
    int32_t mMaterial = -1;
    Vector3 mNormal{0.0f, 0.0f, 1.0f};
    float mDistance = 0.0f;
    uint32_t mExtra = 0;
};

// A named list of 16-bit indices of a mesh (the faces of one object of a compiled scene).
class MeshGroup {
public:
    MeshGroup() = default;
    MeshGroup(const MeshGroup& other) { *this = other; }
    MeshGroup& operator=(const MeshGroup& other);
    ~MeshGroup() { Clear(); }

    void SetIndices(const char* name, int reserved, int count);
    void Clear() { mSet = 0; }
    // Grows the list when i is past its end; negative i is ignored.
    void SetIndex(int i, uint16_t value);
    int GetCount() const { return mIndices.GetSize(); }

    DynamicArray<uint16_t> mIndices;
    uint8_t mSet = 0;
    String mName{"unnamed"};
    Vector3 mCentre;
    BoundingBox mBox;
    uint32_t mMoreValues[4] = {};
    Mesh* mMesh = nullptr;
    uint32_t mGroupValue = 0;
};

void CrossProduct(Vector3& out, const Vector3& a, const Vector3& b);
// a scaled to unit length by the table inverse square root; a zero vector stays zero.
void NormalizeVector(Vector3& out, const Vector3& a);

// 4x4 helpers on rows of four: element k is row k / 4, column k % 4.
void Matrix4Zero(Matrix4& out);
void Matrix4Identity(Matrix4& out);
void Matrix4RotationX(Matrix4& out, float angle);
void Matrix4RotationZ(Matrix4& out, float angle);
// The row-major product b x a.
Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b);
// The point as a row vector times m, divided by the fourth component.
Vector3 Matrix4TransformPoint(const Matrix4& m, const Vector3& p);
