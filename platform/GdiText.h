// Typefaces for the text calls: Liberation font files, found through fontconfig, rasterised by
// FreeType, monochrome.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiTypes.h"

namespace platform::gdi {

// One character's picture: one byte per pixel (0 or 1), placed relative to the pen on the baseline.
struct Glyph {
    bool loaded = false;
    int advance = 0; // pixels the pen moves; 0 for characters that take no room
    int left = 0;    // first column, from the pen
    int top = 0;     // first row, above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> bits;
};

class Face {
public:
    // Null when the font file is missing or unreadable: the face is named once on standard error
    // and the debugger output.
    static std::unique_ptr<Face> Open(const LOGFONTA& request);
    // The system's own sans-serif face at the request's size, whatever fontconfig offers for it: for
    // text that must show when the game's faces cannot be had (a message box). Null without one.
    static std::unique_ptr<Face> OpenSystemSans(const LOGFONTA& request);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Rows above and below the baseline; the cell height is their sum.
    int Ascent() const { return mAscent; }
    int Descent() const { return mDescent; }
    int Height() const { return mAscent + mDescent; }
    bool Underlined() const { return mUnderline; }
    // Row of the underline, from the top of the cell.
    int UnderlineRow() const { return mUnderlineRow; }

    // The glyph of a code-page-1252 byte; rendered on first use and kept.
    const Glyph& GetGlyph(uint8_t code);
    // Pixels the pen moves over the text.
    int64_t Measure(const char* text, size_t count);
    // Calls ink(x, y) for each inked pixel of the text written with the pen from x on the
    // baseline; the pen's place after the text.
    template <class Ink>
    int64_t WriteText(int64_t x, int64_t baseline, const char* text, size_t count, Ink&& ink)
    {
        for (size_t i = 0; i < count; ++i) {
            const Glyph& glyph = GetGlyph(static_cast<uint8_t>(text[i]));
            for (int row = 0; row < glyph.rows; ++row)
                for (int column = 0; column < glyph.width; ++column)
                    if (glyph.bits[size_t(row) * size_t(glyph.width) + size_t(column)] != 0)
                        ink(x + glyph.left + column, baseline - glyph.top + row);
            x += glyph.advance;
        }
        return x;
    }

    // The Unicode character of a code-page-1252 byte; 0 for the five unassigned codes.
    static uint32_t ToUnicode(uint8_t code);
    // The font file a request resolves to (no folder).
    static std::string FileFor(const LOGFONTA& request);
    // Where that file is: in the folder QUENDRIL_FONT_DIR names when it is set, else the installed
    // face of the family, weight and slant that fontconfig finds; empty when there is none.
    static std::string PathFor(const LOGFONTA& request);

private:
    Face() = default;
    static std::unique_ptr<Face> OpenFile(const std::string& path, const LOGFONTA& request);

    void* mFace = nullptr; // FT_Face, kept opaque so that FreeType stays inside platform/
    int mAscent = 0;
    int mDescent = 0;
    int mUnderlineRow = 0;
    bool mUnderline = false;
    std::array<Glyph, 256> mGlyphs;
};

} // namespace platform::gdi
