/*
 * Draws text by cutting glyph cells out of a bitmap strip, joining them in an off-screen buffer
 * and blitting that buffer to the target. Init has to succeed before anything is drawn: it
 * measures the glyphs, creates the buffers and sets the colour keys. Each drawing then works in
 * two steps: the buffer is filled with the text colour and glyph cells are stamped over it,
 * leaving the colour only in the letter shapes. Fonts made by Share hold the same buffers, so
 * composed text lasts only until the next drawing by one of them, unless a caption keeps its own
 * copy.
 */
#include "common/renderer/BitmapFont.h"

#include <algorithm>
#include <cstring>

#include "common/renderer/FontManager.h"
#include "core/DebugLog.h"

namespace {

constexpr DWORD kBufferCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;

// Counts from 1, so the 0 in an empty caption matches no font.
uint64_t NextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

// Keep copies rows as raw bytes, so an equal bit count is not enough: 555 and 565 pixels both take
// 16 bits but differ in their green mask.
bool SameFormat(const Surface& a, const Surface& b)
{
    const DDPIXELFORMAT& x = a.GetDescription().ddpfPixelFormat;
    const DDPIXELFORMAT& y = b.GetDescription().ddpfPixelFormat;
    return x.dwFlags == y.dwFlags && x.dwRGBBitCount == y.dwRGBBitCount && x.dwRBitMask == y.dwRBitMask &&
           x.dwGBitMask == y.dwGBitMask && x.dwBBitMask == y.dwBBitMask && x.dwRGBAlphaBitMask == y.dwRGBAlphaBitMask;
}

// Code page 1252 from 128 up: the font's code-page-437 place of each letter it holds, else 0.
uint8_t HighCharacter(uint8_t c)
{
    struct Pair {
        uint8_t from, to;
    };
    // The last two pairs lead to plain ASCII instead: sharp s is drawn as one 's' and the oe
    // ligature as one 'o'.
    static constexpr Pair kPairs[] = {
        {0xC7, 128}, {0xFC, 129}, {0xE9, 130}, {0xE2, 131}, {0xE4, 132}, {0xE0, 133}, {0xE5, 134}, {0xE7, 135},
        {0xEA, 136}, {0xEB, 137}, {0xE8, 138}, {0xEF, 139}, {0xEE, 140}, {0xEC, 141}, {0xC4, 142}, {0xC5, 143},
        {0xC9, 144}, {0xE6, 145}, {0xC6, 146}, {0xF4, 147}, {0xF6, 148}, {0xF2, 149}, {0xFB, 150}, {0xF9, 151},
        {0xFF, 152}, {0xD6, 153}, {0xDC, 154}, {0xA2, 155}, {0xA3, 156}, {0xA5, 157}, {0xA1, 158}, {0x83, 159},
        {0xE1, 160}, {0xED, 161}, {0xF3, 162}, {0xFA, 163}, {0xF1, 164}, {0xD1, 165}, {0xAA, 166}, {0xBA, 167},
        {0xBF, 168}, {0xDF, 's'}, {0x9C, 'o'},
    };
    for (const Pair& pair : kPairs)
        if (pair.from == c)
            return pair.to;
    return 0;
}

} // namespace

FontCaption::~FontCaption() = default;

BitmapFont::BitmapFont(FontManager* manager, Surface* bitmap) : mManager(manager), mSerial(NextSerial())
{
    if (bitmap == nullptr || !bitmap->IsLoaded() || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    mName = bitmap->GetFileName();
    auto copy = std::make_unique<Surface>(bitmap->GetDevice());
    // The copy is taken over only when both the creation and the blit worked. Otherwise mCopy
    // stays null, which is how Init learns that the bitmap was unusable.
    if (copy->Create(bitmap->GetWidth(), bitmap->GetHeight(), kBufferCaps) && bitmap->BlitFastClip(copy.get(), 0, 0))
        mCopy = std::move(copy);
}

BitmapFont::~BitmapFont() = default;

std::unique_ptr<BitmapFont> BitmapFont::Share(FontManager* manager) const
{
    if (mReady == 0)
        return nullptr;
    // Copies the measurements and the shared pointers, not the pixels. The slot number comes along
    // too, so Release on the new font reports that same number to the manager given here.
    std::unique_ptr<BitmapFont> font(new BitmapFont(*this));
    font->mManager = manager;
    font->mSerial = NextSerial();
    return font;
}

uint8_t BitmapFont::MapCharacter(uint8_t c)
{
    if (c < 128)
        return c;
    const uint8_t mapped = HighCharacter(c);
    return mapped != 0 ? mapped : uint8_t(' ');
}

DWORD BitmapFont::PixelOf(Surface& surface, uint32_t colour) const
{
    return surface.ColorToValue(int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255, 255);
}

bool BitmapFont::Init(int cellWidth, int cellHeight, int first, int last, uint32_t marker, uint32_t background,
                      int slot, int keyed)
{
    // Cleared first, so that each early return below leaves the font unready and the drawing
    // methods return 0.
    mReady = 0;
    mSlot = slot;
    mKeyed = keyed;
    // A cell must fit the buffers made below, which are kLineWidth wide and kColumnHeight high.
    if (mCopy == nullptr || cellWidth <= 0 || cellHeight <= 0 || cellWidth > kLineWidth || cellHeight > kColumnHeight ||
        first < 0 || first > 255 || last < first) {
        gDebugLog << "BitmapFont::Init() refused the font " << LogEscapedPath(mName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    mCellWidth = cellWidth;
    mCellHeight = cellHeight;
    mFirst = first;
    mLast = std::min(last, 255);
    mMarker = marker & 0xFFFFFF;
    mBackground = background & 0xFFFFFF;
    // Only the cells the bitmap really holds, and only its columns.
    mGlyphCount = std::min({mLast - mFirst + 1, kMaxGlyphs, mCopy->GetHeight() / cellHeight});
    if (mGlyphCount <= 0) {
        gDebugLog << "BitmapFont::Init() found no whole cell in " << LogEscapedPath(mName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    mStripHeight = mGlyphCount * cellHeight;
    const int columns = std::min(cellWidth, mCopy->GetWidth());
    const DWORD markerValue = PixelOf(*mCopy, mMarker);
    const DWORD backgroundValue = PixelOf(*mCopy, mBackground);
    auto* base = static_cast<uint8_t*>(mCopy->Lock());
    if (base == nullptr)
        return false;
    const int bytes = mCopy->GetBytesPerPixel();
    mWidest = 0;
    // Clears the whole table, so a repeated Init with fewer glyphs keeps no old extents.
    for (int g = 0; g < kMaxGlyphs; ++g)
        mExtents[g] = Extent{};
    for (int g = 0; g < mGlyphCount; ++g) {
        Extent& extent = mExtents[g];
        extent.top = g * cellHeight;
        extent.bottom = extent.top + cellHeight;
        bool any = false;
        // Going column by column makes the first hit the leftmost column and the last hit the
        // rightmost. The right edge is exclusive: marks in columns 2 to 5 give left 2, right 6 and
        // width 4. A cell without marks keeps 0 and 0, so its width is 0.
        for (int x = 0; x < columns; ++x)
            for (int y = extent.top; y < extent.bottom; ++y) {
                uint8_t* at = base + std::ptrdiff_t(y) * mCopy->GetPitch() + std::ptrdiff_t(x) * bytes;
                const DWORD value = Surface::ReadPixelValue(at, bytes);
                if (value == backgroundValue)
                    continue;
                if (!any)
                    extent.left = x;
                any = true;
                // Stray colours count towards the extent before they are erased. A cell with stray
                // pixels only in columns 0 and 3 becomes a blank glyph 4 wide.
                extent.right = x + 1;
                if (value != markerValue) // stray colours are not part of the glyph
                    Surface::WritePixelValue(at, bytes, backgroundValue);
            }
        mWidest = std::max(mWidest, extent.right - extent.left);
    }
    mCopy->Unlock();
    if (keyed != 0 && !mCopy->SetTransparentValue(markerValue))
        return false;
    auto line = std::make_unique<Surface>(mCopy->GetDevice());
    auto column = std::make_unique<Surface>(mCopy->GetDevice());
    if (!line->Create(kLineWidth, cellHeight, kBufferCaps) || !column->Create(cellWidth, kColumnHeight, kBufferCaps))
        return false;
    // The buffers are replaced only once both new ones exist.
    mLineBuffer = std::move(line);
    mColumnBuffer = std::move(column);
    mBackgroundValue = PixelOf(*mLineBuffer, mBackground);
    if (!SetColor(mMarker))
        return false;
    if (keyed != 0 &&
        (!mLineBuffer->SetTransparentValue(mBackgroundValue) || !mColumnBuffer->SetTransparentValue(mBackgroundValue)))
        return false;
    mReady = 1;
    return true;
}

void BitmapFont::Release()
{
    mReady = 0;
    // Drops only this font's hold on the surfaces; fonts shared from it or with it keep them
    // alive.
    mCopy.reset();
    mLineBuffer.reset();
    mColumnBuffer.reset();
    // The slot is reported before it is reset to -1, so a second Release tells the manager
    // nothing.
    if (mManager != nullptr && mSlot >= 0)
        mManager->Release(mSlot);
    mSlot = -1;
}

// With keying on and a background value of 0, black text gets the value 1 and stays visible.
DWORD BitmapFont::InkValue(Surface& buffer, uint32_t colour) const
{
    const DWORD value = PixelOf(buffer, colour & 0xFFFFFF);
    // Text in the background's colour would be keyed away: the nearest other value shows it.
    return mKeyed != 0 && value == mBackgroundValue ? value ^ 1u : value;
}

bool BitmapFont::SetColor(uint32_t colour)
{
    if (mLineBuffer == nullptr || mColumnBuffer == nullptr)
        return false;
    const DWORD value = InkValue(*mLineBuffer, colour);
    // Both fills are tried even when the first one fails.
    const bool line = mLineBuffer->Fill(nullptr, value);
    const bool column = mColumnBuffer->Fill(nullptr, value);
    return line && column;
}

const BitmapFont::Extent* BitmapFont::GlyphOf(char c) const
{
    // The cast matters where char is signed: byte 0xE9 would be negative, but read as 233 it maps
    // to 130, which is index 98 in a font starting at 32.
    const int code = MapCharacter(static_cast<uint8_t>(c));
    if (code < mFirst || code > mLast || code - mFirst >= mGlyphCount)
        return nullptr;
    return &mExtents[code - mFirst];
}

int BitmapFont::Advance(const Extent& glyph) const
{
    // A glyph 5 wide with spacing 1 advances 6; with fixed pitch and a widest glyph of 9, it
    // advances 10.
    return (mFixedPitch != 0 ? mWidest : glyph.right - glyph.left) + mCharacterSpacing;
}

int BitmapFont::GetCharWidth(char c) const
{
    const Extent* glyph = GlyphOf(c);
    return glyph != nullptr ? Advance(*glyph) : 0;
}

int BitmapFont::GetStringWidth(const char* text) const
{
    int64_t sum = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at)
        sum += GetCharWidth(*at);
    // Widths 5 and 4 with spacing 1 add up to 6 + 5, less the last spacing: 10. Characters outside
    // the font add nothing here, whereas drawing stops at them.
    return sum > 0 ? int(std::min<int64_t>(sum - mCharacterSpacing, INT32_MAX)) : 0;
}

int BitmapFont::DrawChar(char c, Surface* buffer, int position, int maxWidth, int maxHeight)
{
    const Extent* glyph = GlyphOf(c);
    if (glyph == nullptr || buffer == nullptr || mCopy == nullptr)
        return 0;
    const int width = glyph->right - glyph->left;
    // Only the glyph itself has to fit, not the spacing after it: at position 16 with maxWidth 20,
    // a glyph 4 wide is still drawn.
    if (position < 0 || int64_t(position) + width > maxWidth || position + width > buffer->GetWidth() || maxHeight <= 0)
        return 0;
    if (width > 0) {
        // Marker pixels let the buffer's colour through; the black around them is copied.
        RECT from{glyph->left, glyph->top, glyph->right, glyph->bottom};
        if (!mCopy->BlitFastClip(buffer, position, 0, &from))
            return 0;
    }
    const int advance = Advance(*glyph);
    // The buffer was filled with ink, so an untouched gap would show as a solid bar. At position
    // 10, a glyph 4 wide that advances 10 has columns 14 to 19 set to the background.
    RECT gap{position + width, 0, std::min(position + advance, buffer->GetWidth()), buffer->GetHeight()};
    if (gap.left < gap.right)
        buffer->Fill(&gap, mBackgroundValue);
    return advance;
}

// Trims both rectangles by the same amount, so nothing is scaled: width 10 at x = -3 draws source
// columns 3 to 9 at target column 0. Text wholly off the target counts as success, so callers
// still return its full width.
bool BitmapFont::BlitClipped(Surface& buffer, int width, int height, Surface* target, int x, int y)
{
    RECT to{x, y, x + width, y + height};
    RECT from{0, 0, width, height};
    if (to.left < 0)
        from.left -= to.left, to.left = 0;
    if (to.top < 0)
        from.top -= to.top, to.top = 0;
    if (to.right > target->GetWidth())
        from.right -= to.right - target->GetWidth(), to.right = target->GetWidth();
    if (to.bottom > target->GetHeight())
        from.bottom -= to.bottom - target->GetHeight(), to.bottom = target->GetHeight();
    if (from.left >= from.right || from.top >= from.bottom)
        return true; // nothing of it lands on the target
    return buffer.BlitFromRectToRect(target, &to, &from, false);
}

int BitmapFont::Compose(const char* text, int maxWidth, int height, uint32_t colour)
{
    // The ink goes under the part of the line that the string can cover, not the whole buffer.
    RECT ink{0, 0, std::min(maxWidth, mLineBuffer->GetWidth()), std::min(height, mLineBuffer->GetHeight())};
    // The ink must be laid before the glyphs, because their marker pixels are skipped and show
    // whatever is already there.
    if (!mLineBuffer->Fill(&ink, InkValue(*mLineBuffer, colour)))
        return 0;
    int position = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        const int advance = DrawChar(*at, mLineBuffer.get(), position, maxWidth, height);
        // The first character that is missing or does not fit ends the text; what came before it
        // is kept.
        if (advance == 0)
            break;
        position += advance;
    }
    // Takes off the spacing after the last glyph. Ink beyond this width is still in the buffer, so
    // callers must blit no more than the width returned.
    return std::max(0, std::min(position - mCharacterSpacing, maxWidth));
}

int BitmapFont::DrawString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                           uint32_t colour, int)
{
    if (text == nullptr || text[0] == '\0' || mReady == 0 || target == nullptr)
        return 0;
    maxWidth = std::min(maxWidth, kLineWidth);
    const int height = std::min(maxHeight, mCellHeight);
    if (maxWidth <= 0 || height <= 0 || mLineBuffer == nullptr)
        return 0;
    const int width = Compose(text, maxWidth, height, colour);
    if (width <= 0)
        return 0;
    // The width returned is that of the composed text, not of the part left after clipping to the
    // target.
    return BlitClipped(*mLineBuffer, width, height, target, x, y) ? width : 0;
}

bool BitmapFont::Keep(FontCaption& caption, int width, int height)
{
    // Marks the caption empty before its surface is touched, so a failure below cannot pass off
    // old pixels as current.
    caption.mFont = 0;
    Surface& line = *mLineBuffer;
    std::unique_ptr<Surface>& kept = caption.mSurface;
    // A surface that is large enough is used again, so it may be larger than the caption; the
    // caption's own width and height say how much of it is valid.
    if (kept == nullptr || kept->GetDevice() != line.GetDevice() || kept->GetWidth() < width ||
        kept->GetHeight() < height || !SameFormat(*kept, line)) {
        auto made = std::make_unique<Surface>(line.GetDevice());
        if (!made->Create(width, height, kBufferCaps) || !SameFormat(*made, line)) {
            kept.reset();
            return false;
        }
        kept = std::move(made);
    }
    auto* from = static_cast<const uint8_t*>(line.Lock());
    if (from == nullptr)
        return false;
    auto* to = static_cast<uint8_t*>(kept->Lock());
    if (to == nullptr) {
        line.Unlock();
        return false;
    }
    const size_t bytes = size_t(width) * size_t(line.GetBytesPerPixel());
    // Copies row by row because the two surfaces may have different pitches.
    for (int row = 0; row < height; ++row)
        std::memcpy(to + std::ptrdiff_t(row) * kept->GetPitch(), from + std::ptrdiff_t(row) * line.GetPitch(), bytes);
    kept->Unlock();
    line.Unlock();
    return !line.IsColorKeyed() || kept->SetTransparentValue(mBackgroundValue);
}

int BitmapFont::DrawCaption(FontCaption& caption, const char* text, int x, int y, int maxWidth, int maxHeight,
                            Surface* target, uint32_t colour)
{
    if (text == nullptr || text[0] == '\0' || mReady == 0 || target == nullptr)
        return 0;
    maxWidth = std::min(maxWidth, kLineWidth);
    const int height = std::min(maxHeight, mCellHeight);
    if (maxWidth <= 0 || height <= 0 || mLineBuffer == nullptr)
        return 0;
    // Compares everything that shapes the pixels, after the limits have been clamped. The position
    // is left out, so a caption that only moves is not composed again.
    const bool held = caption.mFont == mSerial && caption.mSpacing == mCharacterSpacing &&
                      caption.mFixedPitch == mFixedPitch && caption.mColour == colour &&
                      caption.mMaxWidth == maxWidth && caption.mHeight == height && caption.mSurface != nullptr &&
                      caption.mText == text;
    if (!held) {
        const int width = Compose(text, maxWidth, height, colour);
        if (width <= 0)
            return 0;
        // When the text cannot be kept, it is still drawn straight from the line buffer, and the
        // next call composes it again.
        if (!Keep(caption, width, height))
            return BlitClipped(*mLineBuffer, width, height, target, x, y) ? width : 0;
        caption.mFont = mSerial;
        caption.mSpacing = mCharacterSpacing;
        caption.mFixedPitch = mFixedPitch;
        caption.mColour = colour;
        caption.mMaxWidth = maxWidth;
        caption.mHeight = height;
        caption.mText = text;
        caption.mWidth = width;
    }
    return BlitClipped(*caption.mSurface, caption.mWidth, height, target, x, y) ? caption.mWidth : 0;
}

int BitmapFont::GetVerticalStringHeight(const char* text) const
{
    const size_t count = text != nullptr ? std::strlen(text) : 0;
    // Three characters with cell height 10 give 33, which is what DrawVerticalString returns for a
    // lineGap of 1 when all of them are drawn.
    return int(std::min<int64_t>(int64_t(count) * (mCellHeight + 1), INT32_MAX));
}

int BitmapFont::DrawVerticalString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                                   uint32_t colour, int lineGap)
{
    if (text == nullptr || text[0] == '\0' || mReady == 0 || target == nullptr || lineGap < 0)
        return 0;
    maxHeight = std::min(maxHeight, kColumnHeight);
    // Cells are copied from column 0, so the width may not pass the bitmap's own.
    const int width = std::min({maxWidth, mCellWidth, mCopy->GetWidth()});
    if (width <= 0 || maxHeight <= 0 || !SetColor(colour))
        return 0;
    // Black between the cells, so that the gaps stay transparent.
    if (!mColumnBuffer->Fill(nullptr, mBackgroundValue))
        return 0;
    const DWORD ink = InkValue(*mColumnBuffer, colour);
    int row = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        const Extent* glyph = GlyphOf(*at);
        // Only whole cells are drawn. With cell height 16, lineGap 2 and maxHeight 40, cells start
        // at rows 0 and 18; a third at 36 would end at 52, so the text stops there.
        if (glyph == nullptr || row + mCellHeight > maxHeight)
            break;
        // Ink goes only under the cell about to be stamped, which leaves the gaps in the
        // background value.
        RECT cell{0, row, width, row + mCellHeight};
        RECT from{0, glyph->top, width, glyph->bottom};
        if (!mColumnBuffer->Fill(&cell, ink) || !mCopy->BlitFastClip(mColumnBuffer.get(), 0, row, &from))
            return 0;
        row += mCellHeight + lineGap;
    }
    // The row already includes the gap after the last cell, so the height returned does too, up to
    // maxHeight.
    const int height = std::min(row, maxHeight);
    if (height <= 0)
        return 0;
    return BlitClipped(*mColumnBuffer, width, height, target, x, y) ? height : 0;
}
