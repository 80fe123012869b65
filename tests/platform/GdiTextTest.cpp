// Text drawing: MulDiv, face files, metrics, monochrome glyphs in bitmaps and surfaces, DIB rows, object rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DirectDraw.h"
#include "platform/GdiText.h"
#include "platform/GdiTypes.h"
#include "tests/support/OutsideNames.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Checks the GDI-style text layer by what comes back from it: extents, pixels, row layouts and
// return values. Tests follow GDI's usual path: make a context, select a font and perhaps a
// bitmap, measure or draw, select the old object back, then delete. The fixture compares the
// number of live objects before and after, so a font, bitmap or context left behind fails the test
// in TearDown. Font look-ups that need a fresh process are death tests outside the fixture and
// answer by exit code and standard error.
class GdiTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("QUENDRIL_FONT_DIR");
        platform::ResetDisplayDevice();
        // Taken as the last step of SetUp, so it is the count with which the test body starts.
        mLive = platform::LiveGdiObjects();
    }
    void TearDown() override
    {
        unsetenv("QUENDRIL_FONT_DIR");
        EXPECT_EQ(platform::LiveGdiObjects(), mLive);
    }

    // A negative height asks for the character height, a positive one for the whole cell. The
    // result is null when no face file can be loaded; otherwise the caller has to delete the font,
    // or the count in TearDown is off.
    static HFONT MakeFont(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0, BYTE underline = 0)
    {
        LOGFONTA request;
        request.lfHeight = height;
        request.lfWeight = weight;
        request.lfItalic = italic;
        request.lfUnderline = underline;
        std::strncpy(request.lfFaceName, face, LF_FACESIZE - 1);
        return CreateFontIndirectA(&request);
    }

    // The length is passed along, so a single control code or an empty string can be measured like
    // any other text.
    static SIZE Extent(HDC dc, const std::string& text)
    {
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size));
        return size;
    }

    int mLive = 0;
};

TEST(MulDivTest, RoundsHalfAwayFromZeroAndRefusesAZeroDivisor)
{
    struct Case {
        int a, b, c, expected;
    };
    // 8*96/72 is 10.67 and gives 11; 3/2 gives 2 and -3/2 gives -2, away from zero. A zero divisor
    // and a result too large for an int both give -1, which is also a possible true result.
    // INT_MAX*2/2 still fits, so the product has to be held in a wider type.
    const Case cases[] = {
        {8, 96, 72, 11},          {10, 96, 72, 13},         {1, 3, 2, 2}, {-1, 3, 2, -2}, {-3, 1, 2, -2},
        {7, 1, -2, -4},           {-7, -1, 2, 4},           {5, 0, 7, 0}, {5, 7, 0, -1},  {INT_MAX, 2, 1, -1},
        {INT_MIN, 1, 1, INT_MIN}, {INT_MAX, 2, 2, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST_F(GdiTextTest, FacesMapOntoTheirFilesAndAMissingFileGivesNoFont)
{
    struct Case {
        const char* face;
        LONG weight;
        BYTE italic;
        const char* file;
    };
    // The bold face begins at weight 600, so 599 is still regular, and so is weight 0. Face names
    // match in any letter case, and an unknown one falls back to the sans face.
    const Case cases[] = {
        {"Arial", 400, 0, "LiberationSans-Regular.ttf"},
        {"arial", 600, 0, "LiberationSans-Bold.ttf"},
        {"Arial", 599, 1, "LiberationSans-Italic.ttf"},
        {"Times New Roman", 700, 1, "LiberationSerif-BoldItalic.ttf"},
        {"COURIER NEW", 0, 0, "LiberationMono-Regular.ttf"},
        {"No Such Face", 400, 0, "LiberationSans-Regular.ttf"},
    };
    const fs::path folder = testsupport::TestFolderPath("fonts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        // Emptied for each case, so the folder later holds one file alone and a font can be made
        // only if the mapping chose exactly that file.
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("QUENDRIL_FONT_DIR", folder.c_str(), 1);
        // This failure must not be remembered, or the second attempt with the file in place would
        // fail too.
        EXPECT_EQ(MakeFont(c.face, -11, c.weight, c.italic), nullptr); // nothing there yet
        // Needs the Liberation fonts installed at this path. The link itself can be made without
        // them, and the missing font then shows as a null result below.
        fs::create_symlink(fs::path("/usr/share/fonts/truetype/liberation") / c.file, folder / c.file);
        HFONT font = MakeFont(c.face, -11, c.weight, c.italic);
        EXPECT_NE(font, nullptr);
        EXPECT_TRUE(DeleteObject(font));
    }
    fs::remove_all(folder);
}

// Without QUENDRIL_FONT_DIR the faces are the installed ones that fontconfig finds, wherever it
// finds them; a face it has not (here the italic) is named as missing on standard error, not
// replaced by another family's. fontconfig reads its configuration once a process, so the lookups
// run in a child started with a configuration of its own.
TEST(FontFilesDeathTest, FacesAreTheOnesFontconfigFinds)
{
    // The threadsafe style starts the test program again for the child instead of just forking, so
    // fontconfig has read nothing there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from its start: it takes the parent's folder, which the
    // parent removes, rather than one named by its own process id that nobody would.
    const char* parents = std::getenv("QUENDRIL_FONTCONFIG_TEST_FOLDER");
    const fs::path folder = parents != nullptr ? fs::path(parents) : testsupport::TestFolderPath("fontconfig");
    // The child inherits the environment and so learns which folder to use.
    setenv("QUENDRIL_FONTCONFIG_TEST_FOLDER", folder.c_str(), 1);
    // Runs in the parent and again in the child, which rebuilds the same tree while the parent
    // waits for it.
    fs::remove_all(folder);
    fs::create_directories(folder / "faces");
    // The file name says nothing about Liberation, so a match has to come from the family name
    // inside the font.
    const fs::path copy = folder / "faces" / "SansCopy.ttf";
    fs::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", copy);
    const fs::path configuration = folder / "fonts.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. It lists one font folder and keeps the cache inside the test's own folder.
    std::ofstream(configuration) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (folder / "faces").string()
                                 << "</dir><cachedir>" << (folder / "cache").string() << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
    unsetenv("QUENDRIL_FONT_DIR");
    auto request = [](BYTE italic) {
        LOGFONTA made;
        made.lfHeight = -11;
        made.lfWeight = FW_NORMAL;
        made.lfItalic = italic;
        std::strncpy(made.lfFaceName, "Arial", LF_FACESIZE - 1);
        return made;
    };
    const auto lookUp = [&] {
        const LOGFONTA regular = request(0);
        const LOGFONTA italic = request(1);
        // The path has to be the copy's: a face found among the system's fonts would also load,
        // but would not show that the configuration was used.
        const bool found = platform::gdi::Face::PathFor(regular) == copy.string();
        HFONT font = CreateFontIndirectA(&regular);
        // Both ways of asking have to agree: no path for the italic, and no font made from the
        // regular file in its place.
        const bool missing = platform::gdi::Face::PathFor(italic).empty() && CreateFontIndirectA(&italic) == nullptr;
        const bool made = font != nullptr && DeleteObject(font);
        // No exit handlers: the child's only answer is its code.
        std::_Exit(found && missing && made ? 0 : 1);
    };
    // lookUp runs in the child alone. The parent compares the exit code and searches the child's
    // standard error for the text.
    EXPECT_EXIT(lookUp(), ::testing::ExitedWithCode(0), "the font Liberation Sans Italic is not installed");
    // The parent gets here, since the child has left through _Exit; later tests must not inherit
    // these variables.
    unsetenv("FONTCONFIG_FILE");
    unsetenv("QUENDRIL_FONTCONFIG_TEST_FOLDER");
    fs::remove_all(folder);
}

// A face's file that cannot be read, in a folder from outside (QUENDRIL_FONT_DIR): standard error
// names it escaped. A face is named once a process: the look-up runs in a child.
TEST(FontFilesDeathTest, AFaceFileFromOutsideIsNamedEscaped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* parents = std::getenv("QUENDRIL_FONT_TEST_FOLDER");
    const fs::path root = parents != nullptr ? fs::path(parents) : testsupport::TestFolderPath("hostile-fonts");
    setenv("QUENDRIL_FONT_TEST_FOLDER", root.c_str(), 1);
    // The odd name sits one level below root, so root appears unchanged in the message and the
    // parent can remove everything by it.
    const fs::path folder = root / testsupport::kHostileName;
    fs::remove_all(root);
    fs::create_directories(folder);
    // The file exists but is no font, so this is the case of an unreadable file and not of a
    // missing one.
    std::ofstream(folder / "LiberationSans-Regular.ttf") << std::string(2000, 'Z');
    const auto lookUp = [&] {
        // Set inside lookUp, hence in the child alone; the parent has nothing to undo for it.
        setenv("QUENDRIL_FONT_DIR", folder.c_str(), 1);
        LOGFONTA request{};
        request.lfHeight = -11;
        request.lfWeight = FW_NORMAL;
        std::strncpy(request.lfFaceName, "Arial", LF_FACESIZE - 1);
        std::_Exit(CreateFontIndirectA(&request) == nullptr ? 0 : 1);
    };
    // The first matcher wants the whole line with the folder's name escaped. The second goes over
    // all of the output, so a raw control character in some other line fails as well.
    EXPECT_EXIT(lookUp(), ::testing::ExitedWithCode(0),
                testing::AllOf(
                    testing::HasSubstr("Text: the font Liberation Sans Regular cannot be read from " + root.string() +
                                       "/" + testsupport::kHostileNameEscaped + "/LiberationSans-Regular.ttf\n"),
                    testing::Truly([](const std::string& said) { return testsupport::RawControlIn(said).empty(); })));
    unsetenv("QUENDRIL_FONT_TEST_FOLDER");
    fs::remove_all(root);
}

TEST_F(GdiTextTest, MeasuresAddUpAndControlOrUnassignedCodesTakeNoRoom)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    // Eight points at 96 dots an inch: 8*96/72 rounds to 11, so the request is for height -11.
    HFONT font = MakeFont("Arial", -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72));
    ASSERT_NE(font, nullptr);
    // The object that was selected before is kept, because a font can be deleted only after
    // something else has taken its place.
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_NE(old, nullptr);

    const SIZE a = Extent(dc, "A"), b = Extent(dc, "B");
    EXPECT_GT(a.cx, 0);
    // The cell adds room above and below to the character height of 11, which is why a small range
    // is accepted.
    EXPECT_GE(a.cy, 11);
    EXPECT_LE(a.cy, 14);
    EXPECT_EQ(Extent(dc, "AB").cx, a.cx + b.cx); // no kerning: a string is the sum of its characters
    EXPECT_EQ(Extent(dc, "").cx, 0);
    // Besides control codes, these are the five codes that Windows-1252 leaves unassigned. The
    // cast makes a failure print 129 and not -127.
    for (char code : {'\x01', '\t', '\n', '\x1f', '\x81', '\x8d', '\x8f', '\x90', '\x9d'})
        EXPECT_EQ(Extent(dc, std::string(1, code)).cx, 0) << int(static_cast<unsigned char>(code));
    for (char code : {' ', '\x80', '\xe9', '\xff', '\x9f'}) // blank, euro, e acute, y diaeresis, Y diaeresis
        EXPECT_GT(Extent(dc, std::string(1, code)).cx, 0) << int(static_cast<unsigned char>(code));

    // DT_CALCRECT draws nothing and just sizes the rectangle. It starts empty at (10,20), so its
    // final width and height are those of the text; -1 means the text ends at its null.
    RECT rect{10, 20, 10, 20};
    EXPECT_EQ(DrawTextA(dc, "AB", -1, &rect, DT_CALCRECT | DT_SINGLELINE), a.cy);
    EXPECT_EQ(rect.right - rect.left, a.cx + b.cx);
    EXPECT_EQ(rect.bottom - rect.top, a.cy);

    // A positive height is the cell height: the cell never exceeds it.
    HFONT cell = MakeFont("Arial", 20);
    ASSERT_NE(cell, nullptr);
    // This also frees the first font from the context. The original object is still in old and
    // goes back in below.
    SelectObject(dc, cell);
    EXPECT_LE(Extent(dc, "A").cy, 20);
    EXPECT_GE(Extent(dc, "A").cy, 18);

    EXPECT_FALSE(DeleteObject(cell)); // still selected
    // Getting cell back shows that the refused delete left it selected and whole.
    EXPECT_EQ(SelectObject(dc, old), cell);
    EXPECT_TRUE(DeleteObject(cell));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(dc));
    // A handle that is already gone gives FALSE.
    EXPECT_FALSE(DeleteDC(dc));
}

// Draws text into a fresh bitmap and reads it back top-down.
std::vector<uint8_t> DrawAndRead(HDC dc, int width, int height, int mode, const char* text)
{
    // The drawing test counts on a new bitmap being black, as it checks the pixels outside the
    // text for zeros.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    EXPECT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetBkMode(dc, mode);
    // The text begins at (2,1); the caller's cell test uses the same corner.
    RECT rect{2, 1, width, height};
    DrawTextA(dc, text, -1, &rect, DT_SINGLELINE);
    BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first, so row y of the picture starts at y * pitch.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows are rounded up to a multiple of four bytes: width 3 takes 9 bytes and becomes 12, width
    // 120 takes 360 and stays.
    const size_t pitch = (size_t(width) * 3 + 3) & ~size_t(3);
    // 0xAA is neither 0 nor 255, so a byte that GetDIBits left unwritten fails the colour checks.
    std::vector<uint8_t> rows(pitch * size_t(height), 0xAA);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS), height);
    // The bitmap has to leave the context first, or DeleteObject would refuse it.
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    return rows;
}

TEST_F(GdiTextTest, DrawnTextIsMonochromeAndStaysInItsCell)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont("Arial", -11);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // Yellow on magenta: ink and background differ in green and blue, and neither is the black of
    // an untouched pixel.
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkColor(dc, RGB(255, 0, 255));
    // Accented letters reach high and g, j and y reach below the baseline, so the text tests the
    // top and the bottom of the cell.
    const char* text = "Quendril \xe9\xe8 gjy";
    const SIZE extent = Extent(dc, text);
    const int width = 120, height = 20;
    // The text has to fit, otherwise clipping at the edge of the bitmap could hide ink outside the
    // cell.
    ASSERT_LT(2 + extent.cx, width);
    const size_t pitch = (size_t(width) * 3 + 3) & ~size_t(3);
    for (int mode : {OPAQUE, TRANSPARENT}) {
        SCOPED_TRACE(mode);
        const std::vector<uint8_t> rows = DrawAndRead(dc, width, height, mode, text);
        int ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rows[size_t(y) * pitch + size_t(x) * 3];
                // The cell takes in its left and top edge but not its right and bottom one.
                const bool inCell = x >= 2 && x < 2 + extent.cx && y >= 1 && y < 1 + extent.cy;
                // The bytes of a 24-bit pixel run blue, green, red, so yellow reads 0, 255, 255.
                const bool yellow = p[0] == 0 && p[1] == 255 && p[2] == 255;
                const bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                ink += yellow ? 1 : 0;
                // Outside the cell nothing may change. Inside, OPAQUE fills the gaps with the
                // background colour and TRANSPARENT leaves them black; a smoothed edge would give
                // some other shade and fail.
                if (!inCell)
                    EXPECT_TRUE(black) << x << "," << y;
                else if (mode == OPAQUE)
                    EXPECT_TRUE(yellow || magenta) << x << "," << y;
                else
                    EXPECT_TRUE(yellow || black) << x << "," << y;
            }
        // A blank picture would pass the colour checks in transparent mode, so a fair amount of
        // ink is required too.
        EXPECT_GT(ink, 40);
        for (int y = 0; y < height; ++y) // the row padding is written as zeros
            EXPECT_EQ(rows[size_t(y) * pitch + pitch - 1], 0);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(GdiTextTest, ASurfaceContextDrawsIntoTheSurfaceInItsOwnFormat)
{
    struct Format {
        const char* name;
        DWORD bits, red, green, blue, ink;
    };
    // Yellow in each format, converted as the game converts colours.
    const Format formats[] = {
        {"565", 16, 0xF800, 0x07E0, 0x001F, 0xFFE0},
        {"555", 16, 0x7C00, 0x03E0, 0x001F, 0x7FE0},
        {"888", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00},
        {"8888", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00},
    };
    IDirectDraw* draw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &draw, nullptr), DD_OK);
    HFONT font = MakeFont("Arial", -11);
    ASSERT_NE(font, nullptr);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = 64;
        desc.dwHeight = 16;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = format.bits;
        desc.ddpfPixelFormat.dwRBitMask = format.red;
        desc.ddpfPixelFormat.dwGBitMask = format.green;
        desc.ddpfPixelFormat.dwBBitMask = format.blue;
        IDirectDrawSurface* surface = nullptr;
        ASSERT_EQ(draw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        DDBLTFX fill;
        // A known value that differs from the ink in each format, so untouched pixels can be told
        // from drawn ones.
        fill.dwFillColor = 0x1234;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_DDFX, &fill), DD_OK);

        HDC dc = nullptr;
        ASSERT_EQ(surface->GetDC(&dc), DD_OK);
        DDSURFACEDESC locked;
        // While the context is out the surface counts as busy and cannot be locked.
        EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), int(format.bits));
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 0));
        SetBkMode(dc, TRANSPARENT);
        EXPECT_TRUE(TextOutA(dc, 1, 1, "Wg", 2));
        // The text starts four pixels from the right edge of a surface 64 wide.
        EXPECT_TRUE(TextOutA(dc, 60, 10, "Wg", 2)); // partly off the surface: clipped
        // One font serves all the formats, so it leaves this context before the context is given
        // back.
        SelectObject(dc, old);
        ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);

        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                DWORD value = 0;
                ASSERT_TRUE(platform::ReadPixel(surface, x, y, &value));
                // Pixels are compared as raw values in the surface's own format; a blended edge
                // would give a third value.
                EXPECT_TRUE(value == format.ink || value == 0x1234) << x << "," << y << " " << value;
                ink += value == format.ink ? 1 : 0;
            }
        EXPECT_GT(ink, 10);
        surface->Release();
    }
    EXPECT_TRUE(DeleteObject(font));
    draw->Release();
}

TEST_F(GdiTextTest, DibRowsComeTopDownOrBottomUpPaddedToFourBytes)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // A 3x2 top-down section: red at (0,0), green at (2,1).
    BITMAPINFO source;
    source.bmiHeader.biWidth = 3;
    // A negative height puts the top row first in memory, so (0,0) is the first pixel behind bits.
    source.bmiHeader.biHeight = -2;
    source.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &source, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* pixels = static_cast<uint8_t*>(bits);
    // Bytes run blue, green, red and one unused, so offset 2 is red. The second row starts at 3*4
    // = 12, its third pixel lies 8 further on, and green is 1 more: byte 21.
    pixels[2] = 255;          // (0,0) red
    pixels[12 + 8 + 1] = 255; // (2,1) green

    struct Case {
        LONG height;
        // Rows as they lie in the output buffer, not in the picture.
        int redRow, greenRow;
    };
    // Height -2 keeps the red row first; height 2 asks for the bottom row first, so red moves to
    // row 1 and green to row 0.
    for (const Case& c : {Case{-2, 0, 1}, Case{2, 1, 0}}) {
        SCOPED_TRACE(c.height);
        BITMAPINFO info;
        info.bmiHeader.biWidth = 3;
        info.bmiHeader.biHeight = c.height;
        info.bmiHeader.biBitCount = 24;
        // Two rows of 12 bytes: nine for the three pixels and three of padding.
        std::vector<uint8_t> out(24, 0xAA);
        EXPECT_EQ(GetDIBits(dc, section, 0, 2, out.data(), &info, DIB_RGB_COLORS), 2);
        EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);
        // In the bottom-up case red is at 12 + 2 = 14 and green at 0 + 6 + 1 = 7.
        EXPECT_EQ(out[size_t(c.redRow) * 12 + 2], 255);
        EXPECT_EQ(out[size_t(c.greenRow) * 12 + 6 + 1], 255);
        // The first padding byte of row 0; it held 0xAA before the call, so zero shows that
        // padding is written.
        EXPECT_EQ(out[9], 0); // padding
    }
    BITMAPINFO wrong;
    wrong.bmiHeader.biWidth = 4; // not the bitmap's width
    wrong.bmiHeader.biHeight = 2;
    wrong.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> out(32);
    // Zero is the number of rows copied: a width other than the bitmap's is refused, and so is a
    // start at row 5 of a bitmap with two rows.
    EXPECT_EQ(GetDIBits(dc, section, 0, 2, out.data(), &wrong, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, section, 5, 2, out.data(), &source, DIB_RGB_COLORS), 0);
    BITMAPINFO eight = source;
    eight.bmiHeader.biBitCount = 8;
    EXPECT_EQ(CreateDIBSection(dc, &eight, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // A refused format also resets the pointer, which until now held the first section's pixels.
    // That section lives on and is used below.
    EXPECT_EQ(bits, nullptr);

    // A bitmap goes into one memory context at a time.
    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(SelectObject(dc, section), nullptr);
    // Refused while dc still holds the section; a null result means that nothing was selected.
    EXPECT_EQ(SelectObject(other, section), nullptr);
    // A side of zero and a height of 9000 are both refused.
    EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 5, 9000), nullptr);
    EXPECT_TRUE(DeleteDC(dc)); // lets the section go
    // This succeeds because the context that held the section is gone. The second delete finds no
    // such object.
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_FALSE(DeleteObject(section));
    EXPECT_TRUE(DeleteDC(other));
    // dc has been deleted, so even a plain setter reports failure.
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
}

} // namespace
