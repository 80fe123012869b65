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
    static const std::pair<const char*, PictureKind> kKinds[] = {
        {"noise", PictureKind::Noise}, {"gradient", PictureKind::Gradient}, {"checker", PictureKind::Checker},
        {"frame", PictureKind::Frame}, {"glow", PictureKind::Glow},         {"spot", PictureKind::Spot},
        {"ring", PictureKind::Ring},   {"tread", PictureKind::Tread}};
    for (const auto& entry : kKinds) {
        if (word == entry.first) {
            kind = entry.second;
            return true;
        }
    }
    return false;
}

namespace {

// Thresholds of a 4 x 4 ordered dither, in steps of one level.
constexpr double kDither[4][4] = {{0.03125, 0.53125, 0.15625, 0.65625},
                                  {0.78125, 0.28125, 0.90625, 0.40625},
                                  {0.21875, 0.71875, 0.09375, 0.59375},
                                  {0.96875, 0.46875, 0.84375, 0.34375}};

// One frame of a flip-book: the cell at (left, top), size w x h, frame f of n.
struct Cell {
    int left, top, w, h, frame, frames;
};

// The alpha of a round puff at squared distance d2 from its middle, radius r: highest at the middle,
// 0 from the rim on.
double PuffAlpha(double d2, double r)
{
    return r > 0.0 ? std::max(0.0, 1.0 - d2 / (r * r)) : 0.0;
}

// A flip-book frame of a spot: a middle puff and four around it, seeded, all inside the cell. Only
// the four arithmetic operations and the square root, so that every machine makes the same bytes.
void DrawSpotFrame(Picture& picture, const Cell& cell, SeededRandom& random, int red, int green, int blue, int peak,
                   bool ring)
{
    const double t = cell.frames > 1 ? double(cell.frame) / double(cell.frames - 1) : 0.0;
    // The spot may reach 0.46 of the cell's smaller side from its middle: its rim never touches the
    // neighbouring frames, however the texture is sampled.
    const double room = 0.46 * double(std::min(cell.w, cell.h));
    const double radius = cell.frames > 1 ? room * (0.7 + 0.3 * t) : room;
    const double heart = double(peak) * (1.0 - 0.7 * t);
    const double shade = 1.0 - 0.3 * t;
    struct Puff {
        double x, y, r;
    };
    Puff puffs[5];
    const double cx = double(cell.w) * 0.5, cy = double(cell.h) * 0.5;
    // A single frame is one round puff.
    const int puffCount = cell.frames > 1 ? 5 : 1;
    puffs[0] = {cx, cy, cell.frames > 1 ? radius * 0.8 : radius};
    for (int i = 1; i < puffCount; ++i) {
        // Offsets up to 0.35 of the radius, puffs of 0.55 to 0.65 of it: inside the room.
        const double dx = (double(random.Below(71)) - 35.0) / 100.0 * radius;
        const double dy = (double(random.Below(71)) - 35.0) / 100.0 * radius;
        puffs[i] = {cx + dx, cy + dy, radius * (0.55 + double(random.Below(11)) / 100.0)};
    }
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            double alpha = 0.0;
            if (ring) {
                // A band round the middle, half as wide as its radius.
                const double d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                const double band = (d - radius * 0.75) / (radius * 0.25);
                alpha = std::max(0.0, 1.0 - band * band);
            } else {
                for (int i = 0; i < puffCount; ++i)
                    alpha = std::max(
                        alpha, PuffAlpha((px - puffs[i].x) * (px - puffs[i].x) + (py - puffs[i].y) * (py - puffs[i].y),
                                         puffs[i].r));
            }
            const int grain = random.Below(21) - 10;
            // Textures keep four bits of alpha: the levels they can hold, spread by an ordered
            // dither, fade the spot out where one step would draw its rim as a line.
            const int level = std::min(15, int(heart * alpha / 17.0 + kDither[y & 3][x & 3]));
            picture.Set(cell.left + x, cell.top + y, int(double(red) * shade) + grain,
                        int(double(green) * shade) + grain, int(double(blue) * shade) + grain, level * 17);
        }
}

} // namespace

Picture MakePicture(PictureKind kind, int width, int height, uint32_t seed, int red, int green, int blue,
                    const PictureOptions& options)
{
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    Picture picture(width, height);
    SeededRandom random(seed);
    const int columns = std::clamp(options.columns, 1, std::min(16, width));
    const int rows = std::clamp(options.rows, 1, std::min(16, height));
    const int peak = std::clamp(options.peak, 0, 255);
    if (kind == PictureKind::Spot || kind == PictureKind::Ring) {
        // Frames of equal size, the last column and row taking what the division leaves.
        const int cellWidth = width / columns, cellHeight = height / rows;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const Cell cell{column * cellWidth,
                                row * cellHeight,
                                column + 1 < columns ? cellWidth : width - column * cellWidth,
                                row + 1 < rows ? cellHeight : height - row * cellHeight,
                                row * columns + column,
                                columns * rows};
                DrawSpotFrame(picture, cell, random, red, green, blue, peak, kind == PictureKind::Ring);
            }
        return picture;
    }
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
                picture.Set(x, y, red, green, blue, alpha * peak / 255);
            }
        break;
    }
    case PictureKind::Spot:
    case PictureKind::Ring: break; // drawn as frames above
    case PictureKind::Tread: {
        // A bar over the first 11/20 of each repeat along x, a black gap (the key) over the rest;
        // grain that never reaches black.
        const int bar = std::max(1, width * 11 / 20);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x >= bar) {
                    picture.Set(x, y, 0, 0, 0);
                    continue;
                }
                const int grain = random.Below(17) - 8;
                picture.Set(x, y, std::max(8, red + grain), std::max(8, green + grain), std::max(8, blue + grain));
            }
        break;
    }
    }
    return picture;
}

bool ReadSprite(const std::string& source, const std::string& name, Picture& picture, std::string& error)
{
    std::array<bool, 256> named{};
    std::array<std::array<int, 4>, 256> colours{};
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
                picture.Set(x, row, colours[c][0], colours[c][1], colours[c][2], colours[c][3]);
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
            int r = 0, g = 0, b = 0, a = 255;
            bool read = static_cast<bool>(in >> character >> r >> g >> b);
            // An alpha may follow the three channels; a picture written as a BMP drops it.
            if (read && !(in >> std::ws).eof())
                read = static_cast<bool>(in >> a);
            if (!read || character.size() != 1 || std::min({r, g, b, a}) < 0 || std::max({r, g, b, a}) > 255) {
                error = "sprites: bad colour line \"" + line + "\"";
                return false;
            }
            const auto c = static_cast<unsigned char>(character[0]);
            named[c] = true;
            colours[c] = {r, g, b, a};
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
