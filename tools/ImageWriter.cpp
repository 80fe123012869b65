// Picture files of the demo data set and the seeded pictures they hold.
#include "tools/ImageWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"

namespace imagewriter {

namespace {

constexpr int kMaxSide = 1024;

uint8_t Clamp(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

void Put16(std::vector<uint8_t>& out, int value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

} // namespace

Picture::Picture(int w, int h) : width(w), height(h), rgba(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4, 0) {}

void Picture::Set(int x, int y, int r, int g, int b, int a)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = At(x, y);
    p[0] = Clamp(r);
    p[1] = Clamp(g);
    p[2] = Clamp(b);
    p[3] = Clamp(a);
}

std::vector<uint8_t> WriteBmp24(const Picture& picture)
{
    if (!IsSaneImageSize(picture.width, picture.height) ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return {};
    const size_t rowSize = size_t((picture.width * 24 + 31) / 32) * 4;
    std::vector<uint8_t> rows(rowSize * size_t(picture.height), 0);
    // The file keeps its rows bottom-up.
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = &rows[rowSize * size_t(picture.height - 1 - y)];
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
    }
    BmpImage bmp;
    bmp.SetTrueColor(picture.width, picture.height, std::move(rows));
    std::ostringstream out;
    if (!bmp.Write(out))
        return {};
    const std::string bytes = out.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteTga32(const Picture& picture, bool runLength)
{
    if (!IsSaneImageSize(picture.width, picture.height) || picture.width > 0xFFFF || picture.height > 0xFFFF ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return {};
    std::vector<uint8_t> out = {0, 0, uint8_t(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, picture.width);
    Put16(out, picture.height);
    out.push_back(32);
    out.push_back(0x28); // rows top-down, eight alpha bits
    auto pixel = [&](const uint8_t* p) {
        out.push_back(p[2]);
        out.push_back(p[1]);
        out.push_back(p[0]);
        out.push_back(p[3]);
    };
    for (int y = 0; y < picture.height; ++y) {
        if (!runLength) {
            for (int x = 0; x < picture.width; ++x)
                pixel(picture.At(x, y));
            continue;
        }
        // Packets never run past the end of a row.
        int x = 0;
        while (x < picture.width) {
            int run = 1;
            while (x + run < picture.width && run < 128 &&
                   std::equal(picture.At(x, y), picture.At(x, y) + 4, picture.At(x + run, y)))
                ++run;
            if (run > 1) {
                out.push_back(uint8_t(0x80 | (run - 1)));
                pixel(picture.At(x, y));
                x += run;
                continue;
            }
            int literal = 1;
            while (x + literal < picture.width && literal < 128 &&
                   !(x + literal + 1 < picture.width &&
                     std::equal(picture.At(x + literal, y), picture.At(x + literal, y) + 4,
                                picture.At(x + literal + 1, y))))
                ++literal;
            out.push_back(uint8_t(literal - 1));
            for (int i = 0; i < literal; ++i)
                pixel(picture.At(x + i, y));
            x += literal;
        }
    }
    return out;
}

std::string WriteCacheFile(const std::string& sourcePath, const std::string& cacheFolder, bool withPalette)
{
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    ImageCache cache(cacheFolder.c_str());
    CachedImage image;
    if (!cache.Load(sourcePath.c_str(), withPalette, image))
        return {};
    // The cache names its file as a game path; hand it back with '/' separators.
    std::string path = cache.GetCachePath(sourcePath.c_str()).GetText();
    std::replace(path.begin(), path.end(), '\\', '/');
    // The cache keeps the decoded image even when it cannot write its file.
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

uint32_t SeededRandom::Next()
{
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return mState;
}

int SeededRandom::Below(int range)
{
    return range <= 0 ? 0 : int(Next() % uint32_t(range));
}

bool ParsePictureKind(const std::string& word, PictureKind& kind)
{
    static const std::pair<const char*, PictureKind> kKinds[] = {{"noise", PictureKind::Noise},
                                                                 {"gradient", PictureKind::Gradient},
                                                                 {"checker", PictureKind::Checker},
                                                                 {"frame", PictureKind::Frame},
                                                                 {"glow", PictureKind::Glow}};
    for (const auto& entry : kKinds) {
        if (word == entry.first) {
            kind = entry.second;
            return true;
        }
    }
    return false;
}

Picture MakePicture(PictureKind kind, int width, int height, uint32_t seed, int red, int green, int blue)
{
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    Picture picture(width, height);
    SeededRandom random(seed);
    switch (kind) {
    case PictureKind::Noise: {
        // Grain on every pixel, then a few darker blotches; integer arithmetic only.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int grain = random.Below(33) - 16;
                picture.Set(x, y, red + grain, green + grain, blue + grain);
            }
        const int blotches = 2 + random.Below(6);
        for (int i = 0; i < blotches; ++i) {
            const int cx = random.Below(width), cy = random.Below(height);
            const int radius = 1 + random.Below(std::max(2, std::min(width, height) / 4));
            for (int y = cy - radius; y <= cy + radius; ++y)
                for (int x = cx - radius; x <= cx + radius; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
                        continue;
                    // Wrapped, so that textures tile without a seam.
                    uint8_t* p = picture.At(((x % width) + width) % width, ((y % height) + height) % height);
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t(p[c] * 3 / 4);
                }
        }
        break;
    }
    case PictureKind::Gradient:
        for (int y = 0; y < height; ++y) {
            const int shade = 256 - (y * 128) / height;
            for (int x = 0; x < width; ++x)
                picture.Set(x, y, red * shade / 256, green * shade / 256, blue * shade / 256);
        }
        break;
    case PictureKind::Checker: {
        const int square = std::max(1, std::min(width, height) / 8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool dark = ((x / square) + (y / square)) % 2 != 0;
                picture.Set(x, y, dark ? red / 2 : red, dark ? green / 2 : green, dark ? blue / 2 : blue);
            }
        break;
    }
    case PictureKind::Frame: {
        const int border = std::max(1, std::min(width, height) / 16);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
                const int shade = edge < border ? 160 : 100;
                picture.Set(x, y, red * shade / 128, green * shade / 128, blue * shade / 128);
            }
        break;
    }
    case PictureKind::Glow: {
        const int cx = width / 2, cy = height / 2;
        const int radius = std::max(1, std::min(width, height) / 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                const int alpha = std::max(0, 255 - d2 * 255 / (radius * radius));
                picture.Set(x, y, red, green, blue, alpha);
            }
        break;
    }
    }
    return picture;
}

bool ReadSprite(const std::string& source, const std::string& name, Picture& picture, std::string& error)
{
    std::array<bool, 256> named{};
    std::array<std::array<int, 3>, 256> colours{};
    std::istringstream lines(source);
    std::string line;
    int row = -1;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (row >= 0) {
            if (int(line.size()) != picture.width) {
                error = "sprite " + name + ": row " + std::to_string(row + 1) + " is not " +
                        std::to_string(picture.width) + " wide";
                return false;
            }
            for (int x = 0; x < picture.width; ++x) {
                const auto c = static_cast<unsigned char>(line[size_t(x)]);
                if (!named[c]) {
                    error = "sprite " + name + ": no colour for '" + line[size_t(x)] + "'";
                    return false;
                }
                picture.Set(x, row, colours[c][0], colours[c][1], colours[c][2]);
            }
            if (++row == picture.height)
                return true;
            continue;
        }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        if (word == "colour") {
            std::string character;
            int r = 0, g = 0, b = 0;
            if (!(in >> character >> r >> g >> b) || character.size() != 1 || std::min({r, g, b}) < 0 ||
                std::max({r, g, b}) > 255) {
                error = "sprites: bad colour line \"" + line + "\"";
                return false;
            }
            const auto c = static_cast<unsigned char>(character[0]);
            named[c] = true;
            colours[c] = {r, g, b};
            continue;
        }
        std::string which;
        int width = 0, height = 0;
        if (word == "sprite" && in >> which >> width >> height && which == name) {
            if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
                error = "sprite " + name + ": size 1 to " + std::to_string(kMaxSide) + " a side";
                return false;
            }
            picture = Picture(width, height);
            row = 0;
        }
    }
    error = row < 0 ? "no sprite " + name : "sprite " + name + " ends after " + std::to_string(row) + " rows";
    return false;
}

} // namespace imagewriter
