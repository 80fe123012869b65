// The demo set's main menu on a real (virtual) display, as a player meets it there: full screen
// covers the whole display, the game's 640x480 frame scaled up to it with its aspect kept (black
// bars at the sides), and a click at a point of the display reaches the game at the frame point
// under it, in the battle too (its order lists); the window of the start word "window" keeps the
// frame's size. tests/tools/RunFullScreenWindow.cmake
// runs this suite under Xvfb at 1280x720 with QUENDRIL_ON_DISPLAY set; elsewhere it is skipped.
// Pictures of the display go to the artefacts folder under "FullScreen-".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screens/ControlPanel.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VDropDownListBox.h"

namespace {

using screenreading::Near;
using screenreading::Rgb;

// What a command printed, and whether it ended with 0.
bool RunCommand(const std::string& command, std::string* printed = nullptr)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    if (printed != nullptr)
        *printed = text;
    return pclose(pipe) == 0;
}

// A picture of the whole display, or of one window, as the X server shows it.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // target: "root" or a window id; the picture is also kept as <name>.png in the artefacts folder.
    bool Take(const std::string& target, int expectedWidth, int expectedHeight, const std::string& name)
    {
        namespace fs = std::filesystem;
        fs::create_directories(QUENDRIL_ARTEFACTS);
        const std::string raw = std::string(QUENDRIL_ARTEFACTS) + "/FullScreen-" + name + ".rgb";
        const std::string png = std::string(QUENDRIL_ARTEFACTS) + "/FullScreen-" + name + ".png";
        std::string said;
        if (!RunCommand("import -window " + target + " -depth 8 rgb:" + raw + " 2>&1", &said)) {
            ADD_FAILURE() << "import: " << said;
            return false;
        }
        std::ifstream in(raw, std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(raw);
        width = expectedWidth;
        height = expectedHeight;
        if (rgb.size() != size_t(width) * size_t(height) * 3) {
            ADD_FAILURE() << "the picture holds " << rgb.size() << " bytes, not " << width << "x" << height << "x3";
            return false;
        }
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        const bool kept = RunCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                     " -depth 8 rgb:" + raw + " " + png + " 2>&1");
        fs::remove(raw);
        return kept;
    }
    Rgb At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

class FullScreenOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void SetUp() override
    {
        ShellDriver::SetUp();
        if (std::getenv("QUENDRIL_ON_DISPLAY") == nullptr)
            GTEST_SKIP() << "runs on a display (tests/tools/RunFullScreenWindow.cmake)";
        platform::SetHeadless(false);
    }

    // The frame as the game drew it, in colours.
    static Rgb FramePixel(int x, int y)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        DDSURFACEDESC desc;
        EXPECT_EQ(screen->GetSurfaceDesc(&desc), DD_OK);
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        DWORD raw = 0;
        EXPECT_TRUE(platform::ReadPixel(screen, x + origin.x, y + origin.y, &raw));
        return screenreading::Decoder(desc.ddpfPixelFormat)(raw);
    }

    // The display shows the frame in the area (left, top, width, height) of the picture: each
    // sample of a grid is the frame's pixel under it (or, where the scaling rounds, a neighbour's).
    static void ExpectFrameShownIn(const Shot& shot, int left, int top, int width, int height)
    {
        const int frameWidth = gGameApp.GetScreenWidth(), frameHeight = gGameApp.GetScreenHeight();
        int differing = 0, samples = 0;
        std::vector<int> colours;
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 40; ++i) {
                const int fx = 1 + (frameWidth - 2) * i / 40, fy = 1 + (frameHeight - 2) * j / 30;
                const int dx = left + (2 * fx + 1) * width / (2 * frameWidth);
                const int dy = top + (2 * fy + 1) * height / (2 * frameHeight);
                const Rgb shown = shot.At(dx, dy);
                bool found = false;
                for (int v = -1; v <= 1 && !found; ++v)
                    for (int u = -1; u <= 1 && !found; ++u)
                        found = Near(shown, FramePixel(fx + u, fy + v));
                ++samples;
                differing += found ? 0 : 1;
                colours.push_back(shown.red << 16 | shown.green << 8 | shown.blue);
            }
        EXPECT_EQ(differing, 0) << "of " << samples << " samples";
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4) << "the picture is plain";
    }

    // The pointer the game sees, after the display's events of a move reached it.
    static POINT PointerInFrame()
    {
        for (int i = 0; i < 50; ++i)
            Frame();
        POINT point{-1, -1};
        EXPECT_TRUE(GetCursorPos(&point));
        EXPECT_TRUE(ScreenToClient(gGameApp.GetMainWindow(), &point));
        return point;
    }

    static std::string GameWindow()
    {
        std::string id;
        EXPECT_TRUE(RunCommand("xdotool search --name '^Quendril$' 2>/dev/null | head -n 1", &id));
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return id;
    }
};

TEST_F(FullScreenOnDemoDataTest, TheMenuCoversTheDisplayAndAClickReachesItsFramePoint)
{
    std::string size;
    ASSERT_TRUE(RunCommand("xdotool getdisplaygeometry", &size));
    int displayWidth = 0, displayHeight = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &displayWidth, &displayHeight), 2);
    // A wide display: the 4:3 frame is scaled to the display's height, bars left and right.
    ASSERT_GT(displayWidth * 3, displayHeight * 4) << size;
    const int shownWidth = displayHeight * 4 / 3;
    const int left = (displayWidth - shownWidth) / 2;

    StartOnSet("software");
    if (HasFailure())
        return;
    ASSERT_EQ(gGameApp.GetScreenWidth(), 640);
    for (int i = 0; i < 10; ++i)
        Frame();

    // The display shows the frame scaled, black beside it.
    Shot shot;
    ASSERT_TRUE(shot.Take("root", displayWidth, displayHeight, "Menu"));
    for (const int x : {0, left / 2, left - 1, left + shownWidth, displayWidth - 1})
        for (const int y : {0, displayHeight / 2, displayHeight - 1})
            EXPECT_EQ(shot.At(x, y), (Rgb{0, 0, 0})) << x << "," << y << ": not a black bar";
    ExpectFrameShownIn(shot, left, 0, shownWidth, displayHeight);

    // The pointer over the frame is at the frame point under it; over a bar, at the frame's edge.
    struct Point {
        int displayX, displayY, frameX, frameY;
    };
    for (const Point& p : {Point{left + shownWidth / 2, displayHeight / 2, 320, 240}, Point{left, 0, 0, 0},
                           Point{left + shownWidth - 1, displayHeight - 1, 639, 479}, Point{10, 100, 0, 67},
                           Point{displayWidth - 1, displayHeight / 2, 639, 240}}) {
        SCOPED_TRACE(std::to_string(p.displayX) + "," + std::to_string(p.displayY));
        ASSERT_TRUE(RunCommand("xdotool mousemove " + std::to_string(p.displayX) + " " + std::to_string(p.displayY)));
        const POINT seen = PointerInFrame();
        EXPECT_EQ(seen.x, p.frameX);
        EXPECT_EQ(seen.y, p.frameY);
    }

    // A click at the display point of the single-player button opens its screen.
    const VComponent* button = On(kMainMenu, "SinglePlayer");
    ASSERT_NE(button, nullptr);
    const int fx = button->GetX() + button->GetWidth() / 2, fy = button->GetY() + button->GetHeight() / 2;
    const int dx = left + (2 * fx + 1) * shownWidth / (2 * 640), dy = (2 * fy + 1) * displayHeight / (2 * 480);
    ASSERT_TRUE(RunCommand("xdotool mousemove " + std::to_string(dx) + " " + std::to_string(dy) + " click 1"));
    for (int i = 0; i < 100 && Current() == kMainMenu; ++i)
        Frame();
    EXPECT_EQ(Current(), kSinglePlayerSetup);
}

// Full screen in the first battle, the hand on the display: a click at the display point of an
// order list's arrow opens the list above its field, and one at the point of a row chooses the row
// for the platoon, with a look between the clicks.
TEST_F(FullScreenOnDemoDataTest, TheOrderListsChooseTheRowsClickedAtTheirDisplayPoints)
{
    std::string size;
    ASSERT_TRUE(RunCommand("xdotool getdisplaygeometry", &size));
    int displayWidth = 0, displayHeight = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &displayWidth, &displayHeight), 2);
    const int shownWidth = displayHeight * 4 / 3;
    const int left = (displayWidth - shownWidth) / 2;

    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    StartApp("software gogogo kazfile=ridge.IDX");
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 640);
    ASSERT_NE(gGameApp.mControlPanel, nullptr);
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const Unit* platoon = rules.GetForce(rules.mLocalForce)->GetPlayerUnit();
    ASSERT_NE(platoon, nullptr);

    // A press and a release at the display point over a frame point, then a look.
    auto clickAt = [&](const VComponent* widget) {
        ASSERT_NE(widget, nullptr);
        const int fx = widget->GetX() + widget->GetWidth() / 2, fy = widget->GetY() + widget->GetHeight() / 2;
        const int dx = left + (2 * fx + 1) * shownWidth / (2 * 640), dy = (2 * fy + 1) * displayHeight / (2 * 480);
        ASSERT_TRUE(RunCommand("xdotool mousemove " + std::to_string(dx) + " " + std::to_string(dy)));
        for (int i = 0; i < 40; ++i)
            Frame();
        ASSERT_TRUE(RunCommand("xdotool mousedown 1"));
        for (int i = 0; i < 6; ++i)
            Frame();
        ASSERT_TRUE(RunCommand("xdotool mouseup 1"));
        for (int i = 0; i < 40; ++i)
            Frame();
    };
    struct Choice {
        const char* list;
        int row;
        const char* text;
    };
    for (const Choice& choice : {Choice{"FormationDD", 1, "Column"}, Choice{"RoeDD", 0, "Fire at will"}}) {
        SCOPED_TRACE(choice.list);
        auto* list = dynamic_cast<VDropDownListBox*>(gGameApp.mControlPanel->FindOptionalChild(choice.list));
        ASSERT_NE(list, nullptr);
        clickAt(list->GetArrow());
        ASSERT_TRUE(list->IsOpen());
        if (choice.row == 1) {
            Shot shot;
            ASSERT_TRUE(shot.Take("root", displayWidth, displayHeight, "OrderList"));
        }
        const auto* row = dynamic_cast<const VButton*>(list->GetBox()->GetChild(choice.row));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::string(row->GetText().GetText()), choice.text);
        clickAt(row);
        EXPECT_FALSE(list->IsOpen());
        EXPECT_EQ(std::string(list->GetTextArea()->GetText().GetText()), choice.text);
    }
    EXPECT_EQ(platoon->mFormation, 2);
    EXPECT_EQ(platoon->mRulesOfEngagement, 1);
}

// The window of the start word "window" has the frame's size and nothing to size it by: a window
// manager reads its smallest and largest size as the same.
TEST_F(FullScreenOnDemoDataTest, TheWindowKeepsTheFrameSizeAndShowsTheFrameAsDrawn)
{
    StartOnSet("window software");
    if (HasFailure())
        return;
    for (int i = 0; i < 10; ++i)
        Frame();
    const std::string window = GameWindow();
    ASSERT_FALSE(window.empty());
    std::string hints;
    ASSERT_TRUE(RunCommand("xprop -id " + window + " WM_NORMAL_HINTS", &hints));
    EXPECT_NE(hints.find("minimum size: 640 by 480"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 640 by 480"), std::string::npos) << hints;
    Shot shot;
    ASSERT_TRUE(shot.Take(window, 640, 480, "Window"));
    ExpectFrameShownIn(shot, 0, 0, 640, 480);

    ASSERT_TRUE(RunCommand("xdotool mousemove --window " + window + " 320 240"));
    const POINT seen = PointerInFrame();
    EXPECT_EQ(seen.x, 320);
    EXPECT_EQ(seen.y, 240);
}

} // namespace
