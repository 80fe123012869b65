// The debug log: one message at a time, to the file, the debugger output and a callback.
#include "core/DebugLog.h"

#include <cerrno>
#include <cstring>

#include "platform/DebugOutput.h"
#include "platform/EscapedText.h"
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
    if (length == 0)
        return;
    std::string muted;
    text = Charge(text, length, muted);
    if (text == nullptr)
        return;
    if (mFile != nullptr)
        WriteToFile(text, length);
    if (mDebuggerOutput)
        OutputDebugStringA(text);
    if (mCallback)
        mCallback(text);
}

const char* DebugLog::Charge(const char* text, size_t& length, std::string& muted)
{
    if (!mBudget)
        return text;
    if (mBudget->mMuted)
        return nullptr;
    if (length <= mBudget->mLeft) {
        mBudget->mLeft -= length;
        return text;
    }
    mBudget->mMuted = true;
    mBudget->mLeft = 0;
    muted = "[LOG] " + mBudget->mSource + " has logged too much: its further messages are muted\n";
    length = muted.size();
    return muted.c_str();
}

void DebugLog::WriteToFile(const char* text, size_t length)
{
    std::string last;
    // Near the limit: the entry goes in only when the closing line still fits after it.
    if (mFileBytes + length + kBufferSize > mFileLimit) {
        last = "[LOG] " + platform::EscapedPath(mFileName) + " reached its limit of " + std::to_string(mFileLimit) +
               " bytes: nothing more is written to it\n";
        if (mFileBytes + length + last.size() <= mFileLimit)
            last.clear();
        else {
            text = last.c_str();
            length = last.size();
        }
    }
    if (std::fwrite(text, 1, length, mFile) != length || std::fflush(mFile) != 0) {
        const int error = errno;
        std::fprintf(stderr, "%s: writing stopped: %s\n", platform::EscapedPath(mFileName).c_str(),
                     std::strerror(error));
        // What went in of the entry goes again: the file ends with its last whole entry.
        platform::CutOpenFile(mFile, mFileBytes);
        CloseFile();
        return;
    }
    mFileBytes += length;
    if (!last.empty())
        CloseFile();
}

DebugLog::BudgetScope::BudgetScope(std::shared_ptr<Budget> budget) : mOuter(std::move(budget))
{
    // The new budget becomes current; the one it replaces waits here.
    mOuter.swap(DebugLog::Get().mBudget);
}

DebugLog::BudgetScope::~BudgetScope()
{
    DebugLog::Get().mBudget = std::move(mOuter);
}

bool DebugLog::OpenFile(const char* name)
{
    CloseFile();
    mFileName = name != nullptr ? name : "";
    mFileBytes = 0;
    errno = 0;
    mFile = platform::OpenForWriteNoFollow(name);
    // Unbuffered: each entry is written whole at its Flush, and nothing of a failed one is left
    // behind for the close to write.
    if (mFile != nullptr)
        std::setvbuf(mFile, nullptr, _IONBF, 0);
    if (mFile == nullptr) {
        const int error = errno;
        std::fprintf(stderr, "Unable to open the log file %s: %s\n", platform::EscapedPath(mFileName).c_str(),
                     error != 0 ? std::strerror(error) : "refused");
        mStream << "Unable to open the file [" << LogEscapedPath(mFileName) << "]" << '\n';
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

namespace {

void WriteToStream(void* stream, const char* piece, size_t length)
{
    static_cast<std::ostream*>(stream)->write(piece, std::streamsize(length));
}

} // namespace

std::ostream& operator<<(std::ostream& out, const LogEscaped& text)
{
    platform::WriteEscaped(text.mText, WriteToStream, &out);
    return out;
}

std::ostream& operator<<(std::ostream& out, const LogEscapedPath& path)
{
    platform::WriteEscapedPath(path.mText, WriteToStream, &out);
    return out;
}
