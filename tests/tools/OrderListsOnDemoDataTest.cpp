// The battle's two order lists, fire orders and formation, driven through the window as a player
// drives them on the demo set's first battle: the pointer brought to a list's arrow, a moment's
// look, a press held a moment and let go, the list read, then the same on a row. At each size of
// the battle every row shows whole on the panel, is the one a click at its middle finds, and the
// click chooses it: the list closes, its field reads the row and the platoon takes the value;
// opened again, the list shows that row chosen. A press beside an open list closes it and changes
// nothing. The formation rows name the shapes the platoon takes: "Line" abreast, "Column" one
// behind the other. A list held open while the battle's script changes the platoon's orders stays
// open, and a click on its row then chooses the row rather than the button beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ResourceFileList.h"
#include "effects/Observer.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonSelectors.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace orderlists {

namespace sr = screenreading;

using demodatatest::TextOf;

class OrderListsOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // Platoon A chosen as the player chooses it: a click on its selector.
    static void ChooseA(Unit*& platoon)
    {
        auto* bank = dynamic_cast<PlatoonSelectors*>(Panel().FindOptionalChild("AThroughH"));
        ASSERT_NE(bank, nullptr);
        PlayerClick(bank->FindOptionalChild("A"));
        platoon = Player();
        ASSERT_NE(platoon, nullptr);
        ASSERT_EQ(platoon->mListIndex, 0);
    }

    struct Size {
        int width, height;
    };

    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    // The first battle started from the command line with the battle at that size.
    void EnterRidge(const Size& size, const char* commandLine = "window software")
    {
        ResetWorld();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(size.width) +
                                                "\r\nScreenHeight=" + std::to_string(size.height) + "\r\n");
        mLog.clear();
        demodatatest::StartAlike();
        StartApp((std::string(commandLine) + " gogogo kazfile=ridge.IDX").c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), size.width);
        ASSERT_EQ(gGameApp.mDisplay->GetHeight(), size.height);
        ASSERT_NE(gGameApp.mControlPanel, nullptr);
        Wait(kLookFrames);
    }

    static ControlPanel& Panel() { return *gGameApp.mControlPanel; }
    static VDropDownListBox* List(const char* name)
    {
        return dynamic_cast<VDropDownListBox*>(Panel().FindOptionalChild(name));
    }
    static Unit* Player()
    {
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        return rules.GetForce(rules.mLocalForce)->GetPlayerUnit();
    }

    // A row of an open list as the player sees it: inside the display and the panel, the widget a
    // click at its middle reaches, its face in its own colour at its corners and its words on it.
    static void ExpectShownWhole(const VButton* row)
    {
        SCOPED_TRACE(TextOf(row->GetText()));
        const RECT area{row->GetX(), row->GetY(), row->GetX() + row->GetWidth(), row->GetY() + row->GetHeight()};
        EXPECT_GE(area.left, Panel().GetX());
        EXPECT_GE(area.top, Panel().GetY());
        EXPECT_LE(area.right, Panel().GetX() + Panel().GetWidth());
        EXPECT_LE(area.bottom, Panel().GetY() + Panel().GetHeight());
        EXPECT_LE(area.right, gGameApp.mDisplay->GetWidth());
        EXPECT_LE(area.bottom, gGameApp.mDisplay->GetHeight());
        VContainer* root = gGameApp.mDisplay->GetUIManager()->GetRoot();
        EXPECT_EQ(root->HitTest((area.left + area.right) / 2, (area.top + area.bottom) / 2), row);
        const sr::Picture shown = sr::Take(platform::GetPrimarySurface(), area);
        ASSERT_EQ(shown.pixels.size(), size_t(row->GetWidth()) * size_t(row->GetHeight()));
        const sr::Rgb face = sr::OfWidgetColour(row->GetState() == VButton::kStatePressed ? row->GetPressedColor()
                                                                                          : row->GetBackgroundColor());
        for (const POINT& corner : {POINT{area.left + 1, area.top + 1}, POINT{area.right - 2, area.top + 1},
                                    POINT{area.left + 1, area.bottom - 2}, POINT{area.right - 2, area.bottom - 2}})
            EXPECT_TRUE(sr::Near(shown.At(corner.x, corner.y), face)) << corner.x << "," << corner.y;
        int words = 0;
        for (const sr::Rgb& pixel : shown.pixels)
            words += sr::Near(pixel, face) ? 0 : 1;
        EXPECT_GT(words, 20) << "no words on the row";
    }

    struct Order {
        const char* list;
        int rows;
        int32_t Unit::*value; // what the platoon holds of the list's choice
    };
    static constexpr int32_t Unit::*kFormation = &Unit::mFormation;
    static constexpr int32_t Unit::*kRules = &Unit::mRulesOfEngagement;

    // Each row of the list chosen in turn, starting with the one after the platoon's own value.
    static void ChooseEveryRow(const Order& order)
    {
        SCOPED_TRACE(order.list);
        VDropDownListBox* list = List(order.list);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->GetBox(), nullptr);
        ASSERT_EQ(list->GetBox()->GetButtonCount(), order.rows);
        Unit* platoon = Player();
        ASSERT_NE(platoon, nullptr);
        const int first = platoon->*order.value % order.rows; // the row after the platoon's own
        for (int step = 0; step < order.rows; ++step) {
            const int row = (first + step) % order.rows;
            SCOPED_TRACE(row);
            PlayerClick(list->GetArrow());
            ASSERT_TRUE(list->IsOpen());
            // The open list shows the platoon's own value chosen, and gives it as its choice.
            const int held = platoon->*order.value - 1;
            EXPECT_EQ(TextOf(list->GetBox()->GetSelectedText()), TextOf(list->GetBox()->GetButtonText(held)));
            for (int other = 0; other < order.rows; ++other)
                EXPECT_EQ(list->GetBox()->GetChild(other)->GetState() == VButton::kStatePressed, other == held)
                    << "row " << other;
            for (int other = 0; other < order.rows; ++other)
                ExpectShownWhole(dynamic_cast<VButton*>(list->GetBox()->GetChild(other)));
            if (step == 0)
                KeepPicture(std::string("OrderLists-") + order.list + "-" +
                            std::to_string(gGameApp.mDisplay->GetWidth()));
            const auto* button = dynamic_cast<VButton*>(list->GetBox()->GetChild(row));
            ASSERT_NE(button, nullptr);
            const std::string text = TextOf(button->GetText());
            PlayerClick(button);
            EXPECT_FALSE(list->IsOpen());
            EXPECT_EQ(TextOf(list->GetTextArea()->GetText()), text);
            EXPECT_EQ(platoon->*order.value, row + 1) << text;
        }
    }

    static float BattleTime() { return gGameApp.mBattle.mClock->GetGameTime() - gGameApp.mMissionStartTime; }

    // The player watches the battle, a look every two seconds.
    static void WatchUntil(float seconds)
    {
        for (int look = 0; look < 100 && BattleTime() < seconds; ++look)
            Wait(100);
        ASSERT_GE(BattleTime(), seconds) << "the battle's clock stands";
    }

    // The picture of a list's field on the screen.
    static sr::Picture Field(const VDropDownListBox& list)
    {
        const VButton* area = list.GetTextArea();
        return sr::Take(platform::GetPrimarySurface(), RECT{area->GetX(), area->GetY(), area->GetX() + area->GetWidth(),
                                                            area->GetY() + area->GetHeight()});
    }

    // The enabled action button a row covers, and the middle of the part of the row over it.
    static const VButton* CoveredButton(const VComponent* row, POINT& at)
    {
        const auto* actions = dynamic_cast<const VContainer*>(Panel().FindOptionalChild("PlatoonActions"));
        if (actions == nullptr || row == nullptr)
            return nullptr;
        for (int i = 0; i < actions->GetChildCount(); ++i) {
            const auto* button = dynamic_cast<const VButton*>(actions->GetChild(i));
            if (button == nullptr || !button->IsVisible() || !button->TestAttributes(VComponent::kEnabled))
                continue;
            const int left = std::max(row->GetX(), button->GetX());
            const int right = std::min(row->GetX() + row->GetWidth(), button->GetX() + button->GetWidth());
            const int top = std::max(row->GetY(), button->GetY());
            const int bottom = std::min(row->GetY() + row->GetHeight(), button->GetY() + button->GetHeight());
            if (right - left >= 6 && bottom - top >= 6) {
                at = POINT{(left + right) / 2, (top + bottom) / 2};
                return button;
            }
        }
        return nullptr;
    }

    // Move, then a click on the ground far ahead of the platoon, along the camera's look.
    static void SendFarAhead(Unit& platoon)
    {
        const Observer& camera = *gGameApp.mBattle.mObserver;
        Vector3 way = camera.mForward;
        way.z = 0.0f;
        way.Normalize();
        Vector3 goal = platoon.GetPosition() + way * 400.0f;
        goal.z = gGameApp.mBattle.mTerrain->GetTerrainHeight(goal.x, goal.y);
        int x = 0, y = 0;
        ASSERT_TRUE(ScreenPoint(goal, x, y)) << "the ground ahead is out of view";
        PlayerClick(Panel().GetPlatoonActions()->FindOptionalChild("StMove"));
        PlayerClickAt(x, y);
        ASSERT_NE(platoon.GetCurrentOrderType(), 0) << "the platoon took no move order";
    }

    void HoldAListOpenAcrossTheScriptsChange(const Order& order);
};

// At 640x480, the options' 800x600 and 1024x768: every row of both lists, chosen by a click.
TEST_F(OrderListsOnDemoDataTest, EveryRowOfBothListsShowsWholeAndIsChosenByAClickAtEverySize)
{
    for (const Size& size : {Size{640, 480}, Size{800, 600}, Size{1024, 768}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_NO_FATAL_FAILURE(EnterRidge(size));
        ASSERT_NO_FATAL_FAILURE(ChooseEveryRow(Order{"FormationDD", 4, kFormation}));
        ASSERT_NO_FATAL_FAILURE(ChooseEveryRow(Order{"RoeDD", 3, kRules}));
    }
}

// A press beside an open list, on the panel or on the battlefield, or on the other list's arrow,
// closes it and leaves the platoon's orders as they were.
TEST_F(OrderListsOnDemoDataTest, APressBesideAnOpenListClosesItAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(EnterRidge(Size{640, 480}));
    VDropDownListBox* formation = List("FormationDD");
    VDropDownListBox* rules = List("RoeDD");
    ASSERT_NE(formation, nullptr);
    ASSERT_NE(rules, nullptr);
    Unit* platoon = Player();
    const int32_t shape = platoon->mFormation, fire = platoon->mRulesOfEngagement;
    // Between the platoon page buttons and the action buttons the panel shows nothing.
    const POINT beside{Panel().GetX() + Panel().GetWidth() / 2, Panel().GetY() + 224};
    ASSERT_EQ(gGameApp.mDisplay->GetUIManager()->GetRoot()->HitTest(beside.x, beside.y), &Panel());
    PlayerClick(formation->GetArrow());
    ASSERT_TRUE(formation->IsOpen());
    PlayerClickAt(beside.x, beside.y);
    EXPECT_FALSE(formation->IsOpen());
    PlayerClick(rules->GetArrow());
    ASSERT_TRUE(rules->IsOpen());
    PlayerClick(formation->GetArrow());
    EXPECT_FALSE(rules->IsOpen());
    EXPECT_TRUE(formation->IsOpen());
    // The sky over the battlefield: no order, no choice.
    PlayerClickAt(Panel().GetX() / 2, 20);
    EXPECT_FALSE(formation->IsOpen());
    EXPECT_EQ(platoon->mFormation, shape);
    EXPECT_EQ(platoon->mRulesOfEngagement, fire);
    EXPECT_EQ(TextOf(formation->GetTextArea()->GetText()), TextOf(formation->GetBox()->GetButtonText(shape - 1)));
}

// Each formation row is named for the shape its value gives the platoon (a place per vehicle, as
// the platoon's table lays them out behind a lead facing along x), and the ridge's helicopters,
// placed in a column, show "Column"; both sides' panels name their rows alike.
TEST_F(OrderListsOnDemoDataTest, TheFormationRowsNameTheShapesThePlatoonTakes)
{
    ASSERT_NO_FATAL_FAILURE(EnterRidge(Size{640, 480}));
    VDropDownListBox* formation = List("FormationDD");
    ASSERT_NE(formation, nullptr);
    const Unit* platoon = Player();
    ASSERT_NE(platoon, nullptr);
    const std::vector<std::string> names = {"Line", "Column", "Wedge", "Vee"};
    for (int row = 0; row < 4; ++row) {
        const std::string name = TextOf(formation->GetBox()->GetButtonText(row));
        SCOPED_TRACE(name);
        EXPECT_EQ(name, names[size_t(row)]);
        Vector2 second, third;
        platoon->GetFormationPosition(1, 1.0f, 0.0f, row + 1, second);
        platoon->GetFormationPosition(2, 1.0f, 0.0f, row + 1, third);
        const float ahead = second.x - platoon->mPosition.x, aside = second.y - platoon->mPosition.y;
        if (name == "Line")
            EXPECT_TRUE(ahead == 0.0f && std::fabs(aside) > 10.0f) << ahead << " " << aside;
        else if (name == "Column")
            EXPECT_TRUE(ahead < -10.0f && aside == 0.0f && third.x < second.x && third.y == second.y)
                << ahead << " " << aside;
        else if (name == "Wedge") // the lead in front
            EXPECT_LT(ahead, -10.0f);
        else if (name == "Vee") // the lead behind
            EXPECT_GT(ahead, 10.0f);
    }

    // The helicopters are platoon C: its selector shows their formation.
    auto* bank = dynamic_cast<PlatoonSelectors*>(Panel().FindOptionalChild("AThroughH"));
    ASSERT_NE(bank, nullptr);
    PlayerClick(bank->FindOptionalChild("C"));
    const Unit* helicopters = Player();
    ASSERT_NE(helicopters, nullptr);
    ASSERT_EQ(helicopters->mListIndex, 2);
    EXPECT_EQ(helicopters->mFormation, 2);
    EXPECT_EQ(TextOf(formation->GetTextArea()->GetText()), "Column");
    KeepPicture("OrderLists-helicopters");

    // The other side's panel: its rows in the same order.
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    int panels = 0;
    for (int file = 1; file <= 3; ++file) {
        const std::string path = TextOf(gGameApp.mResourceList->GetPath(file));
        if (path.find("interface_") == std::string::npos)
            continue;
        SCOPED_TRACE(path);
        ++panels;
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str()));
        auto* panel = dynamic_cast<VContainer*>(ui->GetRoot()->FindOptionalChild("ControlPanel"));
        ASSERT_NE(panel, nullptr);
        auto* list = dynamic_cast<VDropDownListBox*>(panel->FindOptionalChild("FormationDD"));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(TextOf(list->GetBox()->GetButtonText(row)), names[size_t(row)]);
    }
    EXPECT_EQ(panels, 2);
    gGameApp.mControlPanel = nullptr; // the battle's own panel went with its tree
}

// A minute and a half into the first battle its script puts the player's platoons on fire at will.
// The player, who chose platoon A and left it selected, sees its fire orders field say so then: in
// words and in pixels, the same the field shows when he chooses "Fire at will" himself. In each
// display mode, its picture kept.
TEST_F(OrderListsOnDemoDataTest, TheFireOrdersFieldSaysFireAtWillOnceTheRidgesScriptSetsIt)
{
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        ASSERT_NO_FATAL_FAILURE(EnterRidge(Size{640, 480}, mode.commandLine));
        VDropDownListBox* fire = List("RoeDD");
        ASSERT_NE(fire, nullptr);
        Unit* platoon = nullptr;
        ASSERT_NO_FATAL_FAILURE(ChooseA(platoon));
        const auto field = [fire] {
            const VButton* area = fire->GetTextArea();
            return sr::Take(
                platform::GetPrimarySurface(),
                RECT{area->GetX(), area->GetY(), area->GetX() + area->GetWidth(), area->GetY() + area->GetHeight()});
        };
        const auto battleTime = [] { return gGameApp.mBattle.mClock->GetGameTime() - gGameApp.mMissionStartTime; };
        // The player watches the battle, a look every two seconds, and leaves the platoon selected.
        const auto watchUntil = [&](float seconds) {
            for (int look = 0; look < 100 && battleTime() < seconds; ++look)
                Wait(100);
            ASSERT_GE(battleTime(), seconds) << "the battle's clock stands";
        };
        ASSERT_NO_FATAL_FAILURE(watchUntil(85.0f));
        ASSERT_EQ(platoon->mRulesOfEngagement, 2) << "the ridge starts on return fire";
        EXPECT_EQ(TextOf(fire->GetTextArea()->GetText()), "Return fire");
        const sr::Picture returnFire = field();
        ASSERT_NO_FATAL_FAILURE(watchUntil(95.0f));
        ASSERT_EQ(Player(), platoon);
        ASSERT_EQ(platoon->mRulesOfEngagement, 1) << "the script set no fire at will";
        EXPECT_EQ(TextOf(fire->GetTextArea()->GetText()), "Fire at will");
        const sr::Picture shown = field();
        EXPECT_TRUE(shown.pixels != returnFire.pixels) << "the field was not drawn anew";
        KeepPicture(std::string("FireOrders-") + mode.label);
        // What the field shows when the player chooses the rows himself.
        for (int row : {1, 0}) {
            PlayerClick(fire->GetArrow());
            ASSERT_TRUE(fire->IsOpen());
            PlayerClick(fire->GetBox()->GetChild(row));
            ASSERT_FALSE(fire->IsOpen());
        }
        ASSERT_EQ(platoon->mRulesOfEngagement, 1);
        Wait(kLookFrames);
        EXPECT_TRUE(field().pixels == shown.pixels) << "the field differs from the player's own choice";
        ResetWorld();
        gRenderer.Release();
    }
}

// Some seconds before the first battle's script puts the player's platoons on fire at will, at a
// minute and a half, the player who chose platoon A and sent it far ahead opens one of its order
// lists and holds it open while he reads it. The change leaves it open: its field and its marked row
// show the orders as they are now, drawn so, and the click he then makes at a row's point through
// the window chooses that row, not the action button the row covers (Hold, which would stop the
// platoon). In each display mode, the picture kept with the list open after the change.
void OrderListsOnDemoDataTest::HoldAListOpenAcrossTheScriptsChange(const Order& order)
{
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        ASSERT_NO_FATAL_FAILURE(EnterRidge(Size{640, 480}, mode.commandLine));
        VDropDownListBox* list = List(order.list);
        ASSERT_NE(list, nullptr);
        Unit* platoon = nullptr;
        ASSERT_NO_FATAL_FAILURE(ChooseA(platoon));
        ASSERT_NO_FATAL_FAILURE(WatchUntil(82.0f));
        ASSERT_EQ(platoon->mRulesOfEngagement, 2) << "the ridge starts on return fire";
        // The platoon sent far ahead: a Hold pressed by mistake would stop it.
        ASSERT_NO_FATAL_FAILURE(SendFarAhead(*platoon));
        const int32_t onItsWay = platoon->GetCurrentOrderType();

        // The row to click: one the platoon does not hold, where it covers a live action button; with
        // the list shut, a click there presses that button.
        const int after = order.value == kRules ? 0 : platoon->*order.value - 1; // the row held after the change
        POINT at{-1, -1};
        int row = -1;
        const VButton* beneath = nullptr;
        for (int candidate = 0; candidate < order.rows && beneath == nullptr; ++candidate) {
            if (candidate == after)
                continue;
            const VComponent* rowButton = list->GetBox()->GetChild(candidate);
            beneath = CoveredButton(rowButton, at);
            row = candidate;
        }
        ASSERT_NE(beneath, nullptr) << "no row covers an action button";
        SCOPED_TRACE(TextOf(list->GetBox()->GetButtonText(row)) + " over " + beneath->GetName().GetText());
        VContainer* root = gGameApp.mDisplay->GetUIManager()->GetRoot();
        ASSERT_EQ(root->HitTest(at.x, at.y), beneath);
        const bool beneathPressed = beneath->GetState() == VButton::kStatePressed;
        const int32_t modeBefore = gGameApp.mInputHandler->GetCommandMode();

        PlayerClick(list->GetArrow());
        ASSERT_TRUE(list->IsOpen());
        ASSERT_LT(BattleTime(), 88.0f);
        ASSERT_NO_FATAL_FAILURE(WatchUntil(95.0f));
        ASSERT_EQ(Player(), platoon);
        ASSERT_EQ(platoon->mRulesOfEngagement, 1) << "the script set no fire at will";
        ASSERT_EQ(platoon->GetCurrentOrderType(), onItsWay) << "the platoon is no longer on its way";
        const int now = platoon->*order.value - 1;
        EXPECT_TRUE(list->IsOpen()) << "the script's change shut the list";
        EXPECT_TRUE(list->GetBox()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(TextOf(list->GetTextArea()->GetText()), TextOf(list->GetBox()->GetButtonText(now)));
        for (int other = 0; other < order.rows; ++other) {
            const auto* button = dynamic_cast<const VButton*>(list->GetBox()->GetChild(other));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetState() == VButton::kStatePressed, other == now) << "row " << other;
            // Drawn as it stands: the marked row in its pressed face, the others in theirs.
            ExpectShownWhole(button);
        }
        KeepPicture(std::string("OrderLists-open-across-") + order.list + "-" + mode.label);
        const sr::Picture fieldBefore = Field(*list);

        PlayerClickAt(at.x, at.y);
        EXPECT_FALSE(list->IsOpen());
        EXPECT_EQ(platoon->*order.value, row + 1) << "the row clicked was not chosen";
        EXPECT_EQ(TextOf(list->GetTextArea()->GetText()), TextOf(list->GetBox()->GetButtonText(row)));
        EXPECT_EQ(beneath->GetState() == VButton::kStatePressed, beneathPressed) << "the click pressed the button";
        EXPECT_EQ(gGameApp.mInputHandler->GetCommandMode(), modeBefore) << "the click pressed the button";
        EXPECT_EQ(platoon->GetCurrentOrderType(), onItsWay) << "the click held the platoon";
        EXPECT_TRUE(Field(*list).pixels != fieldBefore.pixels) << "the field was not drawn anew";
        EXPECT_EQ(root->HitTest(at.x, at.y), beneath);
        ResetWorld();
        gRenderer.Release();
    }
}

TEST_F(OrderListsOnDemoDataTest, AFireOrdersListHeldOpenAcrossTheScriptsChangeStaysOpenAndTakesTheClick)
{
    HoldAListOpenAcrossTheScriptsChange(Order{"RoeDD", 3, kRules});
}

TEST_F(OrderListsOnDemoDataTest, AFormationListHeldOpenAcrossTheScriptsChangeStaysOpenAndTakesTheClick)
{
    HoldAListOpenAcrossTheScriptsChange(Order{"FormationDD", 4, kFormation});
}

} // namespace orderlists
