// The display device in memory: modes, surfaces, locks, blits, flips, loss, palettes, budget, the recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/WindowExtras.h"

namespace {

// These tests drive an in-memory DirectDraw device through its public interfaces and compare
// return codes, pixels and window state. The fixture resets the window system and the device,
// opens a window and obtains two interfaces to DirectDraw, while its helpers create surfaces, fill
// them and read pixels back. References kept in the fixture's surface list are released before the
// interfaces, after which the count of live display objects must be zero, so an unbalanced
// reference in a test shows up at teardown. The window procedure reports through file-level
// variables, which SetUp clears before it creates the window.
std::vector<UINT> gMessages;
std::vector<std::pair<int, int>> gSizes;
// Zero leaves the window's size limits alone; a positive value is the outer width that TestProc
// reports as the maximum.
LONG gMaxTrackWidth = 0;

LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the default procedure runs, so messages sent from inside that call would be
    // listed after the one that caused them.
    gMessages.push_back(message);
    // WM_SIZE packs the client width in the low word and the height in the high word: 320x200
    // arrives as 0x00C80140.
    if (message == WM_SIZE)
        gSizes.emplace_back(LowWord(uintptr_t(lParam)), HighWord(uintptr_t(lParam)));
    // The lParam points to the sender's own structure, so writing to it is the answer. The default
    // procedure still runs afterwards and has to leave the value in place.
    if (message == WM_GETMINMAXINFO && gMaxTrackWidth > 0)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize.x = gMaxTrackWidth;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Red has the top five bits, green the middle six and blue the low five, so 0xF800, 0x07E0 and
// 0x001F are the pure colours that the tests fill with.
DDPIXELFORMAT Rgb565()
{
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
    return format;
}

// The flags say which fields of the description count, so a test that adds or drops a field must
// change dwFlags as well as the value.
DDSURFACEDESC Plain(int width, int height, DWORD caps, DDPIXELFORMAT format = Rgb565())
{
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = caps;
    desc.ddpfPixelFormat = format;
    return desc;
}

class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        // The class is registered again for each test, and RegisterClassExA returns 0 for a name
        // already taken, so no registration may survive from the test before.
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        gMessages.clear();
        gSizes.clear();
        gMaxTrackWidth = 0;
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = TestProc;
        windowClass.lpszClassName = "DisplayTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // Other tests depend on the 640 here: the clipper test expects the client area to end at
        // that column, and the paint test expects it as the right edge of the paint rectangle.
        mWindow = CreateWindowExA(0, "DisplayTest", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        // QueryInterface adds a reference, so both pointers need their own Release in TearDown.
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
    }

    void TearDown() override
    {
        for (IDirectDrawSurface* surface : mSurfaces)
            surface->Release();
        mDraw->Release();
        mDirectDraw->Release();
        // Runs after the fixture has let go of everything it holds. A reference that a test took
        // and neither released nor put in mSurfaces makes the count non-zero here.
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    // The fixture owns the returned reference, so callers must not release it unless they also
    // take it out of mSurfaces. A refused creation normally returns null and stores nothing, which
    // keeps the indices into mSurfaces in step with the successful calls.
    IDirectDrawSurface* Create(DDSURFACEDESC desc, HRESULT expected = DD_OK)
    {
        IDirectDrawSurface* surface = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(mDraw->CreateSurface(&desc, &surface, nullptr), expected);
        if (surface != nullptr)
            mSurfaces.push_back(surface);
        return surface;
    }

    // A null rectangle fills the whole surface. A failed ASSERT here leaves only this helper, and
    // the calling test carries on.
    void Fill(IDirectDrawSurface* surface, DWORD value, RECT* rect = nullptr)
    {
        DDBLTFX fx;
        fx.dwFillColor = value;
        ASSERT_EQ(surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    DWORD Pixel(IDirectDrawSurface* surface, int x, int y)
    {
        // No 16-bit pixel can equal this start value, so a read that fails without writing a value
        // also fails the caller's comparison.
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(surface, x, y, &value));
        return value;
    }

    // The exclusive level comes first. The flip test needs it too, since a flip chain asked for
    // while windowed is refused with DDERR_NOEXCLUSIVEMODE.
    void GoFullscreen(DWORD width = 640, DWORD height = 480)
    {
        ASSERT_EQ(mDraw->SetCooperativeLevel(mWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(mDraw->SetDisplayMode(width, height, 16, 0, 0), DD_OK);
    }

    HWND mWindow = nullptr;
    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    std::vector<IDirectDrawSurface*> mSurfaces;
};

// The context carries the caller's vector. Returning DDENUMRET_OK asks for the next mode; a cancel
// would end the list after the first one.
HRESULT CollectMode(DDSURFACEDESC* mode, void* context)
{
    static_cast<std::vector<std::tuple<DWORD, DWORD, DWORD>>*>(context)->emplace_back(
        mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount);
    return DDENUMRET_OK;
}

TEST_F(DirectDrawTest, OffersTheGameModesAndTheDesktopInEitherSixteenBitLayout)
{
    std::vector<std::tuple<DWORD, DWORD, DWORD>> modes;
    ASSERT_EQ(mDraw->EnumDisplayModes(0, nullptr, &modes, CollectMode), DD_OK);
    // Checks only that these modes are present, so the device may offer others in any order.
    for (auto wanted :
         {std::make_tuple(320u, 240u, 16u), std::make_tuple(640u, 480u, 16u), std::make_tuple(800u, 600u, 16u)})
        EXPECT_NE(std::find(modes.begin(), modes.end(), wanted), modes.end());

    // Both layouts report 16 bits per pixel although 5-5-5 uses just 15 of them, so the masks are
    // what tells them apart, not the bit count.
    for (bool five55 : {false, true}) {
        platform::DisplaySetup setup;
        setup.format555 = five55;
        platform::SetDisplaySetup(setup);
        DDSURFACEDESC mode;
        ASSERT_EQ(mDraw->GetDisplayMode(&mode), DD_OK);
        EXPECT_EQ(mode.dwWidth, 1024u);
        EXPECT_EQ(mode.dwHeight, 768u);
        EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
        EXPECT_EQ(mode.ddpfPixelFormat.dwRBitMask, five55 ? 0x7C00u : 0xF800u);
        EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, five55 ? 0x03E0u : 0x07E0u);
    }
}

TEST_F(DirectDrawTest, DriversEnumerateAndOnlyKnownOnesCanBeCreated)
{
    struct Seen {
        int primary = 0;
        int secondary = 0;
    } seen;
    // Captures nothing, so it converts to the plain function pointer that the enumeration takes;
    // the counters travel through the context. A null GUID marks the primary driver.
    auto count = [](GUID* guid, char*, char*, void* context) -> BOOL {
        auto* s = static_cast<Seen*>(context);
        (guid == nullptr ? s->primary : s->secondary)++;
        return TRUE;
    };
    ASSERT_EQ(DirectDrawEnumerateA(count, &seen), DD_OK);
    EXPECT_EQ(seen.primary, 1);
    EXPECT_EQ(seen.secondary, 0);
    // A local copy, because DirectDrawCreate takes the GUID through a non-const pointer.
    GUID secondary = platform::kSecondaryDisplayGuid;
    IDirectDraw* other = nullptr;
    EXPECT_EQ(DirectDrawCreate(&secondary, &other, nullptr), DDERR_INVALIDDIRECTDRAWGUID);

    platform::DisplaySetup setup;
    setup.secondaryDriver = true;
    platform::SetDisplaySetup(setup);
    // The counts run on from the first enumeration. The secondary one was still 0 there, so 1 now
    // means that exactly one such driver was added.
    ASSERT_EQ(DirectDrawEnumerateA(count, &seen), DD_OK);
    EXPECT_EQ(seen.secondary, 1);
    ASSERT_EQ(DirectDrawCreate(&secondary, &other, nullptr), DD_OK);
    DDCAPS hardware, emulation;
    ASSERT_EQ(other->GetCaps(&hardware, &emulation), DD_OK);
    EXPECT_NE(hardware.dwCaps & DDCAPS_3D, 0u);
    // This object is not held by the fixture, so it must be released here for the live count to
    // reach zero.
    other->Release();
}

TEST_F(DirectDrawTest, SurfaceCreationChecksWhatItIsAskedFor)
{
    DDPIXELFORMAT twelveBits = Rgb565();
    twelveBits.dwRGBBitCount = 12;
    DDSURFACEDESC noCaps = Plain(8, 8, DDSCAPS_OFFSCREENPLAIN);
    // Only the flag is cleared and the caps value stays, so the refusal has to come from the
    // missing flag.
    noCaps.dwFlags &= ~DDSD_CAPS;
    DDSURFACEDESC flip;
    // No width or height is given: a primary surface takes its size from the display.
    flip.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    flip.dwBackBufferCount = 1;
    flip.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    DDSURFACEDESC primary;
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;

    // The order of the rows matters. Created surfaces stay alive in mSurfaces, so the last row is
    // refused because the row before it still holds the primary.
    const struct {
        const char* what;
        DDSURFACEDESC desc;
        HRESULT expected;
    } cases[] = {
        {"plain", Plain(8, 8, DDSCAPS_OFFSCREENPLAIN), DD_OK},
        {"no width", Plain(0, 8, DDSCAPS_OFFSCREENPLAIN), DDERR_INVALIDPARAMS},
        {"no caps flag", noCaps, DDERR_INVALIDPARAMS},
        {"both memories", Plain(8, 8, DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), DDERR_INVALIDCAPS},
        {"odd format", Plain(8, 8, DDSCAPS_OFFSCREENPLAIN, twelveBits), DDERR_INVALIDPIXELFORMAT},
        {"flip chain while windowed", flip, DDERR_NOEXCLUSIVEMODE},
        {"primary", primary, DD_OK},
        {"second primary", primary, DDERR_PRIMARYSURFACEALREADYEXISTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Create(c.desc, c.expected);
    }
    DDSURFACEDESC desc;
    // The refused second primary added nothing to the list, so its last entry is the primary that
    // was created.
    ASSERT_EQ(mSurfaces.back()->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 1024u) << "a windowed primary is the desktop";
    EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY, 0u);
}

TEST_F(DirectDrawTest, InjectedFailuresHitTheNamedCallOnly)
{
    // The last argument is the number of matching calls to let through first: with 1, the first
    // creation works, the second fails and the third works again.
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
    Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN));
    Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN), DDERR_OUTOFVIDEOMEMORY);
    Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN));
    // Without a count the very next Lock fails, and only that one. The failed call must not leave
    // the surface locked, or the next Lock would report it busy.
    platform::InjectFailure("Surface::Lock", E_OUTOFMEMORY);
    DDSURFACEDESC desc;
    EXPECT_EQ(mSurfaces[0]->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(mSurfaces[0]->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(mSurfaces[0]->Unlock(nullptr), DD_OK);
}

TEST_F(DirectDrawTest, LockGivesPaddedRowsAndTheRectanglesFirstPixel)
{
    IDirectDrawSurface* surface = Create(Plain(3, 2, DDSCAPS_OFFSCREENPLAIN));
    DDSURFACEDESC whole;
    ASSERT_EQ(surface->Lock(nullptr, &whole, DDLOCK_WAIT, nullptr), DD_OK);
    // Three 16-bit pixels need 6 bytes, and a pitch that is a multiple of 8 makes each row at
    // least 8 bytes long.
    EXPECT_GE(whole.lPitch, 6);
    EXPECT_EQ(whole.lPitch % 8, 0) << "rows are padded, so code must step by the pitch";
    auto* base = static_cast<uint8_t*>(whole.lpSurface);
    // A second Lock without an Unlock is refused, even from the same caller.
    DDSURFACEDESC again;
    EXPECT_EQ(surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

    // Right and bottom are exclusive, so this covers the pixels at x 1 and 2 of row 1. Its first
    // pixel lies one pitch plus 1 * 2 bytes from the base, which also requires the surface memory
    // to stay put between locks.
    RECT part{1, 1, 3, 2};
    DDSURFACEDESC desc;
    ASSERT_EQ(surface->Lock(&part, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(static_cast<uint8_t*>(desc.lpSurface), base + whole.lPitch + 2);
    uint16_t value = 0x1234;
    std::memcpy(desc.lpSurface, &value, 2);
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(Pixel(surface, 1, 1), 0x1234u);

    // In turn: right edge past the width of 3, left beyond right, a negative left, and an empty
    // rectangle. A refused Lock must leave the surface unlocked, or the next round would get
    // DDERR_SURFACEBUSY instead.
    for (RECT bad : {RECT{0, 0, 4, 1}, RECT{2, 0, 1, 1}, RECT{-1, 0, 1, 1}, RECT{1, 1, 1, 2}}) {
        EXPECT_EQ(surface->Lock(&bad, &desc, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
    }
}

TEST_F(DirectDrawTest, BlitsFillKeyAndScale)
{
    IDirectDrawSurface* source = Create(Plain(2, 2, DDSCAPS_OFFSCREENPLAIN));
    IDirectDrawSurface* target = Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN));
    Fill(target, 0x1111);
    RECT topLeft{0, 0, 1, 1};
    Fill(source, 0xAAAA);
    Fill(source, 0xF81F, &topLeft); // the key colour
    EXPECT_EQ(Pixel(source, 0, 0), 0xF81Fu);
    EXPECT_EQ(Pixel(source, 1, 1), 0xAAAAu);

    // Asking for a keyed blit before the source has a key is an error; it does not fall back to a
    // plain copy.
    EXPECT_EQ(target->Blt(nullptr, source, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DDERR_NOCOLORKEY);
    // A key is a range with both ends included; equal ends make it a single colour.
    DDCOLORKEY key{0xF81F, 0xF81F};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Scaled 2x2 -> 4x4 with the source key: the keyed quarter keeps the old pixels.
    ASSERT_EQ(target->Blt(nullptr, source, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    // Each source pixel covers a 2x2 block. Target (1,1) takes source (0,0), which is the key
    // colour, and stays 0x1111; target (2,1) takes source (1,0) and becomes 0xAAAA.
    const DWORD expected[4][4] = {{0x1111, 0x1111, 0xAAAA, 0xAAAA},
                                  {0x1111, 0x1111, 0xAAAA, 0xAAAA},
                                  {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA},
                                  {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(target, x, y), expected[y][x]) << x << "," << y;

    // BltFast places unscaled; with the key only the unkeyed pixels land.
    Fill(target, 0x1111);
    // Source (0,0) falls on target (2,1) and is keyed out; source (1,1) falls on (3,2) and is
    // written.
    ASSERT_EQ(target->BltFast(2, 1, source, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Pixel(target, 2, 1), 0x1111u);
    EXPECT_EQ(Pixel(target, 3, 2), 0xAAAAu);
    // At (3,3) a 2x2 source would reach column 5 of a 4-wide target. BltFast refuses this instead
    // of cutting it off.
    EXPECT_EQ(target->BltFast(3, 3, source, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    // The next two blits reach past a surface with no clipper attached, one on the source side and
    // one on the target side, and both are refused.
    RECT outside{1, 1, 3, 3};
    EXPECT_EQ(target->Blt(nullptr, source, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    RECT beyond{3, 3, 5, 5};
    EXPECT_EQ(target->Blt(&beyond, source, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // The fill colour lives in the effects structure, so a colour fill without one has nothing to
    // fill with.
    EXPECT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, UnscaledKeyedBlitsLeaveEveryPixelInTheKeyRange)
{
    // Rows of odd widths from odd columns, a key range with values on both sides of its ends:
    // each pixel of the target is the source's unless that lies in the range.
    IDirectDrawSurface* source = Create(Plain(13, 5, DDSCAPS_OFFSCREENPLAIN));
    IDirectDrawSurface* target = Create(Plain(21, 8, DDSCAPS_OFFSCREENPLAIN));
    DDCOLORKEY key{0x0100, 0x01FF};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Three of these lie in the key range, both its ends among them. The other four lie outside,
    // two of them directly next to an end.
    const uint16_t near[] = {0x00FF, 0x0100, 0x0180, 0x01FF, 0x0200, 0xFFFF, 0x0000};
    // Writes repeatable pseudo-random pixels: the same seed and size give the same picture.
    auto fill = [&](IDirectDrawSurface* surface, int width, int height, uint32_t seed) {
        DDSURFACEDESC desc;
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15. Values below 7 pick from the table, so about 7
                // pixels in 16 sit at or near the key range; the rest take bits 8 to 23 of the
                // seed.
                const uint16_t value = (seed >> 28) < 7 ? near[seed >> 28] : uint16_t(seed >> 8);
                std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 2, &value, 2);
            }
        ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    };
    auto read = [&](IDirectDrawSurface* surface, int width, int height) {
        std::vector<DWORD> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(Pixel(surface, x, y));
        return pixels;
    };
    fill(source, 13, 5, 3);
    const std::vector<DWORD> sourcePixels = read(source, 13, 5);
    // Both rectangles of a row have the same size, so nothing is scaled. The rows cover an inner
    // part, the whole source in the target's bottom right corner, a narrow strip at the origin,
    // and a single line on the last row.
    const struct {
        RECT from, to;
        bool fast;
    } blits[] = {
        {{2, 1, 11, 5}, {5, 2, 14, 6}, false},
        {{0, 0, 13, 5}, {8, 3, 21, 8}, false},
        {{1, 0, 4, 5}, {0, 0, 3, 5}, true},
        {{3, 2, 12, 3}, {11, 7, 20, 8}, true},
    };
    for (const auto& blit : blits) {
        // Refilled for every blit, so pixels left by the one before cannot hide a mistake.
        fill(target, 21, 8, 11);
        const std::vector<DWORD> before = read(target, 21, 8);
        RECT from = blit.from, to = blit.to;
        // BltFast is given just the top left corner and takes its extent from the source
        // rectangle, so the target rectangle serves only the check below.
        if (blit.fast)
            ASSERT_EQ(
                target->BltFast(DWORD(to.left), DWORD(to.top), source, &from, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT),
                DD_OK);
        else
            ASSERT_EQ(target->Blt(&to, source, &from, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
        const std::vector<DWORD> after = read(target, 21, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 21; ++x) {
                // Pixels outside the target rectangle must keep their old value, which catches a
                // row loop that writes too far.
                DWORD want = before[size_t(y * 21 + x)];
                if (x >= to.left && x < to.right && y >= to.top && y < to.bottom) {
                    // Maps a target pixel back to its source index. In the first row, target (5,2)
                    // gives row 1 + 2 - 2 = 1 and column 2 + 5 - 5 = 2, so index 1 * 13 + 2 = 15.
                    const DWORD value = sourcePixels[size_t((from.top + y - to.top) * 13 + from.left + x - to.left)];
                    // Both ends belong to the key: 0x0100 and 0x01FF leave the old pixel, while
                    // 0x00FF and 0x0200 are copied.
                    if (value < key.dwColorSpaceLowValue || value > key.dwColorSpaceHighValue)
                        want = value;
                }
                EXPECT_EQ(after[size_t(y * 21 + x)], want) << x << "," << y;
            }
    }
}

TEST_F(DirectDrawTest, AClipperKeepsBlitsToThePrimaryInsideTheWindow)
{
    DDSURFACEDESC primaryDesc;
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = Create(primaryDesc);
    IDirectDrawSurface* back = Create(Plain(800, 10, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE));
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(mDraw->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, mWindow), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    // The primary keeps its own reference to the clipper, so the clipping below must still work
    // after this one is dropped.
    clipper->Release();
    Fill(back, 0x07E0);
    const int before = platform::PresentedFrames();
    // The target is as wide as the source, so nothing is scaled; columns from 640 on are cut off
    // by the clipper, not refused.
    RECT to{0, 0, 800, 10};
    ASSERT_EQ(primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(platform::GetPrimarySurface(), primary);
    EXPECT_EQ(Pixel(primary, 639, 5), 0x07E0u);
    EXPECT_EQ(Pixel(primary, 640, 5), 0u) << "outside the 640-wide client area";
    // A blit to the primary is what shows a picture in a window, so it counts as one presented
    // frame.
    EXPECT_EQ(platform::PresentedFrames(), before + 1);
    // BltFast cannot clip, so a target with a clipper refuses it outright.
    EXPECT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DDERR_BLTFASTCANTCLIP);
}

TEST_F(DirectDrawTest, FlipShowsTheBackBufferAndKeepsTheInterfaces)
{
    GoFullscreen();
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface* front = Create(desc);
    ASSERT_NE(front, nullptr);
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&backCaps, &back), DD_OK);
    // GetAttachedSurface returned a reference of its own, which is handed to the fixture for
    // release.
    mSurfaces.push_back(back);
    DDSURFACEDESC frontDesc;
    ASSERT_EQ(front->GetSurfaceDesc(&frontDesc), DD_OK);
    EXPECT_EQ(frontDesc.dwWidth, 640u);
    Fill(front, 0x001F);
    Fill(back, 0xF800);
    // The flip exchanges the pixels behind the two surfaces while the pointers keep their roles:
    // front now reads the red that was drawn through back, and back reads the old blue.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(Pixel(front, 10, 10), 0xF800u);
    EXPECT_EQ(Pixel(back, 10, 10), 0x001Fu);
    // A flip must be asked of the front surface, not of a member of its chain.
    EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
    DDSURFACEDESC locked;
    // A lock on either end of the chain blocks the flip, because the memory behind the locked
    // pointer would change places.
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
}

// The exclusive window covers the screen of each mode set: its client area is the mode's size.
TEST_F(DirectDrawTest, TheExclusiveWindowTakesTheSizeOfEachModeSet)
{
    // The sizes shrink and then grow, so a window that only ever follows in one direction fails.
    // The exclusive level is also requested again on each pass and must be granted.
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{640, 480}, std::pair{1024, 768}}) {
        SCOPED_TRACE(width);
        GoFullscreen(DWORD(width), DWORD(height));
        RECT client;
        ASSERT_TRUE(GetClientRect(mWindow, &client));
        EXPECT_EQ(client.right, width);
        EXPECT_EQ(client.bottom, height);
    }
}

TEST_F(DirectDrawTest, LostSurfacesRefuseWorkUntilRestored)
{
    IDirectDrawSurface* video = Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY));
    IDirectDrawSurface* system = Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY));
    // A display mode change loses what is in video memory only.
    GoFullscreen(800, 600);
    // Only the video memory surface is lost here; the one in system memory keeps working.
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC desc;
    EXPECT_EQ(video->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // A lost source fails the blit even though the target is sound.
    EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    // In DirectDraw, Restore gives back the memory but not the picture, so only return codes are
    // checked from here on.
    ASSERT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    // Unlike the mode change, this takes system memory surfaces as well.
    platform::LoseAllSurfaces();
    EXPECT_EQ(system->IsLost(), DDERR_SURFACELOST);
    DDBLTFX fx;
    EXPECT_EQ(system->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
    ASSERT_EQ(system->Restore(), DD_OK);
    EXPECT_EQ(system->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
}

TEST_F(DirectDrawTest, PalettesHoldTheirEntriesAndGoOnlyOnIndexedSurfaces)
{
    std::vector<PALETTEENTRY> entries(256);
    // Red rises while green falls, so a wrong index shows in both: entry 201 has red 201 and green
    // 255 - 201 = 54.
    for (int i = 0; i < 256; ++i)
        entries[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, D3DPAL_READONLY};
    IDirectDrawPalette* palette = nullptr;
    // ALLOW256 alone does not state the depth of the palette; the call below adds the 8-bit flag
    // and succeeds.
    EXPECT_EQ(mDraw->CreatePalette(DDPCAPS_ALLOW256, entries.data(), &palette, nullptr), DDERR_INVALIDPARAMS);
    ASSERT_EQ(
        mDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, entries.data(), &palette, nullptr),
        DD_OK);
    PALETTEENTRY read[2];
    ASSERT_EQ(palette->GetEntries(0, 200, 2, read), DD_OK);
    EXPECT_EQ(read[1].peRed, 201);
    EXPECT_EQ(read[1].peGreen, 54);
    // Entries 255 and 256 are asked for and the last one is 255, so the whole request is refused.
    EXPECT_EQ(palette->GetEntries(0, 255, 2, read), DDERR_INVALIDPARAMS);

    DDPIXELFORMAT indexed;
    indexed.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
    indexed.dwRGBBitCount = 8;
    IDirectDrawSurface* eightBit = Create(Plain(4, 4, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, indexed));
    IDirectDrawSurface* sixteenBit = Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN));
    IDirectDrawPalette* attached = nullptr;
    EXPECT_EQ(eightBit->GetPalette(&attached), DDERR_NOPALETTEATTACHED);
    EXPECT_EQ(sixteenBit->SetPalette(palette), DDERR_INVALIDPIXELFORMAT);
    ASSERT_EQ(eightBit->SetPalette(palette), DD_OK);
    // The surface holds its own reference, so the palette outlives this release. The pointer is
    // used afterwards only to compare addresses.
    palette->Release();
    ASSERT_EQ(eightBit->GetPalette(&attached), DD_OK);
    EXPECT_EQ(attached, palette);
    // GetPalette added a reference for the caller, which has to be given back.
    attached->Release();
}

TEST_F(DirectDrawTest, TexturesInVideoMemoryAreChargedToTheBudget)
{
    platform::DisplaySetup setup;
    // Exactly two 64x64 textures at 2 bytes per pixel: 2 * 8192 = 16384 bytes.
    setup.textureMemory = 2 * 64 * 64 * 2;
    platform::SetDisplaySetup(setup);
    DDSCAPS caps{DDSCAPS_TEXTURE};
    DWORD total = 0, free = 0;
    auto textureIn = [](DWORD memory) { return Plain(64, 64, DDSCAPS_TEXTURE | memory); };
    IDirectDrawSurface* first = Create(textureIn(DDSCAPS_VIDEOMEMORY));
    Create(textureIn(DDSCAPS_VIDEOMEMORY));
    ASSERT_EQ(mDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(total, setup.textureMemory);
    EXPECT_EQ(free, 0u);
    // A texture that names video memory must fail when the budget is spent; it may not be moved
    // elsewhere.
    Create(textureIn(DDSCAPS_VIDEOMEMORY), DDERR_OUTOFVIDEOMEMORY);
    // Without a memory asked for, a texture that does not fit goes to system memory.
    IDirectDrawSurface* fallback = Create(textureIn(0));
    DDSURFACEDESC desc;
    ASSERT_EQ(fallback->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);
    // Works with the budget used up, since system memory textures are not charged to it.
    Create(textureIn(DDSCAPS_SYSTEMMEMORY));

    // Released early to see its 8192 bytes return. Its pointer, the first in the list, must be
    // removed too, or TearDown would release it a second time.
    first->Release();
    mSurfaces.erase(mSurfaces.begin());
    ASSERT_EQ(mDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(free, 64u * 64u * 2u);
    EXPECT_EQ(platform::TextureMemoryUsed(), 64u * 64u * 2u);
}

TEST_F(DirectDrawTest, MipMapLevelsHalveAndEndTheChain)
{
    DDSURFACEDESC desc = Plain(8, 4, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    desc.dwMipMapCount = 3;
    IDirectDrawSurface* level = Create(desc);
    std::vector<std::pair<DWORD, DWORD>> sizes;
    // The loop releases each level it visits, so the first needs an extra reference to keep the
    // one that the fixture owns.
    level->AddRef();
    while (level != nullptr) {
        DDSURFACEDESC read;
        ASSERT_EQ(level->GetSurfaceDesc(&read), DD_OK);
        // Each level reports how many levels are left from itself down, so the counts run 3, 2, 1
        // while the widths halve.
        sizes.emplace_back(read.dwWidth, read.dwMipMapCount);
        DDSCAPS caps{DDSCAPS_MIPMAP};
        IDirectDrawSurface* next = nullptr;
        const HRESULT result = level->GetAttachedSurface(&caps, &next);
        EXPECT_EQ(result, next != nullptr ? DD_OK : DDERR_NOTFOUND);
        // Let go only after the next level has been fetched with its own reference, so the walk
        // never holds a bare pointer.
        level->Release();
        level = next;
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<DWORD, DWORD>>{{8, 3}, {4, 2}, {2, 1}}));
    desc.dwMipMapCount = 5; // 8x4 has four levels at most
    Create(desc, DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, TheRecorderKeepsCallsInOrder)
{
    platform::SetCallRecording(true);
    IDirectDrawSurface* surface = Create(Plain(2, 2, DDSCAPS_OFFSCREENPLAIN));
    Fill(surface, 1);
    mDraw->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
    // Recording stops before the second fill, so only one Blt may appear in the list.
    platform::SetCallRecording(false);
    Fill(surface, 2);
    EXPECT_EQ(platform::RecordedCallNames(), (std::vector<std::string>{"DirectDraw::CreateSurface", "Surface::Blt",
                                                                       "DirectDraw::SetCooperativeLevel"}));
    // The arguments are kept as text, with the flags in decimal.
    EXPECT_EQ(platform::RecordedCalls().back().args, std::to_string(DDSCL_NORMAL));
    // The argument filters by the start of the name, which drops the two DirectDraw calls.
    EXPECT_EQ(platform::RecordedCallNames("Surface::"), std::vector<std::string>{"Surface::Blt"});
}

TEST_F(DirectDrawTest, SizingAWindowGivesTheAdjustedClientAreaAndASynchronousSize)
{
    const DWORD style = DWORD(GetWindowLongA(mWindow, GWL_STYLE));
    // WS_CAPTION is made of two bits, so the test compares against the whole mask; a non-zero
    // result could come from a border alone.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(GetMenu(mWindow), nullptr);
    RECT rect;
    SetRect(&rect, 0, 0, 320, 200);
    // Grows a client rectangle to the outer one the style needs. Left and top can become negative,
    // so sizes are taken as differences.
    ASSERT_TRUE(AdjustWindowRectEx(&rect, style, GetMenu(mWindow) != nullptr, GetWindowLongA(mWindow, GWL_EXSTYLE)));
    EXPECT_GT(rect.right - rect.left, 320);
    // Drops what window creation sent. The list of sizes is not cleared, so the check below also
    // requires that creation sent no WM_SIZE.
    gMessages.clear();
    ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    // The limits are asked for before the size is settled. Both messages must have been delivered
    // by the time SetWindowPos returns, with nothing else in between.
    EXPECT_EQ(gMessages, (std::vector<UINT>{WM_GETMINMAXINFO, WM_SIZE}));
    EXPECT_EQ(gSizes, (std::vector<std::pair<int, int>>{{320, 200}}));
    RECT client;
    ASSERT_TRUE(GetClientRect(mWindow, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(mWindow, &outer));
    EXPECT_EQ(outer.right - outer.left, rect.right - rect.left);

    // The zeros are ignored because of the no-move and no-size flags; only the stacking order is
    // set.
    ASSERT_TRUE(SetWindowPos(mWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_FALSE(platform::IsWindowTopmost(mWindow));
    // The window procedure's tracking limits narrow a sizing.
    gMaxTrackWidth = 300;
    ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, 1000, 300, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_TRUE(GetWindowRect(mWindow, &outer));
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_FALSE(SetWindowPos(nullptr, nullptr, 0, 0, 10, 10, 0));
}

TEST_F(DirectDrawTest, PaintAndDeviceContextsAreHandedOutAndBack)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(mWindow, &paint);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(paint.rcPaint.right, 640);
    EXPECT_TRUE(EndPaint(mWindow, &paint));
    HDC screen = GetDC(nullptr);
    PALETTEENTRY entries[256];
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
    // Entries 200 to 299 run past the 256 there are, and the answer is 0, not the 56 that would
    // fit.
    EXPECT_EQ(GetSystemPaletteEntries(screen, 200, 100, entries), 0u);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);

    IDirectDrawSurface* surface = Create(Plain(4, 4, DDSCAPS_OFFSCREENPLAIN));
    HDC surfaceDc = nullptr;
    ASSERT_EQ(surface->GetDC(&surfaceDc), DD_OK);
    HDC second = nullptr;
    // A surface hands out one device context at a time, and holding it also blocks Lock until it
    // is released.
    EXPECT_EQ(surface->GetDC(&second), DDERR_DCALREADYCREATED);
    DDSURFACEDESC desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->ReleaseDC(surfaceDc), DD_OK);
    // The first release ended the loan, so a second one with the same handle is an error.
    EXPECT_EQ(surface->ReleaseDC(surfaceDc), DDERR_NODC);
}

} // namespace
