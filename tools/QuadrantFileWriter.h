// Writes quadrant files (".tgf"), well formed or broken on purpose, for the tests and the demo data set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ContainmentInfo.h"

namespace quadrantwriter {

constexpr int kQuadrantSamples = 64;
constexpr int kRecordSize = 60604;
constexpr int kHeaderBytes = 124;
constexpr int kHeightsOffset = 43700;
constexpr int kHeightsSide = 65;

// The stored height byte (height / 2) at a sample of the whole map: column 0 to quadrants per
// row x 64 along x, row 0 to rows x 64 along y. Neighbouring quadrants share their border
// samples, so one function gives consistent borders.
using HeightFunction = std::function<uint8_t(int column, int row)>;

HeightFunction Flat(uint8_t value);
// Every sample takes the nearest pixel of a grey image stretched over the map; the image's top
// row lies at the highest y.
HeightFunction FromGreyImage(std::vector<uint8_t> pixels, int width, int height, int columns, int rows);

struct Patch {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t band = 0;
};

struct Options {
    int32_t quadrantsPerRow = 3;
    int32_t rows = 3;
    HeightFunction heights; // flat 0 when empty
    float reserved = 0.0f;
    ContainmentInfo air;
    float waterLevel = -1.0f;
    ContainmentInfo land;
    // One list per quadrant in record order (b x quadrants per row + a); missing lists are empty.
    std::vector<std::vector<Patch>> patches;

    // Faults.
    std::map<int, uint32_t> headerWords; // header word index (0 to 30) -> value written instead
    std::optional<size_t> cutAt;         // the file ends after this many bytes
    bool bandThree = false;              // quadrant 0's list gets a patch of band 3
    bool badEdgeTarget = false;          // a corner record of the land set links past its table
};

// The file's bytes: the 124-byte header, the records, then the reserved value, the air set, the
// water level, the land set and the patch lists.
std::vector<uint8_t> Write(const Options& options);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A closed ring through the corners, its first corner repeated at the end (none for no corners).
Polygon Ring(const std::vector<Vector2>& corners);
// A closed square ring.
Polygon Square(float x0, float y0, float x1, float y1);
// A computed set: one region from margin to worldSize - margin, with the given square holes
// (x0, y0, x1, y1 each).
ContainmentInfo RegionWithHoles(float worldSize, float margin, const std::vector<std::vector<float>>& holes);

// A point of a river's centre line in world units.
struct RiverPoint {
    int x = 0;
    int y = 0;
};

// The river's centre x at world y, along a centre line whose y rise from point to point (the
// nearest end's x beyond its ends).
int RiverCentreAt(const std::vector<RiverPoint>& line, int y);
// The land set of a map that a river crosses from its south edge to its north edge: two regions,
// the west bank and the east bank, from margin to worldSize - margin, each ending halfGap from
// the river's centre line. Empty when the line is too short or its y do not rise.
ContainmentInfo BanksOfRiver(int worldSize, int margin, const std::vector<RiverPoint>& line, int halfGap);
// Water patches of the largest band (8 height samples a side) over every square of the map in
// which a sample lies below the water level; one list per quadrant, in record order.
std::vector<std::vector<Patch>> WaterPatches(const HeightFunction& heights, int quadrantsPerRow, int rows,
                                             float waterLevel);

// A binary grey image ("P5", at most 255 grey levels, 4096 x 4096 at most).
bool ReadGreyImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height);

} // namespace quadrantwriter
