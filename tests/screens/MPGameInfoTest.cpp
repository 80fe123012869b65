// The game information and force placement screens: the time limit, the objectives, placing
// clicks on the map panel and the platoon bar.
#include "tests/screens/MPScreensWorld.h"
#include "tests/screens/StrategicViewWorld.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Exercises the game information and placement screens against the shared game globals, checking
// widget states, the strategic map's turning rates and the messages recorded by the router. Tests
// that need a map build it before showing the placement screen, then send mouse input at screen
// coordinates. The map, terrain and world extent are globals that outlive a test, so the fixture
// clears them before the base class tears down the rest.
class MPGameInfoTest : public MPScreensWorld {
protected:
    void TearDown() override
    {
        // Released in the reverse order of FlatMap: the view goes before the terrain it was built
        // after.
        gGameApp.mStrategicView.reset();
        gGameApp.mBattle.mTerrain.reset();
        WorldExtent = 0;
        MPScreensWorld::TearDown();
    }
    MPGameInfo& Info() { return *ScreenOf<MPGameInfo>(ScreenManager::kMPGameInfo); }
    MPForcePlacement& Placement() { return *ScreenOf<MPForcePlacement>(ScreenManager::kMPForcePlacement); }

    // A flat map of 8192 units in the placement panel.
    StrategicView& FlatMap()
    {
        // The terrain and the extent are in place before the view is constructed, and the grid is
        // set up last, once the mode is chosen. Keep this order when changing the map.
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>(gGameApp.mMainCamera.get());
        WorldExtent = 8192;
        gGameApp.mStrategicView = std::make_unique<StrategicView>();
        gGameApp.mStrategicView->mMode = 1;
        gGameApp.mStrategicView->SetUpGrid();
        return *gGameApp.mStrategicView;
    }
    // The first point of the area, on a 7-pixel grid, where the relief takes a click.
    static bool FindRelief(const StrategicView& map, int left, int top, int right, int bottom, int& x, int& y)
    {
        Vector3 world;
        // Scans row by row, with right and bottom excluded. On success x and y hold the pixel that
        // hit; on failure they have run past the area, so callers may use them only after a true
        // result.
        for (y = top; y < bottom; y += 7)
            for (x = left; x < right; x += 7)
                if (map.GetWorldPositionFromClick(x, y, world))
                    return true;
        return false;
    }
};

TEST_F(MPGameInfoTest, TheTimeLimitIsClampedBeforeItIsShown)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    struct Case {
        uint8_t on;
        float limit;
        const char* shown;
    };
    // 359999 is 99 * 3600 + 59 * 60 + 59, the last time that fits the text. 3725.9 loses its
    // fraction. Converting NaN, infinity or an oversized float to an integer is undefined in C++,
    // which is why the clamp has to come first.
    const Case cases[] = {
        {0, 1800.0f, "--:--:--"}, {1, 1800.0f, "00:30:00"}, {1, 3725.9f, "01:02:05"},       {1, 359999.0f, "99:59:59"},
        {1, 4.0e9f, "99:59:59"},  {1, -20.0f, "00:00:00"},  {1, std::nanf(""), "00:00:00"}, {1, INFINITY, "99:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        rules.mTimeLimitOn = c.on;
        rules.mTimeLimit = c.limit;
        // Going to another screen and back makes the information screen appear anew, so it picks
        // up the limit just written into the engine.
        Screens().SwitchTo(ScreenManager::kMPSetupForces);
        Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
        EXPECT_EQ(Label(Child(Info(), "GameTimeLimitText")), c.shown);
    }
    // Single player shows dashes even with the flag on; the limit left over from the last case is
    // infinite and must not matter.
    rules.mGameType = RulesEngine::kSinglePlayer;
    rules.mTimeLimitOn = 1;
    EXPECT_EQ(MPGameInfo::TimeLimitText(), "--:--:--");
}

TEST_F(MPGameInfoTest, ObjectivesShowTheirButtonsAndOneTextAtATime)
{
    // The briefing world's force has one objective.
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    EXPECT_TRUE(Child(Info(), "Objective1Btn")->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(Child(Info(), "Objective2Btn")->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(Child(Info(), "Objective3Btn")->TestAttributes(VComponent::kVisible));
    EXPECT_TRUE(Pressed(Child(Info(), "Objective1Btn")));
    ASSERT_TRUE(gGameApp.mBattle.mRulesEngine->AddObjective("second", 1, 2));
    // The new objective's button is checked after the screen has been left and shown again.
    Screens().SwitchTo(ScreenManager::kMPSetupForces);
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    EXPECT_TRUE(Child(Info(), "Objective2Btn")->TestAttributes(VComponent::kVisible));
    ClickOn(Info(), "Objective2Btn");
    EXPECT_EQ(Text(Child(Info(), "ObjectiveText")), "second");
    EXPECT_TRUE(Pressed(Child(Info(), "Objective2Btn")));
    EXPECT_FALSE(Pressed(Child(Info(), "Objective1Btn")));
    // A button without its objective changes nothing.
    Info().ShowObjective(2);
    // Indices start at 0, so the 2 above stands for the third button, whose objective does not
    // exist. Here -1 and 7 lie outside the buttons altogether; the text must survive all three.
    Info().ShowObjective(-1);
    Info().ShowObjective(7);
    EXPECT_EQ(Text(Child(Info(), "ObjectiveText")), "second");
    EXPECT_TRUE(Pressed(Child(Info(), "GameInfoBtn")));
}

TEST_F(MPGameInfoTest, OnlyAClickOnTheVisibleMapPlacesThePlatoon)
{
    StrategicView& map = FlatMap();
    LocalForce().SetPlayerUnit(mHelicopters);
    Shown<MPForcePlacement>(ScreenManager::kMPForcePlacement);
    // The helicopters are the force's second platoon, index 1: the screen opens on the force's
    // current selection.
    EXPECT_EQ(Placement().GetSelectedPlatoon(), 1);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(FindRelief(map, 20, 19, 431, 334, x, y));
    Vector3 world;
    // The expected position is taken from the same pixel before the click, so the coordinates sent
    // can be compared exactly rather than within a tolerance.
    ASSERT_TRUE(map.GetWorldPositionFromClick(x, y, world));
    mRouter->mSent.clear();
    Click(x, y);
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    const SentMessage& sent = mRouter->mSent[0];
    EXPECT_EQ(sent.mTargetKind, Router::kTargetForce);
    EXPECT_EQ(sent.mSymbol, ForceSymbol::kPlace);
    uint32_t platoon = 0;
    ASSERT_TRUE(sent.mArg1.ReadUnsigned(platoon));
    EXPECT_EQ(platoon, mHelicopters->mId);
    ASSERT_NE(sent.mArg2.GetVector2(), nullptr);
    EXPECT_EQ(sent.mArg2.GetVector2()->x, world.x);
    EXPECT_EQ(sent.mArg2.GetVector2()->y, world.y);
    // Relief drawn past the panel is clipped away: it takes no click.
    mRouter->mSent.clear();
    // Whether relief reaches these areas depends on the view, so a click is made just where some
    // is found. Without the search, a click on empty ground would pass for the wrong reason.
    if (FindRelief(map, 440, 200, 635, 365, x, y))
        Click(x, y);
    if (FindRelief(map, 20, 336, 430, 366, x, y))
        Click(x, y);
    Click(1, 1);
    EXPECT_TRUE(mRouter->mSent.empty());
    // Without the map nothing is sent either.
    gGameApp.mStrategicView.reset();
    // This point lies inside the panel area searched earlier, so it is the absent map, not the
    // clipping, that stops the message.
    Click(100, 100);
    EXPECT_TRUE(mRouter->mSent.empty());
}

TEST_F(MPGameInfoTest, ThePlatoonBarFollowsTheForce)
{
    Shown<MPForcePlacement>(ScreenManager::kMPForcePlacement);
    EXPECT_TRUE(Pressed(Child(Placement(), "ForcePlacementBtn")));
    // The tanks' five pictures are enabled; an empty slot disables all five.
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_TRUE(Child(Placement(), ("Tank" + std::to_string(slot)).c_str())->TestAttributes(VComponent::kEnabled));
    Placement().SelectPlatoon(9);
    EXPECT_EQ(Placement().GetSelectedPlatoon(), 9);
    EXPECT_TRUE(Child(Placement(), "ItoP")->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(Child(Placement(), "AtoH")->TestAttributes(VComponent::kVisible));
    EXPECT_TRUE(Pressed(Child(Placement(), "PlatoonToggleJ")));
    EXPECT_FALSE(Pressed(Child(Placement(), "PlatoonToggleA")));
    for (int slot = 1; slot <= 5; ++slot) {
        VComponent* tank = Child(Placement(), ("Tank" + std::to_string(slot)).c_str());
        EXPECT_FALSE(tank->TestAttributes(VComponent::kEnabled));
        EXPECT_EQ(tank->GetSurface(), nullptr);
    }
    EXPECT_EQ(Child(Placement(), "CommanderFace")->GetSurface(), nullptr);
    // Valid indices are 0 to 15, for A to P. 16 is the first one past the end, and a refused index
    // leaves the selection at 9.
    for (int index : {-1, 16, 1 << 30})
        Placement().SelectPlatoon(index);
    EXPECT_EQ(Placement().GetSelectedPlatoon(), 9);
    // A toggle sends 103 for its platoon; the echo selects what the force selected.
    mRouter->mSent.clear();
    Placement().HandleEvent(ui::Event(ui::kEventPressed, 0, 0, Child(Placement(), "PlatoonToggleB")));
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(Describe(mRouter->mSent[0]),
              Describe(2, MessageArg(int32_t(1)), 103, MessageArg(uint32_t(mHelicopters->mId)), MessageArg()));
    // The selection moved from 9 to 1 through the echo, and the commander came with it: 3 is the
    // helicopters' number.
    EXPECT_EQ(Placement().GetSelectedPlatoon(), 1);
    EXPECT_EQ(Placement().GetCommander(), 3);
}

TEST_F(MPGameInfoTest, ThePointerAtAnEdgeTurnsTheMapUntilItLeaves)
{
    FlatMap();
    Shown<MPForcePlacement>(ScreenManager::kMPForcePlacement);
    StrategicView& map = *gGameApp.mStrategicView;
    Post(WM_MOUSEMOVE, 2, 200);
    EXPECT_EQ(map.GetRotationRate(), -1.5f);
    // Moving along the edge keeps the rate at -1.5; it must not build up with further mouse
    // messages.
    Post(WM_MOUSEMOVE, 3, 250);
    EXPECT_EQ(map.GetRotationRate(), -1.5f);
    // Close to the right and the bottom edge at once, so turning and tilting start together.
    Post(WM_MOUSEMOVE, 638, 477);
    EXPECT_EQ(map.GetRotationRate(), 1.5f);
    EXPECT_EQ(map.GetTiltRate(), 0.5f);
    Post(WM_MOUSEMOVE, 300, 200);
    EXPECT_EQ(map.GetRotationRate(), 0.0f);
    EXPECT_EQ(map.GetTiltRate(), 0.0f);
    // Hiding stops the map.
    map.SetRotationRate(1.0f);
    Screens().SwitchTo(ScreenManager::kMPGameInfo);
    EXPECT_EQ(map.GetRotationRate(), 0.0f);
}

} // namespace
} // namespace screentest
