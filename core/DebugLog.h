// The program's one diagnostic channel, and the exception the top level reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "core/String.h"

// A message is formatted with << and ended with Flush, which hands it to the log file (once
// opened), to the debugger output (when enabled) and to the callback (when set).
class DebugLog {
public:
    static constexpr int kBufferSize = 4096;
    // The file stops growing here, with one line saying so: nothing from outside can fill the disk.
    static constexpr uint64_t kDefaultFileLimit = uint64_t(16) << 20;
    static constexpr size_t kDefaultBudget = 64 * 1024;

    // What one outside source (a network peer) may put into the log. Past it, one line says the
    // source is muted and its further messages are dropped.
    struct Budget {
        explicit Budget(std::string source, size_t bytes = kDefaultBudget) : mSource(std::move(source)), mLeft(bytes) {}
        std::string mSource;
        size_t mLeft;
        bool mMuted = false;
    };
    // While it lives, every message flushed is charged to the budget; scopes nest, the innermost
    // one counts. A null budget charges nothing.
    class BudgetScope {
    public:
        explicit BudgetScope(std::shared_ptr<Budget> budget);
        ~BudgetScope();
        BudgetScope(const BudgetScope&) = delete;
        BudgetScope& operator=(const BudgetScope&) = delete;

    private:
        std::shared_ptr<Budget> mOuter;
    };

    DebugLog();
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // The process-wide log; safe to use at any time, also during static initialisation.
    static DebugLog& Get();

    template <typename T>
    DebugLog& operator<<(const T& value)
    {
        mStream << value;
        return *this;
    }
    DebugLog& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        mStream << manipulator;
        return *this;
    }

    std::ostream& Stream() { return mStream; }

    void Flush();
    // Opens (truncating) the log file, mode 0644 when it is made; a symbolic link at the name is
    // refused. A file that cannot be opened, or that stops taking text (a full disk), is said once on
    // standard error.
    bool OpenFile(const char* name);
    void CloseFile();
    bool IsFileOpen() const { return mFile != nullptr; }
    // Bytes the file may hold, its last line included; takes effect for the text still to come.
    void SetFileLimit(uint64_t bytes) { mFileLimit = bytes; }
    uint64_t GetFileLimit() const { return mFileLimit; }

    void SetDebuggerOutput(bool enabled) { mDebuggerOutput = enabled; }
    bool GetDebuggerOutput() const { return mDebuggerOutput; }
    void SetCallback(std::function<void(const char*)> callback) { mCallback = std::move(callback); }

private:
    // Keeps at most kBufferSize - 1 characters of a message; the rest is dropped.
    class MessageBuffer : public std::streambuf {
    public:
        MessageBuffer();
        const char* Terminate();
        void Rewind();

    protected:
        int_type overflow(int_type ch) override;

    private:
        char mText[kBufferSize];
    };

    // Charges the entry to the current budget: the text to write, the muted line, or null.
    const char* Charge(const char* text, size_t& length, std::string& muted);
    void WriteToFile(const char* text, size_t length);

    MessageBuffer mBuffer;
    std::ostream mStream;
    std::FILE* mFile = nullptr;
    std::string mFileName;
    uint64_t mFileBytes = 0;
    uint64_t mFileLimit = kDefaultFileLimit;
    std::shared_ptr<Budget> mBudget;
    bool mDebuggerOutput = true;
    std::function<void(const char*)> mCallback;
};

// The log everyone writes to: gDebugLog << "text" << 12 << '\n'; gDebugLog.Flush();
inline DebugLog& gDebugLog = DebugLog::Get();

// One whole message: the text and a newline.
inline void DebugLogLine(const char* text)
{
    gDebugLog << text << '\n';
    gDebugLog.Flush();
}

// Text from outside (a peer's name, a file name, a folder's name) as a log line shows it: escaped
// as platform::Escaped says.
//   gDebugLog << "entered as \"" << LogEscaped(name) << "\"\n";
struct LogEscaped {
    explicit LogEscaped(std::string_view text) : mText(text) {}
    explicit LogEscaped(const char* text) : mText(text != nullptr ? text : "") {}
    explicit LogEscaped(const String& text) : LogEscaped(text.GetText()) {}
    std::string_view mText;
};
std::ostream& operator<<(std::ostream& out, const LogEscaped& text);

// A path the game opens or writes, in its own form or joined from a host folder and game names, as a
// log line shows it: escaped as platform::EscapedPath says, each "\" reading "/".
//   gDebugLog << "cannot open " << LogEscapedPath(path) << '\n';
struct LogEscapedPath : LogEscaped {
    using LogEscaped::LogEscaped;
};
std::ostream& operator<<(std::ostream& out, const LogEscapedPath& path);

struct AssertException {
    int mLine = 0;
    const char* mFile = nullptr;
};

#define QUENDRIL_ASSERT(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            throw AssertException{__LINE__, __FILE__};                                                                 \
    } while (0)
