// Widgets and containers: attribute words, hit tests, hiding, draw order, invalidation, Tab and characters.
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/Parser.h"

namespace {

using uitest::Make;

// A container that records the rectangles invalidated through it.
struct InvalidationRecorder : VContainer {
    using VContainer::InvalidateRect;
    // Both steps are needed: the call is noted for the test and then handed to the base container,
    // so recording adds to the normal handling instead of replacing it.
    void InvalidateRect(int x, int y, int width, int height) override
    {
        // The call gives a size, while RECT holds edges, so right and bottom are one past the last
        // pixel: 30, 40 with size 20 by 10 is stored as 30, 40, 50, 50.
        mSeen.push_back(RECT{x, y, x + width, y + height});
        VContainer::InvalidateRect(x, y, width, height);
    }
    std::vector<RECT> mSeen;
};

// A container that takes every character offered to it.
struct CharacterTaker : VContainer {
    // The count goes up before the base class runs, so an offer that comes back here while the
    // first is still being handled counts as well. The base call stands first in the return, so
    // the children get their turn even when mTake is set.
    bool OnChar(const ui::Event& event) override
    {
        ++mOffered;
        return VContainer::OnChar(event) || mTake;
    }
    int mOffered = 0;
    bool mTake = false;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ComponentTest : public uitest::UiTest {
protected:
    // A 640x480 root installed in the manager, positions made absolute.
    VContainer* Root()
    {
        // Tests that add children afterwards must call SyncRelativePosition(true) on the root
        // again before they use screen positions. They leave the installed root undeleted, unlike
        // the roots they build by hand.
        auto* root = Make<VContainer>("Root", 0, 0, 640, 480);
        mManager->InstallRoot(root);
        return root;
    }
};

TEST_F(ComponentTest, AttributeWordsMatchByTheirEndInBitOrderAndStopAtTheFirstUnknown)
{
    // With these bits as the start, the first case leaves VISIBLE set, clears OPAQUE, and stops at
    // NOTAFLAG, so ENABLED is not applied although it is a real word. In the fourth case both
    // words end in VISIBLE, so both clear that one bit and the clip bit survives.
    constexpr uint32_t kInit = VComponent::kVisible | VComponent::kClipVisible | VComponent::kOpaque;
    struct Case {
        uint32_t before;
        const char* line;
        uint32_t after;
    };
    const Case cases[] = {
        {kInit, ".set_attributes VISIBLE -OPAQUE NOTAFLAG ENABLED", VComponent::kVisible | VComponent::kClipVisible},
        // Stored files rely on this: the first word in bit order that ends the token wins.
        {0, ".set_attributes CLIP_VISIBLE", VComponent::kVisible},
        {0, ".xset_attributes DRAGGABLE TAB_TARGET", VComponent::kDraggable | VComponent::kTabTarget},
        {kInit, ".set_attributes -VISIBLE -CLIP_VISIBLE", VComponent::kClipVisible | VComponent::kOpaque},
        {0, ".set_attributes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VComponent widget;
        // Clearing every bit first makes the start exactly c.before, whatever the constructor
        // sets.
        widget.SetAttributes(~0u, false);
        widget.SetAttributes(c.before, true);
        // The line counts as read even when it holds an unknown word or no words at all.
        EXPECT_TRUE(widget.ParsePropertyLine(c.line));
        EXPECT_EQ(widget.GetAttributes(), c.after);
    }
}

TEST_F(ComponentTest, PropertyNumbersAreBoundedAndColoursPackRedLow)
{
    // Each line must leave the other property at its default, colour 0 or value -1. A value that
    // is not a number reads as 0, which differs from that default and so shows that it was stored.
    struct Case {
        const char* line;
        uint32_t color;
        int32_t value;
    };
    // Red is the low byte, so 0 0 255 gives 255 * 65536 = 16711680. Parts are held to 0..255
    // before packing: 300 -5 1 becomes 255, 0, 1 and thus 0x0100FF. Values too large for 32 bits
    // stop at the nearest limit instead of wrapping.
    const Case cases[] = {
        {".set_color 255 0 0", 255, -1},
        {".set_color 0 0 255", 16711680, -1},
        {".set_color 300 -5 1", 0x0100FF, -1},
        {".set_value 99999999999999", 0, INT32_MAX},
        {".set_value -99999999999999", 0, INT32_MIN},
        {".set_value word", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VComponent widget;
        EXPECT_TRUE(widget.ParsePropertyLine(c.line));
        EXPECT_EQ(widget.GetColor(), c.color);
        EXPECT_EQ(widget.GetValue(), c.value);
    }
    VComponent widget;
    // A line without a leading dot gives name, x, y, width and height. Positions are bounded on
    // both sides, but a size cannot go below zero, so the height of -5 becomes 0.
    EXPECT_TRUE(widget.ParsePropertyLine("Big 99999 -99999 70000 -5"));
    EXPECT_EQ(widget.GetRelativeX(), Parser::kMaxCoordinate);
    EXPECT_EQ(widget.GetRelativeY(), -Parser::kMaxCoordinate);
    EXPECT_EQ(widget.GetWidth(), Parser::kMaxCoordinate);
    EXPECT_EQ(widget.GetHeight(), 0);
    // An unknown word only returns false, while a known line with too few numbers throws, as the
    // next two checks show.
    EXPECT_FALSE(widget.ParsePropertyLine(".no_such_word"));
    EXPECT_THROW(widget.ParsePropertyLine(".set_color 1 2"), Parser::ReadException);
    EXPECT_THROW(widget.ParsePropertyLine("Name 1 2 3"), Parser::ReadException);
}

TEST_F(ComponentTest, OnlyVisibleOpaqueUndraggedWidgetsAreHitInsideTheirRectangle)
{
    struct Case {
        uint32_t cleared;
        uint32_t set;
        int x, y;
        bool hit;
    };
    // The widget covers x 10 to 59 and y 20 to 49, so 59,49 is its last pixel. Each of the last
    // four cases uses the corner that hits in the first case and changes one attribute, so a miss
    // there can come only from that attribute.
    const Case cases[] = {
        {0, 0, 10, 20, true},
        {0, 0, 59, 49, true},
        {0, 0, 60, 20, false}, // right and bottom edges are outside
        {0, 0, 10, 50, false},
        {VComponent::kOpaque, 0, 10, 20, false},
        {VComponent::kVisible, 0, 10, 20, false},
        {VComponent::kClipVisible, 0, 10, 20, false},
        {0, VComponent::kDragged, 10, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cleared << " " << c.set << " " << c.x << "," << c.y);
        VComponent* widget = Make<VComponent>("W", 10, 20, 50, 30);
        // The hit test works on absolute positions, so they have to be worked out before it, even
        // for a widget without a parent.
        widget->SyncRelativePosition(true);
        widget->SetAttributes(c.cleared, false);
        widget->SetAttributes(c.set, true);
        EXPECT_EQ(widget->HitTest(c.x, c.y), c.hit ? widget : nullptr);
        delete widget;
    }
    // A container without OPAQUE is not hit, and neither are its children.
    VContainer* root = Root();
    VComponent* child = Make<VComponent>("Child", 0, 0, 10, 10);
    root->AddChild(child);
    root->SyncRelativePosition(true);
    EXPECT_EQ(root->HitTest(5, 5), child);
    root->SetAttributes(VComponent::kOpaque, false);
    EXPECT_EQ(root->HitTest(5, 5), nullptr);
}

TEST_F(ComponentTest, HidingAWidgetRepaintsItsOldAreaOnce)
{
    // This parent is not installed in the manager, so the test deletes it itself at the end. The
    // child is not deleted separately.
    auto* parent = Make<InvalidationRecorder>("Parent", 0, 0, 640, 480);
    VComponent* child = Make<VComponent>("Child", 30, 40, 20, 10);
    parent->AddChild(child);
    parent->SyncRelativePosition(true);
    child->Show(false);
    // The second call finds the child already hidden and must not report its area again.
    child->Show(false);
    ASSERT_EQ(parent->mSeen.size(), 1u);
    EXPECT_TRUE(SameRect(parent->mSeen[0], RECT{30, 40, 50, 50}));
    child->Invalidate(); // hidden: nothing goes up
    EXPECT_EQ(parent->mSeen.size(), 1u);
    // Showing the widget again dirties its area once more, which makes the second record.
    child->Show(true);
    EXPECT_EQ(parent->mSeen.size(), 2u);
    delete parent;
}

TEST_F(ComponentTest, TheLaterOfTwoOverlappingChildrenIsDrawnOnTopAndHit)
{
    VContainer* root = Root();
    VComponent* first = Make<VComponent>("First", 0, 0, 40, 40);
    VComponent* second = Make<VComponent>("Second", 20, 20, 40, 40);
    first->SetColor(0x0000FF);  // red
    second->SetColor(0xFF0000); // blue
    root->AddChild(first);
    root->AddChild(second);
    root->SyncRelativePosition(true);
    Surface target(64, 64);
    mManager->Draw(&target);
    const std::vector<DWORD> pixels = uitest::Pixels(target);
    // The point 30,30 lies in both squares, since the first covers 0 to 39 and the second 20 to
    // 59. The point 10,10 lies in the first alone. Pixels are indexed as row * 64 + column.
    EXPECT_EQ(pixels[size_t(30 * 64 + 30)], 0x001Fu); // blue on 5/6/5
    EXPECT_EQ(pixels[size_t(10 * 64 + 10)], 0xF800u);
    EXPECT_EQ(root->HitTest(30, 30), second);
    EXPECT_EQ(root->HitTest(10, 10), first);
    // Brought to the top, the first covers the second.
    root->BringToTop(first);
    EXPECT_EQ(root->HitTest(30, 30), first);
    // The order lists child indices from bottom to top: child 1 is drawn first and child 0 last.
    // The indices themselves do not change when a child is raised.
    EXPECT_EQ(root->GetDrawOrder(), (std::vector<int>{1, 0}));
}

TEST_F(ComponentTest, ChildrenAreReadWithoutGrowingAndOnlyChildrenComeToTheTop)
{
    VContainer* root = Root();
    VComponent* a = Make<VComponent>("A", 0, 0, 1, 1);
    VComponent* b = Make<VComponent>("A", 0, 0, 1, 1);
    root->AddChild(a);
    root->AddChild(b);
    // An index outside the children, on either side, gives null and must not add an empty place,
    // which the count of 2 confirms.
    EXPECT_EQ(root->GetChild(2), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->FindChild("A"), b); // the later of two of one name
    EXPECT_EQ(root->AddChild(nullptr), -1);
    VComponent stranger;
    root->BringToTop(nullptr);
    // Neither null nor a widget that was never added may disturb the order.
    root->BringToTop(&stranger);
    EXPECT_EQ(root->GetDrawOrder(), (std::vector<int>{0, 1}));
}

TEST_F(ComponentTest, HideAndShowEventsKeepTheChildrensVisibility)
{
    VContainer* root = Root();
    auto* panel = Make<VContainer>("Panel", 0, 0, 100, 100);
    VComponent* child = Make<VComponent>("Child", 0, 0, 10, 10);
    panel->AddChild(child);
    root->AddChild(panel);
    // Hiding clears the bit on the panel alone. The child keeps its own bit but is not visible
    // while its parent is hidden, so showing the panel brings it back without a record of which
    // children had been shown.
    panel->HandleEvent(ui::Event(ui::kEventHide));
    EXPECT_FALSE(panel->TestAttributes(VComponent::kVisible));
    EXPECT_TRUE(child->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(child->IsVisible());
    panel->HandleEvent(ui::Event(ui::kEventShow));
    EXPECT_TRUE(child->IsVisible());
}

TEST_F(ComponentTest, TheDirtyRectangleIsClippedByEveryClippingContainerOnTheWay)
{
    struct Case {
        bool outerClips;
        bool innerClips;
        RECT dirty;
    };
    // The leaf starts at 100 + 50 + 30 = 180 and would end at 280. The outer container ends at 200
    // and the inner at 250, so the result is the smallest end among those that clip: 200 with
    // both, 250 with the inner alone, 280 with neither.
    const Case cases[] = {
        {true, true, RECT{180, 180, 200, 200}},
        {false, true, RECT{180, 180, 250, 250}},
        {true, false, RECT{180, 180, 200, 200}},
        {false, false, RECT{180, 180, 280, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outerClips * 10 + c.innerClips);
        auto* root = Make<VContainer>("Root", 0, 0, 640, 480);
        auto* outer = Make<VContainer>("Outer", 100, 100, 100, 100);
        auto* inner = Make<VContainer>("Inner", 50, 50, 100, 100);
        VComponent* leaf = Make<VComponent>("Leaf", 30, 30, 100, 100);
        outer->SetAttributes(VComponent::kClipChildren, c.outerClips);
        inner->SetAttributes(VComponent::kClipChildren, c.innerClips);
        inner->AddChild(leaf);
        outer->AddChild(inner);
        root->AddChild(outer);
        root->SyncRelativePosition(true);
        // The dirty rectangle is shared by all cases and must be emptied after the tree is built,
        // so that only the leaf's own call counts.
        WidgetManager::ResetDirtyRect();
        leaf->Invalidate();
        EXPECT_TRUE(SameRect(WidgetManager::DirtyRect(), c.dirty));
        delete root;
    }
}

TEST_F(ComponentTest, TabWalksTheTabTargetsAndWrapsToTheFirst)
{
    VContainer* root = Root();
    ASSERT_TRUE(root->ParsePropertyLine(".tab_changes_focus"));
    VComponent* a = Make<VComponent>("A", 0, 0, 1, 1);
    VComponent* plain = Make<VComponent>("Plain", 0, 0, 1, 1);
    VComponent* c = Make<VComponent>("C", 0, 0, 1, 1);
    a->SetAttributes(VComponent::kTabTarget, true);
    c->SetAttributes(VComponent::kTabTarget, true);
    root->AddChild(a);
    root->AddChild(plain);
    root->AddChild(c);
    // The plain widget between the two is skipped, and after the last target the walk begins
    // again.
    const VComponent* expected[] = {a, c, a};
    for (const VComponent* next : expected) {
        // Tab moved the focus to a child, so it goes back to the root before each turn. The walk
        // still advances, because the root keeps its place in the tab index and does not derive it
        // from the focus.
        mManager->SetSlot(root, WidgetManager::kSlotFocus);
        // The message is reported as not handled although the focus has moved.
        EXPECT_FALSE(mManager->HandleWindowMessage(WM_KEYDOWN, VK_TAB, 0));
        EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), next);
        EXPECT_TRUE(next->TestAttributes(VComponent::kHighlighted));
    }
    EXPECT_FALSE(c->TestAttributes(VComponent::kHighlighted));
    // Without tab targets the index stays unset and the focus stays.
    a->SetAttributes(VComponent::kTabTarget, false);
    c->SetAttributes(VComponent::kTabTarget, false);
    mManager->SetSlot(root, WidgetManager::kSlotFocus);
    mManager->HandleWindowMessage(WM_KEYDOWN, VK_TAB, 0);
    // The index is -1 here even though the earlier rounds had reached a target.
    EXPECT_EQ(root->GetTabIndex(), -1);
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), root);
}

TEST_F(ComponentTest, CharactersHandedBackToTheParentDoNotGoRoundForEver)
{
    VContainer* root = Root();
    root->SetAttributes(VComponent::kKeyTarget, true);
    auto* panel = Make<CharacterTaker>("Panel", 0, 0, 10, 10);
    auto* inner = Make<CharacterTaker>("Inner", 0, 0, 10, 10);
    // Each panel now passes events to its parent first, while the parent also offers them to its
    // children. Without a stop, one character would travel between the two endlessly.
    panel->SetEventsToParentFirst(true);
    inner->SetEventsToParentFirst(true);
    panel->AddChild(inner);
    root->AddChild(panel);
    mManager->SetSlot(root, WidgetManager::kSlotFocus);
    EXPECT_FALSE(mManager->HandleWindowMessage(WM_CHAR, 'a', 0));
    EXPECT_EQ(panel->mOffered, 2); // once from the root, once handed back by the inner panel
    EXPECT_EQ(inner->mOffered, 1);
    // Only the inner panel takes the character. Its answer has to come back through the outer
    // panel, whose own mTake is still false, to reach the caller as true.
    inner->mTake = true;
    EXPECT_TRUE(mManager->HandleWindowMessage(WM_CHAR, 'b', 0));
    // A plain widget as the focus sees characters itself; without focus nobody does.
    mManager->SetSlot(nullptr, WidgetManager::kSlotFocus);
    EXPECT_FALSE(mManager->HandleWindowMessage(WM_CHAR, 'c', 0));
}

TEST_F(ComponentTest, ADragPastTheLeftEdgeStopsAtTheEdge)
{
    VContainer* root = Root();
    VComponent* handle = Make<VComponent>("Handle", 20, 30, 10, 10);
    handle->SetAttributes(VComponent::kDraggable, true);
    root->AddChild(handle);
    root->SyncRelativePosition(true);
    // The press is 5 pixels right of and below the handle's corner, and that distance is kept
    // during the drag: a move to 15,40 puts the corner at 10,35. As with Tab, the message is
    // reported as not handled.
    EXPECT_FALSE(Send(WM_LBUTTONDOWN, 25, 35));
    ASSERT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), handle);
    EXPECT_TRUE(handle->TestAttributes(VComponent::kDragged));
    Send(WM_MOUSEMOVE, 15, 40);
    EXPECT_EQ(handle->GetX(), 10);
    EXPECT_EQ(handle->GetY(), 35);
    // Read as unsigned, that word would be 65506 and throw the handle far to the right. As -30 it
    // gives -30 - 5 = -35, which is held at 0.
    Send(WM_MOUSEMOVE, -30, 40); // the low word is 0xFFE2: a small negative x
    EXPECT_EQ(handle->GetX(), 0);
    // The release is outside the handle, yet it must still end the drag and clear both the slot
    // and the attribute.
    Send(WM_LBUTTONUP, -30, 40);
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotDragged), nullptr);
    EXPECT_FALSE(handle->TestAttributes(VComponent::kDragged));
}

} // namespace
