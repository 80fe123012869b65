// Packed terrain decoding: 10 MB of skewed bytes, and the largest map (a packed 64 x 64 quadrant
// file, about 248 MB unpacked), each decoded into a temporary file as the atlas does.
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

// Packs plain and times decoding it from one temporary file into another, with the given cap.
void TimeDecode(benchmark::State& state, const std::vector<uint8_t>& plain, size_t cap)
{
    std::vector<uint8_t> packed;
    std::string error;
    if (!huffmanpacker::PackHuffman(plain, {}, packed, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) {
        if (in != nullptr)
            std::fclose(in);
        if (out != nullptr)
            std::fclose(out);
        state.SkipWithError("no temporary file");
        return;
    }
    std::fwrite(packed.data(), 1, packed.size(), in);
    bool ok = true;
    for (auto _ : state) {
        std::rewind(in);
        std::rewind(out);
        ok = HuffmanDecodeFile(in, out, cap) && ok;
    }
    std::fclose(in);
    std::fclose(out);
    if (!ok)
        state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.counters["unpacked_MB"] = double(plain.size()) / double(1 << 20);
    state.counters["packed_MB"] = double(packed.size()) / double(1 << 20);
}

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
    TimeDecode(state, plain, TerrainAtlas::kMaxUnpackedBytes);
}
BENCHMARK(BM_UnpackMap64x64)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10 MB of skewed bytes (about 5 bits each), as terrain heights pack.
void BM_HuffmanDecodeFile10MB(benchmark::State& state)
{
    constexpr size_t kSize = 10u << 20;
    std::mt19937 rng(3);
    std::geometric_distribution<int> pick(0.06);
    std::vector<uint8_t> data(kSize);
    for (uint8_t& byte : data)
        byte = uint8_t(pick(rng));
    TimeDecode(state, data, kSize);
}
BENCHMARK(BM_HuffmanDecodeFile10MB)->Unit(benchmark::kMillisecond);

} // namespace
