// One mesh body and its point list, as version 0, 1 or 2 reads them; a body that reads is then
// bounded, smoothed, built into batches and relit.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/Drawable.h"
#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelReader.h"
#include "common/renderer/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    gRenderer.GetMaterialParser()->SetTexturesEnabled(false);
    const uint32_t version = data[0] % 3;
    {
        std::istringstream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        ModelInput in(stream, "body");
        KitReader reader;
        Mesh mesh;
        std::vector<ModelPoint> points;
        const bool read = reader.ReadMesh(in, mesh, version) && reader.ReadPoints(in, points, "body");
        if (read) {
            for (int i = 0; i < mesh.GetFaceCount(); ++i)
                if (!mesh.IsFaceValid(mesh.GetFace(i)))
                    std::abort(); // an accepted body names only what it holds
            // One colour: the body's colours would each make a material.
            for (int i = 0; i < mesh.GetRecordCount(); ++i)
                mesh.GetRecord(i).color = Color(90, 90, 90, 255);
            mesh.ComputeBounds();
            mesh.ComputeFacePlanes();
            mesh.CalculateVertexNormals();
            MeshTriangleList list;
            list.Build(mesh, nullptr);
            for (const auto& batch : list.GetOpaqueBatches())
                for (uint16_t index : batch->triangles)
                    if (index >= batch->vertices.size())
                        std::abort();
            list.ResetLighting();
            list.Relight(DirectionalLight(Vector3(0.0f, 1.0f, -1.0f)), true);
            list.SetAlpha(7);
        }
    }
    gRenderer.GetMaterialParser()->Clear();
    return 0;
}
