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
        {"noise", PictureKind::Noise},  {"gradient", PictureKind::Gradient}, {"checker", PictureKind::Checker},
        {"frame", PictureKind::Frame},  {"glow", PictureKind::Glow},         {"spot", PictureKind::Spot},
        {"ring", PictureKind::Ring},    {"tread", PictureKind::Tread},       {"scene", PictureKind::Scene},
        {"relief", PictureKind::Relief}};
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

// A texel of an effect picture. A clear one is black, the colour key the software mode draws the
// effects through; one that shows is never black in the four bits a texture keeps of a channel.
void SetEffectTexel(Picture& picture, int x, int y, int red, int green, int blue, int alpha)
{
    if (alpha < 16) {
        picture.Set(x, y, 0, 0, 0, 0);
        return;
    }
    if (std::max({red, green, blue}) < 16)
        red = green = blue = 16;
    picture.Set(x, y, red, green, blue, alpha);
}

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
            // dither, fade the spot out where one step would draw its rim as a line. Less than half
            // a level is clear, and clear alone: drawn keyed rather than blended, the spot keeps a
            // clean rim.
            const double value = heart * alpha / 17.0;
            const int level = value < 0.5 ? 0 : std::clamp(int(value + kDither[y & 3][x & 3]), 1, 15);
            SetEffectTexel(picture, cell.left + x, cell.top + y, int(double(red) * shade) + grain,
                           int(double(green) * shade) + grain, int(double(blue) * shade) + grain, level * 17);
        }
}

// Smooth noise on a lattice of seeded values, one cell every `cell` pixels, values 0 to 1, repeating
// past the picture's size; only the four arithmetic operations, so that every machine makes the same
// bytes.
class ValueNoise {
public:
    ValueNoise(int width, int height, int cell, SeededRandom& random)
        : mCell(std::max(1, cell)), mColumns(width / mCell + 2), mRows(height / mCell + 2),
          mValues(size_t(mColumns) * size_t(mRows))
    {
        for (double& value : mValues)
            value = double(random.Below(1024)) / 1023.0;
    }
    double At(double x, double y) const
    {
        const double fx = std::max(0.0, x) / double(mCell), fy = std::max(0.0, y) / double(mCell);
        const double tx = Smooth(fx - double(int(fx))), ty = Smooth(fy - double(int(fy)));
        const int ix = int(fx) % mColumns, iy = int(fy) % mRows;
        const int nx = (ix + 1) % mColumns, ny = (iy + 1) % mRows;
        const double top = Value(ix, iy) + (Value(nx, iy) - Value(ix, iy)) * tx;
        const double bottom = Value(ix, ny) + (Value(nx, ny) - Value(ix, ny)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    double Value(int x, int y) const { return mValues[size_t(y) * size_t(mColumns) + size_t(x)]; }
    int mCell, mColumns, mRows;
    std::vector<double> mValues;
};

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& a, double k)
{
    return {a.r * k, a.g * k, a.b * k};
}

// Darker towards the corners.
double Vignette(int x, int y, int width, int height, double strength)
{
    const double dx = (double(x) + 0.5) / double(width) * 2.0 - 1.0;
    const double dy = (double(y) + 0.5) / double(height) * 2.0 - 1.0;
    return 1.0 - strength * (dx * dx + dy * dy) * 0.5;
}

// A sky over four ranges of hills, the farthest paled by the haze, the nearest dark with pines on
// its crest; the base colour lights the sky and tints the land. The sun sits low near the right
// edge, clear of the middle where a screen's texts stand.
void DrawScene(Picture& picture, SeededRandom& random, const Rgb& base)
{
    const int width = picture.width, height = picture.height;
    const Rgb light{255.0, 214.0, 160.0};
    const Rgb skyTop = Scale(base, 0.6);
    const Rgb horizon = Mix(Scale(base, 1.4), light, 0.35);
    const Rgb dark = Scale(base, 0.3);
    const double horizonY = double(height) * 0.58;
    const double sunX = double(width) * 0.82, sunY = horizonY - double(height) * 0.1;
    const double sunR = double(std::min(width, height)) * 0.045;
    const ValueNoise clouds(width, height, std::max(4, width / 6), random);
    const ValueNoise fine(width, height, std::max(2, width / 24), random);
    constexpr int kRanges = 4;
    std::vector<double> crest(size_t(kRanges) * size_t(width));
    for (int k = 0; k < kRanges; ++k) {
        const ValueNoise wide(width, 8, std::max(4, width / (3 + k)), random);
        const ValueNoise narrow(width, 8, std::max(2, width / (12 + 4 * k)), random);
        const double line = horizonY + double(height) * (0.02 + 0.09 * double(k));
        const double rise = double(height) * (0.12 + 0.03 * double(k));
        double* row = &crest[size_t(k) * size_t(width)];
        for (int x = 0; x < width; ++x)
            row[x] = line - rise * (0.7 * wide.At(double(x), 2.0) + 0.3 * narrow.At(double(x), 4.0));
        // Pines on the nearer crests: a spike a tree, its top the column's new crest.
        if (k >= 2) {
            const int trees = width / (12 - 2 * (k - 2)) / 4;
            for (int i = 0; i < trees; ++i) {
                const int centre = random.Below(width);
                const int half = 3 + random.Below(3 + k);
                const double tall =
                    double(height) * (0.012 + 0.004 * double(k)) * (1.0 + double(random.Below(8)) / 8.0);
                const double foot = row[centre];
                for (int x = std::max(0, centre - half); x <= std::min(width - 1, centre + half); ++x) {
                    const double reach = 1.0 - double(std::abs(x - centre)) / double(half + 1);
                    row[x] = std::min(row[x], foot - tall * reach);
                }
            }
        }
    }
    // A column of tanks on the nearest crest, in silhouette, driving to the left.
    struct Tank {
        double x, foot, unit;
    };
    std::vector<Tank> tanks;
    const double unit = double(height) / 110.0;
    const double* nearest = &crest[size_t(kRanges - 1) * size_t(width)];
    for (int i = 0; i < 3; ++i) {
        const int centre = width / 8 + (i * width) / 7 + random.Below(std::max(1, width / 20));
        if (centre < width) {
            // The ground under a tank levelled to its middle's height, easing into the slopes beside.
            const double foot = nearest[centre];
            const int half = int(unit * 7.0), ease = int(unit * 8.0);
            double* ground = &crest[size_t(kRanges - 1) * size_t(width)];
            for (int x = std::max(0, centre - half - ease); x <= std::min(width - 1, centre + half + ease); ++x) {
                const int off = std::max(0, std::abs(x - centre) - half);
                const double keep = double(off) / double(ease + 1);
                ground[x] = foot + (ground[x] - foot) * keep;
            }
            tanks.push_back({double(centre), foot, unit * (1.0 - 0.1 * double(i))});
        }
    }
    auto inTank = [&](double px, double py) {
        for (const Tank& tank : tanks) {
            const double lx = (tank.x - px) / tank.unit, ly = (tank.foot - py) / tank.unit;
            if (lx < -8.0 || lx > 11.0 || ly > 6.0)
                continue;
            const bool hull = ly > -1.0 && ly < 2.2 && std::abs(lx) < 6.0 + std::max(0.0, ly) * 0.6;
            const bool deck = ly >= 2.2 && ly < 3.0 && lx > -6.5 && lx < 6.2;
            const bool turret = ly >= 3.0 && ly < 4.8 && lx > -3.2 + (ly - 3.0) * 0.4 && lx < 2.6 - (ly - 3.0) * 0.5;
            const bool barrel = lx >= 2.0 && lx < 10.0 && std::abs(ly - 3.9) < 0.35;
            if (hull || deck || turret || barrel)
                return true;
        }
        return false;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            const double t = std::min(1.0, py / horizonY);
            Rgb c = Mix(skyTop, horizon, t * t);
            // Banks of cloud, lit from below near the horizon.
            const double cloud = std::max(0.0, clouds.At(px, py * 3.0) * 0.7 + fine.At(px, py * 2.0) * 0.3 - 0.5);
            c = Mix(c, Mix(Scale(base, 0.7), light, t * 0.6), cloud * 1.6);
            const double d2 = (px - sunX) * (px - sunX) + (py - sunY) * (py - sunY);
            const double halo = std::max(0.0, 1.0 - d2 / (sunR * sunR * 30.0));
            c = Mix(c, light, halo * halo * 0.6);
            if (d2 < sunR * sunR)
                c = Mix(light, Rgb{255.0, 246.0, 220.0}, 1.0 - d2 / (sunR * sunR));
            for (int k = 0; k < kRanges; ++k) {
                double top = crest[size_t(k) * size_t(width) + size_t(x)];
                if (k == kRanges - 1 && py < top && inTank(px, py))
                    top = py;
                if (py < top)
                    continue;
                // Haze pales the far ranges; each darkens downwards and has a lit rim.
                const double near = double(k + 1) / double(kRanges);
                Rgb land = Mix(Mix(horizon, Scale(base, 0.8), 0.35), dark, 0.25 + 0.75 * near);
                land = Scale(land, 1.0 - 0.2 * std::min(1.0, (py - top) / (double(height) * 0.25)));
                land = Scale(land, 0.94 + 0.12 * fine.At(px * 3.0, py * 3.0));
                if (py - top < 1.5)
                    land = Mix(land, horizon, 0.3 * (1.0 - near));
                c = land;
            }
            const double shade = Vignette(x, y, width, height, 0.5);
            const int grain = random.Below(7) - 3;
            picture.Set(x, y, int(c.r * shade) + grain, int(c.g * shade) + grain, int(c.b * shade) + grain);
        }
}

// A relief map's ground: the base colour lighter on high ground, a contour line every step of
// height (every fifth brighter), a grid, and a bevelled frame.
void DrawRelief(Picture& picture, SeededRandom& random, const Rgb& base)
{
    const int width = picture.width, height = picture.height;
    const ValueNoise broad(width, height, std::max(4, width / 4), random);
    const ValueNoise middle(width, height, std::max(3, width / 9), random);
    const ValueNoise small(width, height, std::max(2, width / 20), random);
    std::vector<double> relief(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            relief[size_t(y) * size_t(width) + size_t(x)] = 0.55 * broad.At(double(x), double(y)) +
                                                            0.3 * middle.At(double(x), double(y)) +
                                                            0.15 * small.At(double(x), double(y));
    constexpr double kSteps = 28.0;
    auto level = [&](int x, int y) { return int(relief[size_t(y) * size_t(width) + size_t(x)] * kSteps); };
    const int grid = std::max(8, width / 8);
    const int bevel = std::max(1, std::min(width, height) / 160);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double h = relief[size_t(y) * size_t(width) + size_t(x)];
            Rgb c = Scale(base, 0.8 + 0.45 * h);
            const int here = level(x, y);
            const int other = std::max(x + 1 < width ? level(x + 1, y) : here, y + 1 < height ? level(x, y + 1) : here);
            if (other != here)
                c = Scale(base, std::max(here, other) % 5 == 0 ? 1.9 : 1.4);
            if (x % grid == grid / 2 || y % grid == grid / 2)
                c = Mix(c, Scale(base, 1.7), 0.45);
            c = Scale(c, Vignette(x, y, width, height, 0.35));
            const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
            if (edge < bevel * 3) {
                // Lit from the top left: the outer band's top and left light, its other sides dark.
                const bool lit = std::min(x, y) == edge;
                c = edge < bevel       ? Scale(base, lit ? 2.2 : 0.45)
                    : edge < bevel * 2 ? Scale(base, lit ? 1.6 : 0.7)
                                       : Scale(base, 0.5);
            }
            const int grain = random.Below(5) - 2;
            picture.Set(x, y, int(c.r) + grain, int(c.g) + grain, int(c.b) + grain);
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
                SetEffectTexel(picture, x, y, red, green, blue, alpha * peak / 255);
            }
        break;
    }
    case PictureKind::Spot:
    case PictureKind::Ring: break; // drawn as frames above
    case PictureKind::Scene: DrawScene(picture, random, Rgb{double(red), double(green), double(blue)}); break;
    case PictureKind::Relief: DrawRelief(picture, random, Rgb{double(red), double(green), double(blue)}); break;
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

Picture ScalePicture(const Picture& picture, int width, int height)
{
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    Picture scaled(width, height);
    const int64_t sw = picture.width, sh = picture.height;
    if (sw < 1 || sh < 1 || picture.rgba.size() != size_t(sw) * size_t(sh) * 4)
        return scaled;
    // Output pixel x covers [x * sw, (x + 1) * sw) and source pixel s covers [s * width, (s + 1) *
    // width) on a line of sw * width steps; the overlap is the source pixel's weight.
    auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int64_t sum[4] = {0, 0, 0, 0}, total = 0;
            const int64_t x0 = x * sw, x1 = (x + 1) * sw, y0 = y * sh, y1 = (y + 1) * sh;
            for (int64_t sy = y0 / height; sy < sh && sy * height < y1; ++sy) {
                const int64_t wy = overlap(y0, y1, sy * height, (sy + 1) * height);
                for (int64_t sx = x0 / width; sx < sw && sx * width < x1; ++sx) {
                    const int64_t weight = wy * overlap(x0, x1, sx * width, (sx + 1) * width);
                    const uint8_t* p = picture.At(int(sx), int(sy));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += weight * p[c];
                    total += weight;
                }
            }
            if (total > 0)
                scaled.Set(x, y, int((sum[0] + total / 2) / total), int((sum[1] + total / 2) / total),
                           int((sum[2] + total / 2) / total), int((sum[3] + total / 2) / total));
        }
    return scaled;
}

Picture ButtonStates(const Picture& picture)
{
    if (picture.width < 1 || picture.height < 1 || picture.height * 4 > kMaxSide ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return Picture();
    Picture strip(picture.width, picture.height * 4);
    for (int frame = 0; frame < 4; ++frame)
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                int r = p[0], g = p[1], b = p[2];
                if (frame == 1) {
                    // A quarter of the way to white.
                    r += (255 - r) / 4;
                    g += (255 - g) / 4;
                    b += (255 - b) / 4;
                } else if (frame == 2) {
                    r = r * 3 / 4;
                    g = g * 3 / 4;
                    b = b * 3 / 4;
                } else if (frame == 3) {
                    const int grey = (r * 30 + g * 59 + b * 11) / 100;
                    r = g = b = grey * 3 / 4 + 32;
                }
                strip.Set(x, frame * picture.height + y, r, g, b, p[3]);
            }
    return strip;
}

} // namespace imagewriter
