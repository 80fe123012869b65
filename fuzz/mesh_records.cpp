// The vertex stream form and triangle-list streams: any bytes, any counts, names and indices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "common/renderer/Drawable.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Vertex.h"

// The same bytes are read twice from the start, first as a run of vertices and then as a triangle
// list. Each half has its own block and stream, so neither depends on where the other stopped.
// Materials are cleared only after both blocks have destroyed their lists.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gRenderer.GetMaterialParser()->SetTexturesEnabled(false);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream vertices(bytes);
        Vertex vertex;
        // The stream form does not carry rhw, so this value must survive every read, including the
        // last one that fails.
        vertex.SetRhw(3.0f);
        int read = 0;
        while (vertex.Read(vertices))
            ++read;
        // Only whole records count: an input of two records and one spare byte must give exactly
        // 2.
        if (read != int(size / Vertex::kStreamSize) || vertex.rhw != 3.0f)
            std::abort();
    }
    {
        std::istringstream in(bytes);
        TriangleList list;
        if (list.Read(in)) {
            for (const auto* batches : {&list.GetOpaqueBatches(), &list.GetTranslucentBatches()})
                for (const auto& batch : *batches)
                    for (uint16_t index : batch->triangles)
                        if (index >= batch->vertices.size())
                            std::abort();
            // What was read writes back into a stream that reads again alike.
            std::stringstream out;
            list.Write(out);
            TriangleList again;
            // Only the numbers of opaque and translucent batches are compared, not their contents.
            if (!again.Read(out) || again.GetOpaqueBatches().size() != list.GetOpaqueBatches().size() ||
                again.GetTranslucentBatches().size() != list.GetTranslucentBatches().size())
                std::abort();
            list.FlipWinding();
        }
    }
    gRenderer.GetMaterialParser()->Clear();
    return 0;
}
