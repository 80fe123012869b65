// BMP, TGA and image cache files: decoding, refusal of bad sizes, conversions, resampling, the cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"
#include "tests/renderer/ImageTestSupport.h"

using namespace imagetest;

namespace {

// Each channel follows its own rule, so swapped axes or channels show up: red grows with the
// column, green with the row, blue with the diagonal, and alpha falls from 255. Pixels run row by
// row from the top, so in a 3-wide picture index 4 is (1, 1) = {48, 54, 32, 254}. Red wraps past
// 255 from x = 7, green from y = 6.
std::vector<Rgba> Pattern(int width, int height)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back({uint8_t(x * 40 + 8), uint8_t(y * 50 + 4), uint8_t((x + y) * 16), uint8_t(255 - x)});
    return pixels;
}

// Keeps the high four bits of each channel, alpha topmost: {48, 54, 32, 254} becomes 0xF332.
uint16_t Pack4444(const Rgba& c)
{
    return uint16_t(((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
}

// Passes on the reader's own code: 0 is success, and BadHeadersAndSizesAreRefused tells the
// refusals apart by number.
int ReadBmp(const Bytes& bytes, BmpImage& bmp)
{
    std::istringstream stream(bytes.Text());
    return bmp.Read(stream);
}

bool ReadTga(const Bytes& bytes, TgaImage& tga)
{
    std::istringstream stream(bytes.Text());
    return tga.Read(stream);
}

// The pixel at (x, y) of a TGA as r, g, b, a.
Rgba TgaAt(const TgaImage& tga, int x, int y)
{
    // A decoded pixel lies in memory as alpha, blue, green, red, while the file holds blue, green,
    // red, alpha (see TgaPixel). x and y must lie inside the picture.
    const uint8_t* p = tga.GetPixels().data() + (size_t(y) * size_t(tga.GetWidth()) + size_t(x)) * 4;
    return {p[3], p[2], p[1], p[0]};
}

// Used through EXPECT_TRUE(a == b). EXPECT_EQ compares inside gtest's templates, where lookup goes
// by the namespace of Rgba, imagetest, and would not find an operator in this unnamed one.
bool operator==(const Rgba& a, const Rgba& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

TEST(BmpImageTest, ThreeWideRowsSkipTheirPaddingAndComeOutTopDown)
{
    const std::vector<Rgba> pixels = Pattern(3, 2);
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(MakeBmp(3, 2, pixels), bmp), 0);
    // 3 x 2 pixels of 3 bytes. Each stored row is 9 bytes plus 3 of padding, so a reader that kept
    // the padding would hold 24.
    ASSERT_EQ(bmp.GetPixels().size(), 18u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bmp.GetPixels()[size_t(i) * 3], pixels[size_t(i)].b) << i;
        EXPECT_EQ(bmp.GetPixels()[size_t(i) * 3 + 2], pixels[size_t(i)].r) << i;
    }
    CachedImage image;
    ASSERT_TRUE(image.FromBmp(bmp, false));
    // Index 4 is (1, 1) in the bottom row, which the file stores first. {48, 54, 32} packs to
    // 0x31A4.
    EXPECT_EQ(image.GetPixels16()[4], Pack565(pixels[4]));
}

TEST(BmpImageTest, EightBitImagesAreExpandedThroughTheirPalette)
{
    const std::vector<Rgba> palette = {{0, 0, 0, 0}, {200, 100, 50, 0}, {8, 16, 248, 0}};
    // For an 8-bit picture MakeBmp takes the palette index from the red field and ignores the
    // rest. Five one-byte pixels also leave three bytes of row padding.
    const std::vector<Rgba> indices = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(MakeBmp(5, 1, indices, 8, palette, 3), bmp), 0);
    CachedImage image;
    ASSERT_TRUE(image.FromBmp(bmp, false));
    EXPECT_EQ(image.GetPixels16()[0], Pack565(palette[1]));
    EXPECT_EQ(image.GetPixels16()[1], Pack565(palette[2]));
    EXPECT_EQ(image.GetPixels16()[2], 0);
}

TEST(BmpImageTest, NegativeHeightMeansTopDownRows)
{
    const std::vector<Rgba> pixels = Pattern(2, 2);
    // The height is the little-endian 32-bit value at offset 22, and -2 is stored as FE FF FF FF.
    // The pixel bytes keep the bottom-first order MakeBmp gave them.
    Bytes bytes = MakeBmp(2, 2, pixels);
    // Same bytes, height -2: the first stored row becomes the top one.
    bytes.data[22] = 0xFE, bytes.data[23] = bytes.data[24] = bytes.data[25] = 0xFF;
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(bytes, bmp), 0);
    // The sign tells the row order and is dropped from the reported height.
    EXPECT_EQ(bmp.GetHeight(), 2);
    EXPECT_EQ(bmp.GetPixels()[2], pixels[2].r); // file row 0 is the image's bottom row
}

TEST(BmpImageTest, BadHeadersAndSizesAreRefused)
{
    // One damaged header: `patch` overwrites the bytes from `offset` on in an otherwise good 3 x 2
    // file, and `expected` is the code Read must return.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> patch;
        int expected;
    };
    // The codes group the reasons: 1 for planes or header size, 2 for the bit count, 3 for
    // compression, 4 for the dimensions. The most negative height needs its own case because
    // -2147483648 has no positive counterpart in 32 bits, so it cannot simply be negated like -2.
    const Case cases[] = {
        {"two planes", 26, {2, 0}, 1},
        {"16 bits", 28, {16, 0}, 2},
        {"run-length compressed", 30, {1, 0, 0, 0}, 3},
        {"width 0", 18, {0, 0, 0, 0}, 4},
        {"width beyond the limit", 18, {0, 0, 1, 0}, 4},
        {"width x height overflows", 18, {0xFF, 0xFF, 0xFF, 0x7F}, 4},
        {"most negative height", 22, {0, 0, 0, 0x80}, 4},
        {"header size below 40", 14, {12, 0, 0, 0}, 1},
        {"header size past the end", 14, {0xFF, 0xFF, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one patch does not carry over into the next.
        Bytes bytes = MakeBmp(3, 2, Pattern(3, 2));
        std::copy(c.patch.begin(), c.patch.end(), bytes.data.begin() + std::ptrdiff_t(c.offset));
        BmpImage bmp;
        EXPECT_EQ(ReadBmp(bytes, bmp), c.expected) << c.what;
        EXPECT_FALSE(bmp.IsLoaded()) << c.what;
    }
    BmpImage bmp;
    // The last stored row ends in three padding bytes, so dropping four bytes also removes one
    // byte of real pixel data.
    Bytes truncated = MakeBmp(3, 2, Pattern(3, 2));
    for (int i = 0; i < 4; ++i)
        truncated.data.pop_back();
    EXPECT_NE(ReadBmp(truncated, bmp), 0);
    // The header claims 300 colours, more than the 256 an 8-bit index can reach, while just two
    // entries follow it.
    Bytes manyColours = MakeBmp(2, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 8, std::vector<Rgba>(2), 300);
    EXPECT_NE(ReadBmp(manyColours, bmp), 0);
    EXPECT_NE(ReadBmp(Bytes{}, bmp), 0);
}

TEST(BmpImageTest, WrittenScreenshotReadsBack)
{
    // Two rows of width 2 padded to 8 bytes, bottom row first.
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BmpImage written;
    // SetTrueColor takes rows as the file stores them, padded and bottom first, whereas Read hands
    // them out unpadded and top-down. That is why `topDown` below differs from `rows`.
    written.SetTrueColor(2, 2, rows);
    std::stringstream stream;
    ASSERT_TRUE(written.Write(stream));
    // 14 bytes of file header and 40 of picture header, then two rows of 8 bytes.
    EXPECT_EQ(stream.str().size(), 54u + 16u);
    BmpImage read;
    ASSERT_EQ(read.Read(stream), 0);
    const std::vector<uint8_t> topDown = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(read.GetPixels(), topDown);
}

TEST(TgaImageTest, DescriptorBitFiveChoosesTheRowOrder)
{
    const std::vector<Rgba> pixels = Pattern(2, 3);
    for (const int descriptor : {0x28, 0x08}) {
        // Built by hand because MakeTga fixes the descriptor at 0x28. The pixels are written in
        // the same order both times, and bit 0x20 alone changes their meaning.
        Bytes bytes = TgaHeader(2, 2, 3, descriptor);
        for (const Rgba& c : pixels)
            TgaPixel(bytes, c);
        TgaImage tga;
        ASSERT_TRUE(ReadTga(bytes, tga));
        const bool topDown = descriptor & 0x20;
        // Decoded rows are top-down in both cases. With the bit clear, the last stored row becomes
        // the top one, so (1, 0) is stored pixel 2 * 2 + 1 = 5. IsBottomUp still reports how the
        // file was laid out.
        EXPECT_TRUE(TgaAt(tga, 1, 0) == pixels[topDown ? 1 : 5]) << descriptor;
        EXPECT_EQ(tga.IsBottomUp(), !topDown);
    }
}

TEST(TgaImageTest, RunLengthPacketsRepeatAndRunOnIntoTheNextRow)
{
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 128}, green{0, 255, 0, 7};
    // 3 x 2 image: a repeat of 4 (0x83) crosses the row end, then a literal pair.
    Bytes bytes = TgaHeader(10, 3, 2, 0x28);
    // The top bit marks a repeat and the low seven bits hold the count less one: 0x83 is 3 + 1 = 4
    // pixels.
    bytes.U8(0x83);
    TgaPixel(bytes, red);
    // With the top bit clear, the same count announces literal pixels, here 1 + 1 = 2. Four and
    // two fill the six pixels exactly.
    bytes.U8(0x01);
    TgaPixel(bytes, blue);
    TgaPixel(bytes, green);
    TgaImage tga;
    ASSERT_TRUE(ReadTga(bytes, tga));
    EXPECT_TRUE(TgaAt(tga, 2, 0) == red);
    // The fourth red pixel, carried over from the packet that began in row 0.
    EXPECT_TRUE(TgaAt(tga, 0, 1) == red);
    EXPECT_TRUE(TgaAt(tga, 1, 1) == blue);
    EXPECT_TRUE(TgaAt(tga, 2, 1) == green);

    // A repeat longer than the whole image stops at its last pixel.
    Bytes overlong = TgaHeader(10, 2, 1, 0x28);
    // A repeat of 128 pixels for a picture of two; writing them all would run past the pixel
    // buffer. `tga` still holds the earlier 3 x 2 picture, so this read must also replace old
    // contents.
    overlong.U8(0xFF);
    TgaPixel(overlong, green);
    ASSERT_TRUE(ReadTga(overlong, tga));
    EXPECT_TRUE(TgaAt(tga, 1, 0) == green);
}

TEST(TgaImageTest, UnusedColourMapIsSkippedBeforeThePixels)
{
    const std::vector<Rgba> pixels = Pattern(2, 1);
    for (const int mapBits : {16, 24, 32}) {
        // Five id bytes come before the map, so both must be skipped. With 16-bit entries the
        // pixels start at 18 + 5 + 6 = 29.
        Bytes bytes = TgaHeader(2, 2, 1, 0x28, 32, 1, 3, mapBits, 5);
        // Three entries take 6, 9 or 12 bytes. A wrong entry size would shift the pixels or let
        // the 0xAA filler into them.
        for (int i = 0; i < 3 * mapBits / 8; ++i)
            bytes.U8(0xAA);
        for (const Rgba& c : pixels)
            TgaPixel(bytes, c);
        TgaImage tga;
        ASSERT_TRUE(ReadTga(bytes, tga)) << mapBits;
        EXPECT_TRUE(TgaAt(tga, 1, 0) == pixels[1]) << mapBits;
    }
}

TEST(TgaImageTest, BadHeadersAndShortDataAreRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The packet byte 0x05 promises six literal pixels, but the data ends after one.
    Bytes truncatedRun = TgaHeader(10, 4, 4, 0x28);
    truncatedRun.U8(0x05);
    TgaPixel(truncatedRun, {1, 2, 3, 4});
    // Four pixels are due and one is there.
    Bytes truncatedPlain = TgaHeader(2, 2, 2, 0x28);
    TgaPixel(truncatedPlain, {1, 2, 3, 4});
    const Case cases[] = {
        {"24 bits a pixel", TgaHeader(2, 1, 1, 0x20, 24)},
        {"colour-mapped image type", TgaHeader(1, 1, 1, 0x20)},
        {"map type 2", TgaHeader(2, 1, 1, 0x20, 32, 2)},
        {"descriptor 64", TgaHeader(2, 1, 1, 64)},
        {"empty map of type 1", TgaHeader(2, 1, 1, 0x20, 32, 1, 0, 24)},
        {"map of 300 entries", TgaHeader(2, 1, 1, 0x20, 32, 1, 300, 24)},
        {"width 0", TgaHeader(2, 0, 1, 0x20)},
        {"65535 x 65535", TgaHeader(10, 65535, 65535, 0x20)},
        {"plain pixels missing", truncatedPlain},
        {"run-length data missing", truncatedRun},
        {"nothing", Bytes{}},
    };
    for (const Case& c : cases) {
        TgaImage tga;
        EXPECT_FALSE(ReadTga(c.bytes, tga)) << c.what;
        // Both truncated files hold one complete pixel, so this also shows that a read failing
        // midway leaves no partial picture.
        EXPECT_TRUE(tga.GetPixels().empty()) << c.what;
    }
}

TEST(CachedImageTest, TgaBecomesFourFourFourFour)
{
    const std::vector<Rgba> pixels = Pattern(3, 2);
    TgaImage tga;
    ASSERT_TRUE(ReadTga(MakeTga(3, 2, pixels), tga));
    CachedImage image;
    ASSERT_TRUE(image.FromTga(tga, false));
    EXPECT_FALSE(image.Is565());
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(image.GetPixels16()[i], Pack4444(pixels[i])) << i;
    int r, g, b, a;
    // Each nibble becomes the high half of its channel and the low half stays zero: 0xF8A5 splits
    // into F, 8, A, 5. Full alpha therefore comes back as 0xF0, not 0xFF.
    image.UnpackPixel(0xF8A5, r, g, b, a);
    EXPECT_EQ(a, 0xF0);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(g, 0xA0);
    EXPECT_EQ(b, 0x50);
}

TEST(CachedImageTest, TwoColoursGiveTwoEntriesTheMoreFrequentFirst)
{
    const Rgba a{200, 40, 16, 255}, b{8, 240, 96, 255};
    TgaImage tga;
    ASSERT_TRUE(ReadTga(MakeTga(4, 1, {b, a, a, a}), tga));
    CachedImage image;
    ASSERT_TRUE(image.FromTga(tga, true));
    ASSERT_TRUE(image.HasPalette());
    // Entries are 0xRRGGBB without the alpha: 200, 40, 16 is C8, 28, 10. Unused entries stay zero.
    EXPECT_EQ(image.GetPalette()[0], 0xC82810u);
    EXPECT_EQ(image.GetPalette()[1], 0x08F060u);
    EXPECT_EQ(image.GetPalette()[2], 0u);
    // `b` comes first in the picture but occurs once against three times for `a`, so it gets index
    // 1: frequency decides, not order of appearance.
    EXPECT_EQ(image.GetPixels8(), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(CachedImageTest, ResampleAveragesBlocksAndKeepsTheKey)
{
    // 4x4 5-6-5: top-left block holds one key pixel (pure blue), the others plain colours.
    std::vector<Rgba> pixels(16, Rgba{96, 64, 32, 0});
    // The channel values here are multiples of 8, or 255 for the key, so packing to 5-6-5 loses
    // nothing that could blur the averages checked below.
    pixels[0] = {0, 0, 255, 0};
    pixels[15] = {32, 0, 0, 0};
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(MakeBmp(4, 4, pixels), bmp), 0);
    CachedImage image;
    ASSERT_TRUE(image.FromBmp(bmp, false));
    // The target is wider than the 4 x 4 source. The refusal must leave the picture as it was,
    // since the next call resamples the same object.
    EXPECT_FALSE(image.Resample(5, 2, true, 0xFF0000FF)) << "never enlarges";
    ASSERT_TRUE(image.Resample(2, 2, true, 0xFF0000FF));
    ASSERT_EQ(image.GetWidth(), 2);
    // One key pixel out of four makes the whole result the key. Averaging it in would give a
    // bluish colour that no longer matches the key.
    EXPECT_EQ(image.GetPixels16()[0], Pack565({0, 0, 255, 0}));
    EXPECT_EQ(image.GetPixels16()[1], Pack565({96, 64, 32, 0}));
    // The bottom-right block has three plain pixels and {32, 0, 0}: red (288 + 32) / 4 = 80, green
    // 192 / 4 = 48, blue 96 / 4 = 24.
    EXPECT_EQ(image.GetPixels16()[3], Pack565({(96 * 3 + 32) / 4, 48, 24, 0}));
}

TEST(CachedImageTest, CacheFileRoundTripsAndRefusesBadFiles)
{
    const std::vector<Rgba> pixels = Pattern(3, 2);
    TgaImage tga;
    ASSERT_TRUE(ReadTga(MakeTga(3, 2, pixels), tga));
    CachedImage image;
    ASSERT_TRUE(image.FromTga(tga, true));
    std::stringstream stream;
    ASSERT_TRUE(image.Write(stream));
    const std::string bytes = stream.str();
    // A 16-byte header, 256 palette entries of 4 bytes, six one-byte indices, 16 bytes that
    // include the channel bits, and six 16-bit pixels.
    EXPECT_EQ(bytes.size(), 16u + 1024u + 6u + 16u + 12u);
    CachedImage read;
    ASSERT_TRUE(read.Read(stream));
    EXPECT_EQ(read.GetPixels16(), image.GetPixels16());
    EXPECT_EQ(read.GetPixels8(), image.GetPixels8());
    EXPECT_EQ(read.GetPalette()[0], image.GetPalette()[0]);
    EXPECT_FALSE(read.Is565());

    // The file is first cut to `keep` bytes, then the byte at `offset` is set to `value`. Offset 0
    // means no byte is changed, so a case cannot patch the first byte.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t keep;
    };
    const Case cases[] = {
        {"hasPalette 2", 12, 2, bytes.size()},
        {"width beyond the limit", 6, 1, bytes.size()},
        {"odd channel bits", 16 + 1024 + 6, 7, bytes.size()},
        {"plane cut short", 0, 0, bytes.size() - 1},
        {"header cut short", 0, 0, 10},
    };
    for (const Case& c : cases) {
        std::string bad = bytes.substr(0, c.keep);
        if (c.offset != 0)
            bad[c.offset] = char(c.value);
        std::istringstream in(bad);
        CachedImage refused;
        EXPECT_FALSE(refused.Read(in)) << c.what;
        // Zero width shows that nothing from the refused file stays in the picture.
        EXPECT_EQ(refused.GetWidth(), 0) << c.what;
    }
}

TEST(ImageCacheTest, CacheFilesGoOnlyIntoTheCacheFolder)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::vector<Rgba> pixels = Pattern(3, 2);
    const std::string source = folder.Write("data/bitmaps/tank.tga", MakeTga(3, 2, pixels).Text());
    std::filesystem::create_directories(folder.File("cache"));
    ImageCache cache(folder.File("cache").c_str());

    CachedImage first;
    // Before a load that should decode the source, the flag holds true, so the check fails if Load
    // leaves it untouched.
    bool fromCache = true;
    ASSERT_TRUE(cache.Load(source.c_str(), false, first, &fromCache));
    EXPECT_FALSE(fromCache);
    EXPECT_TRUE(std::filesystem::exists(folder.File("cache/TGAtank.RSB")));
    // Counts the entries of the source folder; the one expected is tank.tga itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("data/bitmaps")),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing written beside the source";

    CachedImage second;
    ASSERT_TRUE(cache.Load(source.c_str(), false, second, &fromCache));
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(second.GetPixels16(), first.GetPixels16());

    // A cache without the palette now asked for is decoded again.
    ASSERT_TRUE(cache.Load(source.c_str(), true, second, &fromCache));
    // The cache file was written by a load that did not ask for a palette, so it cannot serve this
    // one.
    EXPECT_FALSE(fromCache);
    EXPECT_TRUE(second.HasPalette());

    // A damaged cache file is untrusted input: refused, and the source decoded instead.
    folder.Write("cache/TGAtank.RSB", "\0\0\0\0\xFF\xFF\xFF\xFF");
    ASSERT_TRUE(cache.Load(source.c_str(), false, second, &fromCache));
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(second.GetPixels16(), first.GetPixels16());
}

TEST(ImageCacheTest, NamesCannotSteerTheCacheFileOutOfItsFolder)
{
    // Folders are cut off at either kind of slash and the extension becomes RSB. A TGA, whatever
    // the case of its extension, also gets the prefix TGA, so tank.tga and tank.bmp do not share a
    // cache file.
    EXPECT_EQ(String(ImageCache::GetCacheFileName("..\\..\\evil.bmp")), String("evil.RSB"));
    EXPECT_EQ(String(ImageCache::GetCacheFileName("a/../../x/Shot.TGA")), String("TGAShot.RSB"));
    // Nothing usable is left once the drive and the dots are gone, so the name is empty.
    EXPECT_EQ(String(ImageCache::GetCacheFileName("C:..")), String(""));
    ImageCache cache("\\tmp\\cache");
    EXPECT_EQ(String(cache.GetCachePath("x/../../evil.bmp")), String("\\tmp\\cache\\evil.RSB"));
}

TEST(ImageCacheTest, NewerSourceReplacesAStaleCacheFile)
{
    TempFolder folder;
    const std::string source = folder.Write("pic.bmp", MakeBmp(2, 1, {{255, 0, 0, 0}, {255, 0, 0, 0}}).Text());
    ImageCache cache(folder.Path().c_str());
    CachedImage image;
    // Leaves pic.RSB with the red pixels beside the source, as the cache folder here is the source
    // folder.
    ASSERT_TRUE(cache.Load(source.c_str(), false, image));
    // The cache file is made older than a rewritten source.
    std::filesystem::last_write_time(folder.File("pic.RSB"),
                                     std::filesystem::last_write_time(source) - std::chrono::hours(1));
    // Same name and size but blue, so only the file times reveal the change. Moving the cache file
    // back an hour keeps the test independent of the file system's clock resolution.
    folder.Write("pic.bmp", MakeBmp(2, 1, {{0, 0, 255, 0}, {0, 0, 255, 0}}).Text());
    bool fromCache = true;
    ASSERT_TRUE(cache.Load(source.c_str(), false, image, &fromCache));
    EXPECT_FALSE(fromCache);
    // Pure blue in 5-6-5; the stale red picture would give 0xF800.
    EXPECT_EQ(image.GetPixels16()[0], 0x001F);
}

// Files written by a tool none of us wrote read the same pixels as their source.
class ConvertedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so machines without the tool report a
        // skip, not a failure.
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "convert is not installed";
        ASSERT_FALSE(mFolder.Path().empty());
        // A plain-text source picture every converter reads.
        std::string ppm = "P3\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        // The text format has no alpha. The source pixels are therefore opaque, matching what a
        // converter writes when asked for an alpha channel.
        for (const Rgba& c : mPixels)
            ppm += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
        mFolder.Write("source.ppm", ppm);
    }

    // Runs convert; false when it is there but cannot make this kind of file.
    bool Convert(const std::string& options, const std::string& format, const std::string& target)
    {
        // `format` goes straight before the path without a space, because a prefix such as "BMP3:"
        // is part of the file argument. When it is empty, the target's extension picks the format.
        const std::string command = "convert " + mFolder.File("source.ppm") + " " + options + " " + format +
                                    mFolder.File(target) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 && std::filesystem::exists(mFolder.File(target));
    }

    // An odd width makes padding matter: 7 pixels of 3 bytes are 21, padded to 24 in a BMP.
    static constexpr int kWidth = 7, kHeight = 5;
    TempFolder mFolder;
    // Highest values are red 6 * 36 = 216, green 4 * 60 + 3 = 243 and blue 217, so nothing wraps.
    // Row 2 is then overwritten with a single colour.
    std::vector<Rgba> mPixels = [] {
        std::vector<Rgba> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back({uint8_t(x * 36), uint8_t(y * 60 + 3), uint8_t(((x + y) % 2) * 200 + 17), 255});
        // A run of equal pixels for the run-length coder.
        for (int x = 0; x < kWidth; ++x)
            pixels[size_t(2 * kWidth + x)] = {10, 20, 30, 255};
        return pixels;
    }();
};

TEST_F(ConvertedImageTest, BmpFromConvertHasTheSourcePixels)
{
    struct Case {
        const char* format;
        const char* target;
    };
    // The older header, and the longer one with colour-space fields convert writes by default.
    for (const Case& c : {Case{"BMP3:", "plain.bmp"}, Case{"", "modern.bmp"}}) {
        const char* target = c.target;
        // Asks for direct colour, since the check below expects three bytes a pixel and not
        // palette indices.
        if (!Convert("-type TrueColor", c.format, target))
            GTEST_SKIP() << "convert could not write " << target;
        std::ifstream stream(mFolder.File(target), std::ios::binary);
        BmpImage bmp;
        ASSERT_EQ(bmp.Read(stream), 0) << target;
        ASSERT_EQ(bmp.GetWidth(), kWidth);
        ASSERT_EQ(bmp.GetHeight(), kHeight);
        for (size_t i = 0; i < mPixels.size(); ++i) {
            EXPECT_EQ(bmp.GetPixels()[i * 3], mPixels[i].b) << target << " pixel " << i;
            EXPECT_EQ(bmp.GetPixels()[i * 3 + 1], mPixels[i].g) << target << " pixel " << i;
            EXPECT_EQ(bmp.GetPixels()[i * 3 + 2], mPixels[i].r) << target << " pixel " << i;
        }
    }
}

TEST_F(ConvertedImageTest, TgaFromConvertPlainAndRunLengthHasTheSourcePixels)
{
    struct Case {
        const char* options;
        const char* file;
    };
    // The row order is stated: top-down plain, and bottom-up (rows flipped in the file) run-length.
    for (const Case& c : {Case{"-orient TopLeft -alpha on -compress None", "plain.tga"},
                          Case{"-flip -orient BottomLeft -alpha on -compress RLE", "rle.tga"}}) {
        // -flip reverses the rows and BottomLeft declares them bottom-up, so the two cancel out on
        // reading and both files must match the source.
        if (!Convert(c.options, "", c.file))
            GTEST_SKIP() << "convert could not write " << c.file;
        std::ifstream stream(mFolder.File(c.file), std::ios::binary);
        TgaImage tga;
        ASSERT_TRUE(tga.Read(stream)) << c.file;
        ASSERT_EQ(tga.GetWidth(), kWidth);
        ASSERT_EQ(tga.GetHeight(), kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_TRUE(TgaAt(tga, x, y) == mPixels[size_t(y * kWidth + x)]) << c.file << " " << x << "," << y;
    }
}
