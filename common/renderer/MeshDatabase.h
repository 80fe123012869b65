// The keyed store of meshes; it owns them. The renderer holds one, and the model kit manager is one.
#pragma once

#include <cstdint>
#include <memory>

#include "common/renderer/MeshCompiler.h"
#include "core/SinglyLinkedList.h"
#include "core/String.h"

class Mesh;

class MeshDatabase {
public:
    MeshDatabase();
    MeshDatabase(const MeshDatabase&) = delete;
    MeshDatabase& operator=(const MeshDatabase&) = delete;
    virtual ~MeshDatabase();

    // The mesh filed under the key; null when none.
    Mesh* FindMesh(const char* key) const;
    // Files the mesh at the end of the list and takes it over.
    Mesh* AddMesh(const char* key, std::unique_ptr<Mesh> mesh);
    int GetMeshCount() const { return mMeshes.GetCount(); }
    // Deletes every mesh.
    void Clear();

    MeshCompiler& GetCompiler() { return mCompiler; }

    String mName{"CMF"};
    uint32_t mAuxValue = 1;

private:
    SinglyLinkedList<MappingPair<String, Mesh*>> mMeshes;
    MeshCompiler mCompiler;
};
