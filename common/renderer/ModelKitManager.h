// The model kits of the game, loaded from ".KIT" files by kit index or kit file name and shared by
// name; the meshes of every kit file live in its mesh list.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>

#include "common/renderer/MeshDatabase.h"
#include "core/String.h"

class ModelKit;
class ModelInput;

class ModelKitManager : public MeshDatabase {
public:
    // A kit file holds at most this many meshes: a mesh's key tells its place by one character.
    static constexpr uint32_t kMaxMeshesPerFile = 256;

    ModelKitManager();
    ~ModelKitManager() override;

    // The kit of a resource file's kit index, by the file-name part of its name: the shared kit,
    // or with copy set a copy of it that the caller owns and deletes (turrets and wheels turn in
    // the parts). Null when the index has no kit or a file of it cannot be found or loaded.
    ModelKit* LoadKitIndex(std::istream& index, const char* resourceName, bool copy);
    // The shared kit of a single kit file (lod 0, damage 0); null (logged) when it cannot be had.
    ModelKit* GetKit(const char* fileName);
    // Loads one kit file, found through the search path, into one variant of the kit.
    bool LoadKitFile(ModelKit& kit, const char* path, int lod, int damage, int flag = 0);
    // The same from an open stream; path names the file in messages and mesh keys.
    bool LoadKitStream(ModelKit& kit, std::istream& in, const char* path, int lod, int damage);

    int GetKitCount() const { return int(mKits.size()); }

private:
    bool FindKitFile(const char* path, String& fullPath) const;
    bool ReadKit(ModelKit& kit, ModelInput& in, const char* path, int lod, int damage);

    // The shared kits by key; their drawables point at the meshes of the list this manager is.
    std::map<String, std::unique_ptr<ModelKit>> mKits;
};
