// Loading a 256 x 256 TGA into a 16-bit texture plane: decoding every time, and through the image cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/renderer/ImageCache.h"

namespace {

// A folder with one 256 x 256 32-bit run-length TGA, removed afterwards.
class BenchFolder {
public:
    // If no folder can be made, mPath stays empty and no TGA is written; the destructor then has
    // nothing to remove.
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendril-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable copy ending in
        // a null.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        mPath = buffer.data();
        std::filesystem::create_directories(mPath + "/cache");
        // The 18-byte TGA header: type 10 is run-length true colour, and each side is stored low
        // byte first, so 0, 1 means 256. A brace list is used because a string literal would end
        // at the first zero.
        std::string bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 32, 0x28};
        for (int y = 0; y < 256; ++y) {
            // Each row: a run of 64 equal pixels and 192 varied ones, as real textures mix both.
            bytes += char(0x80 | 63);
            bytes += {char(y), char(128), char(255 - y), char(255)};
            for (int packet = 0; packet < 2; ++packet) {
                // A packet byte below 128 announces that many plus one literal pixels, so 95 means
                // 96. With the run, 64 + 2 x 96 fills the 256 pixels of a row.
                bytes += char(95);
                for (int x = 0; x < 96; ++x)
                    bytes += {char(x * 3 + y), char(x ^ y), char(x * 7), char(200)};
            }
        }
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(mPath + "/bench.tga", std::ios::binary) << bytes;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    std::string mPath;
};

void BM_LoadTga256(benchmark::State& state)
{
    BenchFolder folder;
    const std::string source = folder.mPath + "/bench.tga";
    for (auto _ : state) {
        CachedImage image;
        if (!LoadImageFile(source.c_str(), false, image))
            state.SkipWithError("the TGA did not load");
        benchmark::DoNotOptimize(image.GetPixels16().data());
    }
}
BENCHMARK(BM_LoadTga256);

void BM_LoadTga256ThroughCache(benchmark::State& state)
{
    BenchFolder folder;
    const std::string source = folder.mPath + "/bench.tga";
    ImageCache cache((folder.mPath + "/cache").c_str());
    CachedImage first;
    // This untimed load gives the cache its chance to write the file that the timed loads must
    // then find.
    cache.Load(source.c_str(), false, first);
    for (auto _ : state) {
        CachedImage image;
        bool fromCache = false;
        // A load that decoded the TGA again would also succeed, so fromCache is checked too;
        // otherwise a miss would be timed as a hit.
        if (!cache.Load(source.c_str(), false, image, &fromCache) || !fromCache)
            state.SkipWithError("the cache file was not used");
        benchmark::DoNotOptimize(image.GetPixels16().data());
    }
}
BENCHMARK(BM_LoadTga256ThroughCache);

} // namespace
