#include "core/MessageList.h"

#include <string>

#include "platform/Time.h"

MessageList::MessageList() = default;

MessageList::~MessageList() = default;

bool MessageList::Accepts(int level) const
{
    switch (mFilterMode) {
    case kFilterExact: return level == mFilterLevel;
    case kFilterAtMost: return level <= mFilterLevel;
    default: return false;
    }
}

int MessageList::MeasureText(const char* text) const
{
    return mTextWidth ? mTextWidth(text) : 0;
}

void MessageList::Emit(const String& text, int line, uint32_t colour) const
{
    if (mTextSink)
        mTextSink(text, line, colour, mLeft, mLineHeight * line + mTop);
}

void MessageList::AddLine(const char* text, int level, uint32_t colour)
{
    if (!Accepts(level))
        return;
    // One copy for the whole text: prefixes are measured by ending them in place for a moment.
    std::string buffer(text != nullptr ? text : "");
    size_t start = 0;
    // A loop rather than the add-the-rest recursion: every pass stores at least one
    // character, so a long text cannot run away.
    do {
        if (mLineCount == 0) {
            mTimeStamp = uint32_t(timeGetTime());
            mActive = 1;
        }
        start += StoreFitting(buffer.data() + start, buffer.size() - start, colour);
    } while (start < buffer.size());
}

int MessageList::MeasurePrefix(char* text, size_t count) const
{
    const char kept = text[count];
    text[count] = '\0';
    const int width = MeasureText(text);
    text[count] = kept;
    return width;
}

size_t MessageList::FittingLength(char* text, size_t length) const
{
    // An unknown width (0, before the display has a size) leaves the line whole.
    const int screenWidth = mScreenWidth ? mScreenWidth() : 0;
    if (screenWidth <= 0 || length <= 1)
        return length;
    // A longer prefix is never narrower, so the break is found by doubling the prefix until
    // one does not fit, then halving the gap: O(log n) measures instead of one per character.
    // The longest prefix known to fit (0: none yet) and the shortest known not to (or the whole).
    size_t fits = 0;
    size_t tooWide = length;
    for (size_t count = 1; count<length; count = count> length / 2 ? length : count * 2) {
        const int right = mLeft + MeasurePrefix(text, count);
        if (right < screenWidth) {
            fits = count;
            continue;
        }
        // A part exactly as wide as the screen: the whole text may be no wider and stay whole.
        if (right == screenWidth && mLeft + MeasureText(text) <= screenWidth)
            return length;
        tooWide = count;
        break;
    }
    if (tooWide == length && mLeft + MeasureText(text) <= screenWidth)
        return length;
    while (tooWide - fits > 1) {
        const size_t middle = fits + (tooWide - fits) / 2;
        if (mLeft + MeasurePrefix(text, middle) < screenWidth)
            fits = middle;
        else
            tooWide = middle;
    }
    return fits > 0 ? fits : 1;
}

size_t MessageList::StoreFitting(char* text, size_t length, uint32_t colour)
{
    const size_t take = FittingLength(text, length);
    const char kept = text[take];
    text[take] = '\0';
    mLines[mLineCount] = String(text);
    text[take] = kept;
    mColours[mLineCount] = colour;
    ++mLineCount;
    if (mLineCount > mMaximumLines)
        RemoveOldest();
    return take;
}

void MessageList::AddText(const char* text, uint32_t colour)
{
    mActive = 1;
    Emit(String(text != nullptr ? text : ""), mOverlayLines, colour);
    ++mOverlayLines;
}

void MessageList::Draw()
{
    if (mActive != 0) {
        for (int k = 0; k < mLineCount; ++k)
            Emit(mLines.At(k), mOverlayLines + k, mColours.At(k));
        if (mOverlayLines == 0 && mLineCount == 0)
            mActive = 0;
        // Unsigned difference: right across the timer's wrap.
        if (uint32_t(timeGetTime()) - mTimeStamp >= mLineLifetime)
            RemoveOldest();
    }
    mOverlayLines = 0;
}

void MessageList::RemoveOldest()
{
    if (mLineCount > 0) {
        for (int k = 0; k + 1 < mLineCount; ++k) {
            mLines[k] = mLines.At(k + 1);
            mColours[k] = mColours.At(k + 1);
        }
        --mLineCount;
        mLines[mLineCount] = "";
        if (mLineCount == 0 && mOverlayLines == 0)
            mActive = 0;
    }
    // The next line lives a full lifetime from now.
    mTimeStamp = uint32_t(timeGetTime());
}

void MessageList::Clear()
{
    mTimeStamp = 0;
    mLineCount = 0;
    mOverlayLines = 0;
    mActive = 0;
    mFilterMode = kFilterExact;
    mFilterLevel = 0;
    for (int k = 0; k < mMaximumLines; ++k) {
        mLines[k] = "";
        mColours[k] = 0;
    }
}

String MessageList::GetLine(int index) const
{
    if (index < 0 || index >= mLineCount)
        return String("");
    return mLines.At(index);
}

uint32_t MessageList::GetLineColour(int index) const
{
    if (index < 0 || index >= mLineCount)
        return 0;
    return mColours.At(index);
}
