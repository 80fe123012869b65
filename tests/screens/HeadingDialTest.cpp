// The heading dial: its circle, its heading and the render states it leaves as it found them.
#include "common/renderer/Renderer.h"
#include "screens/HeadingDial.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

class HeadingDialTest : public ScreensWorld {};

TEST_F(HeadingDialTest, TheCircleTheHeadingAndTheStates)
{
    HeadingDial dial;
    EXPECT_TRUE(dial.mReady);
    EXPECT_EQ(dial.mCentreX, 450.0f);
    EXPECT_EQ(dial.mCentreY, 320.0f);
    dial.mWidth = 40.0f;
    EXPECT_TRUE(dial.HitTest(470.0f, 320.0f)); // exactly on the edge
    EXPECT_TRUE(dial.HitTest(450.0f, 300.0f));
    EXPECT_FALSE(dial.HitTest(470.5f, 320.0f));

    // Nothing followed: the heading is the offset, which a frame without a drag forgets.
    gGameApp.mObserver->mFollowing = 0;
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
    gGameApp.mObserver->Follow(platoon);
    dial.mActive = true;
    dial.mOffset = 0.25f;
    EXPECT_EQ(dial.GetHeading(), 1.25f);

    // Drawing leaves the colour-key and blend states as they were.
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetColorKeyEnable(0);
    states.SetAlphaBlendEnable(0);
    states.SetSourceBlend(5);
    states.SetDestBlend(6);
    dial.Draw(1.0f);
    EXPECT_EQ(states.GetColorKeyEnable(), 0u);
    EXPECT_EQ(states.GetAlphaBlendEnable(), 0u);
    EXPECT_EQ(states.GetSourceBlend(), 5u);
    EXPECT_EQ(states.GetDestBlend(), 6u);
}

TEST_F(HeadingDialTest, TheViewLayoutPutsTheDialInsideItsCorner)
{
    HeadingDial& dial = *gGameApp.mDisplay->GetHeadingDial();
    dial.mWidth = dial.mHeight = 40.0f;
    gGameApp.LayoutGameView();
    const int right = gGameApp.GetScreenWidth();
    const int bottom = gGameApp.GetScreenHeight();
    EXPECT_EQ(dial.mCentreX, float(right) - 20.0f - 10.0f);
    EXPECT_EQ(dial.mCentreY, float(bottom) - 20.0f - 10.0f);
}

} // namespace
} // namespace screentest
