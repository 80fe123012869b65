// The mouse pointer and the heading dial as the player sees them on the demo set: the pointer's
// picture drawn at the pointer with the ground round its shape left showing, and the dial a ring
// with the battle showing round it, in the software mode and on the 3-D device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/Cursor.h"
#include "common/renderer/ImageFile.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "screens/HeadingDial.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"

namespace {

using screenreading::Rgb;

class PointerOnDemoDataTest : public demodatatest::ShellDriver, public ::testing::WithParamInterface<const char*> {
protected:
    // A square of the window as it shows now, in the window's coordinates.
    static screenreading::Picture Shown(int left, int top, int size)
    {
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        return screenreading::Take(platform::GetPrimarySurface(), RECT{left + origin.x, top + origin.y,
                                                                       left + origin.x + size, top + origin.y + size});
    }
};

// The default pointer over the main menu's title: where its picture is magenta the title shows as
// it did with the pointer away, elsewhere the picture's own colours, its hot spot on the pointer.
TEST_P(PointerOnDemoDataTest, TheDefaultPointerIsDrawnAsItsShapeWithTheTitleShowingRoundIt)
{
    demodatatest::StartAlike();
    StartOnSet(GetParam());
    const Cursor::ShapeInfo* info = Cursor::GetShapeInfo(Cursor::kShapeDefault);
    std::ifstream in(mFolder / "Bitmaps/Interface" / info->mFileName, std::ios::binary);
    BmpImage image;
    ASSERT_EQ(image.Read(in), 0);
    ASSERT_EQ(image.GetBitCount(), 24);
    const int width = image.GetWidth(), height = image.GetHeight();
    const int box = std::max(width, height);

    // The title's text: a point a little into it, where the pointer's box covers letters.
    const VComponent* title = On(kMainMenu, "Title");
    ASSERT_NE(title, nullptr);
    const int x = title->GetX() + title->GetWidth() / 2 - 40, y = title->GetY() + 2;
    PointAt(600, 470);
    Frame();
    const screenreading::Picture away = Shown(x, y, box);
    PointAt(x + info->mHotSpotX, y + info->mHotSpotY);
    Frame();
    const screenreading::Picture over = Shown(x, y, box);
    ASSERT_EQ(over.pixels.size(), away.pixels.size());
    ASSERT_FALSE(over.pixels.empty());

    int shape = 0, shapeWrong = 0, ground = 0, groundWrong = 0, groundText = 0;
    const Rgb background = away.pixels.front();
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const uint8_t* p = &image.GetPixels()[(size_t(j) * size_t(width) + size_t(i)) * 3];
            const Rgb picture{p[2], p[1], p[0]};
            const size_t at = size_t(j) * size_t(box) + size_t(i);
            if (picture == Rgb{255, 0, 255}) {
                ++ground;
                groundWrong += !Near(over.pixels[at], away.pixels[at]);
                groundText += !Near(away.pixels[at], background);
            } else {
                ++shape;
                shapeWrong += !Near(over.pixels[at], picture);
            }
        }
    KeepPicture(std::string("Pointer-menu-") +
                (std::string(GetParam()).find("software") != std::string::npos ? "software" : "device"));
    EXPECT_GT(shape, 0);
    EXPECT_EQ(shapeWrong, 0) << "the pointer's shape is not drawn at its hot spot";
    EXPECT_EQ(groundWrong, 0) << "the pointer covers the title round its shape";
    EXPECT_GT(groundText, 20) << "no letters of the title round the pointer to see";
}

// The heading dial over a battle, the camera behind a vehicle: the corners of the face's square
// show the ground, its ring is drawn all round, and the arrow is drawn over the face.
TEST_P(PointerOnDemoDataTest, TheHeadingDialIsARingWithTheGroundShowingRoundIt)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf");
    demodatatest::StartAlike();
    StartApp((std::string(GetParam()) + " gogogo kazfile=bench.IDX").c_str());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    const std::vector<Actor*> vehicles = demodatatest::ForceVehicles(1);
    ASSERT_FALSE(vehicles.empty());
    ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
    gGameApp.mBattle.mObserver->Follow(vehicles.front());
    PointAt(20, 20);
    for (int i = 0; i < 10; ++i)
        Frame(33);
    const HeadingDial* dial = gGameApp.mDisplay->GetHeadingDial();
    ASSERT_NE(dial, nullptr);
    const int size = int(dial->mWidth);
    ASSERT_GE(size, 48);
    const int left = int(dial->mCentreX - dial->mWidth / 2.0f), top = int(dial->mCentreY - dial->mHeight / 2.0f);
    const screenreading::Picture shown = Shown(left, top, size);
    ASSERT_EQ(shown.pixels.size(), size_t(size) * size_t(size));
    KeepPicture(std::string("Dial-battle-") +
                (std::string(GetParam()).find("software") != std::string::npos ? "software" : "device"));
    auto at = [&](int x, int y) { return shown.pixels[size_t(y) * size_t(size) + size_t(x)]; };
    const Rgb magenta{255, 0, 255};
    int ground = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (const auto& [cx, cy] : {std::pair{x, y}, std::pair{size - 1 - x, y}, std::pair{x, size - 1 - y},
                                         std::pair{size - 1 - x, size - 1 - y}}) {
                const Rgb pixel = at(cx, cy);
                ground += !Near(pixel, magenta) && std::max({pixel.red, pixel.green, pixel.blue}) > 40;
            }
    EXPECT_EQ(ground, 36) << "the face's square hides the ground at its corners";
    // The ring, light all round (whichever way the face is turned; the dial is drawn half see-through,
    // so its light grey shows over the grass as a pale green).
    int ring = 0;
    for (int step = 0; step < 72; ++step) {
        const double angle = double(step) * 3.14159265 / 36.0;
        const double r = double(size) * 0.44;
        const Rgb pixel =
            at(int(double(size) / 2.0 + r * std::cos(angle)), int(double(size) / 2.0 + r * std::sin(angle)));
        ring += std::min({pixel.red, pixel.green, pixel.blue}) >= 110;
    }
    EXPECT_GE(ring, 68) << "no ring round the face at " << left << "," << top;
    // The arrow, yellow (half over the face), somewhere over the face's middle.
    int arrow = 0;
    for (int y = size / 4; y < size * 3 / 4; ++y)
        for (int x = size / 4; x < size * 3 / 4; ++x) {
            const Rgb pixel = at(x, y);
            arrow += pixel.red >= 110 && pixel.green >= 100 && pixel.red - pixel.blue >= 70;
        }
    EXPECT_GE(arrow, 30) << "no arrow over the face";
    EXPECT_EQ(std::count(shown.pixels.begin(), shown.pixels.end(), magenta), 0) << "the arrow's key is drawn";
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerOnDemoDataTest, ::testing::Values("window software", "window"));

} // namespace
