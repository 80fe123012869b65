// Font bitmaps of any bytes: a BMP made into a surface, measured as a bitmap font and drawn; every
// glyph, line and column must stay inside the surfaces.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"

namespace {

// The display device and a target surface, made once.
struct FontDisplay {
    FontDisplay()
    {
        // Set before the first DirectDraw call, so that the device is made in headless mode.
        platform::SetHeadless(true);
        if (FAILED(DirectDrawCreate(nullptr, &draw, nullptr)) ||
            FAILED(draw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw2))))
            std::abort();
        DDSURFACEDESC mode;
        if (FAILED(draw2->GetDisplayMode(&mode)))
            std::abort();
        device.mDirectDraw = draw2;
        device.mDisplayFormat = mode.ddpfPixelFormat;
        // The surface is given the device, so the DirectDraw pointer and pixel format are filled
        // in first.
        target = std::make_unique<Surface>(&device);
        if (!target->Create(320, 200))
            std::abort();
    }
    IDirectDraw* draw = nullptr;
    IDirectDraw2* draw2 = nullptr;
    SurfaceDevice device;
    std::unique_ptr<Surface> target;
};

FontDisplay& TheDisplay()
{
    // Made on the first call and never deleted, so all inputs draw on the same target and nothing
    // is torn down at exit.
    static FontDisplay* display = new FontDisplay;
    return *display;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes of choices and at least one of bitmap; data[2] is read again below for the
    // position.
    if (size < 3)
        return 0;
    FontDisplay& display = TheDisplay();
    // The first bytes choose the cell, spacing and pitch; the rest is the bitmap file.
    const int cellWidth = 1 + data[0] % 30, cellHeight = 1 + data[1] % 30;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    BmpImage bmp;
    // The product is taken in 64 bits so that it cannot overflow; more than 1048576 pixels are
    // passed over to keep a run short.
    if (bmp.Read(in) != 0 || int64_t(bmp.GetWidth()) * bmp.GetHeight() > (1 << 20))
        return 0;
    CachedImage image;
    if (!image.FromBmp(bmp, false))
        return 0;
    Surface bitmap(&display.device);
    DDSURFACEDESC format;
    format.ddpfPixelFormat = display.device.mDisplayFormat;
    if (!bitmap.FillFromImage(std::move(image), DDSCAPS_SYSTEMMEMORY, &format, 1, 0, 0, 0, 0, false, false, 0, true))
        return 0;
    BitmapFont font(nullptr, &bitmap);
    if (!font.Init(cellWidth, cellHeight, 32, 168, 0x8000FF, 0, -1, data[0] & 1))
        return 0;
    // 137 is the number of codes from 32 to 168. Glyph cells are counted down the bitmap: with a
    // cell height of 10 and 95 rows, at most 9 glyphs may be reported.
    if (font.GetGlyphCount() > 137 || font.GetGlyphCount() * cellHeight > bitmap.GetHeight() ||
        font.GetWidestGlyph() > std::min(cellWidth, bitmap.GetWidth()))
        std::abort();
    font.mCharacterSpacing = data[1] % 4;
    // The same byte serves three choices: 200 gives a cell width of 1 + 200 % 30 = 21, an even
    // value for the flag of Init, and a fixed pitch through its top bit.
    font.mFixedPitch = data[0] >> 7;
    std::string text;
    // Starts at 1 because a zero would end the C text; this leaves 255 characters, the factor in
    // the width bound below.
    for (int c = 1; c < 256; ++c)
        text += char(c);
    const int width = font.GetStringWidth(text.c_str());
    if (width < 0 || width > 255 * (font.GetWidestGlyph() + font.mCharacterSpacing))
        std::abort();
    // x runs from -100 to 155 and y from -60 to 195, so on the 320 by 200 target the text can
    // begin beyond the left and top edges or just above the bottom one.
    const int x = int(data[2]) - 100, y = int(data[size - 1]) - 60;
    // The text begins with code 1, so an offset of 31 starts at code 32, the first one given to
    // Init.
    if (font.DrawString(text.c_str() + 31, x, y, 1000, 40, display.target.get(), 0xFFFFFF) > BitmapFont::kLineWidth)
        std::abort();
    if (font.DrawVerticalString(text.c_str() + 31, y, x, 30, 1000, display.target.get(), 0x00FF00, data[1] % 3) >
        BitmapFont::kColumnHeight)
        std::abort();
    font.Release();
    return 0;
}
