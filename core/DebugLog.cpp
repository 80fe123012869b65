// The debug log: one message at a time, to the file, the debugger output and a callback.
#include "core/DebugLog.h"

#include "platform/DebugOutput.h"
#include "platform/Files.h"

DebugLog::MessageBuffer::MessageBuffer()
{
    Rewind();
}

DebugLog::MessageBuffer::int_type DebugLog::MessageBuffer::overflow(int_type ch)
{
    // The put area is full: the message has reached its limit, drop the rest.
    return traits_type::not_eof(ch);
}

const char* DebugLog::MessageBuffer::Terminate()
{
    *pptr() = '\0';
    return mText;
}

void DebugLog::MessageBuffer::Rewind()
{
    // One place is kept back for the terminator.
    setp(mText, mText + kBufferSize - 1);
}

DebugLog::DebugLog() : mStream(&mBuffer) {}

DebugLog::~DebugLog()
{
    CloseFile();
}

DebugLog& DebugLog::Get()
{
    static DebugLog log;
    return log;
}

void DebugLog::Flush()
{
    mStream.flush();
    const char* text = mBuffer.Terminate();
    using Traits = std::char_traits<char>;
    size_t length = Traits::length(text);
    // One entry, one line: a message without its line end gets one (taking the last place of a
    // full message), so entries never run together; an empty message writes nothing.
    char line[kBufferSize];
    if (length > 0 && text[length - 1] != '\n') {
        if (length > size_t(kBufferSize - 2))
            length = size_t(kBufferSize - 2);
        Traits::copy(line, text, length);
        line[length++] = '\n';
        line[length] = '\0';
        text = line;
    }
    // The next message starts empty even when a callback throws.
    struct Rewind {
        DebugLog& log;
        ~Rewind()
        {
            log.mBuffer.Rewind();
            log.mStream.clear();
        }
    } rewind{*this};
    if (length > 0) {
        if (mFile != nullptr) {
            std::fputs(text, mFile);
            std::fflush(mFile);
        }
        if (mDebuggerOutput)
            OutputDebugStringA(text);
        if (mCallback)
            mCallback(text);
    }
}

bool DebugLog::OpenFile(const char* name)
{
    CloseFile();
    mFile = platform::OpenForWriteNoFollow(name);
    if (mFile == nullptr) {
        mStream << "Unable to open the file [" << (name != nullptr ? name : "") << "]" << '\n';
        Flush();
        return false;
    }
    return true;
}

void DebugLog::CloseFile()
{
    if (mFile != nullptr) {
        std::fclose(mFile);
        mFile = nullptr;
    }
}
