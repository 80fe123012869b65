#include "common/renderer/Surface.h"

#include <algorithm>

Surface::Surface(int width, int height)
    : mWidth(std::clamp(width, 0, 4096)), mHeight(std::clamp(height, 0, 4096)),
      mPixels(size_t(mWidth) * size_t(mHeight), 0)
{
}

bool Surface::BlitFastClip(Surface* target, int x, int y)
{
    if (target == nullptr)
        return false;
    for (int row = 0; row < mHeight; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target->mHeight)
            continue;
        for (int col = 0; col < mWidth; ++col) {
            const int tx = x + col;
            if (tx >= 0 && tx < target->mWidth)
                target->mPixels[size_t(ty) * size_t(target->mWidth) + size_t(tx)] =
                    mPixels[size_t(row) * size_t(mWidth) + size_t(col)];
        }
    }
    return true;
}

void Surface::Fill(uint16_t pixel)
{
    std::fill(mPixels.begin(), mPixels.end(), pixel);
}

uint16_t Surface::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    return mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
}
