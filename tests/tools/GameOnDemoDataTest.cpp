// The game started as WinMain starts it, in a copy of the demo data set: it reads its screens,
// fonts, texts and pictures without an error line and shows the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Display.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "tests/app/AppTestSupport.h"
#include "tools/DemoData.h"
#include "ui/VContainer.h"

namespace {

namespace fs = std::filesystem;

bool IsErrorLine(std::string line)
{
    for (char& c : line)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"error", "fail", "could not", "cannot", "refused", "not found", "missing", "invalid",
                             "no screen"})
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

class GameOnDemoDataTest : public AppTest {};

TEST_F(GameOnDemoDataTest, StartsWithoutAnErrorLineAndShowsTheMainMenu)
{
    demodata::Options options;
    options.sourceFolder = std::string(QUENDRIL_FIXTURES) + "/../../data";
    options.outFolder = mFolder.string();
    options.runPrograms = false;
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodata::Make(options, report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    mLog.clear();
    StartApp();
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    gGameApp.mScreenManager->SwitchTo(0);
    const VComponent* menu = gGameApp.mScreenManager->GetCurrent();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_NE(static_cast<const VContainer*>(menu)->FindChild("Title"), nullptr);
    for (const std::string& line : mLog) {
        // The heading dial is made with the display, before the search folders are known, and
        // reloads its pictures once they are.
        const bool dialBeforeFolders =
            line.find("LoadImageFile: cannot open [") == 0 &&
            (line.find("Dial.tga") != std::string::npos || line.find("Arrow") != std::string::npos);
        if (IsErrorLine(line) && !dialBeforeFolders)
            ADD_FAILURE() << line;
    }
}

} // namespace
