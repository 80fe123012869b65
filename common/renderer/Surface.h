// A rectangle of 16-bit pixels that images are loaded into and blitted from.
#pragma once

#include <cstdint>
#include <vector>

class Surface {
public:
    Surface(int width, int height);
    virtual ~Surface() = default;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Copies this surface into the target at (x, y), clipped to the target.
    bool BlitFastClip(Surface* target, int x, int y);
    void Fill(uint16_t pixel);
    uint16_t GetPixel(int x, int y) const;

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint16_t> mPixels;
};
