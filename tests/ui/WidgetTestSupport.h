// The interactive controls on the fixture screen: a headless renderer, a 5x11 bitmap font, face and
// picture images, a panel that records its events and a sound manager that records its clicks.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "platform/Clipboard.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/renderer/TextTestSupport.h"
#include "tests/support/TestFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace widgettest {

namespace fs = std::filesystem;

// Builds a small screen of real widgets for tests to click, type into and draw. SetUp writes the
// font and images to a fresh folder, puts it on the renderer's search path, then makes fonts,
// manager and target surface before it loads the fixture screen. The manager answers the class
// name "Recorder" with a recording panel and notes sounds instead of playing them. A test sends
// input through Click, Key or Type and reads what the panel heard, or calls DrawScreen and checks
// pixels of mTarget.
constexpr int kCell = 11;
constexpr int kGlyph = 5; // every glyph is 5 columns wide and advances 6

// One event copied by value; the source is kept as a name, so the record does not depend on the
// widget living on.
struct Heard {
    int32_t type;
    int32_t a;
    int32_t b;
    std::string source;
};

// The fixture's "Panel": a container that keeps every event its children send it.
struct Recorder : VContainer {
    bool HandleEvent(const ui::Event& event) override
    {
        // An event without a source is kept with an empty name. Passing it on to VContainer
        // afterwards keeps the panel's normal handling.
        mHeard.push_back(
            Heard{event.mType, event.mA, event.mB, event.mSource != nullptr ? event.mSource->GetName().GetText() : ""});
        return VContainer::HandleEvent(event);
    }
    int Count(int32_t type, const std::string& source) const
    {
        int count = 0;
        for (const Heard& heard : mHeard)
            count += heard.type == type && heard.source == source ? 1 : 0;
        return count;
    }
    std::vector<Heard> mHeard;
};

// Click sounds by name and volume, played nowhere.
struct ClickSounds {
    std::vector<std::pair<std::string, float>> mPlayed;
};

class Manager : public uitest::TestManager {
public:
    VComponent* CreateWidget(const char* className) override
    {
        // The null check comes first because building a std::string from null is undefined; null
        // goes on to the base class like any other name.
        if (className != nullptr && std::string(className) == "Recorder")
            return new Recorder;
        return WidgetManager::CreateWidget(className);
    }
    void PlayInterfaceSound(const char* name, float volume) override
    {
        mSounds.mPlayed.emplace_back(name != nullptr ? name : "", volume);
    }
    ClickSounds mSounds;
};

// The manager borrows the font manager, and mPanel points into the manager's widget tree, so
// mPanel is good only while mManager lives.
class WidgetTest : public texttest::TextTest {
protected:
    // Solid colours that the 16-bit display keeps exactly.
    static constexpr imagetest::Rgba kFrames[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // A raw 16-bit pixel value, not a colour: it can be compared with PixelAt directly.
    static constexpr DWORD kBackground = 0x1234;

    void SetUp() override
    {
        // The base set-up has to run first, since the inherited mWindow is given to the manager
        // below.
        TextTest::SetUp();
        platform::ResetClipboard();
        mFolder = testsupport::FreshTestFolder("widgets");
        // The font: one cell per character from 32 on, its first five columns solid.
        const int cells = 137;
        // The cells stand in one column, so the image is 11 wide and 11 * 137 = 1507 high. 'A' is
        // character 65, the 33rd after 32, and its cell starts at row 363.
        std::vector<imagetest::Rgba> font(size_t(kCell * kCell * cells), imagetest::Rgba{0, 0, 0, 255});
        for (int y = 0; y < kCell * cells; ++y)
            for (int x = 0; x < kGlyph; ++x)
                font[size_t(y * kCell + x)] = imagetest::Rgba{128, 0, 255, 255};
        imagetest::WriteFile(mFolder / "default.bmp", imagetest::MakeBmp(kCell, kCell * cells, font));
        // A button face: four 40x20 frames, one colour each.
        std::vector<imagetest::Rgba> face;
        // The frames are stacked downwards, 20 rows each: frame 2, the blue one, starts at row 40.
        for (int frame = 0; frame < 4; ++frame)
            face.insert(face.end(), size_t(40 * 20), kFrames[frame]);
        imagetest::WriteFile(mFolder / "face.bmp", imagetest::MakeBmp(40, 80, face));
        for (int picture = 0; picture < 3; ++picture)
            imagetest::WriteFile(mFolder / ("pic" + std::to_string(picture) + ".bmp"),
                                 imagetest::MakeBmp(20, 20, std::vector<imagetest::Rgba>(400, kFrames[picture])));
        ASSERT_TRUE(gRenderer.GetSearchPath()->AddDirectory(mFolder.c_str()));
        mFonts = std::make_unique<FontManager>();
        mFonts->SetFontFolder(mFolder.c_str());
        mManager = std::make_unique<Manager>();
        // Set before Init and before the screen is loaded, so that GetFontManager already has an
        // answer when the widgets are made.
        mManager->mFonts = mFonts.get();
        mManager->SetWindow(mWindow);
        mManager->SetFolder((mFolder.string() + "/").c_str());
        ASSERT_TRUE(mManager->Init());
        mTarget = std::make_unique<Surface>(640, 480);
        ASSERT_TRUE(mManager->LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/widgets.txt").c_str()));
        ASSERT_NE(mManager->GetRoot(), nullptr);
        // The cast also gives null when "Panel" is a widget of another class, and the assert then
        // stops the set-up.
        mPanel = dynamic_cast<Recorder*>(mManager->GetRoot()->FindChild("Panel"));
        ASSERT_NE(mPanel, nullptr);
    }

    void TearDown() override
    {
        // Key states live in the platform layer, outside the fixture: a test that ends with a key
        // down would leave it down for the next.
        platform::SetKeyDown(VK_LBUTTON, false);
        platform::SetKeyDown(VK_SHIFT, false);
        mTarget.reset();
        mManager.reset(); // the widgets give their fonts back first
        mFonts.reset();
        fs::remove_all(mFolder);
        TextTest::TearDown();
    }

    template <typename Widget>
    Widget* Find(const char* name) const
    {
        // Null when the named widget is not of the type asked for, so a test should check the
        // result before using it.
        return dynamic_cast<Widget*>(mPanel->FindChild(name));
    }

    bool Send(UINT message, int x, int y, WPARAM wParam = 0)
    {
        return mManager->HandleWindowMessage(message, wParam, MakeLParam(x, y));
    }
    bool Key(UINT message, WPARAM key) { return mManager->HandleWindowMessage(message, key, 0); }
    void Click(int x, int y)
    {
        // The order a real mouse gives: the pointer arrives, then the button goes down and up at
        // the same point.
        Send(WM_MOUSEMOVE, x, y);
        Send(WM_LBUTTONDOWN, x, y);
        Send(WM_LBUTTONUP, x, y);
    }
    void Type(const std::string& text)
    {
        // Without the cast to uint8_t a signed char such as 0xE9 would be sign-extended to a huge
        // key value instead of 233.
        for (const char c : text)
            Key(WM_CHAR, WPARAM(uint8_t(c)));
    }

    // The whole screen drawn afresh onto the target filled with kBackground.
    void DrawScreen()
    {
        // A failed assert here leaves this helper only; the calling test goes on with nothing
        // drawn.
        ASSERT_TRUE(mTarget->Fill(nullptr, kBackground));
        mManager->Draw(mTarget.get());
    }
    // Copies the whole 640x480 surface, 307200 pixels, for one value; a test that reads many
    // should call Pixels once.
    DWORD PixelAt(int x, int y) { return uitest::Pixels(*mTarget)[size_t(y * mTarget->GetWidth() + x)]; }
    DWORD Value(uint32_t widgetColor)
    {
        // Widget colours hold red in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
        // The top byte is ignored and 255 used as alpha.
        return mTarget->ColorToValue(int(widgetColor & 0xFF), int((widgetColor >> 8) & 0xFF),
                                     int((widgetColor >> 16) & 0xFF), 255);
    }
    DWORD Value(imagetest::Rgba color) { return mTarget->ColorToValue(color.r, color.g, color.b, 255); }

    fs::path mFolder;
    std::unique_ptr<FontManager> mFonts;
    std::unique_ptr<Manager> mManager;
    std::unique_ptr<Surface> mTarget;
    Recorder* mPanel = nullptr;
};

} // namespace widgettest
