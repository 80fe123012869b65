// The program's one diagnostic channel, and the exception the top level reports.
#pragma once

#include <cstdio>
#include <functional>
#include <ostream>
#include <streambuf>

// A message is formatted with << and ended with Flush, which hands it to the log file (once
// opened), to the debugger output (when enabled) and to the callback (when set).
class DebugLog {
public:
    static constexpr int kBufferSize = 4096;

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
    // Opens (truncating) the log file; a symbolic link at the name is refused.
    bool OpenFile(const char* name);
    void CloseFile();
    bool IsFileOpen() const { return mFile != nullptr; }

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

    MessageBuffer mBuffer;
    std::ostream mStream;
    std::FILE* mFile = nullptr;
    bool mDebuggerOutput = true;
    std::function<void(const char*)> mCallback;
};

// The log everyone writes to: gDebugLog << "text" << 12 << '\n'; gDebugLog.Flush();
inline DebugLog& gDebugLog = DebugLog::Get();

struct AssertException {
    int mLine = 0;
    const char* mFile = nullptr;
};

#define QUENDRIL_ASSERT(condition)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            throw AssertException{__LINE__, __FILE__};                                             \
    } while (0)
