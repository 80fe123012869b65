// What Pellicor writes starts the game with that renderer: the chooser runs headless on its
// dialog model, then the game starts in the same folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pellicor/PellicorApp.h"
#include "pellicor/PellicorResources.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "tests/app/AppTestSupport.h"

namespace {

constexpr GUID kRoundTripCardGuid = {0x51C0A0FF, 0x00FF, 0x4D51, {0x9A, 0xF0, 1, 2, 3, 4, 5, 6}};

class PellicorRoundTrip : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        mHadConfig = config != nullptr;
        mOldConfig = mHadConfig ? config : "";
        // No key file: the settings file is the one in the working folder, where the game reads it.
        setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
        platform::ResetDisplayDevice();
        platform::AddDisplayDevice({kRoundTripCardGuid, "Card", "card", "Made-up 3-D Card"});
        platform::ClearDialogActions();
    }

    void TearDown() override
    {
        platform::ClearDialogActions();
        AppTest::TearDown();
        platform::ResetDisplayDevice();
        if (mHadConfig)
            setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    bool mHadConfig = false;
    std::string mOldConfig;
};

TEST_F(PellicorRoundTrip, TheGameStartsWithTheChosenRenderer)
{
    const struct {
        const char* name;
        int entry;
        bool software;
        int usePrimary;
        int useGuid;
        const char* driver; // the display driver the game made: "0" the primary, "1" one by its GUID
        const char* line;   // what the game's log says of it
    } cases[] = {
        {"software", 0, true, 0, 0, "0", "Display: software renderer at 640x480"},
        {"primary display", 2, false, 1, 0, "0", "Display: hardware renderer on the primary display at 640x480"},
        {"listed card", 3, false, 0, 1, "1",
         "Display: hardware renderer on display device {51C0A0FF-00FF-4D51-9AF0-010203040506} at 640x480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        platform::PostDialogAction({platform::DialogAction::Kind::kSelect, IDC_RENDERER, c.entry, ""});
        platform::PostDialogAction({platform::DialogAction::Kind::kClick, IDOK, 0, ""});
        PellicorApp chooser;
        chooser.InitInstance();
        ASSERT_EQ(chooser.GetDialogResult(), IDOK);

        platform::SetCallRecording(true);
        platform::ClearRecordedCalls();
        mLog.clear();
        StartApp(""); // full screen: a display other than the primary takes no window
        EXPECT_TRUE(Logged(c.line)) << c.line;
        platform::SetCallRecording(false);
        std::string driver;
        for (const platform::RecordedCall& call : platform::RecordedCalls())
            if (call.name == "DirectDrawCreate" && driver.empty())
                driver = call.args;
        EXPECT_EQ(driver, c.driver);
        ASSERT_NE(gGameApp.mSettings, nullptr);
        EXPECT_EQ((gGameApp.mFlags & GameApp::kFlagSoftware) != 0, c.software);
        EXPECT_EQ(gRenderer.mSoftwareRasteriser != 0, c.software);
        EXPECT_EQ(gRenderer.mUsePrimaryDisplay, c.usePrimary);
        EXPECT_EQ(gRenderer.mUseDisplayDeviceGuid, c.useGuid);
        if (c.useGuid != 0) {
            EXPECT_TRUE(gRenderer.mDisplayDeviceGuid == kRoundTripCardGuid);
        }
        EXPECT_TRUE(gRenderer.IsReady());
    }
}

} // namespace
