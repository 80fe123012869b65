// Builders of small BMP and TGA files in memory, and a temporary folder, for the image tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imagetest {

// Grows a file byte by byte. U16 and U32 write the low byte first whatever the host's order, as
// BMP and TGA require: U32(0x12345678) appends 78 56 34 12. Each value is cut to its width.
struct Bytes {
    std::vector<uint8_t> data;
    void U8(int v) { data.push_back(uint8_t(v)); }
    void U16(int v) { U8(v & 0xFF), U8((v >> 8) & 0xFF); }
    void U32(uint32_t v) { U16(int(v & 0xFFFF)), U16(int(v >> 16)); }
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

// Fields are in the order the tests' braces list them, not in file order. For 8-bit pictures `r`
// carries the palette index.
struct Rgba {
    uint8_t r, g, b, a;
};

// A 24-bit BMP (rows bottom-up, padded), or with `palette` an 8-bit one whose pixels are indices.
inline uint16_t Pack565(const Rgba& c)
{
    // Green keeps six bits, red and blue five: {200, 40, 16} gives 25, 10, 2, or 0xC942.
    return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// `clrUsed` is written as given and not checked against the palette, which lets a test declare
// more colours than it supplies. Pass a palette only with 8 bits, as sizes and offsets count it
// only then.
inline Bytes MakeBmp(int width, int height, const std::vector<Rgba>& pixels, int bitCount = 24,
                     const std::vector<Rgba>& palette = {}, uint32_t clrUsed = 0)
{
    const int rowBytes = width * bitCount / 8;
    // Rows end on a multiple of four: 9 bytes need 3 more. The outer % 4 turns 4 into 0 when a row
    // already fits.
    const int padding = (4 - rowBytes % 4) % 4;
    const int paletteBytes = bitCount == 8 ? int(palette.size()) * 4 : 0;
    Bytes b;
    b.U8('B'), b.U8('M');
    b.U32(uint32_t(54 + paletteBytes + (rowBytes + padding) * height));
    b.U16(0), b.U16(0);
    b.U32(uint32_t(54 + paletteBytes));
    b.U32(40);
    b.U32(uint32_t(width));
    b.U32(uint32_t(height));
    b.U16(1);
    b.U16(bitCount);
    b.U32(0);
    b.U32(uint32_t((rowBytes + padding) * height));
    b.U32(2835), b.U32(2835);
    b.U32(clrUsed), b.U32(0);
    for (const Rgba& c : palette)
        b.U8(c.b), b.U8(c.g), b.U8(c.r), b.U8(0);
    // A positive height means bottom-up rows, so the last row is written first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& c = pixels[size_t(y * width + x)];
            if (bitCount == 8)
                b.U8(c.r); // the index
            else
                b.U8(c.b), b.U8(c.g), b.U8(c.r);
        }
        for (int i = 0; i < padding; ++i)
            b.U8(0);
    }
    return b;
}

// Writes 18 bytes plus the id. Colour map bytes are only announced here; the caller appends them,
// then the pixels.
inline Bytes TgaHeader(int type, int width, int height, int descriptor, int depth = 32, int mapType = 0,
                       int mapLength = 0, int mapBits = 0, int idLength = 0)
{
    Bytes b;
    b.U8(idLength), b.U8(mapType), b.U8(type);
    b.U16(0), b.U16(mapLength), b.U8(mapBits);
    b.U16(0), b.U16(0);
    b.U16(width), b.U16(height);
    b.U8(depth), b.U8(descriptor);
    for (int i = 0; i < idLength; ++i)
        b.U8('x');
    return b;
}

inline void TgaPixel(Bytes& b, const Rgba& c)
{
    b.U8(c.b), b.U8(c.g), b.U8(c.r), b.U8(c.a);
}

// A plain top-down 32-bit TGA.
inline Bytes MakeTga(int width, int height, const std::vector<Rgba>& pixels)
{
    Bytes b = TgaHeader(2, width, height, 0x28);
    for (const Rgba& c : pixels)
        TgaPixel(b, c);
    return b;
}

// Writes the bytes to a file, making its folder first.
inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes.Text();
}

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendril-img-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy. On
        // failure mPath stays empty, which tests check before using the folder.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            mPath = buffer.data();
    }
    ~TempFolder()
    {
        // The error_code overload reports failure without throwing, which would be fatal in a
        // destructor.
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

private:
    std::string mPath;
};

} // namespace imagetest
