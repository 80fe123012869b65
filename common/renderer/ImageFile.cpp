// BMP and TGA decoding, every size checked against the bytes the stream holds.
#include "common/renderer/ImageFile.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "common/renderer/ImageStream.h"
#include "core/DebugLog.h"

namespace {

// Logs the reason and hands the code back for Read to return: 1 for malformed or truncated data, 2
// for the bit count, 3 for compression, 4 for a size that is refused or finds no memory.
int Refuse(const char* what, int code)
{
    gDebugLog << "BmpImage::Read: " << what << '\n';
    gDebugLog.Flush();
    return code;
}

bool RefuseTga(const char* what)
{
    gDebugLog << "TgaImage::Read: " << what << '\n';
    gDebugLog.Flush();
    return false;
}

} // namespace

// Takes 64-bit values so that unsigned header fields and negated heights arrive unchanged. The
// sides are tested first, so the product is formed only from two values within the limit.
bool IsSaneImageSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Checks the headers, then the palette, then the pixel bytes, and keeps all of it in locals until
// the end. Only the loaded flag and the pixels are cleared up front, so after a failure the image
// counts as not loaded.
int BmpImage::Read(std::istream& stream)
{
    mLoaded = false;
    mPixels.clear();
    if (!stream.good())
        return Refuse("stream not readable", 1);
    ByteReader in(stream);
    FileHeader file;
    file.type = in.U16();
    file.size = in.U32();
    file.reserved1 = in.U16();
    file.reserved2 = in.U16();
    file.offBits = in.U32();
    InfoHeader info;
    info.size = in.U32();
    info.width = in.I32();
    info.height = in.I32();
    info.planes = in.U16();
    info.bitCount = in.U16();
    info.compression = in.U32();
    info.sizeImage = in.U32();
    info.xPelsPerMeter = in.I32();
    info.yPelsPerMeter = in.I32();
    info.clrUsed = in.U32();
    info.clrImportant = in.U32();
    if (!in.Good())
        return Refuse("truncated header", 1);
    if (info.planes != 1)
        return Refuse("planes not 1", 1);
    if (info.bitCount != 8 && info.bitCount != 24)
        return Refuse("bit count not 8 or 24", 2);
    if (info.compression != 0)
        return Refuse("compressed", 3);
    // Has to come before the Skip below: the sizes are unsigned, and 39 - 40 would wrap to
    // 4294967295.
    if (info.size < 40)
        return Refuse("info header too short", 1);
    // Later header versions carry colour-space fields we do not use.
    if (!in.Skip(info.size - 40))
        return Refuse("truncated header", 1);
    const int64_t width = info.width;
    // A negative height marks rows stored from the top down. It is widened before the sign
    // changes, because the lowest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = info.height < 0 ? -int64_t(info.height) : int64_t(info.height);
    if (!IsSaneImageSize(width, height))
        return Refuse("image size refused", 4);

    const int bytesPerPixel = info.bitCount / 8;
    const int64_t rowBytes = width * bytesPerPixel;
    uint64_t sizeImage = info.sizeImage;
    // The field may be 0 for uncompressed images. This substitute only has to exceed the bare row
    // length when rows need padding: at width 5 and 24 bits it gives 24 a row against 15.
    if (sizeImage == 0)
        sizeImage = uint64_t((width + 3) & ~3) * uint64_t(height) * (info.bitCount == 24 ? 3 : 1);
    // Rows are padded to 4 bytes only if the image size leaves room for it. At width 5, height 2
    // and 24 bits a row has 15 bytes: a size of 32 gives 16 a row and so 1 byte of padding, a size
    // of 30 gives 15 and none.
    const int64_t padding = (sizeImage / uint64_t(height) > uint64_t(rowBytes)) ? (4 - rowBytes % 4) % 4 : 0;

    uint32_t paletteCount = 0;
    PaletteEntry palette[256];
    if (info.bitCount == 8) {
        // By the format's rule, a count of 0 means the full 256 colours.
        paletteCount = info.clrUsed == 0 ? 256 : info.clrUsed;
        if (paletteCount > 256)
            return Refuse("palette count above 256", 1);
        for (uint32_t i = 0; i < paletteCount; ++i) {
            palette[i].blue = in.U8();
            palette[i].green = in.U8();
            palette[i].red = in.U8();
            palette[i].reserved = in.U8();
        }
        if (!in.Good())
            return Refuse("truncated palette", 1);
    }
    // Pixels start where the file header says when that lies further on.
    if (file.offBits > in.Offset() && !in.Skip(file.offBits - in.Offset()))
        return Refuse("pixel offset past the end", 1);
    // The last row may lack its padding, so that is not demanded: two rows of 15 bytes with 1 byte
    // of padding need 31, not 32.
    const int64_t needed = height * rowBytes + (height - 1) * padding;
    if (in.Left() < needed)
        return Refuse("fewer pixel bytes than the header says", 1);

    std::vector<uint8_t> pixels;
    try {
        pixels.resize(size_t(rowBytes * height));
    } catch (const std::bad_alloc&) {
        return Refuse("no room for the pixels", 4);
    }
    const bool topDown = info.height < 0;
    for (int64_t row = 0; row < height; ++row) {
        // The kept rows run from the top down and without padding. With a positive height the file
        // starts at the bottom, so its first row goes to the last place.
        const int64_t target = topDown ? row : height - 1 - row;
        if (!in.Bytes(pixels.data() + target * rowBytes, size_t(rowBytes)))
            return Refuse("truncated pixels", 1);
        if (row + 1 < height && !in.Skip(uint64_t(padding)))
            return Refuse("truncated pixels", 1);
    }

    mFileHeader = file;
    mInfoHeader = info;
    mPaletteCount = paletteCount;
    for (int i = 0; i < 256; ++i)
        mPalette[i] = palette[i];
    mPixels = std::move(pixels);
    mLoaded = true;
    return 0;
}

// Puts the headers out field by field in the order Read takes them, so alignment gaps in the
// structs never reach the file.
bool BmpImage::Write(std::ostream& stream) const
{
    ByteWriter out(stream);
    out.U16(mFileHeader.type);
    out.U32(mFileHeader.size);
    out.U16(mFileHeader.reserved1);
    out.U16(mFileHeader.reserved2);
    out.U32(mFileHeader.offBits);
    out.U32(mInfoHeader.size);
    out.I32(mInfoHeader.width);
    out.I32(mInfoHeader.height);
    out.U16(mInfoHeader.planes);
    out.U16(mInfoHeader.bitCount);
    out.U32(mInfoHeader.compression);
    out.U32(mInfoHeader.sizeImage);
    out.I32(mInfoHeader.xPelsPerMeter);
    out.I32(mInfoHeader.yPelsPerMeter);
    out.U32(mInfoHeader.clrUsed);
    out.U32(mInfoHeader.clrImportant);
    if (mInfoHeader.bitCount == 8) {
        for (uint32_t i = 0; i < mPaletteCount && i < 256; ++i) {
            out.U8(mPalette[i].blue);
            out.U8(mPalette[i].green);
            out.U8(mPalette[i].red);
            out.U8(mPalette[i].reserved);
        }
    }
    out.Bytes(mPixels.data(), mPixels.size());
    return stream.good();
}

void BmpImage::SetTrueColor(int width, int height, std::vector<uint8_t> rows)
{
    // Rounds the row up to whole 32-bit units: width 5 has 120 bits, which makes 4 units or 16
    // bytes.
    const uint32_t rowSize = uint32_t((width * 24 + 31) / 32) * 4;
    mInfoHeader = InfoHeader();
    mInfoHeader.width = width;
    mInfoHeader.height = height;
    mInfoHeader.sizeImage = rowSize * uint32_t(height);
    mInfoHeader.xPelsPerMeter = 4740;
    mInfoHeader.yPelsPerMeter = 4740;
    mFileHeader = FileHeader();
    // 54 is the 14-byte file header plus the 40-byte info header; no palette lies between them and
    // the pixels.
    mFileHeader.size = 54 + mInfoHeader.sizeImage;
    mPaletteCount = 0;
    mPixels = std::move(rows);
    mLoaded = true;
}

// Accepts 32-bit true-colour images, raw or run-length coded, and turns them into top-down rows.
// Size and pixels are cleared first, so a failed read leaves an image of 0 x 0, which
// CachedImage::FromTga refuses.
bool TgaImage::Read(std::istream& stream)
{
    mPixels.clear();
    mWidth = mHeight = 0;
    if (!stream.good())
        return RefuseTga("stream not readable");
    ByteReader in(stream);
    const int idLength = in.U8();
    const int mapType = in.U8();
    const int imageType = in.U8();
    const int mapFirst = in.U16();
    const int mapLength = in.U16();
    const int mapEntryBits = in.U8();
    in.Skip(4); // origin
    const int width = in.U16();
    const int height = in.U16();
    const int depth = in.U8();
    const int descriptor = in.U8();
    if (!in.Good())
        return RefuseTga("truncated header");
    if (mapType > 1 || depth < 8 || depth > 32 || depth % 8 != 0 || descriptor >= 64)
        return RefuseTga("header refused");
    if (imageType != 2 && imageType != 10)
        return RefuseTga("not a true-colour image");
    if (depth != 32)
        return RefuseTga("not 32 bits a pixel");
    if (!IsSaneImageSize(width, height))
        return RefuseTga("image size refused");
    if (!in.Skip(uint64_t(idLength)))
        return RefuseTga("truncated identification");

    // True-colour pixels do not index this table, but its bytes lie before them and have to be
    // consumed. Only 24-bit entries are kept; for other widths the table stays zero.
    uint32_t palette[256] = {};
    if (mapLength == 0) {
        if (mapType != 0)
            return RefuseTga("empty colour map");
    } else if (mapLength <= 256 && mapFirst == 0) {
        // Entry widths round up to whole bytes, so 15-bit entries take 2.
        const int entryBytes = (mapEntryBits + 7) / 8;
        if (mapEntryBits == 24) {
            for (int i = 0; i < mapLength; ++i) {
                const uint32_t b = in.U8(), g = in.U8(), r = in.U8();
                palette[i] = (r << 16) | (g << 8) | b;
            }
        } else if (!in.Skip(uint64_t(mapLength) * uint64_t(entryBytes))) {
            // Entries we do not use are skipped so that the pixels are read from their place.
            return RefuseTga("truncated colour map");
        }
        if (!in.Good())
            return RefuseTga("truncated colour map");
    } else {
        return RefuseTga("colour map refused");
    }

    const bool runLength = imageType == 10;
    const int64_t pixelCount = int64_t(width) * height;
    // The fewest bytes that can describe the pixels: a run packet covers at most 128.
    const int64_t fewest = runLength ? (pixelCount + 127) / 128 * 5 : pixelCount * 4;
    if (in.Left() < fewest)
        return RefuseTga("fewer pixel bytes than the header says");

    std::vector<uint8_t> pixels(size_t(pixelCount) * 4);
    const bool bottomUp = (descriptor & 0x20) == 0;
    // Turns a position in file order into its top-down place and changes blue, green, red, alpha
    // into alpha, blue, green, red. In a bottom-up image of 4 x 3, index 1 is row 0, column 1 and
    // lands at 2 * 4 + 1 = 9.
    auto store = [&](int64_t index, const uint8_t bgra[4]) {
        const int64_t row = index / width, column = index % width;
        const int64_t target = (bottomUp ? height - 1 - row : row) * width + column;
        uint8_t* out = pixels.data() + target * 4;
        out[0] = bgra[3];
        out[1] = bgra[0];
        out[2] = bgra[1];
        out[3] = bgra[2];
    };
    uint8_t pixel[4];
    if (!runLength) {
        for (int64_t i = 0; i < pixelCount; ++i) {
            if (!in.Bytes(pixel, 4))
                return RefuseTga("truncated pixels");
            store(i, pixel);
        }
    } else {
        // Packets run on into the next row, never past the last pixel.
        int64_t i = 0;
        while (i < pixelCount) {
            const int header = in.U8();
            if (!in.Good())
                return RefuseTga("truncated run-length data");
            // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
            // followed by 4 separate pixels. The count is at least 1, so the loop moves on with
            // each packet, and it is cut to the pixels still open.
            const int64_t count = std::min<int64_t>((header & 127) + 1, pixelCount - i);
            if (header & 128) {
                if (!in.Bytes(pixel, 4))
                    return RefuseTga("truncated run-length data");
                for (int64_t k = 0; k < count; ++k)
                    store(i++, pixel);
            } else {
                for (int64_t k = 0; k < count; ++k) {
                    if (!in.Bytes(pixel, 4))
                        return RefuseTga("truncated run-length data");
                    store(i++, pixel);
                }
            }
        }
    }

    // Reached only with every pixel stored, so the size and the pixel block change together.
    mPixels = std::move(pixels);
    mWidth = width;
    mHeight = height;
    mFormat = 3;
    mBytesPerPixel = 4;
    mRunLength = runLength;
    mBottomUp = bottomUp;
    mPaletteLength = mapLength;
    for (int i = 0; i < 256; ++i)
        mPalette[i] = palette[i];
    return true;
}
