// The debug log: one message at a time, to the file, the debugger output and a callback.
#include "core/DebugLog.h"

#include <cerrno>
#include <cstring>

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
        last = "[LOG] " + mFileName + " reached its limit of " + std::to_string(mFileLimit) +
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
        std::fprintf(stderr, "%s: writing stopped: %s\n", mFileName.c_str(), std::strerror(error));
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
        std::fprintf(stderr, "Unable to open the log file %s: %s\n", mFileName.c_str(),
                     error != 0 ? std::strerror(error) : "refused");
        mStream << "Unable to open the file [" << mFileName << "]" << '\n';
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

// The length of the well-formed UTF-8 sequence at the start of text (its code point in *code), or 0.
size_t Utf8Sequence(std::string_view text, uint32_t* code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    *code = value;
    return length;
}

// Characters a reader cannot see but that change what is read: C1 controls, the line and paragraph
// separators, every mark, embedding, override and isolate that turns the text's direction, and the
// characters shown as nothing at all (zero-width spaces and joiners, fillers, variation selectors,
// tags, interlinear annotation marks). Sorted ranges, first and last included.
constexpr struct {
    uint32_t first;
    uint32_t last;
} kHiddenOrTurning[] = {
    {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsHiddenOrTurning(uint32_t code)
{
    for (const auto& range : kHiddenOrTurning)
        if (code <= range.last)
            return code >= range.first;
    return false;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const LogEscaped& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto plain = [](unsigned char b) { return b >= 0x20 && b < 0x7F && b != '\\'; };
    std::string_view rest = text.mText;
    while (!rest.empty()) {
        const unsigned char c = static_cast<unsigned char>(rest.front());
        if (plain(c)) {
            // A run of plain characters goes out at once.
            size_t run = 1;
            while (run < rest.size() && plain(static_cast<unsigned char>(rest[run])))
                ++run;
            out.write(rest.data(), std::streamsize(run));
            rest.remove_prefix(run);
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t' || c == '\\') {
            // The backslash doubled: only the log's own escapes have one alone.
            out << '\\' << (c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\');
            rest.remove_prefix(1);
            continue;
        }
        uint32_t code = 0;
        const size_t length = c >= 0x80 ? Utf8Sequence(rest, &code) : 0;
        if (length == 0) {
            out << "\\x" << kHex[c >> 4] << kHex[c & 0xF];
            rest.remove_prefix(1);
        } else if (IsHiddenOrTurning(code)) {
            // \uNNNN, or \UNNNNNNNN past the first plane.
            const int digits = code > 0xFFFF ? 8 : 4;
            out << '\\' << (digits == 8 ? 'U' : 'u');
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                out << kHex[(code >> shift) & 0xF];
            rest.remove_prefix(length);
        } else {
            out.write(rest.data(), std::streamsize(length));
            rest.remove_prefix(length);
        }
    }
    return out;
}
