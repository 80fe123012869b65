// Device contexts, fonts, bitmaps and text drawing, into memory bitmaps or display surfaces.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/CallHook.h"
#include "platform/DisplayObjects.h"
#include "platform/GdiObjects.h"

namespace platform::gdi {

namespace {

// Gives the game handles that are plain pointers to contexts, fonts and bitmaps, and looks each
// one up in a registry before it is followed. Calls that take a handle hold one lock for their
// whole length, so the helpers here expect it to be held already. Text goes from TextOutA or
// DrawTextA through FaceOf to DrawTextAt, which writes pixels through a Target describing either a
// display surface or a memory bitmap. Selection counts tie objects to contexts: an object can be
// deleted only after each context holding it has let it go.
constexpr int kMaxBitmapSide = 8192;

// The mutex is not recursive: a helper that runs under it must not call one of the public
// functions that lock, or the thread blocks on itself.
std::mutex& Lock()
{
    static std::mutex mutex;
    return mutex;
}

// Holds what NewContext, NewBitmap and CreateFontIndirectA made and nobody has deleted yet. An
// entry must leave its set before its object is freed, because membership is the whole test of a
// handle. The stock objects are not entered.
struct Registry {
    std::set<DeviceContext*> contexts;
    std::set<GdiObject*> objects;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Every context starts with these; they live as long as the process.
FontObject* StockFont()
{
    // The face stays null here, so no font is opened until FaceOf first needs one. In a LOGFONT a
    // negative height asks for the character height, not the cell height.
    static FontObject* font = [] {
        auto* made = new FontObject;
        made->mStock = true;
        made->mRequest.lfHeight = -16;
        made->mRequest.lfWeight = FW_NORMAL;
        std::strcpy(made->mRequest.lfFaceName, "Arial");
        return made;
    }();
    return font;
}

// One pixel that fills a memory context until the game selects a bitmap of its own. Many contexts
// can hold it at once, which SelectObject allows for stock objects alone.
BitmapObject* StockBitmap()
{
    static BitmapObject* bitmap = [] {
        auto* made = new BitmapObject;
        made->mStock = true;
        made->mWidth = made->mHeight = 1;
        made->mPitch = 4;
        made->mPixels.assign(4, 0);
        return made;
    }();
    return bitmap;
}

// The pointer serves only as a search key, so an unknown or null handle gives null without being
// dereferenced.
DeviceContext* FindContext(HDC dc)
{
    auto& contexts = TheRegistry().contexts;
    auto found = contexts.find(static_cast<DeviceContext*>(dc));
    return found != contexts.end() ? *found : nullptr;
}

GdiObject* FindObject(HGDIOBJ object)
{
    auto* candidate = static_cast<GdiObject*>(object);
    if (candidate == nullptr)
        return nullptr;
    // The stock objects are compared first because the registry does not know them, yet
    // SelectObject hands them out as the previous object and gets them back.
    if (candidate == StockFont() || candidate == StockBitmap())
        return candidate;
    auto& objects = TheRegistry().objects;
    return objects.count(candidate) != 0 ? candidate : nullptr;
}

// The kind is checked before the downcast, so a font handle passed as a bitmap gives null.
BitmapObject* FindBitmap(HGDIOBJ object)
{
    GdiObject* found = FindObject(object);
    return found != nullptr && found->mKind == GdiObject::Kind::kBitmap ? static_cast<BitmapObject*>(found) : nullptr;
}

// The face of the context's font, opened on first use for the stock font.
Face* FaceOf(DeviceContext& dc)
{
    FontObject* font = dc.mFont != nullptr ? dc.mFont : StockFont();
    // Only the stock font can arrive here without a face. If opening fails the face stays null,
    // the caller reports failure and the next call tries again.
    if (font->mFace == nullptr && font->mStock)
        font->mFace = Face::Open(font->mRequest);
    return font->mFace.get();
}

int ShiftOf(DWORD mask)
{
    int shift = 0;
    // For the mask 0x07E0 the loop runs five times and gives 5. A zero mask has to end it at once,
    // since no set bit would ever reach the bottom.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Where a context's drawing lands, and how a colour becomes one of its pixels.
struct Target {
    // The top row of the picture, which is not the lowest address when the pitch is negative.
    uint8_t* rowZero = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    // Zero means that nothing can be drawn; DrawTextAt tests it before using any other field.
    int bytes = 0;
    bool threeThreeTwo = false; // an 8-bit surface without channel masks
    // The defaults are the layout of the 24-bit and 32-bit memory bitmaps, with blue in the lowest
    // byte; only a surface replaces them.
    DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};

    DWORD Pack(COLORREF colour) const
    {
        const DWORD channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        // Three bits of red, three of green and two of blue: (255, 128, 64) gives 0xE0 + 0x10 +
        // 0x01 = 0xF1.
        if (threeThreeTwo)
            return (channels[0] & 0xE0) + ((channels[1] >> 3) & ~3u) + (channels[2] >> 6);
        DWORD value = 0;
        for (int i = 0; i < 3; ++i) {
            const int shift = ShiftOf(masks[i]);
            // The channel's largest value. With mask 0xF800 it is 31 and the divisor below is 255
            // / 31 = 8, so a level of 248 becomes 31, where proportional scaling would give 30.
            const DWORD top = masks[i] >> shift;
            // A channel without a mask would otherwise divide by zero below.
            if (top == 0)
                continue;
            // As the game converts colours, so that text matches its colour keys.
            const DWORD level = top >= 255 ? channels[i] * top / 255 : std::min(channels[i] / (255 / top), top);
            value |= level << shift;
        }
        return value;
    }

    // Does no bounds check, so callers must clip first. Bytes go out lowest first, and exactly as
    // many as a pixel has, so a 24-bit pixel leaves its neighbour alone.
    void Put(int x, int y, DWORD value) const
    {
        uint8_t* at = rowZero + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x) * bytes;
        for (int i = 0; i < bytes; ++i)
            at[i] = uint8_t(value >> (8 * i));
    }
};

Target TargetOf(DeviceContext& dc)
{
    Target target;
    if (dc.mSurface != nullptr) {
        display::SurfaceObject& surface = *dc.mSurface;
        const DDPIXELFORMAT& format = surface.mDesc.ddpfPixelFormat;
        if (surface.mBitsPerPixel < 8 || (format.dwFlags & DDPF_PALETTEINDEXED4) != 0)
            return target; // nothing can be drawn
        target.bytes = surface.mBitsPerPixel / 8;
        target.threeThreeTwo = target.bytes == 1;
        target.masks[0] = format.dwRBitMask;
        target.masks[1] = format.dwGBitMask;
        target.masks[2] = format.dwBBitMask;
        target.rowZero = surface.Row(0);
        target.pitch = surface.mPitch;
        target.width = surface.Width();
        target.height = surface.Height();
        return target;
    }
    BitmapObject* bitmap = dc.mBitmap != nullptr ? dc.mBitmap : StockBitmap();
    target.bytes = bitmap->mBits / 8;
    target.rowZero = bitmap->Row(0);
    // In a bottom-up bitmap the next row down the picture lies earlier in memory, so the step is
    // negative and drawing code needs no case of its own.
    target.pitch = bitmap->mBottomUp ? -std::ptrdiff_t(bitmap->mPitch) : std::ptrdiff_t(bitmap->mPitch);
    target.width = bitmap->mWidth;
    target.height = bitmap->mHeight;
    return target;
}

// Draws text with its cell's top left at (x, y), inside clip (already within the target).
void DrawTextAt(DeviceContext& dc, Face& face, int64_t x, int64_t y, const char* text, int count, RECT clip)
{
    const Target target = TargetOf(dc);
    // TextOutA and DT_NOCLIP pass a clip from INT_MIN to INT_MAX, and a caller's rectangle may
    // reach outside the picture. Cutting it to the target here is what keeps Put within the
    // pixels.
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, target.width);
    clip.bottom = std::min<LONG>(clip.bottom, target.height);
    if (target.bytes == 0 || clip.left >= clip.right || clip.top >= clip.bottom)
        return;
    // The loops start and stop at the clipped edges, so parts outside cost no time, and 64-bit
    // coordinates keep x plus a long text's width from overflowing.
    auto fill = [&](int64_t left, int64_t top, int64_t right, int64_t bottom, DWORD value) {
        for (int64_t row = std::max<int64_t>(top, clip.top); row < std::min<int64_t>(bottom, clip.bottom); ++row)
            for (int64_t column = std::max<int64_t>(left, clip.left); column < std::min<int64_t>(right, clip.right);
                 ++column)
                target.Put(int(column), int(row), value);
    };
    // The background goes first, since it covers the whole text cell and would wipe out glyphs
    // already drawn.
    if (dc.mBackMode == OPAQUE)
        fill(x, y, x + face.Measure(text, size_t(count)), y + face.Height(), target.Pack(dc.mBackColour));
    const DWORD ink = target.Pack(dc.mTextColour);
    // WriteText takes the baseline, hence the ascent added to the cell's top. It returns where the
    // text ended, which the underline uses as its right edge.
    const int64_t end = face.WriteText(x, y + face.Ascent(), text, size_t(count), [&](int64_t px, int64_t py) {
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
            target.Put(int(px), int(py), ink);
    });
    if (face.Underlined())
        fill(x, y + face.UnderlineRow(), end, y + face.UnderlineRow() + 1, ink);
}

bool ValidText(const char* text, int count)
{
    // A negative count must stop here, as the callers convert it to size_t, where it would become
    // huge. Null text is accepted only with a count of 0.
    return count >= 0 && (text != nullptr || count == 0);
}

// Must run before a context is freed; otherwise its font and bitmap would keep a selection count
// that nothing lowers, and DeleteObject would go on refusing them.
void Deselect(DeviceContext& dc)
{
    if (dc.mFont != nullptr)
        --dc.mFont->mSelections;
    if (dc.mBitmap != nullptr)
        --dc.mBitmap->mSelections;
    dc.mFont = nullptr;
    dc.mBitmap = nullptr;
}

DeviceContext* NewContext(const DDPIXELFORMAT& format)
{
    auto* dc = new DeviceContext;
    dc->mFormat = format;
    // A font is selected from the start, so SelectObject can lower the previous font's count
    // without a null test. The bitmap is left to the caller, since a surface context has none.
    dc->mFont = StockFont();
    ++dc->mFont->mSelections;
    TheRegistry().contexts.insert(dc);
    return dc;
}

BitmapObject* NewBitmap(int width, int height, int bits, bool bottomUp)
{
    auto* bitmap = new BitmapObject;
    bitmap->mWidth = width;
    bitmap->mHeight = height;
    bitmap->mBits = bits;
    bitmap->mBottomUp = bottomUp;
    // Rows are padded to a multiple of 4 bytes, as DIBs require: 5 pixels of 24 bits take 15 bytes
    // and get a pitch of 16.
    bitmap->mPitch = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
    bitmap->mPixels.assign(bitmap->mPitch * size_t(height), 0);
    TheRegistry().objects.insert(bitmap);
    return bitmap;
}

} // namespace

// The context only borrows the surface, which must be non-null and outlive it. It ends through
// DestroySurfaceDC, because DeleteDC refuses it.
DeviceContext* CreateSurfaceDC(display::SurfaceObject* surface)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* dc = NewContext(surface->mDesc.ddpfPixelFormat);
    dc->mSurface = surface;
    return dc;
}

void DestroySurfaceDC(DeviceContext* dc)
{
    std::lock_guard<std::mutex> lock(Lock());
    // Erasing doubles as the check that the context is live, so a second call with the same
    // pointer does nothing.
    if (dc == nullptr || TheRegistry().contexts.erase(dc) == 0)
        return;
    Deselect(*dc);
    delete dc;
}

} // namespace platform::gdi

using namespace platform::gdi;

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * int64_t(b);
    const uint64_t magnitude = uint64_t(product < 0 ? -product : product);
    const uint64_t divisor = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Adding half the divisor to the magnitude rounds halves away from zero: MulDiv(-7, 1, 2)
    // computes (7 + 1) / 2 = 4 and returns -4.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    const bool negative = (product < 0) != (c < 0);
    // The negative limit is one larger so that INT_MIN can still be returned. The -1 for overflow
    // or a zero divisor looks the same as a true result of -1.
    if (rounded > (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX)))
        return -1;
    return negative ? int(-int64_t(rounded)) : int(rounded);
}

HDC CreateCompatibleDC(HDC dc)
{
    platform::EnterCall("CreateCompatibleDC");
    std::lock_guard<std::mutex> lock(Lock());
    DDPIXELFORMAT format = platform::display::DisplayFormat();
    if (dc != nullptr) {
        DeviceContext* like = FindContext(dc);
        if (like == nullptr)
            return nullptr;
        format = like->mFormat;
    }
    DeviceContext* made = NewContext(format);
    // SelectObject relies on a memory context having a bitmap to give back and count down.
    made->mBitmap = StockBitmap();
    ++made->mBitmap->mSelections;
    return made;
}

BOOL DeleteDC(HDC dc)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr || found->mSurface != nullptr)
        return FALSE; // a surface's context goes back through the surface
    TheRegistry().contexts.erase(found);
    Deselect(*found);
    delete found;
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr)
        return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    // This is the depth of the context's format, not of the selected bitmap, which may differ.
    case BITSPIXEL: return int(found->mFormat.dwRGBBitCount);
    default: return 0;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    GdiObject* chosen = FindObject(object);
    if (found == nullptr || chosen == nullptr)
        return nullptr;
    if (chosen->mKind == GdiObject::Kind::kFont) {
        FontObject* previous = found->mFont;
        found->mFont = static_cast<FontObject*>(chosen);
        // Raising the new count before lowering the old one keeps the sum right when the same font
        // is selected again. Unlike bitmaps, a font may be in several contexts.
        ++chosen->mSelections;
        --previous->mSelections;
        return previous;
    }
    // Bitmaps go into memory contexts only, and into one at a time.
    if (found->mSurface != nullptr)
        return nullptr;
    // Without this early return, the test below would refuse a bitmap for being selected in this
    // very context.
    if (chosen == found->mBitmap)
        return chosen;
    if (!chosen->mStock && chosen->mSelections > 0)
        return nullptr;
    BitmapObject* previous = found->mBitmap;
    found->mBitmap = static_cast<BitmapObject*>(chosen);
    ++chosen->mSelections;
    --previous->mSelections;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::mutex> lock(Lock());
    GdiObject* found = FindObject(object);
    if (found == nullptr)
        return FALSE;
    if (found->mStock)
        return TRUE;
    // Contexts keep raw pointers to what they have selected, so the caller must first select
    // something else or delete the context.
    if (found->mSelections > 0)
        return FALSE;
    TheRegistry().objects.erase(found);
    delete found;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr)
        return CLR_INVALID;
    // After the swap the parameter holds the old colour, which is the value to return.
    std::swap(found->mTextColour, colour);
    return colour;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr)
        return CLR_INVALID;
    std::swap(found->mBackColour, colour);
    return colour;
}

int SetBkMode(HDC dc, int mode)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    // Zero can mark failure because neither mode has that value.
    if (found == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    std::swap(found->mBackMode, mode);
    return mode;
}

HFONT CreateFontIndirectA(const LOGFONTA* request)
{
    if (FAILED(platform::EnterCall("CreateFontIndirectA")) || request == nullptr)
        return nullptr;
    // The face is opened before the lock is taken, so other threads can go on drawing meanwhile,
    // and a failure leaves nothing to undo.
    std::unique_ptr<Face> face = Face::Open(*request);
    if (face == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(Lock());
    auto* font = new FontObject;
    font->mRequest = *request;
    font->mFace = std::move(face);
    TheRegistry().objects.insert(font);
    return font;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr || size == nullptr || !ValidText(text, count))
        return FALSE;
    Face* face = FaceOf(*found);
    if (face == nullptr)
        return FALSE;
    size->cx = LONG(std::min<int64_t>(face->Measure(text, size_t(count)), INT_MAX));
    size->cy = face->Height();
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    if (found == nullptr || !ValidText(text, count))
        return FALSE;
    Face* face = FaceOf(*found);
    if (face == nullptr)
        return FALSE;
    DrawTextAt(*found, *face, x, y, text, count, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    return TRUE;
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format)
{
    std::lock_guard<std::mutex> lock(Lock());
    DeviceContext* found = FindContext(dc);
    // A count of -1 means text ending in a null character. With null text it stays -1 and
    // ValidText refuses it.
    if (count == -1 && text != nullptr)
        count = int(std::min<size_t>(std::strlen(text), INT_MAX));
    if (found == nullptr || rect == nullptr || !ValidText(text, count))
        return 0;
    Face* face = FaceOf(*found);
    if (face == nullptr)
        return 0;
    // Measures without drawing: left and top stay, while right and bottom are set from the text,
    // held at INT_MAX if the sum goes beyond it.
    if ((format & DT_CALCRECT) != 0) {
        rect->right = LONG(std::min<int64_t>(int64_t(rect->left) + face->Measure(text, size_t(count)), INT_MAX));
        rect->bottom = LONG(std::min<int64_t>(int64_t(rect->top) + face->Height(), INT_MAX));
        return face->Height();
    }
    const RECT clip = (format & DT_NOCLIP) != 0 ? RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX} : *rect;
    DrawTextAt(*found, *face, rect->left, rect->top, text, count, clip);
    return face->Height();
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (FAILED(platform::EnterCall("CreateCompatibleBitmap", {width, height})))
        return nullptr;
    std::lock_guard<std::mutex> lock(Lock());
    if (FindContext(dc) == nullptr || width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    // The bitmap has 32 bits and runs top down whatever the context's format; the context is only
    // checked for being live.
    return NewBitmap(width, height, 32, false);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    // Cleared before any check, so each failure leaves the caller a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    std::lock_guard<std::mutex> lock(Lock());
    if ((dc != nullptr && FindContext(dc) == nullptr) || info == nullptr || usage != DIB_RGB_COLORS ||
        section != nullptr || offset != 0)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biCompression != BI_RGB ||
        (header.biBitCount != 24 && header.biBitCount != 32) || header.biWidth <= 0 ||
        header.biWidth > kMaxBitmapSide || height == 0 || height > kMaxBitmapSide)
        return nullptr;
    // A positive height in the header means that rows are stored from the bottom up.
    BitmapObject* bitmap = NewBitmap(int(header.biWidth), int(height), header.biBitCount, header.biHeight > 0);
    // The caller writes straight into this storage, so mPixels must not be resized while the
    // bitmap lives, and the pointer ends with DeleteObject.
    if (bits != nullptr)
        *bits = bitmap->mPixels.data();
    return bitmap;
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    std::lock_guard<std::mutex> lock(Lock());
    BitmapObject* bitmap = FindBitmap(handle);
    if (FindContext(dc) == nullptr || bitmap == nullptr || info == nullptr || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
        (header.biBitCount != 24 && header.biBitCount != 32) || header.biWidth != bitmap->mWidth || rows == 0)
        return 0;
    const int outBytes = header.biBitCount / 8;
    const size_t outPitch = (size_t(bitmap->mWidth) * size_t(outBytes) + 3) & ~size_t(3);
    header.biSizeImage = DWORD(outPitch * size_t(rows));
    // With no buffer the call is a query: biSizeImage has just been filled in and the result is
    // the header's row count.
    if (bits == nullptr)
        return int(rows);
    if (start >= UINT(bitmap->mHeight))
        return 0;
    // The smallest of the rows asked for, the rows left after start and the rows the header
    // describes, so neither the bitmap nor that buffer size is overrun.
    const int64_t copied = std::min<int64_t>({int64_t(lines), int64_t(bitmap->mHeight) - start, rows});
    const bool topDown = header.biHeight < 0;
    const int inBytes = bitmap->mBits / 8;
    for (int64_t i = 0; i < copied; ++i) {
        const int64_t scan = int64_t(start) + i;
        const int sourceRow = int(topDown ? scan : bitmap->mHeight - 1 - scan);
        const uint8_t* in = bitmap->Row(sourceRow);
        uint8_t* out = static_cast<uint8_t*>(bits) + size_t(i) * outPitch;
        // Only three colour bytes are copied per pixel, so this is what sets the row padding and
        // the fourth byte of 32-bit pixels to zero.
        std::memset(out, 0, outPitch);
        for (int x = 0; x < bitmap->mWidth; ++x)
            std::memcpy(out + size_t(x) * size_t(outBytes), in + size_t(x) * size_t(inBytes), 3);
    }
    return int(copied);
}

namespace platform {

// Counts contexts, including those of surfaces, together with fonts and bitmaps not yet deleted;
// the stock objects are left out.
int LiveGdiObjects()
{
    std::lock_guard<std::mutex> lock(gdi::Lock());
    return int(gdi::TheRegistry().contexts.size() + gdi::TheRegistry().objects.size());
}

} // namespace platform
