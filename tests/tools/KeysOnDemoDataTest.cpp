// The demo set driven by the keyboard as a player drives it: every key posted as the window gets it
// (key down, the character the message loop makes of it, key up). On the shell's screens Return and
// Esc act at the first press while an entry has the focus. In a battle the grave key opens the
// command line (the key below Esc, whatever the layout prints on it), the typed word runs at
// Return and the line closes; the frame-rate lines then show on the screen. The on-screen text
// list lies beneath the pause menu and the objectives dialog.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Display.h"
#include "common/renderer/Font.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/MessageList.h"
#include "platform/DirectDraw.h"
#include "screens/ControlPanel.h"
#include "screens/GameOptions.h"
#include "screens/MPSetup.h"
#include "screens/UIManager.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VTextComponent.h"

namespace {

class KeysOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void SetUp() override
    {
        ShellDriver::SetUp();
        sWindowSpy = [this](UINT message) {
            if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_KEYUP)
                mKeyMessages.push_back(message);
        };
    }

    void StartBattle()
    {
        StartOnSet("window");
        StartCampaign("Keys");
        EnterBattle();
        ASSERT_NE(gGameApp.mControlPanel, nullptr);
        ASSERT_NE(gGameApp.mControlPanel->GetTextLine(), nullptr);
        // The pointer over the view, clear of the texts and the dialogs.
        platform::SetCursorPosition(440, 330);
        ASSERT_TRUE(PostMessageA(gGameApp.GetMainWindow(), WM_MOUSEMOVE, 0, MakeLParam(440, 330)));
        for (int i = 0; i < 5; ++i)
            Frame();
    }

    // One key as the keyboard gives it: the window sees key down, its character, key up.
    void Press(UINT code)
    {
        mKeyMessages.clear();
        Key(code);
        const std::vector<UINT> expected{WM_KEYDOWN, WM_CHAR, WM_KEYUP};
        EXPECT_EQ(mKeyMessages, expected) << "key " << code;
    }

    static bool LineShown() { return gGameApp.mControlPanel->GetTextLine()->TestAttributes(VComponent::kVisible); }

    // The visible picture in a rectangle.
    static std::vector<DWORD> Pixels(int left, int top, int right, int bottom)
    {
        std::vector<DWORD> pixels;
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        EXPECT_NE(screen, nullptr);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                DWORD value = 0;
                EXPECT_TRUE(platform::ReadPixel(screen, x, y, &value));
                pixels.push_back(value);
            }
        return pixels;
    }

    // How many of the pixels a text lights, drawn at (x, y) in the list's font, are lit on the
    // screen in the text list's white.
    static int WhiteTextPixels(const char* text, int x, int y, int& lit)
    {
        Font* font = gRenderer.FindFont(Display::kTextFontName);
        EXPECT_NE(font, nullptr);
        lit = 0;
        if (font == nullptr)
            return 0;
        Surface back;
        EXPECT_TRUE(gRenderer.GetBackBufferSurface(back));
        const int width = gGameApp.mDisplay->GetWidth();
        const int height = gGameApp.mDisplay->GetHeight();
        Surface drawn(back.GetDevice());
        EXPECT_TRUE(drawn.Create(width, height));
        EXPECT_TRUE(drawn.Fill(nullptr, 0));
        font->DrawString(text, x, y, &drawn, 0xFFFFFF);
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        DWORD white = 0;
        int matching = 0;
        for (int j = y; j < y + font->GetHeight() && j < height; ++j)
            for (int i = x; i < width; ++i) {
                DWORD value = 0;
                EXPECT_TRUE(platform::ReadPixel(drawn.GetSurface(), i, j, &value));
                if (value == 0)
                    continue;
                white = value;
                ++lit;
                DWORD shown = 0;
                EXPECT_TRUE(platform::ReadPixel(screen, i, j, &shown));
                if (shown == white)
                    ++matching;
            }
        return matching;
    }

    // Letters and digits typed key by key.
    void TypeKeys(const std::string& text)
    {
        for (const char c : text)
            Press(UINT(std::toupper(static_cast<unsigned char>(c))));
    }

    std::vector<UINT> mKeyMessages;
};

TEST_F(KeysOnDemoDataTest, ReturnAndEscActAtTheFirstPressWhileAnEntryHasTheFocus)
{
    StartOnSet("window");
    struct Row {
        const char* label;
        int screen;
        const char* entry;
        void (*open)(); // brings the screen up with the entry holding the focus
        const char* typed;
        UINT key;
        int after; // the screen shown after the one press
    };
    const Row rows[] = {
        {"new campaign: Return makes it", kSinglePlayerSetup, "CampNameEntry",
         [] { Click(On(kMainMenu, "SinglePlayer")); }, "keys", VK_RETURN, kMissionBrief},
        {"new campaign: Esc drops it", kSinglePlayerSetup, "CampNameEntry",
         [] {
             gGameApp.mScreenManager->SwitchTo(kSinglePlayerSetup);
             Click(On(kSinglePlayerSetup, "New Campaign"));
         },
         "other", VK_ESCAPE, kSinglePlayerSetup},
        {"options: Esc leaves", GameOptions::kScreenId, "PlayerNameEntry",
         [] {
             gGameApp.mScreenManager->SwitchTo(GameOptions::kScreenId);
             Click(On(GameOptions::kScreenId, "PlayerNameEntry"));
         },
         "B", VK_ESCAPE, kMainMenu},
        {"multiplayer set-up: Esc leaves", MultiplayerSetup::kScreenId, "Ip1",
         [] {
             gGameApp.mScreenManager->SwitchTo(MultiplayerSetup::kScreenId);
             Click(On(MultiplayerSetup::kScreenId, "AddressBook"));
             Click(On(MultiplayerSetup::kScreenId, "Ip1"));
         },
         "", VK_ESCAPE, kMainMenu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        row.open();
        ASSERT_EQ(Current(), row.screen);
        const VComponent* entry = On(row.screen, row.entry);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(gGameApp.mDisplay->GetUIManager()->GetSlot(WidgetManager::kSlotFocus), entry);
        TypeKeys(row.typed);
        Press(row.key);
        EXPECT_EQ(Current(), row.after);
        if (row.after == kSinglePlayerSetup) { // the panel closed, the name dropped
            const auto* setup =
                dynamic_cast<SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
            ASSERT_NE(setup, nullptr);
            EXPECT_FALSE(setup->IsNewCampaignOpen());
        }
    }
    EXPECT_TRUE(std::filesystem::exists(CampaignFolder("keys") / "campaign.svc"));
    EXPECT_FALSE(std::filesystem::exists(CampaignFolder("other")));
}

TEST_F(KeysOnDemoDataTest, TheGraveKeyOpensTheCommandLineAndReturnRunsTheTypedWord)
{
    StartBattle();
    if (HasFailure())
        return;
    const MessageList* list = gGameApp.mDisplay->GetTextList();
    ASSERT_EQ(gRenderer.mShowFps, 0);
    int lit = 0;
    EXPECT_LT(WhiteTextPixels("FPS: ", gRenderer.mFpsX, gRenderer.mFpsY, lit), lit) << "shown before it is asked for";

    Press(VK_OEM_3);
    EXPECT_TRUE(LineShown());
    for (const UINT letter : {UINT('F'), UINT('P'), UINT('S')})
        Press(letter);
    EXPECT_EQ(std::string(gGameApp.mControlPanel->GetTextLine()->GetText().GetText()), "fps");
    Press(VK_RETURN);
    EXPECT_FALSE(LineShown());
    EXPECT_EQ(gRenderer.mShowFps, 1);
    // The console's reply in the list.
    bool replied = false;
    for (int i = 0; i < list->GetLineCount(); ++i)
        replied = replied || std::string(list->GetLine(i).GetText()) == "FPS";
    EXPECT_TRUE(replied);

    // The frame rate at the top left, and the game view's statistics in the list's rows.
    Frame();
    Frame();
    EXPECT_EQ(WhiteTextPixels("FPS: ", gRenderer.mFpsX, gRenderer.mFpsY, lit), lit);
    EXPECT_GT(lit, 20);
    EXPECT_EQ(WhiteTextPixels("TERRAIN TRIANGLES: ", list->GetLeft(), list->GetTop() + list->GetLineHeight(), lit),
              lit);
    EXPECT_GT(lit, 20);

    // The same keys once more turn the display off: the line opens again at the grave key.
    Press(VK_OEM_3);
    EXPECT_TRUE(LineShown());
    for (const UINT letter : {UINT('F'), UINT('P'), UINT('S'), UINT(VK_RETURN)})
        Press(letter);
    EXPECT_FALSE(LineShown());
    EXPECT_EQ(gRenderer.mShowFps, 0);

    // On a German or a French keyboard the key below Esc prints '^' or '²': the key is the same, and
    // it opens and closes the line as the window system reports it, typing nothing into it.
    struct Layout {
        const char* name;
        int keycode;
        const char* typed; // "" for a dead key
    };
    HWND window = gGameApp.GetMainWindow();
    for (const Layout& layout : {Layout{"German", SDLK_CARET, ""}, Layout{"French", 0xB2, "\xC2\xB2"}}) {
        SCOPED_TRACE(layout.name);
        for (const bool opens : {true, false}) {
            platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, layout.keycode, true, false);
            platform::QueueTypedText(window, layout.typed);
            platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, layout.keycode, false, false);
            Frame();
            EXPECT_EQ(LineShown(), opens);
            EXPECT_EQ(std::string(gGameApp.mControlPanel->GetTextLine()->GetText().GetText()), "");
        }
    }
}

TEST_F(KeysOnDemoDataTest, TheTextListLiesBeneathThePauseMenuAndTheObjectives)
{
    StartBattle();
    if (HasFailure())
        return;
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    MessageList* list = gGameApp.mDisplay->GetTextList();
    // The game view's statistics push the list's lines down into the dialogs.
    gRenderer.mShowFps = 1;
    const std::string wide(60, 'W');
    struct Case {
        const char* label;
        UINT key;
        int dialog; // place in UIManager::kDialogNames
    };
    for (const Case& c : {Case{"pause menu", VK_ESCAPE, 0}, Case{"objectives", 'O', 2}}) {
        SCOPED_TRACE(c.label);
        Press(c.key);
        VComponent* dialog = ui->GetDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->IsVisible());
        const int left = dialog->GetX(), top = dialog->GetY();
        const int right = left + dialog->GetWidth(), bottom = top + dialog->GetHeight();
        // One frame of the dialog's area, the dialog drawn or not, the list full of wide lines or empty.
        auto area = [&](bool dialogDrawn, bool lines) {
            dialog->SetAttributes(VComponent::kVisible, dialogDrawn);
            list->Clear();
            for (int i = 0; lines && i < 6; ++i)
                list->AddLine(wide.c_str(), 0, 0xFFFFFF);
            EXPECT_TRUE(gRenderer.RenderFrame());
            return Pixels(left, top, right, bottom);
        };
        const std::vector<DWORD> scene = area(false, false);
        const std::vector<DWORD> sceneAndText = area(false, true);
        const std::vector<DWORD> withDialog = area(true, false);
        const std::vector<DWORD> shown = area(true, true);
        ASSERT_TRUE(dialog->IsVisible());
        // Where the dialog draws its own pixels they stay its own, text beneath or not.
        int own = 0, underText = 0, coveredByText = 0;
        for (size_t i = 0; i < scene.size(); ++i) {
            if (withDialog[i] == scene[i])
                continue; // the dialog leaves the view to show there
            ++own;
            if (sceneAndText[i] != scene[i])
                ++underText;
            if (shown[i] != withDialog[i])
                ++coveredByText;
        }
        EXPECT_GT(own, 1000);
        EXPECT_GT(underText, 50) << "the list's lines do not reach the dialog";
        EXPECT_EQ(coveredByText, 0);

        Press(c.key); // closes it again
        EXPECT_FALSE(dialog->IsVisible());
    }
}

} // namespace
