/*
 * Draws the mouse pointer as an image in the game's own picture and, in one application state,
 * saves what it covers so that it can be put back. The constructor loads one image per shape
 * through the host; SetShape and CheckCommandShape then choose the current one. Draw clamps the
 * pointer to the target, may swap in an edge image, clips, saves the background and blits last.
 * RestoreBackground picks the save slot that the next Draw fills, so a frame restores before it
 * draws.
 */
#include "app/Cursor.h"

#include "core/DebugLog.h"
#include "platform/Time.h"

namespace {

// The index is the shape number, so the order must agree with the kShape constants and with
// kEdgeShapes. The two numbers are the hot spot, the pixel of the image that lies on the pointer
// position.
const Cursor::ShapeInfo kShapes[Cursor::kShapeCount] = {
    {"CursorDefault.bmp", 0, 0},
    {"Cursor-LeftBump.BMP", 0, 12},
    {"Cursor-RightBump.BMP", 24, 12},
    {"Cursor-UpBump.BMP", 12, 0},
    {"Cursor-DownBump.BMP", 12, 24},
    {"Cursor-UpperLeftBump.BMP", 0, 0},
    {"Cursor-UpperRightBump.BMP", 24, 0},
    {"Cursor-LowerLeftBump.BMP", 0, 24},
    {"Cursor-LowerRightBump.BMP", 24, 24},
    {"CursorTarget.bmp", 8, 8},
    {"CursorMove.bmp", 8, 8},
    {"CursorPatrol.bmp", 8, 8},
    {"CursorArtillery.BMP", 12, 12},
    {"CursorBridge.BMP", 12, 12},
    {"CursorMine.BMP", 12, 12},
    {"CursorAirStrike.BMP", 12, 12},
    {"Pointer-IconGrab.bmp", 5, 5},
    {"Pointer-IconGrab-Y.bmp", 5, 5},
    {"TacticleCursor-A.BMP", 12, 12},
    {"TacticleCursorFriendly-A.BMP", 12, 12},
    {"IllegalCursor-A.BMP", 12, 12},
};

// Row-major by row (top, inside, bottom) and column (left, inside, right).
const int kEdgeShapes[3][3] = {
    {5, 3, 6},
    {1, 0, 2},
    {7, 4, 8},
};

constexpr int kShellState = 3;

} // namespace

const Cursor::ShapeInfo* Cursor::GetShapeInfo(int shape)
{
    if (shape < 0 || shape >= kShapeCount)
        return nullptr;
    return &kShapes[shape];
}

// Column 2 with row 0 gives shape 6, the upper right image. The middle cell and arguments out of
// range both give 0, which Draw takes as no edge image.
int Cursor::GetEdgeShape(int column, int row)
{
    if (column < 0 || column > 2 || row < 0 || row > 2)
        return 0;
    return kEdgeShapes[row][column];
}

// With a null host no image is loaded and Draw does nothing.
Cursor::Cursor(CursorHost* host) : mHost(host)
{
    mNextFrameTime = uint32_t(timeGetTime()) + mFramePeriod;
    if (mHost == nullptr)
        return;
    for (int shape = 0; shape < kShapeCount; ++shape) {
        mImages[shape] = mHost->LoadImage(kShapes[shape].mFileName);
        // A missing image is logged and leaves a null slot; the remaining shapes are still loaded.
        if (mImages[shape] == nullptr) {
            gDebugLog << "Cursor: could not load " << kShapes[shape].mFileName << '\n';
            gDebugLog.Flush();
        }
    }
    mImage = mImages[kShapeDefault];
    // Only the default image decides whether the cursor counts as loaded.
    mLoaded = mImage != nullptr ? 1 : 0;
    for (CursorSurface& surface : mSaveSurfaces)
        surface = mHost->CreateSurface(kSaveWidth, kSaveHeight);
}

Cursor::~Cursor()
{
    if (mHost == nullptr)
        return;
    // The images belong to the drawing side; only the save-under surfaces are ours.
    for (CursorSurface surface : mSaveSurfaces) {
        if (surface != nullptr)
            mHost->ReleaseSurface(surface);
    }
}

CursorSurface Cursor::GetShapeImage(int shape) const
{
    if (shape < 0 || shape >= kShapeCount)
        return nullptr;
    return mImages[shape];
}

void Cursor::SetShape(int shape)
{
    if (shape < 0 || shape >= kShapeCount)
        return;
    mShape = shape;
    // This is null when the shape's image failed to load, and Draw then shows no pointer until
    // another shape is set.
    mImage = mImages[shape];
}

CursorRect Cursor::GetSaveRect(int index) const
{
    if (index < 0 || index >= 2)
        return CursorRect{};
    return mSaveRects[index];
}

// These images hold kFrameCount frames stacked from top to bottom. Shapes 16 and 17 lie between
// the two ranges and are drawn whole.
bool Cursor::IsAnimatedShape(int shape)
{
    return (shape >= kShapeArtillery && shape <= kShapeAirStrike) ||
           (shape >= kShapeTactical && shape <= kShapeIllegal);
}

bool Cursor::IsDefaultOrTactical() const
{
    return mShape == kShapeDefault || mShape == kShapeTactical || mShape == kShapeTacticalFriendly;
}

bool Cursor::IsCommandShape() const
{
    return (mShape >= 10 && mShape <= kShapeAirStrike) || mShape == kShapeIllegal;
}

void Cursor::CheckCommandShape()
{
    CheckCommandShape(mHost != nullptr ? mHost->GetCommandMode() : 0);
}

// Each of the four order pointers survives only under its own command mode, and the illegal one
// under any mode but 0. The two tactical pointers are dropped at every check, and shapes not named
// here stay.
void Cursor::CheckCommandShape(int commandMode)
{
    bool keep = true;
    switch (mShape) {
    case kShapeArtillery: keep = commandMode == 10; break;
    case kShapeBridge: keep = commandMode == 5; break;
    case kShapeMine: keep = commandMode == 6; break;
    case kShapeAirStrike: keep = commandMode == 11; break;
    case kShapeIllegal: keep = commandMode != 0; break;
    case kShapeTactical:
    case kShapeTacticalFriendly: keep = false; break;
    default: break;
    }
    if (!keep)
        SetShape(kShapeDefault);
}

void Cursor::Draw(HWND window, CursorSurface target)
{
    if (mHost == nullptr || mImage == nullptr || target == nullptr)
        return;
    POINT point;
    if (!GetCursorPos(&point) || !ScreenToClient(window, &point))
        return;
    int targetWidth = 0;
    int targetHeight = 0;
    if (!mHost->GetSize(target, &targetWidth, &targetHeight) || targetWidth <= 0 || targetHeight <= 0)
        return;

    // The default pointer is shown over the interface without touching mShape, so the chosen shape
    // returns when the pointer leaves it.
    const bool overInterface = mHost->IsPointerOverInterface();
    int shape = overInterface ? kShapeDefault : mShape;
    CursorSurface image = overInterface ? mImages[kShapeDefault] : mImage;

    int x = point.x;
    int y = point.y;
    int column = 1;
    int row = 1;
    bool beyond = false;
    // In a target 640 wide, x of 0 or less is column 0 and x of 639 or more is column 2. Only 640
    // and up counts as beyond, so resting on the last pixel does not move the system pointer.
    if (x < 1) {
        x = 0;
        column = 0;
    } else if (x >= targetWidth - 1) {
        beyond = x > targetWidth - 1;
        x = targetWidth - 1;
        column = 2;
    }
    if (y < 1) {
        y = 0;
        row = 0;
    } else if (y >= targetHeight - 1) {
        beyond = beyond || y > targetHeight - 1;
        y = targetHeight - 1;
        row = 2;
    }
    // The system pointer would otherwise wander on past the picture.
    if (beyond && mHost->IsFullScreen()) {
        POINT screen{x, y};
        ClientToScreen(window, &screen);
        SetCursorPos(screen.x, screen.y);
    }

    bool edgeImage = false;
    if (!overInterface && mEdgeMode != 0 && !mHost->IsModal()) {
        const int edge = GetEdgeShape(column, row);
        // When the edge image is missing, the current shape is drawn at the border instead.
        if (edge != 0 && mImages[edge] != nullptr) {
            shape = edge;
            image = mImages[edge];
            edgeImage = true;
        }
    }
    if (image == nullptr)
        return;

    // The hot spot is that of the shape finally chosen, edge images included. From here on x and y
    // are the image's top left corner, which may be negative.
    x -= kShapes[shape].mHotSpotX;
    y -= kShapes[shape].mHotSpotY;

    int imageWidth = 0;
    int imageHeight = 0;
    if (!mHost->GetSize(image, &imageWidth, &imageHeight) || imageWidth <= 0 || imageHeight <= 0)
        return;
    const bool animated = IsAnimatedShape(shape) && !edgeImage && !overInterface;
    // An animated image 256 high has frames of 32 rows. One with fewer than 8 rows would give a
    // height of 0, which the next test stops.
    const int frameHeight = animated ? imageHeight / kFrameCount : imageHeight;
    if (frameHeight <= 0)
        return;

    // At the right and bottom borders the image is set flush with the target by its real size,
    // whatever the hot spot says.
    if (edgeImage) {
        if (column == 2)
            x = targetWidth - imageWidth;
        if (row == 2)
            y = targetHeight - frameHeight;
    }

    // Clipping moves the source along with the target: with x at -5 and a width of 32, the copy
    // starts at source column 5, is 27 wide and lands at x 0.
    CursorRect from{0, 0, imageWidth, frameHeight};
    if (x < 0) {
        from.left = -x;
        from.width += x;
        x = 0;
    }
    if (y < 0) {
        from.top = -y;
        from.height += y;
        y = 0;
    }
    if (x + from.width > targetWidth)
        from.width = targetWidth - x;
    if (y + from.height > targetHeight)
        from.height = targetHeight - y;
    if (from.width <= 0 || from.height <= 0)
        return;

    // This must come before the pointer is blitted, or the saved area would contain the pointer
    // itself.
    if (mHost->GetApplicationState() == kShellState)
        SaveBackground(target, x, y, targetWidth, targetHeight);

    if (animated) {
        const uint32_t now = uint32_t(timeGetTime());
        // Signed difference: right across the timer's wrap.
        if (int32_t(now - mNextFrameTime) >= 0) {
            mFrame = (mFrame + 1) % kFrameCount;
            // The next step counts from now, so a long gap between draws advances one frame and is
            // not caught up.
            mNextFrameTime = now + mFramePeriod;
        }
        // The frame offset is added after clipping so that rows cut at the top stay cut: frame 3
        // of height 32 with 5 rows cut starts at row 101.
        from.top += mFrame * frameHeight;
    }
    mHost->Blit(target, x, y, image, from, true);
}

void Cursor::SaveBackground(CursorSurface target, int x, int y, int targetWidth, int targetHeight)
{
    CursorSurface surface = mSaveSurfaces[mSaveIndex];
    if (surface == nullptr)
        return;
    // The left side is rounded down to a multiple of 4, so 15 becomes 12. The 68 columns then end
    // at 80 and still cover 65 columns from x. Draw has already clipped x, so it is not negative
    // here.
    CursorRect area{x & ~3, y, kSaveWidth, kSaveHeight};
    if (area.left + area.width > targetWidth)
        area.width = targetWidth - area.left;
    if (area.top + area.height > targetHeight)
        area.height = targetHeight - area.top;
    if (area.width <= 0 || area.height <= 0)
        return;
    mHost->Blit(surface, 0, 0, target, area, false);
    // The clipped area is kept beside the pixels, since RestoreBackground needs its place and
    // size.
    mSaveRects[mSaveIndex] = area;
    mSaveValid[mSaveIndex] = 1;
}

void Cursor::RestoreBackground(CursorSurface target)
{
    if (mHost == nullptr || target == nullptr)
        return;
    // With page flipping each of the two back buffers keeps its own saved area.
    if (mHost->IsPageFlipping())
        mSaveIndex ^= 1;
    // Nothing has been saved in this slot until a draw in the shell state has filled it.
    if (mSaveValid[mSaveIndex] == 0 || mSaveSurfaces[mSaveIndex] == nullptr)
        return;
    int targetWidth = 0;
    int targetHeight = 0;
    if (!mHost->GetSize(target, &targetWidth, &targetHeight))
        return;
    const CursorRect& area = mSaveRects[mSaveIndex];
    CursorRect from{0, 0, area.width, area.height};
    if (area.left < 0 || area.top < 0)
        return;
    // The target may be smaller than the one the area was saved from, so the area is clipped again
    // to keep the copy inside it.
    if (area.left + from.width > targetWidth)
        from.width = targetWidth - area.left;
    if (area.top + from.height > targetHeight)
        from.height = targetHeight - area.top;
    if (from.width <= 0 || from.height <= 0)
        return;
    mHost->Blit(target, area.left, area.top, mSaveSurfaces[mSaveIndex], from, false);
}
