// FreeType behind the text calls: one face per font, glyphs rendered monochrome and cached.
#include "platform/GdiText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/DebugOutput.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"

namespace platform {

const char* FontFolder()
{
    const char* folder = std::getenv("QUENDRIL_FONT_DIR");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

} // namespace platform

namespace platform::gdi {

namespace {

// The one FreeType library; faces are used from one thread at a time (the callers lock).
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            made = nullptr;
        return made;
    }();
    return library;
}

// Code page 1252 from 0x80 to 0x9F; 0 where the code page assigns nothing.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The faces the game draws with: the file names of QUENDRIL_FONT_DIR and the families fontconfig
// knows them by.
struct Family {
    const char* file;
    const char* name;
};
constexpr Family kSans{"LiberationSans", "Liberation Sans"};
constexpr Family kSerif{"LiberationSerif", "Liberation Serif"};
constexpr Family kMono{"LiberationMono", "Liberation Mono"};

const Family& FamilyFor(const LOGFONTA& request)
{
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, request.lfFaceName, LF_FACESIZE); // the name need not end in a NUL
    if (SameName(name, "Times New Roman"))
        return kSerif;
    if (SameName(name, "Courier New"))
        return kMono;
    return kSans;
}

const char* StyleOf(bool bold, bool italic)
{
    return bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
}

// The installed file of a family's face as fontconfig lists it; empty when fontconfig knows no face
// of that family, weight and slant. Only the fonts themselves are asked: fontconfig's substitution
// rules would offer another family's face for a missing one.
std::string InstalledFace(const Family& family, bool bold, bool italic)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    // Loaded once (reading the configuration and the font caches takes tens of milliseconds) and
    // kept for the life of the process.
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return std::string();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    std::string file;
    if (pattern != nullptr && objects != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.name));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (FcFontSet* fonts = FcFontList(config, pattern, objects)) {
            FcChar8* text = nullptr;
            for (int i = 0; i < fonts->nfont && file.empty(); ++i)
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &text) == FcResultMatch && text != nullptr)
                    file = reinterpret_cast<const char*>(text);
            FcFontSetDestroy(fonts);
        }
    }
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    return file;
}

// The file of the face fontconfig offers for a generic family ("sans-serif"), substitutions
// included; empty when it offers none.
std::string SystemFace(const char* generic)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
    if (pattern == nullptr)
        return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* text = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && text != nullptr)
            file = reinterpret_cast<const char*>(text);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Says once per face, on standard error and the debugger output, that a face the game draws with
// cannot be had, and what to do about it; a file named in `why` is escaped there already.
void SayMissing(const std::string& face, const std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!said.insert(face).second)
            return;
    }
    const std::string line = "Text: the font " + face + " " + why + "\n";
    std::fputs(line.c_str(), stderr);
    OutputDebugStringA(line.c_str());
}

// Font units to pixels, rounded up.
int Pixels(long units, long pixelsPerEm, long unitsPerEm)
{
    if (units <= 0 || unitsPerEm <= 0)
        return 0;
    return int((int64_t(units) * pixelsPerEm + unitsPerEm - 1) / unitsPerEm);
}

} // namespace

uint32_t Face::ToUnicode(uint8_t code)
{
    if (code >= 0x80 && code < 0xA0)
        return kHighControls[code - 0x80];
    return code;
}

std::string Face::FileFor(const LOGFONTA& request)
{
    const bool bold = request.lfWeight >= 600;
    const bool italic = request.lfItalic != 0;
    return std::string(FamilyFor(request).file) + "-" + StyleOf(bold, italic) + ".ttf";
}

std::string Face::PathFor(const LOGFONTA& request)
{
    if (const char* folder = platform::FontFolder())
        return std::string(folder) + "/" + FileFor(request);
    return InstalledFace(FamilyFor(request), request.lfWeight >= 600, request.lfItalic != 0);
}

std::unique_ptr<Face> Face::Open(const LOGFONTA& request)
{
    if (Library() == nullptr) {
        OutputDebugStringA("Text: FreeType did not start\n");
        return nullptr;
    }
    const bool bold = request.lfWeight >= 600;
    const bool italic = request.lfItalic != 0;
    const std::string faceName = std::string(FamilyFor(request).name) + " " + StyleOf(bold, italic);
    const std::string path = PathFor(request);
    if (path.empty()) {
        SayMissing(faceName, "is not installed (Debian package fonts-liberation); QUENDRIL_FONT_DIR may name a "
                             "folder that holds " +
                                 FileFor(request));
        return nullptr;
    }
    std::unique_ptr<Face> made = OpenFile(path, request);
    if (made == nullptr)
        SayMissing(faceName, "cannot be read from " + platform::Escaped(path));
    return made;
}

std::unique_ptr<Face> Face::OpenSystemSans(const LOGFONTA& request)
{
    if (Library() == nullptr)
        return nullptr;
    const std::string path = SystemFace("sans-serif");
    return path.empty() ? nullptr : OpenFile(path, request);
}

std::unique_ptr<Face> Face::OpenFile(const std::string& path, const LOGFONTA& request)
{
    // Read as every file of the game is: a pipe or device in its place must not stall the start.
    const int fd = platform::OpenReadDescriptor(path.c_str());
    FT_Face face = nullptr;
    const bool opened = fd >= 0 && FT_New_Face(Library(), platform::DescriptorPath(fd).c_str(), 0, &face) == 0;
    if (fd >= 0)
        close(fd);
    if (!opened || face == nullptr)
        return nullptr;
    std::unique_ptr<Face> made(new Face);
    made->mFace = face;
    const long unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    long ascender = face->ascender, descender = -face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->usWinAscent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
    }
    long pixelsPerEm = 16; // no height asked: a 12-point font
    if (request.lfHeight < 0)
        pixelsPerEm = -int64_t(request.lfHeight);
    else if (request.lfHeight > 0 && ascender + descender > 0)
        pixelsPerEm =
            long((int64_t(request.lfHeight) * unitsPerEm + (ascender + descender) / 2) / (ascender + descender));
    pixelsPerEm = std::clamp<long>(pixelsPerEm, 1, 1024);
    // A cell height is a limit: the rounded-up ascent and descent must fit in it.
    if (request.lfHeight > 0)
        while (pixelsPerEm > 1 &&
               Pixels(ascender, pixelsPerEm, unitsPerEm) + Pixels(descender, pixelsPerEm, unitsPerEm) >
                   request.lfHeight)
            --pixelsPerEm;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelsPerEm)) != 0) {
        OutputDebugStringA(("Text: the font " + platform::Escaped(path) + " has no such size\n").c_str());
        return nullptr;
    }
    made->mAscent = std::max(1, Pixels(ascender, pixelsPerEm, unitsPerEm));
    made->mDescent = Pixels(descender, pixelsPerEm, unitsPerEm);
    made->mUnderline = request.lfUnderline != 0;
    const int below = std::max(1, Pixels(-long(face->underline_position), pixelsPerEm, unitsPerEm));
    made->mUnderlineRow = std::min(made->mAscent + below, made->Height() - 1);
    return made;
}

Face::~Face()
{
    if (mFace != nullptr)
        FT_Done_Face(static_cast<FT_Face>(mFace));
}

int64_t Face::Measure(const char* text, size_t count)
{
    int64_t width = 0;
    for (size_t i = 0; i < count; ++i)
        width += GetGlyph(static_cast<uint8_t>(text[i])).advance;
    return width;
}

const Glyph& Face::GetGlyph(uint8_t code)
{
    Glyph& glyph = mGlyphs[code];
    if (glyph.loaded)
        return glyph;
    glyph.loaded = true;
    auto* face = static_cast<FT_Face>(mFace);
    const uint32_t character = code < 32 ? 0 : ToUnicode(code);
    const FT_UInt index = character != 0 ? FT_Get_Char_Index(face, character) : 0;
    if (index == 0)
        return glyph; // takes no room
    // Monochrome: keyed glyphs must have no blended edges.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return glyph;
    const FT_GlyphSlot slot = face->glyph;
    glyph.advance = int((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr || bitmap.pitch < 0)
        return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.bits.assign(size_t(glyph.width) * size_t(glyph.rows), 0);
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x)
            glyph.bits[size_t(y) * size_t(glyph.width) + size_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return glyph;
}

} // namespace platform::gdi
