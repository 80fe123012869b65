// Line-based tokenizer for the game's text data files: blanks, quoted tokens and comments.
#pragma once

#include <iosfwd>

#include "core/String.h"

// Reads its stream a line at a time into a fixed buffer. A line longer than kLineSize - 1
// characters cannot be held: it is logged and the tokenizer treats it as the end of the text.
class TextTokenizer {
public:
    static constexpr int kLineSize = 1024;

    TextTokenizer();
    explicit TextTokenizer(std::istream& stream);
    TextTokenizer(const TextTokenizer&) = delete;
    TextTokenizer& operator=(const TextTokenizer&) = delete;

    // Binds the stream (not owned) and starts afresh.
    void Attach(std::istream& stream);

    // Makes the next token current; false (and an empty token) at the end of the stream.
    bool NextToken();

    // The next NextToken hands out the current token again without reading.
    void PushBack() { mPushedBack = true; }
    bool IsPushedBack() const { return mPushedBack; }
    bool IsAtEnd() const { return mAtEnd; }
    // True once a line too long for the buffer stopped the reading.
    bool HadLineError() const { return mLineError; }
    // True once a quoted token ran to the end of its line without its closing quote.
    bool HadQuoteError() const { return mQuoteError; }

    // The current token, valid until the next call.
    const char* GetTokenText() const { return mToken; }
    String GetToken() const { return String(mToken); }
    // What the current line still holds after the current token.
    const char* GetRestOfLineText() const { return mCursor; }
    String GetRestOfLine() const { return String(mCursor); }

private:
    bool ReadLine();
    void EndOfStream();

    std::istream* mStream = nullptr;
    bool mAtEnd = false;
    bool mPushedBack = false;
    bool mLineError = false;
    bool mQuoteError = false;
    char mLine[kLineSize];
    char* mCursor;
    char mToken[kLineSize];
};
