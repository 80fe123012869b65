// Font: a system typeface rendered once, glyph by glyph, into small surfaces that are blitted to draw text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/renderer/Surface.h"
#include "core/String.h"
#include "platform/GdiTypes.h"

class Font {
public:
    // Glyphs for the codes 0 to 254; characters without width have none.
    static constexpr int kGlyphCount = 255;
    // Recoloured glyph sets kept at once; the oldest goes when another colour is asked for.
    static constexpr size_t kMaxColourSets = 8;

    explicit Font(const char* faceName);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders the glyphs in the text colour over the background (COLORREF values); with
    // useColorKey the background is transparent. A weight of 600 or more is bold.
    bool Create(int points, COLORREF textColour, COLORREF backgroundColour, bool useColorKey, int weight = 500,
                bool italic = false, bool underline = false);
    bool IsCreated() const { return mCreated != 0; }
    const String& GetFaceName() const { return mFaceName; }
    // Pixels of one line.
    int GetHeight() const { return mHeight; }

    // Text bytes are the typeface's own characters (code page 1252), read unsigned.
    int GetCharWidth(char c) const;
    int GetStringWidth(const char* text) const;
    // Draws at (x, y) of the target; returns the width (0 without a glyph).
    int DrawChar(char c, Surface* target, int x, int y);
    // Returns the total width; 0 for an empty text.
    int DrawString(const char* text, int x, int y, Surface* target);
    // The same in another colour, 0x00RRGGBB.
    int DrawString(const char* text, int x, int y, Surface* target, uint32_t colour);

private:
    using GlyphSet = std::array<std::unique_ptr<Surface>, kGlyphCount>;

    void ReleaseGlyphs();
    // The glyphs in a colour (0x00RRGGBB), made from the created ones on first use; null when
    // they cannot be made.
    const GlyphSet* SetFor(uint32_t colour);
    // Pixel value of ink in the glyph surfaces' format, never equal to the key.
    DWORD InkValue(Surface& surface, uint32_t colour) const;
    int DrawGlyph(const GlyphSet& glyphs, uint8_t code, Surface* target, int x, int y);
    int DrawText(const GlyphSet& glyphs, const char* text, int x, int y, Surface* target);

    String mFaceName;
    uint8_t mCreated = 0;
    COLORREF mTextColour = 0;
    COLORREF mBackgroundColour = 0;
    uint8_t mUseColorKey = 0;
    GlyphSet mGlyphs;
    int mHeight = 0;
    DWORD mKeyValue = 0; // the background's pixel value in the glyph surfaces
    std::vector<std::pair<uint32_t, std::unique_ptr<GlyphSet>>> mColourSets;
};
