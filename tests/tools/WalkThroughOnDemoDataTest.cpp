// One walk through the game on a fresh copy of the demo data set, checked as a player checks it: the
// main menu, the options (a changed setting is in Quendril.ini after the game ends), the credits, a
// new campaign named by typed keys and Return, the briefing's three screens (the force
// configuration's model turns in its view, in its paint as the light falls on it), the battle (the
// ground fills the view below the horizon, the text list holds no error line, a hit vehicle is
// still drawn, the console runs FPS from typed keys), the pause menu's save, the after-action
// report of the mission won from the console, the next mission's briefing, the campaign in the
// single-player list and Exit. Every screen is judged by what the visible surface shows: the
// picture is not one colour, each widget that shows a text has pixels in its rectangle that stand
// out from its background, and the captions of the set's string tables are where the screens put
// them, and each vehicle button of the force screens and the battle's platoon panel shows its vehicle
// drawn from its model. Every picture is kept in the artefacts folder.
//
// With QUENDRIL_WALK_WINDOW set, the same walk runs on the SDL window of a real (virtual) display,
// its battle on the card where an OpenGL context can be made.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/DebugConsole.h"
#include "app/Display.h"
#include "common/renderer/Renderer.h"
#include "core/GameSettings.h"
#include "core/MessageList.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "platform/GlContext.h"
#include "screens/ControlPanel.h"
#include "screens/ForceConfig.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "units/Unit.h"

namespace {

namespace fs = std::filesystem;

// ---- What the visible surface shows ----

using screenreading::Rgb;

// The visible surface, read once: the pixels of the picture the player sees.
class Picture {
public:
    bool Take()
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        if (screen == nullptr)
            return false;
        DDSURFACEDESC desc;
        if (screen->GetSurfaceDesc(&desc) != DD_OK)
            return false;
        // The visible surface is the whole screen: the window's client area starts at its origin there.
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        mWidth = int(desc.dwWidth) - int(origin.x);
        mHeight = int(desc.dwHeight) - int(origin.y);
        if (origin.x < 0 || origin.y < 0 || mWidth <= 0 || mHeight <= 0)
            return false;
        const screenreading::Decoder decode(desc.ddpfPixelFormat);
        mPixels.assign(size_t(mWidth) * size_t(mHeight), Rgb{});
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                DWORD raw = 0;
                if (!platform::ReadPixel(screen, x + int(origin.x), y + int(origin.y), &raw))
                    return false;
                mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = decode(raw);
            }
        return true;
    }

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    Rgb At(int x, int y) const { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }

    // The number of different colours on a 32 x 24 grid of samples.
    size_t SampledColours() const
    {
        std::vector<int> seen;
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 32; ++i) {
                const Rgb c = At(mWidth * i / 32, mHeight * j / 24);
                const int key = (c.red << 16) | (c.green << 8) | c.blue;
                if (std::find(seen.begin(), seen.end(), key) == seen.end())
                    seen.push_back(key);
            }
        return seen.size();
    }

    // Pixels of a rectangle (clipped to the picture) that stand out from its commonest colour, the
    // background: text drawn there in a colour a player can tell from it.
    int StandOut(int left, int top, int width, int height) const
    {
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        const int x1 = std::min(left + width, mWidth), y1 = std::min(top + height, mHeight);
        if (x0 >= x1 || y0 >= y1)
            return 0;
        std::map<int, int> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb c = At(x, y);
                ++counts[(c.red << 16) | (c.green << 8) | c.blue];
            }
        const int background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        const Rgb back{background >> 16, (background >> 8) & 255, background & 255};
        int standing = 0;
        for (const auto& [colour, count] : counts) {
            if (screenreading::Contrast(Rgb{colour >> 16, (colour >> 8) & 255, colour & 255}, back) >= kReadableRatio)
                standing += count;
        }
        return standing;
    }

    // The share of a rectangle's pixels within a few steps of a colour.
    double ShareOf(Rgb colour, int left, int top, int width, int height) const
    {
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        const int x1 = std::min(left + width, mWidth), y1 = std::min(top + height, mHeight);
        if (x0 >= x1 || y0 >= y1)
            return 0.0;
        int near = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb c = At(x, y);
                if (std::abs(c.red - colour.red) <= 6 && std::abs(c.green - colour.green) <= 6 &&
                    std::abs(c.blue - colour.blue) <= 6)
                    ++near;
            }
        return double(near) / double((x1 - x0) * (y1 - y0));
    }

private:
    // The contrast ratio of text a player still reads at a glance.
    static constexpr double kReadableRatio = 2.0;

    int mWidth = 0, mHeight = 0;
    std::vector<Rgb> mPixels;
};

// The text a widget shows, or empty for a widget that shows none.
std::string ShownText(const VComponent* widget)
{
    const char* text = nullptr;
    if (const auto* label = dynamic_cast<const VStaticText*>(widget))
        text = label->GetText().GetText();
    else if (const auto* button = dynamic_cast<const VButton*>(widget))
        text = button->GetText().GetText();
    else if (const auto* entry = dynamic_cast<const VTextComponent*>(widget))
        text = entry->GetText().GetText();
    std::string shown = text != nullptr ? text : "";
    // Blanks and line breaks draw nothing.
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }),
                shown.end());
    return shown;
}

class WalkThroughOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void SetUp() override
    {
        ShellDriver::SetUp();
        // The virtual display's run: the SDL window shows what the walk draws.
        if (std::getenv("QUENDRIL_WALK_WINDOW") != nullptr) {
            platform::SetHeadless(false);
            mPrefix = "Window-";
        }
    }

    // Captions by key, as a string table of the set holds them: the key, a blank, the text.
    static std::map<std::string, std::string> ReadTable(const char* name)
    {
        std::map<std::string, std::string> table;
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/../../data/text/" + name);
        EXPECT_TRUE(in.good()) << name;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const size_t blank = line.find(' ');
            if (blank != std::string::npos)
                table[line.substr(0, blank)] = line.substr(blank + 1);
        }
        EXPECT_FALSE(table.empty()) << name;
        return table;
    }

    static std::string Caption(const std::map<std::string, std::string>& table, const std::string& key)
    {
        const auto it = table.find(key);
        EXPECT_NE(it, table.end()) << key;
        return it != table.end() ? it->second : key;
    }

    // The pointer out of the way, a frame drawn, the picture read and kept under the screen's name.
    Picture Look(const std::string& name)
    {
        PointAt(gGameApp.GetScreenWidth() - 1, gGameApp.GetScreenHeight() - 1);
        Frame();
        Picture picture;
        EXPECT_TRUE(picture.Take()) << name;
        EXPECT_GT(picture.SampledColours(), 2u) << name << ": the picture is one colour";
        fs::create_directories(QUENDRIL_ARTEFACTS);
        const std::string path = std::string(QUENDRIL_ARTEFACTS) + "/Walk-" + mPrefix + name + ".bmp";
        EXPECT_TRUE(SaveSurfaceToBitmap(platform::GetPrimarySurface(), path.c_str())) << path;
        return picture;
    }

    // Every shown widget under a container whose text does not stand out in its rectangle.
    static void CollectUnreadable(const Picture& picture, const VComponent* widget,
                                  std::vector<std::string>& unreadable)
    {
        if (widget == nullptr || !widget->IsVisible())
            return;
        const std::string text = ShownText(widget);
        if (!text.empty()) {
            // A glyph of the smallest font leaves some 4 pixels; a clipped text as many as its width holds.
            const int glyphs = std::min<int>(int(text.size()), std::max(1, widget->GetWidth() / 8));
            const int standing =
                picture.StandOut(widget->GetX(), widget->GetY(), widget->GetWidth(), widget->GetHeight());
            if (standing < 4 * glyphs) {
                const std::string what = widget->GetName().GetText() + std::string(" \"") + text + "\" (" +
                                         std::to_string(standing) + " pixels)";
                unreadable.push_back(what);
            }
        }
        if (const auto* container = dynamic_cast<const VContainer*>(widget))
            for (int i = 0; i < container->GetChildCount(); ++i)
                CollectUnreadable(picture, container->GetChild(i), unreadable);
    }

    static void ExpectReadable(const Picture& picture, const VComponent* root, const std::string& where)
    {
        std::vector<std::string> unreadable;
        CollectUnreadable(picture, root, unreadable);
        for (const std::string& what : unreadable)
            ADD_FAILURE() << where << ": " << what << " does not stand out from its background";
    }

    // A widget shows a text and it is drawn where the widget is.
    static void ExpectShows(const Picture& picture, const VComponent* label, std::string expected)
    {
        ASSERT_NE(label, nullptr) << expected;
        EXPECT_TRUE(label->IsVisible()) << label->GetName().GetText();
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(ShownText(label), expected) << label->GetName().GetText();
        EXPECT_GE(picture.StandOut(label->GetX(), label->GetY(), label->GetWidth(), label->GetHeight()), 8)
            << label->GetName().GetText();
    }

    // The vehicle buttons Tank1 .. Tank5 under a container that show a picture: each shows a vehicle
    // drawn from its model, a shaded solid ringed by its dark outline in the middle of the button's
    // face, the face's background at its corners. Answers how many buttons were looked at.
    static int ExpectVehiclePictures(const Picture& picture, const VComponent* screen, const std::string& where)
    {
        const auto* root = dynamic_cast<const VContainer*>(screen);
        EXPECT_NE(root, nullptr) << where;
        int looked = 0;
        for (int slot = 1; slot <= 5; ++slot) {
            const std::string name = "Tank" + std::to_string(slot);
            const VComponent* button = screens::FindOptionalNamed(root, name.c_str());
            if (button == nullptr || !button->IsVisible() || button->GetSurface() == nullptr)
                continue;
            ++looked;
            SCOPED_TRACE(where + ": " + name);
            // The part of the button its first face covers: the faces are 44 x 20.
            const int left = button->GetX(), top = button->GetY();
            const int width = std::min(button->GetWidth(), 44), height = std::min(button->GetHeight(), 20);
            const Rgb corner = picture.At(left, top);
            EXPECT_EQ(picture.ShareOf(corner, left + width - 1, top + height - 1, 1, 1), 1.0)
                << "the face's corners differ";
            EXPECT_LT(picture.ShareOf(corner, left + width / 4, top + height / 4, width / 2, height / 2), 0.25)
                << "no vehicle in the middle of the button";
            int outline = 0;
            std::vector<uint32_t> colours;
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x) {
                    const Rgb c = picture.At(x, y);
                    outline += c.red < 24 && c.green < 24 && c.blue < 24;
                    const uint32_t key = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | uint32_t(c.blue);
                    if (std::find(colours.begin(), colours.end(), key) == colours.end())
                        colours.push_back(key);
                }
            EXPECT_GT(outline, width) << "the vehicle has no outline";
            EXPECT_GE(colours.size(), 5u) << "the vehicle is not shaded";
        }
        return looked;
    }

    // A whole shell screen: its picture, its texts, and the captions named.
    Picture LookAtScreen(int screen, const std::string& name,
                         const std::vector<std::pair<const char*, const char*>>& labels)
    {
        EXPECT_EQ(Current(), screen) << name;
        Picture picture = Look(name);
        ExpectReadable(picture, gGameApp.mScreenManager->GetScreen(screen), name);
        for (const auto& [widget, key] : labels)
            ExpectShows(picture, On(screen, widget), Caption(mShellText, key));
        return picture;
    }

    // A line typed into the battle's console: the backquote opens the text line, Return enters it.
    void Console(const std::string& line)
    {
        // The key below Esc as the keyboard reports it, with the text its layout types: the window
        // makes the console's character of it, on a display as headless.
        HWND window = gGameApp.GetMainWindow();
        platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, true, false);
        platform::QueueTypedText(window, "`");
        platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, false, false);
        Frame();
        TypeKeys(line);
        Key(VK_RETURN);
        Frame();
    }

    // Frames until the game is in a state and, in the shell, on a screen.
    static bool FramesUntil(int state, int screen = -1, int most = 600)
    {
        for (int i = 0; i < most; ++i) {
            if (gGameApp.GetState() == state && (screen < 0 || Current() == screen))
                return true;
            Frame(50);
        }
        return gGameApp.GetState() == state && (screen < 0 || Current() == screen);
    }

    // The share of a small box around a point of the 3-D view that is not the green of the ground:
    // something stands there.
    static double NotGround(const Picture& picture, int x, int y)
    {
        int other = 0, all = 0;
        for (int j = y - 8; j <= y + 8; ++j)
            for (int i = x - 8; i <= x + 8; ++i) {
                if (i < 0 || j < 0 || i >= picture.Width() || j >= picture.Height())
                    continue;
                const Rgb c = picture.At(i, j);
                ++all;
                other += c.green - std::max(c.red, c.blue) < 16;
            }
        return all > 0 ? double(other) / all : 0.0;
    }

    // The first live vehicle of a force that the camera shows, with its place on the screen.
    static Actor* ShownVehicle(int force, int& x, int& y)
    {
        const Force* owner = gGameApp.mBattle.mRulesEngine->GetForce(force);
        for (int slot = 0; owner != nullptr && slot < owner->GetPlatoonCount(); ++slot) {
            const Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(owner->GetUnitAt(slot));
            for (int v = 0; platoon != nullptr && v < int(platoon->GetVehicleCount()); ++v) {
                GameObject* vehicle = platoon->GetVehicle(v);
                if (vehicle == nullptr || !vehicle->HasKind(kKindActor))
                    continue;
                auto* actor = static_cast<Actor*>(vehicle);
                if (actor->mDamageState != PhysicalObject::kDestroyed && ScreenPoint(Middle(*actor), x, y))
                    return actor;
            }
        }
        return nullptr;
    }

    const std::map<std::string, std::string> mShellText = ReadTable("ShellText.txt");
    const std::map<std::string, std::string> mInterfaceText = ReadTable("InterfaceText.txt");
    std::string mPrefix;
};

TEST_F(WalkThroughOnDemoDataTest, FromTheMainMenuThroughAMissionAndItsReportToExit)
{
    demodatatest::StartAlike();
    StartOnSet("window");

    // The main menu: its title, its five choices and the version.
    LookAtScreen(kMainMenu, "MainMenu",
                 {{"Title", "MainMenuTitle"},
                  {"SinglePlayer", "SinglePlayer"},
                  {"MultiPlayer", "MultiPlayer"},
                  {"GameOptions", "GameOptions"},
                  {"Credits", "Credits"},
                  {"Exit", "Exit"}});

    // The options: the fog switched off is kept for the next start.
    Click(On(kMainMenu, "GameOptions"));
    LookAtScreen(kGameOptions, "Options", {{"Fog", "Fog"}, {"ExitBtn", "ExitBtn"}});
    ASSERT_NE(gGameApp.mSettings, nullptr);
    const int fogBefore = gGameApp.mSettings->mFogOn;
    Click(On(kGameOptions, "Fog"));
    EXPECT_NE(gGameApp.mSettings->mFogOn, fogBefore);
    Look("OptionsFogChanged");
    // Esc leaves the screen also while an entry has the keyboard.
    Click(On(kGameOptions, "PlayerNameEntry"));
    Key(VK_ESCAPE);
    ASSERT_EQ(Current(), kMainMenu) << "Esc in an entry does not leave the options";

    // The credits: three pages, Tab to the next, Back to the menu.
    Click(On(kMainMenu, "Credits"));
    LookAtScreen(kCredits, "Credits", {{"CreditsHead1", "CreditsHead1"}, {"CreditsLine1a", "CreditsLine1a"}});
    Key(VK_TAB);
    LookAtScreen(kCredits1, "Credits1", {});
    Key(VK_TAB);
    LookAtScreen(kCredits2, "Credits2", {});
    Click(On(kCredits2, "ExitBtn"));
    ASSERT_EQ(Current(), kMainMenu);

    // A new campaign: its name typed and entered with Return.
    OpenNewCampaign();
    ASSERT_FALSE(HasFatalFailure());
    TypeKeys("walk1");
    const auto* nameEntry = dynamic_cast<const VTextComponent*>(On(kSinglePlayerSetup, "CampNameEntry"));
    ASSERT_NE(nameEntry, nullptr);
    EXPECT_STREQ(nameEntry->GetText().GetText(), "walk1");
    LookAtScreen(kSinglePlayerSetup, "NewCampaign", {{"Ok", "Ok"}});
    Key(VK_RETURN);
    ASSERT_EQ(Current(), kMissionBrief) << "Return in the name's entry does not start the campaign" << LogTail();
    EXPECT_TRUE(fs::exists(CampaignFolder("walk1") / "campaign.svc"));

    // The briefing's three screens.
    LookAtScreen(kMissionBrief, "MissionBrief",
                 {{"MissionBriefBtn", "MissionBriefBtn"},
                  {"ForceConfigBtn", "ForceConfigBtn"},
                  {"EnterMission", "EnterMission"}});
    Click(On(kMissionBrief, "ForceConfigBtn"));
    ASSERT_EQ(Current(), kForceConfig);
    {
        const Picture first = LookAtScreen(kForceConfig, "ForceConfig", {{"ForceConfigBtn", "ForceConfigBtn"}});
        // The chosen vehicle's model turns in its view: drawn, in its paint, and drawn anew each frame.
        const auto* config = dynamic_cast<ForceConfig*>(gGameApp.mScreenManager->GetScreen(kForceConfig));
        ASSERT_NE(config, nullptr);
        for (int i = 0; i < 10; ++i)
            Frame();
        EXPECT_GE(ExpectVehiclePictures(first, gGameApp.mScreenManager->GetScreen(kForceConfig), "ForceConfig"), 1);
        const Picture later = Look("ForceConfigTurned");
        // The model's faces show its paint where the light falls and are dark where it does not.
        const std::vector<screenreading::Rgb> paint = ModelPaint("us_tank");
        int modelPixels = 0;
        int changed = 0;
        for (int y = 39; y < 39 + 174; ++y)
            for (int x = 45; x < 45 + 371; ++x) {
                const Rgb a = first.At(x, y), b = later.At(x, y);
                changed += !(a == b);
                modelPixels += IsLitPaint(a, paint) || std::max({a.red, a.green, a.blue}) < 16 ? 1 : 0;
            }
        EXPECT_GT(modelPixels, 400) << "no model in the force configuration's view";
        EXPECT_GT(changed, 50) << "the model does not turn";
        EXPECT_GT(PixelsOfPaint(ModelView(), ModelPaint("us_tank")), 1000) << "the model is not in the Bison's colours";
    }
    Click(On(kForceConfig, "ForcePlacementBtn"));
    ASSERT_EQ(Current(), kForcePlacement);
    EXPECT_GE(ExpectVehiclePictures(
                  LookAtScreen(kForcePlacement, "ForcePlacement", {{"ForcePlacementBtn", "ForcePlacementBtn"}}),
                  gGameApp.mScreenManager->GetScreen(kForcePlacement), "ForcePlacement"),
              1);
    Click(On(kForcePlacement, "MissionBriefBtn"));
    ASSERT_EQ(Current(), kMissionBrief);

    // The battle.
    EnterBattle();
    for (int i = 0; i < 30; ++i)
        Frame();
    {
        const Picture battle = Look("Battle");
        const Viewport* view = gRenderer.GetCurrentViewport();
        ASSERT_NE(view, nullptr);
        const int left = int(view->GetX()), top = int(view->GetY());
        const int width = int(view->GetWidth()), height = int(view->GetHeight());
        // The sky is what the top row of the view shows; the lowest quarter of the view is ground.
        const Rgb sky = battle.At(left + width / 2, top + 1);
        const double skyBelow = battle.ShareOf(sky, left, top + height * 3 / 4, width, height / 4);
        EXPECT_LT(skyBelow, 0.002) << "the sky shows through the ground below the horizon";
        // On a display the hardware device draws on the card where it can: Debug.txt names it.
        if (platform::HardwareDeviceIsOpenGl()) {
            const std::string named = "3-D device: " + platform::gl::RendererName().substr(0, 20);
            EXPECT_TRUE(std::any_of(mLog.begin(), mLog.end(),
                                    [&](const std::string& line) { return line.rfind(named, 0) == 0; }))
                << named << "\n"
                << LogTail();
        }
        ASSERT_NE(gGameApp.mControlPanel, nullptr);
        ExpectReadable(battle, gGameApp.mControlPanel, "Battle");
        // The platoon panel shows the selected platoon's vehicles.
        EXPECT_GE(ExpectVehiclePictures(battle, gGameApp.mControlPanel, "Battle"), 1);
        MessageList* texts = gGameApp.mDisplay->GetTextList();
        ASSERT_NE(texts, nullptr);
        for (int i = 0; i < texts->GetLineCount(); ++i)
            EXPECT_FALSE(demodatatest::IsErrorLine(texts->GetLine(i).GetText())) << texts->GetLine(i).GetText();
    }

    // A vehicle of the player's hit from the console under the pointer: it is still drawn, damaged.
    {
        int x = 0, y = 0;
        Actor* hit = ShownVehicle(1, x, y);
        ASSERT_NE(hit, nullptr);
        PointAt(x, y);
        const Picture whole = Look("BattleBeforeHit");
        EXPECT_GT(NotGround(whole, x, y), 0.1) << "the vehicle is not drawn where the camera shows it";
        PointAt(x, y);
        for (int i = 0; i < 5 && hit->mDamageState == PhysicalObject::kIntact; ++i)
            Console("hurt");
        EXPECT_EQ(hit->mDamageState, PhysicalObject::kDamaged);
        for (int i = 0; i < 10; ++i)
            Frame();
        const Picture damaged = Look("BattleVehicleDamaged");
        EXPECT_GT(NotGround(damaged, x, y), 0.1) << "the damaged vehicle is not drawn";
    }

    // The console: FPS typed turns the frame-rate lines on, and they are drawn at the list's place.
    {
        MessageList* texts = gGameApp.mDisplay->GetTextList();
        const Viewport* view = gRenderer.GetCurrentViewport();
        ASSERT_NE(view, nullptr);
        const int listWidth = int(view->GetWidth()) / 2, listHeight = texts->GetLineHeight() * 4;
        const int whiteBefore =
            Look("BattleBeforeFps")
                .ShareOf(Rgb{255, 255, 255}, texts->GetLeft(), texts->GetTop(), listWidth, listHeight) *
            listWidth * listHeight;
        const uint8_t before = gRenderer.mShowFps;
        Console("fps");
        EXPECT_NE(gRenderer.mShowFps, before) << LogTail();
        bool replied = false;
        for (int i = 0; i < texts->GetLineCount(); ++i)
            replied = replied || std::string(texts->GetLine(i).GetText()).rfind("FPS", 0) == 0;
        EXPECT_TRUE(replied);
        const int whiteAfter =
            Look("BattleFps").ShareOf(Rgb{255, 255, 255}, texts->GetLeft(), texts->GetTop(), listWidth, listHeight) *
            listWidth * listHeight;
        EXPECT_GT(whiteAfter, whiteBefore + 40) << "no white lines drawn at the text list's place";
    }

    // The pause menu: Save writes the mission's save into the campaign's folder.
    {
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        ASSERT_NE(ui, nullptr);
        VComponent* menu = ui->GetDialog(1);
        ASSERT_NE(menu, nullptr);
        Key(VK_F10);
        ASSERT_TRUE(menu->IsVisible());
        const Picture paused = Look("PauseMenu");
        ExpectReadable(paused, menu, "PauseMenu");
        auto* container = dynamic_cast<VContainer*>(menu);
        for (const char* button : {"ResumeBtn", "SaveBtn", "AbortBtn", "OptionsBtn", "ObjectivesBtn"})
            ExpectShows(paused, screens::FindOptionalNamed(container, button), Caption(mInterfaceText, button));
        Click(screens::FindOptionalNamed(container, "SaveBtn"));
        Frame();
        bool saved = false;
        for (const auto& entry : fs::directory_iterator(CampaignFolder("walk1"))) {
            std::string ext = entry.path().extension().string();
            for (char& c : ext)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            saved = saved || ext == ".sav";
        }
        EXPECT_TRUE(saved) << LogTail();
        VComponent* popup = ui->GetDialog(0);
        ASSERT_NE(popup, nullptr);
        if (popup->IsVisible()) {
            const Picture told = Look("Saved");
            ExpectReadable(told, popup, "Saved");
            // The pop-up's one button of its one-button mode.
            VComponent* ok = screens::FindOptionalNamed(dynamic_cast<VContainer*>(popup), "OkBtn");
            if (ok == nullptr || !ok->IsVisible())
                ok = screens::FindOptionalNamed(dynamic_cast<VContainer*>(popup), "OkBtn2");
            Click(ok);
        }
        EXPECT_FALSE(popup->IsVisible());
        EXPECT_FALSE(menu->IsVisible());
    }

    // Every enemy vehicle destroyed from the console: the mission is won and ends in its report.
    int ours = 0, oursLive = 0;
    for (const Actor* vehicle : demodatatest::ForceVehicles(gGameApp.mBattle.mRulesEngine->mLocalForce)) {
        ++ours;
        oursLive += vehicle->mDamageState != PhysicalObject::kDestroyed;
    }
    Console("killenemy");
    ASSERT_TRUE(FramesUntil(GameApp::kStateShell, kAfterActionReport)) << LogTail();
    ExpectNothingMissing();
    {
        const Picture report = LookAtScreen(kAfterActionReport, "AfterActionReport", {{"NextBtn", "NextBtn"}});
        // The map's name is the campaign's title of the mission; the objective is marked done.
        ExpectShows(report, On(kAfterActionReport, "MapName"), "Ridge Crossing");
        const std::string objective = ShownText(On(kAfterActionReport, "ObjBtn1"));
        EXPECT_EQ(objective.substr(objective.size() - std::min<size_t>(objective.size(), 4)), "Done") << objective;
        EXPECT_GE(report.StandOut(
                      On(kAfterActionReport, "TimeText")->GetX(), On(kAfterActionReport, "TimeText")->GetY(),
                      On(kAfterActionReport, "TimeText")->GetWidth(), On(kAfterActionReport, "TimeText")->GetHeight()),
                  8);
        // The player's losses are those of the battle, the enemy's all of theirs.
        EXPECT_EQ(ShownText(On(kAfterActionReport, "LostTotalText")), std::to_string(ours));
        EXPECT_EQ(ShownText(On(kAfterActionReport, "NumberLostText")), std::to_string(ours - oursLive));
        EXPECT_EQ(ShownText(On(kAfterActionReport, "NumberKilledText")),
                  ShownText(On(kAfterActionReport, "KilledTotalText")));
        // The player is told the battle is won.
        ExpectShows(report, On(kAfterActionReport, "WonBanner"), Caption(mShellText, "WonBanner"));
        ExpectShows(report, On(kAfterActionReport, "SuccessText"), Caption(mShellText, "SuccessText"));
        const VComponent* lost = On(kAfterActionReport, "LostBanner");
        ASSERT_NE(lost, nullptr);
        EXPECT_FALSE(lost->IsVisible());
    }

    // The next mission's briefing.
    Click(On(kAfterActionReport, "NextBtn"));
    ASSERT_TRUE(FramesUntil(GameApp::kStateShell, kMissionBrief, 200)) << LogTail();
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 1);
    LookAtScreen(kMissionBrief, "NextMission", {{"EnterMission", "EnterMission"}});
    EXPECT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), "pass.KAZ");

    // Back to the main menu and Exit: the game ends and the changed option is in the settings file.
    Click(On(kMissionBrief, "ReturnToMM"));
    ASSERT_EQ(Current(), kMainMenu);

    // The single-player screen lists the campaign under its typed name.
    Click(On(kMainMenu, "SinglePlayer"));
    {
        const Picture list = LookAtScreen(kSinglePlayerSetup, "CampaignList", {{"ToMainMenu", "ToMainMenu"}});
        const auto* campaigns = dynamic_cast<const VTextBtnBox*>(On(kSinglePlayerSetup, "AvailCamps"));
        ASSERT_NE(campaigns, nullptr);
        const VComponent* row = nullptr;
        for (int i = 0; i < campaigns->GetChildCount() && row == nullptr; ++i)
            if (ShownText(campaigns->GetChild(i)) == "walk1")
                row = campaigns->GetChild(i);
        ASSERT_NE(row, nullptr) << "no row shows the campaign";
        EXPECT_GE(list.StandOut(row->GetX(), row->GetY(), row->GetWidth(), row->GetHeight()), 20)
            << "the campaign's row does not show its name";
    }
    Click(On(kSinglePlayerSetup, "ToMainMenu"));
    ASSERT_EQ(Current(), kMainMenu);
    Click(On(kMainMenu, "Exit"));
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
    gGameApp.Shutdown();
    std::ifstream ini(mFolder / "Quendril.ini");
    std::stringstream settings;
    settings << ini.rdbuf();
    EXPECT_NE(settings.str().find(std::string("FogOn=") + (fogBefore != 0 ? "0" : "1")), std::string::npos)
        << settings.str();
}

} // namespace
