#include "platform/FrameScaler.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace platform::display {

namespace {

// The largest part size whose steps of 1/65536 fit the arithmetic below.
constexpr int kMaxSide = 32767;

bool Inside(const SDL_Rect& part, int width, int height)
{
    return part.x >= 0 && part.y >= 0 && part.w > 0 && part.h > 0 && part.w <= kMaxSide && part.h <= kMaxSide &&
           part.w <= width - part.x && part.h <= height - part.y;
}

} // namespace

bool FrameScaler::MakeColours(bool format555, SDL_Surface* target)
{
    if (!mColours.empty() && mColoursFormat == target->format->format && mColours555 == format555)
        return true;
    // The frame's colours as SDL reads them, in the target's format as SDL writes them.
    SDL_PixelFormat* frame = SDL_AllocFormat(format555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565);
    if (frame == nullptr)
        return false;
    mColours.resize(65536);
    for (uint32_t value = 0; value < 65536; ++value) {
        Uint8 red = 0, green = 0, blue = 0;
        SDL_GetRGB(value, frame, &red, &green, &blue);
        mColours[value] = SDL_MapRGB(target->format, red, green, blue);
    }
    SDL_FreeFormat(frame);
    mColoursFormat = target->format->format;
    mColours555 = format555;
    return true;
}

bool FrameScaler::Scale(const uint8_t* pixels, int width, int height, int pitch, bool format555, const SDL_Rect& from,
                        SDL_Surface* target, const SDL_Rect& to)
{
    if (pixels == nullptr || target == nullptr || target->pixels == nullptr || target->format == nullptr ||
        target->format->BytesPerPixel != 4 || SDL_MUSTLOCK(target) || pitch < 2 * width || pitch % 2 != 0)
        return false;
    if (!Inside(from, width, height) || !Inside(to, target->w, target->h) || (from.w == to.w && from.h == to.h))
        return false;
    if (!MakeColours(format555, target))
        return false;
    // The steps of SDL's scaled copy: from the middle of the first pixel, 1/65536 at a time.
    const int stepX = (from.w << 16) / to.w;
    const int stepY = (from.h << 16) / to.h;
    mColumns.resize(size_t(to.w));
    for (int x = 0, at = stepX / 2; x < to.w; ++x, at += stepX)
        mColumns[size_t(x)] = from.x + (at >> 16);
    const uint32_t* colours = mColours.data();
    const int* columns = mColumns.data();
    auto* rows = static_cast<uint8_t*>(target->pixels);
    const uint32_t* shown = nullptr; // the last target row drawn, and the frame row it shows
    int shownRow = -1;
    for (int y = 0, at = stepY / 2; y < to.h; ++y, at += stepY) {
        const int row = from.y + (at >> 16);
        auto* out = reinterpret_cast<uint32_t*>(rows + std::ptrdiff_t(to.y + y) * target->pitch) + to.x;
        if (row == shownRow) {
            std::memcpy(out, shown, size_t(to.w) * sizeof(uint32_t));
            continue;
        }
        const auto* in = reinterpret_cast<const uint16_t*>(pixels + std::ptrdiff_t(row) * pitch);
        for (int x = 0; x < to.w; ++x)
            out[x] = colours[in[columns[x]]];
        shown = out;
        shownRow = row;
    }
    return true;
}

} // namespace platform::display
