// The road strip builder: a centre line becomes a ground-hugging triangle strip three vertices
// wide, in chunks of about 120 vertices with their own boxes and 16-bit index lists.
#pragma once

#include <cstdint>
#include <vector>

#include "common/renderer/Vertex.h"
#include "core/BoundingBox.h"
#include "core/Vector2.h"

class TerrainEngine;

// The four lists always hold one element per chunk.
struct RoadChunks {
    std::vector<std::vector<Vertex>> mVertices;
    std::vector<std::vector<uint16_t>> mIndices;
    std::vector<BoundingBox> mBounds;
    // 0 until the chunk's heights were refreshed at its first visible draw.
    std::vector<uint8_t> mHeightsRefreshed;

    size_t GetCount() const { return mVertices.size(); }
    void Clear();
};

namespace RoadGeometry {

// A new chunk begins once the current one holds this many vertices.
constexpr size_t kChunkVertices = 120;
// Strip vertices lie this far above the surface.
constexpr float kLift = 0.7f;
// Joints whose mitre factor lies strictly between these are mitred.
constexpr float kMinMitre = 1.2f;
constexpr float kMaxMitre = 2.0f;

// Builds the chunks of a strip of full width along the line over the terrain's surface. Equal
// consecutive points are dropped first; fewer than two points, or a width that is not above 0,
// build nothing. A strip that would hold a value that is not finite (coordinates or a width
// beyond what floats carry) is not kept: false, no chunks.
bool Build(const std::vector<Vector2>& line, float width, const TerrainEngine& terrain, RoadChunks& out);

} // namespace RoadGeometry
