// QuadrantFileWriter: writes a quadrant file, well formed or broken on purpose.
//   QuadrantFileWriter <out.tgf> [options]
//     --size <per row> <rows>        quadrants (3 3)
//     --flat <byte>                  every height byte (0)
//     --slope                        height bytes rising along x, one every 4 samples
//     --image <grey.pgm>             heights from a binary grey image stretched over the map
//     --water <level>                water level (-1: none)
//     --legal <margin>               both legal-area sets: one region, margin units inside the map
//     --hole <x0> <y0> <x1> <y1>     a square hole in that region (repeatable)
//     --patch <quadrant> <x> <y> <band>   a water patch (repeatable)
//   faults:
//     --header <word> <value>        header word 0 to 30 written as this value
//     --cut <bytes>                  the file ends after this many bytes
//     --band3                        a water patch of band 3 in quadrant 0
//     --bad-edge                     a land corner record links past its table
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/EscapedText.h"
#include "tools/QuadrantFileWriter.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: QuadrantFileWriter <out.tgf> [--size Q R] [--flat B | --slope | --image grey.pgm]\n"
                         "         [--water L] [--legal M] [--hole x0 y0 x1 y1]... [--patch i x y band]...\n"
                         "         [--header word value]... [--cut bytes] [--band3] [--bad-edge]\n");
    return 2;
}

bool ParseLong(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

bool ParseFloat(const char* text, float& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    using namespace quadrantwriter;
    Options options;
    const std::string out = argv[1];
    float legalMargin = -1.0f;
    std::vector<std::vector<float>> holes;
    std::vector<std::pair<long long, Patch>> patches;
    std::vector<uint8_t> image;
    int imageWidth = 0;
    int imageHeight = 0;

    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto has = [&](int count) { return i + count < argc; };
        long long number = 0;
        long long second = 0;
        if (option == "--size" && has(2) && ParseLong(argv[i + 1], 1, 64, number) &&
            ParseLong(argv[i + 2], 1, 64, second)) {
            options.quadrantsPerRow = int32_t(number);
            options.rows = int32_t(second);
            i += 2;
        } else if (option == "--flat" && has(1) && ParseLong(argv[i + 1], 0, 255, number)) {
            options.heights = Flat(uint8_t(number));
            i += 1;
        } else if (option == "--slope") {
            options.heights = [](int column, int) { return uint8_t((column / 4) & 0xFF); };
        } else if (option == "--image" && has(1)) {
            if (!ReadGreyImage(argv[i + 1], image, imageWidth, imageHeight)) {
                std::fprintf(stderr, "QuadrantFileWriter: %s is not a binary grey image\n",
                             platform::Escaped(argv[i + 1]).c_str());
                return 1;
            }
            i += 1;
        } else if (option == "--water" && has(1) && ParseFloat(argv[i + 1], options.waterLevel)) {
            i += 1;
        } else if (option == "--legal" && has(1) && ParseFloat(argv[i + 1], legalMargin) && legalMargin >= 0.0f) {
            i += 1;
        } else if (option == "--hole" && has(4)) {
            std::vector<float> hole(4);
            for (int k = 0; k < 4; ++k) {
                if (!ParseFloat(argv[i + 1 + k], hole[size_t(k)]))
                    return Usage();
            }
            holes.push_back(hole);
            i += 4;
        } else if (option == "--patch" && has(4) && ParseLong(argv[i + 1], 0, 4095, number) &&
                   ParseLong(argv[i + 4], 0, 255, second)) {
            Patch patch;
            if (!ParseFloat(argv[i + 2], patch.x) || !ParseFloat(argv[i + 3], patch.y))
                return Usage();
            patch.band = uint8_t(second);
            patches.emplace_back(number, patch);
            i += 4;
        } else if (option == "--header" && has(2) && ParseLong(argv[i + 1], 0, 30, number) &&
                   ParseLong(argv[i + 2], -2147483648LL, 4294967295LL, second)) {
            options.headerWords[int(number)] = uint32_t(second);
            i += 2;
        } else if (option == "--cut" && has(1) && ParseLong(argv[i + 1], 0, 1LL << 40, number)) {
            options.cutAt = size_t(number);
            i += 1;
        } else if (option == "--band3") {
            options.bandThree = true;
        } else if (option == "--bad-edge") {
            options.badEdgeTarget = true;
        } else {
            return Usage();
        }
    }

    // Stretched over the map once its size is known.
    if (!image.empty())
        options.heights = FromGreyImage(std::move(image), imageWidth, imageHeight,
                                        options.quadrantsPerRow * kQuadrantSamples, options.rows * kQuadrantSamples);
    const float worldSize = float(options.quadrantsPerRow) * 1024.0f;
    if (legalMargin >= 0.0f) {
        options.air = RegionWithHoles(worldSize, legalMargin, holes);
        options.land = options.air;
    }
    for (const auto& [quadrant, patch] : patches) {
        if (options.patches.size() <= size_t(quadrant))
            options.patches.resize(size_t(quadrant) + 1);
        options.patches[size_t(quadrant)].push_back(patch);
    }
    if (!WriteFile(out, Write(options))) {
        std::fprintf(stderr, "QuadrantFileWriter: cannot write %s\n", platform::Escaped(out).c_str());
        return 1;
    }
    return 0;
}
