// Compiles scene objects (indexed triangles with a local matrix and per-material face lists)
// into one Mesh: each object becomes a group of the mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileName.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector3.h"

class Material;
class Mesh;

class MeshCompiler {
public:
    // What a scene says a material name stands for: a texture, or (empty texture) a colour.
    struct MaterialEntry {
        String name;
        std::string textureName;
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
    };

    struct MaterialGroup {
        String materialName;
        std::vector<uint16_t> faces;
    };

    struct SceneObject {
        struct Face {
            uint16_t a = 0;
            uint16_t b = 0;
            uint16_t c = 0;
            uint16_t flags = 0;
        };
        struct UV {
            float u = 0.0f;
            float v = 0.0f;
        };

        String name;
        std::vector<Vector3> positions;
        // Empty when the object has no texture coordinates; else one per position.
        std::vector<UV> uvs;
        std::vector<Face> faces;
        Matrix matrix;
        std::vector<MaterialGroup> materialGroups;
    };

    MeshCompiler() = default;
    MeshCompiler(const MeshCompiler&) = delete;
    MeshCompiler& operator=(const MeshCompiler&) = delete;
    virtual ~MeshCompiler() = default;

    // Every object, in list order; false when an object named a texture outside the data tree.
    virtual bool CompileAll(Mesh& mesh);
    // False when the object was refused (logged); an object without materials is skipped with a warning.
    bool CompileObject(Mesh& mesh, const SceneObject& object);
    // The first entry of that name as a material; null without entry or for a refused texture name.
    Material* GetMaterialFor(const char* name);

    void AddMaterial(const MaterialEntry& entry) { mMaterials.push_back(entry); }
    void AddObject(std::unique_ptr<SceneObject> object) { mObjects.push_back(std::move(object)); }
    void Clear();

    FileName mFileName;

private:
    std::vector<MaterialEntry> mMaterials;
    std::vector<std::unique_ptr<SceneObject>> mObjects;
    bool mRefused = false;
};
