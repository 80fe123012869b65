// Font bitmaps drawn with FreeType.
#include "tools/FontBitmapWriter.h"

#include <algorithm>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fontwriter {

namespace {

// The letters at code-page-437 positions 128 to 168.
constexpr char32_t kHighLetters[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x00A1, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF};
// LetterOf indexes this table without a bounds check, so the assert ties its 41 entries to codes
// 128 to 168. Raising kLastCharacter needs as many new letters here.
static_assert(sizeof(kHighLetters) / sizeof(kHighLetters[0]) == kLastCharacter - 128 + 1);

// A stray colour: counted for the extent, then cleared by the font reader; it survives every
// display pixel format (no channel rounds to zero).
constexpr int kStrayLevel = 24;

// The code must not exceed kLastCharacter. Code 130, for example, takes entry 2, the letter
// 0x00E9.
char32_t LetterOf(int code)
{
    return code < 128 ? char32_t(code) : kHighLetters[code - 128];
}

// Releases whatever was opened on each way out of DrawStrip. The face goes first, because closing
// the library also destroys the faces that belong to it.
struct Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

} // namespace

const std::vector<FontBitmap>& FontTable()
{
    static const std::vector<FontBitmap> kTable = {
        {"default.bmp", 11, 11, "LiberationSans-Regular.ttf"},
        {"ocrb10.bmp", 11, 11, "LiberationMono-Regular.ttf"},
        {"ocrb12.bmp", 12, 13, "LiberationMono-Regular.ttf"},
        {"ocrb16.bmp", 14, 17, "LiberationMono-Regular.ttf"},
        {"ocrb18.bmp", 18, 19, "LiberationMono-Regular.ttf"},
        {"ocra16.bmp", 17, 17, "LiberationMono-Bold.ttf"},
        {"ocra18.bmp", 16, 19, "LiberationMono-Bold.ttf"},
        {"impact12.bmp", 12, 13, "LiberationSansNarrow-Bold.ttf"},
        {"impact14.bmp", 14, 15, "LiberationSansNarrow-Bold.ttf"},
        {"impact16.bmp", 16, 17, "LiberationSansNarrow-Bold.ttf"},
        {"impact18.bmp", 20, 19, "LiberationSansNarrow-Bold.ttf"},
        {"impact24.bmp", 23, 25, "LiberationSansNarrow-Bold.ttf"},
    };
    return kTable;
}

std::string FindFaceFolder()
{
    static const char* const kFolders[] = {"/usr/share/fonts/truetype/liberation",
                                           "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/liberation"};
    std::error_code error;
    for (const char* folder : kFolders) {
        // Only the regular sans face is looked for; the other faces of FontTable are taken to lie
        // beside it. The error_code overload makes an unreadable folder count as a miss instead of
        // throwing.
        if (std::filesystem::exists(std::filesystem::path(folder) / "LiberationSans-Regular.ttf", error))
            return folder;
    }
    return {};
}

bool DrawStrip(const std::string& facePath, int cellWidth, int cellHeight, imagewriter::Picture& strip,
               std::string& error)
{
    if (cellWidth < 4 || cellHeight < 4 || cellWidth > 64 || cellHeight > 64) {
        error = "cell size out of range";
        return false;
    }
    Library ft;
    // The face is opened only after the library has started. Index 0 picks the first face in the
    // file.
    if (FT_Init_FreeType(&ft.library) != 0 || FT_New_Face(ft.library, facePath.c_str(), 0, &ft.face) != 0) {
        error = "cannot open face " + facePath;
        return false;
    }
    // 137 glyphs, so cells 11 pixels high give a strip of 1507 rows.
    const int glyphs = kLastCharacter - kFirstCharacter + 1;
    strip = imagewriter::Picture(cellWidth, cellHeight * glyphs);
    // The largest size whose ascent and descent fit the cell and whose widest letter fits its width.
    int pixels = cellHeight;
    // Size 4 ends the loop untested and is used even if it does not fit; the bounds checks below
    // then clip the glyphs.
    for (; pixels > 4; --pixels) {
        if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels)) != 0)
            continue;
        // FreeType measures in 1/64 pixel. The descender is negative, so shifting before negating
        // rounds the descent up: -208 becomes -4, a descent of 4.
        const int ascent = int(ft.face->size->metrics.ascender >> 6);
        const int descent = int(-(ft.face->size->metrics.descender >> 6));
        if (FT_Load_Char(ft.face, 'W', FT_LOAD_DEFAULT) != 0)
            continue;
        const int widest = int(ft.face->glyph->advance.x >> 6);
        if (ascent + descent <= cellHeight && widest <= cellWidth)
            break;
    }
    // Set again because the loop may end at a size it never applied.
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels)) != 0) {
        error = "cannot size face " + facePath;
        return false;
    }
    const int baseline = int(ft.face->size->metrics.ascender >> 6);
    for (int g = 0; g < glyphs; ++g) {
        const int top = g * cellHeight;
        // A character that fails to load leaves its cell black, without the dark end pixels, and
        // the strip still succeeds.
        if (FT_Load_Char(ft.face, FT_ULong(LetterOf(kFirstCharacter + g)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        // Keeps the right-hand pixel inside the cell. An advance of 0 becomes 1, and both end
        // pixels then share column 0.
        const int advance = std::clamp(int(slot->advance.x >> 6), 1, cellWidth);
        strip.Set(0, top + cellHeight - 1, kStrayLevel, kStrayLevel, kStrayLevel);
        strip.Set(advance - 1, top + cellHeight - 1, kStrayLevel, kStrayLevel, kStrayLevel);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
            continue;
        // A glyph reaching left of its origin is moved right to column 0 rather than cut.
        const int left = std::max(0, int(slot->bitmap_left));
        for (int row = 0; row < int(bitmap.rows); ++row) {
            // bitmap_top counts upwards from the baseline: with baseline 9 and bitmap_top 7 the
            // first row lands on y 2. Rows outside the cell are dropped, or they would spill into
            // the neighbouring glyph.
            const int y = baseline - slot->bitmap_top + row;
            if (y < 0 || y >= cellHeight)
                continue;
            const unsigned char* bits = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            for (int column = 0; column < int(bitmap.width); ++column) {
                const int x = left + column;
                if (x >= cellWidth)
                    break;
                // Eight pixels a byte, leftmost in the top bit: column 10 is mask 0x20 of byte 1.
                if ((bits[column >> 3] & (0x80 >> (column & 7))) != 0)
                    strip.Set(x, top + y, 128, 0, 255);
            }
        }
    }
    return true;
}

} // namespace fontwriter
