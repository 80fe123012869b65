// Geometry ready for the device: batches of 32-byte vertices with 16-bit triangle indices, one
// material per batch, drawn in an opaque and a translucent pass; and the mesh-built form that
// keeps the link from mesh records to its vertices so that it can be relit.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "common/renderer/Vertex.h"
#include "core/BoundingBox.h"
#include "core/FileName.h"
#include "core/Quat.h"
#include "core/Vector3.h"

class Light;
class Material;
class Mesh;
class MeshFace;

// Set by the game frame while the object manager draws one of its passes: translucent batches
// then keep writing depth.
inline uint8_t gObjectPass = 0;
// The one face whose normals the debug display shows; every face when out of range.
inline int gDebugFaceIndex = -1;
// Moves whenever a drawable's batches are built, read or released, or a part joins a kit: kits
// keep which passes each variant draws in and work them out again when it has moved.
inline uint32_t gDrawableShapeChanges = 0;

// Which faces of a mesh a drawable takes, by the face's group value; null takes every face.
using FaceFilter = std::function<bool(const Mesh& mesh, int value)>;

class Drawable {
public:
    // Pass flags: 2 draws the opaque batches, 1 the translucent ones.
    static constexpr uint32_t kOpaquePass = 2;
    static constexpr uint32_t kTranslucentPass = 1;

    Drawable() = default;
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;
    virtual ~Drawable() = default;

    virtual void Release() {}
    virtual bool Build(Mesh& mesh, const FaceFilter& filter) = 0;
    // False when a batch could not be drawn (logged); the others are still drawn.
    virtual bool Draw(uint32_t reserved, uint32_t pass) = 0;
    // The pass flags in which Draw has anything to draw; a drawable that cannot tell names both.
    virtual uint32_t GetPasses() const { return kOpaquePass | kTranslucentPass; }
    virtual void DrawNormals(const Vector3&, const Quat&, uint32_t, int) {}
    virtual bool Read(std::istream& in);
    virtual bool Write(std::ostream& out) const;
    virtual void DumpInfo() const {}
    virtual void FlipWinding() {}
    // Colours the vertices by the light; with keep the mesh records take the colours too.
    virtual void Relight(const Light& source, bool keep) = 0;
    virtual void RelightColors(const Light& source) = 0;
    virtual void ResetLighting() {}
    virtual void SpreadColors() {}
    virtual void SetMaterial(Material* material) = 0;
    virtual void SetAlpha(int) {}

    // World matrix from scale, rotation and position, then Draw.
    static bool DrawTransformed(Drawable& drawable, const Vector3& position, const Quat& rotation, const Vector3& scale,
                                uint32_t reserved, uint32_t pass);

    BoundingBox mBox;
    FileName mName;
    // Copied into the renderer's mMaterialSetsTexture by Draw: 0 draws without textures.
    uint8_t mTextured = 1;
    uint8_t mHasBatches = 0;
    uint32_t mFromMesh = 0;
    Mesh* mMesh = nullptr;
    uint8_t mFlagA = 1;
    // Some material is translucent: the translucent pass blends.
    uint8_t mBlended = 0;
    // Some material's texture has a colour key: draws key.
    uint8_t mColorKeyed = 0;
};

class TriangleList : public Drawable {
public:
    struct Batch {
        std::vector<Vertex> vertices;
        std::vector<uint16_t> triangles; // three indices a triangle
        Material* material = nullptr;

        uint32_t GetTriangleCount() const { return uint32_t(triangles.size() / 3); }
    };
    using BatchList = std::vector<std::unique_ptr<Batch>>;

    TriangleList() = default;
    ~TriangleList() override = default;

    void Release() override;
    bool Build(Mesh& mesh, const FaceFilter& filter) override;
    bool Draw(uint32_t reserved, uint32_t pass) override;
    uint32_t GetPasses() const override;
    bool Read(std::istream& in) override;
    bool Write(std::ostream& out) const override;
    void DumpInfo() const override;
    void FlipWinding() override;
    void Relight(const Light&, bool) override {}
    void RelightColors(const Light&) override {}
    void SetMaterial(Material* material) override;

    bool DrawBatch(const Batch& batch, Material* material);
    const BatchList& GetOpaqueBatches() const { return mOpaque; }
    const BatchList& GetTranslucentBatches() const { return mTranslucent; }

    // Most vertices one batch may hold on the current driver: its limit, within 3..65535.
    static uint32_t GetBatchVertexLimit();

protected:
    struct VertexLink;
    // Builds the batches; with links, every generated vertex is entered under its position and record.
    bool BuildWith(Mesh& mesh, const FaceFilter& filter, std::vector<VertexLink>* positionLinks,
                   std::vector<VertexLink>* recordLinks);
    bool DrawList(const BatchList& list, bool translucent);
    void ReleaseBatches();

    // The vertices generated from one mesh position or record.
    struct VertexLink {
        std::vector<Vertex*> vertices;
    };

    BatchList mOpaque;
    BatchList mTranslucent;
};

class MeshTriangleList : public TriangleList {
public:
    MeshTriangleList() { mFromMesh = 1; }
    ~MeshTriangleList() override = default;

    void Release() override;
    bool Build(Mesh& mesh, const FaceFilter& filter) override;
    void DrawNormals(const Vector3& position, const Quat& rotation, uint32_t pass, int faceIndex) override;
    // The mesh form is rebuilt from its mesh, not read or written.
    bool Read(std::istream&) override { return true; }
    bool Write(std::ostream&) const override { return true; }
    void Relight(const Light& source, bool keep) override { RelightCore(source, keep); }
    void RelightColors(const Light& source) override { RelightCore(source, false); }
    void ResetLighting() override;
    void SpreadColors() override;
    void SetMaterial(Material* material) override;
    void SetAlpha(int alpha) override;

    // Builds again from the mesh with the same filter.
    bool Rebuild();
    // The mesh's positions, texture coordinates and colours into the vertices built from them, as
    // Rebuild would set them, without building anew (nothing is allocated); for a mesh whose faces
    // and materials are as they were built.
    bool Refresh();
    // Maps the records' colours through the renderer's gamma ramp.
    void ApplyGamma();
    void RelightCore(const Light& source, bool keep);

    // The vertices that came from mesh record i; empty outside the mesh.
    const std::vector<Vertex*>& GetRecordVertices(int i) const;

private:
    std::vector<VertexLink> mPositionLinks;
    std::vector<VertexLink> mRecordLinks;
    FaceFilter mFilter;
    Color mColor{0, 0, 0, 255};
};

// Raised once per relight; mesh records stamped with it are coloured already.
uint32_t NextLightingPass();
