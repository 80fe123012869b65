// The battle's camera callbacks: the 3-D view from the observer and the strategic map's panels.
#include "AppTestSupport.h"
#include "app/FrameCallbacks.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/Viewport.h"
#include "platform/DirectDraw.h"
#include "screens/StrategicView.h"

namespace {

TEST(ViewportClamp, TheScreenRectangleStaysInsideTheViewport)
{
    struct Case {
        const char* name;
        int x, y, width, height;
        RECT screen; // before
        RECT clamped;
    } cases[] = {
        {"the whole buffer into the map panel", 20, 19, 411, 316, {0, 0, 639, 479}, {20, 19, 430, 334}},
        {"already inside", 20, 19, 411, 316, {30, 40, 100, 200}, {30, 40, 100, 200}},
        {"both ends beyond one side", 20, 19, 411, 316, {500, 0, 600, 10}, {430, 19, 430, 19}},
        {"the full screen", 0, 0, 640, 480, {-5, -5, 700, 500}, {0, 0, 639, 479}},
        {"an empty viewport", 10, 10, 0, 0, {0, 0, 639, 479}, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport viewport(c.x, c.y, c.width, c.height);
        viewport.mScreen = c.screen;
        ClampViewportRect(&viewport);
        EXPECT_EQ(viewport.mScreen.left, c.clamped.left);
        EXPECT_EQ(viewport.mScreen.top, c.clamped.top);
        EXPECT_EQ(viewport.mScreen.right, c.clamped.right);
        EXPECT_EQ(viewport.mScreen.bottom, c.clamped.bottom);
    }
    ClampViewportRect(nullptr);
}

class GameViewTest : public AppTest {};

TEST_F(GameViewTest, TheMapPanelsPlaceTheirViewportAndDrawInTheirMode)
{
    StartApp();
    StrategicView& map = *gGameApp.mStrategicView;
    Viewport& viewport = *gRenderer.GetCurrentViewport();
    const RenderStateCache& states = gRenderer.mStateCache;
    struct Case {
        const char* name;
        int highlight; // -1: the full-screen map
        bool clearFails;
        RECT rect; // x, y, width, height
        uint32_t mode;
    } cases[] = {
        {"panel", 0, false, {20, 19, 411, 315}, 1},
        {"highlighted panel", 2, false, {20, 19, 411, 315}, 3},
        {"panel that cannot be cleared", 1, true, {20, 19, 411, 316}, 7},
        {"full screen", -1, false, {0, 0, 640, 480}, 2},
        {"full screen without a depth buffer to clear", -1, true, {0, 0, 640, 480}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewport.SetRect(0, 0, 640, 480);
        viewport.mScreen = RECT{0, 0, 639, 479};
        map.mMode = 7;
        map.mUpdatedTime = 0.0f;
        gRenderer.mStateCache.SetFogEnable(0);
        gRenderer.mStateCache.SetCullMode(2);
        gRenderer.mStateCache.SetColorKeyEnable(1);
        if (c.clearFails)
            platform::InjectFailure("Viewport::Clear", DDERR_GENERIC);
        if (c.highlight < 0)
            StrategicFullScreenFrameCallback();
        else
            StrategicPanelFrameCallback(c.highlight);
        platform::ClearInjectedFailures();
        EXPECT_EQ(viewport.GetX(), uint32_t(c.rect.left));
        EXPECT_EQ(viewport.GetY(), uint32_t(c.rect.top));
        EXPECT_EQ(viewport.GetWidth(), uint32_t(c.rect.right));
        EXPECT_EQ(viewport.GetHeight(), uint32_t(c.rect.bottom));
        EXPECT_EQ(viewport.mScreen.right, c.rect.left + c.rect.right - 1);
        EXPECT_EQ(viewport.mScreen.bottom, c.rect.top + c.rect.bottom - 1);
        EXPECT_FLOAT_EQ(gRenderer.mAspect, float(c.rect.right) / float(c.rect.bottom));
        // Fog off, counter-clockwise culling, colour keying on.
        EXPECT_EQ(states.GetFogEnable(), 1u);
        EXPECT_EQ(states.GetCullMode(), 0u);
        EXPECT_EQ(states.GetColorKeyEnable(), 0u);
        EXPECT_EQ(map.mMode, c.mode);
        EXPECT_FLOAT_EQ(map.mUpdatedTime, c.mode == 7 ? 0.0f : 0.06f);
    }
}

} // namespace
