// Height and normal sampling on a 16 x 16 quadrant file, the atlas crossing a quadrant, and opening the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/DebugLog.h"
#include "tools/QuadrantFileWriter.h"
#include "world/QuadrantFile.h"
#include "world/TerrainAtlas.h"

namespace {

namespace fs = std::filesystem;

// A 16 x 16 map of rolling ground, written once into a folder of its own under terrain\.
class TerrainFolder {
public:
    // Any failure here aborts the program, since no benchmark below has anything to measure
    // without the file.
    TerrainFolder()
    {
        gDebugLog.SetDebuggerOutput(false);
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/quendril_terrain_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        fs::create_directories(mFolder / "terrain");
        quadrantwriter::Options options;
        options.quadrantsPerRow = 16;
        options.rows = 16;
        // The mask wraps the sum into one byte: column 100, row 20 gives 300 + 57 = 357, stored as
        // 101.
        options.heights = [](int column, int row) { return uint8_t((column * 3 + (row * row) / 7) & 0xFF); };
        options.land = quadrantwriter::RegionWithHoles(16384.0f, 100.0f, {{4000, 4000, 4500, 4500}});
        options.air = options.land;
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / "bench.tgf").string(), quadrantwriter::Write(options)))
            std::abort();
    }
    ~TerrainFolder()
    {
        // Passing an error_code keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(mFolder, error);
    }
    std::string Path() const { return (mFolder / "terrain" / "bench.tgf").string(); }
    const fs::path& Folder() const { return mFolder; }

private:
    fs::path mFolder;
};

const TerrainFolder& Folder()
{
    // Built on the first call and kept until the program exits, so all the benchmarks share one
    // file and its writing stays outside their timed loops.
    static TerrainFolder folder;
    return folder;
}

void BM_QuadrantFileGetHeight(benchmark::State& state)
{
    QuadrantFile file;
    if (!file.Open(Folder().Path().c_str()))
        std::abort();
    float sum = 0.0f;
    unsigned k = 0;
    for (auto _ : state) {
        // Scattered points over the whole map, so every record is touched.
        const float x = float((k * 2654435761u) % 16384u) + 0.25f;
        // Unsigned overflow is harmless because 16384 divides 2^32. For k = 1 the point is
        // (14769.25, 8712.75). The fractions keep points off whole coordinates, and the largest
        // value, 16383.75, is still inside the map.
        const float y = float((k * 40503u + 977u) % 16384u) + 0.75f;
        sum += file.GetHeight(x, y);
        ++k;
    }
    // Using the sum keeps the compiler from dropping the calls as dead work.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QuadrantFileGetHeight);

void BM_QuadrantFileGetNormal(benchmark::State& state)
{
    QuadrantFile file;
    if (!file.Open(Folder().Path().c_str()))
        std::abort();
    Vector3 sum;
    unsigned k = 0;
    for (auto _ : state) {
        // The same sequence of points as in the height benchmark, so the two figures can be
        // compared.
        const float x = float((k * 2654435761u) % 16384u) + 0.25f;
        const float y = float((k * 40503u + 977u) % 16384u) + 0.75f;
        Vector3 normal;
        file.GetNormal(x, y, normal);
        sum += normal;
        ++k;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QuadrantFileGetNormal);

// The camera crosses one quadrant boundary each step, back and forth: three slots freed and
// three loaded every time.
void BM_TerrainAtlasUpdateAcrossAQuadrant(benchmark::State& state)
{
    // The current folder belongs to the whole process. It is changed only so that the relative
    // path given to Init resolves, then put back before timing starts.
    const fs::path old = fs::current_path();
    fs::current_path(Folder().Folder());
    TerrainAtlas atlas;
    // Init reports success as 0, the reverse of the bool that QuadrantFile::Open returns.
    if (atlas.Init(".\\terrain\\bench.tgf") != 0)
        std::abort();
    fs::current_path(old);
    const uint8_t* records[TerrainAtlas::kSlotCount] = {};
    uint8_t flags[TerrainAtlas::kSlotCount] = {};
    bool right = false;
    for (auto _ : state) {
        right = !right;
        // With 16 quadrants over 16384 units, each is 1024 wide: x = 4000 lies in column 3 and x =
        // 5000 in column 4, while y = 6000 stays in row 5.
        benchmark::DoNotOptimize(atlas.Update(Vector3(right ? 5000.0f : 4000.0f, 6000.0f, 0.0f), records, flags));
    }
    benchmark::DoNotOptimize(records);
}
BENCHMARK(BM_TerrainAtlasUpdateAcrossAQuadrant);

void BM_QuadrantFileOpen(benchmark::State& state)
{
    const std::string path = Folder().Path();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration also pays for construction and for closing
        // in the destructor.
        QuadrantFile file;
        if (!file.Open(path.c_str()))
            std::abort();
        // Indices start at 0, so this is the last record of the 16 x 16 map.
        benchmark::DoNotOptimize(file.GetRecord(15, 15));
    }
}
BENCHMARK(BM_QuadrantFileOpen)->Unit(benchmark::kMicrosecond);

} // namespace
