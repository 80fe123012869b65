// What the battle's map view shows on the screen, read from the visible surface: the 3-D view's
// rectangle, the map's grid in it, the view's clear colour left uncovered, and the relief kept
// inside the view with room for its labels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "platform/DirectDraw.h"
#include "screens/StrategicView.h"
#include "world/TerrainEngine.h"

namespace mapview {

// Room kept between the relief's rim and the view's edges, for the labels beside it.
constexpr int kLabelRoom = 16;

// A rectangle of the visible surface, row by row.
struct Picture {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;

    DWORD At(int x, int y) const { return pixels[size_t(y - top) * size_t(width) + size_t(x - left)]; }
};

// The 3-D view's rectangle on the screen.
inline Picture ViewPicture()
{
    Picture picture;
    const Viewport* viewport = gRenderer.GetCurrentViewport();
    EXPECT_NE(viewport, nullptr);
    if (viewport == nullptr)
        return picture;
    picture.left = int(viewport->GetX());
    picture.top = int(viewport->GetY());
    picture.width = int(viewport->GetWidth());
    picture.height = int(viewport->GetHeight());
    IDirectDrawSurface* screen = platform::GetPrimarySurface();
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            platform::ReadPixel(screen, picture.left + x, picture.top + y,
                                &picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)]);
    return picture;
}

// A colour as the screen holds it.
inline DWORD ScreenPixel(uint8_t red, uint8_t green, uint8_t blue)
{
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(platform::GetPrimarySurface()->GetSurfaceDesc(&desc), DD_OK);
    return PackPixel(desc.ddpfPixelFormat, red, green, blue);
}

inline int Count(const Picture& picture, DWORD value)
{
    int count = 0;
    for (const DWORD pixel : picture.pixels)
        count += pixel == value ? 1 : 0;
    return count;
}

// The pixels of the map's grid colour in the view.
inline int GridPixels(const Picture& picture)
{
    return Count(picture, ScreenPixel(0x00, 0x99, 0x00));
}

// The pixels of the view's clear colour: none where the map and its side's tiles cover the view.
inline int ClearPixels(const Picture& picture)
{
    uint8_t red = 0, green = 0, blue = 0;
    gGameApp.mBattle.mTerrain->GetBackgroundColor(red, green, blue);
    return Count(picture, ScreenPixel(red, green, blue));
}

// The points of the map view's relief that fall outside the view or in the room its labels need.
inline int ReliefOutside(const Picture& view)
{
    const StrategicView& map = *gGameApp.mStrategicView;
    int outside = 0;
    for (uint32_t i = 0; i < map.GetVertexCount(); ++i) {
        const Vector3 at = map.Project(map.Rotate(map.GetModelVertex(i)));
        outside += at.x < float(view.left + kLabelRoom) || at.x > float(view.left + view.width - kLabelRoom) ||
                           at.y < float(view.top + kLabelRoom) || at.y > float(view.top + view.height - kLabelRoom)
                       ? 1
                       : 0;
    }
    return outside;
}

} // namespace mapview
