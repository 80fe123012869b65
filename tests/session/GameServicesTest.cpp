#include <gtest/gtest.h>

#include <memory>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/Clock.h"
#include "core/MessageList.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "session/GameServices.h"

namespace {

// The parts are the application's own: one made, replaced or dropped there is what the
// simulation reads next.
TEST(GameServicesTest, TheSimulationReadsThePartsTheApplicationHoldsNow)
{
    ASSERT_EQ(gGameApp.mBattle.mClock, nullptr);
    EXPECT_EQ(GameClock(), nullptr);
    EXPECT_EQ(GameTime(), 0.0f);
    gGameApp.mBattle.mClock = std::make_unique<Clock>();
    EXPECT_EQ(GameClock(), gGameApp.mBattle.mClock.get());
    gGameApp.mBattle.mClock.reset();
    EXPECT_EQ(GameClock(), nullptr);

    ASSERT_EQ(gGameApp.mBattle.mRandom, nullptr);
    EXPECT_EQ(&GameRandom(), &gRandom) << "the process's own numbers before the game makes its";
    gGameApp.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(7u);
    EXPECT_EQ(&GameRandom(), gGameApp.mBattle.mRandom.get());
    gGameApp.mBattle.mRandom.reset();

    const int32_t viewMode = gGameApp.mViewMode;
    gGameApp.mViewMode = 1;
    EXPECT_EQ(GameViewMode(), 1);
    gGameApp.mViewMode = viewMode;
    const int32_t state = gGameApp.mState;
    gGameApp.mState = GameApp::kStateGame;
    EXPECT_EQ(GameState(), kGameStateBattle);
    gGameApp.mState = state;
}

TEST(GameServicesTest, AReportLineGoesToTheDisplaysListAndIsDroppedWithoutOne)
{
    ASSERT_EQ(gGameApp.mDisplay, nullptr);
    PostReportLine("nobody shows this", 0);
    gGameApp.mDisplay = std::make_unique<Display>(640, 480, 640, 480, true, false);
    struct DropDisplay {
        ~DropDisplay() { gGameApp.mDisplay.reset(); }
    } dropDisplay;
    MessageList& lines = *gGameApp.mDisplay->GetTextList();
    lines.Clear();
    lines.SetFilter(MessageList::kFilterAtMost, 100);
    PostReportLine("Commander effects disabled.", 0);
    PostReportLine("filtered out", 101);
    ASSERT_EQ(lines.GetLineCount(), 1);
    EXPECT_STREQ(lines.GetLine(0).GetText(), "Commander effects disabled.");
    EXPECT_EQ(lines.GetLineColour(0), MessageList::kWhite);
}

TEST(GameServicesTest, AViewpointThatGoesForgetsOnlyItself)
{
    Observer other;
    {
        Observer viewpoint;
        gGameApp.mBattle.mObserver = &other;
        ForgetGameObserver(&viewpoint);
        EXPECT_EQ(GameObserver(), &other) << "another viewpoint stays the game's";
        gGameApp.mBattle.mObserver = &viewpoint;
    }
    EXPECT_EQ(GameObserver(), nullptr) << "a viewpoint's end leaves the game without one";
}

} // namespace
