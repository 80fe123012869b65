// Surfaces over the in-memory display: image loads and sizes, pixel conversion, colour keys, blits, the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/renderer/ImageCache.h"
#include "common/renderer/Surface.h"
#include "common/renderer/SurfaceManager.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/support/OutsideNames.h"
#include "tests/support/TestFolder.h"

namespace {

// Drives surfaces, their manager and the image cache over the in-memory DirectDraw, and judges
// them by the pixels, log lines and files they leave. The fixture writes small images, loads them
// through one shortcut or adopts blank surfaces of a chosen format, then reads single pixels back.
// It owns the surfaces it hands out, so tests keep plain pointers that last until TearDown.
// Injected failures, the log callback and the device's image cache pointer are shared state, and a
// test that sets one puts it back before its locals go.
struct Rgb {
    uint8_t r, g, b;
};

// A 24-bit bottom-up BMP of one colour per pixel, rows given top-down.
void WriteBmp(const std::filesystem::path& path, int width, int height, const std::vector<Rgb>& pixels)
{
    std::vector<imagetest::Rgba> rgba;
    for (const Rgb& p : pixels)
        rgba.push_back({p.r, p.g, p.b, 255});
    imagetest::WriteFile(path, imagetest::MakeBmp(width, height, rgba));
}

DDPIXELFORMAT Rgb16(DWORD red, DWORD green, DWORD blue)
{
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = red, format.dwGBitMask = green, format.dwBBitMask = blue;
    return format;
}

// Masks are set only from 24 bits up. TrueColor(8) names a depth alone, which the packing test
// below expects to be treated as 3-3-2.
DDPIXELFORMAT TrueColor(int bits)
{
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = DWORD(bits);
    if (bits >= 24)
        format.dwRBitMask = 0xFF0000, format.dwGBitMask = 0xFF00, format.dwBBitMask = 0xFF;
    return format;
}

// The flag alone tells a 4-bit from an 8-bit palette surface here; no bit count is set.
DDPIXELFORMAT Palette(DWORD flag)
{
    DDPIXELFORMAT format;
    format.dwFlags = flag;
    return format;
}

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        // This adds a second reference to the one from DirectDrawCreate, which is why TearDown
        // releases two pointers.
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDevice.mDirectDraw)), DD_OK);
        mDevice.mDisplayFormat = Rgb16(0xF800, 0x07E0, 0x001F);
        mDir = testsupport::TestFolderPath("surface");
        // Files left by an earlier run would otherwise be found by the tests that expect an image
        // or cache file to be absent.
        std::filesystem::remove_all(mDir);
    }

    void TearDown() override
    {
        // The manager and the surfaces go before the DirectDraw pointers, because they work
        // through the device that holds one of them.
        mManager.reset();
        mSurfaces.clear();
        mDevice.mDirectDraw->Release();
        mDirectDraw->Release();
        // Counted only after everything the fixture holds is released, so a reference leaked by
        // any test on this fixture shows up here.
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
        platform::ClearInjectedFailures();
        std::filesystem::remove_all(mDir);
    }

    // The name may hold a subfolder, such as art/stone.bmp. The path comes back in backslash form,
    // ready for a loader.
    std::string Image(const char* name, int width, int height, Rgb color)
    {
        const auto path = mDir / name;
        WriteBmp(path, width, height, std::vector<Rgb>(size_t(width) * size_t(height), color));
        return GamePath(path);
    }

    // The game names files with backslashes; the platform maps them when it opens one.
    static std::string GamePath(const std::filesystem::path& path)
    {
        std::string text = path.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }

    // Each surface is held by its own pointer, so addresses given out earlier stay valid when the
    // vector grows.
    Surface* New()
    {
        mSurfaces.push_back(std::make_unique<Surface>(&mDevice));
        return mSurfaces.back().get();
    }

    // A plain system-memory surface of the given format.
    Surface* Plain(int width, int height, const DDPIXELFORMAT& format)
    {
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = DWORD(width), desc.dwHeight = DWORD(height);
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface* raw = nullptr;
        EXPECT_EQ(mDevice.mDirectDraw->CreateSurface(&desc, &raw, nullptr), DD_OK);
        Surface* surface = New();
        // Adopt takes over the reference from CreateSurface, so nothing is released here.
        EXPECT_TRUE(surface->Adopt(raw));
        return surface;
    }

    // Only the pixel format of the description is filled in; the size comes from the image and the
    // bounds. A minimum width of 0 means no bound. Conversion 1 lets an image without a palette
    // load into an 8-bit surface, which conversion 0 refuses.
    bool Load(Surface* surface, const std::string& path, const DDPIXELFORMAT& format, int conversion = 0,
              int minWidth = 0, bool powerOfTwo = false, bool square = false)
    {
        DDSURFACEDESC desc;
        desc.ddpfPixelFormat = format;
        return surface->Load(FileName(path.c_str()), DDSCAPS_SYSTEMMEMORY, &desc, conversion, 1, minWidth, 0, 0, 0,
                             powerOfTwo, square, 0, true);
    }

    DWORD Pixel(Surface* surface, int x, int y)
    {
        // Starts at a value no test expects, so a failed read can't pass for a black pixel.
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(surface->GetSurface(), x, y, &value));
        return value;
    }

    IDirectDraw* mDirectDraw = nullptr;
    SurfaceDevice mDevice;
    std::filesystem::path mDir;
    std::vector<std::unique_ptr<Surface>> mSurfaces;
    // Declared after the surfaces and the device it uses, so it is also destroyed before them if
    // TearDown hasn't reset it.
    std::unique_ptr<SurfaceManager> mManager;
};

TEST_F(SurfaceTest, TargetSizeFollowsPowerOfTwoSquareAndBoundsAndNeverGrowsTheImage)
{
    // Sizes are rounded down, 3 to 2 and 5 to 4. Rounding up would give 4 and 8 and enlarge the
    // image.
    const std::string path = Image("tall.bmp", 3, 5, {255, 0, 0});
    const struct {
        bool powerOfTwo, square;
        int minWidth;
        bool loads;
        int width, height;
    } cases[] = {
        {true, true, 0, true, 2, 2}, // 2x4, then the smaller side
        {true, false, 0, true, 2, 4},
        {false, false, 0, true, 3, 5},  // bound 0: no bound
        {false, false, 8, false, 0, 0}, // would enlarge the image: refused
    };
    for (const auto& c : cases) {
        Surface* surface = New();
        EXPECT_EQ(Load(surface, path, mDevice.mDisplayFormat, 0, c.minWidth, c.powerOfTwo, c.square), c.loads);
        // A refused surface has no size or pixels to compare.
        if (!c.loads)
            continue;
        EXPECT_EQ(surface->GetWidth(), c.width);
        EXPECT_EQ(surface->GetHeight(), c.height);
        // The image is one colour, so scaling it down must still give exact red.
        EXPECT_EQ(Pixel(surface, 0, 0), 0xF800u);
        EXPECT_EQ(std::string(surface->GetFileName().GetText()), path);
    }
}

TEST_F(SurfaceTest, SixteenBitFillsConvertToTheSurfaceLayout)
{
    // One file serves both loads, so a different pixel can only come from the masks asked for.
    const std::string path = Image("green.bmp", 2, 2, {0, 255, 0});
    Surface* five65 = New();
    ASSERT_TRUE(Load(five65, path, Rgb16(0xF800, 0x07E0, 0x001F)));
    EXPECT_EQ(Pixel(five65, 1, 1), 0x07E0u);
    Surface* five55 = New();
    ASSERT_TRUE(Load(five55, path, Rgb16(0x7C00, 0x03E0, 0x001F)));
    EXPECT_EQ(Pixel(five55, 1, 1), 0x03E0u);
}

TEST_F(SurfaceTest, PaletteSurfacesNeedAnImageWithAPaletteAndReadOnlyTheirOwnEntries)
{
    const std::string path = Image("blue.bmp", 4, 4, {0, 0, 255});
    Surface* noPalette = New();
    // A 24-bit BMP carries no palette, so without conversion there are no entries for the indices
    // to point to.
    EXPECT_FALSE(Load(noPalette, path, Palette(DDPF_PALETTEINDEXED8), 0));
    Surface* withPalette = New();
    ASSERT_TRUE(Load(withPalette, path, Palette(DDPF_PALETTEINDEXED8), 1));
    // The index that blue gets is not fixed, so the stored pixel is compared with the surface's
    // own search for the nearest entry.
    EXPECT_EQ(withPalette->ColorToValue(0, 0, 255, 255), Pixel(withPalette, 0, 0));

    // A 4-bit surface has 16 entries; the nearest of them is found, nothing past them is read.
    Surface* nibbles = Plain(4, 4, Palette(DDPF_PALETTEINDEXED4));
    PALETTEENTRY entries[16] = {};
    // The two entries are slightly off the colours asked for, so an exact match can't succeed.
    // Blue 255 is 5 away from entry 5 but 255 away from the black ones.
    entries[5].peBlue = 250;
    entries[9].peRed = 250;
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(mDevice.mDirectDraw->CreatePalette(DDPCAPS_4BIT, entries, &palette, nullptr), DD_OK);
    ASSERT_EQ(nibbles->GetSurface()->SetPalette(palette), DD_OK);
    // The surface keeps its own reference once the palette is set, so the test drops the one it
    // got from CreatePalette.
    palette->Release();
    EXPECT_EQ(nibbles->ColorToValue(0, 0, 255, 255), 5u);
    EXPECT_EQ(nibbles->ColorToValue(255, 0, 0, 255), 9u);
}

TEST_F(SurfaceTest, ColorToValuePacksEachLayoutAndRefusesUnknownDepths)
{
    std::vector<std::string> log;
    gDebugLog.SetCallback([&](const char* line) { log.emplace_back(line); });
    // Each channel keeps its top bits. For 5-6-5, green 128 becomes 32, shifted by 5 to 0x400, and
    // blue 255 becomes 31, giving 0x41F. For 5-5-5 green is 16, giving 0x21F. For 3-3-2 green is
    // 4, shifted by 2 to 0x10, and blue is 3, giving 0x13.
    const struct {
        DDPIXELFORMAT format;
        DWORD expected;
    } cases[] = {
        {Rgb16(0xF800, 0x07E0, 0x001F), 0x041Fu}, // (0, 128, 255)
        {Rgb16(0x7C00, 0x03E0, 0x001F), 0x021Fu},
        {TrueColor(24), 0x0080FFu},
        {TrueColor(8), 0x13u}, // 3-3-2
        {TrueColor(32), 0u},
    };
    for (const auto& c : cases) {
        Surface* surface = Plain(2, 2, c.format);
        EXPECT_EQ(surface->ColorToValue(0, 128, 255, 255), c.expected) << c.format.dwRGBBitCount;
    }
    // The callback refers to the local list, so it is taken off before the assertion below can
    // leave the function.
    gDebugLog.SetCallback(nullptr);
    ASSERT_FALSE(log.empty());
    // The 32-bit case comes last in the table, so its message is the last line.
    EXPECT_NE(log.back().find("ColorToValue() : Unknown bit depth (32)"), std::string::npos);
}

TEST_F(SurfaceTest, ColourKeysMeasureTheirShareOfPixels)
{
    Surface* sixteen = Plain(4, 2, mDevice.mDisplayFormat);
    RECT left{0, 0, 2, 2};
    ASSERT_TRUE(sixteen->Fill(nullptr, 0x001F));
    // The rectangle covers 4 of the 8 pixels, which is the 50 percent expected below. 0xF81F is
    // magenta in 5-6-5.
    ASSERT_TRUE(sixteen->Fill(&left, 0xF81F));
    ASSERT_TRUE(sixteen->SetColorKey(255, 0, 255, 255));
    EXPECT_TRUE(sixteen->IsColorKeyed());
    EXPECT_FLOAT_EQ(sixteen->GetTransparentPercent(), 50.0f);
    // The key is reported as a 32-bit colour with alpha, not as the 16-bit pixel value that the
    // blits compare.
    EXPECT_EQ(sixteen->GetColorKey(), 0xFFFF00FFu);
}

TEST_F(SurfaceTest, AKeyedTwentyFourBitSurfaceReportsNoTransparencyYetKeepsAWorkingKey)
{
    Surface* wide = Plain(4, 2, TrueColor(24));
    RECT left{0, 0, 2, 2};
    ASSERT_TRUE(wide->Fill(nullptr, 0x0000FF));
    ASSERT_TRUE(wide->Fill(&left, 0xFF00FF));
    ASSERT_TRUE(wide->SetColorKey(255, 0, 255, 255));

    // Half the pixels are the key, but 24-bit pixels are not counted.
    EXPECT_TRUE(wide->IsColorKeyed());
    EXPECT_FLOAT_EQ(wide->GetTransparentPercent(), 0.0f);
    EXPECT_EQ(wide->GetColorKey(), 0xFFFF00FFu);
    DDCOLORKEY key;
    ASSERT_EQ(wide->GetSurface3()->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Both ends of the range are the same value, so only exact magenta is left out. The key is in
    // the surface's pixel form, without the alpha byte that GetColorKey reports.
    EXPECT_EQ(key.dwColorSpaceLowValue, 0xFF00FFu);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0xFF00FFu);
    // Measuring leaves the pixels as they were.
    EXPECT_EQ(Pixel(wide, 0, 0), 0xFF00FFu);
    EXPECT_EQ(Pixel(wide, 3, 1), 0x0000FFu);

    // Blits still leave the key colour out.
    Surface* target = Plain(4, 2, TrueColor(24));
    ASSERT_TRUE(target->Fill(nullptr, 0x00FF00));
    ASSERT_TRUE(wide->BlitNoScaleNoClip(target, 0, 0));
    // Source pixel 1,1 lies in the magenta half, so the target keeps its green there, while 2,0 is
    // copied as blue.
    EXPECT_EQ(Pixel(target, 1, 1), 0x00FF00u);
    EXPECT_EQ(Pixel(target, 2, 0), 0x0000FFu);
}

TEST_F(SurfaceTest, BlitFastClipShortensAtTheFarEdgesAndHonoursTheKey)
{
    Surface* source = Plain(4, 4, mDevice.mDisplayFormat);
    Surface* target = Plain(3, 3, mDevice.mDisplayFormat);
    ASSERT_TRUE(source->Fill(nullptr, 0x1111));
    // A 4x4 source always overhangs the 3x3 target. At 2,2 a single pixel fits. At 7,1 the start
    // is past the right edge, yet column 2 must still be painted. At -1,0 one source column is
    // lost and the rest still reaches column 2.
    const struct {
        int x, y;
        int paintedX, paintedY; // a pixel the blit must reach
    } cases[] = {{0, 0, 2, 2}, {2, 2, 2, 2}, {7, 1, 2, 1}, {-1, 0, 2, 0}};
    for (const auto& c : cases) {
        // Cleared for each case, so a pixel painted by the one before can't satisfy the check.
        ASSERT_TRUE(target->Fill(nullptr, 0));
        EXPECT_TRUE(source->BlitFastClip(target, c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(Pixel(target, c.paintedX, c.paintedY), 0x1111u);
    }
    RECT corner{1, 1, 3, 3};
    ASSERT_TRUE(target->Fill(nullptr, 0));
    ASSERT_TRUE(source->Fill(&corner, 0xF81F));
    ASSERT_TRUE(source->SetColorKey(255, 0, 255, 255));
    ASSERT_TRUE(source->BlitFastClip(target, 0, 0));
    // Only the middle 2x2 of the source is the key colour, so 0,0 is painted and 1,1 keeps the
    // cleared 0.
    EXPECT_EQ(Pixel(target, 0, 0), 0x1111u);
    EXPECT_EQ(Pixel(target, 1, 1), 0u);
    RECT outside{2, 2, 9, 9};
    // A source rectangle reaching past the source is refused, unlike a target position past the
    // edge, which is clipped.
    EXPECT_FALSE(source->BlitFastClip(target, 0, 0, &outside));
}

// A window partly off the display's left or top edge has a negative origin on the front surface:
// the part of the picture that lands on the surface is the part that belongs there.
TEST_F(SurfaceTest, BlitFastClipCutsWhatLiesBeforeTheLeftAndTopEdges)
{
    Surface* source = Plain(4, 4, mDevice.mDisplayFormat);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            RECT pixel{x, y, x + 1, y + 1};
            // Each pixel gets its own value, which tells where it came from: column 2 of row 1 is
            // 0x203. None is 0, the value the target is cleared to.
            ASSERT_TRUE(source->Fill(&pixel, DWORD(0x100 * (y + 1) + x + 1)));
        }
    const auto at = [](int x, int y) { return DWORD(0x100 * (y + 1) + x + 1); };
    Surface* target = Plain(3, 3, mDevice.mDisplayFormat);
    // Origin and position are added before cutting. In the fourth case -2 + 1 and -1 + 0 give
    // -1,-1, so source pixel 1,1 lands on the corner. In the last, -5 + 4 = -1 would leave some
    // columns, but 2 - 6 = -4 cuts all four rows.
    const struct {
        int originX, originY, x, y;
        int sourceX, sourceY; // the source pixel that lands on the target's (0, 0); -1: none
    } cases[] = {
        {-1, 0, 0, 0, 1, 0},  {0, -2, 0, 0, 0, 2},   {-3, -3, 0, 0, 3, 3},   {-2, -1, 1, 0, 1, 1},
        {0, 0, -1, -1, 1, 1}, {-4, 0, 0, 0, -1, -1}, {5, -9, -5, 0, -1, -1}, {-5, 2, 4, -6, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.originX << "," << c.originY << " + " << c.x << "," << c.y);
        ASSERT_TRUE(target->Fill(nullptr, 0));
        target->SetOrigin(c.originX, c.originY);
        // The call succeeds even when nothing lands on the target; a blit cut away completely is
        // not an error.
        EXPECT_TRUE(source->BlitFastClip(target, c.x, c.y));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const int sx = c.sourceX + x, sy = c.sourceY + y;
                // Target pixels beyond the end of the source must stay 0. With a start at 3,3 only
                // the target's corner is covered.
                const bool covered = c.sourceX >= 0 && sx < 4 && sy < 4;
                EXPECT_EQ(Pixel(target, x, y), covered ? at(sx, sy) : 0u) << x << "," << y;
            }
    }
    // A source rectangle is cut the same way.
    ASSERT_TRUE(target->Fill(nullptr, 0));
    target->SetOrigin(-1, -1);
    RECT part{1, 1, 3, 3};
    EXPECT_TRUE(source->BlitFastClip(target, 0, 0, &part));
    // The 2x2 part loses its first row and column to the origin, so only source pixel 2,2 is left
    // for the corner and its neighbours stay 0.
    EXPECT_EQ(Pixel(target, 0, 0), at(2, 2));
    EXPECT_EQ(Pixel(target, 1, 0), 0u);
    EXPECT_EQ(Pixel(target, 0, 1), 0u);
}

TEST_F(SurfaceTest, LockGivesTheRectangleAndItsPitch)
{
    Surface* surface = Plain(4, 4, mDevice.mDisplayFormat);
    RECT rect{1, 2, 3, 4};
    // The pointer is to the first pixel of the rectangle, at 1,2, not to the start of the surface.
    auto* row = static_cast<uint16_t*>(surface->Lock(&rect, true));
    ASSERT_NE(row, nullptr);
    row[0] = 0xABCD;
    // The pitch belongs to the whole surface, 4 pixels of 2 bytes. The locked rectangle's own rows
    // are only 4 bytes wide.
    EXPECT_EQ(surface->GetPitch(), 8);
    EXPECT_TRUE(surface->Unlock());
    EXPECT_EQ(surface->GetLockedPointer(), nullptr);
    EXPECT_EQ(Pixel(surface, 1, 2), 0xABCDu);
    RECT outside{3, 3, 9, 9};
    EXPECT_EQ(surface->Lock(&outside, true), nullptr);
}

TEST_F(SurfaceTest, DeviceFailuresStayOutOfTheLogButUnknownPixelLayoutsAreLogged)
{
    std::vector<std::string> log;
    gDebugLog.SetCallback([&](const char* line) { log.emplace_back(line); });
    Surface* surface = Plain(4, 4, mDevice.mDisplayFormat);
    Surface* target = Plain(4, 4, mDevice.mDisplayFormat);
    Surface* spare = Plain(4, 4, mDevice.mDisplayFormat); // stays locked once its unlock failed
    RECT rect{0, 0, 2, 2};
    const std::string image = Image("wall.bmp", 2, 2, {0, 0, 255});
    // Each row pairs the DirectDraw call to break with a step that reaches it. A call appears more
    // than once where several Surface methods or a load depend on it. The load steps make a new
    // surface at each try, so a failed one leaves nothing behind for the next.
    const struct {
        const char* call;
        std::function<bool()> step;
    } cases[] = {
        {"Surface::Lock", [&] { return surface->Lock() != nullptr && surface->Unlock(); }},
        {"Surface::Unlock", [&] { return spare->Lock() != nullptr && spare->Unlock(); }},
        {"Surface::GetSurfaceDesc", [&] { return surface->GetSurfaceDesc(); }},
        {"Surface::Restore", [&] { return surface->Restore(); }},
        {"Surface::SetColorKey", [&] { return surface->SetTransparentValue(0); }},
        {"Surface::BltFast", [&] { return surface->BlitNoScaleNoClip(target, 0, 0); }},
        {"Surface::BltFast", [&] { return surface->BlitFastClip(target, 0, 0); }},
        {"Surface::Blt", [&] { return surface->BlitNoScale(target, 0, 0, false); }},
        {"Surface::Blt", [&] { return surface->BlitToRect(target, &rect, false); }},
        {"Surface::Blt", [&] { return surface->BlitFromRectToRect(target, &rect, &rect, false); }},
        {"DirectDraw::CreateSurface", [&] { return New()->Create(4, 4); }},
        {"DirectDraw::CreateSurface", [&] { return Load(New(), image, mDevice.mDisplayFormat); }},
        {"Surface::Lock", [&] { return Load(New(), image, mDevice.mDisplayFormat); }},
        {"DirectDraw::CreatePalette", [&] { return Load(New(), image, Palette(DDPF_PALETTEINDEXED8), 1); }},
        {"Surface::SetPalette", [&] { return Load(New(), image, Palette(DDPF_PALETTEINDEXED8), 1); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.step()) << c.call; // the injected failure is what makes the step fail
        // Injected only after the step has succeeded once, and cleared before the next row, so
        // each failure stays with its own case.
        platform::InjectFailure(c.call, DDERR_GENERIC);
        EXPECT_FALSE(c.step()) << c.call;
        platform::ClearInjectedFailures();
        // The first line is read only when the check fails, because the message is built only
        // then, so an empty log is no problem.
        EXPECT_TRUE(log.empty()) << c.call << ": " << log.front();
        log.clear();
    }

    // The surface itself can be made at this depth; only packing a colour for it is refused, with
    // 0 as the answer.
    Surface* deep = Plain(2, 2, TrueColor(32));
    EXPECT_EQ(deep->ColorToValue(0, 128, 255, 255), 0u);
    DDSURFACEDESC deepFormat;
    deepFormat.ddpfPixelFormat = TrueColor(32);
    const uint8_t pixel[3] = {255, 128, 0};
    // One pixel of three bytes is enough, as the load is refused for its layout and not for its
    // data.
    EXPECT_FALSE(New()->LoadPixels(pixel, 3, 1, 1, DDSCAPS_SYSTEMMEMORY, &deepFormat, 1, 0));
    gDebugLog.SetCallback(nullptr);
    // The log is empty when this part starts, so these two lines must be all of it, in this order.
    EXPECT_EQ(log, (std::vector<std::string>{"ColorToValue() : Unknown bit depth (32)\n",
                                             "Unknown pixel format (loadtex).\n"}));
}

TEST_F(SurfaceTest, PathsInLogLinesKeepOneSeparatorForm)
{
    // Host folders (forward slashes) joined with game names (backslashes), as the program builds them:
    // the lines read them as the system names them, a folder from outside escaped.
    const std::string host = mDir.string();
    // The same folder in two forms: this one goes into the calls as it is, and the next is how the
    // log has to print it.
    const std::string outside = host + "/" + testsupport::kHostileName;
    const std::string shown = host + "/" + testsupport::kHostileNameEscaped;
    // This image has to exist, because the cache cases must decode it before they get as far as
    // failing to write into a folder that isn't there.
    Image("wall.bmp", 2, 2, {0, 0, 255});
    std::vector<std::string> log;
    gDebugLog.SetCallback([&](const char* line) { log.emplace_back(line); });
    CachedImage image;
    // The expected lines use forward slashes throughout, although each call joins a host folder
    // and a file name with a backslash. The cache lines also show the extension replaced, wall.bmp
    // becoming wall.RSB.
    const struct {
        std::function<void()> step;
        std::string line;
    } cases[] = {
        {[&] { LoadImageFile((host + "\\absent.bmp").c_str(), false, image); },
         "LoadImageFile: cannot open [" + host + "/absent.bmp]\n"},
        {[&] { LoadImageFile((host + "\\sky.pcx").c_str(), false, image); },
         "LoadImageFile: not a BMP or TGA file [" + host + "/sky.pcx]\n"},
        {[&] { ImageCache((host + "/no/folder").c_str()).Load((host + "\\wall.bmp").c_str(), false, image); },
         "ImageCache: cannot write [" + host + "/no/folder/wall.RSB]\n"},
        {[&] { Load(New(), host + "\\wall.gif", mDevice.mDisplayFormat); },
         "Surface [" + host + "/wall.gif] refused: not an image this loader reads\n"},
        {[&] { LoadImageFile((outside + "\\absent.bmp").c_str(), false, image); },
         "LoadImageFile: cannot open [" + shown + "/absent.bmp]\n"},
        {[&] { ImageCache((outside + "/no").c_str()).Load((host + "\\wall.bmp").c_str(), false, image); },
         "ImageCache: cannot write [" + shown + "/no/wall.RSB]\n"},
        {[&] { Load(New(), outside + "\\wall.gif", mDevice.mDisplayFormat); },
         "Surface [" + shown + "/wall.gif] refused: not an image this loader reads\n"},
    };
    for (const auto& c : cases) {
        log.clear();
        c.step();
        // The whole log is compared, so a second message about the same failure would also fail
        // the case.
        EXPECT_EQ(log, std::vector<std::string>{c.line});
        for (const std::string& line : log)
            EXPECT_EQ(testsupport::RawControlIn(line), "") << line;
    }
    gDebugLog.SetCallback(nullptr);
}

// A cache file by hand: 5-6-5 plane of one value, no palette.
std::string CacheFileBytes(int width, int height, uint16_t value)
{
    std::string out;
    // Writes the low byte first whatever the host's own order is, so the file bytes are the same
    // everywhere.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
    };
    // Eight 32-bit fields make 32 bytes, and each pixel adds 2, so a 2x2 file has 40. Width sits
    // at offset 4 and the first channel's bit count at offset 16, the two places the damaged files
    // below overwrite.
    put32(0), put32(uint32_t(width)), put32(uint32_t(height)), put32(0);
    put32(5), put32(6), put32(5), put32(0);
    for (int i = 0; i < width * height; ++i)
        out.push_back(char(value & 0xFF)), out.push_back(char(value >> 8));
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read by the next one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(SurfaceTest, TheImageCacheServesRepeatLoadsAndDamagedCacheFilesFallBackToTheImage)
{
    const std::string source = Image("art/stone.bmp", 2, 2, {255, 0, 0});
    // The source is old, so only the cache's own content decides what is read.
    std::filesystem::last_write_time(mDir / "art/stone.bmp",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto folder = mDir / "cache";
    std::filesystem::create_directories(folder);
    ImageCache cache(GamePath(folder).c_str());
    // Named after the image with its extension replaced. The loads below ask for it as stone.rsb,
    // so the lookup can't depend on capitals.
    const auto cacheFile = folder / "stone.RSB";

    // Without a cache a cache file is not an image.
    EXPECT_FALSE(Load(New(), GamePath(folder / "stone.rsb"), mDevice.mDisplayFormat));

    // The device only points to the cache, so the same loads now go through it, for as long as the
    // local object lives.
    mDevice.mImageCache = &cache;
    ASSERT_TRUE(Load(New(), source, mDevice.mDisplayFormat));
    ASSERT_TRUE(std::filesystem::exists(cacheFile));
    // Nothing is written beside the image.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir / "art"), std::filesystem::directory_iterator{}),
              1);

    // A second load reads the cache file, not the image.
    WriteFile(cacheFile, CacheFileBytes(2, 2, 0x001F));
    Surface* second = New();
    ASSERT_TRUE(Load(second, source, mDevice.mDisplayFormat));
    EXPECT_EQ(Pixel(second, 1, 1), 0x001Fu);
    // The surface still goes by the name it was asked for, not by that of the cache file that
    // supplied its pixels.
    EXPECT_EQ(std::string(second->GetFileName().GetText()), source);
    Surface* byCacheName = New();
    ASSERT_TRUE(Load(byCacheName, GamePath(folder / "stone.rsb"), mDevice.mDisplayFormat));
    EXPECT_EQ(Pixel(byCacheName, 0, 0), 0x001Fu);

    const std::string valid = CacheFileBytes(2, 2, 0x001F);
    // The fourth entry turns the first channel's 5 bits into 7, giving 7-6-5. The last makes the
    // width 2147483647, which must be refused before it is used for a size.
    const std::string damaged[] = {
        "",
        "junk",
        valid.substr(0, valid.size() - 1),                                    // plane cut short
        std::string(valid).replace(16, 1, "\x07"),                            // channel bits neither 5-6-5 nor 4-4-4-4
        std::string(valid).replace(4, 4, std::string("\xFF\xFF\xFF\x7F", 4)), // absurd width
    };
    for (const std::string& bytes : damaged) {
        WriteFile(cacheFile, bytes);
        Surface* surface = New();
        ASSERT_TRUE(Load(surface, source, mDevice.mDisplayFormat)) << bytes.size();
        EXPECT_EQ(Pixel(surface, 0, 0), 0xF800u) << bytes.size();
        // The decoded image replaced the damaged file.
        EXPECT_EQ(std::filesystem::file_size(cacheFile), 16u + 16u + 8u) << bytes.size();
    }
    WriteFile(cacheFile, "junk");
    // Asked for by its own name, the damaged file has no image to fall back on, so the load fails.
    EXPECT_FALSE(Load(New(), GamePath(folder / "stone.rsb"), mDevice.mDisplayFormat));
    // The cache is a local object and is gone before TearDown runs, so the device must not keep
    // pointing to it.
    mDevice.mImageCache = nullptr;
}

// A cache file asked for by its own name (the loading screens' backgrounds) is never handed to the
// BMP and TGA decoder: absent, it fails quietly; damaged, only its own reader says so.
TEST_F(SurfaceTest, ACacheFileAskedForByNameIsOnlyReadAsACacheFile)
{
    const auto folder = mDir / "cache";
    std::filesystem::create_directories(folder);
    ImageCache cache(GamePath(folder).c_str());
    mDevice.mImageCache = &cache;
    std::vector<std::string> log;
    gDebugLog.SetCallback([&](const char* line) { log.emplace_back(line); });
    CachedImage image;
    EXPECT_FALSE(Load(New(), "LoadMission-US.RSB", mDevice.mDisplayFormat));
    // Asks the cache directly as well, to show that an absent file is quiet there too and not just
    // through a surface.
    EXPECT_FALSE(cache.Load(GamePath(folder / "absent.RSB").c_str(), false, image));
    EXPECT_TRUE(log.empty()) << log.front();
    WriteFile(folder / "junk.RSB", "junk");
    EXPECT_FALSE(Load(New(), GamePath(folder / "junk.RSB"), mDevice.mDisplayFormat));
    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log)
        EXPECT_EQ(line.rfind("CachedImage::Read", 0), 0u) << line;
    gDebugLog.SetCallback(nullptr);
    mDevice.mImageCache = nullptr;
}

TEST_F(SurfaceTest, TheManagerKeepsOneSurfacePerBaseName)
{
    mManager = std::make_unique<SurfaceManager>(&mDevice);
    // Two folders hold a file of the same name in different colours, so the pixel shows which one
    // the manager kept.
    const std::string first = Image("a/panel.bmp", 2, 2, {255, 0, 0});
    const std::string second = Image("b/panel.bmp", 2, 2, {0, 0, 255});
    Surface* one = mManager->Get(first.c_str(), 0);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->IsLoaded());
    // The folder is not part of the key: the second path gets the surface of the first, still red,
    // and its own file is not loaded.
    EXPECT_EQ(mManager->Get(second.c_str(), 0), one);
    EXPECT_EQ(Pixel(one, 0, 0), 0xF800u);
    EXPECT_EQ(mManager->GetCount(), 1);

    Surface* missing = mManager->Get(GamePath(mDir / "nothing.bmp").c_str(), 0);
    // A file that can't be loaded still gets an entry, so callers have to check IsLoaded as well
    // as the pointer.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(mManager->GetCount(), 2);

    // This frees the images but keeps the entries, so pointers already given out stay usable and
    // RestoreAll can load them again.
    mManager->ReleaseAll();
    EXPECT_FALSE(one->IsLoaded());
    EXPECT_TRUE(mManager->RestoreAll() == false); // the missing one cannot come back
    EXPECT_TRUE(one->IsLoaded());

    Surface stranger(&mDevice);
    // A surface the manager didn't make is ignored, so the count stays at 2.
    mManager->Release(&stranger);
    EXPECT_EQ(mManager->GetCount(), 2);
    // This takes the entry itself out, unlike ReleaseAll, so the pointer is not used again after
    // this call.
    mManager->Release(one);
    EXPECT_EQ(mManager->GetCount(), 1);
    // A null name gives no surface at all, whereas a missing file gives one that isn't loaded.
    EXPECT_EQ(mManager->Get(nullptr, 0), nullptr);
}

} // namespace
