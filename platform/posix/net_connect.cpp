// Resolving HOST:PORT and connecting within a bounded time.
#include "platform/posix/net_connect.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/devices.h"

namespace {

constexpr int connect_timeout_ms = 5000;

// Connects without blocking for longer than the time-out; the socket, or -1 with errno set.
int connect_bounded(const addrinfo &a)
{
    int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0)
        return -1;
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int soerr = 0;
        socklen_t len = sizeof soerr;
        int ready = ::poll(&p, 1, connect_timeout_ms);
        if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0) {
            ::close(fd);
            errno = ready == 0 ? ETIMEDOUT : soerr;
            return -1;
        }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // keystrokes go out at once
    return fd;
}

}  // namespace

int connect_tcp(const std::string &host_port, const std::string &default_port, int &error, std::string &reason)
{
    std::string host = host_port, port = default_port;
    auto colon = host_port.rfind(':');
    bool bracketed = host_port.starts_with('[');
    if (colon != std::string::npos && (!bracketed || colon > host_port.find(']'))) {
        host = host_port.substr(0, colon);
        port = host_port.substr(colon + 1);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);        // [::1]:23
    if (host.empty() || port.empty()) {
        error = open_bad_name;
        reason = "give the address as HOST:PORT";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
        error = open_bad_name;
        reason = host + ":" + port + ": " + ::gai_strerror(e);
        return -1;
    }
    int fd = -1, why = 0;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next)
        if ((fd = connect_bounded(*a)) < 0)
            why = errno;
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = open_missing;
        reason = host + ":" + port + ": " + std::strerror(why);
        return -1;
    }
    error = 0;
    return fd;
}
