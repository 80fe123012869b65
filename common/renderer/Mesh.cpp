// Mesh arrays, bounds, face planes and smooth vertex normals.
#include "common/renderer/Mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Stopwatch.h"

namespace {

// Keeps a mesh's growing arrays and derives its bounds, face planes and smoothed vertex normals
// from them. Smoothing reads the face normals and mBox, so ComputeFacePlanes() and ComputeBounds()
// come first, after the last change to the positions. It compares faces pair by pair; to make that
// cheap, each face gets one 32-bit mask per axis that tells which slices of the box it touches,
// and pairs without a common slice are dropped before their corners are looked at.
constexpr int kSlabCount = 32;

// The slab of a value along an axis of the box; every value lands in 0..31, also on an axis of
// no extent and for values that are not numbers.
int SlabIndex(float value, float minimum, float extent)
{
    // The negated test also catches an extent that is not a number. With everything in slab 0 the
    // masks on this axis overlap, so it rules out no pair and the other axes decide.
    if (!(extent > 0.0f))
        return 0;
    // On a box from 0 to 64, the value 10 gives 10 / 64 * 32 = 5, slab 5.
    const float slab = (value - minimum) / extent * float(kSlabCount);
    if (!(slab > 0.0f))
        return 0;
    // The box maximum itself gives 32, one past the last bit. Capping before the cast also keeps
    // huge values out of the int conversion.
    if (slab >= float(kSlabCount - 1))
        return kSlabCount - 1;
    return int(slab);
}

// Sets the bits from the slab of lo to the slab of hi, both included. Slabs 3 and 5 give 63 with
// bits 0 to 2 (7) cleared, which is 56.
uint32_t SlabMask(float lo, float hi, float minimum, float extent)
{
    int first = SlabIndex(lo, minimum, extent);
    int last = SlabIndex(hi, minimum, extent);
    // A reversed pair would leave an empty mask, which overlaps nothing.
    if (first > last)
        std::swap(first, last);
    const uint32_t upTo = last == kSlabCount - 1 ? 0xFFFFFFFFu : (2u << last) - 1u;
    return upTo & ~((1u << first) - 1u);
}

} // namespace

Mesh::Mesh() = default;

Vector3& Mesh::SetVertex(int i, const Vector3& position)
{
    Vector3& stored = GetVertex(i);
    stored = position;
    return stored;
}

Vector3& Mesh::GetVertex(int i)
{
    QUENDRIL_ASSERT(i >= 0);
    return mPositions[i];
}

int Mesh::AddVertex(const Vector3& position)
{
    // The size is the first free index, so writing there grows the array by one.
    const int index = mPositions.GetSize();
    SetVertex(index, position);
    return index;
}

MeshVertex& Mesh::GetRecord(int i)
{
    QUENDRIL_ASSERT(i >= 0);
    return mRecords[i];
}

MeshFace& Mesh::GetFace(int i)
{
    QUENDRIL_ASSERT(i >= 0);
    return mFaces[i];
}

MeshGroup& Mesh::GetGroup(int i)
{
    QUENDRIL_ASSERT(i >= 0);
    return mGroups[i];
}

Material* Mesh::GetMaterial(int i) const
{
    return i >= 0 && i < mMaterials.GetSize() ? mMaterials.At(i) : nullptr;
}

// Searches by pointer, not by content, so a face's material keeps one index however often it is
// set.
int Mesh::GetMaterialIndex(Material* material)
{
    for (int i = 0; i < mMaterials.GetSize(); ++i)
        if (mMaterials.At(i) == material)
            return i;
    return AddMaterial(material);
}

// Does not look for an earlier entry; GetMaterialIndex() is the way in that avoids duplicates.
int Mesh::AddMaterial(Material* material)
{
    const int index = mMaterials.GetSize();
    mMaterials[index] = material;
    return index;
}

bool Mesh::IsFaceValid(const MeshFace& face) const
{
    for (int k = 0; k < 3; ++k) {
        if (face.mPositions[k] < 0 || face.mPositions[k] >= GetVertexCount() || face.mRecords[k] < 0 ||
            face.mRecords[k] >= GetRecordCount())
            return false;
    }
    return true;
}

// Covers every stored position, also those no face uses.
void Mesh::ComputeBounds()
{
    mBox.Reset();
    for (int i = 0; i < mPositions.GetSize(); ++i)
        mBox.GrowToPoint(mPositions.At(i));
}

void Mesh::ComputeFacePlanes()
{
    for (int i = 0; i < mFaces.GetSize(); ++i)
        mFaces[i].ComputePlane();
}

// Each record starts with its face's normal, collects the normals of the faces that meet it at a
// shared position within the crease angle, and is scaled to unit length at the end.
void Mesh::CalculateVertexNormals()
{
    Stopwatch stopwatch;
    stopwatch.Start();
    const int faceCount = mFaces.GetSize();
    for (int i = 0; i < mRecords.GetSize(); ++i)
        mRecords[i].normal = Vector3();
    // The later loops index positions and records without a check, so they skip every face not
    // marked here.
    std::vector<uint8_t> valid(size_t(faceCount), 0);
    for (int i = 0; i < faceCount; ++i) {
        const MeshFace& face = mFaces.At(i);
        if (!IsFaceValid(face))
            continue;
        valid[size_t(i)] = 1;
        // This assigns instead of adding: a record shared by several faces starts from the last of
        // them.
        for (int k = 0; k < 3; ++k)
            mRecords[face.mRecords[k]].normal = face.mNormal;
    }

    // Only faces whose slabs overlap on every axis can share a position.
    struct Masks {
        uint32_t axis[3];
    };
    std::vector<Masks> masks(size_t(faceCount), Masks{{0, 0, 0}});
    const float minimum[3] = {mBox.mMin.x, mBox.mMin.y, mBox.mMin.z};
    const float extent[3] = {mBox.mMax.x - mBox.mMin.x, mBox.mMax.y - mBox.mMin.y, mBox.mMax.z - mBox.mMin.z};
    for (int i = 0; i < faceCount; ++i) {
        if (valid[size_t(i)] == 0)
            continue;
        const MeshFace& face = mFaces.At(i);
        const Vector3& a = mPositions.At(face.mPositions[0]);
        const Vector3& b = mPositions.At(face.mPositions[1]);
        const Vector3& c = mPositions.At(face.mPositions[2]);
        const float values[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
        for (int axis = 0; axis < 3; ++axis) {
            const float* v = values[axis];
            const float lo = std::min(v[0], std::min(v[1], v[2]));
            const float hi = std::max(v[0], std::max(v[1], v[2]));
            masks[size_t(i)].axis[axis] = SlabMask(lo, hi, minimum[axis], extent[axis]);
        }
    }

    for (int i = 0; i < faceCount; ++i) {
        if (valid[size_t(i)] == 0)
            continue;
        const MeshFace& first = mFaces.At(i);
        const Masks& firstMask = masks[size_t(i)];
        // Starting at i + 1 visits each pair once, which is why both faces' records are updated
        // below.
        for (int j = i + 1; j < faceCount; ++j) {
            const Masks& secondMask = masks[size_t(j)];
            if ((firstMask.axis[0] & secondMask.axis[0]) == 0 || (firstMask.axis[1] & secondMask.axis[1]) == 0 ||
                (firstMask.axis[2] & secondMask.axis[2]) == 0 || valid[size_t(j)] == 0)
                continue;
            const MeshFace& second = mFaces.At(j);
            for (int ci = 0; ci < 3; ++ci) {
                for (int cj = 0; cj < 3; ++cj) {
                    // Corners match by position index. Two positions with equal coordinates but
                    // different indices are not smoothed together.
                    if (first.mPositions[ci] != second.mPositions[cj])
                        continue;
                    // Unit normals can meet a hair above 1, where acos has no answer.
                    const float cosine = std::clamp(first.mNormal.Dot(second.mNormal), -1.0f, 1.0f);
                    // Faces 45 degrees apart are blended; faces at a right angle keep a hard edge.
                    if (std::acos(cosine) <= kCreaseAngle) {
                        mRecords[first.mRecords[ci]].normal += second.mNormal;
                        mRecords[second.mRecords[cj]].normal += first.mNormal;
                    }
                }
            }
        }
    }
    stopwatch.Stop();
    stopwatch.Print("\t\tCalculateVertexNormals(): setting vertex normals");

    for (int i = 0; i < mRecords.GetSize(); ++i) {
        Vector3& normal = mRecords[i].normal;
        const float squared = normal.LengthSquared();
        // Records that no valid face uses still hold a zero normal, which has no direction to
        // scale.
        if (squared > 0.0f)
            normal *= FastInverseSqrt(squared);
    }
}
