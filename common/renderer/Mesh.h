// The editable, indexed form of one piece of geometry: positions, vertex records, faces, groups
// and the materials its faces use.
#pragma once

#include "common/renderer/MeshRecords.h"
#include "core/BoundingBox.h"
#include "core/DynamicArray.h"
#include "core/String.h"
#include "core/Vector3.h"

class Material;

// The arrays grow when an index past their end is touched (indices must not be negative), so
// element access never fails; code that takes indices from outside checks them against the
// counts first.
class Mesh {
public:
    // Faces whose normals meet at no more than this angle are smoothed together (60 degrees).
    static constexpr float kCreaseAngle = 3.14159265f * 0.33333334f;

    Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    virtual ~Mesh() = default;

    Vector3& SetVertex(int i, const Vector3& position);
    Vector3& SetVertex(int i, float x, float y, float z) { return SetVertex(i, Vector3(x, y, z)); }
    Vector3& GetVertex(int i);
    int AddVertex(const Vector3& position);
    MeshVertex& GetRecord(int i);
    MeshFace& GetFace(int i);
    MeshGroup& GetGroup(int i);
    // Null when i is outside the array.
    Material* GetMaterial(int i) const;
    // The material's index, appended when absent.
    int GetMaterialIndex(Material* material);
    int AddMaterial(Material* material);

    int GetVertexCount() const { return mPositions.GetSize(); }
    int GetRecordCount() const { return mRecords.GetSize(); }
    int GetFaceCount() const { return mFaces.GetSize(); }
    int GetGroupCount() const { return mGroups.GetSize(); }
    int GetMaterialCount() const { return mMaterials.GetSize(); }
    // True when every corner of the face names a position and a record of this mesh.
    bool IsFaceValid(const MeshFace& face) const;

    void ComputeBounds();
    virtual void ComputeFacePlanes();
    // Smooth normals with the crease angle; the bounding box must be current.
    virtual void CalculateVertexNormals();

    DynamicArray<MeshFace> mFaces;
    DynamicArray<Vector3> mPositions;
    DynamicArray<MeshVertex> mRecords;
    DynamicArray<MeshGroup> mGroups;
    DynamicArray<Material*> mMaterials;
    String mName;
    BoundingBox mBox;
};
