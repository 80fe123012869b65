// Two processes of one test: the test program starts itself again in another role, and the two
// run side by side, each with its own application, network node and folder.
//
// The parent starts the child with ChildProcess::Start (posix_spawn of /proc/self/exe, an argument
// vector, no shell): the child's standard output and error go to a log file, and a pair of pipes
// lands on descriptors 3 (from the parent) and 4 (to the parent) - nothing else of the parent is
// inherited. The child finds its role with RoleArgument and its end of the pipes with
// ChildChannel. The pipes carry step lines only, as a barrier where a test needs one; whatever the
// programs under test exchange goes their own way.
//
// Waiting never sleeps: PumpUntil runs a frame of the caller's, then waits on the step pipe for at
// most a few milliseconds, until a condition holds, the other side has gone or a deadline passes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Sockets.h"

extern char** environ;

namespace processpair {

using Clock = std::chrono::steady_clock;

// Where the child finds its pipes.
constexpr int kFromParentFd = 3;
constexpr int kToParentFd = 4;

// A port that is free on every address of this machine just now, for a TCP or a UDP socket (the
// socket layer started); 0 when none could be had. Both games of a pair may be given the same one.
inline uint16_t FreePort(bool datagram)
{
    const platform::SOCKET probe =
        platform::socket(platform::AF_INET, datagram ? platform::SOCK_DGRAM : platform::SOCK_STREAM, 0);
    if (probe == platform::INVALID_SOCKET)
        return 0;
    platform::sockaddr_in address;
    address.sin_family = platform::AF_INET;
    address.sin_addr.s_addr = platform::INADDR_ANY;
    address.sin_port = 0;
    int length = sizeof(address);
    uint16_t port = 0;
    if (platform::bind(probe, &address, sizeof(address)) == 0 && platform::getsockname(probe, &address, &length) == 0)
        port = platform::ntohs(address.sin_port);
    platform::closesocket(probe);
    return port;
}

// A port number from a command line; 0 for anything else.
inline uint16_t PortOf(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int value = std::stoi(text);
    return value > 0 && value <= 65535 ? uint16_t(value) : 0;
}

// The three ports a pair's games share (join over TCP, announce and info over UDP): those the
// child was given on its command line after its role flag, or fresh free ones in the parent (the
// socket layer is started for the look-up alone). A port that is not a number is 0.
inline std::array<uint16_t, 3> PairPorts(const std::vector<std::string>& role)
{
    std::array<uint16_t, 3> ports{};
    if (!role.empty()) {
        for (size_t i = 0; i < ports.size() && i < role.size(); ++i)
            ports[i] = PortOf(role[i]);
        return ports;
    }
    platform::WSADATA data;
    if (platform::WSAStartup(0x0202, &data) != 0)
        return ports;
    ports = {FreePort(false), FreePort(true), FreePort(true)};
    platform::WSACleanup();
    return ports;
}

// This program's command line as started.
inline std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t from = 0;
    while (from < all.size()) {
        const size_t end = all.find('\0', from);
        arguments.push_back(all.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return arguments;
}

// The `count` values after `flag` on this program's command line; empty when the flag is not there
// (the process is the parent) or fewer values follow.
inline std::vector<std::string> RoleArgument(const std::string& flag, size_t count = 1)
{
    const std::vector<std::string> arguments = OwnArguments();
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == flag) {
            if (arguments.size() - i - 1 < count)
                return {};
            return std::vector<std::string>(arguments.begin() + std::ptrdiff_t(i + 1),
                                            arguments.begin() + std::ptrdiff_t(i + 1 + count));
        }
    return {};
}

inline std::string OwnProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// One end of the step pipes: lines of text each way.
class StepChannel {
public:
    StepChannel() = default;
    StepChannel(int in, int out) : mIn(in), mOut(out) {}
    StepChannel(const StepChannel&) = delete;
    StepChannel& operator=(const StepChannel&) = delete;
    StepChannel(StepChannel&& other) noexcept { *this = std::move(other); }
    StepChannel& operator=(StepChannel&& other) noexcept
    {
        std::swap(mIn, other.mIn);
        std::swap(mOut, other.mOut);
        std::swap(mPending, other.mPending);
        std::swap(mLines, other.mLines);
        std::swap(mClosed, other.mClosed);
        return *this;
    }
    ~StepChannel() { Close(); }

    void Close()
    {
        if (mIn >= 0)
            close(mIn);
        if (mOut >= 0)
            close(mOut);
        mIn = mOut = -1;
    }

    bool Send(const std::string& line)
    {
        const std::string text = line + '\n';
        size_t done = 0;
        while (done < text.size() && mOut >= 0) {
            const ssize_t written = write(mOut, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += size_t(written);
        }
        return done == text.size();
    }

    // Waits up to `milliseconds` for something from the other side and keeps its lines. False once
    // the other side has closed its end (it ended) and nothing more is to come.
    bool Wait(int milliseconds)
    {
        if (mIn < 0 || mClosed)
            return false;
        pollfd ready{mIn, POLLIN, 0};
        const int polled = poll(&ready, 1, milliseconds);
        if (polled <= 0)
            return true;
        char chunk[512];
        const ssize_t got = read(mIn, chunk, sizeof(chunk));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (got <= 0) {
            mClosed = true;
            return false;
        }
        mPending.append(chunk, size_t(got));
        for (size_t end = mPending.find('\n'); end != std::string::npos; end = mPending.find('\n')) {
            mLines.push_back(mPending.substr(0, end));
            mPending.erase(0, end + 1);
        }
        return true;
    }

    // Takes the line when it has come.
    bool Take(const std::string& line)
    {
        const auto found = std::find(mLines.begin(), mLines.end(), line);
        if (found == mLines.end())
            return false;
        mLines.erase(found);
        return true;
    }

    // Takes the first line that starts with `prefix` when it has come, and gives the rest of it.
    bool TakePrefixed(const std::string& prefix, std::string& rest)
    {
        const auto found = std::find_if(mLines.begin(), mLines.end(),
                                        [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        if (found == mLines.end())
            return false;
        rest = found->substr(prefix.size());
        mLines.erase(found);
        return true;
    }

    bool IsClosed() const { return mClosed; }
    int GetInput() const { return mIn; }

private:
    int mIn = -1;
    int mOut = -1;
    std::string mPending;
    std::deque<std::string> mLines;
    bool mClosed = false;
};

// The child's end: the pipes the parent put at descriptors 3 and 4.
inline StepChannel ChildChannel()
{
    return StepChannel(kFromParentFd, kToParentFd);
}

// Runs `frame` until `done` holds, waiting on the channel up to `waitMs` between frames. False when
// the deadline passes first or the other side has ended (its last lines are still kept).
inline bool PumpUntil(StepChannel& channel, const std::function<bool()>& done, const std::function<void()>& frame,
                      Clock::time_point deadline, int waitMs = 2)
{
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        frame();
        if (!channel.Wait(waitMs) && !done())
            return false;
    }
    return true;
}

// Waits for a step line from the other side while the frames go on.
inline bool AwaitStep(StepChannel& channel, const std::string& line, const std::function<void()>& frame,
                      Clock::time_point deadline, int waitMs = 2)
{
    return PumpUntil(
        channel, [&] { return channel.Take(line); }, frame, deadline, waitMs);
}

// This program started again: the arguments after the program's path, an environment of the
// parent's with some variables replaced (and none of GoogleTest's), output to a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    bool Start(const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& logPath, std::string* error)
    {
        mLogPath = logPath;
        const std::string program = OwnProgram();
        if (program.empty())
            return Fail(error, "the program's own path is not known");
        int down[2];
        int up[2];
        if (pipe2(down, O_CLOEXEC) != 0)
            return Fail(error, "no pipe");
        if (pipe2(up, O_CLOEXEC) != 0) {
            close(down[0]);
            close(down[1]);
            return Fail(error, "no pipe");
        }
        // The child's ends are moved above the descriptors they land on, so that no dup2 is a no-op
        // that would leave close-on-exec set.
        const int childIn = fcntl(down[0], F_DUPFD_CLOEXEC, 16);
        const int childOut = fcntl(up[1], F_DUPFD_CLOEXEC, 16);
        close(down[0]);
        close(up[1]);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment;
        for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
            const std::string entry = *at;
            const bool replaced = std::any_of(env.begin(), env.end(), [&entry](const auto& pair) {
                return entry.compare(0, pair.first.size() + 1, pair.first + "=") == 0;
            });
            // The child's test settings come from its arguments alone: it must not write the
            // parent's report files or run another shard.
            if (!replaced && entry.compare(0, 6, "GTEST_") != 0)
                environment.push_back(entry);
        }
        for (const auto& [name, value] : env)
            environment.push_back(name + "=" + value);
        std::vector<char*> argvPointers;
        for (std::string& text : argv)
            argvPointers.push_back(text.data());
        argvPointers.push_back(nullptr);
        std::vector<char*> envPointers;
        for (std::string& text : environment)
            envPointers.push_back(text.data());
        envPointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, childIn, kFromParentFd);
        posix_spawn_file_actions_adddup2(&actions, childOut, kToParentFd);
        posix_spawn_file_actions_addclosefrom_np(&actions, kToParentFd + 1);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        close(childIn);
        close(childOut);
        if (spawned != 0) {
            close(down[1]);
            close(up[0]);
            return Fail(error, "posix_spawn failed: " + std::to_string(spawned));
        }
        mPid = pid;
        mStartedPid = pid;
        mChannel = StepChannel(up[0], down[1]);
        // A child that has gone must not take the parent down with its pipe.
        signal(SIGPIPE, SIG_IGN);
        return true;
    }

    StepChannel& Channel() { return mChannel; }
    bool IsRunning() const { return mPid > 0; }
    // The process id it had, also once it has ended (folders named after it may be left to remove).
    pid_t GetStartedPid() const { return mStartedPid; }

    // The child's exit code once it has ended by itself before the deadline; -1 when it was killed
    // at the deadline or ended by a signal.
    int Finish(Clock::time_point deadline)
    {
        if (mPid <= 0)
            return mStatus;
        // Its process descriptor becomes readable when it ends.
        const int pidFd = int(syscall(SYS_pidfd_open, mPid, 0));
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mPid = -1;
                mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (done < 0 || left <= 0) {
                Kill();
                break;
            }
            if (pidFd >= 0) {
                pollfd ready{pidFd, POLLIN, 0};
                poll(&ready, 1, int(std::min<int64_t>(left, 1000)));
            } else {
                mChannel.Wait(int(std::min<int64_t>(left, 5)));
            }
        }
        if (pidFd >= 0)
            close(pidFd);
        mChannel.Close();
        return mStatus;
    }

    void Kill()
    {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
            mStatus = -1;
        }
        mChannel.Close();
    }

    // The end of the child's log, for a failure message.
    std::string LogTail(size_t length = 12000) const
    {
        std::ifstream in(mLogPath, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.size() > length ? "..." + all.substr(all.size() - length) : all;
    }

private:
    static bool Fail(std::string* error, const std::string& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    }

    pid_t mPid = -1;
    pid_t mStartedPid = -1;
    int mStatus = -1;
    std::string mLogPath;
    StepChannel mChannel;
};

} // namespace processpair
