// The battle's input handler: bindings, keys and the camera, command modes and orders, the mouse.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Cursor.h"
#include "app/Display.h"
#include "app/GameInputHandler.h"
#include "effects/Observer.h"
#include "multiplayer/NetworkNode.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "screens/PlatoonActions.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "tests/session/RecordingRouter.h"
#include "tests/support/AllocationCount.h"
#include "units/Unit.h"

namespace {

// Keeps the names of the sounds the interface plays.
class RecordingSounds : public TollamerSoundManager {
public:
    // A positional play and a plain one land in the same list, in the order they happen, so a test
    // need not know which call the interface used.
    bool PlayAt(const char* name, float, bool) override
    {
        mPlayed.emplace_back(name);
        return true;
    }
    Sound* Play(const char* name, uint32_t, bool, bool, bool) override
    {
        // The caller gets no sound object back, so whatever plays a voice here has to cope with a
        // null result.
        mPlayed.emplace_back(name);
        return nullptr;
    }
    std::vector<std::string> mPlayed;
};

// Keeps the last name played in its own storage, so that playing takes nothing from the heap.
class LastSound : public TollamerSoundManager {
public:
    Sound* Play(const char* name, uint32_t, bool, bool, bool) override
    {
        // The copy is cut to the buffer rather than overrunning it. A cut name would lose its end,
        // which is the part the voice test compares.
        std::snprintf(mLast, sizeof(mLast), "%s", name);
        ++mPlays;
        return nullptr;
    }
    // Room for 519 characters and the terminator. The longest voice in the tests has 265
    // characters before any directory is put in front.
    char mLast[2 * MAX_PATH] = {};
    int mPlays = 0;
};

// A platoon that allows an order only where the test says.
class PickyUnit : public Unit {
public:
    // The arguments are ignored: one switch answers for every order, place and target, and a
    // platoon starts out allowing everything.
    bool CanIssueOrder(int32_t, bool, const Vector3&, bool, const GameObject*) const override { return mAllow; }
    bool mAllow = true;
};

// Builds a small single-player battle around a real input handler: two opposing forces, one
// platoon for the local player, a camera and a control panel. What the handler does is seen from
// outside, through the messages the router records, the sounds played and the state of the camera
// and dialogs. Most collaborators are owned by gGameApp, and the fixture keeps plain pointers to
// them.
class GameInputTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto router = std::make_unique<RecordingRouter>();
        // The pointer is taken before the router moves into the arbiter. It must not be used once
        // a test has set another router.
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(2);
        // Each force gets its own index as its team, so force 2 is an enemy of force 1. The attack
        // test depends on that.
        for (int index : {1, 2}) {
            Force* force = rules.CreateForce(index, index, "Force", false);
            ASSERT_NE(force, nullptr);
            force->mTeam = index;
        }
        // The player commands force 1, which is why the platoon created for owner 1 below becomes
        // the player's unit.
        rules.mLocalForce = 1;
        // An object manager that is already there is kept; one is created only when the battle has
        // none.
        if (gGameApp.mBattle.mObjectManager == nullptr)
            gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        mPlatoon = AddPlatoon(1);
        // Belonging to the force is not enough to receive orders: the handler acts for the force's
        // player unit, and the tests clear it to see what happens without one.
        rules.GetForce(1)->SetPlayerUnit(mPlatoon);
        mObserver = std::make_unique<Observer>();
        // The fixture owns the camera and the battle only points at it, so the camera has to live
        // as long as the battle uses it.
        gGameApp.mBattle.mObserver = mObserver.get();
        auto sounds = std::make_unique<RecordingSounds>();
        mSounds = sounds.get();
        gGameApp.mSoundManager = std::move(sounds);
        BuildInterface();
        // The handler comes last, so that its Init runs with the router, forces, camera, sounds
        // and interface already in place.
        gGameApp.mInputHandler = std::make_unique<GameInputHandler>();
        mHandler = static_cast<GameInputHandler*>(gGameApp.mInputHandler.get());
        ASSERT_TRUE(mHandler->Init());
        // Messages sent during the set-up are dropped. The tests compare the whole list or its
        // first entry and need it to start empty.
        mRouter->mSent.clear();
    }

    // A registered platoon of the owner with one vehicle (an actor) at the origin.
    PickyUnit* AddPlatoon(int owner)
    {
        // Platoon and vehicle draw their ids from the same manager, so an id names one object of
        // either kind. The map pick test uses this to put a vehicle's id where a platoon's is
        // expected.
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* platoon = new PickyUnit;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = owner;
        platoon->Register();
        auto* vehicle = new Actor;
        vehicle->mId = objects.NextObjectId(false);
        vehicle->mOwner = owner;
        // The link runs both ways: the vehicle holds its platoon's id, and the platoon holds the
        // vehicle's id in slot 0 below. A pick that hits the vehicle needs the first, a pick on
        // the map the second.
        vehicle->mUnitId = platoon->mId;
        vehicle->Register();
        platoon->mVehicles[0] = vehicle->mId;
        // An owner without a force still gets its platoon and vehicle registered; they just join
        // no force.
        if (Force* force = gGameApp.mBattle.mRulesEngine->GetForce(owner))
            force->AddPlatoon(platoon->mId);
        return platoon;
    }

    // Counts the refreshes of the action buttons.
    struct CountingPanel : ControlPanel {
        void UpdateActionButtons() override
        {
            // The real refresh still runs after the count, so button states stay as they would be
            // in the game.
            ++mActionButtonUpdates;
            ControlPanel::UpdateActionButtons();
        }
        int mActionButtonUpdates = 0;
    };

    // Prepares a new component and hangs it under its parent. The same pointer comes back typed as
    // VComponent, so callers cast it to the class they have just created.
    static VComponent* Add(VContainer& parent, VComponent* child, const char* name)
    {
        child->Init();
        child->SetName(name);
        parent.AddChild(child);
        return child;
    }

    // Root dialog, action dialog and the control panel with its order buttons (each with a sound).
    void BuildInterface()
    {
        UIManager& ui = *gGameApp.mDisplay->GetUIManager();
        auto* root = new ProcessContainer;
        root->Init();
        // Both dialogs start hidden. The Escape and F10 tests count on this, since those keys act
        // differently once a dialog is visible.
        Add(*root, new ProcessContainer, "RootDialog")->Show(false);
        Add(*root, new ProcessContainer, "ActionDialog")->Show(false);
        auto* panel = static_cast<ControlPanel*>(Add(*root, new CountingPanel, "ControlPanel"));
        auto* actions = static_cast<PlatoonActions*>(Add(*panel, new PlatoonActions, "PlatoonActions"));
        // The button names are counted from 1. Button 4 gets "b4.wav" and button 12 "b12.wav", so
        // a recorded sound tells which button's voice was played.
        for (int index = 1; index <= PlatoonActions::kButtonCount; ++index) {
            VComponent* button = Add(*actions, new VComponent, PlatoonActions::kButtonNames[index]);
            ASSERT_TRUE(
                button->ParsePropertyLine((std::string(".set_sound b") + std::to_string(index) + ".wav").c_str()));
        }
        Add(*panel, new VComponent, "Strat");
        // The finished tree is handed over only now, with the panel and its buttons already under
        // the root, before the interface is told that it is loaded and entered.
        ui.InstallRoot(root);
        ui.OnRootLoaded();
        ui.EnterGameInterface();
        // The application must have found this very panel in the tree. Tests later cast
        // gGameApp.mControlPanel to CountingPanel, which is valid only for this object.
        ASSERT_EQ(gGameApp.mControlPanel, panel);
    }

    std::vector<int32_t> Symbols() const { return mRouter->Symbols(); }
    // With the defaults this is a plain key-down; the flags after the code are released, shift and
    // control, in that order.
    static KeyEvent Key(uint32_t code, bool released = false, bool shift = false, bool control = false)
    {
        return MakeStroke(code, released, shift, control);
    }
    // Index 0 is the root dialog that Escape shows, index 1 the action dialog that F10 shows.
    VComponent* Dialog(int index) const { return gGameApp.mDisplay->GetUIManager()->GetDialog(index); }

    // Borrowed from the arbiter, as mSounds is from the application and mHandler from
    // gGameApp.mInputHandler. Replacing or resetting the owner ends the use of the pointer.
    RecordingRouter* mRouter = nullptr;
    RecordingSounds* mSounds = nullptr;
    PickyUnit* mPlatoon = nullptr;
    // Owned here, unlike the objects behind the plain pointers.
    std::unique_ptr<Observer> mObserver;
    GameInputHandler* mHandler = nullptr;
};

// A handler that keeps the commands it is asked to run.
class CommandLog : public InputHandler {
public:
    bool Init() override { return true; }
    // Recording the id in place of running the command leaves only the base class's matching of
    // strokes to bindings under test.
    void ExecuteCommand(int32_t id) override { mRun.push_back(id); }
    std::vector<int32_t> mRun;
};

// Binds one key with and without Shift, one key on its release and one plain letter. Each stroke
// must then run exactly the command whose binding agrees in every field: Tab runs 10, Shift+Tab
// runs 11, and Ctrl+M runs nothing although M alone runs 14.
TEST(InputHandlerBindings, StrokesMatchOnAllFiveFields)
{
    CommandLog handler;
    ASSERT_TRUE(handler.BindKey(10, MakeStroke(VK_TAB), false));
    ASSERT_TRUE(handler.BindKey(11, MakeStroke(VK_TAB, false, true), false));
    // The second argument makes this a binding on the key's release, so pressing the key must stay
    // without effect.
    ASSERT_TRUE(handler.BindKey(2, MakeStroke(VK_SNAPSHOT, true), false));
    ASSERT_TRUE(handler.BindKey(14, MakeStroke('M'), false));
    // A stroke that is already bound is refused. The later cases confirm it: M runs 14, not 99.
    EXPECT_FALSE(handler.BindKey(99, MakeStroke('M'), false)); // the first binding stays
    struct Case {
        KeyEvent key;
        std::vector<int32_t> run;
    } cases[] = {
        {MakeStroke(VK_TAB), {10}},
        {MakeStroke(VK_TAB, false, true), {11}},
        {MakeStroke('M', false, false, true), {}}, // Ctrl held
        {MakeStroke('M'), {14}},
        {MakeStroke(VK_SNAPSHOT), {}}, // key-down of a release binding
        {MakeStroke(VK_SNAPSHOT, true), {2}},
        {MakeStroke(0x10000 + VK_TAB), {}}, // a code that would wrap onto Tab
    };
    // The result of OnKey has to agree with the log: true when a command ran, false when no
    // binding matched.
    for (const Case& c : cases) {
        handler.mRun.clear();
        EXPECT_EQ(handler.OnKey(c.key), !c.run.empty()) << c.key.mKeyCode;
        EXPECT_EQ(handler.mRun, c.run) << c.key.mKeyCode;
    }
    // A key-down binding fires on every auto-repeat.
    handler.mRun.clear();
    // Three key-downs with no release between them are what a held key delivers.
    for (int i = 0; i < 3; ++i)
        handler.OnKey(MakeStroke('M'));
    EXPECT_EQ(handler.mRun, (std::vector<int32_t>{14, 14, 14}));
    // With no mouse press so far, the drag start still holds its initial -1.
    EXPECT_EQ(handler.GetDragStart().x, -1.0f);
}

// Counts the shutdowns.
class CountingNode : public ClientNode {
public:
    CountingNode() : ClientNode("127.0.0.1", false) {}
    void Shutdown() override
    {
        // Counted before the base class does its own shutdown, which still takes place.
        ++mDisconnects;
        ClientNode::Shutdown();
    }
    int mDisconnects = 0;
};

// Game type and server flag together make this machine a client. Its way out of the game is to
// shut down its node, and nothing may go through the router.
TEST_F(GameInputTest, LeavingOnAClientDisconnectsWithoutAMessage)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mGameType = RulesEngine::kMultiplayer;
    rules.mIsServer = 0;
    auto node = std::make_unique<CountingNode>();
    // Kept before the node moves into the battle, so that its counter can still be read. The reset
    // at the end of the test ends its use.
    CountingNode* counting = node.get();
    gGameApp.mBattle.mNetworkNode = std::move(node);
    // The same value that Escape stores when it opens the root dialog.
    mHandler->mPendingAction = 3;
    // Refusing leaves the node running. Accepting next, without setting the action again, shuts it
    // down exactly once.
    mHandler->ConfirmPendingAction(false);
    EXPECT_EQ(counting->mDisconnects, 0);
    mHandler->ConfirmPendingAction(true);
    EXPECT_EQ(counting->mDisconnects, 1);
    EXPECT_TRUE(mRouter->mSent.empty());
    gGameApp.mBattle.mNetworkNode.reset();
}

// Space is bound to its release, so the key-downs of a held key match nothing and return false.
// Bound to the press, three repeats would flip the view three times, from 0 to 1 to 0 to 1.
TEST_F(GameInputTest, SpaceTogglesTheViewOnceAtItsRelease)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(mHandler->OnKey(Key(VK_SPACE)));
    EXPECT_EQ(gGameApp.mViewMode, 0);
    EXPECT_TRUE(mHandler->OnKey(Key(VK_SPACE, true)));
    EXPECT_EQ(gGameApp.mViewMode, 1);
    // In the strategic view the arrows turn the map, the keypad does nothing.
    EXPECT_FALSE(mHandler->OnKey(Key(VK_NUMPAD8)));
    EXPECT_TRUE(mHandler->OnKey(Key(VK_LEFT)));
    // The flag lasts from the press to the release of the arrow. While it is set, the pointer's
    // position leaves the turn alone, as the screen edge test shows.
    EXPECT_EQ(mHandler->mKeyTurn, 1);
    EXPECT_TRUE(mHandler->OnKey(Key(VK_LEFT, true)));
    EXPECT_EQ(mHandler->mKeyTurn, 0);
}

// Sends each camera key once with a free camera and once with a following one. The up arrow, for
// instance, gives a pitch of -kPitchInput in free flight and +kPitchInput while following.
TEST_F(GameInputTest, CameraKeysFreeAndFollowing)
{
    Observer& camera = *gGameApp.mBattle.mObserver;
    struct Case {
        bool following;
        uint32_t code;
        float forward;
        float pitch;
    } cases[] = {
        {false, VK_NUMPAD8, Observer::kMoveInput, 0.0f},
        {true, VK_NUMPAD8, 0.0f, 0.0f}, // following, the camera does not fly forward
        {false, VK_UP, 0.0f, -Observer::kPitchInput},
        {true, VK_UP, 0.0f, Observer::kPitchInput}, // following, the pitch keys swap
        {false, VK_NUMPAD1, 0.0f, Observer::kPitchInput},
        {true, VK_DOWN, 0.0f, -Observer::kPitchInput},
    };
    for (const Case& c : cases) {
        // All cases share one camera, so the inputs are zeroed first; otherwise a value left by
        // the previous key could pass for this one's.
        camera.mLinearInput = Vector3();
        camera.mAngularInput = Vector3();
        camera.mFollowing = c.following ? 1 : 0;
        // The key counts as handled even where it has no effect, as with keypad 8 while following.
        EXPECT_TRUE(mHandler->OnKey(Key(c.code)));
        EXPECT_EQ(camera.mLinearInput.x, c.forward) << c.code << ' ' << c.following;
        EXPECT_EQ(camera.mAngularInput.y, c.pitch) << c.code << ' ' << c.following;
        // The release has to stop the pitch and clear the held flag. Left set, the flag would keep
        // the screen edges from tilting the view.
        mHandler->OnKey(Key(c.code, true));
        EXPECT_EQ(camera.mAngularInput.y, 0.0f);
        EXPECT_EQ(mHandler->mKeyTilt, 0);
    }
    // Keypad 5 follows the player's platoon.
    camera.mFollowing = 0;
    // The last case left the camera following, hence the reset above: the followed id must come
    // from this key.
    EXPECT_TRUE(mHandler->OnKey(Key(VK_NUMPAD5)));
    EXPECT_EQ(camera.GetFollowedId(), mPlatoon->mId);
}

// Tells apart three outcomes of a letter: a stroke that matches no binding returns false, a bound
// one with its button disabled or gone returns true and does nothing, and an enabled one runs with
// its button's voice.
TEST_F(GameInputTest, ALetterRunsOnlyWithItsButtonEnabled)
{
    PlatoonActions& actions = *gGameApp.mControlPanel->GetPlatoonActions();
    // Button 4 belongs to the move order, bound to M.
    actions.GetButton(4)->SetState(PlatoonActions::kStateDisabled);
    EXPECT_TRUE(mHandler->OnKey(Key('M')));
    EXPECT_EQ(mHandler->GetCommandMode(), 0);
    EXPECT_TRUE(mSounds->mPlayed.empty());
    EXPECT_FALSE(mHandler->OnKey(Key('M', false, false, true))); // Ctrl+letter matches nothing
    // State 0 makes the button usable again, so the same stroke now enters the move mode.
    actions.GetButton(4)->SetState(0);
    EXPECT_TRUE(mHandler->OnKey(Key('M')));
    EXPECT_EQ(mHandler->GetCommandMode(), GameInputHandler::kModeMove);
    ASSERT_FALSE(mSounds->mPlayed.empty());
    EXPECT_EQ(mSounds->mPlayed.back(), "b4.wav");
    // Hold (Backspace) orders at once: its voice, then 49 to the platoon.
    mSounds->mPlayed.clear();
    // Unlike M, this key opens no mode that waits for a click: the message is sent at once and the
    // mode is 0 afterwards.
    EXPECT_TRUE(mHandler->OnKey(Key(VK_BACK)));
    EXPECT_EQ(Symbols(), (std::vector<int32_t>{PlatoonSymbol::kCancel}));
    EXPECT_EQ(mHandler->GetCommandMode(), 0);
    ASSERT_FALSE(mSounds->mPlayed.empty());
    EXPECT_EQ(mSounds->mPlayed.back(), "b12.wav");
    // Without the button the letter does nothing.
    actions.GetButton(1)->SetName("Gone");
    // The message of the hold order is still in the list and would hide whether H sent something.
    mRouter->mSent.clear();
    EXPECT_TRUE(mHandler->OnKey(Key('H')));
    EXPECT_TRUE(mRouter->mSent.empty());
}

// Escape works as a switch for the root dialog. Opening it stores pending action 3, while closing
// it leaves the pending action as it was.
TEST_F(GameInputTest, EscapeWithTheRootDialogShownOnlyHidesIt)
{
    EXPECT_TRUE(mHandler->OnKey(Key(VK_ESCAPE)));
    EXPECT_TRUE(Dialog(0)->IsVisible());
    EXPECT_EQ(mHandler->mPendingAction, 3);
    // A value other than 3 shows whether the closing Escape stores its action again.
    mHandler->mPendingAction = 8;
    EXPECT_TRUE(mHandler->OnKey(Key(VK_ESCAPE)));
    EXPECT_FALSE(Dialog(0)->IsVisible());
    EXPECT_EQ(mHandler->mPendingAction, 8);
    // F10 does not open the action dialog over another dialog, but closes it when shown.
    Dialog(0)->Show(true);
    mHandler->OnKey(Key(VK_F10));
    EXPECT_FALSE(Dialog(1)->IsVisible());
    Dialog(0)->Show(false);
    // With the root dialog hidden the same key opens the action dialog, and the next press closes
    // it.
    mHandler->OnKey(Key(VK_F10));
    EXPECT_TRUE(Dialog(1)->IsVisible());
    mHandler->OnKey(Key(VK_F10));
    EXPECT_FALSE(Dialog(1)->IsVisible());
}

// Commands are stored under the journal's own time, so the clock is moved to 1.5 before the key is
// sent. Keypad 8 then appears as command 33 at 1.5.
TEST_F(GameInputTest, TheJournalRecordsEachCommandOnceWithItsTime)
{
    gGameApp.mJournal = std::make_unique<JournalManager>();
    JournalManager& journal = *gGameApp.mJournal;
    journal.StartRecording();
    journal.Update(1.5f);
    mHandler->OnKey(Key(VK_NUMPAD8));
    mHandler->ExecuteCommand(9); // the journal drops 8 and 9
    ASSERT_EQ(journal.GetCommands().size(), 1u);
    EXPECT_EQ(journal.GetCommands().begin()->first, 1.5f);
    EXPECT_EQ(journal.GetCommands().begin()->second, 33);
    // A command the journal replays is not recorded a second time.
    journal.Update(1.0f);
    // The second step takes the journal to 2.5, past the command's 1.5, so it is due. Replaying
    // takes it off the list; had it been recorded again, the list would hold one entry instead of
    // none.
    journal.ReplayDue();
    EXPECT_TRUE(journal.GetCommands().empty());
}

// The first point sends a cancel and then the patrol, the second point only a patrol. A cancel
// with each click would wipe out the points given before it. The mode stays on for further points.
TEST_F(GameInputTest, PatrolClearsOrdersOnlyOnTheFirstClick)
{
    mHandler->SetCommandMode(GameInputHandler::kModePatrol, false);
    // The tests of orders write the ground point directly, so they need neither a mouse position
    // nor terrain to pick from.
    mHandler->mGroundPoint = Vector3(10.0f, 20.0f, 0.0f);
    mHandler->IssueOrder(GameInputHandler::kModePatrol);
    mHandler->IssueOrder(GameInputHandler::kModePatrol);
    EXPECT_EQ(Symbols(),
              (std::vector<int32_t>{PlatoonSymbol::kCancel, PlatoonSymbol::kPatrol, PlatoonSymbol::kPatrol}));
    EXPECT_EQ(mHandler->GetCommandMode(), GameInputHandler::kModePatrol);
}

// Move and rally send the full three-dimensional point and nothing else, while bridge and
// minefield send a two-dimensional point followed by a heading. The receiver reads by position, so
// tags and places must both match.
TEST_F(GameInputTest, OrdersCarryTheirArgumentsInTheReceiversOrder)
{
    struct Case {
        int32_t mode;
        int32_t symbol;
        int32_t firstTag;  // the place
        int32_t secondTag; // heading, none or an id
    } cases[] = {
        {GameInputHandler::kModeMove, PlatoonSymbol::kMove, MessageArg::kVector3, MessageArg::kNone},
        {GameInputHandler::kModeRally, PlatoonSymbol::kRally, MessageArg::kVector3, MessageArg::kNone},
        {GameInputHandler::kModeBridge, PlatoonSymbol::kDeployBridge, MessageArg::kVector2, MessageArg::kFloat},
        {GameInputHandler::kModeMinefield, PlatoonSymbol::kLayMines, MessageArg::kVector2, MessageArg::kFloat},
    };
    for (const Case& c : cases) {
        mRouter->mSent.clear();
        mHandler->SetCommandMode(c.mode, false);
        mHandler->mKeepMode = 1;
        mHandler->mGroundValid = 1;
        // Three different coordinates make a swapped pair show up: x must arrive as 10 and y as
        // 20.
        mHandler->mGroundPoint = Vector3(10.0f, 20.0f, 3.0f);
        mHandler->IssueOrder(c.mode);
        // The point is a copy: the next pick moves the handler's one.
        mHandler->mGroundPoint = Vector3(-1.0f, -1.0f, -1.0f);
        ASSERT_FALSE(mRouter->mSent.empty()) << c.mode;
        // The order itself is the last message, since a cancel may go ahead of it, as on the first
        // patrol click.
        const SentMessage& sent = mRouter->mSent.back();
        EXPECT_EQ(sent.mSymbol, c.symbol);
        EXPECT_EQ(sent.mArg1.GetTag(), c.firstTag) << c.mode;
        EXPECT_EQ(sent.mArg2.GetTag(), c.secondTag) << c.mode;
        // The tag decides which of these two checks applies; the getter for the other type gives
        // null and its check is skipped.
        if (const Vector3* point = sent.mArg1.GetVector3())
            EXPECT_EQ(point->x, 10.0f);
        if (const Vector2* point = sent.mArg1.GetVector2())
            EXPECT_EQ(point->y, 20.0f);
    }
}

// The message outlives its sender here: it is held, the handler is destroyed, and only then is the
// point read. An argument that merely pointed into the handler would by then refer to freed
// memory.
TEST_F(GameInputTest, ARoutedOrderKeepsItsPointAfterTheHandlerIsGone)
{
    mHandler->SetCommandMode(GameInputHandler::kModeRally, false);
    mHandler->mGroundPoint = Vector3(7.0f, 8.0f, 9.0f);
    // A router that holds the message, as a timed or network one does.
    struct Holding : Router {
        bool SendMessage(int32_t, const MessageArg&, int32_t, const MessageArg& arg1, const MessageArg&) override
        {
            mHeld = arg1;
            return false;
        }
        MessageArg mHeld;
    };
    auto router = std::make_unique<Holding>();
    Holding* holding = router.get();
    // From here on the fixture's mRouter is no longer the battle's router and is not used again in
    // this test.
    gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
    mHandler->IssueOrder(GameInputHandler::kModeRally);
    // This destroys the handler, so mHandler must not be touched after it.
    gGameApp.mInputHandler.reset();
    ASSERT_NE(holding->mHeld.GetVector3(), nullptr);
    EXPECT_EQ(holding->mHeld.GetVector3()->z, 9.0f);
}

TEST_F(GameInputTest, WithoutALocalPlatoonOnlyTheCursorAndButtonsRefresh)
{
    const auto& panel = static_cast<const CountingPanel&>(*gGameApp.mControlPanel);
    // Setting up the interface may already have refreshed the buttons, so the test counts from the
    // present value and not from 0.
    const int updates = panel.mActionButtonUpdates;
    gGameApp.mBattle.mRulesEngine->GetForce(1)->ClearPlayerUnit();
    mHandler->SetCommandMode(GameInputHandler::kModePatrol, true);
    mHandler->IssueOrder(GameInputHandler::kModePatrol);
    // Without a platoon to command the patrol mode does not stay on, and the whole exchange costs
    // exactly one refresh of the buttons.
    EXPECT_EQ(mHandler->GetCommandMode(), 0);
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_TRUE(mSounds->mPlayed.empty());
    EXPECT_EQ(panel.mActionButtonUpdates, updates + 1);
}

TEST_F(GameInputTest, AnIllegalBridgePointSendsNothingAndEndsTheMode)
{
    mHandler->SetCommandMode(GameInputHandler::kModeBridge, false);
    // Refused only after the mode has been entered, so it is the order that meets the refusal. No
    // cancel may go out either: the platoon keeps the orders it has.
    mPlatoon->mAllow = false;
    mHandler->IssueOrder(GameInputHandler::kModeBridge);
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_EQ(mHandler->GetCommandMode(), 0);
}

// A press becomes a drag through distance or time. At 500 ms a move of 5 pixels is still a click
// and one of 6, in either direction, is a drag; at 2500 ms it is a drag without any movement.
TEST_F(GameInputTest, ALongOrFarLeftPressDragsAndSelectsNothing)
{
    gGameApp.mBattle.mObserver->mPosition = Vector3(0.0f, 0.0f, 0.0f); // the pointer lies over the own vehicle
    struct Case {
        DWORD heldMs;
        int moveX;
        bool drags;
    } cases[] = {{500, 5, false}, {500, 6, true}, {2500, 0, true}, {500, -6, true}};
    for (const Case& c : cases) {
        gGameApp.mBattle.mArbiter->SetViewedPlatoon(nullptr);
        // A marker: starting to follow sets the timer to 0, so a value still at 1 proves that the
        // drag left the camera alone.
        gGameApp.mBattle.mObserver->mFollowTimer = 1.0f;
        mHandler->OnMouseDown(100, 100, GameInputHandler::kButtonLeft, false, false, false);
        // The test clock is moved on between press and move, so no case has to wait in real time.
        platform::AdvanceClock(c.heldMs);
        mHandler->OnMouseMove(100 + c.moveX, 100, false, false, false);
        EXPECT_EQ(mHandler->IsDragging(), c.drags) << c.heldMs << ' ' << c.moveX;
        mHandler->OnMouseUp(100 + c.moveX, 100, GameInputHandler::kButtonLeft, false, false, false);
        EXPECT_FALSE(mHandler->IsDragging());
        // A click on the own vehicle under the pointer selects its platoon; a drag nothing.
        EXPECT_EQ(Symbols(), c.drags ? std::vector<int32_t>{} : std::vector<int32_t>{ForceSymbol::kSelect});
        EXPECT_EQ(gGameApp.mBattle.mObserver->GetFollowedId(), c.drags ? kNoObjectId : mPlatoon->mId);
        // Following starts afresh, the camera keeping its offset from the platoon.
        EXPECT_EQ(gGameApp.mBattle.mObserver->mFollowTimer, c.drags ? 1.0f : 0.0f);
        EXPECT_EQ(gGameApp.mBattle.mObserver->mFollowOffset, Vector3(-75.0f, 0.0f, 30.0f));
        // The next case must start with a free camera, or a drag would still report the platoon
        // followed by an earlier click.
        gGameApp.mBattle.mObserver->mFollowing = 0;
        mRouter->mSent.clear();
    }
}

TEST_F(GameInputTest, ALeftClickOnAnEnemyOrdersTheAttack)
{
    // The own vehicle away from the pointer's ray, an enemy one on it.
    gGameApp.mBattle.mObjectManager->FindObject(mPlatoon->mVehicles[0])->mPosition = Vector3(5000.0f, 5000.0f, 0.0f);
    PickyUnit* enemy = AddPlatoon(2);
    // Above the ground, the pointer's ray rises from inside the enemy vehicle.
    gGameApp.mBattle.mObjectManager->FindObject(enemy->mVehicles[0])->mPosition = Vector3(0.0f, 0.0f, 10.0f);
    gGameApp.mBattle.mObserver->mPosition = Vector3(0.0f, 0.0f, 10.0f);
    mHandler->OnMouseDown(100, 100, GameInputHandler::kButtonLeft, false, false, false);
    mHandler->OnMouseUp(100, 100, GameInputHandler::kButtonLeft, false, false, false);
    ASSERT_FALSE(mRouter->mSent.empty());
    const SentMessage& attack = mRouter->mSent.front();
    EXPECT_EQ(attack.mSymbol, PlatoonSymbol::kAttack);
    // The first argument is the attacking platoon, the second the enemy vehicle that was hit, not
    // the platoon it belongs to.
    EXPECT_EQ(attack.mArg1.GetUnsigned(), mPlatoon->mId);
    EXPECT_EQ(attack.mArg2.GetUnsigned(), enemy->mVehicles[0]);
    // In a mode the click gives the mode's order instead. The release above aimed the camera at
    // the own platoon: it is brought back to look at the enemy again.
    mRouter->mSent.clear();
    gGameApp.mBattle.mObserver->mPosition = Vector3(0.0f, 0.0f, 10.0f);
    // The pointer is over the same enemy as before; only the mode differs, and it decides which
    // order the click gives.
    mHandler->SetCommandMode(GameInputHandler::kModeRally, false);
    mHandler->OnMouseDown(100, 100, GameInputHandler::kButtonLeft, false, false, false);
    mHandler->OnMouseUp(100, 100, GameInputHandler::kButtonLeft, false, false, false);
    EXPECT_EQ(mRouter->Count(PlatoonSymbol::kAttack), 0);
    EXPECT_EQ(mRouter->Count(PlatoonSymbol::kRally), 1);
}

TEST_F(GameInputTest, AHeadingDialClickSendsTheNewHeadingAtTheRelease)
{
    HeadingDial& dial = *gGameApp.mDisplay->GetHeadingDial();
    // Gives the dial a face for a press at its centre to land on.
    dial.mWidth = 40.0f;
    const int x = int(dial.mCentreX);
    const int y = int(dial.mCentreY);
    // First the case without a platoon: the press on the dial must not start a drag.
    gGameApp.mBattle.mRulesEngine->GetForce(1)->ClearPlayerUnit();
    mHandler->OnMouseDown(x, y, GameInputHandler::kButtonLeft, false, false, false);
    EXPECT_EQ(mHandler->mHeadingDialDrag, 0); // no platoon: nothing
    mHandler->OnMouseUp(x, y, GameInputHandler::kButtonLeft, false, false, false);
    gGameApp.mBattle.mRulesEngine->GetForce(1)->SetPlayerUnit(mPlatoon);
    mRouter->mSent.clear();
    mHandler->OnMouseDown(x, y, GameInputHandler::kButtonLeft, false, false, false);
    ASSERT_EQ(mHandler->mHeadingDialDrag, 1);
    POINT pointer{};
    ASSERT_TRUE(GetCursorPos(&pointer));
    // GetCursorPos reports screen coordinates, while the press is expected to put the pointer in
    // the middle of the window, so they are converted before the comparison.
    ScreenToClient(gGameApp.mDisplay->GetWindow(), &pointer);
    EXPECT_EQ(pointer.x, gGameApp.mDisplay->GetSettingsWidth() / 2);
    EXPECT_EQ(pointer.y, gGameApp.mDisplay->GetSettingsHeight() / 2);
    mHandler->OnMouseUp(x, y, GameInputHandler::kButtonLeft, false, false, false);
    ASSERT_FALSE(mRouter->mSent.empty());
    // The heading goes out as a float in the first argument, and the heading mode is over once the
    // button is up.
    EXPECT_EQ(mRouter->mSent.front().mSymbol, ObjectSymbol::kHeading);
    EXPECT_EQ(mRouter->mSent.front().mArg1.GetTag(), MessageArg::kFloat);
    EXPECT_EQ(mHandler->mHeadingMode, 0);
}

// Shift protects the move mode alone: with it held, a right release still ends the artillery mode,
// and without it the move mode ends too.
TEST_F(GameInputTest, ARightReleaseCancelsModesButMoveWhileShiftIsHeld)
{
    struct Case {
        int32_t mode;
        bool shift;
        int32_t after;
    } cases[] = {
        {GameInputHandler::kModePatrol, false, 0},
        {GameInputHandler::kModeArtillery, true, 0},
        {GameInputHandler::kModeMove, true, GameInputHandler::kModeMove},
        {GameInputHandler::kModeMove, false, 0},
    };
    for (const Case& c : cases) {
        mHandler->SetCommandMode(c.mode, false);
        // No press comes first, so the cancelling hangs on the release by itself.
        mHandler->OnMouseUp(0, 0, GameInputHandler::kButtonRight, c.shift, false, false);
        EXPECT_EQ(mHandler->GetCommandMode(), c.after) << c.mode << ' ' << c.shift;
    }
}

// A pointer host with no images: the edge-scroll switch is all these tests need of the cursor.
class BareCursorHost : public CursorHost {
public:
    CursorSurface LoadImage(const char*) override { return nullptr; }
    CursorSurface CreateSurface(int, int) override { return nullptr; }
    void ReleaseSurface(CursorSurface) override {}
    // No size is reported, in line with the null surfaces above.
    bool GetSize(CursorSurface, int*, int*) override { return false; }
    void Blit(CursorSurface, int, int, CursorSurface, const CursorRect&, bool) override {}
    // These answers describe undisturbed play: no interface under the pointer, no modal dialog,
    // and the application in its game state.
    bool IsPointerOverInterface() override { return false; }
    bool IsModal() override { return false; }
    int GetApplicationState() override { return GameApp::kStateGame; }
    bool IsFullScreen() override { return false; }
    bool IsPageFlipping() override { return false; }
    int GetCommandMode() override { return 0; }
};

// Moves the pointer to the borders of both views and reads the rates it sets. The signs differ
// between them: the left edge gives a positive turn in the 3-D view and a negative one on the map.
// Zooming halves the 3-D rates, about 2.094 to 1.047 for the turn.
TEST_F(GameInputTest, ThePointerAtTheScreenEdgesTurnsAndTiltsTheView)
{
    constexpr float kTurn = 2.0943952f; // 2 pi / 3
    constexpr float kTilt = 0.5235988f; // pi / 6
    // A marker that tells "set to zero" from "not set at all". The middle of the screen writes 0
    // and so stops a turn, while a held key, free flight or switched-off edge scrolling leaves the
    // 9.
    constexpr float kUntouched = 9.0f;
    struct Case {
        const char* name;
        int viewMode; // 0 the 3-D view, 1 the strategic map
        bool following;
        bool zoomed;
        bool edgeMode; // the cursor's edge-scroll switch
        uint8_t keyTurn;
        uint8_t keyTilt;
        int x;
        int y;
        float turn; // 3-D: the circling rate; map: the yaw rate
        float tilt; // 3-D: the pitch input; map: the tilt rate
    } cases[] = {
        // 640 x 480: left and top below 5, right above 630, bottom above 470.
        {"3-D left", 0, true, false, true, 0, 0, 4, 240, kTurn, 0.0f},
        {"3-D just inside on the left", 0, true, false, true, 0, 0, 5, 240, 0.0f, 0.0f},
        {"3-D right", 0, true, false, true, 0, 0, 631, 240, -kTurn, 0.0f},
        {"3-D just inside on the right", 0, true, false, true, 0, 0, 630, 240, 0.0f, 0.0f},
        {"3-D top", 0, true, false, true, 0, 0, 320, 4, 0.0f, kTilt},
        {"3-D bottom", 0, true, false, true, 0, 0, 320, 471, 0.0f, -kTilt},
        {"3-D just inside at the bottom", 0, true, false, true, 0, 0, 320, 470, 0.0f, 0.0f},
        {"3-D corner, zoomed", 0, true, true, true, 0, 0, 2, 2, kTurn * 0.5f, kTilt * 0.5f},
        {"3-D middle with the turn and tilt keys held", 0, true, false, true, 1, 1, 320, 240, kUntouched, kUntouched},
        {"3-D free flight", 0, false, false, true, 0, 0, 4, 4, kUntouched, kUntouched},
        {"3-D edge scrolling off", 0, true, false, false, 0, 0, 4, 4, kUntouched, kUntouched},
        {"map left and bottom", 1, false, false, true, 0, 0, 4, 471, -1.5f, 0.5f},
        {"map right and top", 1, false, false, true, 0, 0, 631, 4, 1.5f, -0.5f},
        {"map middle", 1, false, false, true, 0, 0, 320, 240, 0.0f, 0.0f},
        {"map middle with the tilt key held", 1, false, false, true, 0, 1, 320, 240, 0.0f, kUntouched},
        {"map edge scrolling off", 1, false, false, false, 0, 0, 4, 4, kUntouched, kUntouched},
    };
    Observer& camera = *gGameApp.mBattle.mObserver;
    StrategicView& map = *gGameApp.mStrategicView;
    // Static, because the cursor keeps a pointer to it and the display keeps the cursor after this
    // function has returned.
    static BareCursorHost host;
    gGameApp.mDisplay->SetCursor(std::make_unique<Cursor>(&host));
    Cursor& cursor = *gGameApp.mDisplay->GetCursor();
    // The limits in the table hold for this size only: 630 and 470 lie 10 pixels inside the right
    // and bottom borders.
    ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 640);
    ASSERT_EQ(gGameApp.mDisplay->GetHeight(), 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameApp.mViewMode = c.viewMode;
        camera.Follow(c.following ? mPlatoon : nullptr);
        camera.mZoomed = c.zoomed;
        cursor.SetEdgeMode(c.edgeMode);
        mHandler->mKeyTurn = c.keyTurn;
        mHandler->mKeyTilt = c.keyTilt;
        // Set after Follow and the other preparations, so that only the mouse move can replace the
        // markers.
        camera.mOrbitRate = camera.mAngularInput.y = kUntouched;
        map.mYawRate = map.mTiltRate = kUntouched;
        mHandler->OnMouseMove(c.x, c.y, false, false, false);
        if (c.viewMode == 0) {
            EXPECT_FLOAT_EQ(camera.mOrbitRate, c.turn);
            EXPECT_FLOAT_EQ(camera.mAngularInput.y, c.tilt);
            // The view that is not shown must keep its rate, here and in the other branch.
            EXPECT_EQ(map.mYawRate, kUntouched);
        } else {
            EXPECT_FLOAT_EQ(map.mYawRate, c.turn);
            EXPECT_FLOAT_EQ(map.mTiltRate, c.tilt);
            EXPECT_EQ(camera.mOrbitRate, kUntouched);
        }
    }
}

TEST_F(GameInputTest, TheMapPickFindsThePlatoonUnderThePointer)
{
    Unit* enemy = AddPlatoon(2);
    auto* empty = new PickyUnit; // a platoon with no vehicle yet
    empty->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
    empty->mOwner = 1;
    empty->Register();
    const ObjectId ownVehicle = mPlatoon->mVehicles[0];
    const ObjectId enemyVehicle = enemy->mVehicles[0];
    // An id none of the test's objects is meant to have. It survives only where the pick returns
    // without writing, as in the heading mode.
    constexpr ObjectId kUntouched = 12345;
    struct Case {
        const char* name;
        std::vector<StrategicMark> marks;
        float x;
        float y;
        bool rightHeld;
        bool headingMode;
        ObjectId hovered;
        uint8_t overObject;
    } cases[] = {
        {"on the mark", {{100, 100, 0, {}, mPlatoon->mId, 1}}, 100, 100, false, false, ownVehicle, 1},
        {"9 pixels off each way", {{100, 100, 0, {}, mPlatoon->mId, 1}}, 109.9f, 91, false, false, ownVehicle, 1},
        {"10 pixels off in x", {{100, 100, 0, {}, mPlatoon->mId, 1}}, 110, 100, false, false, kNoObjectId, 0},
        {"the nearer of two",
         {{100, 100, 0, {}, mPlatoon->mId, 1}, {104, 104, 0, {}, enemy->mId, 1}},
         105,
         104,
         false,
         false,
         enemyVehicle,
         1},
        {"a tie goes to the earlier mark",
         {{97, 97, 0, {}, enemy->mId, 1}, {103, 103, 0, {}, mPlatoon->mId, 1}},
         100,
         100,
         false,
         false,
         enemyVehicle,
         1},
        {"a mark of a vehicle is no platoon",
         {{100, 100, 0, {}, ownVehicle, 1}},
         100,
         100,
         false,
         false,
         kNoObjectId,
         0},
        {"a platoon with no vehicle", {{100, 100, 0, {}, empty->mId, 1}}, 100, 100, false, false, kNoObjectId, 1},
        {"the right button held", {{100, 100, 0, {}, mPlatoon->mId, 1}}, 100, 100, true, false, kNoObjectId, 0},
        {"the heading mode", {{100, 100, 0, {}, mPlatoon->mId, 1}}, 100, 100, false, true, kUntouched, 7},
    };
    StrategicView& map = *gGameApp.mStrategicView;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Of two marks in reach the nearer wins: from (105, 104) the mark at (104, 104) is 1 away
        // and the one at (100, 100) about 6.4. In the tie both lie 3 off each way, and the later
        // mark does not replace the earlier.
        map.mUnitMarks = c.marks;
        mHandler->mMousePosition = Vector2(c.x, c.y);
        mHandler->mRightHeld = c.rightHeld ? 1 : 0;
        mHandler->mHeadingMode = c.headingMode ? 1 : 0;
        mHandler->mHoveredId = kUntouched;
        // Neither 0 nor 1, so a flag left alone can be told from either answer. A platoon without
        // a vehicle gives 1 with no id: something is under the pointer, but there is no vehicle to
        // name.
        mHandler->mOverObject = 7;
        mHandler->HoverPickStrategic();
        EXPECT_EQ(mHandler->mHoveredId, c.hovered);
        EXPECT_EQ(mHandler->mOverObject, c.overObject);
        if (c.overObject == 0) {
            EXPECT_EQ(mHandler->mGroundValid, 0); // the map has no relief to hit yet
        }
    }
}

// The digit takes the place of the '#': "va_ga#.wav" with 3 plays "va_ga3.wav". A name without a
// '#' and a null name play nothing.
TEST_F(GameInputTest, AVoiceTakesItsDigitOnTheStack)
{
    auto sounds = std::make_unique<LastSound>();
    LastSound& played = *sounds;
    gGameApp.mSoundManager = std::move(sounds);
    // With 260 letters and 5 more characters this name exceeds MAX_PATH. It must still be played
    // whole, but may use the heap to do so.
    const std::string longName = std::string(MAX_PATH, 'v') + "#.wav";
    const std::string longPlayed = std::string(MAX_PATH, 'v') + "7.wav";
    struct Case {
        const char* name;
        int digit;
        const char* played; // the end of the path played; null when nothing is
        bool onTheStack;
    } cases[] = {
        {"va_ga#.wav", 3, "va_ga3.wav", true}, {"ca_fuf#.wav", 0, "ca_fuf0.wav", true},
        {"#.wav", 9, "9.wav", true},           {".wav", 1, nullptr, true},
        {nullptr, 1, nullptr, true},           {longName.c_str(), 7, longPlayed.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        played.mLast[0] = '\0';
        played.mPlays = 0;
        long allocations = 0;
        {
            // The inner block limits the count to PlayVoice; the strings built for the checks
            // below allocate outside it.
            AllocationCount count;
            GameInputHandler::PlayVoice(c.name, c.digit);
            allocations = count.Count();
        }
        if (c.played == nullptr) {
            EXPECT_EQ(played.mPlays, 0);
            continue;
        }
        ASSERT_EQ(played.mPlays, 1);
        const std::string path = played.mLast;
        const std::string end = c.played;
        // Checked first because the subtraction below is unsigned: a path shorter than the
        // expected end would wrap to a huge offset and make substr throw.
        ASSERT_GE(path.size(), end.size());
        // Only the end is compared, which leaves the directory in front of the name free.
        EXPECT_EQ(path.substr(path.size() - end.size()), end);
        // Where allocations cannot be counted, a zero would prove nothing, so the check is
        // skipped.
        if (c.onTheStack && AllocationCount::Available()) {
            EXPECT_EQ(allocations, 0);
        }
    }
}

// The ground distance arrives squared and the object distance plain, so the latter must be squared
// to compare. For an object at 10 the limit is 100: 99 is ground and 101 the object. The pair 50
// and 10 would come out wrong if the two were compared as they stand.
TEST(HoverPick, TheNearerOfGroundAndObjectWins)
{
    struct Case {
        float groundSquared;
        float objectDistance;
        bool ground;
    } cases[] = {{99.0f, 10.0f, true}, {101.0f, 10.0f, false}, {50.0f, 10.0f, true}, {400.0f, 30.0f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(GameInputHandler::GroundIsNearer(c.groundSquared, c.objectDistance), c.ground)
            << c.groundSquared << ' ' << c.objectDistance;
}

} // namespace
