// What the interface draws on the demo set, pinned by checksum: the shell's screens and the battle's
// control panel. Sharing fonts and keeping drawn captions must leave every pixel as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/Display.h"
#include "platform/DirectDraw.h"
#include "screens/ControlPanel.h"
#include "tests/tools/ShellDriver.h"

namespace {

class InterfacePixelsOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // FNV-1a over the pixel values of a rectangle of the visible surface.
    static uint64_t Checksum(int left, int top, int right, int bottom)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        EXPECT_NE(screen, nullptr);
        uint64_t hash = 14695981039346656037ull;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                DWORD value = 0;
                EXPECT_TRUE(platform::ReadPixel(screen, x, y, &value)) << x << "," << y;
                for (int shift = 0; shift < 32; shift += 8)
                    hash = (hash ^ ((value >> shift) & 255)) * 1099511628211ull;
            }
        return hash;
    }
    static uint64_t WholeScreen() { return Checksum(0, 0, gGameApp.GetScreenWidth(), gGameApp.GetScreenHeight()); }

    struct Pinned {
        const char* what;
        uint64_t checksum;
    };
    void Expect(const Pinned& pinned, uint64_t checksum)
    {
        EXPECT_EQ(checksum, pinned.checksum) << pinned.what << " is drawn otherwise: 0x" << std::hex << checksum;
    }
};

// The main menu, the credits, the new-campaign panel with a name typed, the briefing, and the
// battle's control panel (its right border and bottom panel, not the 3-D view) in software mode,
// before and after its view toggle changes caption.
TEST_F(InterfacePixelsOnDemoDataTest, TheShellScreensAndTheControlPanelDrawAsTheyDid)
{
    const Pinned kMenuPixels{"the main menu", 0x5a1688c097e69415ull};
    const Pinned kCreditsPixels{"the credits", 0xfa06c56adea2e4fbull};
    // Taken anew, looked at, when the campaign and mission lists got their captions, and their
    // sliders.
    const Pinned kNewCampaign{"the new campaign panel", 0x27ffb8046c391385ull};
    // Taken anew, looked at, when the software mode stopped blending, when the briefing said where the
    // enemy stands, when it said that the scouts in plain view shoot only when shot at, when it said
    // to dig in and fight the tanks that come after three minutes from the start, and when it said
    // that the tanks dig in.
    const Pinned kBriefing{"the briefing", 0xbac5f1c29fb3ec80ull};
    // Taken anew, looked at, when the vehicles got lower detail levels and painted materials and the
    // follow view its own pitch, and when the first mission's platoons came to start on return fire
    // and the enemy's scouts in plain view: the panel's fire orders show "Return fire", the small map
    // the scouts nearer; and when the scouts' beat came between the player's platoons, the
    // helicopters in a column between those: the small map shows them so.
    const Pinned kPanel{"the control panel", 0x4414c5cc9abc10eaull};
    const Pinned kPanelLater{"the control panel 60 frames on", 0x4414c5cc9abc10eaull};
    const Pinned kStrategic{"the control panel in the strategic view", 0x2893f8a663114142ull};

    demodatatest::StartAlike();
    StartOnSet("window software");
    Frame();
    Expect(kMenuPixels, WholeScreen());
    Click(On(kMainMenu, "Credits"));
    ASSERT_EQ(Current(), kCredits);
    Frame();
    Expect(kCreditsPixels, WholeScreen());
    Click(On(kCredits, "ExitBtn"));
    ASSERT_EQ(Current(), kMainMenu);
    OpenNewCampaign();
    Type("Pixels");
    Frame();
    Expect(kNewCampaign, WholeScreen());
    KeepPicture("Interface-new-campaign");
    Click(On(kSinglePlayerSetup, "Ok"));
    ASSERT_EQ(Current(), kMissionBrief);
    Frame();
    Expect(kBriefing, WholeScreen());
    KeepPicture("Interface-briefing");

    EnterBattle();
    const ControlPanel* panel = gGameApp.mControlPanel;
    ASSERT_NE(panel, nullptr);
    const int width = gGameApp.mDisplay->GetWidth();
    const int height = gGameApp.mDisplay->GetHeight();
    const int right = panel->GetRightBorderWidth();
    const int bottom = panel->GetBottomPanelHeight();
    ASSERT_GT(right, 0);
    ASSERT_GT(bottom, 0);
    auto panels = [&] {
        return Checksum(width - right, 0, width, height) ^ (Checksum(0, height - bottom, width - right, height) * 31);
    };
    Frame();
    Expect(kPanel, panels());
    KeepPicture("Interface-panel");
    for (int i = 0; i < 60; ++i)
        Frame();
    Expect(kPanelLater, panels());
    // The view toggle swaps its captions: the panel shows the other one, then the first again.
    ASSERT_NE(panel->GetStratButton(), nullptr);
    Click(panel->GetStratButton());
    Frame();
    Expect(kStrategic, panels());
    KeepPicture("Interface-strategic");
    Click(panel->GetStratButton());
    Frame();
    Expect(kPanelLater, panels());
}

} // namespace
