// The heading dial: its circle, its heading, the render states it leaves as it found them, and
// the game view's layout that places it.
#include <string>

#include "common/renderer/Renderer.h"
#include "core/GameSettings.h"
#include "screens/HeadingDial.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

class HeadingDialTest : public ScreensWorld {};

TEST_F(HeadingDialTest, TheCircleTheHeadingAndTheStates)
{
    HeadingDial dial;
    // Made before the renderer's search folders exist, it loads nothing and draws nothing.
    EXPECT_FALSE(dial.mReady);
    EXPECT_EQ(dial.mWidth, 0.0f);
    dial.Draw(0.0f);
    dial.ReloadImages();
    EXPECT_TRUE(dial.mReady);
    EXPECT_EQ(dial.mCentreX, 450.0f);
    EXPECT_EQ(dial.mCentreY, 320.0f);
    dial.mWidth = 40.0f;
    EXPECT_TRUE(dial.HitTest(470.0f, 320.0f)); // exactly on the edge
    EXPECT_TRUE(dial.HitTest(450.0f, 300.0f));
    EXPECT_FALSE(dial.HitTest(470.5f, 320.0f));

    // Nothing followed: the heading is the offset, which a frame without a drag forgets.
    gGameApp.mBattle.mObserver->mFollowing = 0;
    dial.mOffset = 0.5f;
    dial.mActive = true;
    dial.Draw(0.0f);
    EXPECT_EQ(dial.GetHeading(), 0.5f);
    dial.mActive = false;
    dial.Draw(0.0f);
    EXPECT_EQ(dial.GetHeading(), 0.0f);
    // A followed platoon adds its heading.
    FakePlatoon* platoon = AddPlatoon();
    platoon->mHeading = 1.0f;
    gGameApp.mBattle.mObserver->Follow(platoon);
    dial.mActive = true;
    dial.mOffset = 0.25f;
    EXPECT_EQ(dial.GetHeading(), 1.25f);

    // Drawing leaves the colour-key, depth and blend states as they were (keying and blending off:
    // the cache's switches are on at 0, and the dial turns both on).
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetZMode(1);
    states.SetColorKeyEnable(1);
    states.SetAlphaBlendEnable(1);
    states.SetSourceBlend(5);
    states.SetDestBlend(6);
    dial.Draw(1.0f);
    EXPECT_EQ(states.GetZMode(), 1u);
    EXPECT_EQ(states.GetColorKeyEnable(), 1u);
    EXPECT_EQ(states.GetAlphaBlendEnable(), 1u);
    EXPECT_EQ(states.GetSourceBlend(), 5u);
    EXPECT_EQ(states.GetDestBlend(), 6u);
}

TEST_F(HeadingDialTest, TheViewIsCentredBesideThePanelsWithTheDialAndTheTextInItsCorners)
{
    struct Case {
        bool panels;
        int screenSize;
        int x, y, width, height; // the view on the 640x480 display
    };
    const Case cases[] = {
        {false, 10, 0, 0, 640, 480}, {false, 8, 32, 24, 576, 432},
        {true, 10, 0, 0, 480, 360}, // the panel's 160 columns at the right, 120 rows below
        {true, 7, 36, 27, 408, 306}, {true, 0, 120, 90, 240, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenSize) + (c.panels ? " with panels" : ""));
        if (c.panels && gGameApp.mControlPanel == nullptr)
            EnterBattle();
        HeadingDial& dial = *gGameApp.mDisplay->GetHeadingDial();
        dial.mWidth = dial.mHeight = 40.0f;
        gGameApp.mSettings->mScreenSize = c.screenSize;
        gGameApp.LayoutGameView();
        const Viewport* view = gRenderer.GetCurrentViewport();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(int(view->GetX()), c.x);
        EXPECT_EQ(int(view->GetY()), c.y);
        EXPECT_EQ(int(view->GetWidth()), c.width);
        EXPECT_EQ(int(view->GetHeight()), c.height);
        EXPECT_EQ(dial.mCentreX, float(c.x + c.width) - 20.0f - 10.0f);
        EXPECT_EQ(dial.mCentreY, float(c.y + c.height) - 20.0f - 10.0f);
        EXPECT_EQ(gRenderer.mFpsX, c.x + 4);
        EXPECT_EQ(gRenderer.mFpsY, c.y + 4);
    }
}

} // namespace
} // namespace screentest
