// Decoded images in the forms surfaces are filled from, and the cache files ("RSB") that keep them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/FileName.h"
#include "core/String.h"

class BmpImage;
class TgaImage;
class FileSearchPath;

// A 16-bit plane (5-6-5, or 4-4-4-4 with alpha) and, when wanted, a 256-colour palette with an
// 8-bit plane. Rows are top-down.
class CachedImage {
public:
    bool Read(std::istream& stream);
    bool Write(std::ostream& stream) const;

    // 24-bit pixels (8-bit ones through their palette) into 5-6-5.
    bool FromBmp(const BmpImage& bmp, bool withPalette);
    // 32-bit pixels into 4-4-4-4.
    bool FromTga(const TgaImage& tga, bool withPalette);

    // Shrinks to width x height (never enlarges: false, image unchanged). With keyed, a target
    // pixel whose block holds the key colour (0xAARRGGBB) becomes the key.
    bool Resample(int width, int height, bool keyed, uint32_t keyColor);

    uint16_t PackPixel(int r, int g, int b, int a) const;
    void UnpackPixel(uint16_t p, int& r, int& g, int& b, int& a) const;
    void SetChannelBits(int r, int g, int b, int a);
    bool Is565() const { return mRedBits == 5 && mGreenBits == 6 && mBlueBits == 5 && mAlphaBits == 0; }

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    bool HasPalette() const { return mHasPalette != 0; }
    const uint32_t* GetPalette() const { return mPalette; }
    const std::vector<uint16_t>& GetPixels16() const { return mPixels16; }
    const std::vector<uint8_t>& GetPixels8() const { return mPixels8; }
    int GetRedBits() const { return mRedBits; }
    int GetGreenBits() const { return mGreenBits; }
    int GetBlueBits() const { return mBlueBits; }
    int GetAlphaBits() const { return mAlphaBits; }

private:
    // Builds the palette and the 8-bit plane from red, green, blue triples.
    void BuildPalette(const std::vector<uint8_t>& rgb);
    uint8_t NearestPaletteIndex(int r, int g, int b) const;

    uint32_t mVersion = 0;
    int mWidth = 0;
    int mHeight = 0;
    uint32_t mHasPalette = 0;
    uint32_t mPalette[256] = {}; // 0x00RRGGBB
    int mRedBits = 5;
    int mGreenBits = 6;
    int mBlueBits = 5;
    int mAlphaBits = 0;
    std::vector<uint16_t> mPixels16;
    std::vector<uint8_t> mPixels8;
};

// Decodes a BMP or TGA file by its extension into a CachedImage.
bool LoadImageFile(const char* path, bool withPalette, CachedImage& image);

// Keeps decoded images as cache files in one folder of the program's own; never writes anywhere
// else (not beside the source images in the data folders).
class ImageCache {
public:
    // The search path, when given, is asked for a cache file first (as for any data file).
    explicit ImageCache(const char* cacheDirectory, const FileSearchPath* searchPath = nullptr);

    // The cache file name of an image: its base name ("TGA" in front for a TGA image) and the
    // extension "RSB", with no folder.
    static String GetCacheFileName(const char* imagePath);
    FileName GetCachePath(const char* imagePath) const;

    // A cache file that is not older than the source and has what is asked for is read;
    // otherwise the source is decoded and the cache file written. False when neither works. A
    // cache file named itself (an "RSB" name) is only read: there is no source to decode.
    bool Load(const char* sourcePath, bool withPalette, CachedImage& image, bool* fromCache = nullptr);

    const String& GetDirectory() const { return mDirectory; }

private:
    String mDirectory;
    const FileSearchPath* mSearchPath;
};
