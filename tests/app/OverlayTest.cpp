// The game view's overlay lines and the black margins around a smaller view.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/FrameCallbacks.h"
#include "common/renderer/Surface.h"

namespace {

// The used part is the total less the free part, and the percentage is rounded to the nearest: 2
// of 3 is 66.7 and prints as 67. A total of 0 must print 0% and not divide by it.
TEST(Overlay, TextureMemoryLine)
{
    struct Case {
        uint32_t total;
        uint32_t free;
        const char* line;
    } cases[] = {
        {0, 0, "TEXTURE MEM: 0 total 0 used (0%) 0 free"}, // a device reporting nothing
        {1000, 250, "TEXTURE MEM: 1000 total 750 used (75%) 250 free"},
        {3, 1, "TEXTURE MEM: 3 total 2 used (67%) 1 free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureMemoryLine(c.total, c.free), c.line);
}

TEST(Overlay, BordersAroundASmallerViewAreBlack)
{
    struct Case {
        int viewWidth;
        int viewHeight;
        bool borders;
    } cases[] = {{64, 48, false}, {56, 42, true}}; // screen size 10, then 9 (0.95 scale)
    for (const Case& c : cases) {
        // The surface starts out white, so a black pixel can only come from FillViewBorders.
        Surface surface(64, 48);
        ASSERT_TRUE(surface.IsLoaded());
        ASSERT_TRUE(surface.Fill(nullptr, 0xFFFF));
        FillViewBorders(&surface, 64, 48, c.viewWidth, c.viewHeight);
        auto* bits = static_cast<uint8_t*>(surface.Lock());
        ASSERT_NE(bits, nullptr);
        const int bytes = surface.GetBytesPerPixel();
        auto at = [&](int x, int y) {
            return Surface::ReadPixelValue(bits + y * surface.GetPitch() + x * bytes, bytes);
        };
        // The centre lies inside the view in both cases and must keep its white.
        const DWORD white = at(32, 24);
        EXPECT_NE(white, 0u);
        // A 56 by 42 view leaves 8 columns and 6 rows to blacken. With a full-size view the same
        // four points must stay untouched.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 24}, std::pair{32, 0}, std::pair{32, 47}})
            EXPECT_EQ(at(x, y) == 0, c.borders) << c.viewWidth << " at " << x << ',' << y;
        surface.Unlock();
    }
}

} // namespace
