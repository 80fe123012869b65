// The game started as WinMain starts it, in a copy of the demo data set: it reads its screens,
// fonts, texts and pictures without an error line and shows the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Display.h"
#include "platform/Files.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VContainer.h"

namespace {

namespace fs = std::filesystem;

class GameOnDemoDataTest : public AppTest {};

TEST_F(GameOnDemoDataTest, StartsWithoutAnErrorLineAndShowsTheMainMenu)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    mLog.clear();
    platform::ClearOpenFailures();
    StartApp();
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    gGameApp.mScreenManager->SwitchTo(ScreenManager::kMainMenu);
    const VComponent* menu = gGameApp.mScreenManager->GetCurrent();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_NE(static_cast<const VContainer*>(menu)->FindChild("Title"), nullptr);
    // The message box has its ten standard texts.
    const UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    for (int i = 0; i < UIManager::kDialogTextCount; ++i)
        EXPECT_NE(std::string(ui->GetDialogText(i).GetText()), "") << i;
    // The texts the game asks with Yes and No are questions: leaving the battle or a network game,
    // loading a saved game, deleting a campaign and starting one under a name that exists.
    for (const int question : {0, 3, 4, 6, 7}) {
        const std::string text = ui->GetDialogText(question).GetText();
        EXPECT_NE(text.find('?'), std::string::npos) << question << ": " << text;
    }
    for (const std::string& line : mLog)
        if (demodatatest::IsErrorLine(line))
            ADD_FAILURE() << line;
    // Nothing the game asked for is missing but the CD player (no drive).
    for (const std::string& name : platform::OpenFailures())
        EXPECT_EQ(name, "cdaudio");
}

} // namespace
