// Conversions of decoded images into 16-bit planes and palettes, and the image cache files.
#include "common/renderer/ImageCache.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/ImageFile.h"
#include "common/renderer/ImageStream.h"
#include "core/DebugLog.h"
#include "platform/Files.h"

namespace {

// Logs the reason and returns false, so that a caller can report and fail in one statement. The
// flush puts the message in the log before the caller goes on.
bool Refuse(const char* operation, const char* what)
{
    gDebugLog << operation << ": " << what << '\n';
    gDebugLog.Flush();
    return false;
}

// Sum of the absolute channel differences, from 0 for equal colours to 765 for black against
// white; the top byte of the colour is ignored. 0x102030 against 16, 32, 40 gives 8.
int Distance(uint32_t color, int r, int g, int b)
{
    return std::abs(int((color >> 16) & 0xFF) - r) + std::abs(int((color >> 8) & 0xFF) - g) +
           std::abs(int(color & 0xFF) - b);
}

String LowerExtension(const char* path)
{
    String extension = FileName(FileSearchPath::GetFilePart(path)).GetExtension();
    extension.ToLower();
    return extension;
}

} // namespace

// Keeps the top bits of each 0..255 channel, in the layout the channel bits select, so
// SetChannelBits has to come first. In 5-6-5, red 255, green 128, blue 8 become 31, 32 and 1,
// packed as 0xFC01, and alpha is dropped. Any other setting packs as 4-4-4-4 with alpha on top.
// Values above 255 would spill into the neighbouring channel.
uint16_t CachedImage::PackPixel(int r, int g, int b, int a) const
{
    if (Is565())
        return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return uint16_t(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

// Puts each channel back at the top of its byte with the lost low bits as zero: 0xFC01 gives 248,
// 128, 8, and full white in 5-6-5 gives 248, 252, 248. Packing the result again yields the same
// pixel, so repeated round trips lose nothing more.
void CachedImage::UnpackPixel(uint16_t p, int& r, int& g, int& b, int& a) const
{
    if (Is565()) {
        r = (p >> 8) & 0xF8;
        g = (p >> 3) & 0xFC;
        b = (p & 31) * 8;
        a = 0;
    } else {
        a = (p >> 8) & 0xF0;
        r = (p >> 4) & 0xF0;
        g = p & 0xF0;
        b = (p & 15) << 4;
    }
}

void CachedImage::SetChannelBits(int r, int g, int b, int a)
{
    mRedBits = r;
    mGreenBits = g;
    mBlueBits = b;
    mAlphaBits = a;
}

uint8_t CachedImage::NearestPaletteIndex(int r, int g, int b) const
{
    // An exact match ends the search at once; otherwise the strict comparison lets the lowest
    // index win a tie. All 256 entries take part, so the black ones that BuildPalette leaves
    // unused can be chosen too.
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int distance = Distance(mPalette[i], r, g, b);
        if (distance == 0)
            return uint8_t(i);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

// Counts the colours at 5 bits a channel, makes the 256 most frequent the palette and maps each
// pixel to its entry, or to the nearest one if its colour did not get in. It works from the full
// triples, not from the 16-bit plane, and replaces the old palette and 8-bit plane.
void CachedImage::BuildPalette(const std::vector<uint8_t>& rgb)
{
    struct Slot {
        int key;
        uint32_t color;
        int count;
    };
    // One entry for each of the 32768 possible 15-bit keys, -1 until the colour is seen, so that
    // counting a pixel needs no search.
    std::vector<int> slotOfKey(32768, -1);
    std::vector<Slot> slots;
    const size_t pixelCount = rgb.size() / 3;
    for (size_t i = 0; i < pixelCount; ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        // Red 255, green 128, blue 8 give 31, 16 and 1, so the key is 31744 + 512 + 1 = 32257 and
        // the stored colour 0xF88008. Triples that differ only in the low three bits fall
        // together.
        const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        if (slotOfKey[key] < 0) {
            slotOfKey[key] = int(slots.size());
            slots.push_back({key, uint32_t(((r & 0xF8) << 16) | ((g & 0xF8) << 8) | (b & 0xF8)), 1});
        } else {
            ++slots[slotOfKey[key]].count;
        }
    }
    // Stable, so that equal counts keep the order the colours first appeared in.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.count > b.count; });
    std::fill(std::begin(mPalette), std::end(mPalette), 0u);
    // Sorting has moved the slots, so the positions in slotOfKey no longer hold; this second table
    // leads from a key to its palette index.
    std::vector<int> indexOfKey(32768, -1);
    for (size_t i = 0; i < slots.size() && i < 256; ++i) {
        mPalette[i] = slots[i].color;
        indexOfKey[slots[i].key] = int(i);
    }
    mPixels8.assign(pixelCount, 0);
    for (size_t i = 0; i < pixelCount; ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        // Only colours ranked after the first 256 get here. The answer is kept in the table, so
        // the search through the palette runs once for each such colour rather than for each
        // pixel.
        if (indexOfKey[key] < 0)
            indexOfKey[key] = NearestPaletteIndex(r & 0xF8, g & 0xF8, b & 0xF8);
        mPixels8[i] = uint8_t(indexOfKey[key]);
    }
    mHasPalette = 1;
}

// Goes through a red, green, blue copy that serves both the 16-bit plane and the palette. The
// checks come before the first member is changed, so a refused bitmap leaves this image as it was.
bool CachedImage::FromBmp(const BmpImage& bmp, bool withPalette)
{
    if (!bmp.IsLoaded() || !IsSaneImageSize(bmp.GetWidth(), bmp.GetHeight()))
        return Refuse("CachedImage::FromBmp", "no image");
    const size_t count = size_t(bmp.GetWidth()) * size_t(bmp.GetHeight());
    const std::vector<uint8_t>& pixels = bmp.GetPixels();
    const bool paletted = bmp.GetBitCount() == 8;
    if (pixels.size() < count * (paletted ? 1 : 3))
        return Refuse("CachedImage::FromBmp", "pixel block too small");
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (paletted) {
            // 8-bit images are expanded through their palette.
            const BmpImage::PaletteEntry& entry = bmp.GetPalette()[pixels[i]];
            rgb[i * 3] = entry.red;
            rgb[i * 3 + 1] = entry.green;
            rgb[i * 3 + 2] = entry.blue;
        } else {
            // 24-bit bitmap pixels are stored blue first, so the outer two bytes change places.
            rgb[i * 3] = pixels[i * 3 + 2];
            rgb[i * 3 + 1] = pixels[i * 3 + 1];
            rgb[i * 3 + 2] = pixels[i * 3];
        }
    }
    mWidth = bmp.GetWidth();
    mHeight = bmp.GetHeight();
    // Has to precede the PackPixel calls below, which choose their layout by these bits; an image
    // that held 4-4-4-4 before would otherwise be packed in that form.
    SetChannelBits(5, 6, 5, 0);
    mPixels16.resize(count);
    for (size_t i = 0; i < count; ++i)
        mPixels16[i] = PackPixel(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0);
    mHasPalette = 0;
    mPixels8.clear();
    if (withPalette)
        BuildPalette(rgb);
    return true;
}

bool CachedImage::FromTga(const TgaImage& tga, bool withPalette)
{
    // A TgaImage whose Read failed has width and height 0 and is refused here.
    if (!IsSaneImageSize(tga.GetWidth(), tga.GetHeight()))
        return Refuse("CachedImage::FromTga", "no image");
    const size_t count = size_t(tga.GetWidth()) * size_t(tga.GetHeight());
    const std::vector<uint8_t>& pixels = tga.GetPixels();
    if (pixels.size() < count * 4)
        return Refuse("CachedImage::FromTga", "pixel block too small");
    mWidth = tga.GetWidth();
    mHeight = tga.GetHeight();
    SetChannelBits(4, 4, 4, 4);
    mPixels16.resize(count);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels.data() + i * 4; // alpha, blue, green, red
        mPixels16[i] = PackPixel(p[3], p[2], p[1], p[0]);
        rgb[i * 3] = p[3];
        rgb[i * 3 + 1] = p[2];
        rgb[i * 3 + 2] = p[1];
    }
    // The old 8-bit plane belongs to the previous image, so it is dropped even when no new palette
    // is wanted.
    mHasPalette = 0;
    mPixels8.clear();
    if (withPalette)
        BuildPalette(rgb);
    return true;
}

// Averages the block of source pixels behind each target pixel. The palette itself stays; only the
// 8-bit plane is made anew by looking up each averaged colour in it.
bool CachedImage::Resample(int width, int height, bool keyed, uint32_t keyColor)
{
    if (width <= 0 || height <= 0 || width > mWidth || height > mHeight)
        return false;
    // The key is packed like the pixels, so source colours that differ from it only in the dropped
    // low bits count as key too. In 4-4-4-4 its alpha has to match as well. Without a key the
    // value is -1, which no 16-bit pixel can equal.
    const int keyValue = keyed ? PackPixel(int((keyColor >> 16) & 0xFF), int((keyColor >> 8) & 0xFF),
                                           int(keyColor & 0xFF), int(keyColor >> 24))
                               : -1;
    std::vector<uint16_t> target(size_t(width) * size_t(height));
    for (int ty = 0; ty < height; ++ty) {
        // Each block ends where the next begins, so every source row is used exactly once: 5 rows
        // into 2 give rows 0 to 1 and 2 to 4. As the target is never larger than the source, no
        // block is empty. The 64-bit product avoids overflow.
        const int y0 = int(int64_t(ty) * mHeight / height), y1 = int(int64_t(ty + 1) * mHeight / height);
        for (int tx = 0; tx < width; ++tx) {
            const int x0 = int(int64_t(tx) * mWidth / width), x1 = int(int64_t(tx + 1) * mWidth / width);
            int sum[4] = {0, 0, 0, 0};
            int count = 0;
            bool sawKey = false;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const uint16_t p = mPixels16[size_t(y) * size_t(mWidth) + size_t(x)];
                    if (int(p) == keyValue) {
                        sawKey = true;
                        continue;
                    }
                    int r, g, b, a;
                    UnpackPixel(p, r, g, b, a);
                    sum[0] += r, sum[1] += g, sum[2] += b, sum[3] += a;
                    ++count;
                }
            }
            uint16_t& out = target[size_t(ty) * size_t(width) + size_t(tx)];
            // A single key pixel decides the whole block, which keeps the key colour from being
            // mixed into its neighbours. The test also guards the division below against a count
            // of 0.
            if (sawKey || count == 0)
                out = uint16_t(keyValue < 0 ? 0 : keyValue);
            else
                out = PackPixel(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
        }
    }
    mPixels16 = std::move(target);
    mWidth = width;
    mHeight = height;
    if (mHasPalette) {
        mPixels8.resize(mPixels16.size());
        for (size_t i = 0; i < mPixels16.size(); ++i) {
            int r, g, b, a;
            UnpackPixel(mPixels16[i], r, g, b, a);
            mPixels8[i] = NearestPaletteIndex(r, g, b);
        }
    }
    return true;
}

// Takes the fields in the order Write puts them out and gathers them in locals, so a refused or
// truncated file leaves the image unchanged.
bool CachedImage::Read(std::istream& stream)
{
    if (!stream.good())
        return Refuse("CachedImage::Read", "stream not readable");
    ByteReader in(stream);
    const uint32_t version = in.U32();
    const uint32_t width = in.U32();
    const uint32_t height = in.U32();
    const uint32_t hasPalette = in.U32();
    if (!in.Good())
        return Refuse("CachedImage::Read", "truncated header");
    if (!IsSaneImageSize(width, height) || hasPalette > 1)
        return Refuse("CachedImage::Read", "header refused");
    const int64_t count = int64_t(width) * int64_t(height);
    // Tested before the planes are allocated, so a false header cannot ask for memory the stream
    // does not back. The 1024 bytes are 256 palette entries of 4, the 16 the four channel widths.
    // A 4 x 2 image with palette needs 1024 + 8 + 16 + 16 = 1064 bytes.
    if (in.Left() < (hasPalette ? 1024 + count : 0) + 16 + count * 2)
        return Refuse("CachedImage::Read", "fewer bytes than the header says");
    uint32_t palette[256] = {};
    std::vector<uint8_t> plane8;
    if (hasPalette) {
        for (uint32_t& entry : palette) {
            const uint32_t b = in.U8(), g = in.U8(), r = in.U8();
            in.U8();
            entry = (r << 16) | (g << 8) | b;
        }
        plane8.resize(size_t(count));
        in.Bytes(plane8.data(), plane8.size());
    }
    // Braces evaluate their entries from left to right, which ties the four reads to red, green,
    // blue, alpha.
    const int bits[4] = {int(in.U32()), int(in.U32()), int(in.U32()), int(in.U32())};
    const bool is565 = bits[0] == 5 && bits[1] == 6 && bits[2] == 5 && bits[3] == 0;
    const bool is4444 = bits[0] == 4 && bits[1] == 4 && bits[2] == 4 && bits[3] == 4;
    // PackPixel and UnpackPixel know just these two layouts, so other widths would have the pixels
    // read wrongly.
    if (!is565 && !is4444)
        return Refuse("CachedImage::Read", "channel bits refused");
    std::vector<uint16_t> plane16(static_cast<size_t>(count));
    for (uint16_t& p : plane16)
        p = in.U16();
    if (!in.Good())
        return Refuse("CachedImage::Read", "truncated planes");

    mVersion = version;
    mWidth = int(width);
    mHeight = int(height);
    mHasPalette = hasPalette;
    std::copy(std::begin(palette), std::end(palette), mPalette);
    SetChannelBits(bits[0], bits[1], bits[2], bits[3]);
    mPixels8 = std::move(plane8);
    mPixels16 = std::move(plane16);
    return true;
}

// Writes the form Read expects, with version 0 whatever version was read. Read takes the length of
// the 8-bit plane from width times height, so that plane must match the size whenever the palette
// flag is set.
bool CachedImage::Write(std::ostream& stream) const
{
    ByteWriter out(stream);
    out.U32(0);
    out.U32(uint32_t(mWidth));
    out.U32(uint32_t(mHeight));
    out.U32(mHasPalette ? 1 : 0);
    if (mHasPalette) {
        for (uint32_t entry : mPalette) {
            out.U8(uint8_t(entry));
            out.U8(uint8_t(entry >> 8));
            out.U8(uint8_t(entry >> 16));
            out.U8(0);
        }
        out.Bytes(mPixels8.data(), mPixels8.size());
    }
    out.U32(uint32_t(mRedBits));
    out.U32(uint32_t(mGreenBits));
    out.U32(uint32_t(mBlueBits));
    out.U32(uint32_t(mAlphaBits));
    for (uint16_t p : mPixels16)
        out.U16(p);
    return stream.good();
}

bool LoadImageFile(const char* path, bool withPalette, CachedImage& image)
{
    const String extension = LowerExtension(path);
    std::ifstream stream;
    if (extension != "bmp" && extension != "tga") {
        gDebugLog << "LoadImageFile: not a BMP or TGA file [" << LogEscapedPath(path) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!platform::OpenInput(stream, path)) {
        gDebugLog << "LoadImageFile: cannot open [" << LogEscapedPath(path) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (extension == "bmp") {
        BmpImage bmp;
        // BmpImage::Read returns 0 for success and a code for failure, the opposite of the bool
        // that TgaImage::Read returns.
        if (bmp.Read(stream) != 0)
            return false;
        return image.FromBmp(bmp, withPalette);
    }
    TgaImage tga;
    if (!tga.Read(stream))
        return false;
    return image.FromTga(tga, withPalette);
}

// A null or empty directory becomes the current one. The search path is kept as a pointer and not
// owned, so it must outlive the cache.
ImageCache::ImageCache(const char* cacheDirectory, const FileSearchPath* searchPath)
    : mDirectory(cacheDirectory == nullptr || cacheDirectory[0] == '\0' ? "." : cacheDirectory), mSearchPath(searchPath)
{
}

String ImageCache::GetCacheFileName(const char* imagePath)
{
    // Only the file part: a name can never steer the cache file out of the cache folder.
    const FileName file(FileSearchPath::GetFilePart(imagePath));
    String base = file.GetBaseName();
    if (base.Length() == 0 || base == "." || base == "..")
        return String("");
    // The prefix keeps a bitmap and a TGA image of one name apart: logo.bmp gives logo.RSB,
    // logo.tga gives TGAlogo.RSB.
    if (LowerExtension(imagePath) == "tga")
        base = String("TGA") + base;
    return base + ".RSB";
}

FileName ImageCache::GetCachePath(const char* imagePath) const
{
    const String name = GetCacheFileName(imagePath);
    // An empty name is passed on as an empty path, since joining it would yield the bare folder.
    if (name.Length() == 0)
        return FileName("");
    return FileName(mDirectory + (mDirectory.EndsWith("\\") || mDirectory.EndsWith("/") ? "" : "\\") + name);
}

bool ImageCache::Load(const char* sourcePath, bool withPalette, CachedImage& image, bool* fromCache)
{
    if (fromCache != nullptr)
        *fromCache = false;
    const String cacheName = GetCacheFileName(sourcePath);
    if (cacheName.Length() == 0)
        return Refuse("ImageCache::Load", "no cache name for the image");
    const FileName source(sourcePath);
    const FileName ownPath = GetCachePath(sourcePath);

    String found;
    FileName cached;
    // The search path wins over the own folder, even if the file it finds then proves stale or
    // unreadable; in that case the source is decoded, and the own copy is not tried.
    if (mSearchPath != nullptr && mSearchPath->FindFile(found, cacheName))
        cached = found;
    else if (ownPath.Exists())
        cached = ownPath;
    if (cached.Length() > 0 && !cached.IsOlderThan(source)) {
        std::ifstream stream;
        // Read into a separate image, so a cache file that fails or lacks the wanted palette does
        // not disturb the caller's. One with a palette also serves a request without.
        CachedImage candidate;
        if (platform::OpenInput(stream, cached) && candidate.Read(stream) && (!withPalette || candidate.HasPalette())) {
            image = std::move(candidate);
            if (fromCache != nullptr)
                *fromCache = true;
            return true;
        }
    }

    // A cache file asked for by its own name has no image behind it to decode: it is there or not.
    if (LowerExtension(sourcePath) == "rsb")
        return false;
    if (!LoadImageFile(sourcePath, withPalette, image))
        return false;
    // A link planted at the cache name must not redirect the write.
    std::ostringstream bytes;
    image.Write(bytes);
    const std::string data = bytes.str();
    std::FILE* file = platform::OpenForWriteNoFollow(ownPath);
    const bool written = file != nullptr && std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Closing flushes what is still buffered, so a failure here can mean an incomplete file even
    // after a full fwrite; the file is then removed.
    if (file != nullptr && std::fclose(file) != 0)
        DeleteFileA(ownPath);
    if (!written) {
        gDebugLog << "ImageCache: cannot write [" << LogEscapedPath(ownPath) << "]" << '\n';
        gDebugLog.Flush();
        if (file != nullptr)
            DeleteFileA(ownPath);
    }
    // The image is decoded by now, so a cache file that could not be written costs only the
    // decoding next time and is no failure.
    return true;
}
