/*
 * Keeps a list of timed text lines and hands them to a sink callback for display. AddLine filters
 * by level, cuts the text to the screen width and stores the pieces, while AddText emits at once
 * and stores nothing. Draw emits the stored lines below those overlay lines and then resets the
 * overlay count, so overlay texts must be added before Draw in each frame. One time stamp serves
 * the whole list and times its oldest line.
 */
#include "app/MessageList.h"

#include <cstring>
#include <string>

#include "platform/Time.h"

MessageList::MessageList() = default;

MessageList::~MessageList() = default;

bool MessageList::Accepts(int level) const
{
    // With filter level 2, the exact mode passes 2 alone, the at-most mode also 1 and 0.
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
    if (text == nullptr)
        text = "";
    // A loop rather than the add-the-rest recursion: every pass stores at least one
    // character, so a long text cannot run away.
    for (;;) {
        if (mLineCount == 0) {
            // Stamped only when the list was empty, so a new line does not prolong the life of
            // older ones.
            mTimeStamp = uint32_t(timeGetTime());
            mActive = 1;
        }
        const int used = StoreFitting(text, colour);
        // An empty text stops here too, after storing one blank line.
        if (text[used] == '\0')
            break;
        text += used;
    }
}

int MessageList::StoreFitting(const char* text, uint32_t colour)
{
    const int length = int(std::strlen(text));
    int take = length;
    // An unknown width (0, before the display has a size) leaves the line whole.
    const int screenWidth = mScreenWidth ? mScreenWidth() : 0;
    if (screenWidth > 0 && length > 1 && mLeft + MeasureText(text) > screenWidth) {
        take = 1;
        std::string prefix;
        // Longest prefix first, cut at any character. A whole text may end exactly at the screen's
        // edge, a prefix must stay short of it: at left 10, width 100 and 10 per character, 12
        // characters are cut to 8 (90), as 9 would reach 100.
        for (int count = length - 1; count >= 1; --count) {
            prefix.assign(text, size_t(count));
            if (mLeft + MeasureText(prefix.c_str()) < screenWidth) {
                take = count;
                break;
            }
        }
    }
    mLines[mLineCount] = String(std::string(text, size_t(take)).c_str());
    mColours[mLineCount] = colour;
    ++mLineCount;
    // The list briefly holds one line more than mMaximumLines, so that extra slot is written as
    // well.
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
    // Clearing also resets the filter: only level 0 passes until another is set.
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
