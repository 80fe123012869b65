// Loaded into the game ahead of the system's libraries: once the file that
// QUENDRIL_TEST_DISPLAY_SERVER names holds the display server's process id, the game's next write to
// its display connection first kills that server and waits until the connection shows it closed,
// then writes. A server that dies between the window library's look at its connection and its
// write, which otherwise takes a loaded machine and luck, every time.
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

bool IsDisplayConnection(int fd)
{
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX)
        return false;
    return memmem(address.sun_path, sizeof address.sun_path, "X11-unix", 8) != nullptr;
}

void KillTheServerFirst(int fd)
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
    std::fprintf(stderr, "test: the display server was killed inside a write\n");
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
    KillTheServerFirst(fd);
    return real(fd, vector, count);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static const auto real = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    KillTheServerFirst(fd);
    return real(fd, message, flags);
}
