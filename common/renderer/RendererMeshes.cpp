// Meshes the renderer builds itself.
#include "common/renderer/Mesh.h"
#include "common/renderer/Renderer.h"

// Appends an origin-centred box of 8 positions, 6 records and 12 faces after whatever the mesh
// already holds. Corners are shared between sides, while each side has one record, so its two
// triangles are flat shaded with one normal.
void BuildBoxMesh(float sizeX, float sizeY, float sizeZ, Mesh& mesh)
{
    const float hx = sizeX * 0.5f, hy = sizeY * 0.5f, hz = sizeZ * 0.5f;
    const Vector3 positions[8] = {{hx, hy, hz},  {hx, hy, -hz},  {hx, -hy, hz},  {hx, -hy, -hz},
                                  {-hx, hy, hz}, {-hx, hy, -hz}, {-hx, -hy, hz}, {-hx, -hy, -hz}};
    const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    // Corner positions, then the record all three corners share.
    const int faces[12][4] = {{0, 2, 1, 4}, {3, 1, 2, 4}, {1, 3, 7, 1}, {7, 5, 1, 1}, {7, 6, 5, 5}, {4, 5, 6, 5},
                              {0, 4, 2, 0}, {6, 2, 4, 0}, {0, 1, 4, 2}, {1, 5, 4, 2}, {6, 3, 2, 3}, {6, 7, 3, 3}};
    // The counts are read before SetSize grows the arrays. The tables below number from 0, so each
    // index needs this offset: with 8 positions already present, corner 2 becomes 10.
    const int firstPosition = mesh.GetVertexCount();
    const int firstRecord = mesh.GetRecordCount();
    const int firstFace = mesh.GetFaceCount();
    mesh.mPositions.SetSize(firstPosition + 8);
    for (int i = 0; i < 8; ++i)
        mesh.SetVertex(firstPosition + i, positions[i]);
    mesh.mRecords.SetSize(firstRecord + 6);
    for (int i = 0; i < 6; ++i) {
        MeshVertex& record = mesh.GetRecord(firstRecord + i);
        record = MeshVertex();
        record.normal = normals[i];
    }
    mesh.mFaces.SetSize(firstFace + 12);
    for (int i = 0; i < 12; ++i) {
        MeshFace& face = mesh.GetFace(firstFace + i);
        // The reset comes first because it would wipe the mesh pointer and indices set after it.
        face = MeshFace();
        face.mMesh = &mesh;
        face.SetPositionIndices(firstPosition + faces[i][0], firstPosition + faces[i][1], firstPosition + faces[i][2]);
        const int record = firstRecord + faces[i][3];
        face.SetRecordIndices(record, record, record);
    }
}
