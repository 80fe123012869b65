// The force set-up screen: what each control sends, the category lists it builds, the commander
// choice and the redraw on the echoed messages.
#include "platform/Sockets.h"
#include "tests/screens/MPScreensWorld.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

class MPForceSetupTest : public MPScreensWorld {
protected:
    void SetUp() override
    {
        MPScreensWorld::SetUp();
        AllowPlanning();
        AddTemplate("M1A1", 1, 100, kKindTracked, 0x1);
        AddTemplate("T80", 2, 90, kKindTracked, 0x1); // the other faction's
        AddTemplate("Free", 1, 0, kKindTracked, 0x1); // costs nothing: not for sale
        LocalForce().SetPlayerUnit(mTanks);
    }
    MPSetupForces& Forces() { return *ScreenOf<MPSetupForces>(ScreenManager::kMPSetupForces); }
    VComponent* Widget(const char* name) { return Child(Forces(), name); }
    void Press(const char* name)
    {
        VComponent* widget = Widget(name);
        ASSERT_NE(widget, nullptr) << name;
        Forces().HandleEvent(ui::Event(ui::kEventPressed, 0, 0, widget));
    }
    std::string Row(const char* box, int row)
    {
        auto* list = Child<VTextBtnBox>(Forces(), box);
        return list != nullptr ? std::string(list->GetButtonText(row).GetText()) : "<none>";
    }
};

TEST_F(MPForceSetupTest, EachControlSendsItsMessage)
{
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    const MessageArg force(int32_t(1));
    const MessageArg none;
    const MessageArg tanks(uint32_t(mTanks->mId));
    struct Case {
        const char* control;
        std::string expected;
    };
    const Case cases[] = {
        {"AddUnit", Describe(2, force, 98, tanks, MessageArg(String("M1A1")))},
        {"RemoveUnit", Describe(2, force, 99, tanks, MessageArg(String("M1A1")))},
        {"CasUp", Describe(2, force, 100, none, none)},
        {"CasDown", Describe(2, force, 101, none, none)},
        {"ResetUnits", Describe(2, force, 104, none, none)},
        {"RightPlatoon", Describe(2, force, 103, MessageArg(uint32_t(mHelicopters->mId)), none)},
        {"LeftPlatoon", Describe(2, force, 103, MessageArg(uint32_t(kNoObjectId)), none)},
        {"PlatoonToggleB", Describe(2, force, 103, MessageArg(uint32_t(mHelicopters->mId)), none)},
        {"TabUp", Describe(0, tanks, 105, MessageArg(uint32_t(1)), none)},
        {"TabDown", Describe(0, tanks, 105, MessageArg(uint32_t(20)), none)},
        {"ReadyBtn", Describe(4, none, 106, MessageArg(int8_t(0)), MessageArg(int32_t(1)))},
        {"DefaultunitsBtn", Describe(2, force, 102, MessageArg(int32_t(1)), none)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        mTanks->mCommanderIndex = 0; // the platoon took the last 105
        LocalForce().SetPlayerUnit(mTanks);
        Forces().RefreshPlatoonDisplay();
        if (auto* units = Child<VTextBtnBox>(Forces(), "PlatoonTextContainer"))
            units->Select(0);
        mRouter->mSent.clear();
        Press(c.control);
        // The screen's message first; what the force then sends its platoons may follow.
        ASSERT_FALSE(mRouter->mSent.empty());
        EXPECT_EQ(Describe(mRouter->mSent[0]), c.expected);
        for (size_t i = 1; i < mRouter->mSent.size(); ++i)
            EXPECT_EQ(mRouter->mSent[i].mTargetKind, Router::kTargetObject);
    }
    // Ready follows the rules engine's flag, which the echo set.
    EXPECT_TRUE(Pressed(Widget("ReadyBtn")));
    mRouter->mSent.clear();
    Press("ReadyBtn");
    EXPECT_EQ(Describe(mRouter->mSent.at(0)), Describe(4, none, 106, MessageArg(int8_t(0)), MessageArg(int32_t(0))));
    EXPECT_FALSE(Pressed(Widget("ReadyBtn")));
}

TEST_F(MPForceSetupTest, SelectionsOutsideTheListsSendNothing)
{
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    auto* buy = Child<VTextBtnBox>(Forces(), "UnitTextContainer");
    auto* own = Child<VTextBtnBox>(Forces(), "PlatoonTextContainer");
    ASSERT_NE(buy, nullptr);
    ASSERT_NE(own, nullptr);
    buy->Select(5); // past the category's one entry
    own->Select(4); // past the platoon's five? it has five: row 4 is a tank
    mRouter->mSent.clear();
    Press("AddUnit");
    EXPECT_TRUE(mRouter->mSent.empty());
    Press("RemoveUnit");
    ASSERT_FALSE(mRouter->mSent.empty());
    EXPECT_EQ(mRouter->mSent[0].mSymbol, ForceSymbol::kRemoveVehicle);
    // The helicopters hold three: row 4 names none.
    LocalForce().SetPlayerUnit(mHelicopters);
    Forces().RefreshPlatoonDisplay();
    own->Select(4);
    mRouter->mSent.clear();
    Press("RemoveUnit");
    EXPECT_TRUE(mRouter->mSent.empty());
    // A toggle whose value names no platoon sends nothing.
    Widget("PlatoonToggleC")->SetValue(16);
    Press("PlatoonToggleC");
    Widget("PlatoonToggleC")->SetValue(-1);
    Press("PlatoonToggleC");
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_TRUE(Pressed(Widget("PlatoonToggleB")));
}

TEST_F(MPForceSetupTest, CategoriesHoldTheFactionsBuyableTemplatesFiveInNameOrder)
{
    AddTemplate("AH64", 1, 300, kKindRotaryWing, 0);
    for (const char* name : {"Z1", "B2", "Y3", "A4", "X5", "C6"})
        AddTemplate(name, 1, 50, kKindTracked, 0x8); // engineers
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    const UnitCategoryList& list = Forces().GetCategories();
    EXPECT_EQ(list.GetCount(0), 1);
    EXPECT_EQ(list.GetName(0, 0), "M1A1");
    EXPECT_EQ(list.GetCount(4), 1);
    ASSERT_EQ(list.GetCount(5), 5);
    // The first five found, in name order: C6 came sixth.
    const char* engineers[] = {"A4", "B2", "X5", "Y3", "Z1"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetName(5, i), engineers[i]);
    // Shown: five rows with their costs, the rest empty.
    Forces().ShowCategory(5);
    EXPECT_EQ(Label(Widget("UnitText")), "Engineers");
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Row("UnitTextContainer", row), row < 5 ? engineers[row] : "");
        EXPECT_EQ(Label(Widget(("NumUnitText" + std::to_string(row + 1)).c_str())), row < 5 ? "50" : "");
    }
    // RightUnit skips the empty categories and wraps; with one category it stays.
    Press("RightUnit");
    EXPECT_EQ(Forces().GetCurrentCategory(), 0);
    Press("LeftUnit");
    EXPECT_EQ(Forces().GetCurrentCategory(), 5);
    Press("LeftUnit");
    EXPECT_EQ(Forces().GetCurrentCategory(), 4);
}

TEST_F(MPForceSetupTest, OneCategoryKeepsItsPlaceAndDefaultUnitsLockThePanels)
{
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    Press("RightUnit");
    EXPECT_EQ(Forces().GetCurrentCategory(), 0);
    Press("LeftUnit");
    EXPECT_EQ(Forces().GetCurrentCategory(), 0);
    EXPECT_EQ(Label(Widget("PointsRemText")), "1000");
    EXPECT_TRUE(Widget("ForceStructureControl")->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(Label(Widget("PlatoonText")), "Alpha Platoon");
    EXPECT_EQ(Row("PlatoonTextContainer", 0), "M1A1");
    // Default units: the echo of 102 redraws the points, the sorties and the structure panel.
    LocalForce().mSetupClosed = 1;
    Hear(Router::kTargetForce, MessageArg(int32_t(1)), ForceSymbol::kCloseSetup, MessageArg(int32_t(1)), MessageArg());
    EXPECT_EQ(Label(Widget("PointsRemText")), "--");
    EXPECT_EQ(Label(Widget("CASamount")), "--");
    EXPECT_EQ(Label(Widget("CAScost")), "--");
    EXPECT_FALSE(Widget("ForceStructureControl")->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(Widget("CasBox")->TestAttributes(VComponent::kEnabled));
    // Another force's echo changes nothing here.
    LocalForce().mSetupClosed = 0;
    Hear(Router::kTargetForce, MessageArg(int32_t(2)), ForceSymbol::kCloseSetup, MessageArg(int32_t(0)), MessageArg());
    EXPECT_EQ(Label(Widget("PointsRemText")), "--");
    // 103 redraws the platoon.
    LocalForce().SetPlayerUnit(mHelicopters);
    Hear(Router::kTargetForce, MessageArg(int32_t(1)), ForceSymbol::kSelectForSetup,
         MessageArg(uint32_t(mHelicopters->mId)), MessageArg());
    EXPECT_EQ(Label(Widget("PlatoonText")), "Bravo Platoon");
    EXPECT_EQ(Row("PlatoonTextContainer", 0), "AH64");
    EXPECT_EQ(Row("PlatoonTextContainer", 3), "");
    EXPECT_EQ(Forces().GetCurrentPlatoon(), 1);
}

TEST_F(MPForceSetupTest, CommanderChoiceSkipsNumbersInUseAndEndsAtNone)
{
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    // The helicopters' commander is 3: up from 2 skips it.
    EXPECT_EQ(Forces().NextCommander(2, true), 4);
    EXPECT_EQ(Forces().NextCommander(4, false), 2);
    EXPECT_EQ(Forces().NextCommander(20, true), 0);
    EXPECT_EQ(Forces().NextCommander(0, false), 20);
    // Only the force's first sixteen platoons count: these take 1-14 beside the helicopters' 3.
    for (int32_t number = 1; number <= 20; ++number)
        AddUnit(0, false, number);
    EXPECT_EQ(Forces().NextCommander(14, true), 15);
    EXPECT_EQ(Forces().NextCommander(20, true), 0);
    EXPECT_EQ(Forces().NextCommander(5, false), 0);
    // The echo of 105 for the selected platoon redraws its commander.
    mTanks->mCommanderIndex = 4;
    Hear(Router::kTargetObject, MessageArg(uint32_t(mTanks->mId)), PlatoonSymbol::kCommander, MessageArg(uint32_t(4)),
         MessageArg());
    EXPECT_EQ(Label(Widget("MoveStatText")), "7"); // 1.9 x 4, truncated
    EXPECT_EQ(Label(Widget("SpecialtyStatText")), "None");
}

TEST_F(MPForceSetupTest, TheCountdownReadsTheSecondsClockAndNeverGoesNegative)
{
    platform::SetClock(1000000);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mPlanningAllowed = 1;
    rules.mPlanningTimerRunning = 1;
    rules.mPlanningStartTime = uint32_t(platform::time(nullptr));
    rules.mPlanningLength = 125;
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    EXPECT_EQ(Label(Widget("TimeLeftTimeText")), "");
    Forces().Tick(0.1f);
    EXPECT_EQ(Label(Widget("TimeLeftTimeText")), "02:05");
    platform::AdvanceClock(65500);
    Forces().Tick(0.1f);
    EXPECT_EQ(Label(Widget("TimeLeftTimeText")), "01:00");
    platform::AdvanceClock(600000);
    Forces().Tick(0.1f);
    EXPECT_EQ(Label(Widget("TimeLeftTimeText")), "00:00");
}

TEST_F(MPForceSetupTest, TabsAndKeysLeadToTheSiblingScreens)
{
    Shown<MPSetupForces>(ScreenManager::kMPSetupForces);
    EXPECT_TRUE(Pressed(Widget("ForceCreationBtn")));
    ClickOn(Forces(), "GameInfoBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPGameInfo);
    EXPECT_FALSE(Pressed(Widget("GameInfoBtn")));
    // The keys reach the screen once the chat entry has given the focus back.
    for (int expected : {ScreenManager::kMPSetupForces, ScreenManager::kMPForcePlacement, ScreenManager::kMPGameInfo}) {
        Ui().SetSlot(Screens().GetCurrent(), WidgetManager::kSlotFocus);
        Key(VK_TAB);
        EXPECT_EQ(Screens().GetCurrentScreen(), expected);
    }
    // A client's Esc goes back to the network set-up; QuitBtn's texts were exchanged while shown.
    Screens().SwitchTo(ScreenManager::kMPSetupForces);
    EXPECT_EQ(Caption(Widget("QuitBtn")), "Leave");
    Ui().SetSlot(&Forces(), WidgetManager::kSlotFocus);
    Key(VK_ESCAPE);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
    EXPECT_EQ(Caption(Widget("QuitBtn")), "Quit");
}

} // namespace
} // namespace screentest
