// The control panel: the text line, the order lists, the click-through, the routed messages and the
// platoon selection.
#include <algorithm>
#include <functional>
#include <string>

#include "app/DebugConsole.h"
#include "common/renderer/Surface.h"
#include "screens/ActionComponent.h"
#include "screens/PlatoonPanel.h"
#include "tests/screens/ScreensWorld.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Counts what the control panel asks of the platoon panel.
struct RecordingPlatoonPanel : PlatoonPanel {
    void RefreshVehicles() override { ++mRefreshes; }
    int mRefreshes = 0;
};

class ControlPanelTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        mPanel = &EnterBattle();
        mPlatoon = AddPlatoon();
        LocalForce().SetPlayerUnit(mPlatoon);
        mRouter->mSent.clear();
    }
    void TearDown() override
    {
        gGameApp.mSpeedScale = 1.0f;
        ScreensWorld::TearDown();
    }
    // What the text line sends its parent when Return is typed in it.
    bool Enter(const char* text)
    {
        mPanel->GetTextLine()->SetText(text);
        return mPanel->HandleEvent(ui::Event(ui::kEventEditFinished, 0, 0, mPanel->GetTextLine()));
    }
    // The widgets' answer to a left press (and its release): false leaves it to the 3-D view.
    bool Press(int x, int y)
    {
        const bool taken = Ui().HandleWindowMessage(WM_LBUTTONDOWN, 0, MakeLParam(x, y));
        Ui().HandleWindowMessage(WM_LBUTTONUP, 0, MakeLParam(x, y));
        return taken;
    }
    void Route(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
    {
        gGameApp.mDisplay->GetTextList()->Clear();
        mPanel->OnGameMessage(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
    }

    // A key as the window gets it: key down, the character the message loop makes of it, key up.
    static void Key(UINT code)
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            gGameApp.HandleWindowMessage(window, message.message, message.wParam, message.lParam);
        }
    }

    ControlPanel* mPanel = nullptr;
    FakePlatoon* mPlatoon = nullptr;
};

TEST_F(ControlPanelTest, EnteredLinesGoToTheConsoleOrAsChat)
{
    struct Case {
        const char* what;
        int32_t gameType;
        bool chatKey; // opened by the chat command, else by the backquote
        const char* line;
        float scale;  // the console ran the line when the speed scale changed
        int32_t kind; // the chat message's target kind, -1 for none
        const char* sent;
    };
    const Case cases[] = {
        {"single player", RulesEngine::kSinglePlayer, false, "ScaleSpeed 2.5", 2.5f, -1, nullptr},
        {"single player, chat key", RulesEngine::kSinglePlayer, true, "ScaleSpeed 2.5", 2.5f, -1, nullptr},
        {"network game, to all", RulesEngine::kMultiplayer, true, "ScaleSpeed 2.5", 1.0f, 4, "ScaleSpeed 2.5"},
        {"network game, to the team", RulesEngine::kMultiplayer, false, "hello", 1.0f, 5, "[hello]"},
        {"network game, empty line", RulesEngine::kMultiplayer, false, "", 1.0f, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameApp.mSpeedScale = 1.0f;
        mRouter->mSent.clear();
        gGameApp.mBattle.mRulesEngine->SetGameType(c.gameType, false);
        gGameApp.mBattle.mRulesEngine->mLocalNetworkId = 2;
        mPanel->OpenTextLine(c.chatKey);
        EXPECT_TRUE(mPanel->GetTextLine()->TestAttributes(VComponent::kVisible));
        if (c.chatKey) {
            // The chat key's own entry is dropped and the line stays open.
            EXPECT_TRUE(Enter(c.line));
            EXPECT_EQ(gGameApp.mSpeedScale, 1.0f);
            EXPECT_TRUE(mRouter->mSent.empty());
        }
        EXPECT_TRUE(Enter(c.line));
        EXPECT_FALSE(mPanel->GetTextLine()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(gGameApp.mSpeedScale, c.scale);
        if (c.kind < 0) {
            EXPECT_TRUE(mRouter->mSent.empty());
            continue;
        }
        ASSERT_EQ(mRouter->mSent.size(), 1u);
        const SentMessage& chat = mRouter->mSent[0];
        EXPECT_EQ(chat.mTargetKind, c.kind);
        EXPECT_EQ(chat.mSymbol, GameSymbol::kChat);
        int8_t sender = 0;
        EXPECT_TRUE(chat.mArg1.ReadNetworkId(sender));
        EXPECT_EQ(sender, 2);
        ASSERT_NE(chat.mArg2.GetString(), nullptr);
        EXPECT_EQ(*chat.mArg2.GetString(), c.sent);
        if (c.kind == 5) {
            EXPECT_EQ(chat.mTarget.GetUnsigned(), uint32_t(gGameApp.mBattle.mRulesEngine->GetLocalTeam()));
        }
    }
}

TEST_F(ControlPanelTest, KeysTypedIntoTheLineOfANetworkGameGoOutAsChatAtReturn)
{
    WriteFont();
    ASSERT_TRUE(mPanel->GetTextLine()->ParsePropertyLine(".set_font default.bmp"));
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, false);
    gGameApp.mBattle.mRulesEngine->mLocalNetworkId = 2;
    struct Case {
        const char* what;
        UINT opener;
        int32_t kind;
        const char* sent;
    };
    for (const Case& c : {Case{"Return: to all", VK_RETURN, Router::kTargetNone, "hi"},
                          Case{"grave: to the team", VK_OEM_3, Router::kTargetTeam, "[hi]"}}) {
        SCOPED_TRACE(c.what);
        mRouter->mSent.clear();
        Key(c.opener);
        ASSERT_TRUE(mPanel->GetTextLine()->TestAttributes(VComponent::kVisible));
        Key('H');
        Key('I');
        EXPECT_EQ(mPanel->GetTextLine()->GetText(), "hi");
        EXPECT_TRUE(mRouter->mSent.empty()); // letters typed into the line order nothing
        Key(VK_RETURN);
        EXPECT_FALSE(mPanel->GetTextLine()->TestAttributes(VComponent::kVisible));
        ASSERT_EQ(mRouter->mSent.size(), 1u);
        EXPECT_EQ(mRouter->mSent[0].mTargetKind, c.kind);
        EXPECT_EQ(mRouter->mSent[0].mSymbol, GameSymbol::kChat);
        ASSERT_NE(mRouter->mSent[0].mArg2.GetString(), nullptr);
        EXPECT_EQ(*mRouter->mSent[0].mArg2.GetString(), c.sent);
    }
}

TEST_F(ControlPanelTest, OrderListsSendTheChosenValueToTheLocalPlatoon)
{
    auto* roe = Find<VDropDownListBox>("RoeDD");
    auto* formation = Find<VDropDownListBox>("FormationDD");
    ASSERT_NE(roe, nullptr);
    ASSERT_NE(formation, nullptr);
    struct Case {
        VDropDownListBox* list;
        int row;
        int32_t symbol;
        uint32_t value;
    };
    // Row -1: nothing chosen, which sends 1.
    const Case cases[] = {{roe, -1, 75, 1}, {roe, 2, 75, 3}, {formation, 3, 74, 4}, {formation, 0, 74, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        mRouter->mSent.clear();
        if (c.row < 0)
            c.list->GetBox()->ClearSelection();
        else
            c.list->SelectEntry(c.row);
        EXPECT_TRUE(mPanel->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, c.list)));
        // The platoon's own answer (new goals for its vehicles) is not the panel's.
        std::vector<SentMessage> orders;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mSymbol == c.symbol)
                orders.push_back(message);
        ASSERT_EQ(orders.size(), 1u);
        const SentMessage& sent = orders[0];
        EXPECT_EQ(sent.mTargetKind, Router::kTargetObject);
        EXPECT_EQ(sent.mTarget.GetUnsigned(), mPlatoon->mId);
        EXPECT_EQ(sent.mSymbol, c.symbol);
        uint32_t value = 0;
        EXPECT_TRUE(sent.mArg1.ReadUnsigned(value));
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(sent.mArg2.IsNone());
    }
    // The lists show the platoon's own values.
    mPlatoon->mRulesOfEngagement = 2;
    mPlatoon->mFormation = 4;
    mPanel->UpdateOrderDropDowns();
    EXPECT_EQ(roe->GetSelectedIndex(), 1);
    EXPECT_EQ(formation->GetSelectedIndex(), 3);
    // Another force's platoon gets nothing.
    mPlatoon->mOwner = 2;
    mRouter->mSent.clear();
    mPanel->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, roe));
    EXPECT_TRUE(mRouter->mSent.empty());
}

// Whoever sets the selected platoon's fire orders or formation (the player's list, a mission
// script, the computer, a peer: each a message to the platoon), the list's field shows the new
// value at once; another platoon's values leave the fields alone.
TEST_F(ControlPanelTest, TheOrderListsShowTheSelectedPlatoonsValuesWheneverTheyChange)
{
    auto* roe = Find<VDropDownListBox>("RoeDD");
    auto* formation = Find<VDropDownListBox>("FormationDD");
    ASSERT_NE(roe, nullptr);
    ASSERT_NE(formation, nullptr);
    FakePlatoon* other = AddPlatoon();
    mPanel->SetSelectedPlatoon(mPlatoon);
    struct Case {
        const char* what;
        FakePlatoon* platoon;
        int32_t symbol;
        uint32_t value;
        int roeRow, formationRow; // what the fields then show
    };
    const Case cases[] = {
        {"fire at will", mPlatoon, PlatoonSymbol::kRules, 1, 0, 2},
        {"hold fire", mPlatoon, PlatoonSymbol::kRules, 3, 2, 2},
        {"column", mPlatoon, PlatoonSymbol::kFormation, 2, 2, 1},
        {"vee", mPlatoon, PlatoonSymbol::kFormation, 4, 2, 3},
        {"another platoon's", other, PlatoonSymbol::kRules, 2, 2, 3},
        {"another platoon's formation", other, PlatoonSymbol::kFormation, 1, 2, 3},
    };
    mPlatoon->mRulesOfEngagement = 2;
    mPlatoon->mFormation = 3;
    mPanel->UpdateOrderDropDowns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.platoon->SetProperty(c.symbol, MessageArg(c.value), MessageArg());
        EXPECT_EQ(roe->GetSelectedIndex(), c.roeRow);
        EXPECT_EQ(std::string(roe->GetTextArea()->GetText().GetText()),
                  std::string(roe->GetBox()->GetButtonText(c.roeRow).GetText()));
        EXPECT_EQ(formation->GetSelectedIndex(), c.formationRow);
        EXPECT_EQ(std::string(formation->GetTextArea()->GetText().GetText()),
                  std::string(formation->GetBox()->GetButtonText(c.formationRow).GetText()));
    }
}

TEST_F(ControlPanelTest, ATransparentPixelIsLeftToTheView)
{
    // The panel's image: opaque, with a transparent top-left corner.
    Surface image(160, 480);
    ASSERT_EQ(image.GetBytesPerPixel(), 2);
    ASSERT_TRUE(image.Fill(nullptr, image.RGBToPixel(40, 40, 40)));
    RECT corner{0, 0, 4, 4};
    ASSERT_TRUE(image.Fill(&corner, image.RGBToPixel(255, 0, 255)));
    mPanel->SetSurface(&image);
    ASSERT_TRUE(mPanel->ParsePropertyLine(".set_transparent_color 255 0 255"));
    for (int left : {480, 640}) { // the panel's place at 640 and at 800 wide
        SCOPED_TRACE(left);
        mPanel->SetPosition(left, 0);
        EXPECT_FALSE(Press(left + 2, 2));
        EXPECT_TRUE(Press(left + 157, 300));
    }
    // Off the image the press is not the panel's.
    mPanel->SetSize(160, 500);
    EXPECT_FALSE(Press(640 + 157, 490));
    mPanel->SetSurface(nullptr);
}

TEST_F(ControlPanelTest, RoutedMessagesRefreshThePanelsAndShowTextOnly)
{
    auto* platoonPanel = new RecordingPlatoonPanel;
    platoonPanel->Init();
    platoonPanel->SetName("Platoon");
    mPanel->AddChild(platoonPanel);
    mPanel->Reset();
    // 80: the buttons follow the platoon, and the platoon panel its vehicles.
    VButton* move = ActionButton("StMove");
    ASSERT_TRUE(move->TestAttributes(VComponent::kEnabled));
    LocalForce().ClearPlayerUnit();
    Route(80, MessageArg(), MessageArg());
    EXPECT_FALSE(move->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(platoonPanel->mRefreshes, 1);
    Route(83, MessageArg(), MessageArg());
    EXPECT_EQ(platoonPanel->mRefreshes, 2);

    // Peers' texts are shown as they are: no format, no control characters, 255 bytes at most.
    gGameApp.mNetworkDisconnectTexts[4] = "Lost %n%s (%d)";
    gGameApp.mBattle.mRulesEngine->AddPlayer(1, String("Ann"));
    struct Case {
        const char* what;
        int32_t symbol;
        MessageArg arg1;
        MessageArg arg2;
        std::string shown;
    };
    const std::string longText(300, 'z');
    const Case cases[] = {
        {"notice", 108, MessageArg(), MessageArg(String("Bob%s%n")), "Lost %nBob%s%n (%d)"},
        {"chat", 92, MessageArg(int8_t(1)), MessageArg(String("hi\tthere\n")), "Ann: hi there "},
        {"chat from nobody", 92, MessageArg(int8_t(3)), MessageArg(String("hi")), " : hi"},
        {"long chat", 92, MessageArg(int8_t(3)), MessageArg(String(longText.c_str())), " : " + std::string(252, 'z')},
        {"chat text of another type", 92, MessageArg(int8_t(1)), MessageArg(int32_t(5)), ""},
        {"mission text", 91, MessageArg(String("NO_SUCH_KEY")), MessageArg(), "NO_SUCH_KEY"},
        {"mission text of another type", 91, MessageArg(uint32_t(7)), MessageArg(), ""},
        {"notice of another type", 108, MessageArg(), MessageArg(uint32_t(7)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Route(c.symbol, c.arg1, c.arg2);
        EXPECT_EQ(ShownLines(), c.shown);
    }
}

TEST_F(ControlPanelTest, SelectingAPlatoonMarksItsPlaceAndPage)
{
    auto* first = Find<PlatoonSelectors>("AThroughH");
    auto* second = Find<PlatoonSelectors>("IThroughP");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Places 0-8 hold platoons without vehicles; place 9 the first with one.
    LocalForce().ClearUnitLists();
    for (int i = 0; i < 9; ++i) {
        FakePlatoon* empty = AddPlatoon();
        empty->mVehicles.fill(kNoObjectId);
    }
    FakePlatoon* ninth = AddPlatoon();
    ASSERT_EQ(ninth->mListIndex, 9);
    const int listSize = LocalForce().GetPlatoonCount();
    mRouter->mSent.clear();
    mPanel->SelectFirstPlatoon();
    EXPECT_EQ(LocalForce().GetPlatoonCount(), listSize);
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(mRouter->mSent[0].mTargetKind, Router::kTargetForce);
    EXPECT_EQ(mRouter->mSent[0].mSymbol, ForceSymbol::kSelect);
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetUnsigned(), ninth->mId);
    EXPECT_EQ(first->GetMarked(), 9);
    EXPECT_TRUE(second->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(first->TestAttributes(VComponent::kVisible));
    EXPECT_TRUE(Find<VComponent>("PrevPlatoon")->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(gGameApp.mBattle.mObserver->mFollowedId, ninth->mId);
    // A place outside 0-15 marks nothing.
    ninth->mListIndex = 16;
    mPanel->SetSelectedPlatoon(ninth);
    EXPECT_EQ(first->GetMarked(), -1);
    // The wheel pages.
    EXPECT_TRUE(mPanel->OnWheel(ui::Event(ui::kEventWheel, -1)));
    EXPECT_TRUE(first->TestAttributes(VComponent::kVisible));
}

// In the battle every press first closes the order lists it is not in: a press on a row of an open
// list (a child of the list's box, not of the list) is in it and chooses the row; a press beside it
// closes it.
TEST_F(ControlPanelTest, APressOnARowOfAnOpenOrderListChoosesItAndOneBesideClosesIt)
{
    auto* roe = Find<VDropDownListBox>("RoeDD");
    auto* formation = Find<VDropDownListBox>("FormationDD");
    ASSERT_NE(roe, nullptr);
    ASSERT_NE(formation, nullptr);
    mPanel->SetSelectedPlatoon(mPlatoon); // the lists take presses while they show a platoon
    auto middle = [](const VComponent* widget) {
        return POINT{widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2};
    };
    struct Case {
        VDropDownListBox* list;
        int row;
        int32_t symbol;
    };
    for (const Case& c : {Case{formation, 1, 74}, Case{formation, 3, 74}, Case{roe, 0, 75}, Case{roe, 2, 75}}) {
        SCOPED_TRACE(c.row);
        mRouter->mSent.clear();
        const POINT arrow = middle(c.list->GetArrow());
        Press(arrow.x, arrow.y);
        ASSERT_TRUE(c.list->IsOpen());
        const POINT row = middle(c.list->GetBox()->GetChild(c.row));
        ASSERT_EQ(Ui().GetRoot()->HitTest(row.x, row.y), c.list->GetBox()->GetChild(c.row));
        EXPECT_TRUE(Press(row.x, row.y));
        EXPECT_FALSE(c.list->IsOpen());
        EXPECT_EQ(c.list->GetSelectedIndex(), c.row);
        const auto sent = std::find_if(mRouter->mSent.begin(), mRouter->mSent.end(),
                                       [&](const SentMessage& message) { return message.mSymbol == c.symbol; });
        ASSERT_NE(sent, mRouter->mSent.end());
        EXPECT_EQ(sent->mArg1.GetUnsigned(), uint32_t(c.row + 1));
    }
    // Beside the open list, on the panel's own face, and on the other list's arrow.
    const POINT arrow = middle(formation->GetArrow());
    Press(arrow.x, arrow.y);
    ASSERT_TRUE(formation->IsOpen());
    Press(mPanel->GetX() + 2, mPanel->GetY() + mPanel->GetHeight() - 2);
    EXPECT_FALSE(formation->IsOpen());
    Press(arrow.x, arrow.y);
    const POINT other = middle(roe->GetArrow());
    Press(other.x, other.y);
    EXPECT_FALSE(formation->IsOpen());
    EXPECT_TRUE(roe->IsOpen());
}

// The order lists open over the action buttons. A list the player holds open stays open when the
// orders change from elsewhere (a mission script, a peer's message, the player's own choice coming
// back, another platoon chosen by a key): its field and its marked row show the new value, and the
// player's click on a row then chooses the row, not the Hold button beneath it.
TEST_F(ControlPanelTest, AnOpenOrderListStaysOpenWhenTheOrdersChangeFromElsewhere)
{
    auto* roe = Find<VDropDownListBox>("RoeDD");
    auto* formation = Find<VDropDownListBox>("FormationDD");
    VButton* hold = ActionButton("StHold");
    ASSERT_NE(roe, nullptr);
    ASSERT_NE(formation, nullptr);
    ASSERT_NE(hold, nullptr);
    FakePlatoon* other = AddPlatoon();
    other->mRulesOfEngagement = 3;
    other->mFormation = 2;
    auto middle = [](const VComponent* widget) {
        return POINT{widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2};
    };
    struct Case {
        const char* what;
        VDropDownListBox* list;
        std::function<void()> change;
        const Unit* platoon; // the platoon then selected
        int shown;           // the row the field and the mark show after the change
        int clicked;         // the row then clicked, where it lies over Hold
        int32_t symbol;
    };
    const Case cases[] = {
        {"the script's fire at will", roe,
         [&] { mPlatoon->SetProperty(PlatoonSymbol::kRules, MessageArg(1u), MessageArg()); }, mPlatoon, 0, 1,
         PlatoonSymbol::kRules},
        {"fire at will, under the formation list", formation,
         [&] { mPlatoon->SetProperty(PlatoonSymbol::kRules, MessageArg(1u), MessageArg()); }, mPlatoon, 2, 0,
         PlatoonSymbol::kFormation},
        {"a peer's column", formation,
         [&] { mPlatoon->SetProperty(PlatoonSymbol::kFormation, MessageArg(2u), MessageArg()); }, mPlatoon, 1, 0,
         PlatoonSymbol::kFormation},
        {"another platoon chosen", roe,
         [&] {
             LocalForce().SetPlayerUnit(other);
             mPanel->SetSelectedPlatoon(other);
         },
         other, 2, 0, PlatoonSymbol::kRules},
    };
    auto text = [](const String& shown) { return std::string(shown.GetText() != nullptr ? shown.GetText() : ""); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mPlatoon->mRulesOfEngagement = 2;
        mPlatoon->mFormation = 3;
        LocalForce().SetPlayerUnit(mPlatoon);
        mPanel->SetSelectedPlatoon(mPlatoon);
        // The point of the clicked row that lies over Hold: with the list shut, a press there holds.
        const VComponent* row = c.list->GetBox()->GetChild(c.clicked);
        const POINT at{hold->GetX() + 4, middle(row).y};
        ASSERT_EQ(Ui().GetRoot()->HitTest(at.x, at.y), hold);
        mRouter->mSent.clear();
        Press(at.x, at.y);
        ASSERT_EQ(mRouter->Count(PlatoonSymbol::kCancel), 1);

        const POINT arrow = middle(c.list->GetArrow());
        Press(arrow.x, arrow.y);
        ASSERT_TRUE(c.list->IsOpen());
        c.change();
        EXPECT_TRUE(c.list->IsOpen());
        EXPECT_TRUE(c.list->GetBox()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(c.list->GetSelectedIndex(), c.shown);
        EXPECT_EQ(c.list->GetSelectedRow(), c.list->GetBox()->GetChild(c.shown));
        EXPECT_EQ(text(c.list->GetTextArea()->GetText()), text(c.list->GetBox()->GetButtonText(c.shown)));
        for (int each = 0; each < c.list->GetBox()->GetButtonCount(); ++each)
            EXPECT_EQ(c.list->GetBox()->GetChild(each)->TestAttributes(VComponent::kPressed), each == c.shown)
                << "row " << each;

        mRouter->mSent.clear();
        ASSERT_EQ(Ui().GetRoot()->HitTest(at.x, at.y), row);
        EXPECT_TRUE(Press(at.x, at.y));
        EXPECT_FALSE(c.list->IsOpen());
        EXPECT_EQ(c.list->GetSelectedIndex(), c.clicked);
        EXPECT_EQ(text(c.list->GetTextArea()->GetText()), text(c.list->GetBox()->GetButtonText(c.clicked)));
        EXPECT_EQ(mRouter->Count(PlatoonSymbol::kCancel), 0) << "the press held the platoon";
        const auto sent = std::find_if(mRouter->mSent.begin(), mRouter->mSent.end(),
                                       [&](const SentMessage& message) { return message.mSymbol == c.symbol; });
        ASSERT_NE(sent, mRouter->mSent.end());
        EXPECT_EQ(sent->mTarget.GetUnsigned(), c.platoon->mId);
        EXPECT_EQ(sent->mArg1.GetUnsigned(), uint32_t(c.clicked + 1));
    }
}

// A list that loses its platoon (the selected one is gone) is disabled and shut: its rows take no
// choice, and a press where they were reaches the panel beneath.
TEST_F(ControlPanelTest, AnOpenOrderListShutsWhenItsPlatoonIsGone)
{
    auto* roe = Find<VDropDownListBox>("RoeDD");
    ASSERT_NE(roe, nullptr);
    mPanel->SetSelectedPlatoon(mPlatoon);
    const VComponent* arrow = roe->GetArrow();
    Press(arrow->GetX() + arrow->GetWidth() / 2, arrow->GetY() + arrow->GetHeight() / 2);
    ASSERT_TRUE(roe->IsOpen());
    const VComponent* row = roe->GetBox()->GetChild(0);
    const POINT at{row->GetX() + 2, row->GetY() + row->GetHeight() / 2};
    LocalForce().ClearPlayerUnit();
    mPanel->UpdateOrderDropDowns();
    EXPECT_FALSE(roe->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(roe->IsOpen());
    EXPECT_FALSE(roe->GetBox()->TestAttributes(VComponent::kVisible));
    EXPECT_NE(Ui().GetRoot()->HitTest(at.x, at.y), row);
    mRouter->mSent.clear();
    Press(at.x, at.y);
    EXPECT_EQ(mRouter->Count(PlatoonSymbol::kRules), 0);
}

TEST_F(ControlPanelTest, ALeftClickOnAnOrderListCatchesUpWithTheForcesSelection)
{
    auto* roe = Find<ActionDropDown>("RoeDD");
    auto* bank = Find<PlatoonSelectors>("AThroughH");
    ASSERT_NE(roe, nullptr);
    Arbiter& arbiter = *gGameApp.mBattle.mArbiter;
    struct Case {
        const char* what;
        int32_t button;
        Unit* held; // the arbiter's selection before the click
        bool told;  // the panel was told the force's platoon
    };
    FakePlatoon* other = AddPlatoon();
    const Case cases[] = {
        {"unchanged", 0, mPlatoon, false},
        {"changed", 0, other, true},
        {"changed, right button", 1, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        arbiter.mSelectedPlatoon = c.held;
        mPanel->ClearSelectorMarks();
        roe->OnMouseButtonUp(ui::Event(ui::kEventKeyUp, MakeLParam(roe->GetX() + 1, roe->GetY() + 1), c.button));
        EXPECT_EQ(arbiter.mSelectedPlatoon, c.told ? mPlatoon : c.held);
        EXPECT_EQ(bank->GetMarked(), c.told ? mPlatoon->mListIndex : -1);
    }
}

TEST_F(ControlPanelTest, ShowingLaysThePanelsOutForTheDisplay)
{
    const int width = gGameApp.mDisplay->GetWidth();
    const int height = gGameApp.mDisplay->GetHeight();
    mPanel->Show(true);
    EXPECT_EQ(mPanel->GetX(), width - mPanel->GetWidth());
    PlatoonPanel* platoonPanel = mPanel->GetPlatoonPanel();
    EXPECT_EQ(platoonPanel->GetY(), height - platoonPanel->GetHeight());
    EXPECT_EQ(Find<VComponent>("BorderRight")->TestAttributes(VComponent::kVisible), width > 640);
    EXPECT_EQ(Find<VComponent>("BorderBottom")->TestAttributes(VComponent::kVisible), height > 480);
    EXPECT_FALSE(mPanel->GetTextLine()->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(mPanel->GetRightBorderWidth(), 160);
    EXPECT_EQ(mPanel->GetBottomPanelHeight(), 120);
}

} // namespace
} // namespace screentest
