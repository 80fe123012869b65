// The demo set on a real (virtual) display, as a player meets it there: full screen covers the
// whole display, the game's frame (640x480, or the options' 800x600) scaled to fit it with its
// aspect kept (black bars beside it, or above and below it), and the hand on the display reaches
// the game at the frame point under it: the pointer the game draws is there, and a press lands
// there, on every control of the battle's panel and strip, in the menus before and after a battle
// and when the game moves the pointer itself; the window of the start word "window" keeps the
// frame's size and takes the hand the same way. tests/tools/RunFullScreenWindow.cmake runs this
// suite under Xvfb on displays of several sizes and shapes with QUENDRIL_ON_DISPLAY set; elsewhere
// it is skipped. Pictures of the display go to the artefacts folder under "FullScreen-".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "screens/InGameButtons.h"
#include "screens/MapPanel.h"
#include "screens/PlatoonPanel.h"
#include "screens/PlatoonSelectors.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"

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

// Where the frame shows on the display, in the display's pixels.
struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
    int frameWidth = 640, frameHeight = 480;

    // The display point that shows a frame point: the middle of its scaled pixel.
    POINT DisplayPoint(int x, int y) const
    {
        return POINT{LONG(left + (2 * x + 1) * width / (2 * frameWidth)),
                     LONG(top + (2 * y + 1) * height / (2 * frameHeight))};
    }
    // The frame point shown at a display point; beside the frame (on a bar), the nearest edge's.
    POINT FramePoint(POINT display) const
    {
        return POINT{
            std::clamp(LONG((2 * (display.x - left) + 1) * frameWidth / (2 * width)), LONG(0), LONG(frameWidth - 1)),
            std::clamp(LONG((2 * (display.y - top) + 1) * frameHeight / (2 * height)), LONG(0), LONG(frameHeight - 1))};
    }
    // On a display smaller than the frame a display pixel spans more than one frame pixel: the
    // frame point under it may lie one beside the one aimed at.
    int Slack() const { return width < frameWidth ? 1 : 0; }
};

struct FrameSize {
    int width, height;
};
// The sizes the options screen offers.
constexpr FrameSize kOptionSizes[] = {{640, 480}, {800, 600}};

class FullScreenOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void SetUp() override
    {
        ShellDriver::SetUp();
        if (std::getenv("QUENDRIL_ON_DISPLAY") == nullptr)
            GTEST_SKIP() << "runs on a display (tests/tools/RunFullScreenWindow.cmake)";
        platform::SetHeadless(false);
        ASSERT_TRUE(DisplaySize(mDisplayWidth, mDisplayHeight));
    }

    static bool DisplaySize(int& width, int& height)
    {
        std::string size;
        return RunCommand("xdotool getdisplaygeometry", &size) &&
               std::sscanf(size.c_str(), "%d %d", &width, &height) == 2 && width > 0 && height > 0;
    }

    // Full screen, the frame scaled to fit the display with its aspect kept, centred.
    Placement FullScreen(int frameWidth, int frameHeight) const
    {
        Placement place;
        place.frameWidth = frameWidth;
        place.frameHeight = frameHeight;
        if (mDisplayWidth * frameHeight > mDisplayHeight * frameWidth) {
            place.height = mDisplayHeight;
            place.width = mDisplayHeight * frameWidth / frameHeight;
        } else {
            place.width = mDisplayWidth;
            place.height = mDisplayWidth * frameHeight / frameWidth;
        }
        place.left = (mDisplayWidth - place.width) / 2;
        place.top = (mDisplayHeight - place.height) / 2;
        return place;
    }

    std::string Name(const std::string& what) const
    {
        return what + "-" + std::to_string(gGameApp.mDisplay->GetWidth()) + "-on-" + std::to_string(mDisplayWidth) +
               "x" + std::to_string(mDisplayHeight);
    }

    // The settings file asks for this size, as the options screen writes it.
    void AskForSize(const FrameSize& size)
    {
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(size.width) +
                                                "\r\nScreenHeight=" + std::to_string(size.height) + "\r\n");
    }

    // The first battle started from the command line, the settings asking for that size.
    void EnterRidge(const FrameSize& size, const char* words = "software")
    {
        ResetWorld();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        AskForSize(size);
        mLog.clear();
        demodatatest::StartAlike();
        StartApp((std::string(words) + " gogogo kazfile=ridge.IDX").c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), size.width);
        ASSERT_EQ(gGameApp.mDisplay->GetHeight(), size.height);
        ASSERT_NE(gGameApp.mControlPanel, nullptr);
        Steps(10);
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

    // The display shows the frame where the placement says: each sample of a grid is the frame's
    // pixel under it (or, where the scaling rounds, a neighbour's), and the display is black
    // round it.
    void ExpectFrameShown(const Shot& shot, const Placement& place) const
    {
        const int frameWidth = gGameApp.mDisplay->GetWidth(), frameHeight = gGameApp.mDisplay->GetHeight();
        int differing = 0, samples = 0;
        std::vector<int> colours;
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 40; ++i) {
                const int fx = 1 + (frameWidth - 2) * i / 40, fy = 1 + (frameHeight - 2) * j / 30;
                const POINT at = place.DisplayPoint(fx, fy);
                const Rgb shown = shot.At(at.x, at.y);
                bool found = false;
                for (int v = -1; v <= 1 && !found; ++v)
                    for (int u = -1; u <= 1 && !found; ++u)
                        found = Near(shown, FramePixel(std::clamp(fx + u, 0, frameWidth - 1),
                                                       std::clamp(fy + v, 0, frameHeight - 1)));
                ++samples;
                differing += found ? 0 : 1;
                colours.push_back(shown.red << 16 | shown.green << 8 | shown.blue);
            }
        EXPECT_EQ(differing, 0) << "of " << samples << " samples";
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4) << "the picture is plain";
        // The bars: the picture's pixels beside the shown frame.
        const int right = place.left + place.width, bottom = place.top + place.height;
        for (const int y : {0, shot.height / 2, shot.height - 1}) {
            if (place.left > 0)
                EXPECT_EQ(shot.At(place.left - 1, y), (Rgb{0, 0, 0})) << "left bar at " << y;
            if (right < shot.width)
                EXPECT_EQ(shot.At(right, y), (Rgb{0, 0, 0})) << "right bar at " << y;
        }
        for (const int x : {0, shot.width / 2, shot.width - 1}) {
            if (place.top > 0)
                EXPECT_EQ(shot.At(x, place.top - 1), (Rgb{0, 0, 0})) << "top bar at " << x;
            if (bottom < shot.height)
                EXPECT_EQ(shot.At(x, bottom), (Rgb{0, 0, 0})) << "bottom bar at " << x;
        }
    }

    // One frame as WinMain runs it, keeping the mouse messages the window is given; one not drawn
    // while the hand waits (the display keeps the last one drawn).
    static void Step(bool drawn = true)
    {
        platform::AdvanceClock(20);
        if (drawn) {
            gGameApp.Tick();
        } else {
            gGameApp.mMinimized = 1;
            gGameApp.Tick();
            gGameApp.mMinimized = 0;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message >= WM_MOUSEMOVE && message.message <= WM_MBUTTONDBLCLK) {
                const POINT at{int16_t(LowWord(uintptr_t(message.lParam))),
                               int16_t(HighWord(uintptr_t(message.lParam)))};
                // The widget under the press when the press comes, before it changes the screen.
                const UIManager* ui = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr;
                const VComponent* hit = message.message == WM_LBUTTONDOWN && ui != nullptr && ui->GetRoot() != nullptr
                                            ? ui->GetRoot()->HitTest(at.x, at.y)
                                            : nullptr;
                sMouse.push_back({message.message, at, hit});
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
    // Frames not drawn but the last.
    static void Waits(int count)
    {
        for (int i = 1; i < count; ++i)
            Step(false);
        Step();
    }
    // Frames until the window was given a mouse message of that kind (the display's events of the
    // hand reach the game a little later than the hand moves); its point.
    static bool StepsUntil(UINT message, POINT* at = nullptr, const VComponent** hit = nullptr)
    {
        for (int i = 0; i < 100; ++i) {
            for (const auto& seen : sMouse)
                if (seen.message == message) {
                    if (at != nullptr)
                        *at = seen.at;
                    if (hit != nullptr)
                        *hit = seen.hit;
                    return true;
                }
            Step(false);
        }
        return false;
    }

    // The pointer the game has: where it draws it and what its presses carry.
    static POINT GamePointer()
    {
        POINT point{-1, -1};
        EXPECT_TRUE(GetCursorPos(&point));
        EXPECT_TRUE(ScreenToClient(gGameApp.GetMainWindow(), &point));
        return point;
    }

    // Where the display's pointer is.
    static POINT DisplayPointer()
    {
        std::string said;
        POINT at{-1, -1};
        int x = -1, y = -1;
        EXPECT_TRUE(RunCommand("xdotool getmouselocation", &said));
        EXPECT_EQ(std::sscanf(said.c_str(), "x:%d y:%d", &x, &y), 2) << said;
        at.x = x;
        at.y = y;
        return at;
    }

    // A switch of the frame's size leaves the display's pointer where it was: the game's pointer is
    // at the frame point shown there now (one beside it where the scaling rounds).
    static void ExpectThePointerWhereTheDisplaysIs(const Placement& place)
    {
        const POINT shown = place.FramePoint(DisplayPointer());
        const int x = shown.x, y = shown.y;
        const POINT game = GamePointer();
        EXPECT_LE(std::abs(game.x - x), 1)
            << "the game's pointer is at " << game.x << "," << game.y << ", not " << x << "," << y;
        EXPECT_LE(std::abs(game.y - y), 1)
            << "the game's pointer is at " << game.x << "," << game.y << ", not " << x << "," << y;
    }

    // The hand moves the display's pointer there, and the game sees it move.
    POINT MoveTo(POINT display)
    {
        mHandAt = display;
        sMouse.clear();
        EXPECT_TRUE(RunCommand("xdotool mousemove " + std::to_string(display.x) + " " + std::to_string(display.y)));
        // Not moved when it was there already.
        StepsUntil(WM_MOUSEMOVE);
        Waits(2);
        return GamePointer();
    }

    // The left button pressed where the pointer is, held a moment and let go, as the display gives
    // them: the points the game's press and release carry, and the widget under the press. A
    // second press on the spot of the last one (within the system's double-click box) waits as a
    // player's look does, or the display would report a double click.
    void Press(POINT& down, POINT& up, const VComponent** hit = nullptr,
               const std::function<void()>& whileHeld = nullptr)
    {
        const POINT at = mHandAt;
        if (std::abs(at.x - mLastPress.x) <= 2 && std::abs(at.y - mLastPress.y) <= 2) {
            const auto since = std::chrono::steady_clock::now() - mLastPressTime;
            if (since < std::chrono::milliseconds(700))
                std::this_thread::sleep_for(std::chrono::milliseconds(700) - since);
        }
        sMouse.clear();
        ASSERT_TRUE(RunCommand("xdotool mousedown 1"));
        mLastPress = at;
        mLastPressTime = std::chrono::steady_clock::now();
        ASSERT_TRUE(StepsUntil(WM_LBUTTONDOWN, &down, hit)) << "no press reached the game";
        Waits(kHoldFrames);
        if (whileHeld)
            whileHeld();
        ASSERT_TRUE(RunCommand("xdotool mouseup 1"));
        ASSERT_TRUE(StepsUntil(WM_LBUTTONUP, &up)) << "no release reached the game";
        Waits(3);
    }

    // The hand brought to the middle of a widget as the frame shows it, a look of that many frames,
    // and a press there: the game draws its pointer there, its press and release carry that point,
    // and the widget under that point is the one aimed at. `whileHeld` looks while the button is
    // down.
    void PressOn(const VComponent* widget, const Placement& place, const std::function<void()>& whileHeld = nullptr,
                 int look = 0)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->IsVisible()) << widget->GetName().GetText();
        PressAt(widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2, place, widget,
                whileHeld, look);
    }
    void PressAt(int x, int y, const Placement& place, const VComponent* widget,
                 const std::function<void()>& whileHeld = nullptr, int look = 0)
    {
        SCOPED_TRACE((widget != nullptr ? std::string(widget->GetName().GetText()) : std::string("point")) + " at " +
                     std::to_string(x) + "," + std::to_string(y));
        const int slack = place.Slack();
        const POINT pointer = MoveTo(place.DisplayPoint(x, y));
        if (look > 0)
            Waits(look);
        EXPECT_LE(std::abs(pointer.x - x), slack) << "the pointer is drawn at " << pointer.x << "," << pointer.y;
        EXPECT_LE(std::abs(pointer.y - y), slack) << "the pointer is drawn at " << pointer.x << "," << pointer.y;
        POINT down{-1, -1}, up{-1, -1};
        const VComponent* hit = nullptr;
        ASSERT_NO_FATAL_FAILURE(Press(down, up, &hit, whileHeld));
        EXPECT_LE(std::abs(down.x - x), slack) << "pressed at " << down.x << "," << down.y;
        EXPECT_LE(std::abs(down.y - y), slack) << "pressed at " << down.x << "," << down.y;
        EXPECT_EQ(up.x, down.x);
        EXPECT_EQ(up.y, down.y);
        if (widget != nullptr)
            EXPECT_TRUE(Reaches(hit, widget))
                << "the press landed on " << (hit != nullptr ? hit->GetName().GetText() : "nothing");
    }

    // Whether a press on the widget under it reaches the widget: it is the widget, or the list
    // whose part the widget is (a list takes its parts' presses).
    static bool Reaches(const VComponent* hit, const VComponent* widget)
    {
        for (const VComponent* at = widget; at != nullptr; at = at->GetParent())
            if (at == hit)
                return at == widget || dynamic_cast<const VDropDownListBox*>(at) != nullptr;
        return false;
    }

    static ControlPanel& Panel() { return *gGameApp.mControlPanel; }
    static VComponent* InPanel(const char* name) { return screens::FindOptionalNamed(&Panel(), name); }
    static Unit* Player()
    {
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        return rules.GetForce(rules.mLocalForce)->GetPlayerUnit();
    }

    // Every shown widget of the panel and the platoon strip that takes a press: the buttons and
    // the minimap (the health bars pass the mouse by).
    static void CollectControls(const VContainer* container, std::vector<const VComponent*>& controls)
    {
        for (int i = 0; i < container->GetChildCount(); ++i) {
            const VComponent* child = container->GetChild(i);
            if (child == nullptr || !child->IsVisible())
                continue;
            if (dynamic_cast<const MapPanel*>(child) != nullptr ||
                (dynamic_cast<const VButton*>(child) != nullptr && dynamic_cast<const HealthBtn*>(child) == nullptr))
                controls.push_back(child);
            else if (const auto* inner = dynamic_cast<const VContainer*>(child))
                CollectControls(inner, controls);
        }
    }

    // The widgets in an order a hand reaching for each in turn takes: each press well away from the
    // one before, as far as the widgets allow.
    static std::vector<const VComponent*> ApartInTurn(std::vector<const VComponent*> widgets)
    {
        std::vector<const VComponent*> ordered;
        POINT last{-1000, -1000};
        while (!widgets.empty()) {
            auto next = std::find_if(widgets.begin(), widgets.end(), [&](const VComponent* w) {
                return std::abs(w->GetX() + w->GetWidth() / 2 - last.x) > 48 ||
                       std::abs(w->GetY() + w->GetHeight() / 2 - last.y) > 48;
            });
            if (next == widgets.end())
                next = widgets.begin();
            last = POINT{(*next)->GetX() + (*next)->GetWidth() / 2, (*next)->GetY() + (*next)->GetHeight() / 2};
            ordered.push_back(*next);
            widgets.erase(next);
        }
        return ordered;
    }

    // A press on the heading dial's middle: the game takes the pointer to the middle of the frame
    // for the drag, where the display's pointer goes too, at the display point that shows it, and
    // leaves it there when the button is let go.
    void ExpectTheDialDragMovesThePointerOnTheDisplay(const Placement& place)
    {
        const HeadingDial* dial = gGameApp.mDisplay->GetHeadingDial();
        ASSERT_NE(dial, nullptr);
        ASSERT_NE(Player(), nullptr);
        const int x = int(dial->mCentreX), y = int(dial->mCentreY);
        const int middleX = gGameApp.mDisplay->GetSettingsWidth() / 2;
        const int middleY = gGameApp.mDisplay->GetSettingsHeight() / 2;
        const int slack = place.Slack();
        MoveTo(place.DisplayPoint(x, y));
        POINT down{}, up{};
        ASSERT_NO_FATAL_FAILURE(Press(down, up, nullptr, [&] {
            EXPECT_TRUE(dial->mActive) << "no drag of the dial";
            Steps(4);
            const POINT shown = place.DisplayPoint(middleX, middleY);
            const POINT display = DisplayPointer();
            EXPECT_LE(std::abs(display.x - shown.x), 1)
                << "the display's pointer is at " << display.x << "," << display.y;
            EXPECT_LE(std::abs(display.y - shown.y), 1)
                << "the display's pointer is at " << display.x << "," << display.y;
            const POINT game = GamePointer();
            EXPECT_LE(std::abs(game.x - middleX), slack) << "the game's pointer is at " << game.x << "," << game.y;
            EXPECT_LE(std::abs(game.y - middleY), slack) << "the game's pointer is at " << game.x << "," << game.y;
        }));
        EXPECT_FALSE(dial->mActive);
        Steps(4);
        const POINT after = DisplayPointer();
        const POINT shown = place.DisplayPoint(middleX, middleY);
        EXPECT_LE(std::abs(after.x - shown.x), 1) << "let go at " << after.x << "," << after.y;
        EXPECT_LE(std::abs(after.y - shown.y), 1) << "let go at " << after.x << "," << after.y;
    }

    // Each control of the panel and the strip pressed through the display, and each does its
    // part: the minimap and the selectors choose their platoons, the strip's buttons show held,
    // the lists open, close and choose, the view and the minimap switch and switch back, the banks
    // page and page back; the action buttons last (they set the hand's orders).
    void PressEveryControl(const Placement& place)
    {
        std::vector<const VComponent*> controls;
        CollectControls(&Panel(), controls);
        std::set<const VComponent*> pressed;
        auto press = [&](const char* name, const std::function<void()>& whileHeld = nullptr) {
            const VComponent* widget = InPanel(name);
            ASSERT_NE(widget, nullptr) << name;
            ASSERT_NO_FATAL_FAILURE(PressOn(widget, place, whileHeld));
            pressed.insert(widget);
        };
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        const Force& force = *rules.GetForce(rules.mLocalForce);

        // The minimap: a press on the helicopters' mark chooses them.
        auto* map = dynamic_cast<MapPanel*>(InPanel("MapPanel"));
        ASSERT_NE(map, nullptr);
        const Unit* helicopters = gGameApp.mBattle.mObjectManager->FindUnit(force.GetUnitAt(2));
        ASSERT_NE(helicopters, nullptr);
        int mapX = 0, mapY = 0;
        ASSERT_TRUE(map->WorldToPanel(helicopters->GetPosition(), mapX, mapY));
        ASSERT_NO_FATAL_FAILURE(PressAt(mapX, mapY, place, map));
        pressed.insert(map);
        EXPECT_EQ(Player(), helicopters) << "the minimap's press chose no platoon";

        // The selectors, each choosing its platoon where the force has one.
        std::vector<const VComponent*> selectors;
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
            selectors.push_back(InPanel(name));
        for (const VComponent* widget : ApartInTurn(selectors)) {
            const auto* selector = dynamic_cast<const PlatoonSelectorBtn*>(widget);
            ASSERT_NE(selector, nullptr);
            const Unit* before = Player();
            const Unit* own = selector->GetPlatoon();
            ASSERT_NO_FATAL_FAILURE(PressOn(selector, place));
            pressed.insert(selector);
            // A place without a platoon, or with one whose vehicles are all lost, chooses none.
            EXPECT_EQ(Player(), own != nullptr && own->CountLiveVehicles() > 0 ? own : before)
                << selector->GetName().GetText();
        }
        press("A");

        // The strip's buttons show pressed while the button is held.
        std::vector<const VComponent*> strip;
        CollectControls(gGameApp.mControlPanel->GetPlatoonPanel(), strip);
        EXPECT_FALSE(strip.empty());
        for (const VComponent* widget : ApartInTurn(strip)) {
            const auto* button = dynamic_cast<const VButton*>(widget);
            ASSERT_NE(button, nullptr);
            const bool enabled = button->GetState() != VButton::kStateDisabled;
            ASSERT_NO_FATAL_FAILURE(PressOn(button, place, [&] {
                if (enabled)
                    EXPECT_EQ(button->GetState(), VButton::kStatePressed) << button->GetName().GetText();
            }));
            pressed.insert(button);
        }

        // The lists: the field opens one, the arrow closes it and opens it again, a row chooses.
        const Unit* platoon = Player();
        for (const char* name : {"RoeDD", "FormationDD"}) {
            SCOPED_TRACE(name);
            auto* list = dynamic_cast<VDropDownListBox*>(InPanel(name));
            ASSERT_NE(list, nullptr);
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetTextArea(), place));
            EXPECT_TRUE(list->IsOpen());
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place));
            EXPECT_FALSE(list->IsOpen());
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetTextArea(), place));
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place));
            EXPECT_FALSE(list->IsOpen());
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place));
            ASSERT_TRUE(list->IsOpen());
            const int value = name == std::string("RoeDD") ? platoon->mRulesOfEngagement : platoon->mFormation;
            const int row = value % list->GetBox()->GetButtonCount(); // the row after the platoon's own
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetBox()->GetChild(row), place));
            EXPECT_FALSE(list->IsOpen());
            EXPECT_EQ(name == std::string("RoeDD") ? platoon->mRulesOfEngagement : platoon->mFormation, row + 1);
            pressed.insert(list->GetTextArea());
            pressed.insert(list->GetArrow());
        }

        // The view and the minimap switched and back.
        press("Strat");
        EXPECT_EQ(gGameApp.mViewMode, 1);
        press("DisplayMap");
        EXPECT_FALSE(map->IsVisible());
        press("Strat");
        EXPECT_EQ(gGameApp.mViewMode, 0);
        press("DisplayMap");
        EXPECT_TRUE(map->IsVisible());

        // The other bank of selectors and back.
        press("NextPlatoon");
        EXPECT_TRUE(InPanel("IThroughP")->IsVisible());
        EXPECT_TRUE(InPanel("PrevPlatoon")->IsVisible());
        std::vector<const VComponent*> others;
        for (const char* name : {"I", "J", "K", "L", "M", "N", "O", "P"})
            others.push_back(InPanel(name));
        for (const VComponent* widget : ApartInTurn(others))
            ASSERT_NO_FATAL_FAILURE(PressOn(widget, place));
        press("PrevPlatoon");
        EXPECT_TRUE(InPanel("AThroughH")->IsVisible());
        EXPECT_TRUE(InPanel("NextPlatoon")->IsVisible());

        ASSERT_NO_FATAL_FAILURE(ExpectTheDialDragMovesThePointerOnTheDisplay(place));

        // The action buttons.
        std::vector<const VComponent*> actions;
        CollectControls(dynamic_cast<const VContainer*>(InPanel("PlatoonActions")), actions);
        for (const VComponent* widget : ApartInTurn(actions)) {
            ASSERT_NO_FATAL_FAILURE(PressOn(widget, place));
            pressed.insert(widget);
        }

        for (const VComponent* control : controls)
            EXPECT_EQ(pressed.count(control), 1u) << control->GetName().GetText() << " was not pressed";
    }

    // The panel's far edge and the strip, pressed through the display: a platoon's letter chooses
    // it, a vehicle of the strip shows held while the button is, the minimap's switch hides it.
    void PressTheLettersTheStripAndTheMinimapSwitch(const Placement& place)
    {
        const auto* selector = dynamic_cast<const PlatoonSelectorBtn*>(InPanel("B"));
        ASSERT_NE(selector, nullptr);
        ASSERT_NO_FATAL_FAILURE(PressOn(selector, place));
        EXPECT_EQ(Player(), selector->GetPlatoon());
        const VComponent* vehicle = InPanel("Tank1");
        ASSERT_NO_FATAL_FAILURE(PressOn(vehicle, place, [&] {
            EXPECT_EQ(dynamic_cast<const VButton*>(vehicle)->GetState(), VButton::kStatePressed);
        }));
        ASSERT_NO_FATAL_FAILURE(PressOn(InPanel("DisplayMap"), place));
        EXPECT_FALSE(InPanel("MapPanel")->IsVisible());
    }

    void PressEveryControlAt(const FrameSize& size);

    // One main-menu button pressed through the display: its screen opens.
    void PressMenuButton(const char* name, int opens, const Placement& place)
    {
        const VComponent* button = On(kMainMenu, name);
        ASSERT_NE(button, nullptr);
        ASSERT_NO_FATAL_FAILURE(PressOn(button, place));
        for (int i = 0; i < 100 && Current() != opens; ++i)
            Step();
        EXPECT_EQ(Current(), opens);
    }

    struct MouseMessage {
        UINT message;
        POINT at;
        const VComponent* hit;
    };
    static inline std::vector<MouseMessage> sMouse;

    POINT mHandAt{-1000, -1000}; // where the hand took the display's pointer last
    POINT mLastPress{-1000, -1000};
    std::chrono::steady_clock::time_point mLastPressTime;
    int mDisplayWidth = 0, mDisplayHeight = 0;
};

// The menu full screen: the display shows the frame scaled, black round it, and the pointer over
// the frame is at the frame point under it (over a bar, at the frame's edge); a press on a button
// opens its screen.
TEST_F(FullScreenOnDemoDataTest, TheMenuCoversTheDisplayAndAClickReachesItsFramePoint)
{
    StartOnSet("software");
    if (HasFailure())
        return;
    ASSERT_EQ(gGameApp.GetScreenWidth(), 640);
    Steps(10);
    const Placement place = FullScreen(640, 480);
    Shot shot;
    ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name("Menu")));
    ExpectFrameShown(shot, place);

    struct Point {
        int displayX, displayY, frameX, frameY;
    };
    const POINT middle = place.DisplayPoint(320, 240);
    std::vector<Point> points = {{int(middle.x), int(middle.y), 320, 240},
                                 {place.left, place.top, 0, 0},
                                 {place.left + place.width - 1, place.top + place.height - 1, 639, 479}};
    // On a bar beside the frame or above and below it: at the frame's nearest edge.
    if (place.left > 0) {
        const POINT edge = place.FramePoint(POINT{0, place.top + 100});
        EXPECT_EQ(edge.x, 0);
        points.push_back({10, place.top + 100, 0, int(edge.y)});
        points.push_back({mDisplayWidth - 1, int(middle.y), 639, 240});
    }
    if (place.top > 0) {
        const POINT edge = place.FramePoint(POINT{place.left + 100, 0});
        EXPECT_EQ(edge.y, 0);
        points.push_back({place.left + 100, place.top / 2, int(edge.x), 0});
        points.push_back({int(middle.x), mDisplayHeight - 1, 320, 479});
    }
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.displayX) + "," + std::to_string(p.displayY));
        const POINT seen = MoveTo(POINT{p.displayX, p.displayY});
        EXPECT_LE(std::abs(seen.x - p.frameX), place.Slack());
        EXPECT_LE(std::abs(seen.y - p.frameY), place.Slack());
    }
    PressMenuButton("SinglePlayer", kSinglePlayerSetup, place);
}

// Full screen in the first battle at a size the options offer, started from the command line: the
// display shows the whole frame, panel and strip included, and every control takes the press made
// at its display point.
void FullScreenOnDemoDataTest::PressEveryControlAt(const FrameSize& size)
{
    ASSERT_NO_FATAL_FAILURE(EnterRidge(size));
    const Placement place = FullScreen(size.width, size.height);
    // The pointer over the panel's far corner, drawn there.
    MoveTo(place.DisplayPoint(size.width - 3, size.height - 3));
    Steps(2);
    Shot shot;
    ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name("Battle")));
    ExpectFrameShown(shot, place);
    ASSERT_NO_FATAL_FAILURE(PressEveryControl(place));
}

TEST_F(FullScreenOnDemoDataTest, EveryControlOfThePanelAndTheStripTakesThePressAtItsDisplayPointAt640x480)
{
    PressEveryControlAt(FrameSize{640, 480});
}

TEST_F(FullScreenOnDemoDataTest, EveryControlOfThePanelAndTheStripTakesThePressAtItsDisplayPointAt800x600)
{
    PressEveryControlAt(FrameSize{800, 600});
}

// Full screen at the options' 800x600 on the 3-D device, emulated and OpenGL: the display shows the
// battle's frame scaled as in the software mode, and the panel's far edge, the strip, a selector
// and a list take the presses made at their display points.
TEST_F(FullScreenOnDemoDataTest, OnEachDeviceThePanelAndTheStripTakeThePressesAtTheirDisplayPoints)
{
    struct Mode {
        const char* label;
        platform::HardwareDevice device;
    };
    for (const Mode& mode :
         {Mode{"emulated", platform::HardwareDevice::Emulated}, Mode{"opengl", platform::HardwareDevice::OpenGl}}) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        ASSERT_NO_FATAL_FAILURE(EnterRidge(FrameSize{800, 600}, ""));
        const Placement place = FullScreen(800, 600);
        MoveTo(place.DisplayPoint(797, 597));
        Steps(2);
        Shot shot;
        ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name(std::string("Battle-") + mode.label)));
        ExpectFrameShown(shot, place);
        auto* list = dynamic_cast<VDropDownListBox*>(InPanel("FormationDD"));
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place));
        EXPECT_TRUE(list->IsOpen());
        ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place));
        EXPECT_FALSE(list->IsOpen());
        ASSERT_NO_FATAL_FAILURE(PressTheLettersTheStripAndTheMinimapSwitch(place));
    }
    platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
}

// Quick presses one after another on neighbouring platoon letters, as a player runs along them:
// each is a press of its own, not the second click of a double click, and chooses its platoon.
TEST_F(FullScreenOnDemoDataTest, QuickPressesOnNeighbouringLettersEachChooseTheirPlatoon)
{
    ASSERT_NO_FATAL_FAILURE(EnterRidge(FrameSize{800, 600}));
    const Placement place = FullScreen(800, 600);
    for (const char* name : {"A", "B", "C", "B", "A"}) {
        SCOPED_TRACE(name);
        const auto* selector = dynamic_cast<const PlatoonSelectorBtn*>(InPanel(name));
        ASSERT_NE(selector, nullptr);
        ASSERT_NE(selector->GetPlatoon(), nullptr);
        ASSERT_NO_FATAL_FAILURE(PressOn(selector, place));
        EXPECT_EQ(Player(), selector->GetPlatoon());
    }
}

// Full screen in the first battle at each size the options offer: a click at the display point of
// an order list's arrow opens the list above its field, and one at the point of a row chooses the
// row for the platoon, with a look between the clicks.
TEST_F(FullScreenOnDemoDataTest, TheOrderListsChooseTheRowsClickedAtTheirDisplayPoints)
{
    for (const FrameSize& size : kOptionSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_NO_FATAL_FAILURE(EnterRidge(size));
        const Placement place = FullScreen(size.width, size.height);
        const Unit* platoon = Player();
        ASSERT_NE(platoon, nullptr);
        struct Choice {
            const char* list;
            int row;
            const char* text;
        };
        for (const Choice& choice : {Choice{"FormationDD", 1, "Column"}, Choice{"RoeDD", 0, "Fire at will"}}) {
            SCOPED_TRACE(choice.list);
            auto* list = dynamic_cast<VDropDownListBox*>(InPanel(choice.list));
            ASSERT_NE(list, nullptr);
            ASSERT_NO_FATAL_FAILURE(PressOn(list->GetArrow(), place, nullptr, kLookFrames));
            Waits(kLookFrames);
            ASSERT_TRUE(list->IsOpen());
            if (choice.row == 1) {
                Shot shot;
                ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name("OrderList")));
            }
            const auto* row = dynamic_cast<const VButton*>(list->GetBox()->GetChild(choice.row));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(std::string(row->GetText().GetText()), choice.text);
            ASSERT_NO_FATAL_FAILURE(PressOn(row, place, nullptr, kLookFrames));
            Waits(kLookFrames);
            EXPECT_FALSE(list->IsOpen());
            EXPECT_EQ(std::string(list->GetTextArea()->GetText().GetText()), choice.text);
        }
        EXPECT_EQ(platoon->mFormation, 2);
        EXPECT_EQ(platoon->mRulesOfEngagement, 1);
    }
}

// The options' 800x600 through the menus: the menus at 640x480, the battle at 800x600 and the
// menus again after it, each mode change on the display, and the hand reaches each at the frame
// point under it.
TEST_F(FullScreenOnDemoDataTest, TheMenusTheBattleAndTheMenusAgainEachTakeThePressAtItsDisplayPoint)
{
    AskForSize(FrameSize{800, 600});
    StartOnSet("software");
    if (HasFailure())
        return;
    ASSERT_EQ(gGameApp.GetScreenWidth(), 640);
    ASSERT_NO_FATAL_FAILURE(PressMenuButton("SinglePlayer", kSinglePlayerSetup, FullScreen(640, 480)));
    auto* setup = dynamic_cast<SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
    ASSERT_NE(setup, nullptr);
    if (!setup->IsNewCampaignOpen())
        Click(On(kSinglePlayerSetup, "New Campaign"));
    Type("Hand");
    Click(On(kSinglePlayerSetup, "Ok"));
    ASSERT_EQ(Current(), kMissionBrief);
    ASSERT_NO_FATAL_FAILURE(EnterBattle());
    ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 800);
    Steps(10);
    const Placement battle = FullScreen(800, 600);
    ExpectThePointerWhereTheDisplaysIs(battle);
    Shot shot;
    ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name("BattleFromTheMenus")));
    ExpectFrameShown(shot, battle);
    ASSERT_NO_FATAL_FAILURE(PressTheLettersTheStripAndTheMinimapSwitch(battle));
    ASSERT_NO_FATAL_FAILURE(ExpectTheDialDragMovesThePointerOnTheDisplay(battle));

    // The pause menu's abort, and yes: the battle ends, and the report comes at 640x480.
    Key(VK_F10);
    ASSERT_NO_FATAL_FAILURE(PressOn(InDialog(kPauseMenu, "AbortBtn"), battle));
    ASSERT_NO_FATAL_FAILURE(PressOn(InDialog(0, "OkBtn"), battle));
    for (int i = 0; i < 400 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kAfterActionReport); ++i)
        Frame(50);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell) << LogTail();
    ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
    ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 640);
    Steps(10);
    const Placement menus = FullScreen(640, 480);
    ExpectThePointerWhereTheDisplaysIs(menus);
    ASSERT_TRUE(shot.Take("root", mDisplayWidth, mDisplayHeight, Name("ReportAfterTheBattle")));
    ExpectFrameShown(shot, menus);
    ASSERT_NO_FATAL_FAILURE(PressOn(On(kAfterActionReport, "ReturnMMBtn"), menus));
    for (int i = 0; i < 100 && Current() != kMainMenu; ++i)
        Step();
    ASSERT_EQ(Current(), kMainMenu);
    PressMenuButton("SinglePlayer", kSinglePlayerSetup, menus);
}

// The window of the start word "window" has the frame's size and nothing to size it by: a window
// manager reads its smallest and largest size as the same. The hand reaches the menu and, at the
// options' 800x600, the battle's panel, strip and dial at their points in the window.
TEST_F(FullScreenOnDemoDataTest, TheWindowKeepsTheFrameSizeAndShowsTheFrameAsDrawn)
{
    for (const FrameSize& size : kOptionSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const bool battle = size.width != 640;
        if (battle)
            ASSERT_NO_FATAL_FAILURE(EnterRidge(size, "window software"));
        else
            StartOnSet("window software");
        if (HasFailure())
            return;
        Steps(10);
        std::string window;
        ASSERT_TRUE(RunCommand("xdotool search --name '^Quendril$' 2>/dev/null | head -n 1", &window));
        while (!window.empty() && (window.back() == '\n' || window.back() == ' '))
            window.pop_back();
        ASSERT_FALSE(window.empty());
        std::string hints;
        ASSERT_TRUE(RunCommand("xprop -id " + window + " WM_NORMAL_HINTS", &hints));
        const std::string frame = std::to_string(size.width) + " by " + std::to_string(size.height);
        EXPECT_NE(hints.find("minimum size: " + frame), std::string::npos) << hints;
        EXPECT_NE(hints.find("maximum size: " + frame), std::string::npos) << hints;
        Shot shot;
        ASSERT_TRUE(shot.Take(window, size.width, size.height, "Window-" + std::to_string(size.width)));
        Placement inWindow;
        inWindow.width = inWindow.frameWidth = size.width;
        inWindow.height = inWindow.frameHeight = size.height;
        ExpectFrameShown(shot, inWindow);

        // The window's place on the display.
        std::string geometry;
        ASSERT_TRUE(RunCommand("xdotool getwindowgeometry " + window, &geometry));
        const size_t at = geometry.find("Position: ");
        ASSERT_NE(at, std::string::npos) << geometry;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y), 2) << geometry;
        Placement place = inWindow;
        place.left = x;
        place.top = y;
        if (!battle) {
            const POINT seen = MoveTo(place.DisplayPoint(320, 240));
            EXPECT_EQ(seen.x, 320);
            EXPECT_EQ(seen.y, 240);
            PressMenuButton("SinglePlayer", kSinglePlayerSetup, place);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(PressTheLettersTheStripAndTheMinimapSwitch(place));
        ASSERT_NO_FATAL_FAILURE(ExpectTheDialDragMovesThePointerOnTheDisplay(place));
    }
}

} // namespace
