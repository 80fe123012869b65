// Unpacking the largest map: a packed 64 x 64 quadrant file (about 248 MB unpacked) decoded into a
// temporary file, as the atlas does when only the packed terrain is present.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/HuffmanDecoder.h"
#include "tools/HuffmanPacker.h"
#include "tools/QuadrantFileWriter.h"
#include "world/TerrainAtlas.h"

namespace {

void BM_UnpackMap64x64(benchmark::State& state)
{
    quadrantwriter::Options options;
    options.quadrantsPerRow = 64;
    options.rows = 64;
    // Rolling hills: heights change slowly, as real maps do.
    options.heights = [](int column, int row) {
        return uint8_t(60.0 + 40.0 * std::sin(column * 0.013) * std::cos(row * 0.017) + (column * 7 + row * 3) % 5);
    };
    std::vector<uint8_t> plain = quadrantwriter::Write(options);
    // The records' parts the game does not read hold data of their own in real maps: skewed
    // bytes of about 5 bits each, not zeros that pack to a bit.
    std::mt19937 rng(7);
    std::geometric_distribution<int> pick(0.06);
    for (size_t record = 0; record < 64 * 64; ++record) {
        uint8_t* bytes = plain.data() + QuadrantFile::kHeaderBytes + record * size_t(QuadrantFile::kRecordSize);
        for (size_t i = 8; i < size_t(QuadrantRecord::kFileHeightsOffset); ++i)
            bytes[i] = uint8_t(pick(rng));
        for (size_t i = QuadrantRecord::kFileHeightsOffset + 65 * 65; i < size_t(QuadrantFile::kRecordSize); ++i)
            bytes[i] = uint8_t(pick(rng));
    }
    std::vector<uint8_t> packed;
    std::string error;
    if (!huffmanpacker::PackHuffman(plain, {}, packed, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::fwrite(packed.data(), 1, packed.size(), in);
    bool ok = true;
    for (auto _ : state) {
        std::rewind(in);
        std::rewind(out);
        ok = HuffmanDecodeFile(in, out, TerrainAtlas::kMaxUnpackedBytes) && ok;
    }
    std::fclose(in);
    std::fclose(out);
    if (!ok)
        state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.counters["unpacked_MB"] = double(plain.size()) / double(1 << 20);
    state.counters["packed_MB"] = double(packed.size()) / double(1 << 20);
}
BENCHMARK(BM_UnpackMap64x64)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
