// What the battle's map view shows on the screen, read from the visible surface: the 3-D view's
// rectangle, the map's grid in it, the view's clear colour left uncovered, and where the relief
// lies across the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "platform/DirectDraw.h"
#include "screens/StrategicView.h"
#include "world/TerrainEngine.h"

namespace mapview {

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

// Where the map view's relief lies across the screen: how far the middle of its drawn width is from
// the display's middle moved by the view's origin, and that width against 0.65 of the display's
// width (near 1: the relief's far rows are drawn a little narrower, its near ones a little wider).
struct ReliefPlace {
    float offCentre = 0.0f;
    float share = 0.0f;
};

inline ReliefPlace PlaceOfRelief()
{
    const StrategicView& map = *gGameApp.mStrategicView;
    ReliefPlace place;
    if (map.GetVertexCount() == 0)
        return place;
    float left = 1.0e9f, right = -1.0e9f;
    for (uint32_t i = 0; i < map.GetVertexCount(); ++i) {
        const Vector3 at = map.Project(map.Rotate(map.GetModelVertex(i)));
        left = std::min(left, at.x);
        right = std::max(right, at.x);
    }
    float width = 0.0f, height = 0.0f;
    StrategicView::GetScreenSize(width, height);
    const Viewport* viewport = gRenderer.GetCurrentViewport();
    const float x0 = viewport != nullptr ? float(viewport->GetX()) : 0.0f;
    place.offCentre = (left + right) * 0.5f - (0.5f * width + x0);
    place.share = (right - left) / (0.65f * width);
    return place;
}

} // namespace mapview
