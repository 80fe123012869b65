// The game's side of the toolkit: screens hear messages and ticks last child first; the UI manager's factory.
#include <memory>
#include <string>
#include <vector>

#include "screens/UIManager.h"
#include "objects/MessageArg.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using uitest::Make;

// Notes its name in a shared list for every message and tick.
struct OrderedScreen : ProcessContainer {
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override
    {
        mOrder->push_back(std::string("message ") + GetName().GetText());
        ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
    }
    void Tick(float dt) override
    {
        mOrder->push_back(std::string("tick ") + GetName().GetText());
        ProcessContainer::Tick(dt);
    }
    std::vector<std::string>* mOrder = nullptr;
};

class ScreenTest : public uitest::UiTest {};

TEST_F(ScreenTest, MessagesAndTicksReachTheScreenChildrenLastFirst)
{
    std::vector<std::string> order;
    auto screen = [&order](const char* name) {
        auto* made = Make<OrderedScreen>(name, 0, 0, 1, 1);
        made->mOrder = &order;
        return made;
    };
    OrderedScreen* root = screen("Root");
    root->AddChild(screen("A"));
    root->AddChild(screen("B"));
    // A plain container hides its screens from the game.
    auto* plain = Make<VContainer>("Plain", 0, 0, 1, 1);
    plain->AddChild(screen("Hidden"));
    root->AddChild(plain);
    root->AddChild(Make<VComponent>("Leaf", 0, 0, 1, 1));
    mManager->InstallRoot(root);
    EXPECT_EQ(ProcessContainer::Of(root), root);
    EXPECT_EQ(ProcessContainer::Of(plain), nullptr);
    EXPECT_EQ(ProcessContainer::Of(nullptr), nullptr);

    // Any message: the screens only pass it on, in their order.
    root->OnGameMessage(0, MessageArg(), 9, MessageArg(), MessageArg());
    root->Tick(0.5f);
    const std::vector<std::string> expected = {"message Root", "message B", "message A",
                                               "tick Root",    "tick B",    "tick A"};
    EXPECT_EQ(order, expected);
}

TEST_F(ScreenTest, TheUIManagerMakesTheToolkitsClassesAndThenItsOwn)
{
    mManager.reset();
    UIManager ui;
    ASSERT_TRUE(ui.Init());
    struct Case {
        const char* name;
        const char* made; // class name, null for nothing
        int kind;
    };
    const Case cases[] = {
        {"ProcessContainer", "ProcessContainer", 2},
        {"VContainer", "VContainer", 1},
        {"VComponent", "VComponent", 0},
        {"VStaticText", "VStaticText", 0},
        {"processcontainer", nullptr, 0},
        {"ForceStructureControl", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VComponent> widget(ui.CreateWidget(c.name));
        ASSERT_EQ(widget != nullptr, c.made != nullptr);
        if (widget != nullptr) {
            EXPECT_EQ(widget->GetClassName(), c.made);
            EXPECT_EQ(widget->GetKind(), c.kind);
        }
    }
    EXPECT_EQ(ui.CreateWidget(nullptr), nullptr);

    // Dialogs are found by name after each load; the root dialog is shown and hidden.
    EXPECT_FALSE(ui.IsDialogOpen());
    uitest::InstallRecordingRoot(ui, {"Objectives", "RootDialog"});
    ASSERT_NE(ui.GetDialog(0), nullptr);
    EXPECT_EQ(ui.GetDialog(0)->GetName(), "RootDialog");
    EXPECT_EQ(ui.GetDialog(1), nullptr);
    EXPECT_EQ(ui.GetDialog(2)->GetName(), "Objectives");
    EXPECT_EQ(ui.GetDialog(6), nullptr);
    ui.ShowStandardMessage(true, 3, 1);
    EXPECT_TRUE(ui.IsDialogOpen());
    ui.ShowMessage(false, "gone", 1);
    EXPECT_FALSE(ui.IsDialogOpen());
    // While the game holds the mouse, the widgets see no mouse message.
    ui.SetMouseCaptured(true);
    EXPECT_FALSE(ui.HandleWindowMessage(WM_LBUTTONDOWN, 0, MakeLParam(1, 1)));
}

} // namespace
