// The widget manager: mouse, drag and drop, wheel, keys and the meta key, slots and the clipboard.
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using uitest::Make;

// Writes every call it gets into a shared journal as "<call> <name>".
struct Journal : VComponent {
    // The journal is borrowed, and several widgets may share one, which puts their calls in a
    // single order. With null, only the wheel and key lists are filled.
    explicit Journal(std::vector<std::string>* journal = nullptr) : mJournal(journal) {}
    void Note(const char* call, const VComponent* other = nullptr)
    {
        // A second widget's name goes last, so a drop of A onto B reads "dropped A B" on A's side
        // and "drop-on B A" on B's.
        if (mJournal != nullptr)
            mJournal->push_back(std::string(call) + " " + GetName().GetText() +
                                (other != nullptr ? std::string(" ") + other->GetName().GetText() : ""));
    }
    bool OnMouseEnter(const ui::Event& event) override
    {
        Note("enter");
        // The base class still handles the event after it is noted, so the recording does not
        // replace the widget's own behaviour.
        return VComponent::OnMouseEnter(event);
    }
    bool OnMouseLeave(const ui::Event& event) override
    {
        Note("leave");
        return VComponent::OnMouseLeave(event);
    }
    void OnMouseMove(const ui::Event&) override { Note("move"); }
    bool OnMouseButton(const ui::Event& event) override
    {
        // mB tells the buttons apart: 0 is the left one, anything else is noted as the right.
        Note(event.mB == 0 ? "down" : "rdown");
        return VComponent::OnMouseButton(event);
    }
    bool OnMouseButtonUp(const ui::Event& event) override
    {
        Note(event.mB == 0 ? "up" : "rup");
        // The base result is dropped and true returned, so a release that reaches this widget
        // counts as consumed whatever the base class thinks of it.
        VComponent::OnMouseButtonUp(event);
        return true;
    }
    bool OnDoubleClick(const ui::Event&) override
    {
        Note("double");
        return true;
    }
    void OnDrop(VComponent* widget) override { Note("drop-on", widget); }
    void OnDropped(VComponent* target) override { Note("dropped", target); }
    bool OnWheel(const ui::Event& event) override
    {
        // The base class is not called here, nor for keys and double clicks: the value is only
        // stored and the event consumed.
        mWheel.push_back(event.mA);
        return true;
    }
    bool OnKeyDown(const ui::Event& event) override
    {
        mKeys.push_back(event.mA);
        return true;
    }
    std::vector<std::string>* mJournal;
    std::vector<int32_t> mWheel;
    std::vector<int32_t> mKeys;
};

// Both widgets write to mCalls, so a test can compare one list to check which widget was called
// and in what order.
class ManagerTest : public uitest::UiTest {
protected:
    // A 200x200 root with widgets A (0,0) and B (100,0), each 50x50.
    void SetUp() override
    {
        UiTest::SetUp();
        mRoot = Make<VContainer>("Root", 0, 0, 200, 200);
        mA = new Journal(&mCalls);
        mB = new Journal(&mCalls);
        for (Journal* widget : {mA, mB}) {
            widget->Init();
            widget->SetSize(50, 50);
        }
        mA->SetName("A");
        mB->SetName("B");
        mB->SetRelativePosition(100, 0);
        mRoot->AddChild(mA);
        mRoot->AddChild(mB);
        mManager->InstallRoot(mRoot);
        mManager->OnRootLoaded();
    }

    VContainer* mRoot = nullptr;
    Journal* mA = nullptr;
    Journal* mB = nullptr;
    std::vector<std::string> mCalls;
};

TEST_F(ManagerTest, LeaveComesBeforeEnterAndMovingWithinAWidgetOnlyMoves)
{
    Send(WM_MOUSEMOVE, 10, 10);
    Send(WM_MOUSEMOVE, 20, 10);
    Send(WM_MOUSEMOVE, 110, 10);
    Send(WM_MOUSEMOVE, 300, 300); // off the root
    // Step by step: the first move gives "move A" and "enter A", the second only "move A", the
    // third "move B", "leave A" and "enter B", and the last, with no widget under it, just "leave
    // B". A move is thus delivered before the enter or leave it causes.
    const std::vector<std::string> expected = {"move A",  "enter A", "move A", "move B",
                                               "leave A", "enter B", "leave B"};
    EXPECT_EQ(mCalls, expected);
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotUnderMouse), nullptr);
}

TEST_F(ManagerTest, ButtonsOnNothingReachNoWidgetAndAreNotConsumed)
{
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP}) {
        SCOPED_TRACE(message);
        // 300, 300 is outside the 200 by 200 root. False leaves the message unconsumed.
        EXPECT_FALSE(Send(message, 300, 300));
    }
    EXPECT_TRUE(mCalls.empty());
    // The same messages over A are consumed, so the results above come from the place and not from
    // the message.
    EXPECT_TRUE(Send(WM_LBUTTONDBLCLK, 10, 10));
    EXPECT_TRUE(Send(WM_LBUTTONUP, 10, 10));
}

TEST_F(ManagerTest, ADropOnNothingEndsTheDragWithoutDropCalls)
{
    struct Case {
        int x, y;
        bool result;
        std::vector<std::string> calls;
    };
    // Released over B, the source hears of the drop before the target does. In both cases the
    // release itself goes to the dragged A, not to what lies under the mouse, yet a drop on
    // nothing still reports false.
    const Case cases[] = {
        {300, 300, false, {"down A", "up A"}},
        {110, 10, true, {"down A", "dropped A B", "drop-on B A", "up A"}},
    };
    mA->SetAttributes(VComponent::kDraggable, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        mCalls.clear();
        Send(WM_LBUTTONDOWN, 10, 10);
        // The press alone starts the drag; no movement is needed.
        ASSERT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), mA);
        EXPECT_EQ(Send(WM_LBUTTONUP, c.x, c.y), c.result);
        EXPECT_EQ(mCalls, c.calls);
        EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), nullptr);
        // The slot and the attribute both record the drag, so both have to be reset for the next
        // press to start clean.
        EXPECT_FALSE(mA->TestAttributes(VComponent::kDragged));
    }
}

TEST_F(ManagerTest, WheelTurnsAreSignedAndTruncatedTowardZero)
{
    mManager->SetSlot(mA, WidgetManager::kSlotActive);
    const UINT wheel = mManager->GetWheelMessage();
    // RegisterWindowMessage hands out numbers from 0xC000 up and gives the same number for the
    // same string, so the next check can simply register it again.
    ASSERT_GE(wheel, 0xC000u);
    EXPECT_EQ(wheel, RegisterWindowMessageA("MSWHEEL_ROLLMSG"));
    for (int delta : {240, -240, 119, -119, 360}) {
        SCOPED_TRACE(delta);
        // Going through intptr_t extends the sign, so a negative turn fills the whole WPARAM.
        EXPECT_TRUE(mManager->HandleWindowMessage(wheel, WPARAM(intptr_t(delta)), 0));
    }
    // One notch is 120: 240 / 120 = 2 and 360 / 120 = 3, while 119 and -119 both give 0. Rounding
    // down would make the last of these -1.
    EXPECT_EQ(mA->mWheel, (std::vector<int32_t>{2, -2, 0, 0, 3}));
    // The standard wheel message, which carries its turn in the high word, is not consumed even
    // though a widget is active.
    EXPECT_FALSE(mManager->HandleWindowMessage(WM_MOUSEWHEEL, WPARAM(120) << 16, 0));
    mManager->SetSlot(nullptr, WidgetManager::kSlotActive);
    // Wheel turns go to the active slot, so with that slot empty nobody consumes them.
    EXPECT_FALSE(mManager->HandleWindowMessage(wheel, 120, 0));
}

TEST_F(ManagerTest, MetaDraggableWidgetsDragOnlyWhileTheRightButtonIsHeld)
{
    // With this setting the right mouse button serves as the meta key.
    mManager->SetMetaKey(2);
    mA->SetAttributes(VComponent::kMetaDraggable, true);
    Send(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), nullptr);
    Send(WM_LBUTTONUP, 10, 10);
    // The point is on the root but outside A and B, so neither of them gets the right press.
    Send(WM_RBUTTONDOWN, 150, 150);
    EXPECT_TRUE(mManager->IsMetaDown());
    Send(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), mA);
    Send(WM_MOUSEMOVE, 15, 12);
    // The widget moves by as much as the mouse: from 10, 10 to 15, 12 is 5, 2, added to A's start
    // at 0, 0.
    EXPECT_EQ(mA->GetX(), 5);
    EXPECT_EQ(mA->GetY(), 2);
    Send(WM_RBUTTONUP, 150, 150);
    EXPECT_FALSE(mManager->IsMetaDown());
}

TEST_F(ManagerTest, KeysGoToTheFocusWhereverTheMouseIs)
{
    // No widget holds the focus yet, so the key is not consumed.
    EXPECT_FALSE(mManager->HandleWindowMessage(WM_KEYDOWN, 'K', 0));
    mManager->SetSlot(mB, WidgetManager::kSlotFocus);
    // Puts the mouse over A, so the keys below would go astray if they followed the mouse.
    Send(WM_MOUSEMOVE, 10, 10);
    EXPECT_TRUE(mManager->HandleWindowMessage(WM_KEYDOWN, 'K', 0));
    // Shift is both tracked by the manager and passed on as a key, which is why it appears in B's
    // list as well.
    EXPECT_TRUE(mManager->HandleWindowMessage(WM_KEYDOWN, VK_SHIFT, 0));
    EXPECT_TRUE(mManager->IsShiftDown());
    // The release updates the shift state although the message is reported as not consumed.
    EXPECT_FALSE(mManager->HandleWindowMessage(WM_KEYUP, VK_SHIFT, 0));
    EXPECT_FALSE(mManager->IsShiftDown());
    EXPECT_EQ(mB->mKeys, (std::vector<int32_t>{'K', VK_SHIFT}));
}

TEST_F(ManagerTest, SlotsNotifyTheirHoldersAndForgetDeletedWidgets)
{
    mA->SetAttributes(VComponent::kSelectable | VComponent::kAutoHighlight, true);
    mManager->SetSlot(mA, WidgetManager::kSlotSelection);
    EXPECT_TRUE(mA->TestAttributes(VComponent::kSelected | VComponent::kHighlighted));
    // A slot holds one widget, so giving the selection to B has to take the selected mark from A.
    mManager->SetSlot(mB, WidgetManager::kSlotSelection);
    EXPECT_FALSE(mA->TestAttributes(VComponent::kSelected));
    mManager->SetSlot(mA, 99); // out of range: ignored
    EXPECT_EQ(mManager->GetSlot(99), nullptr);
    // This widget is in no tree, so its slot must be emptied by its deletion alone.
    auto* loose = new VComponent;
    const int group = mManager->AppendSlot(loose);
    EXPECT_EQ(group, WidgetManager::kFirstRadioGroup);
    delete loose;
    EXPECT_EQ(mManager->GetSlot(group), nullptr);
}

TEST_F(ManagerTest, TheClipboardCarriesTextBothWaysAndPastesStopAtTheBlock)
{
    EXPECT_TRUE(mManager->CopyToClipboard("Tank platoon"));
    // Twelve characters and the terminator make 13 bytes. The explicit length takes in the
    // literal's own NUL.
    EXPECT_EQ(platform::ClipboardBytes(), std::string("Tank platoon", 13)); // with its NUL
    EXPECT_EQ(mManager->PasteFromClipboard(), "Tank platoon");
    struct Case {
        std::string block;
        const char* pasted;
    };
    const Case cases[] = {
        {"abc", "abc"}, // no NUL: the block's size ends it
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
    };
    for (const Case& c : cases) {
        platform::SeedClipboard(c.block);
        EXPECT_EQ(mManager->PasteFromClipboard(), c.pasted);
    }
    // A failed step frees the block and closes the clipboard.
    for (const char* call : {"GlobalAlloc", "GlobalLock", "SetClipboardData"}) {
        SCOPED_TRACE(call);
        platform::InjectFailure(call, E_FAIL);
        EXPECT_FALSE(mManager->CopyToClipboard("lost"));
        // Opening succeeds only if the failed copy left the clipboard closed. It is closed again
        // here so that the next case starts the same way.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(CloseClipboard());
    }
    platform::InjectFailure("OpenClipboard", E_FAIL);
    // A paste that cannot open the clipboard gives the same empty text as an empty block.
    EXPECT_EQ(mManager->PasteFromClipboard(), "");
}

} // namespace
