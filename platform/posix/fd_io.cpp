// Non-blocking descriptor I/O shared by the tty, pty, tcp and stdio devices.
#include "platform/posix/fd_io.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

int read_available(int fd, std::span<uint8_t> into)
{
    if (fd < 0)
        return -1;
    if (into.empty())
        return 0;
    for (;;) {
        ssize_t n = ::read(fd, into.data(), into.size());
        if (n > 0)
            return int(n);
        if (n == 0)
            return -1;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

int write_available(int fd, std::span<const uint8_t> bytes, bool socket)
{
    if (fd < 0)
        return -1;
    if (bytes.empty())
        return 0;
    for (;;) {
        // A peer that went away must not kill the program with SIGPIPE.
        ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                           : ::write(fd, bytes.data(), bytes.size());
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}
