/*
 * Renders the characters of a typeface through GDI into one small surface apiece and draws text by
 * blitting them side by side. Create reduces the pixels of a glyph to two values, the key for
 * background and the ink for the rest. Recolouring relies on this: SetFor copies the glyphs, keeps
 * the key pixels and gives the others a new ink. Both DrawString forms pass through DrawText to
 * DrawGlyph, which clips and blits. Until Create has succeeded the glyph slots are empty, so text
 * has no width and nothing is drawn.
 */
#include "common/renderer/Font.h"

#include <algorithm>
#include <cstring>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"

namespace {

// Locks a surface for the life of the object.
class Locked {
public:
    explicit Locked(Surface& surface) : mSurface(surface), mBase(static_cast<uint8_t*>(surface.Lock())) {}
    ~Locked()
    {
        // Only a lock that succeeded is given back.
        if (mBase != nullptr)
            mSurface.Unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool Ok() const { return mBase != nullptr; }
    // Steps by the surface's own pitch, which may be more than width times pixel size. Valid only
    // when Ok is true.
    uint8_t* Row(int y) const { return mBase + std::ptrdiff_t(y) * mSurface.GetPitch(); }

private:
    Surface& mSurface;
    uint8_t* mBase;
};

} // namespace

Font::Font(const char* faceName) : mFaceName(faceName != nullptr ? faceName : "") {}

Font::~Font() = default;

// The recoloured sets are copies of these glyphs and share their key value, so they go at the same
// time.
void Font::ReleaseGlyphs()
{
    for (auto& glyph : mGlyphs)
        glyph.reset();
    mColourSets.clear();
    mCreated = 0;
    mHeight = 0;
}

// Takes 0x00RRGGBB, not a COLORREF. The key value must be set before the call: if key and ink both
// come out as 0x1F, the ink becomes 0x1E.
DWORD Font::InkValue(Surface& surface, uint32_t colour) const
{
    const DWORD value = surface.ColorToValue(int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255, 255);
    // Ink that came out as the key would vanish: the nearest other value keeps it visible.
    return value == mKeyValue ? value ^ 1u : value;
}

bool Font::Create(int points, COLORREF textColour, COLORREF backgroundColour, bool useColorKey, int weight, bool italic,
                  bool underline)
{
    // The old glyphs go first, so a call that fails leaves the font empty rather than with its
    // former look.
    ReleaseGlyphs();
    mTextColour = textColour;
    mBackgroundColour = backgroundColour;
    mUseColorKey = useColorKey ? 1 : 0;
    Surface back;
    HDC dc = gRenderer.GetBackBufferSurface(back) ? back.CreateCompatibleDC() : nullptr;
    if (dc == nullptr) {
        gDebugLog << "Font::Create() has no drawing context for " << mFaceName << '\n';
        gDebugLog.Flush();
        return false;
    }
    SetBkColor(dc, backgroundColour);
    SetTextColor(dc, textColour);
    // Opaque mode fills the character's cell with the background colour, which is what the pixel
    // test below compares against.
    SetBkMode(dc, OPAQUE);
    LOGFONTA request;
    // A negative height asks GDI for the character height without internal leading. 12 points at
    // 96 dots per inch give 12 * 96 / 72 = 16, passed as -16.
    request.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    request.lfWeight = weight;
    request.lfItalic = italic ? 1 : 0;
    request.lfUnderline = underline ? 1 : 0;
    if (mFaceName.GetText() != nullptr)
        std::strncpy(request.lfFaceName, mFaceName.GetText(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&request);
    if (font == nullptr) {
        gDebugLog << "Font::Create() could not make the font " << mFaceName << " at " << points << " points" << '\n';
        gDebugLog.Flush();
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    const COLORREF background = backgroundColour & 0xFFFFFF;
    // A COLORREF keeps red in the low byte, so red and blue change places: 0x000000FF becomes
    // 0x00FF0000.
    const uint32_t ink = ((textColour & 0xFF) << 16) | (textColour & 0xFF00) | ((textColour >> 16) & 0xFF);
    bool keyKnown = false;
    DWORD inkValue = 0;
    bool ok = true;
    std::vector<uint8_t> rows;
    for (int code = 0; code < kGlyphCount && ok; ++code) {
        const char c = char(code);
        RECT rect{0, 0, 0, 0};
        // This call only measures; the rectangle it fills sizes the bitmap and the surface.
        DrawTextA(dc, &c, 1, &rect, DT_CALCRECT | DT_SINGLELINE);
        const int width = rect.right, height = rect.bottom;
        // The slot stays null, which the width and drawing methods treat as zero width.
        if (width <= 0 || height <= 0)
            continue;
        mHeight = height;
        // The width is rounded up to a multiple of 4 so that 24-bit rows end on the 4-byte
        // boundary a DIB needs: 5 pixels become 8, or 24 bytes. The extra columns are not copied
        // to the glyph.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, (width + 3) & ~3, height);
        if (bitmap == nullptr) {
            ok = false;
            break;
        }
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        DrawTextA(dc, &c, 1, &rect, DT_SINGLELINE);
        BITMAPINFO info;
        info.bmiHeader.biWidth = (width + 3) & ~3;
        // A negative height asks for rows from the top down, matching the order in which the
        // surface is written.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        const size_t pitch = size_t(info.bmiHeader.biWidth) * 3; // a multiple of 4 already
        rows.assign(pitch * size_t(height), 0);
        // The result is tested only after the bitmap has been deselected and deleted, so a failure
        // here does not leak it.
        ok = GetDIBits(dc, bitmap, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS) == height;
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        auto glyph = std::make_unique<Surface>(back.GetDevice());
        if (!ok || !glyph->Create(width, height)) {
            ok = false;
            break;
        }
        // The values depend on the surface format, so they wait for the first glyph surface and
        // then serve for the rest. The key comes first because InkValue compares with it.
        if (!keyKnown) {
            mKeyValue = glyph->ColorToValue(GetRValue(background), GetGValue(background), GetBValue(background), 255);
            inkValue = InkValue(*glyph, ink);
            keyKnown = true;
        }
        {
            // The block ends the lock before the transparent value is set on the surface.
            Locked pixels(*glyph);
            if (!(ok = pixels.Ok()))
                break;
            const int bytes = glyph->GetBytesPerPixel();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* in = &rows[size_t(y) * pitch + size_t(x) * 3];
                    // 24-bit DIB pixels are stored blue, green, red; they are put back into
                    // COLORREF order for the comparison.
                    const COLORREF read = RGB(in[2], in[1], in[0]);
                    // Only an exact match is background. Smoothed edge pixels therefore become
                    // full ink.
                    Surface::WritePixelValue(pixels.Row(y) + std::ptrdiff_t(x) * bytes, bytes,
                                             read == background ? mKeyValue : inkValue);
                }
        }
        if (mUseColorKey != 0 && !(ok = glyph->SetTransparentValue(mKeyValue)))
            break;
        mGlyphs[size_t(code)] = std::move(glyph);
    }
    // Success and failure in the loop both come through here. The old font is selected back first,
    // since a font should not be deleted while a context uses it.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    if (!ok) {
        gDebugLog << "Font::Create() could not make the glyphs of " << mFaceName << '\n';
        gDebugLog.Flush();
        ReleaseGlyphs();
        return false;
    }
    mCreated = 1;
    return true;
}

int Font::GetCharWidth(char c) const
{
    // Read unsigned, as a signed char would make codes above 127 negative indices: -23 is code
    // 233. Code 255 has no slot.
    const uint8_t code = static_cast<uint8_t>(c);
    return code < kGlyphCount && mGlyphs[code] != nullptr ? mGlyphs[code]->GetWidth() : 0;
}

int Font::GetStringWidth(const char* text) const
{
    int width = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at)
        width += GetCharWidth(*at);
    return width;
}

// The pointer stays good until the set is dropped for a newer colour or the glyphs are released.
// On failure nothing is kept, so the next call tries again.
const Font::GlyphSet* Font::SetFor(uint32_t colour)
{
    colour &= 0xFFFFFF;
    // The created colour is a COLORREF and has to be turned into 0x00RRGGBB before the two can be
    // compared.
    const uint32_t created = ((mTextColour & 0xFF) << 16) | (mTextColour & 0xFF00) | ((mTextColour >> 16) & 0xFF);
    if (colour == created)
        return &mGlyphs;
    for (auto& [key, set] : mColourSets)
        if (key == colour)
            return set.get();
    auto set = std::make_unique<GlyphSet>();
    for (int code = 0; code < kGlyphCount; ++code) {
        Surface* source = mGlyphs[size_t(code)].get();
        if (source == nullptr)
            continue;
        auto copy = std::make_unique<Surface>(source->GetDevice());
        const int width = source->GetWidth(), height = source->GetHeight();
        if (!copy->Create(width, height))
            return nullptr;
        const DWORD ink = InkValue(*copy, colour);
        {
            Locked from(*source), to(*copy);
            if (!from.Ok() || !to.Ok())
                return nullptr;
            const int bytes = source->GetBytesPerPixel();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::ptrdiff_t at = std::ptrdiff_t(x) * bytes;
                    // Any value other than the key is ink, so the shape carries over whatever the
                    // source colour was.
                    Surface::WritePixelValue(to.Row(y) + at, bytes,
                                             Surface::ReadPixelValue(from.Row(y) + at, bytes) == mKeyValue ? mKeyValue
                                                                                                           : ink);
                }
        }
        if (mUseColorKey != 0 && !copy->SetTransparentValue(mKeyValue))
            return nullptr;
        (*set)[size_t(code)] = std::move(copy);
    }
    // The front entry is the set made first, even if it was used most recently.
    if (mColourSets.size() >= kMaxColourSets)
        mColourSets.erase(mColourSets.begin());
    mColourSets.emplace_back(colour, std::move(set));
    return mColourSets.back().second.get();
}

// Returns the full glyph width even when part or all of it is clipped, so that the following
// characters keep their places.
int Font::DrawGlyph(const GlyphSet& glyphs, uint8_t code, Surface* target, int x, int y)
{
    Surface* glyph = code < kGlyphCount ? glyphs[code].get() : nullptr;
    if (glyph == nullptr || target == nullptr)
        return 0;
    const int width = glyph->GetWidth(), height = glyph->GetHeight();
    // Only the part on the target is blitted: text may run off an edge.
    RECT to{x, y, x + width, y + height};
    RECT from{0, 0, width, height};
    // Both rectangles are cut by the same amount. An 8-pixel glyph at x = -3 is read from columns
    // 3 to 8 and lands on 0 to 5.
    if (to.left < 0)
        from.left -= to.left, to.left = 0;
    if (to.top < 0)
        from.top -= to.top, to.top = 0;
    if (to.right > target->GetWidth())
        from.right -= to.right - target->GetWidth(), to.right = target->GetWidth();
    if (to.bottom > target->GetHeight())
        from.bottom -= to.bottom - target->GetHeight(), to.bottom = target->GetHeight();
    // A glyph wholly off the target ends with an empty or reversed source rectangle and is not
    // blitted.
    if (from.left < from.right && from.top < from.bottom)
        glyph->BlitFromRectToRect(target, &to, &from, false);
    return width;
}

int Font::DrawText(const GlyphSet& glyphs, const char* text, int x, int y, Surface* target)
{
    // Summed in 64 bits so that a very long text cannot overflow; the result is capped at the
    // largest int.
    int64_t width = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        // Recoloured glyphs have the same widths as the created ones, so GetCharWidth is right for
        // either set. A null target only measures.
        const uint8_t code = static_cast<uint8_t>(*at);
        // Past the target's right edge nothing more shows; the width is still counted.
        width += target != nullptr && x + width < target->GetWidth()
                     ? DrawGlyph(glyphs, code, target, int(x + width), y)
                     : GetCharWidth(char(code));
    }
    return int(std::min<int64_t>(width, INT32_MAX));
}

int Font::DrawChar(char c, Surface* target, int x, int y)
{
    return DrawGlyph(mGlyphs, static_cast<uint8_t>(c), target, x, y);
}

int Font::DrawString(const char* text, int x, int y, Surface* target)
{
    return DrawText(mGlyphs, text, x, y, target);
}

int Font::DrawString(const char* text, int x, int y, Surface* target, uint32_t colour)
{
    const GlyphSet* glyphs = SetFor(colour);
    // When the colour's glyphs cannot be made, nothing is drawn and the width returned is 0, even
    // for text that has one.
    return glyphs != nullptr ? DrawText(*glyphs, text, x, y, target) : 0;
}
