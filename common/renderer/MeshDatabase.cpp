// The mesh list.
#include "common/renderer/MeshDatabase.h"

#include "common/renderer/Mesh.h"

// Files meshes in a list searched from the front, so of two under one key the earlier is found;
// the pointers handed out stay good until Clear() or destruction.
MeshDatabase::MeshDatabase() = default;

MeshDatabase::~MeshDatabase()
{
    Clear();
}

Mesh* MeshDatabase::FindMesh(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    for (const auto& entry : mMeshes)
        if (entry.mKey == key)
            return entry.mValue;
    return nullptr;
}

Mesh* MeshDatabase::AddMesh(const char* key, std::unique_ptr<Mesh> mesh)
{
    // With a null key the mesh is not filed and is deleted with the parameter.
    if (key == nullptr || mesh == nullptr)
        return nullptr;
    Mesh* stored = mesh.release();
    mMeshes.Append(MappingPair<String, Mesh*>(String(key), stored));
    return stored;
}

void MeshDatabase::Clear()
{
    for (const auto& entry : mMeshes)
        delete entry.mValue;
    mMeshes.RemoveAll();
    mCompiler.Clear();
}
