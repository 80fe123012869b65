// The credits pages: turned by Tab, by their page buttons, and left by Esc and Exit.
#include "screens/CreditsScreen.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

class CreditsTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        gGameApp.SetState(GameApp::kStateShell);
        ASSERT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/options.txt").c_str()));
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        Screens().SwitchTo(ScreenManager::kCredits);
    }
    ScreenManager& Screens() const { return *gGameApp.mScreenManager; }
    VButton* PageButton(int id, const char* name) const
    {
        return dynamic_cast<VButton*>(dynamic_cast<VContainer*>(Screens().GetScreen(id))->FindChild(name));
    }
};

TEST_F(CreditsTest, TabTurnsThePagesAroundAndEscLeaves)
{
    for (int next : {ScreenManager::kCredits1, ScreenManager::kCredits2, ScreenManager::kCredits}) {
        Post(WM_CHAR, 0, 0, 9);
        EXPECT_EQ(Screens().GetCurrentScreen(), next);
    }
    Post(WM_CHAR, 0, 0, 27);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
}

TEST_F(CreditsTest, PageButtonsTurnToTheirPageAndExitLeaves)
{
    // Each page presses its own button; the last page has none and still works.
    EXPECT_TRUE(PageButton(ScreenManager::kCredits, "CreditsBtn")->IsOn());
    EXPECT_TRUE(PageButton(ScreenManager::kCredits1, "Credits1Btn")->IsOn());
    EXPECT_EQ(PageButton(ScreenManager::kCredits2, "Credits2Btn"), nullptr);
    // The own button does nothing.
    ClickOn(PageButton(ScreenManager::kCredits, "CreditsBtn"));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kCredits);
    ClickOn(PageButton(ScreenManager::kCredits, "Credits1Btn"));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kCredits1);
    // The button that turned the page is released again.
    EXPECT_FALSE(PageButton(ScreenManager::kCredits, "Credits1Btn")->IsOn());
    ClickOn(PageButton(ScreenManager::kCredits1, "CreditsBtn"));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kCredits);
    Screens().SwitchTo(ScreenManager::kCredits2);
    ClickOn(PageButton(ScreenManager::kCredits2, "Credits1Btn"));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kCredits1);
    ClickOn(PageButton(ScreenManager::kCredits1, "ExitBtn"));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
    // The factory makes the three pages by their names.
    for (const char* name : {"Credits", "Credits1", "Credits2"}) {
        std::unique_ptr<VComponent> page(Ui().CreateWidget(name));
        EXPECT_NE(dynamic_cast<CreditsScreen*>(page.get()), nullptr) << name;
        EXPECT_EQ(page->GetClassName(), name);
    }
}

} // namespace
} // namespace screentest
