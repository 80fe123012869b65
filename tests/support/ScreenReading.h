// Whether a text on the screen can be read, measured on drawn pixels: two pictures of one surface,
// one taken without the text and one with it. The pixels the text changed are its ink; the text is
// readable when its ink is there and most of it stands out from what was under it (a luminance
// contrast of at least 3:1). A text drawn in the colour under it changes nothing and has no ink.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/renderer/Surface.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"

namespace screenreading {

// The contrast at which a text stands out from what is under it.
constexpr double kReadableContrast = 3.0;

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A part of a surface's pixels as colours, whatever its pixel format; At takes the surface's
// coordinates.
struct Picture {
    RECT area{0, 0, 0, 0};
    std::vector<Rgb> pixels;

    bool Holds(int x, int y) const { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; }
    Rgb At(int x, int y) const
    {
        return pixels[size_t(y - area.top) * size_t(area.right - area.left) + size_t(x - area.left)];
    }
};

// Pixel values of one format as colours, each channel scaled to 0..255.
class Decoder {
public:
    explicit Decoder(const DDPIXELFORMAT& format)
        : mChannels{Of(format.dwRBitMask), Of(format.dwGBitMask), Of(format.dwBBitMask)}
    {
    }
    Rgb operator()(DWORD value) const
    {
        return Rgb{mChannels[0].Scale(value), mChannels[1].Scale(value), mChannels[2].Scale(value)};
    }

private:
    struct Channel {
        DWORD mask = 0;
        int shift = 0;
        DWORD top = 1;
        int Scale(DWORD value) const { return mask == 0 ? 0 : int(((value & mask) >> shift) * 255u / top); }
    };
    static Channel Of(DWORD mask)
    {
        Channel channel;
        if (mask == 0)
            return channel;
        channel.mask = mask;
        while (((mask >> channel.shift) & 1u) == 0)
            ++channel.shift;
        channel.top = mask >> channel.shift;
        return channel;
    }
    Channel mChannels[3];
};

inline Rgb ColourOf(DWORD value, const DDPIXELFORMAT& format)
{
    return Decoder(format)(value);
}

inline RECT Clip(RECT part, int width, int height)
{
    part.left = std::clamp<LONG>(part.left, 0, width);
    part.top = std::clamp<LONG>(part.top, 0, height);
    part.right = std::clamp<LONG>(part.right, part.left, width);
    part.bottom = std::clamp<LONG>(part.bottom, part.top, height);
    return part;
}

// The part of a surface of the game's renderer.
inline Picture Take(Surface& surface, RECT part)
{
    Picture picture;
    const auto* base = static_cast<const uint8_t*>(surface.Lock());
    if (base == nullptr)
        return picture;
    const Decoder decode(surface.GetDescription().ddpfPixelFormat);
    const int bytes = surface.GetBytesPerPixel();
    picture.area = Clip(part, surface.GetWidth(), surface.GetHeight());
    picture.pixels.reserve(size_t(picture.area.right - picture.area.left) *
                           size_t(picture.area.bottom - picture.area.top));
    for (int y = picture.area.top; y < picture.area.bottom; ++y)
        for (int x = picture.area.left; x < picture.area.right; ++x)
            picture.pixels.push_back(decode(Surface::ReadPixelValue(
                base + std::ptrdiff_t(y) * surface.GetPitch() + std::ptrdiff_t(x) * bytes, bytes)));
    surface.Unlock();
    return picture;
}

// The part of a display surface, the visible one for instance.
inline Picture Take(IDirectDrawSurface* surface, RECT part)
{
    Picture picture;
    DDSURFACEDESC description;
    if (surface == nullptr || FAILED(surface->GetSurfaceDesc(&description)))
        return picture;
    picture.area = Clip(part, int(description.dwWidth), int(description.dwHeight));
    const Decoder decode(description.ddpfPixelFormat);
    for (int y = picture.area.top; y < picture.area.bottom; ++y)
        for (int x = picture.area.left; x < picture.area.right; ++x) {
            DWORD value = 0;
            platform::ReadPixel(surface, x, y, &value);
            picture.pixels.push_back(decode(value));
        }
    return picture;
}

// A picture of the same part in one colour: what a plain fill leaves where no text is drawn.
inline Picture Plain(const Picture& like, Rgb colour)
{
    Picture picture;
    picture.area = like.area;
    picture.pixels.assign(like.pixels.size(), colour);
    return picture;
}

// Relative luminance, 0 for black to 1 for white.
inline double Luminance(Rgb colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// 1 for equal luminances up to 21 for black against white.
inline double Contrast(Rgb a, Rgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    int ink = 0;          // pixels of the part that the text changed
    int standing = 0;     // of them, those that stand out from what was under them
    RECT box{0, 0, 0, 0}; // the ink's bounds; empty without ink

    bool Readable() const { return ink > 0 && standing * 2 >= ink; }
    std::string Describe() const
    {
        return std::to_string(standing) + " of " + std::to_string(ink) + " pixels of ink stand out, in (" +
               std::to_string(box.left) + "," + std::to_string(box.top) + ")-(" + std::to_string(box.right) + "," +
               std::to_string(box.bottom) + ")";
    }
};

// The text drawn into `part`, read from pictures taken without it and with it (only the pixels
// both pictures hold count).
inline Reading ReadText(const Picture& without, const Picture& with, RECT part)
{
    Reading reading;
    RECT box{100000, 100000, -100000, -100000};
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x) {
            if (!without.Holds(x, y) || !with.Holds(x, y))
                continue;
            const Rgb under = without.At(x, y), ink = with.At(x, y);
            if (under == ink)
                continue;
            ++reading.ink;
            if (Contrast(under, ink) >= kReadableContrast)
                ++reading.standing;
            box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                       std::max<LONG>(box.bottom, y + 1)};
        }
    if (reading.ink > 0)
        reading.box = box;
    return reading;
}

inline Reading ReadText(const Picture& without, const Picture& with)
{
    return ReadText(without, with, with.area);
}

// A widget's colour as its settings hold it: red in the low byte, then green, then blue.
inline Rgb OfWidgetColour(uint32_t colour)
{
    return Rgb{int(colour & 255), int((colour >> 8) & 255), int((colour >> 16) & 255)};
}

// Two colours a surface of fewer bits per pixel may show for one.
inline bool Near(const Rgb& a, const Rgb& b)
{
    return std::abs(a.red - b.red) <= 8 && std::abs(a.green - b.green) <= 8 && std::abs(a.blue - b.blue) <= 8;
}

inline bool Intersect(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace screenreading
