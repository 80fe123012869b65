// Each writer of the demo data set against the game's own reader: what is written reads back the
// same, and what a reader could not take back is refused by the writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Matrix.h"
#include "core/ResourceFileList.h"
#include "core/StringTable.h"
#include "platform/Process.h"
#include "sound/WaveFile.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "tests/renderer/TextTestSupport.h"
#include "tests/support/TestFolder.h"
#include "tools/DemoData.h"
#include "tools/FontBitmapWriter.h"
#include "tools/ImageWriter.h"
#include "tools/KitFixtures.h"
#include "tools/ModelRecipe.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/TextFileWriter.h"
#include "tools/VehiclePicture.h"
#include "objects/CommanderProfiles.h"

namespace {

namespace fs = std::filesystem;
using imagewriter::Picture;

// The writers return raw bytes while the game's readers take streams, so the tests pass through
// this. Building the string from the iterator range keeps zero bytes, which a C string constructor
// would stop at.
std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A picture with a run of one colour and then a different colour in every pixel.
Picture Mixed(int width, int height, int run)
{
    Picture picture(width, height);
    // The first `run` pixels of each row share one colour and the rest follow formulas. In a wide
    // picture these leave the range of a byte: at x 299, y 1, x * 7 + y is 2094 and 255 - x is
    // -44. The tests therefore compare with what At returns, not with the formula.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            x < run ? picture.Set(x, y, 10, 20, 30, 40) : picture.Set(x, y, x * 7 + y, x * 3, y * 5, 255 - x);
    return picture;
}

// Each picture is written to memory, read back through the game's BMP or TGA reader and compared
// pixel by pixel with the source. No file is involved, so a failure lies in the encoding or the
// decoding.
TEST(ImageWriterTest, PicturesReadBackPixelForPixel)
{
    struct Case {
        const char* what;
        Picture picture;
        int format; // 0 BMP, 1 TGA, 2 run-length TGA
    };
    // The sizes are chosen for the edges of the formats. Three 24-bit pixels take 9 bytes, which
    // BMP pads to 12. A TGA packet holds at most 128 pixels, so the run of 200 has to be split,
    // and the 100 differing pixels after it follow in the same row.
    const Case cases[] = {
        {"3 wide BMP: row padding", Mixed(3, 2, 0), 0},
        {"1x1 BMP", Mixed(1, 1, 0), 0},
        {"plain TGA", Mixed(5, 3, 2), 1},
        {"run-length TGA: runs longer than a packet, literals", Mixed(300, 2, 200), 2},
        {"run-length TGA: one pixel a row", Mixed(1, 4, 0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture& p = c.picture;
        // The 24-bit BMP has no alpha, so only three channels are compared here and the source's
        // alpha is ignored. This reader reports success with 0, while the TGA reader below returns
        // true.
        if (c.format == 0) {
            std::istringstream in(AsText(imagewriter::WriteBmp24(p)));
            BmpImage bmp;
            ASSERT_EQ(bmp.Read(in), 0);
            ASSERT_EQ(bmp.GetWidth(), p.width);
            ASSERT_EQ(bmp.GetHeight(), p.height);
            // The reader holds its pixels without row padding, in the same row order as the
            // picture, with blue first: byte k of a pixel matches channel 2 - k of the source.
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(bmp.GetPixels()[size_t((y * p.width + x) * 3 + k)], p.At(x, y)[2 - k])
                            << x << "," << y;
            continue;
        }
        // Formats 1 and 2 share this path. The flag alone decides whether the pixels are packed in
        // runs, and the decoded result has to be the same either way.
        std::istringstream in(AsText(imagewriter::WriteTga32(p, c.format == 2)));
        TgaImage tga;
        ASSERT_TRUE(tga.Read(in));
        ASSERT_EQ(tga.GetWidth(), p.width);
        ASSERT_EQ(tga.GetHeight(), p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Four bytes a pixel and no padding: in the picture 5 wide, pixel (2, 1) starts at
                // (1 * 5 + 2) * 4 = 28.
                const uint8_t* got = &tga.GetPixels()[size_t((y * p.width + x) * 4)];
                const uint8_t* want = p.At(x, y);
                // Held as alpha, blue, green, red.
                ASSERT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}),
                          (std::array<int, 4>{want[3], want[2], want[1], want[0]}))
                    << x << "," << y;
            }
    }
    // A size that cannot be written gives an empty vector, not an exception or a cut picture, so a
    // caller has to check for empty before it saves the bytes.
    EXPECT_TRUE(imagewriter::WriteBmp24(Picture(0, 3)).empty());
    EXPECT_TRUE(imagewriter::WriteTga32(Picture(9000, 1), false).empty());
}

// A cache file has to hold the same pixels as decoding its source would give. The test decodes the
// source with LoadImageFile, reads the cache file with CachedImage::Read and compares the two.
TEST(ImageWriterTest, CacheFilesHoldWhatTheImageDecodesTo)
{
    const fs::path folder = testsupport::FreshTestFolder("rsb");
    const Picture picture = imagewriter::MakePicture(imagewriter::PictureKind::Noise, 16, 8, 5, 90, 120, 60);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool palette;
    };
    // The same BMP bytes go in once without and once with a palette, so those two cases differ in
    // the flag alone. The third takes the path through a run-length TGA.
    const Case cases[] = {{"a.bmp", imagewriter::WriteBmp24(picture), false},
                          {"b.bmp", imagewriter::WriteBmp24(picture), true},
                          {"c.tga", imagewriter::WriteTga32(picture, true), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before WriteCacheFile opens it on the next one; a named stream would
        // need an explicit close.
        std::ofstream((folder / c.file).string(), std::ios::binary) << AsText(c.bytes);
        const std::string cachePath =
            imagewriter::WriteCacheFile((folder / c.file).string(), (folder / "cache").string(), c.palette);
        ASSERT_FALSE(cachePath.empty());
        CachedImage decoded, cached;
        ASSERT_TRUE(LoadImageFile((folder / c.file).c_str(), c.palette, decoded));
        // Only the file name is taken from the returned path and joined to the cache folder again,
        // so the read also proves that the file was put in the folder asked for.
        std::ifstream in(fs::path(folder / "cache" / fs::path(cachePath).filename()), std::ios::binary);
        ASSERT_TRUE(cached.Read(in));
        // Both pixel forms are compared whatever the flag, so a form that the decoder leaves empty
        // has to be empty in the cache too.
        EXPECT_EQ(cached.GetPixels16(), decoded.GetPixels16());
        EXPECT_EQ(cached.GetPixels8(), decoded.GetPixels8());
        EXPECT_EQ(cached.HasPalette(), c.palette);
    }
    // A source that does not exist gives an empty path, the same sign of failure that the loop
    // above checks for.
    EXPECT_TRUE(
        imagewriter::WriteCacheFile((folder / "none.bmp").string(), (folder / "cache").string(), false).empty());
    fs::remove_all(folder);
}

TEST(ImageWriterTest, SeededPicturesAreTheSameForTheSameSeedOnly)
{
    using imagewriter::PictureKind;
    // Two calls with the same arguments have to give identical bytes for each kind, so a generator
    // must not draw on the clock, on global random state or on what was drawn before it.
    for (const PictureKind kind :
         {PictureKind::Noise, PictureKind::Gradient, PictureKind::Checker, PictureKind::Frame, PictureKind::Glow,
          PictureKind::Spot, PictureKind::Ring, PictureKind::Tread, PictureKind::Scene, PictureKind::Relief}) {
        const Picture a = imagewriter::MakePicture(kind, 40, 24, 7, 100, 150, 200);
        EXPECT_EQ(a.rgba, imagewriter::MakePicture(kind, 40, 24, 7, 100, 150, 200).rgba);
        EXPECT_EQ(a.width, 40);
        EXPECT_EQ(a.height, 24);
    }
    // Noise is the only kind required to change with the seed. The other kinds are held only to
    // repeating themselves.
    EXPECT_NE(imagewriter::MakePicture(PictureKind::Noise, 32, 32, 1, 100, 100, 100).rgba,
              imagewriter::MakePicture(PictureKind::Noise, 32, 32, 2, 100, 100, 100).rgba);
    // An odd size has a true middle pixel: 16 of 0 to 32, with 16 pixels on each side. The glow
    // must be fully opaque there and fully clear in the corner.
    const Picture glow = imagewriter::MakePicture(PictureKind::Glow, 33, 33, 1, 255, 255, 255);
    EXPECT_EQ(glow.At(16, 16)[3], 255);
    EXPECT_EQ(glow.At(0, 0)[3], 0);
    // Sizes are held to what the readers take.
    EXPECT_EQ(imagewriter::MakePicture(PictureKind::Noise, 0, 5000, 1, 0, 0, 0).width, 1);
    // MakePicture brings a size into range instead of refusing it: 0 becomes 1 and 5000 becomes
    // 1024. The file writers differ, as WriteBmp24 returned nothing for a width of 0.
    EXPECT_EQ(imagewriter::MakePicture(PictureKind::Noise, 0, 5000, 1, 0, 0, 0).height, 1024);
}

// The effects' pictures: each frame of a flip-book holds its own soft spot, clear of the frame's
// edges (no neighbour shows at a sprite's border, no sprite shows its rectangle), fading from the
// first frame to the last, its alpha in the levels a 4-bit texture keeps; a ring is clear at its
// middle; a track picture is black (its key) between bars that never are.
TEST(ImageWriterTest, EffectPicturesAreSoftSpotsClearOfTheirFramesEdges)
{
    using imagewriter::PictureKind;
    // Three columns and two rows over a picture of 96 x 64 make six frames of 32 x 32, the size
    // that the loops below rely on.
    imagewriter::PictureOptions book;
    book.columns = 3;
    book.rows = 2;
    const Picture spots = imagewriter::MakePicture(PictureKind::Spot, 96, 64, 3, 255, 200, 120, book);
    // One more than the largest alpha, so the first frame passes the comparison with its
    // predecessor whatever its own value is.
    int previousHeart = 256;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        // Frames run left to right, then down. Frame 4 is in column 1 of row 1, so its corner is
        // at (32, 32).
        const int left = (frame % 3) * 32, top = (frame / 3) * 32;
        int heart = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int alpha = spots.At(left + x, top + y)[3];
                // A 4-bit level n widens to n * 17, so that 15 becomes 255. A multiple of 17
                // therefore survives the cut to four bits and back unchanged.
                EXPECT_EQ(alpha % 17, 0);
                if (x == 0 || y == 0 || x == 31 || y == 31)
                    EXPECT_EQ(alpha, 0) << x << "," << y;
                heart = std::max(heart, alpha);
            }
        EXPECT_GT(heart, 0);
        // Equal values are allowed: with only sixteen levels, two neighbouring frames can round to
        // the same one even though the spot is fading.
        EXPECT_LE(heart, previousHeart);
        previousHeart = heart;
    }
    imagewriter::PictureOptions faint;
    // The peak of 170 is level 10 (10 * 17), and the lower bound of 153 below is level 9. The
    // middle may fall one level short of the peak but must not pass it.
    faint.peak = 170;
    const Picture spot = imagewriter::MakePicture(PictureKind::Spot, 32, 32, 3, 0, 0, 0, faint);
    EXPECT_EQ(spot.At(0, 0)[3], 0);
    EXPECT_EQ(spot.At(31, 16)[3], 0);
    EXPECT_GE(spot.At(16, 16)[3], 153);
    EXPECT_LE(spot.At(16, 16)[3], 170);
    // The ring is probed at three places on its middle row: the centre and the left edge have to
    // be clear, and x 54, 22 pixels right of the centre, has to lie on the band.
    const Picture ring = imagewriter::MakePicture(PictureKind::Ring, 64, 64, 3, 255, 200, 120);
    EXPECT_EQ(ring.At(32, 32)[3], 0);
    EXPECT_EQ(ring.At(0, 32)[3], 0);
    EXPECT_GT(ring.At(32 + 22, 32)[3], 0);
    const Picture tread = imagewriter::MakePicture(PictureKind::Tread, 20, 8, 3, 60, 52, 40);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint8_t* p = tread.At(x, y);
            // Comparing the two conditions checks both directions at once: columns 0 to 10 must
            // hold some colour and columns 11 to 19 must be black in all three channels. A black
            // texel inside the bar fails just as a coloured one in the gap does.
            EXPECT_EQ(p[0] == 0 && p[1] == 0 && p[2] == 0, x >= 11) << x << "," << y;
        }
}

// The effects' pictures with alpha: clear texels are black, the key the software mode draws the
// effects through, and no texel that shows is black in the four bits a texture keeps, not even a
// black spot's; keyed, a spot shows as one run a row, its rim not speckled by the alpha's dither.
TEST(ImageWriterTest, EffectPicturesAreBlackWhereClearAndOnlyThere)
{
    using imagewriter::PictureKind;
    imagewriter::PictureOptions book;
    book.columns = 3;
    book.rows = 2;
    // Starts as a copy of `book`, so the faint spots have the same six frames and differ in the
    // peak alone. They are drawn with colour 0, 0, 0, the hardest case for the rule that a texel
    // which shows is not black.
    imagewriter::PictureOptions faintBook = book;
    faintBook.peak = 170;
    const struct {
        const char* name;
        Picture picture;
    } keyed[] = {
        {"spots", imagewriter::MakePicture(PictureKind::Spot, 96, 64, 3, 255, 200, 120, book)},
        {"black spots", imagewriter::MakePicture(PictureKind::Spot, 96, 64, 5, 0, 0, 0, faintBook)},
        {"ring", imagewriter::MakePicture(PictureKind::Ring, 64, 64, 3, 255, 200, 120)},
        {"glow", imagewriter::MakePicture(PictureKind::Glow, 33, 33, 1, 255, 220, 140)},
    };
    for (const auto& k : keyed) {
        SCOPED_TRACE(k.name);
        int clear = 0, clearNotBlack = 0, shownBlack = 0;
        for (int y = 0; y < k.picture.height; ++y)
            for (int x = 0; x < k.picture.width; ++x) {
                const uint8_t* p = k.picture.At(x, y);
                // Visibility is judged by the top four bits of alpha, as a 4-bit texture would
                // keep them: 15 counts as clear, 16 as shown.
                const bool shown = (p[3] >> 4) != 0;
                clear += !shown;
                // The two rules differ in strictness. A clear texel must be exactly 0, 0, 0. A
                // shown one fails when all three channels are below 16, since their top four bits
                // are then zero: 15, 15, 15 counts as black, 16, 0, 0 does not.
                clearNotBlack += !shown && (p[0] | p[1] | p[2]) != 0;
                shownBlack += shown && ((p[0] | p[1] | p[2]) >> 4) == 0;
            }
        // Without some clear texels the zero counted on the next line would prove nothing.
        EXPECT_GT(clear, 0);
        EXPECT_EQ(clearNotBlack, 0);
        EXPECT_EQ(shownBlack, 0);
    }
    const Picture single = imagewriter::MakePicture(PictureKind::Spot, 64, 64, 9, 170, 166, 160);
    for (int y = 0; y < 64; ++y) {
        int runs = 0;
        // A run is counted where a shown pixel has a clear one on its left: the alphas 0, 17, 0,
        // 17 give two runs. The test for x == 0 has to come first, because it keeps At from being
        // asked for column -1.
        for (int x = 0; x < 64; ++x)
            runs += single.At(x, y)[3] != 0 && (x == 0 || single.At(x - 1, y)[3] == 0);
        // Rows above and below the spot have no run, so the limit is at most one, not exactly one.
        EXPECT_LE(runs, 1) << "row " << y << ": a speckled rim";
    }
}

// The screens' large pictures are scenes, not fills: the landscape's sky brightens towards the
// hills and the land below is darker than the sky; the relief map's frame is lit from the top left,
// its contour lines lighter than the ground between them. Neither has a colour a row or a column.
TEST(ImageWriterTest, ScenesAndReliefMapsArePicturesNotFills)
{
    using imagewriter::PictureKind;
    // The mean over a row of red, green and blue added together, so it runs from 0 to 765, not to
    // 255. It is only meant for comparing rows with each other.
    auto rowMean = [](const Picture& p, int y) {
        int sum = 0;
        for (int x = 0; x < p.width; ++x)
            sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
        return sum / p.width;
    };
    // Counts the rows in which every pixel has the colour of the first. std::equal covers three
    // bytes, so a difference in alpha alone does not save a row from counting as plain.
    auto plainRows = [](const Picture& p) {
        int plain = 0;
        for (int y = 0; y < p.height; ++y) {
            bool same = true;
            for (int x = 1; x < p.width; ++x)
                same = same && std::equal(p.At(x, y), p.At(x, y) + 3, p.At(0, y));
            plain += same ? 1 : 0;
        }
        return plain;
    };
    // The same count down the columns, each pixel compared with the top one. Both are needed: a
    // vertical gradient has only plain rows and a horizontal one only plain columns.
    auto plainColumns = [](const Picture& p) {
        int plain = 0;
        for (int x = 0; x < p.width; ++x) {
            bool same = true;
            for (int y = 1; y < p.height; ++y)
                same = same && std::equal(p.At(x, y), p.At(x, y) + 3, p.At(x, 0));
            plain += same ? 1 : 0;
        }
        return plain;
    };
    const Picture land = imagewriter::MakePicture(PictureKind::Scene, 320, 240, 9, 60, 50, 40);
    // Row 110 of 240 stands for the sky near the hills. It has to be brighter than row 2 at the
    // top and than row 230 in the land; the rows between are not checked, so the scene may vary
    // there.
    EXPECT_LT(rowMean(land, 2), rowMean(land, 110));
    EXPECT_LT(rowMean(land, 230), rowMean(land, 110));
    EXPECT_EQ(plainRows(land), 0);
    EXPECT_EQ(plainColumns(land), 0);
    const Picture map = imagewriter::MakePicture(PictureKind::Relief, 320, 240, 9, 30, 44, 64);
    // The frame's light is checked on the blue channel, in the middle of the sides and away from
    // the corners: left against right, then top against bottom.
    EXPECT_GT(map.At(0, 100)[2], map.At(319, 100)[2]);
    EXPECT_GT(map.At(100, 0)[2], map.At(100, 239)[2]);
    int lines = 0;
    // The margin of 10 pixels leaves the frame out, so that its lit sides are not counted as
    // contour lines. A pixel counts when its blue passes 64 * 13 / 10 = 83, which is 30 percent
    // above the ground colour asked for.
    for (int y = 10; y < 230; ++y)
        for (int x = 10; x < 310; ++x)
            lines += map.At(x, y)[2] > 64 * 13 / 10 ? 1 : 0;
    // The area counted is 300 x 220 = 66000 pixels. More than 300 of them must be lines, or there
    // is hardly a contour, and fewer than a quarter, 16500, or the whole ground is light.
    EXPECT_GT(lines, 300);
    EXPECT_LT(lines, 300 * 220 / 4);
    EXPECT_EQ(plainRows(map), 0);
    EXPECT_EQ(plainColumns(map), 0);
}

// Each pixel of a shrunk or stretched picture is the average of the part of the picture it
// covers, weighed by the area it covers.
TEST(ImageWriterTest, ScaledPicturesAverageTheAreaEachPixelCovers)
{
    // Builds a picture from a list of reds, split into `height` rows: eight reds in two rows make
    // 4 x 2. Green is the complement of red and blue is constant, so the result shows whether all
    // channels were weighed alike.
    auto row = [](std::vector<int> reds, int height = 1) {
        Picture p(int(reds.size()) / height, height);
        for (size_t i = 0; i < reds.size(); ++i)
            p.Set(int(i) % p.width, int(i) / p.width, reds[i], 255 - reds[i], 7);
        return p;
    };
    struct Case {
        const char* what;
        Picture source;
        int width, height;
        std::vector<int> reds;
    };
    // In the first case the left half averages 0, 40, 160 and 200 to 100, and the right half 80,
    // 120, 240 and 252 to 173. In the second each result covers one and a half pixels: (0 + 45) /
    // 1.5 = 30 and (45 + 180) / 1.5 = 150.
    const Case cases[] = {
        {"halved both ways", row({0, 40, 80, 120, 160, 200, 240, 252}, 2), 2, 1, {100, 173}},
        {"three into two", row({0, 90, 180}), 2, 1, {30, 150}},
        {"one stretched over four", row({77}), 2, 2, {77, 77, 77, 77}},
        {"the same size", row({5, 6, 7}), 3, 1, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture scaled = imagewriter::ScalePicture(c.source, c.width, c.height);
        ASSERT_EQ(scaled.width, c.width);
        ASSERT_EQ(scaled.height, c.height);
        for (size_t i = 0; i < c.reds.size(); ++i) {
            const uint8_t* p = scaled.At(int(i) % c.width, int(i) / c.width);
            EXPECT_EQ(p[0], c.reds[i]) << i;
            // Red and green add up to 255 in every source pixel, so they must do so in every
            // average too. A rounding that treated the channels differently would show here.
            EXPECT_EQ(p[0] + p[1], 255) << i;
            EXPECT_EQ(p[2], 7) << i;
            EXPECT_EQ(p[3], 255) << i;
        }
    }
}

// A button's face holds its four states down the picture: normal, highlighted, pressed, disabled.
TEST(ImageWriterTest, ButtonFacesHoldTheirFourStatesDownThePicture)
{
    // One coloured pixel shows how each state shifts the colour, and a black one beside it shows
    // what happens at the bottom of the range.
    Picture face(2, 1);
    face.Set(0, 0, 200, 100, 40);
    face.Set(1, 0, 0, 0, 0);
    const Picture strip = imagewriter::ButtonStates(face);
    ASSERT_EQ(strip.width, 2);
    ASSERT_EQ(strip.height, 4);
    auto rgb = [&](int x, int y) { return std::vector<int>{strip.At(x, y)[0], strip.At(x, y)[1], strip.At(x, y)[2]}; };
    EXPECT_EQ(rgb(0, 0), (std::vector<int>{200, 100, 40}));
    // The expected values lie a quarter of the way to white, rounded down: 200 + 55 / 4 gives 213,
    // 100 + 155 / 4 gives 138 and 40 + 215 / 4 gives 93.
    EXPECT_EQ(rgb(0, 1), (std::vector<int>{213, 138, 93}));
    // Pressed is three quarters of each channel: 200, 100, 40 becomes 150, 75, 30. Black stays
    // black, as checked below.
    EXPECT_EQ(rgb(0, 2), (std::vector<int>{150, 75, 30}));
    // The disabled state has to be a true grey, with all three channels equal, whatever the hue of
    // the face.
    EXPECT_EQ(rgb(0, 3), (std::vector<int>{124, 124, 124}));
    EXPECT_EQ(rgb(1, 2), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(strip.At(1, 3)[3], 255);
    // Four states of a face 300 high would need 1200 rows, past the 1024 that pictures are held
    // to. The result is an empty picture, so a caller has to check the size.
    EXPECT_EQ(imagewriter::ButtonStates(Picture(4, 300)).height, 0);
}

TEST(ImageWriterTest, SpritesAreReadByNameACharacterAPixelAndBadOnesAreRefused)
{
    // The text mixes what the format allows: a comment line, colours defined between sprites, line
    // ends with and without a carriage return, and a colour with a fourth value. Bar uses W,
    // defined before the sprite in front of it, so colours stay known from one sprite to the next.
    const std::string source = "# two pictures\n"
                               "colour . 0 0 0\n"
                               "colour W 240 230 220\n"
                               "sprite Dot 2 2\n"
                               ".W\n"
                               "W.\n"
                               "colour R 200 10 20\n"
                               "sprite Bar 3 1\r\n"
                               "RWR\r\n"
                               "colour g 10 20 30 40\n"
                               "sprite Glass 2 1\n"
                               "gR\n";
    Picture picture;
    std::string error;
    // Bar is the second sprite, so the reader has to pass over Dot's rows to reach it. Its lines
    // end in a carriage return, which must not count as a fourth character of a row 3 wide.
    ASSERT_TRUE(imagewriter::ReadSprite(source, "Bar", picture, error)) << error;
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 1);
    EXPECT_EQ(std::vector<uint8_t>(picture.At(0, 0), picture.At(0, 0) + 4), (std::vector<uint8_t>{200, 10, 20, 255}));
    EXPECT_EQ(std::vector<uint8_t>(picture.At(1, 0), picture.At(1, 0) + 4), (std::vector<uint8_t>{240, 230, 220, 255}));
    // The same Picture is filled again. It held 3 x 1 pixels before, and reading row 1 of Dot
    // below relies on ReadSprite having set the new size.
    ASSERT_TRUE(imagewriter::ReadSprite(source, "Dot", picture, error)) << error;
    EXPECT_EQ(picture.At(0, 0)[0], 0);
    EXPECT_EQ(picture.At(1, 0)[0], 240);
    EXPECT_EQ(picture.At(0, 1)[0], 240);
    // A colour may carry an alpha; without one it is opaque.
    ASSERT_TRUE(imagewriter::ReadSprite(source, "Glass", picture, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(picture.At(0, 0), picture.At(0, 0) + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    EXPECT_EQ(picture.At(1, 0)[3], 255);

    struct Case {
        const char* what;
        std::string source;
        const char* error;
    };
    // Each source is asked for a sprite named Box, and the third member is a piece of the message,
    // not the whole of it. The first case reuses the good text, in which only the name is missing.
    // The others each break one rule, such as a channel of 256, one above the largest value.
    const Case cases[] = {
        {"a name not there", source, "no sprite Box"},
        {"a short row", "colour . 0 0 0\nsprite Box 2 2\n..\n.\n", "row 2 is not 2 wide"},
        {"a character without a colour", "colour . 0 0 0\nsprite Box 2 1\n.x\n", "no colour for 'x'"},
        {"rows missing at the end", "colour . 0 0 0\nsprite Box 1 3\n.\n", "ends after 1 rows"},
        {"a channel past 255", "colour . 0 0 256\nsprite Box 1 1\n.\n", "bad colour line"},
        {"an alpha past 255", "colour . 0 0 0 256\nsprite Box 1 1\n.\n", "bad colour line"},
        {"a word for the alpha", "colour . 0 0 0 clear\nsprite Box 1 1\n.\n", "bad colour line"},
        {"a size past the readers'", "colour . 0 0 0\nsprite Box 2000 1\n.\n", "size 1 to 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each time, so that the message of the case before cannot satisfy the search for
        // this one.
        error.clear();
        EXPECT_FALSE(imagewriter::ReadSprite(c.source, "Box", picture, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(FontBitmapWriterTest, StripsHoldOnlyMarkerBlackAndExtentPixels)
{
    // The faces come from the system, not from the source tree. An empty folder name means that
    // they were not found, and the test is then skipped, not failed.
    const std::string faces = fontwriter::FindFaceFolder();
    if (faces.empty())
        GTEST_SKIP() << "the Liberation faces are not installed";
    Picture strip;
    std::string error;
    ASSERT_TRUE(fontwriter::DrawStrip(faces + "/LiberationSans-Regular.ttf", 11, 11, strip, error)) << error;
    ASSERT_EQ(strip.width, 11);
    // The strip is one cell wide and holds one cell of 11 rows for each character from
    // kFirstCharacter to kLastCharacter, both included, hence the + 1.
    ASSERT_EQ(strip.height, 11 * (fontwriter::kLastCharacter - fontwriter::kFirstCharacter + 1));
    // Checks every pixel of one character's cell and returns how many carry ink. The cell starts
    // at row (c - kFirstCharacter) * 11, so c has to lie between the first and the last character.
    auto inkOf = [&](int c) {
        int ink = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                const uint8_t* p = strip.At(x, (c - fontwriter::kFirstCharacter) * 11 + y);
                const bool marker = p[0] == 128 && p[1] == 0 && p[2] == 255;
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                // The third kind of pixel allowed is a dark grey, equal in all channels, from 1 to
                // 63. Anything else, such as the blended rim of an antialiased letter, fails the
                // check.
                const bool stray = p[0] == p[1] && p[1] == p[2] && p[0] > 0 && p[0] < 64;
                EXPECT_TRUE(marker || black || stray) << c << " at " << x << "," << y;
                ink += marker ? 1 : 0;
            }
        return ink;
    };
    // A blank still has its cell in the strip, but no ink in it.
    EXPECT_EQ(inkOf(' '), 0);
    EXPECT_GT(inkOf('W'), inkOf('.'));
    EXPECT_GT(inkOf(130), 0) << "code-page position 130 holds an accented letter";
    // A face file that does not exist and a cell only 2 wide are both refused through the return
    // value.
    EXPECT_FALSE(fontwriter::DrawStrip(faces + "/none.ttf", 11, 11, strip, error));
    EXPECT_FALSE(fontwriter::DrawStrip(faces + "/LiberationSans-Regular.ttf", 2, 11, strip, error));
}

TEST(TextFileWriterTest, TextFilesReadBackThroughTheGamesReaders)
{
    std::string out, error;
    // String tables: blanks and empty texts survive the quotes.
    ASSERT_TRUE(
        textwriter::WriteStringTable({{"Title", "Ridge Crossing"}, {"Empty", ""}, {"Title", "second"}}, out, error));
    StringTable table;
    std::istringstream tableIn(out);
    ASSERT_TRUE(table.Load(tableIn, "table"));
    // The table was written with two Title pairs. The writer accepts the repeat, and looking the
    // name up gives the first text, not the last.
    EXPECT_EQ(table.Lookup("Title"), "Ridge Crossing");
    EXPECT_EQ(table.Lookup("Empty"), "");

    ASSERT_TRUE(textwriter::WriteResourceList({"a.txt", "b.txt", "c.txt", "d.txt"}, out, error));
    ResourceFileList list;
    std::istringstream listIn(out);
    // The directory is set before loading, and GetPath joins it to the name with a backslash.
    // Index 3 is the fourth name, so positions count from 0.
    list.SetDirectory("base");
    ASSERT_TRUE(list.Load(listIn));
    EXPECT_EQ(list.GetPath(3), "base\\d.txt");

    // A single quote is written, so the one the rules engine ends up with is certain.
    ASSERT_TRUE(textwriter::WriteScreenQuotes({{"Look twice, drive once.", "A driver"}}, out, error));
    RulesEngine rules;
    std::istringstream quotesIn(out);
    rules.ReadScreenQuotes(quotesIn, "quotes");
    EXPECT_EQ(rules.mQuoteText, "Look twice, drive once.");
    EXPECT_EQ(rules.mQuoteAttribution, "A driver");

    // The entry sets many options at once, so the test also shows that the lines written for one
    // do not disturb the reading of another. The three values of each colour differ, which lets
    // the checks below catch a swapped order.
    textwriter::MaterialEntry fire;
    fire.name = "fire";
    fire.colorKey = true;
    fire.key = {1, 2, 3};
    fire.light = true;
    fire.lightColor = {10, 20, 30};
    fire.illuminate = 0.5f;
    fire.transparent = 80;
    fire.noFlip = true;
    fire.frameTime = 0.25f;
    fire.frames = {"fire1.tga", "fire2.tga"};
    ASSERT_TRUE(textwriter::WriteMaterialFile({fire}, out, error)) << error;
    MaterialParser parser;
    std::istringstream materialIn(out);
    parser.ParseDescriptions(materialIn);
    MaterialDescription description;
    ASSERT_TRUE(parser.FindDescription("fire", description));
    EXPECT_TRUE(description.mHasColorKey);
    EXPECT_EQ(description.mColorKey[2], 3);
    EXPECT_EQ(description.mLightColor[1], 20);
    EXPECT_FLOAT_EQ(description.mIlluminate, 0.5f);
    EXPECT_EQ(description.mTransparency, 80);
    // The entry says noFlip while the description says mFlip, so the value comes back inverted.
    EXPECT_FALSE(description.mFlip);
    // Nothing in the entry says that it is animated; that has to follow from its frames and frame
    // time.
    ASSERT_TRUE(description.mAnimated);
    EXPECT_FLOAT_EQ(description.mFrameTime, 0.25f);
    ASSERT_EQ(description.mFrameNames.size(), 2u);
    EXPECT_EQ(description.mFrameNames[1], "fire2.tga");

    // A texture format with alpha: the parser finds the device's format and keeps the alpha.
    textwriter::MaterialEntry smoke;
    smoke.name = "smoke";
    smoke.textureFormat = true;
    smoke.format = {0, 4, 4, 4, 4};
    ASSERT_TRUE(textwriter::WriteMaterialFile({smoke}, out, error)) << error;
    MaterialParser formats;
    MaterialTextureHooks hooks;
    // Stands in for the device: it answers 2 for an unpalettized 4-4-4-4 format and -1 for any
    // other. Finding 2 in the description therefore proves that all five values were written and
    // parsed in the right order.
    hooks.mFindTextureFormat = [](bool palettized, int red, int green, int blue, int alpha) {
        return !palettized && red == 4 && green == 4 && blue == 4 && alpha == 4 ? 2 : -1;
    };
    formats.SetTextureHooks(hooks);
    std::istringstream formatIn(out);
    formats.ParseDescriptions(formatIn);
    ASSERT_TRUE(formats.FindDescription("smoke", description));
    EXPECT_EQ(description.mTextureFormat, 2);
    EXPECT_TRUE(description.mTransparent);
    // Each refusal changes one value of the format that was just accepted: first nine bits of
    // alpha, then a 2 in the leading place.
    smoke.format = {0, 4, 4, 4, 9};
    EXPECT_FALSE(textwriter::WriteMaterialFile({smoke}, out, error));
    smoke.format = {2, 4, 4, 4, 4};
    EXPECT_FALSE(textwriter::WriteMaterialFile({smoke}, out, error));

    textwriter::CommanderEntry commander{"us_hale", "Scout leader", "aircav", {80, 40.5f, 90},
                                         1,         "Maren Hale",   "Quick."};
    // The same commander is written twice, so that the checks can use the second record. It reads
    // correctly only if the reader stopped at the right place after the first.
    ASSERT_TRUE(textwriter::WriteCommanderList({commander, commander}, out, error));
    std::string profile;
    ASSERT_TRUE(textwriter::WriteCommanderProfile(commander, profile, error));
    SideRecord side;
    std::istringstream listText(out);
    std::string askedFor;
    // The list and the profile are separate texts. ReadList calls back with a commander's bare
    // name and an empty slot to fill, and the callback supplies the profile from memory where the
    // game would open a file.
    CommanderProfiles::ReadList(
        side, listText,
        [&](const String& bare, CommanderProfile& read) {
            askedFor = bare.GetText();
            std::istringstream profileIn(profile);
            CommanderProfiles::ReadProfile(read, profileIn);
        },
        "list");
    EXPECT_EQ(askedFor, "us_hale");
    EXPECT_EQ(side.mProfileCount, 2);
    EXPECT_EQ(side.mProfiles[1].mName, "Maren Hale");
    EXPECT_EQ(side.mProfiles[1].mProfileText, "Quick.");
    EXPECT_EQ(side.mProfiles[1].mListText, "Scout leader");
    // The kind goes out as the word aircav and comes back as the number 2.
    EXPECT_EQ(side.mProfiles[1].mKind, 2);
    // The second of the three ratings has a fraction, so a writer that rounded to whole numbers
    // would fail here.
    EXPECT_FLOAT_EQ(side.mProfiles[1].mRating2, 40.5f);
    EXPECT_TRUE(side.mProfiles[1].mFlagB);

    textwriter::ScenarioEntry scenario;
    scenario.briefFile = "brief1.txt";
    scenario.missionFile = "ridge.IDX";
    // The position in this list gives a text its meaning: the first comes back as the mission's
    // brief speech and the third as the force placement speech. Distinct names make a shifted
    // entry visible.
    scenario.listTexts = {"b.wav", "s.wav", "p.wav", "a note"};
    scenario.values = {0.5f, 2.0f};
    scenario.numbers = {3, 4};
    ASSERT_TRUE(textwriter::WriteScenarioList({scenario, scenario}, out, error));
    std::vector<Scenario> scenarios;
    std::istringstream scenarioIn(out);
    ASSERT_TRUE(Campaign::ParseScenarioList(scenarioIn, "list", &scenarios));
    ASSERT_EQ(scenarios.size(), 2u);
    // The second scenario is the one checked, for the same reason as with the commanders: it
    // depends on the first having been read to its exact end.
    EXPECT_EQ(scenarios[1].GetMissionFileName(), "ridge.IDX");
    EXPECT_EQ(scenarios[1].GetMissionBriefSpeech(), "b.wav");
    EXPECT_EQ(scenarios[1].GetForcePlacementSpeech(), "p.wav");
}

TEST(TextFileWriterTest, WhatTheReadersCouldNotTakeBackIsRefused)
{
    std::string out, error;
    // Gives `count` pairs with distinct names, so what is refused is their number and not a
    // repeated name.
    auto many = [](size_t count) {
        textwriter::Pairs pairs;
        for (size_t i = 0; i < count; ++i)
            pairs.emplace_back("k" + std::to_string(i), "t");
        return pairs;
    };
    // This commander and the scenario and material below start out valid. The cases spoil them one
    // field at a time.
    textwriter::CommanderEntry commander{"c", "t", "armor", {1, 2, 3}, 0, "Name", "Text"};
    textwriter::ScenarioEntry scenario;
    scenario.briefFile = "b.txt";
    scenario.missionFile = "m.IDX";
    textwriter::MaterialEntry material;
    material.name = "grass";
    // The lambdas hold references to the entries above and run only in the loop at the end, in
    // table order. A field that one case spoils stays so for the next, so the order matters, and a
    // new case that shares an entry has to set the fields it depends on.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a quote inside a text",
         [&] {
             return textwriter::WriteStringTable({{"k", "say \"no\""}}, out, error);
         }},
        {"a line end inside a text",
         [&] {
             return textwriter::WriteStringTable({{"k", "a\nb"}}, out, error);
         }},
        {"a line over 1023 characters",
         [&] {
             return textwriter::WriteStringTable({{"k", std::string(1100, 'x')}}, out, error);
         }},
        {"10001 pairs", [&] { return textwriter::WriteStringTable(many(10001), out, error); }},
        {"a language folder with a separator", [&] { return textwriter::WriteLanguageList({"En/glish"}, out, error); }},
        {"five resource names",
         [&] {
             return textwriter::WriteResourceList({"a", "b", "c", "d", "e"}, out, error);
         }},
        {"a kit name with an f",
         [&] {
             return textwriter::WriteResourceFile({}, {{0, 0, "tank_of.kit"}}, out, error);
         }},
        {"a kit outside the tree",
         [&] {
             return textwriter::WriteResourceFile({}, {{0, 0, "..\\a.kit"}}, out, error);
         }},
        {"a level of detail of 3",
         [&] {
             return textwriter::WriteResourceFile({}, {{3, 0, "a.kit"}}, out, error);
         }},
        {"the word model in a description",
         [&] {
             // The forbidden word is written in capitals here, so the writer has to find it
             // whatever its case.
             return textwriter::WriteResourceFile({"a MODEL line"}, {{0, 0, "a.kit"}}, out, error);
         }},
        {"no kit", [&] { return textwriter::WriteResourceFile({"name"}, {}, out, error); }},
        {"a material name with a folder",
         [&] {
             material.name = "a\\b";
             return textwriter::WriteMaterialFile({material}, out, error);
         }},
        {"a colour channel of 256",
         [&] {
             // Replaces the name with a folder that the case before left behind; otherwise the
             // name would be refused and the colour would go untested.
             material.name = "g";
             material.light = true;
             material.lightColor = {256, 0, 0};
             return textwriter::WriteMaterialFile({material}, out, error);
         }},
        {"23 commanders",
         [&] {
             // The list holds 23 copies of a valid commander, so only their number can be at
             // fault.
             return textwriter::WriteCommanderList(std::vector<textwriter::CommanderEntry>(23, commander), out, error);
         }},
        {"an unknown commander kind",
         [&] {
             commander.kind = "Recon";
             return textwriter::WriteCommanderList({commander}, out, error);
         }},
        {"a commander name of 32 bytes",
         [&] {
             commander.name = std::string(32, 'n');
             return textwriter::WriteCommanderProfile(commander, out, error);
         }},
        {"a mission name with a folder",
         [&] {
             scenario.missionFile = "..\\m.IDX";
             return textwriter::WriteScenarioList({scenario}, out, error);
         }},
        {"a speech name with a folder",
         [&] {
             // Puts a valid mission name back after the case above, so that the speech name is the
             // only thing left to refuse.
             scenario.missionFile = "m.IDX";
             scenario.listTexts[0] = "a/b.wav";
             return textwriter::WriteScenarioList({scenario}, out, error);
         }},
    };
    for (const auto& [what, write] : cases) {
        // Emptied before each case, because a refusal must also give its own reason and a message
        // left over from the last one would hide a silent refusal.
        error.clear();
        EXPECT_FALSE(write()) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

// Takes the log capture of TextTest: the test below empties mLog before loading a kit and expects
// nothing in it afterwards.
class ModelRecipeTest : public texttest::TextTest {};

TEST_F(ModelRecipeTest, PartsAndPointsReachTheKitAndTheWreckKeepsTwoLevelsAndEveryPoint)
{
    // A part line gives name, parent ("*" for none), shape, place, sizes and colour. A point line
    // gives the part it sits on, its name and its place in that part's frame. A point named like a
    // child part says where that child stands, while Muzzle is a point with no part of its own.
    const std::string recipe = "# a tank\n"
                               "part Hull * box 0 0 1 6 3 1.4 96 110 70\n"
                               "part Turret Hull wedge 0 0 0.5 3 2.6 1 100 115 74\n"
                               "part Gun Turret cylinder 1.6 0 0 0.15 3.2 x 6 60 60 60\n"
                               "point Hull Turret -0.3 0 0.7\n"
                               "point Turret Gun 1.2 0 0.2\n"
                               "point Gun Muzzle 3.2 0 0\n"
                               "part \"Front Left Wheel\" Hull cylinder 0 0 0 0.4 0.3 y 8 30 30 30\n"
                               "point Hull \"Front Left Wheel\" 2 1.2 -0.6\n";
    using kitwriter::Damage;
    for (const Damage damage : {Damage::Intact, Damage::Damaged, Damage::Wreck}) {
        const bool destroyed = damage == Damage::Wreck;
        SCOPED_TRACE(int(damage));
        kitwriter::Kit kit;
        std::string error;
        ASSERT_TRUE(kitwriter::ParseModelRecipe(recipe, damage, kit, error)) << error;
        ModelKitManager manager;
        ModelKit model;
        const std::vector<uint8_t> bytes = kitwriter::Write(kit);
        // The kit goes straight from the writer's bytes to the game's loader, and the path passed
        // below is only a name for it. What is checked from here on is therefore what the game
        // sees, not the writer's own structures.
        std::istringstream in(AsText(bytes));
        mLog.clear();
        ASSERT_TRUE(manager.LoadKitStream(model, in, "Models\\tank.kit", 0, 0));
        // The loader must not only succeed but do so without a word in the log. Calling front() on
        // the log is sound here because gtest evaluates the message only when the check fails, and
        // then there is at least one line.
        EXPECT_TRUE(mLog.empty()) << mLog.front();
        ASSERT_NE(model.FindPart("Hull"), nullptr);
        ASSERT_NE(model.FindPart("Turret"), nullptr);
        // The gun is the third level below the hull and the turret. The wreck drops it, while the
        // two other states have to keep it.
        EXPECT_EQ(model.FindPart("Gun") != nullptr, !destroyed);
        ASSERT_NE(model.FindPart("Front Left Wheel"), nullptr) << "a quoted name keeps its blanks";
        EXPECT_NEAR(model.GetPointPosition("Front Left Wheel", 0, 0).y, 1.2f, 1e-4f);
        // Places add up along the parents: the turret stands at (-0.3, 0, 0.7) on the hull and the
        // gun at (1.2, 0, 0.2) on the turret, which gives (0.9, 0, 0.9).
        const Vector3 turret = model.GetPointPosition("Gun", 0, 0);
        EXPECT_NEAR(turret.x, 0.9f, 1e-4f); // the gun's point on the turret, in the hull's frame
        EXPECT_NEAR(turret.z, 0.9f, 1e-4f);
        // The wreck has no gun, but its muzzle stays where it was: the game asks for it in every state.
        ASSERT_TRUE(model.HasPoint("Muzzle", 0, 0));
        // The muzzle lies 3.2 along x from the gun's place, so 0.9 + 3.2 = 4.1 at the same height.
        // In the wreck the same sum has to come out although the Gun part, which carried the
        // point, is gone.
        const Vector3 muzzle = model.GetPointPosition("Muzzle", 0, 0);
        EXPECT_NEAR(muzzle.x, 4.1f, 1e-4f);
        EXPECT_NEAR(muzzle.z, 0.9f, 1e-4f);
        // Dimmed when damaged, darker still as a wreck.
        const int32_t red = kit.meshes[0].records[0].rgb[0];
        // The hull's red of 96 is kept, cut to two thirds (64) or cut to one third (32).
        EXPECT_EQ(red, damage == Damage::Intact ? 96 : damage == Damage::Damaged ? 64 : 32);
        // The hull is 6 long and 1.4 high around (0, 0, 1), so it begins at x -3 and its top is at
        // 1 + 0.7 = 1.7.
        const BoundingBox box = model.GetBoundingBox(0, 0);
        EXPECT_NEAR(box.mMin.x, -3.0f, 1e-4f);
        EXPECT_NEAR(box.mMax.z, 1.7f, 1e-4f);
    }
    kitwriter::Kit kit;
    std::string error;
    // In order: an unknown parent, a part defined twice, a negative size, an axis other than x, y
    // or z, a channel of 300, a point on a part that does not exist, an empty recipe, an unknown
    // word, a quote left open and a point defined twice on one part.
    for (const char* bad :
         {"part A B box 0 0 0 1 1 1 0 0 0\n", "part A * box 0 0 0 1 1 1 0 0 0\npart A * box 0 0 0 1 1 1 0 0 0\n",
          "part A * box 0 0 0 1 -1 1 0 0 0\n", "part A * cylinder 0 0 0 1 1 w 6 0 0 0\n",
          "part A * box 0 0 0 1 1 1 0 0 300\n", "point A P 0 0 0\n", "", "sphere A\n",
          "part \"A * box 0 0 0 1 1 1 0 0 0\n", "part A * box 0 0 0 1 1 1 0 0 0\npoint A P 0 0 0\npoint A P 1 0 0\n"}) {
        EXPECT_FALSE(kitwriter::ParseModelRecipe(bad, kitwriter::Damage::Intact, kit, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Whether the renderer draws the face seen from a camera outside the solid, in front of the face
// and looking at its middle: the renderer's view (right is forward x up) and projection (the
// target's rows run down), and the software clipper's face test, which keeps the corners that
// turn clockwise on the target as cull mode 0 does on the devices.
bool DrawnFromOutside(const std::array<Vector3, 3>& corners, const Vector3& outward)
{
    const Vector3 middle = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    // Far enough that every corner lies well in front of the camera.
    float reach = 1.0f;
    // With `reach` at least as long as the way from the middle to the farthest corner, a camera 10
    // times as far off has each corner at a depth of 9 times `reach` or more. The divisions by
    // depth below cannot meet zero then. This needs `outward` to have length 1.
    for (const Vector3& corner : corners)
        reach = std::max(reach, (corner - middle).Length());
    // The up vector must not be parallel to the line of sight, or the view has no defined right.
    // For a face that looks nearly straight up or down, x takes the place of z.
    const Vector3 up = std::fabs(outward.z) < 0.9f ? Vector3::UnitZ : Vector3::UnitX;
    const Matrix view = Matrix::LookAt(middle + outward * (10.0f * reach), middle, up);
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        const Vector3 seen = view.TransformPoint(corners[size_t(k)]);
        // Dividing by depth projects the corner, and y changes sign because rows count downwards
        // on the target. Only the direction of turning matters, so no screen size or field of view
        // is applied.
        x[k] = seen.x / seen.z;
        y[k] = -seen.y / seen.z;
    }
    // This sum is twice the signed area of the projected triangle. The corners (0, 0), (1, 0), (1,
    // 1) turn clockwise where y runs down, and give 0 + 0 - 1 = -1, so they are drawn. A triangle
    // with no area gives 0 and counts as not drawn from either side.
    const float s = (x[1] - x[0]) * (y[1] + y[0]) + (x[2] - x[1]) * (y[2] + y[1]) + (x[0] - x[2]) * (y[2] + y[0]);
    return s < 0.0f;
}

// Turns the writer's plain array of three floats into the engine's vector, so that the checks can
// use its arithmetic.
Vector3 Of(const kitwriter::Vec3& v)
{
    return Vector3(v[0], v[1], v[2]);
}

// Every part is a convex solid: each of its faces is drawn from outside and none from inside, and
// its normals (the face's and its corners', which light it) point away from the solid's middle.
void ExpectFacesOutward(const kitwriter::Kit& kit, const std::string& what)
{
    // Every face is counted, but only the first bad one is described, so that a shape wound
    // wrongly throughout gives one readable failure and not hundreds.
    int faces = 0, wrong = 0;
    std::string first;
    for (const kitwriter::Mesh& mesh : kit.meshes) {
        // A failed ASSERT in here leaves this helper only. The calling test is marked as failed
        // but goes on to its next kit.
        ASSERT_FALSE(mesh.positions.empty()) << what;
        // The mean of all vertices lies inside a convex solid, which is what the direction test
        // below depends on. A concave mesh could put it outside and make good faces look wrong.
        Vector3 centre;
        for (const kitwriter::Vec3& p : mesh.positions)
            centre += Of(p);
        centre *= 1.0f / float(mesh.positions.size());
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            const kitwriter::Face& face = mesh.faces[i];
            std::array<Vector3, 3> corners;
            for (size_t k = 0; k < 3; ++k) {
                // The index is checked before it is used, so a face that refers to a missing
                // vertex fails the test instead of reading past the array.
                ASSERT_LT(face.positions[k], mesh.positions.size());
                corners[k] = Of(mesh.positions[face.positions[k]]);
            }
            // Seen from the middle of a convex solid that has some thickness, the middle of each
            // face lies outwards, and at a distance above zero, so it can be scaled to length 1.
            // The direction need not be at right angles to the face.
            const Vector3 away = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f) - centre;
            const Vector3 outward = away * (1.0f / away.Length());
            const bool front = DrawnFromOutside(corners, outward);
            // The same face is viewed from the opposite side. Both answers are needed: a face
            // without area is drawn from neither side, and asking only about the inside would let
            // it pass.
            const bool back = DrawnFromOutside(corners, outward * -1.0f);
            bool normals = Of(face.normal).Dot(outward) > 0.0f;
            for (const uint32_t record : face.records) {
                ASSERT_LT(record, mesh.records.size());
                // A corner's normal may lean away from the face's own, as on a rounded side, so it
                // need only lie within 90 degrees of the outward direction.
                normals = normals && Of(mesh.records[record].normal).Dot(outward) > 0.0f;
            }
            ++faces;
            if (front && !back && normals)
                continue;
            // The increment comes after the comparison, so the text is built for the first bad
            // face only. It lists each check that failed, since one face can fail several.
            if (wrong++ == 0)
                first = mesh.name.text + " face " + std::to_string(i) + (front ? "" : ", not drawn from outside") +
                        (back ? ", drawn from inside" : "") + (normals ? "" : ", normals inward");
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": faces wound or turned the wrong way, of " << faces << "; the first: " << first;
}

// The part lists of the demo set's models, by file name.
std::vector<std::pair<std::string, std::string>> DemoRecipes()
{
    std::vector<std::pair<std::string, std::string>> recipes;
    // The models are found from the fixtures folder, whose path the build supplies: two levels up
    // and then into data/models.
    const fs::path models = fs::path(QUENDRIL_FIXTURES) / ".." / ".." / "data" / "models";
    // The order of a directory walk is not specified, so callers must not rely on it. Names keep
    // their extension, which the check for bridge_span.txt below depends on.
    for (const fs::directory_entry& entry : fs::directory_iterator(models)) {
        std::ifstream in(entry.path(), std::ios::binary);
        recipes.emplace_back(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return recipes;
}

TEST_F(ModelRecipeTest, EveryWrittenFaceIsDrawnFromOutsideTheSolid)
{
    // An intact fixture kit and a wreck come first. They are built in code, not from a part list,
    // so they exercise the mesh functions without the parser.
    ExpectFacesOutward(kitwriter::VehicleKit(false), "fixture vehicle");
    ExpectFacesOutward(kitwriter::VehicleKit(true, 3), "fixture wreck cut in three");
    kitwriter::Kit box;
    // The box stands away from the origin so that "outwards" has to be measured from the mesh's
    // own middle. Normals or windings worked out from the origin would pass for a centred box and
    // fail here.
    box.meshes = {kitwriter::BoxMesh("Box", {5, -3, 2}, {4, 1, 0.5f}, 2, 1)};
    ExpectFacesOutward(box, "box off the origin");
    // Every shape and axis the part lists know, then every model of the demo set in each state.
    const std::string shapes = "part Box * box 1 2 3 4 5 6 1 2 3\n"
                               "part Wedge Box wedge -1 0 2 3 2 1 1 2 3\n"
                               "part X Box cylinder 0 1 0 0.5 3 x 3 1 2 3\n"
                               "part Y Box cylinder 0 0 1 1 0.2 y 8 1 2 3\n"
                               "part Z Box cylinder 2 0 0 0.3 1 z 32 1 2 3\n";
    std::vector<std::pair<std::string, std::string>> recipes = DemoRecipes();
    // Guards against a wrong or empty folder, with which the loop below would run over almost
    // nothing and still pass.
    ASSERT_GT(recipes.size(), 20u);
    recipes.emplace_back("shapes", shapes);
    using kitwriter::Damage;
    // Each recipe is built in all three states, because the damaged and the wrecked kit are
    // separate results of the parser, and a shape that is right when intact proves nothing about
    // them.
    for (const auto& [name, recipe] : recipes)
        for (const Damage damage : {Damage::Intact, Damage::Damaged, Damage::Wreck}) {
            kitwriter::Kit kit;
            std::string error;
            ASSERT_TRUE(kitwriter::ParseModelRecipe(recipe, damage, kit, error)) << name << ": " << error;
            ExpectFacesOutward(kit, name + " in state " + std::to_string(int(damage)));
        }
}

// A part drawn from outside shows nothing when it lies wholly inside another part (a turret sunk
// in its hull, a roof inside the walls). Each part stands where the game puts it: at its parent's
// point of its name, or at its parent's place without one.
TEST_F(ModelRecipeTest, NoPartOfADemoModelLiesHiddenInsideAnother)
{
    for (const auto& [file, recipe] : DemoRecipes()) {
        // The span's end is drawn apart, past the leaves the game lays.
        if (file == "bridge_span.txt")
            continue;
        kitwriter::Kit kit;
        std::string error;
        ASSERT_TRUE(kitwriter::ParseModelRecipe(recipe, kitwriter::Damage::Intact, kit, error))
            << file << ": " << error;
        // Points into kit.meshes, so the kit must not change while the map is in use.
        std::map<std::string, const kitwriter::Mesh*> meshes;
        for (const kitwriter::Mesh& mesh : kit.meshes)
            meshes[mesh.name.text] = &mesh;
        std::map<std::string, Vector3> place;
        std::vector<std::pair<Vector3, Vector3>> boxes; // least and greatest corner, in kit order
        std::vector<std::string> names;
        // Parents have to come before their children in the hierarchy: place.at throws when the
        // parent has not been placed yet.
        for (const auto& [part, parent] : kit.hierarchy) {
            ASSERT_EQ(meshes.count(part.text), 1u) << file << ": " << part.text;
            Vector3 at;
            if (parent.text != "*") {
                // Starts from the parent's place, then adds the parent's point that has this
                // part's name. Without such a point the loop adds nothing and the part stands
                // exactly where its parent does.
                at = place.at(parent.text);
                for (const kitwriter::Point& point : meshes[parent.text]->points)
                    if (point.name.text == part.text)
                        at += Of(point.position);
            }
            place[part.text] = at;
            // The limits start reversed and far outside any model, so the first vertex sets all
            // six of them.
            Vector3 least(1e9f, 1e9f, 1e9f), greatest(-1e9f, -1e9f, -1e9f);
            for (const kitwriter::Vec3& p : meshes[part.text]->positions) {
                const Vector3 q = Of(p) + at;
                least = Vector3(std::min(least.x, q.x), std::min(least.y, q.y), std::min(least.z, q.z));
                greatest = Vector3(std::max(greatest.x, q.x), std::max(greatest.y, q.y), std::max(greatest.z, q.z));
            }
            boxes.emplace_back(least, greatest);
            names.push_back(part.text);
        }
        for (size_t a = 0; a < boxes.size(); ++a)
            for (size_t b = 0; b < boxes.size(); ++b) {
                const auto& [inLeast, inGreatest] = boxes[a];
                const auto& [outLeast, outGreatest] = boxes[b];
                // The comparison includes equality, so a part flush with the sides of a larger one
                // still counts as hidden. That makes a != b necessary, as each box lies inside
                // itself. The boxes run along the axes, so a part in the empty corner of a
                // cylinder's box is reported as well.
                const bool inside = a != b && outLeast.x <= inLeast.x && outLeast.y <= inLeast.y &&
                                    outLeast.z <= inLeast.z && inGreatest.x <= outGreatest.x &&
                                    inGreatest.y <= outGreatest.y && inGreatest.z <= outGreatest.z;
                EXPECT_FALSE(inside) << file << ": " << names[a] << " lies inside " << names[b];
            }
    }
}

// The rows and columns a picture's face shows the vehicle in (pixels other than its background).
struct Silhouette {
    // Left and top start beyond any picture and right and bottom before it, so the first vehicle
    // pixel sets all four. With no such pixel the count stays 0 and the width comes out negative.
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, pixels = 0;
};

Silhouette SilhouetteOf(const Picture& picture, int frame, int width, int height)
{
    Silhouette s;
    // The background is read from the face itself, since each button state has its own. This
    // relies on the vehicle leaving pixel (1, 1) of the face free. Faces are stacked, so face n
    // starts at row n * height.
    const uint8_t* corner = picture.At(1, frame * height + 1); // inside a pressed face's rim
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = picture.At(x, frame * height + y);
            // Only an exact match counts as background. The rim of a pressed face differs from it
            // and so is counted with the vehicle, which the comparison of the faces makes
            // allowance for.
            if (p[0] == corner[0] && p[1] == corner[1] && p[2] == corner[2])
                continue;
            ++s.pixels;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
        }
    return s;
}

// Counts pixels from row `top` up to but not including `bottom`, over the full width. Red must be
// above 80 and more than twice green: the mast's 200, 40, 40 counts, and still does when shaded to
// half, but the hull's 90, 110, 70 does not.
int RedPixels(const Picture& picture, int top, int bottom)
{
    int red = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.width; ++x)
            red += picture.At(x, y)[0] > 2 * picture.At(x, y)[1] && picture.At(x, y)[0] > 80;
    return red;
}

kitwriter::Kit KitOf(const std::string& recipe)
{
    kitwriter::Kit kit;
    std::string error;
    // EXPECT is used because gtest's ASSERT needs a function that returns void. After a bad recipe
    // the test goes on with whatever the parser left in the kit.
    EXPECT_TRUE(kitwriter::ParseModelRecipe(recipe, kitwriter::Damage::Intact, kit, error)) << error;
    return kit;
}

// A vehicle's picture is its kit's model, whatever the model's size: the same shape ten times
// larger fills the face the same way, a part stands where its parent's point puts it, the model
// lies clear of the face's edges in its own paint, and each button face keeps the vehicle.
TEST(VehiclePictureTest, TheModelFillsEachFaceWhateverItsSizeWithItsPartsOnTheirParents)
{
    const std::string hull = "part Hull * box 0 0 1 6 3 1.4 90 110 70\n";
    const std::string mast = "part Mast Hull box 0 0 1 0.6 0.6 2 200 40 40\n";
    // The hull's top is at 1 + 1.4 / 2 = 1.7, which is the height of the point, so the mast begins
    // right on top of it. In `large` each length is ten times as great, and the colours are the
    // same.
    const std::string small = hull + mast + "point Hull Mast 1 0 1.7\n";
    const std::string large = "part Hull * box 0 0 10 60 30 14 90 110 70\n"
                              "part Mast Hull box 0 0 10 6 6 20 200 40 40\npoint Hull Mast 10 0 17\n";
    const std::string sunk = hull + mast; // without its point the mast stands in the hull
    vehiclepicture::Options options;
    options.frames = 4;
    options.back = {24, 34, 52};
    Picture a, b, c;
    std::string error;
    ASSERT_TRUE(vehiclepicture::Draw(KitOf(small), options, a, error)) << error;
    ASSERT_TRUE(vehiclepicture::Draw(KitOf(large), options, b, error)) << error;
    ASSERT_TRUE(vehiclepicture::Draw(KitOf(sunk), options, c, error)) << error;
    // Four faces of 44 x 20, grown to the powers of two the 3-D device keeps.
    ASSERT_EQ(a.width, 64);
    ASSERT_EQ(a.height, 128);
    // Growing to powers of two turns a width of 44 into 64 and four faces of 20 rows, 80 in all,
    // into 128. The faces are still measured at 44 x 20 from the top left, so the growth does not
    // enter the silhouettes.
    const Silhouette one = SilhouetteOf(a, 0, 44, 20), ten = SilhouetteOf(b, 0, 44, 20),
                     inside = SilhouetteOf(c, 0, 44, 20);
    // Clear of the edges (the outline and a pixel of background), and filling the face one way.
    EXPECT_GE(one.left, 1);
    EXPECT_GE(one.top, 1);
    EXPECT_LE(one.right, 42);
    EXPECT_LE(one.bottom, 18);
    // The model keeps its proportions, so only one direction can be expected to fill the face.
    // Within the margins above the largest span is 41 across and 17 down, and one of the two has
    // to come close.
    EXPECT_TRUE(one.right - one.left >= 38 || one.bottom - one.top >= 15) << "the model does not fill the face";
    for (const auto& [got, want] : {std::pair{ten.left, one.left},
                                    {ten.right, one.right},
                                    {ten.top, one.top},
                                    {ten.bottom, one.bottom},
                                    {ten.pixels / 8, one.pixels / 8}})
        EXPECT_NEAR(got, want, 1) << "the larger model is drawn otherwise";
    // The mast stands on the hull's point: the picture is taller and narrower than with the mast sunk.
    EXPECT_GT(double(one.bottom - one.top) / double(one.right - one.left),
              double(inside.bottom - inside.top) / double(inside.right - inside.left) * 1.25);
    // The mast's own red paint shows, shaded but not lost.
    EXPECT_GT(RedPixels(a, 0, 20), 4);
    // Every face shows the same vehicle on its own background; the plain one on the colour asked
    // for, as is the growth right of and below the faces.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {44, 19}, {63, 127}})
        EXPECT_EQ((std::array<int, 3>{a.At(x, y)[0], a.At(x, y)[1], a.At(x, y)[2]}), options.back) << x << "," << y;
    const Silhouette plain = SilhouetteOf(a, 0, 44, 20);
    // The other faces follow the order of the button states: highlighted, pressed, disabled. Each
    // must hold about as many vehicle pixels as the plain one, with room for a rim all round the
    // face: 2 * 44 + 2 * 20 = 128.
    for (int frame = 1; frame < 4; ++frame) {
        SCOPED_TRACE("face " + std::to_string(frame));
        const Silhouette face = SilhouetteOf(a, frame, 44, 20);
        EXPECT_NEAR(face.pixels, plain.pixels, 44 * 2 + 20 * 2) << "the vehicle is lost"; // the pressed rim
        // Highlighted and pressed on a lighter background; disabled greyed.
        if (frame < 3)
            EXPECT_NE(std::memcmp(a.At(0, 0), a.At(0, 20 * frame), 3), 0) << "looks as the plain face";
        else
            EXPECT_EQ(RedPixels(a, 60, 80), 0) << "not greyed";
    }
    // From above the same model is another picture.
    options.view = vehiclepicture::View::Top;
    Picture top;
    ASSERT_TRUE(vehiclepicture::Draw(KitOf(small), options, top, error)) << error;
    EXPECT_NE(top.rgba, a.rgba);
    // Sizes and frame counts the buttons cannot show are refused.
    for (const auto& [width, height, frames] :
         {std::array<int, 3>{4, 20, 1}, {44, 0, 1}, {44, 2000, 1}, {44, 20, 0}, {44, 20, 5}}) {
        // The options still hold good values for everything but the size and the frame count, so a
        // refusal can only come from the three numbers under test.
        options.width = width;
        options.height = height;
        options.frames = frames;
        EXPECT_FALSE(vehiclepicture::Draw(KitOf(small), options, top, error))
            << width << "x" << height << " " << frames;
    }
    // A kit without meshes has no extent to scale to the face, so it is refused even with default
    // options.
    EXPECT_FALSE(vehiclepicture::Draw(kitwriter::Kit(), vehiclepicture::Options(), top, error)) << "a kit of no face";
}

TEST(DemoDataDriverTest, ABadManifestLineIsNamedAndNothingIsWrittenOutsideTheFolder)
{
    const fs::path folder = testsupport::FreshTestFolder("manifest");
    fs::create_directories(folder / "data");
    // A valid part list for the cases that begin with "model box.txt box". A vehicle picture needs
    // a kit written before it, and only with one present do those cases reach the fault they are
    // about.
    std::ofstream(folder / "data" / "box.txt") << "part Hull * box 0 0 1 6 3 1.4 90 110 70\n";
    const std::pair<const char*, const char*> cases[] = {
        {"folder ../outside\n", "line 1"},
        {"# fine\npicture /tmp/x.bmp noise 4 4 1 0 0 0\n", "line 2"},
        {"picture a.png noise 4 4 1 0 0 0\n", "line 1"},
        {"strings out.txt ../secret.txt\n", "line 1"},
        {"sound s.wav -o /tmp/x.wav\n", "line 1"},
        {"sound s.wav synth 1 sine 440 noiseprof profile\n", "refused word noiseprof"},
        {"mission Scenarios/m.IDX m.KAZ 5 m.tgf 2 a.bmp b.bmp K T\n", "line 1"},
        {"terrain terrain/t.tgf 9 1 10 1\n", "line 1"},
        {"terrain terrain/t.tgf 3 1 20 1 24 lake 5\n", "road or river"},
        {"terrain terrain/t.tgf 3 1 20 1 24 road 48 0 0 9000 0\n", "off the map"},
        {"terrain terrain/t.tgf 3 1 20 1 24 road 48 0 0 100\n", "pairs"},
        {"terrain terrain/t.tgf 3 1 20 1 24 road 48 0 0\n", "2 to 16 points"},
        {"terrain terrain/t.tgf 3 1 20 1 24 river 192 16 1536 100 1536 3072\n", "from y 0"},
        {"terrain terrain/t.tgf 3 1 20 1 24 river 192 16 1536 0 1536 1000 1536 900 1536 3072\n", "rising"},
        {"terrain terrain/t.tgf 3 1 20 1 24 river 192 16 100 0 100 3072\n", "sides"},
        {"terrain terrain/t.tgf 3 1 10 1 24 river 192 16 1536 0 1536 3072\n", "below the base"},
        {"terrain terrain/t.tgf 3 1 20 1 24 river 192 30 1536 0 1536 3072\n", "under a water level"},
        {"terrain terrain/t.tgf 3 1 20 1 24 river 192 16 1536 0 1536 3072 river 192 16 1000 0 1000 3072\n",
         "one river"},
        {"mapimage Scenarios/m.bmp m.KAZ 150 150\n", "m.KAZ not written before it"},
        {"mapimage Scenarios/m.png m.KAZ 150 150\n", "a .bmp name"},
        {"mapimage Scenarios/m.bmp m.KAZ 0 150\n", "width 1 to 1024"},
        {"mapimage Scenarios/m.bmp m.KAZ 150\n", "mapimage <out.bmp>"},
        {"vehiclepicture Bitmaps/v.bmp tank side 44 20 4 24 34 52\n", "kit tank not written before it"},
        {"model box.txt box\nvehiclepicture v.bmp box side 4 20 4 24 34 52\n", "bad number 4"},
        {"model box.txt box\nvehiclepicture v.bmp box side 44 2000 4 24 34 52\n", "bad number 2000"},
        {"model box.txt box\nvehiclepicture v.bmp box side 44 20 5 24 34 52\n", "bad number 5"},
        {"model box.txt box\nvehiclepicture v.bmp box side 44 20 4 24 34 256\n", "bad number 256"},
        {"model box.txt box\nvehiclepicture v.bmp box front 44 20 4 24 34 52\n", "vehiclepicture <out .bmp>"},
        {"model box.txt box\nvehiclepicture v.bmp box side 44 20 4 24 34\n", "vehiclepicture <out .bmp>"},
        {"model box.txt box\nvehiclepicture v.png box side 44 20 4 24 34 52\n", "bad name"},
        {"model box.txt box\nvehiclepicture ../v.bmp box side 44 20 4 24 34 52\n", "bad name"},
        {"frobnicate\n", "unknown command"},
        {"folder \"unclosed\n", "line 1"},
    };
    for (const auto& [manifest, expected] : cases) {
        // Replaces the manifest of the case before. The temporary stream closes at the end of the
        // statement, so the whole text is on disk when Make reads it.
        std::ofstream(folder / "data" / "manifest.txt", std::ios::trunc) << manifest;
        demodata::Options options;
        options.sourceFolder = (folder / "data").string();
        options.outFolder = (folder / "out").string();
        // Keeps Make from starting the sound programs, so this test does not need them to be
        // installed.
        options.runPrograms = false;
        demodata::Report report;
        std::string error;
        EXPECT_FALSE(demodata::Make(options, report, error)) << manifest;
        EXPECT_NE(error.find(expected), std::string::npos) << manifest << ": " << error;
    }
    // The folder "../outside", seen from the output folder, would be this one. The second check is
    // for the file that the "-o" argument of a sound line names.
    EXPECT_FALSE(fs::exists(folder / "outside"));
    EXPECT_FALSE(fs::exists("/tmp/x.wav"));
    fs::remove_all(folder);
}

// A river across a 3 x 3 map: its channel is in neither bank's region, each bank is one region,
// and water patches lie over every square of wet ground and nowhere else.
TEST(QuadrantFileWriterTest, ARiverLeavesTwoBankRegionsAndWaterPatchesOverItsChannelOnly)
{
    const std::vector<quadrantwriter::RiverPoint> line = {{1600, 0}, {1500, 1500}, {1536, 3072}};
    // The last argument, 104, is how far the channel reaches to each side of the centre line. The
    // checks below stand close to that on both sides: 96 from the centre is still in the channel,
    // 120 is already on a bank.
    ContainmentInfo banks = quadrantwriter::BanksOfRiver(3072, 64, line, 104);
    ASSERT_EQ(banks.GetRegionCount(), 2);
    // The rows start and stop 80 units from the map's edges, so the result does not hang on how a
    // region treats its outermost strip.
    for (int y = 80; y < 3072 - 80; y += 64) {
        const int centre = quadrantwriter::RiverCentreAt(line, y);
        int west = -1, east = -1, middle = -1;
        EXPECT_FALSE(banks.FindPolygon(Vector2(float(centre), float(y)), middle)) << y;
        EXPECT_FALSE(banks.FindPolygon(Vector2(float(centre - 96), float(y)), middle)) << y;
        EXPECT_TRUE(banks.FindPolygon(Vector2(float(centre - 120), float(y)), west)) << y;
        EXPECT_TRUE(banks.FindPolygon(Vector2(float(centre + 120), float(y)), east)) << y;
        // Two regions in all, and a different one on each side in every row: the river cuts the
        // map completely, with no place where the banks join.
        EXPECT_NE(west, east) << y;
    }
    // A channel of bytes 4 (8 units) in ground of bytes 20 (40 units), water at 24.
    const quadrantwriter::HeightFunction heights = [&line](int column, int row) -> uint8_t {
        return std::abs(column * 16 - quadrantwriter::RiverCentreAt(line, row * 16)) < 64 ? 4 : 20;
    };
    // One list for each quadrant, row by row from y 0. The river keeps between x 1500 and 1600,
    // inside the column from 1024 to 2047, so quadrants 1, 4 and 7 have patches.
    const auto lists = quadrantwriter::WaterPatches(heights, 3, 3, 24.0f);
    ASSERT_EQ(lists.size(), 9u);
    for (size_t quadrant = 0; quadrant < lists.size(); ++quadrant) {
        SCOPED_TRACE(quadrant);
        // Only the middle column of quadrants holds the river.
        EXPECT_EQ(lists[quadrant].empty(), quadrant % 3 != 1);
        for (const quadrantwriter::Patch& patch : lists[quadrant]) {
            EXPECT_EQ(patch.band, 0);
            // A patch has to be listed under the quadrant its corner lies in: x 1500, y 2048 gives
            // 2 * 3 + 1 = 7.
            EXPECT_EQ(size_t(int(patch.y) / 1024 * 3 + int(patch.x) / 1024), quadrant);
            const int centre = quadrantwriter::RiverCentreAt(line, int(patch.y) + 64);
            // With the corner plus 64 taken as the patch's middle, it may lie no farther from the
            // centre line than the channel's half width of 64 plus 128. A patch beyond that would
            // cover dry ground only.
            EXPECT_LT(std::abs(int(patch.x) + 64 - centre), 64 + 128) << patch.x << ", " << patch.y;
        }
    }
    // Water at exactly the height of the channel's floor, 8 units, covers nothing, so ground is
    // wet only when it lies below the water. A level of -1 gives no patches either.
    EXPECT_TRUE(quadrantwriter::WaterPatches(heights, 3, 3, 8.0f)[1].empty());
    EXPECT_TRUE(quadrantwriter::WaterPatches(heights, 3, 3, -1.0f)[1].empty());
}

TEST(DemoDataDriverTest, SpeechAndEffectsAre22050HzSixteenBitMonoWaves)
{
    // Both programs are needed, one for the speech line and one for the sound line, so the test is
    // skipped when either is missing.
    if (!platform::HasProgram("espeak-ng") || !platform::HasProgram("sox"))
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    const fs::path folder = testsupport::FreshTestFolder("sounds");
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "manifest.txt") << "speech Sounds/English/hello.wav Hold the ridge.\n"
                                                       "sound Sounds/click.wav synth 0.05 square 1200 vol 0.4\n";
    // Unlike the manifest test, this one leaves runPrograms at its default: the two waves have to
    // be really made, and the report has to count them.
    demodata::Options options;
    options.sourceFolder = (folder / "data").string();
    options.outFolder = (folder / "out").string();
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodata::Make(options, report, error)) << error;
    EXPECT_EQ(report.synthesised, 2);
    // Their bytes depend on the programs' versions: only the format is fixed.
    for (const char* name : {"Sounds/English/hello.wav", "Sounds/click.wav"}) {
        WaveFile wave;
        WAVEFORMATEX format{};
        // The limit rules out a file with a header and hardly any sound. The click is the shorter
        // one: 0.05 seconds at 22050 Hz are about 1102 samples of two bytes.
        EXPECT_GT(wave.OpenRead((folder / "out" / name).c_str(), &format), 1000) << name;
        wave.Close();
        // Format tag 1 is uncompressed PCM in the wave format.
        EXPECT_EQ(format.wFormatTag, 1) << name;
        EXPECT_EQ(format.nSamplesPerSec, 22050u) << name;
        EXPECT_EQ(format.wBitsPerSample, 16) << name;
        EXPECT_EQ(format.nChannels, 1) << name;
    }
    // Nothing but the two waves is left behind (no scratch files of the synthesis).
    size_t files = 0;
    // Walks the subfolders as well and leaves the folders themselves out of the count, so a stray
    // file anywhere below the output folder makes the total differ from 2.
    for (const auto& entry : fs::recursive_directory_iterator(folder / "out"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
    fs::remove_all(folder);
}

} // namespace
