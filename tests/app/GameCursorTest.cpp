// The pointer in the running game: made by the display from the image folder, drawn by the frame
// callbacks into the back buffer, and made anew with every device.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Cursor.h"
#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "core/GameSettings.h"
#include "AppTestSupport.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "tests/renderer/ImageTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImageSide = 24;
const imagetest::Rgba kKey{255, 0, 255, 255};
const imagetest::Rgba kBackground{0, 0, 255, 255};

// Every shape has its own colour, so a pixel tells which image was drawn.
imagetest::Rgba ShapeColor(int shape)
{
    return {uint8_t(20 + shape * 10), uint8_t(220 - shape * 8), 40, 255};
}

class GameCursorTest : public AppTest {
protected:
    // The 21 pointer images, but those named in `missing`, in a folder the display searches. Each
    // is its shape's colour with a keyed lower-right quarter; animated ones stack 8 such frames.
    void WritePointerImages(const std::set<std::string>& missing = {})
    {
        const fs::path folder = mFolder / "Bitmaps" / "Interface";
        fs::remove_all(mFolder / "Bitmaps");
        // The renderer's image cache would still answer for an image the case leaves out.
        std::vector<fs::path> cached;
        for (const auto& entry : fs::directory_iterator(mFolder))
            if (entry.is_regular_file() && (entry.path().extension() == ".RSB" || entry.path().extension() == ".rsb"))
                cached.push_back(entry.path());
        for (const fs::path& path : cached)
            fs::remove(path);
        fs::create_directories(folder);
        for (int shape = 0; shape < Cursor::kShapeCount; ++shape) {
            const std::string name = Cursor::GetShapeInfo(shape)->mFileName;
            if (missing.count(name) != 0)
                continue;
            const int frames = Cursor::IsAnimatedShape(shape) ? Cursor::kFrameCount : 1;
            std::vector<imagetest::Rgba> pixels;
            for (int y = 0; y < kImageSide * frames; ++y)
                for (int x = 0; x < kImageSide; ++x) {
                    const bool keyed = x >= kImageSide / 2 && y % kImageSide >= kImageSide / 2;
                    pixels.push_back(keyed ? kKey : ShapeColor(shape));
                }
            imagetest::WriteFile(folder / name, imagetest::MakeBmp(kImageSide, kImageSide * frames, pixels));
        }
    }

    static void PointAt(int x, int y)
    {
        POINT point{x, y};
        ClientToScreen(gGameApp.mDisplay->GetWindow(), &point);
        platform::SetCursorPosition(point.x, point.y);
    }

    static void FillBackBuffer(const imagetest::Rgba& color)
    {
        Surface* back = gRenderer.GetBackBuffer();
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->Fill(nullptr, back->RGBToPixel(color.r, color.g, color.b)));
    }

    // True when the back buffer's pixel is the colour, as the back buffer stores it.
    static bool PixelIs(int x, int y, const imagetest::Rgba& color)
    {
        Surface* back = gRenderer.GetBackBuffer();
        const DWORD wanted = back->RGBToPixel(color.r, color.g, color.b);
        const auto* bytes = static_cast<const uint8_t*>(back->Lock());
        if (bytes == nullptr)
            return false;
        const int size = back->GetBytesPerPixel();
        const DWORD value = Surface::ReadPixelValue(bytes + y * back->GetPitch() + x * size, size);
        back->Unlock();
        return value == wanted;
    }
};

TEST_F(GameCursorTest, TheDisplayLoadsThePointerAndAMissingImageIsNeverDrawn)
{
    struct Case {
        const char* name;
        std::set<std::string> missing;
        bool loaded;
        int missingShape; // -1: every shape has its image
    };
    const Case cases[] = {
        {"every image", {}, true, -1},
        {"no default image", {"CursorDefault.bmp"}, false, 0},
        {"no edge image", {"Cursor-LeftBump.BMP"}, true, 1},
        {"no animated image", {"IllegalCursor-A.BMP"}, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        mLog.clear();
        WritePointerImages(c.missing);
        StartApp();
        Cursor* cursor = gGameApp.mDisplay->GetCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->IsLoaded(), c.loaded);
        for (int shape = 0; shape < Cursor::kShapeCount; ++shape) {
            const auto* image = static_cast<const Surface*>(cursor->GetShapeImage(shape));
            EXPECT_EQ(image == nullptr, shape == c.missingShape) << shape;
            if (image != nullptr) {
                EXPECT_TRUE(image->IsColorKeyed()) << shape;
            }
        }
        if (c.missingShape >= 0) {
            EXPECT_TRUE(
                Logged(std::string("Cursor: could not load ") + Cursor::GetShapeInfo(c.missingShape)->mFileName));
        }

        // A shell frame with the pointer at (100, 50) in the shape that may lack its image.
        gGameApp.mState = GameApp::kStateShell;
        cursor->SetShape(c.missingShape >= 0 ? c.missingShape : 0);
        FillBackBuffer(kBackground);
        PointAt(100, 50);
        ShellFrameEnd();
        EXPECT_EQ(PixelIs(100, 50, ShapeColor(cursor->GetShape())), c.missingShape < 0);
        if (c.missingShape >= 0) {
            EXPECT_TRUE(PixelIs(100, 50, kBackground));
        }
    }
}

TEST_F(GameCursorTest, AShellFrameShowsThePointerAndTheNextPutsTheBackgroundBack)
{
    WritePointerImages();
    StartApp();
    gGameApp.mState = GameApp::kStateShell;
    FillBackBuffer(kBackground);
    PointAt(100, 50);
    ShellFrameEnd();
    EXPECT_TRUE(PixelIs(100, 50, ShapeColor(0))); // hot spot 0, 0
    EXPECT_TRUE(PixelIs(100 + 11, 50 + 11, ShapeColor(0)));
    EXPECT_TRUE(PixelIs(100 + 12, 50 + 12, kBackground)); // the keyed quarter
    EXPECT_TRUE(PixelIs(99, 49, kBackground));

    PointAt(300, 200);
    ShellFrameEnd();
    for (const auto& [x, y] : {std::pair{100, 50}, std::pair{111, 61}, std::pair{100 + 23, 50}})
        EXPECT_TRUE(PixelIs(x, y, kBackground)) << x << "," << y;
    EXPECT_TRUE(PixelIs(300, 200, ShapeColor(0)));

    // Hidden (the heading drag): the last pointer goes and none is drawn.
    gGameApp.mDisplay->mCursorShown = 0;
    PointAt(400, 300);
    ShellFrameEnd();
    EXPECT_TRUE(PixelIs(300, 200, kBackground));
    EXPECT_TRUE(PixelIs(400, 300, kBackground));
}

TEST_F(GameCursorTest, ADisplayResetMakesThePointerAnewForTheNewDevice)
{
    struct Case {
        const char* name;
        int32_t state;
        int32_t edgeBumping; // the settings' UseEdgeBumping
        int shapeAtCorner;   // what a frame shows with the pointer at the top-left corner
    };
    const Case cases[] = {
        {"shell", GameApp::kStateShell, 1, 0},
        {"battle", GameApp::kStateGame, 1, 5},
        {"battle without edge scrolling", GameApp::kStateGame, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        WritePointerImages();
        StartApp();
        gGameApp.mState = c.state;
        gGameApp.mSettings->mUseEdgeBumping = c.edgeBumping;
        Cursor* old = gGameApp.mDisplay->GetCursor();
        ASSERT_NE(old, nullptr);
        old->SetShape(Cursor::kShapeMine);
        ASSERT_TRUE(gGameApp.ResetDisplay(c.state == GameApp::kStateGame));
        Cursor* cursor = gGameApp.mDisplay->GetCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_TRUE(cursor->IsLoaded());
        EXPECT_EQ(cursor->GetShape(), 0);
        EXPECT_EQ(cursor->GetEdgeMode(), c.shapeAtCorner != 0);
        // The new images are drawn: under the sanitizer a freed one would not pass unseen.
        FillBackBuffer(kBackground);
        PointAt(0, 0);
        if (c.state == GameApp::kStateGame)
            GameFrameEnd();
        else
            ShellFrameEnd();
        EXPECT_TRUE(PixelIs(0, 0, ShapeColor(c.shapeAtCorner)));
    }
}

} // namespace
