// Line-based tokenizer for the game's text data files.
#include "core/TextTokenizer.h"

#include <cstring>
#include <istream>

#include "core/DebugLog.h"

TextTokenizer::TextTokenizer() : mLine{}, mCursor(mLine), mToken{} {}

TextTokenizer::TextTokenizer(std::istream& stream) : TextTokenizer()
{
    Attach(stream);
}

void TextTokenizer::Attach(std::istream& stream)
{
    mStream = &stream;
    mAtEnd = false;
    mPushedBack = false;
    mLineError = false;
    mQuoteError = false;
    mLine[0] = '\0';
    mCursor = mLine;
    mToken[0] = '\0';
}

// Reads the next line into the buffer; false when the stream has nothing more to give.
bool TextTokenizer::ReadLine()
{
    mLine[0] = '\0';
    mCursor = mLine;
    if (mStream == nullptr || mLineError)
        return false;
    if (mStream->peek() == std::char_traits<char>::eof())
        return false;
    mStream->getline(mLine, kLineSize);
    if (mStream->fail()) {
        // Only an over-long line fails here: the peek above saw a character.
        mLine[0] = '\0';
        mLineError = true;
        gDebugLog << "TextTokenizer: a line longer than " << (kLineSize - 1) << " characters ends the text" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Files written with CR LF line ends: the CR is no part of the text.
    const size_t length = std::strlen(mLine);
    if (length > 0 && mLine[length - 1] == '\r')
        mLine[length - 1] = '\0';
    return true;
}

void TextTokenizer::EndOfStream()
{
    mAtEnd = true;
    mToken[0] = '\0';
}

bool TextTokenizer::NextToken()
{
    if (mAtEnd) {
        mToken[0] = '\0';
        return false;
    }
    if (mPushedBack) {
        mPushedBack = false;
        return true;
    }
    for (;;) {
        const char c = *mCursor;
        if (c == '\0') {
            if (!ReadLine()) {
                EndOfStream();
                return false;
            }
            continue;
        }
        ++mCursor;
        if (c == ' ' || c == '\t')
            continue;
        if (c == '/' && *mCursor == '/') {
            mCursor += std::strlen(mCursor);
            continue;
        }
        if (c == '/' && *mCursor == '*') {
            ++mCursor;
            for (;;) {
                const char* close = std::strstr(mCursor, "*/");
                if (close != nullptr) {
                    mCursor = const_cast<char*>(close) + 2;
                    break;
                }
                if (!ReadLine()) {
                    EndOfStream();
                    return false;
                }
            }
            continue;
        }
        int length = 0;
        if (c == '"') {
            while (*mCursor != '\0' && *mCursor != '"' && length < kLineSize - 1)
                mToken[length++] = *mCursor++;
            mToken[length] = '\0';
            if (*mCursor == '"')
                ++mCursor;
            else {
                mQuoteError = true;
                ReadLine(); // unterminated: the token ends with its line
            }
            return true;
        }
        mToken[length++] = c;
        while (*mCursor != '\0' && *mCursor != ' ' && *mCursor != '\t' && length < kLineSize - 1)
            mToken[length++] = *mCursor++;
        mToken[length] = '\0';
        if (*mCursor != '\0')
            ++mCursor; // the separating blank or tab
        else
            ReadLine();
        return true;
    }
}
