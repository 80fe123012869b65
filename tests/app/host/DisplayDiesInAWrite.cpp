// Loaded into the game ahead of the system's libraries: once the file that
// QUENDRIL_TEST_DISPLAY_SERVER names holds the display server's process id, the server is killed at
// a chosen moment of the game's talk with it, and the game goes on only once its connection shows
// the server gone. QUENDRIL_TEST_DISPLAY_DIES_AT chooses the moment: "write" (the default), the
// game's next write to its display connection; "open", the moment the window library has opened its
// connection, inside its own start, which goes on to ask the server for what it needs. Either is a
// server that dies between two of the library's steps, which otherwise takes a loaded machine and
// luck, every time.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool DiesAt(const char* moment)
{
    const char* chosen = std::getenv("QUENDRIL_TEST_DISPLAY_DIES_AT");
    return std::strcmp(chosen != nullptr && *chosen != '\0' ? chosen : "write", moment) == 0;
}

bool IsDisplayConnection(int fd)
{
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX)
        return false;
    return memmem(address.sun_path, sizeof address.sun_path, "X11-unix", 8) != nullptr;
}

// Kills the server the file names (once: the file goes) and waits until the connection shows it.
void KillTheServer(int fd, const char* where)
{
    const char* named = std::getenv("QUENDRIL_TEST_DISPLAY_SERVER");
    if (named == nullptr || !IsDisplayConnection(fd))
        return;
    std::FILE* file = std::fopen(named, "r");
    if (file == nullptr)
        return;
    int server = 0;
    const bool read = std::fscanf(file, "%d", &server) == 1;
    std::fclose(file);
    if (!read || server <= 0)
        return;
    unlink(named);
    kill(pid_t(server), SIGKILL);
    pollfd connection{fd, POLLIN, 0};
    for (int tries = 0; tries < 500; ++tries)
        if (poll(&connection, 1, 10) > 0 && (connection.revents & (POLLIN | POLLHUP)) != 0)
            break;
    std::fprintf(stderr, "test: the display server was killed %s\n", where);
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t writev(int fd, const iovec* vector, int count)
{
    static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    if (DiesAt("write"))
        KillTheServer(fd, "inside a write");
    return real(fd, vector, count);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static const auto real = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    if (DiesAt("write"))
        KillTheServer(fd, "inside a write");
    return real(fd, message, flags);
}

extern "C" Display* XOpenDisplay(const char* name)
{
    static const auto real = Next<Display* (*)(const char*)>("XOpenDisplay");
    if (real == nullptr)
        return nullptr;
    Display* display = real(name);
    if (display != nullptr && DiesAt("open"))
        KillTheServer(ConnectionNumber(display), "once its connection was opened");
    return display;
}
