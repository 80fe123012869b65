// Readers of the BMP and TGA image files, and the BMP writer used for screenshots.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

// Limits that refuse absurd headers before anything is allocated.
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = 4096 * 4096;

// True when the sizes are positive and within the limits above.
bool IsSaneImageSize(int64_t width, int64_t height);

// Windows bitmap, 8 or 24 bits, uncompressed. Pixels are held top-down without row padding.
class BmpImage {
public:
    struct FileHeader {
        uint16_t type = 0x4D42; // "BM"
        uint32_t size = 0;
        uint16_t reserved1 = 0;
        uint16_t reserved2 = 0;
        uint32_t offBits = 54;
    };
    struct InfoHeader {
        uint32_t size = 40;
        int32_t width = 0;
        int32_t height = 0; // negative: rows stored top-down
        uint16_t planes = 1;
        uint16_t bitCount = 24;
        uint32_t compression = 0;
        uint32_t sizeImage = 0;
        int32_t xPelsPerMeter = 0;
        int32_t yPelsPerMeter = 0;
        uint32_t clrUsed = 0;
        uint32_t clrImportant = 0;
    };
    struct PaletteEntry {
        uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    };

    // 0 success; 1 stream not good, truncated or bad header; 2 bit count not 8 or 24;
    // 3 compressed; 4 sizes refused or no room for the pixels.
    int Read(std::istream& stream);
    // The headers, the palette for 8 bits, then the pixel block exactly as held.
    bool Write(std::ostream& stream) const;
    // A 24-bit image ready to write: headers filled, `rows` bottom-up with each row padded to
    // four bytes, blue-green-red.
    void SetTrueColor(int width, int height, std::vector<uint8_t> rows);

    int GetWidth() const { return mInfoHeader.width; }
    // Always positive once read.
    int GetHeight() const { return mInfoHeader.height < 0 ? -mInfoHeader.height : mInfoHeader.height; }
    int GetBitCount() const { return mInfoHeader.bitCount; }
    bool IsLoaded() const { return mLoaded; }
    // Blue, green, red for 24 bits; palette indices for 8 bits.
    const std::vector<uint8_t>& GetPixels() const { return mPixels; }
    const PaletteEntry* GetPalette() const { return mPalette; }
    int GetPaletteCount() const { return mPaletteCount; }

    FileHeader mFileHeader;
    InfoHeader mInfoHeader;

private:
    uint32_t mPaletteCount = 0;
    PaletteEntry mPalette[256];
    std::vector<uint8_t> mPixels;
    bool mLoaded = false;
};

// Targa, 32 bits a pixel, plain (type 2) or run-length coded (type 10).
class TgaImage {
public:
    virtual ~TgaImage() = default;

    bool Read(std::istream& stream);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Four bytes a pixel, alpha, blue, green, red; rows top-down.
    const std::vector<uint8_t>& GetPixels() const { return mPixels; }
    int GetPaletteLength() const { return mPaletteLength; }
    // 0x00RRGGBB entries of a 24-bit colour map (kept, not used for 32-bit pixels).
    const uint32_t* GetPalette() const { return mPalette; }
    bool IsBottomUp() const { return mBottomUp; }

private:
    std::vector<uint8_t> mPixels;
    int mWidth = 0;
    int mHeight = 0;
    int mFormat = 0;
    int mBytesPerPixel = 0;
    bool mRunLength = false;
    bool mBottomUp = false;
    uint32_t mPalette[256] = {};
    int mPaletteLength = 0;
};
