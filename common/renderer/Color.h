// The engine's packed colour: one 0xAARRGGBB word, as vertices, materials, lights and fonts pass it.
#pragma once

#include <cstdint>

class Color {
public:
    constexpr Color() = default;
    // Each channel is clamped to 0..255.
    constexpr Color(int red, int green, int blue, int alpha)
        : mValue((Clamp(alpha) << 24) | (Clamp(red) << 16) | (Clamp(green) << 8) | Clamp(blue))
    {
    }
    // The packed word as the device and the files hold it.
    static constexpr Color FromValue(uint32_t value)
    {
        Color color;
        color.mValue = value;
        return color;
    }

    constexpr uint32_t GetValue() const { return mValue; }
    constexpr uint8_t GetRed() const { return uint8_t(mValue >> 16); }
    constexpr uint8_t GetGreen() const { return uint8_t(mValue >> 8); }
    constexpr uint8_t GetBlue() const { return uint8_t(mValue); }
    constexpr uint8_t GetAlpha() const { return uint8_t(mValue >> 24); }

    constexpr void SetRed(int red) { SetChannel(16, red); }
    constexpr void SetGreen(int green) { SetChannel(8, green); }
    constexpr void SetBlue(int blue) { SetChannel(0, blue); }
    constexpr void SetAlpha(int alpha) { SetChannel(24, alpha); }

    // Every channel, alpha included, becomes (a x b) >> 8: white on white loses one step.
    Color Modulate(const Color& other) const;
    // Red, green and blue times the factor, rounded and clamped; alpha is kept.
    Color Scale(float factor) const;

    constexpr bool operator==(const Color& other) const { return mValue == other.mValue; }
    constexpr bool operator!=(const Color& other) const { return mValue != other.mValue; }

    static const Color White;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Yellow;
    static const Color Cyan;
    static const Color Magenta;
    static const Color Black;

private:
    static constexpr uint32_t Clamp(int channel) { return channel < 0 ? 0u : channel > 255 ? 255u : uint32_t(channel); }
    constexpr void SetChannel(int shift, int channel)
    {
        mValue = (mValue & ~(0xFFu << shift)) | (Clamp(channel) << shift);
    }

    uint32_t mValue = 0;
};

inline constexpr Color Color::White{255, 255, 255, 255};
inline constexpr Color Color::Red{255, 0, 0, 255};
inline constexpr Color Color::Green{0, 255, 0, 255};
inline constexpr Color Color::Blue{0, 0, 255, 255};
inline constexpr Color Color::Yellow{255, 255, 0, 255};
inline constexpr Color Color::Cyan{0, 255, 255, 255};
inline constexpr Color Color::Magenta{255, 0, 255, 255};
inline constexpr Color Color::Black{0, 0, 0, 255};
