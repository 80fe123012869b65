// The short list of text lines shown at the top left of the game view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/DynamicArray.h"
#include "core/String.h"

// Lines are filtered by level, wrapped to the screen width, kept at most six at a time, and
// the oldest goes every 6.2 seconds. One-frame overlay lines sit above the stored ones.
// The list draws nothing itself: it hands each line to the text sink for this frame.
class MessageList {
public:
    // Pixels of the text in the font "Default".
    using TextWidthFunction = std::function<int(const char* text)>;
    // The screen width in pixels; 0 while unknown.
    using ScreenWidthFunction = std::function<int()>;
    // Enters a text as on-screen line number `line` at (x, y) for this frame.
    using TextSink = std::function<void(const String& text, int line, uint32_t colour, int x, int y)>;

    static constexpr int kFilterNone = 0;
    static constexpr int kFilterExact = 1;
    static constexpr int kFilterAtMost = 2;
    // The colour of the game's own notices.
    static constexpr uint32_t kWhite = 0xFFFFFF;

    MessageList();
    virtual ~MessageList();

    void SetTextWidthFunction(TextWidthFunction function) { mTextWidth = std::move(function); }
    void SetScreenWidthFunction(ScreenWidthFunction function) { mScreenWidth = std::move(function); }
    void SetTextSink(TextSink sink) { mTextSink = std::move(sink); }

    // Adds a stored line, split at characters into as many lines as the screen width needs.
    void AddLine(const char* text, int level, uint32_t colour);
    // Adds a line for the next draw only, at the next overlay row.
    void AddText(const char* text, uint32_t colour);
    // Hands every line to the text sink and expires the oldest line when its time is up.
    void Draw();
    void RemoveOldest();
    // Empties the list and resets the filter to mode 1, level 0.
    void Clear();

    void SetFilter(int mode, int level)
    {
        mFilterMode = mode;
        mFilterLevel = level;
    }
    int GetFilterMode() const { return mFilterMode; }
    int GetFilterLevel() const { return mFilterLevel; }

    int GetLineCount() const { return mLineCount; }
    // The empty text outside 0..count - 1.
    String GetLine(int index) const;
    uint32_t GetLineColour(int index) const;
    int GetOverlayLineCount() const { return mOverlayLines; }
    bool IsActive() const { return mActive != 0; }

    int GetLineHeight() const { return mLineHeight; }
    int GetLeft() const { return mLeft; }
    int GetTop() const { return mTop; }
    int GetMaximumLines() const { return mMaximumLines; }
    uint32_t GetLineLifetime() const { return mLineLifetime; }

private:
    // Stores the longest part of the text (length characters, NUL-terminated) that fits on
    // one line; returns its length, the whole length when it all fits.
    size_t StoreFitting(char* text, size_t length, uint32_t colour);
    // The longest prefix with left + width below the screen width, at least one character.
    size_t FittingLength(char* text, size_t length) const;
    bool Accepts(int level) const;
    int MeasureText(const char* text) const;
    // The width of the first count characters; the text is cut there for the measure only.
    int MeasurePrefix(char* text, size_t count) const;
    void Emit(const String& text, int line, uint32_t colour) const;

    DynamicArray<String> mLines;
    DynamicArray<uint32_t> mColours;
    int32_t mFilterMode = kFilterExact;
    int32_t mFilterLevel = 0;
    int32_t mLineHeight = 18;
    int32_t mLeft = 10;
    int32_t mTop = 25;
    int32_t mMaximumLines = 6;
    int32_t mLineCount = 0;
    int32_t mOverlayLines = 0;
    uint32_t mLineLifetime = 6200; // milliseconds
    uint32_t mTimeStamp = 0;       // system milliseconds when the oldest line's lifetime began
    uint8_t mActive = 0;

    TextWidthFunction mTextWidth;
    ScreenWidthFunction mScreenWidth;
    TextSink mTextSink;
};
