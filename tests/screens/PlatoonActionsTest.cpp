// The twelve action buttons: presses set order modes or issue orders, and the buttons mirror the
// selected platoon and the input handler's mode.
#include "tests/screens/ScreensWorld.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

class PlatoonActionsTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        mPanel = &EnterBattle();
        mPlatoon = AddPlatoon();
        LocalForce().SetPlayerUnit(mPlatoon);
        mPanel->UpdateActionButtons();
        mRouter->mSent.clear();
    }
    // A left click in the middle of the button, through the application.
    void Press(const char* name)
    {
        const VButton* button = ActionButton(name);
        ASSERT_NE(button, nullptr) << name;
        Click(button->GetX() + button->GetWidth() / 2, button->GetY() + button->GetHeight() / 2);
    }
    static bool Enabled(const VButton* button) { return button->TestAttributes(VComponent::kEnabled); }

    ControlPanel* mPanel = nullptr;
    FakePlatoon* mPlatoon = nullptr;
};

TEST_F(PlatoonActionsTest, AModeButtonSetsItsModeAndShowsPressed)
{
    Press("StMove");
    EXPECT_EQ(Input().GetCommandMode(), GameInputHandler::kModeMove);
    EXPECT_TRUE(ActionButton("StMove")->IsOn());
    EXPECT_FALSE(ActionButton("StPatrol")->IsOn());
    // Another mode releases it.
    Press("StRally");
    EXPECT_EQ(Input().GetCommandMode(), GameInputHandler::kModeRally);
    EXPECT_FALSE(ActionButton("StMove")->IsOn());
    EXPECT_TRUE(ActionButton("StRally")->IsOn());
}

TEST_F(PlatoonActionsTest, RallyShowsPressedOnceThePlatoonHasARallyPoint)
{
    mPlatoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    ASSERT_NE(mPlatoon->GetActiveController(), nullptr);
    mPanel->UpdateActionButtons();
    EXPECT_FALSE(ActionButton("StRally")->IsOn());
    MessageArg point;
    point.SetVector3(Vector3(1500, 1500, 0));
    mPlatoon->SetProperty(PlatoonSymbol::kRally, point, MessageArg());
    ASSERT_TRUE(mPlatoon->GetController()->HasRallyPoint());
    mPanel->UpdateActionButtons();
    EXPECT_EQ(Input().GetCommandMode(), 0);
    EXPECT_TRUE(ActionButton("StRally")->IsOn());
}

TEST_F(PlatoonActionsTest, HoldIssuesAtOnceAndComesBackUp)
{
    Press("StHold");
    EXPECT_EQ(mRouter->Count(PlatoonSymbol::kCancel), 1);
    EXPECT_FALSE(ActionButton("StHold")->IsOn());
    EXPECT_EQ(Input().GetCommandMode(), 0);
}

TEST_F(PlatoonActionsTest, ButtonsFollowThePlatoonAndTheForce)
{
    struct Case {
        const char* name;
        std::vector<int32_t> accepts; // what the platoon's vehicles take
        int32_t orderType;
        bool enabled;
        bool pressed;
    };
    const Case cases[] = {
        {"StMove", {}, 0, true, false},
        {"StPatrol", {}, 4, true, true},
        {"StMinefield", {56}, 11, true, true},
        {"StMinefield", {}, 11, false, false},
        {"StBridge", {54}, 9, true, true},
        {"StCamo", {67}, 0, true, false},
        {"StFortify", {}, 0, false, false},
        {"StEWMode", {66}, 0, true, false}, // taken, but no member has its mode on
        {"StHeliHeight", {69}, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPlatoon->mAccepts = c.accepts;
        mPlatoon->mOrderType = c.orderType;
        VButton* button = ActionButton(c.name);
        button->SetPressed(false);
        mPanel->UpdateActionButtons();
        EXPECT_EQ(Enabled(button), c.enabled);
        EXPECT_EQ(button->IsOn(), c.pressed);
    }
    // A member with its electronic-warfare mode on shows on the button; a destroyed one does not.
    auto* vehicle = static_cast<Actor*>(mPlatoon->GetVehicle(0));
    vehicle->mEquipment = Actor::kEquipRadar;
    vehicle->mListed = true;
    mPlatoon->mAccepts = {66};
    mPanel->UpdateActionButtons();
    EXPECT_TRUE(ActionButton("StEWMode")->IsOn());
    vehicle->mDamageState = PhysicalObject::kDestroyed;
    mPanel->UpdateActionButtons();
    EXPECT_FALSE(ActionButton("StEWMode")->IsOn());
    vehicle->mDamageState = PhysicalObject::kIntact;

    // The platoon's helicopter-height flag shows on its button.
    mPlatoon->mAccepts = {69};
    mPlatoon->mHeightHigh = true;
    mPanel->UpdateActionButtons();
    EXPECT_TRUE(ActionButton("StHeliHeight")->IsOn());
    mPlatoon->mHeightHigh = false;

    // The bridge is for the tactical view only.
    mPlatoon->mAccepts = {53};
    gGameApp.mViewMode = 1;
    mPanel->UpdateActionButtons();
    EXPECT_FALSE(Enabled(ActionButton("StBridge")));
    gGameApp.mViewMode = 0;

    // Without a platoon only the strike buttons may stay: they follow the force.
    mPlatoon->mAccepts = {63};
    LocalForce().ClearPlayerUnit();
    mPanel->UpdateActionButtons();
    for (int index = 1; index <= PlatoonActions::kButtonCount; ++index) {
        const char* name = PlatoonActions::kButtonNames[index];
        SCOPED_TRACE(name);
        const bool forceButton = std::string(name) == "StArtillery";
        EXPECT_EQ(Enabled(ActionButton(name)), forceButton);
    }
    EXPECT_EQ(ActionButton("StAirstrike")->GetText(), "0");
}

} // namespace
} // namespace screentest
