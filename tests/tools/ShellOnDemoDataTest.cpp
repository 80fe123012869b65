// The shell of the demo data set, as a player meets it: every screen description of the set holds
// every widget its screens bind; a new campaign is started by posted mouse and key input and goes
// through the briefing screens into the battle of its first mission; pictures of the main menu, a
// briefing and a battle are kept in software mode and on the 3-D device, whose battle runs at the
// options' 800x600. Every run is audited for files the game could not open.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "app/Display.h"
#include "app/PathManager.h"
#include "common/renderer/Renderer.h"
#include "core/ResourceFileList.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/ForceConfig.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/UIManager.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VStaticText.h"
#include "units/Unit.h"

namespace {

namespace fs = std::filesystem;

class ShellOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // Every line that reports a widget a screen binds and its description lacks.
    void ExpectNoUnboundWidget() const
    {
        for (const std::string& line : mLog)
            EXPECT_EQ(line.find("that is missing"), std::string::npos) << line;
    }

    // The picture on the visible surface, written to the artefacts folder; it must not be one colour.
    static void KeepPicture(const std::string& name)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        ASSERT_NE(screen, nullptr);
        std::set<DWORD> values;
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 32; ++i) {
                DWORD value = 0;
                if (platform::ReadPixel(screen, gGameApp.GetScreenWidth() * i / 32, gGameApp.GetScreenHeight() * j / 24,
                                        &value))
                    values.insert(value);
            }
        EXPECT_GT(values.size(), 2u) << name;
        fs::create_directories(QUENDRIL_ARTEFACTS);
        const std::string path = std::string(QUENDRIL_ARTEFACTS) + "/" + name + ".bmp";
        EXPECT_TRUE(SaveSurfaceToBitmap(screen, path.c_str())) << path;
        EXPECT_GT(fs::file_size(path), 54u);
    }
};

TEST_F(ShellOnDemoDataTest, EveryScreenFileHoldsEveryWidgetItsScreensBind)
{
    StartOnSet("window");
    // The shell: each screen the screen manager switches to.
    for (int id = 0; id < ScreenManager::kScreenCount; ++id)
        EXPECT_NE(gGameApp.mScreenManager->GetScreen(id), nullptr) << ScreenManager::kScreenNames[id];
    // The two battle interfaces and the loading screen, each read the way the game reads it.
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(gGameApp.mResourceList, nullptr);
    for (int file = 1; file <= 3; ++file) {
        SCOPED_TRACE(gGameApp.mResourceList->GetPath(file).GetText());
        ASSERT_TRUE(ui->LoadScreenDescription(gGameApp.mResourceList->GetPath(file).GetText()));
        EXPECT_NE(ui->GetRoot()->FindOptionalChild("LoadScreen"), nullptr);
        if (file == 3)
            continue;
        for (int i = 0; i < UIManager::kDialogCount; ++i)
            EXPECT_NE(ui->GetDialog(i), nullptr) << UIManager::kDialogNames[i];
        EXPECT_NE(ui->GetRoot()->FindOptionalChild("ControlPanel"), nullptr);
    }
    ExpectNoUnboundWidget();
    for (const std::string& line : mLog)
        if (demodatatest::IsErrorLine(line))
            ADD_FAILURE() << line;
    ExpectNothingMissing();
}

TEST_F(ShellOnDemoDataTest, ANewCampaignGoesThroughItsBriefingIntoTheBattleOfItsFirstMission)
{
    StartOnSet("window");
    StartCampaign("Demo");
    // The briefing's tabs, each showing its own screen.
    Click(On(kMissionBrief, "ForceConfigBtn"));
    EXPECT_EQ(Current(), kForceConfig);
    Click(On(kForceConfig, "ForcePlacementBtn"));
    EXPECT_EQ(Current(), kForcePlacement);
    Click(On(kForcePlacement, "MissionBriefBtn"));
    ASSERT_EQ(Current(), kMissionBrief);
    // Continue: the mission loads and the battle begins.
    Click(On(kMissionBrief, "EnterMission"));
    for (int i = 0; i < 200 && gGameApp.GetState() != GameApp::kStateGame; ++i)
        Frame();
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    EXPECT_NE(gGameApp.mControlPanel, nullptr);
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
    // The loading screen asks for its background by its cache file's name: no BMP or TGA is meant.
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("not a BMP or TGA"), std::string::npos) << line;
}

TEST_F(ShellOnDemoDataTest, AChinaCampaignIsPlayedOnTheChinaForce)
{
    StartOnSet("window");
    StartCampaign("Red", true);
    EnterBattle();
    ASSERT_NE(gGameApp.mRulesEngine, nullptr);
    EXPECT_EQ(gGameApp.mRulesEngine->GetLocalFaction(), 2);
    // The player's platoons are the China force's own vehicles, and the enemy's the US force's.
    const ObjectManager& objects = *gGameApp.mObjectManager;
    for (int force = 1; force <= 2; ++force) {
        const Force* side = gGameApp.mRulesEngine->GetForce(force);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->mFaction, force == 1 ? 2 : 1);
        ASSERT_GT(side->GetPlatoonCount(), 0);
        for (int i = 0; i < side->GetPlatoonCount(); ++i) {
            const Unit* platoon = side->GetPlatoonAt(i);
            ASSERT_NE(platoon, nullptr);
            for (const ObjectId member : platoon->mVehicles)
                if (const GameObject* vehicle = objects.FindObject(member)) {
                    const std::string name = vehicle->mTemplateName.GetText() != nullptr ? vehicle->mTemplateName.GetText() : "";
                    const bool chinese = name == "Dragon" || name == "Mule" || name == "Kite";
                    EXPECT_EQ(chinese, force == 1) << name;
                }
        }
    }
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
}

TEST_F(ShellOnDemoDataTest, PicturesOfTheMainMenuABriefingAndABattleInBothDisplayModes)
{
    // The battle runs at the size the options chose, the shell at 640x480.
    struct Mode {
        const char* commandLine;
        const char* label;
        int width, height;
    };
    for (const Mode& mode : {Mode{"window software", "software", 640, 480}, Mode{"window", "device", 800, 600}}) {
        SCOPED_TRACE(mode.label);
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(mode.width) +
                                                "\r\nScreenHeight=" + std::to_string(mode.height) + "\r\n");
        StartOnSet(mode.commandLine);
        Frame();
        KeepPicture(std::string("MainMenu-") + mode.label);
        StartCampaign(std::string("Pictures") + mode.label);
        Frame();
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 640);
        KeepPicture(std::string("Briefing-") + mode.label);
        EnterBattle();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        for (int i = 0; i < 30; ++i)
            Frame();
        EXPECT_EQ(gGameApp.mDisplay->GetWidth(), mode.width);
        EXPECT_EQ(gGameApp.mDisplay->GetHeight(), mode.height);
        EXPECT_EQ(gRenderer.mRenderWidth, mode.width);
        KeepPicture(std::string("Battle-") + mode.label);
        ExpectNothingMissing();
        ResetWorld();
    }
}

// The force configuration screen of the first mission, before its battle: platoon A's vehicles
// (made only when the battle starts) are shown by their templates: a picture on each vehicle button
// and the first one's model turning in the model view.
TEST_F(ShellOnDemoDataTest, TheForceConfigurationShowsPlatoonAsVehiclePicturesAndModel)
{
    StartOnSet("window");
    StartCampaign("Forces");
    Click(On(kMissionBrief, "ForceConfigBtn"));
    ASSERT_EQ(Current(), kForceConfig);
    Frame();
    KeepPicture("ForceConfig");
    IDirectDrawSurface* screen = platform::GetPrimarySurface();
    ASSERT_NE(screen, nullptr);
    // The screen's background is a dark blue: a pixel of a picture or of the model is not.
    const auto notBackground = [screen](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                DWORD value = 0;
                if (!platform::ReadPixel(screen, x, y, &value))
                    continue;
                const int red = int((value >> 11) & 31) * 8, blue = int(value & 31) * 8;
                count += blue <= red + 8 ? 1 : 0;
            }
        return count;
    };
    // Platoon A of the US force: three Bisons and a Lynx.
    for (int slot = 1; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        const auto* tank = dynamic_cast<const VButton*>(On(kForceConfig, ("Tank" + std::to_string(slot)).c_str()));
        ASSERT_NE(tank, nullptr);
        EXPECT_EQ(tank->IsVisible(), slot <= 4);
        if (slot > 4)
            continue;
        EXPECT_NE(tank->GetSurface(), nullptr);
        const int x = tank->GetX(), y = tank->GetY();
        EXPECT_GT(notBackground(x, y, x + tank->GetWidth(), y + tank->GetHeight()), tank->GetWidth() * tank->GetHeight() / 2)
            << "no picture";
    }
    // The model view, below the spoken text and left of the officer's name.
    EXPECT_GT(notBackground(ForceConfig::kViewX, 93, 399, ForceConfig::kViewY + ForceConfig::kViewHeight), 20)
        << "no model";
    const auto* type = dynamic_cast<const VStaticText*>(On(kForceConfig, "VehicleText"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetText().GetText() != nullptr ? type->GetText().GetText() : "", "Bison");
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
}

} // namespace
