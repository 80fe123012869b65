// The drawn mouse pointer: hot spots, edge images, clipping, animation, command shapes, save-under.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

// These tests run the drawn mouse pointer against a host that keeps no pixels: the cursor asks
// FakeHost for images, save surfaces and game state, and the blits it issues are recorded for the
// tests to read. The fixture supplies a headless 640 x 480 window, a hand-driven clock and DrawAt,
// which moves the system pointer, draws once and returns the last blit. Tests steer the cursor by
// changing the host's public fields between draws, and judge it by the source image, position and
// source rectangle of the recorded blits. Save-under tests also depend on call order, with
// RestoreBackground coming before the draw of each frame.
struct FakeSurface {
    std::string name;
    int width = 0;
    int height = 0;
};

// One recorded Blit call. It holds values and plain pointers, so a copy stays usable after the
// host's list is cleared, as long as the host itself lives.
struct BlitRecord {
    FakeSurface* target;
    int x;
    int y;
    FakeSurface* source;
    CursorRect from;
    bool keyed;
};

// Answers the cursor from plain fields and logs what it does. Surfaces go out as raw FakeSurface
// pointers while the host keeps ownership in mSurfaces.
class FakeHost : public CursorHost {
public:
    FakeHost() { mTarget = Make("back buffer", 640, 480); }

    CursorSurface LoadImage(const char* fileName) override
    {
        const std::string name = fileName;
        // The lookup is exact, so a name in mMissing must match the requested file name in case
        // too: "CursorDefault.bmp" but "CursorArtillery.BMP".
        if (mMissing.count(name) != 0)
            return nullptr;
        // Animated images stack eight 32-pixel frames.
        const bool stacked = name == "CursorArtillery.BMP" || name == "CursorBridge.BMP" || name == "CursorMine.BMP" ||
                             name == "CursorAirStrike.BMP" || name.find("-A.BMP") != std::string::npos;
        // A stacked image is 32 * 8 = 256 pixels high, so a cursor that blitted the whole image
        // instead of one frame would fail the height checks of 32.
        return Make(name, mImageWidth, stacked ? 32 * 8 : 32);
    }
    CursorSurface CreateSurface(int width, int height) override
    {
        ++mCreated;
        return Make("save", width, height);
    }
    // Nothing is freed here: the surface stays in mSurfaces, so a test can still read its name and
    // size after the cursor has been destroyed.
    void ReleaseSurface(CursorSurface surface) override
    {
        ++mReleased;
        mReleasedSurfaces.push_back(static_cast<FakeSurface*>(surface));
    }
    bool GetSize(CursorSurface surface, int* width, int* height) override
    {
        auto* fake = static_cast<FakeSurface*>(surface);
        *width = fake->width;
        *height = fake->height;
        return true;
    }
    void Blit(CursorSurface target, int x, int y, CursorSurface source, const CursorRect& from, bool keyed) override
    {
        // List order is call order, which lets the save-under test prove that the background was
        // copied before the pointer was drawn.
        mBlits.push_back({static_cast<FakeSurface*>(target), x, y, static_cast<FakeSurface*>(source), from, keyed});
    }
    bool IsPointerOverInterface() override { return mOverInterface; }
    bool IsModal() override { return mModal; }
    int GetApplicationState() override { return mState; }
    bool IsFullScreen() override { return mFullScreen; }
    bool IsPageFlipping() override { return mPageFlipping; }
    int GetCommandMode() override { return mCommandMode; }

    FakeSurface* Make(const std::string& name, int width, int height)
    {
        // Each surface has its own allocation, so pointers already handed out stay valid when the
        // vector grows and moves its elements.
        mSurfaces.push_back(std::make_unique<FakeSurface>(FakeSurface{name, width, height}));
        return mSurfaces.back().get();
    }

    std::vector<std::unique_ptr<FakeSurface>> mSurfaces;
    std::set<std::string> mMissing;
    std::vector<BlitRecord> mBlits;
    std::vector<FakeSurface*> mReleasedSurfaces;
    FakeSurface* mTarget = nullptr;
    int mImageWidth = 32;
    int mCreated = 0;
    int mReleased = 0;
    bool mOverInterface = false;
    bool mModal = false;
    // With 4 the cursor saves no background; the save-under tests set 3 before building their
    // cursor.
    int mState = 4;
    bool mFullScreen = false;
    bool mPageFlipping = false;
    int mCommandMode = 0;
};

LRESULT QuietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

class CursorTest : public ::testing::Test {
protected:
    // The clock is frozen at a fixed value so that animation frames depend only on the test. The
    // window class has to be registered before CreateWindowExA can find it by name, and a failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::UseManualClock(true);
        platform::SetClock(10000);
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = QuietProc;
        windowClass.lpszClassName = "Quendril";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow =
            CreateWindowExA(0, "Quendril", "Quendril", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
    }
    // Switches the manual clock off and resets the window system again, so later suites do not
    // inherit a stopped clock or this window.
    void TearDown() override
    {
        platform::UseManualClock(false);
        platform::ResetWindowSystem();
    }

    // Draws with the pointer at (x, y) and returns the one pointer blit.
    BlitRecord DrawAt(Cursor& cursor, int x, int y)
    {
        // Clearing first means that the list afterwards holds the blits of this draw alone.
        mHost.mBlits.clear();
        platform::SetCursorPosition(x, y);
        cursor.Draw(mWindow, mHost.mTarget);
        const BlitRecord none{nullptr, 0, 0, nullptr, {}, false};
        // The last blit is the pointer even when a background save came before it. If nothing was
        // drawn the result has a null source, so callers check the source before they read its
        // name.
        return mHost.mBlits.empty() ? none : mHost.mBlits.back();
    }

    // The cursors are locals of the test bodies and take this host's address. The fixture outlives
    // them, so the surface releases in their destructors still reach a live host.
    FakeHost mHost;
    HWND mWindow = nullptr;
};

TEST_F(CursorTest, LoadsEveryShapeAndStartsWithTheDefault)
{
    Cursor cursor(&mHost);
    EXPECT_TRUE(cursor.IsLoaded());
    EXPECT_EQ(cursor.GetShape(), 0);
    EXPECT_EQ(static_cast<FakeSurface*>(cursor.GetImage())->name, "CursorDefault.bmp");
    for (int shape = 0; shape < Cursor::kShapeCount; ++shape)
        EXPECT_EQ(static_cast<FakeSurface*>(cursor.GetShapeImage(shape))->name, Cursor::GetShapeInfo(shape)->mFileName);
    // The two surfaces are the save areas, one for each buffer when page flipping is on.
    EXPECT_EQ(mHost.mCreated, 2);
}

TEST_F(CursorTest, DestructorReleasesBothSaveSurfaces)
{
    {
        // The inner scope ends the cursor's life here, so its releases are already counted when
        // the checks below run.
        Cursor cursor(&mHost);
    }
    ASSERT_EQ(mHost.mReleased, 2);
    for (FakeSurface* surface : mHost.mReleasedSurfaces) {
        EXPECT_EQ(surface->name, "save");
        EXPECT_EQ(surface->width, Cursor::kSaveWidth);
        EXPECT_EQ(surface->height, Cursor::kSaveHeight);
    }
}

TEST_F(CursorTest, EachShapeIsPlacedByItsHotSpot)
{
    struct Row {
        int shape;
        int hotX;
        int hotY;
    };
    // One row for each shape from 0 to 20: the shape, then the hot spot inside its image. The
    // image is drawn at the pointer position less the hot spot, so shape 2 with (24, 12) at (300,
    // 200) lands at (276, 188).
    const Row rows[] = {{0, 0, 0},    {1, 0, 12},   {2, 24, 12}, {3, 12, 0}, {4, 12, 24},  {5, 0, 0},    {6, 24, 0},
                        {7, 0, 24},   {8, 24, 24},  {9, 8, 8},   {10, 8, 8}, {11, 8, 8},   {12, 12, 12}, {13, 12, 12},
                        {14, 12, 12}, {15, 12, 12}, {16, 5, 5},  {17, 5, 5}, {18, 12, 12}, {19, 12, 12}, {20, 12, 12}};
    Cursor cursor(&mHost);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        cursor.SetShape(row.shape);
        // This point is far enough from the borders that no shape is clipped, so the drawn
        // position shows the hot spot alone.
        const BlitRecord blit = DrawAt(cursor, 300, 200);
        ASSERT_NE(blit.source, nullptr);
        EXPECT_EQ(blit.source->name, Cursor::GetShapeInfo(row.shape)->mFileName);
        EXPECT_EQ(blit.x, 300 - row.hotX);
        EXPECT_EQ(blit.y, 200 - row.hotY);
        EXPECT_EQ(blit.from.height, 32); // one frame of an animated image
        EXPECT_TRUE(blit.keyed);
    }
}

TEST_F(CursorTest, EdgeModeShowsTheBumpImageOfEachBorder)
{
    struct Row {
        int x;
        int y;
        const char* image;
        int drawnX;
        int drawnY;
    };
    // The pointer is 32 x 32: at the right and bottom borders it sits flush with the border.
    const Row rows[] = {
        {0, 0, "Cursor-UpperLeftBump.BMP", 0, 0},      {300, 0, "Cursor-UpBump.BMP", 288, 0},
        {639, 0, "Cursor-UpperRightBump.BMP", 608, 0}, {0, 200, "Cursor-LeftBump.BMP", 0, 188},
        {650, 200, "Cursor-RightBump.BMP", 608, 188},  {0, 479, "Cursor-LowerLeftBump.BMP", 0, 448},
        {300, 500, "Cursor-DownBump.BMP", 288, 448},   {639, 479, "Cursor-LowerRightBump.BMP", 608, 448},
        {300, 200, "CursorMove.bmp", 292, 192},
    };
    Cursor cursor(&mHost);
    // Edge mode replaces the image only while the pointer is at a border. The last row, well
    // inside the target, still gets the image of shape 10 at (300 - 8, 200 - 8).
    cursor.SetEdgeMode(true);
    cursor.SetShape(10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image);
        // Take the row at (639, 0): less the hot spot's 24 the image would start at 615 and lose
        // columns on the right, so it is moved to 640 - 32 = 608 and drawn whole. At the bottom
        // the same rule gives 480 - 32 = 448.
        const BlitRecord blit = DrawAt(cursor, row.x, row.y);
        ASSERT_NE(blit.source, nullptr);
        EXPECT_EQ(blit.source->name, row.image);
        EXPECT_EQ(blit.x, row.drawnX);
        EXPECT_EQ(blit.y, row.drawnY);
        EXPECT_EQ(blit.from.width, 32);
        EXPECT_EQ(blit.from.height, 32);
    }
    // The edge image is drawn only: the chosen shape stays.
    EXPECT_EQ(cursor.GetShape(), 10);
}

TEST_F(CursorTest, InterfaceAndModalDialogsOverrideTheEdgeImage)
{
    Cursor cursor(&mHost);
    cursor.SetEdgeMode(true);
    cursor.SetShape(12);

    mHost.mOverInterface = true;
    // The corner (0, 0) would show the upper-left bump in edge mode, and the chosen shape is 12,
    // so the default image proves that the interface outranks both.
    BlitRecord blit = DrawAt(cursor, 0, 0);
    ASSERT_NE(blit.source, nullptr);
    EXPECT_EQ(blit.source->name, "CursorDefault.bmp");
    EXPECT_EQ(blit.from.height, 32);

    // Leaving the panel brings the command pointer back.
    mHost.mOverInterface = false;
    // Edge mode is still on here. The modal state alone suppresses the bump image, and the chosen
    // shape is drawn even in the corner.
    mHost.mModal = true;
    blit = DrawAt(cursor, 0, 0);
    ASSERT_NE(blit.source, nullptr);
    EXPECT_EQ(blit.source->name, "CursorArtillery.BMP");

    mHost.mModal = false;
    cursor.SetEdgeMode(false);
    blit = DrawAt(cursor, 0, 0);
    ASSERT_NE(blit.source, nullptr);
    EXPECT_EQ(blit.source->name, "CursorArtillery.BMP");
}

TEST_F(CursorTest, ImageIsClippedToTheTarget)
{
    struct Row {
        int shape;
        int x;
        int y;
        CursorRect from;
        int drawnX;
        int drawnY;
    };
    // The source rectangle is left, top, width, height. Shape 9 has its hot spot at (8, 8), so at
    // (0, 0) the image would start at (-8, -8): the first 8 columns and rows are skipped, 24 x 24
    // remain, and drawing starts at (0, 0). At (630, 470) only 640 - 630 = 10 columns and 480 -
    // 470 = 10 rows fit.
    const Row rows[] = {
        {9, 0, 0, {8, 8, 24, 24}, 0, 0},         // hot spot pushes it off the top left
        {9, 4, 300, {4, 0, 28, 32}, 0, 292},     // off the left only
        {0, 630, 470, {0, 0, 10, 10}, 630, 470}, // shortened at the right and bottom
        {0, 900, 900, {0, 0, 1, 1}, 639, 479},   // clamped to the last pixel
        {0, -50, -50, {0, 0, 32, 32}, 0, 0},     // clamped to the first pixel
    };
    Cursor cursor(&mHost);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        cursor.SetShape(row.shape);
        const BlitRecord blit = DrawAt(cursor, row.x, row.y);
        ASSERT_NE(blit.source, nullptr);
        EXPECT_EQ(blit.x, row.drawnX);
        EXPECT_EQ(blit.y, row.drawnY);
        EXPECT_EQ(blit.from.left, row.from.left);
        EXPECT_EQ(blit.from.top, row.from.top);
        EXPECT_EQ(blit.from.width, row.from.width);
        EXPECT_EQ(blit.from.height, row.from.height);
    }
}

TEST_F(CursorTest, FullScreenPullsThePointerBackFromTheRightAndBottom)
{
    Cursor cursor(&mHost);
    POINT point;

    DrawAt(cursor, 700, 520);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 700); // windowed: the system pointer is left alone

    // In full screen the draw also moves the system pointer itself, so GetCursorPos afterwards
    // reports the corrected place.
    mHost.mFullScreen = true;
    DrawAt(cursor, 700, 520);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 639);
    EXPECT_EQ(point.y, 479);

    // The axes are corrected separately: only x lies beyond the border, so y keeps its 100.
    DrawAt(cursor, 700, 100);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 639);
    EXPECT_EQ(point.y, 100);
}

TEST_F(CursorTest, NothingIsDrawnWithoutImageOrPointerPosition)
{
    // The image is marked missing before the cursor is built, because IsLoaded is checked straight
    // after construction.
    mHost.mMissing = {"CursorDefault.bmp"};
    {
        Cursor cursor(&mHost);
        EXPECT_FALSE(cursor.IsLoaded());
        EXPECT_EQ(DrawAt(cursor, 100, 100).source, nullptr);
        // A shape whose image exists is still drawn, but not over the interface.
        cursor.SetShape(10);
        EXPECT_NE(DrawAt(cursor, 100, 100).source, nullptr);
        mHost.mOverInterface = true;
        // Over the interface the cursor wants the default image, which is missing here, and it
        // does not fall back to shape 10.
        EXPECT_EQ(DrawAt(cursor, 100, 100).source, nullptr);
    }
    // With the default image available again, the empty blit list below can only come from the
    // null window and the null target.
    mHost.mMissing.clear();
    mHost.mOverInterface = false;
    Cursor cursor(&mHost);
    mHost.mBlits.clear();
    cursor.Draw(nullptr, mHost.mTarget); // no window: the position cannot be converted
    cursor.Draw(mWindow, nullptr);
    EXPECT_TRUE(mHost.mBlits.empty());
}

TEST_F(CursorTest, AnimatedShapesStepThroughEightFramesEvery100Milliseconds)
{
    // Started just before the timer's wrap, so the frames run across it.
    platform::SetClock(0xFFFFFFFFu - 250u);
    Cursor cursor(&mHost);
    cursor.SetShape(18);
    std::vector<int> tops;
    for (int step = 0; step < 20; ++step) {
        // The frame is read before the clock moves, so the first sample is frame 0 at the starting
        // time. The 32-bit clock passes its wrap between steps 5 and 6, where it goes from
        // 0xFFFFFFFF to 49, and the frames must not jump there.
        tops.push_back(DrawAt(cursor, 100, 100).from.top);
        platform::AdvanceClock(50);
    }
    // A frame every second draw (100 ms), wrapping from 7 back to 0.
    const std::vector<int> expected = {0,   0,   32,  32,  64,  64,  96, 96, 128, 128,
                                       160, 160, 192, 192, 224, 224, 0,  0,  32,  32};
    EXPECT_EQ(tops, expected);

    // A still shape shows its whole image.
    cursor.SetShape(9);
    EXPECT_EQ(DrawAt(cursor, 100, 100).from.height, 32);
}

TEST_F(CursorTest, ShapeClassesAndCommandShapeCheck)
{
    Cursor cursor(&mHost);
    for (int shape = 0; shape < Cursor::kShapeCount; ++shape) {
        SCOPED_TRACE(shape);
        cursor.SetShape(shape);
        // The classes overlap without being equal: 10 and 11 are command shapes that stand still,
        // while 18 and 19 are animated but count as tactical.
        const bool animated = (shape >= 12 && shape <= 15) || shape >= 18;
        const bool command = (shape >= 10 && shape <= 15) || shape == 20;
        const bool defaultOrTactical = shape == 0 || shape == 18 || shape == 19;
        EXPECT_EQ(cursor.IsAnimated(), animated);
        EXPECT_EQ(cursor.IsCommandShape(), command);
        EXPECT_EQ(cursor.IsDefaultOrTactical(), defaultOrTactical);
    }

    struct Row {
        int shape;
        int mode;
        int after;
    };
    // Shape, command mode, shape after the check. Shapes 12, 13, 14, 15 and 20 survive in modes
    // 10, 5, 6, 11 and 3 and otherwise fall back to 0. Shapes 18 and 19 are dropped in the modes
    // tried, while 9, 10, 11, 16 and 17 stay even in mode 0.
    const Row rows[] = {
        {12, 10, 12}, {12, 0, 0},  {12, 11, 0}, {13, 5, 13}, {13, 6, 0},  {14, 6, 14}, {14, 5, 0},
        {15, 11, 15}, {15, 10, 0}, {20, 3, 20}, {20, 0, 0},  {18, 10, 0}, {19, 4, 0},  {16, 0, 16},
        {17, 0, 17},  {10, 0, 10}, {11, 0, 11}, {9, 0, 9},   {0, 7, 0},
    };
    for (const Row& row : rows) {
        // The modes are below 100, so the trace number names both parts: 1211 is shape 12 in mode
        // 11.
        SCOPED_TRACE(row.shape * 100 + row.mode);
        cursor.SetShape(row.shape);
        mHost.mCommandMode = row.mode;
        cursor.CheckCommandShape();
        EXPECT_EQ(cursor.GetShape(), row.after);
        // The image has to change together with the shape, or the old command pointer would still
        // be drawn after the fallback.
        EXPECT_EQ(cursor.GetImage(), cursor.GetShapeImage(row.after));
    }

    // Shapes outside the table are refused.
    cursor.SetShape(13);
    cursor.SetShape(21);
    cursor.SetShape(-1);
    EXPECT_EQ(cursor.GetShape(), 13);
}

TEST_F(CursorTest, ShellSavesTheBackgroundBeforeDrawingAndRestoresIt)
{
    mHost.mState = 3;
    Cursor cursor(&mHost);

    // The save has to come first; saved after the draw, the area would contain the pointer and
    // restoring it would leave the pointer on screen.
    DrawAt(cursor, 103, 50);
    ASSERT_EQ(mHost.mBlits.size(), 2u);
    // A copy, because the list is cleared before the restore is compared with it.
    const BlitRecord save = mHost.mBlits[0];
    EXPECT_EQ(save.source, mHost.mTarget);
    EXPECT_EQ(save.target->name, "save");
    EXPECT_FALSE(save.keyed);
    EXPECT_EQ(save.from.left, 100); // rounded down to a multiple of 4
    EXPECT_EQ(save.from.top, 50);
    EXPECT_EQ(save.from.width, 68);
    EXPECT_EQ(save.from.height, 64);
    EXPECT_EQ(mHost.mBlits[1].source->name, "CursorDefault.bmp");
    EXPECT_TRUE(cursor.IsSaveValid(0));

    mHost.mBlits.clear();
    cursor.RestoreBackground(mHost.mTarget);
    ASSERT_EQ(mHost.mBlits.size(), 1u);
    EXPECT_EQ(mHost.mBlits[0].target, mHost.mTarget);
    EXPECT_EQ(mHost.mBlits[0].source, save.target);
    EXPECT_EQ(mHost.mBlits[0].x, 100);
    EXPECT_EQ(mHost.mBlits[0].y, 50);
    EXPECT_EQ(mHost.mBlits[0].from.width, 68);

    // Near the corner the saved area is cut at the target's border.
    DrawAt(cursor, 622, 450);
    // The left edge 622 is rounded down to 620, which leaves 640 - 620 = 20 columns. The top is
    // not rounded, so 480 - 450 = 30 rows remain.
    const CursorRect corner = cursor.GetSaveRect(0);
    EXPECT_EQ(corner.left, 620);
    EXPECT_EQ(corner.top, 450);
    EXPECT_EQ(corner.width, 20);
    EXPECT_EQ(corner.height, 30);
}

TEST_F(CursorTest, PageFlippingKeepsOneSavedAreaPerBuffer)
{
    mHost.mState = 3;
    mHost.mPageFlipping = true;
    Cursor cursor(&mHost);

    cursor.RestoreBackground(mHost.mTarget); // nothing saved yet
    EXPECT_TRUE(mHost.mBlits.empty());
    // RestoreBackground switches to the other save area even when it has nothing to copy, and the
    // following draw saves into the area it chose. That is why it must run before the draw in each
    // frame.
    EXPECT_EQ(cursor.GetSaveIndex(), 1);
    DrawAt(cursor, 40, 40);
    cursor.RestoreBackground(mHost.mTarget);
    EXPECT_EQ(cursor.GetSaveIndex(), 0);
    DrawAt(cursor, 200, 40);
    EXPECT_TRUE(cursor.IsSaveValid(0));
    EXPECT_TRUE(cursor.IsSaveValid(1));
    EXPECT_EQ(cursor.GetSaveRect(1).left, 40);
    EXPECT_EQ(cursor.GetSaveRect(0).left, 200);

    // The next flip restores the area of the buffer drawn two frames ago.
    mHost.mBlits.clear();
    cursor.RestoreBackground(mHost.mTarget);
    ASSERT_EQ(mHost.mBlits.size(), 1u);
    // The index has come back to 1, the area saved at 40. The newer one at 200 belongs to the
    // other buffer.
    EXPECT_EQ(mHost.mBlits[0].x, 40);
}

TEST_F(CursorTest, OutsideTheShellNothingIsSaved)
{
    Cursor cursor(&mHost);
    DrawAt(cursor, 100, 100);
    EXPECT_EQ(mHost.mBlits.size(), 1u);
    EXPECT_FALSE(cursor.IsSaveValid(0));
    mHost.mBlits.clear();
    // Without a valid save the restore must copy nothing, or it would paint stale content over the
    // target.
    cursor.RestoreBackground(mHost.mTarget);
    EXPECT_TRUE(mHost.mBlits.empty());
}

TEST(CursorEdgeTable, ColumnsAndRowsChooseTheBumpShapes)
{
    // Indexed by row, then column, whereas GetEdgeShape takes the column first. The 0 in the
    // middle means that no border is touched and no bump image applies.
    const int expected[3][3] = {{5, 3, 6}, {1, 0, 2}, {7, 4, 8}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(Cursor::GetEdgeShape(column, row), expected[row][column]);
    }
    // Columns and rows outside 0 to 2 count as no edge, and a shape number past the last gives
    // null instead of an entry.
    EXPECT_EQ(Cursor::GetEdgeShape(3, 0), 0);
    EXPECT_EQ(Cursor::GetEdgeShape(0, -1), 0);
    EXPECT_EQ(Cursor::GetShapeInfo(21), nullptr);
}

} // namespace
