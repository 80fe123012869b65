// The game run in a fresh copy of the demo data set and driven as a player drives it: frames on the
// driven clock, clicks and keys posted into the window's queue, the shell's screens by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "core/PathManager.h"
#include "objects/Actor.h"
#include "platform/DirectDraw.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/ForceConfig.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VContainer.h"

namespace demodatatest {

inline std::string TextOf(const String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

class ShellDriver : public AppTest {
protected:
    static constexpr int kMainMenu = ScreenManager::kMainMenu;
    static constexpr int kCredits = ScreenManager::kCredits;
    static constexpr int kSinglePlayerSetup = ScreenManager::kSinglePlayerSetup;
    static constexpr int kMissionBrief = ScreenManager::kMissionBrief;
    static constexpr int kGameOptions = ScreenManager::kGameOptions;
    static constexpr int kAfterActionReport = ScreenManager::kAAR;
    static constexpr int kForceConfig = ScreenManager::kForceConfig;
    static constexpr int kForcePlacement = ScreenManager::kForcePlacement;
    static constexpr int kCredits1 = ScreenManager::kCredits1;
    static constexpr int kCredits2 = ScreenManager::kCredits2;
    // The pause menu's place among the UI manager's dialogs; the pop-up's is 0.
    static constexpr int kPauseMenu = 1;

    // The game started in a fresh copy of the set, at its main menu.
    void StartOnSet(const char* commandLine)
    {
        namespace fs = std::filesystem;
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        mLog.clear();
        platform::ClearOpenFailures();
        StartApp(commandLine);
        ASSERT_NE(gGameApp.mScreenManager, nullptr);
        for (int i = 0; i < 50 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kMainMenu); ++i)
            Frame();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell);
        ASSERT_EQ(Current(), kMainMenu);
    }

    // One frame as WinMain runs it: the clock on, the game's tick, then every queued message.
    static void Frame(int milliseconds = 20)
    {
        platform::AdvanceClock(milliseconds);
        gGameApp.Tick();
        Dispatch();
    }

    // Every queued message handed to the window, as the message loop does between ticks.
    static void Dispatch()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    static int Current() { return gGameApp.mScreenManager->GetCurrentScreen(); }

    static VComponent* On(int screen, const char* name)
    {
        return screens::FindOptionalNamed(dynamic_cast<VContainer*>(gGameApp.mScreenManager->GetScreen(screen)), name);
    }

    // The mouse moved to a point of the window: the pointer itself and the move the window is told of,
    // then a frame.
    static void PointAt(int x, int y)
    {
        POINT at{x, y};
        ClientToScreen(gGameApp.GetMainWindow(), &at);
        SetCursorPos(at.x, at.y);
        ASSERT_TRUE(PostMessageA(gGameApp.GetMainWindow(), WM_MOUSEMOVE, 0, MakeLParam(x, y)));
        Dispatch();
        Frame();
    }

    // Where the camera of the last frame shows a point, when it shows it inside the 3-D view.
    static bool ScreenPoint(const Vector3& point, int& x, int& y)
    {
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        if (viewport == nullptr)
            return false;
        const Vector4 p = gRenderer.mViewProjection.TransformVector4(Vector4(point.x, point.y, point.z, 1.0f));
        if (!(p.w > 0.0f))
            return false;
        const float sx = (p.x / p.w + 1.0f) * 0.5f * float(viewport->GetWidth()) + float(viewport->GetX());
        const float sy = (1.0f - (p.y / p.w + 1.0f) * 0.5f) * float(viewport->GetHeight()) + float(viewport->GetY());
        x = int(std::lround(sx));
        y = int(std::lround(sy));
        return x > int(viewport->GetX()) + 8 && x < int(viewport->GetX() + viewport->GetWidth()) - 8 &&
               y > int(viewport->GetY()) + 8 && y < int(viewport->GetY() + viewport->GetHeight()) - 8;
    }

    // The picture on the visible surface, written to the artefacts folder as <name>.bmp; it must
    // not be one colour.
    static void KeepPicture(const std::string& name)
    {
        namespace fs = std::filesystem;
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

    // The paint of a demo model's parts, as its recipe (data/models/<name>.txt) gives it: the
    // colours the battle draws the vehicle in. Each part line ends with red, green and blue.
    static std::vector<screenreading::Rgb> ModelPaint(const std::string& model)
    {
        std::vector<screenreading::Rgb> paint;
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/../../data/models/" + model + ".txt");
        EXPECT_TRUE(in.good()) << model;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
            if (word.size() >= 4 && word[0] == "part")
                paint.push_back({std::stoi(word[word.size() - 3]), std::stoi(word[word.size() - 2]),
                                 std::stoi(word[word.size() - 1])});
        }
        EXPECT_FALSE(paint.empty()) << model;
        return paint;
    }

    // The force configuration's model view.
    static RECT ModelView()
    {
        return RECT{ForceConfig::kViewX, ForceConfig::kViewY, ForceConfig::kViewX + ForceConfig::kViewWidth,
                    ForceConfig::kViewY + ForceConfig::kViewHeight};
    }

    // Whether a pixel shows one of the paint's colours (those with a hue: greys match too much) lit
    // by a white light: the colour times a share of the light between a quarter and the whole,
    // within a few steps (those a 16-bit surface rounds a colour by). The force configuration
    // lights its model so; a plain grey material lit so has no hue and matches none.
    static bool IsLitPaint(const screenreading::Rgb& pixel, const std::vector<screenreading::Rgb>& paint)
    {
        return std::any_of(paint.begin(), paint.end(), [&](const screenreading::Rgb& colour) {
            if (std::max({colour.red, colour.green, colour.blue}) - std::min({colour.red, colour.green, colour.blue}) <
                16)
                return false;
            const double k = double(pixel.red * colour.red + pixel.green * colour.green + pixel.blue * colour.blue) /
                             double(colour.red * colour.red + colour.green * colour.green + colour.blue * colour.blue);
            return k >= 0.25 && k <= 1.02 && std::fabs(pixel.red - k * colour.red) <= 8.0 &&
                   std::fabs(pixel.green - k * colour.green) <= 8.0 && std::fabs(pixel.blue - k * colour.blue) <= 8.0;
        });
    }

    // A rectangle of the window where the visible surface shows it: that surface is the whole
    // screen, and the window's client area starts at its origin there.
    static RECT OnScreen(RECT area)
    {
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        return RECT{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
    }

    // Pixels of a rectangle of the window that show the paint lit (IsLitPaint).
    static int PixelsOfPaint(RECT area, const std::vector<screenreading::Rgb>& paint)
    {
        const screenreading::Picture picture = screenreading::Take(platform::GetPrimarySurface(), OnScreen(area));
        int count = 0;
        for (const screenreading::Rgb& pixel : picture.pixels)
            count += IsLitPaint(pixel, paint) ? 1 : 0;
        return count;
    }

    // The middle of a vehicle's box, where a click finds it.
    static Vector3 Middle(const Actor& vehicle)
    {
        const Vector3 half = (vehicle.mBoxMax + vehicle.mBoxMin) * 0.5f;
        return vehicle.mPosition +
               vehicle.mOrientation.Rotate(
                   Vector3(half.x * vehicle.mScale.x, half.y * vehicle.mScale.y, half.z * vehicle.mScale.z));
    }

    // A player's pace, in frames of 20 milliseconds: a look at the screen before the hand acts, and a
    // press held before it is let go.
    static constexpr int kLookFrames = 40;
    static constexpr int kHoldFrames = 6;

    // Frames with nothing drawn, then one drawn whole.
    static void Wait(int frames)
    {
        gGameApp.mMinimized = 1;
        for (int i = 1; i < frames; ++i)
            Frame();
        gGameApp.mMinimized = 0;
        gGameApp.mDisplay->GetUIManager()->SetFullRedraw(true);
        Frame();
        gGameApp.mDisplay->GetUIManager()->SetFullRedraw(false);
    }

    // A click as a player makes it: the pointer brought to the point, a look, the left button pressed
    // and held, let go, a look.
    static void PlayerClickAt(int x, int y) { PlayerDrag(x, y, x, y); }
    // The same, the pointer moved with the button held to the other point (3 pixels a frame) before
    // it is let go there.
    static void PlayerDrag(int x, int y, int toX, int toY)
    {
        HWND window = gGameApp.GetMainWindow();
        PointAt(x, y);
        Wait(kLookFrames);
        platform::SetKeyDown(VK_LBUTTON, true);
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y)));
        Dispatch();
        Wait(kHoldFrames);
        while (x != toX || y != toY) {
            x += std::clamp(toX - x, -3, 3);
            y += std::clamp(toY - y, -3, 3);
            ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, y)));
            Dispatch();
            Frame();
        }
        platform::SetKeyDown(VK_LBUTTON, false);
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, MakeLParam(x, y)));
        Dispatch();
        Wait(kLookFrames);
    }
    static void PlayerClick(const VComponent* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->IsVisible()) << widget->GetName().GetText();
        PlayerClickAt(widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2);
    }

    // A left click posted at a point of the window, then a frame.
    static void ClickAt(int x, int y)
    {
        const LPARAM at = MakeLParam(x, y);
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, at));
        // Handled before the next tick: the view it was aimed at is the one still shown.
        Dispatch();
        Frame();
    }

    // A left click posted at the middle of a shown widget, then a frame.
    static void Click(const VComponent* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->IsVisible()) << widget->GetName().GetText();
        ClickAt(widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2);
    }

    // A key pressed and let go, then a frame.
    static void Key(UINT code)
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
        Frame();
    }

    // Characters as the keyboard gives them, one message each, then a frame.
    static void Type(const std::string& text)
    {
        for (const char c : text)
            ASSERT_TRUE(PostMessageA(gGameApp.GetMainWindow(), WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0));
        Frame();
    }

    // A key that gives a character, pressed and let go: on a window the display gives the character
    // itself (a headless queue makes it from the key), then a frame.
    static void KeyWithCharacter(UINT code, char c)
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
        if (!platform::IsHeadless()) {
            ASSERT_TRUE(PostMessageA(window, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1));
        }
        Dispatch();
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
        Frame();
    }

    // Letters, digits and blanks typed as the keyboard sends them: each key pressed and let go,
    // capitals with Shift held. Headless, the window makes the characters from the keys; on a real
    // display they come as the display's text input, one WM_CHAR each after the key.
    static void TypeKeys(const std::string& text)
    {
        HWND window = gGameApp.GetMainWindow();
        for (const char c : text) {
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == ' ') << "no key types " << c;
            const bool upper = c >= 'A' && c <= 'Z';
            const UINT code = c >= 'a' && c <= 'z' ? UINT(c - 'a' + 'A') : c == ' ' ? UINT(VK_SPACE) : UINT(c);
            if (upper) {
                platform::SetKeyDown(VK_SHIFT, true);
                ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, VK_SHIFT, 1));
            }
            ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
            if (!platform::IsHeadless()) {
                ASSERT_TRUE(PostMessageA(window, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1));
            }
            Dispatch();
            ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
            if (upper) {
                ASSERT_TRUE(PostMessageA(window, WM_KEYUP, VK_SHIFT, LPARAM(0xC0000001u)));
                Dispatch();
                platform::SetKeyDown(VK_SHIFT, false);
            }
            Dispatch();
        }
        Frame();
    }

    // Main menu -> single player, with the new-campaign panel open.
    static void OpenNewCampaign()
    {
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        auto* setup = dynamic_cast<SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
        ASSERT_NE(setup, nullptr);
        if (!setup->IsNewCampaignOpen())
            Click(On(kSinglePlayerSetup, "New Campaign"));
        ASSERT_TRUE(setup->IsNewCampaignOpen());
    }

    // Main menu -> single player -> a new campaign of that name (the US side unless told otherwise)
    // -> its first mission's briefing.
    void StartCampaign(const std::string& name, bool china = false)
    {
        namespace fs = std::filesystem;
        OpenNewCampaign();
        if (HasFatalFailure())
            return;
        if (china)
            Click(On(kSinglePlayerSetup, "ChinaAll"));
        Type(name);
        Click(On(kSinglePlayerSetup, "Ok"));
        ASSERT_EQ(Current(), kMissionBrief);
        EXPECT_TRUE(fs::exists(CampaignFolder(name) / "campaign.svc"));
    }

    // The Continue of a briefing screen: the mission loads and the battle begins.
    void EnterBattle(int screen = kMissionBrief)
    {
        Click(On(screen, "EnterMission"));
        for (int i = 0; i < 200 && gGameApp.GetState() != GameApp::kStateGame; ++i)
            Frame();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    }

    // A named widget of one of the UI manager's dialogs (0 the pop-up, 1 the pause menu).
    static VComponent* InDialog(int dialog, const char* name)
    {
        auto* container = dynamic_cast<VContainer*>(gGameApp.mDisplay->GetUIManager()->GetDialog(dialog));
        return container != nullptr ? container->FindChild(name) : nullptr;
    }

    // Pause menu (F10), Save, with no game tick between: the bytes of the saved game, which the
    // game writes to that file.
    static std::string SaveThroughThePauseMenu(const std::filesystem::path& savedGame)
    {
        HWND window = gGameApp.GetMainWindow();
        EXPECT_TRUE(PostMessageA(window, WM_KEYDOWN, VK_F10, 0));
        Dispatch();
        EXPECT_TRUE(gGameApp.mPaused != 0);
        const VComponent* save = InDialog(kPauseMenu, "SaveBtn");
        EXPECT_NE(save, nullptr);
        if (save == nullptr)
            return "";
        const LPARAM at = MakeLParam(save->GetX() + save->GetWidth() / 2, save->GetY() + save->GetHeight() / 2);
        EXPECT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, at));
        EXPECT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at));
        EXPECT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, at));
        Dispatch();
        std::ifstream in(savedGame, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Main menu -> single player, where the campaign shown last is shown again with its missions;
    // its mission's briefing offers the saved game, which is taken.
    void LoadFromCampaignScreen()
    {
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(gGameApp.mInputHandler->mPendingAction, SinglePlayerSetup::kAskLoadSavedGame);
        Click(InDialog(0, "OkBtn"));
        for (int i = 0; i < 200 && gGameApp.GetState() != GameApp::kStateGame; ++i)
            Frame();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    }

    static std::filesystem::path CampaignFolder(const std::string& name)
    {
        return std::filesystem::path(platform::HostPath(gGameApp.mPathManager->GetSaveFolder())) / name;
    }

    // The last lines of the log, for a failure's message.
    std::string LogTail() const
    {
        std::string tail;
        for (size_t i = mLog.size() > 30 ? mLog.size() - 30 : 0; i < mLog.size(); ++i)
            tail += mLog[i];
        return tail;
    }

    static void ExpectNothingMissing() { demodatatest::ExpectNothingMissing(); }
};

} // namespace demodatatest
