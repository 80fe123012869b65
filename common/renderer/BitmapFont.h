// BitmapFont: text drawn from a prepared font bitmap, one glyph per cell in a vertical strip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/renderer/Surface.h"
#include "core/String.h"

class FontManager;

// One caption as a font drew it, kept by the caption's owner: drawn again with one blit while its
// text, font, spacing, colour and bounds stay the same, made again when any of them changes.
class FontCaption {
public:
    FontCaption() = default;
    ~FontCaption();
    FontCaption(const FontCaption&) = delete;
    FontCaption& operator=(const FontCaption&) = delete;

private:
    friend class BitmapFont;

    uint64_t mFont = 0; // the serial of the font that drew it; 0 when nothing is kept
    int32_t mSpacing = 0;
    uint8_t mFixedPitch = 0;
    uint32_t mColour = 0;
    int32_t mMaxWidth = 0;
    int32_t mHeight = 0;
    std::string mText;
    int32_t mWidth = 0;
    std::unique_ptr<Surface> mSurface;
};

// The bitmap's glyph pixels are the marker colour on a black background. Text is put together
// in a line buffer (or a column buffer for vertical text) in the wanted colour, then blitted
// with black as the transparent colour. Fonts shared out of one (Share) use the same copy of the
// bitmap and the same buffers; spacing and pitch are each one's own.
class BitmapFont {
public:
    static constexpr int kMaxGlyphs = 255;
    // The line buffer's width and the column buffer's height: no text is drawn wider or taller.
    static constexpr int kLineWidth = 640;
    static constexpr int kColumnHeight = 480;

    // Copies the bitmap (which may go away afterwards); the manager hears of Release, when given.
    BitmapFont(FontManager* manager, Surface* bitmap);
    ~BitmapFont();
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Another font on this one's glyphs and buffers, for the manager's user (told of Release,
    // when given); null unless this one is ready.
    std::unique_ptr<BitmapFont> Share(FontManager* manager) const;

    // Measures the glyphs of the characters first to last (marker and background are 0x00RRGGBB).
    // A bitmap holding fewer cells gives only the glyphs it holds.
    bool Init(int cellWidth, int cellHeight, int first, int last, uint32_t marker, uint32_t background, int slot,
              int keyed);
    // Gives up the surfaces and tells the manager; the owner deletes the font afterwards.
    void Release();
    // Fills both buffers with the colour (0x00RRGGBB).
    bool SetColor(uint32_t colour);

    // Text bytes are read unsigned and mapped with MapCharacter.
    // The advance with the spacing; 0 outside the font.
    int GetCharWidth(char c) const;
    // The sum of the advances less one spacing.
    int GetStringWidth(const char* text) const;
    // Draws one character into the line buffer at position; returns its advance, or 0 when the
    // character is not in the font or would pass maxWidth or maxHeight (the text ends there).
    int DrawChar(char c, Surface* buffer, int position, int maxWidth, int maxHeight);
    // Draws at (x, y) of the target within maxWidth (at most 640) and maxHeight; returns the width
    // drawn, 0 when nothing could be. The last argument is accepted and ignored.
    int DrawString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target, uint32_t colour,
                   int unused = 0);
    // DrawString through the caller's kept caption: the same pixels, the text put together again
    // only when the caption does not hold it as it is asked for.
    int DrawCaption(FontCaption& caption, const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                    uint32_t colour);
    int GetCellHeight() const { return mCellHeight; }
    // (cell height + 1) for every character.
    int GetVerticalStringHeight(const char* text) const;
    // Characters top to bottom, each in its whole cell, lineGap rows apart, within maxWidth and
    // maxHeight (at most 480); returns the height drawn, 0 when nothing could be.
    int DrawVerticalString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                           uint32_t colour, int lineGap);
    // Code page 1252 onto the font's characters: the accented letters the font holds at their
    // code-page-437 places, the rest of 128 and above a blank.
    static uint8_t MapCharacter(uint8_t c);

    bool IsReady() const { return mReady != 0; }
    int GetSlot() const { return mSlot; }
    int GetGlyphCount() const { return mGlyphCount; }
    int GetWidestGlyph() const { return mWidest; }

    // Pixels between characters (the screen descriptions set it).
    int32_t mCharacterSpacing = 1;
    uint8_t mFixedPitch = 0;

private:
    struct Extent {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // Shared by Share alone; the copy takes a serial of its own.
    BitmapFont(const BitmapFont&) = default;

    // The text in the colour put together at the start of the line buffer, at most maxWidth wide
    // (at most the buffer's width) and height high; its width, 0 when nothing could be.
    int Compose(const char* text, int maxWidth, int height, uint32_t colour);
    // Keeps the first width x height pixels of the line buffer in the caption; false when they
    // cannot be kept (the caption holds nothing then).
    bool Keep(FontCaption& caption, int width, int height);
    // The glyph of a character, or null outside the font.
    const Extent* GlyphOf(char c) const;
    int Advance(const Extent& glyph) const;
    DWORD PixelOf(Surface& surface, uint32_t colour) const;
    // The buffer value of the text colour, never the keyed-out background value.
    DWORD InkValue(Surface& buffer, uint32_t colour) const;
    // Blits the part of the buffer's rectangle that lands on the target.
    bool BlitClipped(Surface& buffer, int width, int height, Surface* target, int x, int y);

    FontManager* mManager = nullptr;
    uint64_t mSerial = 0; // tells the fonts apart for the captions they drew
    int32_t mSlot = -1;
    String mName;
    int32_t mReady = 0;
    uint32_t mMarker = 0xFFFFFF;
    uint32_t mBackground = 0;
    int32_t mKeyed = 1;
    std::shared_ptr<Surface> mCopy;
    std::shared_ptr<Surface> mLineBuffer;
    std::shared_ptr<Surface> mColumnBuffer;
    Extent mExtents[kMaxGlyphs];
    int32_t mGlyphCount = 0;
    int32_t mStripHeight = 0;
    int32_t mCellWidth = 0;
    int32_t mCellHeight = 0;
    int32_t mFirst = 0;
    int32_t mLast = 0;
    int32_t mWidest = 0;
    DWORD mBackgroundValue = 0; // the background's pixel value in the buffers
};
