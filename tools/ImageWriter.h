// Writes pictures as 24-bit BMP, 32-bit TGA and image cache files, and makes pictures in code
// from a seeded generator, so that the same seed gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagewriter {

// Rows top-down, four bytes a pixel: red, green, blue, alpha.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Picture() = default;
    Picture(int w, int h);
    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void Set(int x, int y, int r, int g, int b, int a = 255);
};

// The file bytes; empty when the picture's size is refused by the image readers.
std::vector<uint8_t> WriteBmp24(const Picture& picture);
// Top-down rows; run-length coded (type 10) or plain (type 2).
std::vector<uint8_t> WriteTga32(const Picture& picture, bool runLength);
// The image file at sourcePath (BMP or TGA) converted through the image cache into its cache file
// in cacheFolder; the cache file's path, or empty when the image cannot be read.
std::string WriteCacheFile(const std::string& sourcePath, const std::string& cacheFolder, bool withPalette);

// A small generator of our own (xorshift), so that no library's sequence decides the bytes.
class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : mState(seed != 0 ? seed : 0x9E3779B9u) {}
    uint32_t Next();
    // 0 to range - 1 (0 for a range of 0).
    int Below(int range);

private:
    uint32_t mState;
};

// The picture kinds the data set asks for. The clear texels of a glow, spot or ring are black, the
// colour key of the effects, and none that shows is.
enum class PictureKind {
    Noise,    // the base colour with grain and blotches: ground and vehicle textures
    Gradient, // the base colour darkening from top to bottom: backgrounds and panels
    Checker,  // squares of the base colour and its darker shade: test patterns, map grids
    Frame,    // a bordered panel: buttons and frames
    Glow,     // a round spot fading to transparent (alpha): effects and sprites
    Spot,     // a soft spot clear of the picture's edges, or a flip-book of them (alpha): effects
    Ring,     // a round band fading to transparent on both sides (alpha): shock rings
    Tread,    // bars of the base colour across black gaps (the colour key): track marks
    Scene,    // a sky over ranges of hills at dusk, the base colour its light: large screen pictures
    Relief,   // a relief map's contour lines and grid over the base colour, bevelled: screen panels
};
bool ParsePictureKind(const std::string& word, PictureKind& kind);

// A flip-book of columns x rows frames (rows from the top) and the alpha at a spot's heart. Each
// frame of a spot or ring holds its own, clear of the frame's edges; in a flip-book it grows, fades
// and darkens from the first frame to the last, a spot made of a few overlapping puffs.
struct PictureOptions {
    int columns = 1;
    int rows = 1;
    int peak = 255;
};

// Sizes from 1 to 1024 a side; 1 to 16 frames a side, no more than the picture's pixels.
Picture MakePicture(PictureKind kind, int width, int height, uint32_t seed, int red, int green, int blue,
                    const PictureOptions& options = {});

// A picture drawn as text: lines "colour <character> <r> <g> <b> [<alpha>]" name the characters
// (opaque without an alpha), and a block "sprite <name> <width> <height>" is followed by its rows,
// a character a pixel. False with the reason when the name is missing or a row or character does
// not fit.
bool ReadSprite(const std::string& source, const std::string& name, Picture& picture, std::string& error);

// The picture shrunk or stretched to width x height (1 to 1024 a side), each pixel the average of
// the part of the picture it covers, weighed by the area covered; integer arithmetic only.
Picture ScalePicture(const Picture& picture, int width, int height);

// A button's face: the picture four times down a strip, as the button shows it normal,
// highlighted (lighter), pressed (darker) and disabled (grey); empty past 1024 rows.
Picture ButtonStates(const Picture& picture);

} // namespace imagewriter
